// bench-links: mapengine_network mapengine_testsupport
// Successor queries against a plain adjacency walk, measured in the same run
// (median of 7 repetitions of each side): at every node of a 100 x 100 grid
// road network (type-13 lines, type-17 records from the test writers, held
// decoded by the road record store) the segment arriving from the west (or
// from the south on the first column) asks the segment service for its
// successors; the reference walks an adjacency list built once from the same
// decoded records, applying the same one-way and turn tests (held to 5x).
// Counters: "ratio" (ours / reference) and "limit".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include "kx/core/mapcontext.h"
#include "kx/enginelock.h"
#include "kx/heap.h"
#include "kx/network/segservice.h"
#include "kxtest/networkmap.h"
#include "benchstats.h"

namespace {

constexpr int kSide = 100;

class Context : public kxIMapContext {
 public:
  kxUnitTransform_t transform{1e-4 / std::cos(46.0 * 3.14159265358979 / 180.0), 1e-4, 7.0, 46.0};
  uint16_t speeds[8] = {50, 60, 70, 80, 90, 100, 110, 120};
  int32_t State() const override { return 1; }
  const kxUnitTransform_t& Transform() const override { return transform; }
  uint16_t SpeedCategoryCount() const override { return 8; }
  const uint16_t* SpeedTable() const override { return speeds; }
  uint16_t MapCount() const override { return 1; }
  int32_t MapKind(uint16_t) const override { return 1; }
  uint16_t LevelCount(uint16_t) const override { return 1; }
};

uint64_t Key(kxIntPoint_t p) {
  return static_cast<uint64_t>(static_cast<uint32_t>(p.x)) << 32 | static_cast<uint32_t>(p.y);
}

struct Data {
  std::vector<uint8_t> region = std::vector<uint8_t>(64u << 20);
  Context context;
  kxtest::NetworkGrid grid;
  std::unique_ptr<kxCRoadRecordStore> store;
  std::unique_ptr<kxCRoadNetwork> network;
  std::vector<kxSegID_t> queries;
  std::vector<const kxNetRecord*> arriving;  // the record of each query
  std::unordered_map<uint64_t, std::vector<const kxNetRecord*>> adjacency;

  Data() {
    kxEngineLockTableInitStandalone();
    kxHeapConfig_t heap{};
    heap.regionStart = region.data();
    heap.regionEnd = region.data() + region.size();
    kxMemConfigure(&heap, 0xFFFFFFFFu);
    kxSetMapContext(&context);
    grid.columns = grid.rows = kSide;
    grid.Build();
    // Every tenth row runs one way, as some streets do.
    for (auto& e : grid.edges)
      if (e.lineId < 1000 && e.lineId % 10 == 0) e.travel = 1;
    store = std::make_unique<kxCRoadRecordStore>(context.transform);
    for (auto& [id, record] : grid.lines) {
      kxLineKey key;
      key.map = 0;
      key.level = 0;
      key.id = id;
      store->AddLine(key, record);
    }
    for (const auto& e : grid.edges) store->AddNetworkRecord(0, 0, kxtest::NetworkRecord17(e));
    network = std::make_unique<kxCRoadNetwork>(store.get(), 1);
    for (size_t i = 0; i < store->NetworkRecordCount(); ++i) {
      const kxNetRecord& r = store->NetworkRecord(i);
      adjacency[Key(r.start)].push_back(&r);
      adjacency[Key(r.end)].push_back(&r);
    }
    // The segment arriving at each node: the record ending there along
    // row order, or the column's for the first column.
    for (size_t i = 0; i < store->NetworkRecordCount(); ++i) {
      const kxNetRecord& r = store->NetworkRecord(i);
      const bool row = r.lineId < 1000;
      if (!row && r.lineId != 1000) continue;
      kxSegID_t s = kxMakeSegment(0, 0, r.lineId, r.linePart, r.from, r.to);
      s.m_StartPoint = kxDoublePosition(r.start, 0);
      s.m_EndPoint = kxDoublePosition(r.end, 0);
      s.m_nFlags = KX_SEG_FLAG_VALID;
      kxSegSetSource(&s, kxSegSourceNetwork);
      queries.push_back(s);
      arriving.push_back(&r);
    }
  }
};

Data& TheData() {
  static Data data;
  return data;
}

void BM_Successors(benchmark::State& state) {
  Data& d = TheData();
  kxCDbSegmentService& service = d.network->Segments();
  kxSuccessorParams_t params;
  for (auto _ : state) {
    std::vector<double> ours, ref;
    uint64_t a = 0, b = 0;
    for (int rep = 0; rep < 7; ++rep) {
      a = 0;
      ours.push_back(Seconds([&] {
        kxSuccessor_t s;
        for (const kxSegID_t& q : d.queries) {
          if (!service.GetSuccessors(q, params, nullptr)) continue;
          while (service.NextSuccessor(&s, nullptr)) a += s.segment.EndIndex() + s.cost[0];
        }
      }));
      benchmark::DoNotOptimize(a);
      b = 0;
      ref.push_back(Seconds([&] {
        for (size_t i = 0; i < d.queries.size(); ++i) {
          const kxNetRecord* in = d.arriving[i];
          const uint32_t mask = static_cast<uint32_t>(in->links[0]);
          kxSegID_t slots[8];
          uint32_t cost[8] = {};
          bool used[8] = {};
          for (const kxNetRecord* r : d.adjacency[Key(in->end)]) {
            const bool stored = r->start.x == in->end.x && r->start.y == in->end.y;
            const int end = stored ? r->linkEnd[0] : r->linkEnd[1];
            const bool cc = stored == false;
            bool closed = r->oneWay == 3 || (r->oneWay == 0 && cc) || (r->oneWay == 1 && !cc);
            if ((mask >> end) & 1u) closed = true;
            kxSegID_t s = kxMakeSegment(r->map, r->level, r->lineId, r->linePart,
                                        stored ? r->from : r->to, stored ? r->to : r->from);
            s.m_StartPoint = kxDoublePosition(stored ? r->start : r->end, 0);
            s.m_EndPoint = kxDoublePosition(stored ? r->end : r->start, 0);
            slots[end] = s;
            cost[end] = closed ? 0 : r->cost;
            used[end] = true;
          }
          for (int k = 0; k < 8; ++k)
            if (used[k] && cost[k]) b += slots[k].EndIndex() + cost[k];
        }
      }));
      benchmark::DoNotOptimize(b);
    }
    if (a != b) state.SkipWithError("the two walks disagree");
    const double o = Median(ours), r = Median(ref);
    state.counters["ratio"] = o / r;
    state.counters["limit"] = 5.0;
    state.counters["queries"] = static_cast<double>(d.queries.size());
    state.counters["reference_ms"] = r * 1e3;
    state.SetIterationTime(o);
  }
}
BENCHMARK(BM_Successors)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
