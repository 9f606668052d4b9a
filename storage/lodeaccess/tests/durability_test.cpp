// What a killed writer or a damaged volume leaves behind, and what the
// emulation makes of it: catalogue entries whose tables SQLite rolled back,
// commits of volumes still in memory, flushes, and values of another kind
// than the catalogue gives their column. Each state is built directly with
// SQLite, as a crash or a foreign writer would leave it.
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <set>

#include <ce/debug.h>
#include <ce/files.h>

#include "uda_test_util.h"

namespace {

using namespace udatest;

class DurabilityTest : public VolumeTest {
 protected:
  int64_t RawCount(const std::string& file, const std::string& table) {
    sqlite3* db = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(Host(file).c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
    sqlite3_stmt* st = nullptr;
    int64_t n = -1;
    std::string sql = "SELECT count(*) FROM \"" + table + "\"";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
  }
  // Whether the catalogue file names a database (names are UTF-16LE there).
  bool MetaNames(const std::string& file, const std::string& name) {
    std::ifstream in(Host(file + ".meta"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string wide;
    for (char c : name) wide += std::string{c, '\0'};
    return bytes.find(wide) != std::string::npos;
  }
  HANDLE OpenDb(CEGUID& g, HANDLE session, CEOID oid) {
    return Keep(UdaOpenDatabase(session, &g, &oid, nullptr, nullptr, 0, nullptr));
  }
  // Opened and placed on its first record, for a read.
  HANDLE OpenAtFirst(CEGUID& g, HANDLE session, CEOID oid) {
    HANDLE h = OpenDb(g, session, oid);
    EXPECT_NE(0u, UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 0, nullptr)) << GetLastError();
    return h;
  }
  CEOID PutI4(HANDLE h, int32_t v) {
    CEPROPVAL p = I4(1, v);
    return UdaWriteRecordProps(h, 0, 1, &p);
  }
};

// Found by killing a writer inside a transaction after UdaCreateDatabase:
// the catalogue listed the new database, SQLite rolled its table back, and
// every later mount failed with -10101, taking every record out of reach.
TEST_F(DurabilityTest, ACatalogueEntryWithoutItsTableIsDroppedAtMount) {
  CEGUID g = Mount("v.vol");
  CEOID keep = CreateDb(&g, u"Keep", {{u"A", CEVT_I4}});
  ASSERT_NE(0u, CreateDb(&g, u"Ghost", {{u"A", CEVT_I4}}, {{1}}));
  HANDLE s = Keep(UdaCreateSession(&g));
  ASSERT_NE(0u, PutI4(OpenDb(g, s, keep), 7));
  UdaCloseHandle(s);
  CloseAll();
  Unmount(g);
  ASSERT_TRUE(MetaNames("v.vol", "Ghost"));
  RawSql("v.vol", "DROP TABLE \"Ghost\"");

  ce::DebugCapture port;
  g = Mount("v.vol", kOpenExisting);
  EXPECT_NE(port.text().find(u"'Ghost'"), std::u16string::npos) << "the drop is reported";
  EXPECT_FALSE(MetaNames("v.vol", "Ghost")) << "the catalogue follows the schema again";
  s = Keep(UdaCreateSession(&g));
  Record r(g, OpenAtFirst(g, s, keep));
  ASSERT_NE(0u, r.oid) << "committed records of the volume are still there";
  EXPECT_EQ(7, r.Get(1)->val.lVal);
  EXPECT_NE(0u, CreateDb(&g, u"Ghost", {{u"A", CEVT_I4}})) << "the name is free again";
}

TEST_F(DurabilityTest, ASortOrderWithoutItsIndexIsDroppedAtMount) {
  CEGUID g = Mount("v.vol");
  CEOID db = CreateDb(&g, u"T", {{u"A", CEVT_I4}}, {{1}});
  HANDLE s = Keep(UdaCreateSession(&g));
  ASSERT_NE(0u, PutI4(OpenDb(g, s, db), 3));
  CloseAll();
  Unmount(g);
  RawSql("v.vol", "DROP INDEX \"IX_T0\"");
  g = Mount("v.vol", kOpenExisting);
  s = Keep(UdaCreateSession(&g));
  Record r(g, OpenAtFirst(g, s, db));
  ASSERT_NE(0u, r.oid);
  EXPECT_EQ(3, r.Get(1)->val.lVal);
}

TEST_F(DurabilityTest, CatalogueChangesOfATransactionReachTheFileAtItsCommitOnly) {
  CEGUID g = Mount("v.vol");
  CEOID keep = CreateDb(&g, u"Keep", {{u"A", CEVT_I4}});
  HANDLE s = Keep(UdaCreateSession(&g));
  ASSERT_NE(0u, PutI4(OpenDb(g, s, keep), 1));  // the volume is on disk now

  ASSERT_TRUE(UdaBeginTransaction(s, 1));
  ASSERT_NE(0u, CreateDb(&g, u"Later", {{u"A", CEVT_I4}}));
  EXPECT_FALSE(MetaNames("v.vol", "Later")) << "a crash now must not leave it listed";
  ASSERT_TRUE(UdaEndTransaction(s, FALSE));
  EXPECT_FALSE(MetaNames("v.vol", "Later"));

  ASSERT_TRUE(UdaBeginTransaction(s, 1));
  ASSERT_NE(0u, CreateDb(&g, u"Later", {{u"A", CEVT_I4}}));
  ASSERT_TRUE(UdaEndTransaction(s, TRUE));
  EXPECT_TRUE(MetaNames("v.vol", "Later"));
  EXPECT_EQ(0u, CreateDb(&g, u"Later", {{u"A", CEVT_I4}})) << "committed: the name is taken";
}

// Found by killing a writer after UdaEndTransaction(TRUE) returned: a new
// volume stayed in memory over any number of commits and the kill lost
// every one of them.
TEST_F(DurabilityTest, ACommitOnANewVolumeWritesItOut) {
  CEGUID g = Mount("new.vol");
  CEOID db = CreateDb(&g, u"T", {{u"A", CEVT_I4}});
  HANDLE s = Keep(UdaCreateSession(&g));
  HANDLE h = OpenDb(g, s, db);
  ASSERT_TRUE(UdaBeginTransaction(s, 1));
  ASSERT_NE(0u, PutI4(h, 1));
  ASSERT_NE(0u, PutI4(h, 2));
  EXPECT_EQ(0, RawCount("new.vol", "T")) << "nothing of an open transaction is in the file";
  ASSERT_TRUE(UdaEndTransaction(s, TRUE));
  ASSERT_TRUE(std::filesystem::exists(Host("new.vol")));
  EXPECT_TRUE(MetaNames("new.vol", "T"));
  EXPECT_EQ(2, RawCount("new.vol", "T")) << "what was committed is in the file";
  // The volume goes on working on its file.
  ASSERT_NE(0u, PutI4(h, 3));
  EXPECT_EQ(3, RawCount("new.vol", "T"));
}

// UdaFlush answered TRUE and wrote nothing.
TEST_F(DurabilityTest, FlushWritesANewVolumeAndItsCatalogueOut) {
  CEGUID g = Mount("new.vol");
  EXPECT_FALSE(std::filesystem::exists(Host("new.vol")));
  ASSERT_TRUE(UdaFlush(&g)) << GetLastError();
  EXPECT_TRUE(std::filesystem::exists(Host("new.vol")));
  // A create writes the catalogue as a flush would.
  ASSERT_NE(0u, CreateDb(&g, u"T", {{u"A", CEVT_I4}}));
  EXPECT_TRUE(MetaNames("new.vol", "T"));
  CEGUID unknown{};
  unknown.Data1 = 12345;
  EXPECT_FALSE(UdaFlush(&unknown));
}

// A BLOB where the catalogue says text was handed out as a text pointer
// holding the blob's byte count: a copy then read from address 1.
TEST_F(DurabilityTest, ValuesOfAnotherKindThanTheirColumnAreConvertedOrRefused) {
  CEGUID g = Mount("v.vol");
  CEOID db = CreateDb(&g, u"Mixed", {{u"T", CEVT_LPWSTR}, {u"N", CEVT_I4}, {u"B", CEVT_BLOB}});
  HANDLE s = Keep(UdaCreateSession(&g));
  std::vector<BYTE> bytes{1, 2, 3};
  CEPROPVAL row[3] = {Str(1, u"x"), I4(2, 5), Blob(3, CEVT_BLOB, bytes)};
  ASSERT_NE(0u, UdaWriteRecordProps(OpenDb(g, s, db), 0, 3, row));
  CloseAll();
  Unmount(g);

  struct Case {
    const char* legend;
    const char* set;
    bool readable;
    int32_t number;  // column N when readable
  } cases[] = {
      {"a real in an integer column converts by value", "\"N\" = 7.9", true, 7},
      {"text in a blob column reads as its bytes", "\"B\" = 'ab'", true, 5},
      {"a blob in a text column is refused", "\"T\" = X'0102'", false, 0},
      {"text in an integer column is refused", "\"N\" = 'seven'", false, 0},
      {"a blob in an integer column is refused", "\"N\" = X'01'", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    RawSql("v.vol", std::string("UPDATE \"Mixed\" SET \"T\" = 'x', \"N\" = 5, \"B\" = X'010203'"));
    RawSql("v.vol", std::string("UPDATE \"Mixed\" SET ") + c.set);
    CEGUID m = Mount("v.vol", kOpenExisting);
    HANDLE ms = Keep(UdaCreateSession(&m));
    {
      Record r(m, OpenAtFirst(m, ms, db));
      if (c.readable) {
        ASSERT_NE(0u, r.oid) << GetLastError();
        EXPECT_EQ(u"x", r.Text(1));
        EXPECT_EQ(c.number, r.Get(2)->val.lVal);
      } else {
        EXPECT_EQ(0u, r.oid);
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), GetLastError());
      }
    }
    CloseAll();
    Unmount(m);
  }
}

// Found by a test run in one process: database ids came from a process-wide
// count and a record id holds (id - 1) << 22, so after about 512 databases
// record ids passed bit 31 and a freshly written row could not be read.
TEST_F(DurabilityTest, DatabaseIdsStayWithinWhatARecordIdCanHold) {
  CEGUID g = Mount("ids.vol");
  // In one transaction: on the disk each create and drop would be a commit.
  HANDLE t = Keep(UdaCreateSession(&g));
  ASSERT_TRUE(UdaBeginTransaction(t, 1));
  for (int i = 0; i < 1100; ++i) {
    CEOID oid = CreateDb(&g, u"T", {{u"A", CEVT_I4}});
    ASSERT_NE(0u, oid) << i;
    ASSERT_LE(oid, 1024u);
    ASSERT_TRUE(UdaDeleteDatabase(&g, oid));
  }
  ASSERT_TRUE(UdaEndTransaction(t, TRUE));
  CEOID db = CreateDb(&g, u"Last", {{u"A", CEVT_I4}});
  HANDLE s = Keep(UdaCreateSession(&g));
  HANDLE h = OpenDb(g, s, db);
  CEOID rec = PutI4(h, 42);
  ASSERT_NE(0u, rec);
  ASSERT_EQ(rec, UdaSeekDatabase(h, CEDB_SEEK_CEOID, rec, 0, nullptr)) << GetLastError();
  Record r(g, h);
  ASSERT_EQ(rec, r.oid);
  EXPECT_EQ(42, r.Get(1)->val.lVal);
}

}  // namespace

namespace {

// The platform's failing-write seam reaches the volume's own files: a
// commit whose n-th file write fails (and every one after it) is refused
// and leaves none of its records, and the volume mounts again with every
// record committed before.
TEST_F(DurabilityTest, ACommitWhoseFileWritesFailLeavesNoneOfItsRecords) {
  CEGUID g = Mount("w.vol");
  const CEOID db = CreateDb(&g, u"T", {{u"A", CEVT_I4}});
  Unmount(g);
  std::set<int32_t> committed;
  for (uint32_t n = 1; n <= 8; ++n) {
    SCOPED_TRACE("failing from write " + std::to_string(n));
    g = Mount("w.vol", kOpenExisting);
    HANDLE s = Keep(UdaCreateSession(&g));
    HANDLE h = OpenDb(g, s, db);
    ASSERT_TRUE(UdaBeginTransaction(s, 1));
    ce::fail_file_writes_from(n);
    bool wrote = true;
    for (int32_t k = 0; k < 3; ++k) wrote = PutI4(h, static_cast<int32_t>(n * 10 + k)) && wrote;
    const bool ok = wrote && UdaEndTransaction(s, TRUE);
    if (!ok) UdaEndTransaction(s, FALSE);
    ce::fail_file_writes_from(0);
    if (ok)
      for (int32_t k = 0; k < 3; ++k) committed.insert(static_cast<int32_t>(n * 10 + k));
    for (HANDLE x : {h, s}) Close(x);
    Unmount(g);

    g = Mount("w.vol", kOpenExisting);
    s = Keep(UdaCreateSession(&g));
    h = OpenDb(g, s, db);
    std::set<int32_t> present;
    if (UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 0, nullptr) != 0) {
      for (int i = 0; i < 1000; ++i) {
        Record r(g, h);
        if (r.oid == 0) break;
        if (const CEPROPVAL* p = r.Get(1)) present.insert(p->val.lVal);
        if (UdaSeekDatabase(h, CEDB_SEEK_CURRENT, 1, 0, nullptr) == 0) break;
      }
    }
    EXPECT_EQ(present, committed);
    for (HANDLE x : {h, s}) Close(x);
    Unmount(g);
  }
  EXPECT_LT(committed.size(), 24u) << "some commit met a failing write";
}

}  // namespace
