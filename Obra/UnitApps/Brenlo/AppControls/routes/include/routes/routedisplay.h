// The map preview of a route before it is started (the current position
// and the route's points as a path on the modal path view), the route's
// elevation profile for the vertical profile screen, and the text naming
// the active route's current target. UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "ce/types.h"
#include "routes/route.h"

// 0 for a route without points; else the view's result (2 when the user
// chose to go, 1 when cancelled).
int32_t ShowRouteOnMap(const CRoute& route, const WCHAR* title);

// Fills the application-wide elevation profile (TrackProfile of
// navscreens/tripscreens.h) with one pair per point: the map's terrain
// height there (0 where the map has none) and the point's index. The old
// elevations go first; the time array is left as it is. Throws
// CBrenloException "Invalid route" for fewer than two points.
void BuildRouteProfile(const CRoute& route);

// The active route's current target into a buffer of 128 characters
// (unchanged without an active route): the route's name for a route of
// more than two points; else the target point's name for an item, and for
// a position the map's named place there or its coordinates. The target
// is the point guidance heads for (GUIDANCE_OFFROAD_DATA_ID); an index past
// the last point gives the last.
void GetRouteTargetText(WCHAR* out);
std::u16string GetRouteTargetString();
