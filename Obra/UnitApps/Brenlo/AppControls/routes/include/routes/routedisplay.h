// The map preview of a route before it is started: the current position
// and the route's points as a path on the modal path view. UI thread.
#pragma once

#include <cstdint>

#include "ce/types.h"
#include "routes/route.h"

// 0 for a route without points; else the view's result (2 when the user
// chose to go, 1 when cancelled).
int32_t ShowRouteOnMap(const CRoute& route, const WCHAR* title);
