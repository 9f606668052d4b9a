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


// The active route's current target into a buffer of 128 characters
// (unchanged without an active route): the route's name for a route of
// more than two points; else the target point's name for an item, and for
// a position the map's named place there or its coordinates. The target
// is the point guidance heads for (GUIDANCE_OFFROAD_DATA_ID); an index past
// the last point gives the last.
void GetRouteTargetText(WCHAR* out);
std::u16string GetRouteTargetString();

// Fills the shared elevation profile with the current map's terrain height
// under each point (0 where the map has none) and the point's number.
// The track times go too: left behind they would not match the samples.
// Throws CBrenloException "Invalid route" below two points, the old
// profile already released.
void BuildRouteProfile(const CRoute& route);
