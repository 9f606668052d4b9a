// bench-links: ovnmanagerdependencies mapengine_engineapi_testsupport mapengine_network_testsupport
// Map database access of the navigation engine. BM_DbManagerGetDBHandle16:
// sixteen threads each asking the map-database manager for their handle
// (after the first request a walk of the short handle list under the
// manager's lock); reference BM_MutexHashMapLookup16: the same threads
// looking their thread identifier up in a mutex-guarded hash map. The
// ratio of the two medians (5 repetitions, same run) is held to 2x.
// BM_SegmentAttributesAndShapes: every segment of a 30 x 30 grid road
// network written by the test writers and loaded through the map set asks
// kxDbGetSegmentAttributes and kxDbGetSegmentShape through a session; the
// reference, in the same run, asks the segment service itself for the same
// segments' attributes and shape points (median of 7 repetitions of each
// side, ratio held to 1.3x). Counters "ratio" and "limit".
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "benchstats.h"
#include "ce/kernel.h"
#include "kx/maps/dbhandle.h"
#include "kx/network/roadservices.h"
#include "kxdb/roadnetwork.h"
#include "kxtest/loadedroadmap.h"
#include "kxtest/testdbengine.h"
#include "ovndbmanager.h"

namespace {

struct Engine {
  Engine() {
    static const char* const paths[] = {"\\SDMMC\\Maps\\Base.img"};
    mgr.Initialize(0x100000, 0, 0, paths, 1);
  }
  ~Engine() { mgr.Terminate(); }
  kxtest::TestEngineScope scope;
  ovnCDBManager mgr;
};

Engine* g_engine = nullptr;

void BM_DbManagerGetDBHandle16(benchmark::State& state) {
  if (state.thread_index() == 0) g_engine = new Engine();
  kxCDbHandle* h = nullptr;
  for (auto _ : state) {
    g_engine->mgr.GetDBHandle(&h);
    benchmark::DoNotOptimize(h);
  }
  if (state.thread_index() == 0) {
    delete g_engine;
    g_engine = nullptr;
  }
}
BENCHMARK(BM_DbManagerGetDBHandle16)->Threads(16)->Repetitions(5)->ReportAggregatesOnly(true);

std::mutex g_mapLock;
std::unordered_map<uint32_t, void*> g_map;

void BM_MutexHashMapLookup16(benchmark::State& state) {
  const uint32_t id = GetCurrentThreadId();
  {
    std::lock_guard<std::mutex> g(g_mapLock);
    g_map[id] = &g_map;
  }
  void* found = nullptr;
  for (auto _ : state) {
    std::lock_guard<std::mutex> g(g_mapLock);
    auto it = g_map.find(id);
    found = it != g_map.end() ? it->second : nullptr;
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_MutexHashMapLookup16)->Threads(16)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SegmentAttributesAndShapes(benchmark::State& state) {
  auto map = std::make_unique<kxtest::LoadedRoadMap>();
  kxtest::NetworkGrid grid;
  grid.columns = grid.rows = 30;
  if (map->Load(grid) != 0) {
    state.SkipWithError("the map did not load");
    return;
  }
  kxInstallRoadServices();
  kxCDbHandle* handle = map->Set()->CreateHandle(0);
  kxCDbSession db(handle);
  kxCLoadedSegmentService* service = kxLoadedSegments(db.Self()->GetServices());
  if (!service) {
    state.SkipWithError("no segment service");
    return;
  }
  kxCSegIDList segments;
  const kxIntRect_t all{grid.x0, grid.y0, grid.x0 + 29 * grid.spacing, grid.y0 + 29 * grid.spacing};
  service->FindSegmentsInRect(all, 0xFFFF, 1, 3, &segments);
  auto shape = std::make_unique<kxSegShape_t>();
  auto points = std::make_unique<kxIntPoint_t[]>(KX_SEG_MAX_POINTS);
  for (auto _ : state) {
    std::vector<double> ours, ref;
    int64_t a = 0, b = 0;
    for (int rep = 0; rep < 7; ++rep) {
      a = 0;
      ours.push_back(Seconds([&] {
        ovnSegmentAttr_t attr;
        for (uint16_t i = 0; i < segments.GetCount(); ++i) {
          const kxSegID_t* s = segments.GetAt(i);
          if (kxDbGetSegmentAttributes(&db, s, &attr) == KX_DB_OK) a += attr.m_nEndIndex;
          if (kxDbGetSegmentShape(&db, s, shape.get()) == KX_DB_OK)
            a += shape->m_Points[shape->m_nCount - 1].x;
        }
      }));
      benchmark::DoNotOptimize(a);
      b = 0;
      ref.push_back(Seconds([&] {
        kxSegmentAttributes_t values;
        uint16_t n = 0;
        for (uint16_t i = 0; i < segments.GetCount(); ++i) {
          const kxSegID_t* s = segments.GetAt(i);
          if (service->GetAttributes(*s, &values)) b += s->EndIndex();
          if (service->GetShapePointCount(*s, &n) &&
              service->GetShapePoints(*s, points.get(), KX_SEG_MAX_POINTS))
            b += points[n - 1].x;
        }
      }));
      benchmark::DoNotOptimize(b);
    }
    if (a != b) state.SkipWithError("the two sides disagree");
    const double o = Median(ours), r = Median(ref);
    state.counters["ratio"] = o / r;
    state.counters["limit"] = 1.3;
    state.counters["segments"] = segments.GetCount();
    state.counters["reference_ms"] = r * 1e3;
    state.SetIterationTime(o);
  }
  map->Set()->DestroyHandle(handle);
}
BENCHMARK(BM_SegmentAttributesAndShapes)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
