// Base of the items the map screens lay over the map (the user's points
// and lines). It carries only the item's kind, which the map view reads to
// choose its layout path: 0 an item drawn from lists of points, 2 an item
// drawn as single points. The two operations are the derived items'.
#pragma once

#include <cstdint>

class CMapOverlayItem {
 public:
  enum : int32_t { kKindPointLists = 0, kKindSinglePoints = 2 };

  explicit CMapOverlayItem(int32_t kind) : m_kind(kind) {}
  virtual ~CMapOverlayItem();
  // Supplied by every derived item; their meaning is fixed by the map
  // screens and the map view.
  virtual void Layout() = 0;
  virtual void Draw() = 0;

  int32_t GetKind() const { return m_kind; }

 private:
  const int32_t m_kind;
};
