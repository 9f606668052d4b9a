// View set-up and navigation (control points, pan, zoom, rotation, latitude
// aspect, fit to a box) and the visible-area geometry of the view transform.
#include <algorithm>
#include <cmath>

#include "kx/view/view_transform.h"

namespace {

// Magnitudes up to this count as zero in the tests for degenerate input.
constexpr double kZero = 1e-15;
constexpr double kPi = 3.141592653589793;

// Drops the fraction and clamps to the int32_t range; NaN gives 0. kxRoundToScreen differs in
// rounding to the nearest integer.
int32_t TruncInt(double v) {
  if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

}  // namespace

// Runs before a set-up checks its input, so that an early return on degenerate points leaves an
// invalid transform instead of the previous view.
void kxCViewTransform::BeginSetup() {
  valid = 0;
  general = 1;
}

void kxCViewTransform::SetFromOnePoint(int32_t x, int32_t y, double X, double Y, double scale,
                                       int kind) {
  BeginSetup();
  if (!(std::fabs(scale) > kZero)) return;
  // Kind 0 takes the scale as pixels per map unit, kind 1 as map units per pixel: 0.5 with kind 1
  // becomes a factor of 2. Other kinds leave the transform invalid.
  if (kind == 1)
    scale = 1.0 / scale;
  else if (kind != 0)
    return;
  // Both axes get the same factor and sign, and the translation is solved so that (X, Y) lands
  // exactly on (x, y).
  SetMatrix({scale, 0, x - X * scale, 0, scale, y - Y * scale}, 0);
}

// Finds the rotation, uniform scale and shift that carry both map points onto their screen points.
// Such a matrix cannot mirror, so two points are not enough for a flipped axis.
void kxCViewTransform::SetFromTwoPoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double X1,
                                        double Y1, double X2, double Y2) {
  BeginSetup();
  if (x1 == x2 && y1 == y2) return;
  if (std::fabs(X1 - X2) <= kZero && std::fabs(Y1 - Y2) <= kZero) return;
  const double dx = double(x2) - x1, dy = double(y2) - y1, dX = X2 - X1, dY = Y2 - Y1;
  const double k = 1.0 / (dY * dY + dX * dX);
  // This is the screen displacement divided by the map displacement, both taken as complex
  // numbers, with a the real and b the imaginary part. A map step (2, 0) shown as (0, 4) gives a =
  // 0 and b = 2: X then runs down the screen at 2 pixels per unit.
  const double a = (dY * dy + dX * dx) * k, b = (dX * dy - dY * dx) * k;
  SetMatrix({a, -b, x1 - (a * X1 - b * Y1), b, a, y1 - (a * Y1 + b * X1)}, 0);
}

void kxCViewTransform::SetFromThreePoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                          int32_t x3, int32_t y3, double X1, double Y1, double X2,
                                          double Y2, double X3, double Y3) {
  BeginSetup();
  const double v = X2 - X1, u = Y2 - Y1, w = X3 - X1, s = Y3 - Y1;
  // Twice the signed area of the map triangle. It vanishes when the points lie on one line, and no
  // unique affine matrix exists then.
  const double det = s * v - w * u;
  if (!(std::fabs(det) > kZero)) return;
  const double k = 1.0 / det;
  const double ax = double(x2) - x1, bx = double(x3) - x1;
  const double ay = double(y2) - y1, by = double(y3) - y1;
  kxMatrixRecord m{};
  m.m00 = (ax * s - bx * u) * k;
  m.m01 = (bx * v - ax * w) * k;
  // The four factors come from differences to point 1, which cancel the translation; point 1 then
  // fixes it.
  m.t0 = (x1 - m.m00 * X1) - m.m01 * Y1;
  m.m10 = (ay * s - by * u) * k;
  m.m11 = (by * v - ay * w) * k;
  m.t1 = (y1 - m.m10 * X1) - m.m11 * Y1;
  SetMatrix(m, 0);
}

void kxCViewTransform::FitControlPoints(const int32_t screen[], const double map[],
                                        uint16_t count) {
  // No points at all leaves the current view as it is, since BeginSetup has not run yet.
  if (count == 0) return;
  if (count == 1) {
    SetFromOnePoint(screen[0], screen[1], map[0], map[1], 1.0, 0);
    return;
  }
  if (count == 2) {
    SetFromTwoPoints(screen[0], screen[1], screen[2], screen[3], map[0], map[1], map[2], map[3]);
    return;
  }
  if (count == 3) {
    SetFromThreePoints(screen[0], screen[1], screen[2], screen[3], screen[4], screen[5], map[0],
                       map[1], map[2], map[3], map[4], map[5]);
    return;
  }
  // Four or more points generally fit no affine matrix exactly, so the rest is a least-squares
  // fit: it minimises the squared pixel errors, and single points may miss their targets.
  BeginSetup();
  double SX = 0, SY = 0, SXX = 0, SYY = 0, SXY = 0, Sx = 0, Sy = 0, SxX = 0, SxY = 0, SyX = 0,
         SyY = 0;
  for (uint16_t n = 0; n < count; ++n) {
    const double X = map[2 * n], Y = map[2 * n + 1];
    const double x = screen[2 * n], y = screen[2 * n + 1];
    SX += X;
    SY += Y;
    SXX += X * X;
    SYY += Y * Y;
    SXY += X * Y;
    Sx += x;
    Sy += y;
    SxX += x * X;
    SxY += x * Y;
    SyX += y * X;
    SyY += y * Y;
  }
  const double n = count;
  // Subtracting the means takes the translation out of the problem and leaves two equations for
  // each screen axis, with the same coefficients for x and y.
  const double Cxx = SXX - SX * SX / n, Cxy = SXY - SX * SY / n, Cyy = SYY - SY * SY / n;
  // In exact arithmetic this is never negative, and it is zero for points on one line. A small
  // negative value is rounding, so the test has no absolute value.
  const double D = Cyy * Cxx - Cxy * Cxy;
  if (!(D > kZero)) return;
  kxMatrixRecord m{};
  const double Qx = SxX - Sx * SX / n, Wx = SxY - Sx * SY / n;
  m.m00 = (Qx * Cyy - Wx * Cxy) / D;
  m.m01 = (Wx * Cxx - Qx * Cxy) / D;
  // Makes the mean map point land on the mean screen point.
  m.t0 = (Sx - m.m00 * SX - m.m01 * SY) / n;
  const double Qy = SyX - Sy * SX / n, Wy = SyY - Sy * SY / n;
  m.m10 = (Qy * Cyy - Wy * Cxy) / D;
  m.m11 = (Wy * Cxx - Qy * Cxy) / D;
  m.t1 = (Sy - m.m10 * SX - m.m11 * SY) / n;
  SetMatrix(m, 0);
}

// Works on the forward matrix, so positive offsets move the picture right and down. The inverse
// must then be rebuilt to match.
int kxCViewTransform::PanScreen(const int32_t offset[2]) {
  fwd.t0 += offset[0];
  fwd.t1 += offset[1];
  return UpdateFromForward();
}

// Works on the inverse, whose translation is the map point at pixel (0, 0). The view moves by (dX,
// dY) over the map, so the picture shifts the opposite way.
int kxCViewTransform::PanMap(double dX, double dY) {
  inv.t0 += dX;
  inv.t1 += dY;
  return UpdateFromInverse();
}

int kxCViewTransform::SetGroundScale(double scale) {
  const double k = scale / groundScale;
  // Without a current scale there is nothing to scale from: refuse.
  if (!std::isfinite(k) || !(std::fabs(k) > kZero)) return valid;
  // Only the four factors change, so the map point at pixel (0, 0) stays in place, not the one at
  // the view's centre. Going from 10 to 20 metres per pixel doubles the map step of each pixel.
  inv.m00 *= k;
  inv.m01 *= k;
  inv.m10 *= k;
  inv.m11 *= k;
  return UpdateFromInverse();
}

// Turns the picture about a centre in screen pixels by an angle in radians. With y pointing down,
// a positive angle turns clockwise on the screen.
int kxCViewTransform::RotateAbout(const double centre[2], double angle) {
  if (!valid) return 0;
  const double c = std::cos(angle), s = std::sin(angle);
  const double cx = centre[0], cy = centre[1];
  const double dx = fwd.t0 - cx, dy = fwd.t1 - cy;
  fwd.t0 = dx * c - dy * s + cx;
  fwd.t1 = dy * c + dx * s + cy;
  // Each new factor mixes both old rows, so the old values are saved before the first one is
  // overwritten.
  const double m00 = fwd.m00, m01 = fwd.m01, m10 = fwd.m10, m11 = fwd.m11;
  fwd.m00 = m00 * c - m10 * s;
  fwd.m10 = m10 * c + m00 * s;
  fwd.m01 = m01 * c - m11 * s;
  fwd.m11 = m11 * c + m01 * s;
  return UpdateFromForward();
}

// Gives the direction in which the map X axis runs on the screen, from 0 up to 360. With m00 = 0
// and m10 = 2 it points down the screen and the result is 90.
double kxCViewTransform::GetRotationDegrees() const {
  if (!valid || !general) return 0;
  const double n = std::sqrt(fwd.m00 * fwd.m00 + fwd.m10 * fwd.m10);
  if (!(n > 0)) return 0;
  // Rounding can push the quotient slightly past 1, for which acos returns NaN.
  const double c = std::clamp(fwd.m00 / n, -1.0, 1.0), s = fwd.m10 / n;
  double a = std::acos(c);
  // acos covers 0 to 180 degrees; a negative sine selects the other half turn.
  if (s < 0) a = 2 * kPi - a;
  const double deg = a * (180.0 / kPi);
  // Rounding just below a full turn would otherwise show as nearly 360: 359.9995 becomes 0.
  return std::fabs(deg - 360.0) < 0.001 ? 0.0 : deg;
}

int kxCViewTransform::GetLatitudeFactor(const int32_t point[2], double& factor) const {
  if (!valid) return 0;
  const kxMapPoint p = ScreenToMap(point[0], point[1]);
  const double y = point[1];
  // The reference point moves toward the top of the screen with the
  // latitude (north positive), whatever the sign of the map Y axis.
  const int32_t y2 = TruncInt(y - (y * kxLatitudeFromViewY(p.y)) * 0.011111111111111112);
  factor = kxCosLatitude(ScreenToMap(point[0], y2).y);
  return 1;
}

// Three corners describe the view even when rotated, since the fourth is P1 + P2 - P0. P1 and P2
// are opposite corners, so their midpoint is the view's centre, which the callers rely on.
kxCornerTriple kxCViewTransform::CornerTriple(const int32_t rect[4]) const {
  const kxMapPoint a = ScreenToMap(rect[0], rect[1]);
  const kxMapPoint b = ScreenToMap(rect[2], rect[1]);
  const kxMapPoint c = ScreenToMap(rect[0], rect[3]);
  return {{a.x, a.y, b.x, b.y, c.x, c.y}};
}

// Makes the X scale the latitude factor times the Y scale while keeping the rotation and the map
// point at the centre of the rectangle.
int kxCViewTransform::SquareToLatitude(const int32_t rect[4], double* factor) {
  if (!valid) return 0;
  const double scx = (double(rect[2]) + rect[0]) / 2, scy = (double(rect[3]) + rect[1]) / 2;
  const kxCornerTriple t = CornerTriple(rect);
  const double mcx = (t.p[2] + t.p[4]) / 2, mcy = (t.p[3] + t.p[5]) / 2;
  const double lat = kxLatitudeFromViewY(mcy);
  const double k =
      kxCosLatitude(ScreenToMap(TruncInt(scx), TruncInt(scy - (lat * scy) * (1.0 / 90))).y);
  kxMatrixRecord m = fwd;
  const double pfx = pixelFactorX, pfy = pixelFactorY;
  if (general) {
    // Column lengths: pixels per map unit along X and along Y.
    const double n0 = std::sqrt(m.m10 * m.m10 + m.m00 * m.m00);
    const double n1 = std::sqrt(m.m01 * m.m01 + m.m11 * m.m11);
    // Both columns carry the same angle in a pure rotation; averaging their cosines and sines
    // evens out small differences.
    const double ce = (m.m11 / n1 + m.m00 / n0) / 2, se = (m.m10 / n0 - m.m01 / n1) / 2;
    const double A1 = std::sqrt(ce * ce / (k * k) + se * se);
    const double A2 = std::sqrt(se * se / (k * k) + ce * ce);
    const double B1 = std::sqrt(ce * ce / (n0 * n0) + se * se / (n1 * n1));
    const double B2 = std::sqrt(se * se / (n0 * n0) + ce * ce / (n1 * n1));
    const double den = pfx * B1 + pfy * B2;
    // A mirrored matrix has no rotation estimate (ce = se = 0): refuse it
    // rather than divide by zero.
    if (!(std::fabs(den) > kZero)) return 0;
    // Chosen so that the sum of map units per pixel along the two screen axes, weighted by the
    // pixel factors, is the same before and after.
    const double S = (pfy * A2 + pfx * A1) / den;
    m.m00 = std::fabs(k) * S * ce;
    m.m01 = -S * se;
    m.m10 = std::fabs(k) * S * se;
    m.m11 = S * ce;
  } else {
    const double a00 = std::fabs(m.m00), a11 = std::fabs(m.m11);
    const double den = pfx * a11 + pfy * a00;
    if (!(std::fabs(den) > kZero)) return 0;
    const double c0 = a11 * a00 / den;
    // The same balance without rotation. With both old scales 2, pixel factors 1 and k = 0.5, c0
    // is 1 and the new scales are 3 for Y and 1.5 for X: 1/2 + 1/2 equals 1/3 + 1/1.5.
    double n11 = std::fabs((pfy * std::fabs(k) + pfx) / std::fabs(k) * c0);
    double n00 = std::fabs(k) * n11;
    // The signs are kept, so a flipped axis stays flipped.
    m.m11 = m.m11 < 0 ? -n11 : n11;
    m.m00 = m.m00 < 0 ? -n00 : n00;
    m.m01 = m.m10 = 0;
  }
  // The new factors alone would move the picture; this puts the old centre point back at the
  // centre of the rectangle.
  m.t0 = scx - mcx * m.m00 - mcy * m.m01;
  m.t1 = scy - mcx * m.m10 - mcy * m.m11;
  fwd = m;
  UpdateFromForward();
  if (factor) *factor = k;
  return valid;
}

// Leaves the transform unchanged and returns the corners of a view that shows the whole box: the
// current corners are moved onto the box centre and then scaled about it.
int kxCViewTransform::FitMapBox(const int32_t rect[4], double X1, double X2, double Y1, double Y2,
                                kxCornerTriple& out, const double* step) const {
  if (!valid) return 0;
  const double W = double(rect[2]) - rect[0], H = double(rect[3]) - rect[1];
  if (!(W > 0) || !(H > 0)) return 0;  // an empty view has no scale to fit
  kxCornerTriple T = CornerTriple(rect);
  const double bcx = (X1 + X2) / 2, bcy = (Y1 + Y2) / 2;
  const double fcx = (T.p[2] + T.p[4]) / 2, fcy = (T.p[3] + T.p[5]) / 2;
  for (int i = 0; i < 3; ++i) {
    T.p[2 * i] += bcx - fcx;
    T.p[2 * i + 1] += bcy - fcy;
  }
  // Measures the box in unrounded pixels of the current view, so rotation is included and a tiny
  // box keeps its size.
  const kxMapBox sb = MapBoxToScreenBox(X1, X2, Y1, Y2);
  const double bw = sb.x2 - sb.x1, bh = sb.y2 - sb.y1;
  double ratio = 0;
  if (bw >= W || bh >= H || bw > kZero || bh > kZero) {
    // The tighter direction decides. A box 400 pixels wide in a view 200 wide gives 2, which
    // doubles the map span of the view.
    ratio = std::max(bw / W, bh / H);
  } else {
    // A box that is a single point has no size to fit; the view is centred on it at the current
    // scale.
    out = T;
    return 1;
  }
  // Rounds the ratio to a whole power of the step. With step 2, a ratio of 3 becomes 4 and 0.3
  // becomes 0.5; for steps above 1 it goes up both times, so the box still fits. A step of 1 has
  // logarithm 0 and could not be divided by.
  if (step && *step > 0 && std::fabs(std::log(*step)) > kZero && ratio > 0) {
    const double ls = std::log(*step);
    if (ratio >= 1)
      ratio = std::exp(ls * std::ceil(std::log(ratio) / ls));
    else
      ratio = std::exp(-ls * std::floor(-std::log(ratio) / ls));
  }
  const double cx = (T.p[2] + T.p[4]) / 2, cy = (T.p[3] + T.p[5]) / 2;
  for (int i = 0; i < 3; ++i) {
    T.p[2 * i] = cx + (T.p[2 * i] - cx) * ratio;
    T.p[2 * i + 1] = cy + (T.p[2 * i + 1] - cy) * ratio;
  }
  out = T;
  return 1;
}

double kxCornerTopEdgeSquared(const kxCornerTriple& t) {
  const double dx = t.p[2] - t.p[0], dy = t.p[3] - t.p[1];
  return dx * dx + dy * dy;
}

// Gives the triple the model's ratio of top edge to left edge by lengthening the side that is too
// short. Neither side shrinks, so the area shown before stays covered, and the centre is kept.
void kxMatchCornerAspect(kxCornerTriple& t, const kxCornerTriple& model) {
  auto side2 = [](const kxCornerTriple& c) {
    const double dx = c.p[4] - c.p[0], dy = c.p[5] - c.p[1];
    return dx * dx + dy * dy;
  };
  const double e = kxCornerTopEdgeSquared(t), f = side2(t);
  const double g = kxCornerTopEdgeSquared(model), h = side2(model);
  if (!(e > 0) || !(f > 0) || !(g > 0) || !(h > 0))
    return;  // a collapsed corner triple has no aspect
  const double ocx = (t.p[2] + t.p[4]) / 2, ocy = (t.p[3] + t.p[5]) / 2;
  // Compares the two squared aspect ratios, multiplied out. For a 100 by 100 triple and a 2 to 1
  // model, k is 2 and the top edge grows to 200.
  if (g * f > h * e) {
    const double k = std::sqrt((g / h) * f / e);
    t.p[2] = t.p[0] + (t.p[2] - t.p[0]) * k;
    t.p[3] = t.p[1] + (t.p[3] - t.p[1]) * k;
  } else {
    const double k = std::sqrt((h / g) * e / f);
    t.p[4] = t.p[0] + (t.p[4] - t.p[0]) * k;
    t.p[5] = t.p[1] + (t.p[5] - t.p[1]) * k;
  }
  // Lengthening from P0 moved the centre, so all three corners shift back by the difference.
  const double ncx = (t.p[2] + t.p[4]) / 2, ncy = (t.p[3] + t.p[5]) / 2;
  for (int i = 0; i < 3; ++i) {
    t.p[2 * i] += ocx - ncx;
    t.p[2 * i + 1] += ocy - ncy;
  }
}

// ---------------------------------------------------------------- visible area

kxMapBox kxCViewTransform::ScreenRectToMapBox(int32_t left, int32_t top, int32_t right,
                                              int32_t bottom) const {
  if (!valid) return {0, 0, 0, 0};
  // Under rotation any of the four corners can hold an extreme, so two opposite ones would not do.
  const kxMapPoint c[4] = {ScreenToMap(left, top), ScreenToMap(right, bottom),
                           ScreenToMap(right, top), ScreenToMap(left, bottom)};
  kxMapBox b{c[0].x, c[0].x, c[0].y, c[0].y};
  for (const kxMapPoint& p : c) {
    b.x1 = std::min(b.x1, p.x);
    b.x2 = std::max(b.x2, p.x);
    b.y1 = std::min(b.y1, p.y);
    b.y2 = std::max(b.y2, p.y);
  }
  return b;
}

int kxCViewTransform::InscribedMapBox(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                      kxMapBox* covering, kxMapBox* inscribed, int* aligned) const {
  if (!valid) return 0;
  const kxMapBox cov = ScreenRectToMapBox(left, top, right, bottom);
  if (covering) *covering = cov;
  if (aligned) *aligned = axisAligned ? 1 : 0;
  if (!inscribed) return 1;
  // Without a slant the rectangle is itself a map box, so the covering and inscribed boxes
  // coincide.
  if (axisAligned) {
    *inscribed = cov;
    return 1;
  }
  // Sine and cosine of the rotation and of twice its angle. The code below seeks a rectangle along
  // the map axes whose corners lie on the sides of the screen rectangle; v is the length of one of
  // its sides.
  const double c = rotCos, s = rotSin, s2 = rotSin2, c2 = rotCos2;
  const double cx = (double(right) + left) / 2, cy = (double(bottom) + top) / 2;
  const double W = double(right) - left, H = double(bottom) - top;
  // At 45 degrees c2 is zero and both ratios sit at s2 up to rounding; the
  // tolerance sends that case to the first branch instead of dividing by c2.
  constexpr double kEps = 1e-9;
  double v, hw, hh;
  // In a very narrow rectangle the height is not the limit, so only W / s2 of it is used, centred.
  // The next branch does the same for a very flat one.
  if (W <= (s2 + kEps) * H && s > 0) {
    v = W / (2 * s);
    hw = W / 2;
    hh = (W / s2) / 2;
  } else if (H <= (s2 + kEps) * W && c > 0) {
    v = H / (2 * c);
    hw = (H / s2) / 2;
    hh = H / 2;
  } else {
    // Here corners touch all four sides; v follows from the two sides of the inner rectangle
    // meeting at a right angle.
    v = std::fabs(c2) > kZero ? (c * H - s * W) / c2 : 0;
    hw = W / 2;
    hh = H / 2;
  }
  // These corners lie on the top, right and left sides. The last two are opposite each other, so
  // three are enough for the box.
  const kxMapPoint p[3] = {ScreenToMapD(cx - hw + s * v, cy - hh),
                           ScreenToMapD(cx + hw, cy + hh - c * v),
                           ScreenToMapD(cx - hw, cy - hh + c * v)};
  kxMapBox b{p[0].x, p[0].x, p[0].y, p[0].y};
  for (const kxMapPoint& q : p) {
    b.x1 = std::min(b.x1, q.x);
    b.x2 = std::max(b.x2, q.x);
    b.y1 = std::min(b.y1, q.y);
    b.y2 = std::max(b.y2, q.y);
  }
  *inscribed = b;
  return 1;
}

kxScreenRect kxCViewTransform::MapBoxToScreenRect(double X1, double X2, double Y1,
                                                  double Y2) const {
  if (!valid) return {0, 0, 0, 0};
  // The map Y axis may run either way on the screen, so top and bottom come from comparing the
  // corners, not from Y1 and Y2.
  const kxScreenPoint c[4] = {MapToScreen(X1, Y1), MapToScreen(X2, Y2), MapToScreen(X2, Y1),
                              MapToScreen(X1, Y2)};
  kxScreenRect r{c[0].x, c[0].y, c[0].x, c[0].y};
  for (const kxScreenPoint& p : c) {
    r.left = std::min(r.left, p.x);
    r.top = std::min(r.top, p.y);
    r.right = std::max(r.right, p.x);
    r.bottom = std::max(r.bottom, p.y);
  }
  return r;
}

// The box type is reused for pixels here: x1 to y2 hold screen coordinates. FitMapBox needs them
// unrounded.
kxMapBox kxCViewTransform::MapBoxToScreenBox(double X1, double X2, double Y1, double Y2) const {
  if (!valid) return {0, 0, 0, 0};
  const kxScreenPointD c[4] = {MapToScreenD(X1, Y1), MapToScreenD(X2, Y2), MapToScreenD(X2, Y1),
                               MapToScreenD(X1, Y2)};
  kxMapBox b{c[0].x, c[0].x, c[0].y, c[0].y};
  for (const kxScreenPointD& p : c) {
    b.x1 = std::min(b.x1, p.x);
    b.x2 = std::max(b.x2, p.x);
    b.y1 = std::min(b.y1, p.y);
    b.y2 = std::max(b.y2, p.y);
  }
  return b;
}

int kxCViewTransform::ScreenToTerrainCells(const int32_t point[2], int32_t out[2]) const {
  if (!TerrainTransform()) return 0;
  const double x = point[0], y = point[1];
  // The inverse matrix is applied in place, and the terrain's own result is passed on.
  return TerrainTransform()->DegreesToCells(inv.m00 * x + inv.m01 * y + inv.t0,
                                            inv.m10 * x + inv.m11 * y + inv.t1, out);
}

int kxCViewTransform::ScreenRectToTerrainCells(const int32_t rect[4], int32_t out[6]) const {
  kxITerrainTransform* t = TerrainTransform();
  if (!t) return 0;
  const double l = rect[0], tp = rect[1];
  const double W = double(rect[2]) - rect[0], H = double(rect[3]) - rect[1];
  t->DegreesToCells(inv.m00 * l + inv.m01 * tp + inv.t0, inv.m10 * l + inv.m11 * tp + inv.t1, out);
  // An extent is a displacement, so the translation is left out. The output holds the top-left
  // cell, then the extent along the top edge, then the one along the left edge, two values each.
  t->DegreesToCellExtent(W * inv.m00, W * inv.m10, out + 2);
  t->DegreesToCellExtent(H * inv.m01, H * inv.m11, out + 4);
  return 1;
}
