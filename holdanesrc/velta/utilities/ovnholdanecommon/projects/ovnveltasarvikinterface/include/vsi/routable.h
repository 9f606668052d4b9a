// Routable positions: a point on a road, an address on one side of a road,
// or a road junction, resolved onto the road network as a route spot (the
// segment, the spot along it, the side and the position) or as the nearest
// segment end node. Runs in the caller's thread with the caller's session.
#pragma once

#include <cstdint>

#include "vsi/resolver.h"

struct ovnRoutablePosition_t {
  kxPosition_t m_Position;
  uint8_t m_nType;      // 0 on a road, 1 on a given side of a road, 2 a node
  uint8_t m_nSideCode;  // type 1: the absolute side code 1 or 2; else 0
};

#define OVN_ROUTABLE_ON_ROAD 0
#define OVN_ROUTABLE_ON_SIDE 1
#define OVN_ROUTABLE_NODE 2

int32_t ovnMakeRoutablePosition(ovnRoutablePosition_t* out, const kxPosition_t& position,
                                uint8_t type, uint8_t sideCode);
// Street and house-number texts may be null; the street text loses its full
// stops in place.
int32_t ovnBuildLocusFromRoutablePosition(const ovnRoutablePosition_t& rp, ovnRouteSpot_t* spot,
                                          uint16_t maxDistance, char* street, const char* house,
                                          int32_t filter, const kxCDbSession* db);
int32_t ovnResolveRoutablePosition(const ovnRoutablePosition_t& rp, ovnRouteSpot_t* spot,
                                   uint16_t maxDistance, char* street, const char* house,
                                   int32_t filter, const kxCDbSession* db);
int32_t ovnBuildNodeFromRoutablePosition(const ovnRoutablePosition_t& rp, kxPosition_t* mapPoint,
                                         int32_t unused1, int32_t unused2, int32_t filter,
                                         const kxCDbSession* db);
int32_t ovnResolveRoutableNode(const ovnRoutablePosition_t& rp, kxPosition_t* mapPoint,
                               int32_t unused1, int32_t unused2, int32_t filter,
                               const kxCDbSession* db);
// Street name 2 points, house number 1; the best wins (3 ends the scoring),
// else the nearest candidate.
int32_t ovnChooseLocusSegment(const ovnSegmentInfo_t* candidates, const ovnRoutablePosition_t& rp,
                              uint16_t count, ovnLocus_t* locus, char* street, const char* house,
                              const kxCDbSession* db);
int32_t ovnBuildLocusOnSegment(const ovnSegmentInfo_t* candidates, uint16_t index,
                               const ovnRoutablePosition_t& rp, ovnLocus_t* locus,
                               const kxCDbSession* db);
int32_t ovnBuildLocusOnNearestSegment(const ovnSegmentInfo_t* candidates, uint16_t count,
                                      const kxPosition_t& position, ovnLocus_t* locus,
                                      const kxCDbSession* db);
int32_t ovnSegmentNameInText(const kxSegID_t& seg, char* street, const kxCDbSession* db);
int32_t ovnSegmentHasHouseNumber(const kxSegID_t& seg, const char* house, const kxCDbSession* db);
