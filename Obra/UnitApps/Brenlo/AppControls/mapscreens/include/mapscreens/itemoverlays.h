// The user's waypoints (symbol and, when asked, name) and geocaches (type
// symbol) as map-view overlay sources, built once from the name caches at
// their first query; and the merge of what lies at a map point (geocaches,
// then waypoints, then map objects, at most 100). UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kx/mapview/overlay.h"

struct MapItemEntry {
  const kxBitmap_t* bitmap = nullptr;
  kxOverlayPoint_t position{0, 0};
  std::u16string name;
  std::string label;  // the name through the code page (waypoints), each entry its own
};

class ItemsOverlay : public kxIOverlaySource {
 public:
  bool Query(const double bounds[4], int32_t zoomClass, const double home[2]) override;
  bool NextItem(kxOverlayItem_t* item) override;
  void End() override {}
  const std::vector<MapItemEntry>& Entries() const { return m_entries; }
  // The next entry NextItem would give, by its index; whether the last
  // query gives names.
  bool NextShown(int32_t* index);
  bool NamesShown() const { return m_labelled; }

 protected:
  ItemsOverlay() : kxIOverlaySource(kOverlayPointItems) {}
  virtual void Build(std::vector<MapItemEntry>& out) = 0;
  virtual bool Labelled() const { return false; }

 private:
  std::vector<MapItemEntry> m_entries;
  double m_view[4] = {};  // north, west, south, east, the margin added
  bool m_built = false;
  bool m_labelled = false;
  std::vector<int32_t> m_byLongitude;  // entry indices by longitude
  bool m_narrow = false;               // the query's entries are m_hits
  std::vector<int32_t> m_hits;
  int32_t m_next = -1;
};

// From the waypoint name cache in key order; symbol image 472 + symbol.
class WaypointsOverlay final : public ItemsOverlay {
 public:
  explicit WaypointsOverlay(bool showNames) : m_showNames(showNames) {}

 private:
  void Build(std::vector<MapItemEntry>& out) override;
  bool Labelled() const override { return m_showNames; }
  bool m_showNames;
};

// From the geocache name cache; type image 808 + type.
class GeocachesOverlay final : public ItemsOverlay {
 private:
  void Build(std::vector<MapItemEntry>& out) override;
};

// What lies at a point: kind 0 geocache, 1 waypoint, 2 map object.
struct MapItem {
  int32_t kind = 0;
  std::u16string name;
  kxOverlayPoint_t position{0, 0};
};
constexpr size_t kMapItemsAtMost = 100;
// Geocaches first, then waypoints, then map objects, at most 100 in all.
std::vector<MapItem> CollectMapItems(const std::vector<MapItem>& geocaches,
                                     const std::vector<MapItem>& waypoints,
                                     const std::vector<MapItem>& objects);
