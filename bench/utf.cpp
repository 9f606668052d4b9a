// bench-links: platform_core
// UTF-16 to UTF-8 conversion of a typical file path, the host boundary cost.
#include <benchmark/benchmark.h>

#include "ce/utf.h"

static void BM_PathToUtf8(benchmark::State& state) {
  const std::u16string path =
      u"\\HDD\\USER\\Sonapix\\Photos\\2026-12-16 Harbour Light \u00e9t\u00e9.jpg";
  for (auto _ : state) {
    benchmark::DoNotOptimize(ce::to_utf8(path));
  }
}
BENCHMARK(BM_PathToUtf8);
