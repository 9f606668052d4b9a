// The native routines. Addresses are formed as the generated routine forms
// them: plane pointers advance by signed steps and pitches, and the 2x2
// walk reads and writes the same bytes in the same order.
#include "media/blitnative.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "ce/bytes.h"

namespace {

uint8_t* copy_of(const uint8_t* p, size_t n) {
  if (!p || !n) return nullptr;
  auto* c = static_cast<uint8_t*>(std::malloc(n));
  if (c) std::memcpy(c, p, n);
  return c;
}

uint32_t load(const uint8_t* p, int32_t bytes) {
  switch (bytes) {
    case 1: return p[0];
    case 2: return ce::get_le16(p);
    case 3: return ce::get_le16(p) | uint32_t{p[2]} << 16;
    default: return ce::get_le32(p);
  }
}

void store(uint8_t* p, int32_t bytes, uint32_t v) {
  for (int32_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A channel with its top bit on bit 7, low bits zero.
int32_t unpack(uint32_t pixel, int32_t shift, int32_t bits) {
  if (bits == 0) return 0;
  const uint32_t mask = (bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1)) << shift;
  const int32_t s = shift + bits - 8;
  const uint32_t v = pixel & mask;
  return static_cast<int32_t>(s >= 0 ? v >> s : v << -s);
}

struct Pixel {
  int32_t c[3];  // YUV: Y, U, V; RGB: red, green, blue (8 bits, or produced bits)
  uint32_t raw;  // RGB source value when no repacking is needed
};

class Runner {
 public:
  explicit Runner(const SubBlitter* sub) : s_(sub), st_(*sub->nativeState), r_(st_.rec) {}

  // RGB source pixel at an address: channels red, green, blue.
  void fetch_rgb(const uint8_t* p, Pixel* px) const {
    const BlitDescription& d = r_.d;
    const int32_t bytes = (d.srcLayout.bitsPerPixel + 7) / 8;
    if (st_.palette) {
      const uint8_t* e = st_.palette + 4 * p[0];
      px->c[0] = e[2], px->c[1] = e[1], px->c[2] = e[0];
      px->raw = 0;
      return;
    }
    const uint32_t v = load(p, bytes);
    px->raw = v;
    px->c[0] = unpack(v, d.srcShift[2], d.srcBits[2]);
    px->c[1] = unpack(v, d.srcShift[1], d.srcBits[1]);
    px->c[2] = unpack(v, d.srcShift[0], d.srcBits[0]);
  }

  uint32_t pack_rgb(const Pixel& px) const {
    const BlitDescription& d = r_.d;
    if (!r_.needsRepack || d.dstBits[0] == 0 || d.dstBits[1] == 0 || d.dstBits[2] == 0)
      return px.raw;
    uint32_t t = 0;
    for (int32_t i = 0; i < 3; ++i) {
      const int32_t m = 2 - i;  // register i holds the channel of mask 2 - i
      uint32_t c = static_cast<uint32_t>(px.c[i]);
      const int32_t have = r_.producedBits[i];
      if (d.dstBits[m] != have) c >>= (have - d.dstBits[m]);
      t |= c << d.dstShift[m];
    }
    return t;
  }

  void yuv_to_rgb(Pixel* px, uint32_t tu, uint32_t tv) const {
    const BlitDescription& d = r_.d;
    const uint8_t* t = st_.yuvToRgb;
    const uint32_t ty = load(t + 4 * (d.yTableWord + px->c[0]), 4);
    const uint32_t sb = ty + tu, sr = ty + tv, sg = ty + ((tu + tv) << 16);
    px->c[0] = t[sr >> (28 - r_.producedBits[0])];
    px->c[1] = t[sg >> (28 - r_.producedBits[1])];
    px->c[2] = t[sb >> (28 - r_.producedBits[2])];
  }

  void chroma_terms(int32_t u, int32_t v, uint32_t* tu, uint32_t* tv) const {
    const uint8_t* t = st_.yuvToRgb;
    *tu = load(t + 4 * (r_.d.uTableWord + u), 4);
    *tv = load(t + 4 * (r_.d.vTableWord + v), 4);
  }

  void remap(Pixel* px, bool chroma) const {
    if (!r_.yuvRemap || !st_.range) return;
    px->c[0] = st_.range[px->c[0]];
    if (chroma && r_.srcPlanes == 3 && r_.dstPlanes == 3) {
      px->c[1] = st_.range[256 + px->c[1]];
      px->c[2] = st_.range[256 + px->c[2]];
    }
  }

  void rgb_to_yuv(Pixel* px, bool chroma) const {
    int32_t y, u, v;
    BlitRgbToYuv(r_.d.dst.depth, px->c[0], px->c[1], px->c[2], &y, &u, &v);
    px->c[0] = y;
    if (chroma) px->c[1] = u, px->c[2] = v;
  }

  bool yuv_source() const { return r_.direction == kBlitYuvToYuv || r_.direction == kBlitYuvToRgb; }
  bool yuv_dest() const { return r_.direction == kBlitYuvToYuv || r_.direction == kBlitRgbToYuv; }
  int32_t dst_bytes() const { return (r_.d.dstLayout.bitsPerPixel + 7) / 8; }

  // The 2x2 walk of the unscaled generator.
  void blocks(const int32_t rect[4], const int32_t dp[3], const int32_t sp[3], uint8_t* const ds[3],
              uint8_t* const sb[3]) const {
    const SubBlitter& s = *s_;
    const int32_t width = rect[2] - rect[0], rows = rect[3] - rect[1];
    if (width <= 0 || rows <= 0) return;
    const int32_t transposed = s.transpose;
    uint8_t* src[3] = {sb[0], sb[1], sb[2]};
    uint8_t* dst[3] = {ds[0], ds[1], ds[2]};
    const int32_t bx = rect[0] - (s.dstOriginX - s.srcOriginX);
    const int32_t by = rect[1] - (s.dstOriginY - s.srcOriginY);
    for (int32_t i = 0; i < r_.srcPlanes; ++i)
      src[i] += (by >> log2(r_.srcSub.vertical[i])) * sp[i] +
                (bx >> log2(r_.srcSub.horizontal[i])) * s.src.step[i];
    int32_t srcSkip[3] = {}, dstSkip[3] = {};
    for (int32_t i = 0; i < r_.srcPlanes; ++i)
      srcSkip[i] =
          sp[i] * (2 / r_.srcSub.vertical[i]) - width * s.src.step[i] / r_.srcSub.horizontal[i];
    for (int32_t i = 0; i < r_.dstPlanes; ++i) {
      const int32_t a = r_.dstSub.horizontal[i], b = r_.dstSub.vertical[i];
      if (transposed)
        dstSkip[i] = s.dst.step[i] * 2 / b - (width / a) * dp[i];
      else
        dstSkip[i] = dp[i] * (2 / b) - width * s.dst.step[i] / a;
    }
    if (fast_420_to_16(width, rows, dp, sp, dst, src)) return;
    const BlitPixelTables& t = r_.pixels;
    for (int32_t row = 0; row < rows; row += 2) {
      for (int32_t col = 0; col < width; col += 2) {
        Pixel px{};
        uint32_t tu = 0, tv = 0;
        for (int32_t k = 0; k < 4; ++k) {
          const int32_t fr = t.fetchPos[k] >> 1, fc = t.fetchPos[k] & 1;
          const int32_t sr = t.storePos[k] >> 1, sc = t.storePos[k] & 1;
          if (!yuv_source()) {
            fetch_rgb(src[0] + fc * s.src.step[0] + (fr ? sp[0] : 0), &px);
            if (r_.direction == kBlitRgbToYuv) rgb_to_yuv(&px, t.storeChroma[k]);
          } else {
            px.c[0] = *src_at(src, sp, 0, fr, fc);
            // The packed-to-RGB body converts each group with its own chroma.
            if (t.fetchChroma[k] || s.body == 1) {
              if (r_.d.src.kind == kBlitKindGrey) {
                px.c[1] = px.c[2] = 128;
              } else {
                px.c[1] = *src_at(src, sp, 1, fr, fc);
                px.c[2] = *src_at(src, sp, 2, fr, fc);
              }
              if (r_.direction == kBlitYuvToRgb) chroma_terms(px.c[1], px.c[2], &tu, &tv);
            }
            remap(&px, t.fetchChroma[k] || s.body == 1);
            if (r_.direction == kBlitYuvToRgb) {
              Pixel out = px;
              yuv_to_rgb(&out, tu, tv);
              store_rgb(dst, dp, sr, sc, out);
              continue;
            }
          }
          if (yuv_dest()) {
            *dst_at(dst, dp, 0, sr, sc) = static_cast<uint8_t>(px.c[0]);
            if (t.storeChroma[k] && r_.dstPlanes == 3) {
              *dst_at(dst, dp, 1, sr, sc) = static_cast<uint8_t>(px.c[1]);
              *dst_at(dst, dp, 2, sr, sc) = static_cast<uint8_t>(px.c[2]);
            }
          } else {
            store_rgb(dst, dp, sr, sc, px);
          }
        }
        for (int32_t i = 0; i < r_.srcPlanes; ++i)
          src[i] += 2 / r_.srcSub.horizontal[i] * s.src.step[i];
        for (int32_t i = 0; i < r_.dstPlanes; ++i)
          dst[i] += transposed ? dp[i] * (2 / r_.dstSub.horizontal[i])
                               : 2 / r_.dstSub.horizontal[i] * s.dst.step[i];
      }
      for (int32_t i = 0; i < r_.srcPlanes; ++i) src[i] += srcSkip[i];
      for (int32_t i = 0; i < r_.dstPlanes; ++i) dst[i] += dstSkip[i];
    }
  }

  // 4:2:0 to 16-bit RGB without turning or mirroring columns (the decode
  // path): the same table arithmetic as the blocks, without their generality.
  bool fast_420_to_16(int32_t width, int32_t rows, const int32_t dp[3], const int32_t sp[3],
                      uint8_t* const dst[3], uint8_t* const src[3]) const {
    const BlitDescription& d = r_.d;
    if (r_.direction != kBlitYuvToRgb || d.dstLayout.bitsPerPixel != 16 || s_->transpose ||
        s_->mirrorColumns || r_.srcSwap || (d.src.kind != 1025 && d.src.kind != 769) ||
        !r_.needsRepack)
      return false;
    uint32_t yt[256], ut[256], vt[256];
    const uint8_t* t = st_.yuvToRgb;
    for (int32_t i = 0; i < 256; ++i) {
      yt[i] = ce::get_le32(t + 4 * (d.yTableWord + i));
      ut[i] = ce::get_le32(t + 4 * (d.uTableWord + i));
      vt[i] = ce::get_le32(t + 4 * (d.vTableWord + i));
    }
    const int32_t shR = 28 - r_.producedBits[0], shG = 28 - r_.producedBits[1],
                  shB = 28 - r_.producedBits[2];
    const int32_t pR = d.dstShift[2], pG = d.dstShift[1], pB = d.dstShift[0];
    auto pixel = [&](uint32_t ty, uint32_t tu, uint32_t tv, uint32_t tg) {
      return static_cast<uint16_t>(t[(ty + tv) >> shR] << pR | t[(ty + tg) >> shG] << pG |
                                   t[(ty + tu) >> shB] << pB);
    };
    for (int32_t row = 0; row < rows; row += 2) {
      const uint8_t* y0 = src[0] + static_cast<std::ptrdiff_t>(row) * sp[0];
      const uint8_t* y1 = y0 + sp[0];
      const uint8_t* u = src[1] + static_cast<std::ptrdiff_t>(row / 2) * sp[1];
      const uint8_t* v = src[2] + static_cast<std::ptrdiff_t>(row / 2) * sp[2];
      uint8_t* d0 = dst[0] + static_cast<std::ptrdiff_t>(row) * dp[0];
      uint8_t* d1 = d0 + dp[0];
      for (int32_t c = 0; c < width; c += 2) {
        const uint32_t tu = ut[u[c / 2]], tv = vt[v[c / 2]], tg = (tu + tv) << 16;
        ce::put_le16(d0 + 2 * c, pixel(yt[y0[c]], tu, tv, tg));
        ce::put_le16(d0 + 2 * c + 2, pixel(yt[y0[c + 1]], tu, tv, tg));
        ce::put_le16(d1 + 2 * c, pixel(yt[y1[c]], tu, tv, tg));
        ce::put_le16(d1 + 2 * c + 2, pixel(yt[y1[c + 1]], tu, tv, tg));
      }
    }
    return true;
  }

  // Pixel by pixel over the band, from exact positions.
  void pixels(const int32_t rect[4], const int32_t dp[3], const int32_t sp[3], uint8_t* const ds[3],
              uint8_t* const sb[3]) const {
    const SubBlitter& s = *s_;
    for (int32_t y = rect[1]; y < rect[3]; ++y)
      for (int32_t x = rect[0]; x < rect[2]; ++x) {
        Pixel px{};
        sample(x, y, sp, sb, &px);
        // The destination pixel of transformed (x, y).
        const int32_t u = x - rect[0], v = y - rect[1];
        const int32_t du = s.transpose ? v : u, dv = s.transpose ? u : v;
        const int32_t ax = st_.startX + (s.mirrorColumns ? -du : du);
        const int32_t ay = st_.startY + (s.mirrorRows ? -dv : dv);
        uint8_t* at[3] = {};
        for (int32_t i = 0; i < 3; ++i) {
          if (!ds[i]) continue;
          const int32_t h = s.dstHFactor[i], w = s.dstVFactor[i];
          const int32_t pitch = s.mirrorRows ? -dp[i] : dp[i];
          at[i] = ds[i] + (floor_div(ax, h) - floor_div(st_.startX, h)) * s.dstStep[i] +
                  (floor_div(ay, w) - floor_div(st_.startY, w)) * pitch;
        }
        if (r_.direction == kBlitYuvToRgb) {
          uint32_t tu, tv;
          chroma_terms(px.c[1], px.c[2], &tu, &tv);
          yuv_to_rgb(&px, tu, tv);
        } else if (r_.direction == kBlitRgbToYuv) {
          rgb_to_yuv(&px, true);
        } else if (r_.direction == kBlitYuvToYuv) {
          remap(&px, true);
        }
        if (yuv_dest()) {
          if (at[0]) *swapped(at[0], r_.dstSwap) = static_cast<uint8_t>(px.c[0]);
          if (r_.dstPlanes == 3 && at[1] && at[2]) {
            *at[1] = static_cast<uint8_t>(px.c[1]);
            *at[2] = static_cast<uint8_t>(px.c[2]);
          }
        } else if (at[0]) {
          store(at[0], dst_bytes(), pack_rgb(px));
        }
      }
  }

 private:
  static int32_t log2(int32_t f) { return f == 4 ? 2 : f == 2 ? 1 : 0; }
  static int32_t floor_div(int32_t a, int32_t b) {
    return b == 1 ? a : (a >= 0 ? a / b : -((-a + b - 1) / b));
  }
  static uint8_t* swapped(uint8_t* p, int32_t exchange) {
    if (!exchange) return p;
    return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(p) ^
                                      static_cast<uintptr_t>(exchange));
  }

  // A block position's byte of a plane, as the plane access sequence forms it.
  const uint8_t* src_at(uint8_t* const src[3], const int32_t sp[3], int32_t i, int32_t row,
                        int32_t col) const {
    const int32_t h = r_.srcSub.horizontal[i], v = r_.srcSub.vertical[i];
    uint8_t* p = src[i] + (h == 1 ? col * s_->src.step[i] : 0) + (row == 1 && v == 1 ? sp[i] : 0);
    return i == 0 ? swapped(p, r_.srcSwap) : p;
  }
  uint8_t* dst_at(uint8_t* const dst[3], const int32_t dp[3], int32_t i, int32_t row,
                  int32_t col) const {
    const int32_t h = r_.dstSub.horizontal[i], v = r_.dstSub.vertical[i];
    uint8_t* p = dst[i];
    if (!s_->transpose)
      p += (h == 1 ? col * s_->dst.step[i] : 0) + (row == 1 && v == 1 ? dp[i] : 0);
    else
      p += (v == 1 ? row * s_->dst.step[i] : 0) + (col == 1 && h == 1 ? dp[i] : 0);
    return i == 0 ? swapped(p, r_.dstSwap) : p;
  }
  void store_rgb(uint8_t* const dst[3], const int32_t dp[3], int32_t row, int32_t col,
                 const Pixel& px) const {
    const int32_t along = s_->transpose ? row : col, across = s_->transpose ? col : row;
    store(dst[0] + along * s_->dst.step[0] + (across ? dp[0] : 0), dst_bytes(), pack_rgb(px));
  }

  // Source sample of transformed (x, y): nearest, or bilinear from centre
  // positions, always inside the source clip.
  void sample(int32_t x, int32_t y, const int32_t sp[3], uint8_t* const sb[3], Pixel* px) const {
    const SubBlitter& s = *s_;
    int64_t fx = int64_t{x - s.dstOriginX} * s.stepX + (int64_t{s.srcOriginX} << 16);
    int64_t fy = int64_t{y - s.dstOriginY} * s.stepY + (int64_t{s.srcOriginY} << 16);
    const bool lerpX = r_.interpolate && s.stepX != 0x10000;
    const bool lerpY = r_.interpolate && s.stepY != 0x10000;
    if (lerpX) fx += s.stepX / 2 - 0x8000;
    if (lerpY) fy += s.stepY / 2 - 0x8000;
    const int32_t* c = s.srcRect;
    auto clampx = [c](int64_t v) {
      return static_cast<int32_t>(std::clamp<int64_t>(v, c[0], c[2] - 1));
    };
    auto clampy = [c](int64_t v) {
      return static_cast<int32_t>(std::clamp<int64_t>(v, c[1], c[3] - 1));
    };
    const int32_t x0 = clampx(fx >> 16), y0 = clampy(fy >> 16);
    const int32_t x1 = lerpX ? clampx((fx >> 16) + 1) : x0,
                  y1 = lerpY ? clampy((fy >> 16) + 1) : y0;
    const int32_t ax = lerpX && fx >= 0 ? static_cast<int32_t>((fx >> 8) & 0xFF) : 0;
    const int32_t ay = lerpY && fy >= 0 ? static_cast<int32_t>((fy >> 8) & 0xFF) : 0;
    Pixel q[4];
    const int32_t xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    const int32_t n = (ax || ay) ? 4 : 1;
    for (int32_t k = 0; k < n; ++k) read_source(xs[k], ys[k], sp, sb, &q[k]);
    if (n == 1) {
      *px = q[0];
      return;
    }
    px->raw = q[0].raw;
    for (int32_t i = 0; i < 3; ++i) {
      const int32_t top = q[0].c[i] * (256 - ax) + q[1].c[i] * ax;
      const int32_t bottom = q[2].c[i] * (256 - ax) + q[3].c[i] * ax;
      px->c[i] = (top * (256 - ay) + bottom * ay + 32768) >> 16;
    }
    if (!yuv_source()) {  // channels keep the source's zero low bits
      const BlitDescription& d = r_.d;
      for (int32_t i = 0; i < 3 && !st_.palette; ++i) {
        const int32_t bits = d.srcBits[2 - i];
        if (bits > 0 && bits < 8) px->c[i] &= (0xFF << (8 - bits)) & 0xFF;
      }
    }
  }

  void read_source(int32_t x, int32_t y, const int32_t sp[3], uint8_t* const sb[3],
                   Pixel* px) const {
    const SubBlitter& s = *s_;
    if (!yuv_source()) {
      const int32_t bits = r_.d.srcLayout.bitsPerPixel;
      if (st_.palette && bits < 8) {
        const uint8_t* row = sb[0] + static_cast<int64_t>(y) * sp[0];
        const int32_t perByte = 8 / bits, bit = x % perByte;
        const uint8_t index =
            static_cast<uint8_t>((row[x / perByte] >> (8 - bits * (bit + 1))) & ((1 << bits) - 1));
        fetch_rgb(&index, px);
        return;
      }
      fetch_rgb(sb[0] + static_cast<int64_t>(y) * sp[0] + static_cast<int64_t>(x) * s.src.step[0],
                px);
      return;
    }
    for (int32_t i = 0; i < 3; ++i) {
      if (i > 0 && r_.d.src.kind == kBlitKindGrey) {
        px->c[i] = 128;
        continue;
      }
      const int32_t h = r_.srcSub.horizontal[i], v = r_.srcSub.vertical[i];
      uint8_t* p = sb[i] + static_cast<int64_t>(floor_div(y, v)) * sp[i] +
                   static_cast<int64_t>(floor_div(x, h)) * s.src.step[i];
      px->c[i] = *(i == 0 ? swapped(p, r_.srcSwap) : p);
    }
  }

  const SubBlitter* s_;
  const BlitNativeState& st_;
  const BlitBuildRecord& r_;
};

}  // namespace

void BlitRgbToYuv(uint32_t w, int32_t r, int32_t g, int32_t b, int32_t* y, int32_t* u, int32_t* v) {
  auto cap = [](int32_t s) { return std::min(s, 0xFF00); };
  switch (w) {
    case 0x10002:
      *y = cap(77 * r + 150 * g + 29 * b + 128) >> 8;
      *u = cap(128 * b - 43 * r - 85 * g + 32768) >> 8;
      *v = cap(128 * r - 107 * g - 21 * b + 32895) >> 8;
      break;
    case 0x20001:
      *y = (47 * r + 157 * g + 16 * b + 4096) >> 8;
      *u = (56 * b - 13 * r - 43 * g + 16384) >> 7;
      *v = (56 * r - 51 * g - 5 * b + 16384) >> 7;
      break;
    case 0x20002:
      *y = (54 * r + 183 * g + 18 * b + 128) >> 8;
      *u = (128 * b - 29 * r - 99 * g + 32768) >> 8;
      *v = (32 * r - 29 * g - 3 * b + 8192) >> 6;
      break;
    default:
      *y = (65 * r + 129 * g + 25 * b + 4096) >> 8;
      *u = (56 * b - 19 * r - 37 * g + 16384) >> 7;
      *v = (56 * r - 47 * g - 9 * b + 16384) >> 7;
  }
}

BlitNativeState* BlitNativeCreate(const BlitBuildRecord* r, int32_t blocks) {
  auto* st = static_cast<BlitNativeState*>(std::calloc(1, sizeof(BlitNativeState)));
  if (!st) return nullptr;
  st->rec = *r;
  st->blocks = blocks;
  const BlitDescription& d = r->d;
  st->yuvToRgb = copy_of(d.yuvToRgb, static_cast<size_t>(d.yuvToRgbBytes));
  st->range = copy_of(d.rangeTable, 512);
  if (d.src.palette && d.src.kind == kBlitKindRgb && d.srcLayout.bitsPerPixel <= 8)
    st->palette = copy_of(d.src.palette, size_t{4} << d.srcLayout.bitsPerPixel);
  st->rec.d.yuvToRgb = st->rec.d.rgbToYuv = st->rec.d.rangeTable = nullptr;
  if ((d.yuvToRgb && !st->yuvToRgb) || (d.rangeTable && !st->range) ||
      (d.src.palette && d.src.kind == kBlitKindRgb && d.srcLayout.bitsPerPixel <= 8 &&
       !st->palette)) {
    BlitNativeFree(st);
    return nullptr;
  }
  st->rec.sub = nullptr;
  return st;
}

void BlitNativeFree(BlitNativeState* st) {
  if (!st) return;
  std::free(st->yuvToRgb);
  std::free(st->range);
  std::free(st->palette);
  std::free(st);
}

void BlitNativeRun(const SubBlitter* sub, const int32_t rect[4], const int32_t dstPitches[3],
                   const int32_t srcPitches[3], uint8_t* const dstStarts[3],
                   uint8_t* const srcBases[3]) {
  if (!sub || !sub->nativeState) return;
  Runner run(sub);
  if (sub->nativeState->blocks)
    run.blocks(rect, dstPitches, srcPitches, dstStarts, srcBases);
  else
    run.pixels(rect, dstPitches, srcPitches, dstStarts, srcBases);
}
