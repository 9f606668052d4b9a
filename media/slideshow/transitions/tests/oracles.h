// Formula oracles of the transition tests: each output pixel computed on
// its own from the effect's formulas (placement, levels, weights,
// bilinear samples), for comparison with the renderers' whole frames.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "media/transition.h"
#include "transframes.h"

namespace tt {

// The row offset is widened before the multiplication, and each plane has its own pitch. Nothing
// is bounds-checked here, so callers clamp or test x and y first.
inline uint8_t Px(const TransitionFrame& f, int p, int32_t x, int32_t y) {
  return f.planes[p][static_cast<intptr_t>(y) * f.pitches[p] + x];
}

struct Levels {
  int32_t hi, lo;
};
// The level runs from 0 to 272, which is 256 plus the 16 needed to carry the soft band past both
// ends of the mask range. At e = 0 the pair is (-8, -16), so all mask values keep the old sample;
// at e = d it is (264, 256), so all of them switch. Halfway gives (128, 120). A duration of 0 is
// divided as 1.
inline Levels WipeLevels(int32_t e, int32_t d) {
  const int32_t l = e * 272 / std::max(d, 1);
  return {l - 8, l - 16};
}
inline int32_t MaskAt(const TransitionFrame& m, int32_t s, int32_t x, int32_t y, int32_t w,
                      int32_t h) {
  // Columns are counted in bytes of the mask row, s per mask pixel, and rounded to nearest; rows
  // are rounded down. Rounding can run past the end, hence the clamp: for a 40-wide grey mask over
  // w = 96, x = 95 gives 39.58 + 0.5, so 40, held at 39.
  const float step = static_cast<float>(s * m.width) / static_cast<float>(w);
  const int32_t col =
      std::min(static_cast<int32_t>(static_cast<float>(x) * step + 0.5f), s * m.width - 1);
  return Px(m, 0, col, static_cast<int32_t>(static_cast<int64_t>(y) * m.height / h));
}
// The switched value of sample c towards n (n = 0 and inside false: toward black).
inline uint8_t Wipe(int32_t c, int32_t n, int32_t v, Levels lv) {
  // Between the levels k runs from 1 at v = hi - 1 to 8 at v = lo, where the result is already n
  // exactly. With c = 80, n = 160 and k = 4 the sample is 120.
  if (v >= lv.hi) return static_cast<uint8_t>(c);
  if (v < lv.lo) return static_cast<uint8_t>(n);
  const int32_t k = lv.hi - v;
  return static_cast<uint8_t>((c * (8 - k) + n * k) >> 3);
}

// 24-bit: a picture's byte at output (x, y), centred; false outside it.
inline bool Centred(const TransitionFrame* p, int32_t w, int32_t h, int32_t x, int32_t y, int ch,
                    int32_t* out) {
  // On a false return *out stays untouched, so the callers set it beforehand to the value wanted
  // outside the picture.
  if (p == nullptr) return false;
  // The left margin is rounded toward zero, while the row shift rounds down, so odd differences
  // split differently: 3 spare columns put 1 on the left, 3 spare rows put 2 above. An 80 x 60
  // picture in 96 x 64 starts at (8, 2).
  const int32_t m = (3 * w - 3 * p->width) / 6;
  const int32_t px = x - m, py = ((p->height - h) >> 1) + y;
  if (px < 0 || px >= p->width || py < 0 || py >= p->height) return false;
  *out = Px(*p, 0, 3 * px + ch, py);
  return true;
}

// Expected 24-bit mask-wipe output; `prior` is the output before the frame.
inline std::vector<uint8_t> WipeRgbOracle(const TransitionFrame* a, const TransitionFrame* b,
                                          const TransitionFrame& mask, int32_t w, int32_t h,
                                          int32_t e, int32_t d, const std::vector<uint8_t>& prior) {
  std::vector<uint8_t> out(static_cast<size_t>(3) * w * h);
  const Levels lv = WipeLevels(e, d);
  // Bytes per mask pixel, as MaskAt expects them.
  const int32_t s = mask.format == kTransGrey ? 1 : mask.format == kTransRgb565 ? 2 : 3;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        const size_t i = (static_cast<size_t>(y) * w + x) * 3 + ch;
        // With an old picture the area around it starts black; only without one does the wipe
        // start from the prior output. The new picture's surroundings count as black in both
        // cases.
        int32_t c = a != nullptr ? 0 : prior[i], n = 0;
        if (a != nullptr) Centred(a, w, h, x, y, ch, &c);
        const bool inside = Centred(b, w, h, x, y, ch, &n);
        out[i] = Wipe(c, inside ? n : 0, MaskAt(mask, s, x, y, w, h), lv);
      }
  return out;
}

// Half the size difference, rounded toward zero to an even number so that luma offsets halve
// exactly for chroma: 96 against 90 gives 2, 90 against 96 gives -2. A negative result is the part
// cropped from the picture's left or top.
inline int32_t EvenOffset(int32_t outSize, int32_t picSize) {
  const int32_t d = (std::abs(outSize - picSize) >> 1) & ~1;
  return outSize < picSize ? -d : d;
}

// Expected YUV mask-wipe planes in the P-pitch layout (P x R luma, then
// P x R / 4 for U and for V).
inline std::vector<uint8_t> WipeYuvOracle(const TransitionFrame* a, const TransitionFrame& b,
                                          const TransitionFrame& mask, int32_t w, int32_t h,
                                          int32_t e, int32_t d) {
  const int32_t p = Up16(w), r = Up16(h), cp = p / 2;
  // Black in YUV is luma 0 with chroma 128, so the whole buffer gets 128 first and the luma part
  // is then cleared. Padding and areas no picture reaches keep these values.
  std::vector<uint8_t> out(static_cast<size_t>(p) * r * 3 / 2, 128);
  std::fill(out.begin(), out.begin() + static_cast<ptrdiff_t>(p) * r, 0);
  uint8_t* Y = out.data();
  uint8_t* U = Y + static_cast<size_t>(p) * r;
  uint8_t* V = U + static_cast<size_t>(p) * r / 4;
  const Levels lv = WipeLevels(e, d);
  const int32_t dxB = EvenOffset(w, b.width), dyB = EvenOffset(h, b.height);
  // Work goes in 2 x 2 blocks, so an odd last row is never entered and stays black. Within a row
  // pair the old picture must be laid down first, because the wipe below reads its samples from
  // the output and replaces them in place.
  for (int32_t y = 0; y + 1 < h; y += 2) {
    if (a != nullptr) {
      const int32_t dxA = EvenOffset(w, a->width), dyA = EvenOffset(h, a->height);
      const int32_t ay = y - dyA;
      if (ay >= 0 && ay < a->height) {
        // For a picture wider than the output dxA is negative: x0 is then 0 and X - dxA starts
        // reading at the cropped offset. The second row repeats the picture's last one when its
        // height is odd.
        const int32_t n = std::min(w, a->width), x0 = std::max(dxA, 0);
        for (int32_t X = x0; X < x0 + n; ++X) {
          Y[y * p + X] = Px(*a, 0, X - dxA, ay);
          Y[(y + 1) * p + X] = Px(*a, 0, X - dxA, std::min(ay + 1, a->height - 1));
        }
        for (int32_t cx = x0 / 2; cx < x0 / 2 + (n + 1) / 2; ++cx) {
          U[y / 2 * cp + cx] = Px(*a, 1, cx - x0 / 2 + std::max(-dxA, 0) / 2, ay >> 1);
          V[y / 2 * cp + cx] = Px(*a, 2, cx - x0 / 2 + std::max(-dxA, 0) / 2, ay >> 1);
        }
      }
    }
    for (int32_t x = 0; x < w; x += 2) {
      // One mask value, taken at the block's top left, switches all four luma samples and both
      // chroma samples together. The mask is read with one byte per pixel, so it has to be grey.
      const int32_t v = MaskAt(mask, 1, x, y, w, h);
      const int32_t by = y - dyB, bx = x - dxB;
      // The top left pixel decides for the whole block; where the new picture ends on an odd
      // column or row, its last one is repeated below.
      const bool inside = by >= 0 && by < b.height && bx >= 0 && bx < b.width;
      uint8_t* s[6] = {&Y[y * p + x],           &Y[y * p + x + 1],      &Y[(y + 1) * p + x],
                       &Y[(y + 1) * p + x + 1], &U[y / 2 * cp + x / 2], &V[y / 2 * cp + x / 2]};
      if (inside) {
        const int32_t by1 = std::min(by + 1, b.height - 1), bx1 = std::min(bx + 1, b.width - 1);
        const int32_t n[6] = {Px(b, 0, bx, by),           Px(b, 0, bx1, by),
                              Px(b, 0, bx, by1),          Px(b, 0, bx1, by1),
                              Px(b, 1, bx >> 1, by >> 1), Px(b, 2, bx >> 1, by >> 1)};
        for (int i = 0; i < 6; ++i) *s[i] = Wipe(*s[i], n[i], v, lv);
      } else {
        for (int i = 0; i < 4; ++i) *s[i] = Wipe(*s[i], 0, v, lv);
        // Chroma fades toward 128: the k / 8 of 128 is added back.
        for (int i = 4; i < 6; ++i) {
          if (v >= lv.hi) continue;
          if (v < lv.lo) {
            *s[i] = 128;
            continue;
          }
          // The added part is exactly 16 * k, so only the old sample's share is rounded: 201 at k
          // = 4 gives 100 + 64 = 164.
          const int32_t k = lv.hi - v;
          *s[i] = static_cast<uint8_t>(((*s[i] * (8 - k)) >> 3) + ((k * 128) >> 3));
        }
      }
    }
  }
  return out;
}

// The planes of a P-layout YUV frame as one byte vector, for comparing.
inline std::vector<uint8_t> YuvBytes(const TransitionFrame& f) {
  // The planes are read as solid blocks and f.pitches is ignored, so this fits only frames in the
  // P-pitch layout. Padding bytes are included, which means a renderer must leave them as the
  // oracle does.
  const int32_t p = Up16(f.width), r = Up16(f.height);
  std::vector<uint8_t> out(f.planes[0], f.planes[0] + static_cast<size_t>(p) * r);
  out.insert(out.end(), f.planes[1], f.planes[1] + static_cast<size_t>(p) * r / 4);
  out.insert(out.end(), f.planes[2], f.planes[2] + static_cast<size_t>(p) * r / 4);
  return out;
}
inline std::vector<uint8_t> RgbBytes(const TransitionFrame& f) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < f.height; ++y) {
    // Rows are copied one at a time to drop any pitch padding, since the RGB oracles return
    // tightly packed rows.
    const uint8_t* row = f.planes[0] + static_cast<intptr_t>(y) * f.pitches[0];
    out.insert(out.end(), row, row + 3 * f.width);
  }
  return out;
}

// w is the weight of d in 256ths: 256 returns d exactly and 0 returns n. The shift rounds negative
// products down, so the order of the arguments matters for exact comparison; d = 10, n = 15, w =
// 128 gives 15 - 3 = 12.
inline uint8_t FadeMix(int32_t d, int32_t n, int32_t w) {
  return static_cast<uint8_t>(n + (((d - n) * w) >> 8));
}

// Expected 24-bit cross-fade.
inline std::vector<uint8_t> FadeRgbOracle(const TransitionFrame& a, const TransitionFrame& b,
                                          int32_t w, int32_t h, int32_t t) {
  // The weight falls from 256 at t = 0 to 0 at t = 1000, truncated: t = 300 gives 179.
  const int32_t wt = 256 * (1000 - t) / 1000;
  std::vector<uint8_t> out(static_cast<size_t>(3) * w * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        // Outside the old picture c stays 0, so the new one fades up from black there. Where the
        // new picture is absent the old one fades to black instead: 200 at weight 179 becomes 139.
        int32_t c = 0, n = 0;
        Centred(&a, w, h, x, y, ch, &c);
        out[(static_cast<size_t>(y) * w + x) * 3 + ch] =
            Centred(&b, w, h, x, y, ch, &n) ? FadeMix(c, n, wt) : static_cast<uint8_t>(c * wt >> 8);
      }
  return out;
}

// Expected YUV cross-fade into a cleared buffer; a picture larger than the
// output shows its centre.
inline std::vector<uint8_t> FadeYuvOracle(const TransitionFrame& a, const TransitionFrame& b,
                                          int32_t w, int32_t h, int32_t t) {
  const int32_t p = Up16(w), r = Up16(h), cp = p / 2;
  const int32_t wt = 256 * (1000 - t) / 1000;
  std::vector<uint8_t> out(static_cast<size_t>(p) * r * 3 / 2, 128);
  std::fill(out.begin(), out.begin() + static_cast<ptrdiff_t>(p) * r, 0);
  uint8_t* Y = out.data();
  uint8_t* U = Y + static_cast<size_t>(p) * r;
  uint8_t* V = U + static_cast<size_t>(p) * r / 4;
  // The old picture is centred in the output at an even offset, and the new one is centred on the
  // old one, not on the output. For 80 x 60 and 64 x 48 in 96 x 64 they start at (8, 2) and (16,
  // 8).
  const int32_t xa = ((w - a.width) >> 1) & ~1, ya = ((h - a.height) >> 1) & ~1;
  const int32_t xb = xa + ((a.width - b.width) >> 1), yb = ya + ((a.height - b.height) >> 1);
  for (int32_t y = 0; y + 1 < h; y += 2) {
    if (y >= ya && y < ya + a.height) {
      for (int32_t X = std::max(xa, 0); X < std::min(xa + a.width, w); ++X) {
        Y[y * p + X] = Px(a, 0, X - xa, y - ya);
        Y[(y + 1) * p + X] = Px(a, 0, X - xa, std::min(y - ya + 1, a.height - 1));
      }
      // This equals xa / 2 for either sign, because both shifts round down.
      const int32_t cx0 = (w - a.width) >> 2;
      for (int32_t cx = std::max(cx0, 0); cx < std::min(cx0 + (a.width + 1) / 2, (w + 1) / 2);
           ++cx) {
        U[y / 2 * cp + cx] = Px(a, 1, cx - cx0, (y - ya) >> 1);
        V[y / 2 * cp + cx] = Px(a, 2, cx - cx0, (y - ya) >> 1);
      }
    }
    // Blocks the new picture does not reach keep the old picture at full strength, unlike in the
    // 24-bit fade, where it dims to black.
    if (y < yb || y >= yb + b.height) continue;
    for (int32_t x = 0; x < w; x += 2) {
      if (x < xb || x >= xb + b.width) continue;
      const int32_t c = x - xb, c1 = std::min(c + 1, b.width - 1), rr = y - yb,
                    r1 = std::min(rr + 1, b.height - 1);
      auto mix = [&](uint8_t& d, int32_t n) { d = FadeMix(d, n, wt); };
      mix(Y[y * p + x], Px(b, 0, c, rr));
      mix(Y[y * p + x + 1], Px(b, 0, c1, rr));
      mix(Y[(y + 1) * p + x], Px(b, 0, c, r1));
      mix(Y[(y + 1) * p + x + 1], Px(b, 0, c1, r1));
      mix(U[y / 2 * cp + x / 2], Px(b, 1, c >> 1, rr >> 1));
      mix(V[y / 2 * cp + x / 2], Px(b, 2, c >> 1, rr >> 1));
    }
  }
  return out;
}

// Bilinear sample by the formula, neighbours held inside the picture.
inline int32_t Bilinear(const TransitionFrame& f, int p, int32_t next, int ch, int32_t X,
                        int32_t Y) {
  // Positions carry 15 fraction bits, so 32768 is one pixel. A position outside the picture is
  // held at the edge and its fraction dropped; otherwise X = -1, with fraction 0x7FFF, would blend
  // in column 1.
  const int32_t iy = std::clamp(Y >> 15, 0, f.height - 1), ix = std::clamp(X >> 15, 0, f.width - 1);
  const int32_t fy = (Y >> 15) == iy ? (Y & 0x7FFF) : 0, fx = (X >> 15) == ix ? (X & 0x7FFF) : 0;
  const int32_t iy1 = (fy != 0 && iy < f.height - 1) ? iy + 1 : iy;
  const int32_t ix1 = std::min(ix + 1, f.width - 1);
  auto at = [&](int32_t x, int32_t y) { return int32_t{Px(f, p, x * next + ch, y)}; };
  // Both rows are blended horizontally before the vertical blend. Each step rounds down, so
  // another order could differ by one. Halfway between 10 and 20 gives 15.
  const int32_t a0 = at(ix, iy) + (((at(ix1, iy) - at(ix, iy)) * fx) >> 15);
  const int32_t a1 = at(ix, iy1) + (((at(ix1, iy1) - at(ix, iy1)) * fx) >> 15);
  return a0 + (((a1 - a0) * fy) >> 15);
}

// Expected 24-bit pan-and-zoom of one picture over the whole output (black
// where the picture gives no row or the column is outside 0 .. width - 2).
inline std::vector<uint8_t> ScaleRgbOracle(const TransitionFrame& pic, int32_t w, int32_t h,
                                           const int32_t src[4]) {
  // Steps are truncated to whole 1/32768 pixels once and then multiplied, so the rounding matches
  // only if a renderer derives its steps the same way. A mirrored rectangle yields a negative
  // step.
  const int32_t sx = (src[2] - src[0]) / w, sy = (src[3] - src[1]) / h;
  std::vector<uint8_t> out(static_cast<size_t>(3) * w * h, 0);
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c) {
      const int32_t Y = src[1] + r * sy, X = src[0] + c * sx;
      // The last row may be sampled, but the last column may not, because a right neighbour is
      // required.
      if (Y < 0 || (Y >> 15) > pic.height - 1 || X < 0 || (X >> 15) >= pic.width - 1) continue;
      for (int ch = 0; ch < 3; ++ch)
        out[(static_cast<size_t>(r) * w + c) * 3 + ch] =
            static_cast<uint8_t>(Bilinear(pic, 0, 3, ch, X, Y));
    }
  return out;
}

}  // namespace tt

namespace tt {

// Expected YUV pan-and-zoom block samples of one picture over the whole
// output from source start (x0, y0) with steps (sx, sy): luma bilinear at
// each pixel's own position, chroma unfiltered at the block's top left.
struct YuvSample {
  std::vector<uint8_t> y, u, v;  // P-pitch luma, P/2-pitch chroma
};
inline YuvSample ScaleYuvOracle(const TransitionFrame& pic, int32_t w, int32_t h, int32_t x0,
                                int32_t y0, int32_t sx, int32_t sy) {
  const int32_t p = Up16(w), r = Up16(h), cp = p / 2;
  YuvSample s{std::vector<uint8_t>(static_cast<size_t>(p) * r, 0),
              std::vector<uint8_t>(static_cast<size_t>(p) * r / 4, 128),
              std::vector<uint8_t>(static_cast<size_t>(p) * r / 4, 128)};
  for (int32_t by = 0; by + 1 < h; by += 2)
    for (int32_t bx = 0; bx + 1 < w; bx += 2) {
      // The step offsets give each of the four luma pixels its own sample. Positions outside the
      // picture repeat its edge here, where the 24-bit oracle leaves black.
      const int32_t X = x0 + bx * sx, Y = y0 + by * sy;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx)
          s.y[static_cast<size_t>(by + dy) * p + bx + dx] =
              static_cast<uint8_t>(Bilinear(pic, 0, 1, 0, X + dx * sx, Y + dy * sy));
      // Shifting by 16 drops the 15 fraction bits and halves the position for chroma: luma column
      // 5 reads chroma column 2. The limits round odd picture sizes up.
      const int32_t cy = std::clamp(Y >> 16, 0, (pic.height + 1) / 2 - 1),
                    cx = std::clamp(X >> 16, 0, (pic.width + 1) / 2 - 1);
      s.u[static_cast<size_t>(by / 2) * cp + bx / 2] = Px(pic, 1, cx, cy);
      s.v[static_cast<size_t>(by / 2) * cp + bx / 2] = Px(pic, 2, cx, cy);
    }
  return s;
}

}  // namespace tt
