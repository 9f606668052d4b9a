// Items over a real user store: created through CItem::Create and
// CGeocacheItem::Create, loaded again after the store is reopened, written
// back, a failure mid-update, deletes.
#include <gtest/gtest.h>

#include "itemstorefixture.h"
#include "items/itemvalues.h"

namespace {

FILETIME Time(uint32_t low, uint32_t high) {
  FILETIME t;
  t.dwLowDateTime = low;
  t.dwHighDateTime = high;
  return t;
}

// A new waypoint stored through its item; the item is freed again.
void StoreWaypoint(const char16_t* name, int32_t lat, int32_t lon, double elevation = 0) {
  // Adopt takes over a reference without adding one. A new item needs the AddRef that follows,
  // while the results of FindByName are adopted as they come because the lookup has already
  // counted a reference for the caller.
  ItemRef<CItem> item = ItemRef<CItem>::Adopt(CItem::MakeNew());
  item->AddRef();
  item->key = name;
  item->latitude = lat;
  item->longitude = lon;
  item->GetDetails().elevation = elevation;
  // A null stored key means there is no record yet, so Write creates one; an update passes the key
  // the record was stored under.
  item->Write(nullptr);
}

class Items : public ItemStoreTest {
 protected:
};

}  // namespace

TEST_F(Items, WaypointCreatedLoadsBackAfterReopenAndWritesBack) {
  {
    ItemRef<CItem> item = ItemRef<CItem>::Adopt(CItem::MakeNew());
    item->AddRef();
    item->key = u"Summit";
    // Items hold positions as whole hundred-thousandths of a degree, the store holds degrees.
    // 3612993 is 36.12993, and the 4800000 written further down is read from the record as 48.0.
    item->latitude = 3612993;
    item->longitude = -11516396;
    item->symbol = 8;
    ItemContent& c = item->GetDetails();
    c.comment = u"windy";
    c.alert = true;
    c.elevation = 123.9;
    c.created = Time(0x1234, 0x01D00000);
    item->Write(nullptr);
    // Write fills in the ids of the new record, so the item can be used on without being loaded
    // again.
    EXPECT_NE(0, c.itemId);
    EXPECT_EQ(c.itemId, c.recordId);
  }
  // The item was freed at the end of its block, so the one found below has to be built from the
  // store.
  Reopen();
  CWaypointNameCache& cache = CWaypointNameCache::Instance();
  cache.Load();
  // The lookup ignores letter case, but the item keeps the spelling that was stored.
  ItemRef<CItem> item = ItemRef<CItem>::Adopt(cache.FindByName(u"SUMMIT"));
  ASSERT_TRUE(item);
  EXPECT_EQ(u"Summit", item->key);
  // Sign and last digit must both survive the conversion to degrees and back.
  EXPECT_EQ(3612993, item->latitude);
  EXPECT_EQ(-11516396, item->longitude);
  EXPECT_EQ(8, item->symbol);
  // Has to come before GetDetails(), which loads the content.
  EXPECT_FALSE(item->HasContent()) << "content waits for its first use";
  const ItemContent& c = item->GetDetails();
  EXPECT_EQ(u"windy", c.comment);
  EXPECT_TRUE(c.alert);
  EXPECT_DOUBLE_EQ(123.0, c.elevation) << "stored in whole metres";
  EXPECT_EQ(0x1234u, c.created.dwLowDateTime);
  EXPECT_EQ(0x01D00000u, c.created.dwHighDateTime);

  // Renamed, moved and changed; the stored key finds the record.
  item->key = u"Peak";
  item->latitude = 4800000;
  item->GetDetails().comment = u"calm";
  item->GetDetails().alert = false;
  item->Write(u"Summit");
  // Released before the store is reopened, so no item from the old session is left in use.
  item.reset();
  Reopen();
  {
    WaypointRecord stored = CWaypointNameCache::Instance().FindRecord(u"Peak");
    ASSERT_FALSE(stored.IsNull());
    EXPECT_TRUE(CWaypointNameCache::Instance().FindRecord(u"Summit").IsNull());
    EXPECT_EQ(u"calm", TextOfField(stored.GetField5()));
    EXPECT_EQ(0, stored.GetField3().Get());
    // The symbol is stored as a name and not as its number. The update did not touch it, so the
    // text must still be the one for symbol 8.
    EXPECT_EQ(u"Crossed Square", TextOfField(stored.GetField9()));
    EXPECT_DOUBLE_EQ(48.0, stored.GetRef100502().GetTarget().GetField1().Get());
  }
  // The counts are compared once the record has left its block and the caches are empty, so
  // nothing still in use can make them differ.
  ClearCaches();
  EXPECT_EQ(given, returned) << "every context went back";
}

TEST_F(Items, AnyAlertValueReadsAsOnAndSavesAsTheMarker) {
  StoreWaypoint(u"A", 100, 100);
  WaypointRecord record = CWaypointNameCache::Instance().FindRecord(u"A");
  // Set straight on the record, past the item, to get a value the item did not write itself.
  // Loading turns it into a plain bool, so the save below cannot bring the 1 back and writes
  // kWaypointAlertOn.
  ASSERT_TRUE(record.GetField3().Set(1));
  record.WriteOrThrow();
  // Loaded only after the record is changed, so that the item is built from the new value.
  CWaypointNameCache::Instance().Load();
  ItemRef<CItem> item = ItemRef<CItem>::Adopt(CWaypointNameCache::Instance().FindByName(u"A"));
  EXPECT_TRUE(item->GetDetails().alert);
  item->Write(u"A");
  EXPECT_EQ(kWaypointAlertOn, CWaypointNameCache::Instance().FindRecord(u"A").GetField3().Get());
}

TEST_F(Items, WaypointWithoutElevationLoadsZeroAndSavingMakesOne) {
  StoreWaypoint(u"Low", 0, 0);
  WaypointRecord record = CWaypointNameCache::Instance().FindRecord(u"Low");
  // The elevation is a record of its own, reached from the waypoint through its position. Deleting
  // it leaves the position without one, which must load as 0 and not fail.
  LatLonRecord where = record.GetRef100502().GetTarget();
  where.GetRef100201().GetTarget().DeleteOrThrow();
  CWaypointNameCache::Instance().Load();
  ItemRef<CItem> item = ItemRef<CItem>::Adopt(CWaypointNameCache::Instance().FindByName(u"Low"));
  EXPECT_DOUBLE_EQ(0.0, item->GetDetails().elevation);
  // A negative value tells truncation from rounding down: -7.8 becomes -7, where rounding down
  // would store -8. The save also has to create the missing elevation record and bind it to the
  // position.
  item->GetDetails().elevation = -7.8;
  item->Write(u"Low");
  Table1002Record made = CWaypointNameCache::Instance()
                             .FindRecord(u"Low")
                             .GetRef100502()
                             .GetTarget()
                             .GetRef100201()
                             .GetTarget();
  ASSERT_FALSE(made.IsNull());
  EXPECT_EQ(-7, made.GetField9().Get()) << "truncated towards zero";
}

TEST_F(Items, WriteRefusals) {
  StoreWaypoint(u"Gone", 0, 0);
  CWaypointNameCache::Instance().Load();
  CItem* item = CWaypointNameCache::Instance().FindByName(u"Gone");
  // ref owns the reference; the plain pointer stays valid for as long as ref lives.
  ItemRef<CItem> ref = ItemRef<CItem>::Adopt(item);

  // Write searches under the key it is given and not under item->key, so a wrong stored key must
  // throw and not create a second record.
  item->key = u"Other";
  try {
    item->Write(u"Nowhere");
    FAIL() << "no record under the stored key";
  } catch (const CBrenloException& e) {
    EXPECT_STREQ("Internal error: UDS object not found", e.what());
  }

  // The state is set by hand, while the record still exists. The refusal therefore comes from the
  // state alone and not from a failed lookup.
  item->SetState(ItemDetached);
  const int before = given;
  try {
    item->Write(u"Gone");
    FAIL() << "a deleted item is not saved";
  } catch (const CBrenloException& e) {
    EXPECT_STREQ("Internal error: Trying to save deleted object", e.what());
  }
  EXPECT_EQ(before, given) << "refused before anything is looked up";
  EXPECT_THROW(item->GetDetails(), CBrenloException);
  // Put back, or the later checks would fail on the state and not on the cause they are meant for.
  item->SetState(ItemStored);

  // A null record is refused by both loaders, each with its own message, so the texts tell which
  // of them threw.
  try {
    CItem::FromRecord(WaypointRecord());
    FAIL();
  } catch (const CBrenloException& e) {
    EXPECT_STREQ("Internal error occured", e.what());
  }
  try {
    item->LoadContentFromRecord(WaypointRecord());
    FAIL();
  } catch (const CBrenloException& e) {
    EXPECT_STREQ("Internal error: Unable to load details", e.what());
  }
  // No record has this key, so the attachments have nothing to be read from; the call throws
  // instead of returning an empty list.
  item->key = u"Nobody";
  EXPECT_THROW(item->GetAttachments(), CBrenloException);
}

TEST_F(Items, GeocacheWithEmptyKeyGetsDefaultNamesAndListsUnderItsKey) {
  ItemRef<CGeocacheItem> item = ItemRef<CGeocacheItem>::Adopt(CGeocacheItem::MakeNew());
  // The key stays empty on purpose: Write then picks default names for the geocache and for the
  // waypoint that holds its location.
  item->AddRef();
  item->latitude = 4512346;
  item->longitude = 1150000;
  item->symbol = 2;
  GeocacheItemContent& c = item->GetDetails();
  c.difficulty = 2.5;
  c.terrain = 4;
  c.hider = u"fox";
  c.hint = u"under the stone";
  c.shortText = u"short";
  c.longText = u"a long description";
  item->Write(nullptr, false);
  // Write puts the chosen key into the item itself, so the caller learns it without a lookup.
  EXPECT_EQ(u"GC0001", item->key);
  item.reset();

  Reopen();
  // FindRecord goes to the store and works before Load(); FindByName is asked only after the
  // caches are loaded.
  GeocacheRecord record = CGeocacheNameCache::Instance().FindRecord(u"GC0001");
  ASSERT_FALSE(record.IsNull());
  EXPECT_EQ(u"WPGC0001", TextOfField(record.GetRef101402().GetTarget().GetName()));
  CGeocacheNameCache::Instance().Load();
  CWaypointNameCache::Instance().Load();
  EXPECT_EQ(nullptr, CWaypointNameCache::Instance().FindByName(u"WPGC0001"))
      << "a geocache's location is no waypoint of its own";
  ItemRef<CGeocacheItem> loaded =
      ItemRef<CGeocacheItem>::Adopt(CGeocacheNameCache::Instance().FindByName(u"gc0001"));
  // Found under gc0001, so geocache keys ignore letter case as well.
  ASSERT_TRUE(loaded);
  EXPECT_EQ(u"GC0001", loaded->text) << "an empty name shows the key";
  EXPECT_EQ(2, loaded->symbol);
  EXPECT_EQ(4512346, loaded->latitude);
  const GeocacheItemContent& back = loaded->GetDetails();
  EXPECT_DOUBLE_EQ(2.5, back.difficulty);
  EXPECT_DOUBLE_EQ(4.0, back.terrain);
  EXPECT_EQ(u"fox", back.hider);
  EXPECT_EQ(u"under the stone", back.hint);
  EXPECT_EQ(u"short", back.shortText);
  EXPECT_EQ(u"a long description", back.longText);
  // The item id is that of the geocache record and not of its waypoint.
  EXPECT_EQ(record.GetOID(), back.itemId);

  // A second one takes the next numbers.
  ItemRef<CGeocacheItem> second = ItemRef<CGeocacheItem>::Adopt(CGeocacheItem::MakeNew());
  second->AddRef();
  // Nothing but the reference was set, so an untouched new item must be storable. GC0001 and
  // WPGC0001 are taken by now, which makes both numbers 2.
  second->Write(nullptr, false);
  EXPECT_EQ(u"GC0002", second->key);
  EXPECT_EQ(u"WPGC0002", TextOfField(CGeocacheNameCache::Instance()
                                         .FindRecord(u"GC0002")
                                         .GetRef101402()
                                         .GetTarget()
                                         .GetName()));
}

TEST_F(Items, ChangedGeocacheKeyRenamesItsWaypoint) {
  ItemRef<CGeocacheItem> item = ItemRef<CGeocacheItem>::Adopt(CGeocacheItem::MakeNew());
  item->AddRef();
  item->key = u"GC12AB";
  item->text = u"Old mill";
  item->Write(nullptr, false);
  // With a key given, the waypoint takes that key unchanged; the WP prefix belongs to default
  // names only.
  EXPECT_FALSE(CWaypointNameCache::Instance().FindRecord(u"GC12AB").IsNull());
  item->key = u"GC99ZZ";
  // item->key already holds the new key, so the old one has to be passed to find the record.
  item->Write(u"GC12AB", true);
  Reopen();
  GeocacheRecord record = CGeocacheNameCache::Instance().FindRecord(u"GC99ZZ");
  ASSERT_FALSE(record.IsNull());
  EXPECT_EQ(u"Old mill", TextOfField(record.GetField2()));
  EXPECT_EQ(u"GC99ZZ", TextOfField(record.GetRef101402().GetTarget().GetName()));
  // The waypoint is renamed in place: nothing may remain under the old key.
  EXPECT_TRUE(CWaypointNameCache::Instance().FindRecord(u"GC12AB").IsNull());
}

// Found 2026-12: fields written before a failure stayed written, so a
// refused save left the waypoint renamed and moved under the old geocache.
TEST_F(Items, FailureMidUpdateKeepsTheStoredGeocache) {
  ItemRef<CGeocacheItem> item = ItemRef<CGeocacheItem>::Adopt(CGeocacheItem::MakeNew());
  item->AddRef();
  item->key = u"GC1";
  item->text = u"Bridge";
  // 100000 is one degree, which the record must still show as 1.0 after the failed move to 200000.
  item->latitude = 100000;
  item->GetDetails().comment = u"before";
  item->Write(nullptr, false);

  item->key = u"GC2";
  item->text = u"Tunnel";
  item->latitude = 200000;
  item->GetDetails().comment = u"after";
  RefuseWritesOf(GeocacheRecord::kTableId);  // the waypoint is written first, then this fails
  // By the time this throws, the waypoint has already been written with the new values. The old
  // ones survive only if both writes belong to one transaction that is aborted.
  EXPECT_THROW(item->Write(u"GC1", true), ovnCUDSException);
  // Zero lifts the refusal, so that it does not reach the steps after it.
  RefuseWritesOf(0);

  // The item in memory still carries GC2 and Tunnel, so only a fresh look at the store shows what
  // was kept.
  Reopen();
  {
    GeocacheRecord record = CGeocacheNameCache::Instance().FindRecord(u"GC1");
    ASSERT_FALSE(record.IsNull());
    EXPECT_EQ(u"Bridge", TextOfField(record.GetField2()));
    WaypointRecord waypoint = record.GetRef101402().GetTarget();
    EXPECT_EQ(u"GC1", TextOfField(waypoint.GetName()));
    EXPECT_EQ(u"before", TextOfField(waypoint.GetField5()));
    EXPECT_DOUBLE_EQ(1.0, waypoint.GetRef100502().GetTarget().GetField1().Get());
    EXPECT_TRUE(CGeocacheNameCache::Instance().FindRecord(u"GC2").IsNull());
  }
  ClearCaches();
  EXPECT_EQ(given, returned);
}

// Found 2026-12: a waypoint whose position a route kept was left behind as
// an orphan record when its category had no icon.
TEST_F(Items, DeletingAWaypointAlwaysDeletesItsRecord) {
  StoreWaypoint(u"Start", 100, 200, 10);
  StoreWaypoint(u"Lone", 300, 400, 20);
  WaypointRecord start = CWaypointNameCache::Instance().FindRecord(u"Start");
  LatLonRecord kept = start.GetRef100502().GetTarget();
  const int32_t keptOid = kept.GetOID();
  RoutePointRecord point;
  ASSERT_EQ(0, CreateRoutePointRecord(ctx_, point));
  // A route point refers to a position by its plain id and not through a bound reference. A delete
  // therefore has to compare ids to learn that the position is still in use.
  ASSERT_TRUE(point.GetField1().Set(keptOid));
  point.WriteOrThrow();
  // No icon under the category: the category itself goes.
  CategoryRecord category = start.GetRef100503().GetTarget();
  // Binding a null record clears the reference.
  category.GetRef100803().BindOrThrow(IconRecord());
  category.WriteOrThrow();

  DeleteWaypointRecords(start, true);
  EXPECT_TRUE(CWaypointNameCache::Instance().FindRecord(u"Start").IsNull());
  LatLonRecordSet positions;
  OpenLatLonSet(ctx_, positions);
  // Taken after the first delete, as the base for the second: the count must then drop by exactly
  // one.
  int count = 0;
  bool found = false;
  while (positions.Next()) {
    ++count;
    LatLonRecord p = positions.GetCurrent();
    if (p.GetOID() == keptOid) {
      found = true;
      EXPECT_FALSE(p.GetRef100201().GetTarget().IsNull()) << "its elevation stays with it";
    }
  }
  EXPECT_TRUE(found) << "a route point's position stays";

  WaypointRecord lone = CWaypointNameCache::Instance().FindRecord(u"Lone");
  DeleteWaypointRecords(lone, false);
  EXPECT_TRUE(CWaypointNameCache::Instance().FindRecord(u"Lone").IsNull());
  LatLonRecordSet after;
  OpenLatLonSet(ctx_, after);
  int left = 0;
  while (after.Next()) ++left;
  EXPECT_EQ(count - 1, left) << "an unshared position goes with its waypoint";
  // The whole set is walked because a lookup by name could miss an orphan.
  WaypointRecordSet all;
  OpenWaypointSet(ctx_, all);
  EXPECT_FALSE(all.Next()) << "no orphan waypoint";
}
