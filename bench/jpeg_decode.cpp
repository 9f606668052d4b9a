// bench-links: media_imageengine media_jpeg_testdriver platform_testimages
// A 2048 x 1536 4:2:0 photo-like JPEG through the decode session: whole to
// planes (accurate IDCT) against libjpeg-turbo's raw decode (JDCT_ISLOW),
// at 1/8 against its 1/8 scaled Y Cb Cr scanlines, and encoded from planes
// through the encode session (q85) against its raw encode (JDCT_IFAST); a
// 1600 x 1200 photo decoded to 24-bit B, G, R as a viewer asks for it (the
// session's defaults) against libjpeg-turbo's default decode to BGR
// scanlines. libjpeg-turbo runs as installed, its SIMD on. Medians of
// alternating rounds in the same run, each held to 1.5x. Photos as a
// camera writes them (detail and noise, ~300 KB at 1600 x 1200 q85) at
// 1600 x 1200 and 4000 x 3000, baseline and progressive, to 24-bit, each
// held to 1.3x.
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <cstdio>
#include <vector>

#include "benchstats.h"
#include "support/cameraphoto.h"
#include "media/imgsession.h"
#include "turbo_oracle.h"

namespace {

constexpr int kRounds = 9;
constexpr int32_t kW = 2048, kH = 1536;
using Bytes = std::vector<uint8_t>;

struct Manager {
  SysCompMgr* m = nullptr;
  Manager() {
    SysCompMgrCreate(nullptr, &m);
    ImgRegisterDecoders(m);
    ImgRegisterEncoders(m);
  }
  ~Manager() { SysCompMgrDestroy(m); }
};

// Whole planes, or the 1/8 planes, through the session.
int32_t SessionDecode(SysCompMgr* m, const Bytes& file, int32_t scale, Bytes* out) {
  SysFile* s = SysMemFileOpen(const_cast<uint8_t*>(file.data()), static_cast<int32_t>(file.size()));
  ImgDecSession* session = nullptr;
  int32_t st = ImgDecOpen(m, s, 0, &session);
  if (st == kSysOk) {
    const int32_t accurate = 1;
    if (scale == 1) ImgDecSetProp(session, kImgPropAccurateIdct, &accurate, 4);
    const int32_t size[2] = {(kW + scale - 1) / scale, (kH + scale - 1) / scale};
    ImgDecSetProp(session, kImgPropOutputSize, size, 8);
    int32_t sizes[3] = {}, strides[3] = {};
    ImgDecGetProp(session, kImgPropPlaneSizes, sizes, 12);
    ImgDecGetProp(session, kImgPropPlaneStrides, strides, 12);
    out->resize(static_cast<size_t>(sizes[0]) + sizes[1] + sizes[2]);
    uint8_t* planes[3] = {out->data(), out->data() + sizes[0], out->data() + sizes[0] + sizes[1]};
    int32_t first = 0, rows = size[1];
    st = ImgDecDecodeFrame(session, planes, strides, &first, &rows);
    ImgDecClose(session);
  }
  SysFileClose(s);
  return st;
}

// libjpeg-turbo at 1/8, Y Cb Cr scanlines without fancy upsampling.
void TurboEighth(const Bytes& file, Bytes* out) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), file.size());
  jpeg_read_header(&d, TRUE);
  d.scale_num = 1;
  d.scale_denom = 8;
  d.out_color_space = JCS_YCbCr;
  d.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&d);
  out->resize(static_cast<size_t>(d.output_width) * d.output_height * 3);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = out->data() + static_cast<size_t>(d.output_scanline) * d.output_width * 3;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
}

Bytes SessionEncode(SysCompMgr* m, const TestPlanes& p) {
  SysFile* f = SysMemFileOpen(nullptr, 0);
  SysMemFileSetSize(f, 0);
  ImgEncParams params{f, p.width, p.height, 15};
  ImgDecSession* s = nullptr;
  if (ImgEncOpen(m, &params, kImgTypeJpeg, 0, &s) == kSysOk) {
    uint8_t* planes[3] = {const_cast<uint8_t*>(p.ptr[0]), const_cast<uint8_t*>(p.ptr[1]),
                          const_cast<uint8_t*>(p.ptr[2])};
    int32_t rows = p.height;
    ImgEncEncodeRows(s, planes, p.pitch, &rows);
    ImgDecClose(s);
  }
  Bytes bytes(static_cast<size_t>(SysFileGetSize(f)));
  SysFileSeek(f, 0, 0);
  SysFileRead(f, bytes.data(), static_cast<int32_t>(bytes.size()));
  SysFileClose(f);
  return bytes;
}

void Report(benchmark::State& state, const char* ours, const char* name,
            const std::vector<double>& a, const std::vector<double>& b, double limit = 1.5) {
  state.counters[ours] = Median(a) * 1e3;
  state.counters["turbo_ms"] = Median(b) * 1e3;
  state.counters[name] = Median(a) / Median(b);
  state.counters["ratio"] = Median(a) / Median(b);
  state.counters["limit"] = limit;
}

// The whole picture to 24-bit B, G, R through the session, rows padded to
// four bytes.
int32_t SessionDecodeBgr(SysCompMgr* m, const Bytes& file, int32_t width, int32_t height,
                         Bytes* out) {
  SysFile* s = SysMemFileOpen(const_cast<uint8_t*>(file.data()), static_cast<int32_t>(file.size()));
  ImgDecSession* session = nullptr;
  int32_t st = ImgDecOpen(m, s, 0, &session);
  if (st == kSysOk) {
    const uint32_t bgr = 2;
    ImgDecSetProp(session, kImgPropOutFormat, &bgr, 4);
    const int32_t stride = (width * 3 + 3) & ~3;
    out->resize(static_cast<size_t>(stride) * height);
    uint8_t* planes[3] = {out->data(), nullptr, nullptr};
    const int32_t strides[3] = {stride, 0, 0};
    int32_t first = 0, rows = height;
    st = ImgDecDecodeFrame(session, planes, strides, &first, &rows);
    ImgDecClose(session);
  }
  SysFileClose(s);
  return st;
}

// libjpeg-turbo's default decode (JDCT_ISLOW, fancy upsampling) to BGR.
void TurboBgr(const Bytes& file, Bytes* out) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), file.size());
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&d);
  const size_t stride = (static_cast<size_t>(d.output_width) * 3 + 3) & ~size_t{3};
  out->resize(stride * d.output_height);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = out->data() + d.output_scanline * stride;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
}

void BM_JpegWholeAgainstLibjpegTurbo(benchmark::State& state) {
  Manager m;
  const Bytes file = TurboEncodeRaw(MakePlanes(1, kW, kH, 0, 5), 85);
  for (auto _ : state) {
    std::vector<double> ours, turbo;
    for (int r = 0; r < kRounds; ++r) {
      Bytes out;
      ours.push_back(Seconds([&] { benchmark::DoNotOptimize(SessionDecode(m.m, file, 1, &out)); }));
      turbo.push_back(Seconds([&] { benchmark::DoNotOptimize(TurboDecodeRaw(file).ok); }));
    }
    Report(state, "session_ms", "whole_vs_turbo", ours, turbo);
  }
}
BENCHMARK(BM_JpegWholeAgainstLibjpegTurbo)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_JpegEighthAgainstLibjpegTurbo(benchmark::State& state) {
  Manager m;
  const Bytes file = TurboEncodeRaw(MakePlanes(1, kW, kH, 0, 5), 85);
  for (auto _ : state) {
    std::vector<double> ours, turbo;
    for (int r = 0; r < kRounds; ++r) {
      Bytes a, b;
      ours.push_back(Seconds([&] { benchmark::DoNotOptimize(SessionDecode(m.m, file, 8, &a)); }));
      turbo.push_back(Seconds([&] { TurboEighth(file, &b); }));
    }
    Report(state, "session_ms", "eighth_vs_turbo", ours, turbo);
  }
}
BENCHMARK(BM_JpegEighthAgainstLibjpegTurbo)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_JpegEncodeAgainstLibjpegTurbo(benchmark::State& state) {
  Manager m;
  const TestPlanes p = MakePlanes(1, kW, kH, 0, 5);
  Bytes a, b;
  for (auto _ : state) {
    std::vector<double> ours, turbo;
    for (int r = 0; r < kRounds; ++r) {
      ours.push_back(Seconds([&] { a = SessionEncode(m.m, p); }));
      turbo.push_back(Seconds([&] { b = TurboEncodeRaw(p, 85); }));
    }
    Report(state, "session_ms", "encode_vs_turbo", ours, turbo);
  }
  if (a != b) state.SkipWithError("the session's file differs from libjpeg-turbo's");
}
BENCHMARK(BM_JpegEncodeAgainstLibjpegTurbo)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_JpegPhotoTo24BitAgainstLibjpegTurbo(benchmark::State& state) {
  Manager m;
  constexpr int32_t kPhotoW = 1600, kPhotoH = 1200;
  const Bytes file = TurboEncodeRaw(MakePlanes(1, kPhotoW, kPhotoH, 0, 7), 85);
  for (auto _ : state) {
    std::vector<double> ours, turbo;
    for (int r = 0; r < kRounds; ++r) {
      Bytes a, b;
      ours.push_back(Seconds(
          [&] { benchmark::DoNotOptimize(SessionDecodeBgr(m.m, file, kPhotoW, kPhotoH, &a)); }));
      turbo.push_back(Seconds([&] { TurboBgr(file, &b); }));
    }
    Report(state, "session_ms", "photo_bgr_vs_turbo", ours, turbo);
  }
}
BENCHMARK(BM_JpegPhotoTo24BitAgainstLibjpegTurbo)->Unit(benchmark::kMillisecond)->Iterations(1);

// A camera's photo to 24-bit: args width, height, progressive.
void BM_JpegCameraPhotoTo24BitAgainstLibjpegTurbo(benchmark::State& state) {
  Manager m;
  const auto w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  const Bytes file = camphoto::Photo(w, h, state.range(2) != 0);
  int32_t st = kSysOk;
  for (auto _ : state) {
    std::vector<double> ours, turbo;
    for (int r = 0; r < kRounds; ++r) {
      Bytes a, b;
      auto session = [&] { st |= SessionDecodeBgr(m.m, file, w, h, &a); };
      auto reference = [&] { TurboBgr(file, &b); };
      // Each side first in turn: neither always finds the caches warm.
      if (r % 2) {
        turbo.push_back(Seconds(reference));
        ours.push_back(Seconds(session));
      } else {
        ours.push_back(Seconds(session));
        turbo.push_back(Seconds(reference));
      }
    }
    Report(state, "session_ms", "camera_bgr_vs_turbo", ours, turbo, 1.3);
  }
  state.counters["file_kb"] = static_cast<double>(file.size()) / 1024;
  if (st != kSysOk) state.SkipWithError("the session failed to decode the photo");
}
BENCHMARK(BM_JpegCameraPhotoTo24BitAgainstLibjpegTurbo)
    ->Args({1600, 1200, 0})
    ->Args({4000, 3000, 0})
    ->Args({1600, 1200, 1})
    ->Args({4000, 3000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
