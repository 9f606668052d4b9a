// The regions of a layer registry: per map a list of region boxes (degrees)
// with the reference scale each is drawn at and the map's layers, of which
// one region is current. For a view's map box the list selects the first
// region whose box covers the box's centre; a map whose regions do not
// cover the view has its layers hidden. Used on the drawing thread.
#pragma once

#include <cstdint>
#include <vector>

#include "kx/geometry/geometry.h"

struct kxRegionBox_t {
  kxDblBox_t box;
  double referenceScale;
};

struct kxRegionEntry_t {
  uint16_t map;
  uint16_t firstLayer;  // the map's layers in the registry's numbering
  uint16_t layerCount;
  std::vector<kxRegionBox_t> boxes;
  int32_t current = -1;
};

class kxCRegionList {
 public:
  // An empty list (selected entry and index -1) with room for `size` maps.
  static kxCRegionList* Create(uint16_t size);
  // A deep copy marked as a copy; null for null.
  static kxCRegionList* Clone(const kxCRegionList* list);
  static void Destroy(kxCRegionList* list);
  // Empties the list.
  void Free();

  // The map's entry (made on first use).
  kxRegionEntry_t* Entry(uint16_t map, uint16_t firstLayer, uint16_t layerCount);
  bool Empty() const { return m_entries.empty(); }
  // Hides the layers of every map whose current region is none; false when
  // an entry's layers lie outside the array.
  bool ApplyVisibility(uint8_t* visibility, uint16_t layerCount) const;
  // Selects the region of the view box (degrees) for the scale: `found`
  // whether one covers it, `changed` whether the selection moved from
  // `*selected` (updated), `referenceScale` its scale. False for an empty
  // list.
  bool Select(const kxDblBox_t& view, double scale, bool* found, bool* changed,
              double* referenceScale, int32_t* selected);

  bool IsCopy() const { return m_copy; }
  int32_t SelectedEntry() const { return m_selectedEntry; }

 private:
  std::vector<kxRegionEntry_t> m_entries;
  int32_t m_selectedEntry = -1;
  int32_t m_selectedIndex = -1;
  bool m_copy = false;
};
