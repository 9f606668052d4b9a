// Integer geometry on positions in 1e-5 degree: heading differences,
// distance and bearing between positions, moving a position, the nearest
// point of a polyline and a turn-point filter for recorded tracks. A flat
// earth with a cosine-of-latitude correction from fixed-point tables (16
// fraction bits); one unit of latitude counts as 1.1112 m. No floating
// point except ovnPositionDistanceDouble; no allocation; any thread.
#pragma once

#include <cstdint>

// kxPosition_t: x is longitude, y latitude, each a signed count of 1e-5
// degree (north and east positive); the engine's map position record.
#include "kx/segid.h"

// A polyline: `count` points at `points` (borrowed).
struct ovnPointList_t {
  const kxPosition_t* points;
  uint16_t count;
};

// Fixed-point tables: sine and cosine by whole degree 0..361 (times 65536,
// pi taken as 22/7), and the lower slope limits (times 1024) of each whole
// degree 0..90.
extern const int32_t* const ovnSineTable;     // 362 entries
extern const int32_t* const ovnCosineTable;   // 362 entries
extern const int32_t* const ovnTangentTable;  // 91 entries

// Cosine (times 65536) of a latitude in 1e-5 degree, by whole degree.
int32_t ovnCosOfLatitude(int32_t latitude);
// c (16 fraction bits) times d, in two 15-bit halves.
int32_t ovnScaleByCos(int32_t c, int32_t d);

// |a - b| of two headings 0..359, in 0..180.
int16_t ovnAbsHeadingDiff(int16_t a, int16_t b);
// Distance in whole metres (p1's latitude gives the cosine).
int32_t ovnPositionDistance(const kxPosition_t& p1, const kxPosition_t& p2);
// Bearing from p1 to p2 in whole degrees 0..359 clockwise from north; with
// scaleLongitude 1 the longitude difference is scaled by cos(p2's latitude).
int16_t ovnPositionBearing(const kxPosition_t& p1, const kxPosition_t& p2, int scaleLongitude);
// `to` = the position `metres` from `from` along `heading` (degrees; any
// sign). Any distance the 32-bit positions can hold.
void ovnMovePosition(const kxPosition_t& from, int32_t heading, int32_t metres, kxPosition_t* to);
// Distance in metres, double-precision arithmetic, single-precision result.
float ovnPositionDistanceDouble(const kxPosition_t& p1, const kxPosition_t& p2);
// Integer square root with `steps` Newton steps; 0 for n < 1.
int32_t ovnIntSqrt(int32_t n, int32_t steps);
// Units of 1e-5 degree of latitude to metres (truncated).
int32_t ovnUnitsToMetres(int32_t units);

// Nearest point of `line` to `position`. Writes the nearest point, its
// distance in metres, the fraction (0..255) of *lineLength (metres) along
// the line and the side (1 left, 0 right). Returns -1 and writes nothing for
// a line of fewer than two points; a line length of 0 gives fraction 0.
// Any out pointer may be null.
int ovnNearestPointOnLine(const kxPosition_t& position, const ovnPointList_t& line,
                          const uint32_t* lineLength, kxPosition_t* nearest, uint32_t* distance,
                          uint8_t* fraction, uint8_t* side);

// Vector operations on positions (no cosine scaling unless said).
kxPosition_t ovnPositionDiff(const kxPosition_t& a, const kxPosition_t& b);  // a - b
kxPosition_t ovnPositionSum(const kxPosition_t& a, const kxPosition_t& b);
// Into a heading's frame: x = along the heading, y = across (left positive).
kxPosition_t ovnRotateIntoHeading(const kxPosition_t& v, int16_t heading);
kxPosition_t ovnRotateOutOfHeading(const kxPosition_t& v, int16_t heading);
// Foot of the perpendicular from `position` onto the line through `start`
// with `heading` (longitudes scaled by cos(start's latitude) meanwhile).
kxPosition_t ovnPerpendicularFoot(const kxPosition_t& position, const kxPosition_t& start,
                                  int16_t heading);
// True when p lies in the box of segment s-e widened by `margin` units.
bool ovnPointInSegmentBox(const kxPosition_t& p, const kxPosition_t& s, const kxPosition_t& e,
                          int32_t margin);

// Keeps only the corners of a recorded track: a position is reported once
// it is far enough from the last one and the track turns there.
class ovnCTurnPointFilter {
 public:
  ovnCTurnPointFilter();
  virtual ~ovnCTurnPointFilter();
  // Sets the thresholds and forgets the held points.
  void SetThresholds(int16_t minAngle, int16_t minDistance);
  // True when the caller should record *position, which may have been
  // replaced by the held corner. Null returns false.
  bool Accept(kxPosition_t* position, int16_t extraDistance);

 private:
  int16_t m_minAngle = 15;
  int16_t m_minDistance = 20;
  int16_t m_held = 0;
  int16_t m_previousBearing = 0;
  int16_t m_currentBearing = 0;
  kxPosition_t m_first{};
  kxPosition_t m_last{};
};
