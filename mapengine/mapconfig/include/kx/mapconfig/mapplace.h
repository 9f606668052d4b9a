// What the per-map readers (3D buildings, place search) need of a map's
// configuration: its files, its place in the map set's numbering and where
// its named files are. The map configuration fills it for each map.
#pragma once

#include <cstdint>
#include <string>

class ConfigFile;

struct kxMapConfigPlace_t {
  ConfigFile* main = nullptr;
  ConfigFile* poi = nullptr;  // none when the map has no POI file
  uint16_t mapIndex = 0;      // also the map's zoom table row
  uint16_t firstLayer = 0;    // global number of the map's first layer
  uint16_t layerCount = 0;    // all layers of the map
  uint16_t mainLayers = 0;    // layers of the main file; the POI file adds the rest
  uint8_t imageType = 0;
  bool baseMap = true;
  int16_t poiIndex = -1;
  std::string layersFolder;  // ends in a separator or is empty
};
