// bench-links: mapengine_mapview
// Cased lines through the map view's primitives against the canvas's own
// line slots, measured in the same run (median of several rounds,
// alternating): 10,000 cased polylines of four segments on a 480 x 272
// RGB565 canvas through the style kind 5 primitive (clipping, casing now,
// inner line parked in the deferred list and replayed), against the same
// dots and wide lines drawn directly on the canvas in the same order.
// Held to 1.3x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "kx/mapview/primitives.h"
#include "kx/raster/canvas.h"
#include "benchstats.h"

namespace {

constexpr int kRounds = 7;
constexpr int kLines = 10000;
constexpr int kPoints = 5;
constexpr int32_t kWidth = 480, kHeight = 272;
constexpr int32_t kInner = 3, kExtra = 1, kCasing = kInner + 2 * kExtra;
constexpr uint32_t kCasingColour = 0x4208, kInnerColour = 0xFFE0;

std::vector<kxPoint_t> Polylines() {
  std::vector<kxPoint_t> pts;
  uint32_t s = 12345;
  auto next = [&](int32_t range) {
    s = s * 1103515245u + 12345u;
    return static_cast<int32_t>((s >> 8) % static_cast<uint32_t>(range));
  };
  for (int i = 0; i < kLines; ++i) {
    int32_t x = next(kWidth), y = next(kHeight);
    for (int k = 0; k < kPoints; ++k) {
      pts.push_back({x, y});
      x = std::clamp(x + next(61) - 30, 0, kWidth - 1);
      y = std::clamp(y + next(61) - 30, 0, kHeight - 1);
    }
  }
  return pts;
}

void Direct(kxCCanvas* c, const std::vector<kxPoint_t>& pts) {
  for (int pass = 0; pass < 2; ++pass) {
    const int32_t w = pass == 0 ? kCasing : kInner;
    const uint32_t colour = pass == 0 ? kCasingColour : kInnerColour;
    for (size_t i = 0; i < pts.size(); i += kPoints) {
      const kxPoint_t* p = &pts[i];
      c->DrawDot(p[0].x, p[0].y, w, colour);
      for (int k = 0; k + 1 < kPoints; ++k) {
        c->DrawLine(p[k].x, p[k].y, p[k + 1].x, p[k + 1].y, w, colour);
        c->DrawDot(p[k + 1].x, p[k + 1].y, w, colour);
      }
    }
  }
}

template <class F>
double TimeNs(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

void BM_CasedLinesAgainstCanvasSlots(benchmark::State& state) {
  const std::vector<kxPoint_t> pts = Polylines();
  std::vector<uint16_t> pixels(kWidth * kHeight);
  std::unique_ptr<kxCCanvas> canvas(kxCCanvas565Q::Create(pixels.data(), kWidth, kHeight));
  kxCDeferredList list(1 << 20);
  std::unique_ptr<kxCLinePrimitive> cased(CreateLinePrimitive(kLineCased, canvas.get(), &list,
                                                              kExtra, kInner, kCasingColour,
                                                              kInnerColour, 0, false, false));
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> primitives, direct;
    for (int r = 0; r < kRounds; ++r) {
      primitives.push_back(TimeNs([&] {
        for (size_t i = 0; i < pts.size(); i += kPoints)
          cased->Draw(&pts[i], kPoints, kCasingColour);
        list.Flush(0, nullptr);
        list.Reset(true);
      }));
      direct.push_back(TimeNs([&] { Direct(canvas.get(), pts); }));
      benchmark::DoNotOptimize(pixels.data());
    }
    ratio = Median(primitives) / Median(direct);
  }
  state.counters["lines"] = kLines;
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 1.3;
}
BENCHMARK(BM_CasedLinesAgainstCanvasSlots)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
