// Distance, bearing and latitude tables: see kx/core/metric.h.
#include "kx/core/metric.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "kx/core/allocseam.h"
#include "kx/core/mapcontext.h"

// Arctangent in whole degrees, indexed by 128 times the shorter side over the longer. Index 64
// (ratio 0.5) gives 27 and index 128 (equal sides) gives 45.
const int8_t kxArcTanTable[129] = {
    0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8,  8,  9,  9,
    10, 10, 11, 11, 11, 12, 12, 13, 13, 14, 14, 14, 15, 15, 16, 16, 17, 17, 17, 18, 18, 19,
    19, 19, 20, 20, 21, 21, 21, 22, 22, 22, 23, 23, 24, 24, 24, 25, 25, 25, 26, 26, 27, 27,
    27, 28, 28, 28, 29, 29, 29, 30, 30, 30, 31, 31, 31, 32, 32, 32, 33, 33, 33, 34, 34, 34,
    35, 35, 35, 35, 36, 36, 36, 37, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39, 40, 40, 40, 40,
    41, 41, 41, 41, 42, 42, 42, 42, 43, 43, 43, 43, 44, 44, 44, 44, 45, 45, 45};
// Sine of whole degrees, scaled so that 65536 is 1. Users shift entries right by 4 to reach the
// 4096 scale of the cosine factors, and read the cosine of k as entry 90 - k.
const int32_t kxSineTableInt[91] = {
    0,     1143,  2287,  3429,  4571,  5711,  6850,  7986,  9120,  10252, 11380, 12504, 13625,
    14742, 15854, 16961, 18064, 19160, 20251, 21336, 22414, 23486, 24550, 25606, 26655, 27696,
    28729, 29752, 30767, 31772, 32767, 33753, 34728, 35693, 36647, 37589, 38521, 39440, 40347,
    41243, 42125, 42995, 43852, 44695, 45525, 46340, 47142, 47929, 48702, 49460, 50203, 50931,
    51643, 52339, 53019, 53683, 54331, 54963, 55577, 56175, 56755, 57319, 57864, 58393, 58903,
    59395, 59870, 60326, 60763, 61183, 61583, 61965, 62328, 62672, 62997, 63302, 63589, 63856,
    64103, 64331, 64540, 64729, 64898, 65047, 65176, 65286, 65376, 65446, 65496, 65526, 65536};
// The same sines as plain fractions, for kxVectorLengthBearingF.
const double kxSineTable[91] = {0,
                                0.01745240644,
                                0.0348994967,
                                0.05233595624,
                                0.06975647374,
                                0.08715574275,
                                0.1045284633,
                                0.1218693434,
                                0.139173101,
                                0.156434465,
                                0.1736481777,
                                0.1908089954,
                                0.2079116908,
                                0.2249510543,
                                0.2419218956,
                                0.2588190451,
                                0.2756373558,
                                0.2923717047,
                                0.3090169944,
                                0.3255681545,
                                0.3420201433,
                                0.3583679495,
                                0.3746065934,
                                0.3907311285,
                                0.4067366431,
                                0.4226182617,
                                0.4383711468,
                                0.4539904997,
                                0.4694715628,
                                0.4848096202,
                                0.5,
                                0.5150380749,
                                0.5299192642,
                                0.544639035,
                                0.5591929035,
                                0.5735764364,
                                0.5877852523,
                                0.6018150232,
                                0.6156614753,
                                0.629320391,
                                0.6427876097,
                                0.656059029,
                                0.6691306064,
                                0.6819983601,
                                0.6946583705,
                                0.7071067812,
                                0.7193398003,
                                0.7313537016,
                                0.7431448255,
                                0.7547095802,
                                0.7660444431,
                                0.7771459615,
                                0.7880107536,
                                0.79863551,
                                0.8090169944,
                                0.8191520443,
                                0.8290375726,
                                0.8386705679,
                                0.8480480962,
                                0.8571673007,
                                0.8660254038,
                                0.8746197071,
                                0.8829475929,
                                0.8910065242,
                                0.8987940463,
                                0.906307787,
                                0.9135454576,
                                0.9205048535,
                                0.9271838546,
                                0.9335804265,
                                0.9396926208,
                                0.9455185756,
                                0.9510565163,
                                0.956304756,
                                0.9612616959,
                                0.9659258263,
                                0.9702957263,
                                0.9743700648,
                                0.9781476007,
                                0.9816271834,
                                0.984807753,
                                0.9876883406,
                                0.9902680687,
                                0.9925461516,
                                0.9945218954,
                                0.9961946981,
                                0.9975640503,
                                0.9986295348,
                                0.999390827,
                                0.9998476952,
                                1};

namespace {
// Saturates, so an overlong distance reads as the maximum and does not wrap to a short one.
uint32_t clampU32(int64_t v) {
  return v < 0 ? 0 : v > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}
int32_t clampI32(int64_t v) {
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}
// Turns an angle of 0 to 90 degrees from the north-south axis into a full bearing: 30 becomes 30
// north-east, 150 south-east, 210 south-west and 330 north-west.
int16_t quadrant(int16_t bearing, bool eastNeg, bool northNeg) {
  if (!eastNeg && northNeg) return static_cast<int16_t>(180 - bearing);
  if (eastNeg && northNeg) return static_cast<int16_t>(bearing + 180);
  // An angle of 0 is left alone, so due north is reported as 0 and not 360.
  if (eastNeg && bearing != 0) return static_cast<int16_t>(360 - bearing);
  return bearing;
}
}  // namespace

void kxCLatitudeTable::Clear() {
  kxCoreHeapFree(m_pFactors);
  m_pFactors = nullptr;
  m_nCount = m_nOriginRow = m_nDecimetresPerUnit = 0;
  m_nUnitsPerRow = 1;
  m_bBuilt = 0;
}

// Fills one cosine factor per row of at least one degree of latitude, from 90 degrees southwards.
// Each return of 0 leaves the table cleared and unbuilt.
int32_t kxCLatitudeTable::Build(const kxUnitTransform_t& t) {
  Clear();
  m_Transform = t;
  // Points at the member copy, so the caller's transform need not outlive this call.
  m_Geo.transform = &m_Transform;
  const double scaleY = t.yScale;
  // A scale that is not positive, or so small that a row would pass the
  // 32-bit range, gives no table (the unchecked form divides by zero).
  if (!(scaleY > 0) || 1.0 / scaleY >= INT32_MAX) return 0;
  // Takes 111.12 km per degree and rounds to a whole number: yScale 0.00001 gives 11.112, stored
  // as 11.
  m_nDecimetresPerUnit = static_cast<int32_t>(scaleY * 1111200.0 + 0.5);
  int32_t units = static_cast<int32_t>(1.0 / scaleY);
  // Truncation can leave a row just short of a degree. With yScale 0.0003, 3333 units span 0.9999
  // degrees, so 3334 are used.
  if (units * scaleY < 1.0) ++units;
  const double rowDegrees = units * scaleY;
  const double rowsD = 180.0 / rowDegrees + 0.5;
  if (units < 0 || rowsD >= INT32_MAX) {
    Clear();
    return 0;
  }
  // The extra row counts both ends: rows of exactly one degree need 181 entries for 90 down to
  // -90.
  const int32_t rows = static_cast<int32_t>(rowsD) + 1;
  m_pFactors = static_cast<uint16_t*>(kxCoreHeapAlloc(static_cast<size_t>(rows) * 2));
  if (!m_pFactors) {
    Clear();
    return 0;
  }
  m_nUnitsPerRow = units;
  double latitude = 90.0, best = 1000.0;
  for (;;) {
    const int32_t e = static_cast<int32_t>(std::fabs(latitude) + 0.5);
    // Stops before a write past the allocation or a read outside the sine table.
    if (e < 0 || e > 90 || m_nCount >= rows) {
      Clear();
      return 0;
    }
    // The cosine of the latitude on the 4096 scale: 60 degrees reads entry 30, 32767, and stores
    // 2047.
    m_pFactors[m_nCount] = static_cast<uint16_t>(kxSineTableInt[90 - e] >> 4);
    const double off = std::fabs(latitude - t.yOrigin);
    // Finds the row nearest yOrigin, which FactorAt uses as the row of y = 0. On a tie the more
    // northern row stays.
    if (off < best) {
      best = off;
      m_nOriginRow = m_nCount;
    }
    latitude -= rowDegrees;
    ++m_nCount;
    if (latitude < -90.0) break;
  }
  m_bBuilt = 1;
  return 1;
}

// Rows run from north to south, so a larger y gives a smaller index. With origin row 40 and 100000
// units per row, y = 250000 reads row 38. Positions beyond the table use its first or last row.
uint16_t kxCLatitudeTable::FactorAt(int32_t y) const {
  if (!m_bBuilt) return 0;
  int32_t index = m_nOriginRow - y / m_nUnitsPerRow;
  if (index < 0) index = 0;
  if (index >= m_nCount) index = m_nCount - 1;
  return m_pFactors[index];
}

// Scales east by cosFactor / 4096 and leaves north as it is; the length is in the unit of the
// inputs and the bearing in whole degrees. Either output pointer may be null.
int32_t kxVectorLengthBearing(int32_t east, int32_t north, int32_t cosFactor, uint32_t* length,
                              int16_t* bearing) {
  // Exact answer without the tables. Two zero inputs also end here, with length 0 and bearing 0,
  // and never reach the divisions below.
  if (east == 0) {
    if (length) *length = clampU32(std::llabs(static_cast<int64_t>(north)));
    if (bearing) *bearing = north < 0 ? 180 : 0;
    return 1;
  }
  // Only a factor of 4096 leaves east unscaled, so other due-east vectors take the table path.
  if (north == 0 && cosFactor == 4096) {
    if (length) *length = clampU32(std::llabs(static_cast<int64_t>(east)));
    if (bearing) *bearing = east >= 0 ? 90 : 270;
    return 1;
  }
  uint64_t x = static_cast<uint64_t>(std::llabs(static_cast<int64_t>(east)));
  uint64_t y = static_cast<uint64_t>(std::llabs(static_cast<int64_t>(north)));
  int32_t shift = 0;
  // Divides both sides by 16 until they are below 2^21, which limits the products below; shift
  // remembers the factor. 5,000,000 becomes 312,500 with shift 4, at the price of the low bits.
  while (x >= 0x200000 || y >= 0x200000) {
    x >>= 4;
    y >>= 4;
    shift += 4;
  }
  // The products reach 33 bits: 64-bit arithmetic keeps them whole.
  const uint64_t xs = static_cast<uint64_t>(cosFactor < 0 ? 0 : cosFactor) * x;
  // Puts north on the same 4096 scale as xs, so that the two can be compared and divided.
  const uint64_t ys = y * 4096;
  int32_t k;
  uint64_t len;
  int16_t b;
  // The larger side is the divisor, which keeps the ratio within the table's range of 0 to 1.
  if (xs >= ys) {
    // xs is not 0 here (east is not 0 unless the cosine factor is 0).
    const uint64_t d = xs / 128;
    uint64_t idx = xs == 0 ? 0 : d ? (ys + xs / 256) / d : (ys * 128 + xs / 2) / xs;
    // With east 400, north 300 and factor 4096, the index is 96 and k is 37. The bearing is then
    // 90 - 37 = 53, since k was measured from the east axis.
    k = kxArcTanTable[idx > 128 ? 128 : idx];
    b = static_cast<int16_t>(90 - k);
    // Longer side divided by the cosine of k: in that example 1638400 / 3271 gives 500. As k is at
    // most 45 the divisor is at least 2896, so it cannot be 0.
    len = xs / static_cast<uint64_t>(kxSineTableInt[90 - k] >> 4);
  } else {
    const uint64_t d = ys / 128;
    uint64_t idx = d ? (xs + ys / 256) / d : (xs * 128 + ys / 2) / ys;
    k = kxArcTanTable[idx > 128 ? 128 : idx];
    b = static_cast<int16_t>(k);
    len = ys / static_cast<uint64_t>(kxSineTableInt[90 - k] >> 4);
  }
  if (bearing) *bearing = quadrant(b, east < 0, north < 0);
  // Undoes the scaling of the two sides before limiting to 32 bits.
  if (length) *length = clampU32(static_cast<int64_t>(len << shift));
  return 1;
}

// Float counterpart of kxVectorLengthBearing. Here cosFactor is a plain ratio with 1 meaning no
// shrinking, not a value on the 4096 scale.
int32_t kxVectorLengthBearingF(float east, float north, float cosFactor, float* length,
                               int16_t* bearing) {
  const float ax = std::fabs(east), ay = std::fabs(north);
  // Sides this close to 0 are handled apart, so that neither ratio below is taken with a vanishing
  // divisor.
  if (static_cast<double>(ax) < 1e-28) {
    if (length) *length = ay;
    if (bearing) *bearing = north >= 0 ? 0 : 180;
    return 1;
  }
  if (static_cast<double>(ay) < 1e-28) {
    if (length) *length = ax * cosFactor;
    if (bearing) *bearing = east >= 0 ? 90 : 270;
    return 1;
  }
  const float axc = ax * cosFactor;
  int32_t k;
  int16_t b;
  float len;
  if (axc >= ay) {
    // The index is cut off, not rounded as in the integer version.
    const int32_t idx = static_cast<int32_t>(128.0f * ay / axc);
    k = kxArcTanTable[idx > 128 ? 128 : idx];
    b = static_cast<int16_t>(90 - k);
    // East 400 and north 300 with factor 1 give k = 37 and 400 / 0.7986, about 500.9.
    len = static_cast<float>(axc / kxSineTable[90 - k]);
  } else {
    const int32_t idx = static_cast<int32_t>(128.0f * axc / ay);
    k = kxArcTanTable[idx > 128 ? 128 : idx < 0 ? 0 : idx];
    b = static_cast<int16_t>(k);
    len = static_cast<float>(ay / kxSineTable[90 - k]);
  }
  if (bearing) *bearing = quadrant(b, east < 0, north < 0);
  if (length) *length = len;
  return 1;
}

// Works in decimetres and reports whole metres. Without a built table it returns 0 and leaves both
// outputs unwritten.
int32_t kxMapDistanceBearing(const kxCLatitudeTable* table, kxIntPoint_t a, kxIntPoint_t b,
                             uint32_t* distance, int16_t* bearing) {
  if (!table || !table->m_bBuilt) return 0;
  // One factor, taken at the middle latitude, serves the whole line. The sum is made in 64 bits
  // because two large y values could pass 32.
  const int64_t f = table->FactorAt(static_cast<int32_t>((static_cast<int64_t>(a.y) + b.y) / 2));
  // The origin row's factor is the reference for x: one x unit there is as long as one y unit, and
  // elsewhere it is scaled by f / f0.
  const int64_t f0 = table->m_pFactors[table->m_nOriginRow];
  const int64_t u = table->m_nDecimetresPerUnit;
  const int64_t dx = static_cast<int64_t>(b.x) - a.x;
  const int64_t dy = static_cast<int64_t>(a.y) - b.y;
  uint32_t length = 0;
  int16_t angle = 0;
  int32_t result = 1;
  if (dx == 0) {
    length = clampU32(u * std::llabs(dy));
    angle = dy <= 0 ? 180 : 0;
  } else if (dy == 0) {
    length = clampU32(f0 ? u * std::llabs(dx) * f / f0 : 0);
    angle = dx > 0 ? 90 : 270;
  } else {
    // In 64 bits: dx * u * 4096 passes 32 bits beyond some 50 km.
    const int32_t east = clampI32(f0 ? dx * u * 4096 / f0 : 0);
    // The callee multiplies east by f / 4096, which cancels the 4096 put in above and leaves dx *
    // u * f / f0.
    result =
        kxVectorLengthBearing(east, clampI32(u * dy), static_cast<int32_t>(f), &length, &angle);
  }
  // Rounds to the nearest metre: 1234 gives 123 and 1235 gives 124. Testing the remainder avoids
  // adding 5 first, which could wrap at the clamped maximum.
  if (distance) *distance = length / 10 + (length % 10 >= 5 ? 1 : 0);
  if (bearing) *bearing = angle;
  return result;
}

namespace {
// Routing length of two plain map points (64-bit: the sum passes 32 bits
// over a few degrees); 0 without a cosine table.
uint32_t routeLengthUnits(int32_t px, int32_t py, int32_t qx, int32_t qy) {
  const kxIMapContext* c = kxGetMapContext();
  if (!c || c->CosTableSize() <= 0 || !c->CosTable()) return 0;
  const int64_t dx = std::llabs(static_cast<int64_t>(qx) - px);
  const int64_t dy = std::llabs(static_cast<int64_t>(qy) - py);
  const int64_t mid = (static_cast<int64_t>(py) + qy) / 2;
  const int32_t step = c->CosStep() ? c->CosStep() : 1;
  // As in FactorAt, the index falls as y rises; it is then held within the table.
  int64_t index = c->CosOriginIndex() - mid / step;
  if (index < 0) index = 0;
  if (index > c->CosTableSize() - 1) index = c->CosTableSize() - 1;
  const int64_t cosine = c->CosTable()[index];
  // Two thirds of the weighted sum of both sides, not a straight-line length. Cosine 50,
  // multiplier 100, dx 30 and dy 60 give 2 * (1500 + 6000) / 3 = 5000.
  return clampU32(2 * (cosine * dx + static_cast<int64_t>(c->CosMultiplier()) * dy) / 3);
}

uint32_t toCost(uint32_t length) {
  const kxIMapContext* c = kxGetMapContext();
  // Millisecond costs are two fifths of the length, so 1000 becomes 400. The 64-bit constant keeps
  // the doubling from wrapping.
  return c && c->CostInMillisec() ? static_cast<uint32_t>(2ull * length / 5) : length;
}
}  // namespace

uint32_t kxRouteLength(kxPosition_t p, kxPosition_t q) {
  // Position coordinates carry an extra low bit that plain map points lack; the shift drops it, so
  // 2001 becomes 1000.
  return routeLengthUnits(p.x >> 1, p.y >> 1, q.x >> 1, q.y >> 1);
}

uint32_t kxRouteLengthCost(kxPosition_t p, kxPosition_t q) { return toCost(kxRouteLength(p, q)); }

uint32_t kxSegmentPieceLength(kxIntPoint_t p, kxIntPoint_t q) {
  uint32_t v = toCost(routeLengthUnits(p.x, p.y, q.x, q.y));
  const kxIMapContext* c = kxGetMapContext();
  // Half as much again undoes the two-thirds factor of routeLengthUnits for pieces that run mainly
  // along one axis, where the sum of the sides is close to the real length. 400 becomes 600.
  if (c && c->LengthCalcType() != 0 && !kxIsDiagonal(p, q))
    v = clampU32(static_cast<int64_t>(3ull * v >> 1));
  return v;
}

// True while neither side is more than 2.5 times the other: 10 by 4 is diagonal, 10 by 3 is not.
// Two equal points count as diagonal.
int32_t kxIsDiagonal(kxIntPoint_t p, kxIntPoint_t q) {
  const int64_t a = std::llabs(static_cast<int64_t>(p.y) - q.y);
  const int64_t b = std::llabs(static_cast<int64_t>(p.x) - q.x);
  return !(5 * a < 2 * b) && !(5 * b < 2 * a) ? 1 : 0;
}

// Codes 0 to 7 go round in eighths from +x through +y: (10, 3) gives 0, (10, 5) gives 1 and (-3,
// -10) gives 6. A zero vector gives 0. At exactly 5 to 2 this picks an axis, whereas kxIsDiagonal
// still says diagonal.
int32_t kxDirectionCode(int32_t dx, int32_t dy) {
  const int64_t a = std::llabs(static_cast<int64_t>(dx));
  const int64_t b = std::llabs(static_cast<int64_t>(dy));
  if (2 * a >= 5 * b) return dx >= 0 ? 0 : 4;
  if (2 * b < 5 * a) {
    if (dx >= 0) return dy >= 0 ? 1 : 7;
    return dy >= 0 ? 3 : 5;
  }
  return dy >= 0 ? 2 : 6;
}

kxCGeometryContext::kxCGeometryContext(const kxUnitTransform_t& transform)
    : m_Transform(transform) {
  // m_Geo holds a pointer to this object's m_Transform, so a memberwise copy would still refer to
  // the first object.
  m_Geo.transform = &m_Transform;
}

double kxCGeometryContext::Distance(const kxIntPoint_t* points, uint16_t count, kxIntPoint_t p,
                                    uint16_t* piece) {
  return kxPolylineDistance(m_Geo, points, count, p, piece);
}

bool kxCGeometryContext::Project(const kxIntPoint_t* points, uint16_t count, kxIntPoint_t p,
                                 kxDblPoint_t* nearest, uint16_t* piece) {
  // The result goes to a local first, so nearest may be null and is not written when the
  // projection fails.
  kxDblPoint_t out{};
  if (!kxNearestOnPolylineToUnitPoint(out, m_Geo, points, count, p, piece)) return false;
  if (nearest) *nearest = out;
  return true;
}
