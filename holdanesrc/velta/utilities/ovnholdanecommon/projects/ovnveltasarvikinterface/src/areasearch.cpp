// Area searches, shapes, successors, spots and loci; see vsi/areasearch.h.
#include "vsi/areasearch.h"

#include <cmath>
#include <memory>
#include <new>

#include "coords/intgeom.h"

namespace {
// OVN_MAPDB_TRACE expands to this name at the place of use, so it has to be declared before the
// first trace in the file.
constexpr const char* kTraceFile = "ovnveltasarvikinterface";

// The rectangle as the engine takes it: latitude north positive.
void ToEngineRect(const ovnSearchRect_t& r, double out[4]) {
  // Rectangles here carry negated latitude, so changing the sign also swaps the two limits: y from
  // -52.1 to -52.0 leaves as 52.0 to 52.1. The result is ordered x low, x high, latitude low,
  // latitude high.
  out[0] = r.xMin;
  out[1] = r.xMax;
  out[2] = -r.yMax;
  out[3] = -r.yMin;
}

// Picks the reader for the record type at compile time, so the templates below can serve both unit
// systems with one body. Each branch compiles only for its own record type, hence if constexpr.
template <int Units>
int32_t ReadRecord(const kxSegID_t& seg, ovnSegmentRecord<Units>* info, const kxCDbSession* db) {
  if constexpr (Units == 0) {
    return ovnGetSegmentInfo(seg, info, db);
  } else {
    return ovnGetSegmentInfoMapUnits(seg, info, db);
  }
}

// Common end of the rectangle and distance searches. On success the caller owns the array and
// frees it with delete[]. The array has room for every hit, but only the first *count entries are
// filled, and it may be non-null with a count of 0 when all hits were left out.
template <int Units>
int32_t SearchEngineRect(const kxCDbSession* db, ovnSegmentRecord<Units>** segments,
                         uint16_t* count, const double engineRect[4], int32_t filter,
                         uint16_t level, uint8_t excludeApproximated) {
  if (segments == nullptr || count == nullptr) return -1;
  *segments = nullptr;
  *count = 0;
  kxCSegIDList list;
  kxISegIDList* handle = &list;
  if (kxDbSearchSegments(db, engineRect, filter, &handle, level) != KX_DB_OK) {
    OVN_MAPDB_TRACE("SegSearch Failed");
    return -1;
  }
  const uint16_t found = list.GetCount();
  // Finding nothing is a success: the caller gets 0, a null array and a count of 0.
  if (found == 0) return 0;
  ovnSegmentRecord<Units>* array = new (std::nothrow) ovnSegmentRecord<Units>[found];
  if (array == nullptr) {
    OVN_MAPDB_TRACE("Mem Failure");
    return -1;
  }
  *segments = array;
  uint16_t kept = 0;
  for (uint16_t i = 0; i < found; ++i) {
    ovnSegmentRecord<Units> scratch;
    // A segment whose information cannot be read would hand its caller an
    // unfilled record; it is left out.
    if (ReadRecord(*list.GetAt(i), &scratch, db) != 0) continue;
    // The record is read into scratch first because this test needs its end-point data; only then
    // does it take a place in the array, so the kept entries stay contiguous.
    if (excludeApproximated && scratch.EndPoints().m_bNonRoadClass) continue;
    array[kept++] = scratch;
  }
  *count = kept;
  return 0;
}

// Builds a rectangle around the position and searches that, so a hit near a corner can lie farther
// away than the radius.
int32_t DistSearch(const kxCDbSession* db, ovnSegmentInfo_t** segments, uint16_t* count,
                   const kxPosition_t& position, uint32_t radius, uint16_t level, int32_t filter,
                   uint8_t exclude) {
  // The outputs are cleared with null checks here, but a null pointer still ends in -1 from
  // SearchEngineRect.
  if (segments != nullptr) *segments = nullptr;
  if (count != nullptr) *count = 0;
  // Turns 1e-5 degree into degrees and negates the latitude, the form ovnSearchRect_t uses:
  // (1340000, 5250000) becomes about 13.4, -52.5. ToEngineRect turns the sign back.
  const double centre[2] = {static_cast<double>(static_cast<float>(position.x) * 1e-5f),
                            static_cast<double>(-(static_cast<float>(position.y) * 1e-5f))};
  ovnSearchRect_t rect;
  ovnBuildSearchRect(centre, radius, &rect);
  double engine[4];
  ToEngineRect(rect, engine);
  return SearchEngineRect<0>(db, segments, count, engine, filter, level, exclude);
}

// Replaces the list's contents with the segment's points, converted for Units 0 and copied
// unchanged for Units 1. A segment without points is a failure, so after a 0 the list holds at
// least one point.
template <int Units>
int32_t ReadShape(const kxSegID_t& seg, ovnShapePointList_t* list, const kxCDbSession* db) {
  if (list == nullptr) return -1;
  std::unique_ptr<kxSegShape_t> work(new (std::nothrow) kxSegShape_t);
  if (!work) return -1;
  work->m_nCount = 0;
  ovnSegEndPoints_t ep;
  // The end points are not used afterwards; the call rejects an identifier the engine does not
  // know before its shape is asked for.
  if (kxDbGetSegmentAttributes(db, &seg, &ep) != KX_DB_OK) {
    OVN_MAPDB_TRACE("Invalid SegID passed to ovnRetrieveSegShapePoints");
    return -1;
  }
  if (kxDbGetSegmentShape(db, &seg, work.get()) != KX_DB_OK) {
    OVN_MAPDB_TRACE("Genesis failed when retrieving SP");
    return -1;
  }
  if (work->m_nCount == 0) {
    OVN_MAPDB_TRACE("Segment has no SP");
    return -1;
  }
  // The old points are released only after the engine reads have succeeded, so a failure up to
  // here leaves the caller's list as it was.
  list->Release();
  list->m_pPoints = new (std::nothrow) kxPosition_t[work->m_nCount];
  if (list->m_pPoints == nullptr) {
    OVN_MAPDB_TRACE("Not enough mem");
    return -1;
  }
  list->m_nCursor = -1;
  list->m_nCount = work->m_nCount;
  for (uint16_t i = 0; i < work->m_nCount; ++i) {
    if constexpr (Units == 0) {
      ovnMapUnitsToPosition(work->m_Points[i].x, work->m_Points[i].y, &list->m_pPoints[i], db);
    } else {
      list->m_pPoints[i] = work->m_Points[i];
    }
  }
  return 0;
}

// Lists the segments connected at the node the query travels towards: the end point for direction
// 1, the start point for any other value. The attributes must be read first, since they supply
// both the node and the network level for the engine call.
template <int Units>
int32_t Successors(const ovnSuccessorQuery_t& query,
                   std::vector<ovnSuccessorRecord<Units>>* successors, int32_t* count,
                   const kxCDbSession* db, int32_t travelClass) {
  kxCSegIDList list;
  kxISegIDList* handle = &list;
  if (successors == nullptr || count == nullptr) {
    OVN_MAPDB_TRACE("Invalid Inputs: ovnDbGetDetailedSuccessors");
    return -1;
  }
  successors->clear();
  *count = 0;
  ovnSegEndPoints_t ep;
  if (kxDbGetSegmentAttributes(db, &query.m_SegID, &ep) != KX_DB_OK) {
    OVN_MAPDB_TRACE(Units == 0 ? "Failed to get Seg Data" : "Failed to get segment data");
    return -1;
  }
  const int32_t atEnd = query.m_nDirection == 1;
  if (kxDbGetSuccessorSegments(db, &query.m_SegID, atEnd ? 0 : 1, travelClass,
                               static_cast<uint16_t>(ep.m_nNetworkLevel), 2, &handle) != KX_DB_OK) {
    OVN_MAPDB_TRACE("GetSuccessors Failed");
    OVN_MAPDB_TRACE("GetConnSegments() failed in ovnDbGetDetailedSuccessors");
    return -1;
  }
  // A dead end is reported as -1, like an engine failure, but with the vector already emptied and
  // the count at 0.
  if (list.GetCount() == 0) {
    OVN_MAPDB_TRACE("Segment has 0 successors");
    return -1;
  }
  // The node stays in map units. It can be compared with the end points in either record type,
  // since both carry the engine's end-point record beside their own positions.
  const kxPosition_t node = atEnd ? ep.m_EndPoint : ep.m_StartPoint;
  for (uint16_t i = 0; i < list.GetCount(); ++i) {
    ovnSuccessorRecord<Units> s;
    // One unreadable successor fails the whole call, unlike the area search, which skips it. The
    // count is set only after the loop and stays 0 then, though the vector may already hold
    // earlier records.
    if (ReadRecord(*list.GetAt(i), &s.m_Info, db) != 0) {
      OVN_MAPDB_TRACE("Failed to get segment info");
      return -1;
    }
    // A successor whose end point is the node would be entered from its end, so it gets 0. A loop
    // with both ends at the node gets 0 too.
    s.m_nForward = node == s.m_Info.EndPoints().m_EndPoint ? 0 : 1;
    successors->push_back(s);
  }
  *count = static_cast<int32_t>(successors->size());
  return 0;
}

// Point at fraction g of the way from a to b, truncated towards zero: x from 100 to 200 with g
// 0.25 gives 125.
kxPosition_t Interpolate(const kxPosition_t& a, const kxPosition_t& b, float g) {
  const float x = static_cast<float>(b.x - a.x) * g + static_cast<float>(a.x);
  const float y = static_cast<float>(b.y - a.y) * g + static_cast<float>(a.y);
  return kxPosition_t(static_cast<int32_t>(x), static_cast<int32_t>(y));
}
}  // namespace

// Degrees of latitude for a length on the ground: 1000 m give about 0.00898 degree.
float ovnMetersToDegrees(uint32_t metres) {
  return static_cast<float>(static_cast<double>(static_cast<float>(metres)) *
                            8.983152841195214e-06);
}

// A degree of longitude shrinks with the cosine of the latitude, so the same length needs more
// degrees: 1000 m give about 0.018 degree at latitude 60. The cosine ignores the sign, so negated
// latitudes work as well. The latitude is in degrees and the factor makes it radians.
float ovnMetersToLongitudeDegrees(uint32_t metres, double latitude) {
  return static_cast<float>(static_cast<double>(ovnMetersToDegrees(metres)) /
                            std::cos(latitude * 0.017453292519943295));
}

// The radius is half the side: a radius of 20 gives a rectangle 40 m wide and high. The centre is
// longitude, latitude in degrees, and the rectangle keeps whatever latitude sign the centre has.
int32_t ovnBuildSearchRect(const double* centre, uint32_t radius, ovnSearchRect_t* rect) {
  if (centre == nullptr || rect == nullptr) return -1;
  const double w = ovnMetersToLongitudeDegrees(radius, centre[1]);
  const double h = ovnMetersToDegrees(radius);
  *rect = {centre[0] - w, centre[0] + w, centre[1] - h, centre[1] + h};
  return 0;
}

// Goes through degrees because the radius is in metres and the size of a degree of longitude
// depends on the latitude. The result is ordered low x, low y, high x, high y, unlike the engine's
// order, which puts both x limits first.
int32_t ovnBuildSearchRectMapUnits(const kxPosition_t* centre, uint32_t radius, int32_t* rect,
                                   const kxCDbSession* db) {
  if (centre == nullptr || rect == nullptr) return -1;
  double lon = 0, lat = 0;
  kxDbMapToDegrees(db, centre, &lon, &lat);
  const double w = ovnMetersToLongitudeDegrees(radius, lat);
  const double h = ovnMetersToDegrees(radius);
  kxPosition_t low(0, 0), high(0, 0);
  // Latitude is north positive here, so subtracting h gives the southern corner.
  kxDbDegreesToMap(db, lon - w, lat - h, &low);
  kxDbDegreesToMap(db, lon + w, lat + h, &high);
  rect[0] = low.x;
  rect[1] = low.y;
  rect[2] = high.x;
  rect[3] = high.y;
  return 0;
}

// Points on the border count as inside. The point must use the same latitude sign as the
// rectangle.
int32_t ovnIsPointInRect(double x, double y, const ovnSearchRect_t& r) {
  return x >= r.xMin && x <= r.xMax && y >= r.yMin && y <= r.yMax ? 1 : 0;
}

// The rectangle is expected with negated latitude, as ovnBuildSearchRect makes it from a negated
// centre. Without a level of its own, the search passes 0xFFFF in that place.
int32_t ovnGetSegmentsWithinRect(const kxCDbSession* db, ovnSegmentInfo_t** segments,
                                 uint16_t* count, ovnSearchRect_t rect, int32_t filter,
                                 uint8_t excludeApproximated) {
  double engine[4];
  ToEngineRect(rect, engine);
  return SearchEngineRect<0>(db, segments, count, engine, filter, 0xFFFF, excludeApproximated);
}

int32_t ovnGetSegmentsWithinDist(const kxCDbSession* db, ovnSegmentInfo_t** segments,
                                 uint16_t* count, const kxPosition_t& position, uint32_t radius,
                                 int32_t filter, uint8_t excludeApproximated) {
  return DistSearch(db, segments, count, position, radius, 0xFFFF, filter, excludeApproximated);
}

int32_t ovnGetSegmentsWithinDistAtLevel(const kxCDbSession* db, ovnSegmentInfo_t** segments,
                                        uint16_t* count, const kxPosition_t& position,
                                        uint32_t radius, int32_t level, int32_t filter,
                                        uint8_t excludeApproximated) {
  return DistSearch(db, segments, count, position, radius, static_cast<uint16_t>(level), filter,
                    excludeApproximated);
}

// Makes the rectangle in map units and turns its corners back into degrees for the engine. These
// are already north positive, so ToEngineRect must not be applied; its sign change would move the
// search to the other hemisphere.
int32_t ovnGetSegmentsWithinDistMapUnits(const kxCDbSession* db,
                                         ovnSegmentInfoMapUnits_t** segments, uint16_t* count,
                                         const kxPosition_t& mapPoint, uint32_t radius,
                                         int32_t filter, uint8_t excludeApproximated) {
  int32_t r[4];
  ovnBuildSearchRectMapUnits(&mapPoint, radius, r, db);
  double lo[2], hi[2];
  const kxPosition_t low(r[0], r[1]), high(r[2], r[3]);
  kxDbMapToDegrees(db, &low, &lo[0], &lo[1]);
  kxDbMapToDegrees(db, &high, &hi[0], &hi[1]);
  // Regroups the two corners into the engine's order: both longitudes, then both latitudes.
  const double engine[4] = {lo[0], hi[0], lo[1], hi[1]};
  return SearchEngineRect<1>(db, segments, count, engine, filter, 0xFFFF, excludeApproximated);
}

int32_t ovnRetrieveSegShapePoints(const kxSegID_t& seg, ovnShapePointList_t* list,
                                  const kxCDbSession* db) {
  return ReadShape<0>(seg, list, db);
}

int32_t ovnRetrieveSegShapePointsMapUnits(const kxSegID_t& seg, ovnShapePointList_t* list,
                                          const kxCDbSession* db) {
  return ReadShape<1>(seg, list, db);
}

int32_t ovnDbGetDetailedSuccessors(const ovnSuccessorQuery_t& query,
                                   std::vector<ovnSuccessorInfo_t>* successors, int32_t* count,
                                   const kxCDbSession* db, int32_t travelClass) {
  return Successors<0>(query, successors, count, db, travelClass);
}

int32_t ovnDbGetDetailedSuccessorsMapUnits(const ovnSuccessorQuery_t& query,
                                           std::vector<ovnSuccessorInfoMapUnits_t>* successors,
                                           int32_t* count, const kxCDbSession* db,
                                           int32_t travelClass) {
  return Successors<1>(query, successors, count, db, travelClass);
}

// Projects the position onto the segment's shape and gives the place along it as a spot from 0 to
// 255. The shape is read from the engine on each call. The distance is optional, and the side
// found on the way is dropped.
int32_t ovnDbGetSpotFromSegIDAndPosition(const kxCDbSession* db, const ovnSegmentInfo_t& info,
                                         const kxPosition_t& position, uint8_t* spot,
                                         uint32_t* distance) {
  ovnShapePointList_t shape;
  if (ovnRetrieveSegShapePoints(info.m_SegID, &shape, db) != 0) {
    OVN_MAPDB_TRACE("Failed to retrieve shapepoints");
    return -1;
  }
  const ovnPointList_t line{shape.m_pPoints, shape.m_nCount};
  const uint32_t length = info.GetLength();
  kxPosition_t nearest;
  uint32_t d = 0;
  uint8_t side = 0;
  if (ovnNearestPointOnLine(position, line, &length, &nearest, &d, spot, &side) != 0) return -1;
  if (distance != nullptr) *distance = d;
  return 0;
}

// Map-unit form: the nearest point comes from the engine, and ovnProjectOnShapeMapUnits works out
// the spot by walking the shape.
int32_t ovnDbGetSpotFromSegIDAndPositionMapUnits(const kxCDbSession* db,
                                                 const ovnSegmentInfoMapUnits_t& info,
                                                 const kxPosition_t& mapPoint, uint8_t* spot,
                                                 uint32_t* distance) {
  ovnShapePointList_t shape;
  if (ovnRetrieveSegShapePointsMapUnits(info.m_SegID, &shape, db) != 0) {
    OVN_MAPDB_TRACE("Failed to retrieve shapepoints");
    return -1;
  }
  kxPosition_t projected;
  uint32_t d = 0;
  int32_t side = 0;
  if (ovnProjectOnShapeMapUnits(db, mapPoint, info.m_SegID, shape, info.GetLength(), &projected, &d,
                                spot, &side, nullptr, nullptr) != 0)
    return -1;
  if (distance != nullptr) *distance = d;
  return 0;
}

// Finds the nearest point on the segment, then the shape edge it lies on, and derives spot, side
// and heading from that edge. The shape must belong to seg and be in map units. Only heading and
// shapeIndex may be null. The projected point and distance are already written when no edge
// matches and -1 is returned.
int32_t ovnProjectOnShapeMapUnits(const kxCDbSession* db, const kxPosition_t& point, kxSegID_t seg,
                                  const ovnShapePointList_t& shape, uint32_t length,
                                  kxPosition_t* projected, uint32_t* distance, uint8_t* spot,
                                  int32_t* side, int16_t* heading, uint16_t* shapeIndex) {
  kxPosition_t p(0, 0);
  // This result is tested for 0 as failure, not compared with KX_DB_OK like the other engine calls
  // here.
  if (kxDbGetNearestPoint(db, &seg, &point, &p) == 0) return -1;
  *projected = p;
  *distance = ovnMapUnitsDistance(point, p, db);
  uint32_t sum = 0;
  for (int32_t i = 0; i + 1 < shape.m_nCount; ++i) {
    const kxPosition_t& a = shape.m_pPoints[i];
    const kxPosition_t& b = shape.m_pPoints[i + 1];
    // The first edge whose box, widened by 6 map units, holds the point is taken. The margin
    // allows for a projected point rounded slightly off the edge.
    if (ovnIsNearShapeSegment(a, b, p, 6) == 0) {
      // Up to here sum holds the full edges before this one; adding the part from a to the point
      // gives the distance from the segment's start.
      sum += ovnMapUnitsDistance(a, p, db);
      const int16_t toPoint = static_cast<int16_t>(ovnMapUnitsBearing(db, a, point));
      const int16_t along = static_cast<int16_t>(ovnMapUnitsBearing(db, a, b));
      // Angle from the edge to the query point, brought into 0 to 359. Adding 360 first matters
      // because % keeps a negative sign: bearings 10 and 80 give 290, hence side 1, while 100 and
      // 80 give 20, hence side 0.
      const int16_t diff = static_cast<int16_t>((toPoint - along + 360) % 360);
      *side = diff > 179 ? 1 : 0;
      if (heading != nullptr) *heading = along;
      if (shapeIndex != nullptr) *shapeIndex = static_cast<uint16_t>(i);
      // The spot is the share of the length scaled to 255 and truncated: 500 of 1000 m gives 127.
      // The walked sum can exceed the stored length, so the value is capped before it is narrowed
      // to 8 bits. A length of 0 gives spot 0.
      const float f = length > 0 ? static_cast<float>(sum) / static_cast<float>(length) : 0.0f;
      const float scaled = f * 255.0f;
      *spot = static_cast<uint8_t>(scaled > 255.0f ? 255u : static_cast<uint32_t>(scaled));
      return 0;
    }
    sum += ovnMapUnitsDistance(a, b, db);
  }
  return -1;
}

// Returns 0 for near and -1 otherwise, the reverse of ovnIsPointInRect. It tests the box around
// the edge, not the distance to the line: for an edge from (0, 0) to (100, 100), the point (100,
// 0) counts as near.
int32_t ovnIsNearShapeSegment(const kxPosition_t& a, const kxPosition_t& b,
                              const kxPosition_t& point, int32_t margin) {
  // The 64-bit margin widens the sum, so coordinates close to the int32_t limits cannot overflow.
  const int64_t xMin = std::min(a.x, b.x) - static_cast<int64_t>(margin);
  const int64_t xMax = std::max(a.x, b.x) + static_cast<int64_t>(margin);
  const int64_t yMin = std::min(a.y, b.y) - static_cast<int64_t>(margin);
  const int64_t yMax = std::max(a.y, b.y) + static_cast<int64_t>(margin);
  return point.x >= xMin && point.x <= xMax && point.y >= yMin && point.y <= yMax ? 0 : -1;
}

namespace {
// Shared walk of the two position-from-spot forms; Units 1 works in map units.
template <int Units>
int32_t PositionFromSpot(const ovnLocus_t& locus, kxPosition_t* out, int32_t* distance,
                         const kxCDbSession* db) {
  // Walks the shape from its start, adding up edge lengths until it meets the stored position or
  // the edge that contains the target spot. On return, distance is measured from the segment's
  // start to the point given out.
  ovnSegmentRecord<Units> info;
  if (ReadRecord(locus.m_Segment, &info, db) != 0) {
    OVN_MAPDB_TRACE("Failed to get detailed seg info");
    return -1;
  }
  ovnShapePointList_t shape;
  if (ReadShape<Units>(locus.m_Segment, &shape, db) != 0) {
    OVN_MAPDB_TRACE("Failed to retrieve shapepoints");
    return -1;
  }
  auto dist = [&](const kxPosition_t& a, const kxPosition_t& b) -> int32_t {
    if constexpr (Units == 0) {
      return ovnDistanceBetween(a, b, db);
    } else {
      return static_cast<int32_t>(ovnMapUnitsDistance(a, b, db));
    }
  };
  auto spotOf = [&](const kxPosition_t& p, uint8_t* s) -> int32_t {
    if constexpr (Units == 0) {
      return ovnDbGetSpotFromSegIDAndPosition(db, info, p, s, nullptr);
    } else {
      return ovnDbGetSpotFromSegIDAndPositionMapUnits(db, info, p, s, nullptr);
    }
  };
  // An x of 0 marks a locus without a stored position, which is how ovnBuildLocus prepares it. A
  // stored position takes precedence over a point computed from the spot.
  const bool hasStored = locus.m_Position.x != 0;
  kxPosition_t stored = locus.m_Position;
  if constexpr (Units == 1) {
    // The stored position is in 1e-5 degree, so it must be converted before it can be compared
    // with map-unit points.
    if (hasStored) ovnPositionToMapUnits(locus.m_Position.x, locus.m_Position.y, &stored, db);
  }
  *distance = 0;
  const uint8_t target = locus.m_nSpot;
  uint8_t previous = 0;
  const kxPosition_t* pts = shape.m_pPoints;
  if (hasStored && shape.m_nCount > 0 && pts[0] == stored) {
    *out = stored;
    return 0;
  }
  for (uint16_t i = 1; i < shape.m_nCount; ++i) {
    if (hasStored && pts[i] == stored) {
      *distance += dist(pts[i], pts[i - 1]);
      *out = stored;
      return 0;
    }
    uint8_t s = 0;
    // The spot of each vertex is computed by projecting it again, so every step reads the shape
    // from the engine once more.
    if (spotOf(pts[i], &s) != 0) {
      OVN_MAPDB_TRACE("Failure in ovnDbGetSpotFromSegIDAndPosition()");
      return -1;
    }
    if (s >= target) {
      uint8_t stop = s;
      // Both can be equal only on the first edge with a target of 0, because later edges start
      // below the target. Using 255 then avoids a division by zero, g becomes 0 and the result is
      // the first vertex.
      if (stop == previous) stop = static_cast<uint8_t>(255 - stop);
      if (hasStored) {
        *out = stored;
      } else {
        // Share of the edge up to the target: between spots 80 and 120, a target of 100 gives g
        // 0.5, the middle of the edge.
        const float g = stop != previous ? static_cast<float>(target - previous) /
                                               static_cast<float>(stop - previous)
                                         : 0.0f;
        *out = Interpolate(pts[i - 1], pts[i], g);
      }
      *distance += dist(*out, pts[i - 1]);
      return 0;
    }
    *distance += dist(pts[i], pts[i - 1]);
    previous = s;
  }
  // No vertex reached the target, so the last point is the answer and distance holds the whole
  // walked length.
  if (shape.m_nCount > 0) *out = pts[shape.m_nCount - 1];
  return 0;
}
}  // namespace

int32_t ovnDbGetPositionFromSpot(const ovnLocus_t& locus, kxPosition_t* position, int32_t* distance,
                                 const kxCDbSession* db) {
  return PositionFromSpot<0>(locus, position, distance, db);
}

int32_t ovnDbGetPositionFromSpotMapUnits(const ovnLocus_t& locus, kxPosition_t* mapPoint,
                                         int32_t* distance, const kxCDbSession* db) {
  return PositionFromSpot<1>(locus, mapPoint, distance, db);
}

void ovnBuildLocus(ovnLocus_t* locus, const kxSegID_t& seg, uint8_t spot, int32_t side,
                   const kxCDbSession* db) {
  locus->m_Segment = seg;
  locus->m_nSpot = spot;
  // The position must be cleared before the call below: a position left from earlier use would be
  // taken as stored and override the spot. It stays (0, 0) if the lookup fails.
  locus->m_Position = kxPosition_t(0, 0);
  int32_t distance = 0;
  kxPosition_t p(0, 0);
  if (ovnDbGetPositionFromSpot(*locus, &p, &distance, db) == 0) locus->m_Position = p;
  // Sides 0 to 2 are kept and any other value becomes 3, the highest that ovnIsValidLocus accepts.
  locus->m_nSide = side >= 0 && side <= 2 ? side : 3;
}

// Places a locus at a distance in metres from one end of the segment. A node that is not the end
// point is treated as the start. The locus position is not written.
int32_t ovnBuildLocusAtDistance(const ovnSegmentInfo_t& info, const kxPosition_t& nodeMapPoint,
                                uint32_t distance, ovnLocus_t* locus, const kxCDbSession* db) {
  const uint32_t length = GetSegLength(info.m_SegID, db);
  locus->m_Segment = info.m_SegID;
  const bool atEnd = ovnIsSegmentEndPoint(info.m_SegID, nodeMapPoint, db) != 0;
  locus->m_nSide = atEnd ? 0 : 1;
  // GetSegLength also gives 0 on failure, so an unreadable segment ends up with spot 0 and no
  // division by zero.
  if (length == 0) {
    locus->m_nSpot = 0;
  } else if (atEnd) {
    // Spots count from the start, so a distance from the end is turned round: 250 m on a 1000 m
    // segment gives 750 * 255 / 1000 = 191, against 63 from the start. Distances beyond the length
    // stop at the far end.
    const uint32_t back = length > distance ? length - distance : 0;
    locus->m_nSpot = static_cast<uint8_t>((back * 255u) / length);
  } else {
    const uint32_t d = distance < length ? distance : length;
    locus->m_nSpot = static_cast<uint8_t>((d * 255u) / length);
  }
  return 0;
}

// Checks the side range and that the engine knows the segment. The spot needs no check, as each
// 8-bit value is a place on the segment.
int32_t ovnIsValidLocus(const ovnLocus_t& locus, const kxCDbSession* db) {
  if (locus.m_nSide < 0 || locus.m_nSide > 3) return 0;
  ovnSegEndPoints_t ep;
  return kxDbGetSegmentAttributes(db, &locus.m_Segment, &ep) == KX_DB_OK ? 1 : 0;
}

// Compares in map units, so a 1e-5-degree position must not be passed. An unreadable segment gives
// 0, the same as a point that is not the end.
int32_t ovnIsSegmentEndPoint(const kxSegID_t& seg, const kxPosition_t& mapPoint,
                             const kxCDbSession* db) {
  ovnSegEndPoints_t ep;
  if (kxDbGetSegmentAttributes(db, &seg, &ep) != KX_DB_OK) return 0;
  return ep.m_EndPoint == mapPoint ? 1 : 0;
}

// Bearing of the straight line from start to end, whatever the shape does between them. The 0
// given on failure cannot be told from a real bearing of 0.
int32_t ovnGetSegmentHeading(const kxSegID_t& seg, const kxCDbSession* db) {
  ovnSegEndPoints_t ep;
  if (kxDbGetSegmentAttributes(db, &seg, &ep) != KX_DB_OK) return 0;
  return ovnMapUnitsBearing(db, ep.m_StartPoint, ep.m_EndPoint);
}

int32_t ovnMapUnitsBearing(const kxCDbSession* db, const kxPosition_t& a, const kxPosition_t& b) {
  kxPosition_t pa(0, 0), pb(0, 0);
  ovnGetNodePosition(a, &pa, db);
  ovnGetNodePosition(b, &pb, db);
  return ovnPositionBearing(pa, pb, 1);
}

// Converts both points to positions first, since the distance routine works in 1e-5 degree.
uint32_t ovnMapUnitsDistance(kxPosition_t a, kxPosition_t b, const kxCDbSession* db) {
  kxPosition_t pa(0, 0), pb(0, 0);
  ovnGetNodePosition(a, &pa, db);
  ovnGetNodePosition(b, &pb, db);
  return static_cast<uint32_t>(ovnPositionDistance(pa, pb));
}

int32_t ovnDistanceBetween(kxPosition_t a, kxPosition_t b, const kxCDbSession*) {
  return ovnPositionDistance(a, b);
}

// Compares the longitudes of the two ends: from 10.0 to 9.9 gives 1. An unreadable segment and
// ends at the same point both give 0.
int32_t ovnIsSegmentWestbound(const ovnLocus_t& locus, const kxCDbSession* db) {
  ovnSegEndPoints_t ep;
  if (kxDbGetSegmentAttributes(db, &locus.m_Segment, &ep) != KX_DB_OK) return 0;
  double sx = 0, sy = 0, ex = 0, ey = 0;
  kxDbMapToDegrees(db, &ep.m_StartPoint, &sx, &sy);
  kxDbMapToDegrees(db, &ep.m_EndPoint, &ex, &ey);
  if (ex > sx) return 0;
  if (ex < sx) return 1;
  return ey < sy ? 1 : 0;  // due south counts as westbound
}

// Turns a side code tied to the compass into a side relative to the segment's own direction, so
// the locus must already have its segment. Code 1 becomes side 0 on an eastbound segment and side
// 1 on a westbound one; code 2 is the opposite.
void ovnSetLocusSide(int32_t sideCode, ovnLocus_t* locus, const kxCDbSession* db) {
  switch (sideCode) {
    case 1: locus->m_nSide = ovnIsSegmentWestbound(*locus, db) ? 1 : 0; break;
    case 2: locus->m_nSide = ovnIsSegmentWestbound(*locus, db) ? 0 : 1; break;
    case 0:
    case 3: locus->m_nSide = 2; break;
    default:
      OVN_MAPDB_TRACE("Invalid side");
      locus->m_nSide = 2;
      break;
  }
}

// Reverse of ovnSetLocusSide, using the heading: 0 to 179 counts as eastward, so side 1 on a
// segment heading 270 gives code 1. Sides other than 0 and 1 give 3, so a code of 0 comes back as
// 3.
int32_t ovnGetLocusSideCode(const ovnLocus_t& locus, const kxCDbSession* db) {
  const int32_t h = ovnGetSegmentHeading(locus.m_Segment, db);
  const bool eastward = h >= 0 && h < 180;
  if (locus.m_nSide == 0) return eastward ? 1 : 2;
  if (locus.m_nSide == 1) return eastward ? 2 : 1;
  return 3;
}
