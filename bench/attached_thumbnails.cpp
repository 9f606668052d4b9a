// bench-links: appimaging platform_testimages
// The Add Media screen's thumbnail of a 640 x 480 photo (written here by
// libjpeg): the loader's decode step (the whole picture into RGB565
// through a decode session of the navigation build) against libjpeg's own
// decode of the same file to RGB565, held to 1.3x; the scale step onto 70
// x 46 run through the generated routines in platform/armexec is printed
// beside it, with the whole loader. Medians of alternating rounds in the
// same run.
#include <benchmark/benchmark.h>

#include <vector>

#include "benchstats.h"
#include "turbo565.h"
#include "imaging/imageprocessing.h"
#include "imaging/navimageengine.h"
#include "media/blitter.h"
#include "media/imgtype.h"
#include "testimages/writers.h"

namespace {

constexpr int kRounds = 7;
constexpr int kW = 640, kH = 480;
using Bytes = std::vector<uint8_t>;

Bytes Photo() {
  Bytes rgb(static_cast<size_t>(kW) * kH * 3);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * kW + x) * 3];
      p[0] = static_cast<uint8_t>(x + y / 3);
      p[1] = static_cast<uint8_t>(y * 2 + ((x * y) >> 7));
      p[2] = static_cast<uint8_t>(x ^ y);
    }
  return imgw::Jpeg(kW, kH, 3, rgb, 85);
}

bool Decode(SysCompMgr* manager, const Bytes& file, ImageBuffer* out) {
  SysFile* s = SysMemFileOpen(const_cast<uint8_t*>(file.data()), static_cast<int32_t>(file.size()));
  *out = ImageBuffer{};
  out->format = kFormatRgb565;
  const bool ok = ImageDecodeToBuffer(manager, s, kImgTypeJpeg, out) == 0 && out->width == kW;
  SysFileClose(s);
  return ok;
}

bool Libjpeg(const Bytes& file, Bytes& out) {
  int w = 0, h = 0;
  out = Turbo565(file, 1, &w, &h, false);
  return w == kW;
}

void BM_AttachedPhotoThumbnail(benchmark::State& state) {
  const Bytes photo = Photo();
  SysCompMgr* manager = nullptr;
  SysCompMgrCreate(nullptr, &manager);
  NavEngineRegister(manager);
  Bytes reference;
  bool ok = true;
  for (auto _ : state) {
    std::vector<double> ours, theirs, scale;
    for (int r = 0; r < kRounds; ++r) {
      ImageBuffer decoded{};
      ours.push_back(Seconds([&] { ok = Decode(manager, photo, &decoded) && ok; }));
      theirs.push_back(Seconds([&] { ok = Libjpeg(photo, reference) && ok; }));
      ImageBuffer thumb{};
      thumb.format = kFormatRgb565, thumb.width = 70, thumb.height = 46;
      ImageBufferAlloc(&thumb);
      const int32_t before = BlitterSetRunArmexec(1);
      scale.push_back(Seconds([&] { ok = ImageScale(manager, &decoded, &thumb) == 0 && ok; }));
      BlitterSetRunArmexec(before);
      ImageBufferFree(&thumb);
      ImageBufferFree(&decoded);
    }
    state.counters["decode_ms"] = Median(ours) * 1e3;
    state.counters["libjpeg_rgb565_ms"] = Median(theirs) * 1e3;
    state.counters["decode_vs_libjpeg"] = Median(ours) / Median(theirs);
    state.counters["limit"] = 1.3;
    state.counters["scale_armexec_ms"] = Median(scale) * 1e3;
  }
  if (!ok) state.SkipWithError("a decode or the scale failed");
  SysCompMgrDestroy(manager);
}
BENCHMARK(BM_AttachedPhotoThumbnail)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
