// bench-links: mapengine_search
// 100,000 synthetic points of interest in a 200 km square, held by an
// in-memory database (a name-sorted group table, and a layer with a 1 km
// cell grid answering box queries):
// - a prefix name search stepped to its last hit, against a plain loop
//   comparing the prefix with every name (held below 0.5x);
// - a 15 km search near the centre for the 50 nearest, against a plain loop
//   taking the haversine distance of every point and keeping the 50 nearest
//   (held within 2x).
// Each side runs 7 times in the same run; the counters give the medians'
// ratio (ours / loop) and its limit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "benchstats.h"
#include "kx/search/groupsearch.h"

namespace {

using namespace kxsearch;

// Builds one set of points in memory and puts it behind the table, layer, cursor and database
// interfaces that kxCDbGroupSearch reads. The same points are also kept in plain arrays for the
// reference loops. Everything is joined by position: index i in names, lon, lat and the layer's
// objects is table row i + 1, so all of them must be filled in the same order. Each benchmark runs
// the search and its loop on this shared data and reports an error if their hit counts differ.
constexpr int kPois = 100000;
constexpr double kUnit = 1e-5;                            // degrees per map unit
constexpr double kLon0 = 9.0, kLat0 = 49.0, kSpan = 1.8;  // degrees (about 200 km north-south)

struct Table : kxISearchTable {
  // Ignoring case here matches the strncasecmp of the reference loop.
  Table() { collation.Select(kxCCollation::kNoCase); }
  int32_t RowCount() override { return static_cast<int32_t>(rows.size()); }
  const kxCCollation& Collation() override { return collation; }
  // Rows count from 1, so row 1 is rows[0]; 0 or a row past the end returns false and leaves out
  // untouched.
  bool ReadRow(int32_t row, kxSearchRow_t* out) override {
    if (row < 1 || row > RowCount()) return false;
    const kxSearchRow_t& r = rows[static_cast<size_t>(row - 1)];
    out->name = r.name;
    out->recordKey = r.recordKey;
    out->category = r.category;
    out->subcategory = r.subcategory;
    out->occurrences = r.occurrences;
    return true;
  }
  bool ReadName(uint32_t, std::string*) override { return false; }
  bool FindRow(uint32_t, const uint32_t[3], uint8_t, uint8_t, int32_t*) override { return false; }
  bool HasCategories() override { return true; }
  int32_t CategoryCount() override { return 1; }
  int32_t SubcategoryCount(int32_t) override { return 0; }
  uint8_t CategoryCode(int32_t) override { return 1; }
  bool CategoryRows(int32_t, int32_t* first, int32_t* last) override {
    *first = 1;
    *last = RowCount();
    return true;
  }
  std::vector<kxSearchRow_t> rows;
  kxCCollation collation;
};

// Walks a list of object indexes it owns, but only refers to the objects themselves, so the layer
// that made it must outlive it.
struct Cursor : kxISearchCursor {
  Cursor(const std::vector<kxSearchObject_t>& objects, std::vector<int32_t> hits)
      : objects(objects), hits(std::move(hits)) {}
  bool Next(kxSearchObject_t* out) override {
    if (next >= hits.size()) return false;
    const kxSearchObject_t& o = objects[static_cast<size_t>(hits[next++])];
    out->ref[0] = o.ref[0];
    out->ref[1] = o.ref[1];
    out->ref[2] = o.ref[2];
    out->recordType = o.recordType;
    out->decoded = true;
    out->recordId = o.recordId;
    out->category = o.category;
    out->subcategory = o.subcategory;
    // Assigning into the caller's vector lets a reused object keep its capacity instead of
    // allocating for every hit.
    out->shape.assign(o.shape.begin(), o.shape.end());
    return true;
  }
  const std::vector<kxSearchObject_t>& objects;
  std::vector<int32_t> hits;
  size_t next = 0;
};

// Objects bucketed in cells of 0.01 degree.
struct Layer : kxISearchLayer {
  static constexpr int kCells = 180;
  const kxUnitTransform_t* Transform() const override { return &transform; }
  // Gives the cell along one axis: 9.905 from origin 9.0 falls in cell 90. Values outside the
  // square are clamped, 8.5 to cell 0 and the far edge 10.8 to cell 179, so the result can index
  // cells directly.
  int Cell(double v, double origin) const {
    return std::clamp(static_cast<int>((v - origin) / (kSpan / kCells)), 0, kCells - 1);
  }
  std::unique_ptr<kxISearchCursor> QueryBox(const kxDblBox_t& box) override {
    std::vector<int32_t> hits;
    for (int cy = Cell(box.ymin, kLat0); cy <= Cell(box.ymax, kLat0); ++cy) {
      for (int cx = Cell(box.xmin, kLon0); cx <= Cell(box.xmax, kLon0); ++cx) {
        for (int32_t i : cells[static_cast<size_t>(cy * kCells + cx)]) {
          const kxIntPoint_t p = objects[static_cast<size_t>(i)].shape[0];
          const double x = p.x * kUnit, y = p.y * kUnit;
          // Cells on the rim of the box reach beyond it, so each point is tested again: a box
          // starting at 9.905 also reads the points of cell 90 that lie between 9.90 and 9.905.
          if (x >= box.xmin && x <= box.xmax && y >= box.ymin && y <= box.ymax) hits.push_back(i);
        }
      }
    }
    // No hits gives a null cursor, not an empty one.
    if (hits.empty()) return nullptr;
    return std::make_unique<Cursor>(objects, std::move(hits));
  }
  std::unique_ptr<kxISearchCursor> QueryCorridor(const kxCorridorQuery_t&) override {
    return nullptr;
  }
  bool HoldsCategoryCode(uint8_t code) const override { return code == 1; }
  kxUnitTransform_t transform{kUnit, kUnit, 0, 0};
  std::vector<kxSearchObject_t> objects;
  std::vector<std::vector<int32_t>> cells = std::vector<std::vector<int32_t>>(kCells * kCells);
};

struct Database : kxISearchDatabase {
  bool HasSearchList() override { return true; }
  int32_t CategoryCount() override { return 1; }
  const kxSearchCategory_t* Category(int32_t i) override { return i == 0 ? &category : nullptr; }
  // Only ref[1], the object's index, is looked at. An index past the end returns false with both
  // outputs unchanged; layer must be set before the first call.
  bool LocateObject(const uint32_t ref[3], kxSearchObject_t* out, kxISearchLayer** l) override {
    if (ref[1] >= layer->objects.size()) return false;
    *out = layer->objects[ref[1]];
    *l = layer;
    return true;
  }
  // The occurrence's layer id is not consulted, as there is a single layer.
  bool LocateOccurrence(const kxOccurrence_t& o, kxSearchObject_t* out,
                        kxISearchLayer** l) override {
    const uint32_t ref[3] = {0, o.object, 0};
    return LocateObject(ref, out, l);
  }
  kxSearchCategory_t category;
  Layer* layer = nullptr;
};

struct Data {
  Table table;
  Layer layer;
  Database db;
  std::vector<std::string> names;  // the loop's copies, in row order
  std::vector<double> lon, lat;

  Data() {
    // Names "POI 00000" .. in row order (sorted); positions scattered.
    uint32_t seed = 12345;
    // A generator with a fixed seed, so every run gets the same positions. Unsigned overflow wraps
    // by definition; the low 8 bits are dropped and the other 24 scaled to 0 up to, but not
    // including, 1.
    auto rnd = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) / static_cast<double>(1u << 24);
    };
    for (int i = 0; i < kPois; ++i) {
      char name[32];
      // Zero padding makes text order equal to number order, which keeps the rows sorted without a
      // sort.
      std::snprintf(name, sizeof name, "POI %05d", i);
      const double x = kLon0 + rnd() * kSpan, y = kLat0 + rnd() * kSpan;
      kxSearchRow_t row;
      row.name = name;
      row.recordKey = static_cast<uint32_t>(i + 1);
      row.category = 1;
      kxOccurrence_t occ;
      occ.layerId = 0;
      occ.object = static_cast<uint32_t>(i);
      row.occurrences = {occ};
      table.rows.push_back(row);
      kxSearchObject_t o;
      o.ref[0] = 0;
      o.ref[1] = static_cast<uint32_t>(i);
      o.ref[2] = 0;
      o.recordType = kxRecordPoi;
      // The low bits repeat the row's recordKey: i = 0 gives 0xF8000001. 100,000 stays far below
      // the fixed high bits.
      o.recordId = 0xF8000000u | static_cast<uint32_t>(i + 1);
      o.category = 1;
      // Rounded to the nearest whole map unit: 9.123456 degrees is stored as 912346. The loop's
      // lon and lat keep the unrounded values.
      o.shape = {{static_cast<int32_t>(std::lround(x / kUnit)),
                  static_cast<int32_t>(std::lround(y / kUnit))}};
      layer.cells[static_cast<size_t>(layer.Cell(y, kLat0) * Layer::kCells + layer.Cell(x, kLon0))]
          .push_back(i);
      layer.objects.push_back(o);
      names.push_back(name);
      lon.push_back(x);
      lat.push_back(y);
    }
    // The category and database hold addresses of this object's own members, so a Data must not be
    // copied or moved once built.
    db.category = {"POI", &table, {&layer}, false, false};
    db.layer = &layer;
  }
};

Data& TheData() {
  static Data data;
  return data;
}

// Takes degrees, latitude first, and returns kilometres on a sphere of radius 6371: one degree of
// latitude comes to about 111.2.
double Haversine(double lat1, double lon1, double lat2, double lon2) {
  const double r = M_PI / 180.0;
  const double a = std::sin((lat2 - lat1) * r / 2), b = std::sin((lon2 - lon1) * r / 2);
  const double h = a * a + std::cos(lat1 * r) * std::cos(lat2 * r) * b * b;
  return 2 * 6371.0 * std::asin(std::sqrt(h));
}

// The limit is only published beside the ratio; nothing here compares the two.
void Report(benchmark::State& state, std::vector<double> ours, std::vector<double> ref,
            double limit) {
  const double o = Median(std::move(ours)), r = Median(std::move(ref));
  state.counters["ratio"] = o / r;
  state.counters["limit"] = limit;
  state.counters["reference_ms"] = r * 1e3;
  state.SetIterationTime(o);
}

void BM_PrefixNameSearch(benchmark::State& state) {
  Data& d = TheData();
  kxCDbGroupSearch search(&d.db);
  if (!search.IsReady()) {
    state.SkipWithError("group search not ready");
    return;
  }
  // Seven characters, the length given to strncasecmp below. It matches POI 12300 to POI 12399, so
  // 100 hits are expected.
  const char* prefix = "POI 123";
  for (auto _ : state) {
    std::vector<double> ours, ref;
    for (int rep = 0; rep < 7; ++rep) {
      int32_t found = 0, looped = 0;
      ours.push_back(Seconds([&] {
        // A failed search leaves found at 0, which the comparison with looped then reports.
        if (search.SearchByName(0, -1, prefix, 0) != 0) return;
        kxCGroupSearchResult* r = nullptr;
        while (search.GetResult(1, &r) == 0) ++found;
      }));
      ref.push_back(Seconds([&] {
        for (const std::string& n : d.names) looped += strncasecmp(n.c_str(), prefix, 7) == 0;
      }));
      if (found != looped) state.SkipWithError("the two sides disagree");
      benchmark::DoNotOptimize(found);
    }
    Report(state, ours, ref, 0.5);
  }
}
BENCHMARK(BM_PrefixNameSearch)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_NearSearch15Km(benchmark::State& state) {
  Data& d = TheData();
  kxCDbGroupSearch search(&d.db);
  const double clon = kLon0 + kSpan / 2, clat = kLat0 + kSpan / 2;
  for (auto _ : state) {
    std::vector<double> ours, ref;
    for (int rep = 0; rep < 7; ++rep) {
      int32_t count = 0;
      ours.push_back(Seconds([&] {
        // The centre is passed as longitude, latitude, the reverse of Haversine's order. A failed
        // search leaves count at 0.
        if (search.SearchNear({clon, clat}, -1, -1, 50, 15.0f, 0, nullptr) == 0) {
          count = search.GetResultCount();
        }
      }));
      std::vector<std::pair<double, int32_t>> nearest;
      ref.push_back(Seconds([&] {
        nearest.clear();
        for (int32_t i = 0; i < kPois; ++i) {
          const double km =
              Haversine(clat, clon, d.lat[static_cast<size_t>(i)], d.lon[static_cast<size_t>(i)]);
          if (km <= 15.0) nearest.emplace_back(km, i);
        }
        // partial_sort needs its middle inside the range, so keep is capped at the points found.
        // Roughly 2,700 lie within 15 km here, so 50 remain.
        const size_t keep = std::min<size_t>(50, nearest.size());
        // Pairs compare by distance first and by index on a tie; only the first keep entries get
        // ordered, and the rest are cut off.
        std::partial_sort(nearest.begin(), nearest.begin() + static_cast<std::ptrdiff_t>(keep),
                          nearest.end());
        nearest.resize(keep);
      }));
      if (count != static_cast<int32_t>(nearest.size())) {
        state.SkipWithError("the two sides disagree");
      }
    }
    Report(state, ours, ref, 2.0);
  }
}
BENCHMARK(BM_NearSearch15Km)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
