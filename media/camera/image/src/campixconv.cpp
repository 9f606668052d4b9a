/*
 * Converts rectangles of pixels between RGB and YUV layouts, with scaling and turning where the
 * chosen routine supports them. PixConvCreate settles on either a line converter, run row by row,
 * or a PixBlitContext whose routine Choose picks from the formats, steps and orientation.
 * PixBlitRun then stores the call's planes, strides and rectangles in that context and calls the
 * routine, which reads everything from there. A context therefore carries per-call state, and two
 * runs on it must not overlap. The steps stay those of the creation rectangles even when a run
 * passes others.
 */
#include "camimg/campixconv.h"

#include "camimg/camlineconv.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ce/bytes.h"

namespace camimg {
namespace {

// ---- colour tables ----------------------------------------------------------------

struct Tables {
  // Clamps by lookup: contexts point 256 entries in, so an index below 0 reads 0 and one above 255
  // reads 255. The sums formed in Rgb run from -227 to 480, well inside the table.
  uint8_t limit[1408];
  int16_t crToR[256], cbToB[256];
  int32_t crToG[256], cbToG[256];
  int32_t yR[256], yG[256], yB[256], cbR[256], cbG[256], cbBcrR[256], crG[256], crB[256];
  Tables() {
    // 256 zeros, 0..255, 384 x 255, 384 zeros, 0..127.
    std::memset(limit, 0, 256);
    for (int i = 0; i < 256; ++i) limit[256 + i] = uint8_t(i);
    std::memset(limit + 512, 255, 384);
    std::memset(limit + 896, 0, 384);
    for (int i = 0; i < 128; ++i) limit[1280 + i] = uint8_t(i);
    for (int i = 0; i < 256; ++i) {
      const int32_t x = i - 128;
      // Rounded 16.16 product: for Cr 228, x is 100 and (9188100 + 32768) >> 16 gives 140.
      crToR[i] = int16_t((91881 * x + 32768) >> 16);
      cbToB[i] = int16_t((116130 * x + 32768) >> 16);
      // The two green parts keep their 16 fraction bits and are added before the shift in Rgb, so
      // only one of them carries the rounding half.
      crToG[i] = -46802 * x;
      cbToG[i] = -22554 * x + 32768;
      // The three luma weights sum to 65536, so white gives exactly 255; the rounding half sits in
      // yB alone.
      yR[i] = 19595 * i;
      yG[i] = 38470 * i;
      yB[i] = 7471 * i + 32768;
      cbR[i] = -11059 * i;
      cbG[i] = -21709 * i;
      // Serves blue in Cb and red in Cr, which share the weight one half. The constant is 128.5 *
      // 65536 - 1: at 255 with the other channels 0 the sum is 0xFFFFFF, which shifts to 255,
      // while one more would give 256 and wrap to 0.
      cbBcrR[i] = 32768 * i + 8421375;
      crG[i] = -27439 * i;
      crB[i] = -5329 * i;
    }
  }
};

// Built on the first call and kept until the program ends, so the contexts may hold bare pointers
// into it.
const Tables& T() {
  static const Tables t;
  return t;
}

bool IsYuv(uint32_t kind) { return kind >= 772 && kind <= 775; }
// Of the four kinds, 772 halves chroma both ways, 773 only in rows, 774 only in columns, and 775
// not at all.
int32_t HShift(uint32_t kind) { return kind == 772 || kind == 774 ? 1 : 0; }
int32_t VShift(uint32_t kind) { return kind == 772 || kind == 773 ? 1 : 0; }

int32_t Bits(uint32_t m) {
  int32_t n = 0;
  // Each round clears the lowest set bit, so the loop runs once per set bit.
  for (; m; m &= m - 1) ++n;
  return n;
}
int32_t Low(uint32_t m) {
  // A zero mask has no set bit to stop the loop below.
  if (!m) return 0;
  int32_t n = 0;
  while (!(m & 1)) m >>= 1, ++n;
  return n;
}

// An 8-bit channel into its mask.
uint32_t Pack(uint32_t c, uint32_t mask) {
  const int32_t b = Bits(mask);
  if (!b) return 0;
  // Keeps the top bits of the channel: 200 under mask 0x7E0 has six bits, so 200 >> 2 = 50, moved
  // up by 5 to 0x640.
  return ((c >> (8 - std::min(b, 8))) << Low(mask)) & mask;
}
// A channel out of a value, widened to 8 bits.
uint32_t Unpack(uint32_t v, uint32_t mask) {
  const int32_t b = Bits(mask);
  if (!b) return 0;
  const uint32_t c = (v & mask) >> Low(mask);
  // The widened low bits are zeros, not a repeat of the high ones, so a full five-bit channel
  // comes back as 248 and not 255.
  return b >= 8 ? c >> (b - 8) : c << (8 - b);
}

// Lowest byte first, so a channel with mask 0xFF0000 ends up in the third byte. Any depth other
// than 24 writes two bytes.
void Put(uint8_t* p, uint32_t v, uint32_t bits) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  if (bits == 24) p[2] = uint8_t(v >> 16);
}
uint32_t Get(const uint8_t* p, uint32_t bits) {
  if (bits != 24) return ce::get_le16(p);
  return ce::get_le16(p) | uint32_t(p[2]) << 16;  // byteorder-ok: a 24-bit pixel's top byte
}

// Rectangles are left, top, right, bottom, with right and bottom exclusive.
int32_t Width(const int32_t* r) { return r[2] - r[0]; }
int32_t Height(const int32_t* r) { return r[3] - r[1]; }

// Where destination pixel (i, j) of a w x h rectangle comes from in the
// unrotated walk: mirrored first, then the axes exchanged.
void Unturn(uint32_t o, int32_t i, int32_t j, int32_t w, int32_t h, int32_t* k, int32_t* l) {
  int32_t u = i, v = j, cols = w, rows = h;
  // Works backwards from the destination, so the exchange is undone before the mirroring, and cols
  // and rows swap with it. With o = 3 and a 2 x 3 rectangle, pixel (0, 2) becomes (2, 0) and then
  // (0, 0).
  if (o & 1) std::swap(u, v), std::swap(cols, rows);
  if (o & 2) u = cols - 1 - u;
  if (o & 4) v = rows - 1 - v;
  *k = u;
  *l = v;
}

void Rgb(const PixBlitContext* c, int32_t y, int32_t cb, int32_t cr, uint32_t* r, uint32_t* g,
         uint32_t* b) {
  // The pointer is already at the table's zero entry, so negative sums are valid indexes. Luma 250
  // with Cr 228 looks up 390 and gets 255.
  const uint8_t* lim = c->limit;
  *r = lim[y + c->crToR[cr]];
  *g = lim[y + ((c->cbToG[cb] + c->crToG[cr]) >> 16)];
  *b = lim[y + c->cbToB[cb]];
}

// ---- routines ---------------------------------------------------------------------

int32_t YuvToRgb24(PixBlitContext* c) {
  // Copies one to one, without looking at steps or orientation; Choose picks it only for unit
  // steps and orientation 0.
  const uint32_t k = c->srcInfo.id;
  if (!IsYuv(k)) return 0;
  const int32_t hs = HShift(k), vs = VShift(k);
  const bool bgr = c->dstInfo.mask0 == 0xFF0000;
  const int32_t* d = c->dstRect;
  const int32_t* s = c->srcRect;
  for (int32_t j = 0; j < Height(d); ++j) {
    const int32_t sy = s[1] + j;
    const uint8_t* yRow = c->src[0] + size_t(sy) * size_t(c->srcStride[0]);
    // Chroma rows follow from the absolute source row, not from j, so a rectangle starting on an
    // odd row still meets its own samples: row 5 reads chroma row 2 when rows are halved.
    const uint8_t* uRow = c->src[1] + size_t(sy >> vs) * size_t(c->srcStride[1]);
    const uint8_t* vRow = c->src[2] + size_t(sy >> vs) * size_t(c->srcStride[2]);
    uint8_t* out = c->dst[0] + size_t(d[1] + j) * size_t(c->dstStride[0]) + size_t(d[0]) * 3;
    for (int32_t i = 0; i < Width(d); ++i, out += 3) {
      const int32_t sx = s[0] + i;
      uint32_t r, g, b;
      Rgb(c, yRow[sx], uRow[sx >> hs], vRow[sx >> hs], &r, &g, &b);
      out[0] = uint8_t(bgr ? b : r);
      out[1] = uint8_t(g);
      out[2] = uint8_t(bgr ? r : b);
    }
  }
  return 0;
}

int32_t YuvToRgb(PixBlitContext* c) {
  const uint32_t k = c->srcInfo.id;
  const uint32_t bits = c->dstInfo.bitsPerPixel;
  if (!IsYuv(k) || (bits != 16 && bits != 24)) return 0;
  const int32_t hs = HShift(k), vs = VShift(k);
  const int32_t* d = c->dstRect;
  const int32_t* s = c->srcRect;
  const int32_t w = Width(d), h = Height(d);
  const int32_t sw = Width(s), sh = Height(s);
  for (int32_t j = 0; j < h; ++j) {
    uint8_t* row = c->dst[0] + size_t(d[1] + j) * size_t(c->dstStride[0]);
    for (int32_t i = 0; i < w; ++i) {
      int32_t u, v;
      Unturn(c->orientation, i, j, w, h, &u, &v);
      // The 64-bit product matters for wide images: at step 0x20000 a 32-bit one would overflow
      // from index 16384 on. The clamp holds the column inside the source rectangle when a run's
      // rectangles do not match the creation's steps.
      const int32_t sx = s[0] + std::min(sw - 1, int32_t((int64_t(u) * c->stepX) >> 16));
      const int32_t sy = s[1] + std::min(sh - 1, int32_t((int64_t(v) * c->stepY) >> 16));
      const uint8_t y = c->src[0][size_t(sy) * size_t(c->srcStride[0]) + size_t(sx)];
      const uint8_t cb = c->src[1][size_t(sy >> vs) * size_t(c->srcStride[1]) + size_t(sx >> hs)];
      const uint8_t cr = c->src[2][size_t(sy >> vs) * size_t(c->srcStride[2]) + size_t(sx >> hs)];
      uint32_t r, g, b;
      Rgb(c, y, cb, cr, &r, &g, &b);
      const uint32_t px =
          Pack(r, c->dstInfo.mask0) | Pack(g, c->dstInfo.mask1) | Pack(b, c->dstInfo.mask2);
      Put(row + size_t(d[0] + i) * (bits / 8), px, bits);
    }
  }
  return 0;
}

// Bilinear position of destination index i: 16.16, never below 0.
int64_t Position(int32_t i, int32_t step) {
  // Maps pixel centre to pixel centre. At step 0x20000 index 0 gives 0x8000, midway between the
  // first two pixels; at 0x10000 the positions are whole. Enlarging makes the first position
  // negative, hence the floor at 0. The double keeps i * step from overflowing.
  const double p = double(i) * step + step / 2 - 0x8000;
  return p < 0 ? 0 : int64_t(p);
}

int32_t YuvScale(PixBlitContext* c) {
  const uint32_t k = c->srcInfo.id;
  if (!IsYuv(k) || c->dstInfo.id != k) return 0;
  // Refused before anything is written.
  if (c->orientation == 7) return 2;
  const int32_t hs = HShift(k), vs = VShift(k);
  const int32_t* d = c->dstRect;
  const int32_t* s = c->srcRect;
  const int32_t w = Width(d), h = Height(d), sw = Width(s), sh = Height(s);
  auto luma = [&](int32_t x, int32_t y) {
    return int32_t(c->src[0][size_t(s[1] + y) * size_t(c->srcStride[0]) + size_t(s[0] + x)]);
  };
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i) {
      int32_t u, v;
      Unturn(c->orientation, i, j, w, h, &u, &v);
      const int64_t px = Position(u, c->stepX), py = Position(v, c->stepY);
      const int32_t x0 = std::min(sw - 1, int32_t(px >> 16)),
                    y0 = std::min(sh - 1, int32_t(py >> 16));
      // On the last column or row both neighbours are the same pixel, so the fraction has no
      // effect and no read leaves the rectangle.
      const int32_t x1 = std::min(sw - 1, x0 + 1), y1 = std::min(sh - 1, y0 + 1);
      const int32_t fx = int32_t(px & 0xFFFF), fy = int32_t(py & 0xFFFF);
      // Luma in 16.16: at most 255 * 65536, which fits 32 bits.
      const int32_t top = luma(x0, y0) * 65536 + (luma(x1, y0) - luma(x0, y0)) * fx;
      const int32_t bottom = luma(x0, y1) * 65536 + (luma(x1, y1) - luma(x0, y1)) * fx;
      // This product can pass 32 bits, hence the widening. Rows of 100 and 200 with fy 0x8000 give
      // 150 once shifted down.
      const int64_t value = int64_t(top) + ((int64_t(bottom) - top) * fy >> 16);
      c->dst[0][size_t(d[1] + j) * size_t(c->dstStride[0]) + size_t(d[0] + i)] =
          uint8_t(std::clamp<int64_t>(value >> 16, 0, 255));
    }
  // Chroma nearest: each destination sample from the source sample under
  // its group's first pixel.
  const int32_t cw = (w + (1 << hs) - 1) >> hs, ch = (h + (1 << vs) - 1) >> vs;
  // The chroma size is rounded up, so an odd width of 5 has 3 samples when halved. The last group
  // then starts at pixel 4, still inside the rectangle, which keeps Unturn's result from going
  // negative.
  for (int32_t p = 1; p < 3; ++p)
    for (int32_t j = 0; j < ch; ++j)
      for (int32_t i = 0; i < cw; ++i) {
        int32_t u, v;
        Unturn(c->orientation, i << hs, j << vs, w, h, &u, &v);
        const int32_t sx = s[0] + std::min(sw - 1, int32_t((int64_t(u) * c->stepX) >> 16));
        const int32_t sy = s[1] + std::min(sh - 1, int32_t((int64_t(v) * c->stepY) >> 16));
        c->dst[p][size_t((d[1] >> vs) + j) * size_t(c->dstStride[p]) + size_t((d[0] >> hs) + i)] =
            c->src[p][size_t(sy >> vs) * size_t(c->srcStride[p]) + size_t(sx >> hs)];
      }
  return 0;
}

// Luma between its four neighbours at the 16.16 position of destination
// index (u, v); on the last column or row the neighbour is the pixel itself.
int32_t BilinearLuma(const PixBlitContext* c, int32_t u, int32_t v) {
  // Same arithmetic as the luma loop in YuvScale. Expects u and v already passed through Unturn,
  // since it applies only the steps.
  const int32_t* s = c->srcRect;
  const int32_t sw = Width(s), sh = Height(s);
  auto luma = [&](int32_t x, int32_t y) {
    return int32_t(c->src[0][size_t(s[1] + y) * size_t(c->srcStride[0]) + size_t(s[0] + x)]);
  };
  const int64_t px = Position(u, c->stepX), py = Position(v, c->stepY);
  const int32_t x0 = std::min(sw - 1, int32_t(px >> 16)), y0 = std::min(sh - 1, int32_t(py >> 16));
  const int32_t x1 = std::min(sw - 1, x0 + 1), y1 = std::min(sh - 1, y0 + 1);
  const int32_t fx = int32_t(px & 0xFFFF), fy = int32_t(py & 0xFFFF);
  const int32_t top = luma(x0, y0) * 65536 + (luma(x1, y0) - luma(x0, y0)) * fx;
  const int32_t bottom = luma(x0, y1) * 65536 + (luma(x1, y1) - luma(x0, y1)) * fx;
  const int64_t value = int64_t(top) + ((int64_t(bottom) - top) * fy >> 16);
  return int32_t(std::clamp<int64_t>(value >> 16, 0, 255));
}

// YUV to RGB with bilinear luma and nearest chroma, turned as YuvToRgb.
int32_t YuvToRgbBilinear(PixBlitContext* c) {
  const uint32_t k = c->srcInfo.id;
  const uint32_t bits = c->dstInfo.bitsPerPixel;
  if (!IsYuv(k) || (bits != 16 && bits != 24)) return 0;
  const int32_t hs = HShift(k), vs = VShift(k);
  const int32_t* d = c->dstRect;
  const int32_t* s = c->srcRect;
  const int32_t w = Width(d), h = Height(d), sw = Width(s), sh = Height(s);
  for (int32_t j = 0; j < h; ++j) {
    uint8_t* row = c->dst[0] + size_t(d[1] + j) * size_t(c->dstStride[0]);
    for (int32_t i = 0; i < w; ++i) {
      int32_t u, v;
      Unturn(c->orientation, i, j, w, h, &u, &v);
      // This truncated position serves chroma alone; luma gets its own centred position from u and
      // v in BilinearLuma.
      const int32_t sx = s[0] + std::min(sw - 1, int32_t((int64_t(u) * c->stepX) >> 16));
      const int32_t sy = s[1] + std::min(sh - 1, int32_t((int64_t(v) * c->stepY) >> 16));
      const uint8_t cb = c->src[1][size_t(sy >> vs) * size_t(c->srcStride[1]) + size_t(sx >> hs)];
      const uint8_t cr = c->src[2][size_t(sy >> vs) * size_t(c->srcStride[2]) + size_t(sx >> hs)];
      uint32_t r, g, b;
      Rgb(c, BilinearLuma(c, u, v), cb, cr, &r, &g, &b);
      const uint32_t px =
          Pack(r, c->dstInfo.mask0) | Pack(g, c->dstInfo.mask1) | Pack(b, c->dstInfo.mask2);
      Put(row + size_t(d[0] + i) * (bits / 8), px, bits);
    }
  }
  return 0;
}

// YUV to RGB565 at 4/5 of the size: of each five source columns (rows)
// destination k takes columns k and k + 1 weighted (7,1), (5,3), (3,5),
// (1,7) eighths, which puts its sample at the centre of its own pixel;
// chroma comes from the nearer of the two.
int32_t YuvToRgb565Fifths(PixBlitContext* c) {
  const uint32_t k = c->srcInfo.id;
  if (!IsYuv(k) || c->dstInfo.bitsPerPixel != 16) return 0;
  const int32_t hs = HShift(k), vs = VShift(k);
  const int32_t* d = c->dstRect;
  const int32_t* s = c->srcRect;
  const int32_t w = Width(d), h = Height(d), sw = Width(s), sh = Height(s);
  auto at = [](int32_t i, int32_t size, int32_t* first, int32_t* second, int32_t* weight) {
    // Index 6 has phase 2, so it takes columns 7 and 8 with weights 3 and 5: the centre position
    // 6.5 * 1.25 - 0.5 is 7.625. The clamps repeat the last column or row when the source is
    // short.
    const int32_t phase = i & 3;
    *first = std::min(size - 1, (i >> 2) * 5 + phase);
    *second = std::min(size - 1, *first + 1);
    *weight = 2 * phase + 1;  // eighths of the second
  };
  for (int32_t j = 0; j < h; ++j) {
    int32_t y0, y1, wy;
    at(j, sh, &y0, &y1, &wy);
    const uint8_t* top = c->src[0] + size_t(s[1] + y0) * size_t(c->srcStride[0]) + size_t(s[0]);
    const uint8_t* bottom = c->src[0] + size_t(s[1] + y1) * size_t(c->srcStride[0]) + size_t(s[0]);
    // The weights are odd (1, 3, 5, 7), so one neighbour is always nearer and no tie arises.
    const int32_t cy = s[1] + (wy > 4 ? y1 : y0);
    uint8_t* row = c->dst[0] + size_t(d[1] + j) * size_t(c->dstStride[0]) + size_t(d[0]) * 2;
    for (int32_t i = 0; i < w; ++i) {
      int32_t x0, x1, wx;
      at(i, sw, &x0, &x1, &wx);
      const int32_t upper = top[x0] * (8 - wx) + top[x1] * wx;
      const int32_t lower = bottom[x0] * (8 - wx) + bottom[x1] * wx;
      // The row and column weights multiply to 64, so 32 is the rounding half and an all-white
      // patch stays 255.
      const int32_t y = (upper * (8 - wy) + lower * wy + 32) >> 6;
      const int32_t cx = s[0] + (wx > 4 ? x1 : x0);
      const uint8_t cb = c->src[1][size_t(cy >> vs) * size_t(c->srcStride[1]) + size_t(cx >> hs)];
      const uint8_t cr = c->src[2][size_t(cy >> vs) * size_t(c->srcStride[2]) + size_t(cx >> hs)];
      uint32_t r, g, b;
      Rgb(c, y, cb, cr, &r, &g, &b);
      // The 5-6-5 layout is fixed here and the masks are not read; Choose requires 0xF800, 0x7E0
      // and 0x1F before picking this routine.
      Put(row + size_t(i) * 2, (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3), 16);
    }
  }
  return 0;
}

int32_t Rgb24ToRgb16(PixBlitContext* c) {
  if (c->orientation == 7) return 2;
  const int32_t* d = c->dstRect;
  const int32_t* s = c->srcRect;
  const int32_t w = Width(d), h = Height(d);
  const int32_t sw = Width(s), sh = Height(s);
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i) {
      int32_t u, v;
      Unturn(c->orientation, i, j, w, h, &u, &v);
      // Nothing is scaled: each destination pixel maps to one source pixel, and those falling
      // beyond the source rectangle keep their old contents.
      if (u >= sw || v >= sh) continue;
      const uint32_t in =
          Get(c->src[0] + size_t(s[1] + v) * size_t(c->srcStride[0]) + size_t(s[0] + u) * 3, 24);
      const uint32_t r = Unpack(in, c->srcInfo.mask0), g = Unpack(in, c->srcInfo.mask1),
                     b = Unpack(in, c->srcInfo.mask2);
      const uint32_t out =
          Pack(r, c->dstInfo.mask0) | Pack(g, c->dstInfo.mask1) | Pack(b, c->dstInfo.mask2);
      Put(c->dst[0] + size_t(d[1] + j) * size_t(c->dstStride[0]) + size_t(d[0] + i) * 2, out, 16);
    }
  return 0;
}

// RGB to YUV, one pixel after the other; the last pixel of a chroma group
// decides its sample.
template <class ReadFn>
int32_t RgbToYuv(PixBlitContext* c, ReadFn read, bool pad) {
  const uint32_t k = c->dstInfo.id;
  if (!IsYuv(k)) return 2;
  const Tables& t = T();
  const int32_t hs = HShift(k), vs = VShift(k);
  const int32_t* d = c->dstRect;
  const int32_t* s = c->srcRect;
  const int32_t w = Width(d), h = Height(d);
  for (int32_t j = 0; j < h; ++j) {
    const int32_t dy = d[1] + j;
    uint8_t* yRow = c->dst[0] + size_t(dy) * size_t(c->dstStride[0]);
    uint8_t* uRow = c->dst[1] + size_t(dy >> vs) * size_t(c->dstStride[1]);
    uint8_t* vRow = c->dst[2] + size_t(dy >> vs) * size_t(c->dstStride[2]);
    // Declared outside the pixel loop because the padding below repeats the values of the row's
    // last pixel.
    uint8_t yv = 0, cb = 0, cr = 0;
    for (int32_t i = 0; i < w; ++i) {
      uint32_t r, g, b;
      read(s[0] + i, s[1] + j, &r, &g, &b);
      yv = uint8_t((t.yR[r] + t.yG[g] + t.yB[b]) >> 16);
      cb = uint8_t((t.cbR[r] + t.cbG[g] + t.cbBcrR[b]) >> 16);
      cr = uint8_t((t.cbBcrR[r] + t.crG[g] + t.crB[b]) >> 16);
      const int32_t dx = d[0] + i;
      yRow[dx] = yv;
      // Overwritten by each pixel of the group, so with halved rows the odd row replaces what the
      // even row wrote.
      uRow[dx >> hs] = cb;
      vRow[dx >> hs] = cr;
    }
    // Extends the last pixel to the end of the stride, past the destination rectangle: with width
    // 100 at column 0 and stride 128, columns 100 to 127 are filled. An empty row has no last
    // pixel to repeat. Chroma is checked against its own strides, which may be shorter.
    if (pad && w > 0)
      for (int32_t dx = d[0] + w; dx < c->dstStride[0]; ++dx) {
        yRow[dx] = yv;
        if ((dx >> hs) < c->dstStride[1]) uRow[dx >> hs] = cb;
        if ((dx >> hs) < c->dstStride[2]) vRow[dx >> hs] = cr;
      }
  }
  return 0;
}

int32_t Rgb24ToYuv(PixBlitContext* c) {
  // Mask 0xFF is the lowest byte, which comes first in memory.
  const bool rFirst = c->srcInfo.mask0 == 0xFF;
  return RgbToYuv(
      c,
      [c, rFirst](int32_t x, int32_t y, uint32_t* r, uint32_t* g, uint32_t* b) {
        const uint8_t* p = c->src[0] + size_t(y) * size_t(c->srcStride[0]) + size_t(x) * 3;
        *r = rFirst ? p[0] : p[2];
        *g = p[1];
        *b = rFirst ? p[2] : p[0];
      },
      true);
}

int32_t Rgb16ToYuv(PixBlitContext* c) {
  const bool rLow = c->srcInfo.mask0 == 0x1F;
  return RgbToYuv(
      c,
      [c, rLow](int32_t x, int32_t y, uint32_t* r, uint32_t* g, uint32_t* b) {
        const uint32_t v = Get(c->src[0] + size_t(y) * size_t(c->srcStride[0]) + size_t(x) * 2, 16);
        // Assumes 5-6-5 whatever the other masks say; mask0 only tells which end is red. The low
        // bits stay zero, so full red enters the tables as 248.
        const uint32_t lo = v & 31, mid = (v >> 5) & 63, hi = v >> 11;
        *r = (rLow ? lo : hi) << 3;
        *g = mid << 2;
        *b = (rLow ? hi : lo) << 3;
      },
      false);
}

bool Is24(const PixFmtInfo& i, uint32_t m0, uint32_t m1, uint32_t m2) {
  return i.bitsPerPixel == 24 && i.mask0 == m0 && i.mask1 == m1 && i.mask2 == m2;
}

void Choose(PixBlitContext* c) {
  const PixFmtInfo& s = c->srcInfo;
  const PixFmtInfo& d = c->dstInfo;
  // The one-to-one routines from RGB to YUV walk both rectangles in step and cannot scale or turn,
  // so they depend on this test.
  const bool unit = c->stepX == 0x10000 && c->stepY == 0x10000 && c->orientation == 0;
  struct {
    PixBlitRoutine which;
    PixBlitFn fn;
  } pick{kPixBlitNone, nullptr};
  // This option bit asks for the smoother YUV to RGB routines. For YUV to the same YUV kind it
  // changes only the recorded name, as YuvScale runs either way.
  const bool options = (c->options0 & 2) != 0;
  const bool unitSteps = c->stepX == 0x10000 && c->stepY == 0x10000;
  if (options && IsYuv(s.id) && d.id == s.id) {
    pick = {kPixBlitYuvScaleOption, &YuvScale};
  } else if (options && IsYuv(s.id) && d.id == 256) {
    // Step 0x14000 is 1.25, five source pixels to four destination pixels, the one ratio the
    // fifths routine can do.
    if (d.bitsPerPixel == 16 && d.mask0 == 0xF800 && d.mask1 == 0x7E0 && d.mask2 == 0x1F &&
        c->orientation == 0 && c->stepX == 0x14000 && c->stepY == 0x14000)
      pick = {kPixBlitYuvToRgb565Fifths, &YuvToRgb565Fifths};
    else if (unitSteps && c->orientation == 0 && Is24(d, 0xFF0000, 0xFF00, 0xFF))
      pick = {kPixBlitYuvToRgb24, &YuvToRgb24};
    else
      pick = {kPixBlitYuvToRgbBilinear, &YuvToRgbBilinear};
  } else if (IsYuv(s.id) && d.id == s.id) {
    pick = {kPixBlitYuvScale, &YuvScale};
  } else if (IsYuv(s.id) && d.id == 256) {
    if (unit && Is24(d, 0xFF0000, 0xFF00, 0xFF))
      pick = {kPixBlitYuvToRgb24, &YuvToRgb24};
    else
      pick = {kPixBlitYuvToRgb, &YuvToRgb};
  } else if (s.id == 256 && s.bitsPerPixel == 24 && d.id == 256 && d.bitsPerPixel == 16) {
    pick = {kPixBlitRgb24ToRgb16, &Rgb24ToRgb16};
  } else if (s.id == 256 && IsYuv(d.id) && unit && Is24(s, 0xFF0000, 0xFF00, 0xFF)) {
    pick = {kPixBlitRgb24ToYuv, &Rgb24ToYuv};
  } else if (s.id == 256 && s.bitsPerPixel == 16 && IsYuv(d.id) && unit) {
    pick = {kPixBlitRgb16ToYuv, &Rgb16ToYuv};
  }
  // With no match the routine stays null, and PixBlitCreate turns that into a failed creation.
  c->which = pick.which;
  c->routine = pick.fn;
}

void MapKind(PixFmtInfo* i) {
  // Folds the remaining formats into 256, so that Choose tells them apart by depth and masks. It
  // changes the context's copies, not the caller's structures.
  if (!PixFmtYuvKind(i)) i->id = 256;
}

bool InLineGroup(uint32_t k) {
  return (k >= 1 && k <= 6) || k == 17 || k == 18 || (k >= 22 && k <= 37);
}

}  // namespace

PixBlitContext* PixBlitCreate(const PixConvOptions* options, const int32_t dstRect[4],
                              const PixFmtInfo* dstInfo, const int32_t srcRect[4],
                              const PixFmtInfo* srcInfo) {
  if (!dstRect || !dstInfo || !srcRect || !srcInfo) return nullptr;
  auto* c = static_cast<PixBlitContext*>(std::calloc(1, sizeof(PixBlitContext)));
  if (!c) return nullptr;
  // The creation rectangles are kept apart because each run overwrites srcRect and dstRect, and a
  // run without rectangles falls back on these.
  std::memcpy(c->srcRectMade, srcRect, sizeof c->srcRectMade);
  std::memcpy(c->dstRectMade, dstRect, sizeof c->dstRectMade);
  std::memcpy(c->srcRect, srcRect, sizeof c->srcRect);
  std::memcpy(c->dstRect, dstRect, sizeof c->dstRect);
  c->srcInfo = *srcInfo;
  c->dstInfo = *dstInfo;
  if (options) {
    c->options0 = options->word[0];
    c->orientation = options->word[3] & 7;
  }
  const Tables& t = T();
  c->limit = t.limit + 256;
  c->crToR = t.crToR;
  c->cbToB = t.cbToB;
  c->crToG = t.crToG;
  c->cbToG = t.cbToG;
  int32_t dw = Width(dstRect), dh = Height(dstRect);
  // With the axes exchanged, a destination row runs along a source column, so the steps must
  // divide by the swapped sizes to match the coordinates Unturn returns.
  if (c->orientation & 1) std::swap(dw, dh);
  // Must come before the divisions below; empty and inverted destination rectangles both fail
  // here.
  if (dw <= 0 || dh <= 0) {
    std::free(c);
    return nullptr;
  }
  // Source pixels per destination pixel in 16.16: 640 to 320 gives 0x20000. Widened first, since a
  // width of 32768 would overflow a 32-bit shift.
  c->stepX = int32_t((int64_t(Width(srcRect)) << 16) / dw);
  c->stepY = int32_t((int64_t(Height(srcRect)) << 16) / dh);
  // Must precede Choose, which recognises RGB only by the id 256.
  MapKind(&c->srcInfo);
  MapKind(&c->dstInfo);
  Choose(c);
  if (!c->routine) {
    std::free(c);
    return nullptr;
  }
  return c;
}

int32_t PixBlitRun(PixBlitContext* c, uint8_t* const dst[3], const int32_t dstRect[4],
                   const int32_t dstStrides[3], const int32_t srcRect[4],
                   const uint8_t* const src[3], const int32_t srcStrides[3]) {
  // Null rectangles are allowed and mean those of the creation, but the plane and stride arrays
  // are required.
  if (!c || !dst || !src || !dstStrides || !srcStrides) return 2;
  for (int i = 0; i < 3; ++i) {
    c->dst[i] = dst[i];
    c->src[i] = src[i];
    c->dstStride[i] = dstStrides[i];
    c->srcStride[i] = srcStrides[i];
  }
  std::memcpy(c->dstRect, dstRect ? dstRect : c->dstRectMade, sizeof c->dstRect);
  std::memcpy(c->srcRect, srcRect ? srcRect : c->srcRectMade, sizeof c->srcRect);
  return c->routine(c);
}

// Frees the context alone: its planes are the caller's and its tables belong to T(). Null is
// accepted, which PixConvDestroy relies on for line conversions.
void PixBlitDestroy(PixBlitContext* c) { std::free(c); }

CamPixConv* PixConvCreate(const PixConvOptions* options, const int32_t dstRect[4],
                          const PixFmtInfo* dstInfo, const int32_t srcRect[4],
                          const PixFmtInfo* srcInfo) {
  if (!dstInfo || !srcInfo) return nullptr;
  auto* conv = static_cast<CamPixConv*>(std::calloc(1, sizeof(CamPixConv)));
  if (!conv) return nullptr;
  const uint32_t s = srcInfo->id, d = dstInfo->id;
  // Different formats within the line group go by rows and ignore the options and rectangles given
  // here; 29 to 29 is the one equal pair that does. Everything else needs a blit routine.
  if ((s != d && InLineGroup(s) && InLineGroup(d)) || (s == 29 && d == 29)) {
    if (CamLineConvCreate(LineConvPair(s, d), &conv->line) == 0) conv->useLine = 1;
  } else {
    conv->blit = PixBlitCreate(options, dstRect, dstInfo, srcRect, srcInfo);
  }
  // A pair the line converter refuses is not retried as a blit, so creation fails.
  if (!conv->line && !conv->blit) {
    std::free(conv);
    return nullptr;
  }
  return conv;
}

int32_t PixConvRun(CamPixConv* conv, uint8_t* const dst[3], const int32_t dstRect[4],
                   const int32_t dstStrides[3], const int32_t srcRect[4],
                   const uint8_t* const src[3], const int32_t srcStrides[3]) {
  if (!conv) return 2;
  if (!conv->useLine)
    return PixBlitRun(conv->blit, dst, dstRect, dstStrides, srcRect, src, srcStrides);
  // The row path keeps no creation rectangles to fall back on, so here both must be given.
  if (!dstRect || !srcRect || !dst || !src || !dstStrides || !srcStrides) return 2;
  // The source rectangle alone sets the size; of the destination rectangle only the left and top
  // are used.
  const int32_t w = Width(srcRect);
  for (int32_t j = 0; j < Height(srcRect); ++j) {
    const uint8_t* in = src[0] + size_t(srcRect[1] + j) * size_t(srcStrides[0]) +
                        size_t(srcRect[0]) * size_t(std::max(conv->line->srcBpp, 8) / 8);
    uint8_t* out = dst[0] + size_t(dstRect[1] + j) * size_t(dstStrides[0]) +
                   size_t(dstRect[0]) * size_t(std::max(conv->line->dstBpp, 8) / 8);
    LineConvRow(in, out, w, conv->line);
  }
  return 0;
}

void PixConvDestroy(CamPixConv* conv) {
  if (!conv) return;
  if (conv->line) LineConvDestroy(conv->line);
  PixBlitDestroy(conv->blit);
  std::free(conv);
}

int32_t PixConvSetMode(CamPixConv* conv, int32_t mode) {
  // Mode, palettes and alpha sense exist only for line conversions, so a blit conversion answers 3
  // in all three setters.
  if (!conv || !conv->line) return 3;
  CamLineConvSelectMode(conv->line, mode);
  return 0;
}

int32_t PixConvSetPalettes(CamPixConv* conv, const uint8_t* srcPalette, const uint8_t* dstPalette) {
  if (!conv || !conv->line) return 3;
  return LineConvSetPalettes(conv->line, srcPalette, dstPalette);
}

int32_t PixConvSetAlphaSense(CamPixConv* conv, int32_t sense) {
  if (!conv || !conv->line) return 3;
  LineConvSetAlphaSense(conv->line, sense);
  return 0;
}

}  // namespace camimg
