// bench-links: userdata objectstore_testsupport sqlite3
// The user data layer against raw SQLite and the bare object store on the
// same work: 10,000 waypoints stored by StoreNewWaypoint in one transaction
// (waypoint, position, details, category, icon, linked), each found by name
// through "IX_WayPointName", then all listed with their positions. SQLite
// keeps the same rows in five tables with a name index, prepared
// statements and a position join; the bare store lists through a rowset and
// the position link. Each repetition starts from a new volume and a new
// database; the counters are medians of the repetitions' ratios, the label
// says whether they hold (store and find within 4x of SQLite, listing
// within 5x of SQLite's join).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <ce/files.h>
#include <ce/utf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <uds/test/userlayout.h>

#include "userdata/udsfunctions.h"
#include "benchstats.h"

namespace {

constexpr int kCount = 10000;
constexpr int kRepetitions = 5;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

std::u16string NameOf(int i) { return u"WP" + ce::from_utf8(std::to_string(i)); }

UdsMapPosition PositionOf(int i) { return {-7300000 + i * 7, 4500000 + i * 3}; }

struct Times {
  double store = 0, find = 0, list = 0;
};

// --- the layer and the bare store ---

struct LayerRun {
  Times layer;
  double bareList = 0;
};

// Every waypoint with its position through the layer's record set (kept
// out of line so that a profiler can single the listing out).
[[gnu::noinline]] void ListLayer(UdsContextPtr& ctx) {
  double sum = 0;
  WaypointRecordSet all;
  OpenWaypointSet(ctx, all);
  while (all.Next()) {
    WaypointRecord wp = all.GetCurrent();
    benchmark::DoNotOptimize(wp.GetName().Get().c_str());
    LatLonRecord pos = wp.GetRef100502().GetTarget();
    sum += pos.GetField1().Get() + pos.GetField2().Get();
  }
  benchmark::DoNotOptimize(sum);
}

// The same through a bare rowset and the position link.
[[gnu::noinline]] void ListBare(UdsContextPtr& ctx) {
  double sum = 0;
  ovnCUDSObjectPtr<ovnCUDSRowset> rows;
  ctx.GetContext()->OpenRowset(WaypointRecord::kTableId, nullptr, rows.Receive());
  for (int32_t st = rows ? rows->MoveFirst() : -1; st == 0; st = rows->MoveNext()) {
    ovnCUDSRecordPtr wp;
    if (rows->GetRecord(wp.Receive()) != 0) break;
    benchmark::DoNotOptimize(wp->GetField(4)->GetText());
    ovnCUDSRecordPtr pos;
    if (wp->GetFirstBoundRecord(100502, pos.Receive(), 0) != 0 || !pos) continue;
    sum += pos->GetField(1)->VariantGetAs<double>() + pos->GetField(2)->VariantGetAs<double>();
  }
  benchmark::DoNotOptimize(sum);
}

// Every waypoint stored in one transaction through the layer.
[[gnu::noinline]] void StoreLayer(UdsContextPtr& ctx) {
  ctx.BeginTransOrThrow();
  WaypointDetails details;
  details.comment = u"bench";
  for (int i = 0; i < kCount; ++i) {
    WaypointRecord wp;
    StoreNewWaypoint(details, ctx, NameOf(i).c_str(), PositionOf(i), u"Flag", wp);
  }
  ctx.CommitOrThrow();
}

LayerRun RunLayer(const std::filesystem::path& root) {
  LayerRun out;
  lw::WriteUserLayout(root / "HDD" / "USER", "user.lay");
  ce::set_device_root(root.string());
  UdsContextPtr ctx;
  ctx.OpenOrThrow(u"\\HDD\\USER", u"user1.uds", u"user.lay", 0, 0, u"", false, u"", u"");

  auto start = Clock::now();
  StoreLayer(ctx);
  out.layer.store = Seconds(start);

  start = Clock::now();
  int found = 0;
  for (int i = 0; i < kCount; ++i) found += !FindWaypointByName(ctx, NameOf(i).c_str()).IsNull();
  out.layer.find = Seconds(start);
  if (found != kCount) std::fprintf(stderr, "layer found %d of %d\n", found, kCount);

  start = Clock::now();
  ListLayer(ctx);
  out.layer.list = Seconds(start);

  start = Clock::now();
  ListBare(ctx);
  out.bareList = Seconds(start);
  ctx.Close();
  return out;
}

// --- raw SQLite ---

sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  return st;
}

void Run(sqlite3_stmt* st) {
  sqlite3_step(st);
  sqlite3_reset(st);
}

// The same rows through prepared statements in one transaction.
[[gnu::noinline]] void StoreSqlite(sqlite3* db, sqlite3_stmt* icon, sqlite3_stmt* category,
                                   sqlite3_stmt* position, sqlite3_stmt* details,
                                   sqlite3_stmt* waypoint) {
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (int i = 0; i < kCount; ++i) {
    const UdsMapPosition at = PositionOf(i);
    sqlite3_bind_double(position, 1, UdsDegreesOf(at.lat));
    sqlite3_bind_double(position, 2, UdsDegreesOf(at.lon));
    Run(position);
    const sqlite3_int64 pos = sqlite3_last_insert_rowid(db);
    sqlite3_bind_int64(details, 1, pos);
    Run(details);
    Run(icon);
    sqlite3_bind_int64(category, 1, sqlite3_last_insert_rowid(db));
    Run(category);
    const sqlite3_int64 cat = sqlite3_last_insert_rowid(db);
    const std::u16string name = NameOf(i);
    sqlite3_bind_text16(waypoint, 1, name.data(), static_cast<int>(name.size() * 2),
                        SQLITE_TRANSIENT);
    sqlite3_bind_int64(waypoint, 2, pos);
    sqlite3_bind_int64(waypoint, 3, cat);
    Run(waypoint);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// Every waypoint's name with its position through SQLite's join.
[[gnu::noinline]] void ListSqlite(sqlite3_stmt* list) {
  double sum = 0;
  while (sqlite3_step(list) == SQLITE_ROW) {
    benchmark::DoNotOptimize(sqlite3_column_text16(list, 0));
    sum += sqlite3_column_double(list, 1) + sqlite3_column_double(list, 2);
  }
  benchmark::DoNotOptimize(sum);
}

Times RunSqlite(const std::filesystem::path& dir) {
  Times out;
  std::filesystem::create_directories(dir);
  sqlite3* db = nullptr;
  sqlite3_open((dir / "user.db").string().c_str(), &db);
  sqlite3_exec(db,
               "CREATE TABLE icon(id INTEGER PRIMARY KEY, name TEXT);"
               "CREATE TABLE category(id INTEGER PRIMARY KEY, name TEXT, icon INTEGER);"
               "CREATE TABLE position(id INTEGER PRIMARY KEY, lat REAL, lon REAL);"
               "CREATE TABLE details(id INTEGER PRIMARY KEY, position INTEGER, elevation "
               "INTEGER);"
               "CREATE TABLE waypoint(id INTEGER PRIMARY KEY, alert INTEGER, name TEXT, comment "
               "TEXT, kind TEXT, symbol TEXT, position INTEGER, category INTEGER);"
               "CREATE INDEX ix_waypoint_name ON waypoint(name);",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* icon = Prepare(db, "INSERT INTO icon(name) VALUES(NULL)");
  sqlite3_stmt* category = Prepare(db, "INSERT INTO category(name, icon) VALUES(NULL, ?)");
  sqlite3_stmt* position = Prepare(db, "INSERT INTO position(lat, lon) VALUES(?, ?)");
  sqlite3_stmt* details = Prepare(db, "INSERT INTO details(position, elevation) VALUES(?, 0)");
  sqlite3_stmt* waypoint = Prepare(db,
                                   "INSERT INTO waypoint(alert, name, comment, kind, symbol, "
                                   "position, category) VALUES(0, ?, 'bench', 'WP', 'Flag', ?, ?)");
  auto start = Clock::now();
  StoreSqlite(db, icon, category, position, details, waypoint);
  out.store = Seconds(start);

  sqlite3_stmt* byName = Prepare(db, "SELECT * FROM waypoint WHERE name = ?");
  start = Clock::now();
  int found = 0;
  for (int i = 0; i < kCount; ++i) {
    const std::u16string name = NameOf(i);
    sqlite3_bind_text16(byName, 1, name.data(), static_cast<int>(name.size() * 2),
                        SQLITE_TRANSIENT);
    found += sqlite3_step(byName) == SQLITE_ROW;
    sqlite3_reset(byName);
  }
  out.find = Seconds(start);
  if (found != kCount) std::fprintf(stderr, "sqlite found %d of %d\n", found, kCount);

  sqlite3_stmt* list = Prepare(db,
                               "SELECT w.name, p.lat, p.lon FROM waypoint w JOIN position p ON "
                               "p.id = w.position");
  start = Clock::now();
  ListSqlite(list);
  out.list = Seconds(start);
  for (sqlite3_stmt* st : {icon, category, position, details, waypoint, byName, list})
    sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

void BM_UserDataWaypoints10k(benchmark::State& state) {
  const std::string saved = ce::device_root();
  std::vector<double> store, find, list, bareList, layerMs, sqliteMs;
  for (auto _ : state) {
    for (int r = 0; r < kRepetitions; ++r) {
      const auto dir = std::filesystem::temp_directory_path() /
                       ("bench_userdata_" + std::to_string(::getpid()) + "_" + std::to_string(r));
      std::filesystem::remove_all(dir);
      LayerRun layer;
      try {
        layer = RunLayer(dir / "layer");
      } catch (const ovnCUDSException& e) {
        state.SkipWithError(e.what());
        break;
      }
      const Times lite = RunSqlite(dir / "sqlite");
      std::filesystem::remove_all(dir);
      store.push_back(layer.layer.store / lite.store);
      find.push_back(layer.layer.find / lite.find);
      list.push_back(layer.layer.list / lite.list);
      bareList.push_back(layer.bareList / lite.list);
      layerMs.push_back(layer.layer.list * 1e3);
      sqliteMs.push_back(lite.list * 1e3);
    }
  }
  ce::set_device_root(saved);
  if (store.empty()) return;
  const double s = Median(store), f = Median(find), l = Median(list);
  state.counters["store_vs_sqlite"] = s;
  state.counters["find_vs_sqlite"] = f;
  state.counters["list_vs_sqlite"] = l;
  state.counters["bare_list_vs_sqlite"] = Median(bareList);
  state.counters["list_ms"] = Median(layerMs);
  state.counters["sqlite_list_ms"] = Median(sqliteMs);
  char label[160];
  std::snprintf(label, sizeof label, "store %s, find %s (4x of SQLite); list %s (5x of SQLite)",
                s <= 4 ? "within" : "OVER", f <= 4 ? "within" : "OVER", l <= 5 ? "within" : "OVER");
  state.SetLabel(label);
}
BENCHMARK(BM_UserDataWaypoints10k)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
