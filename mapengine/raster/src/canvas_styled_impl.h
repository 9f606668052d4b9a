// Tick, double, zigzag, dashed and dotted lines of kxCCanvasT, built from the
// canvas's own line and dot operations (called through the interface, so the
// translucent class blends every piece). Running phases carry the patterns
// from one segment to the next. Included once by canvas.cpp.
#pragma once

#include "canvas_thin_impl.h"

namespace kx_raster_detail {

// Segment length in 16.16: floor(sqrt(dx^2 + dy^2) * 65536).
inline int64_t SegmentLength(int64_t dx, int64_t dy) {
  const uint64_t sum = static_cast<uint64_t>(dx * dx + dy * dy);
  if (sum <= 0xFFFFFFFFu) return kxIntSqrt64(0, static_cast<uint32_t>(sum));
  uint64_t r = 0;  // past the guarded range: whole pixels are exact enough
  // Builds the root from the top bit down, keeping a bit while the square still fits. c stays
  // below 2^32, so c * c cannot overflow.
  for (int bit = 31; bit >= 0; --bit) {
    const uint64_t c = r | (uint64_t{1} << bit);
    if (c * c <= sum) r = c;
  }
  return static_cast<int64_t>(r << 16);
}

// Dash pattern of the opaque classes: 30 positions (bits 0-29), phase in
// 16.16 positions below 0x1E0000. Returns the distance to the next change
// from clear to set (gap) or set to clear (run); -1 when it never comes.
inline int64_t DashLength30(uint32_t pattern, int64_t phase, bool run) {
  int64_t i = (phase >> 16) % 30;
  auto bit = [&](int64_t k) { return ((pattern >> k) & 1) != 0; };
  // Already in the other state, so there is nothing to cross.
  if (bit(i) != run) return 0;
  for (int steps = 0; bit(i) == run; ++steps) {
    // A full round without a change means the pattern is all set or all clear.
    if (steps == 30) return -1;
    i = i == 29 ? 0 : i + 1;
  }
  // Example: bits 0-3 set, phase 1.5, run true: the scan stops at 4 and the length is 2.5
  // positions. If the index wrapped past 29 the difference is negative, and one period is added.
  int64_t length = i * 65536 - phase;
  while (length < 0) length += 0x1E0000;
  return length;
}

// The translucent class: 32 positions, phase below 0x200000.
inline int64_t DashLength32(uint32_t pattern, int64_t phase, bool run) {
  int64_t i = (phase >> 16) & 31;
  auto bit = [&](int64_t k) { return ((pattern >> k) & 1) != 0; };
  if (bit(i) != run) return 0;
  for (int steps = 0; bit(i) == run; ++steps) {
    if (steps == 32) return -1;
    i = (i + 1) & 31;
  }
  // The mask does the wrap that the 30-position version does by adding a period.
  return (i * 65536 - phase) & 0x1FFFFF;
}

}  // namespace kx_raster_detail

// Style 3 and up draws a 3-wide line overlaid with a pattern; lower styles draw a thin line with a
// 4-pixel cross tick every 12 pixels, spaced on across segments by m_nTickPhase.
template <class F, bool kT>
void kxCCanvasT<F, kT>::DrawTickLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                     uint32_t colour, int32_t style) {
  using namespace kx_raster_detail;
  if (style >= 3) {
    DrawLine(x0, y0, x1, y1, 3, colour);
    const int32_t kept = m_nDashPhase;
    DrawPatternLine(x0, y0, x1, y1, 0xFFFF, 0xFF00FF00u);
    // Putting the phase back makes both passes start alike.
    m_nDashPhase = kept;
    DrawPatternLine(x0, y0, x1, y1, 0xFFFF, 0xFF00FF00u);
    return;
  }
  DrawThinLine(x0, y0, x1, y1, colour);
  RangeGuard(x0, y0, 16384);
  RangeGuard(x1, y1, 16384);
  const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
  // The thin line is already drawn, so a zero-length segment still shows; only the divisions by L
  // are avoided.
  if (dx == 0 && dy == 0) return;
  const int64_t L = SegmentLength(dx, dy);
  // L is 16.16, so (nx, -ny) is a normal 2 pixels long and (sx, sy) a 12-pixel step along the
  // line, both in 16.16. For a horizontal line nx is 0 and ny is 131072 in size.
  const int64_t nx = dy * (int64_t{1} << 33) / L, ny = dx * (int64_t{1} << 33) / L;
  const int64_t sx = 12 * dx * (int64_t{1} << 32) / L, sy = 12 * dy * (int64_t{1} << 32) / L;
  const int64_t phi = m_nTickPhase;
  // The phase is the share of a 12-pixel period left before the next tick. From phase 0, a
  // 30-pixel segment has ticks at 0, 12 and 24 and leaves 0x8000, so the next segment starts with
  // a tick after 6 pixels.
  m_nTickPhase = static_cast<int32_t>((phi - (L % 786432) / 12) & 0xFFFF);
  const int64_t d0 = 12 * phi;
  // Dropping 8 bits from each factor keeps the product in 16.16; the 0x8000 centres the point in
  // its pixel.
  int64_t X = int64_t{x0} * 65536 + (sx >> 8) * (d0 >> 8) / 12 + nx + 0x8000;
  int64_t Y = int64_t{y0} * 65536 + (sy >> 8) * (d0 >> 8) / 12 - ny + 0x8000;
  if (L - d0 < 0) return;
  // Counts the tick at d0 and those up to and including the end: 30 pixels from d0 = 0 give (30 +
  // 12) / 12 = 3.
  const int64_t n = (L - d0 + 786432) / 786432;
  for (int64_t i = 0; i < n; ++i) {
    DrawThinLine(static_cast<int32_t>(X >> 16), static_cast<int32_t>(Y >> 16),
                 static_cast<int32_t>((X - 2 * nx) >> 16), static_cast<int32_t>((Y + 2 * ny) >> 16),
                 colour);
    X += sx;
    Y += sy;
  }
}

// Draws two dashed lines, one on either side of the given one, with whole-pixel offsets picked by
// direction and slope.
template <class F, bool kT>
void kxCCanvasT<F, kT>::DrawDoubleLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                       uint32_t colour) {
  const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
  if (dx == 0 && dy == 0) return;
  const int32_t kept = m_nDashPhase;
  const int64_t ax = std::llabs(dx), ay = std::llabs(dy);
  const bool xMajor = ax >= ay;
  // Minor over major extent, so the result is at most 65536; the divisor is nonzero because empty
  // segments have returned.
  const int64_t s = xMajor ? (ay << 16) / ax : (ax << 16) / ay;
  const bool steep = s > 11555;  // tan 10 degrees in 16.16
  int32_t o1[2], o2[2];
  auto set = [](int32_t* o, int32_t x, int32_t y) {
    o[0] = x;
    o[1] = y;
  };
  if (xMajor) {
    // Near an axis, one pixel straight across on both sides is enough. On steeper lines one of the
    // two moves diagonally instead.
    if (!steep) {
      set(o1, 0, dx > 0 ? -1 : 1);
      set(o2, 0, dx > 0 ? 1 : -1);
    } else if (dy > 0) {
      if (dx > 0) {
        set(o1, 0, -1), set(o2, -1, 1);
      } else {
        set(o1, 1, 1), set(o2, 0, -1);
      }
    } else {
      if (dx > 0) {
        set(o1, -1, -1), set(o2, 0, 1);
      } else {
        set(o1, 0, 1), set(o2, 1, -1);
      }
    }
  } else {
    if (!steep) {
      set(o1, dy > 0 ? -1 : 1, 0);
      set(o2, dy > 0 ? 1 : -1, 0);
    } else if (dx > 0) {
      if (dy > 0) {
        set(o1, 1, 0), set(o2, -1, 1);
      } else {
        set(o1, -1, -1), set(o2, 1, 0);
      }
    } else {
      if (dy > 0) {
        set(o1, 1, 1), set(o2, -1, 0);
      } else {
        set(o1, -1, 0), set(o2, 1, -1);
      }
    }
  }
  DrawPatternLine(x0 + o1[0], y0 + o1[1], x1 + o1[0], y1 + o1[1], colour, 0xF0F0F0F0u);
  // The second line starts from the same phase, so the dashes lie side by side and the pair counts
  // as one line for the next segment.
  m_nDashPhase = kept;
  DrawPatternLine(x0 + o2[0], y0 + o2[1], x1 + o2[0], y1 + o2[1], colour, 0xF0F0F0F0u);
}

// Triangle wave across the line, 9 px per period, corners 2.25 px to either
// side; the 16-bit phase falls as the line goes on.
template <class F, bool kT>
void kxCCanvasT<F, kT>::DrawZigzagLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                       uint32_t colour) {
  using namespace kx_raster_detail;
  RangeGuard(x0, y0, 16384);
  RangeGuard(x1, y1, 16384);
  const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
  if (dx == 0 && dy == 0) return;
  const int64_t L = SegmentLength(dx, dy);
  const int64_t p0x = int64_t{x0} * 65536 + 0x8000, p0y = int64_t{y0} * 65536 + 0x8000;
  const int64_t p1x = int64_t{x1} * 65536 + 0x8000, p1y = int64_t{y1} * 65536 + 0x8000;
  const int64_t ux = dx * (int64_t{1} << 32) / L, uy = dy * (int64_t{1} << 32) / L;
  // Goes from 0x8000 at phase 0 through 0 at 0x4000 to -0x8000 at 0x8000 and back, so corners lie
  // at phases 0 and 0x8000.
  auto amplitude = [](int64_t phi) {
    const int64_t t = 0x10000 - phi;
    return t < 0x8000 ? 0x8000 - 2 * t : 2 * (0x4000 - phi);
  };
  auto ox = [&](int64_t phi) { return 9 * amplitude(phi) * dy * 32768 / L; };
  auto oy = [&](int64_t phi) { return 9 * amplitude(phi) * dx * 32768 / L; };
  const int64_t phi = m_nZigzagPhase & 0xFFFF;
  // 589824 is the 9-pixel period in 16.16; whole periods do not change the phase.
  const int64_t phiEnd = (phi - (L % 589824) / 9) & 0xFFFF;
  m_nZigzagPhase = static_cast<int32_t>(phiEnd);
  auto px = [](int64_t v) { return static_cast<int32_t>(v >> 16); };
  const int32_t q0x = px(p0x + ox(phi)), q0y = px(p0y - oy(phi));
  const int32_t q1x = px(p1x + ox(phiEnd)), q1y = px(p1y - oy(phiEnd));
  // Distance from the first corner to the end. When negative, the segment has no corner and one
  // straight piece joins both wave points.
  const int64_t rest = L - 9 * (phi & 0x7FFF);
  if (rest < 0) {
    DrawThinLine(q0x, q0y, q1x, q1y, colour);
    return;
  }
  const int64_t k = (phi >> 8) & 0x7F;
  int64_t side = (phi & 0x8000) ? 1 : -1;
  // The negated shift rounds y up where x rounds down; a plain uy >> 8 could move a corner by a
  // pixel.
  int64_t mx = p0x + (ux >> 8) * k * 9, my = p0y - ((-uy) >> 8) * k * 9;
  int32_t vx = px(mx + side * (-uy) * 9 / 4), vy = px(my + side * ux * 9 / 4);
  DrawThinLine(q0x, q0y, vx, vy, colour);
  if (rest > 0x48000) {
    // Counts further corners, 4.5 pixels (0x48000) apart, that lie strictly before the end. With
    // rest at 9 pixels this is 1, since the corner on the end itself is reached by the closing
    // piece.
    const int64_t m = (rest - 0x48001) / 0x48000 + 1;
    for (int64_t i = 0; i < m; ++i) {
      side = -side;
      mx += 9 * ux / 2;
      my += 9 * uy / 2;
      const int32_t nxp = px(mx + side * (-uy) * 9 / 4), nyp = px(my + side * ux * 9 / 4);
      DrawThinLine(vx, vy, nxp, nyp, colour);
      vx = nxp;
      vy = nyp;
    }
  }
  DrawThinLine(vx, vy, q1x, q1y, colour);
}

// Walks the segment by l, the distance still left to its end, alternating gap and dash. The two
// class kinds differ in pattern length, in scale and in how dash ends are drawn.
template <class F, bool kT>
void kxCCanvasT<F, kT>::DrawDashedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                       int32_t width, uint32_t colour, uint32_t pattern, uint8_t) {
  using namespace kx_raster_detail;
  // A solid line leaves the dash phase as it was.
  if (!kT && pattern == 0xFFFFFFFFu) {
    DrawLine(x0, y0, x1, y1, width, colour);
    return;
  }
  RangeGuard(x0, y0, 16384);
  RangeGuard(x1, y1, 16384);
  const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
  if ((dx == 0 && dy == 0) || pattern == 0 || width <= 0) return;
  width = std::min(width, 65536);  // as DrawLine: keeps width * 256 in range
  const int64_t L = SegmentLength(dx, dy);
  const int64_t w = width;
  auto point = [&](int64_t l, int32_t* out) {
    // Measured back from the end in 1/256 pixel, so l = 0 lands exactly on (x1, y1).
    out[0] = static_cast<int32_t>(int64_t{x1} * 256 - l * dx * 256 / L);
    out[1] = static_cast<int32_t>(int64_t{y1} * 256 - l * dy * 256 / L);
  };
  int64_t phi = m_nDashPhase;
  int64_t l = L;
  int32_t S[2], E[2];
  if constexpr (!kT) {
    // One position is half the width here and a full width in the translucent branch: 10 pixels at
    // width 4 advance 5 positions here, 2.5 there. The phase is stored first because the loop can
    // return early.
    m_nDashPhase = static_cast<int32_t>((phi + 2 * L / w) % 0x1E0000);
    // The base phase wraps at 32 positions, so RestartPatterns can hand over a value past 30;
    // DashLength30 needs it inside its own period.
    phi = ((phi % 0x1E0000) + 0x1E0000) % 0x1E0000;
    while (l > 0) {
      const int64_t gap = DashLength30(pattern, phi, false);
      if (gap < 0) return;  // no position 0-29 set: no dash
      l -= gap * w / 2;
      if (l <= 0) return;
      point(l, S);
      const int64_t run =
          DashLength30(pattern, phi + gap >= 0x1E0000 ? phi + gap - 0x1E0000 : phi + gap, true);
      if (run < 0) {  // every position set: the rest is one dash
        l = 0;
      } else {
        phi += gap + run;
        while (phi >= 0x1E0000) phi -= 0x1E0000;
        // A dash that reaches past the end is cut there; the stored phase lets the next segment
        // continue it.
        l = std::max<int64_t>(l - run * w / 2, 0);
      }
      point(l, E);
      DrawLineFixed(S[0], S[1], E[0], E[1], width * 256, colour);
      // Dots of the line's width round off both ends of the dash.
      DrawDot(S[0] >> 8, S[1] >> 8, width, colour);
      DrawDot(E[0] >> 8, E[1] >> 8, width, colour);
    }
  } else {
    m_nDashPhase = static_cast<int32_t>((phi + L / w) & 0x1FFFFF);
    phi &= 0x1FFFFF;
    // This branch puts one dot at the segment start, when the phase falls inside a dash, and none
    // at the other dash ends.
    if ((pattern >> (phi >> 16)) & 1) DrawDot(x0, y0, width, colour);
    while (l > 0) {
      // Inside a dash the gap is 0, so a segment that starts mid-dash draws
      // the rest of that dash.
      const int64_t gap = DashLength32(pattern, phi, false);
      l -= gap * w;
      if (l < 0) return;
      point(l, S);
      const int64_t phi2 = (phi + gap) & 0x1FFFFF;
      const int64_t run = DashLength32(pattern, phi2, true);
      if (run < 0) {
        l = 0;
      } else {
        l = std::max<int64_t>(l - run * w, 0);
      }
      point(l, E);
      DrawLineFixed(S[0], S[1], E[0], E[1], width * 256, colour);
      if (run < 0) return;
      phi = (phi2 + run) & 0x1FFFFF;
    }
  }
}

// Places dots at a fixed spacing from the segment start. A dot on the start point itself is drawn
// just when no last dot is recorded, as after RestartPatterns.
template <class F, bool kT>
void kxCCanvasT<F, kT>::DrawDottedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                       int32_t diameter, uint32_t colour, int32_t spacing) {
  if (m_nLastDotX < 0) {
    DrawDot(x0, y0, diameter, colour);
    m_nLastDotX = x0;
    m_nLastDotY = y0;
  }
  kx_raster_detail::RangeGuard(x0, y0, 16384);
  kx_raster_detail::RangeGuard(x1, y1, 16384);
  const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
  const int64_t D = kxIntSqrtRound(static_cast<uint32_t>(dx * dx + dy * dy));
  if (D == 0 || spacing <= 0) return;
  // h is the distance left to the end, and zero is excluded: length 25 and spacing 10 give dots at
  // 10 and 20, while length 20 gives one at 10 and none on the end point.
  for (int64_t h = D - spacing; h > 0; h -= spacing) {
    const int32_t px = static_cast<int32_t>(x1 - h * dx / D);
    const int32_t py = static_cast<int32_t>(y1 - h * dy / D);
    DrawDot(px, py, diameter, colour);
    m_nLastDotX = px;
    m_nLastDotY = py;
  }
}
