// bench-links: mapengine_names
// The sorted name index against a plain binary search over the same names
// in memory, measured in the same run (median of 7 repetitions of each
// side): 10,000 kxCNameIndex::Find under the composite collation (kind 1,
// first level) over 100,000 names read through a name source, against
// std::lower_bound with strcmp (held to 4x). The names are capitals only, so
// both orders agree.
// Counters: "ratio" (ours / reference) and "limit".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kx/heap.h"
#include "kx/names/nameindex.h"
#include "benchstats.h"

namespace {

constexpr int kNames = 100000;
constexpr int kKeys = 10000;

class MemoryNames : public kxCNameSource {
 public:
  bool ReadName(uint32_t entry, char* buffer, int32_t size, int32_t, int32_t) override {
    if (entry == 0 || entry > names.size()) return false;
    std::strncpy(buffer, names[entry - 1].c_str(), static_cast<size_t>(size));
    return true;
  }
  std::vector<std::string> names;
};

struct Data {
  std::vector<uint8_t> region = std::vector<uint8_t>(1u << 20);
  MemoryNames source;
  std::vector<const char*> plain;  // the same names for the reference
  std::vector<std::string> keys;
  kxCNameIndex* index = nullptr;

  Data() {
    kxHeapConfig_t heap{};
    heap.regionStart = region.data();
    heap.regionEnd = region.data() + region.size();
    kxMemConfigure(&heap, 0xFFFFFFFFu);
    std::mt19937 random(7);
    std::vector<std::string>& names = source.names;
    while (static_cast<int>(names.size()) < kNames) {
      std::string name(6 + random() % 14, 'A');
      for (char& c : name) c = static_cast<char>('A' + random() % 26);
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::string& n : names) plain.push_back(n.c_str());
    // Three keys in four are names of the run, the rest fall between them.
    for (int k = 0; k < kKeys; ++k) {
      std::string key = names[random() % names.size()];
      if (k % 4 == 3) key += 'M';
      keys.push_back(key);
    }
    index = kxCNameIndex::Create();
    index->collation.Select(kxCCollation::kCompositeKey);
    index->SetSource(&source);
    index->SetRange(1, static_cast<uint32_t>(names.size()));
    index->SetCursor(new kxCRangeCursor);
  }
};

Data& TheData() {
  static Data data;
  return data;
}

void BM_NameIndexFind(benchmark::State& state) {
  Data& d = TheData();
  for (auto _ : state) {
    std::vector<double> ours, ref;
    for (int rep = 0; rep < 7; ++rep) {
      uint64_t sum = 0;
      ours.push_back(Seconds([&] {
        for (const std::string& key : d.keys) {
          int32_t status = 0;
          d.index->Find(key.c_str(), &status);
          sum += d.index->GetPosition().first + static_cast<uint32_t>(status);
        }
      }));
      benchmark::DoNotOptimize(sum);
      sum = 0;
      ref.push_back(Seconds([&] {
        for (const std::string& key : d.keys) {
          auto it =
              std::lower_bound(d.plain.begin(), d.plain.end(), key.c_str(),
                               [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
          sum += static_cast<uint64_t>(it - d.plain.begin()) + 1 +
                 (it != d.plain.end() && std::strcmp(*it, key.c_str()) == 0);
        }
      }));
      benchmark::DoNotOptimize(sum);
    }
    const double o = Median(ours), r = Median(ref);
    state.counters["ratio"] = o / r;
    state.counters["limit"] = 4.0;
    state.counters["reference_ms"] = r * 1e3;
    state.SetIterationTime(o);
  }
}
BENCHMARK(BM_NameIndexFind)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
