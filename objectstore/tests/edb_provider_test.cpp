// Device-database provider over a real volume of the storage access layer:
// mounting, table creation from a layout, record writes, reads and deletes
// with their Root records, rowset scans, transactions and the cursor cache.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ce/utf.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <lodeaccess/uda.h>

#include "ovndblayout.h"
#include "ovnedbprovider.h"
#include "ovnquery.h"
#include "ovnrecord.h"
#include "ovnudsstatus.h"

namespace {

// Every store test mounts a real volume in a temporary directory, opens all tables of the layout
// that MakeLayout builds, and works through tables, records, rowsets and the context. OpenStore
// must come before the helpers that reach a table or create a record, and CloseStore undoes it, so
// a test can close and reopen the same volume. EdbScanTest adds five known rows and helpers that
// turn a restriction into the list of ages it yields. The tests of the cursor cache class, the
// extractor's status mapping and number formatting need no volume. Results are mostly checked by
// reading back from the volume or by counting rows, Root rows included.
constexpr int32_t kPerson = 1001;
constexpr int32_t kNote = 1002;
constexpr int32_t kMemo = 1003;
constexpr int32_t kDoc = 1004;
constexpr uint16_t kText = CEVT_LPWSTR;
constexpr uint16_t kI4 = CEVT_I4;

// The trace sink is a plain function without a context argument, so the collected lines live in a
// global. SetUp empties it and TearDown removes the sink, which keeps one test's lines out of the
// next.
std::vector<std::string> g_trace;
void CollectTrace(const char* text) { g_trace.emplace_back(text); }

// Person: Name (unique), Age (two indexes with the same keys), Code, and the
// object-root field the link step adds. Note: no index, no object root.
ovnCDbLayout* MakeLayout() {
  ovnCDbLayout* layout = new ovnCDbLayout();
  layout->SetName(u"Test");
  layout->AddSystemTables();
  ovnCUDSObjectPtr<ovnCDbTableLayout> person(new ovnCDbTableLayout(layout, kPerson, u"Person", 0));
  // Ordinals count from 1 in the order of the AddField calls: Name is 1, Age 2, Code 3. Indexes,
  // GetField, SetField and property ids in the tests rely on these numbers, so a field inserted in
  // between shifts them all.
  person->AddField(u"Name", kText, 0, nullptr);
  person->AddField(u"Age", kI4, 0, nullptr);
  person->AddField(u"Code", kI4, 0, nullptr);
  person->AddIndex(1, u"IX_Name", ovnIndexUnique, nullptr);
  person->AddIndex(2, u"IX_Age", 0, nullptr);
  person->AddIndex(2, u"IX_Age_Again", 0, nullptr);
  layout->RegisterTable(person);
  ovnCUDSObjectPtr<ovnCDbTableLayout> note(
      new ovnCDbTableLayout(layout, kNote, u"Note", ovnTableNoObjectRoot));
  note->AddField(u"Text", kText, 0, nullptr);
  layout->RegisterTable(note);
  // Memo rows belong to a person; a person with memos must not be deleted.
  ovnCUDSObjectPtr<ovnCDbTableLayout> memo(
      new ovnCDbTableLayout(layout, kMemo, u"Memo", ovnTableNoObjectRoot));
  memo->AddField(u"Text", kText, 0, nullptr);
  memo->AddField(u"Owner", kI4, 0, nullptr);
  ovnCUDSObjectPtr<ovnCDbIndexLayout> owner;
  // The reference below names its referring side by an index, so the layout of this one is
  // received here and passed to AddRef.
  memo->AddIndex(2, u"IX_Owner", 0, owner.Receive());
  layout->RegisterTable(memo);
  // With this flag, deleting a person whose object id is still held in Memo.Owner is refused with
  // UDS_E_REFINTEGRITY.
  EXPECT_TRUE(person->AddRef(nullptr, owner, -1, u"Memos", u"Owner", ovnRefCheckOnDelete, nullptr));
  ovnCUDSObjectPtr<ovnCDbTableLayout> doc(
      new ovnCDbTableLayout(layout, kDoc, u"Doc", ovnTableNoObjectRoot));
  doc->AddField(u"Title", kText, 0, nullptr);
  doc->AddField(u"Body", CEVT_STREAM, 0, nullptr);
  layout->RegisterTable(doc);
  // Linking runs after the tables are registered. It gives Person its object-root field and the
  // index on it, while tables flagged ovnTableNoObjectRoot get no Root records.
  EXPECT_TRUE(layout->LinkObjectRoots());
  return layout;
}

// Fixture that owns one layout, context and database per test. The database is built from the
// context and the layout, so both have to outlive its use; teardown therefore goes from databases
// to layout to files.
class EdbStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           (std::string("edb_") + info->test_suite_name() + "_" + info->name() + "_" +
            std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    layout_ = MakeLayout();
    g_trace.clear();
  }
  void TearDown() override {
    // The sink goes first so that closing the stores adds nothing to the trace. Clones are closed
    // before the main database, the layout is cleared once no database uses it, and the directory
    // is removed last, when the volume is no longer open.
    ovnSetTraceSink(nullptr);
    for (auto& c : clones_) CloseStore(c.first, c.second);
    CloseStore(db_, ctx_);
    if (layout_) layout_->Clear();
    layout_.Release();
    std::filesystem::remove_all(dir_);
  }
  void CloseStore(ovnCUDSObjectPtr<ovnCEdbDatabase>& db, ovnCUDSObjectPtr<ovnCUDSContext>& ctx) {
    // Null pointers are accepted, so TearDown can run this again after a test closed the store
    // itself or never opened it. The context drops its link to the database before both references
    // are released.
    if (db) db->Close();
    if (ctx) ctx->AttachDatabase(nullptr);
    db.Release();
    ctx.Release();
  }

  // Opens the store like a context's open: mount, then every table.
  int32_t OpenStore(uint32_t flags = 0) {
    ctx_ = new ovnCUDSContext();
    db_ = new ovnCEdbDatabase(ctx_, layout_);
    ovnCUDSInit params;
    // The folder ends in a backslash, a space and a tab, so each test that opens a store also
    // checks that Open copes with such a tail.
    const std::u16string folder = ce::from_utf8(dir_.string()) + u"\\ \t";
    params.m_strFolder = folder.c_str();
    params.m_strVolumeFile = u"store.vol";
    params.m_dwFlags = flags;
    int32_t status = db_->Open(params, nullptr);
    if (status != 0) return status;
    // The context gets the database after a successful mount and before the tables are opened. If
    // Open fails, the context stays without one, and CloseStore handles that state too.
    ctx_->AttachDatabase(db_);
    ovnCUDSObjectPtr<ovnCDbTableEnum> tables;
    layout_->EnumTables(tables.Receive());
    ovnCUDSObjectPtr<ovnCDbTableLayout> t;
    while (tables->Next(t.Receive())) {
      // Opening creates a table that the volume does not have yet and finds an existing one by
      // name. No table pointer is requested here; Table() fetches it later.
      status = db_->OpenTable(t->GetTableID(), 0, nullptr);
      if (status != 0) return status;
    }
    return 0;
  }

  // The returned pointer holds no reference of its own, so it must not be used after CloseStore.
  ovnCEdbTable* Table(int32_t id) {
    ovnCUDSObjectPtr<ovnCUDSTable> t;
    EXPECT_EQ(db_->OpenTable(id, 1, t.Receive()), 0);
    return static_cast<ovnCEdbTable*>(t.get());  // kept alive by the table map
  }

  // Builds the record in memory without writing it, so a test can choose how to write it or expect
  // the write to fail. The object id stays 0 until a write succeeds.
  ovnCUDSRecordPtr NewPerson(const char16_t* name, int32_t age, int32_t code = 0) {
    ovnCUDSObject* made = nullptr;
    EXPECT_EQ(ctx_->InternalCreateObject(kPerson, &made), 0);
    ovnCUDSRecordPtr r;
    r.Attach(static_cast<ovnCUDSRecord*>(made));
    // One variant carries all three values in turn, each set just before its SetField call.
    ovnCStdVariant v;
    v.VariantSetString(name, true);
    EXPECT_TRUE(r->SetField(1, v));
    v.VariantSetInt32(age);
    EXPECT_TRUE(r->SetField(2, v));
    v.VariantSetInt32(code);
    EXPECT_TRUE(r->SetField(3, v));
    return r;
  }
  // Writes through the table, not through the record's own Write, and expects success. Tests of
  // failing writes use NewPerson and check the status themselves.
  ovnCUDSRecordPtr WritePerson(const char16_t* name, int32_t age, int32_t code = 0) {
    ovnCUDSRecordPtr r = NewPerson(name, age, code);
    EXPECT_EQ(Table(kPerson)->WriteRecord(r), 0);
    EXPECT_NE(r->GetOID(), 0);
    return r;
  }

  // Every row of a table in cursor order, through a whole-table rowset.
  int32_t CountRows(int32_t tableId) {
    ovnCUDSObjectPtr<ovnCUDSRowset> rs;
    EXPECT_EQ(Table(tableId)->OpenRowset(nullptr, rs.Receive()), 0);
    int32_t n = 0;
    // The count ends at the first status other than 0, whichever status that is.
    for (int32_t s = rs->MoveFirst(); s == 0; s = rs->MoveNext()) ++n;
    return n;
  }

  std::filesystem::path dir_;
  ovnCUDSObjectPtr<ovnCDbLayout> layout_;
  ovnCUDSObjectPtr<ovnCUDSContext> ctx_;
  ovnCUDSObjectPtr<ovnCEdbDatabase> db_;
  // Databases made by Clone, each with its context. A test adds them here so that TearDown closes
  // them before the main database and before the directory goes.
  std::vector<std::pair<ovnCUDSObjectPtr<ovnCEdbDatabase>, ovnCUDSObjectPtr<ovnCUDSContext>>>
      clones_;
};

// A missing field, a null value and a value without text all come back as the same marker, so
// comparisons need no null checks.
std::u16string Text(ovnCUDSRecord* r, uint16_t ordinal) {
  const ovnCStdVariant* v = r->GetField(ordinal);
  return v && !v->IsNull() && v->GetText() ? std::u16string(v->GetText()) : u"<null>";
}
// Gives -999 for a missing or null field, a value no test stores. The 32-bit member is read
// without a look at the type, so use this for 32-bit number fields.
int32_t Int(ovnCUDSRecord* r, uint16_t ordinal) {
  const ovnCStdVariant* v = r->GetField(ordinal);
  return v && !v->IsNull() ? v->val.lVal : -999;
}

// Person has four indexes: Name, Age, the second one on Age, and the object root. The two on Age
// share keys and flags and so become one sort order, which leaves three in the stored description.
TEST_F(EdbStoreTest, VolumeMountsAndTablesGetOneSortOrderPerDistinctIndex) {
  ASSERT_EQ(OpenStore(), 0);
  EXPECT_TRUE(db_->IsOpened());

  struct Case {
    const char* legend;
    int32_t table;
    std::vector<WORD> keyFlags;
  };
  // Person: Name (unique), Age (its twin shares keys and flags), object root.
  const Case cases[] = {{"user table with a twin index", kPerson, {CEDB_SORT_UNIQUE, 0, 0}},
                        {"table without indexes", kNote, {}},
                        {"system table", ovnTableSysVars, {0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnCEdbTable* t = Table(c.table);
    ASSERT_NE(t->GetDatabaseOid(), 0u);
    CEOIDINFOEX info{};
    // The storage layer tells the layout of the structure by its version member, so it has to be
    // set before the call.
    info.wVersion = CEOIDINFOEX_VERSION;
    ASSERT_TRUE(UdaOidGetInfo(db_->GetVolumeGuid(), t->GetDatabaseOid(), &info));
    ASSERT_EQ(info.infDatabase.wNumSortOrder, c.keyFlags.size());
    for (size_t i = 0; i < c.keyFlags.size(); ++i)
      EXPECT_EQ(
          info.infDatabase.rgSortSpecs[i].wKeyFlags & (CEDB_SORT_UNIQUE | CEDB_SORT_PRIMARYKEY),
          c.keyFlags[i]);
  }
}

TEST_F(EdbStoreTest, SortOrderKeyFlagsFollowTheIndexFlags) {
  ASSERT_EQ(OpenStore(), 0);
  ovnCEdbTable* t = Table(kPerson);
  struct Case {
    const char* legend;
    int32_t flags;
    WORD keyFlags;
    DWORD propFlag;
  };
  // The primary key value 0x1200 contains the 0x200 that a unique index gets. Descending is
  // different: it leaves the key flags at 0 and shows up in the flags of the single property.
  const Case cases[] = {{"storage function index", 0xFF01, 0xFF01, 0},
                        {"primary key", ovnIndexPrimary, 0x1200, 0},
                        {"unique", ovnIndexUnique, 0x200, 0},
                        {"descending", ovnIndexDescending, 0, CEDB_SORT_DESCENDING}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnCUDSObjectPtr<ovnCDbIndexLayout> index(new ovnCDbIndexLayout(2, u"X", c.flags, 99));
    // The index starts on ordinal 2 (Age) and AddKey appends ordinal 3 (Code), hence two
    // properties. The index's flags must reach the appended key as well, which is why entry 1 of
    // the property flags is checked.
    index->AddKey(3);
    SORTORDERSPECEX sort;
    ASSERT_EQ(t->FillSortOrder(index, &sort), 0);
    EXPECT_EQ(sort.wKeyFlags, c.keyFlags);
    ASSERT_EQ(sort.wNumProps, 2);
    // A property id holds the field's ordinal in the upper 16 bits and its type in the lower 16,
    // so Age is (2 << 16) | CEVT_I4.
    EXPECT_EQ(sort.rgPropID[0], (2u << 16) | kI4);
    EXPECT_EQ(sort.rgPropID[1], (3u << 16) | kI4);
    EXPECT_EQ(sort.rgdwFlags[1], c.propFlag);
  }
  // Person has no ordinal 77, so the sort order cannot name a property and the call must fail.
  ovnCUDSObjectPtr<ovnCDbIndexLayout> bad(new ovnCDbIndexLayout(77, u"Bad", 0, 98));
  SORTORDERSPECEX sort;
  EXPECT_EQ(t->FillSortOrder(bad, &sort), UDS_E_CATASTROPHIC);
}

TEST_F(EdbStoreTest, ReopeningFindsTheTablesByNameInsteadOfCreatingThem) {
  ASSERT_EQ(OpenStore(), 0);
  // The id is kept for comparison after reopening: a database created anew would have no rows,
  // while the one found by name still holds Ann.
  const CEOID person = Table(kPerson)->GetDatabaseOid();
  WritePerson(u"Ann", 30);
  CloseStore(db_, ctx_);
  ASSERT_EQ(OpenStore(), 0);
  EXPECT_EQ(Table(kPerson)->GetDatabaseOid(), person);
  EXPECT_EQ(CountRows(kPerson), 1);
  CEOID oid = 0;
  // An unknown name is an ordinary answer, UDS_S_FALSE, and not an error status.
  EXPECT_EQ(db_->FindDatabaseOid(u"NoSuchTable", &oid), UDS_S_FALSE);
  EXPECT_EQ(db_->FindDatabaseOid(u"person", &oid), UDS_S_FALSE) << "names compare exactly";
  EXPECT_EQ(db_->FindDatabaseOid(u"Person", &oid), 0);
  EXPECT_EQ(oid, person);
}

TEST_F(EdbStoreTest, NameMissesEnumerateAgainSoLaterDatabasesAreFound) {
  ASSERT_EQ(OpenStore(), 0);
  CEOID oid = 0;
  // The name is looked up before the database exists, so a miss has been answered once. The
  // database is then created directly in the storage layer, behind db_'s back, and the next lookup
  // has to find it.
  EXPECT_EQ(db_->FindDatabaseOid(u"Later", &oid), UDS_S_FALSE);
  CEDBASEINFOEX info{};
  info.wVersion = CEDBASEINFOEX_VERSION;
  info.dwFlags = CEDB_VALIDNAME;
  // Six characters are copied: the five letters and the terminating zero.
  std::memcpy(info.szDbaseName, u"Later", 6 * sizeof(char16_t));
  char16_t propName[] = u"A";
  CEPROPSPEC propSpec{CEPROPSPEC_VERSION, (1u << 16) | kI4, 0, propName, 1};
  const CEOID created = UdaCreateDatabase(db_->GetVolumeGuid(), &info, 1, &propSpec);
  ASSERT_NE(created, 0u);
  ASSERT_EQ(db_->FindDatabaseOid(u"Later", &oid), 0);
  EXPECT_EQ(oid, created);
}

TEST_F(EdbStoreTest, DescriptionsRefuseWhatTheyCannotHold) {
  ASSERT_EQ(OpenStore(), 0);
  CEDBASEINFOEX info;
  ASSERT_EQ(Table(kPerson)->FillDatabaseInfo(&info, true), 0);
  EXPECT_EQ(info.dwFlags, 0x10017u);
  EXPECT_EQ(std::u16string(info.szDbaseName), u"Person");

  // The name is as long as the description's whole name array, which leaves no place for the
  // terminating zero. OpenTable has to refuse it instead of cutting it short.
  std::u16string longName(CEDB_MAXDBASENAMELEN, u'x');
  ovnCUDSObjectPtr<ovnCDbTableLayout> wide(
      new ovnCDbTableLayout(layout_, 1200, longName.c_str(), ovnTableNoObjectRoot));
  wide->AddField(u"A", kI4, 0, nullptr);
  // The table is registered after the store was opened. The layout is built anew for each test, so
  // no other test meets this table.
  layout_->RegisterTable(wide);
  ovnCUDSObjectPtr<ovnCUDSTable> t;
  EXPECT_EQ(db_->OpenTable(1200, 1, t.Receive()), UDS_E_INVALIDARG) << "name of 128 characters";
}

TEST_F(EdbStoreTest, RecordsAreWrittenReadBackUpdatedAndDeletedWithTheirRootRecords) {
  ASSERT_EQ(OpenStore(), 0);
  ovnCUDSRecordPtr ann = WritePerson(u"Ann", 30, 7);
  const int32_t rootOid = ann->GetGCEOID();
  ASSERT_NE(rootOid, 0);
  EXPECT_EQ(ctx_->GetRdState(kPerson), 1u);

  // Reading by object id goes to the volume and gives a record object separate from ann, so the
  // checks see what was stored.
  ovnCUDSRecordPtr read;
  ASSERT_EQ(ovnCEdbTable::GetObjectListEntry(db_, static_cast<CEOID>(ann->GetOID()), kPerson,
                                             read.Receive()),
            0);
  EXPECT_EQ(Text(read, 1), u"Ann");
  EXPECT_EQ(Int(read, 2), 30);
  EXPECT_EQ(Int(read, 3), 7);
  EXPECT_EQ(read->GetGCEOID(), rootOid);

  ovnCUDSRecordPtr root;
  ASSERT_EQ(ovnCEdbTable::GetObjectListEntry(db_, static_cast<CEOID>(rootOid), ovnTableRoot,
                                             root.Receive()),
            0);
  // Field 1 of a Root record is the table id of the object it stands for; fields 4 and 5 are the
  // change masks.
  EXPECT_EQ(Int(root, 1), kPerson);
  EXPECT_EQ(Int(root, 4), 0) << "an insert writes empty change masks";
  EXPECT_EQ(Int(root, 5), 0);

  // An update writes the changed field and ORs its bit into the Root mask.
  ovnCStdVariant v;
  v.VariantSetInt32(31);
  // The change is made on the record that was read back, so this also shows that a loaded record
  // can be written as an update.
  ASSERT_TRUE(read->SetField(2, v));
  ASSERT_EQ(Table(kPerson)->WriteRecord(read), 0);
  ovnCUDSRecordPtr again;
  ASSERT_EQ(ovnCEdbTable::GetObjectListEntry(db_, static_cast<CEOID>(ann->GetOID()), kPerson,
                                             again.Receive()),
            0);
  EXPECT_EQ(Int(again, 2), 31);
  EXPECT_EQ(again->GetGCEOID(), rootOid) << "the object-root field is never rewritten";
  // The old Root record is dropped so that the mask checked next comes from a fresh read after the
  // update.
  root.Release();
  ASSERT_EQ(ovnCEdbTable::GetObjectListEntry(db_, static_cast<CEOID>(rootOid), ovnTableRoot,
                                             root.Receive()),
            0);
  // The bit is the ordinal minus one: Age is ordinal 2, so bit 1 is set and the mask reads 2.
  EXPECT_EQ(Int(root, 4), 1 << 1);

  // Found 2026-12: deleting a record left its Root record behind.
  ASSERT_EQ(Table(kPerson)->DeleteRecord(again), 0);
  ovnCUDSRecordPtr gone;
  EXPECT_EQ(ovnCEdbTable::GetObjectListEntry(db_, static_cast<CEOID>(ann->GetOID()), kPerson,
                                             gone.Receive()),
            UDS_E_NOTANOBJECT);
  EXPECT_EQ(ovnCEdbTable::GetObjectListEntry(db_, static_cast<CEOID>(rootOid), ovnTableRoot,
                                             gone.Receive()),
            UDS_E_NOTANOBJECT);
  EXPECT_EQ(CountRows(ovnTableRoot), 0);

  // This record has object id 0. Deleting it succeeds without touching the table, so callers need
  // not check whether a record was ever written.
  ovnCUDSRecordPtr unsaved = NewPerson(u"Bob", 1);
  EXPECT_EQ(Table(kPerson)->DeleteRecord(unsaved), 0)
      << "a record without identifier is not stored";
}

TEST_F(EdbStoreTest, RecordWriteAndDeleteGoThroughTheTable) {
  ASSERT_EQ(OpenStore(), 0);
  ovnCUDSRecordPtr bob = NewPerson(u"Bob", 50, 3);
  ASSERT_EQ(bob->Write(), 0);
  ASSERT_NE(bob->GetOID(), 0);
  EXPECT_FALSE(bob->IsModified());
  EXPECT_EQ(CountRows(kPerson), 1);
  EXPECT_EQ(CountRows(ovnTableRoot), 1);

  // Name carries the unique index, so the same name with another age still clashes. The Root count
  // must stay at 1, because a refused insert may not leave a Root row behind.
  ovnCUDSRecordPtr twin = NewPerson(u"Bob", 51);
  EXPECT_EQ(twin->Write(), UDS_E_DUPLICATEKEY);
  EXPECT_EQ(CountRows(ovnTableRoot), 1);

  ASSERT_EQ(bob->Delete(), 0);
  EXPECT_TRUE(bob->IsDeleted());
  EXPECT_EQ(CountRows(kPerson), 0);
  EXPECT_EQ(CountRows(ovnTableRoot), 0);
  // A write, a refused write and a delete outside a caller's transaction must each end with no
  // transaction open; one left open would make the next BeginTrans fail as nested.
  EXPECT_FALSE(db_->IsInTransaction());
}

TEST_F(EdbStoreTest, DbidIsTheVolumeOfTheRootTableAndExtractorsReadInBulk) {
  ASSERT_EQ(OpenStore(), 0);
  ovnDBID id{};
  ASSERT_EQ(db_->GetDBID(0, &id), 0);
  EXPECT_EQ(std::memcmp(&id, db_->GetVolumeGuid(), sizeof id), 0);
  for (int32_t i = 0; i < 3; ++i) WritePerson(i == 0 ? u"A" : i == 1 ? u"B" : u"C", i);
  ovnCUDSObjectPtr<ovnCUDSExtractor> ex;
  // Kind 2 is refused, while kind 0 is accepted below.
  EXPECT_EQ(Table(kPerson)->CreateExtractor(2, nullptr, 0, ex.Receive()), UDS_E_INVALIDARG);
  // This extractor gets raw property ids, ordinal and type combined, not bare ordinals.
  uint32_t fields[] = {(2u << 16) | kI4};
  ASSERT_EQ(Table(kPerson)->CreateExtractor(0, fields, 1, ex.Receive()), 0);
  alignas(8) uint8_t buffer[4096];
  uint32_t total = 0;
  int32_t status = 0;
  // Rows are added up whatever the status, since the final rows may come together with the end
  // status. The limit of ten rounds turns an extractor that never reports the end into a failed
  // test instead of an endless loop.
  for (int32_t round = 0; round < 10 && status == 0; ++round) {
    uint32_t n = 0;
    status = ex->Fetch(buffer, sizeof buffer, &n);
    total += n;
  }
  EXPECT_EQ(status, UDS_S_NOMOREROWS);
  EXPECT_EQ(total, 3u);
  // Reset is not supported here, whereas the device build passes it on to the storage layer and
  // starts over.
  EXPECT_EQ(ex->Reset(), UDS_E_NOTSUPPORTED);
  EXPECT_EQ(ex->Close(), 1);
  EXPECT_EQ(ex->Close(), 0) << "a closed extractor does not reach the storage layer again";
}

// Found 2026-12: a table found empty once in a transaction was skipped by
// later deletes of the same transaction, after rows had been added to it.
TEST_F(EdbStoreTest, DeleteChecksReferencesToRowsAddedEarlierInTheTransaction) {
  ASSERT_EQ(OpenStore(), 0);
  ovnCUDSRecordPtr ann = WritePerson(u"Ann", 30);
  ovnCUDSRecordPtr bob = WritePerson(u"Bob", 40);
  ASSERT_EQ(db_->BeginTrans(), 0);
  // This delete looks for memos and finds none, so within the transaction Memo has been seen empty
  // once. The later delete of Bob must look again and not rely on that result.
  ASSERT_EQ(ann->Delete(), 0) << "no memo refers to Ann";

  ovnCUDSObject* made = nullptr;
  ASSERT_EQ(ctx_->InternalCreateObject(kMemo, &made), 0);
  ovnCUDSRecordPtr memo;
  memo.Attach(static_cast<ovnCUDSRecord*>(made));
  ovnCStdVariant v;
  v.VariantSetString(u"call back", true);
  ASSERT_TRUE(memo->SetField(1, v));
  // Owner holds the object id of the person, which is the value the delete check looks for.
  v.VariantSetInt32(bob->GetOID());
  ASSERT_TRUE(memo->SetField(2, v));
  ASSERT_EQ(memo->Write(), 0);

  EXPECT_EQ(bob->Delete(), UDS_E_REFINTEGRITY);
  // A refused delete does not end the transaction. The commit keeps what succeeded, Ann's removal
  // and the new memo, so one person and one memo remain.
  EXPECT_EQ(db_->Commit(), 0);
  EXPECT_EQ(CountRows(kPerson), 1);
  EXPECT_EQ(CountRows(kMemo), 1);
}

TEST_F(EdbStoreTest, StreamsWriteAndReadALongField) {
  ASSERT_EQ(OpenStore(), 0);
  ovnCUDSObject* made = nullptr;
  ASSERT_EQ(ctx_->InternalCreateObject(kDoc, &made), 0);
  ovnCUDSRecordPtr doc;
  doc.Attach(static_cast<ovnCUDSRecord*>(made));
  ovnCStdVariant v;
  v.VariantSetString(u"readme", true);
  ASSERT_TRUE(doc->SetField(1, v));
  const uint8_t body[] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(v.VariantSetBlob(sizeof body, body, true));
  // The blob is given the property id of field 2 with the stream type, matching the way Body is
  // declared.
  v.propid = (2u << 16) | CEVT_STREAM;
  ASSERT_TRUE(doc->SetField(2, v));
  ASSERT_EQ(Table(kDoc)->WriteRecord(doc), 0);

  ovnCUDSObjectPtr<ovnCUDSRowset> rs;
  ASSERT_EQ(Table(kDoc)->OpenRowset(nullptr, rs.Receive()), 0);
  ASSERT_EQ(rs->MoveFirst(), 0);
  ovnCUDSObjectPtr<ovnCUDSDBStream> stream;
  ASSERT_EQ(rs->OpenStream(2, 1, stream.Receive()), 0);
  uint8_t read[16] = {};
  uint32_t n = 0;
  ASSERT_EQ(stream->Read(read, sizeof read, &n), 0);
  EXPECT_EQ(n, sizeof body);
  EXPECT_EQ(std::memcmp(read, body, sizeof body), 0);
  int32_t pos = -1;
  // The read above left the position at 8, the length of the body. Moving by -2 from there gives
  // 6, while counting from the start could not.
  ASSERT_EQ(stream->Seek(static_cast<ovnSeekOrigin>(7), -2, &pos), 0)
      << "other origins seek from the current position";
  EXPECT_EQ(pos, 6);
  EXPECT_EQ(rs->OpenStream(2, 4 | 1, stream.Receive()), UDS_E_NOTSUPPORTED)
      << "raw property ids need a provider that supports them";
}

TEST_F(EdbStoreTest, DuplicateUniqueKeyFailsWithoutLeavingARootRecord) {
  ASSERT_EQ(OpenStore(), 0);
  WritePerson(u"Ann", 30);
  ASSERT_EQ(CountRows(ovnTableRoot), 1);
  ovnCUDSRecordPtr twin = NewPerson(u"Ann", 40);
  // Found 2026-12: outside a transaction the Root record was written before
  // the clash and stayed as an orphan.
  EXPECT_EQ(Table(kPerson)->WriteRecord(twin), UDS_E_DUPLICATEKEY);
  // The failed write leaves the record as unsaved as before: object id and root id are both 0.
  // That is why the same object can be written again below as a new record.
  EXPECT_EQ(twin->GetOID(), 0);
  EXPECT_EQ(twin->GetGCEOID(), 0);
  EXPECT_FALSE(db_->IsInTransaction());
  EXPECT_EQ(CountRows(ovnTableRoot), 1);
  EXPECT_EQ(CountRows(kPerson), 1);

  // Inside a caller's transaction the status is the same and the caller
  // decides what to keep.
  ASSERT_EQ(db_->BeginTrans(), 0);
  EXPECT_EQ(Table(kPerson)->WriteRecord(twin), UDS_E_DUPLICATEKEY);
  // Abort succeeds here, which shows that the failed write did not end the caller's transaction.
  EXPECT_EQ(db_->Abort(), 0);
  EXPECT_EQ(CountRows(ovnTableRoot), 1);
}

TEST_F(EdbStoreTest, TablesWithoutObjectRootWriteNoRootRecord) {
  ASSERT_EQ(OpenStore(), 0);
  ovnCUDSObject* made = nullptr;
  ASSERT_EQ(ctx_->InternalCreateObject(kNote, &made), 0);
  ovnCUDSRecordPtr note;
  note.Attach(static_cast<ovnCUDSRecord*>(made));
  ovnCStdVariant v;
  v.VariantSetString(u"hello", true);
  ASSERT_TRUE(note->SetField(1, v));
  // The table has no object-root field, so the write stores a single row: the note gets an object
  // id and the Root table stays empty.
  ASSERT_EQ(Table(kNote)->WriteRecord(note), 0);
  EXPECT_NE(note->GetOID(), 0);
  EXPECT_EQ(CountRows(ovnTableRoot), 0);
  EXPECT_EQ(CountRows(kNote), 1);
}

TEST_F(EdbStoreTest, TransactionsCommitAbortAndRefuseNesting) {
  ASSERT_EQ(OpenStore(), 0);
  // Without an open transaction there is nothing to end, and both calls say so with an error
  // status instead of passing silently.
  EXPECT_EQ(db_->Commit(), UDS_E_INTERNAL);
  EXPECT_EQ(db_->Abort(), UDS_E_INTERNAL);
  ASSERT_EQ(db_->BeginTrans(), 0);
  EXPECT_EQ(db_->BeginTrans(), UDS_E_NESTEDTRANS);
  FILETIME a{}, b{};
  // The time is read before and after a write in the same transaction. Both parts must match, as
  // one transaction has one time however many records it writes.
  db_->GetTransactionTime(&a);
  WritePerson(u"Gone", 1);
  db_->GetTransactionTime(&b);
  EXPECT_EQ(a.dwLowDateTime, b.dwLowDateTime);
  EXPECT_EQ(a.dwHighDateTime, b.dwHighDateTime);
  ASSERT_EQ(db_->Abort(), 0);
  // The abort must undo the Root row along with the person, since the two are written together.
  EXPECT_EQ(CountRows(kPerson), 0);
  EXPECT_EQ(CountRows(ovnTableRoot), 0);

  ASSERT_EQ(db_->BeginTrans(), 0);
  WritePerson(u"Kept", 2);
  ASSERT_EQ(db_->Commit(), 0);
  EXPECT_EQ(CountRows(kPerson), 1);
}

// Rows seeded for the scans: names and ages, one row per entry.
struct Row {
  const char16_t* name;
  int32_t age;
};
// Names are unique because of IX_Name, and age 20 occurs twice to test equal keys. By age the rows
// run 10, 20, 20, 30, 40; by name, Alfred, Alma, Bert, Carl, Dora, they give the ages 10, 20, 40,
// 30, 20. The insert order matches neither.
const Row kRows[] = {{u"Alma", 20}, {u"Bert", 40}, {u"Alfred", 10}, {u"Carl", 30}, {u"Dora", 20}};

class EdbScanTest : public EdbStoreTest {
 protected:
  void Seed() {
    ASSERT_EQ(OpenStore(), 0);
    // The ids are collected in the order of kRows, so oids_[3] belongs to Carl, age 30.
    for (const Row& r : kRows) oids_.push_back(WritePerson(r.name, r.age)->GetOID());
  }
  ovnCUDSObjectPtr<ovnCUDSRestriction> Restrict(const char16_t* indexName, ovnSeekType seek,
                                                std::vector<ovnCStdVariant> points) {
    // The index is resolved from name to id to layout, as a restriction takes the layout object.
    // With a null name no index is set, which suits seeks by object id.
    ovnCUDSObjectPtr<ovnCUDSRestriction> r(ovnCUDSRestriction::Create());
    r->SetSeekType(seek);
    if (indexName) {
      ovnCUDSObjectPtr<ovnCDbTableLayout> t;
      layout_->GetTable(kPerson, t.Receive());
      int32_t id = 0;
      EXPECT_TRUE(t->GetIndexID(indexName, &id));
      ovnCUDSObjectPtr<ovnCDbIndexLayout> index;
      EXPECT_TRUE(t->GetIndex(id, index.Receive()));
      r->SetIndexLayout(index);
    }
    for (const auto& p : points) r->AddIndexPoint(p);
    return r;
  }
  // Ages (or names) of the rows a rowset yields, in order.
  std::vector<int32_t> Ages(ovnCUDSRestriction* restriction, int32_t* status = nullptr) {
    std::vector<int32_t> out;
    ovnCUDSObjectPtr<ovnCUDSRowset> rs;
    // The status passed out is the one from opening when that fails, otherwise the one that ended
    // the scan. A test can therefore tell a normal end, UDS_S_NOMOREROWS, from an error without
    // knowing which call reported it.
    int32_t s = Table(kPerson)->OpenRowset(restriction, rs.Receive());
    if (s == 0) {
      for (s = rs->MoveFirst(); s == 0; s = rs->MoveNext()) {
        ovnCUDSRecordPtr rec;
        EXPECT_EQ(rs->GetRecord(rec.Receive()), 0);
        out.push_back(Int(rec, 2));
      }
    }
    if (status) *status = s;
    return out;
  }
  std::vector<int32_t> oids_;
};

ovnCStdVariant I4(int32_t v) {
  ovnCStdVariant x;
  x.VariantSetInt32(v);
  return x;
}
ovnCStdVariant Str(const char16_t* s) {
  ovnCStdVariant x;
  x.VariantSetString(s, true);
  return x;
}

TEST_F(EdbScanTest, EachSeekTypeYieldsItsRowsInCursorOrder) {
  Seed();
  struct Case {
    const char* legend;
    const char16_t* index;
    ovnSeekType seek;
    std::vector<ovnCStdVariant> points;
    int32_t skip;
    std::vector<int32_t> ages;
  };
  // With keys 10, 20, 20, 30, 40, less than 30 starts at the largest key below it and walks down:
  // 20, 20, 10. The prefix Al matches Alfred and Alma in name order, giving ages 10 and 20.
  // Skipping 2 rows by age drops 10 and the first 20, and skipping 5 drops them all.
  const Case cases[] = {
      {"key equal", u"IX_Age", ovnSeekEqual, {I4(20)}, 0, {20, 20}},
      {"key equal, no match", u"IX_Age", ovnSeekEqual, {I4(25)}, 0, {}},
      {"less: descending from the largest below",
       u"IX_Age",
       ovnSeekLess,
       {I4(30)},
       0,
       {20, 20, 10}},
      {"less or equal", u"IX_Age", ovnSeekLessEqual, {I4(30)}, 0, {30, 20, 20, 10}},
      {"greater: ascending from the smallest above",
       u"IX_Age",
       ovnSeekGreater,
       {I4(20)},
       0,
       {30, 40}},
      {"greater or equal", u"IX_Age", ovnSeekGreaterEqual, {I4(20)}, 0, {20, 20, 30, 40}},
      {"greater than every key", u"IX_Age", ovnSeekGreater, {I4(40)}, 0, {}},
      {"prefix on names", u"IX_Name", ovnSeekPrefix, {Str(u"Al")}, 0, {10, 20}},
      {"whole table by age, skip 2", u"IX_Age", ovnSeekNone, {}, 2, {20, 30, 40}},
      {"whole table, skip past the end", u"IX_Age", ovnSeekNone, {}, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    auto r = Restrict(c.index, c.seek, c.points);
    r->SetStartOffset(c.skip);
    int32_t status = 0;
    EXPECT_EQ(Ages(r, &status), c.ages);
    // An empty result ends with the same status as a scan that delivered rows, so finding no match
    // is not an error.
    EXPECT_EQ(status, UDS_S_NOMOREROWS);
  }
}

// Answers per age: the table maps an age to a filter status.
class AgeFilter : public ovnCUDSRecordFilter {
 public:
  std::vector<std::pair<int32_t, int32_t>> answers;
  int32_t Filter(ovnCUDSRecord* record) override {
    // The first entry for an age decides; an age without an entry gives 0, which accepts the row.
    for (const auto& a : answers)
      if (a.first == Int(record, 2)) return a.second;
    return 0;
  }
};

TEST_F(EdbScanTest, FilterAnswersRejectStopAndFailAsTheRowsetRulesSay) {
  Seed();
  struct Case {
    const char* legend;
    std::vector<std::pair<int32_t, int32_t>> answers;
    std::vector<int32_t> ages;
    int32_t last;
  };
  // Rows in age order: 10, 20, 20, 30, 40.
  const Case cases[] = {
      {"rejected rows are skipped", {{20, UDS_S_REJECT}}, {10, 30, 40}, UDS_S_NOMOREROWS},
      {"reject-and-stop ends the rowset",
       {{30, UDS_S_REJECT_STOP}},
       {10, 20, 20},
       UDS_S_NOMOREROWS},
      {"reject-and-stop on the first row", {{10, UDS_S_REJECT_STOP}}, {}, UDS_S_NOMOREROWS},
      {"a failure on the first row is returned", {{10, UDS_E_VALUE}}, {}, UDS_E_VALUE},
      {"a failure on a later row skips it",
       {{30, UDS_E_VALUE}},
       {10, 20, 20, 40},
       UDS_S_NOMOREROWS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // All cases scan by age, so the row at which an answer takes effect is known: an answer for 10
    // is met by MoveFirst, one for 30 by MoveNext. That is the difference between the two failure
    // cases, where the first returns the error and the second still delivers 40.
    auto r = Restrict(u"IX_Age", ovnSeekNone, {});
    ovnCUDSObjectPtr<AgeFilter> filter(new AgeFilter());
    filter->answers = c.answers;
    r->SetFilter(filter);
    int32_t status = 0;
    EXPECT_EQ(Ages(r, &status), c.ages);
    EXPECT_EQ(status, c.last);
  }
}

TEST_F(EdbScanTest, SortPredicateGivesAFullySortedRowsetInMemory) {
  Seed();
  // The index on Name would deliver the ages 10, 20, 40, 30, 20, so the expected order can come
  // from the sort predicate alone, not from the cursor.
  auto r = Restrict(u"IX_Name", ovnSeekNone, {});
  ovnCUDSObjectPtr<ovnCUDSComparer> byAge(new ovnCUDSFieldComparer(static_cast<uint16_t>(2)));
  ovnCUDSObjectPtr<ovnCUDSSortPred> pred(new ovnCUDSSortPred(byAge, ovnSortDescending));
  r->SetSortPred(pred);
  EXPECT_EQ(Ages(r), (std::vector<int32_t>{40, 30, 20, 20, 10}));
}

TEST_F(EdbScanTest, ObjectIdentifierSeeksFindOneRowAndZeroFindsNone) {
  Seed();
  // Entry 3 is Carl, so the one row found has age 30. An id of 0 and an id no row has both give an
  // empty scan with the normal end.
  auto r = Restrict(nullptr, ovnSeekByOID, {I4(oids_[3])});
  EXPECT_EQ(Ages(r), std::vector<int32_t>{30});
  auto zero = Restrict(nullptr, ovnSeekByOID, {I4(0)});
  int32_t status = 0;
  EXPECT_TRUE(Ages(zero, &status).empty());
  EXPECT_EQ(status, UDS_S_NOMOREROWS);
  auto missing = Restrict(nullptr, ovnSeekByOID, {I4(0x7FFFFF0)});
  EXPECT_TRUE(Ages(missing, &status).empty());
  EXPECT_EQ(status, UDS_S_NOMOREROWS);
}

TEST_F(EdbScanTest, BadRestrictionsGiveTheirStatuses) {
  Seed();
  int32_t status = 0;
  // The value 9 is cast past the enumeration to reach the check for unknown seek types. In these
  // three cases no row is read, and Ages hands out the error status.
  Ages(Restrict(u"IX_Age", static_cast<ovnSeekType>(9), {I4(1)}), &status);
  EXPECT_EQ(status, UDS_E_INVALIDARG) << "unknown seek type";
  Ages(Restrict(u"IX_Name", ovnSeekPrefix, {Str(u"A"), Str(u"B")}), &status);
  EXPECT_EQ(status, UDS_E_INVALIDARG) << "prefix with two values";
  Ages(Restrict(u"IX_Age", ovnSeekEqual, {}), &status);
  EXPECT_EQ(status, UDS_E_INTERNAL) << "equality without values";
}

TEST_F(EdbScanTest, KeySearchCriteriaRepositionEqualityRowsetsOnly) {
  Seed();
  auto r = Restrict(u"IX_Age", ovnSeekEqual, {I4(20)});
  ovnCUDSObjectPtr<ovnCUDSRowset> rs;
  ASSERT_EQ(Table(kPerson)->OpenRowset(r, rs.Receive()), 0);
  // The key is replaced before the first move: the rowset was opened for age 20 and now starts at
  // age 40, which is Bert.
  ASSERT_TRUE(rs->SetKeySearchCriteria(40));
  ASSERT_EQ(rs->MoveFirst(), 0);
  ovnCUDSRecordPtr rec;
  ASSERT_EQ(rs->GetRecord(rec.Receive()), 0);
  EXPECT_EQ(Text(rec, 1), u"Bert");
  // These rowsets move forward only, so the two backward moves report that they are not
  // implemented.
  EXPECT_EQ(rs->MoveLast(), UDS_E_NOTIMPL);
  EXPECT_EQ(rs->MovePrev(), UDS_E_NOTIMPL);

  auto range = Restrict(u"IX_Age", ovnSeekLess, {I4(20)});
  ovnCUDSObjectPtr<ovnCUDSRowset> rs2;
  ASSERT_EQ(Table(kPerson)->OpenRowset(range, rs2.Receive()), 0);
  EXPECT_FALSE(rs2->SetKeySearchCriteria(40));
}

TEST_F(EdbScanTest, FetcherReusesOnlyRecordsNobodyHolds) {
  Seed();
  ovnCUDSObjectPtr<ovnCUDSRowset> rs;
  ASSERT_EQ(Table(kPerson)->OpenRowset(nullptr, rs.Receive()), 0);
  ASSERT_EQ(rs->MoveFirst(), 0);
  ovnCUDSRecordPtr a, b;
  ASSERT_EQ(rs->GetRecord(a.Receive()), 0);
  ASSERT_EQ(rs->GetRecord(b.Receive()), 0);
  EXPECT_EQ(a.get(), b.get()) << "one row, one record object";
  const std::u16string first = Text(a, 1);
  // One reference goes but a still holds the record, so it does not count as free when the rowset
  // moves on.
  b.Release();
  // Found 2026-12: a record still held by its caller was rebound to the
  // next row, changing the caller's record under it.
  ASSERT_EQ(rs->MoveNext(), 0);
  ovnCUDSRecordPtr c;
  ASSERT_EQ(rs->GetRecord(c.Receive()), 0);
  EXPECT_NE(c.get(), a.get());
  EXPECT_EQ(Text(a, 1), first);
  EXPECT_NE(Text(c, 1), first);
}

TEST_F(EdbScanTest, RemoveAllDeletesEveryRowOfTheRowsetAndTheirRoots) {
  Seed();
  auto r = Restrict(u"IX_Age", ovnSeekEqual, {I4(20)});
  ovnCUDSObjectPtr<ovnCUDSRowset> rs;
  ASSERT_EQ(Table(kPerson)->OpenRowset(r, rs.Receive()), 0);
  // Two of the five rows have age 20, so three persons and three Root rows must remain, and any
  // transaction used for the removal must be closed again.
  EXPECT_EQ(rs->RemoveAll(), 0);
  EXPECT_FALSE(db_->IsInTransaction());
  EXPECT_EQ(CountRows(kPerson), 3);
  EXPECT_EQ(CountRows(ovnTableRoot), 3);

  auto none = Restrict(u"IX_Age", ovnSeekEqual, {I4(99)});
  ovnCUDSObjectPtr<ovnCUDSRowset> empty;
  ASSERT_EQ(Table(kPerson)->OpenRowset(none, empty.Receive()), 0);
  // Removing from an empty rowset succeeds; the missing rows are not reported as an error.
  EXPECT_EQ(empty->RemoveAll(), 0);
}

TEST_F(EdbStoreTest, CursorCachingFlagKeepsFourHandlesAndEvictsTheOldest) {
  ASSERT_EQ(OpenStore(UDS_OPEN_SMALL_CURSOR_CACHE), 0);
  ovnCUDSObjectPtr<ovnCEdbCursorCache> cache;
  ASSERT_TRUE(db_->GetCursorCache(cache.Receive()));
  EXPECT_EQ(cache->GetLimit(), 4);
  // The sink is set after the store is open, so traces from mounting and opening the tables are
  // not collected.
  ovnSetTraceSink(CollectTrace);
  // Five distinct (table, sort order) cursors, one after the other.
  const std::pair<int32_t, int32_t> keys[] = {
      {kPerson, 0}, {kPerson, 1}, {kPerson, 2}, {kNote, 0}, {ovnTableRoot, 0}};
  for (const auto& k : keys) {
    // The handle is released at the end of each round, so by the time the next cursor is opened
    // nobody outside the cache holds the earlier ones.
    ovnCUDSObjectPtr<ovnCUDSHandle> h;
    ASSERT_EQ(Table(k.first)->OpenSharedCursor(k.second, h.Receive()), 0);
  }
  EXPECT_EQ(cache->GetCount(), 4);
  ovnCUDSObjectPtr<ovnCUDSHandle> h;
  EXPECT_FALSE(cache->Find(kPerson, 0, h.Receive())) << "the first cursor was evicted";
  EXPECT_TRUE(cache->Find(kPerson, 1, h.Receive()));
  EXPECT_TRUE(cache->Find(ovnTableRoot, 0, h.Receive()));
  ASSERT_FALSE(g_trace.empty());
  // The fifth cursor exceeds the limit of 4 and pushes out the first one, Person with sort order
  // 0. The trace line names that pair, as kPerson is 1001.
  EXPECT_EQ(g_trace.back(), "Handle POP, sortID = 0, ot=1001\n");
  EXPECT_EQ(std::count_if(g_trace.begin(), g_trace.end(),
                          [](const std::string& s) { return s.rfind("Handle POP", 0) == 0; }),
            1);
}

TEST(EdbCursorCache, FindHandsOutFreeHandlesOnlyAndLimitZeroStoresNothing) {
  ovnCUDSObjectPtr<ovnCEdbCursorCache> cache(new ovnCEdbCursorCache(nullptr));
  // Neither handle value refers to a real cursor, so the cache can be tested without a database or
  // a volume.
  ovnCUDSObjectPtr<ovnCUDSHandle> a(new ovnCUDSHandle(INVALID_HANDLE_VALUE));
  ovnCUDSObjectPtr<ovnCUDSHandle> b(new ovnCUDSHandle(nullptr));
  EXPECT_TRUE(cache->Add(5, 1, a));
  // Two handles may share one key. Find returns the first free one in the order they were added,
  // so b comes up once a is marked as in use, and nothing is found when both are.
  EXPECT_TRUE(cache->Add(5, 1, b));
  EXPECT_EQ(cache->GetCount(), 2);
  ovnCUDSObjectPtr<ovnCUDSHandle> got;
  ASSERT_TRUE(cache->Find(5, 1, got.Receive()));
  EXPECT_EQ(got.get(), a.get());
  a->SetFree(false);
  ASSERT_TRUE(cache->Find(5, 1, got.Receive()));
  EXPECT_EQ(got.get(), b.get());
  b->SetFree(false);
  EXPECT_FALSE(cache->Find(5, 1, got.Receive()));
  EXPECT_FALSE(cache->Find(5, 2, got.Receive()));

  cache->SetLimit(0);
  // Setting the limit to 0 also drops the handles already stored, and Add then reports false.
  EXPECT_EQ(cache->GetCount(), 0);
  EXPECT_FALSE(cache->Add(5, 1, a));
  cache->SetLimit(-7);
  // Negative limits are all stored as -1, so -7 reads back as -1.
  EXPECT_EQ(cache->GetLimit(), -1);
}

TEST_F(EdbStoreTest, ContextThatDeniesCachingKeepsCursorsOutOfTheCache) {
  ASSERT_EQ(OpenStore(), 0);
  ovnCUDSObjectPtr<ovnCEdbCursorCache> cache;
  ASSERT_TRUE(db_->GetCursorCache(cache.Receive()));
  // The cache is emptied first, so the counts below come from the two cursors opened here and not
  // from opening the store.
  cache->Clear();
  db_->DenyCursorCaching(true);
  ovnCUDSObjectPtr<ovnCUDSHandle> h;
  ASSERT_EQ(Table(kPerson)->OpenSharedCursor(1, h.Receive()), 0);
  EXPECT_EQ(cache->GetCount(), 0);
  // The same cursor is opened again with caching allowed. The count going from 0 to 1 shows that
  // the switch alone kept it out.
  db_->DenyCursorCaching(false);
  ASSERT_EQ(Table(kPerson)->OpenSharedCursor(1, h.Receive()), 0);
  EXPECT_EQ(cache->GetCount(), 1);
}

TEST_F(EdbStoreTest, CloneSharesTheVolumeUntilTheLastDatabaseGoes) {
  ASSERT_EQ(OpenStore(), 0);
  WritePerson(u"Ann", 30);
  ovnCUDSObjectPtr<ovnCUDSContext> ctx2(new ovnCUDSContext());
  ovnCUDSObjectPtr<ovnCUDSDatabase> made;
  ASSERT_EQ(db_->Clone(ctx2, made.Receive()), 0);
  ovnCUDSObjectPtr<ovnCEdbDatabase> db2(static_cast<ovnCEdbDatabase*>(made.get()));
  ctx2->AttachDatabase(db2);
  EXPECT_TRUE(db2->IsOpened());
  // The clone has a session of its own, while the mounted volume is shared with the original.
  EXPECT_NE(db2->GetSession(), db_->GetSession());
  // The original database and its context go first, on purpose: the clone's reads below work only
  // if the volume stays mounted for the remaining user.
  CloseStore(db_, ctx_);
  ovnCUDSObjectPtr<ovnCUDSTable> t;
  ASSERT_EQ(db2->OpenTable(kPerson, 1, t.Receive()), 0);
  ovnCUDSObjectPtr<ovnCUDSRowset> rs;
  ASSERT_EQ(t->OpenRowset(nullptr, rs.Receive()), 0);
  EXPECT_EQ(rs->MoveFirst(), 0) << "the volume is still mounted for the clone";
  // Rowset and table are released before the clone is handed to TearDown, so nothing opened
  // through it is still held when it is closed.
  rs.Release();
  t.Release();
  clones_.emplace_back(db2, ctx2);
}

TEST_F(EdbStoreTest, ReadBufferIsUsedWhenEnabled) {
  ASSERT_EQ(OpenStore(), 0);
  WritePerson(u"Ann", 30);
  db_->EnableRdBuffer(4096);
  uint32_t size = 0;
  uint8_t* buffer = nullptr;
  db_->GetRdBuffer(&size, &buffer);
  EXPECT_EQ(size, 4096u);
  ASSERT_NE(buffer, nullptr);
  ovnCUDSObjectPtr<ovnCUDSRowset> rs;
  ASSERT_EQ(Table(kPerson)->OpenRowset(nullptr, rs.Receive()), 0);
  ASSERT_EQ(rs->MoveFirst(), 0);
  ovnCUDSRecordPtr rec;
  ASSERT_EQ(rs->GetRecord(rec.Receive()), 0);
  EXPECT_EQ(Text(rec, 1), u"Ann");
  // The record and the rowset were obtained while the buffer was in use, so they are released
  // before it is switched off.
  rec.Release();
  rs.Release();
  // A size of 0 turns the buffer off: the pointer becomes null, but the reported size stays 4096.
  // Callers have to test the pointer, not the size.
  db_->EnableRdBuffer(0);
  db_->GetRdBuffer(&size, &buffer);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(size, 4096u) << "the size stays recorded";
}

TEST_F(EdbStoreTest, PasswordLongerThanTheVolumeOptionsHoldIsRefused) {
  // Context and database are built by hand because OpenStore takes no password. The context never
  // gets the database attached, and TearDown copes with that.
  ctx_ = new ovnCUDSContext();
  db_ = new ovnCEdbDatabase(ctx_, layout_);
  ovnCUDSInit params;
  params.m_strVolumeFile = u"store.vol";
  params.m_strFolder = ce::from_utf8(dir_.string()).c_str();
  // The password has 41 characters, 40 digits and an X. It must be refused with a status, not
  // shortened, and the database must stay closed.
  params.m_strPassword = u"0123456789012345678901234567890123456789X";
  EXPECT_EQ(db_->Open(params, nullptr), UDS_E_INVALIDARG);
  EXPECT_FALSE(db_->IsOpened());
}

TEST(EdbExtractor, FetchResultsMapToStatuses) {
  // Result 2 is the normal end of the rows and maps to a success status; the other results above 0
  // map to errors.
  const std::pair<uint32_t, int32_t> cases[] = {{0, 0},
                                                {1, UDS_E_BUFFERTOOSMALL},
                                                {2, UDS_S_NOMOREROWS},
                                                {3, UDS_E_EXTRACTOR},
                                                {4, UDS_E_ALIGNMENT},
                                                {5, UDS_E_NOTSUPPORTED},
                                                {6, UDS_E_CATASTROPHIC}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(ovnCEdbExtractor::MapFetchResult(c.first), c.second);
  }
}

TEST(EdbText, IntToStringInEveryRadix) {
  const struct {
    int32_t value, radix;
    std::u16string text;
  } cases[] = {{12, 10, u"12"},
               {-12, 10, u"-12"},
               {0, 10, u"0"},
               {255, 16, u"ff"},
               {INT32_MIN, 10, u"-2147483648"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ovnstring_t out;
    ovnIntToString(out, c.value, c.radix);
    EXPECT_EQ(std::u16string(out.c_str()), c.text);
  }
}

}  // namespace
