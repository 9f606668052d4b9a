// English texts of the route object's and the route manager's string ids.
#pragma once

#include <cstdint>

enum : uint16_t {
  kTextRoutePoint = 854,     // "Route Point %02d"
  kTextRouteExists = 848,    // "Route %s already exists. Please select a different name."
  kTextRouteNotMade = 849,   // "Route %s cannot be Created."
  kTextRouteNotSaved = 851,  // "Route %s cannot be Saved."
};

// Puts the texts on the kit's string table once.
void RegisterRouteTexts();
