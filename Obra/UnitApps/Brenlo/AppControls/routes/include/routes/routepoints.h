// Route points made from what the user picked: stored waypoints and
// geocaches, the lists' read-only accessors, a name or an identifier to
// look up, and the current position. Each factory fills the caller's point
// and returns it; a bad source throws CBrenloException. Lookups that find
// nothing leave an empty point (kind 0). UI thread.
#pragma once

#include "lists/pickeditems.h"
#include "routes/route.h"

CRoutePoint* MakeWaypointPoint(CRoutePoint* point, WaypointRecord waypoint);
CRoutePoint* MakeWaypointPointFromAccessor(CRoutePoint* point, const CWPAccessorRO& accessor);
CRoutePoint* MakeGeocachePoint(CRoutePoint* point, GeocacheRecord geocache);
CRoutePoint* MakeGeocachePointFromAccessor(CRoutePoint* point, const CGCAccessorRO& accessor);
CRoutePoint* MakeWaypointPointByName(CRoutePoint* point, const char16_t* name);
CRoutePoint* MakeGeocachePointById(CRoutePoint* point, const char16_t* identifier);
// Kind 6 (the start marker) with `start`, else 5; unnamed.
CRoutePoint* MakeCurrentPositionPoint(CRoutePoint* point, bool start);
