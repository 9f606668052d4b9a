// Region list of a layer registry (see regionlist.h).
#include "kx/maps/regionlist.h"

#include <algorithm>
#include <new>

#include "kx/view/map_axes.h"

// The map descriptions are copied into m_maps and the set gets pointers to those copies, so the
// caller's array need not outlive the call. Returns null when memory runs out or the set cannot be
// initialised.
kxCRegionList* kxCRegionList::Create(uint16_t size, const kxLayerAreaMap* maps) {
  auto* l = new (std::nothrow) kxCRegionList();
  if (!l) return nullptr;
  std::vector<const kxLayerAreaMap*> pointers;
  if (maps) {
    l->m_maps.assign(maps, maps + size);
    // Pointers are taken once m_maps is complete: growing the vector later would move its elements
    // and leave them dangling.
    for (const auto& m : l->m_maps) pointers.push_back(&m);
  }
  l->m_set = new (std::nothrow) kxLayerAreaSet();
  if (!l->m_set || !kxLayerAreaSetInit(l->m_set, size, maps ? pointers.data() : nullptr)) {
    Destroy(l);
    return nullptr;
  }
  return l;
}

kxCRegionList* kxCRegionList::Clone(const kxCRegionList* list) {
  if (!list) return nullptr;
  auto* l = new (std::nothrow) kxCRegionList();
  if (!l) return nullptr;
  l->m_set = kxLayerAreaSetCopy(list->m_set);
  if (!l->m_set) {
    // There is no set to free at this point, so a plain delete is enough.
    delete l;
    return nullptr;
  }
  return l;
}

void kxCRegionList::Destroy(kxCRegionList* list) {
  if (!list) return;
  list->Free();
  delete list;
}

void kxCRegionList::Free() {
  if (!m_set) return;
  // Read before the free, because a copied set no longer exists afterwards.
  const bool copy = m_set->copy;
  kxLayerAreaSetFree(m_set);  // frees a copy itself
  if (!copy) delete m_set;
  m_set = nullptr;
}

kxLayerAreaList* kxCRegionList::List(uint16_t map) {
  return m_set && map < m_set->count ? &m_set->lists[map] : nullptr;
}

bool kxCRegionList::Add(uint16_t map, const char* entry, bool levelForm) {
  kxLayerAreaList* l = List(map);
  if (!l || !entry) return false;
  if (l->count >= l->capacity || l->shared) {
    // Reserving empties the list: keep its areas and add them back.
    std::vector<kxLayerArea> keep(l->areas, l->areas + l->count);
    // Leaves eight spare places: a full list of 8 areas is reserved for 16, gets its 8 back, and
    // the new one becomes the ninth. A shared list takes this path even when it has room.
    if (!kxLayerAreaListReserve(l, static_cast<uint16_t>(l->count + 8))) return false;
    for (const kxLayerArea& a : keep) kxLayerAreaListAdd(l, &a);
  }
  kxLayerArea area;
  return kxLayerAreaParse(&area, entry, levelForm, l->map ? l->map->mapNumber : map) &&
         kxLayerAreaListAdd(l, &area);
}

bool kxCRegionList::Empty() const {
  if (!m_set) return true;
  for (uint16_t i = 0; i < m_set->count; ++i)
    if (m_set->lists[i].count) return false;
  return true;
}

bool kxCRegionList::ApplyVisibility(uint8_t* visibility, uint16_t layerCount) {
  return kxLayerAreaSetApply(m_set, visibility, layerCount);
}

// Returns false with the outputs untouched when there are no areas. Each output pointer may be
// null, and a negative chosen area is reported as not found.
bool kxCRegionList::Select(const kxDblBox_t& view, double scale, bool* found, bool* changed,
                           double* referenceScale, int32_t* selected) {
  if (Empty()) return false;
  // The areas keep view Y: the latitudes are turned the same way.
  const double y0 = kxViewYFromLatitude(view.ymax), y1 = kxViewYFromLatitude(view.ymin);
  // Turning latitudes into view Y can swap which end is larger, so min and max restore a
  // low-to-high range.
  const kxLayerAreaView v{view.xmin, view.xmax, std::min(y0, y1), std::max(y0, y1), scale};
  bool moved = false, limited = false, noFallback = false;
  double drawScale = scale;
  kxLayerAreaSetChoose(m_set, v, &moved, &limited, &drawScale, &noFallback);
  const int32_t area = m_set->chosenArea;
  if (found) *found = area >= 0;
  if (changed) *changed = moved;
  if (referenceScale) *referenceScale = drawScale;
  if (selected) *selected = area;
  return true;
}
