// bench-links: camera_app media_jpeg_testdriver
// A 1600 x 1200 YUV 4:2:0 still written as the camera writes a photo
// (encode session, JPEG encoder component, Exif segment, into a memory
// stream) against libjpeg encoding the same planes raw at the same
// quality, in the same run. Medians of rounds, alternating. Held to 1.3x.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "benchstats.h"
#include "camapp/capture.h"
#include "media/imgcodec.h"
#include "turbo_oracle.h"

namespace {

constexpr int kRounds = 15;
constexpr int32_t kW = 1600, kH = 1200, kQuality = 70;

void BM_PhotoEncodeAgainstLibjpeg(benchmark::State& state) {
  const TestPlanes p = MakePlanes(1, kW, kH, 0, 11);
  // The camera's frame: the three planes one after another.
  std::vector<uint8_t> frame(size_t(kW) * kH * 3 / 2);
  for (int32_t y = 0; y < kH; ++y)
    std::memcpy(&frame[size_t(y) * kW], p.ptr[0] + y * p.pitch[0], kW);
  for (int32_t c = 1; c < 3; ++c)
    for (int32_t y = 0; y < kH / 2; ++y)
      std::memcpy(&frame[size_t(kW) * kH * (c == 1 ? 4 : 5) / 4 + size_t(y) * (kW / 2)],
                  p.ptr[c] + y * p.pitch[c], kW / 2);
  SysCompMgr* manager = nullptr;
  SysCompMgrCreate(nullptr, &manager);
  ImgRegisterEncoders(manager);
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> ours, turbo;
    for (int r = 0; r < kRounds; ++r) {
      ours.push_back(Seconds([&] {
        SysFile* out = SysMemFileOpen(nullptr, 0);
        SysMemFileSetSize(out, 0);
        benchmark::DoNotOptimize(
            camapp::EncodePhotoStream(manager, out, kW, kH, frame.data(), 15, kQuality));
        SysFileClose(out);
        benchmark::ClobberMemory();
      }));
      turbo.push_back(Seconds([&] {
        std::vector<uint8_t> out = TurboEncodeRaw(p, kQuality);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
      }));
    }
    const double o = Median(ours), t = Median(turbo);
    ratio = o / t;
    state.counters["ours_ms"] = o * 1e3;
    state.counters["libjpeg_ms"] = t * 1e3;
  }
  SysCompMgrDestroy(manager);
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 1.3;
}
BENCHMARK(BM_PhotoEncodeAgainstLibjpeg)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
