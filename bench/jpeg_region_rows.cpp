// bench-links: media_imageengine platform_testimages
// A tall JPEG whose data ends early (17 x 44297, cut at 957 bytes), read a
// row a call as the photo viewer pans it and in the thumbnail generator's
// bands of 8, against one whole decode of it on the same session. The
// session keeps the planes a call decoded for the next call, so reading
// it a row a call costs little more than the whole decode: the ratio is
// held to 2 (best of seven rounds each).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "benchstats.h"
#include "media/imgsession.h"
#include "testimages/writers.h"

namespace {

constexpr int kRounds = 7;
constexpr int32_t kW = 17, kH = 44297, kStride = (kW * 3 + 3) & ~3;
using Bytes = std::vector<uint8_t>;

Bytes CutTallFile() {
  const imgw::JpegImage shape{kW, kH, 3, 2, 2};
  Bytes pixels(static_cast<size_t>(kW) * kH * 3);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      for (int32_t c = 0; c < 3; ++c)
        pixels[(static_cast<size_t>(y) * kW + x) * 3 + c] =
            static_cast<uint8_t>(x * 7 + y + c * 40);
  Bytes file = imgw::JpegFile(shape, pixels);
  file.resize(957);
  return file;
}

void BM_JpegCutTallPictureRowsAgainstWholeDecode(benchmark::State& state) {
  SysCompMgr* manager = nullptr;
  SysCompMgrCreate(nullptr, &manager);
  ImgRegisterDecoders(manager);
  Bytes file = CutTallFile();
  SysFile* stream = SysMemFileOpen(file.data(), static_cast<int32_t>(file.size()));
  ImgDecSession* s = nullptr;
  const int32_t band = static_cast<int32_t>(state.range(0));
  bool same = true;
  if (ImgDecOpen(manager, stream, 0, &s) == kSysOk) {
    const uint32_t bgr = 2;
    ImgDecSetProp(s, kImgPropOutFormat, &bgr, 4);
    Bytes whole(static_cast<size_t>(kStride) * kH), rows = whole;
    for (auto _ : state) {
      std::vector<double> wholeRuns, rowRuns;
      for (int r = 0; r < kRounds; ++r) {
        wholeRuns.push_back(Seconds(
            [&] { ImgDecDecodeRegion(s, 1.0, nullptr, whole.data(), kStride, whole.size()); }));
        rowRuns.push_back(Seconds([&] {
          for (int32_t y = 0; y < kH; y += band) {
            const ImgRect rect{0, y, kW, std::min(kH, y + band)};
            const size_t at = static_cast<size_t>(y) * kStride;
            ImgDecDecodeRegion(s, 1.0, &rect, rows.data() + at, kStride, rows.size() - at);
          }
        }));
        same = same && rows == whole;
      }
      state.counters["whole_ms"] = Best(wholeRuns) * 1e3;
      state.counters["rows_ms"] = Best(rowRuns) * 1e3;
      state.counters["rows_vs_whole"] = Best(rowRuns) / Best(wholeRuns);
      state.counters["ratio"] = Best(rowRuns) / Best(wholeRuns);
      state.counters["limit"] = 2;
    }
    ImgDecClose(s);
  } else {
    same = false;
  }
  SysFileClose(stream);
  SysCompMgrDestroy(manager);
  if (!same) state.SkipWithError("the rows differ from the whole decode");
}
BENCHMARK(BM_JpegCutTallPictureRowsAgainstWholeDecode)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
