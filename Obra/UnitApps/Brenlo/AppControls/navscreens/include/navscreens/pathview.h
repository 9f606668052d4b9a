// The modal view of a path over the screen (the map screens' path view
// until they are built): the path's points joined by lines in a palette
// colour, scaled to fit, with an optional title. Enter selects (2),
// Escape or the cancel key closes (1). Runs the kit's queue until then;
// UI thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "ce/types.h"

constexpr int kPathSelected = 2;
constexpr int kPathClosed = 1;

// (longitude, latitude) pairs in 1e-5 degree units. 0 when the kit ended
// first or there is no kit.
int ShowPathOnMap(const std::vector<std::pair<int32_t, int32_t>>& positions, int colour,
                  const WCHAR* title);
