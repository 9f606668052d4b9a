// bench-links: mapengine_draw
// Map drawing against a plain loop, measured in the same run (median of
// several rounds, alternating): the lines of a 480 x 272 frame, 20,000
// generated lines of 8 points over three times the screen's area, each
// converted and clipped by the layer clipper (screen mode, parts into the
// shared clip buffers), against a loop that converts the same points on the
// view's integer grid path and cuts each segment with ClipSegment. Held to 3x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "kx/draw/clipper.h"
#include "kx/view/view_transform.h"
#include "benchstats.h"

namespace {

constexpr int kRounds = 9;
constexpr int kLines = 20000;
constexpr int kPoints = 8;

template <class F>
double TimeNs(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

// 100 pixels per degree round (10 E, 50 N); the layer's units are
// thousandths of a degree.
kxCViewTransform MakeView() {
  kxCViewTransform t;
  t.SetMatrix({100, 0, 240 - 10.0 * 100, 0, 100, 136 - kxViewYFromLatitude(50) * 100}, 0);
  t.SetVisibleArea(0, 0, 479, 271);
  t.SetIntegerPath(1);
  return t;
}

void BM_FrameLinesAgainstPlainClipLoop(benchmark::State& state) {
  kxCViewTransform view = MakeView();
  const kxIntRect_t screen{0, 0, 479, 271};
  const kxUnitTransform_t units{0.001, 0.001, 0, 0};
  kxCClipper clipper;
  clipper.Prepare(screen, units, &view);

  // Lines start anywhere in three times the screen (about 1440 x 816 pixels
  // round its centre) and wander by up to 40 pixels a step.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> startX(10000 - 7200, 10000 + 7200);
  std::uniform_int_distribution<int32_t> startY(50000 - 4080, 50000 + 4080);
  std::uniform_int_distribution<int32_t> step(-400, 400);
  std::vector<kxIntPoint_t> points(size_t(kLines) * kPoints);
  std::vector<kxCShape> lines(kLines);
  for (int i = 0; i < kLines; ++i) {
    kxIntPoint_t p{startX(rng), startY(rng)};
    for (int j = 0; j < kPoints; ++j) {
      points[size_t(i) * kPoints + j] = p;
      p.x += step(rng);
      p.y += step(rng);
    }
    lines[size_t(i)].SetPoints(&points[size_t(i) * kPoints], kPoints, nullptr, 0);
  }
  std::vector<kxIntPoint_t> screenPts(kPoints), out(2 * kPoints);
  uint64_t drawnParts = 0, referenceParts = 0;
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> frame, reference;
    for (int r = 0; r < kRounds; ++r) {
      drawnParts = referenceParts = 0;
      frame.push_back(TimeNs([&] {
        for (kxCShape& line : lines) {
          line.boxValid = false;
          if (clipper.ClipPolyline(line)) drawnParts += clipper.polylineOut.partCount;
        }
        clipper.Release();
      }));
      reference.push_back(TimeNs([&] {
        for (const kxCShape& line : lines) {
          for (uint32_t j = 0; j < line.count; ++j) {
            const kxScreenPoint s = view.GridToScreenFixed(line.points[j].x, line.points[j].y);
            screenPts[j] = {s.x, s.y};
          }
          uint32_t n = 0;
          bool open = false;
          for (uint32_t j = 0; j + 1 < line.count; ++j) {
            kxIntPoint_t a = screenPts[j], b = screenPts[j + 1];
            bool in0, in1;
            if (!ClipSegment(screen, a, b, in0, in1)) continue;
            if (!open) {
              out[n++] = a;
              ++referenceParts;
            }
            out[n++] = b;
            open = in1;
          }
          benchmark::DoNotOptimize(out.data());
        }
      }));
    }
    ratio = Median(frame) / Median(reference);
  }
  state.counters["parts"] = double(drawnParts);
  state.counters["reference_parts"] = double(referenceParts);
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 3.0;
}
BENCHMARK(BM_FrameLinesAgainstPlainClipLoop)->Unit(benchmark::kMillisecond);

}  // namespace
