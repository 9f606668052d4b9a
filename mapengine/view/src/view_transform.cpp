// The view transform: matrix and inverse, classification, ground scale,
// conversions, the integer grid path, view set-up and the visible area.
// Degenerate inputs (singular matrices, coincident control points, empty
// rectangles, a zero ground scale) leave the transform invalid or unchanged;
// nothing here divides by a value it has not checked.
#include "kx/view/view_transform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Converts between map, grid and screen coordinates with an affine matrix and its inverse.
// SetMatrix takes one of the two, derives the other, has Classify work out rotation and ground
// scale, then reruns PrepareGrid and informs the terrain object. Point conversions only read that
// state and answer zeros while valid is 0. Grid points go through doubles or through 32-bit fixed
// point counted from the grid point nearest the visible centre. SetVisibleArea uses the current
// matrix and prepares nothing, so call it after SetMatrix and before the SetGrid that should see
// it.
double g_kxScaleQuantum = 1000000.0;

namespace {

constexpr double kZero = 1e-15;
constexpr double kPi = 3.141592653589793;
constexpr uint32_t kM = 2147483647u;

bool IsZero(double v) { return std::fabs(v) <= kZero; }

// Truncation toward zero into int32, saturating instead of overflowing.
int32_t TruncInt(double v) {
  // NaN fails the comparison, so the negated test catches it before the cast.
  if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// Truncation toward zero into uint32, saturating.
uint32_t TruncU32(double v) {
  if (!(v > 0)) return 0;
  if (!(v < 4294967295.0)) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(v);
}

struct CosTable {
  std::array<double, 91> v{};
  CosTable() {
    for (int k = 0; k <= 90; ++k) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.9e", std::cos(k * kPi / 180.0));
      v[k] = std::strtod(buf, nullptr);
    }
    v[0] = 1.0;
    // cos(90 * kPi / 180) comes out near 6e-17 rather than 0, so this end is set by hand.
    v[90] = 0.0;
  }
};

const CosTable& Cos() {
  static const CosTable t;
  return t;
}

}  // namespace

// Rounds half away from zero: 2.5 gives 3 and -2.5 gives -3. The limits sit one inside the int32
// range so that the added half cannot push the cast out of it.
int32_t kxRoundToScreen(double v) {
  if (v != v) return 0;
  if (v < 0) {
    if (v < -2147483647.0) v = -2147483647.0;
    return static_cast<int32_t>(v - 0.5);
  }
  if (v > 2147483646.0) v = 2147483646.0;
  return static_cast<int32_t>(v + 0.5);
}

// Counts the unused high bits of the whole part as uint32: 160 needs 8 bits, giving 24. NaN or a
// magnitude of 2^32 and more gives 0, which PrepareGrid takes as no room for a shift.
int kxLeadingZeros(double v) {
  double a = std::fabs(v);
  if (!(a < 4294967296.0)) return 0;
  uint32_t u = static_cast<uint32_t>(a);
  if (u == 0) return 32;
  int n = 0;
  while ((u & 0x80000000u) == 0) {
    u <<= 1;
    ++n;
  }
  return n;
}

// Looks up the nearest whole degree, folded into 0 to 90: 120 becomes 60 and gives 0.5. Results
// stop at the cosine of 87 degrees, about 0.052, so they never reach 0 near the poles. NaN and
// infinity count as 0 degrees.
double kxCosLatitude(double latitude) {
  double r = latitude >= 0 ? std::trunc(latitude + 0.5) : std::trunc(latitude - 0.5);
  double d = std::fmod(std::fabs(r), 180.0);
  if (d != d) d = 0;
  int idx = static_cast<int>(d <= 90 ? d : 180 - d);
  double c = Cos().v[idx];
  return c < Cos().v[87] ? Cos().v[87] : c;
}

// Inverts the 2x2 part, then carries the offset through it: x' = 2X + 10 turns into X = 0.5x' - 5.
// A refused matrix leaves out untouched. Without withTranslation, out keeps its old t0 and t1. The
// result is built in r, so in and out may be the same record.
int kxInvertAffine(const kxMatrixRecord& in, kxMatrixRecord& out, int withTranslation) {
  double det = in.m00 * in.m11 - in.m10 * in.m01;
  if (!(std::fabs(det) > kZero)) return 0;  // also refuses NaN
  double k = 1.0 / det;
  kxMatrixRecord r = out;
  r.m00 = in.m11 * k;
  r.m01 = -in.m01 * k;
  r.m10 = -in.m10 * k;
  r.m11 = in.m00 * k;
  if (withTranslation) {
    r.t0 = -(in.t1 * r.m01 + in.t0 * r.m00);
    r.t1 = -(in.t1 * r.m11 + in.t0 * r.m10);
  }
  out = r;
  return 1;
}

// ---------------------------------------------------------------- matrix

kxCViewTransform::kxCViewTransform() { UpdateFromForward(); }

kxCViewTransform::kxCViewTransform(const kxCViewTransform& other) { *this = other; }

// Derived values are copied, not computed again, so a new member has to be added to this list or
// copies lose it.
kxCViewTransform& kxCViewTransform::operator=(const kxCViewTransform& other) {
  // Going on with itself would clear terrain_.
  if (this == &other) return *this;
  kxITerrainTransform* keep = nullptr;  // a copy never follows the source's terrain
  rotCos = other.rotCos;
  rotSin = other.rotSin;
  rotSin2 = other.rotSin2;
  rotCos2 = other.rotCos2;
  axisAligned = other.axisAligned;
  pixelFactorX = other.pixelFactorX;
  pixelFactorY = other.pixelFactorY;
  mapUnitLength = other.mapUnitLength;
  groundScaleX = other.groundScaleX;
  groundScaleY = other.groundScaleY;
  groundScale = other.groundScale;
  fwd = other.fwd;
  inv = other.inv;
  general = other.general;
  valid = other.valid;
  gridScreenX = other.gridScreenX;
  gridScreenY = other.gridScreenY;
  coefA = other.coefA;
  coefB = other.coefB;
  coefC = other.coefC;
  coefD = other.coefD;
  coefE = other.coefE;
  coefF = other.coefF;
  fixA = other.fixA;
  fixB = other.fixB;
  fixC = other.fixC;
  fixD = other.fixD;
  fixMagA = other.fixMagA;
  fixMagD = other.fixMagD;
  fixMagB = other.fixMagB;
  fixMagC = other.fixMagC;
  fixSignA = other.fixSignA;
  fixSignD = other.fixSignD;
  fixSignB = other.fixSignB;
  fixSignC = other.fixSignC;
  shift = other.shift;
  shiftTried = other.shiftTried;
  gridXStep = other.gridXStep;
  gridYStep = other.gridYStep;
  gridXOrigin = other.gridXOrigin;
  gridYOrigin = other.gridYOrigin;
  gridCentreX = other.gridCentreX;
  gridCentreY = other.gridCentreY;
  extentX1 = other.extentX1;
  extentX2 = other.extentX2;
  extentY1 = other.extentY1;
  extentY2 = other.extentY2;
  visMinX = other.visMinX;
  visMaxX = other.visMaxX;
  visMinY = other.visMinY;
  visMaxY = other.visMaxY;
  visLeft = other.visLeft;
  visTop = other.visTop;
  visRight = other.visRight;
  visBottom = other.visBottom;
  gridI = other.gridI;
  gridJ = other.gridJ;
  integerPath = other.integerPath;
  terrain_ = keep;
  return *this;
}

// kind 0 takes m as map-to-screen, kind 1 as screen-to-map; another kind only marks the transform
// invalid. A matrix that cannot be inverted is still stored, while the other matrix, the rotation
// values and the ground scale keep their earlier contents.
void kxCViewTransform::SetMatrix(const kxMatrixRecord& m, int kind) {
  valid = 0;
  general = 1;
  kxMatrixRecord out{};
  if (kind == 0) {
    fwd = m;
    out = inv;
    if (kxInvertAffine(fwd, out, 1)) {
      // inv has to be in place before Classify, because the ground scale is computed from it.
      inv = out;
      Classify();
      valid = 1;
    }
  } else if (kind == 1) {
    inv = m;
    out = fwd;
    if (kxInvertAffine(inv, out, 1)) {
      fwd = out;
      Classify();
      valid = 1;
    }
  }
  PrepareGrid();
  NotifyTerrainTransform();
}

int kxCViewTransform::UpdateFromForward() {
  const kxMatrixRecord m = fwd;
  SetMatrix(m, 0);
  return valid;
}

int kxCViewTransform::UpdateFromInverse() {
  const kxMatrixRecord m = inv;
  SetMatrix(m, 1);
  return valid;
}

// general is 0 only for a pure scaling without negative factors, so a view with Y flipped (m11 =
// -100) is general yet axisAligned. With axisAligned set the rotation values are all 0, even
// rotCos, so test the flag before using them.
void kxCViewTransform::Classify() {
  const bool offZero = IsZero(fwd.m01) && IsZero(fwd.m10);
  general = (offZero && fwd.m00 >= 0 && fwd.m11 >= 0) ? 0 : 1;
  if (offZero || (IsZero(fwd.m00) && IsZero(fwd.m11))) {
    rotCos = rotSin = rotSin2 = rotCos2 = 0;
    axisAligned = 1;
  } else {
    axisAligned = 0;
    // The first column cannot be all zero, as the determinant would have been refused. Dividing by
    // its length removes the scale, and signs are dropped: a 30 degree turn gives rotCos 0.866,
    // rotSin 0.5, rotSin2 0.866 and rotCos2 0.5.
    double n = std::sqrt(fwd.m00 * fwd.m00 + fwd.m10 * fwd.m10);
    double c = std::fabs(fwd.m00 / n), s = std::fabs(fwd.m10 / n);
    rotCos = c;
    rotSin = s;
    rotSin2 = 2 * s * c;
    rotCos2 = c * c - s * s;
  }
  ComputeGroundScale();
}

// Each inverse column is the map step of one screen pixel along x or y, so its length is map units
// per pixel.
void kxCViewTransform::ComputeGroundScale() {
  double px, py;
  if (general) {
    px = std::sqrt(inv.m00 * inv.m00 + inv.m10 * inv.m10);
    py = std::sqrt(inv.m01 * inv.m01 + inv.m11 * inv.m11);
  } else {
    px = std::fabs(inv.m00);
    py = std::fabs(inv.m11);
  }
  groundScaleX = mapUnitLength * pixelFactorX * px;
  groundScaleY = mapUnitLength * pixelFactorY * py;
  groundScale = (groundScaleX + groundScaleY) / 2;
  // Only the average is rounded, to steps of one over the quantum: with 1000000, 0.12345678
  // becomes 0.123457. A quantum of 0 switches this off.
  if (g_kxScaleQuantum != 0)
    groundScale = std::floor(groundScale * g_kxScaleQuantum + 0.5) / g_kxScaleQuantum;
}

kxMapPoint kxCViewTransform::ScreenToMapD(double x, double y) const {
  if (!valid) return {0, 0};
  if (general) return {(inv.m01 * y + inv.m00 * x) + inv.t0, (inv.m11 * y + inv.m10 * x) + inv.t1};
  return {inv.m00 * x + inv.t0, inv.m11 * y + inv.t1};
}

kxMapPoint kxCViewTransform::ScreenToMap(int32_t x, int32_t y) const {
  return ScreenToMapD(static_cast<double>(x), static_cast<double>(y));
}

kxScreenPointD kxCViewTransform::MapToScreenD(double X, double Y) const {
  if (!valid) return {0, 0};
  if (general) return {(fwd.m01 * Y + fwd.m00 * X) + fwd.t0, (fwd.m11 * Y + fwd.m10 * X) + fwd.t1};
  return {fwd.m00 * X + fwd.t0, fwd.m11 * Y + fwd.t1};
}

kxScreenPoint kxCViewTransform::MapToScreen(double X, double Y) const {
  if (!valid) return {0, 0};
  kxScreenPointD d = MapToScreenD(X, Y);
  return {kxRoundToScreen(d.x), kxRoundToScreen(d.y)};
}

int kxCViewTransform::ScreenToMapArray(const int32_t points[], uint32_t count, double out[]) const {
  if (!valid) return 0;
  for (uint32_t n = 0; n < count; ++n) {
    kxMapPoint m = ScreenToMap(points[2 * n], points[2 * n + 1]);
    out[2 * n] = m.x;
    out[2 * n + 1] = m.y;
  }
  return 1;
}

// A delta has no position, so the offsets stay out. The sign is turned round: with inv.m00 = 0.5,
// a dx of 10 gives -5.
kxMapPoint kxCViewTransform::ScreenDeltaToMap(int32_t dx, int32_t dy) const {
  return {-(inv.m00 * dx + inv.m01 * dy), -(inv.m10 * dx + inv.m11 * dy)};
}

kxScreenPoint kxCViewTransform::MapDeltaToScreen(double dX, double dY) const {
  return {-TruncInt(fwd.m00 * dX + fwd.m01 * dY), -TruncInt(fwd.m10 * dX + fwd.m11 * dY)};
}

// The forward 2x2 part goes with the inverse offset, which is the map position of screen point (0,
// 0).
void kxCViewTransform::NotifyTerrainTransform() {
  if (terrain_) terrain_->SetView(fwd.m00, fwd.m01, fwd.m10, fwd.m11, inv.t0, inv.t1);
}

// ---------------------------------------------------------------- grid path

void kxCViewTransform::SetGrid(const double definition[4], const double extent[4]) {
  const double cur[4] = {gridXStep, gridYStep, gridXOrigin, gridYOrigin};
  const double ext[4] = {extentX1, extentX2, extentY1, extentY2};
  // Bytes are compared, so 0.0 and -0.0 count as different. An equal grid skips PrepareGrid, and a
  // visible area changed in the meantime is then not picked up.
  if (std::memcmp(cur, definition, sizeof cur) == 0 && std::memcmp(ext, extent, sizeof ext) == 0)
    return;
  gridXStep = definition[0];
  gridYStep = definition[1];
  gridXOrigin = definition[2];
  gridYOrigin = definition[3];
  extentX1 = extent[0];
  extentX2 = extent[1];
  extentY1 = extent[2];
  extentY2 = extent[3];
  PrepareGrid();
}

void kxCViewTransform::SetVisibleArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  visLeft = left;
  visTop = top;
  visRight = right;
  visBottom = bottom;
  kxMapBox b = ScreenRectToMapBox(left, top, right, bottom);
  visMinX = b.x1;
  visMaxX = b.x2;
  visMinY = b.y1;
  visMaxY = b.y2;
}

namespace {

struct Split {
  int32_t sign;  // -1, 0, +1
  uint32_t n, f;
};

// Splits a coefficient into sign, whole part and fraction in units of 2^-s: 0.001 at s = 20 gives
// n 0 and f 1048.
Split SplitCoef(double v, int s) {
  Split r{0, 0, 0};
  if (v == 0) return r;
  r.sign = v < 0 ? -1 : 1;
  double a = std::fabs(v);
  r.n = TruncU32(a);
  r.f = TruncU32((a - std::trunc(a)) * std::ldexp(1.0, s));
  return r;
}

// Tells whether H times a coefficient leaves 31 bits. The product ((n << s) + f) * H is rebuilt
// from p = n * H and q = f * H, each bounded by division first so that the test itself cannot
// wrap. The carry q >> s joins p, the shift back up is checked by undoing it, and the low bits of
// q come last.
bool Overflows(uint32_t n, uint32_t f, uint32_t mask, int s, uint32_t H) {
  if (H >= (f ? kM / f : kM) || H >= (n ? kM / n : kM)) return true;
  const uint32_t p = n * H, q = f * H;
  if ((q >> s) >= kM - p) return true;
  const uint32_t r0 = p + (q >> s);
  if (((r0 << s) >> s) != r0) return true;
  const uint32_t r = r0 << s;
  return r > kM || (mask & q) >= kM - r;
}

// Round half away from zero into int32; false when out of range.
bool RoundGrid(double v, int32_t& out) {
  double r = v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return false;
  out = static_cast<int32_t>(r);
  return true;
}

}  // namespace

// Anchors the fixed-point path at the grid point nearest the visible centre, then looks for the
// largest shift, up to 20, at which the whole extent can be computed in 32 bits. A shift of 0
// means no usable fixed-point path; the double coefficients are set in either case.
void kxCViewTransform::PrepareGrid() {
  const double cX = (visMaxX + visMinX) / 2, cY = (visMaxY + visMinY) / 2;
  // A grid centre outside the 32-bit grid (or a zero step) cannot anchor the
  // fixed-point path; such a view takes the double path.
  bool centreOk = gridXStep != 0 && gridYStep != 0 &&
                  RoundGrid((cX - gridXOrigin) / gridXStep, gridI) &&
                  RoundGrid((cY - gridYOrigin) / gridYStep, gridJ);
  // RoundGrid may have filled gridI before gridJ failed, so both are reset.
  if (!centreOk) gridI = gridJ = 0;
  gridCentreX = gridI * gridXStep + gridXOrigin;
  gridCentreY = gridJ * gridYStep + gridYOrigin;
  const double sx = (gridCentreX * fwd.m00 + fwd.m01 * gridCentreY) + fwd.t0;
  const double sy = (gridCentreX * fwd.m10 + fwd.m11 * gridCentreY) + fwd.t1;
  const double A = gridXStep * fwd.m00, B = gridYStep * fwd.m01;
  const double C = gridXStep * fwd.m10, D = gridYStep * fwd.m11;

  int g = kxLeadingZeros(sx);
  for (double v : {sy, A, B, C, D}) g = std::min(g, kxLeadingZeros(v));
  if (g == 0 || !centreOk) {
    shift = 0;
  } else {
    // One bit stays free for the sign: a largest value of 3000 takes 12 bits, leaves 20 and allows
    // a shift of 19.
    int s0 = std::min(g - 1, 20);
    // Distances count in whole steps; a negative step (view Y flipped) counts alike.
    const double rx = std::fabs(1.0 / gridXStep), ry = std::fabs(1.0 / gridYStep);
    const double ax2 = std::fabs(gridCentreX - extentX2), ax1 = std::fabs(gridCentreX - extentX1);
    const double dx = TruncU32(ax2 * rx) >= TruncU32(ax1 * rx) ? ax2 : ax1;
    const double ay2 = std::fabs(gridCentreY - extentY2), ay1 = std::fabs(gridCentreY - extentY1);
    const double dy = TruncU32(ay2 * ry) >= TruncU32(ay1 * ry) ? ay2 : ay1;
    const uint32_t hx = TruncU32(dx * rx), hy = TruncU32(dy * ry);
    const uint32_t H = hy < hx ? hx : hy;
    int s = s0;
    Split a{}, b{}, c{}, d{};
    // Each lower s halves the scaled fraction and so the product tested. For 0.001 and 100000
    // steps, s = 20 passes with 1048 * 100000 = 104800000. At 0 the loop ends even if the test
    // still fails.
    for (;; --s) {
      shiftTried = static_cast<uint8_t>(s);
      a = SplitCoef(A, s);
      b = SplitCoef(B, s);
      c = SplitCoef(C, s);
      d = SplitCoef(D, s);
      const uint32_t mask = s == 0 ? 0 : (1u << s) - 1;
      bool over = Overflows(a.n, a.f, mask, s, H) || Overflows(b.n, b.f, mask, s, H) ||
                  Overflows(c.n, c.f, mask, s, H) || Overflows(d.n, d.f, mask, s, H);
      if (!over || s == 0) break;
    }
    shift = static_cast<uint8_t>(s);
    auto fix = [&](const Split& p, int32_t& value, uint32_t& mag, int32_t& sign) {
      mag = (p.n << s) + p.f;
      value = p.sign < 0 ? -static_cast<int32_t>(mag) : static_cast<int32_t>(mag);
      sign = p.sign < 0 ? -1 : 1;
    };
    fix(a, fixA, fixMagA, fixSignA);
    fix(b, fixB, fixMagB, fixSignB);
    fix(c, fixC, fixMagC, fixSignC);
    fix(d, fixD, fixMagD, fixSignD);
  }
  gridScreenX = TruncInt(sx + 0.5);
  gridScreenY = TruncInt(sy + 0.5);
  coefA = A;
  coefB = B;
  coefC = C;
  coefD = D;
  // Screen position of grid point (0, 0), the constant term in GridToScreen.
  coefE = (gridXOrigin * fwd.m00 + gridYOrigin * fwd.m01) + fwd.t0;
  coefF = (gridXOrigin * fwd.m10 + gridYOrigin * fwd.m11) + fwd.t1;
}

kxScreenPoint kxCViewTransform::GridToScreen(int32_t i, int32_t j) const {
  if (!valid) return {0, 0};
  double x = i * coefA + coefE, y = j * coefD + coefF;
  if (general) {
    x = j * coefB + x;
    y = i * coefC + y;
  }
  return {kxRoundToScreen(x), kxRoundToScreen(y)};
}

// Starts at the anchor's screen position and adds one scaled term per coefficient: 104800000 >> 20
// gives 99 pixels where doubles give 100. Products are held in 32 bits, so i and j have to stay
// within the extent PrepareGrid checked.
kxScreenPoint kxCViewTransform::GridToScreenFixed(int32_t i, int32_t j) const {
  if (!valid) return {0, 0};
  // The difference of two int32 values can need 33 bits, but its magnitude fits uint32.
  const int64_t dx = int64_t(i) - gridI, dy = int64_t(j) - gridJ;
  const uint32_t mx = static_cast<uint32_t>(dx < 0 ? -dx : dx);
  const uint32_t my = static_cast<uint32_t>(dy < 0 ? -dy : dy);
  const int32_t sgx = dx < 0 ? -1 : 1, sgy = dy < 0 ? -1 : 1;
  // Shifting the magnitude and applying the sign afterwards cuts toward zero on both sides of the
  // anchor.
  auto term = [&](uint32_t m, uint32_t c, int32_t sc, int32_t sd) {
    uint32_t t = (m * c) >> shift;
    return sc * sd < 0 ? 0u - t : t;
  };
  uint32_t x = static_cast<uint32_t>(gridScreenX) + term(mx, fixMagA, fixSignA, sgx);
  uint32_t y = static_cast<uint32_t>(gridScreenY) + term(my, fixMagD, fixSignD, sgy);
  if (general) {
    x += term(my, fixMagB, fixSignB, sgy);
    y += term(mx, fixMagC, fixSignC, sgx);
  }
  return {static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

kxScreenPoint kxCViewTransform::GridPoint(int32_t i, int32_t j) const {
  return UsesFixedPath() ? GridToScreenFixed(i, j) : GridToScreen(i, j);
}

// Points are interleaved i, j pairs. An invalid transform returns 0 and leaves out untouched.
int kxCViewTransform::GridToScreenArray(const int32_t points[], uint32_t count,
                                        int32_t out[]) const {
  if (!valid) return 0;
  for (uint32_t n = 0; n < count; ++n) {
    kxScreenPoint p = GridPoint(points[2 * n], points[2 * n + 1]);
    out[2 * n] = p.x;
    out[2 * n + 1] = p.y;
  }
  return 1;
}

// In a turned view any of the four corners can be outermost, so two opposite ones are not enough.
kxScreenRect kxCViewTransform::GridRectToScreen(int32_t i1, int32_t j1, int32_t i2,
                                                int32_t j2) const {
  if (!valid) return {0, 0, 0, 0};
  const kxScreenPoint c[4] = {GridPoint(i1, j1), GridPoint(i2, j1), GridPoint(i1, j2),
                              GridPoint(i2, j2)};
  kxScreenRect r{c[0].x, c[0].y, c[0].x, c[0].y};
  for (const kxScreenPoint& p : c) {
    r.left = std::min(r.left, p.x);
    r.top = std::min(r.top, p.y);
    r.right = std::max(r.right, p.x);
    r.bottom = std::max(r.bottom, p.y);
  }
  return r;
}
