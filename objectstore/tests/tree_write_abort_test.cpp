// A tree write that a sink cancels half way, on a store on disk: the
// transaction is rolled back, and the records it had stored get back their
// former ids and change marks, so the next write stores the whole tree.
#include <gtest/gtest.h>

#include <cetest/deviceroot.h>
#include <ce/utf.h>

#include <fstream>
#include <string>
#include <vector>

#include "layoututil.h"
#include "oqlutil.h"
#include "ovnedbprovider.h"
#include "ovnudsapi.h"
#include "ovnudsopen.h"

namespace {

// Each test builds a fresh store in a temporary directory from a layout with two tables joined by
// one relation, binds visits under a place and writes the place, so that one Write call covers the
// whole tree. A registered sink can refuse the visit table, which stops the write after the owner
// has been inserted. The tests then compare the ids held in memory with what a lookup by id finds
// in the database, once with no outer transaction and once inside one of the caller's. The sink's
// cancelType is the shared switch that arms and disarms the refusal.
constexpr int32_t kPlace = 1001;
constexpr int32_t kVisit = 1002;
constexpr int32_t kVisits = 10;

// Cancels the writes of one table while armed.
class CancelSink : public ovnCUDSNotificationSink {
 public:
  // With cancelType 0 the condition fails at its first term, so every event passes. Armed with
  // 1002, the sink still lets the place's event through, since its type is 1001, and refuses the
  // first visit.
  int32_t OnNotify(ovnCUDSEventArgs* args) override {
    if (cancelType && args->GetCode() == ovnNotifyBeforeWrite &&
        args->GetRecord()->GetObjectType() == cancelType)
      return UDS_S_CANCEL;
    return 0;
  }
  int32_t cancelType = 0;
};

class TreeWriteAbort : public ::testing::Test {
 protected:
  void SetUp() override {
    lw::Layout l;
    l.name = u"Visits";
    l.tables = {{kPlace, u"Place", {{u"Name", 1, 0, 31}}, {{{1}, u"IX_Place_Name", 0, 1}}},
                {kVisit,
                 u"Visit",
                 {{u"Note", 1, 0, 31}, {u"PlaceId", 2, 0, 3}},
                 {{{2}, u"IX_Visit_Place", 0, 2}}}};
    // Joins the tables through field 2 of the visit, under the same relation id that the tests
    // pass to BindRecord.
    l.refs = {{kPlace, kVisit, 0, 2, u"Visits", u"Place", kVisits, 0, {}}};
    const std::vector<uint8_t> bytes = lw::Write(l);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before UDSOpen reads it.
    std::ofstream(root_.path() / "visits.lay", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const std::u16string base = ce::from_utf8(root_.path().string()) + u"/";
    volume_ = base + u"visits.vol";
    layout_ = base + u"visits.lay";
    ovnCUDSInit p;
    p.m_strVolumeFile = volume_.c_str();
    p.m_strLayoutFile = layout_.c_str();
    ovnCUDSStore* raw = nullptr;
    ASSERT_EQ(UDSOpen(&p, &raw), 0);
    store_.Attach(raw);
    sink_ = new CancelSink();
    ASSERT_TRUE(store_->GetContext()->RegisterNotificationSink(sink_));
  }
  // Without this, the members would go in reverse order and sink_ would drop its reference before
  // store_ did.
  void TearDown() override { store_.Release(); }

  // Makes a record in memory only; nothing is stored until a Write. One helper serves both tables
  // because field 1 is the text field in each.
  ovnCUDSRecordPtr New(int32_t table, const char16_t* text) {
    ovnCUDSObject* made = nullptr;
    EXPECT_EQ(store_->GetContext()->InternalCreateObject(table, &made), 0);
    ovnCUDSRecordPtr r;
    r.Attach(static_cast<ovnCUDSRecord*>(made));
    EXPECT_TRUE(r->SetField(1, VText(text)));
    return r;
  }
  // The stored record of the id, or null.
  ovnCUDSRecordPtr Stored(int32_t oid, int32_t table) {
    ovnCUDSObjectPtr<ovnCUDSDatabase> db;
    EXPECT_TRUE(store_->GetContext()->GetDatabase(db.Receive()));
    ovnCUDSRecordPtr r;
    // A non-zero result clears the pointer, so callers can test the returned record for null.
    if (ovnCEdbTable::GetObjectListEntry(static_cast<ovnCEdbDatabase*>(db.get()),
                                         static_cast<CEOID>(oid), table, r.Receive()) != 0)
      r.Release();
    return r;
  }

  cetest::TempDeviceRoot root_{"treewrite"};
  std::u16string volume_, layout_;
  ovnCUDSObjectPtr<ovnCUDSStore> store_;
  ovnCUDSObjectPtr<CancelSink> sink_;
};

TEST_F(TreeWriteAbort, ACancelledTreeWriteLeavesNoIdsAndARetryStoresTheWholeTree) {
  ovnCUDSRecordPtr place = New(kPlace, u"Harbour");
  ovnCUDSRecordPtr first = New(kVisit, u"morning");
  ovnCUDSRecordPtr second = New(kVisit, u"evening");
  ASSERT_EQ(place->BindRecord(first, kVisits, false), 0);
  ASSERT_EQ(place->BindRecord(second, kVisits, false), 0);

  sink_->cancelType = kVisit;
  EXPECT_EQ(place->Write(), UDS_E_CANCELLED);
  EXPECT_EQ(place->GetOID(), 0) << "the place's insert was rolled back with the transaction";
  EXPECT_TRUE(place->IsModified());
  EXPECT_EQ(first->GetOID(), 0);
  EXPECT_EQ(second->GetOID(), 0);

  // Disarming the sink is the only change before the retry: the same record objects are written
  // again, so it depends on the state the cancelled write left in them.
  sink_->cancelType = 0;
  ASSERT_EQ(place->Write(), 0);
  ASSERT_NE(place->GetOID(), 0);
  ovnCUDSRecordPtr storedPlace = Stored(place->GetOID(), kPlace);
  ASSERT_TRUE(storedPlace) << "the retry stored the place";
  EXPECT_EQ(std::u16string(storedPlace->GetField(1)->GetText()), u"Harbour");
  for (const auto& visit : {first, second}) {
    SCOPED_TRACE(Narrow(visit->GetField(1)->GetText()));
    ASSERT_NE(visit->GetOID(), 0);
    ovnCUDSRecordPtr stored = Stored(visit->GetOID(), kVisit);
    ASSERT_TRUE(stored) << "the retry stored the visit";
    // The test never sets field 2 itself, so the tree write must have filled it from the owner's
    // id. A retry that kept an id from the rolled-back insert would show here.
    EXPECT_EQ(stored->GetField(2)->VariantGetAs<int32_t>(), place->GetOID())
        << "the visit names the place's new id";
  }
}

TEST_F(TreeWriteAbort, InsideTheCallersTransactionTheStoredOwnerKeepsItsId) {
  // The caller's transaction is still open: what the write stored stays
  // until the caller ends it.
  ovnCUDSRecordPtr place = New(kPlace, u"Quay");
  ovnCUDSRecordPtr visit = New(kVisit, u"noon");
  ASSERT_EQ(place->BindRecord(visit, kVisits, false), 0);
  ovnCUDSLocalTrans trans(store_->GetContext(), true);
  sink_->cancelType = kVisit;
  EXPECT_EQ(place->Write(), UDS_E_CANCELLED);
  EXPECT_NE(place->GetOID(), 0);
  EXPECT_TRUE(Stored(place->GetOID(), kPlace));
  EXPECT_EQ(visit->GetOID(), 0);
  // The cancelled write must not spoil the outer transaction: it still commits.
  EXPECT_EQ(trans.End(true), 0);
}

}  // namespace
