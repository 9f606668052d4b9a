// The segment resolver: the road segment nearest to a position and the
// point on it, found by a small circle first and then by ever larger square
// rings (each ring searches only the area it adds) up to a maximum radius.
// Positions are longitude, latitude in 1e-5 degree. No state besides the
// settings; runs in the caller's thread with the caller's session.
#pragma once

#include <cstdint>

#include "ovnguidancerecords.h"
#include "vsi/areasearch.h"

struct ovnSegResolverSettings_t {
  int32_t m_nAccessMask;       // a segment qualifies when its access mask shares a bit
  int32_t m_nMaxRadius;        // metres; the rings stop here
  int32_t m_nOffRoadDistance;  // metres; farther from the road counts as off road
  uint16_t m_nInitialRadius;   // metres; the circle searched first
  uint16_t m_nRadiusStep;      // metres added to the half-size per ring
  int32_t m_nKeepSide;         // 0 forces side 2 on every result
  uint8_t m_bRequireName;      // unnamed segments do not qualify
  uint8_t m_bSkipFastRoads;    // controlled-access roads and ramps do not qualify
};

#define OVN_RESOLVER_NOT_FOUND 106

// Writes the defaults (1, 400000, 100, 20, 250, 1, 0, 0); -1 for null.
int32_t InitResolverSettings(ovnSegResolverSettings_t* settings);

class ovnCSegmentResolver {
 public:
  // The defaults when no settings are given.
  explicit ovnCSegmentResolver(const ovnSegResolverSettings_t* settings = nullptr);

  // 0 found, 106 nothing within the maximum radius, -1 error; the distance
  // is the largest 32-bit value when nothing was found. The level goes to
  // the area searches as their filter.
  int32_t GetLocusFromPosition(const kxPosition_t& position, ovnLocus_t* locus, uint32_t* distance,
                               int32_t level, const kxCDbSession* db) const;
  // Zeroes the spot; off road (the position itself, flag 1) beyond the
  // off-road distance, else the point on the road (flag 0).
  int32_t GetPostFromPosition(const kxPosition_t& position, ovnRouteSpot_t* spot, int32_t level,
                              const kxCDbSession* db) const;
  // The nearest qualifying segment of the array; a later one wins a tie.
  int32_t ProjectOntoClosestSeg(const kxPosition_t& position, const ovnSegmentInfo_t* segments,
                                uint16_t count, ovnLocus_t* locus, uint32_t* distance,
                                const kxCDbSession* db) const;
  int32_t ValidateSegment(const ovnSegmentInfo_t& info, uint8_t* qualifies,
                          const kxCDbSession* db) const;
  const ovnSegResolverSettings_t& GetSettings() const { return m_Settings; }

 private:
  ovnSegResolverSettings_t m_Settings;
};
