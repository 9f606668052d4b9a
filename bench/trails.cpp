// bench-links: userdata objectstore_testsupport sqlite3
// Trails against raw SQLite and the bare object store: a 9,000-point active
// track saved as a trail (one transaction), then its points read back in
// order through the trail's segment. SQLite inserts the same rows (segment
// key, index and the point's values) in one transaction and selects them by
// segment in index order; the bare store reads the segment's points through
// the store's own bound-record walk. Each repetition starts from a new
// volume and a new database; the counters are medians of the repetitions'
// ratios, the label says whether they hold (save within 4x of SQLite, read
// within 3x of SQLite). The layer's read and the bare one take turns at
// coming first after the save (the first meets the caches the save left,
// and prepares the store's statements), as SQLite's read comes first after
// its own inserts.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <ce/files.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <uds/test/userlayout.h>

#include "userdata/udstrail.h"
#include "benchstats.h"

namespace {

constexpr int kPoints = 9000;
constexpr int kRepetitions = 5;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

std::vector<TrailPoint> ActiveTrack() {
  std::vector<TrailPoint> out;
  for (int i = 0; i < kPoints; ++i)
    out.push_back({45.0 + i * 1e-5, 7.0 + i * 2e-5, 300.0 + i % 50, static_cast<uint32_t>(i)});
  return out;
}

struct Times {
  double save = 0, read = 0, bareRead = 0;
};

void ReadBack(UdsContextPtr& ctx, bool layerFirst, Times& out);

Times RunLayer(const std::filesystem::path& root, const std::vector<TrailPoint>& track,
               bool layerFirst) {
  Times out;
  lw::WriteUserLayout(root / "HDD" / "USER", "user.lay");
  ce::set_device_root(root.string());
  UdsContextPtr ctx;
  ctx.OpenOrThrow(u"\\HDD\\USER", u"user1.uds", u"user.lay", 0, 0, u"", false, u"", u"");

  auto start = Clock::now();
  if (!SaveActiveTrackAsTrail(ctx, u"Bench", track)) std::fprintf(stderr, "save failed\n");
  out.save = Seconds(start);

  // Every record and set goes before the context closes.
  ReadBack(ctx, layerFirst, out);
  ctx.Close();
  return out;
}

// The segment's points in order through the layer's record set, then
// through a bare rowset of the same link (each kept out of line so that a
// profiler can single it out).
[[gnu::noinline]] int ReadLayer(const TrackSegmentRecord& segment) {
  double sum = 0;
  int n = 0;
  TrackPointRecordSet points = segment.GetPoints();
  while (points.Next()) {
    TrackPointRecord p = points.GetCurrent();
    sum += p.GetField2().Get() + p.GetField3().Get() + p.GetField4().Get();
    ++n;
  }
  benchmark::DoNotOptimize(sum);
  return n;
}

[[gnu::noinline]] void ReadBare(const TrackSegmentRecord& segment) {
  double sum = 0;
  ovnCUDSObjectPtr<ovnCUDSRowset> rows;
  segment.GetRecord()->EnumBoundRecords(101901, nullptr, rows.Receive(), 1);
  for (int32_t st = rows ? rows->MoveFirst() : -1; st == 0; st = rows->MoveNext()) {
    ovnCUDSRecordPtr p;
    if (rows->GetRecord(p.Receive()) != 0) break;
    sum += p->GetField(2)->VariantGetAs<double>() + p->GetField(3)->VariantGetAs<double>() +
           p->GetField(4)->VariantGetAs<double>();
  }
  benchmark::DoNotOptimize(sum);
}

void ReadBack(UdsContextPtr& ctx, bool layerFirst, Times& out) {
  TrackSegmentRecordSet segments = FindTrackByName(ctx, u"Bench").GetSegments();
  if (!segments.Next()) {
    std::fprintf(stderr, "no segment\n");
    return;
  }
  const TrackSegmentRecord segment = segments.GetCurrent();
  auto layer = [&] {
    const auto start = Clock::now();
    const int n = ReadLayer(segment);
    out.read = Seconds(start);
    if (n != kPoints) std::fprintf(stderr, "layer read %d of %d\n", n, kPoints);
  };
  auto bare = [&] {
    const auto start = Clock::now();
    ReadBare(segment);
    out.bareRead = Seconds(start);
  };
  if (layerFirst) {
    layer();
    bare();
  } else {
    bare();
    layer();
  }
}

[[gnu::noinline]] void SelectSqlite(sqlite3_stmt* select, sqlite3_int64 segment) {
  sqlite3_bind_int64(select, 1, segment);
  double sum = 0;
  while (sqlite3_step(select) == SQLITE_ROW)
    sum += sqlite3_column_double(select, 0) + sqlite3_column_double(select, 1) +
           sqlite3_column_double(select, 2);
  benchmark::DoNotOptimize(sum);
}

Times RunSqlite(const std::filesystem::path& dir, const std::vector<TrailPoint>& track) {
  Times out;
  std::filesystem::create_directories(dir);
  sqlite3* db = nullptr;
  sqlite3_open((dir / "trail.db").string().c_str(), &db);
  sqlite3_exec(db,
               "CREATE TABLE track(id INTEGER PRIMARY KEY, name TEXT UNIQUE);"
               "CREATE TABLE segment(id INTEGER PRIMARY KEY, track INTEGER);"
               "CREATE TABLE point(id INTEGER PRIMARY KEY, segment INTEGER, idx INTEGER, "
               "lat REAL, lon REAL, value REAL, time INTEGER);"
               "CREATE INDEX ix_point_segment ON point(segment, idx);",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO point(segment, idx, lat, lon, value, time) "
                     "VALUES(?, ?, ?, ?, ?, ?)",
                     -1, &insert, nullptr);
  auto start = Clock::now();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "INSERT INTO track(name) VALUES('Bench'); INSERT INTO segment(track) VALUES(1)",
               nullptr, nullptr, nullptr);
  const sqlite3_int64 segment = sqlite3_last_insert_rowid(db);
  for (int i = 0; i < kPoints; ++i) {
    const TrailPoint& p = track[static_cast<size_t>(i)];
    sqlite3_bind_int64(insert, 1, segment);
    sqlite3_bind_int(insert, 2, i);
    sqlite3_bind_double(insert, 3, p.latitude);
    sqlite3_bind_double(insert, 4, p.longitude);
    sqlite3_bind_double(insert, 5, p.value);
    sqlite3_bind_int64(insert, 6, p.seconds);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  out.save = Seconds(start);

  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT lat, lon, value FROM point WHERE segment = ? ORDER BY idx", -1,
                     &select, nullptr);
  start = Clock::now();
  SelectSqlite(select, segment);
  out.read = Seconds(start);
  sqlite3_finalize(insert);
  sqlite3_finalize(select);
  sqlite3_close(db);
  return out;
}

void BM_Trail9000(benchmark::State& state) {
  const std::string saved = ce::device_root();
  const std::vector<TrailPoint> track = ActiveTrack();
  std::vector<double> save, read, bareRead, layerMs, sqliteMs;
  for (auto _ : state) {
    for (int r = 0; r < kRepetitions; ++r) {
      const auto dir = std::filesystem::temp_directory_path() /
                       ("bench_trails_" + std::to_string(::getpid()) + "_" + std::to_string(r));
      std::filesystem::remove_all(dir);
      Times layer;
      try {
        layer = RunLayer(dir / "layer", track, r % 2 == 0);
      } catch (const ovnCUDSException& e) {
        state.SkipWithError(e.what());
        break;
      }
      const Times lite = RunSqlite(dir / "sqlite", track);
      std::filesystem::remove_all(dir);
      save.push_back(layer.save / lite.save);
      read.push_back(layer.read / lite.read);
      bareRead.push_back(layer.bareRead / lite.read);
      layerMs.push_back(layer.read * 1e3);
      sqliteMs.push_back(lite.read * 1e3);
    }
  }
  ce::set_device_root(saved);
  if (save.empty()) return;
  const double s = Median(save), r = Median(read);
  state.counters["save_vs_sqlite"] = s;
  state.counters["read_vs_sqlite"] = r;
  state.counters["bare_read_vs_sqlite"] = Median(bareRead);
  state.counters["read_ms"] = Median(layerMs);
  state.counters["sqlite_read_ms"] = Median(sqliteMs);
  char label[128];
  std::snprintf(label, sizeof label, "save %s (4x of SQLite); read %s (3x of SQLite)",
                s <= 4 ? "within" : "OVER", r <= 3 ? "within" : "OVER");
  state.SetLabel(label);
}
BENCHMARK(BM_Trail9000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
