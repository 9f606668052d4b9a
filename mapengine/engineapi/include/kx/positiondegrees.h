// A map position's degree form through the map engine's per-axis scale and
// offset, for callers that hold a kxPosition_t.
#pragma once

#include <cstdint>

#include "kx/segid.h"

// Longitude and latitude in degrees (zeros before the maps are loaded);
// always 0.
int32_t kxPositionToDegrees(const kxPosition_t& position, double degrees[2]);
