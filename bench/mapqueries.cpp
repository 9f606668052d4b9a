// bench-links: ovnmanagerdependencies mapengine_engineapi_testsupport
// Map database access of the navigation engine. BM_DbManagerGetDBHandle16:
// sixteen threads each asking the map-database manager for their handle
// (after the first request a walk of the short handle list under the
// manager's lock); reference BM_MutexHashMapLookup16: the same threads
// looking their thread identifier up in a mutex-guarded hash map. The
// ratio of the two medians (5 repetitions, same run) is held to 2x.
// The segment attribute and shape queries join this file with the road
// network services.
#include <benchmark/benchmark.h>

#include <mutex>
#include <thread>
#include <unordered_map>

#include "ce/kernel.h"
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

}  // namespace
