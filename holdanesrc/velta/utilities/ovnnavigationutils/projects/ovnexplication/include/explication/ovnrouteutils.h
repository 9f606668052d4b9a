// Helpers of route explication and guidance: heading arithmetic, compass
// prefixes of street names, the common node of two segments, a segment's
// travel time, a regional position test and the order of a junction's
// roads by angle.
#pragma once

#include <cstdint>

#include "explication/ovnmaneuver.h"
#include "kx/segid.h"

class kxCDbSession;

// |a - b| folded into 0..180.
int16_t ovnHeadingDifference(int16_t a, int16_t b);
// With flag 0 the heading is reversed first; then brought into 0..359.
void ovnNormalizeHeading(int16_t* heading, int32_t flag);
// b - a in 0..359.
int16_t ovnTurnAngle(int16_t a, int16_t b);
// The name after leading blanks and a compass prefix ("N ", "NE ", ...).
const char* ovnSkipCompassPrefix(const char* name);
// The node two segments share; -1 when they share none.
int32_t ovnGetCommonNode(const kxSegID_t& a, const kxSegID_t& b, kxPosition_t* node,
                         const kxCDbSession* db);
// Length in metres and time in seconds at the road class's speed (walking:
// 1 m/s).
int32_t ovnGetSegmentTravelTime(const kxSegID_t& seg, uint32_t* length, uint32_t* time,
                                const kxCDbSession* db, int32_t walking);
int32_t ovnIsInUkArea(int32_t longitude, int32_t latitude);
// Orders a junction's roads clockwise from the arriving one (angle 180).
void ovnSortJunctionBranches(ovnManeuverSegment_t* segments, uint32_t count);
