// Store open and close over a real volume and a layout file written by the
// test: layout version, cached layouts, clones, transactions, notification
// sinks, the sync log, system variables, layout queries and the object-root
// sweep.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ce/utf.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <fstream>
#include <string>
#include <vector>

#include "layoututil.h"
#include "ovnedbprovider.h"
#include "ovnudsstatus.h"
#include "ovnudsstore.h"

namespace {

// Checks a store from the outside: a test opens one over a volume in a folder of its own, changes
// it through one call and reads the effect back through another, such as a row count, a system
// variable or a second store. The fixture writes the layout file first, since opening reads it,
// and keeps the stores in one list so that they are closed before the folder is deleted. Records
// are made and counted through the store's context, so the same helpers serve masters, clones and
// system tables. Clones share the volume with their master, which is what the locking and
// visibility tests rest on.
constexpr int32_t kPlace = 1001;

// Place: Name (quick-spell text, indexed), Code (32-bit), Photo (blob).
lw::Layout PlaceLayout(const std::u16string& name = u"Places") {
  lw::Layout l;
  l.version = 17;
  l.name = name;
  // The second item of a field is the ordinal that SetField and GetFieldVarType take: 1 for Name,
  // 2 for Code, 3 for Photo. The index names its key field by that same ordinal, so renumbering a
  // field means changing the index and the tests too.
  l.tables = {{kPlace,
               u"Place",
               {{u"Name", 1, 2, 31}, {u"Code", 2, 0, 3}, {u"Photo", 3, 0, 65}},
               {{{1}, u"IX_Place_Name", 0, 1}},
               0,
               0,
               u"",
               u""}};
  return l;
}

class StoreTest : public ::testing::Test {
 protected:
  // The folder name joins suite, test and process id, so test programs running side by side do not
  // share a volume. Removing the folder first clears what an aborted run with the same id may have
  // left, which would otherwise make a "new" store an old one.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           (std::string("store_") + info->test_suite_name() + "_" + info->name() + "_" +
            std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    WriteLayout(lw::Write(PlaceLayout()));
  }
  // Close also runs here on stores that a test has already closed or never opened, so it has to
  // accept both. The references go before the folder does, so that no store outlives its files.
  void TearDown() override {
    for (auto& s : stores_)
      if (s) s->Close();
    stores_.clear();
    std::filesystem::remove_all(dir_);
  }
  // The stream is closed when the function returns, so the bytes are on file before a later Open
  // reads them. An empty vector gives a file of length zero, which the failure test uses.
  void WriteLayout(const std::vector<uint8_t>& bytes, const char* file = "places.lay") {
    std::ofstream out(dir_ / file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  // The two paths are kept in members because the init is filled from their c_str() pointers, and
  // locals would be gone on return. The next call overwrites both members, so use one result
  // before asking for another.
  ovnCUDSInit Params(const char16_t* layoutFile = u"places.lay") {
    ovnCUDSInit p;
    // The storage layer reads the layout by host path: an empty folder and
    // full names.
    const std::u16string base = ce::from_utf8(dir_.string()) + u"/";
    volume_ = base + u"store.vol";
    layout_ = base + layoutFile;
    p.m_strVolumeFile = volume_.c_str();
    p.m_strLayoutFile = layout_.c_str();
    return p;
  }
  // The pointer returned is borrowed: stores_ holds the reference until TearDown. It stays good
  // when the vector grows, because only the smart pointers move and not the stores.
  ovnCUDSStore* NewStore() {
    stores_.emplace_back(new ovnCUDSStore());
    return stores_.back().get();
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failed
  // open the caller still gets the store, unopened. Repeated calls in one test open the same
  // volume again.
  ovnCUDSStore* OpenStore() {
    ovnCUDSStore* s = NewStore();
    EXPECT_EQ(s->Open(Params()), 0);
    return s;
  }
  // Creates a record through the store's context, sets Name and Code and writes it; Photo stays
  // unset. Without a status pointer the write must succeed. With one, the result is handed to the
  // caller unchecked, for tests where a refusal is the expected answer.
  ovnCUDSRecordPtr WritePlace(ovnCUDSStore* s, const char16_t* name, int32_t code,
                              int32_t* status = nullptr) {
    ovnCUDSObject* made = nullptr;
    EXPECT_EQ(s->GetContext()->InternalCreateObject(kPlace, &made), 0);
    ovnCUDSRecordPtr r;
    // Attach takes over the pointer that creation handed out, so the smart pointer releases the
    // record once the last user lets go.
    r.Attach(static_cast<ovnCUDSRecord*>(made));
    ovnCStdVariant v;
    v.VariantSetString(name, true);
    EXPECT_TRUE(r->SetField(1, v));
    v.VariantSetInt32(code);
    EXPECT_TRUE(r->SetField(2, v));
    const int32_t st = r->Write();
    if (status)
      *status = st;
    else
      EXPECT_EQ(st, 0);
    return r;
  }
  // Walks the table without a query, so the count covers all its rows. An empty table gives 0, as
  // MoveFirst then returns a nonzero status and the loop body never runs. System tables are
  // counted the same way.
  int32_t CountRows(ovnCUDSStore* s, int32_t tableId) {
    ovnCUDSObjectPtr<ovnCUDSRowset> rs;
    EXPECT_EQ(s->GetContext()->OpenRowset(tableId, nullptr, rs.Receive()), 0);
    int32_t n = 0;
    for (int32_t st = rs->MoveFirst(); st == 0; st = rs->MoveNext()) ++n;
    return n;
  }

  std::filesystem::path dir_;
  std::u16string volume_;
  std::u16string layout_;
  // Clones made by a test are pushed here as well, so that TearDown closes them even when an
  // ASSERT ends the test early.
  std::vector<ovnCUDSObjectPtr<ovnCUDSStore>> stores_;
};

// A null text and an empty one both come out as an empty string, so comparisons here cannot tell
// them apart.
std::u16string Str(const ovnstring_t& s) {
  return s.c_str() ? std::u16string(s.c_str()) : std::u16string();
}

TEST_F(StoreTest, OpenOfNewStoreCreatesTablesAndWritesLayoutVersion) {
  ovnCUDSStore* s = OpenStore();
  EXPECT_TRUE(s->IsOpened());
  EXPECT_FALSE(s->IsRemote());
  // The store path is the path of the layout file, not that of the volume.
  EXPECT_EQ(Str(s->GetStorePath()), ce::from_utf8(dir_.string()) + u"/places.lay");

  ovnCUDSObjectPtr<ovnCDbLayout> layout;
  ASSERT_TRUE(s->QueryDbLayout(layout.Receive()));
  ovnstring_t expected;
  // The expected text is taken from the layout object, so the check holds whatever form the
  // version text has.
  layout->GetVersionText(expected);
  ovnstring_t stored;
  EXPECT_EQ(s->GetSystemVariable(u"@@LayoutVersion", stored), 0);
  EXPECT_EQ(Str(stored), Str(expected));
  EXPECT_FALSE(Str(stored).empty());

  ovnCUDSObjectPtr<ovnCUDSDatabase> db;
  ASSERT_TRUE(s->GetContext()->GetDatabase(db.Receive()));
  // The names are looked up in the storage itself and not in the layout. Only Place comes from the
  // test's layout file; the other four tables are added by the store.
  for (const char16_t* name : {u"Root", u"QuickSpell", u"SyncLog", u"SysVars", u"Place"}) {
    SCOPED_TRACE(ce::to_utf8(name));
    CEOID oid = 0;
    EXPECT_EQ(static_cast<ovnCEdbDatabase*>(db.get())->FindDatabaseOid(name, &oid), 0);
  }
  WritePlace(s, u"Harbour Light", 7);
  EXPECT_EQ(CountRows(s, kPlace), 1);
  // A second Open on an open store is no failure: it answers UDS_S_FALSE and leaves the store as
  // it was.
  EXPECT_EQ(s->Open(Params()), UDS_S_FALSE);
  EXPECT_TRUE(s->IsOpened());
}

TEST_F(StoreTest, ReopenKeepsRecordsAndVersionAndSecondStoreReusesCachedLayout) {
  ovnCUDSStore* first = OpenStore();
  WritePlace(first, u"Harbour Light", 7);
  first->Close();
  EXPECT_FALSE(first->IsOpened());

  ovnCUDSStore* again = OpenStore();
  EXPECT_EQ(CountRows(again, kPlace), 1);
  // The layout now sits in the cache under its path: a second store on the
  // same path opens without reading the file.
  std::filesystem::remove(dir_ / "places.lay");
  ovnCUDSStore* second = NewStore();
  // Params sets the same layout path again, which is the key to the cached layout. Only the volume
  // is replaced, so the second store is new while its layout is not.
  ovnCUDSInit p = Params();
  const std::u16string other = ce::from_utf8(dir_.string()) + u"/other.vol";
  p.m_strVolumeFile = other.c_str();
  EXPECT_EQ(second->Open(p), 0);
  ovnCUDSObjectPtr<ovnCDbLayout> a;
  ovnCUDSObjectPtr<ovnCDbLayout> b;
  ASSERT_TRUE(again->QueryDbLayout(a.Receive()));
  ASSERT_TRUE(second->QueryDbLayout(b.Receive()));
  // Comparing pointers proves that one layout object is shared; two equal copies would fail here.
  EXPECT_EQ(a.get(), b.get());
  second->Close();
}

TEST_F(StoreTest, ClosingOneOfTwoStoresOnOneLayoutLeavesTheOtherWorking) {
  ovnCUDSStore* first = OpenStore();
  ovnCUDSStore* second = NewStore();
  ovnCUDSInit p = Params();
  const std::u16string other = ce::from_utf8(dir_.string()) + u"/other.vol";
  p.m_strVolumeFile = other.c_str();
  ASSERT_EQ(second->Open(p), 0);
  WritePlace(second, u"Harbour Light", 7);

  first->Close();
  ovnCUDSObjectPtr<ovnCDbLayout> layout;
  ASSERT_TRUE(second->QueryDbLayout(layout.Receive()));
  // Both stores hold the same layout object. If closing the first one emptied it, the tables would
  // be gone here and the next write through the second store would have no fields to go by.
  EXPECT_FALSE(layout->GetTables().empty());
  WritePlace(second, u"Quay", 8);
  EXPECT_EQ(CountRows(second, kPlace), 2);
  second->Close();
}

TEST_F(StoreTest, ChangedLayoutVersionIsWrittenAgainAndReadOnlyOpenLeavesIt) {
  ovnCUDSStore* s = OpenStore();
  // Plants a text that no layout version gives, so that a later open which rewrites the variable
  // can be told from one which leaves it.
  ASSERT_EQ(s->SetSystemVariable(u"@@LayoutVersion", u"old"), 0);
  s->Close();

  ovnCUDSStore* ro = NewStore();
  ovnCUDSInit p = Params();
  // This flag is what keeps the stored version untouched. The plain open further down finds the
  // same difference between "old" and the layout's version and writes the variable again.
  p.m_dwFlags = UDS_OPEN_NO_STRUCTURE_CHECK;
  ASSERT_EQ(ro->Open(p), 0);
  ovnstring_t v;
  EXPECT_EQ(ro->GetSystemVariable(u"@@LayoutVersion", v), 0);
  EXPECT_EQ(Str(v), u"old");
  ro->Close();

  ovnCUDSStore* rw = OpenStore();
  EXPECT_EQ(rw->GetSystemVariable(u"@@LayoutVersion", v), 0);
  EXPECT_NE(Str(v), u"old");
}

TEST_F(StoreTest, OpenFailuresGiveTheirStatusAndLeaveNothingOpen) {
  WriteLayout({}, "empty.lay");
  WriteLayout({1, 2, 3, 4, 5, 6, 7}, "junk.lay");
  // A missing and an empty file share one status, while seven bytes of junk get as far as the
  // parser and give another. The two connection cases name the good layout file, so their failure
  // can come only from the length of the text.
  struct Case {
    const char* legend;
    const char16_t* layout;
    std::u16string connection1;
    std::u16string connection2;
    int32_t expected;
  } cases[] = {
      {"missing layout file", u"none.lay", u"", u"", UDS_E_LAYOUTNOTFOUND},
      {"empty layout file", u"empty.lay", u"", u"", UDS_E_LAYOUTNOTFOUND},
      {"layout that does not parse", u"junk.lay", u"", u"", UDS_E_LAYOUTFORMAT},
      // Texts longer than the connect call's fields are refused, not cut.
      {"first connection text of 40 characters", u"places.lay", std::u16string(40, u'a'), u"",
       UDS_E_INVALIDARG},
      {"second connection text of 132 characters", u"places.lay", u"", std::u16string(132, u'b'),
       UDS_E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnCUDSStore* s = NewStore();
    ovnCUDSInit p = Params(c.layout);
    // Connecting is asked for only where a case has a connection text, which keeps the layout
    // cases local. The pointers lead into the case table, which outlives the Open call.
    if (!c.connection1.empty() || !c.connection2.empty()) {
      p.m_bConnect = true;
      p.m_strConnection1 = c.connection1.c_str();
      p.m_strConnection2 = c.connection2.c_str();
    }
    EXPECT_EQ(s->Open(p), c.expected);
    EXPECT_FALSE(s->IsOpened());
    EXPECT_FALSE(s->IsRemote());
  }
}

TEST_F(StoreTest, CloneSharesDataButNotTransactionsAndClosingItKeepsMasterLayout) {
  ovnCUDSStore* master = OpenStore();
  ovnCUDSObjectPtr<ovnCUDSStore> clone;
  ASSERT_EQ(master->Clone(clone.Receive()), 0);
  // Adds a second reference, so the clone lives on in stores_ after the local pointer goes.
  stores_.push_back(clone);
  EXPECT_TRUE(clone->IsOpened());
  // Flags and store path are not passed on to a clone, although the master has a path.
  EXPECT_EQ(clone->GetFlags(), 0);
  EXPECT_TRUE(Str(clone->GetStorePath()).empty());

  WritePlace(master, u"Mill", 1);
  EXPECT_EQ(CountRows(clone, kPlace), 1);
  ASSERT_EQ(master->BeginTrans(), 0);
  // The row written through the master is visible in the clone, but transaction state belongs to
  // each store's own context.
  EXPECT_FALSE(clone->IsInTransaction());
  EXPECT_EQ(master->Commit(), 0);

  clone->Close();
  ovnCUDSObjectPtr<ovnCDbLayout> layout;
  ASSERT_TRUE(master->QueryDbLayout(layout.Receive()));
  EXPECT_GT(layout->GetTableCount(), 0);
}

// Two clones on two threads: the second writer waits for the first one's
// commit instead of failing, whether it begins a transaction itself or a
// single write opens one.
TEST_F(StoreTest, ClonesOnTwoThreadsTakeTurnsAtWriting) {
  struct Case {
    const char* legend;
    bool explicitTransaction;
    const char16_t* first;
    const char16_t* second;
  };
  const Case cases[] = {{"transaction begun by the caller", true, u"Mill", u"Ford"},
                        {"transaction of a single write", false, u"Weir", u"Lock"}};
  // Runs on through both cases, so the four records get the codes 1 to 4.
  int32_t code = 0;
  ovnCUDSStore* master = OpenStore();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnCUDSObjectPtr<ovnCUDSStore> clone;
    ASSERT_EQ(master->Clone(clone.Receive()), 0);
    stores_.push_back(clone);
    const int32_t before = CountRows(master, kPlace);

    ASSERT_EQ(master->BeginTrans(), 0);
    WritePlace(master, c.first, ++code);
    // Taken before the thread starts. The lambda captures by reference, so reading code itself
    // over there would race with this thread.
    const int32_t secondCode = ++code;
    auto second = std::async(std::launch::async, [&]() -> int32_t {
      if (!c.explicitTransaction) {
        int32_t status = 0;
        WritePlace(clone, c.second, secondCode, &status);
        return status;
      }
      int32_t status = clone->BeginTrans();
      if (status != 0) return status;
      WritePlace(clone, c.second, secondCode);
      return clone->Commit();
    });
    // The time-out is the wanted result: while the master's transaction is open the second writer
    // must still be waiting. A ready future would mean that it failed or got past the lock.
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_TRUE(master->IsInTransaction());
    ASSERT_EQ(master->Commit(), 0);
    // The long limit only keeps a lost wake-up from passing unnoticed; after the commit the writer
    // should go on at once.
    ASSERT_EQ(second.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(second.get(), 0);
    EXPECT_FALSE(clone->IsInTransaction());
    // Both writers' rows are there: the first case goes from 0 to 2, the second from 2 to 4.
    EXPECT_EQ(CountRows(master, kPlace), before + 2);
    // The volume is free again for the master.
    ASSERT_EQ(master->BeginTrans(), 0);
    EXPECT_EQ(master->Abort(), 0);
  }
}

// The wait is bounded: past it the second writer fails with the storage's
// time-out and the first one's transaction goes on untouched; a close
// gives the volume back as a commit does.
TEST_F(StoreTest, AWriterThatWaitsTooLongFailsAndTheHolderGoesOn) {
  // The write wait is a static setting shared by all databases in the process. The old value is
  // saved before the change below and restored by the destructor, which also runs when an ASSERT
  // leaves the test early.
  struct WaitScope {
    int32_t saved = ovnCEdbDatabase::GetWriteWait();
    ~WaitScope() { ovnCEdbDatabase::SetWriteWait(saved); }
  } scope;
  ovnCEdbDatabase::SetWriteWait(50);
  ovnCUDSStore* master = OpenStore();
  ovnCUDSObjectPtr<ovnCUDSStore> clone;
  ASSERT_EQ(master->Clone(clone.Receive()), 0);
  stores_.push_back(clone);

  ASSERT_EQ(master->BeginTrans(), 0);
  WritePlace(master, u"Held", 1);
  // The clone's failed attempt leaves it without a transaction, so it has nothing to abort, and
  // the master's row can still be committed.
  EXPECT_EQ(clone->BeginTrans(), -1460);
  EXPECT_FALSE(clone->IsInTransaction());
  EXPECT_TRUE(master->IsInTransaction());
  EXPECT_EQ(master->Commit(), 0);
  EXPECT_EQ(CountRows(clone, kPlace), 1);

  // The roles are now swapped: the clone holds the volume and the master times out. The clone then
  // closes without commit or abort, and the master's next attempt must succeed.
  ASSERT_EQ(clone->BeginTrans(), 0);
  EXPECT_EQ(master->BeginTrans(), -1460);
  clone->Close();
  EXPECT_EQ(master->BeginTrans(), 0);
  EXPECT_EQ(master->Commit(), 0);
}

TEST_F(StoreTest, TransactionsBeginCommitAbortAndRefuseNesting) {
  ovnCUDSStore* closed = NewStore();
  EXPECT_EQ(closed->BeginTrans(), UDS_E_INTERNAL);
  EXPECT_EQ(closed->Commit(), UDS_E_INTERNAL);
  EXPECT_FALSE(closed->IsInTransaction());

  ovnCUDSStore* s = OpenStore();
  EXPECT_EQ(s->Commit(), UDS_E_INTERNAL);
  ASSERT_EQ(s->BeginTrans(), 0);
  // A refused nested begin must not disturb the outer transaction, which still takes a write and
  // commits afterwards.
  EXPECT_EQ(s->BeginTrans(), UDS_E_NESTEDTRANS);
  EXPECT_TRUE(s->IsInTransaction());
  WritePlace(s, u"Kept", 1);
  EXPECT_EQ(s->Commit(), 0);
  EXPECT_FALSE(s->IsInTransaction());

  ASSERT_EQ(s->BeginTrans(), 0);
  WritePlace(s, u"Dropped", 2);
  EXPECT_EQ(s->Abort(), 0);
  // Only "Kept" is left, since the abort took back the second write.
  EXPECT_EQ(CountRows(s, kPlace), 1);
  EXPECT_EQ(s->SetBulkMode(kPlace, true), UDS_E_INTERNAL);
}

// Notes each event code in the order of arrival and returns one fixed answer. An answer of 0 lets
// the operation go on, and UDS_S_CANCEL stops it, so the same class serves as listener and as
// veto.
class CountingSink : public ovnCUDSNotificationSink {
 public:
  explicit CountingSink(int32_t answer) : m_answer(answer) {}
  int32_t OnNotify(ovnCUDSEventArgs* args) override {
    codes.push_back(args->GetCode());
    return m_answer;
  }
  std::vector<int32_t> codes;

 private:
  int32_t m_answer;
};

TEST_F(StoreTest, SinksSeeWritesAndDeletesOnceAndCanCancelAWrite) {
  ovnCUDSStore* s = OpenStore();
  ovnCUDSObjectPtr<CountingSink> first(new CountingSink(0));
  ovnCUDSObjectPtr<CountingSink> second(new CountingSink(0));
  s->RegisterNotificationSink(first);
  // Registered twice on purpose: the sink must still see each event once, or the list of two codes
  // below would hold four.
  s->RegisterNotificationSink(first);
  s->RegisterNotificationSink(second);
  ovnCUDSRecordPtr r = WritePlace(s, u"Quay", 3);
  EXPECT_EQ(r->Delete(), 0);
  EXPECT_EQ(first->codes, (std::vector<int32_t>{ovnNotifyBeforeWrite, ovnNotifyBeforeDelete}));
  EXPECT_EQ(second->codes, first->codes);

  // A change through a clone is not announced here.
  ovnCUDSObjectPtr<ovnCUDSStore> clone;
  ASSERT_EQ(s->Clone(clone.Receive()), 0);
  stores_.push_back(clone);
  WritePlace(clone, u"Elsewhere", 4);
  EXPECT_EQ(first->codes.size(), 2u);

  s->RevokeNotificationSink(first);
  // Registration order matters here. The veto comes before the last sink, so that sink's empty
  // list shows that the round of calls ends at the first cancel.
  ovnCUDSObjectPtr<CountingSink> veto(new CountingSink(UDS_S_CANCEL));
  ovnCUDSObjectPtr<CountingSink> after(new CountingSink(0));
  s->RegisterNotificationSink(veto);
  s->RegisterNotificationSink(after);
  int32_t status = 0;
  // The status pointer is passed because this write is meant to fail; without it WritePlace would
  // report the refusal as a test failure.
  WritePlace(s, u"Refused", 5, &status);
  EXPECT_EQ(status, UDS_E_CANCELLED);
  EXPECT_TRUE(after->codes.empty());
  EXPECT_EQ(first->codes.size(), 2u);
  // The one row is "Elsewhere" from the clone: "Quay" was deleted and "Refused" never reached the
  // table.
  EXPECT_EQ(CountRows(s, kPlace), 1);
}

TEST_F(StoreTest, SyncLogPairsAnswerFromCacheAndTableAndFollowDeletions) {
  ovnCUDSStore* s = OpenStore();
  int32_t out = 0;
  EXPECT_EQ(s->GetRemoteOID(5, &out), UDS_E_NOTANOBJECT);
  ASSERT_EQ(s->AddSyncLogEntry(5, 900), 0);
  // The local id 5 now has two remote ids. The table keeps both, which gives the count of 3 below,
  // while the lookup by local id goes on answering the first, 900.
  ASSERT_EQ(s->AddSyncLogEntry(5, 901), 0);
  ASSERT_EQ(s->AddSyncLogEntry(6, 902), 0);
  EXPECT_EQ(s->GetLocalOID(900, &out), 0);
  EXPECT_EQ(out, 5);
  EXPECT_EQ(s->GetRemoteOID(5, &out), 0);
  EXPECT_EQ(out, 900);  // the first pair stays in the cache

  ovnCUDSObjectPtr<ovnCUDSStore> clone;
  ASSERT_EQ(s->Clone(clone.Receive()), 0);
  stores_.push_back(clone);
  EXPECT_EQ(clone->GetLocalOID(900, &out), 0);
  EXPECT_EQ(out, 5);
  EXPECT_EQ(CountRows(s, ovnTableSyncLog), 3);

  // Deleting an entry drops its pair from the caches at once (the cache used
  // to answer deleted pairs until Flush).
  EXPECT_EQ(s->DeleteSyncLogEntry(6), 0);
  EXPECT_EQ(s->GetLocalOID(902, &out), UDS_E_NOTANOBJECT);
  // Deleting an id that has no entry is a success code other than 0, so a caller who tests only
  // for failure does not notice it.
  EXPECT_EQ(s->DeleteSyncLogEntry(77), UDS_S_FALSE);
  EXPECT_EQ(s->ClearSyncLog(), 0);
  EXPECT_EQ(s->GetLocalOID(900, &out), UDS_E_NOTANOBJECT);
  EXPECT_EQ(s->GetRemoteOID(5, &out), UDS_E_NOTANOBJECT);
  EXPECT_EQ(CountRows(s, ovnTableSyncLog), 0);
}

TEST_F(StoreTest, SystemVariablesAreCreatedUpdatedAndMayHoldEmptyText) {
  ovnCUDSStore* s = OpenStore();
  // Starts with a text so that the next check can show that a failed lookup clears the output
  // instead of leaving the old value.
  ovnstring_t v = u"stale";
  EXPECT_EQ(s->GetSystemVariable(u"Owner", v), UDS_S_FALSE);
  EXPECT_TRUE(Str(v).empty());
  ASSERT_EQ(s->SetSystemVariable(u"Owner", u"Ann"), 0);
  ASSERT_EQ(s->SetSystemVariable(u"Owner", u"Bea"), 0);
  EXPECT_EQ(s->GetSystemVariable(u"Owner", v), 0);
  EXPECT_EQ(Str(v), u"Bea");
  ASSERT_EQ(s->SetSystemVariable(u"Blank", u""), 0);
  // An empty value is found with status 0, while a variable that does not exist gives UDS_S_FALSE.
  // The text is empty in both cases, so only the status tells them apart.
  EXPECT_EQ(s->GetSystemVariable(u"Blank", v), 0);
  EXPECT_TRUE(Str(v).empty());
  // Version, Owner, Blank.
  EXPECT_EQ(CountRows(s, ovnTableSysVars), 3);
}

TEST_F(StoreTest, LayoutQueriesAnswerFromTheOpenedLayout) {
  ovnCUDSStore* closed = NewStore();
  uint16_t ordinal = 0;
  int32_t type = 0;
  ovnCUDSObjectPtr<ovnCDbTableInfo> info;
  ovnDBID id{};
  // Before opening there is no layout to ask: the yes/no queries answer false, and GetDBID gives
  // an error status.
  EXPECT_FALSE(closed->GetFieldOrdinal(kPlace, u"Name", &ordinal));
  EXPECT_FALSE(closed->GetTableInformation(kPlace, info.Receive()));
  EXPECT_EQ(closed->GetDBID(&id, 0), UDS_E_INTERNAL);

  ovnCUDSStore* s = OpenStore();
  // Field names match without regard to letter case.
  EXPECT_TRUE(s->GetFieldOrdinal(kPlace, u"cODE", &ordinal));
  EXPECT_EQ(ordinal, 2);
  EXPECT_FALSE(s->GetFieldOrdinal(kPlace, u"Nothing", &ordinal));
  struct TypeCase {
    uint16_t ordinal;
    int32_t expected;
  } types[] = {{1, stdvt_text}, {2, stdvt_int32}, {3, stdvt_unsupported}};
  for (const auto& c : types) {
    SCOPED_TRACE(c.ordinal);
    EXPECT_TRUE(s->GetFieldVarType(kPlace, c.ordinal, &type));
    EXPECT_EQ(type, c.expected);
  }
  EXPECT_FALSE(s->GetFieldVarType(kPlace, 9, &type));
  ASSERT_TRUE(s->GetTableInformation(kPlace, info.Receive()));
  EXPECT_EQ(std::u16string(info->GetTableName()), u"Place");
  EXPECT_FALSE(s->GetTableInformation(4242, info.Receive()));
  // The same reference is followed from both ends: asked from the root table it gives the
  // quick-spell table, and asked from there it gives the root table.
  ASSERT_TRUE(s->GetReferencedTableInfo(ovnTableRoot, ovnRefRootQuickSpell, info.Receive()));
  EXPECT_EQ(info->GetTableID(), ovnTableQuickSpell);
  ASSERT_TRUE(s->GetReferencedTableInfo(ovnTableQuickSpell, ovnRefRootQuickSpell, info.Receive()));
  EXPECT_EQ(info->GetTableID(), ovnTableRoot);
  ovnCUDSObjectPtr<ovnCDbTableInfoEnum> tables;
  ASSERT_TRUE(s->GetTableInformation(tables.Receive()));
  int32_t n = 0;
  while (tables->Next(info.Receive())) ++n;
  // Place and the four system tables: Root, QuickSpell, SyncLog and SysVars.
  EXPECT_EQ(n, 5);
  EXPECT_EQ(s->GetDBID(&id, 0), 0);
}

TEST_F(StoreTest, FlushEmptiesCachesWithOrWithoutDatabase) {
  ovnCUDSStore* closed = NewStore();
  EXPECT_EQ(closed->Flush(), 0);
  ovnCUDSStore* s = OpenStore();
  ASSERT_EQ(s->AddSyncLogEntry(5, 900), 0);
  EXPECT_EQ(s->Flush(), 0);
  int32_t out = 0;
  EXPECT_EQ(s->GetLocalOID(900, &out), 0);  // from the table now
  EXPECT_EQ(out, 5);
}

TEST_F(StoreTest, RootSweepKeepsRootsOfLiveObjectsEvenWhenNamedInSyncLog) {
  ovnCUDSStore* s = OpenStore();
  ovnCUDSRecordPtr live = WritePlace(s, u"Live", 1);
  ovnCUDSRecordPtr gone = WritePlace(s, u"Gone", 2);
  ASSERT_EQ(CountRows(s, ovnTableRoot), 2);
  ASSERT_EQ(gone->Delete(), 0);
  // Every root id goes into the log, the live object's included: the log's
  // local ids once made the sweep delete roots of live objects.
  ovnCUDSObjectPtr<ovnCUDSRowset> roots;
  ASSERT_EQ(s->GetContext()->OpenRowset(ovnTableRoot, nullptr, roots.Receive()), 0);
  for (int32_t st = roots->MoveFirst(); st == 0; st = roots->MoveNext()) {
    ovnCUDSRecordPtr root;
    ASSERT_EQ(roots->GetRecord(root.Receive()), 0);
    // The remote id is made from the local one, so each root gets a pair of its own.
    ASSERT_EQ(s->AddSyncLogEntry(root->GetOID(), 5000 + root->GetOID()), 0);
  }
  // Closes the walk over the root table before the sweep deletes rows from it.
  roots.Release();
  EXPECT_EQ(s->SuppressDummyObjects(ovnTableRoot, 0, nullptr, 0), 0);
  // One root stays, that of "Live", although its id is in the log just like the other.
  EXPECT_EQ(CountRows(s, ovnTableRoot), 1);
  EXPECT_EQ(CountRows(s, kPlace), 1);
}

TEST_F(StoreTest, SuppressionDeletesUnconnectedRecordsAndHonoursExclusions) {
  EXPECT_FALSE(IsExcludedFromSuppress(true, kPlace, nullptr, 0));
  // The first number chooses the direction in which an exclusion counts: 0 for both, 1 only when
  // the first argument is true, 2 only when it is false. The table id must match as well, and an
  // empty list excludes nothing.
  const ovnSuppressExcl both{0, kPlace};
  const ovnSuppressExcl in{1, kPlace};
  const ovnSuppressExcl out{2, kPlace};
  EXPECT_TRUE(IsExcludedFromSuppress(true, kPlace, &both, 1));
  EXPECT_TRUE(IsExcludedFromSuppress(false, kPlace, &both, 1));
  EXPECT_TRUE(IsExcludedFromSuppress(true, kPlace, &in, 1));
  EXPECT_FALSE(IsExcludedFromSuppress(false, kPlace, &in, 1));
  EXPECT_TRUE(IsExcludedFromSuppress(false, kPlace, &out, 1));
  EXPECT_FALSE(IsExcludedFromSuppress(true, 7, &out, 1));

  ovnCUDSStore* closed = NewStore();
  EXPECT_EQ(closed->SuppressDummyObjects(kPlace, 0, nullptr, 0), UDS_E_INTERNAL);
  ovnCUDSStore* s = OpenStore();
  // Only the sign is checked: an unknown table has to give a failure, whichever one it is.
  EXPECT_EQ(s->SuppressDummyObjects(4242, 0, nullptr, 0) < 0, true);
  WritePlace(s, u"Alone", 1);
  // The object-root link does not count: a Place that no reference of
  // another table reaches is a dummy, and the deletion is committed.
  EXPECT_EQ(s->SuppressDummyObjects(kPlace, 0, nullptr, 0), 0);
  EXPECT_EQ(CountRows(s, kPlace), 0);
  EXPECT_FALSE(s->IsInTransaction());
}

// Root OIDs a quick-spell search yields, in order.
std::vector<int32_t> Search(ovnCUDSStore* s, const char16_t* text,
                            ovnCUDSObjectTypes* types = nullptr) {
  std::vector<int32_t> out;
  ovnCUDSObjectPtr<ovnCUDSRowset> rs;
  EXPECT_EQ(s->OpenQuickSpellRowset(text, types, rs.Receive()), 0);
  // A failed open has already been reported by the line above; the empty list just keeps the loop
  // from using a null rowset.
  if (!rs) return out;
  for (int32_t st = rs->MoveFirst(); st == 0; st = rs->MoveNext()) {
    ovnCUDSRecordPtr root;
    EXPECT_EQ(rs->GetRecord(root.Receive()), 0);
    out.push_back(root->GetOID());
  }
  return out;
}

TEST_F(StoreTest, QuickSpellFindsObjectsByNamePrefixAndFollowsWritesAndDeletes) {
  ovnCUDSStore* s = OpenStore();
  // Writes and deletes keep the entries without any call of their own.
  ovnCUDSRecordPtr harbour = WritePlace(s, u"Harbour Light", 1);
  ovnCUDSRecordPtr hill = WritePlace(s, u"hill fort", 2);
  EXPECT_EQ(CountRows(s, ovnTableQuickSpell), 2);

  // Search returns the ids of root records, not of places, so the expected values come from
  // GetGCEOID and not from GetOID.
  const int32_t harbourRoot = harbour->GetGCEOID();
  // The text must match from the start of the name, so "light" misses "Harbour Light", and letter
  // case is ignored, so "H" finds "hill fort" too. A null text finds all objects. The vectors are
  // compared in order, with harbour before hill.
  struct Case {
    const char16_t* text;
    std::vector<int32_t> roots;
  } cases[] = {
      {u"Harb", {harbourRoot}},
      {u"HARBOUR LIGHT", {harbourRoot}},
      {u"light", {}},
      {u"H", {harbourRoot, hill->GetGCEOID()}},
      {nullptr, {harbourRoot, hill->GetGCEOID()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? ce::to_utf8(c.text) : std::string("(null)"));
    EXPECT_EQ(Search(s, c.text), c.roots);
  }
  // A type list narrows the search to the tables named in it. With 4242 alone no place qualifies;
  // once kPlace is added the harbour is found again.
  ovnCUDSObjectPtr<ovnCUDSObjectTypes> other(ovnCUDSObjectTypes::Create());
  other->AddType(4242);
  EXPECT_TRUE(Search(s, u"h", other).empty());
  other->AddType(kPlace);
  EXPECT_EQ(Search(s, u"harb", other).size(), 1u);

  // A renamed object is found by its new name only; a write that leaves
  // the name alone keeps its one entry.
  ovnCStdVariant v;
  v.VariantSetString(u"Quay", true);
  ASSERT_TRUE(harbour->SetField(1, v));
  ASSERT_EQ(harbour->Write(), 0);
  EXPECT_TRUE(Search(s, u"harb").empty());
  EXPECT_EQ(Search(s, u"qu"), (std::vector<int32_t>{harbourRoot}));
  v.VariantSetInt32(5);
  ASSERT_TRUE(harbour->SetField(2, v));
  ASSERT_EQ(harbour->Write(), 0);
  EXPECT_EQ(Search(s, u"qu"), (std::vector<int32_t>{harbourRoot}));
  // Still one entry for each of the two objects: the rename replaced the old entry, and the write
  // of Code alone added none.
  EXPECT_EQ(CountRows(s, ovnTableQuickSpell), 2);

  // The objects' entries go with them.
  ASSERT_EQ(hill->Delete(), 0);
  EXPECT_TRUE(Search(s, u"hill").empty());
  EXPECT_EQ(CountRows(s, ovnTableQuickSpell), 1);
}
}  // namespace
