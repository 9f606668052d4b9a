// A route point from the place search: the place (or group entry) the
// shared client has chosen, with its address texts. UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "routes/route.h"

class CPlaceSearchClient;

// Kind 4: the chosen place's name and position (a group entry's in
// state 5, nothing in the other states), `alarm`, no object ids and the
// address block; a null client is the shared one. Returns `point`.
CRoutePoint* MakePlacePoint(CRoutePoint* point, CPlaceSearchClient* client, uint8_t alarm);

// The name and position (degrees) of the place the client has chosen: a
// place in state 3, a group entry in state 5; false in the other states
// (name empty, position 0, 0).
bool GetChosenPlace(const CPlaceSearchClient* client, std::u16string* name, double* longitude,
                    double* latitude);
