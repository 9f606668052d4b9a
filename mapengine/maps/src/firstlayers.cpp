/*
 * Picks, for each loaded map in the catalog, the first layer whose feature table is bound and has
 * records. Maps without one get no entry, and the finished vector replaces the list's old entries
 * in one move.
 */
#include "kx/maps/firstlayers.h"

#include "kx/catalog/catalog.h"

void kxFirstLayerListBuild(kxCFirstLayerList* list, kxCMapCatalog& catalog,
                           const kxLayerFeatureTable_t* tables, uint32_t tableCount) {
  if (!list) return;
  std::vector<kxFirstLayerEntry_t> found;
  for (uint16_t m = 0; m < catalog.MapCount(); ++m) {
    const kxMapInfo_t* info = catalog.GetMapInfo(m);
    if (!info->loaded) continue;
    for (uint32_t i = 0; i < info->layerCount; ++i) {
      const uint32_t layer = uint32_t{info->firstLayer} + i;
      // Layer numbers only rise within a map, so once one is out of range the rest are too.
      if (layer >= catalog.LayerCount() || !tables || layer >= tableCount) break;
      const kxLayerFeatureTable_t& t = tables[layer];
      if (!t.bound || t.records == 0) continue;
      found.push_back(
          {static_cast<int16_t>(m), static_cast<int16_t>(layer), &catalog.Layers()[layer], 0});
      break;
    }
  }
  found.shrink_to_fit();
  list->entries = std::move(found);
}
