// Read-ahead stops of database handles: a walk told where its caller
// expects it to end meets exactly the entries it meets without being told,
// wherever the stop lies, whichever way the walk goes, with missing values,
// values a read refuses, and rows written between two steps. A walk over a
// long run of one key costs in proportion to its length; seeks by id of
// the rows a walk names (read ahead of them) answer as they do alone, also
// when one row is asked for twice, and so do seeks by id of the rows that
// those rows name in turn, and equality seeks for the rows that name the
// rows a walk meets.
#include <sqlite3.h>

#include <lodeaccess/emu_stats.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emu_internal.h"
#include "uda_test_util.h"

namespace {

using namespace udatest;

UdaRowTerm Stop(WORD col, WORD compare, const CEPROPVAL& value) {
  UdaRowTerm t{};
  t.op = UDA_TERM_COMPARE;
  t.ordinal = col;
  t.compare = compare;
  t.value = value;
  return t;
}

class ReadAheadTest : public VolumeTest {
 protected:
  // X (real, sorted), N (integer): 400 rows, X = i / 10 with every tenth
  // value written twice and every 37th row without X.
  void SetUp() override {
    VolumeTest::SetUp();
    g_ = Mount("r.vol");
    db_ = CreateDb(&g_, u"Pts", {{u"X", CEVT_R8}, {u"N", CEVT_I4}}, {{1}});
    ASSERT_NE(0u, db_);
    session_ = Keep(UdaCreateSession(&g_));
    ASSERT_TRUE(UdaBeginTransaction(session_, 0));
    for (int32_t i = 0; i < 400; ++i) {
      std::vector<CEPROPVAL> props = {I4(2, i)};
      if (i % 37 != 5) props.push_back(R8(1, (i % 10 == 0 ? i + 1 : i) / 10.0));
      ASSERT_NE(0u,
                UdaWriteRecordProps(Writer(), 0, static_cast<WORD>(props.size()), props.data()));
    }
    ASSERT_TRUE(UdaEndTransaction(session_, TRUE));
  }
  HANDLE Writer() {
    if (!writer_) writer_ = Open(g_, session_, db_);
    return writer_;
  }
  HANDLE Sorted() {
    const SORTORDERSPECEX sort = SortOn({Pid(1, CEVT_R8)});
    return Open(g_, session_, db_, &sort);
  }

  // The record ids a walk meets from a value seek; a read at every step,
  // with the failure of a refused read noted as id 1.
  std::vector<CEOID> Walk(HANDLE h, DWORD seek, double from, const UdaRowTerm* stop) {
    if (stop) {
      EXPECT_TRUE(UdaSetReadAheadStop(h, stop)) << GetLastError();
    }
    std::vector<CEOID> out;
    CEPROPVAL v = R8(1, from);
    const DWORD_PTR value = seek == CEDB_SEEK_BEGINNING ? 0 : reinterpret_cast<DWORD_PTR>(&v);
    for (CEOID oid = UdaSeekDatabase(h, seek, value, 1, nullptr); oid;
         oid = UdaSeekDatabase(h, CEDB_SEEK_CURRENT, 1, 0, nullptr)) {
      Record r(g_, h);
      out.push_back(r.oid ? oid : 1);
    }
    EXPECT_TRUE(UdaSetReadAheadStop(h, nullptr));
    return out;
  }

  CEGUID g_{};
  CEOID db_ = 0;
  HANDLE session_ = nullptr, writer_ = nullptr;
};

TEST_F(ReadAheadTest, AWalkMeetsTheSameEntriesWhereverItsStopLies) {
  struct Case {
    const char* legend;
    DWORD seek;
    double from;
    UdaRowTerm stop;
  };
  const Case cases[] = {
      {"forward to a bound inside", CEDB_SEEK_VALUEGREATER, 3, Stop(1, UDA_COMPARE_LT, R8(1, 20))},
      {"forward to a value held twice", CEDB_SEEK_VALUEGREATEROREQUAL, 3,
       Stop(1, UDA_COMPARE_LE, R8(1, 21.1))},
      {"forward, the stop already behind", CEDB_SEEK_VALUEGREATER, 10,
       Stop(1, UDA_COMPARE_LT, R8(1, 5))},
      {"forward past every value", CEDB_SEEK_VALUEGREATER, 1, Stop(1, UDA_COMPARE_LT, R8(1, 1e9))},
      {"forward from the missing values", CEDB_SEEK_BEGINNING, 0,
       Stop(1, UDA_COMPARE_LT, R8(1, 2))},
      {"backward to a bound inside, then the missing values", CEDB_SEEK_VALUESMALLER, 30,
       Stop(1, UDA_COMPARE_GT, R8(1, 12))},
      {"backward to a value held twice", CEDB_SEEK_VALUESMALLEROREQUAL, 35,
       Stop(1, UDA_COMPARE_GE, R8(1, 11.1))},
      {"a stop the other way", CEDB_SEEK_VALUEGREATER, 3, Stop(1, UDA_COMPARE_GT, R8(1, 20))},
      {"an integer stop", CEDB_SEEK_VALUEGREATER, 3, Stop(1, UDA_COMPARE_LT, I4(1, 20))},
      {"a stop on another column", CEDB_SEEK_VALUEGREATER, 3, Stop(2, UDA_COMPARE_LT, I4(2, 50))},
  };
  HANDLE plain = Sorted(), told = Sorted();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const std::vector<CEOID> expected = Walk(plain, c.seek, c.from, nullptr);
    ASSERT_GT(expected.size(), 40u);
    EXPECT_EQ(Walk(told, c.seek, c.from, &c.stop), expected);
  }
}

// A row written between two steps is met where it belongs, and one whose
// value a read refuses (a text in the real column, past every number) is
// still met, its read failing, after the stop.
TEST_F(ReadAheadTest, RowsWrittenMeanwhileAndRowsAReadRefusesAreMet) {
  HANDLE told = Sorted();
  const UdaRowTerm stop = Stop(1, UDA_COMPARE_LT, R8(1, 20));
  ASSERT_TRUE(UdaSetReadAheadStop(told, &stop));
  CEPROPVAL from = R8(1, 10);
  ASSERT_NE(0u, UdaSeekDatabase(told, CEDB_SEEK_VALUEGREATER, reinterpret_cast<DWORD_PTR>(&from), 1,
                                nullptr));
  ASSERT_NE(0u, UdaSeekDatabase(told, CEDB_SEEK_CURRENT, 1, 0, nullptr));  // the second 10.1
  CEPROPVAL inside[] = {R8(1, 10.15), I4(2, -1)};
  const CEOID added = UdaWriteRecordProps(Writer(), 0, 2, inside);
  ASSERT_NE(0u, added);
  EXPECT_EQ(UdaSeekDatabase(told, CEDB_SEEK_CURRENT, 1, 0, nullptr), added);

  CloseAll();
  writer_ = nullptr;
  Unmount(g_);
  ASSERT_NO_FATAL_FAILURE(RawSql("r.vol", "UPDATE \"Pts\" SET \"X\" = 'far' WHERE \"N\" = 399"));
  g_ = Mount("r.vol", kOpenExisting);
  session_ = Keep(UdaCreateSession(&g_));
  HANDLE plain = Sorted();
  told = Sorted();
  const std::vector<CEOID> expected = Walk(plain, CEDB_SEEK_VALUEGREATER, 35, nullptr);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(expected.back(), 1u);  // the refused read
  EXPECT_EQ(Walk(told, CEDB_SEEK_VALUEGREATER, 35, &stop), expected);
}

TEST_F(ReadAheadTest, StopsThatAreNoComparisonAreRefused) {
  HANDLE h = Sorted();
  UdaRowTerm text = Stop(1, UDA_COMPARE_LT, Str(1, u"a"));
  struct Case {
    const char* legend;
    UdaRowTerm stop;
  };
  const Case cases[] = {
      {"equal", Stop(1, UDA_COMPARE_EQ, R8(1, 1))},
      {"not equal", Stop(1, UDA_COMPARE_NE, R8(1, 1))},
      {"column zero", Stop(0, UDA_COMPARE_LT, R8(1, 1))},
      {"no such column", Stop(3, UDA_COMPARE_LT, R8(1, 1))},
      {"a text", text},
      {"a NaN", Stop(1, UDA_COMPARE_LT, R8(1, std::nan("")))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    SetLastError(0);
    EXPECT_FALSE(UdaSetReadAheadStop(h, &c.stop));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  }
  EXPECT_TRUE(UdaSetReadAheadStop(h, nullptr));
  EXPECT_FALSE(UdaSetReadAheadStop(reinterpret_cast<HANDLE>(0x7777), nullptr));
}

// One key held by a long run of rows (a segment's points): an equality
// walk meets each in row order, a row added meanwhile too, and a step
// costs the same wherever in the run it starts (a walk's cost grows with
// the run, not with the run's square).
TEST_F(ReadAheadTest, AnEqualityWalkOverALongRunMeetsEveryRowAtEvenCost) {
  const CEOID db = CreateDb(&g_, u"Run", {{u"K", CEVT_I4}, {u"V", CEVT_I4}}, {{1}});
  ASSERT_NE(0u, db);
  HANDLE w = Open(g_, session_, db);
  auto add = [&](int32_t k, int32_t n) {
    ASSERT_TRUE(UdaBeginTransaction(session_, 0));
    for (int32_t i = 0; i < n; ++i) {
      CEPROPVAL props[] = {I4(1, k), I4(2, i)};
      ASSERT_NE(0u, UdaWriteRecordProps(w, 0, 2, props));
    }
    ASSERT_TRUE(UdaEndTransaction(session_, TRUE));
  };
  add(6, 50);
  add(7, 1500);
  add(8, 50);
  add(9, 3000);
  const SORTORDERSPECEX sort = SortOn({Pid(1, CEVT_I4)});
  HANDLE h = Open(g_, session_, db, &sort);
  // The ids met from the first row of key k; `stop` tells the walk's end.
  auto walk = [&](int32_t k, bool stop, CEOID addAfter = 0) {
    const UdaRowTerm term = Stop(1, UDA_COMPARE_LE, I4(1, k));
    EXPECT_TRUE(UdaSetReadAheadStop(h, stop ? &term : nullptr));
    std::vector<CEOID> out;
    CEPROPVAL key = I4(1, k);
    for (CEOID oid = UdaSeekDatabase(h, CEDB_SEEK_VALUEFIRSTEQUAL,
                                     reinterpret_cast<DWORD_PTR>(&key), 1, nullptr);
         oid; oid = UdaSeekDatabase(h, CEDB_SEEK_VALUENEXTEQUAL, 0, 0, nullptr)) {
      Record r(g_, h);
      EXPECT_EQ(r.oid, oid);
      const CEPROPVAL* got = r.Get(1);
      EXPECT_TRUE(got && got->val.lVal == k);
      out.push_back(oid);
      if (oid == addAfter) {
        CEPROPVAL props[] = {I4(1, k), I4(2, -1)};
        EXPECT_NE(0u, UdaWriteRecordProps(w, 0, 2, props));
      }
    }
    EXPECT_TRUE(UdaSetReadAheadStop(h, nullptr));
    return out;
  };
  for (bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "told where it ends" : "not told");
    const std::vector<CEOID> run = walk(7, stop);
    ASSERT_EQ(run.size(), 1500u);
    EXPECT_TRUE(std::is_sorted(run.begin(), run.end()));
    EXPECT_EQ(walk(6, stop).size(), 50u);
  }
  // A step from deep inside the run costs what one near its start does:
  // the walk searches by key and row id, not passing over the entries of
  // the key before the position.
  const std::vector<CEOID> nines = walk(9, false);
  ASSERT_EQ(nines.size(), 3000u);
  auto stepCost = [&](size_t at) {
    EXPECT_EQ(UdaSeekDatabase(h, CEDB_SEEK_CEOID, nines[at], 0, nullptr), nines[at]);
    const uint64_t before = lodeaccess::EmuStatementSteps();
    EXPECT_EQ(UdaSeekDatabase(h, CEDB_SEEK_CURRENT, 1, 0, nullptr), nines[at + 1]);
    return lodeaccess::EmuStatementSteps() - before;
  };
  const uint64_t nearStart = stepCost(100);
  EXPECT_LT(stepCost(2900), 2 * nearStart + 50);
  // A row of the key added while the walk is half-way is met at the end.
  const std::vector<CEOID> run = walk(7, true);
  const std::vector<CEOID> grown = walk(7, true, run[700]);
  ASSERT_EQ(grown.size(), run.size() + 1);
  EXPECT_TRUE(std::equal(run.begin(), run.end(), grown.begin()));
}

// The rows of one key in runs between other keys' rows, the runs broken by
// rows gone and by rows whose key is of another kind: an equality walk meets
// exactly the rows whose key equals the one sought, in row id order, by
// steps or in batches, told where it ends or not, and a row a read refuses
// where it lies.
TEST_F(ReadAheadTest, AnEqualityWalkMeetsItsKeysRunsWhateverLiesBetween) {
  // Wide enough for walks to read their batches by the row function.
  const CEOID db = CreateDb(
      &g_, u"Runs",
      {{u"K", CEVT_I4}, {u"V", CEVT_I4}, {u"X", CEVT_R8}, {u"Y", CEVT_R8}, {u"S", CEVT_LPWSTR}},
      {{1}});
  ASSERT_NE(0u, db);
  HANDLE w = Open(g_, session_, db);
  // {key, rows}: long runs of 7 that walks read in growing batches, a
  // single row of another key inside one, and long runs of other keys.
  const std::pair<int32_t, int32_t> runs[] = {{7, 1},   {6, 2},   {7, 40},  {8, 5},
                                              {7, 700}, {6, 1},   {7, 300}, {8, 90},
                                              {7, 3},   {6, 400}, {7, 1}};
  ASSERT_TRUE(UdaBeginTransaction(session_, 0));
  int32_t rows = 0;
  for (const auto& [k, count] : runs)
    for (int32_t i = 0; i < count; ++i, ++rows) {
      CEPROPVAL props[] = {I4(1, k), I4(2, rows), R8(3, rows / 10.0), R8(4, -rows),
                           Str(5, u"text")};
      ASSERT_NE(0u, UdaWriteRecordProps(w, 0, rows % 7 ? 4 : 5, props));
    }
  ASSERT_TRUE(UdaEndTransaction(session_, TRUE));
  CloseAll();
  writer_ = nullptr;
  Unmount(g_);
  // In the run of 700 (rows 49 on): keys of another kind and none, a row
  // gone, a value a read refuses; a blob key in the run of 300.
  ASSERT_NO_FATAL_FAILURE(RawSql("r.vol",
                                 "UPDATE \"Runs\" SET \"K\" = '7x' WHERE _ROWID_ IN (149, 150);"
                                 "UPDATE \"Runs\" SET \"K\" = NULL WHERE _ROWID_ = 249;"
                                 "DELETE FROM \"Runs\" WHERE _ROWID_ = 349;"
                                 "UPDATE \"Runs\" SET \"V\" = 'odd' WHERE _ROWID_ = 449;"
                                 "UPDATE \"Runs\" SET \"K\" = x'07' WHERE _ROWID_ = 760;"));
  // The rows whose key is 7, as SQLite selects them (a refused read as its
  // negated row id).
  std::vector<int64_t> want;
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(Host("r.vol").c_str(), &raw));
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(SQLITE_OK,
              sqlite3_prepare_v2(raw,
                                 "SELECT _ROWID_, typeof(\"V\") = 'integer' FROM \"Runs\" "
                                 "WHERE \"K\" = 7 ORDER BY _ROWID_",
                                 -1, &st, nullptr));
    while (sqlite3_step(st) == SQLITE_ROW)
      want.push_back(sqlite3_column_int(st, 1) ? sqlite3_column_int64(st, 0)
                                               : -sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(raw);
  }
  ASSERT_EQ(want.size(), 1045u - 5u);
  g_ = Mount("r.vol", kOpenExisting);
  session_ = Keep(UdaCreateSession(&g_));
  const SORTORDERSPECEX sort = SortOn({Pid(1, CEVT_I4)});
  const auto row = [](CEOID oid) { return static_cast<int64_t>(oid & 0x3FFFFF); };
  // Row r holds V = r - 1 and X = V / 10.
  const auto holds = [](const BYTE* buffer, WORD count, int64_t r) {
    const auto* v = reinterpret_cast<const CEPROPVAL*>(buffer);
    return count == 5 && v[1].wFlags == 0 && v[1].val.lVal == r - 1 && v[2].wFlags == 0 &&
           v[2].val.dblVal == static_cast<double>(r - 1) / 10.0;
  };
  for (bool batches : {false, true})
    for (bool stop : {false, true}) {
      SCOPED_TRACE(std::string(batches ? "in batches" : "by steps") +
                   (stop ? ", told where it ends" : ""));
      HANDLE h = Open(g_, session_, db, &sort);
      const UdaRowTerm term = Stop(1, UDA_COMPARE_LE, I4(1, 7));
      if (stop) {
        EXPECT_TRUE(UdaSetReadAheadStop(h, &term));
      }
      std::vector<int64_t> met;
      size_t wrong = 0;
      CEPROPVAL key = I4(1, 7);
      CEOID oid = UdaSeekDatabase(h, CEDB_SEEK_VALUEFIRSTEQUAL, reinterpret_cast<DWORD_PTR>(&key),
                                  1, nullptr);
      for (; oid && !batches; oid = UdaSeekDatabase(h, CEDB_SEEK_VALUENEXTEQUAL, 0, 0, nullptr)) {
        Record r(g_, h);
        met.push_back(r.oid ? row(oid) : -row(oid));
        if (r.oid && !holds(r.buffer, r.count, row(oid))) ++wrong;
      }
      if (oid) met.push_back(row(oid));
      std::vector<UdaNextRecord> b(64);
      for (DWORD n;
           batches && (n = UdaReadNextRecords(h, CEDB_SEEK_VALUENEXTEQUAL, 64, b.data()));) {
        ASSERT_NE(n, static_cast<DWORD>(-1));
        for (DWORD i = 0; i < n; ++i) {
          met.push_back(b[i].error ? -row(b[i].oid) : row(b[i].oid));
          if (!b[i].error && !holds(b[i].buffer, b[i].count, row(b[i].oid))) ++wrong;
          if (b[i].buffer) UdaFreeRecordMemory(&g_, 0, b[i].buffer);
        }
      }
      EXPECT_EQ(met, want);
      EXPECT_EQ(wrong, 0u) << "rows met with values of other rows";
      Close(h);
    }
}

// Owners walked in turn, each naming a point by record id (a waypoint's
// position): seeking the named points by id gives each its own values,
// whether the points lie one after another or scattered, after a point
// changed or went while the walk read ahead, and for names of no point.
TEST_F(ReadAheadTest, SeeksByIdOfTheRowsAWalkNamesAnswerAsAlone) {
  const CEOID pointsDb = CreateDb(&g_, u"Point", {{u"X", CEVT_R8}});
  const CEOID ownersDb = CreateDb(&g_, u"Owner", {{u"N", CEVT_I4}, {u"At", CEVT_I4}});
  ASSERT_NE(0u, pointsDb);
  ASSERT_NE(0u, ownersDb);
  HANDLE points = Open(g_, session_, pointsDb), owners = Open(g_, session_, ownersDb);
  constexpr int32_t kPoints = 600;
  std::vector<CEOID> ids;
  ASSERT_TRUE(UdaBeginTransaction(session_, 0));
  for (int32_t i = 0; i < kPoints; ++i) {
    CEPROPVAL x = R8(1, i * 0.5);
    ids.push_back(UdaWriteRecordProps(points, 0, 1, &x));
    ASSERT_NE(0u, ids.back());
  }
  // The first half in order, then scattered, then a name of no point and
  // one of another database's row.
  std::vector<int32_t> named;
  for (int32_t i = 0; i < kPoints / 2; ++i) named.push_back(i);
  for (int32_t i = 0; i < kPoints / 2; ++i) named.push_back(kPoints / 2 + (i * 7) % (kPoints / 2));
  named.insert(named.begin() + 400, -1);
  named.insert(named.begin() + 401, -2);
  for (size_t n = 0; n < named.size(); ++n) {
    const int32_t i = named[n];
    const CEOID at = i >= 0 ? ids[static_cast<size_t>(i)] : i == -1 ? ids.back() + 50 : 0;
    CEPROPVAL props[] = {I4(1, static_cast<int32_t>(n)), I4(2, static_cast<int32_t>(at))};
    const CEOID owner = UdaWriteRecordProps(owners, 0, 2, props);
    ASSERT_NE(0u, owner);
    if (i == -2) {
      // Another database's row: the owner itself.
      CEPROPVAL self = I4(2, static_cast<int32_t>(owner));
      ASSERT_NE(0u, UdaWriteRecordProps(owners, owner, 1, &self));
    }
  }
  ASSERT_TRUE(UdaEndTransaction(session_, TRUE));

  // Point 100 changes and point 450 goes while the walk is near them.
  std::vector<double> expected;
  for (int32_t i = 0; i < kPoints; ++i) expected.push_back(i * 0.5);
  size_t met = 0;
  for (CEOID o = UdaSeekDatabase(owners, CEDB_SEEK_BEGINNING, 0, 0, nullptr); o;
       o = UdaSeekDatabase(owners, CEDB_SEEK_CURRENT, 1, 0, nullptr), ++met) {
    SCOPED_TRACE(met);
    Record owner(g_, owners);
    const CEPROPVAL* at = owner.Get(2);
    ASSERT_TRUE(at);
    const int32_t i = named[met];
    if (met == 98) {
      CEPROPVAL x = R8(1, -7);
      ASSERT_NE(0u, UdaWriteRecordProps(points, ids[100], 1, &x));
      expected[100] = -7;
    }
    if (met == 440) {
      ASSERT_TRUE(UdaDeleteRecord(points, ids[450]));
      expected[450] = NAN;
    }
    const CEOID found =
        UdaSeekDatabase(points, CEDB_SEEK_CEOID, static_cast<CEOID>(at->val.lVal), 0, nullptr);
    if (i < 0 || std::isnan(expected[static_cast<size_t>(i)])) {
      EXPECT_EQ(found, 0u);
      continue;
    }
    ASSERT_EQ(found, ids[static_cast<size_t>(i)]);
    Record point(g_, points);
    ASSERT_EQ(point.oid, found);
    const CEPROPVAL* x = point.Get(1);
    ASSERT_TRUE(x);
    EXPECT_EQ(x->val.dblVal, expected[static_cast<size_t>(i)]);
    // A row asked for again reads as it did the first time.
    if (met % 25 == 3) {
      ASSERT_EQ(found, UdaSeekDatabase(points, CEDB_SEEK_CEOID, found, 0, nullptr));
      Record again(g_, points);
      ASSERT_EQ(again.oid, found);
      ASSERT_TRUE(again.Get(1));
      EXPECT_EQ(again.Get(1)->val.dblVal, expected[static_cast<size_t>(i)]);
    }
  }
  EXPECT_EQ(met, named.size());
}

// Owners walked in turn, each naming a middle row by record id, which
// names a point (a geocache, its waypoint, the waypoint's position): the
// points sought by id give each its own values, after a point changed
// while the walk read ahead, for a middle row naming no point and one
// named twice, and the points come in batches, at a fraction of what
// seeking each on its own costs.
TEST_F(ReadAheadTest, SeeksByIdOfTheRowsThatFetchedRowsNameAnswerAsAlone) {
  const CEOID pointsDb = CreateDb(&g_, u"Point", {{u"X", CEVT_R8}});
  const CEOID midsDb = CreateDb(&g_, u"Mid", {{u"At", CEVT_I4}});
  const CEOID ownersDb = CreateDb(&g_, u"Owner", {{u"M", CEVT_I4}});
  ASSERT_NE(0u, pointsDb);
  ASSERT_NE(0u, midsDb);
  ASSERT_NE(0u, ownersDb);
  HANDLE points = Open(g_, session_, pointsDb), mids = Open(g_, session_, midsDb),
         owners = Open(g_, session_, ownersDb);
  constexpr int32_t kRows = 500;
  std::vector<CEOID> pointIds, midIds;
  ASSERT_TRUE(UdaBeginTransaction(session_, 0));
  for (int32_t i = 0; i < kRows; ++i) {
    CEPROPVAL x = R8(1, i * 0.25);
    pointIds.push_back(UdaWriteRecordProps(points, 0, 1, &x));
    ASSERT_NE(0u, pointIds.back());
  }
  // Middle row i names point i in the first half, scattered ones in the
  // second, the 77th none.
  auto pointNamed = [&](int32_t i) { return i < kRows / 2 ? i : (i * 3) % kRows; };
  for (int32_t i = 0; i < kRows; ++i) {
    CEPROPVAL at =
        I4(1, i == 77 ? 0 : static_cast<int32_t>(pointIds[static_cast<size_t>(pointNamed(i))]));
    midIds.push_back(UdaWriteRecordProps(mids, 0, 1, &at));
    ASSERT_NE(0u, midIds.back());
  }
  // Owners name the middle rows in order, then scattered; the last names
  // the first again.
  std::vector<int32_t> named;
  for (int32_t i = 0; i < kRows; ++i) named.push_back(i < kRows / 2 ? i : (i * 7) % kRows);
  named.push_back(named.front());
  for (int32_t m : named) {
    CEPROPVAL props[] = {I4(1, static_cast<int32_t>(midIds[static_cast<size_t>(m)]))};
    ASSERT_NE(0u, UdaWriteRecordProps(owners, 0, 1, props));
  }
  ASSERT_TRUE(UdaEndTransaction(session_, TRUE));

  std::vector<double> expected;
  for (int32_t i = 0; i < kRows; ++i) expected.push_back(i * 0.25);
  // The point the owner's middle row names, sought and read by id: its
  // value, NaN when the middle row names none. `walked` and `walkedRuns`
  // count the work of the points' seeks and reads: steps and statements.
  uint64_t walked = 0, walkedRuns = 0;
  auto pointOf = [&](CEOID mid) {
    EXPECT_EQ(UdaSeekDatabase(mids, CEDB_SEEK_CEOID, mid, 0, nullptr), mid);
    Record m(g_, mids);
    EXPECT_EQ(m.oid, mid);
    const CEPROPVAL* at = m.Get(1);
    if (!at || at->val.lVal == 0) return std::nan("");
    const auto id = static_cast<CEOID>(at->val.lVal);
    const uint64_t before = lodeaccess::EmuStatementSteps();
    const uint64_t runsBefore = lodeaccess::EmuStatementRuns();
    EXPECT_EQ(UdaSeekDatabase(points, CEDB_SEEK_CEOID, id, 0, nullptr), id);
    Record p(g_, points);
    walked += lodeaccess::EmuStatementSteps() - before;
    walkedRuns += lodeaccess::EmuStatementRuns() - runsBefore;
    EXPECT_EQ(p.oid, id);
    return p.Get(1) ? p.Get(1)->val.dblVal : -1000.0;
  };
  size_t met = 0;
  for (CEOID o = UdaSeekDatabase(owners, CEDB_SEEK_BEGINNING, 0, 0, nullptr); o;
       o = UdaSeekDatabase(owners, CEDB_SEEK_CURRENT, 1, 0, nullptr), ++met) {
    SCOPED_TRACE(met);
    ASSERT_LT(met, named.size());
    const int32_t m = named[met];
    if (met == 120) {
      // Point 103 changes while the walk reads ahead.
      CEPROPVAL x = R8(1, -5);
      ASSERT_NE(0u, UdaWriteRecordProps(points, pointIds[103], 1, &x));
      expected[103] = -5;
    }
    Record owner(g_, owners);
    ASSERT_TRUE(owner.Get(1));
    const double got = pointOf(static_cast<CEOID>(owner.Get(1)->val.lVal));
    if (m == 77) {
      EXPECT_TRUE(std::isnan(got));
    } else {
      EXPECT_EQ(got, expected[static_cast<size_t>(pointNamed(m))]);
    }
  }
  EXPECT_EQ(met, named.size());
  // The same points sought one by one, each by a statement of its own.
  const uint64_t alone = lodeaccess::EmuStatementSteps();
  const uint64_t aloneRuns = lodeaccess::EmuStatementRuns();
  for (CEOID id : pointIds) {
    ASSERT_EQ(UdaSeekDatabase(points, CEDB_SEEK_CEOID, id, 0, nullptr), id);
    Record p(g_, points);
  }
  const uint64_t single = lodeaccess::EmuStatementSteps() - alone;
  const uint64_t singleRuns = lodeaccess::EmuStatementRuns() - aloneRuns;
  // The walk's seeks are answered from rows fetched a batch at a time: a
  // statement for many seeks, at about the steps of seeks alone (a seek by
  // id alone is a single search of the table).
  EXPECT_LT(4 * walkedRuns, singleRuns) << walkedRuns << " against " << singleRuns;
  EXPECT_LT(4 * walked, 5 * single) << walked << " against " << single;
}

// Parents walked in turn, each sought among the children by its record id
// (a position's details): the first child of each comes as it does alone,
// also for a parent without children, one given its first child while the
// walk reads ahead, and one with more children than a batch reads; the
// children walk on from there; and the seeks run a fraction of the
// statements they run alone.
TEST_F(ReadAheadTest, EqualitySeeksForTheRowsAWalkMeetsAnswerAsAlone) {
  const CEOID parentsDb = CreateDb(&g_, u"Parent", {{u"X", CEVT_R8}});
  const CEOID childrenDb = CreateDb(&g_, u"Child", {{u"Of", CEVT_I4}, {u"V", CEVT_I4}}, {{1}});
  ASSERT_NE(0u, parentsDb);
  ASSERT_NE(0u, childrenDb);
  const SORTORDERSPECEX byParent = SortOn({Pid(1, CEVT_I4)});
  HANDLE parents = Open(g_, session_, parentsDb),
         children = Open(g_, session_, childrenDb, &byParent);
  constexpr int32_t kParents = 400, kMany = 71, kLate = 250;
  std::vector<CEOID> ids;
  ASSERT_TRUE(UdaBeginTransaction(session_, 0));
  for (int32_t i = 0; i < kParents; ++i) {
    CEPROPVAL x = R8(1, i);
    ids.push_back(UdaWriteRecordProps(parents, 0, 1, &x));
    ASSERT_NE(0u, ids.back());
  }
  // Children written backwards: parent i's first child has the lowest row
  // id among its own, V = 1000 * i + n for its n-th; every fifth parent
  // has none, parent kMany has 5,000.
  auto child = [&](int32_t i, int32_t n) {
    CEPROPVAL props[] = {I4(1, static_cast<int32_t>(ids[static_cast<size_t>(i)])),
                         I4(2, 1000 * i + n)};
    return UdaWriteRecordProps(children, 0, 2, props);
  };
  for (int32_t n = 0; n < 3; ++n) {
    for (int32_t i = kParents - 1; i >= 0; --i) {
      if (i % 5 != 0 && i != kMany) {
        ASSERT_NE(0u, child(i, n));
      }
    }
  }
  for (int32_t n = 0; n < 5000; ++n) ASSERT_NE(0u, child(kMany, n));
  ASSERT_TRUE(UdaEndTransaction(session_, TRUE));

  uint64_t sought = 0;
  size_t met = 0;
  for (CEOID o = UdaSeekDatabase(parents, CEDB_SEEK_BEGINNING, 0, 0, nullptr); o;
       o = UdaSeekDatabase(parents, CEDB_SEEK_CURRENT, 1, 0, nullptr), ++met) {
    SCOPED_TRACE(met);
    const auto i = static_cast<int32_t>(met);
    ASSERT_LT(i, kParents);
    ASSERT_EQ(o, ids[met]);
    Record parent(g_, parents);
    if (i == kLate - 20) {
      // A parent that had none gets its first child while the walk is near.
      ASSERT_NE(0u, child(kLate, 0));
    }
    CEPROPVAL key = I4(1, static_cast<int32_t>(o));
    const uint64_t before = lodeaccess::EmuStatementRuns();
    const CEOID first = UdaSeekDatabase(children, CEDB_SEEK_VALUEFIRSTEQUAL,
                                        reinterpret_cast<DWORD_PTR>(&key), 1, nullptr);
    std::optional<int32_t> value;
    if (first) {
      Record c(g_, children);
      ASSERT_EQ(c.oid, first);
      ASSERT_TRUE(c.Get(1) && c.Get(2));
      EXPECT_EQ(c.Get(1)->val.lVal, static_cast<int32_t>(o));
      value = c.Get(2)->val.lVal;
    }
    sought += lodeaccess::EmuStatementRuns() - before;
    if (i % 5 == 0 && i != kLate) {
      EXPECT_FALSE(first);
      continue;
    }
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, 1000 * i);
    if (i % 50 == 3) {
      // The children walk on to the parent's second child.
      const CEOID second = UdaSeekDatabase(children, CEDB_SEEK_VALUENEXTEQUAL, 0, 0, nullptr);
      ASSERT_NE(0u, second);
      Record c(g_, children);
      ASSERT_TRUE(c.Get(2));
      EXPECT_EQ(c.Get(2)->val.lVal, 1000 * i + 1);
    }
  }
  EXPECT_EQ(met, static_cast<size_t>(kParents));
  // The same seeks each alone.
  uint64_t alone = 0;
  for (CEOID id : ids) {
    CEPROPVAL key = I4(1, static_cast<int32_t>(id));
    const uint64_t before = lodeaccess::EmuStatementRuns();
    if (UdaSeekDatabase(children, CEDB_SEEK_VALUEFIRSTEQUAL, reinterpret_cast<DWORD_PTR>(&key), 1,
                        nullptr)) {
      Record c(g_, children);
    }
    alone += lodeaccess::EmuStatementRuns() - before;
  }
  EXPECT_LT(4 * sought, alone) << sought << " statements against " << alone;
}

// Handles opened after others closed take over the room of the rows those
// read ahead: a walk still meets its own table's values, whatever kinds,
// column counts and text lengths the rows before held.
TEST_F(ReadAheadTest, WalksAfterClosedWalksMeetTheirOwnValues) {
  const CEOID texts =
      CreateDb(&g_, u"Texts", {{u"T", CEVT_LPWSTR}, {u"N", CEVT_I4}, {u"U", CEVT_LPWSTR}}, {});
  ASSERT_NE(0u, texts);
  ASSERT_TRUE(UdaBeginTransaction(session_, 0));
  HANDLE writer = Open(g_, session_, texts);
  auto text = [](int32_t i) {
    return std::u16string(static_cast<size_t>(i % 3 == 0 ? 300 + i : i % 7), u'a' + (i % 26));
  };
  for (int32_t i = 0; i < 300; ++i) {
    const std::u16string t = text(i);
    std::vector<CEPROPVAL> props = {Str(1, t.c_str()), I4(2, i)};
    if (i % 2) props.push_back(Str(3, u"odd"));
    ASSERT_NE(0u, UdaWriteRecordProps(writer, 0, static_cast<WORD>(props.size()), props.data()));
  }
  ASSERT_TRUE(UdaEndTransaction(session_, TRUE));
  Close(writer);

  // Each round walks the wide table, then the narrow one, every walk on a
  // handle of its own closed at its end.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    HANDLE h = Open(g_, session_, texts);
    int32_t n = 0;
    for (CEOID oid = UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 1, nullptr); oid;
         oid = UdaSeekDatabase(h, CEDB_SEEK_CURRENT, 1, 0, nullptr), ++n) {
      Record r(g_, h);
      ASSERT_NE(0u, r.oid);
      const CEPROPVAL* num = r.Get(2);
      ASSERT_TRUE(num && !num->wFlags);
      EXPECT_EQ(n, static_cast<int32_t>(num->val.ulVal));
      EXPECT_EQ(text(n), r.Text(1));
      EXPECT_EQ(n % 2 ? u"odd" : u"<none>", r.Text(3));
    }
    EXPECT_EQ(300, n);
    Close(h);
    HANDLE sorted = Sorted();
    size_t met = 0;
    double last = -1;
    for (CEOID oid = UdaSeekDatabase(sorted, CEDB_SEEK_BEGINNING, 0, 1, nullptr); oid;
         oid = UdaSeekDatabase(sorted, CEDB_SEEK_CURRENT, 1, 0, nullptr), ++met) {
      Record r(g_, sorted);
      const CEPROPVAL* x = r.Get(1);
      ASSERT_TRUE(x);
      EXPECT_EQ(nullptr, r.Get(3));
      if (x->wFlags) continue;
      EXPECT_GE(x->val.dblVal, last);
      last = x->val.dblVal;
    }
    EXPECT_EQ(400u, met);
    Close(sorted);
  }
}

// A read hands out the row as the walk read it ahead: a row read twice at
// its place gives the same values both times in buffers of their own, and
// records held to the walk's end, past several batches, keep their texts
// and numbers; a seek by id of a row a held record names still answers.
TEST_F(ReadAheadTest, RecordsReadTwiceOrHeldKeepTheirValues) {
  const CEOID texts = CreateDb(&g_, u"Held", {{u"T", CEVT_LPWSTR}, {u"N", CEVT_I4}}, {});
  ASSERT_NE(0u, texts);
  ASSERT_TRUE(UdaBeginTransaction(session_, 0));
  HANDLE writer = Open(g_, session_, texts);
  auto text = [](int32_t i) {
    return std::u16string(static_cast<size_t>(i % 5 == 0 ? 200 + i : 1 + i % 9), u'a' + (i % 26));
  };
  std::vector<CEOID> ids;
  for (int32_t i = 0; i < 700; ++i) {
    const std::u16string t = text(i);
    // Each row names the row before it.
    CEPROPVAL props[] = {Str(1, t.c_str()),
                         I4(2, ids.empty() ? 0 : static_cast<int32_t>(ids.back()))};
    ids.push_back(UdaWriteRecordProps(writer, 0, 2, props));
    ASSERT_NE(0u, ids.back());
  }
  ASSERT_TRUE(UdaEndTransaction(session_, TRUE));
  Close(writer);

  HANDLE h = Open(g_, session_, texts), other = Open(g_, session_, texts);
  std::vector<std::unique_ptr<Record>> held;
  int32_t n = 0;
  for (CEOID oid = UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 1, nullptr); oid;
       oid = UdaSeekDatabase(h, CEDB_SEEK_CURRENT, 1, 0, nullptr), ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(ids[static_cast<size_t>(n)], oid);
    held.push_back(std::make_unique<Record>(g_, h));
    Record again(g_, h);
    ASSERT_EQ(oid, held.back()->oid);
    ASSERT_EQ(oid, again.oid);
    EXPECT_NE(held.back()->buffer, again.buffer);
    EXPECT_EQ(text(n), again.Text(1));
    EXPECT_EQ(text(n), held.back()->Text(1));
    if (n > 0 && n % 50 == 1) {
      const CEPROPVAL* before = held.back()->Get(2);
      ASSERT_TRUE(before && !before->wFlags);
      ASSERT_EQ(ids[static_cast<size_t>(n - 1)],
                UdaSeekDatabase(other, CEDB_SEEK_CEOID, before->val.ulVal, 0, nullptr));
      Record named(g_, other);
      EXPECT_EQ(text(n - 1), named.Text(1));
    }
  }
  ASSERT_EQ(700, n);
  for (size_t i = 0; i < held.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(text(static_cast<int32_t>(i)), held[i]->Text(1));
    const CEPROPVAL* before = held[i]->Get(2);
    ASSERT_TRUE(before && !before->wFlags);
    EXPECT_EQ(i ? ids[i - 1] : 0u, before->val.ulVal);
  }
  held.clear();
  Close(other);
  Close(h);
}

// Rows collected as a statement steps: a statement that sorts decodes
// every row before it hands out the first, so each result names its own
// row; past the collection's bound a result names none (its row is then
// read on its own).
TEST(RowCollectTest, EachResultTakesItsOwnRowWhenTheStatementSorts) {
  namespace emu = lodeaccess::emu;
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(":memory:", &db));
  std::string fill = "CREATE TABLE t(A INTEGER, T TEXT, B INTEGER, C REAL, D BLOB);";
  for (int i = 0; i < 50; ++i)
    fill += "INSERT INTO t(A, T) VALUES(" + std::to_string(i) + ", 'r" + std::to_string(i) + "');";
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr));
  emu::Volume vol;
  vol.db = db;
  emu::DbDesc d;
  d.name = u"t";
  d.cols = {{u"A", 0, CEVT_I4},
            {u"T", 0, CEVT_LPWSTR},
            {u"B", 0, CEVT_I4},
            {u"C", 0, CEVT_R8},
            {u"D", 0, CEVT_BLOB}};
  ASSERT_TRUE(emu::RowFunction(&vol, &d));
  const std::vector<WORD> key = {1};
  const std::string sql = "SELECT A, " + emu::RowCall(&d) + " FROM t ORDER BY -A";
  for (size_t most : {size_t{64}, size_t{20}}) {
    SCOPED_TRACE(most);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr));
    size_t taken = 0, none = 0;
    {
      emu::RowCollect rows(&d, key, most);
      int expected = 49;
      while (sqlite3_step(st) == SQLITE_ROW) {
        const int a = sqlite3_column_int(st, 0);
        EXPECT_EQ(expected--, a);
        emu::Row r;
        if (!rows.Take(sqlite3_column_int64(st, 1), r)) {
          ++none;
          continue;
        }
        ++taken;
        ASSERT_TRUE(r.arr);
        ASSERT_EQ(0, r.err);
        EXPECT_EQ(a, r.arr->vals[0].val.lVal);
        EXPECT_EQ(u"r" + ce::from_utf8(std::to_string(a)),
                  std::u16string(r.arr->vals[1].val.lpwstr));
        ASSERT_EQ(1u, r.key.size());
        EXPECT_EQ(a, r.key[0].i);
        EXPECT_EQ(CEDB_PROPNOTFOUND, r.arr->vals[4].wFlags);
      }
    }
    EXPECT_EQ(std::min<size_t>(most, 50), taken);
    EXPECT_EQ(50 - taken, none);
    sqlite3_finalize(st);
  }
  // With no collection open every call names no row.
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr));
  ASSERT_EQ(SQLITE_ROW, sqlite3_step(st));
  EXPECT_EQ(-1, sqlite3_column_int64(st, 1));
  sqlite3_finalize(st);
  vol.db = nullptr;
  sqlite3_close(db);
}

}  // namespace
