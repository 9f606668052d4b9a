// Same-scale quarter turns of planar 4:2:0 images written straight as
// RGB565 with the error carries of the 4:2:0-to-RGB565 conversion. Carries
// follow SOURCE rows (from column 0, restarting every row), so they run
// down destination columns at 90, right to left at 180 and up at 270.
// Only the word variant takes the equal-luma short cut; the byte and
// halfword variants convert every pixel, and they alone meet odd heights.
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imgkernels.h"

namespace {

// Destination offset, in pixels, of source (column c, row r).
template <int A>
inline ptrdiff_t DestAt(int32_t c, int32_t r, int32_t w, int32_t h, int32_t dp) {
  if constexpr (A == 90) return static_cast<ptrdiff_t>(c) * dp + (h - 1 - r);
  if constexpr (A == 180) return static_cast<ptrdiff_t>(h - 1 - r) * dp + (w - 1 - c);
  return static_cast<ptrdiff_t>(w - 1 - c) * dp + r;
}

struct Ctx {
  uint8_t* out;
  const ImgPlanes* src;
  int32_t dp, sp, csp;
};

// Source rows r and r + 1 with chroma row cr; the chroma terms of each
// sample serve the four pixels of its block.
template <int A, bool Shortcut>
void RowPair(const Ctx& x, int32_t r, int32_t cr) {
  const ImgPlanes* s = x.src;
  const int32_t w = s->width, h = s->height;
  const uint8_t* y0 = s->y + static_cast<ptrdiff_t>(r) * x.sp;
  const uint8_t* y1 = y0 + x.sp;
  const uint8_t* u = s->u + static_cast<ptrdiff_t>(cr) * x.csp;
  const uint8_t* v = s->v + static_cast<ptrdiff_t>(cr) * x.csp;
  ImgCarry k0, k1;
  int32_t c = 0;
  for (; c + 1 < w; c += 2) {
    const ImgChroma ch = ImgChromaTerms(u[c / 2], v[c / 2]);
    uint16_t a0, a1, b0, b1;
    ImgRgb565Pair(y0[c], y0[c + 1], ch, k0, Shortcut, a0, a1);
    ImgRgb565Pair(y1[c], y1[c + 1], ch, k1, Shortcut, b0, b1);
    ImgStore565(x.out + 2 * DestAt<A>(c, r, w, h, x.dp), a0);
    ImgStore565(x.out + 2 * DestAt<A>(c + 1, r, w, h, x.dp), a1);
    ImgStore565(x.out + 2 * DestAt<A>(c, r + 1, w, h, x.dp), b0);
    ImgStore565(x.out + 2 * DestAt<A>(c + 1, r + 1, w, h, x.dp), b1);
  }
  if (c < w) {
    const ImgChroma ch = ImgChromaTerms(u[c / 2], v[c / 2]);
    ImgStore565(x.out + 2 * DestAt<A>(c, r, w, h, x.dp), ImgRgb565Pixel(y0[c], ch, k0));
    ImgStore565(x.out + 2 * DestAt<A>(c, r + 1, w, h, x.dp), ImgRgb565Pixel(y1[c], ch, k1));
  }
}

// The lone row of an odd-height source, fresh carries, every pixel in full.
template <int A>
void LoneRow(const Ctx& x, int32_t r, int32_t cr) {
  const ImgPlanes* s = x.src;
  const int32_t w = s->width, h = s->height;
  const uint8_t* y = s->y + static_cast<ptrdiff_t>(r) * x.sp;
  const uint8_t* u = s->u + static_cast<ptrdiff_t>(cr) * x.csp;
  const uint8_t* v = s->v + static_cast<ptrdiff_t>(cr) * x.csp;
  ImgCarry k;
  for (int32_t c = 0; c < w; ++c)
    ImgStore565(x.out + 2 * DestAt<A>(c, r, w, h, x.dp),
                ImgRgb565Pixel(y[c], ImgChromaTerms(u[c / 2], v[c / 2]), k));
}

#if defined(__SSE2__)
// The word variant at 90 and 270 degrees, eight source rows at once, one
// 16-bit lane per row: the rows' carries are independent, and one source
// column of the eight rows lands side by side in one destination row.
// The table products are split so every lane stays within 16 bits:
// 298a = 256a + 42a, 517b = 512b + 5b, 208c = 256c - 48c, 409c = 512c - 103c
// (a = Y - 16, b = Cb - 128, c = Cr - 128), the multiples of 256 leaving the
// floor shift exactly: blue = a + 2b + ((42a + 5b) >> 8), and so on.
// Multipliers kept in registers: the compiler would otherwise expand each
// 16-bit multiply by a constant into a longer shift-and-add sequence.
inline __m128i Multiplier(int16_t v) {
  __m128i m = _mm_set1_epi16(v);
  asm("" : "+x"(m));
  return m;
}

struct Lanes {
  __m128i b, g, r;  // carries
};

struct ChromaLanes {
  __m128i b2, eb, mc, eg, c2, er;
};

struct Muls {
  __m128i m5, m100, m48, m103, m42;
  Muls()
      : m5(Multiplier(5)), m100(Multiplier(-100)), m48(Multiplier(48)), m103(Multiplier(-103)),
        m42(Multiplier(42)) {}
};

inline ChromaLanes ChromaOf(__m128i cb, __m128i cr, const Muls& m) {
  const __m128i b = _mm_sub_epi16(cb, _mm_set1_epi16(128));
  const __m128i c = _mm_sub_epi16(cr, _mm_set1_epi16(128));
  return {_mm_add_epi16(b, b),
          _mm_mullo_epi16(b, m.m5),
          _mm_sub_epi16(_mm_setzero_si128(), c),
          _mm_add_epi16(_mm_mullo_epi16(b, m.m100),
                        _mm_mullo_epi16(c, m.m48)),
          _mm_add_epi16(c, c),
          _mm_mullo_epi16(c, m.m103)};
}

// One pixel per lane: k holds the unclamped values afterwards.
inline void PixelLanes(__m128i y, const ChromaLanes& ch, Lanes& k, const Muls& m) {
  const __m128i a = _mm_sub_epi16(y, _mm_set1_epi16(16));
  const __m128i a42 = _mm_mullo_epi16(a, m.m42);
  const __m128i b = _mm_add_epi16(_mm_add_epi16(a, ch.b2),
                                  _mm_srai_epi16(_mm_add_epi16(a42, ch.eb), 8));
  const __m128i g = _mm_add_epi16(_mm_add_epi16(a, ch.mc),
                                  _mm_srai_epi16(_mm_add_epi16(a42, ch.eg), 8));
  const __m128i r = _mm_add_epi16(_mm_add_epi16(a, ch.c2),
                                  _mm_srai_epi16(_mm_add_epi16(a42, ch.er), 8));
  k.b = _mm_add_epi16(b, _mm_and_si128(k.b, _mm_set1_epi16(7)));
  k.g = _mm_add_epi16(g, _mm_and_si128(k.g, _mm_set1_epi16(3)));
  k.r = _mm_add_epi16(r, _mm_and_si128(k.r, _mm_set1_epi16(7)));
}

inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Lane i of a destination row: x = h - 1 - (r + i) at 90 (reversed), r + i at 270.
template <int A>
inline void StoreLanes(uint8_t* d, __m128i p) {
  if constexpr (A == 90) {
    p = _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, 0x1B), 0x1B);
    p = _mm_shuffle_epi32(p, 0x4E);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), p);
}

// A column pair of the eight rows, with the equal-luma short cut. Both
// pixels are saturated together by one unsigned pack per channel.
template <int A>
inline void PairLanes(uint8_t* d, ptrdiff_t step, __m128i y0, __m128i y1, const ChromaLanes& ch,
                      Lanes& k, const Muls& m) {
  PixelLanes(y0, ch, k, m);
  Lanes k1 = k;
  PixelLanes(y1, ch, k1, m);
  const __m128i r8 = _mm_packus_epi16(k.r, k1.r), g8 = _mm_packus_epi16(k.g, k1.g);
  const __m128i b8 = _mm_packus_epi16(k.b, k1.b);
  const __m128i hi = _mm_or_si128(_mm_and_si128(r8, _mm_set1_epi8(static_cast<char>(0xF8))),
                                  _mm_and_si128(_mm_srli_epi16(g8, 5), _mm_set1_epi8(0x07)));
  const __m128i lo =
      _mm_or_si128(_mm_and_si128(_mm_slli_epi16(g8, 3), _mm_set1_epi8(static_cast<char>(0xE0))),
                   _mm_and_si128(_mm_srli_epi16(b8, 3), _mm_set1_epi8(0x1F)));
  const __m128i p0 = _mm_unpacklo_epi8(lo, hi), p1 = _mm_unpackhi_epi8(lo, hi);
  const __m128i eq = _mm_cmpeq_epi16(y0, y1);
  k.b = Select(eq, k.b, k1.b), k.g = Select(eq, k.g, k1.g), k.r = Select(eq, k.r, k1.r);
  StoreLanes<A>(d, p0);
  StoreLanes<A>(d + step, Select(eq, p0, p1));
}

template <int A>
void RowLanes(const Ctx& x, int32_t r) {
  const ImgPlanes* s = x.src;
  const int32_t w = s->width, sp = x.sp, csp = x.csp;
  // Destination of column 0's lanes, and the step to the next column's.
  uint8_t* d = x.out + 2 * (A == 90 ? DestAt<A>(0, r + 7, w, s->height, x.dp)
                                    : DestAt<A>(0, r, w, s->height, x.dp));
  const ptrdiff_t step = 2 * static_cast<ptrdiff_t>(A == 90 ? x.dp : -x.dp);
  const uint8_t* y = s->y + static_cast<ptrdiff_t>(r) * x.sp;
  const uint8_t* u = s->u + static_cast<ptrdiff_t>(r / 2) * x.csp;
  const uint8_t* v = s->v + static_cast<ptrdiff_t>(r / 2) * x.csp;
  const __m128i zero = _mm_setzero_si128();
  Lanes k{zero, zero, zero};
  const Muls m;
  int32_t c = 0;
  for (; c + 8 <= w; c += 8) {
    // 8 x 8 luma bytes transposed: w0 holds columns 0 and 1 of rows 0-7...
    __m128i rows[8];
    for (int32_t i = 0; i < 8; ++i)
      rows[i] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(y + i * sp + c));
    const __m128i t0 = _mm_unpacklo_epi8(rows[0], rows[1]), t1 = _mm_unpacklo_epi8(rows[2], rows[3]);
    const __m128i t2 = _mm_unpacklo_epi8(rows[4], rows[5]), t3 = _mm_unpacklo_epi8(rows[6], rows[7]);
    const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
    const __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
    const __m128i cols[4] = {_mm_unpacklo_epi32(u0, u2), _mm_unpackhi_epi32(u0, u2),
                             _mm_unpacklo_epi32(u1, u3), _mm_unpackhi_epi32(u1, u3)};
    // 4 chroma rows x 4 columns: lane i takes chroma row i / 2.
    auto chroma = [&](const uint8_t* plane) {
      __m128i q[4];
      for (int32_t j = 0; j < 4; ++j) {
        int32_t word;
        std::memcpy(&word, plane + j * csp + c / 2, 4);
        q[j] = _mm_cvtsi32_si128(word);
      }
      return _mm_unpacklo_epi16(_mm_unpacklo_epi8(q[0], q[1]), _mm_unpacklo_epi8(q[2], q[3]));
    };
    const __m128i cu = chroma(u), cv = chroma(v);
    auto lanes_of = [&](__m128i m) {  // four bytes to lanes 0,0,1,1,2,2,3,3
      const __m128i w16 = _mm_unpacklo_epi8(m, zero);
      return _mm_unpacklo_epi16(w16, w16);
    };
    const __m128i su[4] = {cu, _mm_srli_si128(cu, 4), _mm_srli_si128(cu, 8), _mm_srli_si128(cu, 12)};
    const __m128i sv[4] = {cv, _mm_srli_si128(cv, 4), _mm_srli_si128(cv, 8), _mm_srli_si128(cv, 12)};
    for (int32_t p = 0; p < 4; ++p) {
      const ChromaLanes ch = ChromaOf(lanes_of(su[p]), lanes_of(sv[p]), m);
      PairLanes<A>(d, step, _mm_unpacklo_epi8(cols[p], zero), _mm_unpackhi_epi8(cols[p], zero),
                   ch, k, m);
      d += 2 * step;
    }
  }
  for (; c + 1 < w; c += 2) {
    auto gather = [&](int32_t col) {
      return _mm_setr_epi16(y[col], y[sp + col], y[2 * sp + col], y[3 * sp + col],
                            y[4 * sp + col], y[5 * sp + col], y[6 * sp + col], y[7 * sp + col]);
    };
    auto chroma = [&](const uint8_t* plane) {
      const int32_t j = c / 2, cp = csp;
      return _mm_setr_epi16(plane[j], plane[j], plane[cp + j], plane[cp + j], plane[2 * cp + j],
                            plane[2 * cp + j], plane[3 * cp + j], plane[3 * cp + j]);
    };
    PairLanes<A>(d, step, gather(c), gather(c + 1), ChromaOf(chroma(u), chroma(v), m), k, m);
    d += 2 * step;
  }
}
constexpr int32_t kLanes = 8;
#endif

template <int A>
int32_t Rotate(ImgPlanes* dst, const ImgPlanes* src) {
  const Ctx x{dst->pixels, src, dst->pitch, src->pitch, ImgChromaPitch(src->pitch)};
  const int32_t h = src->height;
  const bool word = reinterpret_cast<uintptr_t>(dst->pixels) % 4 == 0 &&
                    reinterpret_cast<uintptr_t>(src->y) % 2 == 0 && src->width % 2 == 0 &&
                    h % 2 == 0 && dst->pitch % 2 == 0 && src->pitch % 2 == 0;
  if (word) {
    int32_t r = 0;
#if defined(__SSE2__)
    if constexpr (A != 180)
      for (; r + kLanes <= h; r += kLanes) RowLanes<A>(x, r);
#endif
    for (; r + 1 < h; r += 2) RowPair<A, true>(x, r, r / 2);
    return 0;
  }
  // At 90 the lone row is the first, and the pairs after it take chroma
  // rows 1, 2, ...; at 180 and 270 it is the last, with chroma row h / 2.
  int32_t first = 0, cr = 0;
  if (A == 90 && (h & 1)) LoneRow<A>(x, 0, 0), first = 1, cr = 1;
  for (int32_t r = first; r + 1 < h; r += 2, ++cr) RowPair<A, false>(x, r, cr);
  if (A != 90 && (h & 1)) LoneRow<A>(x, h - 1, h / 2);
  return 0;
}

bool AngleOk(int32_t a) { return a == 90 || a == 180 || a == 270; }

int32_t RotateInto(ImgPlanes* dst, const ImgPlanes* src, int32_t angle, int32_t format) {
  if (format == IMG_FMT_RGB565) {
    if (angle == 90) return ImgRgb565Rotate90(dst, src);
    if (angle == 270) return ImgRgb565Rotate270(dst, src);
    return ImgRgb565Rotate180(dst, src);
  }
  if (angle == 90) return ImgYuv422Rotate90(dst, src);
  if (angle == 270) return ImgYuv422Rotate270(dst, src);
  return ImgYuv422Rotate180(dst, src);
}

// The source window a crop of the rotated image selects, rotated into dst.
int32_t WindowConvert(ImgPlanes* dst, const ImgPlanes* src, const ImgRect* rect, int32_t angle,
                      int32_t format) {
  const int32_t w = dst->width, h = dst->height, sw = src->width, sh = src->height;
  int32_t row, col, ww, wh;
  if (angle == 90) {
    row = sh - rect->right, col = rect->top, ww = h, wh = w;
  } else if (angle == 270) {
    row = rect->left, col = sw - rect->bottom, ww = h, wh = w;
  } else {
    row = sh - rect->bottom, col = sw - rect->right, ww = w, wh = h;
  }
  if (row < 0 || col < 0 || row + wh > sh || col + ww > sw) return 1;
  const ImgPlanes win = ImgWindow(src, col, row, ww, wh);
  return RotateInto(dst, &win, angle, format);
}

}  // namespace

int32_t ImgRgb565Rotate90(ImgPlanes* dst, const ImgPlanes* src) { return Rotate<90>(dst, src); }
int32_t ImgRgb565Rotate180(ImgPlanes* dst, const ImgPlanes* src) { return Rotate<180>(dst, src); }
int32_t ImgRgb565Rotate270(ImgPlanes* dst, const ImgPlanes* src) { return Rotate<270>(dst, src); }

int32_t ImgYuvRotateConvert(ImgPlanes* dst, const ImgPlanes* src, int32_t angle, int32_t layout,
                            int32_t format) {
  if (layout != IMG_FMT_YUV420 || !AngleOk(angle)) return 5;
  return RotateInto(dst, src, angle, format);
}

int32_t ImgYuvRotateCropConvert(const ImgTransformRequest* req,
                                const ImgTransformSource* source) {
  if (source->format != IMG_FMT_YUV420 || !AngleOk(req->angle)) return 8;
  return WindowConvert(req->dst, source->image, req->crop, req->angle, req->format);
}
