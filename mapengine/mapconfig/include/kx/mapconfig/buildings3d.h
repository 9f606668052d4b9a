// 3D building configuration of a map: per layer the model and texture
// packages and the detail levels at which models and their high, medium and
// low resolution forms and materials are shown.
#pragma once

#include <cstdint>

#include "kx/mapconfig/mapplace.h"
#include "kx/mapconfig/scales.h"

constexpr uint8_t kxImageType3DBuildings = 7;

struct kx3DPackages_t {
  uint8_t model = 255;  // 255: none
  uint8_t texture = 255;
};

// Fills the pairs of the main file's layers (indexed by global layer; the
// array holds firstLayer + mainLayers entries at least). Always 1.
int32_t kxRead3DPackages(const kxMapConfigPlace_t& map, kx3DPackages_t* pairs);

// Gives every layer of the map new tables in `tables` (indexed by global
// layer): Single is the model level table, Group the high, medium and low
// resolution and material tables. False for a map without layers, a table
// set too small or a table that cannot be built; true at once for maps that
// are not 3D building maps.
bool kxRead3DLevels(const kxMapConfigPlace_t& map, kxCMapScaleTableSet* tables);
