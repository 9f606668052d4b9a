// bench-links: camera_image
// The camera's review picture: a 1600 x 1200 YUV 4:2:0 frame scaled to a
// 240 x 180 RGB565 picture by the native blitter (the block-scaled
// routine's contract, through the coordinate map and the colour tables),
// against a nearest-neighbour sampling of the Y plane into a 240 x 180
// byte buffer in the same run (medians of alternating rounds; held to 4x),
// with the time of the same routine's words in the ARM interpreter beside.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "benchstats.h"
#include "camimg/blitcontext.h"

namespace {

constexpr uint32_t kSw = 1600, kSh = 1200, kDw = 240, kDh = 180;
constexpr int kRounds = 15, kFrames = 20;

// The reference out of line, its inner loop inside one 32-byte window:
// inlined, it took 18 or 29 us a frame by where the link happened to put
// that loop.
__attribute__((noinline, aligned(64), optimize("align-loops=32"))) void NearestLuma(
    const uint8_t* y, uint8_t* grey, uint32_t stepX, uint32_t stepY) {
  for (uint32_t row = 0; row < kDh; ++row) {
    const uint8_t* line = y + ((row * stepY) >> 16) * kSw;
    uint8_t* out = grey + row * kDw;
    for (uint32_t col = 0; col < kDw; ++col) out[col] = line[(col * stepX) >> 16];
  }
}

void BM_CameraReviewBlitAgainstNearestLuma(benchmark::State& state) {
  std::vector<uint8_t> y(kSw * kSh), u(kSw * kSh / 4), v(kSw * kSh / 4), rgb(kDw * kDh * 2),
      grey(kDw * kDh);
  for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<uint8_t>(i * 2654435761u >> 11);
  for (size_t i = 0; i < u.size(); ++i) u[i] = static_cast<uint8_t>(i * 40503u >> 5);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 9176u >> 3);
  camimg::BlitImageDesc dst{5, kDw, kDh, 0, 0, 0, 0, 0, 0, 0};
  camimg::BlitImageDesc src{15, kSw, kSh, 0x10001, 0, 0, 0, 0, 0, 0};
  camimg::BlitParams p{};
  p.mode = 3;  // as the camera passes it
  camimg::BlitContext* c = nullptr;
  if (camimg::BlitContextCreate(&dst, &src, &p, &c) != 0) {
    state.SkipWithError("blit context");
    return;
  }
  uint8_t* dp[3] = {rgb.data(), nullptr, nullptr};
  uint8_t* sp[3] = {y.data(), u.data(), v.data()};
  const int32_t ds[3] = {kDw * 2, 0, 0}, ss[3] = {kSw, kSw / 2, kSw / 2};
  const size_t db[3] = {rgb.size(), 0, 0}, sb[3] = {y.size(), u.size(), v.size()};
  const uint32_t stepX = (kSw << 16) / kDw, stepY = (kSh << 16) / kDh;
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> blits, samples;
    for (int r = 0; r < kRounds; ++r) {
      blits.push_back(Seconds([&] {
        for (int i = 0; i < kFrames; ++i)
          camimg::BlitContextRun(c, dp, nullptr, ds, sp, ss, db, sb);
        benchmark::ClobberMemory();
      }));
      samples.push_back(Seconds([&] {
        for (int i = 0; i < kFrames; ++i) NearestLuma(y.data(), grey.data(), stepX, stepY);
        benchmark::ClobberMemory();
      }));
    }
    const double bt = Median(blits) / kFrames, st = Median(samples) / kFrames;
    ratio = bt / st;
    state.counters["blit_us"] = bt * 1e6;
    state.counters["nearest_us"] = st * 1e6;
  }
  camimg::BlitContextSetRunArmexec(1);
  const double t = Seconds([&] { camimg::BlitContextRun(c, dp, nullptr, ds, sp, ss, db, sb); });
  camimg::BlitContextSetRunArmexec(0);
  state.counters["armexec_ms"] = t * 1e3;
  state.counters["armexec_insns"] = static_cast<double>(camimg::BlitContextLastArmexecSteps());
  camimg::BlitContextDestroy(c);
  state.counters["blit_vs_nearest"] = ratio;
  state.counters["limit"] = 4.0;
}
BENCHMARK(BM_CameraReviewBlitAgainstNearestLuma)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
