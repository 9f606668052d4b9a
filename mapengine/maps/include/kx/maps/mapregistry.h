// Raster map registry: the raster maps the engine can draw beside its vector
// maps. A map is a layer-list ini file (kind 0) or a package (".imi",
// ".rmp", kind 1) mounted as a map image whose "rmp.ini" lists the layers;
// either way section "T_Layers" names the layer files (keys "0", "1", ...
// up to the first empty value), relative to the ini file's folder or image.
// The layers themselves live in the layer image registry; a map keeps their
// indexes. Readers get copies through shared handles.
//
// The registry links itself to the current map set on its first
// registration and empties itself when the map set announces the unload.
// Layer names from "rmp.ini" must stay inside their folder or package and
// fit the 525-byte path buffer; others fail the registration's result.
// Main thread only; no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kx/maps/layerregistry.h"
#include "kx/tarray.h"

struct RasterMapEntry {
  kxCrtString path;
  int32_t kind = 0;  // 0 layer-list ini, 1 mounted package
  kxTArray<int32_t> layers{10};
};

// What readers get: the entry with the descriptors of its layers.
struct RasterMapCopy {
  std::string path;
  int32_t kind = 0;
  std::vector<RasterLayerInfo> layers;
};

// A handle to nothing reads as an empty object.
typedef std::shared_ptr<const RasterMapCopy> RasterMapHandle;
typedef std::shared_ptr<const RasterLayerInfo> RasterLayerHandle;

namespace MapRegistry {
constexpr uint32_t kPathBufferBytes = 525;

// Registers one map; true when the map and all its layers are known. A map
// that got some of its layers stays registered even when the result is
// false. False at once when no map set exists.
bool AddMap(const char* path);
// Empties the layer image registry and the map list and unmounts every
// image the registry mounted (once per mount).
void RemoveAll();
int32_t GetMapCount();
// An empty copy for an index at or beyond the count.
RasterMapHandle GetMap(int32_t index);
// Union of the copy's layer bounds; all 0 without layers or for an empty
// handle.
kxTileBox_t GetMapBounds(const RasterMapHandle& map);
// An empty descriptor (numbers 0, name empty) for an index out of range.
RasterLayerHandle GetLayer(int32_t index);
kxTileBox_t GetLayerBounds(const RasterLayerHandle& layer);
// The ids the registry mounted, in mount order (duplicates kept).
int32_t GetMountedCount();
}  // namespace MapRegistry
