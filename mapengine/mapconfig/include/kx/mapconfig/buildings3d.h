// 3D building configuration of a map: per layer the model and texture
// packages and the detail levels at which models and their high, medium and
// low resolution forms and materials are shown.
#pragma once

#include <cstdint>

#include "kx/mapconfig/scales.h"

class ConfigFile;

// The part of a map's configuration the 3D readers use.
struct kxMapConfigPlace_t {
  ConfigFile* main = nullptr;
  uint16_t mapIndex = 0;    // also the map's zoom table row
  uint16_t firstLayer = 0;  // global number of the map's first layer
  uint16_t layerCount = 0;  // all layers of the map
  uint16_t mainLayers = 0;  // layers of the main file
  uint8_t imageType = 0;
};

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
