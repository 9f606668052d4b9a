// The screen benchmarks' reference: some drawing work timed against the
// kit screen filling a rectangle with one colour, the two alternating in
// rounds in the same run; the medians of both.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

#include "benchstats.h"
#include "peg/pegkit.h"
#include "peg/pegscreen.h"

struct KitTimes {
  double work;  // median seconds of one round of the work
  double fill;  // median seconds of `steps` plain fills
};

// `round` does the work of one round (its steps inside); the texts it
// drew are dropped after each round.
template <class F>
KitTimes TimeAgainstPlainFill(PegKit& kit, const PegRect& rect, int steps, int rounds, F&& round) {
  PegBrush fill;
  fill.filled = true;
  fill.fill = PegRgb(30, 60, 90);
  fill.width = 0;
  std::vector<double> work, plain;
  for (int r = 0; r < rounds; ++r) {
    work.push_back(Seconds([&] {
      round();
      kit.Screen().ClearJournal();
    }));
    plain.push_back(Seconds([&] {
      for (int i = 0; i < steps; ++i) {
        kit.Screen().BeginDraw(nullptr);
        kit.Screen().Rectangle(rect, fill);
        kit.Screen().EndDraw();
      }
    }));
    benchmark::DoNotOptimize(kit.Screen().Pixels());
  }
  return {Median(work), Median(plain)};
}

// Every pending kit message handled, then the pending drawing.
inline void SettleKit(PegKit& kit) {
  PegMessage m;
  while (kit.Queue().TryTake(&m)) kit.Presentation().Dispatch(m);
  kit.Presentation().DrawPending();
}
