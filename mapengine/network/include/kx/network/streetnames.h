// The names that a levelled road map gives a segment: the line objects of
// the map's name layers that cover it, in the order the map lists its name
// layers, one name (at most 42 characters) at a time. One per handle,
// made on first use; one thread's.
#pragma once

#include <cstdint>
#include <vector>

#include "kx/network/segservice.h"

class kxCSegmentNames {
 public:
  static constexpr int32_t kNameLength = 42;

  kxCSegmentNames(kxCDbSegmentService* segments, kxIRoadData* data)
      : m_pSegments(segments), m_pData(data) {}

  // True when an enumeration starts: routing VERSION above 1.0, a map of
  // kind 1, and the segment's line found.
  bool Begin(const kxSegID_t& segment);
  // The next name into `buffer` (43 bytes) and its place key when asked;
  // 0 at the end (the enumeration ends) or when a name cannot be read.
  int32_t Next(char* buffer, int32_t* placeKey);
  void End();
  bool Running() const { return m_nPosition != -1; }

 private:
  bool StartLayer();

  kxCDbSegmentService* m_pSegments;
  kxIRoadData* m_pData;
  int16_t m_nPosition = -1;
  uint16_t m_nLayers = 0;
  kxNameRequest m_Request;
  std::vector<kxNameHit> m_hits;
  size_t m_nHit = 0;
};
