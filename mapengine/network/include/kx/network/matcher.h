// The segment matcher: which road segments, in order, run along the points
// of a line of the map (a route or a drawn line on a type-13 layer), and
// the metric helpers of map distances in metres. One thread's.
#pragma once

#include <cstdint>

#include "kx/network/segservice.h"

class kxCSegmentMatcher {
 public:
  kxCSegmentMatcher(kxIRoadData* data, kxCDbSegmentService* segments)
      : m_pData(data), m_pSegments(segments) {}

  // The road lines of `roadLevel` that share the line's points, cut into
  // their segments, turned to the line's direction and added in order. True
  // when the whole line was matched (a line of one point matches nothing
  // and is true); false when a stretch has no road or the list refuses one.
  bool Match(const kxLineKey& line, uint16_t roadLevel, kxISegIDList* out);

 private:
  kxIRoadData* m_pData;
  kxCDbSegmentService* m_pSegments;
};

// (metres / 111177.473352039) squared: a distance as squared degrees.
double kxMetresToSquaredDegrees(uint32_t metres);
// East-west ground distance of two map points in whole metres, from the
// cosine of A's latitude rounded to a whole degree.
int32_t kxMapDistanceXMetres(const kxUnitTransform_t& t, kxIntPoint_t a, kxIntPoint_t b);
// North-south ground distance of two map Y values in whole metres.
int32_t kxMapDistanceYMetres(const kxUnitTransform_t& t, int32_t ya, int32_t yb);
// Metres as map Y units (scale Y x 111120 m per unit), truncated.
int32_t kxMetresToMapUnitsY(const kxUnitTransform_t& t, uint32_t metres);
