// bench-links: udsmodel objectstore_testsupport
// The PC's typed user-data model against the bare store on the same work:
// 1,000 waypoints with their positions in a local store, listed through the
// typed collection (name and position through the typed accessors) and
// through a bare rowset walk with the position link. Both listings run on
// the same volume, alternating which goes first; the counter is the median
// of fifteen repetitions' ratios, and the label says whether it holds (the
// typed listing within 1.3x of the bare walk).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <ce/files.h>
#include <ce/utf.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <uds/test/userlayout.h>

#include "udsmodel/udsstore.h"
#include "benchstats.h"
#include "uds_fill.h"

namespace {

constexpr int kCount = 1000;
constexpr int kRepetitions = 15;

double ListTyped(ovnCUdsStore& store) {
  double sum = 0;
  int n = 0;
  auto all = store.GetWayPoints();
  while (all.MoveNextOrThrow()) {
    auto wp = all.GetCurrentOrThrow();
    benchmark::DoNotOptimize(wp.Name().Get().c_str());
    auto at = wp.Position().Get();
    sum += at.Latitude().Get() + at.Longitude().Get();
    ++n;
  }
  if (n != kCount) std::fprintf(stderr, "typed listing saw %d of %d\n", n, kCount);
  return sum;
}

double ListBare(ovnCUdsStore& store) {
  double sum = 0;
  int n = 0;
  ovnCUDSObjectPtr<ovnCUDSRowset> rows;
  store.GetContext()->OpenRowset(ovnCUdsWayPoint::kTable, nullptr, rows.Receive());
  for (int32_t st = rows ? rows->MoveFirst() : -1; st == 0; st = rows->MoveNext()) {
    ovnCUDSRecordPtr wp;
    if (rows->GetRecord(wp.Receive()) != 0) break;
    benchmark::DoNotOptimize(wp->GetField(4)->GetText());
    ovnCUDSRecordPtr pos;
    if (wp->GetFirstBoundRecord(100502, pos.Receive(), 0) != 0 || !pos) continue;
    sum += pos->GetField(1)->VariantGetAs<double>() + pos->GetField(2)->VariantGetAs<double>();
    ++n;
  }
  if (n != kCount) std::fprintf(stderr, "bare listing saw %d of %d\n", n, kCount);
  return sum;
}

void BM_UdsTypedWaypoints1k(benchmark::State& state) {
  std::vector<double> ratio, typedMs, bareMs;
  try {
    const ScratchRoot root("bench_uds_typed");
    ovnCUdsStore store;
    root.OpenStore(store, "USER");
    FillWayPoints(store, kCount);
    for (auto _ : state) {
      for (int r = 0; r < kRepetitions; ++r) {
        double typed = 0, bare = 0;
        // Alternate the order so that neither walk always meets a warm cache.
        if (r % 2) typed = Seconds([&] { benchmark::DoNotOptimize(ListTyped(store)); });
        bare = Seconds([&] { benchmark::DoNotOptimize(ListBare(store)); });
        if (!(r % 2)) typed = Seconds([&] { benchmark::DoNotOptimize(ListTyped(store)); });
        ratio.push_back(typed / bare);
        typedMs.push_back(typed * 1e3);
        bareMs.push_back(bare * 1e3);
      }
    }
    store.Close();
  } catch (const ovnCUDSException& e) {
    state.SkipWithError(e.what());
  }
  if (ratio.empty()) return;
  const double r = Median(ratio);
  state.counters["typed_vs_rowset"] = r;
  state.counters["typed_ms"] = Median(typedMs);
  state.counters["rowset_ms"] = Median(bareMs);
  state.counters["typed_vs_rowset_limit"] = 1.3;
  state.SetLabel(r <= 1.3 ? "typed listing within 1.3x of the bare rowset walk"
                          : "typed listing OVER 1.3x of the bare rowset walk");
}
BENCHMARK(BM_UdsTypedWaypoints1k)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
