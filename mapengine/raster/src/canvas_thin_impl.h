// Thin anti-aliased lines (Xiaolin Wu's method in 16.16) and the
// anti-aliased patterned line of kxCCanvasT. Both clip before drawing by
// counting the steps to skip and to draw. Included once by canvas.cpp.
#pragma once

#include "canvas_lines_impl.h"

namespace kx_raster_detail {
// Draws thin lines on a 16-bit canvas, the slanted ones as pixel pairs that share 32 parts of
// coverage. ThinLine serves the plain, bold and gradient forms and passes level or upright lines
// without a gradient to the run methods. DrawPatternLine repeats its clipping arithmetic and adds
// a dash phase that m_nDashPhase keeps between calls. Both walk the longer axis u and track the
// shorter axis v in 16.16. A slanted line goes through up to three stages in order: single pixels
// while entering across a clip edge, pairs inside, single pixels while leaving.
enum ThinMode { kThinPlain = 0, kThinBold = 1, kThinGradient = 2 };
}

template <class F, bool kT>
void kxCCanvasT<F, kT>::DrawHorizontalRun(int32_t x, int32_t y, int32_t length, uint32_t colour) {
  if (length == 0 || y < m_nClipTop || y >= m_nClipBottom) return;
  int64_t a = x, b = x;
  // The start pixel belongs to the run in both directions: x = 10 covers 10 to 12 for length 3 and
  // 8 to 10 for length -3. The ends are 64-bit so that the sum cannot overflow.
  if (length > 0) {
    b = int64_t{x} + length - 1;
  } else {
    a = int64_t{x} + length + 1;
  }
  a = std::max<int64_t>(a, m_nClipLeft);
  // The right clip edge is exclusive, whereas b is the last pixel to draw.
  b = std::min<int64_t>(b, int64_t{m_nClipRight} - 1);
  if (a <= b) FillSpan(At(static_cast<int32_t>(a), y), static_cast<int32_t>(b - a + 1), colour);
}

// Follows the rules of DrawHorizontalRun with the axes exchanged: a signed length, the start row
// included and an exclusive bottom edge. Each row is filled as a span of one pixel.
template <class F, bool kT>
void kxCCanvasT<F, kT>::DrawVerticalRun(int32_t x, int32_t y, int32_t length, uint32_t colour) {
  if (length == 0 || x < m_nClipLeft || x >= m_nClipRight) return;
  int64_t a = y, b = y;
  if (length > 0) {
    b = int64_t{y} + length - 1;
  } else {
    a = int64_t{y} + length + 1;
  }
  a = std::max<int64_t>(a, m_nClipTop);
  b = std::min<int64_t>(b, int64_t{m_nClipBottom} - 1);
  for (int64_t r = a; r <= b; ++r) FillSpan(At(x, static_cast<int32_t>(r)), 1, colour);
}

template <class F, bool kT>
void kxCCanvasT<F, kT>::DrawThinLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                     uint32_t colour) {
  ThinLine(x0, y0, x1, y1, colour, kx_raster_detail::kThinPlain, 0, 0, 0);
}

template <class F, bool kT>
void kxCCanvasT<F, kT>::DrawThinLineBold(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                         uint32_t colour) {
  ThinLine(x0, y0, x1, y1, colour, kx_raster_detail::kThinBold, 0, 0, 0);
}

// Draws on the opaque canvas only; the blending instantiation does nothing. The unnamed byte
// argument has no effect.
template <class F, bool kT>
void kxCCanvasT<F, kT>::DrawThinLineGradient(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                             uint32_t colourFrom, uint32_t colourTo, uint8_t,
                                             int32_t rowFrom, int32_t rowTo) {
  if constexpr (!kT) {
    ThinLine(x0, y0, x1, y1, colourFrom, kx_raster_detail::kThinGradient, colourTo, rowFrom, rowTo);
  }
}

template <class F, bool kT>
void kxCCanvasT<F, kT>::ThinLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
                                 int mode, uint32_t colourTo, int32_t rowFrom, int32_t rowTo) {
  using namespace kx_raster_detail;
  RangeGuard(x0, y0, 16384);
  RangeGuard(x1, y1, 16384);
  // A gradient may change colour from row to row, so its level and upright lines take the general
  // path too. A single point must return here, because ue - us would be zero in the division
  // below.
  if (mode == kThinGradient) {
    if (x0 == x1 && y0 == y1) return;
  } else if (y0 == y1) {
    // Both end pixels count: x0 = 5 and x1 = 2 give length -4, which covers 5 down to 2.
    DrawHorizontalRun(x0, y0, x1 >= x0 ? x1 - x0 + 1 : x1 - x0 - 1, colour);
    return;
  } else if (x0 == x1) {
    DrawVerticalRun(x1, y1, y0 >= y1 ? y0 - y1 + 1 : y0 - y1 - 1, colour);
    return;
  }
  const bool yMajor = std::abs(x1 - x0) < std::abs(y1 - y0);
  int64_t us = yMajor ? y0 : x0, vs = yMajor ? x0 : y0;
  int64_t ue = yMajor ? y1 : x1, ve = yMajor ? x1 : y1;
  // With u always rising, one set of clip rules serves both directions, and d keeps the direction
  // on v.
  if (ue < us) {
    std::swap(us, ue);
    std::swap(vs, ve);
  }
  // As u is the longer axis, s is at most 65536. A step therefore crosses no more than one pixel
  // on v, which is why the loops below move near just once per step.
  const int64_t s = std::llabs(ve - vs) * 65536 / (ue - us);
  const int64_t d = ve > vs ? 1 : -1;
  const int64_t uLo = yMajor ? m_nClipTop : m_nClipLeft,
                uHi = yMajor ? m_nClipBottom : m_nClipRight;
  const int64_t vLo = yMajor ? m_nClipLeft : m_nClipTop,
                vHi = yMajor ? m_nClipRight : m_nClipBottom;
  if (m_nClipLeft >= m_nClipRight || m_nClipTop >= m_nClipBottom) return;
  // Drops lines that start past the clip and cannot come back. Lines that end before reaching it
  // are caught later by n < 1.
  if (us >= uHi || (d > 0 && vs >= vHi) || (d < 0 && vs < vLo)) return;
  if (s == 0 && vs >= vHi) return;  // flat gradient line below the clip: no entry to divide
  int64_t P, u;
  if (us < uLo) {
    P = vs * 65536 + d * (uLo - us) * s;
    u = uLo;
  } else {
    P = vs * 65536;
    u = us;
  }
  bool entering = false;
  if (d > 0 && P < vLo * 65536) {
    if (P < (vLo - 1) * 65536) {
      // Skips the steps on which neither pixel of the pair reaches the clip. With vLo = 0, P at
      // -2.5 and s at 0.5, k = 1.5 / 0.5 + 1 = 4 and P becomes -0.5, so pixel 0 gets half.
      const int64_t k = (vLo * 65536 - P - 65536) / s + 1;
      P += k * s;
      u += k;
      // P now lies above vLo - 1 and no further than vLo. A zero fraction means it landed exactly
      // on vLo, and the pair loop can start at once.
      entering = (P & 0xFFFF) != 0;
    } else {
      entering = true;
    }
  } else if (d < 0 && P > (vHi - 1) * 65536) {
    if (P > vHi * 65536) {
      const int64_t k = (P - vHi * 65536) / s + 1;
      P -= k * s;
      u += k;
      entering = (P & 0xFFFF) != 0;
    } else {
      entering = true;
    }
  }
  // Counts the steps left on u, including the end pixel, up to the clip's last one.
  int64_t n = std::min(ue, uHi - 1) - u + 1;
  if (n < 1) return;
  int64_t nE = 0, uc = 0, E = 0, edgeV = 0;
  if ((d > 0 && ve >= vHi) || (d < 0 && ve < vLo)) {
    // The exit is measured back from the end of the line. For vHi = 100, ve = 104, ue = 50 and a
    // slope of 0.5, e is 4, uc is 50 - 10 = 40 and end is 50 - 8 = 42, so the edge pixel 99 is
    // drawn alone for two steps.
    const int64_t e = d > 0 ? ve - vHi : vLo - ve;
    int64_t end;
    if (d > 0) {
      uc = std::max(u, ue - (e + 1) * 65536 / s);
      end = std::min(uHi, ue - e * 65536 / s);
      edgeV = vHi - 1;
    } else {
      uc = std::max(u, ue - e * 65536 / s);
      end = std::min(uHi, ue - (e - 1) * 65536 / s);
      edgeV = vLo;
    }
    // The pair loop must stop before uc, since from there on the second pixel would lie outside
    // the clip.
    n = std::min(n, uc - u);
    nE = end - uc;
    // Coverage of the edge pixel at step uc. In the example above it is 65536 for v = 99, and one
    // step later 32768 for v = 99.5.
    E = 65536 - ((-(ue - uc) * s) & 0xFFFF);
  }

  // Pixel writes: the gradient takes the colour of each pixel's row.
  const uint32_t plainSpread = F::Spread(colour);
  const int32_t o = m_nOpacity;
  int64_t heldFrom[3] = {}, heldStep[3] = {};
  const int shifts[3] = {19, F::kGreenBits == 6 ? 18 : 19, 19};
  if (mode == kThinGradient) {
    const uint32_t from[3] = {F::Red(colour), F::Green(colour), F::Blue(colour)};
    const uint32_t to[3] = {F::Red(colourTo), F::Green(colourTo), F::Blue(colourTo)};
    for (int i = 0; i < 3; ++i) {
      heldFrom[i] = int64_t{from[i]} << shifts[i];
      const int64_t rows = int64_t{rowTo} - rowFrom;
      // The channel change per row is held in fixed point. Equal rows would divide by zero; the
      // step is then unused, because one of the two tests in colourOfRow applies to every row.
      heldStep[i] = rows == 0 ? 0 : ((int64_t{to[i]} << shifts[i]) - heldFrom[i]) / rows;
    }
  }
  auto colourOfRow = [&](int64_t y) -> uint32_t {
    if (y <= rowFrom) return colour;
    if (y >= rowTo) return colourTo;
    // Reached only for rows strictly between rowFrom and rowTo. A 5-bit channel going from 0 to 31
    // over 10 rows has the value 15 at k = 5.
    const int64_t k = y - rowFrom;
    uint32_t c[3];
    for (int i = 0; i < 3; ++i)
      c[i] = static_cast<uint32_t>((heldFrom[i] + k * heldStep[i]) >> shifts[i]);
    return F::FromChannels(c[0], c[1], c[2]);
  };
  // weight < 0: a fully covered pixel (stored, or blended once at o >> 3).
  auto put = [&](int64_t pu, int64_t pv, int32_t weight) {
    const int32_t x = static_cast<int32_t>(yMajor ? pv : pu);
    const int32_t y = static_cast<int32_t>(yMajor ? pu : pv);
    uint16_t* p = At(x, y);
    const uint32_t c = mode == kThinGradient ? colourOfRow(y) : colour;
    const uint32_t spread = mode == kThinGradient ? F::Spread(c) : plainSpread;
    if (weight < 0) {
      *p = kT ? BlendValue(*p, spread, o >> 3) : static_cast<uint16_t>(c);
      return;
    }
    if (weight == 0) return;
    *p = BlendValue(*p, spread, weight);
    // A second blend thickens the edge pixels: weight 16 leaves half of the background, and the
    // repeat leaves a quarter. Fully covered pixels return earlier and are not doubled.
    if (mode == kThinBold) *p = BlendValue(*p, spread, weight);
  };
  auto scaled = [&](int32_t w32) { return kT ? (w32 * o) >> 8 : w32; };

  int64_t near;
  int64_t I;
  if (d > 0) {
    near = P >> 16;
    I = 65536 - (P & 0xFFFF);
  } else {
    near = -((-P) >> 16);
    I = 65536 - (near * 65536 - P);
  }
  bool stop = false;
  if (entering) {
    do {
      if (n == 0) {
        stop = true;
        break;
      }
      put(u, near + d,
          kT ? static_cast<int32_t>(((65536 - I) * o) >> 19) : 32 - static_cast<int32_t>(I >> 11));
      --n;
      ++u;
      I -= s;
    } while (I > 0);
    if (!stop) {
      I += 65536;
      near += d;
    }
  }
  if (!stop) {
    for (; n > 0; --n) {
      // The two weights add up to 32 before the opacity is applied. At 32 the line sits exactly on
      // near, which is then written as a full pixel without touching its neighbour.
      const int32_t a = static_cast<int32_t>(I >> 11);
      if (a == 32) {
        put(u, near, -1);
      } else {
        put(u, near, scaled(a));
        put(u, near + d, scaled(32 - a));
      }
      ++u;
      I -= s;
      if (I <= 0) {
        I += 65536;
        near += d;
      }
    }
  }
  // The pixel past the edge is left out, and the edge pixel fades by s per step as the line moves
  // off.
  for (int64_t i = 0; i < nE; ++i) {
    put(uc + i, edgeV, kT ? static_cast<int32_t>((E * o) >> 19) : static_cast<int32_t>(E >> 11));
    E -= s;
  }
}

namespace kx_raster_detail {
// Coverage of a 32-bit pattern at 16.16 phase P (0..65536); the pixel after
// bit 31 is bit 0 of the next period.
inline int64_t PatternCoverage(uint32_t pattern, uint32_t phase) {
  // A pixel generally straddles two pattern bits and takes a share of each. With only bit 0 set,
  // phase 0.25 gives 49152, and phase 31.25 gives 16384 from the wrapped bit.
  const uint32_t k = (phase >> 16) & 31, f = phase & 0xFFFF;
  int64_t c = 0;
  if ((pattern >> k) & 1) c += 65536 - f;
  if ((pattern >> ((k + 1) & 31)) & 1) c += f;
  return c;
}
}  // namespace kx_raster_detail

// Thin line switched on and off by a 32-bit pattern (bit 0 first, one bit per
// pixel of length); m_nDashPhase carries the position from call to call.
// Lengths are 64-bit, so the longest guarded line (+-16384 on both axes) keeps
// its phase.
template <class F, bool kT>
void kxCCanvasT<F, kT>::DrawPatternLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                        uint32_t colour, uint32_t pattern) {
  using namespace kx_raster_detail;
  RangeGuard(x0, y0, 16384);
  RangeGuard(x1, y1, 16384);
  const uint32_t spread = F::Spread(colour);
  const int32_t o = m_nOpacity;
  // 21 bits hold 32 pattern positions with 16 fraction bits, so the mask is the wrap from bit 31
  // to bit 0.
  uint32_t P = static_cast<uint32_t>(m_nDashPhase) & 0x1FFFFF;
  auto blendAt = [&](int64_t x, int64_t y, int32_t w) {
    if (w == 0) return;
    uint16_t* p = At(static_cast<int32_t>(x), static_cast<int32_t>(y));
    *p = BlendValue(*p, spread, w);
  };
  auto straightWeight = [&](uint32_t phase) {
    const int64_t c = PatternCoverage(pattern, phase);
    return static_cast<int32_t>(kT ? (c * o) >> 19 : c >> 11);
  };
  if (y0 == y1 || x0 == x1) {
    const bool horizontal = y0 == y1;
    const int64_t a0 = horizontal ? x0 : y0, a1 = horizontal ? x1 : y1;
    const int64_t b = horizontal ? y0 : x0;
    // Stored before the clip tests, so a hidden segment still moves the pattern on. The advance
    // leaves out the end pixel: a line from 0 to 10 adds 10 bits, and one continuing at 10 starts
    // with the bit that pixel had.
    m_nDashPhase =
        static_cast<int32_t>((P + static_cast<uint64_t>(std::llabs(a1 - a0)) * 65536) & 0x1FFFFF);
    const int64_t bLo = horizontal ? m_nClipTop : m_nClipLeft;
    const int64_t bHi = horizontal ? m_nClipBottom : m_nClipRight;
    const int64_t aLo = horizontal ? m_nClipLeft : m_nClipTop;
    const int64_t aHi = horizontal ? m_nClipRight : m_nClipBottom;
    if (b < bLo || b >= bHi) return;
    // Straight lines are walked from their first point to their second, so the phase only ever
    // counts up and a leftward line needs step -1.
    int64_t from = a0, to = a1, step = 1;
    if (a1 >= a0) {
      if (a1 < aLo || a0 >= aHi) return;
      if (from < aLo) {
        P = static_cast<uint32_t>((P + (aLo - from) * 65536) & 0x1FFFFF);
        from = aLo;
      }
      to = std::min(to, aHi - 1);
      if (from > to) return;
    } else {
      if (a1 >= aHi || a0 < aLo) return;
      if (from >= aHi) {
        // Moves the phase past the pixels skipped to reach aHi - 1: from = 105 with aHi = 100
        // skips 6 and lands on 99.
        P = static_cast<uint32_t>((P + (from + 1 - aHi) * 65536) & 0x1FFFFF);
        from = aHi - 1;
      }
      to = std::max(to, aLo);
      if (from < to) return;
      step = -1;
    }
    for (int64_t a = from;; a += step) {
      if (horizontal) {
        blendAt(a, b, straightWeight(P));
      } else {
        blendAt(b, a, straightWeight(P));
      }
      P = (P + 65536) & 0x1FFFFF;
      if (a == to) break;
    }
    return;
  }
  const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
  const uint64_t sq = static_cast<uint64_t>(dx * dx + dy * dy);
  const bool clipEmpty = m_nClipLeft >= m_nClipRight || m_nClipTop >= m_nClipBottom;
  const int64_t L = kxIntSqrt64(0, static_cast<uint32_t>(sq));
  const bool yMajor = std::llabs(dx) < std::llabs(dy);
  const int64_t M = yMajor ? std::llabs(dy) : std::llabs(dx);
  const int64_t N = yMajor ? std::llabs(dx) : std::llabs(dy);
  // Pattern advance per step on u in 16.16, as L is the true length in that scale. For dx = 30 and
  // dy = 40 the length is 50, so V is 50 / 40 = 1.25 bits.
  int64_t V = L / M;
  const int64_t m = N * 65536 / M;
  const uint32_t phaseEnd = static_cast<uint32_t>((P + M * V) & 0x1FFFFF);
  // Saved ahead of the clip tests for the same reason as on straight lines.
  m_nDashPhase = static_cast<int32_t>(phaseEnd);
  if (clipEmpty) return;
  int64_t us = yMajor ? y0 : x0, vs = yMajor ? x0 : y0;
  int64_t ue = yMajor ? y1 : x1, ve = yMajor ? x1 : y1;
  int64_t ph = P;
  // Swapping the ends would reverse the pattern, so the phase starts from its value at the far end
  // and counts down.
  if (ue < us) {
    std::swap(us, ue);
    std::swap(vs, ve);
    ph = phaseEnd;
    V = -V;
  }
  const int64_t d = ve > vs ? 1 : -1;
  const int64_t uLo = yMajor ? m_nClipTop : m_nClipLeft,
                uHi = yMajor ? m_nClipBottom : m_nClipRight;
  const int64_t vLo = yMajor ? m_nClipLeft : m_nClipTop,
                vHi = yMajor ? m_nClipRight : m_nClipBottom;
  if (us >= uHi || (d > 0 && vs >= vHi) || (d < 0 && vs < vLo)) return;
  int64_t X = vs * 65536;
  if (us < uLo) {
    X += d * (uLo - us) * m;
    // Wherever the clipping skips steps on u, ph has to move by V for each of them, or the dashes
    // would shift with the clip rectangle.
    ph += (uLo - us) * V;
    us = uLo;
  }
  bool entering = false;
  if (d > 0 && X < vLo * 65536) {
    if (X < (vLo - 1) * 65536) {
      const int64_t k = (vLo * 65536 - X - 65536) / m + 1;
      X += k * m;
      ph += k * V;
      us += k;
      entering = (X & 0xFFFF) != 0;
    } else {
      entering = true;
    }
  } else if (d < 0 && X > (vHi - 1) * 65536) {
    if (X > vHi * 65536) {
      const int64_t k = (X - vHi * 65536) / m + 1;
      X -= k * m;
      ph += k * V;
      us += k;
      entering = (X & 0xFFFF) != 0;
    } else {
      entering = true;
    }
  }
  int64_t n = std::min(ue, uHi - 1) - us + 1;
  if (n < 1) return;
  // Same exit arithmetic as in ThinLine, with exitStep in the role of uc.
  int64_t nE = 0, E = 0, edgeV = 0, exitStep = 0;
  if ((d > 0 && ve >= vHi) || (d < 0 && ve < vLo)) {
    const int64_t e = d > 0 ? ve - vHi : vLo - ve;
    int64_t end;
    if (d > 0) {
      exitStep = std::max(us, ue - (e + 1) * 65536 / m);
      end = std::min(uHi, ue - e * 65536 / m);
      edgeV = vHi - 1;
    } else {
      exitStep = std::max(us, ue - e * 65536 / m);
      end = std::min(uHi, ue - (e - 1) * 65536 / m);
      edgeV = vLo;
    }
    n = std::min(n, exitStep - us);
    nE = end - exitStep;
    E = 65536 - ((-(ue - exitStep) * m) & 0xFFFF);
  }
  if (d < 0 && (X & 0xFFFF) != 0) X = ((X >> 16) + 1) * 65536 + (65536 - (X & 0xFFFF));
  auto put = [&](int64_t u, int64_t v, int32_t w) {
    if (yMajor) {
      blendAt(v, u, w);
    } else {
      blendAt(u, v, w);
    }
  };
  // ph may be negative or past one period; the mask brings either back into the 32-bit pattern.
  auto cov = [&]() { return PatternCoverage(pattern, static_cast<uint32_t>(ph) & 0x1FFFFF); };
  auto scaled = [&](int64_t w) { return static_cast<int32_t>(kT ? (w * o) >> 8 : w); };
  int64_t near = X >> 16;
  int64_t I = 65536 - (X & 0xFFFF);
  int64_t u = us;
  bool stop = false;
  if (entering) {
    do {
      if (n == 0) {
        stop = true;
        break;
      }
      // Line coverage in thirty-seconds is multiplied by the pattern's share of 65536, so a gap in
      // the pattern gives weight 0 and blendAt skips the pixel.
      put(u, near + d, scaled((cov() * (32 - (I >> 11))) >> 16));
      --n;
      ++u;
      ph += V;
      I -= m;
    } while (I > 0);
    if (!stop) {
      I += 65536;
      near += d;
    }
  }
  if (!stop) {
    for (; n > 0; --n) {
      const int64_t c = cov();
      put(u, near, scaled(((I >> 11) * c) >> 16));
      const int64_t w2 = ((32 - (I >> 11)) * c) >> 16;
      if (w2 != 0) put(u, near + d, scaled(w2));
      ++u;
      ph += V;
      I -= m;
      if (I < 0) {
        I += 65536;
        near += d;
      }
    }
  }
  // ph is not set again, because the loops above have already advanced it to exitStep.
  for (int64_t i = 0; i < nE; ++i) {
    put(exitStep + i, edgeV, scaled((cov() * (E >> 11)) >> 16));
    ph += V;
    E -= m;
  }
}
