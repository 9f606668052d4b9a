// bench-links: uilayer_valuewidgets
// Rebuilding and drawing a time chart of 1,000 samples (axis, band
// pattern, one curve point per column, the area, grid and curve drawn)
// against the screen filling the chart's rectangle with one colour; median
// of rounds, alternating, in the same run. Held to 4x.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kitfill.h"
#include "ui/timechart.h"

namespace {

constexpr int kSamples = 1000;
constexpr int kRounds = 9;
constexpr int kSteps = 20;

void BM_TimeChartRebuildAgainstPlainFill(benchmark::State& state) {
  std::vector<uint8_t> samples(kSamples * 8, 0);
  for (int i = 0; i < kSamples; ++i) {
    // A climb and descent with small swings, as a height or speed profile.
    const int32_t v = static_cast<int32_t>(400 * std::sin(i / 300.0) + 20 * std::sin(i / 7.0));
    std::memcpy(&samples[size_t(i) * 8], &v, 4);
  }
  PegKit kit(240, 297);
  auto* chart = new CTimeChart({0, 20, 239, 219}, 5);
  chart->SetFonts(0, 0);
  kit.Presentation().Add(chart);
  chart->SetValues(samples.data(), 0, CTimeChart::kIntegerValues, false, kSamples);
  kit.Presentation().DrawPending();

  double ratio = 0;
  for (auto _ : state) {
    const KitTimes t = TimeAgainstPlainFill(kit, chart->Rect(), kSteps, kRounds, [&] {
      for (int i = 0; i < kSteps; ++i) {
        chart->Rebuild();
        kit.Presentation().DrawPending();
      }
    });
    ratio = t.work / t.fill;
    state.counters["chart_us"] = t.work / kSteps * 1e6;
    state.counters["fill_us"] = t.fill / kSteps * 1e6;
  }
  state.counters["samples"] = kSamples;
  state.counters["points"] = static_cast<double>(chart->Curve().size());
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 4;
}
BENCHMARK(BM_TimeChartRebuildAgainstPlainFill)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
