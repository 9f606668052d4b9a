// Records over the in-memory provider of memstore.h: binding to a layout, field
// access, serialized records, in-memory bindings written as a tree,
// key conflicts, deletes and cascades, filters, sorting rowsets.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "memstore.h"
#include "ovndblayout.h"
#include "ovnfieldarray.h"
#include "ovnprovider.h"
#include "ovnquery.h"
#include "ovnrecord.h"
#include "ovnrowsets.h"
#include "ovnudsapi.h"
#include "ovnudsstatus.h"

namespace {

ovnCStdVariant Int(int32_t v) {
  ovnCStdVariant x;
  x.VariantSetInt32(v);
  return x;
}
ovnCStdVariant Text(const char16_t* t) {
  ovnCStdVariant x;
  x.VariantSetString(t, true);
  return x;
}

using MemTable = memstore::Table;
using MemDatabase = memstore::Database;

// Stands in for an application that watches and steers writes. Tests fill answers with the status
// to return for a notification code and read codes to see what was sent and in what order.
class Sink : public ovnCUDSNotificationSink {
 public:
  int32_t OnNotify(ovnCUDSEventArgs* args) override {
    // Logged before an answer is chosen, so a vetoed notification shows up in codes too.
    codes.push_back(args->GetCode());
    // The veto by record type is looked at before answers and applies to the before-write
    // notification alone; other codes for that type still go through the map.
    if (cancelType && args->GetRecord()->GetObjectType() == cancelType &&
        args->GetCode() == ovnNotifyBeforeWrite)
      return UDS_S_CANCEL;
    auto it = answers.find(args->GetCode());
    // A code without an entry gets 0, which lets the operation take its normal course.
    return it == answers.end() ? 0 : it->second;
  }
  std::map<int32_t, int32_t> answers;
  std::vector<int32_t> codes;
  // 0 switches the veto off. It aims at one table within a tree write, which answers cannot do
  // because that map knows codes but not record types.
  int32_t cancelType = 0;
};

// Table ids and reference ids share this enum. The serialized bytes further down hold table ids in
// little-endian order: 1001 is 0x03E9, stored as E9 03 00 00.
enum : int32_t { kWaypoint = 1001, kPosition = 1002, kRefPos = 1, kMedia = 1003, kRefMedia = 2 };

// Waypoint(Name text unique, Note text) -> Position(WaypointId int, Lat
// double) by OID; Waypoint -> Media(WaypointId) with cascade.
class Store : public ::testing::Test {
 protected:
  // Builds the layout first, then the context, the database on top of both, and the sink last.
  // rooted, refFlags and mediaFlags are read here, so a derived fixture has to set them before it
  // calls this method.
  void SetUp() override {
    layout = new ovnCDbLayout();
    if (rooted) layout->AddSystemTables();
    ovnCUDSObjectPtr<ovnCDbTableLayout> wp(
        new ovnCDbTableLayout(layout, kWaypoint, u"Waypoint", 0));
    layout->RegisterTable(wp);
    // Fields are numbered from 1 in the order they are added: Name is field 1 and Note field 2.
    // The tests use these numbers directly, so a field put in between would shift them.
    wp->AddField(u"Name", CEVT_LPWSTR, 0, nullptr);
    wp->AddField(u"Note", CEVT_LPWSTR, 0, nullptr);
    // The unique index is what makes two waypoints of the same name collide in the key conflict
    // tests.
    wp->AddIndex(1, u"ByName", ovnIndexUnique, nullptr);
    ovnCUDSObjectPtr<ovnCDbTableLayout> pos(
        new ovnCDbTableLayout(layout, kPosition, u"Position", 0));
    layout->RegisterTable(pos);
    pos->AddField(u"WaypointId", CEVT_I4, 0, nullptr);
    pos->AddField(u"Lat", CEVT_R8, 0, nullptr);
    ovnCUDSObjectPtr<ovnCDbIndexLayout> posIdx;
    // The index is received because the reference below names its child side by this index.
    pos->AddIndex(1, u"ByWaypoint", 0, posIdx.Receive());
    wp->AddRef(nullptr, posIdx, kRefPos, u"Position", u"Waypoint", refFlags, nullptr);
    ovnCUDSObjectPtr<ovnCDbTableLayout> media(new ovnCDbTableLayout(layout, kMedia, u"Media", 0));
    layout->RegisterTable(media);
    media->AddField(u"WaypointId", CEVT_I4, 0, nullptr);
    ovnCUDSObjectPtr<ovnCDbIndexLayout> mediaIdx;
    media->AddIndex(1, u"ByWaypoint", 0, mediaIdx.Receive());
    wp->AddRef(nullptr, mediaIdx, kRefMedia, u"Media", u"Waypoint", mediaFlags, nullptr);
    if (rooted) {
      ASSERT_TRUE(layout->LinkObjectRoots()) << layout->GetLoadProblem();
    }
    ctx = new ovnCUDSContext();
    db = new MemDatabase(ctx, layout);
    ctx->AttachDatabase(db);
    sink = new Sink();
    ctx->RegisterNotificationSink(sink);
  }
  // Goes in the reverse of the order in SetUp; the layout comes last because the database and
  // context were built on it. Records held by a test's local variables are already gone when this
  // runs.
  void TearDown() override {
    sink.Release();
    db->Drop();
    db.Release();
    ctx.Release();
    layout->Clear();
    layout.Release();
  }
  ovnCUDSRecordPtr New(int32_t table) {
    ovnCUDSObjectPtr<ovnCUDSObject> o;
    // EXPECT rather than ASSERT, since ASSERT returns without a value and would not compile in a
    // function that returns a record.
    EXPECT_EQ(0, ctx->InternalCreateObject(table, o.Receive()));
    return ovnCUDSRecordPtr(static_cast<ovnCUDSRecord*>(o.get()));
  }
  // Positions block the delete of their waypoint, while media go with it. The two flag sets give
  // the tests a refusing and a cascading reference on the same owner.
  int32_t refFlags = ovnRefCheckOnDelete;
  int32_t mediaFlags = ovnRefCheckOnDelete | ovnRefCascade;
  // When set, the layout gets the system tables and a waypoint has a third field for the key of
  // its virtual root.
  bool rooted = false;
  ovnCUDSObjectPtr<ovnCDbLayout> layout;
  ovnCUDSObjectPtr<ovnCUDSContext> ctx;
  ovnCUDSObjectPtr<MemDatabase> db;
  ovnCUDSObjectPtr<Sink> sink;
};

TEST_F(Store, RecordFilledByOrdinalAndNameSerializesAndReadsBack) {
  ovnCUDSRecordPtr wp = New(kWaypoint);
  ASSERT_EQ(2, wp->GetFieldCount());
  EXPECT_TRUE(wp->SetField(1, Text(u"Harbour")));
  EXPECT_TRUE(wp->SetFieldByName(u"Note", Text(u"quay")));
  // Field numbers start at 1, so with two fields both 0 and 3 are out of range and give null.
  EXPECT_EQ(nullptr, wp->GetField(0));
  EXPECT_EQ(nullptr, wp->GetField(3));
  wp->SetOID(7);
  uint8_t buf[256] = {};
  ovnCStreamOnBuffer out(buf, sizeof buf);
  ASSERT_TRUE(wp->Serialize(out));
  // The header is three little-endian 32-bit numbers: table id 1001 (E9 03 00 00), OID 7 and field
  // count 2.
  const uint8_t head[] = {0xE9, 0x03, 0, 0, 7, 0, 0, 0, 2, 0, 0, 0};
  EXPECT_EQ(0, memcmp(buf, head, sizeof head));

  ovnCUDSRecordPtr copy(ovnCUDSRecord::Create());
  // The reader gets just the bytes written, not all 256, so reading too far cannot succeed on the
  // zeros behind the record.
  ovnCStreamOnBuffer in(buf, out.GetPosition());
  int32_t stored = 0;
  ASSERT_TRUE(copy->Deserialize(ctx, in, &stored));
  // The stored OID comes back through the parameter, while the copy itself keeps 0 and so still
  // counts as never stored here.
  EXPECT_EQ(7, stored);
  EXPECT_EQ(0, copy->GetOID());
  EXPECT_EQ(kWaypoint, copy->GetObjectType());
  EXPECT_TRUE(copy->IsModified());
  // Bit n-1 stands for field n: fields 1 and 2 together give 0b11, which is 3.
  EXPECT_EQ(3, copy->GetFieldChangeMask());
  EXPECT_EQ(std::u16string(u"quay"), std::u16string(copy->GetFieldByName(u"Note")->GetText()));
}

TEST_F(Store, DamagedSerializedRecordsAreRefused) {
  // Each input follows the header form of type, OID and field count, with one thing wrong. 10 27
  // is 10000, a table the layout does not have; in the text case FF FF 00 00 announces 65535 while
  // two bytes follow.
  struct Case {
    const char* legend;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"system table", {10, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"field count above the layout's",
       {0xE9, 3, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"field count below the layout's", {0xE9, 3, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"text length past the end",
       {0xE9, 3, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0, 0, 65, 0}},
      {"cut short", {0xE9, 3, 0, 0, 0}},
      {"unknown table", {0x10, 0x27, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnCUDSRecordPtr r = New(kPosition);
    // The target is a position holding a value, while most inputs name a waypoint. A read that
    // changed the record before finding the damage would show in the type or in the value checked
    // below.
    r->SetField(2, Int(4));
    ovnCStreamOnBuffer in(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
    EXPECT_FALSE(r->Deserialize(ctx, in, nullptr));
    EXPECT_EQ(kPosition, r->GetObjectType());
    // The integer 4 was stored in a double field, so it is read through the double member.
    EXPECT_EQ(4.0, r->GetField(2)->val.dblVal);
  }
}

TEST_F(Store, FailedSetFieldLeavesRecordAndSlotAlone) {
  ovnCUDSRecordPtr fresh = New(kPosition);
  // After the write the record counts as unmodified, so a refused SetField that still marked it
  // would be noticed.
  ASSERT_EQ(0, fresh->Write());
  ASSERT_FALSE(fresh->IsModified());
  EXPECT_FALSE(fresh->SetField(0, Int(1)));
  EXPECT_FALSE(fresh->SetField(3, Int(1)));
  EXPECT_FALSE(fresh->SetField(1, Text(u"not a number")));
  EXPECT_FALSE(fresh->SetFieldByName(u"NoSuchField", Int(1)));
  EXPECT_FALSE(fresh->IsModified());
  EXPECT_EQ(0, fresh->GetFieldChangeMask());
  EXPECT_TRUE(fresh->GetField(1)->IsNull());
  EXPECT_EQ(CEVT_I4, fresh->GetField(1)->GetStorageType());
  // The upper 16 bits of propid hold the field number and the lower ones the type. Both must
  // outlast a refused value, since later sets convert to that type.
  EXPECT_EQ(1u, fresh->GetField(1)->propid >> 16);
  // A convertible value is stored in the field's own type.
  EXPECT_TRUE(fresh->SetField(1, Text(u"42")));
  EXPECT_EQ(stdvt_int32, fresh->GetField(1)->VariantGetType());
  EXPECT_EQ(42, fresh->GetField(1)->VariantGetAs<int32_t>());
}

TEST_F(Store, RecordTakesAnotherRecordsFieldsAndCountsAsModified) {
  auto from = New(kPosition);
  ASSERT_TRUE(from->SetField(1, Int(3)));
  auto to = New(kPosition);
  to->SetModified(false);
  // Nothing but nulls: nothing set, the record unchanged.
  auto empty = New(kPosition);
  EXPECT_TRUE(to->SetFieldsFrom(*empty, 2));
  EXPECT_FALSE(to->IsModified());
  // Field 1 brings the 3. Field 2 is null in the source and is passed over, so one non-null value
  // is enough to mark the target modified.
  EXPECT_TRUE(to->SetFieldsFrom(*from, 2));
  EXPECT_TRUE(to->IsModified());
  EXPECT_EQ(3, to->GetField(1)->VariantGetAs<int32_t>());
  EXPECT_TRUE(to->GetField(2)->IsNull());
}

TEST_F(Store, LaterRecordsStartFromTheCachedInitialValues) {
  ovnCUDSRecordPtr first = New(kWaypoint);
  ovnCStdVariant* cached = nullptr;
  int32_t count = 0;
  // Creating the first waypoint has filled the context's cache with the initial values for this
  // table.
  ASSERT_TRUE(ctx->GetFieldArrayCache()->Get(kWaypoint, &cached, &count));
  EXPECT_EQ(2, count);
  ovnCUDSRecordPtr second = New(kWaypoint);
  EXPECT_FALSE(second->IsModified());
  EXPECT_NE(cached, second->GetField(1)) << "the record holds a copy";
  second->SetField(1, Text(u"own"));
  // If the record shared the cached slots, the name set on it would turn up in each waypoint
  // created afterwards.
  EXPECT_TRUE(cached[0].IsNull());
}

// A table keeps the table layout it found until its layout's table map
// changes: a cleared layout has none, a newly registered one is seen.
TEST_F(Store, ATableSeesItsLayoutTablesReplaced) {
  ovnCUDSObjectPtr<ovnCUDSTable> table;
  ASSERT_EQ(0, db->OpenTable(kWaypoint, 1, table.Receive()));
  ovnCUDSObjectPtr<ovnCDbTableLayout> first, again, replaced;
  ASSERT_TRUE(table->GetTableLayout(first.Receive()));
  ASSERT_TRUE(table->GetTableLayout(again.Receive()));
  EXPECT_EQ(first.get(), again.get());
  EXPECT_EQ(std::u16string(u"Waypoint"), std::u16string(first->GetName().c_str()));
  // The table has already found its layout twice, so this checks that it notices the change
  // instead of handing out the one it remembers.
  layout->Clear();
  EXPECT_FALSE(table->GetTableLayout(replaced.Receive()));
  ovnCUDSObjectPtr<ovnCDbTableLayout> other(
      new ovnCDbTableLayout(layout, kWaypoint, u"Waypoint2", 0));
  layout->RegisterTable(other);
  ASSERT_TRUE(table->GetTableLayout(replaced.Receive()));
  // The pointers can be told apart because first still holds the old table layout, so the new one
  // cannot have been given its address.
  EXPECT_EQ(other.get(), replaced.get());
}

// A number set into a slot of its own kind holds its kind's member and
// nothing else of the caller's union (a bool keeps its stored word); set
// again from the slot itself, it stays.
TEST(FieldArray, NumbersOfTheSlotsKindKeepOnlyTheirMember) {
  // fill puts a value into a union full of junk, and expect puts the same value into a zeroed one.
  // The stored slot has to match the second byte for byte.
  struct Case {
    uint16_t type;
    void (*fill)(CEVALUNION&);
    void (*expect)(CEVALUNION&);
  };
  const Case cases[] = {
      {CEVT_I2, [](CEVALUNION& u) { u.iVal = -3; }, [](CEVALUNION& u) { u.iVal = -3; }},
      {CEVT_UI2, [](CEVALUNION& u) { u.uiVal = 0xFFFE; }, [](CEVALUNION& u) { u.uiVal = 0xFFFE; }},
      {CEVT_I4, [](CEVALUNION& u) { u.lVal = -70000; }, [](CEVALUNION& u) { u.lVal = -70000; }},
      {CEVT_UI4, [](CEVALUNION& u) { u.ulVal = 0x80000001u; },
       [](CEVALUNION& u) { u.ulVal = 0x80000001u; }},
      {CEVT_BOOL, [](CEVALUNION& u) { u.boolVal = 5; }, [](CEVALUNION& u) { u.boolVal = 5; }},
      {CEVT_R8, [](CEVALUNION& u) { u.dblVal = -2.5; }, [](CEVALUNION& u) { u.dblVal = -2.5; }},
      {CEVT_FILETIME,
       [](CEVALUNION& u) {
         u.filetime = {7u, 9u};
       },
       [](CEVALUNION& u) {
         u.filetime = {7u, 9u};
       }},
  };
  for (const Case& c : cases) {
    ovnCFieldArray a;
    ASSERT_TRUE(a.Allocate(2));
    a.SetFieldType(2, c.type);
    ovnCStdVariant v;
    // Carries field number 7 on purpose; the slot must keep its own number 2 instead of taking the
    // caller's.
    v.propid = (7u << 16) | c.type;
    v.wFlags = 0;
    // Fills the whole union, so bytes outside the member in use would be seen if they were copied.
    // For the 16-bit -3 the slot must hold FD FF followed by zeros, with no A5 left.
    std::memset(&v.val, 0xA5, sizeof v.val);
    c.fill(v.val);
    ASSERT_TRUE(a.SetField(2, v)) << c.type;
    CEVALUNION want;
    std::memset(&want, 0, sizeof want);
    c.expect(want);
    const ovnCStdVariant* got = a.GetField(2);
    EXPECT_EQ(0, std::memcmp(&want, &got->val, sizeof want)) << c.type;
    EXPECT_EQ((2u << 16) | c.type, got->propid) << c.type;
    EXPECT_EQ(0, got->wFlags) << c.type;
    EXPECT_TRUE(a.IsFieldChanged(2));
    EXPECT_FALSE(a.IsFieldChanged(1));
    // Source and target are the same slot here; clearing the target before reading the source
    // would lose the value.
    ASSERT_TRUE(a.SetField(2, *a.GetField(2))) << c.type;
    EXPECT_EQ(0, std::memcmp(&want, &a.GetField(2)->val, sizeof want)) << c.type;
    v.SetEmpty();
  }
}

// A record's fields taken from another's in one pass: what SetField would
// make of each non-null value, nulls skipped (also past the target's
// fields), stopping at the first value refused.
TEST(FieldArray, FieldsTakenFromAnotherArrayAsSetFieldTakesThem) {
  // Serves twice: its copy is compared by content and by address, and as text that is no number it
  // makes the conversion to an integer field fail.
  const std::u16string longText(300, u'x');
  // Gives fields 1, 2 and so on the listed types. A failed ASSERT in here leaves the lambda but
  // not the test that called it.
  const auto make = [&](ovnCFieldArray& a, const std::vector<uint16_t>& types) {
    ASSERT_TRUE(a.Allocate(static_cast<int32_t>(types.size())));
    uint16_t n = 1;
    for (uint16_t t : types) a.SetFieldType(n++, t);
  };
  ovnCStdVariant real;
  real.VariantSetDouble(46.5);
  ovnCFieldArray from;
  make(from, {CEVT_I4, CEVT_R8, CEVT_LPWSTR, CEVT_I4, CEVT_R8, CEVT_LPWSTR});
  ASSERT_TRUE(from.SetField(1, Int(7)));
  ASSERT_TRUE(from.SetField(2, real));
  ASSERT_TRUE(from.SetField(3, Text(longText.c_str())));
  // Field 4 stays null; field 5 is a whole number into a double slot.
  ASSERT_TRUE(from.SetFieldType(5, CEVT_I4));
  ASSERT_TRUE(from.SetField(5, Int(12)));

  {
    ovnCFieldArray to;
    make(to, {CEVT_I4, CEVT_R8, CEVT_LPWSTR, CEVT_I4, CEVT_R8, CEVT_LPWSTR});
    // Starts as the opposite of the expected answer, so the check fails if SetFields never writes
    // it.
    bool any = false;
    ASSERT_TRUE(to.SetFields(from, 6, &any));
    EXPECT_TRUE(any);
    EXPECT_EQ(7, to.GetField(1)->VariantGetAs<int32_t>());
    EXPECT_EQ(46.5, to.GetField(2)->VariantGetAs<double>());
    EXPECT_EQ(longText, std::u16string(to.GetField(3)->GetText()));
    EXPECT_NE(from.GetField(3)->GetText(), to.GetField(3)->GetText()) << "a copy of its own";
    EXPECT_TRUE(to.GetField(4)->IsNull());
    // The source held the integer 12, but the slot keeps its own type, so the value arrives as the
    // double 12.0.
    EXPECT_EQ(stdvt_double, to.GetField(5)->VariantGetType());
    EXPECT_EQ(12.0, to.GetField(5)->VariantGetAs<double>());
    EXPECT_EQ((5u << 16) | CEVT_R8, to.GetField(5)->propid);
    // Fields 1, 2, 3 and 5 were set, which are bits 0, 1, 2 and 4. Fields 4 and 6 were null and
    // leave their bits clear.
    EXPECT_EQ(0b10111, to.GetFieldChangeMask());
  }

  // A refused value ends the copy but keeps the fields set before it, so mask can be non-zero
  // where ok is false. A count above the source's six fields is turned down before anything is
  // set, which leaves the mask at 0.
  struct Case {
    const char* what;
    std::vector<uint16_t> target;
    uint16_t count;
    bool ok;
    int64_t mask;
  };
  const Case cases[] = {
      // Fields 4 and 6 are null, so a target of three fields takes four.
      {"nulls past the target", {CEVT_I4, CEVT_R8, CEVT_LPWSTR}, 4, true, 0b111},
      {"a value past the target", {CEVT_I4, CEVT_R8, CEVT_LPWSTR, CEVT_I4}, 5, false, 0b111},
      {"more than the source holds", {CEVT_I4, CEVT_R8, CEVT_LPWSTR}, 7, false, 0},
      // The long text cannot become a number: fields 1 and 2 are set.
      {"a value refused", {CEVT_I4, CEVT_R8, CEVT_I4, CEVT_I4, CEVT_R8}, 5, false, 0b11},
      {"nothing asked", {CEVT_I4}, 0, true, 0},
  };
  for (const Case& c : cases) {
    ovnCFieldArray to;
    make(to, c.target);
    // Starts as true, so the cases that set nothing prove that SetFields clears it.
    bool any = true;
    EXPECT_EQ(c.ok, to.SetFields(from, c.count, &any)) << c.what;
    EXPECT_EQ(c.mask, to.GetFieldChangeMask()) << c.what;
    // The flag tells whether a field was set, not whether the call succeeded: "a value refused"
    // fails and still reports true.
    EXPECT_EQ(c.mask != 0, any) << c.what;
  }
}

TEST(FieldArray, FieldsAbove64AreTrackedAndOwned) {
  ovnCFieldArray a;
  ASSERT_FALSE(a.Allocate(0));
  ASSERT_TRUE(a.Allocate(70));
  for (uint16_t n = 1; n <= 70; ++n) a.SetFieldType(n, CEVT_I4);
  EXPECT_TRUE(a.SetField(65, Int(9)));
  EXPECT_TRUE(a.IsFieldChanged(65));
  // The mask has 64 bits and covers fields 1 to 64, so a change to field 65 is not visible in it.
  // IsFieldChanged has to be asked for higher fields.
  EXPECT_EQ(0, a.GetFieldChangeMask());
  EXPECT_TRUE(a.SetField(1, Text(u"12")));
  EXPECT_EQ(12, a.GetField(1)->VariantGetAs<int32_t>());
  EXPECT_EQ(1, a.GetFieldChangeMask());
  ovnCFieldArray b;
  // Hands the slots over together with their change marks and leaves the source with no fields.
  a.Detach(&b);
  EXPECT_EQ(0, a.GetFieldCount());
  EXPECT_EQ(70, b.GetFieldCount());
  EXPECT_TRUE(b.IsFieldChanged(65));
}

TEST(FieldArray, AttachedSlotsSetTwiceFreeTheirCopies) {
  ovnCStdVariant* slots = ovnAllocFieldSlots(70);
  // The slots are allocated by hand, so each needs its field number and type before use: slot 0 is
  // field 1, slot 65 is field 66.
  for (int i = 0; i < 70; ++i) slots[i].propid = (static_cast<uint32_t>(i + 1) << 16) | CEVT_LPWSTR;
  ovnCFieldArray a;
  a.AttachArray(slots, 70, -1);
  // Text copies in fields above 64 must be freed (LeakSanitizer checks).
  EXPECT_TRUE(a.SetField(66, Text(u"one")));
  // The second text replaces the first, whose copy has to be freed at this point; Destroy then
  // frees the second.
  EXPECT_TRUE(a.SetField(66, Text(u"two")));
  a.Destroy();
}

TEST(FieldArrayCache, FirstCopyStays) {
  ovnCFieldArrayCache cache;
  ovnCStdVariant* v = nullptr;
  int32_t n = 0;
  EXPECT_FALSE(cache.Get(1005, &v, &n));
  // Adding null stores nothing, so the lookup after it fails just as the one on the empty cache
  // did.
  cache.Add(nullptr);
  EXPECT_FALSE(cache.Get(1005, &v, &n));
}

TEST_F(Store, WaypointAndPositionWriteInOneTransactionOwnerFirst) {
  ovnCUDSRecordPtr wp = New(kWaypoint);
  ovnCUDSRecordPtr pos = New(kPosition);
  wp->SetField(1, Text(u"Harbour Light"));
  pos->SetField(2, Int(51));
  // Neither record has an OID yet, so there is no key to write. The two are linked in memory
  // instead, which puts them in one forest with a non-zero id.
  ASSERT_EQ(0, wp->BindRecord(pos, kRefPos, false));
  EXPECT_NE(0, wp->GetForestID());
  EXPECT_EQ(wp->GetForestID(), pos->GetForestID());
  EXPECT_EQ(wp.get(), pos->PeekMemOwner(kRefPos));
  EXPECT_EQ(0u, db->GetTable(kWaypoint)->Size());

  sink->codes.clear();
  // Writing the child writes the whole tree. The owner has to go first, because its new OID
  // becomes the child's foreign key.
  ASSERT_EQ(0, pos->Write());
  EXPECT_EQ(1, db->begins);
  EXPECT_EQ(1, db->commits);
  ASSERT_NE(0, wp->GetOID());
  ASSERT_NE(0, pos->GetOID());
  EXPECT_LT(wp->GetOID(), pos->GetOID()) << "the owner is stored first";
  EXPECT_EQ(wp->GetOID(),
            db->GetTable(kPosition)->Row(pos->GetOID())->GetField(1)->VariantGetAs<int32_t>());
  // Once both are stored the key in the row carries the relation, and the in-memory links are
  // dropped.
  EXPECT_FALSE(pos->HasDependencies());
  EXPECT_FALSE(wp->HasDependencies());
  // One notification for each of the two records, both with the same code.
  EXPECT_EQ((std::vector<int32_t>{2, 2}), sink->codes);

  ovnCUDSRecordPtr owner;
  // The link in memory is gone, so the owner has to be found through the stored key.
  ASSERT_EQ(0, pos->GetFirstBoundRecord(kRefPos, owner.Receive(), 0));
  EXPECT_EQ(wp->GetOID(), owner->GetOID());
}

TEST_F(Store, FailedChildWriteEndsTreeWriteAndAbortsIt) {
  ovnCUDSRecordPtr wp = New(kWaypoint);
  ovnCUDSRecordPtr pos = New(kPosition);
  ASSERT_EQ(0, wp->BindRecord(pos, kRefPos, false));
  // The veto hits the position alone, so the write fails after the waypoint has already been
  // inserted in the same transaction.
  sink->cancelType = kPosition;
  EXPECT_EQ(UDS_E_CANCELLED, wp->Write());
  EXPECT_EQ(0, wp->GetOID()) << "the owner's insert went with the aborted transaction";
  EXPECT_EQ(0, pos->GetOID());
  EXPECT_EQ(1, db->aborts);
  EXPECT_EQ(0, db->commits);
  EXPECT_TRUE(wp->HasDependencies()) << "the binding tree is kept for a retry";
  // The same two records are written again without binding them anew, which works because the
  // aborted write kept their links and reset their OIDs.
  sink->cancelType = 0;
  ASSERT_EQ(0, wp->Write());
  ASSERT_NE(0, wp->GetOID());
  ASSERT_NE(0, pos->GetOID());
  EXPECT_EQ(wp->GetOID(), pos->GetField(1)->VariantGetAs<int32_t>());
}

TEST_F(Store, BindToStoredOwnerWritesForeignKeyOnce) {
  ovnCUDSRecordPtr wp = New(kWaypoint);
  wp->SetField(1, Text(u"A"));
  ASSERT_EQ(0, wp->Write());
  ovnCUDSRecordPtr pos = New(kPosition);
  ASSERT_EQ(0, pos->Write());
  ASSERT_EQ(0, wp->BindRecord(pos, kRefPos, false));
  // The owner already has an OID, so BindRecord puts it into the child's key field at once. The
  // child is then modified and has to be written.
  EXPECT_EQ(wp->GetOID(), pos->GetField(1)->VariantGetAs<int32_t>());
  EXPECT_TRUE(pos->IsModified());
  ASSERT_EQ(0, pos->Write());
  // Binding to the same owner again finds the key already in place and leaves the record
  // unmodified, which spares a needless write.
  ASSERT_EQ(0, wp->BindRecord(pos, kRefPos, false));
  EXPECT_FALSE(pos->IsModified());
  EXPECT_EQ(UDS_E_NORELATION, wp->BindRecord(pos, 99, false));
  // The child side of this reference is a position, so a waypoint cannot be bound as its child.
  EXPECT_EQ(UDS_E_MULTIPLEFK, wp->BindRecord(wp, kRefPos, false));
  ASSERT_EQ(0, pos->Unbind(kRefPos));
  EXPECT_TRUE(pos->GetField(1)->IsNull());
}

TEST_F(Store, DuplicateKeyResolvedBySink) {
  ovnCUDSRecordPtr first = New(kWaypoint);
  first->SetField(1, Text(u"Dock"));
  first->SetField(2, Text(u"old"));
  ASSERT_EQ(0, first->Write());

  // The cases build on each other, as all of them run against the one stored row. The third
  // changes its note to "new", and that is what the fourth must still find after its cancelled
  // write.
  struct Case {
    const char* legend;
    int32_t answer;
    int32_t status;
    const char16_t* note;
    const char16_t* storedNote;
  } cases[] = {
      {"no answer", 0, UDS_E_DUPLICATEKEY, u"new", u"old"},
      {"take the rival's id", UDS_S_DUPKEY_RESOLVE1, 0, u"new", u"old"},
      {"overwrite the rival", UDS_S_DUPKEY_RESOLVE2, 0, u"new", u"new"},
      {"cancel", UDS_S_CANCEL, UDS_E_CANCELLED, u"newer", u"new"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.legend);
    sink->answers[ovnNotifyDuplicateKey] = c.answer;
    ovnCUDSRecordPtr dup = New(kWaypoint);
    dup->SetField(1, Text(u"Dock"));
    dup->SetField(2, Text(c.note));
    EXPECT_EQ(c.status, dup->Write());
    // Both resolving answers leave the new record with the OID of the stored one. It is then
    // marked as not to be written, so the second Write succeeds without doing anything.
    if (c.status == 0) {
      EXPECT_EQ(first->GetOID(), dup->GetOID());
      EXPECT_EQ(0, dup->Write()) << "skip-write is set";
    }
    // No answer may add a second row with the same name.
    EXPECT_EQ(1u, db->GetTable(kWaypoint)->Size());
    EXPECT_EQ(
        std::u16string(c.storedNote),
        std::u16string(db->GetTable(kWaypoint)->Row(first->GetOID())->GetField(2)->GetText()));
  }
}

// A sink that changes the key into another duplicate every time.
class InsistentSink : public ovnCUDSNotificationSink {
 public:
  int32_t OnNotify(ovnCUDSEventArgs* args) override {
    if (args->GetCode() == ovnNotifyDuplicateKey) {
      ++rounds;
      // The count rises before it is tested: the first round sets "B", the second "A" and so on.
      // Both names are already stored, so each new key collides again.
      args->GetRecord()->SetField(1, Text(rounds % 2 ? u"B" : u"A"));
    }
    return 0;
  }
  int32_t rounds = 0;
};

TEST_F(Store, KeyConflictRetriesAreBounded) {
  for (const char16_t* name : {u"A", u"B"}) {
    ovnCUDSRecordPtr r = New(kWaypoint);
    r->SetField(1, Text(name));
    ASSERT_EQ(0, r->Write());
  }
  // Takes the fixture's sink out, so the insistent one is the only one left to answer.
  ctx->UnregisterNotificationSink(sink);
  ovnCUDSObjectPtr<InsistentSink> insistent(new InsistentSink());
  ctx->RegisterNotificationSink(insistent);
  ovnCUDSRecordPtr r = New(kWaypoint);
  r->SetField(1, Text(u"A"));
  EXPECT_EQ(UDS_E_DUPLICATEKEY, r->Write());
  // A changed key makes the write try again, and without a limit this sink would keep it going
  // forever. The test accepts up to 16 rounds, not one exact number.
  EXPECT_LE(insistent->rounds, 16);
}

TEST_F(Store, DeleteOwnerWithoutCascadeIsRefusedAndAborted) {
  ovnCUDSRecordPtr wp = New(kWaypoint);
  ovnCUDSRecordPtr pos = New(kPosition);
  ASSERT_EQ(0, wp->BindRecord(pos, kRefPos, false));
  ASSERT_EQ(0, pos->Write());
  // The reference to positions checks on delete but does not cascade, so the stored position
  // blocks the delete of its waypoint.
  EXPECT_EQ(UDS_E_REFINTEGRITY, wp->Delete());
  EXPECT_EQ(1, db->aborts);
  // A refused delete must not leave the record marked as deleted, since its row is still in the
  // table.
  EXPECT_FALSE(wp->IsDeleted());
  EXPECT_EQ(1u, db->GetTable(kWaypoint)->Size());
  EXPECT_EQ(1u, db->GetTable(kPosition)->Size());
}

TEST_F(Store, CascadeDeletesBoundTree) {
  ovnCUDSRecordPtr wp = New(kWaypoint);
  ovnCUDSRecordPtr m1 = New(kMedia);
  ovnCUDSRecordPtr m2 = New(kMedia);
  ASSERT_EQ(0, wp->BindRecord(m1, kRefMedia, false));
  ASSERT_EQ(0, wp->BindRecord(m2, kRefMedia, false));
  // Writing one child stores its owner and the other child too, as all three belong to the same
  // tree.
  ASSERT_EQ(0, m1->Write());
  EXPECT_EQ(2u, db->GetTable(kMedia)->Size());
  sink->codes.clear();
  ASSERT_EQ(0, wp->Delete());
  EXPECT_TRUE(wp->IsDeleted());
  EXPECT_EQ(0u, db->GetTable(kMedia)->Size());
  EXPECT_EQ(0u, db->GetTable(kWaypoint)->Size());
  // One notification for each deleted record: the waypoint and its two media.
  EXPECT_EQ((std::vector<int32_t>{1, 1, 1}), sink->codes);
  // The comma operator runs SetField first and then yields the status of Write, so the refused
  // write is one of a changed record.
  EXPECT_EQ(UDS_E_WRITEDELETED, (wp->SetField(2, Text(u"x")), wp->Write()));
}

TEST_F(Store, StoredDeleteIsTraced) {
  // The test's name is part of the file name, so a test that traces in the same way would not
  // share the file.
  const std::string path = ::testing::TempDir() + "records_trace_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
  std::remove(path.c_str());
  ovnCUDSRecordPtr wp = New(kWaypoint);
  ASSERT_EQ(0, wp->Write());
  // Opened after the write, so the delete is the first thing traced and its line can be expected
  // at position 0.
  ASSERT_TRUE(ovnOpenTraceFile(path.c_str()));
  ASSERT_EQ(0, wp->Delete());
  // The file is closed before it is read, so nothing written to it is still held in a buffer.
  ovnCloseTraceFile();
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(nullptr, f);
  char buf[512] = {};
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  std::remove(path.c_str());
  const std::string text(buf, n);
  // The text is matched up to 0x, because the address after it differs from run to run.
  EXPECT_EQ(0u, text.find("Begin delete ot=1001, this=0x"));
  EXPECT_NE(std::string::npos, text.find("End delete ot=1001, this=0x"));
  EXPECT_NE(std::string::npos, text.find(", status=0\n"));
}

TEST_F(Store, DeleteIsNotDoneWhenCommitFails) {
  ovnCUDSRecordPtr wp = New(kWaypoint);
  ASSERT_EQ(0, wp->Write());
  db->failCommit = true;
  EXPECT_EQ(-5, wp->Delete());
  // The record may count as deleted once the commit has succeeded and not before. Here the
  // provider's -5 is passed on and the record stays usable.
  EXPECT_FALSE(wp->IsDeleted());
}

TEST_F(Store, SinkVetoesAndSkipsWrites) {
  sink->answers[ovnNotifyBeforeWrite] = UDS_S_CANCEL;
  ovnCUDSRecordPtr a = New(kWaypoint);
  EXPECT_EQ(UDS_E_CANCELLED, a->Write());
  sink->answers[ovnNotifyBeforeWrite] = UDS_S_SKIP;
  // A cancel turns into an error, whereas a skip is handed back as the status it is.
  EXPECT_EQ(UDS_S_SKIP, a->Write());
  sink->answers.clear();
  // The sink no longer asks for anything, yet this write stores nothing either: the record
  // remembers the earlier skip and reports success with its OID still 0.
  EXPECT_EQ(0, a->Write());
  EXPECT_EQ(0, a->GetOID());
  EXPECT_EQ(0u, db->GetTable(kWaypoint)->Size());
}

TEST_F(Store, RecordLimitStopsNewRecords) {
  ovnCUDSObjectPtr<ovnCDbTableLayout> t;
  layout->GetTable(kWaypoint, t.Receive());
  // The extra value of the table layout acts as its record limit: the first two waypoints are
  // stored and the third is refused.
  t->SetExtraValue(2);
  for (const char16_t* n : {u"a", u"b"}) {
    ovnCUDSRecordPtr r = New(kWaypoint);
    r->SetField(1, Text(n));
    ASSERT_EQ(0, r->Write());
  }
  ovnCUDSRecordPtr r = New(kWaypoint);
  r->SetField(1, Text(u"c"));
  sink->codes.clear();
  EXPECT_EQ(UDS_E_RECORDLIMIT, r->Write());
  // The limit is checked before the sink is asked, so a refused record sends no notification.
  EXPECT_TRUE(sink->codes.empty());
}

TEST_F(Store, RebindFKMapsKnownIdsAndDropsUnknown) {
  ovnCUDSRecordPtr a = New(kPosition);
  ovnCUDSRecordPtr b = New(kPosition);
  ovnCUDSRecordPtr c = New(kPosition);
  a->SetField(1, Int(500));
  b->SetField(1, Int(501));
  // 500 is known and becomes 42. For 501 there is no mapping, so the key is set to null rather
  // than left pointing at an unrelated row. The third record had no key and stays that way.
  ctx->MapRemoteOID(500, 42);
  EXPECT_EQ(0, a->RebindFK());
  EXPECT_EQ(0, b->RebindFK());
  EXPECT_EQ(0, c->RebindFK());
  EXPECT_EQ(42, a->GetField(1)->VariantGetAs<int32_t>());
  EXPECT_TRUE(b->GetField(1)->IsNull());
  EXPECT_TRUE(c->GetField(1)->IsNull());
}

TEST_F(Store, UsageEndReleasesInMemoryLinks) {
  ovnCUDSRecordPtr wp = New(kWaypoint);
  ovnCUDSRecordPtr pos = New(kPosition);
  // Usage is counted apart from references. The links of a tree that was never stored last as long
  // as this usage does.
  wp->IncrementUsage();
  ASSERT_EQ(0, wp->BindRecord(pos, kRefPos, false));
  ovnCUDSObjectPtr<ovnCUDSRecordForestMgr> mgr;
  ctx->GetRecordForestMgr(mgr.Receive());
  EXPECT_EQ(1, mgr->GetForestRefCount(wp->GetForestID()));
  EXPECT_EQ(2, mgr->GetForestRecordCount(wp->GetForestID()));
  // 0 means that a record is in no forest, so it cannot be counted up.
  EXPECT_FALSE(mgr->AddRefForest(0, nullptr));
  // The count falls to 0, and with the last usage the links on both sides go, although neither
  // record was written.
  EXPECT_EQ(0, wp->DecrementUsage());
  EXPECT_FALSE(wp->HasDependencies());
  EXPECT_FALSE(pos->HasDependencies());
}

TEST_F(Store, MergingForestsMovesTheSmallerOne) {
  std::vector<ovnCUDSRecordPtr> big, small;
  for (int i = 0; i < 5; ++i) big.push_back(New(kWaypoint));
  for (int i = 0; i < 3; ++i) small.push_back(New(kWaypoint));
  ovnCUDSObjectPtr<ovnCUDSRecordForestMgr> mgr;
  ctx->GetRecordForestMgr(mgr.Receive());
  // Link each group through the waypoint's own media reference chain.
  std::vector<ovnCUDSRecordPtr> media;
  for (auto* group : {&big, &small}) {
    for (size_t i = 1; i < group->size(); ++i) {
      media.push_back(New(kMedia));
      // Binding gives the group's first waypoint a forest; the merge after it brings in the next
      // waypoint, which has no link of its own to the first.
      ASSERT_EQ(0, (*group)[0]->BindRecord(media.back(), kRefMedia, false));
      ASSERT_TRUE(mgr->MergeForests((*group)[0], (*group)[i]));
    }
  }
  const int32_t fb = big[0]->GetForestID();
  const int32_t fs = small[0]->GetForestID();
  ASSERT_NE(fb, fs);
  media.push_back(New(kMedia));
  ASSERT_EQ(0, small[0]->BindRecord(media.back(), kRefMedia, false));
  // Five waypoints and four media make 9. The small group has three waypoints and two media, plus
  // the one bound just above, which makes 6.
  ASSERT_EQ(9, mgr->GetForestRecordCount(fb));
  ASSERT_EQ(6, mgr->GetForestRecordCount(fs));
  // The second record is a child deep in the small forest, yet its whole forest of 6 has to move.
  // The larger one keeps its id, so fewer records are renumbered.
  ASSERT_TRUE(mgr->MergeForests(big[0], media.back()));
  EXPECT_EQ(fb, small[0]->GetForestID());
  // The emptied forest must be removed, or its id would still lead to an entry without records.
  EXPECT_EQ(nullptr, mgr->GetForestInfo(fs));
  EXPECT_EQ(15, mgr->GetForestRecordCount(fb));
  EXPECT_EQ(fb, media.back()->GetForestID());
  for (auto& r : big) r->Discard();
  for (auto& r : small) r->Discard();
}

TEST_F(Store, DeletingNeverStoredRecordOnlyDropsLinks) {
  ovnCUDSRecordPtr wp = New(kWaypoint);
  ovnCUDSRecordPtr pos = New(kPosition);
  ASSERT_EQ(0, wp->BindRecord(pos, kRefPos, false));
  // The waypoint has no row, so the delete just cuts its links and opens no transaction. The cut
  // leaves the position modified, and it can still be written with a null key.
  ASSERT_EQ(0, wp->Delete());
  EXPECT_TRUE(wp->IsDeleted());
  EXPECT_EQ(nullptr, pos->PeekMemOwner(kRefPos));
  EXPECT_TRUE(pos->IsModified());
  EXPECT_EQ(0, db->begins);
  EXPECT_EQ(0, db->GetTable(kWaypoint)->deletes);
  ASSERT_EQ(0, pos->Write());
  EXPECT_TRUE(pos->GetField(1)->IsNull());
}

class UnbindingStore : public Store {
 protected:
  void SetUp() override {
    // Has to come before Store::SetUp, which passes the flags on when it adds the media reference.
    mediaFlags = ovnRefCheckOnDelete | ovnRefCascade | ovnRefUnbindOnCascade;
    Store::SetUp();
  }
};

TEST_F(UnbindingStore, CascadeWithUnbindKeepsChildrenWithNullKeys) {
  ovnCUDSRecordPtr wp = New(kWaypoint);
  ovnCUDSRecordPtr m = New(kMedia);
  ASSERT_EQ(0, wp->BindRecord(m, kRefMedia, false));
  ASSERT_EQ(0, wp->Write());
  // The OID is kept so the row can be looked up after the delete; the medium must survive there
  // with a null waypoint key.
  const int32_t mediaOid = m->GetOID();
  ASSERT_NE(0, mediaOid);
  ASSERT_EQ(0, wp->Delete());
  EXPECT_EQ(0u, db->GetTable(kWaypoint)->Size());
  ASSERT_EQ(1u, db->GetTable(kMedia)->Size());
  EXPECT_TRUE(db->GetTable(kMedia)->Row(mediaOid)->GetField(1)->IsNull());
}

TEST_F(Store, OwnerCacheIsUsedUntilOwnerTableChanges) {
  ovnCUDSRecordPtr wp = New(kWaypoint);
  wp->SetField(1, Text(u"W"));
  ovnCUDSRecordPtr pos = New(kPosition);
  ASSERT_EQ(0, wp->BindRecord(pos, kRefPos, false));
  ASSERT_EQ(0, pos->Write());
  ovnCUDSRecordPtr first, second, third;
  ASSERT_EQ(0, pos->GetFirstBoundRecord(kRefPos, first.Receive(), 0));
  ASSERT_EQ(0, pos->GetFirstBoundRecord(kRefPos, second.Receive(), 0));
  EXPECT_EQ(first.get(), second.get()) << "the cached owner is handed out again";
  ovnCUDSRecordPtr other = New(kWaypoint);
  other->SetField(1, Text(u"other"));
  // Writing any waypoint changes the owner table, even one unrelated to the position, so the
  // cached owner can no longer be relied on. The next check compares OIDs, as the owner may then
  // be a different object.
  ASSERT_EQ(0, other->Write());
  ASSERT_EQ(0, pos->GetFirstBoundRecord(kRefPos, third.Receive(), 0));
  EXPECT_EQ(wp->GetOID(), third->GetOID());

  ovnCUDSRecordPtr lone = New(kWaypoint);
  ovnCUDSObjectPtr<ovnCUDSRowset> rs;
  // An owner that was never stored gives an empty rowset, not an error; MoveFirst reports the end
  // with 100002.
  ASSERT_EQ(0, lone->EnumBoundRecords(kRefPos, nullptr, rs.Receive(), 0));
  EXPECT_EQ(100002, rs->MoveFirst());
  // A position takes no part in the media reference, which is one error. A waypoint asked for its
  // owner along a reference where it is itself the owner gives another.
  EXPECT_EQ(UDS_E_REFTABLE, pos->EnumBoundRecords(kRefMedia, nullptr, rs.Receive(), 0));
  EXPECT_EQ(UDS_E_DBREFERENCE, wp->EnumBoundRecords(kRefPos, nullptr, rs.Receive(), ovnbrfOwner));
}

TEST_F(Store, AChildFoundFromItsOwnerAndBoundToItDoesNotKeepThePairAlive) {
  int32_t oid = 0;
  {
    ovnCUDSRecordPtr wp = New(kWaypoint);
    ASSERT_EQ(0, wp->Write());
    ovnCUDSRecordPtr pos = New(kPosition);
    ASSERT_EQ(0, wp->BindRecord(pos, kRefPos, false));
    ASSERT_EQ(0, pos->Write());
    oid = wp->GetOID();
  }
  // The owner read back looks its child up (and caches it), then binds it
  // again, so the child caches its owner: a synchronisation does this.
  ovnCUDSRecordPtr wp;
  ASSERT_EQ(0, ovnReadObjectByOID(db.get(), oid, kWaypoint, wp.Receive()));
  ovnCUDSRecordPtr child;
  ASSERT_EQ(0, wp->GetFirstBoundRecord(kRefPos, child.Receive(), ovnbrfChildren));
  ASSERT_TRUE(child);
  // Taken while the owner caches its child from the lookup above, so the bind can be seen to move
  // that reference to the other side.
  const uint32_t childRefs = child->GetRefCount();
  const uint32_t ownerRefs = wp->GetRefCount();
  ASSERT_EQ(0, wp->BindRecord(child, kRefPos, false));
  // Each holding the other, neither would ever be freed.
  EXPECT_EQ(childRefs - 1, child->GetRefCount()) << "the owner's cache lets go of its child";
  EXPECT_EQ(ownerRefs + 1, wp->GetRefCount()) << "the child caches its owner";
  ovnCUDSRecordPtr owner;
  ASSERT_EQ(0, child->GetFirstBoundRecord(kRefPos, owner.Receive(), 0));
  EXPECT_EQ(wp.get(), owner.get());
  ovnCUDSRecordPtr again;
  // With the cache entry gone, the child is looked up by its key again. It may be another object,
  // so the OIDs are compared.
  ASSERT_EQ(0, wp->GetFirstBoundRecord(kRefPos, again.Receive(), ovnbrfChildren));
  EXPECT_EQ(child->GetOID(), again->GetOID()) << "the child is still found from its owner";
}

TEST_F(Store, RecycledRecordReusesForgottenCachePlaces) {
  ovnCUDSRecordPtr wp = New(kWaypoint);
  ASSERT_EQ(0, wp->Write());
  ovnCUDSRecordPtr pos = New(kPosition);
  ASSERT_EQ(0, pos->Write());
  // Each round makes the child cache its owner and then forget it. After 20 rounds the lookup must
  // still give the right owner.
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(0, wp->BindRecord(pos, kRefPos, false));
    pos->ClearBindingCache(true);
  }
  ovnCUDSRecordPtr owner;
  ASSERT_EQ(0, pos->GetFirstBoundRecord(kRefPos, owner.Receive(), 0));
  EXPECT_EQ(wp->GetOID(), owner->GetOID());
  EXPECT_FALSE(wp->IsCachingAllowed());
}

TEST_F(Store, CloneAndFieldCopies) {
  ovnCUDSRecordPtr wp = New(kWaypoint);
  wp->SetField(1, Text(u"Cape"));
  ASSERT_EQ(0, wp->Write());
  ovnCUDSRecordPtr copy;
  ASSERT_TRUE(wp->Clone(copy.Receive()));
  // With no OID and marked as modified, the clone is written as a new row, not over the one it was
  // taken from.
  EXPECT_EQ(0, copy->GetOID());
  EXPECT_TRUE(copy->IsModified());
  EXPECT_EQ(std::u16string(u"Cape"), std::u16string(copy->GetField(1)->GetText()));

  ovnCUDSRecordPtr target = New(kWaypoint);
  ASSERT_EQ(0, target->Write());
  // With false the values arrive without change marks, so the target stays unmodified and does not
  // write the copied name by itself.
  ASSERT_EQ(0, target->FieldsFromRecord(wp, false));
  EXPECT_FALSE(target->IsModified());
  EXPECT_EQ(0, target->GetFieldChangeMask());
  EXPECT_EQ(std::u16string(u"Cape"), std::u16string(target->GetField(1)->GetText()));
  ovnCUDSRecordPtr pos = New(kPosition);
  pos->SetField(1, Int(3));
  // Fields are matched by number: the waypoint's name meets the position's integer key in field 1.
  EXPECT_EQ(UDS_E_INTERNAL, pos->FieldsFromRecord(wp, true))
      << "a text does not convert to the foreign key's integer";
  EXPECT_EQ(0, pos->GetGCEOID());
  EXPECT_TRUE(pos->SetGCEOID(5));
  EXPECT_EQ(5, pos->GetGCEOID());
}

class RootedStore : public Store {
 protected:
  void SetUp() override {
    // Set before Store::SetUp runs, because the layout is built there.
    rooted = true;
    Store::SetUp();
  }
};

TEST_F(RootedStore, VirtualRootIsWrittenAfterItsRecordAndLinked) {
  ovnCUDSRecordPtr wp = New(kWaypoint);
  // Name and Note, plus the key of the root as field 3.
  ASSERT_EQ(3, wp->GetFieldCount());
  wp->SetField(1, Text(u"Rooted"));
  ovnCUDSRecordPtr root;
  ASSERT_EQ(0, wp->CreateVirtualRoot(root.Receive()));
  EXPECT_EQ(ovnTableRoot, root->GetObjectType());
  // The root notes in its first field which table its record belongs to.
  EXPECT_EQ(kWaypoint, root->GetField(1)->VariantGetAs<int32_t>());
  ovnCUDSRecordPtr again;
  // A second call has to return the root already made, or one record would end up with two.
  ASSERT_EQ(0, wp->CreateVirtualRoot(again.Receive()));
  EXPECT_EQ(root.get(), again.get());

  ASSERT_EQ(0, wp->Write());
  ASSERT_NE(0, root->GetOID());
  // The check reads the stored row, since the root's OID has to reach the database and not just
  // the record in memory.
  EXPECT_EQ(root->GetOID(),
            db->GetTable(kWaypoint)->Row(wp->GetOID())->GetField(3)->VariantGetAs<int32_t>());
  EXPECT_FALSE(wp->HasDependencies());
}

TEST_F(RootedStore, SkipWriteReachesTheVirtualRoot) {
  ovnCUDSRecordPtr wp = New(kWaypoint);
  ovnCUDSRecordPtr root;
  ASSERT_EQ(0, wp->CreateVirtualRoot(root.Receive()));
  wp->SetSkipWrite(false);
  EXPECT_FALSE(root->IsSkipWrite());
  wp->SetSkipWrite(true);
  EXPECT_TRUE(root->IsSkipWrite());
  // Skipping counts as success, so the empty tables below are what proves that neither record was
  // stored.
  EXPECT_EQ(0, wp->Write());
  EXPECT_EQ(0u, db->GetTable(kWaypoint)->Size());
  EXPECT_EQ(0u, db->GetTable(ovnTableRoot)->Size());
  wp->Discard();
}

// --- filters, queries and rowsets ---

class Fixed : public ovnCUDSRecordFilter {
 public:
  explicit Fixed(int32_t s) : status(s) {}
  int32_t Filter(ovnCUDSRecord*) override {
    ++calls;
    return status;
  }
  int32_t status;
  int32_t calls = 0;
};

// The cases fit one ranking from low to high: 0, a failure such as -5, 100020, 100021. So -5 is
// the higher of 0 and -5, but the lower of -5 and 100020; comparing the plain numbers would get
// this wrong.
TEST(RecordFilter, StatusCombination) {
  struct Case {
    int32_t a, b, max, min;
  } cases[] = {
      {0, 0, 0, 0},
      {100020, 100021, 100021, 100020},
      {100021, 100020, 100021, 100020},
      {100020, -5, 100020, -5},
      {0, -5, -5, 0},
      {-5, 100020, -5, 100020},
      {0, 100021, 100021, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a << "," << c.b);
    EXPECT_EQ(c.max, ovnCUDSRecordFilter::MaxFilterStatus(c.a, c.b));
    EXPECT_EQ(c.min, ovnCUDSRecordFilter::MinFilterStatus(c.a, c.b));
  }
}

TEST(RecordFilter, ChainsAcceptRejectAndStop) {
  struct Case {
    const char* legend;
    // An all-chain ends at the first member that does not accept. An any-chain ends at the first
    // that accepts and otherwise asks them all; it gives the stop status 100021 when each member
    // did, and one plain reject makes it 100020.
    ovnSFT type;
    std::vector<int32_t> members;
    int32_t expected;
    int32_t calls;
  } cases[] = {
      {"all: empty accepts", ovnSFTAll, {}, 0, 0},
      {"all: second rejects, third not called", ovnSFTAll, {0, 100020, 0}, 100020, 2},
      {"all: stop passes on", ovnSFTAll, {100021, 0}, 100021, 1},
      {"any: one accepts", ovnSFTAny, {100020, 0, 100020}, 0, 2},
      {"any: stop then reject", ovnSFTAny, {100021, 100020}, 100020, 2},
      {"any: stop and stop", ovnSFTAny, {100021, 100021}, 100021, 2},
      {"any: reject not turned into stop", ovnSFTAny, {100020, 100021}, 100020, 2},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnCUDSObjectPtr<ovnCUDSFilterChain> chain(ovnCUDSFilterChain::Create(c.type));
    // Keeps a reference to each filter, so the call counts can be read after the chain has run.
    std::vector<ovnCUDSObjectPtr<Fixed>> fs;
    for (int32_t s : c.members) {
      fs.emplace_back(new Fixed(s));
      chain->AppendFilter(fs.back());
    }
    // A null record will do, since Fixed never looks at it.
    EXPECT_EQ(c.expected, chain->Filter(nullptr));
    int32_t calls = 0;
    for (auto& f : fs) calls += f->calls;
    EXPECT_EQ(c.calls, calls);
  }
}

TEST_F(Store, KeyFilterWithoutIndexMatchesOid) {
  ovnCUDSRecordPtr r = New(kWaypoint);
  r->SetOID(12);
  ovnCUDSObjectPtr<ovnCDbVariantList> one(ovnCDbVariantList::Create());
  one->Add(Int(12));
  // Without an index the key is the OID, so the list may hold a single value. Adding a second one
  // below turns a plain mismatch into an error.
  ovnCUDSObjectPtr<ovnCUDSKeyFilter> f(new ovnCUDSKeyFilter(nullptr, one));
  EXPECT_EQ(0, f->Filter(r));
  r->SetOID(13);
  EXPECT_EQ(100020, f->Filter(r));
  one->Add(Int(1));
  EXPECT_EQ(UDS_E_INDEX2, f->Filter(r));
}

TEST_F(Store, PivotConvertsPointsToKeyTypeAndKeepsCallersList) {
  ovnCUDSObjectPtr<ovnCDbTableLayout> pos;
  layout->GetTable(kPosition, pos.Receive());
  ovnCUDSObjectPtr<ovnCDbVariantList> pts(ovnCDbVariantList::Create());
  // The key field is an integer, so the text has to be converted before it can serve as an index
  // point.
  pts->Add(Text(u"17"));
  ovnCUDSObjectPtr<ovnCUDSQueryPivot> pivot(
      new ovnCUDSQueryPivot(u"ByWaypoint", ovnSeekEqual, pts));
  ovnCUDSObjectPtr<ovnCUDSQuery> q(new ovnCUDSQuery());
  q->SetQueryPivot(pivot);
  ovnCUDSObjectPtr<ovnCUDSRestriction> r(ovnCUDSRestriction::Create());
  ASSERT_EQ(0, q->FillRestriction(pos, r));
  ASSERT_EQ(1, r->GetIndexPointCount());
  EXPECT_EQ(stdvt_int32, r->GetIndexPoint(0)->VariantGetType());
  EXPECT_EQ(17, r->GetIndexPoint(0)->VariantGetAs<int32_t>());
  EXPECT_EQ((1u << 16) | CEVT_I4, r->GetIndexPoint(0)->propid);
  ovnCStdVariant original;
  // The conversion has to work on a copy: the list belongs to the caller and still holds the text.
  pts->GetAt(0, original);
  EXPECT_EQ(stdvt_text, original.VariantGetType());
  EXPECT_EQ(q.get(), r->PeekFilter());

  pts->Add(Int(1));
  // The index covers one field, so two points are too many.
  EXPECT_EQ(UDS_E_INDEX2, q->FillRestriction(pos, r));
  pivot->SetSeekType(ovnSeekNone);
  ovnCUDSObjectPtr<ovnCUDSRestriction> r2(ovnCUDSRestriction::Create());
  // Without a seek neither the index nor the points are used, so the surplus point that failed
  // above does no harm now.
  EXPECT_EQ(0, q->FillRestriction(pos, r2));
  EXPECT_EQ(nullptr, r2->PeekIndexLayout());
  pivot->SetIndexByID(99);
  pivot->SetSeekType(ovnSeekEqual);
  EXPECT_EQ(UDS_E_INDEX, q->FillRestriction(pos, r2));
}

// Proposes an index when the rowset was opened without one.
class Proposer : public ovnCUDSRecordFilter {
 public:
  explicit Proposer(ovnCDbIndexLayout* index) : m_index(index) {}
  int32_t InitializeFilter(ovnCUDSContext*, int32_t tableId) override {
    seenTable = tableId;
    return 0;
  }
  bool GetIndexInfo(ovnCUDSContext*, ovnCDbIndexLayout** index, ovnSeekType* seek,
                    ovnCDbVariantList** points) override {
    *index = m_index.get();
    // The restriction takes over a reference to the index and to the list, so each is counted up
    // here before it is handed out.
    m_index->_AddRef();
    *seek = ovnSeekGreater;
    *points = ovnCDbVariantList::Create();
    (*points)->_AddRef();
    (*points)->Add(Int(3));
    return true;
  }
  int32_t seenTable = 0;
  ovnCUDSObjectPtr<ovnCDbIndexLayout> m_index;
};

TEST_F(Store, QueryWithoutPivotAndPreparedRestrictions) {
  ovnCUDSObjectPtr<ovnCDbTableLayout> pos;
  layout->GetTable(kPosition, pos.Receive());
  ovnCUDSObjectPtr<ovnCUDSQuery> q(new ovnCUDSQuery());
  q->SetSortPredicate(u"Lat", ovnSortDescending);
  ovnCUDSObjectPtr<ovnCUDSRestriction> r(ovnCUDSRestriction::Create());
  // A query without a pivot chooses no index and no points, but it still passes on its sort order
  // and itself as the filter.
  ASSERT_EQ(0, q->FillRestriction(pos, r));
  EXPECT_EQ(ovnSeekNone, r->GetSeekType());
  EXPECT_EQ(nullptr, r->PeekIndexLayout());
  EXPECT_EQ(0, r->GetIndexPointCount());
  EXPECT_EQ(q.get(), r->PeekFilter());
  ovnCUDSObjectPtr<ovnCUDSSortPred> pred;
  ASSERT_TRUE(r->GetSortPred(pred.Receive()));
  EXPECT_EQ(ovnSortDescending, pred->GetSortMode());
  EXPECT_EQ(UDS_E_INVALIDARG, q->FillRestriction(nullptr, r));

  ovnCUDSObjectPtr<ovnCDbIndexLayout> byWaypoint;
  ASSERT_TRUE(pos->GetIndex(1, byWaypoint.Receive()));
  ovnCUDSObjectPtr<Proposer> proposer(new Proposer(byWaypoint));
  r->SetFilter(proposer);
  // Tells the filter its table first and then, as the restriction has no index yet, takes the
  // index, seek type and single point it proposes.
  ASSERT_EQ(0, PrepareRestriction(r, ctx, kPosition));
  EXPECT_EQ(kPosition, proposer->seenTable);
  EXPECT_EQ(byWaypoint.get(), r->PeekIndexLayout());
  EXPECT_EQ(ovnSeekGreater, r->GetSeekType());
  ASSERT_EQ(1, r->GetIndexPointCount());

  // An index already chosen wins over the filter's proposal.
  ovnCUDSObjectPtr<ovnCUDSRestriction> byOid(ovnCUDSRestriction::Create());
  // Seeking by OID uses no index layout, yet it counts as a choice, so the filter's proposal is
  // left aside and the layout stays null.
  byOid->SetSeekType(ovnSeekByOID);
  byOid->SetFilter(proposer);
  ASSERT_EQ(0, PrepareRestriction(byOid, ctx, kPosition));
  EXPECT_EQ(nullptr, byOid->PeekIndexLayout());
  EXPECT_EQ(0, PrepareRestriction(nullptr, ctx, kPosition));
}

TEST_F(Store, InMemRowsetSortsAbsentValuesFirst) {
  ovnCUDSObjectPtr<ovnCUDSInMemRowset> rs(ovnCUDSInMemRowset::Create());
  // Moving on before MoveFirst is an error, whereas MoveFirst on an empty rowset just reports the
  // end.
  EXPECT_EQ(UDS_E_ROWSETCHANGED, rs->MoveNext());
  EXPECT_EQ(100002, rs->MoveFirst());
  for (const char16_t* note : std::vector<const char16_t*>{u"b", nullptr, u"a", u"c", nullptr}) {
    ovnCUDSRecordPtr r = New(kWaypoint);
    // A null entry leaves the note unset, so two of the five records have no value to sort by.
    if (note) r->SetField(2, Text(note));
    rs->Append(r);
  }
  for (ovnSortMode mode : {ovnSortAscending, ovnSortDescending}) {
    SCOPED_TRACE(mode);
    ovnCUDSObjectPtr<ovnCUDSFieldComparer> cmp(new ovnCUDSFieldComparer(u"Note"));
    ovnCUDSObjectPtr<ovnCUDSSortPred> pred(new ovnCUDSSortPred(cmp, mode));
    ASSERT_EQ(0, rs->Sort(pred));
    std::u16string order;
    // Ends on any status other than 0, be it the end of the rowset or an error; the comparison of
    // the whole string then catches a loop that ended early.
    for (int32_t s = rs->MoveFirst(); s == 0; s = rs->MoveNext()) {
      ovnCUDSRecordPtr r;
      rs->GetRecord(r.Receive());
      order += r->GetField(2)->IsNull() ? u'-' : r->GetField(2)->GetText()[0];
    }
    // Absent values rank below all others, so they lead in ascending order and come last in
    // descending order.
    EXPECT_EQ(mode == ovnSortAscending ? u"--abc" : u"cba--", order);
  }
  ovnCUDSObjectPtr<ovnCUDSFieldComparer> bad(new ovnCUDSFieldComparer(u"Missing"));
  ovnCUDSObjectPtr<ovnCUDSSortPred> pred(new ovnCUDSSortPred(bad, ovnSortAscending));
  // A field name the records do not have makes the comparison fail, and Sort has to report that
  // rather than return some order.
  EXPECT_EQ(UDS_E_RECORDCOMPARE, rs->Sort(pred));
  EXPECT_FALSE(pred->Precedes(nullptr, nullptr));
}

TEST_F(Store, InMemRowsetFillsFromTableAndSmallRowsets) {
  for (const char16_t* n : {u"x", u"y"}) {
    ovnCUDSRecordPtr r = New(kWaypoint);
    r->SetField(1, Text(n));
    ASSERT_EQ(0, r->Write());
  }
  ovnCUDSObjectPtr<ovnCUDSRowset> src;
  // A null restriction opens the whole table, so both stored waypoints are expected.
  ASSERT_EQ(0, ctx->OpenRowset(kWaypoint, nullptr, src.Receive()));
  ovnCUDSObjectPtr<ovnCUDSInMemRowset> rs(ovnCUDSInMemRowset::Create());
  ASSERT_EQ(0, rs->Fill(src));
  EXPECT_EQ(2, rs->GetCount());

  ovnCUDSObjectPtr<ovnCUDSNoRowset> none(new ovnCUDSNoRowset());
  ovnCUDSRecordPtr got;
  EXPECT_EQ(100002, none->MoveFirst());
  EXPECT_EQ(UDS_E_INTERNAL, none->GetRecord(got.Receive()));
  ovnCUDSRecordPtr one = New(kWaypoint);
  ovnCUDSObjectPtr<ovnCUDSSingleRecordRowset> single(new ovnCUDSSingleRecordRowset(one));
  EXPECT_EQ(0, single->MoveFirst());
  EXPECT_EQ(0, single->GetRecord(got.Receive()));
  // The rowset hands out the record it was given, not a copy.
  EXPECT_EQ(one.get(), got.get());
  EXPECT_EQ(100002, single->MoveNext());
}

TEST(LocalTrans, NestedObjectsCommitOnce) {
  ovnCUDSObjectPtr<ovnCUDSContext> ctx(new ovnCUDSContext());
  // No layout is needed, as the test does nothing but begin and end transactions.
  ovnCUDSObjectPtr<MemDatabase> db(new MemDatabase(ctx, nullptr));
  {
    ovnCUDSLocalTrans outer(db.get(), true);
    ovnCUDSLocalTrans inner(db.get(), true);
    // The inner object finds a transaction already open and starts none, so its End leaves the
    // commit to the outer one.
    EXPECT_FALSE(inner.IsStarted());
    EXPECT_EQ(0, inner.End(true));
    EXPECT_EQ(0, db->commits);
    EXPECT_EQ(0, outer.End(true));
  }
  // Checked after the block, when both destructors have run. A destructor that aborted a
  // transaction already ended would show in the last count.
  EXPECT_EQ(1, db->begins);
  EXPECT_EQ(1, db->commits);
  EXPECT_EQ(0, db->aborts);
}

}  // namespace
