// Index walks of the storage emulation beneath the object store: every step
// and value seek lands where the sort order says (duplicates and NULL keys
// included), and the work of a range scan does not grow with the rows the
// range leaves out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ce/utf.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <lodeaccess/emu_stats.h>
#include <lodeaccess/uda.h>

#include "layoututil.h"
#include "oqlutil.h"
#include "ovnoqlquery.h"
#include "ovnudsapi.h"
#include "ovnudsopen.h"

namespace {

constexpr DWORD kOpenAlways = 4;
constexpr int32_t kWaypoint = 1001;

std::filesystem::path TestFolder(const char* prefix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  auto dir = std::filesystem::temp_directory_path() /
             (std::string(prefix) + info->name() + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

CEPROPID Pid(WORD col, WORD type) { return static_cast<CEPROPID>(col) << 16 | type; }

CEPROPVAL I4(WORD col, std::optional<int32_t> v) {
  CEPROPVAL p{};
  p.propid = Pid(col, CEVT_I4);
  if (v)
    p.val.lVal = *v;
  else
    p.wFlags = CEDB_PROPDELETE;
  return p;
}

// A database "Marks" (Key, Tag: both 32-bit, Key may be NULL) sorted on Key
// and on (Key, Tag), filled in an order unrelated to the keys.
class IndexWalk : public ::testing::Test {
 protected:
  struct Row {
    std::optional<int32_t> key;
    int32_t tag;
    CEOID oid;
  };

  void SetUp() override {
    dir_ = TestFolder("indexwalk_");
    const std::u16string path = ce::from_utf8((dir_ / "walk.vol").string());
    ASSERT_TRUE(UdaMount(&guid_, path.c_str(), nullptr, kOpenAlways));
    CEDBASEINFOEX info{};
    info.wVersion = CEDBASEINFOEX_VERSION;
    info.dwFlags = CEDB_VALIDNAME | CEDB_VALIDSORTSPEC;
    const std::u16string name = u"Marks";
    std::copy(name.begin(), name.end(), info.szDbaseName);
    info.wNumSortOrder = 2;
    info.rgSortSpecs[0] = Sort({Pid(1, CEVT_I4)});
    info.rgSortSpecs[1] = Sort({Pid(1, CEVT_I4), Pid(2, CEVT_I4)});
    std::u16string names[2] = {u"Key", u"Tag"};
    CEPROPSPEC props[2]{};
    for (WORD i = 0; i < 2; ++i) {
      props[i].wVersion = CEPROPSPEC_VERSION;
      props[i].propid = Pid(static_cast<WORD>(i + 1), CEVT_I4);
      props[i].pwszPropName = names[i].data();
      props[i].cchPropName = static_cast<DWORD>(names[i].size());
    }
    db_ = UdaCreateDatabase(&guid_, &info, 2, props);
    ASSERT_NE(db_, 0u);
    session_ = UdaCreateSession(&guid_);
    ASSERT_NE(session_, INVALID_HANDLE_VALUE);
    HANDLE w = Open(nullptr);
    // Keys 0..7 three times each (duplicates), plus NULL keys, written in a
    // scrambled order so that row order and key order differ.
    for (int32_t i = 0; i < 30; ++i) {
      const int32_t k = (i * 7) % 10;
      Row r{k < 8 ? std::optional<int32_t>(k) : std::nullopt, (i * 13) % 4, 0};
      CEPROPVAL v[2] = {I4(1, r.key), I4(2, r.tag)};
      r.oid = UdaWriteRecordProps(w, 0, 2, v);
      ASSERT_NE(r.oid, 0u);
      rows_.push_back(r);
    }
    UdaCloseHandle(w);
  }
  void TearDown() override {
    for (HANDLE h : open_) UdaCloseHandle(h);
    if (session_ != INVALID_HANDLE_VALUE) UdaCloseHandle(session_);
    UdaUnmount(&guid_);
    std::filesystem::remove_all(dir_);
  }

  static SORTORDERSPECEX Sort(std::initializer_list<CEPROPID> ids) {
    SORTORDERSPECEX s{};
    s.wVersion = SORTORDERSPECEX_VERSION;
    for (CEPROPID id : ids) s.rgPropID[s.wNumProps++] = id;
    return s;
  }
  HANDLE Open(SORTORDERSPECEX* sort) {
    CEOID oid = db_;
    HANDLE h = UdaOpenDatabase(session_, &guid_, &oid, nullptr, sort, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    open_.push_back(h);
    return h;
  }
  // Record ids in index order: NULL keys first, then by key, by the second
  // key field when `byTag`, and by row.
  std::vector<CEOID> Expected(bool byTag) const {
    std::vector<Row> sorted = rows_;
    auto rank = [byTag](const Row& r) {
      return std::make_tuple(r.key.has_value(), r.key.value_or(0), byTag ? r.tag : 0, r.oid);
    };
    std::sort(sorted.begin(), sorted.end(),
              [&](const Row& a, const Row& b) { return rank(a) < rank(b); });
    std::vector<CEOID> out;
    for (const auto& r : sorted) out.push_back(r.oid);
    return out;
  }
  static std::vector<CEOID> Walk(HANDLE h, DWORD start, DWORD step) {
    std::vector<CEOID> out;
    for (CEOID oid = UdaSeekDatabase(h, start, 0, 0, nullptr); oid;
         oid = UdaSeekDatabase(h, CEDB_SEEK_CURRENT, step, 0, nullptr))
      out.push_back(oid);
    return out;
  }

  std::filesystem::path dir_;
  CEGUID guid_{};
  CEOID db_ = 0;
  HANDLE session_ = INVALID_HANDLE_VALUE;
  std::vector<HANDLE> open_;
  std::vector<Row> rows_;
};

TEST_F(IndexWalk, StepsVisitEveryEntryOnceInIndexOrder) {
  SORTORDERSPECEX byKey = Sort({Pid(1, CEVT_I4)});
  SORTORDERSPECEX byKeyTag = Sort({Pid(1, CEVT_I4), Pid(2, CEVT_I4)});
  struct {
    const char* legend;
    SORTORDERSPECEX* sort;
    bool byTag;
  } orders[] = {
      {"row order", nullptr, false}, {"one key", &byKey, false}, {"two keys", &byKeyTag, true}};
  for (const auto& o : orders) {
    SCOPED_TRACE(o.legend);
    HANDLE h = Open(o.sort);
    std::vector<CEOID> expected = o.sort ? Expected(o.byTag) : std::vector<CEOID>();
    if (!o.sort)
      for (const auto& r : rows_) expected.push_back(r.oid);
    EXPECT_EQ(Walk(h, CEDB_SEEK_BEGINNING, 1), expected);
    std::vector<CEOID> backward(expected.rbegin(), expected.rend());
    // From the end a step of -1 walks back towards the start.
    EXPECT_EQ(Walk(h, CEDB_SEEK_END, static_cast<DWORD>(-1)), backward);
  }
}

TEST_F(IndexWalk, ValueSeeksAndTheStepsAfterThemFollowTheOrder) {
  SORTORDERSPECEX byKey = Sort({Pid(1, CEVT_I4)});
  HANDLE h = Open(&byKey);
  const std::vector<CEOID> order = Expected(false);
  auto keyOf = [&](CEOID oid) {
    for (const auto& r : rows_)
      if (r.oid == oid) return r.key;
    return std::optional<int32_t>();
  };
  // Expected walk: entries after (or before, walking back) the seek point.
  auto from = [&](auto accept, bool backward) {
    std::vector<CEOID> out;
    for (CEOID oid : order)
      if (accept(keyOf(oid))) out.push_back(oid);
    if (backward) std::reverse(out.begin(), out.end());
    return out;
  };
  auto lt = [](int32_t v) { return [v](std::optional<int32_t> k) { return !k || *k < v; }; };
  auto le = [](int32_t v) { return [v](std::optional<int32_t> k) { return !k || *k <= v; }; };
  auto gt = [](int32_t v) { return [v](std::optional<int32_t> k) { return k && *k > v; }; };
  auto ge = [](int32_t v) { return [v](std::optional<int32_t> k) { return k && *k >= v; }; };
  struct {
    const char* legend;
    DWORD type;
    int32_t value;
    std::vector<CEOID> walk;
  } cases[] = {
      {"greater than 3, then on", CEDB_SEEK_VALUEGREATER, 3, from(gt(3), false)},
      {"greater or equal 3, then on", CEDB_SEEK_VALUEGREATEROREQUAL, 3, from(ge(3), false)},
      {"smaller than 3, then back through the NULL keys", CEDB_SEEK_VALUESMALLER, 3,
       from(lt(3), true)},
      {"smaller or equal 3, then back", CEDB_SEEK_VALUESMALLEROREQUAL, 3, from(le(3), true)},
      {"greater than the largest: nothing", CEDB_SEEK_VALUEGREATER, 7, {}},
      {"smaller than the smallest: the NULL keys", CEDB_SEEK_VALUESMALLER, 0, from(lt(0), true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    CEPROPVAL v = I4(1, c.value);
    std::vector<CEOID> walk;
    for (CEOID oid = UdaSeekDatabase(h, c.type, reinterpret_cast<DWORD_PTR>(&v), 1, nullptr); oid;
         oid = UdaSeekDatabase(h, CEDB_SEEK_CURRENT, 1, 0, nullptr))
      walk.push_back(oid);
    EXPECT_EQ(walk, c.walk);
  }
  // Equal keys: the first, then each duplicate in row order, then the end.
  CEPROPVAL five = I4(1, 5);
  std::vector<CEOID> equal;
  for (CEOID oid = UdaSeekDatabase(h, CEDB_SEEK_VALUEFIRSTEQUAL, reinterpret_cast<DWORD_PTR>(&five),
                                   1, nullptr);
       oid; oid = UdaSeekDatabase(h, CEDB_SEEK_VALUENEXTEQUAL, 0, 0, nullptr))
    equal.push_back(oid);
  EXPECT_EQ(equal, from([](std::optional<int32_t> k) { return k && *k == 5; }, false));
}

TEST_F(IndexWalk, AWalkSeesWhatIsWrittenAndDeletedWhileItRuns) {
  // Steps read entries ahead; a change through any handle of the volume
  // must show in the steps that follow it, also among entries already read.
  SORTORDERSPECEX byKey = Sort({Pid(1, CEVT_I4)});
  HANDLE h = Open(&byKey);
  HANDLE w = Open(nullptr);
  const std::vector<CEOID> before = Expected(false);
  std::vector<CEOID> walk;
  for (CEOID oid = UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 0, nullptr); oid;
       oid = UdaSeekDatabase(h, CEDB_SEEK_CURRENT, 1, 0, nullptr)) {
    walk.push_back(oid);
    if (walk.size() == 6) {
      // The entry two places on goes; a new one with the current key lands
      // a few places on.
      ASSERT_TRUE(UdaDeleteRecord(w, before[7]));
      rows_.erase(std::find_if(rows_.begin(), rows_.end(),
                               [&](const Row& r) { return r.oid == before[7]; }));
      const std::optional<int32_t> key =
          std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.oid == oid; })->key;
      CEPROPVAL v[2] = {I4(1, key), I4(2, 9)};
      const CEOID late = UdaWriteRecordProps(w, 0, 2, v);
      ASSERT_NE(late, 0u);
      rows_.push_back({key, 9, late});
    }
  }
  const std::vector<CEOID> after = Expected(false);
  std::vector<CEOID> expected(before.begin(), before.begin() + 6);
  expected.insert(expected.end(), std::find(after.begin(), after.end(), before[5]) + 1,
                  after.end());
  EXPECT_EQ(walk, expected);
}

TEST(IndexWalkBlobs, LargeRowsAreReadAheadInSmallerBatchesAndAllVisited) {
  // Read-ahead stops at about a megabyte of texts and blobs; the walk goes
  // on past where a batch was cut.
  const auto dir = TestFolder("indexwalkblobs_");
  const std::u16string path = ce::from_utf8((dir / "blobs.vol").string());
  CEGUID guid{};
  ASSERT_TRUE(UdaMount(&guid, path.c_str(), nullptr, kOpenAlways));
  CEDBASEINFOEX info{};
  info.wVersion = CEDBASEINFOEX_VERSION;
  info.dwFlags = CEDB_VALIDNAME;
  const std::u16string name = u"Photos";
  std::copy(name.begin(), name.end(), info.szDbaseName);
  std::u16string names[2] = {u"Seq", u"Data"};
  CEPROPSPEC props[2]{};
  const WORD types[2] = {CEVT_I4, CEVT_BLOB};
  for (WORD i = 0; i < 2; ++i) {
    props[i].wVersion = CEPROPSPEC_VERSION;
    props[i].propid = Pid(static_cast<WORD>(i + 1), types[i]);
    props[i].pwszPropName = names[i].data();
    props[i].cchPropName = static_cast<DWORD>(names[i].size());
  }
  CEOID db = UdaCreateDatabase(&guid, &info, 2, props);
  ASSERT_NE(db, 0u);
  HANDLE session = UdaCreateSession(&guid);
  HANDLE h = UdaOpenDatabase(session, &guid, &db, nullptr, nullptr, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::vector<BYTE> data(300 * 1024, 0x5A);
  std::vector<CEOID> written;
  for (int32_t i = 0; i < 12; ++i) {
    CEPROPVAL v[2] = {I4(1, i), {}};
    v[1].propid = Pid(2, CEVT_BLOB);
    v[1].val.blob.dwCount = static_cast<DWORD>(data.size());
    v[1].val.blob.lpb = data.data();
    written.push_back(UdaWriteRecordProps(h, 0, 2, v));
  }
  std::vector<CEOID> walk;
  for (CEOID oid = UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 0, nullptr); oid;
       oid = UdaSeekDatabase(h, CEDB_SEEK_CURRENT, 1, 0, nullptr))
    walk.push_back(oid);
  EXPECT_EQ(walk, written);
  UdaCloseHandle(h);
  UdaCloseHandle(session);
  UdaUnmount(&guid);
  std::filesystem::remove_all(dir);
}

// A store of waypoints (Name, Lat with an index) in a fresh folder, and
// the work of one query-language range scan over it.
struct WaypointStore {
  std::filesystem::path dir;
  ovnCUDSObjectPtr<ovnCUDSStore> store;

  explicit WaypointStore(const std::filesystem::path& folder) : dir(folder) {
    lw::Layout l;
    l.name = u"Scan";
    l.tables = {{kWaypoint,
                 u"Waypoint",
                 {{u"Name", 1, 0, 31}, {u"Lat", 2, 0, 5}},
                 {{{2}, u"IX_Waypoint_Lat", 0, 1}},
                 0,
                 0,
                 u"",
                 u""}};
    const std::vector<uint8_t> bytes = lw::Write(l);
    std::ofstream(dir / "scan.lay", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const std::u16string base = ce::from_utf8(dir.string()) + u"/";
    const std::u16string volume = base + u"scan.vol", layout = base + u"scan.lay";
    ovnCUDSInit p;
    p.m_strVolumeFile = volume.c_str();
    p.m_strLayoutFile = layout.c_str();
    ovnCUDSStore* raw = nullptr;
    EXPECT_EQ(UDSOpen(&p, &raw), 0);
    store.Attach(raw);
  }
  ~WaypointStore() {
    if (store) store->Close();
    store.Release();
    std::filesystem::remove_all(dir);
  }
  // Waypoints with Lat = i * 0.01 for i in [from, to).
  void Add(int from, int to) {
    ovnCUDSLocalTrans trans(store->GetContext(), true);
    for (int i = from; i < to; ++i) {
      ovnCUDSObject* made = nullptr;
      ASSERT_EQ(store->GetContext()->InternalCreateObject(kWaypoint, &made), 0);
      ovnCUDSRecordPtr r;
      r.Attach(static_cast<ovnCUDSRecord*>(made));
      ASSERT_TRUE(r->SetField(1, VText(u"WP")));
      ASSERT_TRUE(r->SetField(2, VDouble(i * 0.01)));
      ASSERT_EQ(r->Write(), 0);
    }
    ASSERT_EQ(trans.End(true), 0);
  }
  // The statement steps of one scan; the rows it yields in `rows`.
  uint64_t Scan(const char16_t* text, int* rows) {
    ovnCUDSObjectPtr<ovnCOQLQuery> q(ovnCOQLQuery::Create());
    q->SetQueryText(text);
    ovnCUDSObjectPtr<ovnCUDSRowset> rs;
    const uint64_t before = lodeaccess::EmuStatementSteps();
    EXPECT_EQ(store->GetContext()->OpenRowset(kWaypoint, q, rs.Receive()), 0);
    *rows = 0;
    if (rs)
      for (int32_t st = rs->MoveFirst(); st == 0; st = rs->MoveNext()) ++*rows;
    return lodeaccess::EmuStatementSteps() - before;
  }
};

// Found 2026-12: every step of an index walk ran a query that SQLite could
// only answer by sorting or scanning all entries past the step's start, so
// a range scan of k rows in a table of n rows cost k x n.
TEST(RangeScan, WorkPerRowDoesNotGrowWithTheTable) {
  WaypointStore s(TestFolder("rangescan_"));
  ASSERT_TRUE(s.store);
  // Lat 1.00 .. 2.99 lies inside the range: 200 rows.
  const char16_t* range = u"Lat > 0.995 && Lat < 2.995";
  s.Add(0, 500);
  int rows = 0;
  const uint64_t small = s.Scan(range, &rows);
  EXPECT_EQ(rows, 200);
  s.Add(500, 2000);  // three times as many rows again, all above the range
  const uint64_t large = s.Scan(range, &rows);
  EXPECT_EQ(rows, 200);
  EXPECT_GT(small, 0u);
  EXPECT_LT(large, small + small / 2)
      << "steps for 200 rows: " << small << " in 500, " << large << " in 2000";
}

// The storage reads a walk ahead in batches; told the range's stop, it
// reads hardly a row past it, and a later scan on the same cached cursor
// without a stop still meets every row.
TEST(RangeScan, ReadsHardlyPastItsStop) {
  WaypointStore s(TestFolder("rangestop_"));
  ASSERT_TRUE(s.store);
  const char16_t* range = u"Lat > 0.995 && Lat < 2.995";
  s.Add(0, 300);  // nothing above the range
  int rows = 0;
  const uint64_t alone = s.Scan(range, &rows);
  EXPECT_EQ(rows, 200);
  s.Add(300, 2000);
  const uint64_t above = s.Scan(range, &rows);
  EXPECT_EQ(rows, 200);
  EXPECT_LT(above, alone + alone / 50)
      << "steps for 200 rows: " << alone << " alone, " << above << " with rows above";
  s.Scan(u"Lat > 0.995", &rows);
  EXPECT_EQ(rows, 1900);
  s.Scan(u"Lat < 2.995 && Lat > 0.995", &rows);
  EXPECT_EQ(rows, 200);
}

// A walk takes its rows from the storage in batches: a change made while
// it goes (through another record, at its eleventh row) is met as it is by a
// walk of single steps, whether it touches the current record, one the
// batch holds already, or one beyond; so is a change between a step and
// the read of its record.
TEST(BatchedWalk, ChangesWhileAWalkGoesAreMet) {
  WaypointStore s(TestFolder("batchwalk_"));
  ASSERT_TRUE(s.store);
  s.Add(0, 300);
  ovnCUDSContext* context = s.store->GetContext();
  std::vector<int32_t> oids;
  auto other = [&](size_t i) {
    ovnCUDSRecordPtr r;
    EXPECT_EQ(context->GetObjectListEntry(oids[i], kWaypoint, r.Receive()), 0);
    return r;
  };
  auto rename = [&](size_t i, const char16_t* name) {
    ovnCUDSRecordPtr r = other(i);
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->SetField(1, VText(name)));
    ASSERT_EQ(r->Write(), 0);
  };
  struct Case {
    const char* legend;
    std::function<void()> change;
    // What the walk meets: Lat * 100 of each row, -1 for a row named "X".
    std::function<void(std::vector<int>&)> expect;
  };
  const Case cases[] = {
      {"nothing", [] {}, [](std::vector<int>&) {}},
      {"the current record deleted",
       [&] {
         ovnCUDSRecordPtr r = other(10);
         ASSERT_TRUE(r);
         ASSERT_EQ(r->Delete(), 0);
       },
       [](std::vector<int>&) {}},
      {"the next record renamed", [&] { rename(11, u"X"); },
       [](std::vector<int>& m) { m[11] = -1; }},
      {"a record far ahead renamed", [&] { rename(250, u"X"); },
       [](std::vector<int>& m) { m[250] = -1; }},
      {"a record ahead deleted",
       [&] {
         ovnCUDSRecordPtr r = other(12);
         ASSERT_TRUE(r);
         ASSERT_EQ(r->Delete(), 0);
       },
       [](std::vector<int>& m) { m.erase(m.begin() + 12); }},
      {"a record added", [&] { s.Add(400, 401); }, [](std::vector<int>& m) { m.push_back(400); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Each case starts from the 300 rows as written.
    {
      ovnCUDSObjectPtr<ovnCUDSRowset> rows;
      ASSERT_EQ(context->OpenRowset(kWaypoint, nullptr, rows.Receive()), 0);
      ASSERT_EQ(rows->RemoveAll(), 0);
    }
    s.Add(0, 300);
    std::vector<int> expected;
    for (int i = 0; i < 300; ++i) expected.push_back(i);
    c.expect(expected);
    // The records' ids first (by a walk that changes nothing), then the
    // walk that meets the change.
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 0) oids.clear();
      std::vector<int> met;
      ovnCUDSObjectPtr<ovnCUDSRowset> rows;
      ASSERT_EQ(context->OpenRowset(kWaypoint, nullptr, rows.Receive()), 0);
      for (int32_t st = rows->MoveFirst(); st == 0; st = rows->MoveNext()) {
        ovnCUDSRecordPtr r;
        ASSERT_EQ(rows->GetRecord(r.Receive()), 0);
        if (pass == 0) {
          oids.push_back(r->GetOID());
          continue;
        }
        const char16_t* name = r->GetField(1)->GetText();
        met.push_back(
            name && std::u16string(name) == u"X"
                ? -1
                : static_cast<int>(std::lround(r->GetField(2)->VariantGetAs<double>() * 100)));
        if (met.size() == 11) c.change();
      }
      if (pass == 1) {
        EXPECT_EQ(met, expected);
      }
    }
  }

  // A change between a step and the read of the record it reached.
  ovnCUDSObjectPtr<ovnCUDSRowset> rows;
  ASSERT_EQ(context->OpenRowset(kWaypoint, nullptr, rows.Receive()), 0);
  ASSERT_EQ(rows->MoveFirst(), 0);
  for (int i = 0; i < 21; ++i) ASSERT_EQ(rows->MoveNext(), 0);
  rename(21, u"Z");
  ovnCUDSRecordPtr r;
  ASSERT_EQ(rows->GetRecord(r.Receive()), 0);
  EXPECT_EQ(r->GetOID(), oids[21]);
  EXPECT_EQ(std::u16string(r->GetField(1)->GetText()), u"Z");
  // The walk goes on from there.
  ASSERT_EQ(rows->MoveNext(), 0);
  ASSERT_EQ(rows->GetRecord(r.Receive()), 0);
  EXPECT_EQ(r->GetOID(), oids[22]);
}

// Records a caller keeps while the walk goes on keep their values: the
// rows let go of go back to the storage a batch at a time, never one a
// caller still holds, also past the rowset's end and when a walk is left
// half-way; a walk after all that meets every row as written.
TEST(BatchedWalk, RecordsKeptWhileTheWalkGoesOnKeepTheirValues) {
  WaypointStore s(TestFolder("keptwalk_"));
  ASSERT_TRUE(s.store);
  s.Add(0, 300);
  ovnCUDSContext* context = s.store->GetContext();
  auto lat = [](const ovnCUDSRecordPtr& r) {
    return static_cast<int>(std::lround(r->GetField(2)->VariantGetAs<double>() * 100));
  };
  auto walk = [&](int stopAfter, std::vector<std::pair<int, ovnCUDSRecordPtr>>* kept) {
    std::vector<int> met;
    ovnCUDSObjectPtr<ovnCUDSRowset> rows;
    EXPECT_EQ(context->OpenRowset(kWaypoint, nullptr, rows.Receive()), 0);
    if (!rows) return met;
    for (int32_t st = rows->MoveFirst(); st == 0; st = rows->MoveNext()) {
      ovnCUDSRecordPtr r;
      EXPECT_EQ(rows->GetRecord(r.Receive()), 0);
      if (!r) break;
      met.push_back(lat(r));
      if (kept && met.size() % 7 == 1) kept->emplace_back(met.back(), r);
      if (static_cast<int>(met.size()) == stopAfter) break;
    }
    return met;
  };
  std::vector<int> all;
  for (int i = 0; i < 300; ++i) all.push_back(i);
  std::vector<std::pair<int, ovnCUDSRecordPtr>> kept;
  EXPECT_EQ(walk(-1, &kept), all);
  // Left half-way, in the middle of a batch.
  EXPECT_EQ(walk(150, nullptr).size(), 150u);
  EXPECT_EQ(walk(-1, nullptr), all);
  ASSERT_EQ(kept.size(), 43u);
  for (const auto& [expected, r] : kept) {
    EXPECT_EQ(lat(r), expected);
    EXPECT_EQ(std::u16string(r->GetField(1)->GetText()), u"WP");
    EXPECT_EQ(r->GetRefCount(), 1u) << "only the caller holds a record past its walk";
  }
}

// A walk tells how many rows it holds read ahead: they count down step by
// step to the end of what the storage handed over, the step after that
// takes a new batch, and a change made anywhere in the process meanwhile
// leaves none to rely on (the walk still meets every row).
TEST(BatchedWalk, RowsHeldAheadCountDownToTheBatchEndAndGoWithAChange) {
  WaypointStore s(TestFolder("heldahead_"));
  ASSERT_TRUE(s.store);
  s.Add(0, 300);
  ovnCUDSContext* context = s.store->GetContext();
  ovnCUDSObjectPtr<ovnCUDSRowset> rows;
  ASSERT_EQ(context->OpenRowset(kWaypoint, nullptr, rows.Receive()), 0);
  int met = 0, batchEnds = 0;
  uint32_t before = 0;
  bool changed = false;
  for (int32_t st = rows->MoveFirst(); st == 0; st = rows->MoveNext()) {
    ++met;
    const uint32_t held = rows->GetRowsHeldAhead();
    if (before > 0) {
      EXPECT_EQ(held, before - 1) << "at row " << met;
    } else if (met > 1 && held > 0) {
      ++batchEnds;
    }
    before = held;
    if (!changed && batchEnds == 2 && held > 1) {
      // Any write of the process, here to a record the walk met already.
      ovnCUDSRecordPtr r;
      ASSERT_EQ(rows->GetRecord(r.Receive()), 0);
      ASSERT_TRUE(r->SetField(1, VText(u"X")));
      ASSERT_EQ(r->Write(), 0);
      EXPECT_EQ(rows->GetRowsHeldAhead(), 0u);
      changed = true;
      before = 0;
    }
  }
  EXPECT_TRUE(changed);
  EXPECT_GE(batchEnds, 2);
  EXPECT_EQ(met, 300);
  EXPECT_EQ(rows->GetRowsHeldAhead(), 0u);
}

}  // namespace

// Rows read ahead stand on their own store's changes: a write to another
// store (a copy writes its target as it reads its source) leaves the walk
// its batch, a write to its own store leaves it none; either way the walk
// meets every row as it now is.
TEST(BatchedWalk, RowsHeldAheadOutliveWritesToAnotherStoreOnly) {
  WaypointStore s(TestFolder("heldown_"));
  WaypointStore elsewhere(TestFolder("heldother_"));
  ASSERT_TRUE(s.store && elsewhere.store);
  ovnCUDSContext* context = s.store->GetContext();
  std::vector<int32_t> oids;
  auto rename = [&](size_t i, const char16_t* name) {
    ovnCUDSRecordPtr r;
    ASSERT_EQ(context->GetObjectListEntry(oids[i], kWaypoint, r.Receive()), 0);
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->SetField(1, VText(name)));
    ASSERT_EQ(r->Write(), 0);
  };
  struct Case {
    const char* legend;
    bool keeps;
    std::function<void(size_t at)> change;
  };
  const Case cases[] = {
      {"a write to another store", true, [&](size_t) { elsewhere.Add(0, 3); }},
      {"another store's transaction rolled back", true,
       [&](size_t) {
         ovnCUDSLocalTrans trans(elsewhere.store->GetContext(), true);
         ovnCUDSObjectPtr<ovnCUDSRowset> rows;
         ASSERT_EQ(elsewhere.store->GetContext()->OpenRowset(kWaypoint, nullptr, rows.Receive()),
                   0);
         ASSERT_EQ(rows->RemoveAll(), 0);
         ASSERT_EQ(trans.End(false), 0);
       }},
      {"a write to its own store, to the next row", false,
       [&](size_t at) { rename(at + 1, u"X"); }},
  };
  s.Add(0, 300);
  {
    ovnCUDSObjectPtr<ovnCUDSRowset> rows;
    ASSERT_EQ(context->OpenRowset(kWaypoint, nullptr, rows.Receive()), 0);
    for (int32_t st = rows->MoveFirst(); st == 0; st = rows->MoveNext()) {
      ovnCUDSRecordPtr r;
      ASSERT_EQ(rows->GetRecord(r.Receive()), 0);
      oids.push_back(r->GetOID());
    }
  }
  ASSERT_EQ(oids.size(), 300u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::vector<int> expected, met;
    for (int i = 0; i < 300; ++i) expected.push_back(i);
    ovnCUDSObjectPtr<ovnCUDSRowset> rows;
    ASSERT_EQ(context->OpenRowset(kWaypoint, nullptr, rows.Receive()), 0);
    int batchEnds = 0;
    uint32_t before = 0;
    bool changed = false;
    for (int32_t st = rows->MoveFirst(); st == 0; st = rows->MoveNext()) {
      ovnCUDSRecordPtr r;
      ASSERT_EQ(rows->GetRecord(r.Receive()), 0);
      const char16_t* name = r->GetField(1)->GetText();
      met.push_back(
          name && std::u16string(name) == u"X"
              ? -1
              : static_cast<int>(std::lround(r->GetField(2)->VariantGetAs<double>() * 100)));
      // Counting down to the batch's end, also past a change that keeps it.
      const uint32_t held = rows->GetRowsHeldAhead();
      if (before > 0)
        EXPECT_EQ(held, before - 1) << "at row " << met.size();
      else if (met.size() > 1 && held > 0)
        ++batchEnds;
      before = held;
      if (!changed && batchEnds == 2 && held > 2) {
        const size_t at = met.size() - 1;
        c.change(at);
        if (!c.keeps) expected[at + 1] = -1;
        before = rows->GetRowsHeldAhead();
        EXPECT_EQ(before, c.keeps ? held : 0u);
        changed = true;
      }
    }
    EXPECT_TRUE(changed);
    EXPECT_EQ(met, expected);
  }
}
