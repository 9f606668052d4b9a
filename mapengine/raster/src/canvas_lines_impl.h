// Wide, thick and fixed-point lines of kxCCanvasT: the anti-aliased rotated
// rectangle behind DrawLine and DrawLineFixed, the axis-aligned bands, the
// short-diagonal stamps and the anti-aliased axis-aligned rectangle.
// Included once by canvas.cpp.
#pragma once

#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "canvas_state_impl.h"
#include "kx/raster/raster_math.h"

namespace kx_raster_detail {

// Brings an end point within +-limit: halves x and y together while x is out of
// range, then while y is; each point moves toward the origin along its own ray.
inline void RangeGuard(int32_t& x, int32_t& y, int32_t limit) {
  while (x > limit || x < -limit) {
    x >>= 1;
    y >>= 1;
  }
  while (y > limit || y < -limit) {
    x >>= 1;
    y >>= 1;
  }
}

// One pixel of a short-diagonal stamp: offset along x and y for dx, dy > 0 and
// the write: kStampSolid, kStampHalf or a weight out of 32.
struct StampCell {
  int8_t u;
  int8_t v;
  int8_t action;
};
constexpr int8_t kStampSolid = -1;
constexpr int8_t kStampHalf = -2;

// Stamps written "action:u,v u,v|action:...", action S, H or a weight.
inline std::vector<StampCell> ParseStamp(std::string_view text) {
  std::vector<StampCell> cells;
  size_t i = 0;
  while (i < text.size()) {
    int8_t action;
    if (text[i] == 'S') {
      action = kStampSolid;
      ++i;
    } else if (text[i] == 'H') {
      action = kStampHalf;
      ++i;
    } else {
      int w = 0;
      while (text[i] >= '0' && text[i] <= '9') w = w * 10 + (text[i++] - '0');
      action = static_cast<int8_t>(w);
    }
    ++i;  // ':'
    while (i < text.size() && text[i] != '|') {
      int values[2];
      for (int& value : values) {
        while (text[i] == ' ' || text[i] == ',') ++i;
        int sign = 1;
        if (text[i] == '-') {
          sign = -1;
          ++i;
        }
        int n = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') n = n * 10 + (text[i++] - '0');
        value = sign * n;
      }
      cells.push_back({static_cast<int8_t>(values[0]), static_cast<int8_t>(values[1]), action});
      while (i < text.size() && text[i] == ' ') ++i;
    }
    if (i < text.size()) ++i;  // '|'
  }
  return cells;
}

// Stamps by d = dx^2 + dy^2 (2, 5, 8, 10) and width (1-based), for the
// direction (1, 1), (1, 2), (2, 2), (1, 3).
inline const std::vector<StampCell>* FindStamp(int d, int width) {
  static const char* const kD2[] = {
      "14:0,0 1,1|8:1,0 0,1",
      "S:0,0 1,1|24:1,0 0,1|3:1,-1 2,0 -1,1 0,2",
      "S:0,0 1,0 0,1 1,1|9:1,-1 2,0 -1,1 0,2",
      "S:0,0 1,0 0,1 1,1|H:1,-1 2,-1 2,0 -1,1 -1,2 0,2",
      "S:0,0 1,0 0,1 1,1|H:1,-1 2,0 -1,1 0,2|24:2,-1 -1,2",
      "S:2,-1 0,0 1,0 0,1 1,1 -1,2|H:1,-1 2,0 -1,1 0,2|10:2,-2 3,-1 -2,2 -1,3",
      "S:2,-1 0,0 1,0 0,1 1,1 -1,2|H:2,-2 3,-2 1,-1 3,-1 2,0 -1,1 -2,2 0,2 -2,3 -1,3",
  };
  static const char* const kD5[] = {
      "S:0,0 1,2|20:0,1 1,1|4:1,0 0,2",
      "S:0,0 0,1 1,1 1,2|20:1,0 0,2|8:-1,1 2,1",
      "S:0,0 0,1 1,1 1,2|29:1,0 0,2|20:-1,1 2,1|6:2,0 -1,2",
      "S:0,0 1,0 0,1 1,1 0,2 1,2|30:-1,1 2,1|24:2,0 -1,2|4:2,-1 -2,1 3,1 -1,3",
      "S:0,0 1,0 2,0 -1,1 0,1 1,1 2,1 -1,2 0,2 1,2|12:2,-1 -2,1 3,1 -1,3|8:3,0 -2,2",
      "S:0,0 1,0 2,0 -1,1 0,1 1,1 2,1 -1,2 0,2 1,2|H:2,-1 -2,1 3,1 -1,3|24:3,0 -2,2|10:3,-1 "
      "-2,3",
  };
  static const char* const kD8[] = {
      "S:0,0 2,2|28:1,1|10:1,0 0,1 2,1 1,2",
      "S:0,0 1,1 2,2|26:1,0 0,1 2,1 1,2|4:2,0 0,2",
      "S:0,0 1,0 0,1 1,1 2,1 1,2 2,2|20:2,0 0,2|10:1,-1 -1,1 3,1 1,3",
      "S:0,0 1,0 2,0 0,1 1,1 2,1 0,2 1,2 2,2|H:2,-1 3,0 -1,2 0,3",
      "S:0,0 1,0 2,0 0,1 1,1 2,1 0,2 1,2 2,2|28:2,-1 3,0 -1,2 0,3|6:3,-1 -1,3|2:2,-2 4,0 -2,2 "
      "0,4",
  };
  static const char* const kD10[] = {
      "S:0,0 1,3|24:0,1 1,2|12:1,1 0,2|3:1,0 0,3",
      "S:0,0 0,1 1,2 1,3|H:1,0 0,3|27:1,1 0,2|8:-1,1 2,2|4:-1,0 2,3",
      "S:0,0 1,0 0,1 1,1 0,2 1,2 0,3 1,3|H:2,1 -1,2|28:-1,1 2,2|6:2,0 -1,3",
      "S:0,0 1,0 -1,1 0,1 1,1 0,2 1,2 2,2 0,3 1,3|28:2,1 -1,2|20:2,0 -1,3|12:-2,1 3,2",
      "S:0,0 1,0 2,0 -1,1 0,1 1,1 2,1 -1,2 0,2 1,2 2,2 -1,3 0,3 1,3|H:3,1 -2,2|24:-2,1 "
      "3,2|6:2,-1 3,0 -2,3 -1,4",
  };
  struct Tables {
    std::vector<std::vector<StampCell>> byD[4];
    Tables() {
      for (const char* s : kD2) byD[0].push_back(ParseStamp(s));
      for (const char* s : kD5) byD[1].push_back(ParseStamp(s));
      for (const char* s : kD8) byD[2].push_back(ParseStamp(s));
      for (const char* s : kD10) byD[3].push_back(ParseStamp(s));
    }
  };
  static const Tables tables;
  int index;
  switch (d) {
    case 2: index = 0; break;
    case 5: index = 1; break;
    case 8: index = 2; break;
    case 10: index = 3; break;
    default: return nullptr;
  }
  const auto& list = tables.byD[index];
  if (width < 1 || width > static_cast<int>(list.size())) return nullptr;
  return &list[width - 1];
}

}  // namespace kx_raster_detail

// Anti-aliased rotated rectangle with butt ends; P0, P1 and the width in 24.8.
// Worked in a frame (u along the major axis, rightward; v along the minor axis,
// downward) so that the flat rightward case draws every orientation: steep
// lines are its transpose and leftward lines its exact mirror image. All set-up
// products and the clip arithmetic are 64-bit; columns outside the clip are
// skipped arithmetically and every span is cut to the clip rows, so no
// division is needed when a slope rounds to zero.
template <class F, bool kT>
void kxCCanvasT<F, kT>::DrawWideLine(int32_t p0[2], int32_t p1[2], int32_t width, uint32_t colour) {
  int64_t dx = static_cast<int64_t>(p1[0]) - p0[0];
  int64_t dy = static_cast<int64_t>(p1[1]) - p0[1];
  if (dx == 0 || dy == 0) return;
  const bool steep = std::llabs(dx) < std::llabs(dy);
  if ((!steep && dy < 0) || (steep && dx < 0)) {
    std::swap(p0[0], p1[0]);
    std::swap(p0[1], p1[1]);
    dx = -dx;
    dy = -dy;
  }
  int64_t u0 = steep ? p0[1] : p0[0], v0 = steep ? p0[0] : p0[1];
  int64_t u1 = steep ? p1[1] : p1[0], v1 = steep ? p1[0] : p1[1];
  int64_t uLo = steep ? m_nClipTop : m_nClipLeft, uHi = steep ? m_nClipBottom : m_nClipRight;
  const int64_t vLo = steep ? m_nClipLeft : m_nClipTop;
  const int64_t vHi = steep ? m_nClipRight : m_nClipBottom;
  int64_t su = 1;
  if (u1 < u0) {  // mirror: pixel p of u becomes pixel -p, clip [lo, hi) becomes [1 - hi, 1 - lo)
    su = -1;
    u0 = -u0;
    u1 = -u1;
    const int64_t lo = 1 - uHi;
    uHi = 1 - uLo;
    uLo = lo;
  }
  if (uLo >= uHi || vLo >= vHi) return;
  const int64_t du = u1 - u0, dv = v1 - v0;
  const int64_t w = std::min<int64_t>(width, int64_t{1} << 24);
  const uint64_t sq = static_cast<uint64_t>(du * du + dv * dv) << 16;
  const int64_t L = kxIntSqrt64(static_cast<uint32_t>(sq), static_cast<uint32_t>(sq >> 32));
  if (L == 0) return;

  const uint32_t spread = F::Spread(colour);
  const int32_t o = m_nOpacity;
  auto blend = [&](int64_t u, int64_t v, int32_t weight) {
    if (u < uLo || u >= uHi || v < vLo || v >= vHi || weight == 0) return;
    const int64_t a = su * u;
    uint16_t* p = steep ? At(static_cast<int32_t>(v), static_cast<int32_t>(a))
                        : At(static_cast<int32_t>(a), static_cast<int32_t>(v));
    *p = BlendValue(*p, spread, weight);
  };
  auto solidSpan = [&](int64_t u, int64_t va, int64_t vb) {  // rows va..vb inclusive
    if (u < uLo || u >= uHi) return;
    va = std::max(va, vLo);
    vb = std::min(vb, vHi - 1);
    if (va > vb) return;
    const int32_t a = static_cast<int32_t>(su * u);
    if (steep) {
      FillSpan(At(static_cast<int32_t>(va), a), static_cast<int32_t>(vb - va + 1), colour);
    } else {
      for (int64_t v = va; v <= vb; ++v) FillSpan(At(a, static_cast<int32_t>(v)), 1, colour);
    }
  };
  auto startEdgeWeight = [&](int64_t f) -> int32_t {
    return kT ? static_cast<int32_t>((f * o) >> 19) : static_cast<int32_t>(f >> 11);
  };
  auto endEdgeWeight = [&](int64_t f) -> int32_t {
    return kT ? static_cast<int32_t>(((65536 - f) * o) >> 19) : 32 - static_cast<int32_t>(f >> 11);
  };

  const int64_t beta = w < 1280 ? 65536 : (w < 3072 ? 32768 : 0);
  const int64_t H = L * w / du;        // vertical thickness, 16.16
  const int64_t E = dv * w * 256 / L;  // cap extent, 24.8
  const int64_t h = E / 2;
  const int64_t V = du * w * 32768 / L;  // endpoint to corner along v, 16.16
  const int64_t S = dv * 65536 / du;     // long-edge slope
  const int64_t T = du * 65536 / dv;     // cap-edge climb per column
  const int64_t Xa = u0 + h;
  const int64_t Xc = u1 - h + 256;
  const int64_t nCap = (E + 128) >> 8;
  const int64_t fa = Xa & 255, fc = Xc & 255;
  const int64_t colA = Xa >> 8, colC = Xc >> 8;
  const int64_t overlap = Xa > Xc ? colA - colC + 1 : 0;

  // Start cap: lower long edge anti-aliased, rows above it up to the cap edge.
  int64_t yl = (((256 - fa) * S) >> 8) - V + (v0 + 128) * 256 + H;
  int64_t span = (((T + S) * (256 - fa)) >> 8) - beta + H + 65536;
  yl -= overlap * S;
  span -= overlap * (T + S);
  const int64_t ylAdvanced = yl, spanAdvanced = span;
  for (int64_t i = 0; i < nCap - overlap; ++i) {
    const int64_t c = colA - overlap - i;
    yl -= S;
    span -= T + S;
    const int64_t row = yl >> 16, f = yl & 0xFFFF;
    blend(c, row, startEdgeWeight(f));
    const int64_t n = (span - f) >> 16;
    if (n > 0) solidSpan(c, row - n, row - 1);
  }
  // End cap: upper long edge anti-aliased, rows below it down to the cap edge.
  int64_t yu = (v1 + 128) * 256 - ((fc * S) >> 8) - H + V;
  span = ((fc * (T + S)) >> 8) - beta + H;
  yu += overlap * S;
  span -= overlap * (T + S);
  for (int64_t i = 0; i < nCap - overlap; ++i) {
    const int64_t c = colC + overlap + i;
    yu += S;
    span -= T + S;
    const int64_t row = yu >> 16, f = yu & 0xFFFF;
    blend(c, row, endEdgeWeight(f));
    const int64_t n = (f + span) >> 16;
    if (n > 0) solidSpan(c, row + 1, row + n);
  }
  // Overlapping caps of a short line: filled between the two cap edges.
  if (overlap > 0) {
    const int64_t n = (spanAdvanced - T - S) >> 16;
    int64_t yo = ylAdvanced - S - T;
    for (int64_t c = colC; c <= colA; ++c) {
      const int64_t row = yo >> 16;
      if (n > 0) solidSpan(c, row - n + 1, row);
      yo -= T;
    }
    return;
  }
  // Body: both long edges anti-aliased.
  int64_t c0 = -((-Xa) >> 8), c1 = colC;
  c0 = std::max(c0, uLo);
  c1 = std::min(c1, uHi);
  if (c0 >= c1) return;
  int64_t yt = (((c0 * 256 - Xa) * S) >> 8) - V + (v0 + 128) * 256;
  for (int64_t c = c0; c < c1; ++c, yt += S) {
    const int64_t t = yt >> 16;
    const int64_t cov = 65536 - (yt & 0xFFFF);
    const int64_t r = H - cov;
    blend(c, t, kT ? static_cast<int32_t>((cov * o) >> 19) : static_cast<int32_t>(cov >> 11));
    const int64_t k = r >> 16;
    if (k > 0) solidSpan(c, t + 1, t + k);
    const int32_t b = static_cast<int32_t>((r >> 11) & 31);
    if (b != 0) blend(c, t + 1 + k, kT ? (b * o) >> 8 : b);
  }
}

template <class F, bool kT>
void kxCCanvasT<F, kT>::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
                                 uint32_t colour) {
  using namespace kx_raster_detail;
  RangeGuard(x0, y0, 16384);
  RangeGuard(x1, y1, 16384);
  const int32_t dx = x1 - x0, dy = y1 - y0;
  if ((dx == 0 && dy == 0) || width <= 0) return;
  width = std::min(width, 65536);  // wider than the guarded range is never visible
  if (dy == 0) {
    DrawHorizontalBand(x0, y0, dx >= 0 ? dx + 1 : dx - 1, width, colour);
    return;
  }
  if (dx == 0) {
    DrawVerticalBand(x0, y0, dy > 0 ? dy + 1 : dy - 1, width, colour);
    return;
  }
  if (int64_t{dx} * dx + int64_t{dy} * dy <= 10 && DrawStamp(x0, y0, dx, dy, width, colour)) return;
  int32_t p0[2] = {x0 * 256, y0 * 256};
  int32_t p1[2] = {x1 * 256, y1 * 256};
  DrawWideLine(p0, p1, width * 256, colour);
}

template <class F, bool kT>
bool kxCCanvasT<F, kT>::DrawStamp(int32_t x0, int32_t y0, int32_t dx, int32_t dy, int32_t width,
                                  uint32_t colour) {
  using namespace kx_raster_detail;
  const std::vector<StampCell>* stamp = FindStamp(dx * dx + dy * dy, width);
  if (stamp == nullptr) return false;
  const bool transpose = std::abs(dx) > std::abs(dy);
  const int32_t sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
  const uint32_t spread = F::Spread(colour);
  for (const StampCell& cell : *stamp) {
    const int32_t u = transpose ? cell.v : cell.u;
    const int32_t v = transpose ? cell.u : cell.v;
    const int32_t x = x0 + u * sx, y = y0 + v * sy;
    if (cell.action == kStampSolid) {
      SolidPixel(x, y, colour);
    } else if (cell.action == kStampHalf) {
      if constexpr (kT) {
        BlendPixel(x, y, spread, m_nOpacity >> 4);
      } else {
        HalfBlendPixel(x, y, colour);
      }
    } else {
      BlendPixel(x, y, spread, Scale8(cell.action));
    }
  }
  return true;
}

// Solid band along x: |n| pixels from x (leftward for n < 0), w rows centred
// on y; an even width adds a half-blended row above and below.
template <class F, bool kT>
void kxCCanvasT<F, kT>::DrawHorizontalBand(int32_t x, int32_t y, int32_t n, int32_t w,
                                           uint32_t colour) {
  if (n < 0) {
    x = x + n + 1;
    n = -n;
  }
  if (n == 0) return;
  if (x < m_nClipLeft) {
    n += x - m_nClipLeft;
    if (n <= 0) return;
    x = m_nClipLeft;
  }
  if (x >= m_nClipRight) return;
  n = std::min(n, m_nClipRight - x);
  if (w <= 0) return;
  int32_t t = y - w / 2;
  const bool even = (w & 1) == 0;
  int32_t rows = even ? w + 1 : w;
  bool firstHalf = even, lastHalf = even;
  if (t < m_nClipTop) {
    rows -= m_nClipTop - t;
    if (rows <= 0) return;
    t = m_nClipTop;
    firstHalf = false;
  }
  if (t >= m_nClipBottom) return;
  if (t + rows > m_nClipBottom) {
    rows = m_nClipBottom - t;
    lastHalf = false;
  }
  for (int32_t i = 0; i < rows; ++i) {
    uint16_t* p = At(x, t + i);
    if ((i == 0 && firstHalf) || (i == rows - 1 && lastHalf)) {
      HalfBlendSpan(p, n, colour);
    } else {
      FillSpan(p, n, colour);
    }
  }
}

template <class F, bool kT>
void kxCCanvasT<F, kT>::DrawVerticalBand(int32_t x, int32_t y, int32_t n, int32_t w,
                                         uint32_t colour) {
  if (w <= 0) return;
  int32_t l = x - w / 2;
  const bool even = (w & 1) == 0;
  int32_t cols = even ? w + 1 : w;
  bool firstHalf = even, lastHalf = even;
  if (l < m_nClipLeft) {
    cols -= m_nClipLeft - l;
    if (cols <= 0) return;
    l = m_nClipLeft;
    firstHalf = false;
  }
  if (l >= m_nClipRight) return;
  if (l + cols > m_nClipRight) {
    cols = m_nClipRight - l;
    lastHalf = false;
  }
  if (n < 0) {
    y = y + n + 1;
    n = -n;
  }
  if (n == 0) return;
  if (y < m_nClipTop) {
    n += y - m_nClipTop;
    if (n <= 0) return;
    y = m_nClipTop;
  }
  if (y >= m_nClipBottom) return;
  n = std::min(n, m_nClipBottom - y);
  const int32_t fullLeft = firstHalf ? l + 1 : l;
  const int32_t fullCount = cols - (firstHalf ? 1 : 0) - (lastHalf ? 1 : 0);
  for (int32_t r = y; r < y + n; ++r) {
    if (firstHalf) HalfBlendSpan(At(l, r), 1, colour);
    FillSpan(At(fullLeft, r), fullCount, colour);
    if (lastHalf) HalfBlendSpan(At(l + cols - 1, r), 1, colour);
  }
}

// 24.8 end points and width. Diagonals are the wide line; axis-aligned pieces
// are an anti-aliased rectangle.
template <class F, bool kT>
void kxCCanvasT<F, kT>::DrawLineFixed(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t w,
                                      uint32_t colour) {
  if ((x1 == x0 && y1 == y0) || w <= 0) return;
  // Keeps the 64-bit set-up of the wide line in range for any 24.8 input.
  kx_raster_detail::RangeGuard(x0, y0, 16384 * 256);
  kx_raster_detail::RangeGuard(x1, y1, 16384 * 256);
  const int32_t g = w < 256 ? 0 : (w - 256) >> 1;
  if (x0 != x1 && y0 != y1) {
    int32_t p0[2] = {x0, y0};
    int32_t p1[2] = {x1, y1};
    DrawWideLine(p0, p1, std::max(w, 256), colour);
    return;
  }
  if (x0 == x1 && y0 == y1) return;
  // Axis a runs along the segment, b across it; a value v stands for [v, v + 256).
  const bool vertical = x0 == x1;
  const int64_t aLoClip = (vertical ? m_nClipTop : m_nClipLeft) * int64_t{256};
  const int64_t aHiClip = (vertical ? m_nClipBottom : m_nClipRight) * int64_t{256};
  const int64_t bLoClip = (vertical ? m_nClipLeft : m_nClipTop) * int64_t{256};
  const int64_t bHiClip = (vertical ? m_nClipRight : m_nClipBottom) * int64_t{256};
  const int64_t a0 = vertical ? std::min(y0, y1) : std::min(x0, x1);
  const int64_t a1 = vertical ? std::max(y0, y1) : std::max(x0, x1);
  const int64_t b = vertical ? x0 : y0;
  const int64_t aLo = std::max(a0, aLoClip);
  if (aLo >= aHiClip) return;
  const int64_t aHi = std::min(a1, aHiClip - 256);
  if (aHi < aLoClip - 256) return;
  const int64_t bLo = std::max(b - g, bLoClip);
  if (bLo >= bHiClip) return;
  const int64_t bHi = std::min(b + g, bHiClip - 256);
  if (bHi < bLoClip - 256) return;
  auto lead = [](int64_t v) -> int32_t {
    return (v & 255) != 0 ? static_cast<int32_t>((256 - (v & 255)) >> 3) : 0;
  };
  auto full = [](int64_t lo, int64_t hi) -> int32_t {
    return static_cast<int32_t>((hi >> 8) - (lo >> 8) + ((lo & 255) == 0 ? 1 : 0));
  };
  auto trail = [](int64_t v) -> int32_t { return static_cast<int32_t>((v & 255) >> 3); };
  const int32_t la = lead(aLo), fa = full(aLo, aHi), ta = trail(aHi);
  const int32_t lb = lead(bLo), fb = full(bLo, bHi), tb = trail(bHi);
  if (vertical) {
    FillAntialiasedRect(static_cast<int32_t>(bLo >> 8), static_cast<int32_t>(aLo >> 8), lb, fb, tb,
                        la, fa, ta, colour);
  } else {
    FillAntialiasedRect(static_cast<int32_t>(aLo >> 8), static_cast<int32_t>(bLo >> 8), la, fa, ta,
                        lb, fb, tb, colour);
  }
}

// Rectangle from (x, y): partial left column a, cols full columns, partial
// right column r; partial top row t, rows full rows, partial bottom row b
// (weights out of 32, 0 = no partial pixels). The caller has clipped it.
template <class F, bool kT>
void kxCCanvasT<F, kT>::FillAntialiasedRect(int32_t x, int32_t y, int32_t a, int32_t cols,
                                            int32_t r, int32_t t, int32_t rows, int32_t b,
                                            uint32_t colour) {
  const uint32_t s = F::Spread(colour);
  const int32_t o = m_nOpacity;
  auto edge = [&](int32_t e) { return kT ? (e * o) >> 8 : e; };
  auto corner = [&](int32_t e, int32_t f) { return kT ? (e * o * f) >> 13 : (e * f) >> 5; };
  auto blendAt = [&](int32_t px, int32_t py, int32_t weight) {
    uint16_t* p = At(px, py);
    *p = BlendValue(*p, s, weight);
  };
  auto partialRow = [&](int32_t py, int32_t e) {
    int32_t px = x;
    if (a != 0) blendAt(px++, py, corner(a, e));
    for (int32_t i = 0; i < cols; ++i) blendAt(px++, py, edge(e));
    if (r != 0) blendAt(px, py, corner(r, e));
  };
  int32_t py = y;
  if (t != 0) partialRow(py++, t);
  for (int32_t i = 0; i < rows; ++i, ++py) {
    int32_t px = x;
    if (a != 0) blendAt(px++, py, edge(a));
    FillSpan(At(px, py), cols, colour);
    px += std::max(cols, 0);
    if (r != 0) blendAt(px, py, edge(r));
  }
  if (b != 0) partialRow(py, b);
}
