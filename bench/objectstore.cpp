// bench-links: LodestorePC32 sqlite3
// Object store against raw SQLite on the same work: 10,000 and 100,000
// waypoints (name, latitude, longitude, time) written in one transaction,
// each read back by its key, a range query on latitude and a
// query-language query. The SQLite side is one table with an index on the
// key and prepared statements. Every figure is the median of 5 runs; each
// run of a write starts from a fresh, empty store, and the reads work on
// what the last write left. Files go to a fresh folder under the system
// temp folder.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <ce/utf.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ovnoqlquery.h"
#include "ovnquery.h"
#include "ovnudsopen.h"
#include "ovnudsstatus.h"

namespace {

constexpr int32_t kWaypoint = 1001;
constexpr int kRepetitions = 5;

std::filesystem::path Folder(const char* name, int count) {
  auto dir = std::filesystem::temp_directory_path() /
             (std::string(name) + std::to_string(::getpid()) + "_" + std::to_string(count));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Latitudes spread evenly over -80..80, so "Lat > 10 && Lat < 20" takes
// one row in 16 at every size.
double LatOf(int i, int count) { return -80.0 + 160.0 * i / count; }

// The query-language query's time bound: the later half of the rows.
int64_t TimeBound(int count) { return 1700000000 + count / 2; }

// Benchmarks registered for each size.
void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10000)->Arg(100000)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
}

struct ObjectStore {
  ovnCUDSObjectPtr<ovnCUDSStore> store;
  std::vector<int32_t> oids;
  std::filesystem::path dir;
  std::u16string volume, layoutFile;

  explicit ObjectStore(int count, const char* folder = "bench_lodestore_")
      : dir(Folder(folder, count)) {
    ovnCUDSObjectPtr<ovnCDbLayout> layout(new ovnCDbLayout());
    layout->SetName(u"Bench");
    ovnCUDSObjectPtr<ovnCDbTableLayout> t(new ovnCDbTableLayout(layout, kWaypoint, u"Waypoint", 0));
    layout->RegisterTable(t);
    t->AddField(u"Name", CEVT_LPWSTR, 0, nullptr);
    t->AddField(u"Lat", CEVT_R8, 0, nullptr);
    t->AddField(u"Lon", CEVT_R8, 0, nullptr);
    t->AddField(u"Time", CEVT_I4, 0, nullptr);
    t->AddIndex(2, u"IX_Waypoint_Lat", 0, nullptr);
    std::vector<uint8_t> buf(1 << 16);
    ovnCStreamOnBuffer out(buf.data(), static_cast<uint32_t>(buf.size()));
    layout->Save(out);
    std::ofstream(dir / "bench.lay", std::ios::binary)
        .write(reinterpret_cast<const char*>(buf.data()), out.GetPosition());
    layout->Clear();
    const std::u16string base = ce::from_utf8(dir.string()) + u"/";
    volume = base + u"bench.vol";
    layoutFile = base + u"bench.lay";
    ovnCUDSInit p;
    p.m_strVolumeFile = volume.c_str();
    p.m_strLayoutFile = layoutFile.c_str();
    ovnCUDSStore* raw = nullptr;
    if (UDSOpen(&p, &raw) == 0) store.Attach(raw);
    // A new store lives in memory until it first reaches its file; put it
    // there now, as the SQLite side's schema is committed before its timing.
    if (store && store->Flush() != 0) store.Release();
  }
  ~ObjectStore() {
    if (store) store->Close();
    store.Release();
    std::filesystem::remove_all(dir);
  }
};

// The store of each size, as its last write left it.
std::map<int, std::unique_ptr<ObjectStore>>& Stores() {
  static std::map<int, std::unique_ptr<ObjectStore>> stores;
  return stores;
}

ObjectStore* Store(int count) {
  auto it = Stores().find(count);
  return it == Stores().end() ? nullptr : it->second.get();
}

void BM_LodestoreWrite(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  auto& slot = Stores()[count];
  slot.reset();
  slot = std::make_unique<ObjectStore>(count);
  ObjectStore& s = *slot;
  if (!s.store) return state.SkipWithError("store did not open");
  for (auto _ : state) {
    ovnCUDSLocalTrans trans(s.store->GetContext(), true);
    ovnCStdVariant v;
    for (int i = 0; i < count; ++i) {
      ovnCUDSObject* made = nullptr;
      s.store->GetContext()->InternalCreateObject(kWaypoint, &made);
      ovnCUDSRecordPtr r;
      r.Attach(static_cast<ovnCUDSRecord*>(made));
      const std::u16string name = u"WP" + ce::from_utf8(std::to_string(i));
      v.VariantSetString(name.c_str(), true);
      r->SetField(1, v);
      v.VariantClear();
      v.VariantSetDouble(LatOf(i, count));
      r->SetField(2, v);
      v.VariantSetDouble(10.0 + i * 1e-4);
      r->SetField(3, v);
      v.VariantSetInt32(1700000000 + i);
      r->SetField(4, v);
      r->Write();
      s.oids.push_back(r->GetOID());
    }
    trans.End(true);
  }
}

// A read by key as callers make it: one rowset positioned by object id
// (a pivot with the object-id seek), moved to each key in turn.
void BM_LodestoreKeyRead(benchmark::State& state) {
  ObjectStore* sp = Store(static_cast<int>(state.range(0)));
  if (!sp || !sp->store || sp->oids.empty()) return state.SkipWithError("no records");
  ObjectStore& s = *sp;
  for (auto _ : state) {
    ovnCUDSObjectPtr<ovnCDbVariantList> points(ovnCDbVariantList::Create());
    ovnCStdVariant first;
    first.VariantSetInt32(s.oids.front());
    points->Add(first);
    ovnCUDSObjectPtr<ovnCUDSQueryPivot> pivot(new ovnCUDSQueryPivot(0, ovnSeekByOID, points));
    ovnCUDSObjectPtr<ovnCUDSQuery> byOid(new ovnCUDSQuery());
    byOid->SetQueryPivot(pivot);
    ovnCUDSObjectPtr<ovnCUDSRowset> rs;
    if (s.store->GetContext()->OpenRowset(kWaypoint, byOid, rs.Receive()) != 0 || !rs)
      return state.SkipWithError("rowset did not open");
    int found = 0;
    for (int32_t oid : s.oids) {
      if (!rs->SetKeySearchCriteria(oid) || rs->MoveFirst() != 0) continue;
      ovnCUDSRecordPtr r;
      if (rs->GetRecord(r.Receive()) == 0 && r->GetOID() == oid) ++found;
      benchmark::DoNotOptimize(r.get());
    }
    if (found != static_cast<int>(s.oids.size())) state.SkipWithError("not every record was found");
  }
}

// The same reads through a query text "OID == n" parsed for every record.
void BM_LodestoreOqlKeyRead(benchmark::State& state) {
  ObjectStore* sp = Store(static_cast<int>(state.range(0)));
  if (!sp || !sp->store || sp->oids.empty()) return state.SkipWithError("no records");
  ObjectStore& s = *sp;
  for (auto _ : state) {
    for (int32_t oid : s.oids) {
      ovnCUDSObjectPtr<ovnCOQLQuery> byOid(ovnCOQLQuery::Create());
      const std::u16string text = u"OID == " + ce::from_utf8(std::to_string(oid));
      byOid->SetQueryText(text.c_str());
      ovnCUDSObjectPtr<ovnCUDSRowset> rs;
      s.store->GetContext()->OpenRowset(kWaypoint, byOid, rs.Receive());
      if (rs && rs->MoveFirst() == 0) {
        ovnCUDSRecordPtr r;
        rs->GetRecord(r.Receive());
        benchmark::DoNotOptimize(r.get());
      }
    }
  }
}

int Count(ovnCUDSStore* store, const char16_t* text) {
  ovnCUDSObjectPtr<ovnCOQLQuery> q(ovnCOQLQuery::Create());
  q->SetQueryText(text);
  ovnCUDSObjectPtr<ovnCUDSRowset> rs;
  if (store->GetContext()->OpenRowset(kWaypoint, q, rs.Receive()) != 0) return -1;
  int n = 0;
  for (int32_t st = rs->MoveFirst(); st == 0; st = rs->MoveNext()) ++n;
  return n;
}

// Every run checks its count against the rows the condition takes.
void BM_LodestoreRangeQuery(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  ObjectStore* s = Store(count);
  if (!s || !s->store) return state.SkipWithError("no store");
  for (auto _ : state) {
    const int n = Count(s->store, u"Lat > 10 && Lat < 20");
    if (n != count / 16 - 1) return state.SkipWithError("wrong row count");
  }
}

std::string OqlCondition(int count) {
  return "Name LIKE 'WP9%' && Time > " + std::to_string(TimeBound(count));
}

void BM_LodestoreOqlQuery(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  ObjectStore* s = Store(count);
  if (!s || !s->store) return state.SkipWithError("no store");
  const std::u16string text = ce::from_utf8(OqlCondition(count));
  for (auto _ : state) benchmark::DoNotOptimize(Count(s->store, text.c_str()));
}

// ---------------------------------------------------------------- SQLite

struct Sqlite {
  sqlite3* db = nullptr;
  std::filesystem::path dir;
  explicit Sqlite(int count) : dir(Folder("bench_sqlite_", count)) {
    sqlite3_open((dir / "bench.db").string().c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE waypoint(id INTEGER PRIMARY KEY, name TEXT, lat REAL, lon REAL, "
                 "time INTEGER);"
                 "CREATE INDEX ix_lat ON waypoint(lat);",
                 nullptr, nullptr, nullptr);
  }
  ~Sqlite() {
    sqlite3_close(db);
    std::filesystem::remove_all(dir);
  }
};

std::map<int, std::unique_ptr<Sqlite>>& Lites() {
  static std::map<int, std::unique_ptr<Sqlite>> lites;
  return lites;
}

sqlite3* Lite(int count) {
  auto it = Lites().find(count);
  return it == Lites().end() ? nullptr : it->second->db;
}

void BM_SqliteWrite(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  auto& slot = Lites()[count];
  slot.reset();
  slot = std::make_unique<Sqlite>(count);
  sqlite3* db = slot->db;
  for (auto _ : state) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO waypoint(id, name, lat, lon, time) VALUES(?,?,?,?,?)", -1,
                       &st, nullptr);
    for (int i = 0; i < count; ++i) {
      const std::u16string name = u"WP" + ce::from_utf8(std::to_string(i));
      sqlite3_bind_int(st, 1, i + 1);
      sqlite3_bind_text16(st, 2, name.data(), static_cast<int>(name.size() * 2), SQLITE_TRANSIENT);
      sqlite3_bind_double(st, 3, LatOf(i, count));
      sqlite3_bind_double(st, 4, 10.0 + i * 1e-4);
      sqlite3_bind_int(st, 5, 1700000000 + i);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
}

void BM_SqliteKeyRead(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  sqlite3* db = Lite(count);
  if (!db) return state.SkipWithError("no database");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT name, lat, lon, time FROM waypoint WHERE id = ?", -1, &st,
                     nullptr);
  for (auto _ : state) {
    for (int i = 1; i <= count; ++i) {
      sqlite3_bind_int(st, 1, i);
      if (sqlite3_step(st) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text16(st, 0));
      sqlite3_reset(st);
    }
  }
  sqlite3_finalize(st);
}

// Runs one statement to its end per iteration, counting its rows.
void CountSqliteRows(benchmark::State& state, const std::string& sql) {
  sqlite3* db = Lite(static_cast<int>(state.range(0)));
  if (!db) return state.SkipWithError("no database");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  for (auto _ : state) {
    int n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) ++n;
    sqlite3_reset(st);
    benchmark::DoNotOptimize(n);
  }
  sqlite3_finalize(st);
}

void BM_SqliteRangeQuery(benchmark::State& state) {
  CountSqliteRows(state, "SELECT * FROM waypoint WHERE lat > 10 AND lat < 20");
}

// The query-language query's condition in SQL: a full scan, as the index
// on lat does not serve it.
void BM_SqliteOqlQuery(benchmark::State& state) {
  CountSqliteRows(state, "SELECT * FROM waypoint WHERE name LIKE 'WP9%' AND time > " +
                             std::to_string(TimeBound(static_cast<int>(state.range(0)))));
}

// Raw SQLite writing the rows the store writes for each object - a Root row
// and the object's row, whose record id column names the Root row - into
// the schema the store itself made (read from a fresh store's volume), in
// its text encoding and sync mode, with prepared statements, one statement
// a row. The store puts a run of new rows in several at a time, and so
// writes them faster than this.
std::vector<std::string> StoreSchema(int count) {
  std::vector<std::string> sql;
  ObjectStore made(count, "bench_schema_");
  if (!made.store) return sql;
  made.store->Close();
  made.store.Release();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(ce::to_utf8(made.volume).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
      SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    // Tables before their indexes, each in the order the store made it.
    sqlite3_prepare_v2(db,
                       "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL "
                       "ORDER BY type = 'index', rowid",
                       -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW)
      sql.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return sql;
}

void BM_SqliteStoreRowsWrite(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::vector<std::string> schema = StoreSchema(count);
  if (schema.empty()) return state.SkipWithError("no store schema");
  const auto dir = Folder("bench_rows_", count);
  sqlite3* db = nullptr;
  sqlite3_open((dir / "rows.db").string().c_str(), &db);
  sqlite3_exec(db, "PRAGMA encoding = \"UTF-16\"; PRAGMA synchronous = EXTRA", nullptr, nullptr,
               nullptr);
  for (const std::string& s : schema) sqlite3_exec(db, s.c_str(), nullptr, nullptr, nullptr);
  for (auto _ : state) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* root = nullptr;
    sqlite3_stmt* row = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO \"Root\"(\"Type\",\"TimeStamp\",\"Flags\",\"MskL\",\"MskH\") "
                       "VALUES(?,?,0,0,0)",
                       -1, &root, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO \"Waypoint\"(\"Name\",\"Lat\",\"Lon\",\"Time\","
                       "\"Waypoint_ROID\") VALUES(?,?,?,?,?)",
                       -1, &row, nullptr);
    if (!root || !row) {
      state.SkipWithError("the store's tables are not as expected");
      break;
    }
    for (int i = 0; i < count; ++i) {
      sqlite3_bind_int(root, 1, kWaypoint);
      sqlite3_bind_int64(root, 2, 134100000000000000LL);
      sqlite3_step(root);
      sqlite3_reset(root);
      const int64_t rootId = sqlite3_last_insert_rowid(db);
      const std::u16string name = u"WP" + ce::from_utf8(std::to_string(i));
      // The store keeps a text's terminator.
      sqlite3_bind_text16(row, 1, name.c_str(), static_cast<int>((name.size() + 1) * 2),
                          SQLITE_STATIC);
      sqlite3_bind_double(row, 2, LatOf(i, count));
      sqlite3_bind_double(row, 3, 10.0 + i * 1e-4);
      sqlite3_bind_int(row, 4, 1700000000 + i);
      sqlite3_bind_int64(row, 5, int64_t{1} << 22 | rootId);
      sqlite3_step(row);
      sqlite3_reset(row);
    }
    sqlite3_finalize(root);
    sqlite3_finalize(row);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
  std::filesystem::remove_all(dir);
}

// Each object store benchmark runs next to its raw SQLite one, so that
// both of a pair meet much the same load on a shared machine.
BENCHMARK(BM_LodestoreWrite)->Apply(Sizes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteWrite)->Apply(Sizes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteStoreRowsWrite)->Apply(Sizes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LodestoreKeyRead)->Apply(Sizes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteKeyRead)->Apply(Sizes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LodestoreOqlKeyRead)->Apply(Sizes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LodestoreRangeQuery)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteRangeQuery)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LodestoreOqlQuery)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteOqlQuery)->Apply(Sizes)->Unit(benchmark::kMillisecond);

}  // namespace
