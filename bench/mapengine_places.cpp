// bench-links: mapengine_places mapengine_dbwriter
// Every name of a 50,000-row place table read through MainLayRecord::GetName
// against the same records (index row, then its text record) read with bare
// d_crset / d_recread in the same run, median of 7 repetitions of each side;
// held to 2x. The database is written by the test writer into a temporary
// folder.
// Counters: "ratio" (ours / reference) and "limit".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "dbwriter/placedb_writer.h"
#include "kx/heap.h"
#include "kx/places/externaldb.h"
#include "benchstats.h"

namespace {

// Writes a place database once, opens it, and then times two ways of reading the names of rows 1
// to kRows. The first goes through the opened table; the second uses the database's own task to
// fetch each row record and follow its packed reference to the text. Both work on the same open
// database, which must show the full row count before timing starts.
constexpr int kRows = 50000;

struct Data {
  // Declared before edb and so destroyed after it: the heap's memory outlives the database object.
  std::vector<uint8_t> region = std::vector<uint8_t>(4u << 20);
  std::string dir;
  kxPlaceDbSource_t source;
  std::unique_ptr<ExternalDBase> edb;
  MainLayRecord* table = nullptr;

  Data() {
    kxHeapConfig_t heap{};
    heap.regionStart = region.data();
    heap.regionEnd = region.data() + region.size();
    kxMemConfigure(&heap, 0xFFFFFFFFu);
    dir = (std::filesystem::temp_directory_path() / "bench_places").string() + "/";
    // A run that ended without reaching the destructor leaves its folder behind; clearing it first
    // gives the writer an empty one.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    dbw::PlaceDbWriter w;
    dbw::PlaceLayerGroup g;
    g.texts.SetLetterIndex({});
    for (int i = 0; i < kRows; ++i) {
      char name[32];
      // Twelve characters with the digits at 6 to 11, so name[10], which both loops add up, is the
      // tens digit: row 50000 holds PLACE 049999 and adds '9'.
      std::snprintf(name, sizeof name, "PLACE %06d", i);
      g.rows.push_back({g.texts.Add(name), i + 1, 0, 0, {}});
    }
    w.AddPlaceLayer(g);
    w.Write(dir, "bench");
    edb = std::make_unique<ExternalDBase>((dir + "bench").c_str(), nullptr, 0, nullptr, 0, &source,
                                          nullptr);
    table = edb->GetPlaceTable(0);
  }
  ~Data() { std::filesystem::remove_all(dir); }
};

Data& TheData() {
  static Data data;
  return data;
}

void BM_PlaceTableNames(benchmark::State& state) {
  Data& d = TheData();
  if (!d.edb->IsValidate() || !d.table || d.table->RowCount() != kRows) {
    state.SkipWithError("place database did not open");
    return;
  }
  DbTask* task = d.edb->Task();
  const int32_t dbn = d.edb->GetRanges(0)->database;
  for (auto _ : state) {
    std::vector<double> ours, ref;
    for (int rep = 0; rep < 7; ++rep) {
      uint64_t sum = 0;
      ours.push_back(Seconds([&] {
        char name[43];
        for (int32_t r = 1; r <= kRows; ++r) {
          if (d.table->GetName(r, name, sizeof name, false, false)) sum += name[10];
        }
      }));
      benchmark::DoNotOptimize(sum);
      sum = 0;
      ref.push_back(Seconds([&] {
        uint8_t row[11], text[248];
        char name[43];
        for (uint32_t r = 1; r <= kRows; ++r) {
          DbAddress a = DbEncodeAddress(0, r);
          if (d_crset(&a, task, dbn) != 0 || d_recread(row, sizeof row, task, dbn) != 0) continue;
          // The row's first four bytes pack where the text lies: the low 24 bits are the record
          // number, the high byte the offset inside that record. 0x05000003 means record 3, offset
          // 5.
          uint32_t ref = ce::get_le32(row);
          DbAddress t = DbEncodeAddress(2, ref & 0xFFFFFFu);
          if (d_crset(&t, task, dbn) != 0 || d_recread(text, sizeof text, task, dbn) != 0) continue;
          uint32_t off = ref >> 24;
          size_t n = strnlen(reinterpret_cast<const char*>(text) + off, sizeof text - off);
          // At most 42 bytes are copied, which leaves name[42] for the terminator.
          std::memcpy(name, text + off, std::min<size_t>(n, 42));
          name[std::min<size_t>(n, 42)] = 0;
          sum += name[10];
        }
      }));
      benchmark::DoNotOptimize(sum);
    }
    const double o = Median(ours), r = Median(ref);
    state.counters["ratio"] = o / r;
    state.counters["limit"] = 2.0;
    state.counters["reference_ms"] = r * 1e3;
    // The seven repetitions sit inside one manual-time iteration, so the median has to be handed
    // over as its time.
    state.SetIterationTime(o);
  }
}
BENCHMARK(BM_PlaceTableNames)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
