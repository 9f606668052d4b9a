// bench-links: media_pixel media_pixel_codegen platform_armexec
// 240 x 320 rows of 24-bit blue-first pixels to RGB565 through the line
// converter against a plain per-pixel loop in the same run (medians of
// alternating rounds; held to 1.5x), and the ARM interpreter's speed on an
// emitted byte-copy loop over a plane of the same size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "armexec/armexec.h"
#include "benchstats.h"
#include "media/armemit.h"
#include "media/lineconv.h"

namespace {

constexpr int kW = 240, kH = 320, kRounds = 15, kFrames = 20;

void plain_row(const uint8_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i) {
    const uint32_t b = s[3 * i], g = s[3 * i + 1], r = s[3 * i + 2];
    const uint32_t w = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    d[2 * i] = static_cast<uint8_t>(w);
    d[2 * i + 1] = static_cast<uint8_t>(w >> 8);
  }
}

void BM_RowsTo565AgainstAPlainLoop(benchmark::State& state) {
  std::vector<uint8_t> src(kW * kH * 3), dst(kW * kH * 2);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 2654435761u >> 11);
  LineConv* conv = nullptr;
  LineConvCreate(LineConvPair(2, 5), &conv);
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> lines, plain;
    for (int r = 0; r < kRounds; ++r) {
      lines.push_back(Seconds([&] {
        for (int f = 0; f < kFrames; ++f)
          for (int y = 0; y < kH; ++y) LineConvRow(&src[y * kW * 3], &dst[y * kW * 2], kW, conv);
        benchmark::ClobberMemory();
      }));
      plain.push_back(Seconds([&] {
        for (int f = 0; f < kFrames; ++f)
          for (int y = 0; y < kH; ++y) plain_row(&src[y * kW * 3], &dst[y * kW * 2], kW);
        benchmark::ClobberMemory();
      }));
    }
    const double l = Median(lines) / kFrames, p = Median(plain) / kFrames;
    ratio = l / p;
    state.counters["lineconv_us"] = l * 1e6;
    state.counters["plain_us"] = p * 1e6;
  }
  LineConvDestroy(conv);
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 1.5;
}
BENCHMARK(BM_RowsTo565AgainstAPlainLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

// r0 source, r1 destination, r2 byte count: a byte loop with a counter.
std::vector<uint32_t> copy_loop() {
  auto calls = [](ArmCodeGen* g) {
    const int32_t loop = g->count;
    ArmSetModifier(0x12, g);
    ArmEmitLdrStr(kArmLdr, 3, 0, 1, g);
    ArmSetModifier(0x12, g);
    ArmEmitLdrStr(kArmStr, 3, 1, 1, g);
    ArmSetModifier(1, g);
    ArmEmitDpImm(kArmSub, 2, 2, 1, 0, g);
    ArmSetCond(1, g);
    ArmEmitBranch(kArmB, (loop - g->count - 2) * 4, g);
    ArmEmitDpRegShift(kArmMov, 15, 0, 14, 0, 0, g);  // mov pc, lr
  };
  ArmCodeGen g;
  ArmCodeGenInit(&g);
  calls(&g);
  std::vector<uint32_t> words(static_cast<size_t>(g.count));
  ArmCodeGenInit(&g);
  g.cursor = words.data();
  calls(&g);
  return words;
}

void BM_InterpreterInstructionsPerSecond(benchmark::State& state) {
  std::vector<uint8_t> src(kW * kH, 7), dst(kW * kH);
  armexec::Machine m;
  const auto code = copy_loop();
  const uint32_t entry = m.load_code(code.data(), code.size());
  const uint32_t s = m.map_anywhere(src.data(), kW * kH, false);
  const uint32_t d = m.map_anywhere(dst.data(), kW * kH, true);
  uint64_t steps = 0;
  double seconds = 0;
  for (auto _ : state) {
    seconds = Seconds([&] { m.call(entry, {s, d, kW * kH}); });
    steps = m.steps;
  }
  state.counters["instructions"] = static_cast<double>(steps);
  state.counters["mips"] = static_cast<double>(steps) / seconds / 1e6;
}
BENCHMARK(BM_InterpreterInstructionsPerSecond)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
