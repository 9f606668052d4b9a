// The map lists' headings: presentations grouped into background, detail,
// marine and POI maps, then image maps by provider, then image maps
// without one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mapscreens/mappresentation.h"

struct MapGroup {
  MapPresentationList entries;
  uint32_t flags = 0;  // bit 0: several maps of the group may be enabled together
  std::u16string title;
  int32_t category = 0;
};

constexpr uint32_t kMapGroupMultiSelect = 1;

// Copies share the groups.
class MapGroupList {
 public:
  MapGroupList() : m_groups(std::make_shared<std::vector<MapGroup>>()) {}
  uint32_t Count() const { return static_cast<uint32_t>(m_groups->size()); }
  // An empty group for an index out of range.
  MapGroup GroupAt(uint32_t index) const {
    return index < Count() ? (*m_groups)[index] : MapGroup{};
  }
  void Append(const MapGroup& group) { m_groups->push_back(group); }
  const std::vector<MapGroup>& Groups() const { return *m_groups; }
  std::vector<MapGroup>& Groups() { return *m_groups; }

 private:
  std::shared_ptr<std::vector<MapGroup>> m_groups;
};

// The heading of a category; "Unknown type" for a type without one.
std::u16string MapCategoryTitle(int32_t category);

// Sorts `list` in place (the caller shares it) and builds groups that share
// its presentations, selected flags carried over.
MapGroupList GroupMapsByCategory(MapPresentationList list);
