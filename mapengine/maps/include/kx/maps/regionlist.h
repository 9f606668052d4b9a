// The regions of a layer registry: the layer control areas of the loaded
// maps (kxLayerAreaSet, one list per map with its areas, layer ranges and
// scale limits) as the drawing set-up uses them. For a view's box and scale
// it selects an area; the layers of the areas not selected are switched
// off in the visibility array. A copy shares the source's areas and map
// descriptions and lives within the source. Used on the drawing thread.
#pragma once

#include <cstdint>
#include <vector>

#include "kx/geometry/geometry.h"
#include "kx/maps/layerareas.h"

class kxCRegionList {
 public:
  // An empty list of `size` maps described by `maps` (copied; null: none).
  static kxCRegionList* Create(uint16_t size, const kxLayerAreaMap* maps = nullptr);
  // A copy sharing the areas, marked as a copy; null for null.
  static kxCRegionList* Clone(const kxCRegionList* list);
  static void Destroy(kxCRegionList* list);
  // Frees the lists' areas.
  void Free();

  // The map's list (0..size-1), null beyond.
  kxLayerAreaList* List(uint16_t map);
  // Adds a parsed "LAYER_CTRL" entry to the map's list; false when refused.
  bool Add(uint16_t map, const char* entry, bool levelForm);
  // True when no list holds an area.
  bool Empty() const;
  // Switches off the layers of the areas not selected; false when a list
  // refused (no map, or layers beyond the array).
  bool ApplyVisibility(uint8_t* visibility, uint16_t layerCount);
  // Selects the area for the view box (degrees) and scale: `found` whether
  // one was selected, `changed` whether the selection moved, `referenceScale`
  // the scale to draw at (the area's lower limit when the view is below it),
  // `selected` the area index (-1 none). False for an empty list.
  bool Select(const kxDblBox_t& view, double scale, bool* found, bool* changed,
              double* referenceScale, int32_t* selected);

  bool IsCopy() const { return m_set && m_set->copy; }
  const kxLayerAreaSet* Set() const { return m_set; }

 private:
  kxLayerAreaSet* m_set = nullptr;
  std::vector<kxLayerAreaMap> m_maps;  // the source's (a copy points into them)
};
