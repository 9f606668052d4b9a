// The map set's layer control over the layer control areas: each map's
// [LAYER_CTRL] entries are parsed into an area list of that map as the
// configuration readers hand them over (an entry whose layers are not the
// map's is refused there), and the loaded set's region list takes the
// lists' areas and choice rules. Loading thread only.
#pragma once

#include <cstdint>

#include "kx/mapconfig/engineservices.h"
#include "kx/maps/layerareas.h"

class kxCRegionList;

class kxCAreaLayerControlList : public kxCLayerControlList {
 public:
  // The map's description from its record (map number = mapIndex, kind =
  // its role, its layers and bounds); room for `capacity` areas.
  kxCAreaLayerControlList(const kxMapInfo_t* info, uint16_t mapIndex, uint16_t capacity,
                          bool screenCentre);
  ~kxCAreaLayerControlList() override;
  kxCAreaLayerControlList(const kxCAreaLayerControlList&) = delete;
  kxCAreaLayerControlList& operator=(const kxCAreaLayerControlList&) = delete;

  bool Add(const char* entry, bool extended, uint16_t mapIndex) override;
  uint16_t Count() const override { return m_list.count; }
  const kxLayerAreaList& Areas() const { return m_list; }
  const kxLayerAreaMap& Map() const { return m_map; }

 private:
  kxLayerAreaMap m_map;
  kxLayerAreaList m_list;
};

class kxCAreaLayerControl : public kxCLayerControlArray {
 public:
  kxCLayerControlList* CreateList(const kxMapInfo_t* info, uint16_t mapIndex, uint16_t capacity,
                                  bool screenCentre) override;
  // Gives each map's list in the region list the areas and the choice rule
  // of that map's list here; false when a list could not take them.
  bool Fill(kxCRegionList* regions) const;
};

// A map's description for the area code from its record (bounds in view Y).
kxLayerAreaMap kxLayerAreaMapOf(const kxMapInfo_t& info, uint16_t mapNumber);
