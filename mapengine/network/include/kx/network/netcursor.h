// The route planner's network cursor over the road network records of the
// loaded maps: it finds the record of a segment at another routing level
// and hands out that record's segment, so that the level expander can walk
// a road between the levels.
#pragma once

#include <vector>

#include "kx/network/roaddata.h"
#include "kx/routing/levels.h"

class kxCNetworkCursor : public kxINetworkCursor {
 public:
  explicit kxCNetworkCursor(kxIRoadData* data) : m_pData(data) {}

  // Mode 0: the record of the level that starts at the segment's start and
  // runs its way along the same line; 1: the record of the level that ends
  // where the segment ends, on the same line; 2: the level-0 record of the
  // segment's own piece.
  bool LocateAtLevel(const kxSegID_t& segment, int32_t mode, int32_t level) override;
  bool TakeSegment(int32_t level, bool forward, kxSegID_t* out) override;
  // The records of the key's line at the position; the one that continues
  // the walk is chosen by TakeSegment's direction.
  bool LocateNext(const kxPosition_t& end, uint16_t map, int32_t level,
                  const kxSegKey& key) override;

 private:
  kxIRoadData* m_pData;
  const kxNetRecord* m_pCurrent = nullptr;
  std::vector<const kxNetRecord*> m_next;  // after LocateNext
  uint16_t m_nNextNode = 0;
  std::vector<const kxNetRecord*> m_at;
};
