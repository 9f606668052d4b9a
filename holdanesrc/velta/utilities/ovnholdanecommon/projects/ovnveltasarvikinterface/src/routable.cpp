// Routable positions; see vsi/routable.h.
#include "vsi/routable.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// Turns a routable position, meaning a position with a type and a side code, into a place on the
// map: a spot on a road segment, or a segment end point for the node type. Both resolvers search
// for segments in growing radii and stop at the first radius that finds one. For roads, several
// candidates are ranked by street and house text, with the nearest as the fallback, and an empty
// search goes to the segment resolver. The side is set after the segment, since it depends on the
// segment's direction.
constexpr const char* kTraceFile = "ovnveltasarvikinterface";

// Owns the array that a search allocates, so early returns in the resolvers free it. A further
// search overwrites the pointer, which is why the loops delete the array first.
struct Found {
  ovnSegmentInfo_t* array = nullptr;
  uint16_t count = 0;
  ~Found() { delete[] array; }
};

// Compacts in place: out never passes in, so no second buffer is needed. "St. Anne" becomes "St
// Anne".
void RemoveFullStops(char* text) {
  char* out = text;
  for (const char* in = text; *in != 0; ++in)
    if (*in != '.') *out++ = *in;
  *out = 0;
}

int32_t LeadingNumber(const char* text) {
  // The copy ends with a zero even if the text fills its field, which keeps strtoll inside the
  // buffer. "12a" gives 12, a text without a leading number gives 0, and values beyond 32 bits are
  // clamped.
  char buffer[KX_SEG_TEXT_SIZE];
  const size_t n = strnlen(text, KX_SEG_TEXT_SIZE - 1);
  std::memcpy(buffer, text, n);
  buffer[n] = 0;
  const long long v = std::strtoll(buffer, nullptr, 10);
  return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}
}  // namespace

int32_t ovnMakeRoutablePosition(ovnRoutablePosition_t* out, const kxPosition_t& position,
                                uint8_t type, uint8_t sideCode) {
  out->m_Position = position;
  out->m_nType = type;
  // Types other than on-side store 0, so a leftover side code is not carried along.
  out->m_nSideCode = type == OVN_ROUTABLE_ON_SIDE ? sideCode : 0;
  // The check comes after the writes, so out holds the bad type when -1 is returned; callers must
  // look at the result.
  if (type > OVN_ROUTABLE_NODE) {
    OVN_MAPDB_TRACE("Invalid Routable Position Type");
    return -1;
  }
  return 0;
}

int32_t ovnBuildLocusFromRoutablePosition(const ovnRoutablePosition_t& rp, ovnRouteSpot_t* spot,
                                          uint16_t maxDistance, char* street, const char* house,
                                          int32_t filter, const kxCDbSession* db) {
  // Node is the highest valid type, so this turns away nodes as well as unknown values. Nodes go
  // through ovnBuildNodeFromRoutablePosition.
  if (rp.m_nType >= OVN_ROUTABLE_NODE) {
    OVN_MAPDB_TRACE("Invalid Pos Type");
    return -1;
  }
  if (ovnResolveRoutablePosition(rp, spot, maxDistance, street, house, filter, db) != 0) {
    OVN_MAPDB_TRACE("Failed to build Locus from Routable Position");
    return -1;
  }
  return 0;
}

int32_t ovnResolveRoutablePosition(const ovnRoutablePosition_t& rp, ovnRouteSpot_t* spot,
                                   uint16_t maxDistance, char* street, const char* house,
                                   int32_t filter, const kxCDbSession* db) {
  if (spot == nullptr) {
    OVN_MAPDB_TRACE("Invalid Db post");
    return -1;
  }
  Found f;
  // The radius grows by 1 up to 49 and the loop ends at the first hit. If radius 3 finds nothing
  // and radius 4 finds two segments, those two are the candidates.
  for (uint32_t r = 1; r <= 49 && f.count == 0; ++r) {
    delete[] f.array;
    f.array = nullptr;
    if (ovnGetSegmentsWithinDist(db, &f.array, &f.count, rp.m_Position, r, filter, 0) != 0) {
      OVN_MAPDB_TRACE("SegSearch Failed");
      return -1;
    }
  }
  // Nothing was found up to 49, so the resolver searches more widely and fills the spot itself.
  // The early return keeps the assignments at the end of the method from replacing its position
  // and off-road value.
  if (f.count == 0) {
    ovnSegResolverSettings_t settings;
    InitResolverSettings(&settings);
    settings.m_nMaxRadius = 804500;
    settings.m_nOffRoadDistance = maxDistance;
    const ovnCSegmentResolver resolver(&settings);
    if (resolver.GetPostFromPosition(rp.m_Position, spot, filter, db) != 0) {
      OVN_MAPDB_TRACE("Failed to get Post from position");
      return -1;
    }
    if (rp.m_nType != OVN_ROUTABLE_ON_ROAD) ovnSetLocusSide(rp.m_nSideCode, &spot->m_Locus, db);
    return 0;
  }
  if (f.array == nullptr) {
    OVN_MAPDB_TRACE("Invalid state");
    return 0;
  }
  if (f.count > 1) {
    if (ovnChooseLocusSegment(f.array, rp, f.count, &spot->m_Locus, street, house, db) != 0) {
      OVN_MAPDB_TRACE("failed to resolve segment from routable position");
      return -1;
    }
  } else {
    // A lone candidate is taken without looking at street or house. The segment must be stored
    // before ovnSetLocusSide, which works from the segment in the locus.
    spot->m_Locus.m_Segment = f.array[0].m_SegID;
    ovnSetLocusSide(rp.m_nSideCode, &spot->m_Locus, db);
    if (ovnDbGetSpotFromSegIDAndPosition(db, f.array[0], rp.m_Position, &spot->m_Locus.m_nSpot,
                                         nullptr) != 0) {
      OVN_MAPDB_TRACE("ovnDbGetSpotFromSegIDAndPosition() Failed");
      return -1;
    }
  }
  // The locus keeps the requested position, not its projection onto the segment; the projection
  // survives as m_nSpot.
  spot->m_Locus.m_Position = rp.m_Position;
  spot->m_Position = rp.m_Position;
  spot->m_nOffRoad = 0;
  return 0;
}

int32_t ovnChooseLocusSegment(const ovnSegmentInfo_t* candidates, const ovnRoutablePosition_t& rp,
                              uint16_t count, ovnLocus_t* locus, char* street, const char* house,
                              const kxCDbSession* db) {
  int32_t best = -1, bestScore = 0;
  for (uint16_t i = 0; i < count; ++i) {
    int32_t score = 0;
    // A street match weighs 2 and a house match 1, so street alone beats house alone. With scores
    // 1, 2 and 2 the second candidate wins, because a tie does not replace the earlier one. 3 is
    // the maximum and ends the loop.
    if (street != nullptr && ovnSegmentNameInText(candidates[i].m_SegID, street, db)) score += 2;
    if (house != nullptr && ovnSegmentHasHouseNumber(candidates[i].m_SegID, house, db)) ++score;
    if (score > bestScore) {
      bestScore = score;
      best = i;
    }
    if (score == 3) break;
  }
  // best is still -1 when no text matched or none was given; then distance decides.
  const int32_t rc =
      best >= 0 ? ovnBuildLocusOnSegment(candidates, static_cast<uint16_t>(best), rp, locus, db)
                : ovnBuildLocusOnNearestSegment(candidates, count, rp.m_Position, locus, db);
  if (rc != 0) {
    OVN_MAPDB_TRACE("Build Locus Failed");
    return -1;
  }
  return 0;
}

int32_t ovnBuildLocusOnSegment(const ovnSegmentInfo_t* candidates, uint16_t index,
                               const ovnRoutablePosition_t& rp, ovnLocus_t* locus,
                               const kxCDbSession* db) {
  // The spot goes into a local first, so a failed projection leaves the locus untouched.
  uint8_t spot = 0;
  if (ovnDbGetSpotFromSegIDAndPosition(db, candidates[index], rp.m_Position, &spot, nullptr) != 0) {
    OVN_MAPDB_TRACE("Projection Failed");
    return -1;
  }
  locus->m_nSpot = spot;
  locus->m_Segment = candidates[index].m_SegID;
  ovnSetLocusSide(rp.m_nSideCode, locus, db);
  return 0;
}

int32_t ovnBuildLocusOnNearestSegment(const ovnSegmentInfo_t* candidates, uint16_t count,
                                      const kxPosition_t& position, ovnLocus_t* locus,
                                      const kxCDbSession* db) {
  // Equal distances keep the earlier candidate. One failed projection ends the whole choice, and
  // the locus may by then hold an earlier candidate.
  uint32_t best = UINT32_MAX;
  for (uint16_t i = 0; i < count; ++i) {
    uint8_t spot = 0;
    uint32_t distance = 0;
    if (ovnDbGetSpotFromSegIDAndPosition(db, candidates[i], position, &spot, &distance) != 0) {
      OVN_MAPDB_TRACE("Projection Failed");
      return -1;
    }
    if (distance < best) {
      best = distance;
      locus->m_Segment = candidates[i].m_SegID;
      locus->m_nSide = 2;
      locus->m_nSpot = spot;
    }
  }
  return 0;
}

int32_t ovnSegmentNameInText(const kxSegID_t& seg, char* street, const kxCDbSession* db) {
  char name[40];
  if (street == nullptr || ovnDbGetSegmentName(seg, name, sizeof name, db) != 0) return 0;
  // This edits the caller's street text, so its full stops stay removed for later candidates. The
  // search is case-sensitive.
  RemoveFullStops(street);
  RemoveFullStops(name);
  return std::strstr(street, name) != nullptr ? 1 : 0;
}

int32_t ovnSegmentHasHouseNumber(const kxSegID_t& seg, const char* house, const kxCDbSession* db) {
  if (house == nullptr) return 0;
  ovnAddressRange_t left, right;
  // An unreadable address counts as no match, so the candidate can still score by its street.
  if (ovnDbGetAddressRangeInfo(seg, &left, &right, db) != 0) {
    OVN_MAPDB_TRACE("Failed to get AddressInfo");
    return 0;
  }
  const int32_t n = LeadingNumber(house);
  const bool inRange =
      (n >= left.m_nLow && n <= left.m_nHigh) || (n >= right.m_nLow && n <= right.m_nHigh);
  return inRange && (n & 1) == (left.m_nLow & 1) ? 1 : 0;
}

int32_t ovnBuildNodeFromRoutablePosition(const ovnRoutablePosition_t& rp, kxPosition_t* mapPoint,
                                         int32_t unused1, int32_t unused2, int32_t filter,
                                         const kxCDbSession* db) {
  if (rp.m_nType != OVN_ROUTABLE_NODE) {
    OVN_MAPDB_TRACE("Invalid Pos Type");
    return 0;
  }
  if (ovnResolveRoutableNode(rp, mapPoint, unused1, unused2, filter, db) != 0) {
    OVN_MAPDB_TRACE("Failed to build NodeID from Routable Position");
    return -1;
  }
  return 0;
}

int32_t ovnResolveRoutableNode(const ovnRoutablePosition_t& rp, kxPosition_t* mapPoint, int32_t,
                               int32_t, int32_t filter, const kxCDbSession* db) {
  Found f;
  // Same growing search as for roads, but only up to 9 and with no resolver to fall back on.
  for (uint32_t r = 1; r <= 9 && f.count == 0; ++r) {
    delete[] f.array;
    f.array = nullptr;
    if (ovnGetSegmentsWithinDist(db, &f.array, &f.count, rp.m_Position, r, filter, 0) != 0) {
      OVN_MAPDB_TRACE("Couldn't resolve RoutablePos (node)");
      return -1;
    }
  }
  if (f.count == 0) {
    OVN_MAPDB_TRACE("Failed to match routable position to node");
    return -1;
  }
  int32_t best = INT32_MAX;
  for (uint16_t i = 0; i < f.count && best != 0; ++i) {
    const ovnSegEndPoints_t& ep = f.array[i].EndPoints();
    for (const kxPosition_t& node : {ep.m_StartPoint, ep.m_EndPoint}) {
      kxPosition_t p(0, 0);
      // End points are in map units and the routable position is not, so each is converted before
      // measuring. The caller still receives the unconverted end point.
      ovnGetNodePosition(node, &p, db);
      const int32_t d = ovnDistanceBetween(p, rp.m_Position, db);
      if (d < best) {
        best = d;
        *mapPoint = node;
      }
      // An exact hit cannot be beaten: this leaves the inner loop, and best != 0 ends the outer
      // one.
      if (d == 0) break;
    }
  }
  return 0;
}
