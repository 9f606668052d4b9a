// Base of the items the map screens lay over the map (the user's points
// and lines, kept per view) and the map view draws. It carries only the
// item's kind, which says how the item lays itself out: 0 from lists of
// points, 2 as single points.
#pragma once

#include <cstdint>

#include "kx/mapview/renderer.h"

class CMapOverlayItem : public kxIOverlayObject {
 public:
  enum : int32_t { kKindPointLists = 0, kKindSinglePoints = 2 };

  explicit CMapOverlayItem(int32_t kind) : m_kind(kind) {}
  ~CMapOverlayItem() override;
  CMapOverlayItem(const CMapOverlayItem&) = delete;
  CMapOverlayItem& operator=(const CMapOverlayItem&) = delete;

  // Every item's own: Draw (the map view's call) and Forget, after which
  // the next Draw lays the item out anew.
  void Draw(kxCMapRenderer& renderer) override = 0;
  virtual void Forget() = 0;

  int32_t GetKind() const { return m_kind; }

 private:
  const int32_t m_kind;
};
