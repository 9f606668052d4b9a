// The place searches that the place-name code (kxdb/placenames.h) and the
// point-of-interest callers (kxdb/placesearch.h) reach when the engine
// interface object brings none of its own: the map engine's searches over
// the handle's loaded maps (kx/search/mapsetsource.h), held in the service
// set's slot A and made on first use.
//
// Over the loaded maps a place database is one database of a search map; its
// word search, name index and name browser read the database's street entry
// (the place table of its search list's street category, rows in name
// order). A row is the road identifier, area and raw-name handle of its
// name; the name index over a map image counts (database << 24 | row).
// The loaded databases carry no state, city, postal or address tables: the
// searches for them answer 0x80040003.
#pragma once

#include <cstdint>
#include <string>

#include "kxdb/placenames.h"

class kxCDbInterface;

// The interface object's own place search factory, else the engine's one
// over its loaded maps; null without an interface or a service set.
kxIPlaceSearchFactory* kxGetPlaceSearchFactory(kxCDbInterface* itf);

// The cursor rule of the engine's place lists: 0 current, 1 next, 2
// previous, 3 first, 4 last; false past either end (the position stays).
bool kxPlaceListMove(int32_t* at, int32_t count, int32_t cursor);
// The part of a raw stored name after a control byte, up to the next
// control byte; empty when the name has no such part.
std::string kxRawNamePart(const std::string& raw, char control);
