// Integer geometry on 1e-5 degree positions. Products of a coordinate
// difference and a table entry are formed in 64 bits; the results equal the
// 32-bit two-halves form wherever that one does not overflow.
#include "coords/intgeom.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

struct Tables {
  int32_t trig[724];  // sine 0..361, then cosine 0..361
  int32_t tangent[91];
  Tables() {
    const double piApprox = 22.0 / 7.0;
    for (int i = 0; i < 360; ++i) {
      double r = i * piApprox / 180.0;
      trig[i] = static_cast<int32_t>(std::trunc(65536.0 * std::sin(r)));
      trig[362 + i] = static_cast<int32_t>(std::trunc(65536.0 * std::cos(r)));
    }
    trig[360] = 0;
    trig[361] = 0;
    trig[362 + 360] = 65536;
    trig[362 + 361] = 0;
    tangent[0] = 0;
    for (int i = 1; i <= 90; ++i)
      tangent[i] = static_cast<int32_t>(std::lround(1024.0 * std::tan((i - 0.5) * M_PI / 180.0)));
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

const Tables& kTables = tables();

int64_t scaleByCos64(int64_t c, int64_t d) {
  return (c * (d >> 15) >> 1) + (c * (d & 0x7fff) >> 16);
}

// Table index of a heading: negative h becomes h mod 360 + 360; beyond the
// table's 362 entries the heading is reduced mod 360.
int headingIndex(int32_t h) {
  if (h < 0) return h % 360 + 360;
  if (h > 361) return h % 360;
  return h;
}

int64_t metresFromUnits(int64_t units) { return units * 111120 / 100000; }

}  // namespace

const int32_t* const ovnSineTable = kTables.trig;
const int32_t* const ovnCosineTable = kTables.trig + 362;
const int32_t* const ovnTangentTable = kTables.tangent;

int32_t ovnCosOfLatitude(int32_t latitude) {
  int32_t deg = std::abs(latitude / 100000);
  if (deg > 361) deg = 90;  // not a latitude; keep inside the table
  return tables().trig[362 + deg];
}

int32_t ovnScaleByCos(int32_t c, int32_t d) { return static_cast<int32_t>(scaleByCos64(c, d)); }

int16_t ovnAbsHeadingDiff(int16_t a, int16_t b) {
  int d = static_cast<int16_t>(a - b);
  if (d >= 180)
    d -= 360;
  else if (d <= -181)
    d += 360;
  return static_cast<int16_t>(std::abs(d));
}

int32_t ovnIntSqrt(int32_t n, int32_t steps) {
  if (n < 1) return 0;
  int64_t b = n, c = 1, d = 2;
  while (d < b) {
    c = d;
    b /= 2;
    d *= 2;
  }
  int64_t guess = (b + c) / 2;
  for (int32_t i = 0; i < steps && guess > 0; ++i) guess = (guess + n / guess) / 2;
  return static_cast<int32_t>(guess);
}

int32_t ovnUnitsToMetres(int32_t units) { return static_cast<int32_t>(metresFromUnits(units)); }

int32_t ovnPositionDistance(const kxPosition_t& p1, const kxPosition_t& p2) {
  int64_t dx = scaleByCos64(ovnCosOfLatitude(p1.y), std::llabs(int64_t{p2.x} - p1.x));
  int64_t dy = std::llabs(int64_t{p2.y} - p1.y);
  int k = 0;
  while (dy > 32767 || dx > 32767) {
    dy >>= 1;
    dx >>= 1;
    ++k;
  }
  // Two Newton steps: after one the root of a whole degree is still 0.06%
  // high (111191 m); two give the exact 111120 m.
  int64_t r = ovnIntSqrt(static_cast<int32_t>(dy * dy + dx * dx), 2);
  r = k >= 32 ? 0 : r << k;
  return static_cast<int32_t>(metresFromUnits(r));
}

int16_t ovnPositionBearing(const kxPosition_t& p1, const kxPosition_t& p2, int scaleLongitude) {
  int64_t dx = int64_t{p2.x} - p1.x;
  if (scaleLongitude == 1) dx = scaleByCos64(ovnCosOfLatitude(p2.y), dx);
  int64_t dy = int64_t{p2.y} - p1.y;
  const int32_t* tan = ovnTangentTable;
  // 64-bit slope: dy * 1024 overflows 32 bits beyond about 21 degrees.
  int64_t s = dx != 0 ? std::llabs(dy * 1024 / dx) : int64_t{tan[90]} + 1;
  int a = 0;
  if (s > tan[90]) {
    a = 90;
  } else {
    for (int i = 89; i > 0; --i)
      if (tan[i] < s) {
        a = i;
        break;
      }
  }
  if (dx > 0) return static_cast<int16_t>(dy >= 0 ? 90 - a : 90 + a);
  if (dx < 0) {
    if (dy < 0) return static_cast<int16_t>(270 - a);
    return static_cast<int16_t>(a == 90 ? 0 : 270 + a);
  }
  return dy > 0 ? 0 : 180;
}

void ovnMovePosition(const kxPosition_t& from, int32_t heading, int32_t metres, kxPosition_t* to) {
  if (!to) return;
  int h = headingIndex(heading);
  // Tenths of a unit, in 64 bits: no 16-bit wrap of the distance.
  int64_t e = int64_t{metres} * 10 * 100000 / 111120;
  int64_t c = ovnCosOfLatitude(from.y);
  if (c == 0) c = 1;
  int64_t dLon = e * ovnSineTable[h] / c / 10;
  int64_t dLat = ((e * ovnCosineTable[h]) >> 16) / 10;
  to->x = static_cast<int32_t>(from.x + dLon);
  to->y = static_cast<int32_t>(from.y + dLat);
}

float ovnPositionDistanceDouble(const kxPosition_t& p1, const kxPosition_t& p2) {
  double dx = (double(p2.x) - p1.x) * 1.1112 * std::cos(p1.y * 1.7453292519943297e-07);
  double dy = (double(p2.y) - p1.y) * 1.1112;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

kxPosition_t ovnPositionDiff(const kxPosition_t& a, const kxPosition_t& b) {
  return {static_cast<int32_t>(int64_t{a.x} - b.x), static_cast<int32_t>(int64_t{a.y} - b.y)};
}

kxPosition_t ovnPositionSum(const kxPosition_t& a, const kxPosition_t& b) {
  return {static_cast<int32_t>(int64_t{a.x} + b.x), static_cast<int32_t>(int64_t{a.y} + b.y)};
}

kxPosition_t ovnRotateIntoHeading(const kxPosition_t& v, int16_t heading) {
  int h = headingIndex(heading);
  int64_t sn = ovnSineTable[h], cs = ovnCosineTable[h];
  int64_t along = ((v.x * sn) >> 16) + ((v.y * cs) >> 16);
  int64_t across = ((-v.x * cs) >> 16) + ((v.y * sn) >> 16);
  return {static_cast<int32_t>(along), static_cast<int32_t>(across)};
}

kxPosition_t ovnRotateOutOfHeading(const kxPosition_t& v, int16_t heading) {
  int h = headingIndex(heading);
  int64_t sn = ovnSineTable[h], cs = ovnCosineTable[h];
  int64_t x = ((v.x * sn) >> 16) - ((v.y * cs) >> 16);
  int64_t y = ((v.x * cs) >> 16) + ((v.y * sn) >> 16);
  return {static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

kxPosition_t ovnPerpendicularFoot(const kxPosition_t& position, const kxPosition_t& start,
                                  int16_t heading) {
  int64_t c = ovnCosOfLatitude(start.y);
  kxPosition_t d = ovnPositionDiff(position, start);
  d.x = static_cast<int32_t>(scaleByCos64(c, d.x));
  kxPosition_t r = ovnRotateIntoHeading(d, heading);
  r.y = 0;  // drop the across part
  kxPosition_t back = ovnRotateOutOfHeading(r, heading);
  if (c == 0) c = 1;
  back.x = static_cast<int32_t>((int64_t{back.x} << 16) / c);
  return ovnPositionSum(back, start);
}

bool ovnPointInSegmentBox(const kxPosition_t& p, const kxPosition_t& s, const kxPosition_t& e,
                          int32_t margin) {
  int64_t x0 = std::min(s.x, e.x) - int64_t{margin}, x1 = std::max(s.x, e.x) + int64_t{margin};
  int64_t y0 = std::min(s.y, e.y) - int64_t{margin}, y1 = std::max(s.y, e.y) + int64_t{margin};
  return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
}

int ovnNearestPointOnLine(const kxPosition_t& position, const ovnPointList_t& line,
                          const uint32_t* lineLength, kxPosition_t* nearest, uint32_t* distance,
                          uint8_t* fraction, uint8_t* side) {
  if (!line.points || line.count < 2) return -1;
  uint32_t best = UINT32_MAX;
  int64_t total = 0, bestAlong = 0;
  kxPosition_t bestPoint = line.points[0];
  uint8_t bestSide = 0;
  for (uint16_t i = 1; i < line.count; ++i) {
    const kxPosition_t& s = line.points[i - 1];
    const kxPosition_t& e = line.points[i];
    int16_t b = ovnPositionBearing(s, e, 1);
    int64_t le = total + ovnPositionDistance(s, e);
    kxPosition_t f = ovnPerpendicularFoot(position, s, b);
    bool onSegment = ovnPointInSegmentBox(f, s, e, 6);
    int32_t ds = 0, de = 0;
    uint32_t candidate;
    if (onSegment) {
      candidate = static_cast<uint32_t>(ovnPositionDistance(position, f));
    } else {
      ds = ovnPositionDistance(position, s);
      de = ovnPositionDistance(position, e);
      candidate = static_cast<uint32_t>(std::min(ds, de));
    }
    if (candidate <= best) {
      best = candidate;
      if (onSegment) {
        bestPoint = f;
        int64_t along = le - ovnPositionDistance(f, e);
        bestAlong = along >= 0 ? along : le;
      } else if (ds >= de) {
        bestPoint = e;
        bestAlong = le;
      } else {
        bestPoint = s;
        bestAlong = le > ds ? le - ds : le;
      }
      int d = (ovnPositionBearing(s, position, 1) - b + 360) % 360;
      bestSide = (d >= 180 || d < 0) ? 1 : 0;
    }
    total = le;
  }
  uint32_t length = lineLength ? *lineLength : 0;
  uint64_t along = static_cast<uint64_t>(std::max<int64_t>(0, std::min(bestAlong, total)));
  // A zero length has no fraction to give; 0 stands for the line's start.
  uint8_t frac = length == 0 ? 0 : static_cast<uint8_t>(along * 255 / length);
  if (nearest) *nearest = bestPoint;
  if (distance) *distance = best;
  if (fraction) *fraction = frac;
  if (side) *side = bestSide;
  return 0;
}

ovnCTurnPointFilter::ovnCTurnPointFilter() = default;
ovnCTurnPointFilter::~ovnCTurnPointFilter() = default;

void ovnCTurnPointFilter::SetThresholds(int16_t minAngle, int16_t minDistance) {
  m_minAngle = minAngle;
  m_minDistance = minDistance;
  m_held = 0;
}

bool ovnCTurnPointFilter::Accept(kxPosition_t* position, int16_t extraDistance) {
  if (!position) return false;
  if (m_held == 0) {
    m_first = *position;
    m_last = *position;
    m_previousBearing = m_currentBearing = 0;
    m_held = 1;
    return true;
  }
  const kxPosition_t from = m_held == 1 ? m_first : m_last;
  if (ovnPositionDistance(from, *position) < int32_t{m_minDistance} + extraDistance) return false;
  int16_t b = ovnPositionBearing(from, *position, 1);
  bool corner = false;
  if (m_held == 2 && std::max(ovnAbsHeadingDiff(m_previousBearing, b),
                              ovnAbsHeadingDiff(m_currentBearing, b)) >= m_minAngle) {
    *position = m_last;
    m_previousBearing = m_currentBearing;
    corner = true;
  }
  m_currentBearing = b;
  m_held = 2;
  m_last = *position;
  return corner;
}
