// bench-links: media_pixel_blit
// A 240 x 320 YUV 4:2:0 frame blitted 1:1 to RGB565 by the native routines
// against a memcpy of the 150 KB RGB565 frame in the same run (medians of
// alternating rounds; held to 4x), with the time of the same blit run as
// generated words in the ARM interpreter printed beside it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "benchstats.h"
#include "media/blitter.h"

namespace {

constexpr int kW = 240, kH = 320, kRounds = 15, kFrames = 20;

struct Frame {
  std::vector<uint8_t> y = std::vector<uint8_t>(kW * kH), u = std::vector<uint8_t>(kW * kH / 4),
                       v = std::vector<uint8_t>(kW * kH / 4),
                       rgb = std::vector<uint8_t>(kW * kH * 2),
                       copy = std::vector<uint8_t>(kW * kH * 2);
  Frame() {
    for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<uint8_t>(i * 2654435761u >> 11);
    for (size_t i = 0; i < u.size(); ++i) u[i] = static_cast<uint8_t>(i * 40503u >> 5);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 9176u >> 3);
  }
};

void BM_Yuv420To565AgainstAMemcpy(benchmark::State& state) {
  Frame f;
  const BlitImageDesc dst{0x15000454, kW, kH, nullptr}, src{0x50000811, kW, kH, nullptr};
  BlitParams p{};
  p.level = 256;
  Blitter* b = nullptr;
  if (BlitterCreate(&dst, &src, &p, &b) != 0) {
    state.SkipWithError("blitter");
    return;
  }
  uint8_t* dp[3] = {f.rgb.data(), nullptr, nullptr};
  uint8_t* sp[3] = {f.y.data(), f.u.data(), f.v.data()};
  const int32_t dPitch[3] = {kW * 2, 0, 0}, sPitch[3] = {kW, kW / 2, kW / 2};
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> blits, copies;
    for (int r = 0; r < kRounds; ++r) {
      blits.push_back(Seconds([&] {
        for (int i = 0; i < kFrames; ++i) BlitterRun(b, dp, nullptr, dPitch, sp, sPitch);
        benchmark::ClobberMemory();
      }));
      copies.push_back(Seconds([&] {
        for (int i = 0; i < kFrames; ++i) std::memcpy(f.copy.data(), f.rgb.data(), f.rgb.size());
        benchmark::ClobberMemory();
      }));
    }
    const double bt = Median(blits) / kFrames, ct = Median(copies) / kFrames;
    ratio = bt / ct;
    state.counters["blit_us"] = bt * 1e6;
    state.counters["memcpy_us"] = ct * 1e6;
  }
  // The same frame through the pair routine's words in the interpreter.
  BlitParams pp{};
  pp.level = 2;
  Blitter* words = nullptr;
  if (BlitterCreate(&dst, &src, &pp, &words) == 0) {
    BlitterSetRunArmexec(1);
    const double t = Seconds([&] { BlitterRun(words, dp, nullptr, dPitch, sp, sPitch); });
    BlitterSetRunArmexec(0);
    state.counters["armexec_ms"] = t * 1e3;
    BlitterDestroy(words);
  }
  BlitterDestroy(b);
  state.counters["blit_vs_memcpy"] = ratio;
  state.counters["limit"] = 4.0;
}
BENCHMARK(BM_Yuv420To565AgainstAMemcpy)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
