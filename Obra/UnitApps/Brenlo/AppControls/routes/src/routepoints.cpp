// Route points from items; see routepoints.h.
#include "routes/routepoints.h"

#include "items/itemstore.h"
#include "storecontext.h"
#include "items/itemstore.h"
#include "navcommon/position.h"
#include "userdata/udsgeocache.h"

namespace {

// Builds a route point from a stored record, from an item behind an accessor, from a name or
// identifier, or from the current position. The record, accessor and position makers fill a local
// point and move it into the caller's at the end, so an exception leaves the caller's point as it
// was. The two lookups blank the caller's point first and then pass a found record to the record
// makers, so a miss or an absent store gives a blank point.
std::u16string TextOf(UdsStringField field) {
  if (field.IsNull() || field.Get().c_str() == nullptr) return {};
  return field.Get().c_str();
}

void PositionOf(WaypointRecord waypoint, CRoutePoint* point) {
  LatLonRecord where = waypoint.GetRef100502().GetTarget();
  // Without a linked position the point keeps the coordinates it came with; both callers pass a
  // freshly built one.
  if (where.IsNull()) return;
  // A coordinate left NULL reads as 0.
  UdsInt64Field lat = where.GetField1(), lon = where.GetField2();
  point->longitude = RoundToMapUnit(lon.IsNull() ? 0.0 : lon.Get());
  point->latitude = RoundToMapUnit(lat.IsNull() ? 0.0 : lat.Get());
}

CRoutePoint* Filled(CRoutePoint* point, CRoutePoint&& made) {
  *point = std::move(made);
  return point;
}

}  // namespace

CRoutePoint* MakeWaypointPoint(CRoutePoint* point, WaypointRecord waypoint) {
  if (waypoint.IsNull()) throw CBrenloException("Internal error: Null UDS Waypoint");
  CRoutePoint p;
  p.kind = kRoutePointWaypoint;
  p.name = TextOf(waypoint.GetName());
  PositionOf(waypoint, &p);
  // This does not set the stored flag; CRoute::Save reads storedOid only for points with that flag
  // and finds the others by itemOid.
  p.itemOid = p.storedOid = waypoint.GetOID();
  // A waypoint whose alert is on warns on the way to it (the route alarms
  // arm the points with the flag).
  UdsIntField alert = waypoint.GetField3();
  p.alarm = !alert.IsNull() && alert.Get() != 0 ? 1 : 0;
  return Filled(point, std::move(p));
}

CRoutePoint* MakeWaypointPointFromAccessor(CRoutePoint* point, const CWPAccessorRO& accessor) {
  CItem* item = accessor.GetItem();
  if (item == nullptr) throw CBrenloException("Internal error: Invalid waypoint data");
  CRoutePoint p;
  p.kind = kRoutePointWaypoint;
  p.name = item->key;
  // Copied unchanged, while the record makers pass their coordinates through RoundToMapUnit.
  p.longitude = item->longitude;
  p.latitude = item->latitude;
  const ItemContent& content = item->GetDetails();
  p.itemOid = content.itemId;
  p.storedOid = content.recordId;
  return Filled(point, std::move(p));
}

CRoutePoint* MakeGeocachePoint(CRoutePoint* point, GeocacheRecord geocache) {
  if (geocache.IsNull()) throw CBrenloException("Internal error: Null UDS object");
  CRoutePoint p;
  p.kind = kRoutePointGeocache;
  p.name = TextOf(geocache.GetField1());
  WaypointRecord own = geocache.GetRef101402().GetTarget();
  // The geocache's position is read from its linked waypoint.
  if (!own.IsNull()) PositionOf(own, &p);
  p.itemOid = p.storedOid = geocache.GetOID();
  return Filled(point, std::move(p));
}

CRoutePoint* MakeGeocachePointFromAccessor(CRoutePoint* point, const CGCAccessorRO& accessor) {
  CGeocacheItem* item = accessor.GetItem();
  if (item == nullptr) throw CBrenloException("Internal error: Invalid waypoint data");
  CRoutePoint p;
  p.kind = kRoutePointGeocache;
  p.name = item->text;
  p.identifier = item->key;
  p.longitude = item->longitude;
  p.latitude = item->latitude;
  const GeocacheItemContent& content = item->GetDetails();
  p.itemOid = content.itemId;
  p.storedOid = content.recordId;
  return Filled(point, std::move(p));
}

CRoutePoint* MakeWaypointPointByName(CRoutePoint* point, const char16_t* name) {
  // Declared before the record, so the record is destroyed first and the context given back after
  // it.
  RouteStoreContext context;
  *point = CRoutePoint();
  if (context.get() == nullptr) return point;
  WaypointRecord found;
  // A true result means the record is not null, so the null check in MakeWaypointPoint cannot
  // throw here.
  if (CRoute::FindWaypointByName(*context.get(), name, &found)) MakeWaypointPoint(point, found);
  return point;
}

CRoutePoint* MakeGeocachePointById(CRoutePoint* point, const char16_t* identifier) {
  RouteStoreContext context;
  *point = CRoutePoint();
  if (context.get() == nullptr) return point;
  GeocacheRecord found;
  if (CRoute::FindGeocacheByCacheID(*context.get(), identifier, &found))
    MakeGeocachePoint(point, found);
  return point;
}

CRoutePoint* MakeCurrentPositionPoint(CRoutePoint* point, bool start) {
  PositionTriple here;
  GetCurrentPosition(&here, nullptr);
  CRoutePoint p;
  // CRoute::Save leaves out a kRoutePointCurrent point but stores a kRoutePointPosition one.
  p.kind = start ? kRoutePointCurrent : kRoutePointPosition;
  p.longitude = RoundToMapUnit(here.longitude);
  p.latitude = RoundToMapUnit(here.latitude);
  return Filled(point, std::move(p));
}
