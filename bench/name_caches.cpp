// bench-links: items objectstore_testsupport
// The name caches over a user store of 10,000 waypoints and 2,000
// geocaches: their load (every item made and keyed, a geocache's location
// waypoint left out) against walking the same record sets reading each
// name, held to 1.3x; and a prefix search per typed letter of a name
// against a lower-bound walk of a std::map of the same keys, held to 2x.
// Medians of alternating rounds in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "benchstats.h"
#include "support/userstore.h"
#include "items/namecache.h"
#include "userdata/udsfunctions.h"

namespace {

constexpr int kWaypoints = 10000;
constexpr int kGeocaches = 2000;
constexpr int kRounds = 5;

std::u16string Name(const char* prefix, int i) {
  char b[32];
  std::snprintf(b, sizeof b, "%s%05d", prefix, i);
  return std::u16string(b, b + std::strlen(b));
}

class Store : public benchsupport::UserStore {
 public:
  Store() : UserStore("bench_names") {
    m_ctx.BeginTransOrThrow();
    for (int i = 0; i < kWaypoints; ++i) {
      WaypointRecord out;
      StoreNewWaypoint(WaypointDetails(), m_ctx, Name("Point ", i).c_str(),
                       UdsMapPosition{700000 + i, 4600000 + i}, u"Flag", out);
    }
    for (int i = 0; i < kGeocaches; ++i) {
      GeocacheDetails d;
      d.cacheId = Name("GC", i);
      d.name = Name("Cache ", i);
      GeocacheRecord out;
      StoreNewGeocache(d, m_ctx, out);
    }
    UdsThrowIfFailed(m_ctx.Commit());
    Install();
  }
  ~Store() override {
    CWaypointNameCache::Instance().Clear();
    CGeocacheNameCache::Instance().Clear();
  }
};

template <class Record, class Read>
size_t Walk(UdsContextPtr& ctx, Read read) {
  UdsTypedRecordSet<Record> set;
  set.SetTable(ctx, nullptr);
  size_t n = 0;
  while (set.Next()) {
    Record r = set.GetCurrent();
    UdsStringField field = read(r);
    const ovnstring_t& text = field.Get();
    n += text.c_str() != nullptr;
  }
  return n;
}

void BM_NameCacheLoadAndPrefixSearch(benchmark::State& state) {
  Store store;
  CWaypointNameCache& w = CWaypointNameCache::Instance();
  CGeocacheNameCache& g = CGeocacheNameCache::Instance();
  double loadRatio = 0, prefixRatio = 0;
  size_t walked = 0;
  for (auto _ : state) {
    std::vector<double> load, walk;
    for (int r = 0; r < kRounds; ++r) {
      load.push_back(Seconds([&] {
        w.Clear();
        g.Clear();
        g.Load();
        w.Load();
      }));
      walk.push_back(Seconds([&] {
        walked = Walk<WaypointRecord>(store.Context(),
                                      [](const WaypointRecord& x) { return x.GetName(); }) +
                 Walk<GeocacheRecord>(store.Context(),
                                      [](const GeocacheRecord& x) { return x.GetField1(); });
      }));
    }
    loadRatio = Median(load) / Median(walk);
    state.counters["load_ms"] = Median(load) * 1e3;
    state.counters["walk_ms"] = Median(walk) * 1e3;

    // The same keys in a std::map, lower case as the caches compare them.
    std::map<std::u16string, int> keys;
    for (int i = 0; i < kWaypoints; ++i) {
      std::u16string k = Name("point ", i);
      keys.emplace(k, i);
    }
    const std::u16string typed = u"Point 04711";
    std::vector<double> search, bound;
    size_t found = 0;
    for (int r = 0; r < kRounds; ++r) {
      search.push_back(Seconds([&] {
        for (size_t n = 1; n <= typed.size(); ++n)
          found += w.FindByPrefix(typed.substr(0, n).c_str()).size();
      }));
      bound.push_back(Seconds([&] {
        for (size_t n = 1; n <= typed.size(); ++n) {
          std::u16string p = typed.substr(0, n);
          std::transform(p.begin(), p.end(), p.begin(),
                         [](char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; });
          std::vector<const int*> hits;
          for (auto it = keys.lower_bound(p);
               it != keys.end() && it->first.compare(0, p.size(), p) == 0; ++it)
            hits.push_back(&it->second);
          found += hits.size();
        }
      }));
    }
    benchmark::DoNotOptimize(found);
    prefixRatio = Median(search) / Median(bound);
    state.counters["prefix_us"] = Median(search) * 1e6;
    state.counters["map_us"] = Median(bound) * 1e6;
  }
  state.counters["records"] = static_cast<double>(walked);
  state.counters["cached"] = static_cast<double>(w.Count() + g.Count());
  state.counters["load_ratio"] = loadRatio;
  state.counters["load_limit"] = 1.3;
  state.counters["prefix_ratio"] = prefixRatio;
  state.counters["prefix_limit"] = 2;
}
BENCHMARK(BM_NameCacheLoadAndPrefixSearch)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
