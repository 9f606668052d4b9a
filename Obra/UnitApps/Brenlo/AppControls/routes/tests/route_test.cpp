// The route object: automatic point names, edits refused out of range, the
// positions with the current position first, copies; the store: a route of
// positions and of items saved and read back, the refusals, a header-only
// save, a waypoint that vanished or was renamed, a place stored in 1e-5
// units, duplicates and deletes; the two contexts sharing 1002.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <ce/utf.h>

#include "items/itemstore.h"
#include "itemstorefixture.h"
#include "navcommon/position.h"
#include "routes/routecontexts.h"
#include "routes/route.h"
#include "routes/routepoints.h"
#include "userdata/udsgeocache.h"
#include "userdata/udsroute.h"

namespace {

// Tests routes first in memory and then against a store. The in-memory tests cover automatic
// names, index limits and copies. The RouteStore tests save a route through one object and read it
// back through another, so that what they compare comes from the store and not from memory.
// Several of them change or delete the linked records between save and load, or count table rows
// to show that nothing is left over or written by a refused save.
CRoutePoint Point(uint32_t kind, const char16_t* name, int32_t lon, int32_t lat) {
  CRoutePoint p;
  p.kind = kind;
  p.name = name;
  p.longitude = lon;
  p.latitude = lat;
  return p;
}

std::vector<std::u16string> Names(const CRoute& r) {
  std::vector<std::u16string> out;
  for (const CRoutePoint& p : r.points) out.push_back(p.name);
  return out;
}

TEST(Route, AutomaticNamesCountFromTheRouteAndPositionsPutTheCurrentOneFirst) {
  CRoute route;
  EXPECT_EQ(route.GetLength(), 0.0f);
  PositionArray positions;
  route.GetPositions(&positions);
  // An empty route gives no positions at all, not even the current one.
  EXPECT_TRUE(positions.empty());

  route.Reset(u"Walk");
  for (int i = 0; i < 3; ++i) route.AddPosition({800000 + i * 1000, 4700000});
  // A point that brings its own name uses up no number, so the counter stays at 3.
  route.Append(Point(kRoutePointPosition, u"Named", 803000, 4700000));
  EXPECT_EQ(Names(route), (std::vector<std::u16string>{u"Route Point 01", u"Route Point 02",
                                                       u"Route Point 03", u"Named"}));
  EXPECT_EQ(route.counter, 3u);
  // Four points have the indexes 0 to 3, so 4 is the first one refused.
  EXPECT_FALSE(route.ErasePoint(4));
  EXPECT_EQ(route.GetPointCount(), 4u);
  // One valid index is not enough.
  EXPECT_FALSE(route.SwapPoints(0, 4));
  EXPECT_TRUE(route.MovePointDown(3));  // the last: nothing moves
  EXPECT_EQ(route.points[3].name, u"Named");

  route.GetPositions(&positions);
  // The current position comes first, followed by the four points.
  ASSERT_EQ(positions.size(), 5u);
  PositionTriple here;
  GetCurrentPosition(&here, nullptr);
  EXPECT_EQ(positions[0].x, RoundToMapUnit(here.longitude));
  EXPECT_EQ(positions[1].x, 800000);
  EXPECT_GT(route.GetLength(), 0.0f);

  // Built from positions: named by place, the counter untouched.
  CRoute back(PositionArray{{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}});
  // These names come from the place in the array, so the fifth is 05. The counter is still 0, and
  // the position added next becomes 01.
  EXPECT_EQ(back.points.back().name, u"Route Point 05");
  back.AddPosition({11, 12});
  EXPECT_EQ(back.points.back().name, u"Route Point 01");
}

TEST(Route, CopiesKeepOrDropTheStoredIdentities) {
  CRoute route;
  route.Reset(u"Never stored");
  CRoutePoint p = Point(kRoutePointLocation, u"Inn", 1, 2);
  p.address = std::make_unique<RoutePointAddress>();
  p.address->texts[0] = u"Street";
  // Set by hand to look like a stored point, since this test uses no store.
  p.stored = 1;
  p.storedOid = 77;
  // Append copies the point, address included, so the same one can be added twice.
  route.Append(p);
  route.Append(p);
  std::unique_ptr<CRoute> clone = route.Clone();
  EXPECT_EQ(clone->points[0].storedOid, 77);
  // The clone has an address object of its own with the same text; sharing one would tie the two
  // routes together.
  EXPECT_NE(clone->points[0].address.get(), route.points[0].address.get());
  EXPECT_EQ(clone->points[0].address->texts[0], u"Street");
  // A route never stored takes the new name as well.
  std::unique_ptr<CRoute> copy = route.Duplicate(u"Copy");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->name, u"Copy");
  // A duplicate drops the stored identity that the clone keeps, so saving it makes new records.
  EXPECT_EQ(copy->points[1].stored, 0);
  EXPECT_EQ(copy->points[1].storedOid, 0);
}

class RouteStore : public ItemStoreTest {
 protected:
  WaypointRecord NewWaypoint(const char16_t* name, UdsMapPosition at, bool alert = false) {
    WaypointRecord wp;
    WaypointDetails details;
    details.alert = alert;
    ctx_.BeginTransOrThrow();
    StoreNewWaypoint(details, ctx_, name, at, u"Flag", wp);
    if (alert) {
      // The alert field is also set directly, as this is the field that the reading of a route
      // point looks at.
      wp.GetField3().Set(kWaypointAlertOn);
      wp.WriteOrThrow();
    }
    ctx_.CommitOrThrow();
    return wp;
  }
  std::unique_ptr<CRoute> Load(const char16_t* name) {
    auto route = std::make_unique<CRoute>();
    // A failed load is reported, but the helper still returns the route, so callers that index its
    // points may check the count first.
    EXPECT_TRUE(route->LoadByName(name, true)) << ce::to_utf8(name);
    return route;
  }
  // Counts the rows of a table across the whole store, not those of one route.
  int Count(int32_t table) {
    int n = 0;
    UdsRecordSet set;
    set.SetTableId(ctx_, table, nullptr);
    while (set.MoveNext() == 0) ++n;
    return n;
  }
};

TEST_F(RouteStore, PositionsAndItemsSavedAndReadBackAndATakenNameRefused) {
  WaypointRecord home = NewWaypoint(u"Home", {800100, 4700100}, true);
  CRoute route;
  route.Reset(u"Loop");
  route.SetComment(u"evening");
  route.AddPosition({800000, 4700000});
  // No item id is given, so the save has to find the waypoint by its name.
  route.Append(Point(kRoutePointWaypoint, u"Home", 800100, 4700100));
  route.AddPosition({800200, 4700200});
  route.Save();
  EXPECT_EQ(route.isNew, 0);
  EXPECT_EQ(route.modified, 0);
  EXPECT_NE(route.objectId, 0);
  for (const CRoutePoint& p : route.points) EXPECT_EQ(p.stored, 1);
  // One route with three points gives one row, one row and three rows in these tables.
  EXPECT_EQ(Count(1015), 1);
  EXPECT_EQ(Count(1016), 1);
  EXPECT_EQ(Count(1020), 3);

  std::unique_ptr<CRoute> back = Load(u"Loop");
  EXPECT_EQ(back->comment, u"evening");
  // The waypoint keeps its own name and uses up no number, so the second position is 02 although
  // it is the third point.
  EXPECT_EQ(Names(*back),
            (std::vector<std::u16string>{u"Route Point 01", u"Home", u"Route Point 02"}));
  EXPECT_EQ(back->points[1].kind, kRoutePointWaypoint);
  // The link leads to the same waypoint object, not to a copy.
  EXPECT_EQ(back->points[1].itemOid, home.GetOID());
  EXPECT_EQ(back->points[1].alarm, 1);
  EXPECT_EQ(back->points[2].latitude, 4700200);

  // A second new route under the name: refused with 848, nothing written.
  CRoute again;
  again.Reset(u"Loop");
  again.AddPosition({1, 1});
  again.AddPosition({2, 2});
  try {
    again.Save();
    ADD_FAILURE() << "saved under a taken name";
  } catch (const CBrenloException& e) {
    // The whole text is compared, which also shows that the name was put in place of %s.
    EXPECT_STREQ(e.what(), "Route Loop already exists. Please select a different name.");
  }
  EXPECT_EQ(Count(1015), 1);
  // Refusals for no name and for a single point.
  CRoute unnamed;
  unnamed.Reset(nullptr);
  // The empty name is refused before the points are looked at.
  EXPECT_THROW(unnamed.Save(), CBrenloException);
  CRoute single;
  single.Reset(u"One");
  single.AddPosition({1, 1});
  // One point is below the minimum of two.
  EXPECT_THROW(single.Save(), CBrenloException);

  // Saving the stored route again replaces its point records.
  back->ErasePoint(0);
  back->Save();
  EXPECT_EQ(Count(1016), 1);
  // Three points less the erased one; rows of the earlier save would show up as a higher count.
  EXPECT_EQ(Count(1020), 2);
  // Automatic names are made anew on each load, so the remaining position, 02 before, is now 01.
  EXPECT_EQ(Names(*Load(u"Loop")), (std::vector<std::u16string>{u"Home", u"Route Point 01"}));
}

TEST_F(RouteStore, AHeaderOnlySaveKeepsThePointsAndADeleteTakesThemAll) {
  CRoute route;
  route.Reset(u"Ridge");
  route.AddPosition({10, 10});
  route.AddPosition({20, 20});
  route.Save();
  CRoute header;
  RouteRecord record;
  ASSERT_TRUE(CRoute::FindByName(ctx_, &record, u"Ridge"));
  // Loaded without points, so the save below must not take the empty list in memory for the
  // route's points.
  ASSERT_TRUE(header.LoadFromRecord(&ctx_, record, false));
  EXPECT_EQ(header.pointsLoaded, 0);
  header.SetName(u"High Ridge");
  header.Save();
  ASSERT_TRUE(CRoute::FindByObjectId(ctx_, &record, route.objectId));
  EXPECT_EQ(Load(u"High Ridge")->GetPointCount(), 2u);
  // The old name is gone, so the save renamed the record and did not add a second one.
  EXPECT_FALSE(CRoute::FindByName(ctx_, nullptr, u"Ridge"));

  // The header object holds no points in memory, yet its duplicate has both.
  std::unique_ptr<CRoute> copy = header.Duplicate(u"Ridge again");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetPointCount(), 2u);
  EXPECT_EQ(copy->isNew, 1);
  EXPECT_EQ(copy->points[0].stored, 0);
  copy->Save();
  EXPECT_EQ(Count(1015), 2);

  std::unique_ptr<CRoute> stored = Load(u"High Ridge");
  EXPECT_TRUE(stored->Delete());
  EXPECT_EQ(stored->objectId, 0);
  // Of two routes with two points each, one is left with its list and its two points.
  EXPECT_EQ(Count(1015), 1);
  EXPECT_EQ(Count(1016), 1);
  EXPECT_EQ(Count(1020), 2);  // the copy's
  CRoute never;
  // Nothing was stored, so there is nothing to delete and the answer is true.
  EXPECT_TRUE(never.Delete());
}

TEST_F(RouteStore, AVanishedWaypointBecomesAPositionAndARenamedOneStays) {
  WaypointRecord gone = NewWaypoint(u"Gone", {500, 600});
  WaypointRecord kept = NewWaypoint(u"Old name", {700, 800});
  CRoute route;
  route.Reset(u"Items");
  // This point has no item id and is found by name, while the next one carries its waypoint's id.
  CRoutePoint a = Point(kRoutePointWaypoint, u"Gone", 500, 600);
  CRoutePoint b = Point(kRoutePointWaypoint, u"Old name", 700, 800);
  b.itemOid = kept.GetOID();
  route.Append(a);
  route.Append(b);
  // Renamed before the route is saved: found by its object.
  ctx_.BeginTransOrThrow();
  // The route point still says "Old name", so a search by name would miss the waypoint and the
  // point would be left out.
  kept.GetName().Set(u"New name");
  kept.WriteOrThrow();
  ctx_.CommitOrThrow();
  route.Save();
  EXPECT_EQ(Count(1020), 2);

  ctx_.BeginTransOrThrow();
  DeleteWaypoint(gone, true);
  ctx_.CommitOrThrow();
  std::unique_ptr<CRoute> back = Load(u"Items");
  ASSERT_EQ(back->GetPointCount(), 2u);
  // The point outlives its waypoint: it falls back to the position held by the route point's
  // record and gets an automatic name.
  EXPECT_EQ(back->points[0].kind, kRoutePointPosition);
  EXPECT_EQ(back->points[0].name, u"Route Point 01");
  EXPECT_EQ(back->points[0].latitude, 600);
  EXPECT_EQ(back->points[1].kind, kRoutePointWaypoint);
  // The name is read from the waypoint at load time, so the new one shows.
  EXPECT_EQ(back->points[1].name, u"New name");
  // The repaired record reads as a position from now on.
  EXPECT_EQ(Load(u"Items")->points[0].kind, kRoutePointPosition);
}

TEST_F(RouteStore, PlacesAreStoredAsPointsOfInterestAndOneIn1e5UnitsIsReadAsItStands) {
  CRoute route;
  route.Reset(u"Places");
  CRoutePoint inn = Point(kRoutePointLocation, u"Inn", 812345, 4612345);
  inn.address = std::make_unique<RoutePointAddress>();
  inn.address->texts[0] = u"Main Street 1";
  route.Append(inn);
  route.AddPosition({812000, 4612000});
  route.Save();
  // Saving the route made the place findable as a point of interest of its own.
  POIRecord poi = CRoute::FindPOIByName(ctx_, u"Inn");
  ASSERT_FALSE(poi.IsNull());
  // The search tells upper from lower case.
  EXPECT_TRUE(CRoute::FindPOIByName(ctx_, u"inn").IsNull());
  std::unique_ptr<CRoute> back = Load(u"Places");
  EXPECT_EQ(back->points[0].kind, kRoutePointLocation);
  EXPECT_EQ(back->points[0].name, u"Inn");
  EXPECT_EQ(back->points[0].latitude, 4612345);

  // The place's position written in 1e-5 units, as an older build did.
  LatLonRecord where = poi.GetRef100602().GetTarget();
  ctx_.BeginTransOrThrow();
  where.GetField1().Set(4512345.0);
  where.GetField2().Set(712345.0);
  where.WriteOrThrow();
  ctx_.CommitOrThrow();
  back = Load(u"Places");
  // 4512345 is no latitude in degrees, so it is taken as 1e-5 units, that is 45.12345 degrees. It
  // differs from the saved 4612345, which shows that the changed record was read.
  EXPECT_EQ(back->points[0].latitude, 4512345);
  EXPECT_EQ(back->points[0].longitude, 712345);

  // Values no int32 holds end at the range's ends.
  ctx_.BeginTransOrThrow();
  where.GetField1().Set(1e12);
  where.GetField2().Set(-1e12);
  where.WriteOrThrow();
  ctx_.CommitOrThrow();
  back = Load(u"Places");
  // 1e12 is above the int32 range and -1e12 below it, so each ends at its own limit.
  EXPECT_EQ(back->points[0].latitude, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(back->points[0].longitude, std::numeric_limits<int32_t>::min());
}

TEST_F(RouteStore, TheTwoContextsShareTheirKeyAndTakeTheirRoutesAlong) {
  ovnCNamedObjectMap registry;
  RouteCreationContext* creating = CreateRouteCreationContext(&registry, nullptr);
  ASSERT_NE(creating, nullptr);
  creating->route = std::make_unique<CRoute>();
  // A pending item is added so that the context also has one to dispose of when it is replaced.
  creating->pending.push_back(std::make_unique<PendingRouteItem>());
  EXPECT_EQ(GetRouteCreationContext(), creating);
  RouteEditContext* editing = CreateRouteEditContext(&registry, 2, nullptr);
  ASSERT_NE(editing, nullptr);
  // The creation context went (with its route) before the edit context came.
  EXPECT_EQ(GetRouteCreationContext(), nullptr);
  // Both contexts use the same key, so the new one takes the place of the old and the registry
  // holds a single entry.
  EXPECT_EQ(registry.GetCount(), 1);
  EXPECT_EQ(registry.Find(kRouteContextKey, nullptr), editing);
  editing->route = std::make_unique<CRoute>();
  editing->Clear();
  // Clear lets go of the route, while the context itself stays registered until the Erase below.
  EXPECT_EQ(editing->route, nullptr);
  registry.Erase(kRouteContextKey, nullptr);
  // Once erased from the registry, the context is no longer handed out.
  EXPECT_EQ(GetRouteEditContext(), nullptr);
}

// Found when a store written on the PC reached the unit: a position whose
// coordinates were left NULL stopped the route's load. They read as 0.
TEST_F(RouteStore, PositionsWithNullCoordinatesReadAsZero) {
  WaypointRecord home = NewWaypoint(u"Home", {800100, 4700100});
  CRoute route;
  route.Reset(u"Blank");
  route.AddPosition({800000, 4700000});
  route.Append(Point(kRoutePointLocation, u"Inn", 812345, 4612345));
  route.Append(Point(kRoutePointWaypoint, u"Home", 800100, 4700100));
  route.Save();
  // Every position record loses its coordinates.
  ctx_.BeginTransOrThrow();
  // Walks every position record in the store, whatever it belongs to, so the route points and
  // their items are all affected.
  UdsTypedRecordSet<LatLonRecord> all;
  all.SetTable(ctx_, nullptr);
  int cleared = 0;
  while (all.Next()) {
    LatLonRecord where = all.GetCurrent();
    where.GetField1().SetNullOrThrow();
    where.GetField2().SetNullOrThrow();
    where.WriteOrThrow();
    ++cleared;
  }
  ctx_.CommitOrThrow();
  // Makes sure the loop did clear records; without any, the checks below would prove nothing.
  ASSERT_GE(cleared, 3);

  std::unique_ptr<CRoute> back = Load(u"Blank");
  // The position records still exist and only their fields are NULL, so no point is dropped.
  ASSERT_EQ(back->GetPointCount(), 3u);
  EXPECT_EQ(back->points[1].name, u"Inn");
  EXPECT_EQ(back->points[2].name, u"Home");
  // Covers a plain position, a place and a waypoint, which take different paths through the
  // reading code.
  for (const CRoutePoint& p : back->points) {
    EXPECT_EQ(p.latitude, 0) << ce::to_utf8(p.name);
    EXPECT_EQ(p.longitude, 0) << ce::to_utf8(p.name);
  }
  CRoutePoint made;
  // Making a point straight from the waypoint record uses separate code for NULL coordinates, so
  // it is checked as well.
  ASSERT_NO_THROW(MakeWaypointPoint(&made, home));
  EXPECT_EQ(made.name, u"Home");
  EXPECT_EQ(made.latitude, 0);
  EXPECT_EQ(made.longitude, 0);
}

}  // namespace
