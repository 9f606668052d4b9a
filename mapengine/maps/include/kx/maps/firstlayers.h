// The first usable layer of each loaded map, kept by an engine interface
// object: the first layer of the map (over its layer range) whose feature
// table is bound and holds a record. Maps without one get no entry.
#pragma once

#include <cstdint>
#include <vector>

class kxCMapCatalog;
struct kxLayerInfo_t;

// One layer's feature table as the interface object holds it.
struct kxLayerFeatureTable_t {
  bool bound = false;
  uint32_t records = 0;
};

struct kxFirstLayerEntry_t {
  int16_t map = -1;
  int16_t layer = -1;
  const kxLayerInfo_t* record = nullptr;  // the catalogue's layer record
  uint32_t value = 0;
};

struct kxCFirstLayerList {
  std::vector<kxFirstLayerEntry_t> entries;
};

// Rebuilds `list` from the catalogue's loaded maps, in catalogue order;
// `tables` holds one feature table per catalogue layer (`tableCount` of
// them; a layer beyond them has none).
void kxFirstLayerListBuild(kxCFirstLayerList* list, kxCMapCatalog& catalog,
                           const kxLayerFeatureTable_t* tables, uint32_t tableCount);
