// Segments around a point, a segment's shape points, the successors of a
// directed segment, the spot of a position along a segment and back, loci
// and sides. Positions in 1e-5 degree; the twins named ...MapUnits work in
// map units (map matching's units).
//
// Search rectangles here are degrees with x the longitude and y the
// negated latitude (y grows southwards, as the route and view code use
// them); they are turned north positive once, where they reach the engine.
#pragma once

#include <cstdint>
#include <vector>

#include "ovnguidancerecords.h"
#include "vsi/segments.h"

// x min, x max, y min, y max in degrees; y is the negated latitude.
struct ovnSearchRect_t {
  double xMin, xMax, yMin, yMax;
};

// Shape points of one segment, in its direction; owns its array.
struct ovnShapePointList_t {
  int16_t m_nCursor = -1;
  kxPosition_t* m_pPoints = nullptr;
  uint16_t m_nCount = 0;

  ovnShapePointList_t() = default;
  ~ovnShapePointList_t() { Release(); }
  ovnShapePointList_t(const ovnShapePointList_t&) = delete;
  ovnShapePointList_t& operator=(const ovnShapePointList_t&) = delete;
  void Release() {
    delete[] m_pPoints;
    m_pPoints = nullptr;
  }
};

// Successor query: direction 1 asks at the segment's end point, any other
// value at its start point.
struct ovnSuccessorQuery_t {
  kxSegID_t m_SegID;
  int32_t m_nDirection;
};

// A successor and whether it is travelled from its start point (1) or the
// shared node is its end point (0).
template <int Units>
struct ovnSuccessorRecord {
  ovnSegmentRecord<Units> m_Info;
  int32_t m_nForward = 1;
};
typedef ovnSuccessorRecord<0> ovnSuccessorInfo_t;
typedef ovnSuccessorRecord<1> ovnSuccessorInfoMapUnits_t;
static_assert(sizeof(ovnSuccessorInfo_t) == 124);

// ovnLocus_t, a position on a segment (ovnguidancerecords.h): spot 0 at
// its start to 255 at its end; side 0 right, 1 left, 2 none, 3 unset; a
// position longitude of 0 means none.

float ovnMetersToDegrees(uint32_t metres);
float ovnMetersToLongitudeDegrees(uint32_t metres, double latitude);
// centre: x, y (negated latitude) in degrees. -1 for a null pointer.
int32_t ovnBuildSearchRect(const double* centre, uint32_t radius, ovnSearchRect_t* rect);
// Map-unit rectangle: x min, y min, x max, y max.
int32_t ovnBuildSearchRectMapUnits(const kxPosition_t* centre, uint32_t radius, int32_t* rect,
                                   const kxCDbSession* db);
int32_t ovnIsPointInRect(double x, double y, const ovnSearchRect_t& rect);

// Area searches: a new[] array of the found segments (null when none) that
// the caller frees with delete[]. Only segments whose information was read
// are kept; with `excludeApproximated` segments of maps that are not
// detailed routing maps are left out. 0, or -1 when the search failed.
int32_t ovnGetSegmentsWithinRect(const kxCDbSession* db, ovnSegmentInfo_t** segments,
                                 uint16_t* count, ovnSearchRect_t rect, int32_t filter,
                                 uint8_t excludeApproximated);
int32_t ovnGetSegmentsWithinDist(const kxCDbSession* db, ovnSegmentInfo_t** segments,
                                 uint16_t* count, const kxPosition_t& position, uint32_t radius,
                                 int32_t filter, uint8_t excludeApproximated);
int32_t ovnGetSegmentsWithinDistAtLevel(const kxCDbSession* db, ovnSegmentInfo_t** segments,
                                        uint16_t* count, const kxPosition_t& position,
                                        uint32_t radius, int32_t level, int32_t filter,
                                        uint8_t excludeApproximated);
int32_t ovnGetSegmentsWithinDistMapUnits(const kxCDbSession* db,
                                         ovnSegmentInfoMapUnits_t** segments, uint16_t* count,
                                         const kxPosition_t& mapPoint, uint32_t radius,
                                         int32_t filter, uint8_t excludeApproximated);

int32_t ovnRetrieveSegShapePoints(const kxSegID_t& seg, ovnShapePointList_t* list,
                                  const kxCDbSession* db);
int32_t ovnRetrieveSegShapePointsMapUnits(const kxSegID_t& seg, ovnShapePointList_t* list,
                                          const kxCDbSession* db);

int32_t ovnDbGetDetailedSuccessors(const ovnSuccessorQuery_t& query,
                                   std::vector<ovnSuccessorInfo_t>* successors, int32_t* count,
                                   const kxCDbSession* db, int32_t travelClass);
int32_t ovnDbGetDetailedSuccessorsMapUnits(const ovnSuccessorQuery_t& query,
                                           std::vector<ovnSuccessorInfoMapUnits_t>* successors,
                                           int32_t* count, const kxCDbSession* db,
                                           int32_t travelClass);

int32_t ovnDbGetSpotFromSegIDAndPosition(const kxCDbSession* db, const ovnSegmentInfo_t& info,
                                         const kxPosition_t& position, uint8_t* spot,
                                         uint32_t* distance);
int32_t ovnDbGetSpotFromSegIDAndPositionMapUnits(const kxCDbSession* db,
                                                 const ovnSegmentInfoMapUnits_t& info,
                                                 const kxPosition_t& mapPoint, uint8_t* spot,
                                                 uint32_t* distance);
int32_t ovnProjectOnShapeMapUnits(const kxCDbSession* db, const kxPosition_t& point, kxSegID_t seg,
                                  const ovnShapePointList_t& shape, uint32_t length,
                                  kxPosition_t* projected, uint32_t* distance, uint8_t* spot,
                                  int32_t* side, int16_t* heading, uint16_t* shapeIndex);
// 0 when the point lies in the box of the two points widened by the margin.
int32_t ovnIsNearShapeSegment(const kxPosition_t& a, const kxPosition_t& b,
                              const kxPosition_t& point, int32_t margin);
int32_t ovnDbGetPositionFromSpot(const ovnLocus_t& locus, kxPosition_t* position, int32_t* distance,
                                 const kxCDbSession* db);
int32_t ovnDbGetPositionFromSpotMapUnits(const ovnLocus_t& locus, kxPosition_t* mapPoint,
                                         int32_t* distance, const kxCDbSession* db);

void ovnBuildLocus(ovnLocus_t* locus, const kxSegID_t& seg, uint8_t spot, int32_t side,
                   const kxCDbSession* db);
int32_t ovnBuildLocusAtDistance(const ovnSegmentInfo_t& info, const kxPosition_t& nodeMapPoint,
                                uint32_t distance, ovnLocus_t* locus, const kxCDbSession* db);
int32_t ovnIsValidLocus(const ovnLocus_t& locus, const kxCDbSession* db);
int32_t ovnIsSegmentEndPoint(const kxSegID_t& seg, const kxPosition_t& mapPoint,
                             const kxCDbSession* db);
int32_t ovnGetSegmentHeading(const kxSegID_t& seg, const kxCDbSession* db);
int32_t ovnMapUnitsBearing(const kxCDbSession* db, const kxPosition_t& a, const kxPosition_t& b);
uint32_t ovnMapUnitsDistance(kxPosition_t a, kxPosition_t b, const kxCDbSession* db);
int32_t ovnDistanceBetween(kxPosition_t a, kxPosition_t b, const kxCDbSession* db);
int32_t ovnIsSegmentWestbound(const ovnLocus_t& locus, const kxCDbSession* db);
// Absolute address side code (1 or 2; 0 and 3 none) to the locus's side.
void ovnSetLocusSide(int32_t sideCode, ovnLocus_t* locus, const kxCDbSession* db);
int32_t ovnGetLocusSideCode(const ovnLocus_t& locus, const kxCDbSession* db);
