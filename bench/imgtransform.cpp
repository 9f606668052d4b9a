// bench-links: imageproc
// A 320 x 240 planar 4:2:0 frame turned a quarter into a 240 x 320 RGB565
// display buffer in one ImgTransform request, against a memcpy of the
// frame's three planes in the same run. Medians of rounds, alternating.
// Held to 10x.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "benchstats.h"
#include "imageproc/imgtransform.h"

namespace {

constexpr int kFrames = 50;
constexpr int kRounds = 15;

void BM_QuarterTurnToRgb565AgainstPlaneCopy(benchmark::State& state) {
  constexpr int32_t kW = 320, kH = 240;
  std::vector<uint8_t> frame(kW * kH * 3 / 2), copy(frame.size());
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  ImgPlanes src = ImgPlanes::Planar(frame.data(), frame.data() + kW * kH,
                                    frame.data() + kW * kH * 5 / 4, kW, kH, kW);
  std::vector<uint16_t> screen(kW * kH);
  ImgPlanes dst = ImgPlanes::Packed(screen.data(), kH, kW, kH);
  const ImgTransformSource source{&src, IMG_FMT_YUV420};
  const ImgTransformRequest req{&dst, 0, 0, 90, 0, nullptr, IMG_FMT_RGB565};
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> turn, plane_copy;
    for (int r = 0; r < kRounds; ++r) {
      turn.push_back(Seconds([&] {
        for (int i = 0; i < kFrames; ++i) {
          benchmark::DoNotOptimize(ImgTransform(&req, &source));
          benchmark::ClobberMemory();
        }
      }));
      plane_copy.push_back(Seconds([&] {
        for (int i = 0; i < kFrames; ++i) {
          std::memcpy(copy.data(), src.y, kW * kH);
          std::memcpy(copy.data() + kW * kH, src.u, kW * kH / 4);
          std::memcpy(copy.data() + kW * kH * 5 / 4, src.v, kW * kH / 4);
          benchmark::ClobberMemory();
        }
      }));
    }
    const double t = Median(turn) / kFrames, c = Median(plane_copy) / kFrames;
    ratio = t / c;
    state.counters["turn_us"] = t * 1e6;
    state.counters["memcpy_us"] = c * 1e6;
  }
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 10.0;
}
BENCHMARK(BM_QuarterTurnToRgb565AgainstPlaneCopy)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
