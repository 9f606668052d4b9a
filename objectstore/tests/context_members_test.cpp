// The store context's own services over a real volume: object creation,
// lookups by object id, storage handles, extractors, the read buffer and
// cursor caching switch seen by the provider, error information, and the
// rowset cache that bound-record lookups reuse.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ce/utf.h>

#include <filesystem>
#include <string>

#include <lodeaccess/uda.h>

#include "ovncontextcaches.h"
#include "ovndblayout.h"
#include "ovnedbprovider.h"
#include "ovnquery.h"
#include "ovnrecord.h"
#include "ovnudsstatus.h"

namespace {

// Runs the store context against a real volume in a temporary directory. The fixture builds a
// layout of places and visits, opens the database, attaches it to the context and opens the
// tables, after which tests write records and look them up through the context. Rowsets from
// bound-record lookups are lent by a cache and must be given back under the id of the table they
// read. The last test needs no volume and checks the answers of the provider base classes with
// minimal subclasses.
constexpr int32_t kPlace = 1001;
constexpr int32_t kVisit = 1002;

// Place: Name. Visit: Note and Place (the place's object id), bound to its
// place through the reference "Visits" (no source index: the key is the
// owner's object id).
ovnCDbLayout* MakeLayout() {
  ovnCDbLayout* layout = new ovnCDbLayout();
  layout->SetName(u"Ctx");
  layout->AddSystemTables();
  ovnCUDSObjectPtr<ovnCDbTableLayout> place(new ovnCDbTableLayout(layout, kPlace, u"Place", 0));
  place->AddField(u"Name", CEVT_LPWSTR, 0, nullptr);
  layout->RegisterTable(place);
  ovnCUDSObjectPtr<ovnCDbTableLayout> visit(
      new ovnCDbTableLayout(layout, kVisit, u"Visit", ovnTableNoObjectRoot));
  visit->AddField(u"Note", CEVT_LPWSTR, 0, nullptr);
  visit->AddField(u"Place", CEVT_I4, 0, nullptr);
  ovnCUDSObjectPtr<ovnCDbIndexLayout> byPlace;
  // The index is on field 2, Place, which holds the owner's object id; the reference below uses it
  // to find the visits of a place.
  visit->AddIndex(2, u"IX_Place", 0, byPlace.Receive());
  layout->RegisterTable(visit);
  EXPECT_TRUE(place->AddRef(nullptr, byPlace, -1, u"Visits", u"Place", 0, nullptr));
  // Linking comes last because both tables have to be registered first.
  EXPECT_TRUE(layout->LinkObjectRoots());
  return layout;
}

// Gives each test its own volume, context and open tables, plus helpers that write a place, write
// a visit bound to it and read back the notes. The helpers return smart pointers that own the
// record.
class ContextMembersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test name and process id keep tests that run at the same time out of each other's
    // directory.
    dir_ = std::filesystem::temp_directory_path() /
           (std::string("ctxm_") + info->name() + "_" + std::to_string(::getpid()));
    // A directory left by an earlier run with the same process id would bring old rows into the
    // test.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    layout_ = MakeLayout();
    ctx_ = new ovnCUDSContext();
    db_ = new ovnCEdbDatabase(ctx_, layout_);
    ovnCUDSInit params;
    const std::u16string folder = ce::from_utf8(dir_.string());
    params.m_strFolder = folder.c_str();
    params.m_strVolumeFile = u"ctx.vol";
    ASSERT_EQ(db_->Open(params, nullptr), 0);
    // The context reaches storage through the attached database, so this must come before a test
    // calls the context's lookups.
    ctx_->AttachDatabase(db_);
    // Ids 10 to 13 are the system tables. The null output argument opens a table without handing
    // it out.
    for (int32_t id : {int32_t{10}, int32_t{11}, int32_t{12}, int32_t{13}, kPlace, kVisit})
      ASSERT_EQ(db_->OpenTable(id, 0, nullptr), 0) << id;
    ASSERT_TRUE(FindVisitsRef());
  }
  // SetUp may stop at a failed assertion, hence the null checks. The database is closed before the
  // context lets go of it, the layout is cleared once both are released, and the directory goes
  // last because the volume file lies in it.
  void TearDown() override {
    if (db_) db_->Close();
    if (ctx_) ctx_->AttachDatabase(nullptr);
    db_.Release();
    ctx_.Release();
    if (layout_) layout_->Clear();
    layout_.Release();
    std::filesystem::remove_all(dir_);
  }
  bool FindVisitsRef() {
    ovnCUDSObjectPtr<ovnCDbTableLayout> place;
    // The reference is looked up by name, and place is used only if the table was found.
    return layout_->GetTable(kPlace, place.Receive()) && place->GetRefID(u"Visits", &visitsRef_);
  }

  ovnCUDSRecordPtr Create(int32_t table) {
    ovnCUDSObject* made = nullptr;
    EXPECT_EQ(ctx_->CreateObject(table, &made), 0);
    ovnCUDSRecordPtr r;
    // CreateObject passes its reference to the caller; Attach adopts it, so the record is freed
    // with the last smart pointer.
    r.Attach(static_cast<ovnCUDSRecord*>(made));
    return r;
  }
  // The assertion inside needs a function returning void. A failure leaves only this helper, and
  // the calling test goes on.
  static void SetText(ovnCUDSRecord* r, uint16_t ordinal, const char16_t* text) {
    ovnCStdVariant v;
    v.VariantSetString(text, true);
    ASSERT_TRUE(r->SetField(ordinal, v));
  }
  ovnCUDSRecordPtr WritePlace(const char16_t* name) {
    ovnCUDSRecordPtr p = Create(kPlace);
    SetText(p, 1, name);
    EXPECT_EQ(p->Write(), 0);
    // The first Write gives the record its object id, which visits need as their key.
    EXPECT_NE(p->GetOID(), 0);
    return p;
  }
  // The place must have been written already, because its object id becomes the visit's key.
  ovnCUDSRecordPtr WriteVisit(ovnCUDSRecord* place, const char16_t* note) {
    ovnCUDSRecordPtr v = Create(kVisit);
    SetText(v, 1, note);
    // Binding comes before Write so that the stored row already carries the key; a visit written
    // unbound would not be found under its place.
    EXPECT_EQ(place->BindRecord(v, visitsRef_, true), 0);
    EXPECT_EQ(v->Write(), 0);
    return v;
  }
  static std::u16string Text(ovnCUDSRecord* r, uint16_t ordinal) {
    const ovnCStdVariant* v = r->GetField(ordinal);
    // A missing field, a null value and a null pointer all read as an empty string, so a test
    // cannot tell them apart here.
    return v && !v->IsNull() && v->val.lpwstr ? std::u16string(v->val.lpwstr) : std::u16string();
  }
  // Notes of every row, in order; the rowset is given back to the cache.
  std::u16string Notes(ovnCUDSRowset* rs) {
    std::u16string all;
    // Any status other than 0 ends the walk, an error as well as the end of the rows. Two visits
    // give "h1;h2;", with a separator after the last one too.
    for (int32_t s = rs->MoveFirst(); s == 0; s = rs->MoveNext()) {
      ovnCUDSRecordPtr r;
      EXPECT_EQ(rs->GetRecord(r.Receive()), 0);
      all += Text(r, 1) + u";";
    }
    // Reading the notes uses up the loan: the rowset must not be read again until it has been
    // acquired anew.
    ctx_->ReleaseRowset(kVisit, rs);
    return all;
  }

  std::filesystem::path dir_;
  ovnCUDSObjectPtr<ovnCDbLayout> layout_;
  ovnCUDSObjectPtr<ovnCUDSContext> ctx_;
  ovnCUDSObjectPtr<ovnCEdbDatabase> db_;
  // Id of the "Visits" reference, found in SetUp and passed to each bind and each bound-record
  // lookup.
  int32_t visitsRef_ = 0;
};

TEST_F(ContextMembersTest, CreateObjectRefusesSystemTablesThatInternalCreateAllows) {
  ovnCUDSObject* made = nullptr;
  // The refusal comes with its own status and leaves the output null, while the internal call
  // below creates a record of system table 12.
  EXPECT_EQ(ctx_->CreateObject(999, &made), UDS_E_CREATESYSTEM);
  EXPECT_EQ(made, nullptr);
  ASSERT_EQ(ctx_->InternalCreateObject(12, &made), 0);
  ovnCUDSRecordPtr syncLog;
  syncLog.Attach(static_cast<ovnCUDSRecord*>(made));
  EXPECT_EQ(syncLog->GetObjectType(), 12);
  EXPECT_EQ(syncLog->GetOID(), 0) << "a new record is not written";
}

TEST_F(ContextMembersTest, GetObjectListEntryFindsTheRecordOfAnObjectId) {
  ovnCUDSRecordPtr p = WritePlace(u"Harbour");
  ovnCUDSRecordPtr found;
  ASSERT_EQ(ctx_->GetObjectListEntry(p->GetOID(), kPlace, found.Receive()), 0);
  EXPECT_EQ(Text(found, 1), u"Harbour");
  ovnCUDSRecordPtr root;
  // The place has a second id that names its record in table 10, so one object is reachable
  // through two tables.
  ASSERT_EQ(ctx_->GetObjectListEntry(p->GetGCEOID(), 10, root.Receive()), 0)
      << "the object's Root record";

  ovnCUDSRecordPtr none;
  // No row has this id, which gives a different status from the table id 0 below, an argument that
  // is never valid.
  EXPECT_EQ(ctx_->GetObjectListEntry(p->GetOID() + 1000, kPlace, none.Receive()),
            UDS_E_NOTANOBJECT);
  EXPECT_EQ(ctx_->GetObjectListEntry(p->GetOID(), 0, none.Receive()), UDS_E_INVALIDARG);
  EXPECT_EQ(none.get(), nullptr);
}

TEST_F(ContextMembersTest, GetHandleStaysOpenWhenTheCursorCacheKeepsNothing) {
  WritePlace(u"Quay");
  EXPECT_EQ(ctx_->GetHandle(4711), nullptr) << "a table the layout does not know";
  // With caching denied the cursor cache does not hold the cursor; the
  // handle handed out must still read.
  ctx_->DenyCursorCaching(true);
  EXPECT_TRUE(db_->IsCursorCachingDenied()) << "the provider sees the context's switch";
  HANDLE h = ctx_->GetHandle(kPlace);
  // Caching is allowed again before the assertions, so that the second GetHandle can return the
  // cursor kept by now.
  ctx_->DenyCursorCaching(false);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // A nonzero result proves that the handle is still open and not merely non-null.
  EXPECT_NE(UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 0, nullptr), 0u);
  EXPECT_EQ(ctx_->GetHandle(kPlace), h) << "the same shared cursor the second time";
}

TEST_F(ContextMembersTest, CreateTableExtractorNeedsADatabase) {
  WritePlace(u"Pier");
  ovnCUDSObjectPtr<ovnCUDSExtractor> extractor;
  // The field is named by ordinal 1 in the high half and the text type in the low half.
  uint32_t fields[] = {(1u << 16) | CEVT_LPWSTR};
  ASSERT_EQ(ctx_->CreateTableExtractor(kPlace, 0, fields, 1, extractor.Receive()), 0);
  alignas(8) uint8_t buffer[1024];
  uint32_t n = 0;
  const int32_t fetched = extractor->Fetch(buffer, sizeof buffer, &n);
  // With a single row the fetch may report success or that the rows have run out; the row count
  // decides whether it worked.
  EXPECT_TRUE(fetched == 0 || fetched == UDS_S_NOMOREROWS) << fetched;
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(ctx_->CreateTableExtractor(4711, 0, fields, 1, extractor.Receive()), UDS_E_INTERNAL)
      << "a table the layout does not know";
  ovnCUDSObjectPtr<ovnCUDSContext> bare(new ovnCUDSContext());
  ovnCUDSObjectPtr<ovnCUDSExtractor> none;
  EXPECT_EQ(bare->CreateTableExtractor(kPlace, 0, nullptr, 0, none.Receive()), UDS_E_INTERNAL);
  // The null output is rejected before the missing database is noticed, so the status differs from
  // the call below, which passes a valid output.
  EXPECT_EQ(bare->OpenQuickSpellRowset(u"x", nullptr, nullptr), UDS_E_INVALIDARG);
  ovnCUDSObjectPtr<ovnCUDSRowset> rs;
  EXPECT_EQ(bare->OpenQuickSpellRowset(u"x", nullptr, rs.Receive()), UDS_E_INTERNAL);
}

TEST_F(ContextMembersTest, ReadBufferLivesOnTheContextAndTheProviderReadsThroughIt) {
  ovnCUDSRecordPtr p = WritePlace(u"Lighthouse");
  ctx_->EnableRdBuffer(4096);
  uint32_t size = 0;
  uint8_t* buffer = nullptr;
  // The database is asked, though the buffer was enabled on the context; both have to see the same
  // one.
  db_->GetRdBuffer(&size, &buffer);
  EXPECT_EQ(size, 4096u);
  EXPECT_NE(buffer, nullptr);
  ovnCUDSRecordPtr found;
  ASSERT_EQ(ctx_->GetObjectListEntry(p->GetOID(), kPlace, found.Receive()), 0);
  EXPECT_EQ(Text(found, 1), u"Lighthouse") << "read through the context's buffer";
  // A size of 0 drops the buffer but does not overwrite the recorded size, so callers must test
  // the pointer and not the size.
  ctx_->EnableRdBuffer(0);
  ctx_->GetRdBuffer(&size, &buffer);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(size, 4096u) << "the size stays recorded";
}

TEST_F(ContextMembersTest, ErrorInformationIsHeldWithAReference) {
  ovnCUDSObjectPtr<ovnCUDSErrorInfo> got;
  EXPECT_FALSE(ctx_->GetErrorInfo(got.Receive()));
  EXPECT_EQ(got.get(), nullptr);
  ovnCUDSObjectPtr<ovnCUDSErrorInfo> info(new ovnCUDSErrorInfo());
  info->m_nStatus = -65557;
  ctx_->SetErrorInfo(info);
  // The test holds one reference and the context the other. GetErrorInfo adds a third for its
  // caller, and setting null takes away only the context's.
  EXPECT_EQ(info->GetRefCount(), 2u);
  ASSERT_TRUE(ctx_->GetErrorInfo(got.Receive()));
  EXPECT_EQ(got.get(), info.get());
  EXPECT_EQ(info->GetRefCount(), 3u);
  ctx_->SetErrorInfo(nullptr);
  EXPECT_EQ(info->GetRefCount(), 2u);
}

TEST_F(ContextMembersTest, EachContextHasALockOfItsOwn) {
  ovnCSyncObject* lock = ctx_->GetLockObject();
  ASSERT_NE(lock, nullptr);
  EXPECT_TRUE(lock->Lock(-1));
  EXPECT_TRUE(lock->Unlock());
  ovnCUDSObjectPtr<ovnCUDSContext> other(new ovnCUDSContext());
  // Holding the lock of one context must not block work on another, so the two objects have to
  // differ.
  EXPECT_NE(other->GetLockObject(), lock);
}

// The context once kept 8-bit counters for ids outside 1000..1255: after
// 256 writes a cached record looked unchanged.
TEST_F(ContextMembersTest, ReadStateOfOtherTablesDoesNotWrap) {
  const uint32_t seen = ctx_->GetRdState(2000);
  // With 8 bits, 256 updates would lead back to the starting value.
  for (int32_t i = 0; i < 256; ++i) ctx_->UpdateRdState(2000);
  EXPECT_NE(ctx_->GetRdState(2000), seen);
  // Table 1000 starts at 1 because writes to table 2000 do not touch its count.
  EXPECT_EQ(ctx_->UpdateRdState(1000), 1u);
}

TEST_F(ContextMembersTest, BoundRecordsOfAnotherOwnerReuseThePooledRowset) {
  ovnCUDSRecordPtr harbour = WritePlace(u"Harbour");
  ovnCUDSRecordPtr quay = WritePlace(u"Quay");
  WriteVisit(harbour, u"h1");
  WriteVisit(harbour, u"h2");
  WriteVisit(quay, u"q1");

  ovnCUDSObjectPtr<ovnCUDSRowset> first;
  // The last argument picks the side of the reference: 1 asks a place for its visits, 2 asks a
  // visit for its place.
  ASSERT_EQ(harbour->EnumBoundRecords(visitsRef_, nullptr, first.Receive(), 1), 0);
  EXPECT_TRUE(first->GetAcquiredFromPoolStatus()) << "registered in the cache and lent out";
  EXPECT_EQ(Notes(first), u"h1;h2;");
  EXPECT_FALSE(first->GetAcquiredFromPoolStatus()) << "given back";

  ovnCUDSObjectPtr<ovnCUDSRowset> second;
  // The variable first still refers to the rowset, but what counts is the pool status: once given
  // back it may be lent again.
  ASSERT_EQ(quay->EnumBoundRecords(visitsRef_, nullptr, second.Receive(), 1), 0);
  EXPECT_EQ(second.get(), first.get()) << "a cache hit, re-keyed to the other owner";
  EXPECT_EQ(Notes(second), u"q1;");

  // A visit written after the rowset was pooled is found by the next use.
  WriteVisit(quay, u"q2");
  ovnCUDSObjectPtr<ovnCUDSRowset> third;
  ASSERT_EQ(quay->EnumBoundRecords(visitsRef_, nullptr, third.Receive(), 1), 0);
  EXPECT_EQ(third.get(), first.get());
  EXPECT_EQ(Notes(third), u"q1;q2;");

  // A pooled children rowset does not answer a request for the owner side,
  // which a place does not have.
  ovnCUDSObjectPtr<ovnCUDSRowset> wrongSide;
  EXPECT_EQ(quay->EnumBoundRecords(visitsRef_, nullptr, wrongSide.Receive(), 2), UDS_E_DBREFERENCE);
  // The refused request must not leave the pooled rowset marked as lent, or later lookups could
  // not use it.
  EXPECT_FALSE(first->GetAcquiredFromPoolStatus());

  // While lent out the pooled rowset serves no one else.
  ovnCUDSObjectPtr<ovnCUDSRowset> held;
  ASSERT_EQ(harbour->EnumBoundRecords(visitsRef_, nullptr, held.Receive(), 1), 0);
  ovnCUDSObjectPtr<ovnCUDSRowset> other;
  // The pooled rowset is in use for the harbour, so the quay gets another one instead of changing
  // the key under its user.
  ASSERT_EQ(quay->EnumBoundRecords(visitsRef_, nullptr, other.Receive(), 1), 0);
  EXPECT_NE(other.get(), held.get());
  // The later rowset is read first; the harbour's notes after it show that the two keep separate
  // keys and positions.
  EXPECT_EQ(Notes(other), u"q1;q2;");
  EXPECT_EQ(Notes(held), u"h1;h2;");
}

TEST_F(ContextMembersTest, OwnerLookupUsesThePoolAndSeesAWriteAfterCaching) {
  ovnCUDSRecordPtr harbour = WritePlace(u"Harbour");
  ovnCUDSRecordPtr quay = WritePlace(u"Quay");
  ovnCUDSRecordPtr h1 = WriteVisit(harbour, u"h1");
  ovnCUDSRecordPtr q1 = WriteVisit(quay, u"q1");

  ovnCUDSObjectPtr<ovnCUDSRowset> owners;
  ASSERT_EQ(h1->EnumBoundRecords(visitsRef_, nullptr, owners.Receive(), 2), 0);
  ovnCUDSRecordPtr owner;
  ASSERT_EQ(owners->MoveFirst(), 0);
  ASSERT_EQ(owners->GetRecord(owner.Receive()), 0);
  EXPECT_EQ(Text(owner, 1), u"Harbour");
  // This rowset reads places, so it goes back under kPlace, unlike the visits that Notes returns
  // under kVisit.
  ctx_->ReleaseRowset(kPlace, owners);
  owner.Release();

  // The owner rowset is keyed by the visit's foreign key: a hit for q1.
  ovnCUDSRecordPtr quayOwner;
  // GetFirstBoundRecord borrows the rowset, takes one record and gives it back itself; the caller
  // has only the record to release.
  ASSERT_EQ(q1->GetFirstBoundRecord(visitsRef_, quayOwner.Receive(), 2), 0);
  EXPECT_EQ(Text(quayOwner, 1), u"Quay");
  EXPECT_FALSE(owners->GetAcquiredFromPoolStatus()) << "handed back after the lookup";
  ovnCUDSObjectPtr<ovnCUDSRowset> again;
  ASSERT_EQ(q1->EnumBoundRecords(visitsRef_, nullptr, again.Receive(), 2), 0);
  EXPECT_EQ(again.get(), owners.get());
  ctx_->ReleaseRowset(kPlace, again);

  // The binding cache answers with the same record until the owner's
  // table is written; then the owner is read again.
  ovnCUDSRecordPtr cached;
  ASSERT_EQ(q1->GetFirstBoundRecord(visitsRef_, cached.Receive(), 2), 0);
  EXPECT_EQ(cached.get(), quayOwner.get());
  SetText(quay, 1, u"Quay North");
  // Writing the place changes the state of its table, and the cached binding of q1 counts as stale
  // from then on.
  ASSERT_EQ(quay->Write(), 0);
  ovnCUDSRecordPtr fresh;
  ASSERT_EQ(q1->GetFirstBoundRecord(visitsRef_, fresh.Receive(), 2), 0);
  // Comparing addresses is reliable here because quayOwner still holds the old record, so a new
  // one cannot be placed at the same address.
  EXPECT_NE(fresh.get(), quayOwner.get());
  EXPECT_EQ(Text(fresh, 1), u"Quay North");
}

TEST_F(ContextMembersTest, DroppingTheDatabaseEmptiesTheRowsetCache) {
  ovnCUDSRecordPtr harbour = WritePlace(u"Harbour");
  WriteVisit(harbour, u"h1");
  ovnCUDSObjectPtr<ovnCUDSRowsetCache> cache;
  // The test keeps its own reference to the cache, so it can still count the entries after the
  // database is gone.
  ASSERT_TRUE(ctx_->GetRowsetCache(cache.Receive()));
  ovnCUDSObjectPtr<ovnCUDSRowset> rs;
  ASSERT_EQ(harbour->EnumBoundRecords(visitsRef_, nullptr, rs.Receive(), 1), 0);
  EXPECT_EQ(cache->GetEntryCount(), 1);
  ctx_->ReleaseRowset(kVisit, rs);
  // Dropping the database empties the cache: no pooled rowset outlives the
  // session it reads through.
  db_->Close();
  // TearDown closes and detaches once more, so both calls have to tolerate being repeated.
  ctx_->AttachDatabase(nullptr);
  EXPECT_EQ(cache->GetEntryCount(), 0);
}

// Once an empty table was kept as empty for the whole transaction, so a
// delete skipped its reference checks against rows added after the answer.
TEST_F(ContextMembersTest, TableStatusKeepsRowsButNeverKeepsEmpty) {
  ovnCUDSObjectPtr<ovnCDbTableStatusInfo> info;
  ASSERT_TRUE(ctx_->GetTableStatusInfo(info.Receive()));
  int32_t status = -1;
  // The flag 4 asks for the row test. An empty table is reported to the caller but not stored, so
  // the lookup below still says unknown and the next call tests again.
  ASSERT_EQ(info->GetStatus(ctx_, kVisit, 4, &status), 0);
  EXPECT_EQ(status, ovnCDbTableStatusInfo::kEmpty);
  EXPECT_EQ(info->LookupStatus(kVisit), ovnCDbTableStatusInfo::kUnknown);
  ovnCUDSRecordPtr harbour = WritePlace(u"Harbour");
  WriteVisit(harbour, u"h1");
  ASSERT_EQ(info->GetStatus(ctx_, kVisit, 4, &status), 0);
  EXPECT_EQ(status, ovnCDbTableStatusInfo::kHasRows)
      << "the row added after the first answer counts";
  EXPECT_EQ(info->LookupStatus(kVisit), ovnCDbTableStatusInfo::kHasRows);

  // A lookup without the row test is kept and answers later row tests too.
  ASSERT_EQ(info->GetStatus(ctx_, kPlace, 0, &status), 0);
  EXPECT_EQ(status, ovnCDbTableStatusInfo::kLookedUp);
  ASSERT_EQ(info->GetStatus(ctx_, kPlace, 4, &status), 0);
  // The table does hold the harbour, yet the answer is not kHasRows: kLookedUp says nothing about
  // rows, and callers must not read it as empty.
  EXPECT_EQ(status, ovnCDbTableStatusInfo::kLookedUp);
  // The ids sit just outside the 1000..1255 range and on its upper edge, to show that each is
  // stored wherever it falls. With flag 0, ids that the fixture's layout does not register are
  // answered too.
  for (int32_t id : {int32_t{999}, int32_t{1255}, int32_t{1256}}) {
    ASSERT_EQ(info->GetStatus(ctx_, id, 0, &status), 0) << id;
    EXPECT_EQ(info->LookupStatus(id), ovnCDbTableStatusInfo::kLookedUp) << id;
  }
  EXPECT_LT(info->GetStatus(ctx_, 4711, 4, &status), 0) << "a table that cannot be read";
  // A failed test leaves no entry, so the next call tries the table again.
  EXPECT_EQ(info->LookupStatus(4711), ovnCDbTableStatusInfo::kUnknown);

  // Reset has to forget ids inside and outside the 1000..1255 range alike.
  info->Reset();
  for (int32_t id : {kPlace, kVisit, int32_t{999}, int32_t{1256}})
    EXPECT_EQ(info->LookupStatus(id), ovnCDbTableStatusInfo::kUnknown) << id;
}

// The least a provider must give; everything else is the base's.
class BareDatabase : public ovnCUDSDatabase {
 public:
  BareDatabase() : ovnCUDSDatabase(nullptr, nullptr) {}
  int32_t OpenTable(int32_t, int32_t, ovnCUDSTable** out) override {
    // The output is cleared even on failure, so a caller's smart pointer does not keep an old
    // value.
    if (out) *out = nullptr;
    return UDS_E_INTERNAL;
  }
  int32_t BeginTrans() override { return 0; }
  int32_t Commit() override { return 0; }
  int32_t Abort() override { return 0; }
  uint64_t GetSessionHandle() override { return 0; }
};

// Implements just the rowset and record operations, so that the extractor and the database info
// calls reach the base class.
class BareTable : public ovnCUDSTable {
 public:
  BareTable() : ovnCUDSTable(nullptr, 1001) {}
  int32_t OpenRowset(ovnCUDSRestriction*, ovnCUDSRowset**) override { return 0; }
  int32_t WriteRecord(ovnCUDSRecord*) override { return 0; }
  int32_t DeleteRecord(ovnCUDSRecord*) override { return 0; }
};

TEST(ovnCUDSDatabase, BaseAnswersNotImplementedForStorageOperations) {
  ovnCUDSObjectPtr<BareDatabase> db(new BareDatabase());
  ovnCUDSInit params;
  EXPECT_EQ(db->Open(params, nullptr), UDS_E_NOTIMPL);
  ovnCUDSObjectPtr<ovnCUDSDatabase> clone;
  EXPECT_EQ(db->Clone(nullptr, clone.Receive()), UDS_E_NOTIMPL);
  // A refused Clone must leave no object behind in the output.
  EXPECT_EQ(clone.get(), nullptr);
  EXPECT_FALSE(db->IsOpened());
  EXPECT_EQ(db->Close(), UDS_E_NOTIMPL);
  EXPECT_EQ(db->Flush(), UDS_E_NOTIMPL);
  // Calls returning bool or a pointer have no status to give, so they answer false or null
  // instead.
  EXPECT_FALSE(db->NotifyVolumeOpened(0));
  EXPECT_EQ(db->GetVolumeGuid(), nullptr);
  ovnCUDSObjectPtr<ovnCUDSRowset> rs;
  EXPECT_EQ(db->OpenQuickSpellRowset(u"a", nullptr, rs.Receive()), UDS_E_NOTIMPL);
  ovnDBID id{};
  EXPECT_EQ(db->GetDBID(0, &id), UDS_E_NOTIMPL);

  ovnCUDSObjectPtr<BareTable> table(new BareTable());
  ovnCUDSObjectPtr<ovnCUDSExtractor> ex;
  EXPECT_EQ(table->CreateExtractor(0, nullptr, 0, ex.Receive()), UDS_E_NOTIMPL);
  // This call differs from the others: the base reports success with 0, so a provider that keeps
  // no such information need not override it.
  EXPECT_EQ(table->UpdateDatabaseInfo(true), 0);
}

}  // namespace
