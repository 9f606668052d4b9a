// Same-scale quarter turns of planar 4:2:0 images written straight as
// RGB565 with the error carries of the 4:2:0-to-RGB565 conversion. Carries
// follow SOURCE rows (from column 0, restarting every row), so they run
// down destination columns at 90, right to left at 180 and up at 270.
// Only the word variant takes the equal-luma short cut; the byte and
// halfword variants convert every pixel, and they alone meet odd heights.
#include <cstddef>
#include <cstring>
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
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

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// The word variant at 90 and 270 degrees on sixteen source rows at once,
// one 16-bit lane per row, where the processor has AVX2 (chosen at run
// time; the build targets plain x86-64): the rows' carries are
// independent, and one source column of the sixteen rows lands side by
// side in one destination row. The table products are split so every
// lane stays within 16 bits: 298a = 256a + 42a, 517b = 512b + 5b,
// 208c = 256c - 48c, 409c = 512c - 103c (a = Y - 16, b = Cb - 128,
// c = Cr - 128), the multiples of 256 leaving the floor shift exact:
// blue = a + 2b + ((42a + 5b) >> 8), and so on.
#define IMG_AVX2 __attribute__((target("avx2")))

struct Lanes16 {
  __m256i b, g, r;
};
struct Chroma16 {
  __m256i b2, eb, mc, eg, c2, er;
};
IMG_AVX2 inline __m256i Multiplier16(int16_t v) { return _mm256_set1_epi16(v); }
struct Muls16 {
  __m256i m5, m100, m48, m103, m42;
};

// As in the wider lanes below: the terms straight from the samples, the
// luma's -16 (times 42 in the e terms) folded into the constants.
IMG_AVX2 inline Chroma16 ChromaOf16(__m256i cb, __m256i cr, const Muls16& m) {
  const __m256i c272 = _mm256_set1_epi16(272);
  return {_mm256_sub_epi16(_mm256_add_epi16(cb, cb), c272),
          _mm256_sub_epi16(_mm256_mullo_epi16(cb, m.m5), _mm256_set1_epi16(1312)),
          _mm256_sub_epi16(_mm256_set1_epi16(112), cr),
          _mm256_add_epi16(
              _mm256_add_epi16(_mm256_mullo_epi16(cb, m.m100), _mm256_mullo_epi16(cr, m.m48)),
              _mm256_set1_epi16(5984)),
          _mm256_sub_epi16(_mm256_add_epi16(cr, cr), c272),
          _mm256_add_epi16(_mm256_mullo_epi16(cr, m.m103), _mm256_set1_epi16(12512))};
}

IMG_AVX2 inline void PixelLanes16(__m256i y, const Chroma16& ch, Lanes16& k, const Muls16& m) {
  const __m256i a42 = _mm256_mullo_epi16(y, m.m42);
  const __m256i b = _mm256_add_epi16(_mm256_add_epi16(y, ch.b2),
                                     _mm256_srai_epi16(_mm256_add_epi16(a42, ch.eb), 8));
  const __m256i g = _mm256_add_epi16(_mm256_add_epi16(y, ch.mc),
                                     _mm256_srai_epi16(_mm256_add_epi16(a42, ch.eg), 8));
  const __m256i r = _mm256_add_epi16(_mm256_add_epi16(y, ch.c2),
                                     _mm256_srai_epi16(_mm256_add_epi16(a42, ch.er), 8));
  k.b = _mm256_add_epi16(b, _mm256_and_si256(k.b, _mm256_set1_epi16(7)));
  k.g = _mm256_add_epi16(g, _mm256_and_si256(k.g, _mm256_set1_epi16(3)));
  k.r = _mm256_add_epi16(r, _mm256_and_si256(k.r, _mm256_set1_epi16(7)));
}

// The unsigned packs and byte interleaves work within 128-bit halves, so
// rows 0-7 stay in the low half and rows 8-15 in the high one throughout.
IMG_AVX2 inline void PairLanes16(uint8_t* d, ptrdiff_t step, __m256i y0, __m256i y1,
                                 const Chroma16& ch, Lanes16& k, const Muls16& m) {
  PixelLanes16(y0, ch, k, m);
  Lanes16 k1 = k;
  PixelLanes16(y1, ch, k1, m);
  const __m256i r8 = _mm256_packus_epi16(k.r, k1.r), g8 = _mm256_packus_epi16(k.g, k1.g);
  const __m256i b8 = _mm256_packus_epi16(k.b, k1.b);
  const __m256i hi =
      _mm256_or_si256(_mm256_and_si256(r8, _mm256_set1_epi8(static_cast<char>(0xF8))),
                      _mm256_and_si256(_mm256_srli_epi16(g8, 5), _mm256_set1_epi8(0x07)));
  const __m256i lo = _mm256_or_si256(
      _mm256_and_si256(_mm256_slli_epi16(g8, 3), _mm256_set1_epi8(static_cast<char>(0xE0))),
      _mm256_and_si256(_mm256_srli_epi16(b8, 3), _mm256_set1_epi8(0x1F)));
  const __m256i p0 = _mm256_unpacklo_epi8(lo, hi);
  const __m256i eq = _mm256_cmpeq_epi16(y0, y1);
  const __m256i p1 = _mm256_blendv_epi8(_mm256_unpackhi_epi8(lo, hi), p0, eq);
  k.b = _mm256_blendv_epi8(k1.b, k.b, eq);
  k.g = _mm256_blendv_epi8(k1.g, k.g, eq);
  k.r = _mm256_blendv_epi8(k1.r, k.r, eq);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), p0);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + step), p1);
}

// Rows i and i + 8 of the lanes in the two 128-bit halves of one vector,
// so that each unpack transposes both halves at once.
IMG_AVX2 inline __m256i PairRows16(const uint8_t* lo, const uint8_t* hi) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
}

// Chroma rows 0-3 of the lanes in the low half, 4-7 in the high one:
// m[k] holds, per half, the four rows of chroma columns 4k..4k+3.
IMG_AVX2 inline void Chroma8x8(const uint8_t* plane, int32_t cs, __m256i m[2]) {
  __m256i q[4];
  for (int32_t j = 0; j < 4; ++j)
    q[j] = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(plane + j * cs))),
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(plane + (j + 4) * cs)), 1);
  const __m256i s0 = _mm256_unpacklo_epi8(q[0], q[1]), s1 = _mm256_unpacklo_epi8(q[2], q[3]);
  m[0] = _mm256_unpacklo_epi16(s0, s1), m[1] = _mm256_unpackhi_epi16(s0, s1);
}

// Chroma column p's four bytes doubled and widened: lanes r0 r0 r1 r1 ...
IMG_AVX2 inline __m256i ChromaColumn16(const __m256i m[2], int32_t p) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i dup =
      (p & 2) ? _mm256_unpackhi_epi8(m[p / 4], m[p / 4]) : _mm256_unpacklo_epi8(m[p / 4], m[p / 4]);
  return (p & 1) ? _mm256_unpackhi_epi8(dup, zero) : _mm256_unpacklo_epi8(dup, zero);
}

// Lanes in destination order: at 90 lane i is row r + 15 - i, at 270 r + i.
template <int A>
IMG_AVX2 void RowLanes16(const Ctx& x, int32_t r) {
  const ImgPlanes* s = x.src;
  const int32_t w = s->width, csp = x.csp;
  uint8_t* d = x.out + 2 * DestAt<A>(0, A == 90 ? r + 15 : r, w, s->height, x.dp);
  const ptrdiff_t step = 2 * static_cast<ptrdiff_t>(A == 90 ? x.dp : -x.dp);
  const int32_t sp = A == 90 ? -x.sp : x.sp, cs = A == 90 ? -csp : csp;
  const uint8_t* y = s->y + static_cast<ptrdiff_t>(A == 90 ? r + 15 : r) * x.sp;
  const uint8_t* u = s->u + static_cast<ptrdiff_t>(r / 2 + (A == 90 ? 7 : 0)) * csp;
  const uint8_t* v = s->v + static_cast<ptrdiff_t>(r / 2 + (A == 90 ? 7 : 0)) * csp;
  const Muls16 m{Multiplier16(5), Multiplier16(-100), Multiplier16(48), Multiplier16(-103),
                 Multiplier16(42)};
  Lanes16 k{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
  const __m256i zero = _mm256_setzero_si256();
  int32_t c = 0;
  for (; c + 16 <= w; c += 16) {
    __m256i q[8];
    for (int32_t i = 0; i < 8; ++i) q[i] = PairRows16(y + i * sp + c, y + (i + 8) * sp + c);
    __m256i cols[8];  // cols[p]: columns 2p and 2p + 1, eight rows per half
    for (int32_t half = 0; half < 2; ++half) {
      __m256i t[4];
      for (int32_t j = 0; j < 4; ++j)
        t[j] = half ? _mm256_unpackhi_epi8(q[2 * j], q[2 * j + 1])
                    : _mm256_unpacklo_epi8(q[2 * j], q[2 * j + 1]);
      const __m256i u0 = _mm256_unpacklo_epi16(t[0], t[1]), u1 = _mm256_unpackhi_epi16(t[0], t[1]);
      const __m256i u2 = _mm256_unpacklo_epi16(t[2], t[3]), u3 = _mm256_unpackhi_epi16(t[2], t[3]);
      cols[4 * half + 0] = _mm256_unpacklo_epi32(u0, u2);
      cols[4 * half + 1] = _mm256_unpackhi_epi32(u0, u2);
      cols[4 * half + 2] = _mm256_unpacklo_epi32(u1, u3);
      cols[4 * half + 3] = _mm256_unpackhi_epi32(u1, u3);
    }
    // Chroma rows 0-3 of the lanes in the low half, 4-7 in the high one;
    // m[k] holds, per half, four rows of chroma columns 4k..4k+3.
    __m256i mu[2], mv[2];
    Chroma8x8(u + c / 2, cs, mu);
    Chroma8x8(v + c / 2, cs, mv);
#pragma GCC unroll 8
    for (int32_t p = 0; p < 8; ++p) {
      const Chroma16 ch = ChromaOf16(ChromaColumn16(mu, p), ChromaColumn16(mv, p), m);
      PairLanes16(d, step, _mm256_unpacklo_epi8(cols[p], zero), _mm256_unpackhi_epi8(cols[p], zero),
                  ch, k, m);
      d += 2 * step;
    }
  }
  for (; c + 1 < w; c += 2) {
    alignas(32) int16_t y0[16], y1[16], cb[16], cr[16];
    for (int32_t i = 0; i < 16; ++i) {
      y0[i] = y[i * sp + c], y1[i] = y[i * sp + c + 1];
      cb[i] = u[(i / 2) * cs + c / 2], cr[i] = v[(i / 2) * cs + c / 2];
    }
    const __m256i* l = reinterpret_cast<const __m256i*>(y0);
    const __m256i* h = reinterpret_cast<const __m256i*>(y1);
    const Chroma16 ch = ChromaOf16(_mm256_load_si256(reinterpret_cast<const __m256i*>(cb)),
                                   _mm256_load_si256(reinterpret_cast<const __m256i*>(cr)), m);
    PairLanes16(d, step, _mm256_load_si256(l), _mm256_load_si256(h), ch, k, m);
    d += 2 * step;
  }
}

// The same on thirty-two rows per AVX-512 vector, four 128-bit quarters of
// eight rows each (every unpack and pack stays within a quarter); the -16
// of the luma is folded into the chroma terms, masks replace the blends.
#define IMG_AVX512 __attribute__((target("avx512f,avx512bw")))
// GCC 12 takes the unpacks' undefined pass-through operand for a read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

struct Lanes32 {
  __m512i b, g, r;
};
struct Chroma32 {
  __m512i b2, eb, mc, eg, c2, er;
};

// GCC turns products by visible constants into runs of shifts and adds;
// an opaque copy of the multiplier keeps the one vpmullw.
IMG_AVX512 inline __m512i Opaque(__m512i v) {
  asm("" : "+v"(v));
  return v;
}
struct Muls32 {
  __m512i m5, m100, m48, m103, m149;
};
IMG_AVX512 inline Muls32 MakeMuls32() {
  return {Opaque(_mm512_set1_epi16(5)), Opaque(_mm512_set1_epi16(-100)),
          Opaque(_mm512_set1_epi16(48)), Opaque(_mm512_set1_epi16(-103)),
          Opaque(_mm512_set1_epi16(149))};
}

// The terms straight from the samples: b = cb - 128, c = cr - 128 and the
// luma's -16 folded into the constants. With y + ((42y + e) >> 8) =
// (298y + e) >> 8 = (149y + (e >> 1)) >> 7, one product and one shift give
// each channel's luma part; the e terms carry biases of 128k that keep
// 149y + e within 16 unsigned bits, taken back by k in the other term.
IMG_AVX512 inline Chroma32 ChromaOf32(__m512i cb, __m512i cr, const Muls32& m) {
  return {
      _mm512_sub_epi16(_mm512_add_epi16(cb, cb), _mm512_set1_epi16(278)),
      _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(cb, m.m5), _mm512_set1_epi16(224)), 1),
      _mm512_sub_epi16(_mm512_set1_epi16(35), cr),
      _mm512_srli_epi16(_mm512_add_epi16(_mm512_add_epi16(_mm512_mullo_epi16(cb, m.m100),
                                                          _mm512_mullo_epi16(cr, m.m48)),
                                         _mm512_set1_epi16(25696)),
                        1),
      _mm512_sub_epi16(_mm512_add_epi16(cr, cr), _mm512_set1_epi16(326)),
      _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(cr, m.m103), _mm512_set1_epi16(26336)),
                        1)};
}

// One pixel's values before the carries.
IMG_AVX512 inline Lanes32 Terms32(__m512i y, const Chroma32& ch, const Muls32& m) {
  const __m512i y149 = _mm512_mullo_epi16(y, m.m149);
  return {_mm512_add_epi16(ch.b2, _mm512_srli_epi16(_mm512_add_epi16(y149, ch.eb), 7)),
          _mm512_add_epi16(ch.mc, _mm512_srli_epi16(_mm512_add_epi16(y149, ch.eg), 7)),
          _mm512_add_epi16(ch.c2, _mm512_srli_epi16(_mm512_add_epi16(y149, ch.er), 7))};
}

// The second pixel's carries are added only where its luma differs from
// the first's; elsewhere it keeps the first's, so it packs to the same
// pixel and passes the first's carries on, as the short cut does. Gives
// the low and high bytes of both pixels, lanes of y0 then y1 per quarter.
IMG_AVX512 inline void Pack565x32(__m512i y0, __m512i y1, const Chroma32& ch, Lanes32& k,
                                  const Muls32& m, __m512i& lo, __m512i& hi) {
  const __m512i m7 = _mm512_set1_epi16(7), m3 = _mm512_set1_epi16(3);
  const Lanes32 t0 = Terms32(y0, ch, m), t1 = Terms32(y1, ch, m);
  const Lanes32 k0{_mm512_add_epi16(t0.b, _mm512_and_si512(k.b, m7)),
                   _mm512_add_epi16(t0.g, _mm512_and_si512(k.g, m3)),
                   _mm512_add_epi16(t0.r, _mm512_and_si512(k.r, m7))};
  const __mmask32 ne = _mm512_cmpneq_epi16_mask(y0, y1);
  k = {_mm512_mask_add_epi16(k0.b, ne, t1.b, _mm512_and_si512(k0.b, m7)),
       _mm512_mask_add_epi16(k0.g, ne, t1.g, _mm512_and_si512(k0.g, m3)),
       _mm512_mask_add_epi16(k0.r, ne, t1.r, _mm512_and_si512(k0.r, m7))};
  const __m512i r8 = _mm512_packus_epi16(k0.r, k.r), g8 = _mm512_packus_epi16(k0.g, k.g);
  const __m512i b8 = _mm512_packus_epi16(k0.b, k.b);
  // Bit selects: 0xE4 takes the first operand where the mask is set.
  hi = _mm512_ternarylogic_epi32(r8, _mm512_srli_epi16(g8, 5),
                                 _mm512_set1_epi8(static_cast<char>(0xF8)), 0xE4);
  lo = _mm512_ternarylogic_epi32(_mm512_slli_epi16(g8, 3), _mm512_srli_epi16(b8, 3),
                                 _mm512_set1_epi8(static_cast<char>(0xE0)), 0xE4);
}

IMG_AVX512 inline void PairLanes32(uint8_t* d, ptrdiff_t step, __m512i y0, __m512i y1,
                                   const Chroma32& ch, Lanes32& k, const Muls32& m) {
  __m512i lo, hi;
  Pack565x32(y0, y1, ch, k, m, lo, hi);
  _mm512_storeu_si512(d, _mm512_unpacklo_epi8(lo, hi));
  _mm512_storeu_si512(d + step, _mm512_unpackhi_epi8(lo, hi));
}

// Four 128-bit values as the quarters of one vector.
IMG_AVX512 inline __m512i Quarters(__m128i a, __m128i b, __m128i c, __m128i d) {
  __m512i v = _mm512_inserti32x4(_mm512_setzero_si512(), a, 0);
  v = _mm512_inserti32x4(v, b, 1);
  v = _mm512_inserti32x4(v, c, 2);
  return _mm512_inserti32x4(v, d, 3);
}

// Rows i, i + 8, i + 16 and i + 24 of the lanes in the four quarters.
IMG_AVX512 inline __m512i QuadRows32(const uint8_t* p, ptrdiff_t s8) {
  const auto at = [&](int32_t k) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k * s8));
  };
  return Quarters(at(0), at(1), at(2), at(3));
}

// Rows 0, 1, 2 and 3 apart by s, eight bytes each, in the four quarters.
IMG_AVX512 inline __m512i QuadHalves32(const uint8_t* p, ptrdiff_t s) {
  const auto at = [&](int32_t k) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k * s));
  };
  return Quarters(at(0), at(1), at(2), at(3));
}

// Chroma rows 4q..4q+3 of the lanes in quarter q; m[k] holds, per
// quarter, its four rows of chroma columns 4k..4k+3.
IMG_AVX512 inline void Chroma8x16(const uint8_t* plane, ptrdiff_t cs, __m512i m[2]) {
  __m512i q[4];
  for (int32_t j = 0; j < 4; ++j) {
    const uint8_t* p = plane + j * cs;
    const auto at = [&](int32_t k) {
      return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 4 * k * cs));
    };
    q[j] = Quarters(at(0), at(1), at(2), at(3));
  }
  const __m512i s0 = _mm512_unpacklo_epi8(q[0], q[1]), s1 = _mm512_unpacklo_epi8(q[2], q[3]);
  m[0] = _mm512_unpacklo_epi16(s0, s1), m[1] = _mm512_unpackhi_epi16(s0, s1);
}

// The second (odd) or first column of a pair of four-row chroma columns,
// each sample doubled for its two luma rows.
IMG_AVX512 inline __m512i Doubled32(__m512i f, bool odd) {
  return odd ? _mm512_unpackhi_epi16(f, f) : _mm512_unpacklo_epi16(f, f);
}

// Lanes in destination order: at 90 lane i is row r + 31 - i, at 270 r + i.
template <int A>
IMG_AVX512 void RowLanes32(const Ctx& x, int32_t r) {
  const ImgPlanes* s = x.src;
  const int32_t w = s->width, csp = x.csp;
  uint8_t* d = x.out + 2 * DestAt<A>(0, A == 90 ? r + 31 : r, w, s->height, x.dp);
  const ptrdiff_t step = 2 * static_cast<ptrdiff_t>(A == 90 ? x.dp : -x.dp);
  const ptrdiff_t sp = A == 90 ? -x.sp : x.sp, cs = A == 90 ? -csp : csp;
  const uint8_t* y = s->y + static_cast<ptrdiff_t>(A == 90 ? r + 31 : r) * x.sp;
  const uint8_t* u = s->u + static_cast<ptrdiff_t>(r / 2 + (A == 90 ? 15 : 0)) * csp;
  const uint8_t* v = s->v + static_cast<ptrdiff_t>(r / 2 + (A == 90 ? 15 : 0)) * csp;
  const Muls32 m = MakeMuls32();
  Lanes32 k{_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()};
  const __m512i zero = _mm512_setzero_si512();
  int32_t c = 0;
  for (; c + 16 <= w; c += 16) {
    __m512i q[8];
    for (int32_t i = 0; i < 8; ++i) q[i] = QuadRows32(y + i * sp + c, 8 * sp);
    __m512i cols[8];  // cols[p]: columns 2p and 2p + 1, eight rows per quarter
    for (int32_t half = 0; half < 2; ++half) {
      __m512i t[4];
      for (int32_t j = 0; j < 4; ++j)
        t[j] = half ? _mm512_unpackhi_epi8(q[2 * j], q[2 * j + 1])
                    : _mm512_unpacklo_epi8(q[2 * j], q[2 * j + 1]);
      const __m512i u0 = _mm512_unpacklo_epi16(t[0], t[1]), u1 = _mm512_unpackhi_epi16(t[0], t[1]);
      const __m512i u2 = _mm512_unpacklo_epi16(t[2], t[3]), u3 = _mm512_unpackhi_epi16(t[2], t[3]);
      cols[4 * half + 0] = _mm512_unpacklo_epi32(u0, u2);
      cols[4 * half + 1] = _mm512_unpackhi_epi32(u0, u2);
      cols[4 * half + 2] = _mm512_unpacklo_epi32(u1, u3);
      cols[4 * half + 3] = _mm512_unpackhi_epi32(u1, u3);
    }
    __m512i mu[2], mv[2];
    Chroma8x16(u + c / 2, cs, mu);
    Chroma8x16(v + c / 2, cs, mv);
    // The terms once per sample (wide[j]: chroma columns 2j and 2j + 1,
    // four rows per quarter), then doubled into the lanes of both rows.
    Chroma32 wide[4];
    for (int32_t j = 0; j < 4; ++j) {
      const __m512i cu =
          (j & 1) ? _mm512_unpackhi_epi8(mu[j / 2], zero) : _mm512_unpacklo_epi8(mu[j / 2], zero);
      const __m512i cv =
          (j & 1) ? _mm512_unpackhi_epi8(mv[j / 2], zero) : _mm512_unpacklo_epi8(mv[j / 2], zero);
      wide[j] = ChromaOf32(cu, cv, m);
    }
#pragma GCC unroll 8
    for (int32_t p = 0; p < 8; ++p) {
      const Chroma32& t = wide[p / 2];
      const bool odd = p & 1;
      const Chroma32 ch{Doubled32(t.b2, odd), Doubled32(t.eb, odd), Doubled32(t.mc, odd),
                        Doubled32(t.eg, odd), Doubled32(t.c2, odd), Doubled32(t.er, odd)};
      PairLanes32(d, step, _mm512_unpacklo_epi8(cols[p], zero), _mm512_unpackhi_epi8(cols[p], zero),
                  ch, k, m);
      d += 2 * step;
    }
  }
  for (; c + 1 < w; c += 2) {
    alignas(64) int16_t y0[32], y1[32], cb[32], cr[32];
    for (int32_t i = 0; i < 32; ++i) {
      y0[i] = y[i * sp + c], y1[i] = y[i * sp + c + 1];
      cb[i] = u[(i / 2) * cs + c / 2], cr[i] = v[(i / 2) * cs + c / 2];
    }
    const Chroma32 ch = ChromaOf32(_mm512_load_si512(cb), _mm512_load_si512(cr), m);
    PairLanes32(d, step, _mm512_load_si512(y0), _mm512_load_si512(y1), ch, k, m);
    d += 2 * step;
  }
}

// Sixty-four rows as two vectors, even rows in one and odd rows in the
// other, so the two rows of a chroma sample share a lane and the terms
// need no doubling; the stores interleave the two. Lane j of quarter q
// holds row pair 4q + j for j < 4 and 16 + 4q + j - 4 above, so the low
// word interleave of quarter q gives rows 8q..8q+7 and the high one rows
// 32 + 8q..32 + 8q + 7.
IMG_AVX512 inline int32_t PairOfLane(int32_t q, int32_t j) {
  return j < 4 ? 4 * q + j : 12 + 4 * q + j;
}

// x per lane: (cb | cr << 8). Each term is one byte product pair; the
// biases are those of ChromaOf32 (the green one halves exactly, and takes
// the 35 of mc as 35 * 128 inside the shift).
IMG_AVX512 inline __m512i Weighed(__m512i x, int8_t wb, int8_t wr, int16_t add) {
  const int16_t w = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(wr)) << 8 |
                                         static_cast<uint8_t>(wb));
  return _mm512_add_epi16(_mm512_maddubs_epi16(x, _mm512_set1_epi16(w)), _mm512_set1_epi16(add));
}
IMG_AVX512 inline Chroma32 ChromaOfPairs(__m512i x) {
  return {Weighed(x, 2, 0, -278),
          _mm512_srli_epi16(Weighed(x, 5, 0, 224), 1),
          _mm512_maddubs_epi16(x, _mm512_set1_epi16(-256)),
          Weighed(x, -50, 24, 12848 + 35 * 128),
          Weighed(x, 0, 2, -326),
          _mm512_srli_epi16(Weighed(x, 0, -103, 26336), 1)};
}

// Even and odd rows of one column pair: two stores per column.
IMG_AVX512 inline void QuadLanes(uint8_t* d, ptrdiff_t step, __m512i e0, __m512i e1, __m512i o0,
                                 __m512i o1, const Chroma32& ch, Lanes32& ke, Lanes32& ko,
                                 const Muls32& m) {
  __m512i le, he, lo, ho;
  Pack565x32(e0, e1, ch, ke, m, le, he);
  Pack565x32(o0, o1, ch, ko, m, lo, ho);
  const __m512i e = _mm512_unpacklo_epi8(le, he), o = _mm512_unpacklo_epi8(lo, ho);
  const __m512i e2 = _mm512_unpackhi_epi8(le, he), o2 = _mm512_unpackhi_epi8(lo, ho);
  _mm512_storeu_si512(d, _mm512_unpacklo_epi16(e, o));
  _mm512_storeu_si512(d + 64, _mm512_unpackhi_epi16(e, o));
  _mm512_storeu_si512(d + step, _mm512_unpacklo_epi16(e2, o2));
  _mm512_storeu_si512(d + step + 64, _mm512_unpackhi_epi16(e2, o2));
}

// Columns 2p and 2p + 1 of eight lane rows per quarter (p = 0..7) from
// eight vectors of sixteen columns, one lane row each.
IMG_AVX512 inline void Columns16(const __m512i q[8], __m512i cols[8]) {
  for (int32_t half = 0; half < 2; ++half) {
    __m512i t[4];
    for (int32_t j = 0; j < 4; ++j)
      t[j] = half ? _mm512_unpackhi_epi8(q[2 * j], q[2 * j + 1])
                  : _mm512_unpacklo_epi8(q[2 * j], q[2 * j + 1]);
    const __m512i u0 = _mm512_unpacklo_epi16(t[0], t[1]), u1 = _mm512_unpackhi_epi16(t[0], t[1]);
    const __m512i u2 = _mm512_unpacklo_epi16(t[2], t[3]), u3 = _mm512_unpackhi_epi16(t[2], t[3]);
    cols[4 * half + 0] = _mm512_unpacklo_epi32(u0, u2);
    cols[4 * half + 1] = _mm512_unpackhi_epi32(u0, u2);
    cols[4 * half + 2] = _mm512_unpacklo_epi32(u1, u3);
    cols[4 * half + 3] = _mm512_unpackhi_epi32(u1, u3);
  }
}

// Eight chroma columns of one plane: m[i] holds columns 2i and 2i + 1,
// eight lanes each per quarter.
IMG_AVX512 inline void ChromaColumns64(const uint8_t* plane, ptrdiff_t cs, __m512i m[4]) {
  __m512i a[4], b[4];
  const uint8_t* p = plane;
  for (int32_t j = 0; j < 4; ++j, p += 2 * cs) {
    if (j == 2) p += 12 * cs;
    a[j] = _mm512_unpacklo_epi8(QuadHalves32(p, 4 * cs), QuadHalves32(p + cs, 4 * cs));
  }
  b[0] = _mm512_unpacklo_epi16(a[0], a[1]), b[1] = _mm512_unpackhi_epi16(a[0], a[1]);
  b[2] = _mm512_unpacklo_epi16(a[2], a[3]), b[3] = _mm512_unpackhi_epi16(a[2], a[3]);
  m[0] = _mm512_unpacklo_epi32(b[0], b[2]), m[1] = _mm512_unpackhi_epi32(b[0], b[2]);
  m[2] = _mm512_unpacklo_epi32(b[1], b[3]), m[3] = _mm512_unpackhi_epi32(b[1], b[3]);
}

// At 90 row index i is source row r + 63 - i, at 270 r + i.
template <int A>
IMG_AVX512 void RowLanes64(const Ctx& x, int32_t r) {
  const ImgPlanes* s = x.src;
  const int32_t w = s->width, csp = x.csp;
  uint8_t* d = x.out + 2 * DestAt<A>(0, A == 90 ? r + 63 : r, w, s->height, x.dp);
  const ptrdiff_t step = 2 * static_cast<ptrdiff_t>(A == 90 ? x.dp : -x.dp);
  const ptrdiff_t sp = A == 90 ? -x.sp : x.sp, cs = A == 90 ? -csp : csp;
  const uint8_t* y = s->y + static_cast<ptrdiff_t>(A == 90 ? r + 63 : r) * x.sp;
  const uint8_t* u = s->u + static_cast<ptrdiff_t>(r / 2 + (A == 90 ? 31 : 0)) * csp;
  const uint8_t* v = s->v + static_cast<ptrdiff_t>(r / 2 + (A == 90 ? 31 : 0)) * csp;
  const Muls32 m = MakeMuls32();
  Lanes32 ke{_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()}, ko = ke;
  const __m512i zero = _mm512_setzero_si512();
  int32_t c = 0;
  for (; c + 16 <= w; c += 16) {
    // The strides stay in registers and the row addresses are stepped
    // from them; hoisted, the 128 row offsets would live on the stack.
    ptrdiff_t s1 = sp, c1 = cs;
    asm("" : "+r"(s1), "+r"(c1));
    __m512i q[8], ce[8], co[8];
    for (int32_t o = 0; o < 2; ++o) {
      const uint8_t* p = y + c + o * s1;
      for (int32_t j = 0; j < 8; ++j, p += 2 * s1) {
        if (j == 4) p += 24 * s1;
        q[j] = QuadRows32(p, 8 * s1);
      }
      Columns16(q, o ? co : ce);
    }
    __m512i mu[4], mv[4];
    ChromaColumns64(u + c / 2, c1, mu);
    ChromaColumns64(v + c / 2, c1, mv);
#pragma GCC unroll 8
    for (int32_t p = 0; p < 8; ++p) {
      const __m512i xs = (p & 1) ? _mm512_unpackhi_epi8(mu[p / 2], mv[p / 2])
                                 : _mm512_unpacklo_epi8(mu[p / 2], mv[p / 2]);
      QuadLanes(d, step, _mm512_unpacklo_epi8(ce[p], zero), _mm512_unpackhi_epi8(ce[p], zero),
                _mm512_unpacklo_epi8(co[p], zero), _mm512_unpackhi_epi8(co[p], zero),
                ChromaOfPairs(xs), ke, ko, m);
      d += 2 * step;
    }
  }
  for (; c + 1 < w; c += 2) {
    alignas(64) int16_t e0[32], e1[32], o0[32], o1[32];
    alignas(64) uint8_t uv[64];
    for (int32_t l = 0; l < 32; ++l) {
      const int32_t pr = PairOfLane(l / 8, l % 8);
      const uint8_t* ye = y + 2 * pr * sp + c;
      e0[l] = ye[0], e1[l] = ye[1], o0[l] = ye[sp], o1[l] = ye[sp + 1];
      uv[2 * l] = u[pr * cs + c / 2], uv[2 * l + 1] = v[pr * cs + c / 2];
    }
    QuadLanes(d, step, _mm512_load_si512(e0), _mm512_load_si512(e1), _mm512_load_si512(o0),
              _mm512_load_si512(o1), ChromaOfPairs(_mm512_load_si512(uv)), ke, ko, m);
    d += 2 * step;
  }
}

#pragma GCC diagnostic pop

bool HaveAvx512() {
  static const bool have = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return have;
}

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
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
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    if constexpr (A != 180)
      if (HaveAvx2()) {
        if (HaveAvx512() && h >= 32) {
          for (; r + 64 <= h; r += 64) RowLanes64<A>(x, r);
          // The rest as the last 64 or 32 rows again: rows are independent,
          // so the overlap writes what it wrote before.
          if (h - r > 32 && h >= 64) RowLanes64<A>(x, h - 64), r = h;
          for (; r + 32 <= h; r += 32) RowLanes32<A>(x, r);
          if (r < h) RowLanes32<A>(x, h - 32), r = h;
        }
        for (; r + 16 <= h; r += 16) RowLanes16<A>(x, r);
      }
#endif
    for (; r + 1 < h; r += 2) RowPair<A, true>(x, r, r / 2);
    return 0;
  }
  // Every row takes its own chroma row r / 2, as in the plain conversion:
  // an odd height leaves the last row alone at every angle. Pairing from
  // row 1 at 90 would give rows 1, 3, ... the next pair's chroma. Each
  // row's carries start afresh, so the order of the rows changes nothing.
  int32_t r = 0;
  for (; r + 1 < h; r += 2) RowPair<A, false>(x, r, r / 2);
  if (h & 1) LoneRow<A>(x, h - 1, h / 2);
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

int32_t ImgYuvRotateCropConvert(const ImgTransformRequest* req, const ImgTransformSource* source) {
  if (source->format != IMG_FMT_YUV420 || !AngleOk(req->angle)) return 8;
  return WindowConvert(req->dst, source->image, req->crop, req->angle, req->format);
}
