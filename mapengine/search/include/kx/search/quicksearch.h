// One call for programs that want places and points of interest by text
// near a position over every map database of the loaded maps: each
// search category is searched near the position with the text anywhere in
// the name, the hits of all maps merged nearest first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kx/search/searchsource.h"

namespace kxsearch {

struct kxSearchHitInfo_t {
  std::string name;
  std::string category;  // the search category's name
  double distanceKm = 0;
  double longitude = 0, latitude = 0;  // degrees, north positive
  int32_t map = 0, database = 0;
  bool poi = false;  // from a group (point-of-interest) table
};

// text null or "" lists everything near; radiusKm 0 widens 2, 6, 15, 60 km.
// At most `maximum` hits, nearest first.
std::vector<kxSearchHitInfo_t> kxSearchPlacesNear(kxISearchMapCollection* maps, const char* text,
                                                  double latitude, double longitude,
                                                  int32_t maximum = 20, float radiusKm = 0.0f);

}  // namespace kxsearch
