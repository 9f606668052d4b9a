// bench-links: media_imageengine platform_testimages
// Thumbnails of 100 photos of 640 x 480 (written here by libjpeg) made by
// the thumbnail generator into an 80 x 60 RGB565 box, against
// libjpeg-turbo's 1/8 decodes of the same files plus the native blitter's
// fit onto the same box, held to 1.5x. Medians of alternating rounds in
// the same run.
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <vector>

#include "benchstats.h"
#include "media/frameroutines.h"
#include "media/imgconvert.h"
#include "media/imgtype.h"
#include "media/thumbgen.h"
#include "testimages/writers.h"

namespace {

// The photos are encoded once into memory, so no disk access enters either side's time. Each round
// runs Generator, which steps a thumbnail job to its end for each photo, and then Reference, which
// decodes at reduced size and blits into the box. Both count the results that have the box's full
// width, and the benchmark reports an error unless the last round's counts match the number of
// photos.
constexpr int kRounds = 5;
constexpr int kPhotos = 100;
// 640 / 8 = 80 and 480 / 8 = 60, so a 1/8 decode already has the size of the box.
constexpr int kW = 640, kH = 480, kBoxW = 80, kBoxH = 60;
constexpr uint32_t kRgb565 = 0x15000454;
using Bytes = std::vector<uint8_t>;

std::vector<Bytes> Photos() {
  std::vector<Bytes> photos;
  Bytes rgb(static_cast<size_t>(kW) * kH * 3);
  for (int n = 0; n < kPhotos; ++n) {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint8_t* p = &rgb[(static_cast<size_t>(y) * kW + x) * 3];
        // Sums are cut to eight bits, so the gradients wrap: x = 300 in photo 2 gives 314, stored
        // as 58. The terms with n make the photos differ.
        p[0] = static_cast<uint8_t>(x + n * 7);
        p[1] = static_cast<uint8_t>(y * 2 + ((x * y) >> 7));
        p[2] = static_cast<uint8_t>((x ^ y) + n);
      }
    photos.push_back(imgw::Jpeg(kW, kH, 3, rgb, 85));
  }
  return photos;
}

int Generator(SysCompMgr* manager, const std::vector<Bytes>& photos) {
  int made = 0;
  for (const Bytes& file : photos) {
    // The cast only satisfies the parameter type. The same photos serve the reference and later
    // rounds, so nothing may write through this stream.
    SysFile* s =
        SysMemFileOpen(const_cast<uint8_t*>(file.data()), static_cast<int32_t>(file.size()));
    CTEImageTG g(manager);
    const TGRequest request{nullptr, s, kRgb565, kBoxW, kBoxH, 0, 0};
    const TGOptions options{16, 0, 0, 1};
    // A photo whose job cannot begin is left out of the count, and the others still run.
    if (g.Begin(&request, &options) != 0) continue;
    int32_t st = 0;
    // Step() returns 0 while work remains; of the other values only kTGDone leads to a result.
    while ((st = g.Step()) == 0) {
    }
    TGResult r{};
    if (st == kTGDone && g.GetResult(&r) == 0) {
      made += static_cast<ImageFrame*>(r.result)->width == kBoxW;
      // The finished frame is the caller's to destroy, and its width has to be read before that.
      FrameDestroy(static_cast<ImageFrame*>(r.result));
    }
  }
  return made;
}

int Reference(const std::vector<Bytes>& photos, Bytes& bgr, Bytes& out) {
  int made = 0;
  for (const Bytes& file : photos) {
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, file.data(), file.size());
    jpeg_read_header(&c, TRUE);
    // Must be set before jpeg_start_decompress, which works out output_width and output_height
    // from it.
    c.scale_num = 1, c.scale_denom = 8;
    c.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&c);
    const int w = static_cast<int>(c.output_width), h = static_cast<int>(c.output_height);
    // Rows are packed without padding, matching the w * 3 stride given in `src`.
    bgr.resize(static_cast<size_t>(w) * h * 3);
    while (c.output_scanline < c.output_height) {
      JSAMPROW row = &bgr[static_cast<size_t>(c.output_scanline) * w * 3];
      jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    int32_t fw = w, fh = h;
    ImgFitInside(kBoxW, kBoxH, &fw, &fh, nullptr);
    // Rows are rounded up to a multiple of four bytes: 79 pixels would need 158 and get 160. The
    // stride in `dst` has to use the same formula.
    out.resize(static_cast<size_t>((fw * 2 + 3) & ~3) * fh);
    const ImgPicture src{0x16000777, w, h, bgr.data(), w * 3};
    const ImgPicture dst{kRgb565, fw, fh, out.data(), (fw * 2 + 3) & ~3};
    made += ImgBlitPicture(&dst, &src, 0) == 0 && fw == kBoxW;
  }
  return made;
}

void BM_ThumbnailsAgainstTurboEighths(benchmark::State& state) {
  const std::vector<Bytes> photos = Photos();
  SysCompMgr* manager = nullptr;
  SysCompMgrCreate(nullptr, &manager);
  ImgRegisterDecoders(manager);
  Bytes bgr, out;
  double ratio = 0;
  int ours = 0, theirs = 0;
  for (auto _ : state) {
    std::vector<double> a, b;
    for (int r = 0; r < kRounds; ++r) {
      a.push_back(Seconds([&] { ours = Generator(manager, photos); }));
      b.push_back(Seconds([&] { theirs = Reference(photos, bgr, out); }));
    }
    ratio = Median(a) / Median(b);
    state.counters["generator_ms"] = Median(a) * 1e3;
    state.counters["turbo_blit_ms"] = Median(b) * 1e3;
  }
  if (ours != kPhotos || theirs != kPhotos) state.SkipWithError("a thumbnail was not made");
  state.counters["thumbs_vs_turbo"] = ratio;
  state.counters["limit"] = 1.5;
  SysCompMgrDestroy(manager);
}
BENCHMARK(BM_ThumbnailsAgainstTurboEighths)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
