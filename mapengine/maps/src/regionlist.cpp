// Region list of a layer registry (see regionlist.h).
#include "kx/maps/regionlist.h"

#include <cstddef>
#include <new>

kxCRegionList* kxCRegionList::Create(uint16_t size) {
  auto* l = new (std::nothrow) kxCRegionList();
  if (l) l->m_entries.reserve(size);
  return l;
}

kxCRegionList* kxCRegionList::Clone(const kxCRegionList* list) {
  if (!list) return nullptr;
  auto* l = new (std::nothrow) kxCRegionList(*list);
  if (l) l->m_copy = true;
  return l;
}

void kxCRegionList::Destroy(kxCRegionList* list) { delete list; }

void kxCRegionList::Free() {
  m_entries.clear();
  m_selectedEntry = m_selectedIndex = -1;
}

kxRegionEntry_t* kxCRegionList::Entry(uint16_t map, uint16_t firstLayer, uint16_t layerCount) {
  for (auto& e : m_entries)
    if (e.map == map) return &e;
  m_entries.push_back({map, firstLayer, layerCount, {}, -1});
  return &m_entries.back();
}

bool kxCRegionList::ApplyVisibility(uint8_t* visibility, uint16_t layerCount) const {
  bool ok = true;
  for (const auto& e : m_entries) {
    if (e.boxes.empty() || e.current >= 0) continue;
    if (!visibility || e.firstLayer + e.layerCount > layerCount) {
      ok = false;
      continue;
    }
    for (uint16_t i = 0; i < e.layerCount; ++i) visibility[e.firstLayer + i] = 0;
  }
  return ok;
}

bool kxCRegionList::Select(const kxDblBox_t& view, double, bool* found, bool* changed,
                           double* referenceScale, int32_t* selected) {
  if (m_entries.empty()) return false;
  const double cx = (view.xmin + view.xmax) / 2, cy = (view.ymin + view.ymax) / 2;
  int32_t entry = -1, index = -1, flat = -1, n = 0;
  double ref = 0;
  for (size_t i = 0; i < m_entries.size(); ++i) {
    auto& e = m_entries[i];
    e.current = -1;
    for (size_t j = 0; j < e.boxes.size(); ++j, ++n) {
      const kxDblBox_t& b = e.boxes[j].box;
      if (cx < b.xmin || cx > b.xmax || cy < b.ymin || cy > b.ymax) continue;
      if (e.current < 0) e.current = static_cast<int32_t>(j);
      if (entry < 0) {
        entry = static_cast<int32_t>(i);
        index = static_cast<int32_t>(j);
        flat = n;
        ref = e.boxes[j].referenceScale;
      }
    }
  }
  m_selectedEntry = entry;
  m_selectedIndex = index;
  if (found) *found = entry >= 0;
  if (referenceScale) *referenceScale = ref;
  const int32_t before = selected ? *selected : -1;
  if (changed) *changed = before != flat;
  if (selected) *selected = flat;
  return true;
}
