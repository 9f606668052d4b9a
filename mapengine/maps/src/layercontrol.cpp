// The map set's layer control over the layer control areas (see layercontrol.h).
#include "kx/maps/layercontrol.h"

#include <algorithm>
#include <new>

#include "kx/catalog/catalog.h"
#include "kx/maps/regionlist.h"
#include "kx/view/map_axes.h"

// Takes a snapshot in the form the area code uses; later changes to info do not reach it.
kxLayerAreaMap kxLayerAreaMapOf(const kxMapInfo_t& info, uint16_t mapNumber) {
  kxLayerAreaMap a;
  a.mapNumber = mapNumber;
  a.kind = info.role;
  a.firstLayer = info.firstLayer;
  a.layerCount = info.layerCount;
  a.xMin = info.bounds[0];
  a.xMax = info.bounds[1];
  const double y0 = kxViewYFromLatitude(info.bounds[2]);
  const double y1 = kxViewYFromLatitude(info.bounds[3]);
  a.yMin = std::min(y0, y1);  // view Y, as the areas keep it
  a.yMax = std::max(y0, y1);
  // Slots above 4 repeat maxScales[4].
  for (int32_t s = 0; s < kxLayerAreaMap::kSlots; ++s)
    a.slotScale[s] = info.maxScales[std::min(s, 4)];
  return a;
}

kxCAreaLayerControlList::kxCAreaLayerControlList(const kxMapInfo_t* info, uint16_t mapIndex,
                                                 uint16_t capacity, bool screenCentre) {
  if (info) m_map = kxLayerAreaMapOf(*info, mapIndex);
  m_map.mapNumber = mapIndex;
  // The list points at this object's own m_map, so a plain copy of the object would refer to the
  // original's map.
  m_list.map = &m_map;
  m_list.centreRule = screenCentre ? 1 : 0;
  kxLayerAreaListReserve(&m_list, capacity);
}

kxCAreaLayerControlList::~kxCAreaLayerControlList() { kxLayerAreaListFree(&m_list); }

// mapIndex only selects the level table for the extended form. The parsed area is copied into the
// list, which refuses it when full.
bool kxCAreaLayerControlList::Add(const char* entry, bool extended, uint16_t mapIndex) {
  if (!entry || !*entry) return false;
  kxLayerArea area;
  return kxLayerAreaParse(&area, entry, extended, mapIndex) && kxLayerAreaListAdd(&m_list, &area);
}

kxCLayerControlList* kxCAreaLayerControl::CreateList(const kxMapInfo_t* info, uint16_t mapIndex,
                                                     uint16_t capacity, bool screenCentre) {
  auto* list = new (std::nothrow) kxCAreaLayerControlList(info, mapIndex, capacity, screenCentre);
  // The constructor cannot report a failed reservation, so the capacity is compared here.
  if (list && list->Areas().capacity < capacity) {  // no room could be made
    delete list;
    return nullptr;
  }
  return list;
}

// Replaces the areas of each matching region list. Each target checks the layers against its own
// map, so an area may be refused there; the copying goes on and the result turns false.
bool kxCAreaLayerControl::Fill(kxCRegionList* regions) const {
  if (!regions) return false;
  bool all = true;
  for (size_t i = 0; i < lists.size() && i < maps.size(); ++i) {
    const auto* source = static_cast<const kxCAreaLayerControlList*>(lists[i]);
    kxLayerAreaList* target = regions->List(maps[i]);
    const kxLayerAreaList& areas = source->Areas();
    if (!target || !kxLayerAreaListReserve(target, areas.count)) {
      all = false;
      continue;
    }
    target->centreRule = areas.centreRule;
    // The call stands before "&& all" so that it still runs after an earlier failure.
    for (uint16_t a = 0; a < areas.count; ++a)
      all = kxLayerAreaListAdd(target, &areas.areas[a]) && all;
  }
  return all;
}
