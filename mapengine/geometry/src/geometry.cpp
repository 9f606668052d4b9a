// Plane geometry of the map engine. Degree operations are double; the fast
// polyline search and the integer tests use integer products, widened to
// 64 bits here so that long segments cannot overflow.
#include "kx/geometry/geometry.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// Converts map units to degrees and answers distance, nearest-point, containment, box and clipping
// questions. The degree functions weight longitude by ctx.k, which kxGeoSetRefLatitude fills from
// a cosine table; kxDistanceSq and kxDistanceMetres refresh it themselves, while the segment and
// polyline functions use whatever value is there. Polyline searches choose a segment index first
// and project onto that segment afterwards, choosing either in doubles or through the fixed-point
// step. The polygon clip step reports lack of room through a per-thread flag that stays set until
// it is reset.
constexpr double kDegenerate = 1e-6;     // degrees, per coordinate
// Compared with the weighted length k*dx^2 + dy^2, so a segment with clearly different longitudes
// can still fall below it when k is close to 0, near the poles.
constexpr double kDegenerateSq = 1e-12;  // squared segment length

// Goes through decimal text so that the precision is relative to the magnitude of v. With 10
// digits, a computed cos^2(60) that is a hair off 0.25 comes back as 0.25.
double RoundSignificant(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", digits - 1, v);
  return std::strtod(buf, nullptr);
}

// Entry n belongs to n whole degrees, 0 to 90 inclusive, hence 91 slots.
struct Tables {
  std::array<double, 91> cos2{};
  std::array<double, 91> cos{};
  Tables() {
    const double pi = 3.141592653589793;
    for (int n = 0; n <= 90; ++n) {
      double c = std::cos(n * pi / 180.0);
      cos2[n] = RoundSignificant(c * c, 10);
      cos[n] = std::round(c * 1e14) / 1e14;
    }
    // The computed cosine of 90 degrees is a tiny non-zero number, and rounding to significant
    // digits would preserve its square, so the end entries are set outright.
    cos2[0] = 1.0;
    cos[0] = 1.0;
    cos2[90] = 0.0;
    cos[90] = 0.0;
  }
};

// The first call builds the tables; a function-local static is initialised once even when several
// threads arrive together.
const Tables& T() {
  static const Tables t;
  return t;
}

// m is a non-negative whole number of degrees. The remainder modulo 180 is mirrored at 90, so 91
// reads entry 89, 120 reads entry 60, and the index stays within 0..90.
int Fold(double m) {
  double f = std::fmod(m, 180.0);
  if (f > 90.0) f = 180.0 - f;
  return static_cast<int>(f);
}

// Both neighbouring whole degrees are folded separately, so the interpolation also works across
// the pole: 90.5 lies halfway between entries 90 and 89.
double Interpolate(const std::array<double, 91>& tab, double latitude) {
  double lat = std::fabs(latitude);
  // Infinity and NaN would reach the integer cast in Fold as NaN, so they take the equator's entry
  // instead.
  if (!std::isfinite(lat)) return tab[0];
  double n = std::trunc(lat);
  double f = lat - n;
  double a = tab[Fold(n)];
  double b = tab[Fold(n + 1.0)];
  return a + (b - a) * f;
}

// Compares unweighted degrees on both axes, so the answer does not depend on ctx.k.
bool Near(kxDblPoint_t a, kxDblPoint_t b) {
  return std::fabs(a.x - b.x) < kDegenerate && std::fabs(a.y - b.y) < kDegenerate;
}

double PointDistSq(double k, kxDblPoint_t p, kxDblPoint_t a) {
  double dx = p.x - a.x, dy = p.y - a.y;
  return k * dx * dx + dy * dy;
}

// One flag per thread: it has to be read on the thread that ran the clip.
thread_local bool g_clipOverflow = false;

// Products of two full-range 32-bit differences need more than 64 bits.
__extension__ typedef __int128 Wide128;

}  // namespace

double kxCos2Table(int n) { return (n < 0 || n > 90) ? 0.0 : T().cos2[n]; }
double kxCosTable(int n) { return (n < 0 || n > 90) ? 0.0 : T().cos[n]; }
double kxCos2Interpolated(double latitude) { return Interpolate(T().cos2, latitude); }
double kxCosInterpolated(double latitude) { return Interpolate(T().cos, latitude); }

kxDblPoint_t kxUnitToDegrees(const kxUnitTransform_t* t, kxIntPoint_t p) {
  if (t == nullptr) return {static_cast<double>(p.x), static_cast<double>(p.y)};
  return {p.x * t->xScale + t->xOrigin, p.y * t->yScale + t->yOrigin};
}

double kxGeoSetRefLatitude(kxCGeoContext& ctx, kxDblPoint_t p) {
  ctx.k = kxCos2Interpolated(p.y);
  return ctx.k;
}

// Works from b: dot is the weighted product of (b - p) and (a - b). A positive dot puts p beyond
// b, -dot > len puts it beyond a, and in between the squared projection is taken off dB. For p
// (1,1), a (0,0), b (2,0) and k = 1: dB = 2, dot = -2, len = 4, result 2 - 4/4 = 1.
double kxSegmentDistSq(const kxCGeoContext& ctx, kxDblPoint_t p, kxDblPoint_t a, kxDblPoint_t b) {
  const double k = ctx.k;
  if (Near(a, b)) return PointDistSq(k, p, a);
  double dx = a.x - b.x, dy = a.y - b.y;
  double len = k * dx * dx + dy * dy;
  double bx = b.x - p.x, by = b.y - p.y;
  double dB = k * bx * bx + by * by;
  if (len < kDegenerateSq) return dB;
  double dot = by * dy + bx * k * dx;
  if (dot > 0) return dB;
  // The squared distance to a expands to dB + 2*dot + len. The fabs here and below keeps rounding
  // from producing a tiny negative distance.
  if (-dot > len) return std::fabs(dB + 2 * dot + len);
  return std::fabs(dB - dot * dot / len);
}

double kxUnitSegmentDistSq(const kxCGeoContext& ctx, kxDblPoint_t p, kxIntPoint_t a,
                           kxIntPoint_t b) {
  return kxSegmentDistSq(ctx, p, kxUnitToDegrees(ctx.transform, a),
                         kxUnitToDegrees(ctx.transform, b));
}

void kxNearestOnSegment(const kxCGeoContext& ctx, kxDblPoint_t p, kxDblPoint_t a, kxDblPoint_t b,
                        kxDblPoint_t& out) {
  if (Near(a, b)) {
    out = a;
    return;
  }
  const double k = ctx.k;
  double dx = a.x - b.x, dy = a.y - b.y;
  double len = k * dx * dx + dy * dy;
  // t is the fraction of the way from b to a. It stays at the midpoint when the weighted length is
  // too small to divide by, whereas kxSegmentDistSq measures to b in that case.
  double t = 0.5;
  if (len > kDegenerateSq) t = -(k * (b.x - p.x) * dx + (b.y - p.y) * dy) / len;
  if (t < 0) {
    out = b;
  } else if (t > 1) {
    out = a;
  } else {
    out = {(1 - t) * b.x + t * a.x, (1 - t) * b.y + t * a.y};
  }
}

void kxNearestOnUnitSegment(const kxCGeoContext& ctx, kxDblPoint_t p, kxIntPoint_t a,
                            kxIntPoint_t b, kxDblPoint_t& out) {
  kxNearestOnSegment(ctx, p, kxUnitToDegrees(ctx.transform, a), kxUnitToDegrees(ctx.transform, b),
                     out);
}

bool kxNearestOnPolyline(kxDblPoint_t& out, const kxCGeoContext& ctx, const kxIntPoint_t* pts,
                         uint16_t count, kxDblPoint_t p, uint16_t* segIndex, double* distSq) {
  if (count == 0 || pts == nullptr) return false;
  if (count == 1) {
    out = kxUnitToDegrees(ctx.transform, pts[0]);
    if (segIndex) *segIndex = 0;
    if (distSq) *distSq = PointDistSq(ctx.k, p, out);
    return true;
  }
  uint16_t best = 0;
  double bestD = kxUnitSegmentDistSq(ctx, p, pts[0], pts[1]);
  // The strict comparison keeps the earliest of equally near segments. i + 1 is evaluated as int,
  // so it does not wrap for the largest count.
  for (uint16_t i = 1; i + 1 < count; ++i) {
    double d = kxUnitSegmentDistSq(ctx, p, pts[i], pts[i + 1]);
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  if (segIndex) *segIndex = best;
  if (distSq) *distSq = bestD;
  kxNearestOnUnitSegment(ctx, p, pts[best], pts[best + 1], out);
  return true;
}

bool kxNearestOnPolylineToUnitPoint(kxDblPoint_t& out, const kxCGeoContext& ctx,
                                    const kxIntPoint_t* pts, uint16_t count, kxIntPoint_t p,
                                    uint16_t* segIndex) {
  return kxNearestOnPolyline(out, ctx, pts, count, kxUnitToDegrees(ctx.transform, p), segIndex,
                             nullptr);
}

namespace {
// (d * factor) >> 12, widened so that large differences do not overflow.
int64_t ScaleX(int64_t d, int32_t factor) { return (d * factor) >> 12; }
}  // namespace

// Integer counterpart of kxSegmentDistSq, with x differences scaled into y units first. For p
// (0,50), a (-100,0), b (100,0) and factor 4096: dB = 12500, dot = -20000, len = 40000, so the
// result is 12500 - 10000 = 2500 with code 2.
int64_t kxSegmentDistSqFixed(kxIntPoint_t p, kxIntPoint_t a, kxIntPoint_t b, int32_t& code,
                             int32_t xFactor) {
  // 128-bit sums: squares of full-range 32-bit differences leave 64 bits.
  __extension__ typedef __int128 Wide;
  // Sums outside 64 bits saturate, so a very distant segment still compares as distant instead of
  // wrapping to a small or negative value.
  auto clamp = [](Wide v) -> int64_t {
    if (v > Wide(INT64_MAX)) return INT64_MAX;
    if (v < Wide(INT64_MIN)) return INT64_MIN;
    return int64_t(v);
  };
  const Wide byp = int64_t(b.y) - p.y;
  const Wide sbx = ScaleX(int64_t(b.x) - p.x, xFactor);
  const Wide dB = byp * byp + sbx * sbx;
  const int64_t rawDx = int64_t(b.x) - a.x, rawDy = int64_t(b.y) - a.y;
  // Segments under 10 raw units on both axes are measured to b even when a is nearer: a (3,3), b
  // (0,0), p (0,20) gives 400, not 298.
  if (dB == 0 || (std::llabs(rawDy) < 10 && std::llabs(rawDx) < 10)) {
    code = 1;
    return clamp(dB);
  }
  const Wide ady = int64_t(a.y) - b.y;
  const Wide sadx = ScaleX(int64_t(a.x) - b.x, xFactor);
  const Wide len = ady * ady + sadx * sadx;
  // Differing ends can still scale to zero length, for example a horizontal segment with xFactor
  // 0. The division below needs len above zero.
  if (len == 0) {
    code = 1;
    return clamp(dB);
  }
  const Wide dot = byp * ady + sbx * sadx;
  if (dot > 0) {
    code = 1;
    return clamp(dB);
  }
  if (-dot <= len) {
    code = 2;
    const Wide nd = -dot;
    // Below this limit the square of nd fits in 64 unsigned bits and integer division can be used;
    // larger projections go through double.
    if (nd < Wide(0xFFFFFFFFll)) {
      uint64_t q = uint64_t(nd) * uint64_t(nd) / uint64_t(clamp(len));
      return clamp(dB - Wide(q));
    }
    double r = double(dB) - double(dot) * double(dot) / double(len);
    return int64_t(r);
  }
  code = 0;
  return clamp(dB + 2 * dot + len);
}

// The slow path leaves the whole search to kxNearestOnPolyline. The fast path uses integers only
// to choose the segment, then projects p in degrees, so both return squared degrees weighted by
// ctx.k.
double kxPolylineDistance(const kxCGeoContext& ctx, const kxIntPoint_t* pts, uint16_t count,
                          kxIntPoint_t p, uint16_t* segIndex, kxDblPoint_t* nearest, bool fast) {
  if (count == 0 || pts == nullptr) return std::numeric_limits<double>::infinity();
  const kxDblPoint_t pd = kxUnitToDegrees(ctx.transform, p);
  if (!fast) {
    kxDblPoint_t n{};
    double d = 0;
    kxNearestOnPolyline(n, ctx, pts, count, pd, segIndex, &d);
    if (nearest) *nearest = n;
    return d;
  }
  kxDblPoint_t n{};
  if (count == 1) {
    n = kxUnitToDegrees(ctx.transform, pts[0]);
    if (segIndex) *segIndex = 0;
  } else {
    // The cosine is taken at the latitude of p, not from ctx.k. With equal scales at 60 degrees
    // the factor becomes 0.5 * 4096 = 2048.
    double c = kxCosInterpolated(pd.y);
    double ratio = 1.0;
    if (ctx.transform && ctx.transform->yScale != 0.0)
      ratio = ctx.transform->xScale / ctx.transform->yScale;
    const double f = std::trunc(c * ratio * 4096.0 + 0.5);
    // Casting a double outside the int32 range is undefined, so such a value, or NaN, becomes 0
    // and the search then compares y differences only.
    const int32_t factor = (f >= -2147483648.0 && f <= 2147483647.0) ? static_cast<int32_t>(f) : 0;
    uint16_t best = 0;
    int32_t code = 0;
    int64_t bestD = kxSegmentDistSqFixed(p, pts[0], pts[1], code, factor);
    for (uint16_t i = 1; i + 1 < count; ++i) {
      int64_t d = kxSegmentDistSqFixed(p, pts[i], pts[i + 1], code, factor);
      if (d < bestD) {
        bestD = d;
        best = i;
      }
    }
    if (segIndex) *segIndex = best;
    kxNearestOnUnitSegment(ctx, pd, pts[best], pts[best + 1], n);
  }
  if (nearest) *nearest = n;
  return PointDistSq(ctx.k, pd, n);
}

// Overwrites ctx.k with the weight for the mean latitude of a and b, and later calls with the same
// context will use it.
double kxDistanceSq(kxCGeoContext& ctx, kxIntPoint_t a, kxIntPoint_t b) {
  kxDblPoint_t da = kxUnitToDegrees(ctx.transform, a), db = kxUnitToDegrees(ctx.transform, b);
  kxGeoSetRefLatitude(ctx, {(da.x + db.x) * 0.5, (da.y + db.y) * 0.5});
  return PointDistSq(ctx.k, da, db);
}

uint32_t kxDistanceMetres(kxCGeoContext& ctx, kxIntPoint_t a, kxIntPoint_t b) {
  double m = std::trunc(std::sqrt(kxDistanceSq(ctx, a, b)) * kxMetresPerDegree + 0.5);
  // The negated comparison also catches NaN, which would otherwise reach the cast.
  if (!(m < 4294967295.0)) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(m);
}

// Counts the edges crossed by a ray from p towards larger x. An edge includes its lower y but not
// its upper, so a vertex where the outline passes through the ray's height counts once. Horizontal
// edges never match, which also keeps the divisor from being zero.
bool kxPointInPolygon(kxDblPoint_t p, const kxDblPoint_t* v, uint16_t count) {
  if (count == 0 || v == nullptr) return false;
  bool inside = false;
  // c trails i by one and starts at the last vertex, so the ring closes without a repeated point.
  for (uint16_t i = 0, c = count - 1; i < count; c = i++) {
    const double yi = v[i].y, yc = v[c].y;
    if ((yi <= p.y && p.y < yc) || (yc <= p.y && p.y < yi)) {
      double x = (p.y - yi) * (v[c].x - v[i].x) / (yc - yi) + v[i].x;
      if (p.x < x) inside = !inside;
    }
  }
  return inside;
}

bool kxPointInUnitPolygon(kxDblPoint_t p, const kxIntPoint_t* v, uint16_t count,
                          const kxUnitTransform_t* t) {
  if (count == 0 || v == nullptr) return false;
  bool inside = false;
  kxDblPoint_t prev = kxUnitToDegrees(t, v[count - 1]);
  for (uint16_t i = 0; i < count; ++i) {
    kxDblPoint_t cur = kxUnitToDegrees(t, v[i]);
    if ((cur.y <= p.y && p.y < prev.y) || (prev.y <= p.y && p.y < cur.y)) {
      double x = (p.y - cur.y) * (prev.x - cur.x) / (prev.y - cur.y) + cur.x;
      if (p.x < x) inside = !inside;
    }
    prev = cur;
  }
  return inside;
}

bool kxPointInPolygonInt(kxIntPoint_t p, const kxIntPoint_t* v, uint16_t count) {
  if (count == 0 || v == nullptr) return false;
  bool inside = false;
  for (uint16_t i = 0, c = count - 1; i < count; c = i++) {
    kxIntPoint_t lo = v[i], hi = v[c];
    // With the ends ordered by y, hi.y - lo.y is positive. The test p.x < x can then be multiplied
    // out without changing direction, and no division rounds the result.
    if (lo.y > hi.y) std::swap(lo, hi);
    if (lo.y <= p.y && p.y < hi.y) {
      Wide128 lhs = Wide128(int64_t(p.x) - lo.x) * (int64_t(hi.y) - lo.y);
      Wide128 rhs = Wide128(int64_t(p.y) - lo.y) * (int64_t(hi.x) - lo.x);
      if (lhs < rhs) inside = !inside;
    }
  }
  return inside;
}

// Treats the segment as b + t * (a - b) and finds the range of t inside the box on each axis. A
// hit needs the ranges to overlap each other and 0..1. For box 0..10, a (9,12), b (12,9), x allows
// 2/3 to 4 and y allows -3 to 1/3, so no t fits both.
bool kxSegmentHitsBox(kxDblPoint_t a, kxDblPoint_t b, const kxDblBox_t& box) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  const double wx0 = box.xmin - b.x, wx1 = box.xmax - b.x;
  const double wy0 = box.ymin - b.y, wy1 = box.ymax - b.y;
  // An axis with almost no extent cannot serve as a divisor; there b itself must lie within the
  // box, and the other axis alone supplies the range of t.
  const bool degX = std::fabs(dx) < kDegenerate, degY = std::fabs(dy) < kDegenerate;
  double tmin, tmax;
  if (degX && degY) return wx0 <= 0 && 0 <= wx1 && wy0 <= 0 && 0 <= wy1;
  if (degX) {
    if (!(wx0 <= 0 && 0 <= wx1)) return false;
    tmin = std::fmin(wy0 / dy, wy1 / dy);
    tmax = std::fmax(wy0 / dy, wy1 / dy);
  } else if (degY) {
    if (!(wy0 <= 0 && 0 <= wy1)) return false;
    tmin = std::fmin(wx0 / dx, wx1 / dx);
    tmax = std::fmax(wx0 / dx, wx1 / dx);
  } else {
    double ax = wx0 / dx, bx = wx1 / dx, ay = wy0 / dy, by = wy1 / dy;
    tmin = std::fmax(std::fmin(ax, bx), std::fmin(ay, by));
    tmax = std::fmin(std::fmax(ax, bx), std::fmax(ay, by));
    if (tmin > tmax) return false;
  }
  return tmin <= 1 && tmax >= 0;
}

bool kxUnitSegmentHitsBox(kxIntPoint_t a, kxIntPoint_t b, const kxDblBox_t& box,
                          const kxUnitTransform_t* t) {
  return kxSegmentHitsBox(kxUnitToDegrees(t, a), kxUnitToDegrees(t, b), box);
}

namespace {

// Orders the ends left to right and classifies the left one: the units digit is 1 when it lies
// right of xmin, the tens digit is 0, 1 or 2 for at or below ymin, above ymin up to ymax, and
// above ymax.
bool SegmentHitsRect(kxIntPoint_t p, kxIntPoint_t q, const kxIntRect_t& r) {
  kxIntPoint_t l = p, rt = q;
  if (q.x < p.x) std::swap(l, rt);
  const int64_t L = l.x, R = rt.x, yL = l.y, yR = rt.y;
  if (r.xmax < L || (L <= r.xmin && R < r.xmin)) return false;
  int cls = L > r.xmin ? 1 : 0;
  if (yL > r.ymax) {
    if (yR > r.ymax) return false;
    cls += 20;
  } else if (yL > r.ymin) {
    cls += 10;
  } else if (yR < r.ymin) {
    return false;
  }
  const int64_t dx = R - L, dy = yR - yL;
  // A and D are the line's rise at xmax and xmin, B and C the rise needed to reach ymin and ymax,
  // all multiplied by dx. After the swap dx is not negative, so the inequalities keep their
  // direction.
  const Wide128 A = Wide128(r.xmax - L) * dy, B = Wide128(r.ymin - yL) * dx;
  const Wide128 C = Wide128(r.ymax - yL) * dx, D = Wide128(r.xmin - L) * dy;
  // Each class tests only what the left end's position leaves open. For (9,13) to (13,9) and a
  // rectangle 0..10, class 21 compares A = 1 * -4 with C = -3 * 4; A is larger, so the line is
  // still above the top at xmax and misses.
  switch (cls) {
    case 0: return B <= A && D <= C;
    case 1: return B <= A;
    case 10: return D <= C && B <= D;
    case 11: return true;
    case 20: return A <= C && B <= D;
    case 21: return A <= C;
  }
  return false;
}

bool PointInRect(kxIntPoint_t p, const kxIntRect_t& r) {
  return r.xmin <= p.x && p.x <= r.xmax && r.ymin <= p.y && p.y <= r.ymax;
}

}  // namespace

bool kxPolylineHitsRect(const kxIntPoint_t* pts, uint16_t count, const kxIntRect_t& r) {
  if (count == 0 || pts == nullptr) return false;
  if (count == 1) return PointInRect(pts[0], r);
  for (uint16_t i = 0; i + 1 < count; ++i)
    if (SegmentHitsRect(pts[i], pts[i + 1], r)) return true;
  return false;
}

// For a hit it lists the segment before, the segment itself and the one after, ascending and
// without repeats. A single point is answered by the return value alone, with written left at 0.
bool kxPolylineRectSegments(uint16_t capacity, uint16_t& written, uint16_t* indices, uint16_t count,
                            const kxIntRect_t& r, const kxIntPoint_t* pts) {
  written = 0;
  if (count == 0 || pts == nullptr) return false;
  if (count == 1) return PointInRect(pts[0], r);
  if (capacity == 0 || indices == nullptr) return false;
  int32_t last = -1;
  auto push = [&](int32_t v) {
    indices[written++] = static_cast<uint16_t>(v);
    last = v;
  };
  for (int32_t i = 0; i + 1 < count;) {
    if (SegmentHitsRect(pts[i], pts[i + 1], r)) {
      if (i > 0 && i - 1 != last) {
        push(i - 1);
        if (written >= capacity) break;
      }
      if (i != last) {
        push(i);
        if (written >= capacity) break;
      }
      // The last segment has index count - 2 and so has no follower. A follower is listed without
      // being tested, so the scan resumes one past it.
      if (i + 1 < count - 1) {
        push(i + 1);
        if (written >= capacity) break;
        i += 2;
        continue;
      }
    } else if (written > 0 && i >= last + capacity) {
      // A miss this far past the last listed index ends the scan: with capacity 8 and last index
      // 3, that happens at segment 11.
      break;
    }
    ++i;
  }
  return written > 0;
}

namespace {
// One bit per side, 0 for a point inside or on the border. Two points sharing a bit lie beyond the
// same side.
int Outcode(const kxIntRect_t& r, kxIntPoint_t p) {
  int c = 0;
  if (p.x < r.xmin)
    c |= 8;
  else if (p.x > r.xmax)
    c |= 4;
  if (p.y < r.ymin)
    c |= 2;
  else if (p.y > r.ymax)
    c |= 1;
  return c;
}
}  // namespace

// in0 and in1 describe the ends before clipping. p0 is brought inside first, then p1, and after a
// false result an end may already have been moved.
bool ClipSegment(const kxIntRect_t& r, kxIntPoint_t& p0, kxIntPoint_t& p1, bool& in0, bool& in1) {
  int c0 = Outcode(r, p0), c1 = Outcode(r, p1);
  in0 = c0 == 0;
  in1 = c1 == 0;
  // Each pass puts one coordinate of one end on an edge; truncation can move
  // a point back out by a unit, so the loop is bounded rather than trusted.
  for (int guard = 0; (c0 | c1) != 0; ++guard) {
    // A shared bit can appear only after a move: for (90,120) to (120,90) and a rectangle 0..100,
    // p0 moves to (110,100) and is then right of the rectangle together with p1.
    if ((c0 & c1) != 0 || guard >= 16) return false;
    kxIntPoint_t& m = c0 != 0 ? p0 : p1;
    int& mc = c0 != 0 ? c0 : c1;
    const double dx = double(p1.x) - p0.x, dy = double(p1.y) - p0.y;
    double x = m.x, y = m.y;
    if (x < r.xmin || x > r.xmax) {
      if (dx == 0) return false;
      double e = x < r.xmin ? r.xmin : r.xmax;
      y = y + (e - x) * dy / dx;
      x = e;
    } else {
      if (dy == 0) return false;
      double e = y < r.ymin ? r.ymin : r.ymax;
      x = x + (e - y) * dx / dy;
      y = e;
    }
    m.x = static_cast<int32_t>(std::trunc(x));
    m.y = static_cast<int32_t>(std::trunc(y));
    mc = Outcode(r, m);
  }
  return true;
}

bool kxClipOverflowFlag() { return g_clipOverflow; }
void kxClipOverflowReset() { g_clipOverflow = false; }

// Walks the ring edge by edge, keeping inside vertices and adding the crossings. False means that
// nothing is left or that room ran out; the overflow flag tells these apart, and out.count then
// still covers the points already written.
bool kxClipPolygonEdge(const kxClipEdge_t& edge, const kxClipRing_t& in, kxClipRing_t& out) {
  out.count = 0;
  const uint32_t n = in.count;
  if (n == 0 || in.points == nullptr) return false;
  auto coord = [&](kxIntPoint_t p) { return edge.axisY ? p.y : p.x; };
  auto inside = [&](kxIntPoint_t p) {
    return edge.keepBelow ? coord(p) <= edge.value : coord(p) >= edge.value;
  };
  auto cross = [&](kxIntPoint_t p, kxIntPoint_t q) {
    // p and q lie on opposite sides, so their axis coordinates differ.
    double pa = edge.axisY ? p.y : p.x, qa = edge.axisY ? q.y : q.x;
    double po = edge.axisY ? p.x : p.y, qo = edge.axisY ? q.x : q.y;
    int32_t o = static_cast<int32_t>(std::trunc((qo - po) * (edge.value - pa) / (qa - pa) + po));
    return edge.axisY ? kxIntPoint_t{o, edge.value} : kxIntPoint_t{edge.value, o};
  };
  auto flagOf = [&](uint32_t j) -> uint8_t { return in.flags ? in.flags[j] : 0; };
  auto emit = [&](kxIntPoint_t p, uint8_t f, uint32_t room) {
    if (out.count + room > edge.capacity) {
      g_clipOverflow = true;
      return false;
    }
    out.points[out.count] = p;
    if (out.flags) out.flags[out.count] = f;
    ++out.count;
    return true;
  };
  // The loop emits only the far end of each edge, so the first vertex has to be emitted here.
  if (inside(in.points[0]) && !emit(in.points[0], flagOf(0), 1)) return false;
  for (uint32_t j = 1; j < n; ++j) {
    kxIntPoint_t pv = in.points[j - 1], cur = in.points[j];
    bool a = inside(pv), b = inside(cur);
    if (a && b) {
      if (!emit(cur, flagOf(j), 1)) return false;
    } else if (a) {
      // The edge leaving this crossing runs along the clip line and comes from no input edge,
      // hence flag 0.
      if (!emit(cross(pv, cur), 0, 1)) return false;
    } else if (b) {
      // The rest of input edge j - 1 starts at this crossing and keeps its flag. Asking for room
      // for two avoids writing the crossing without the vertex that follows it.
      if (!emit(cross(pv, cur), flagOf(j - 1), 2)) return false;
      if (!emit(cur, flagOf(j), 1)) return false;
    }
  }
  kxIntPoint_t last = in.points[n - 1], first = in.points[0];
  bool a = inside(last), b = inside(first);
  // The closing edge adds at most its crossing, because an inside first vertex is already in the
  // output.
  if (a != b) {
    if (!emit(cross(last, first), a ? 0 : flagOf(n - 1), 1)) return false;
  }
  return out.count > 0;
}

// Small dividends are divided in 64ths and shifted down, so -1 / 2 becomes -32 >> 6 = -1. Larger
// dividends use plain division, which truncates toward zero.
int32_t kxScaledDiv(int32_t a, int32_t b) {
  if (b == 0) return 0;  // no quotient for a zero divisor; callers get 0, not a trap
  // This is the one quotient that does not fit in 32 bits, so it saturates.
  if (a == INT32_MIN && b == -1) return INT32_MAX;
  // 0x1FFFFFE * 64 is 0x7FFFFF80, which still fits in int32_t.
  if (a >= -0x1FFFFFE && a <= 0x1FFFFFE) return ((a * 64) / b) >> 6;
  return a / b;
}
