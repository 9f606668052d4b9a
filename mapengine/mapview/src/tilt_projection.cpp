// The tilted view's projection. Products that can take unclipped screen
// points run in 128 bits, so far-away points project without wrapping.
#include "kx/mapview/tilt_projection.h"

#include <cmath>
#include <limits>

namespace {

// Maps flat view points onto a tilted plane and back, in fixed point with 20 fraction bits. Setup
// must run first, as it derives the centre, focal length, sine and cosine that the projections
// use, and the visible rectangle. Project and Unproject are inverses up to rounding; ProjectRaised
// adds a height above the plane. Results beyond 32 bits are clamped to the limits.
constexpr int64_t kOne = int64_t{1} << 20;

int32_t Narrow(__int128 v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// n / d (d > 0) rounded half away from zero.
__int128 RoundDiv(__int128 n, __int128 d) {
  // Negative values mirror positive ones: 7/2 gives (14 + 2) / 4 = 4, and -7/2 gives -4.
  return n >= 0 ? (2 * n + d) / (2 * d) : -((-2 * n + d) / (2 * d));
}

}  // namespace

void kxCPerspective::Setup(int32_t left, int32_t top, int32_t right, int32_t bottom, float tilt,
                           int32_t topMargin) {
  if (tilt < 0) tilt = 0;
  if (tilt > 0.91f) tilt = 0.9f;
  m_fTilt = tilt;
  m_nHorizonY = top + topMargin;
  m_nCentreX = (right - left) / 2;
  m_nCentreY = (2 * bottom) / 3;
  m_nFocal = m_nCentreY - m_nHorizonY + 10;
  m_nSinFix = static_cast<int64_t>(std::sin(static_cast<double>(tilt)) * kOne);
  m_nCosFix = static_cast<int64_t>(std::cos(static_cast<double>(tilt)) * kOne);

  // The upper corners set the left and right limits because a tilted view is widest at its far
  // edge. The stored order is left, right, top, bottom.
  const kxPoint_t first = Unproject(left - 1, m_nHorizonY - 1);
  const kxPoint_t second = Unproject(right + 1, m_nHorizonY - 1);
  const kxPoint_t third = Unproject(left - 1, bottom + 20);
  m_nVisible[0] = first.x - 10;
  m_nVisible[1] = second.x + 10;
  m_nVisible[2] = first.y - 10;
  m_nVisible[3] = third.y;

  // A steep tilt sees (nearly) to infinity: limit the view to H rows above.
  const int32_t H = 4 * (bottom - top);
  // Unproject returns its input when it cannot divide, so an unchanged corner at a real tilt means
  // the top row has no finite point on the plane.
  const bool unchanged = first.x == left - 1 && first.y == m_nHorizonY - 1;
  if ((tilt > 0.1f && unchanged) || m_nVisible[2] < -H) {
    // Moves the horizon down to the screen row where flat row -H appears, then derives the far
    // limits again. For a view 480 high, H is 1920.
    m_nHorizonY = Project(0, -H).y;
    const kxPoint_t a = Unproject(left - 1, m_nHorizonY);
    const kxPoint_t b = Unproject(right + 1, m_nHorizonY);
    m_nVisible[0] = a.x - 10;
    m_nVisible[1] = b.x + 10;
    m_nVisible[2] = a.y - 10;
    m_nHorizonY += 1;
  }
  // Stored as a negative distance because rows below the centre have negative c: a focal length of
  // 310 gives -248.
  m_nNearLimit = (m_nFocal * -8) / 10;
}

// With sine 0.5, focal length 310 and a point 60 right of and 100 above the centre, the divisor is
// 310 + 50 = 360 and the horizontal offset shrinks to 310 * 60 / 360 = 51.
kxPoint_t kxCPerspective::Project(int32_t x, int32_t y) {
  const int64_t f = m_nFocal;
  if (f == 0) return {x, y};  // not set up
  const int64_t a = int64_t{x} - m_nCentreX;
  const int64_t c = int64_t{m_nCentreY} - y;
  const int64_t s = m_nSinFix, k = m_nCosFix;
  // Close to the viewer the divisor f + c * sin could approach zero. Beyond the limit, the factor
  // f / (f + c * sin) is replaced by its linear approximation (f - c * sin) / f, which stays
  // finite.
  if (c < m_nNearLimit) {
    const __int128 t = f - ((static_cast<__int128>(c) * s) >> 20);
    return {Narrow(m_nCentreX + a * t / f),
            Narrow(m_nCentreY - static_cast<__int128>(c) * k * t / (f * kOne))};
  }
  const __int128 D = static_cast<__int128>(f) * kOne + static_cast<__int128>(c) * s;
  if (D == 0) return {x, y};
  return {Narrow(m_nCentreX + static_cast<__int128>(f) * kOne * a / D),
          Narrow(m_nCentreY - static_cast<__int128>(f) * c * k / D)};
}

kxPoint_t kxCPerspective::Unproject(int32_t x, int32_t y) {
  const int64_t f = m_nFocal;
  const int64_t Y = int64_t{y} - m_nCentreY;
  const __int128 raw = static_cast<__int128>(m_nSinFix) * Y + static_cast<__int128>(f) * m_nCosFix;
  // RoundDiv needs a positive divisor, and rows beyond the vanishing line make this one negative.
  const __int128 D = raw < 0 ? -raw : raw;
  if (D == 0 || f == 0) return {x, y};
  // Rounded, not truncated: Project truncates, so the nearest flat point is
  // the better inverse.
  const __int128 h = RoundDiv(static_cast<__int128>(f) * kOne * Y, D);
  const __int128 num =
      (static_cast<__int128>(f) * kOne - m_nSinFix * h) * (int64_t{x} - m_nCentreX);
  return {Narrow(m_nCentreX + RoundDiv(num, static_cast<__int128>(f) * kOne)),
          Narrow(m_nCentreY + h)};
}

// At height 0, V and lifted reduce to the terms of Project, so both methods agree for points on
// the plane.
kxPoint_t kxCPerspective::ProjectRaised(int32_t x, int32_t y, int32_t height) {
  const int64_t f = m_nFocal;
  if (f == 0) return {x, y};
  const int64_t a = int64_t{x} - m_nCentreX;
  const int64_t c = int64_t{m_nCentreY} - y;
  const int64_t s = m_nSinFix, k = m_nCosFix;
  const __int128 V = static_cast<__int128>(height) * k + static_cast<__int128>(c) * s;
  const __int128 lifted = static_cast<__int128>(c) * k - static_cast<__int128>(height) * s;
  if (c < m_nNearLimit) {
    const __int128 t = f - (V >> 20);
    return {Narrow(m_nCentreX + a * t / f), Narrow(m_nCentreY - lifted * t / (f * kOne))};
  }
  const __int128 D = V + static_cast<__int128>(f) * kOne;
  if (D == 0) return {x, y};
  return {Narrow(m_nCentreX + static_cast<__int128>(f) * kOne * a / D),
          Narrow(m_nCentreY - lifted * f / D)};
}

void kxCPerspective::GetVisibleRect(int32_t* x0, int32_t* x1, int32_t* y0, int32_t* y1) const {
  *x0 = m_nVisible[0];
  *x1 = m_nVisible[1];
  *y0 = m_nVisible[2];
  *y1 = m_nVisible[3];
}
