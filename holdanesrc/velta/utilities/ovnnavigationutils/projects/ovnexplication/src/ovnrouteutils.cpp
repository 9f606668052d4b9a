/*
 * Small stateless helpers for describing a route: whole-degree headings, compass prefixes of
 * street names, the node two segments share, travel times, a coarse area test and the order of
 * junction branches. Turn angles go through the heading normalizer, and segment data and
 * road-class speeds come from the route list's functions and the map session. The branch sort
 * works in place on the caller's array.
 */
#include "explication/ovnrouteutils.h"

#include <cstring>

#include "explication/ovnroutelist.h"
#include "vsi/segments.h"

// Takes the shorter way round: 10 and 350 give 340, then 20. The inputs must lie within 360 of
// each other, or the result goes negative.
int16_t ovnHeadingDifference(int16_t a, int16_t b) {
  int32_t d = a - b;
  if (d < 0) d = -d;
  if (d > 180) d = 360 - d;
  return static_cast<int16_t>(d);
}

void ovnNormalizeHeading(int16_t* heading, int32_t flag) {
  if (heading == nullptr) return;
  int32_t h = *heading;
  // Flag 0 asks for the opposite heading: 300 becomes 480, then 120.
  if (flag == 0) h += 180;
  while (h < 0) h += 360;
  while (h > 359) h -= 360;
  *heading = static_cast<int16_t>(h);
}

int16_t ovnTurnAngle(int16_t a, int16_t b) {
  int16_t d = static_cast<int16_t>(b - a);
  ovnNormalizeHeading(&d, 1);
  return d;
}

const char* ovnSkipCompassPrefix(const char* name) {
  if (name == nullptr) return nullptr;
  while (*name == ' ') ++name;
  size_t skip = 0;
  // The space is part of each prefix, so "North St" keeps its first word.
  for (const char* p : {"N ", "S ", "E ", "W "}) {
    if (std::strncmp(name, p, 2) == 0) skip = 2;
  }
  if (skip == 0) {
    for (const char* p : {"NE ", "NW ", "SE ", "SW "}) {
      if (std::strncmp(name, p, 3) == 0) skip = 3;
    }
  }
  if (skip == 0) return name;
  name += skip;
  while (*name == ' ') ++name;
  return name;
}

int32_t ovnGetCommonNode(const kxSegID_t& a, const kxSegID_t& b, kxPosition_t* node,
                         const kxCDbSession* db) {
  ovnSegmentInfo_t ia, ib;
  if (node == nullptr || ovnGetSegmentInfo(a, &ia, db) != 0 || ovnGetSegmentInfo(b, &ib, db) != 0)
    return -1;
  // Should both ends be shared, the start of a wins.
  for (const kxPosition_t& p : {ia.m_Attr.m_StartPos, ia.m_Attr.m_EndPos}) {
    if (p == ib.m_Attr.m_StartPos || p == ib.m_Attr.m_EndPos) {
      *node = p;
      return 0;
    }
  }
  return -1;
}

int32_t ovnGetSegmentTravelTime(const kxSegID_t& seg, uint32_t* length, uint32_t* time,
                                const kxCDbSession* db, int32_t walking) {
  const uint32_t metres = GetSegLength(seg, db);
  // Class 9 has speed 1, so a walker's seconds equal the metres.
  uint32_t roadClass = 9;
  if (walking == 0) {
    ovnSegmentInfo_t info;
    roadClass = ovnGetSegmentInfo(seg, &info, db) == 0 ? info.m_SegID.RoadClass() : 255;
  }
  if (length != nullptr) *length = metres;
  // Whole seconds, rounded down: 100 m at 11 m/s gives 9.
  if (time != nullptr) *time = metres / ovnRoadClassSpeed(roadClass);
  return 0;
}

int32_t ovnIsInUkArea(int32_t longitude, int32_t latitude) {
  if (longitude < -1157220) return 0;
  // The southern bound drops in steps towards the west: latitude 4950000 passes at longitude
  // -250000 but not at 0.
  return (longitude <= 248580 && latitude > 5107157) ||
                 (longitude <= 115386 && latitude > 4995485) ||
                 (longitude < -200142 && latitude > 4914264)
             ? 1
             : 0;
}

void ovnSortJunctionBranches(ovnManeuverSegment_t* segments, uint32_t count) {
  const uint32_t n = count & 0xFFu;
  if (segments == nullptr || n == 0) return;
  // A full exchange: swapping by assignment would copy a name over a record
  // that has none and leave two records with one name.
  auto swap = [&](uint32_t i, uint32_t j) { segments[i].Swap(segments[j]); };
  // With no branch at 180, the first one given stays in front and becomes the reference.
  for (uint32_t i = 1; i < n; ++i) {
    if (segments[i].GetAngle() == 180) {
      swap(0, i);
      break;
    }
  }
  const int32_t a = segments[0].GetAngle();
  // Angles up to and including the reference gain a full turn. From 180, the angles 270, 10 and 90
  // become 270, 370 and 450, which is their final order.
  auto key = [a](const ovnManeuverSegment_t& s) {
    const int32_t x = s.GetAngle();
    return x > a ? x : x + 360;
  };
  for (uint32_t i = 1; i < n; ++i) {
    for (uint32_t j = i + 1; j < n; ++j) {
      if (key(segments[j]) < key(segments[i])) swap(i, j);
    }
  }
}
