// The place layer component (class 0x94140077). Entries:
//   0 Init(component, record: {layer count}; 5 layers are kept)
//   1 Release   2 GetClassId   3 GetVersion
//   4 Compute(component, longitude, latitude, out cells[10]): positions in
//     1/3600 degree; the cell longitudes of layers 0 to 4, then their
//     latitudes, each the south-west corner of the cell holding the point.
// Cells are 10, 1, 0.1, 0.01 and 0.002 degree wide (36000, 3600, 360, 36
// and 8 units), so equal positions give equal cells and a cell of a layer
// lies inside one cell of every coarser layer.
#pragma once

#include <cstdint>

#include "media/component.h"

constexpr uint32_t kClassPlaceLayer = 0x94140077;
constexpr int32_t kPlaceLayers = 5;

struct PlaceLayerConfig {
  int32_t layers;
};

// Init is the contract's (entry 0), called through its type with a
// PlaceLayerConfig.
typedef SysCompInitFn PlaceLayerInitFn;
typedef int32_t (*PlaceLayerComputeFn)(void* component, int32_t longitude, int32_t latitude,
                                       int32_t cells[10]);

struct PlaceLayerComponent {
  static int32_t Create(SysCompMgr* manager, void** component);
};
