// The typed model over a local store in a temporary PC folder, laid out by
// the test layout of the user tables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ce/files.h>
#include <ce/pcpaths.h>
#include <ce/utf.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <uds/test/userlayout.h>

#include "runtool.h"

#include "udsmodel/udslistcursor.h"
#include "udsmodel/udsstore.h"

namespace {

// Gives each test an open store in a folder of its own. The device root is shared by the whole
// process, so the fixture sets it for the test and puts the old one back afterwards.
class LocalStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name and the process id keep parallel runs apart, and the folder is cleared first
    // in case an ended process of the same id left one behind.
    root_ = std::filesystem::temp_directory_path() /
            (std::string("udsmodel_") + info->name() + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    ASSERT_TRUE(lw::WriteUserLayout(root_ / "USER", "uds.bin"));
    saved_ = ce::device_root();
    ce::set_device_root(root_.string());
    Open();
  }
  // The store closes while its folder still exists and the root still points there.
  void TearDown() override {
    store_.Close();
    ce::set_device_root(saved_);
    std::filesystem::remove_all(root_);
  }
  // The folder \USER is looked up under the device root, so SetUp sets the root before it calls
  // this.
  void Open() { store_.OpenLocal(u"\\USER", u"user1.uds", u"uds.bin", 0, 0, u"", false, u"", u""); }
  // Tests use this between writing and reading, so that what they read has been through the
  // volume.
  void Reopen() {
    store_.Close();
    Open();
  }

  std::filesystem::path root_;
  std::string saved_;
  ovnCUdsStore store_;
};

// A string without a buffer reads as empty, so a missing text and an empty one compare alike in
// the checks below.
std::string Narrow(const ovnstring_t& s) { return s.c_str() ? ce::to_utf8(s.c_str()) : ""; }

// A waypoint with its tag and position, stored.
ovnCUdsWayPoint NewWayPoint(ovnCUdsStore& store, const char16_t* name, double lat, double lon) {
  auto point = store.CreateOrThrow<ovnCUdsGeoPoint>();
  point.SetPositionOrThrow(lat, lon);
  auto tag = store.CreateOrThrow<ovnCUdsTag>();
  // EXPECT is used because the ASSERT macros return without a value and cannot stand in a function
  // that returns an object.
  EXPECT_TRUE(tag.Name().Set(name));
  auto wp = store.CreateOrThrow<ovnCUdsWayPoint>();
  EXPECT_TRUE(wp.Name().Set(name));
  wp.Position().SetOrThrow(point);
  wp.Tag().SetOrThrow(tag);
  // The point and the tag have no write of their own; they are stored through the waypoint's
  // write, as the tests that reopen the store confirm.
  wp.WriteOrThrow();
  return wp;
}

// Driven by the catalogue: a field added there is covered here without a change, as long as its
// kind is one of the cases below. It fills the records, writes them, reopens the store and reads
// each field back.
TEST_F(LocalStoreTest, EveryCatalogueFieldRoundTripsThroughAReopen) {
  // One record per class holding every catalogued field; kept by OID.
  std::map<int32_t, ovnBCObject> records;
  for (const UdsFieldInfo& f : UdsCatalogFields()) {
    // The catalogue lists fields, not tables, so a table comes up once for each of its fields and
    // gets its record at the first.
    if (records.count(f.table)) continue;
    ovnCUDSObjectPtr<ovnCUDSObject> object;
    ASSERT_EQ(0, store_.GetContext()->CreateObject(f.table, object.Receive())) << f.table;
    records[f.table] = ovnBCObject(static_cast<ovnCUDSRecord*>(object.get()));
  }
  CEGUID guid{1, 2, 3, 4};
  // The low half has its top bit set, so a sign extension while the halves are joined would spoil
  // the high half.
  FILETIME ft{0x89ABCDEFu, 0x01D00000u};
  for (const UdsFieldInfo& f : UdsCatalogFields()) {
    ovnCUDSRecord* r = records[f.table].GetRecord();
    // The number names its own field: table 1005, ordinal 4 gives 100504. A value that landed in
    // another column would not match, as long as ordinals stay below 100.
    const int32_t n = f.table * 100 + f.ordinal;
    // Stays false for a kind that has no case, so a new kind in the catalogue fails the assertion
    // below instead of passing unwritten.
    bool ok = false;
    switch (f.kind) {
      case UdsKind::String:
        ok = ovnCUdsFieldRW<ovnstring_t>(r, f.ordinal)
                 .Set(ovnstring_t(ce::from_utf8(std::to_string(n)).c_str()));
        break;
      case UdsKind::Text: ok = ovnCUdsTextRW(r, f.ordinal).Set(u"long text"); break;
      case UdsKind::Long: ok = ovnCUdsFieldRW<int32_t>(r, f.ordinal).Set(n); break;
      // The quarter is exact in binary, so equality can be used later, and it would be lost if the
      // value passed through an integer.
      case UdsKind::Real: ok = ovnCUdsFieldRW<double>(r, f.ordinal).Set(n + 0.25); break;
      case UdsKind::Flag: ok = ovnCUdsFieldRW<bool>(r, f.ordinal).Set(true); break;
      case UdsKind::Time: ok = ovnCUdsFieldRW<FILETIME>(r, f.ordinal).Set(ft); break;
      case UdsKind::Guid: ok = ovnCUdsFieldRW<CEGUID>(r, f.ordinal).Set(guid); break;
      // This kind and the two after it get values other than zero, so a field left at zero would
      // not pass.
      case UdsKind::FixType: ok = ovnCUdsFieldRW<ovnGpsFix_t>(r, f.ordinal).Set({3}); break;
      case UdsKind::ViaType: ok = ovnCUdsFieldRW<ovnViaPointType_t>(r, f.ordinal).Set({2}); break;
      case UdsKind::CategoryType:
        ok = ovnCUdsFieldRW<ovnCategoryType_t>(r, f.ordinal).Set({1});
        break;
    }
    ASSERT_TRUE(ok) << f.table << "." << f.ordinal;
  }
  std::map<int32_t, int32_t> oids;
  for (auto& [table, object] : records) {
    ASSERT_GE(object.Write(), 0) << table;
    // The OID is taken after the write and is the key by which the record is fetched once the
    // store has been reopened.
    oids[table] = object.GetOID();
  }
  // The objects are let go before the store they belong to closes.
  records.clear();
  Reopen();
  for (const UdsFieldInfo& f : UdsCatalogFields()) {
    SCOPED_TRACE(std::to_string(f.table) + "." + std::to_string(f.ordinal));
    ovnCUDSRecordPtr r;
    ASSERT_EQ(0, store_.GetContext()->GetObjectListEntry(oids[f.table], f.table, r.Receive()));
    ASSERT_TRUE(r);
    const ovnCStdVariant* stored = r->GetField(f.ordinal);
    ASSERT_NE(nullptr, stored);
    // The stored type is checked as well as the value, since an accessor could convert a wrongly
    // typed value and still return the right one.
    EXPECT_EQ(UdsStoredPropType(f.kind), stored->GetStorageType());
    const int32_t n = f.table * 100 + f.ordinal;
    switch (f.kind) {
      case UdsKind::String:
        EXPECT_EQ(std::to_string(n), Narrow(ovnCUdsFieldRW<ovnstring_t>(r, f.ordinal).Get()));
        break;
      case UdsKind::Text: EXPECT_EQ("long text", Narrow(ovnCUdsTextRW(r, f.ordinal).Get())); break;
      case UdsKind::Long: EXPECT_EQ(n, ovnCUdsFieldRW<int32_t>(r, f.ordinal).Get()); break;
      case UdsKind::Real: EXPECT_EQ(n + 0.25, ovnCUdsFieldRW<double>(r, f.ordinal).Get()); break;
      case UdsKind::Flag: EXPECT_TRUE(ovnCUdsFieldRW<bool>(r, f.ordinal).Get()); break;
      case UdsKind::Time: {
        const FILETIME got = ovnCUdsFieldRW<FILETIME>(r, f.ordinal).Get();
        EXPECT_EQ(ft.dwLowDateTime, got.dwLowDateTime);
        EXPECT_EQ(ft.dwHighDateTime, got.dwHighDateTime);
        break;
      }
      case UdsKind::Guid: EXPECT_EQ(4u, ovnCUdsFieldRW<CEGUID>(r, f.ordinal).Get().Data4); break;
      case UdsKind::FixType:
        EXPECT_EQ(3, ovnCUdsFieldRW<ovnGpsFix_t>(r, f.ordinal).Get().value);
        break;
      case UdsKind::ViaType:
        EXPECT_EQ(2, ovnCUdsFieldRW<ovnViaPointType_t>(r, f.ordinal).Get().value);
        break;
      case UdsKind::CategoryType:
        EXPECT_EQ(1, ovnCUdsFieldRW<ovnCategoryType_t>(r, f.ordinal).Get().value);
        break;
    }
  }
}

// Covers the fields' edge cases without a write: the records stay in memory and the reads come
// from them directly.
TEST_F(LocalStoreTest, NullsBoolsMissingFieldsAndRecordlessAccessors) {
  auto wp = store_.CreateOrThrow<ovnCUdsWayPoint>();
  ASSERT_TRUE(wp.Name().Set(u"x"));
  // SetNull returns a status, where 0 is success, while Set returns a bool, where true is success.
  EXPECT_EQ(0, wp.Name().SetNull());
  EXPECT_TRUE(wp.Name().IsNull());
  EXPECT_EQ(UDS_E_NULLCOLUMN, wp.Name().Load());
  // Copying a null field nulls the target.
  auto other = store_.CreateOrThrow<ovnCUdsWayPoint>();
  // The target starts with a text, so the null found afterwards must have come from the copy.
  ASSERT_TRUE(other.Name().Set(u"y"));
  auto to = other.Name();
  auto from = wp.Name();
  to.CopyFrom(from);
  EXPECT_TRUE(other.Name().IsNull());
  // No such field; no record at all.
  EXPECT_EQ(UDS_E_NOFIELDORDINAL, wp.Str(200).Load());
  // An object built without a store has no record. Setting a field then returns false, while
  // reading one throws.
  ovnCUdsWayPoint empty;
  EXPECT_FALSE(empty.Name().Set(u"z"));
  try {
    empty.Name().Get();
    FAIL();
  } catch (const ovnCUDSException& e) {
    EXPECT_EQ(UDS_E_NOTANOBJECT, e.GetStatus());
  }
  // A bool stored as 2 reads true and is stored back as 1.
  auto cat = store_.CreateOrThrow<ovnCUdsCategory>();
  ovnCStdVariant two;
  two.VariantSetInt32(2);
  // Goes through the raw record, because the typed accessor takes a bool and has no way to store a
  // 2.
  ASSERT_TRUE(cat.GetRecord()->SetField(3, two));
  auto visible = cat.Visible();
  EXPECT_TRUE(visible.Get());
  ASSERT_TRUE(visible.Set(visible.Cached()));
  EXPECT_EQ(1, cat.GetRecord()->GetField(3)->val.lVal);
}

// Text fields are kept as blobs of UTF-16, so their length counts in bytes and may be odd or lack
// a terminator.
TEST_F(LocalStoreTest, TextBlobIsReadWithinItsLength) {
  auto cache = store_.CreateOrThrow<ovnCUdsGeoCache>();
  ASSERT_TRUE(cache.Description().Set(u""));
  // An empty text still takes two bytes, one terminating character.
  EXPECT_EQ(2u, cache.GetRecord()->GetField(11)->GetBlobCount());
  EXPECT_EQ("", Narrow(cache.Description().Get()));
  // Five bytes, no terminator: two whole characters and nothing past.
  const uint8_t odd[5] = {'a', 0, 'b', 0, 'c'};
  ovnCStdVariant blob;
  // The blob is 5 bytes long: two characters of two bytes each, and half of a third that has to be
  // dropped.
  ASSERT_TRUE(blob.VariantSetBlob(5, odd, true));
  ASSERT_TRUE(cache.GetRecord()->SetField(11, blob));
  EXPECT_EQ("ab", Narrow(cache.Description().Get()));
}

// Needs no store, so it is a plain test outside the fixture. The values sit on the bounds and just
// past them.
TEST(Coordinates, BoundsAreInclusive) {
  struct Case {
    bool latitude;
    double value;
    bool ok;
  } cases[] = {{false, 180.0, true}, {false, -180.0, true}, {false, 180.000001, false},
               {true, 90.0, true},   {true, -90.5, false},  {true, -90.0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // A value out of range throws while the coordinate is built or read. Reaching the first check
    // at all is therefore a failure when ok is false, and landing in the handler is one when ok is
    // true.
    try {
      const double got =
          c.latitude ? ovnCUdsLatitude(c.value).GetValue() : ovnCUdsLongitude(c.value).GetValue();
      EXPECT_TRUE(c.ok);
      EXPECT_EQ(c.value, got);
    } catch (const ovnCUDSException& e) {
      EXPECT_FALSE(c.ok);
      EXPECT_EQ(UDS_E_INTERNAL, e.GetStatus());
    }
  }
  // A bound of 0 tests nothing on that side.
  EXPECT_EQ(-500.0, ovnCUdsGeoCoordinate(0, 10, -500.0).GetValue());
}

// Follows references from both ends after a reopen: from the waypoint to its position and tag,
// back to the geocaches that name it, and through its list entry to the waypoint again.
TEST_F(LocalStoreTest, ReferencesListEntriesAndCollections) {
  auto wp = NewWayPoint(store_, u"Mill", 51.5, -0.25);
  auto cache = store_.CreateOrThrow<ovnCUdsGeoCache>();
  ASSERT_TRUE(cache.Name().Set(u"Box"));
  cache.WayPoint().SetOrThrow(wp);
  cache.WriteOrThrow();
  Reopen();
  auto all = store_.GetWayPoints();
  ASSERT_TRUE(all.MoveNextOrThrow());
  auto got = all.GetCurrentOrThrow();
  EXPECT_EQ("Mill", Narrow(got.Name().Get()));
  EXPECT_EQ(51.5, got.Position().Get().Latitude().Get());
  EXPECT_EQ("Mill", Narrow(got.Tag().Get().Name().Get()));
  EXPECT_FALSE(all.MoveNextOrThrow());
  // Once the move has reported the end, there is no current object, and asking for one throws.
  EXPECT_THROW(all.GetCurrentOrThrow(), ovnCUDSException);
  // The waypoint's geocaches, and its list entry both ways.
  auto caches = got.GeoCaches();
  ASSERT_TRUE(caches.MoveNextOrThrow());
  EXPECT_EQ("Box", Narrow(caches.GetCurrentOrThrow().Name().Get()));
  ovnCUdsRoot entry(got.GetListEntryOrThrow().get());
  ASSERT_FALSE(entry.IsNull());
  EXPECT_EQ(1005, entry.GetObjectType());
  EXPECT_EQ(got.GetOID(), entry.GetWayPoint().Get().GetOID());
  // The entry belongs to the waypoint, so asked for a geocache it gives an empty object, not an
  // error.
  EXPECT_TRUE(entry.GetGeoCache().Get().IsNull());
  ovnCUdsRoot byId;
  // Finds the entry by its own OID and reaches the same waypoint, so an OID kept on its own is
  // enough to get back to the object.
  ASSERT_EQ(0, store_.GetListEntry(entry.GetOID(), byId));
  EXPECT_EQ(got.GetOID(), byId.GetWayPoint().Get().GetOID());
  // Unbinding through an empty object.
  auto pos = got.Position();
  // An empty object clears the reference. The waypoint is not written afterwards, so the change is
  // seen on the object in memory.
  EXPECT_EQ(0, pos.Set(ovnCUdsGeoPoint()));
  EXPECT_TRUE(got.Position().Get().IsNull());
}

// A listing's objects pass through moves and accessors read once: each
// holds its record as a copy does, so the records' usage comes back to the
// collection's alone when they go, and a kept accessor and one read once
// resolve to the same target.
TEST_F(LocalStoreTest, MovedObjectsAndOnceReadAccessorsHoldTheirRecordsAsCopiesDo) {
  NewWayPoint(store_, u"Mill", 51.5, -0.25);
  // After the reopening the record is loaded by the listing, so the counts below start without
  // holders from the writing.
  Reopen();
  auto all = store_.GetWayPoints();
  ASSERT_TRUE(all.MoveNextOrThrow());
  ovnCUdsWayPoint wp = all.GetCurrentOrThrow();
  ovnCUDSRecord* record = wp.GetRecord();
  ASSERT_NE(record, nullptr);
  // One object holds the record; the collection does not add to the usage count.
  EXPECT_EQ(record->GetUsageCount(), 1);
  // This accessor is a temporary and is gone after the statement, while the one in the next
  // statement is kept and goes on holding its target.
  ovnCUdsGeoPoint once = wp.Position().Get();
  auto kept = wp.Position();
  ovnCUdsGeoPoint viaKept = kept.Get();
  ASSERT_FALSE(once.IsNull());
  EXPECT_EQ(once.GetRecord(), viaKept.GetRecord());
  EXPECT_EQ(51.5, once.Latitude().Get());
  ovnCUDSRecord* point = once.GetRecord();
  const int32_t pointUsage = point->GetUsageCount();
  EXPECT_EQ(pointUsage, 3);  // once, viaKept and the kept accessor's target
  {
    // A move passes the hold on: the source becomes null and the count stays at 1.
    ovnCUdsWayPoint moved(std::move(wp));
    EXPECT_TRUE(wp.IsNull());
    EXPECT_EQ(moved.GetRecord(), record);
    EXPECT_EQ(record->GetUsageCount(), 1);
    // A copy adds a hold of its own, so the count goes from 1 to 2.
    ovnCUdsWayPoint copy = moved;
    EXPECT_EQ(record->GetUsageCount(), 2);
    // The copy's hold passes to wp, which was null. The count stays at 2, now for moved and wp.
    wp = std::move(copy);
    EXPECT_EQ(record->GetUsageCount(), 2);
    EXPECT_EQ("Mill", Narrow(moved.Name().Get()));
  }
  // The objects of the block are gone, and wp, refilled by the move, is the one holder left.
  EXPECT_EQ(record->GetUsageCount(), 1);
  // Assigning an empty object gives up the hold, which takes the point's count from 3 to 2.
  once = ovnCUdsGeoPoint();
  EXPECT_EQ(point->GetUsageCount(), pointUsage - 1);
  // The accessor and the object it returns are temporaries and end with this statement, so the
  // next check finds the count unchanged.
  EXPECT_EQ(wp.Position().Get().GetRecord(), point);
  EXPECT_EQ(point->GetUsageCount(), pointUsage - 1);
}

// A listed object takes the reference the rowset hands out for its row:
// the collection keeps none of its own, and every object made from one row
// holds the one record the rowset keeps for that row.
TEST_F(LocalStoreTest, ListedObjectsTakeTheRowsetsReferenceAndShareTheirRowsRecord) {
  // Two rows, so the check in the loop is made for a record other than the first as well.
  for (const char16_t* name : {u"A", u"B"}) NewWayPoint(store_, name, 1, 1);
  Reopen();
  auto all = store_.GetWayPoints();
  std::vector<std::string> names;
  while (all.MoveNextOrThrow()) {
    ovnCUdsWayPoint first = all.GetCurrentOrThrow();
    ovnCUdsWayPoint again;
    // Asks for the same row a second time, now into an object passed in, and has to get the same
    // record, not a second one loaded from the row.
    ASSERT_EQ(0, all.GetCurrent(again));
    ovnCUDSRecord* record = first.GetRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(again.GetRecord(), record);
    // The usage count covers the two objects, while the reference count below also includes the
    // rowset's own hold.
    EXPECT_EQ(record->GetUsageCount(), 2);
    EXPECT_EQ(record->GetRefCount(), 3u);  // the rowset's and the two objects'
    names.push_back(Narrow(again.Name().Get()));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
  // Past the last row an object given in comes back null.
  ovnCUdsWayPoint held = NewWayPoint(store_, u"C", 1, 1);
  // The object holds a record on the way in, so the null afterwards shows that the call cleared
  // it.
  EXPECT_EQ(UDS_S_NOMOREROWS, all.GetCurrent(held));
  EXPECT_TRUE(held.IsNull());
}

TEST_F(LocalStoreTest, CopiesShareOneCursorAndResetRewinds) {
  for (const char16_t* name : {u"A", u"B", u"C"}) NewWayPoint(store_, name, 1, 1);
  auto first = store_.GetWayPoints();
  // The copy shares the position and does not start one of its own.
  auto second = first;
  // The three moves land on A, B and C although they are made through two objects, so the fourth
  // finds the end.
  ASSERT_TRUE(first.MoveNextOrThrow());
  ASSERT_TRUE(second.MoveNextOrThrow());
  ASSERT_TRUE(first.MoveNextOrThrow());
  EXPECT_FALSE(first.MoveNextOrThrow());
  // Rewinds through one copy, and the other starts again at A.
  second.Reset();
  ASSERT_TRUE(first.MoveNextOrThrow());
  EXPECT_EQ("A", Narrow(first.GetCurrentOrThrow().Name().Get()));
  // An empty table: the first move finds nothing and stays at the start.
  auto routes = store_.GetRoutes();
  EXPECT_FALSE(routes.MoveNextOrThrow());
  EXPECT_TRUE(routes.IsAtStart());
}

// Returning 0 keeps an object in the listing and UDS_S_REJECT leaves it out, so of A, B and C the
// listing shows B.
struct NameFilter : ovnCFilter<ovnCUdsWayPoint> {
  int32_t FilterObject(ovnCUdsWayPoint& wp) override {
    return Narrow(wp.Name().Get()) == "B" ? 0 : UDS_S_REJECT;
  }
};

TEST_F(LocalStoreTest, FiltersAndOwnerPivot) {
  for (const char16_t* name : {u"A", u"B", u"C"}) NewWayPoint(store_, name, 1, 1);
  // The query is given the filter's address. The filter is declared first and so outlives the
  // query and the collection made from it.
  NameFilter filter;
  ovnCUdsQuery query;
  query.SetFilterSource(&filter);
  auto only = store_.GetWayPoints(&query);
  ASSERT_TRUE(only.MoveNextOrThrow());
  EXPECT_EQ("B", Narrow(only.GetCurrentOrThrow().Name().Get()));
  EXPECT_FALSE(only.MoveNextOrThrow());

  // The owner looked for, 9, lies between two others, so a seek that stopped at the first or last
  // entry, or included a neighbour, would fail.
  for (int32_t id : {7, 9, 11}) {
    auto owner = store_.CreateOrThrow<ovnCUdsGeoCacheOwner>();
    ASSERT_TRUE(owner.OwnerID().Set(id));
    ASSERT_TRUE(owner.Name().Set(id == 9 ? u"nine" : u"other"));
    owner.WriteOrThrow();
  }
  ovnCUdsQuery byOwner;
  auto owners = store_.FindGeoCacheOwners(9, byOwner);
  ASSERT_TRUE(owners.MoveNextOrThrow());
  EXPECT_EQ("nine", Narrow(owners.GetCurrentOrThrow().Name().Get()));
  EXPECT_FALSE(owners.MoveNextOrThrow());
  // A null first key adds no index points.
  ovnCStdVariant null;
  ovnCUdsIndexPivot pivot(ovnSeekEqual, u"IX_OwnerID", {&null});
  ovnCUDSObjectPtr<ovnCDbVariantList> points;
  // The call itself succeeds; the null key shows in the number of points, which is 0.
  ASSERT_TRUE(pivot.GetPivot()->GetIndexPoints(points.Receive()));
  EXPECT_EQ(0, points->GetCount());
}

// The fetch count is set anew by each read and not added up: it is 1 for the empty log, then 2,
// then 2 again.
TEST_F(LocalStoreTest, SyncLogIsExtractedInHundredBytePacks) {
  int32_t fetches = 0;
  EXPECT_TRUE(store_.ReadSyncLogOrThrow(&fetches).empty());
  EXPECT_EQ(1, fetches);
  // An entry of two 32-bit values takes 8 bytes, so twelve take 96 of the 100 bytes and a
  // thirteenth would need 104. The second number is the first plus 100, which makes later lookups
  // easy to check.
  for (int32_t i = 1; i <= 12; ++i) store_.AddSyncLogEntryOrThrow(i, 100 + i);
  auto entries = store_.ReadSyncLogOrThrow(&fetches);
  ASSERT_EQ(12u, entries.size());
  EXPECT_EQ(std::make_pair(12, 112), entries.back());
  EXPECT_EQ(2, fetches) << "twelve fill the pack; the second fetch reports the end";
  // A thirteenth no longer fits one 100-byte pack.
  store_.AddSyncLogEntryOrThrow(13, 113);
  entries = store_.ReadSyncLogOrThrow(&fetches);
  ASSERT_EQ(13u, entries.size());
  // The first fetch brings twelve entries and the second the one left over. That pack is not full,
  // so no further fetch is needed to find the end.
  EXPECT_EQ(2, fetches);
  EXPECT_EQ(std::make_pair(13, 113), entries.back());
  int32_t local = 0;
  // Looks up by the second number of an entry: 105 belongs to local 5. An unknown number returns
  // false.
  EXPECT_TRUE(store_.GetLocalOIDOrThrow(105, &local));
  EXPECT_EQ(5, local);
  EXPECT_FALSE(store_.GetLocalOIDOrThrow(999, &local));
  // The 0 stands for the half not yet known. The search goes by 107 and fills in 7.
  std::pair<int32_t, int32_t> ids{0, 107};
  EXPECT_TRUE(store_.FindSyncLogEntryOrThrow(ids));
  EXPECT_EQ(std::make_pair(7, 107), ids);
}

// Via points of a segment in list order.
std::vector<std::string> ListNames(const ovnCUdsRouteSegment& segment) {
  std::vector<std::string> names;
  // Each call starts a new cursor at the head, so the result does not depend on where a caller's
  // own cursor stands.
  auto cursor = segment.GetListCursor();
  int32_t status;
  while ((status = cursor.MoveNext()) == 0) {
    auto via = cursor.CurrentOrThrow<ovnCUdsViaPoint>();
    auto entry = via.Entry().Get();
    // Goes from the via point to its list entry and on to the waypoint, whose name identifies the
    // point.
    names.push_back(Narrow(entry.GetWayPoint().Get().Name().Get()));
  }
  // The loop also ends on an error, so a list that was broken or looped fails here instead of
  // giving a short result.
  EXPECT_EQ(UDS_S_FALSE, status);
  return names;
}

// Builds a list of three, removes its head and its tail, and then damages the link that is left.
// After each removal the segment's own ends are checked along with the cursor.
TEST_F(LocalStoreTest, OrderedListsAppendRemoveAndStopOnLoops) {
  auto route = store_.CreateOrThrow<ovnCUdsRoute>();
  ASSERT_TRUE(route.Name().Set(u"Loop"));
  route.WriteOrThrow();
  auto segment = store_.CreateOrThrow<ovnCUdsRouteSegment>();
  segment.Route().SetOrThrow(route);
  // The route and the segment are written before a cursor is taken, since the list's ends are kept
  // on the segment.
  segment.WriteOrThrow();
  // The via points are kept so that the checks below can compare OIDs instead of names.
  std::vector<ovnCUdsViaPoint> vias;
  auto cursor = segment.GetListCursor();
  for (const char16_t* name : {u"P1", u"P2", u"P3"}) {
    auto wp = NewWayPoint(store_, name, 2, 2);
    auto via = store_.CreateOrThrow<ovnCUdsViaPoint>();
    via.Entry().SetEntryOrThrow(wp);
    // A via point is written before it is appended, so it already has an OID when the list links
    // to it.
    via.WriteOrThrow();
    cursor.AppendOrThrow(via);
    vias.push_back(via);
  }
  EXPECT_EQ((std::vector<std::string>{"P1", "P2", "P3"}), ListNames(segment));
  // The same segment object shows the new tail without being read again.
  EXPECT_EQ(vias[2].GetOID(), segment.Last().Get().GetOID());
  // Remove the first: the head moves on, the next move lands on P2.
  auto walk = segment.GetListCursor();
  ASSERT_EQ(0, walk.MoveNext());
  walk.RemoveCurrentOrThrow();
  ASSERT_EQ(0, walk.MoveNext());
  EXPECT_EQ(vias[1].GetOID(), walk.CurrentOrThrow<ovnCUdsViaPoint>().GetOID());
  EXPECT_EQ(vias[1].GetOID(), segment.First().Get().GetOID());
  EXPECT_FALSE(vias[0].IsNull());  // written detached, not deleted
  // Remove the last: the tail goes back to P2.
  ASSERT_EQ(0, walk.MoveNext());
  // The cursor stands on P3, the last point. After its removal there is nothing to move to, so the
  // next move reports the end.
  walk.RemoveCurrentOrThrow();
  EXPECT_EQ(UDS_S_FALSE, walk.MoveNext());
  EXPECT_EQ(vias[1].GetOID(), segment.Last().Get().GetOID());
  // Walks the list again with a new cursor, so the links themselves are checked and not just the
  // cursor that did the removing.
  EXPECT_EQ((std::vector<std::string>{"P2"}), ListNames(segment));

  // P2's link pointed back at itself loops: the walk stops.
  Reopen();
  // Despite its name, seg holds the routes; the segments are in segs.
  auto seg = store_.GetRoutes();
  ASSERT_TRUE(seg.MoveNextOrThrow());
  auto segs = seg.GetCurrentOrThrow().Segments();
  ASSERT_TRUE(segs.MoveNextOrThrow());
  auto s = segs.GetCurrentOrThrow();
  auto p2 = s.First().Get();
  // The link set here is called Previous, yet it is the one that makes a forward walk come round
  // to the same point.
  auto self = p2.Previous();
  self.SetOrThrow(p2);
  p2.WriteOrThrow();
  auto looped = s.GetListCursor();
  int32_t status = 0;
  // Limited to 10 moves, so a loop that went unnoticed would fail the check below and not hang the
  // test.
  for (int i = 0; i < 10 && status == 0; ++i) status = looped.MoveNext();
  EXPECT_EQ(UDS_E_CATASTROPHIC, status);
}

}  // namespace

namespace {

TEST_F(LocalStoreTest, DemoToolAddsAndListsAWaypoint) {
  const char* bin = std::getenv("TREK_SYSTEM_DIR");
  if (!bin) GTEST_SKIP() << "TREK_SYSTEM_DIR not set";
  // The tool opens the same volume from another process, so this store lets go of it first.
  store_.Close();
  // Ends in a space, so each use below appends its command and arguments. Another variable can
  // also be put in front, as onPc does for PC_ROOT.
  const std::string tool = "DEVICE_ROOT=" + root_.string() + " timeout 60 " + bin + "/udsdemo ";
  EXPECT_NE(std::string::npos,
            RunTool(tool + "add-waypoint '\\USER' Mill 51.5 -0.25").find("added waypoint Mill"));
  EXPECT_NE(std::string::npos,
            RunTool(tool + "list '\\USER'").find("waypoint Mill 51.500000 -0.250000"));
  // The same on the PC's own drive.
  ASSERT_TRUE(lw::WriteUserLayout(root_ / "pc" / "Trek", "uds.bin"));
  const std::string onPc = "PC_ROOT=" + (root_ / "pc").string() + " " + tool;
  EXPECT_NE(std::string::npos,
            RunTool(onPc + "add-waypoint 'C:\\Trek' Ford 51 0").find("added waypoint Ford"));
  EXPECT_NE(std::string::npos,
            RunTool(onPc + "list 'C:\\Trek'").find("waypoint Ford 51.000000 0.000000"));
  // The device folder's waypoint copied into the PC's store, once.
  EXPECT_NE(std::string::npos,
            RunTool(onPc + "import 'C:\\Trek' '\\USER'").find("imported 1 objects"));
  EXPECT_NE(std::string::npos,
            RunTool(onPc + "list 'C:\\Trek'").find("waypoint Mill 51.500000 -0.250000"));
  EXPECT_NE(std::string::npos,
            RunTool(onPc + "import 'C:\\Trek' '\\USER'").find("imported 0 objects"));
  // The checks on the tool's output have been made by now; the skip leaves out those on the file
  // itself.
  if (RunTool("command -v sqlite3").empty()) GTEST_SKIP() << "sqlite3 not installed";
  const std::string db = (root_ / "USER" / "user1.uds").string();
  EXPECT_EQ("ok\n", RunTool("sqlite3 '" + db + "' 'PRAGMA integrity_check;'"));
  EXPECT_EQ("UTF-16le\n", RunTool("sqlite3 '" + db + "' 'PRAGMA encoding;'"));
  EXPECT_EQ("Mill\n", RunTool("sqlite3 '" + db + "' 'SELECT Name FROM WayPoint;'"));
  // Opens the volume once more after the tool's work, so the fixture gets its store back open for
  // TearDown.
  Open();
}

// A store in a PC folder named by its drive path, with the track points in
// the volume plug-in's segment files. The plug-in the layout activates
// serves every store the process opens after it, and the drive's root is
// the process's: the case runs in a process of its own.
TEST_F(LocalStoreTest, StoreOnThePcDriveKeepsTrackPointsInThePlugin) {
  // In this style the child starts the test program again instead of going on from a fork. It runs
  // SetUp itself, and its own process id gives it a root folder of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement passes when the child exits with 0, which it does when none of its checks
  // failed. It leaves by _Exit, so TearDown does not run there and the child removes its folder
  // itself.
  EXPECT_EXIT(
      {
        [&] {
          // Inside a lambda a failed ASSERT returns from the lambda alone, so the cleanup and the
          // exit code after it are still reached.
          const std::filesystem::path pc = root_ / "pc";
          ASSERT_TRUE(lw::WriteUserLayout(pc / "Users" / "Ann" / "Trek", "uds.bin", true));
          // Set before the first open, because the folder's drive letter is looked up under this
          // root.
          ce::set_pc_root(pc.string());
          const char16_t* folder = u"C:\\Users\\Ann\\Trek";
          {
            ovnCUdsStore store;
            store.OpenLocal(folder, u"user1.uds", u"uds.bin", 0, 0, u"", false, u"", u"");
            auto track = store.CreateOrThrow<ovnCUdsTrack>();
            ASSERT_TRUE(track.Name().Set(u"Ridge"));
            track.WriteOrThrow();
            auto segment = store.CreateOrThrow<ovnCUdsTrackSegment>();
            segment.Track().SetOrThrow(track);
            segment.WriteOrThrow();
            for (int i = 0; i < 3; ++i) {
              auto point = store.CreateOrThrow<ovnCUdsTrackPoint>();
              // Only the latitude changes, by one degree a point, so the values read back show the
              // order as well as the content.
              ASSERT_TRUE(point.Real(2).Set(46.5 + i));
              ASSERT_TRUE(point.Real(3).Set(7.25));
              point.Ref<ovnCUdsTrackSegment>(101901).SetOrThrow(segment);
              point.WriteOrThrow();
            }
            NewWayPoint(store, u"Hut", 46.5, 7.25);
            store.Close();
          }
          EXPECT_TRUE(std::filesystem::exists(pc / "Users" / "Ann" / "Trek" / "user1.uds"));
          // A path with a drive letter must not end up under the device root, where a folder of
          // this name would show that it had.
          EXPECT_FALSE(std::filesystem::exists(root_ / "Users"));

          ovnCUdsStore store;
          // Names the same folder in lower case and with forward slashes. It has to reach the
          // volume written above, whose waypoint is looked for next.
          store.OpenLocal(u"c:/users/ann/trek", u"user1.uds", u"uds.bin", 0, 0, u"", false, u"",
                          u"");
          {
            auto wps = store.GetWayPoints();
            ASSERT_TRUE(wps.MoveNextOrThrow());
            EXPECT_EQ("Hut", Narrow(wps.GetCurrentOrThrow().Name().Get()));
            auto tracks = store.GetTracks();
            ASSERT_TRUE(tracks.MoveNextOrThrow());
            auto segments = tracks.GetCurrentOrThrow().Segments();
            ASSERT_TRUE(segments.MoveNextOrThrow());
            std::vector<double> lats;
            auto points = segments.GetCurrentOrThrow().Points();
            while (points.MoveNextOrThrow())
              lats.push_back(points.GetCurrentOrThrow().Real(2).Get());
            // All three points come back in the order written, through the same typed listing as
            // for points kept in the volume.
            EXPECT_EQ((std::vector<double>{46.5, 47.5, 48.5}), lats);
          }
          // The collections of the block above are gone by now, and the store is closed before its
          // files are looked for.
          store.Close();
          // The plug-in's segment files lie beside the volume on the PC drive.
          EXPECT_TRUE(
              std::filesystem::exists(pc / "Users" / "Ann" / "Trek" / "user1.uds.TrackPoint.dat"));
        }();
        store_.Close();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
        // Out without the leak check: the runtime's objects are still alive here.
        std::fflush(nullptr);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
