// Items and item links: an item's type and missing object, and the route
// point's link handing out the object in its own class.
#include "ovnudsapi.h"
#include "userdata/udsgeocache.h"
#include "userstorefixture.h"

namespace {

using Items = UserStoreTest;

// Returned after the commit, so the waypoint has its object id and can be linked to.
WaypointRecord NewWaypoint(UdsContextPtr& ctx, const char16_t* name) {
  WaypointRecord wp;
  ctx.BeginTransOrThrow();
  StoreNewWaypoint(WaypointDetails(), ctx, name, {100, 200}, u"Flag", wp);
  ctx.CommitOrThrow();
  return wp;
}

// The point is created but not yet written; callers bind its link first and then write it. EXPECT
// is used because ASSERT cannot return from a function with a result.
RoutePointRecord NewPoint(UdsContextPtr& ctx) {
  RoutePointRecord point;
  EXPECT_EQ(0, CreateRoutePointRecord(ctx, point));
  return point;
}

TEST_F(Items, TypeAndMissingObject) {
  // An empty item has type 0 and does not count as missing its object: there was none to lose.
  EXPECT_EQ(0, ItemRecord().GetType());
  EXPECT_FALSE(ItemRecord().IsTargetMissing());

  WaypointRecord wp = NewWaypoint(ctx_, u"Cairn");
  ItemRecord item = wp.GetItem();
  ASSERT_FALSE(item.IsNull());
  EXPECT_EQ(1005, item.GetType());
  EXPECT_FALSE(item.IsTargetMissing());
  // Going from waypoint to item and back must end at the same object.
  EXPECT_EQ(wp.GetOID(), item.GetRef1001005().GetTarget().GetOID());

  DeleteWaypoint(wp, false);
  // The item record held here outlives the waypoint and notices the loss when asked, without being
  // fetched again.
  EXPECT_TRUE(item.IsTargetMissing());
}

TEST_F(Items, RoutePointLinkHandsOutTheObjectInItsClass) {
  WaypointRecord wp = NewWaypoint(ctx_, u"Spring");
  GeocacheDetails d;
  d.cacheId = u"GC0042";
  d.name = u"Hollow oak";
  GeocacheRecord cache;
  ctx_.BeginTransOrThrow();
  StoreNewGeocache(d, ctx_, cache);
  ctx_.CommitOrThrow();

  RoutePointRecord toWaypoint = NewPoint(ctx_);
  // Binding changes the point in memory; the write below stores it. Waypoint and geocache links
  // are set once through the throwing form and once through the status form, which covers both.
  toWaypoint.GetRef102006().SetWaypointOrThrow(wp);
  toWaypoint.WriteOrThrow();
  RoutePointRecord toCache = NewPoint(ctx_);
  ASSERT_EQ(0, toCache.GetRef102006().SetGeocache(cache));
  toCache.WriteOrThrow();

  // Read back through fresh accessors, as the route screens do: the item's
  // type chooses the class.
  UdsItemLink link = toWaypoint.GetRef102006();
  EXPECT_EQ(1005, link.GetTarget().GetType());
  EXPECT_EQ(wp.GetOID(), link.GetWaypointOrThrow().GetOID());
  // Asking for the wrong class gives an empty object, not an error, so callers can try one class
  // after the other.
  EXPECT_TRUE(link.GetGeocacheOrThrow().IsNull());
  UdsItemLink cacheLink = toCache.GetRef102006();
  EXPECT_EQ(1014, cacheLink.GetTarget().GetType());
  EXPECT_EQ(cache.GetOID(), cacheLink.GetGeocacheOrThrow().GetOID());
  EXPECT_TRUE(cacheLink.GetWaypointOrThrow().IsNull());
  GeocacheRecord viaStatus;
  EXPECT_EQ(0, cacheLink.GetGeocache(viaStatus));
  EXPECT_EQ(cache.GetOID(), viaStatus.GetOID());

  // Unbound: the throwing form gives an empty object, the status form
  // throws -65557.
  ASSERT_EQ(0, toWaypoint.GetRef102006().Unbind());
  // The unbound state is written, and the link below is then taken anew from the point.
  toWaypoint.WriteOrThrow();
  UdsItemLink unbound = toWaypoint.GetRef102006();
  EXPECT_TRUE(unbound.GetWaypointOrThrow().IsNull());
  WaypointRecord none;
  try {
    unbound.GetWaypoint(none);
    ADD_FAILURE() << "no throw";
  } catch (const ovnCUDSException& e) {
    EXPECT_EQ(UDS_E_NOTANOBJECT, e.GetStatus());
  }
}

TEST_F(Items, APointLosesItsObjectWhenTheWaypointGoes) {
  WaypointRecord wp = NewWaypoint(ctx_, u"Ford");
  RoutePointRecord point = NewPoint(ctx_);
  point.GetRef102006().SetWaypointOrThrow(wp);
  point.WriteOrThrow();
  // Noted before the delete, to recognise the point when it is read again.
  const int32_t pointOid = point.GetOID();
  DeleteWaypoint(wp, false);

  RoutePointRecordSet points;
  // The point is read from the store anew, because the record held above may still show its state
  // from before the delete.
  OpenRoutePointSet(ctx_, points);
  ASSERT_TRUE(points.Next());
  RoutePointRecord again = points.GetCurrent();
  ASSERT_EQ(pointOid, again.GetOID());
  UdsItemLink link = again.GetRef102006();
  ItemRecord item = link.GetTarget();
  // Either outcome is accepted: the item is gone, or it remains with its target missing. What
  // matters is that no waypoint is handed out.
  EXPECT_TRUE(item.IsNull() || item.IsTargetMissing());
  EXPECT_TRUE(link.GetWaypointOrThrow().IsNull());
}

TEST_F(Items, LinkWithoutHolderAnswersNotAnObject) {
  // A link with a valid number but no record to hold it. Both changing calls must report this as a
  // status and not touch the null record.
  UdsItemLink orphan(nullptr, 102006);
  EXPECT_EQ(UDS_E_NOTANOBJECT, orphan.Unbind());
  WaypointRecord wp = NewWaypoint(ctx_, u"Gate");
  EXPECT_EQ(UDS_E_NOTANOBJECT, orphan.SetWaypoint(wp));
}

}  // namespace
