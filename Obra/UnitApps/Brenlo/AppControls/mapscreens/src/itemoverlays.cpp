// The waypoint and geocache overlays; see itemoverlays.h.
#include "mapscreens/itemoverlays.h"

#include <algorithm>

#include "ce/codepage.h"
#include "items/namecache.h"
#include "mapscreens/routeoverlays.h"

namespace {

// The box asked for is widened by a quarter of its size each side, so a
// symbol whose point lies just outside the view still shows its part; a
// lookup's small box stays small.
constexpr double kMargin = 0.25;

MapItemEntry EntryOf(const CItemBase& item, int32_t image) {
  MapItemEntry e;
  e.bitmap = OverlayBitmap(image);
  e.position = {OverlayDegrees(item.longitude), OverlayDegrees(item.latitude)};
  return e;
}

}  // namespace

// Starts a walk over the box; NextShown and NextItem then step through it. The entries are built
// on the first query and kept while m_built stays set. The result tells whether there are entries,
// not whether one lies in the box. For example, north 10 and south 6 give a margin of 1, so
// latitudes from 5 up to but not including 11 are shown.
bool ItemsOverlay::Query(const double bounds[4], int32_t, const double*) {
  // North, west, south, east, widened by the margin.
  const double mx = (bounds[3] - bounds[1]) * kMargin, my = (bounds[0] - bounds[2]) * kMargin;
  m_view[0] = bounds[0] + my, m_view[1] = bounds[1] - mx;
  m_view[2] = bounds[2] - my, m_view[3] = bounds[3] + mx;
  m_labelled = Labelled();
  if (!m_built) {
    m_built = true;
    m_entries.clear();
    Build(m_entries);
    m_byLongitude.resize(m_entries.size());
    // The order is a list of indices and the entries themselves stay put, because callers identify
    // an item by its index in m_entries.
    for (size_t i = 0; i < m_entries.size(); ++i) m_byLongitude[i] = static_cast<int32_t>(i);
    std::stable_sort(m_byLongitude.begin(), m_byLongitude.end(), [&](int32_t a, int32_t b) {
      return m_entries[static_cast<size_t>(a)].position.lon <
             m_entries[static_cast<size_t>(b)].position.lon;
    });
  }
  m_next = -1;
  // A narrow box (a lookup at a point) takes its few entries from the
  // longitude order, in their own order; a view walks them all.
  auto lonOf = [&](int32_t i) { return m_entries[static_cast<size_t>(i)].position.lon; };
  const auto from = std::lower_bound(m_byLongitude.begin(), m_byLongitude.end(), m_view[1],
                                     [&](int32_t i, double lon) { return lonOf(i) < lon; });
  // Both searches use "less than", which gives west <= longitude < east, the same half-open range
  // NextShown tests.
  const auto to = std::lower_bound(from, m_byLongitude.end(), m_view[3],
                                   [&](int32_t i, double lon) { return lonOf(i) < lon; });
  // Fewer than a quarter of the entries must lie in the longitude band: of 1000 entries, 249 make
  // it narrow and 250 do not.
  m_narrow = static_cast<size_t>(to - from) * 4 < m_entries.size();
  m_hits.clear();
  if (m_narrow) {
    for (auto it = from; it != to; ++it) {
      const double lat = m_entries[static_cast<size_t>(*it)].position.lat;
      if (lat >= m_view[2] && lat < m_view[0]) m_hits.push_back(*it);
    }
    // Back to index order, so that items overlap in the same order as in a full walk.
    std::sort(m_hits.begin(), m_hits.end());
  }
  return !m_entries.empty();
}

// Advances m_next, which Query sets to -1, to the next entry in the widened box. In a narrow walk
// m_next counts hits, otherwise entries; the index handed out refers to m_entries in both cases.
// It is left untouched on false.
bool ItemsOverlay::NextShown(int32_t* index) {
  const double north = m_view[0], west = m_view[1], south = m_view[2], east = m_view[3];
  const int32_t count = static_cast<int32_t>(m_narrow ? m_hits.size() : m_entries.size());
  while (++m_next < count) {
    const int32_t i = m_narrow ? m_hits[static_cast<size_t>(m_next)] : m_next;
    const kxOverlayPoint_t& p = m_entries[static_cast<size_t>(i)].position;
    if (p.lon < west || p.lon >= east || p.lat < south || p.lat >= north) continue;
    *index = i;
    return true;
  }
  return false;
}

bool ItemsOverlay::NextItem(kxOverlayItem_t* item) {
  int32_t index = 0;
  if (!NextShown(&index)) return false;
  const MapItemEntry& e = m_entries[static_cast<size_t>(index)];
  item->position = e.position;
  item->icons[0] = kxOverlayIcon_t{0, e.bitmap};
  if (m_labelled)
    item->name.assign(e.label);
  else
    item->name.clear();
  // Lets the caller get from the drawn item back to its entry.
  item->extra = index;
  return true;
}

void WaypointsOverlay::Build(std::vector<MapItemEntry>& out) {
  // The image number is 472 plus the item's symbol, so symbol 3 asks for image 475.
  for (CItem* item : CWaypointNameCache::Instance().FindByPrefix(nullptr)) {
    MapItemEntry e = EntryOf(*item, 472 + item->symbol);
    e.name = item->key;
    e.label = ce::to_ansi(item->key.c_str());
    out.push_back(std::move(e));
  }
}

void GeocachesOverlay::Build(std::vector<MapItemEntry>& out) {
  for (CGeocacheItem* item : CGeocacheNameCache::Instance().FindByPrefix(nullptr)) {
    MapItemEntry e = EntryOf(*item, 808 + item->symbol);
    // Only the name is set, not the label, which is the text the overlay would draw beside the
    // symbol.
    e.name = item->key;
    out.push_back(std::move(e));
  }
}

std::vector<MapItem> CollectMapItems(const std::vector<MapItem>& geocaches,
                                     const std::vector<MapItem>& waypoints,
                                     const std::vector<MapItem>& objects) {
  std::vector<MapItem> out;
  for (const auto* group : {&geocaches, &waypoints, &objects})
    for (const MapItem& m : *group) {
      // Tested before each addition, so the list never exceeds the limit. The groups fill it in
      // order: geocaches first, then waypoints, and objects get what room is left.
      if (out.size() == kMapItemsAtMost) return out;
      out.push_back(m);
    }
  return out;
}
