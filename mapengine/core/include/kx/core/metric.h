// Ground distances and bearings between map points without trigonometry at
// run time: a table of latitude cosines built once for the loaded maps, an
// arctangent table of 129 entries and two sine tables; the routing length
// estimate over the routing configuration's cosine table; the eight-way
// direction code of a segment piece.
//
// Lengths are in decimetres inside and metres outside; bearings in whole
// degrees clockwise from 0. The distance treats map X units as having the
// ground length of Y units at the origin latitude and corrects by the ratio
// of the cosine factors (4096-scaled) at the mid latitude and the origin;
// expect errors of a few tenths of a percent from the whole-degree cosines
// and the integer decimetres per unit. Map Y is taken as the stored value:
// the distance does not depend on its sign, the bearing does (dy = a.Y - b.Y).
#pragma once

#include <cstdint>

#include "kx/geometry/geometry.h"
#include "kx/segid.h"

// round(atan(k / 128)) in degrees, k = 0..128.
extern const int8_t kxArcTanTable[129];
// sin(a degrees), a = 0..90, ten significant digits.
extern const double kxSineTable[91];
// 65536 sin(a degrees) truncated; entry 90 - a shifted right by 4 is 4096 cos(a).
extern const int32_t kxSineTableInt[91];

class kxCLatitudeTable {
 public:
  kxCLatitudeTable() = default;
  ~kxCLatitudeTable() { Clear(); }
  kxCLatitudeTable(const kxCLatitudeTable&) = delete;
  kxCLatitudeTable& operator=(const kxCLatitudeTable&) = delete;

  // Builds the rows for the map transform (one row spans at least one
  // degree); 0 and a cleared table when the scale gives no rows or the row
  // array cannot be allocated.
  int32_t Build(const kxUnitTransform_t& transform);
  void Clear();
  // 4096 cos(latitude of the row of map Y value y); 0 when not built.
  uint16_t FactorAt(int32_t y) const;

  int32_t m_nCount = 0;
  int32_t m_nOriginRow = 0;
  int32_t m_nUnitsPerRow = 1;
  uint16_t* m_pFactors = nullptr;
  int32_t m_bBuilt = 0;
  kxUnitTransform_t m_Transform{};
  kxCGeoContext m_Geo;  // points to m_Transform once built
  int32_t m_nDecimetresPerUnit = 0;
};

// 0 when the table is not built, else 1. Distance in metres, rounded half
// up; both outputs optional.
int32_t kxMapDistanceBearing(const kxCLatitudeTable* table, kxIntPoint_t a, kxIntPoint_t b,
                             uint32_t* distance, int16_t* bearing);
// east, north and the result in the same unit; cos factor 4096-scaled.
int32_t kxVectorLengthBearing(int32_t east, int32_t north, int32_t cosFactor, uint32_t* length,
                              int16_t* bearing);
int32_t kxVectorLengthBearingF(float east, float north, float cosFactor, float* length,
                               int16_t* bearing);

// Routing length estimate between two positions in doubled form (bit 0 a
// flag), from the map context's cosine table; 0 without one.
uint32_t kxRouteLength(kxPosition_t p, kxPosition_t q);
// The same in cost units (2/5 of it when costs are in milliseconds).
uint32_t kxRouteLengthCost(kxPosition_t p, kxPosition_t q);
// Of two plain map points; pieces that are not diagonal count 3/2 when the
// configuration's length type is not 0.
uint32_t kxSegmentPieceLength(kxIntPoint_t p, kxIntPoint_t q);
// 1 when the ratio of |dy| to |dx| lies between 0.4 and 2.5, ends included.
int32_t kxIsDiagonal(kxIntPoint_t p, kxIntPoint_t q);
// 0 along +x, 4 along -x, 2 along +y, 6 along -y, 1 3 5 7 the diagonals.
int32_t kxDirectionCode(int32_t dx, int32_t dy);

// A transform of its own with the geometry context that points to it, for
// distances and projections over points in map units.
class kxCGeometryContext {
 public:
  explicit kxCGeometryContext(const kxUnitTransform_t& transform);
  kxCGeometryContext(const kxCGeometryContext&) = delete;
  kxCGeometryContext& operator=(const kxCGeometryContext&) = delete;
  // Weighted squared distance of p to the polyline (geometry library).
  double Distance(const kxIntPoint_t* points, uint16_t count, kxIntPoint_t p,
                  uint16_t* piece = nullptr);
  // Nearest point in degrees and its piece; false for an empty polyline.
  bool Project(const kxIntPoint_t* points, uint16_t count, kxIntPoint_t p, kxDblPoint_t* nearest,
               uint16_t* piece);

 private:
  kxUnitTransform_t m_Transform;
  kxCGeoContext m_Geo;
};
