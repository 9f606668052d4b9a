// Inverse DCTs: the AAN factorisation (Arai, Agui, Nakajima 1988) with
// 8-bit constants, the Loeffler-Ligtenberg-Moschytz factorisation (ICASSP
// 1989) with 13-bit constants as in the Independent JPEG Group's
// jidctint.c, and the reduced 4-, 2- and 1-point outputs of its jidctred.c.
// The fast transform truncates its products and its final descale.
// Departures: intermediate products are 64-bit, so corrupt coefficients
// give wrong samples rather than overflow; the reduced routines truncate
// where jidctred.c rounds, and the 2x2 reads only four coefficients.
#include "media/jpeg_idct.h"

#include <atomic>
#include <cstring>

#include "media/jpeg_core.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define TREK_JPEG_AVX2 1
#endif

namespace {

using W = int64_t;

inline uint8_t Limit(W x) { return JpegRangeLimit[x & 1023]; }

// True when coefficients 1..63 are all zero.
inline bool DcOnly(const int16_t* block) {
  // Eight bytes at a time past the first four coefficients.
  uint64_t any = static_cast<uint16_t>(block[1] | block[2] | block[3]);
  for (int32_t k = 4; k < 64; k += 4) {
    uint64_t w;
    std::memcpy(&w, block + k, 8);
    any |= w;
  }
  return any == 0;
}

// The whole block at one value, as both passes' shortcuts give it.
inline void Fill8x8(uint8_t* dst, int32_t stride, uint8_t v) {
  for (int32_t r = 0; r < 8; ++r) std::memset(dst + r * stride, v, 8);
}

// (x c) >> 8: the fast transform truncates each product, as libjpeg's
// fast transform does, so its planes are the reference decoder's.
inline W M(W x, W c) { return (x * c) >> 8; }

struct Fast8 {
  W o[8];
  void Run(W r0, W r1, W r2, W r3, W r4, W r5, W r6, W r7, bool evenShortcut) {
    W e0, e1, e2, e3;
    if (evenShortcut && r2 == 0 && r4 == 0 && r6 == 0) {
      e0 = e1 = e2 = e3 = r0;
    } else {
      const W t10 = r0 + r4, t11 = r0 - r4, t13 = r2 + r6;
      const W t12 = M(r2 - r6, 362) - t13;
      e0 = t10 + t13;
      e3 = t10 - t13;
      e1 = t11 + t12;
      e2 = t11 - t12;
    }
    const W z13 = r5 + r3, z10 = r5 - r3, z11 = r1 + r7, z12 = r1 - r7;
    const W o7 = z11 + z13;
    const W o11 = M(z11 - z13, 362);
    const W zs = z10 + z12;
    const W z5 = M(zs, 473);
    const W o10 = M(z12, 277) - z5;
    const W o12 = M(z10, -669) + z5;
    const W o6 = o12 - o7;
    const W o5 = o11 - o6;
    const W o4 = o10 + o5;
    o[0] = e0 + o7;
    o[7] = e0 - o7;
    o[1] = e1 + o6;
    o[6] = e1 - o6;
    o[2] = e2 + o5;
    o[5] = e2 - o5;
    o[4] = e3 + o4;
    o[3] = e3 - o4;
  }
};

struct Accurate8 {
  W o[8];
  void Run(W r0, W r1, W r2, W r3, W r4, W r5, W r6, W r7) {
    const W t0 = (r0 + r4) * 8192, t1 = (r0 - r4) * 8192;
    const W z1 = (r2 + r6) * 4433;
    const W t2 = z1 - r6 * 15137, t3 = z1 + r2 * 6270;
    const W t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
    const W z5 = (r7 + r3 + r5 + r1) * 9633;
    const W u3 = (r7 + r3) * -16069 + z5;
    const W u4 = (r5 + r1) * -3196 + z5;
    const W u1 = (r7 + r1) * -7373;
    const W u2 = (r5 + r3) * -20995;
    const W o0 = r7 * 2446 + u1 + u3;
    const W o1 = r5 * 16819 + u2 + u4;
    const W o2 = r3 * 25172 + u2 + u3;
    const W o3 = r1 * 12299 + u1 + u4;
    o[0] = t10 + o3;
    o[7] = t10 - o3;
    o[1] = t11 + o2;
    o[6] = t11 - o2;
    o[2] = t12 + o1;
    o[5] = t12 - o1;
    o[3] = t13 + o0;
    o[4] = t13 - o0;
  }
};

// The 4-point outputs from t0 (DC term, already scaled) and coefficients 1,
// 2, 3, 5, 6, 7 of one line.
inline void Reduced4(W t0, W r1, W r2, W r3, W r5, W r6, W r7, W out[4]) {
  const W t2 = r2 * 15137 - r6 * 6270;
  const W a = r7 * -1730 + r5 * 11893 + r3 * -17799 + r1 * 8697;
  const W b = r7 * -4176 + r5 * -4926 + r3 * 7373 + r1 * 20995;
  out[0] = t0 + t2 + b;
  out[1] = t0 - t2 + a;
  out[2] = t0 - t2 - a;
  out[3] = t0 + t2 - b;
}

#ifdef TREK_JPEG_AVX2
#define TREK_AVX2 __attribute__((target("avx2")))

// The fast transform in eight 32-bit lanes: the column pass with a lane a
// column, the row pass with a lane a row, the same sums, truncated
// products and 16-bit work values as the scalar passes, so the samples are
// the same wherever the dequantised coefficients stay below 2^20 (no sum
// or product then leaves 32 bits); larger ones (only a damaged file has
// them) take the scalar passes.
struct Lanes8 {
  __m256i v[8];
};

TREK_AVX2 inline __m256i Mul8(__m256i x, int32_t c) {
  return _mm256_srai_epi32(_mm256_mullo_epi32(x, _mm256_set1_epi32(c)), 8);
}

TREK_AVX2 __attribute__((always_inline)) inline void FastLanes(Lanes8* l) {
  __m256i* r = l->v;
  const __m256i t10 = _mm256_add_epi32(r[0], r[4]), t11 = _mm256_sub_epi32(r[0], r[4]);
  const __m256i t13 = _mm256_add_epi32(r[2], r[6]);
  const __m256i t12 = _mm256_sub_epi32(Mul8(_mm256_sub_epi32(r[2], r[6]), 362), t13);
  const __m256i e0 = _mm256_add_epi32(t10, t13), e3 = _mm256_sub_epi32(t10, t13);
  const __m256i e1 = _mm256_add_epi32(t11, t12), e2 = _mm256_sub_epi32(t11, t12);
  const __m256i z13 = _mm256_add_epi32(r[5], r[3]), z10 = _mm256_sub_epi32(r[5], r[3]);
  const __m256i z11 = _mm256_add_epi32(r[1], r[7]), z12 = _mm256_sub_epi32(r[1], r[7]);
  const __m256i o7 = _mm256_add_epi32(z11, z13);
  const __m256i o11 = Mul8(_mm256_sub_epi32(z11, z13), 362);
  const __m256i z5 = Mul8(_mm256_add_epi32(z10, z12), 473);
  const __m256i o10 = _mm256_sub_epi32(Mul8(z12, 277), z5);
  const __m256i o12 = _mm256_add_epi32(Mul8(z10, -669), z5);
  const __m256i o6 = _mm256_sub_epi32(o12, o7);
  const __m256i o5 = _mm256_sub_epi32(o11, o6);
  const __m256i o4 = _mm256_add_epi32(o10, o5);
  r[0] = _mm256_add_epi32(e0, o7);
  r[7] = _mm256_sub_epi32(e0, o7);
  r[1] = _mm256_add_epi32(e1, o6);
  r[6] = _mm256_sub_epi32(e1, o6);
  r[2] = _mm256_add_epi32(e2, o5);
  r[5] = _mm256_sub_epi32(e2, o5);
  r[4] = _mm256_add_epi32(e3, o4);
  r[3] = _mm256_sub_epi32(e3, o4);
}

TREK_AVX2 __attribute__((always_inline)) inline void Transpose8(Lanes8* l) {
  __m256i* r = l->v;
  __m256i a[8], b[8];
  for (int32_t i = 0; i < 8; i += 2) {
    a[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
    a[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
  }
  for (int32_t i = 0; i < 8; i += 4) {
    b[i] = _mm256_unpacklo_epi64(a[i], a[i + 2]);
    b[i + 1] = _mm256_unpackhi_epi64(a[i], a[i + 2]);
    b[i + 2] = _mm256_unpacklo_epi64(a[i + 1], a[i + 3]);
    b[i + 3] = _mm256_unpackhi_epi64(a[i + 1], a[i + 3]);
  }
  for (int32_t i = 0; i < 4; ++i) {
    r[i] = _mm256_permute2x128_si256(b[i], b[i + 4], 0x20);
    r[i + 4] = _mm256_permute2x128_si256(b[i], b[i + 4], 0x31);
  }
}

TREK_AVX2 int32_t FastAvx2Rest(Lanes8* lanes, uint8_t* dst, int32_t stride);

// 0: the dequantised block reaches 2^20 somewhere (the caller runs the
// scalar passes).
TREK_AVX2 int32_t FastAvx2(const int32_t* m, const int16_t* block, uint8_t* dst, int32_t stride) {
  Lanes8 l;
  // The largest |coefficient| times the largest multiplier below 2^20 (and
  // no multiplier negative) holds for every product: the common case, with
  // no test a lane.
  {
    const __m256i* b = reinterpret_cast<const __m256i*>(block);
    __m256i c = _mm256_max_epu16(_mm256_max_epu16(_mm256_abs_epi16(_mm256_loadu_si256(b)),
                                                  _mm256_abs_epi16(_mm256_loadu_si256(b + 1))),
                                 _mm256_max_epu16(_mm256_abs_epi16(_mm256_loadu_si256(b + 2)),
                                                  _mm256_abs_epi16(_mm256_loadu_si256(b + 3))));
    const __m256i* q = reinterpret_cast<const __m256i*>(m);
    __m256i qmax = _mm256_loadu_si256(q), qor = qmax;
    for (int32_t k = 1; k < 8; ++k) {
      const __m256i v = _mm256_loadu_si256(q + k);
      qmax = _mm256_max_epi32(qmax, v);
      qor = _mm256_or_si256(qor, v);
    }
    __m128i c4 = _mm_max_epu16(_mm256_castsi256_si128(c), _mm256_extracti128_si256(c, 1));
    c4 = _mm_max_epu16(c4, _mm_srli_si128(c4, 8));
    c4 = _mm_max_epu16(c4, _mm_srli_si128(c4, 4));
    c4 = _mm_max_epu16(c4, _mm_srli_si128(c4, 2));
    __m128i q4 = _mm_max_epi32(_mm256_castsi256_si128(qmax), _mm256_extracti128_si256(qmax, 1));
    q4 = _mm_max_epi32(q4, _mm_srli_si128(q4, 8));
    q4 = _mm_max_epi32(q4, _mm_srli_si128(q4, 4));
    const __m128i o4 = _mm_or_si128(_mm256_castsi256_si128(qor), _mm256_extracti128_si256(qor, 1));
    const bool negative = _mm_movemask_ps(_mm_castsi128_ps(o4)) != 0;
    // abs of -32768 is 32768 as an unsigned 16-bit value.
    const int64_t cmax = _mm_extract_epi16(c4, 0);
    const int64_t qtop = _mm_cvtsi128_si32(q4);
    if (!negative && cmax * qtop < (int64_t{1} << 20)) {
      for (int32_t k = 0; k < 8; ++k) {
        const __m256i cv =
            _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * k)));
        l.v[k] = _mm256_mullo_epi32(cv, _mm256_loadu_si256(q + k));
      }
      return FastAvx2Rest(&l, dst, stride);
    }
  }
  __m256i over = _mm256_setzero_si256();
  for (int32_t k = 0; k < 8; ++k) {
    const __m256i c =
        _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * k)));
    const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + 8 * k));
    // |c| < 2^15 and 0 <= q: the product stays below 2^20 while |c| * q
    // does, checked in 64 bits for the even and odd lanes alike.
    const __m256i ac = _mm256_abs_epi32(c);
    const __m256i lo = _mm256_mul_epu32(ac, q);
    const __m256i hi = _mm256_mul_epu32(_mm256_srli_epi64(ac, 32), _mm256_srli_epi64(q, 32));
    over = _mm256_or_si256(over, _mm256_srli_epi64(lo, 20));
    over = _mm256_or_si256(over, _mm256_srli_epi64(hi, 20));
    over = _mm256_or_si256(over, _mm256_srli_epi32(q, 31));
    l.v[k] = _mm256_mullo_epi32(c, q);
  }
  if (!_mm256_testz_si256(over, over)) return 0;
  return FastAvx2Rest(&l, dst, stride);
}

TREK_AVX2 int32_t FastAvx2Rest(Lanes8* lanes, uint8_t* dst, int32_t stride) {
  Lanes8& l = *lanes;
  FastLanes(&l);
  // The work area holds 16-bit values: the column outputs wrap as the
  // scalar pass's stores do.
  for (__m256i& v : l.v) v = _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16);
  Transpose8(&l);
  FastLanes(&l);
  // Register k now holds output column k, a lane a row. JpegRangeLimit as
  // arithmetic: bits 5..14 as a signed value, plus 128, clamped to a byte
  // by the saturating packs, then the bytes turned into rows.
  const __m256i centre = _mm256_set1_epi32(128);
  __m256i v[8];
  for (int32_t k = 0; k < 8; ++k)
    v[k] = _mm256_add_epi32(_mm256_srai_epi32(_mm256_slli_epi32(l.v[k], 17), 22), centre);
  // Per 128-bit half (rows 0-3, rows 4-7): byte 4 col + row.
  const __m256i lo =
      _mm256_packus_epi16(_mm256_packs_epi32(v[0], v[1]), _mm256_packs_epi32(v[2], v[3]));
  const __m256i hi =
      _mm256_packus_epi16(_mm256_packs_epi32(v[4], v[5]), _mm256_packs_epi32(v[6], v[7]));
  const __m256i rows = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4,
                                        8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  // Byte 4 row + col: columns 0-3 in `a`, 4-7 in `b`.
  const __m256i a = _mm256_shuffle_epi8(lo, rows), b = _mm256_shuffle_epi8(hi, rows);
  const __m256i r01 = _mm256_unpacklo_epi32(a, b), r23 = _mm256_unpackhi_epi32(a, b);
  const __m128i q01 = _mm256_castsi256_si128(r01), q23 = _mm256_castsi256_si128(r23);
  const __m128i q45 = _mm256_extracti128_si256(r01, 1), q67 = _mm256_extracti128_si256(r23, 1);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), q01);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + stride), _mm_unpackhi_epi64(q01, q01));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 2 * stride), q23);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 3 * stride), _mm_unpackhi_epi64(q23, q23));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 4 * stride), q45);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 5 * stride), _mm_unpackhi_epi64(q45, q45));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 6 * stride), q67);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 7 * stride), _mm_unpackhi_epi64(q67, q67));
  return 1;
}

// 1 where the processor has AVX2 and the vector form is allowed.
std::atomic<int32_t> g_vector{-1};

bool UseAvx2() {
  int32_t v = g_vector.load(std::memory_order_relaxed);
  if (v < 0) {
    v = __builtin_cpu_supports("avx2") ? 1 : 0;
    g_vector.store(v, std::memory_order_relaxed);
  }
  return v == 1;
}
#endif

}  // namespace

int32_t JpegIdctSetVector(int32_t on) {
#ifdef TREK_JPEG_AVX2
  const bool before = UseAvx2();
  g_vector.store(on && __builtin_cpu_supports("avx2") ? 1 : 0, std::memory_order_relaxed);
  return before ? 1 : 0;
#else
  (void)on;
  return 0;
#endif
}

namespace {

int32_t FastScalar(const int32_t* m, int16_t* block, uint8_t* dst, int32_t stride) {
  if (DcOnly(block)) {
    const int16_t w = static_cast<int16_t>(W{block[0]} * m[0]);
    Fill8x8(dst, stride, Limit(W{w} >> 5));
    for (int32_t i = 0; i < 64; i += 8) block[i] = w;  // the column pass's work area
    return 1;
  }
  for (int32_t c = 0; c < 8; ++c) {
    int16_t* col = block + c;
    const int32_t* q = m + c;
    if (!(col[8] | col[16] | col[24] | col[32] | col[40] | col[48] | col[56])) {
      const int16_t dc = static_cast<int16_t>(W{col[0]} * q[0]);
      for (int32_t i = 0; i < 8; ++i) col[8 * i] = dc;
      continue;
    }
    Fast8 f;
    f.Run(W{col[0]} * q[0], W{col[8]} * q[8], W{col[16]} * q[16], W{col[24]} * q[24],
          W{col[32]} * q[32], W{col[40]} * q[40], W{col[48]} * q[48], W{col[56]} * q[56], true);
    for (int32_t i = 0; i < 8; ++i) col[8 * i] = static_cast<int16_t>(f.o[i]);
  }
  for (int32_t r = 0; r < 8; ++r) {
    const int16_t* w = block + 8 * r;
    uint8_t* out = dst + r * stride;
    if (!(w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7])) {
      const uint8_t v = Limit(W{w[0]} >> 5);
      for (int32_t i = 0; i < 8; ++i) out[i] = v;
      continue;
    }
    Fast8 f;
    f.Run(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], false);
    for (int32_t i = 0; i < 8; ++i) out[i] = Limit(f.o[i] >> 5);
  }
  return 1;
}

}  // namespace

int32_t JpegIdctFast(const int32_t* m, int16_t* block, uint8_t* dst, int32_t stride) {
#ifdef TREK_JPEG_AVX2
  if (UseAvx2() && !DcOnly(block) && FastAvx2(m, block, dst, stride)) return 1;
#endif
  return FastScalar(m, block, dst, stride);
}

int32_t JpegIdctAccurate(const int32_t* m, int16_t* block, uint8_t* dst, int32_t stride) {
  if (DcOnly(block)) {
    const int16_t w = static_cast<int16_t>(W{block[0]} * m[0] * 4);
    Fill8x8(dst, stride, Limit((W{w} + 16) >> 5));
    for (int32_t i = 0; i < 64; i += 8) block[i] = w;  // the column pass's work area
    return 1;
  }
  for (int32_t c = 0; c < 8; ++c) {
    int16_t* col = block + c;
    const int32_t* q = m + c;
    if (!(col[8] | col[16] | col[24] | col[32] | col[40] | col[48] | col[56])) {
      const int16_t dc = static_cast<int16_t>(W{col[0]} * q[0] * 4);
      for (int32_t i = 0; i < 8; ++i) col[8 * i] = dc;
      continue;
    }
    Accurate8 a;
    a.Run(W{col[0]} * q[0], W{col[8]} * q[8], W{col[16]} * q[16], W{col[24]} * q[24],
          W{col[32]} * q[32], W{col[40]} * q[40], W{col[48]} * q[48], W{col[56]} * q[56]);
    for (int32_t i = 0; i < 8; ++i) col[8 * i] = static_cast<int16_t>((a.o[i] + 1024) >> 11);
  }
  for (int32_t r = 0; r < 8; ++r) {
    const int16_t* w = block + 8 * r;
    uint8_t* out = dst + r * stride;
    if (!(w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7])) {
      const uint8_t v = Limit((W{w[0]} + 16) >> 5);
      for (int32_t i = 0; i < 8; ++i) out[i] = v;
      continue;
    }
    Accurate8 a;
    a.Run(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
    for (int32_t i = 0; i < 8; ++i) out[i] = Limit((a.o[i] + 131072) >> 18);
  }
  return 1;
}

int32_t JpegIdct4x4(const int32_t* m, int16_t* block, uint8_t* dst, int32_t stride) {
  for (int32_t c = 0; c < 8; ++c) {
    if (c == 4) continue;  // the row pass does not read column 4
    int16_t* col = block + c;
    const int32_t* q = m + c;
    const W dc = W{col[0]} * q[0];
    if (!(col[8] | col[16] | col[24] | col[40] | col[48] | col[56])) {
      for (int32_t i = 0; i < 4; ++i) col[8 * i] = static_cast<int16_t>(dc * 4);
      continue;
    }
    W o[4];
    Reduced4(dc * 16384, W{col[8]} * q[8], W{col[16]} * q[16], W{col[24]} * q[24],
             W{col[40]} * q[40], W{col[48]} * q[48], W{col[56]} * q[56], o);
    for (int32_t i = 0; i < 4; ++i) col[8 * i] = static_cast<int16_t>(o[i] >> 12);
  }
  for (int32_t r = 0; r < 4; ++r) {
    const int16_t* w = block + 8 * r;
    uint8_t* out = dst + r * stride;
    if (!(w[1] | w[2] | w[3] | w[5] | w[6] | w[7])) {
      const uint8_t v = Limit(W{w[0]} >> 5);
      for (int32_t i = 0; i < 4; ++i) out[i] = v;
      continue;
    }
    W o[4];
    Reduced4(W{w[0]} * 16384, w[1], w[2], w[3], w[5], w[6], w[7], o);
    for (int32_t i = 0; i < 4; ++i) out[i] = Limit(o[i] >> 19);
  }
  return 1;
}

int32_t JpegIdct4x4Low(const int32_t* m, int16_t* block, uint8_t* dst, int32_t stride) {
  for (int32_t c = 0; c < 4; ++c) {
    int16_t* col = block + c;
    const int32_t* q = m + c;
    W o[4];
    Reduced4(W{col[0]} * q[0] * 16384, W{col[8]} * q[8], W{col[16]} * q[16], W{col[24]} * q[24], 0,
             0, 0, o);
    for (int32_t i = 0; i < 4; ++i) col[8 * i] = static_cast<int16_t>(o[i] >> 12);
  }
  for (int32_t r = 0; r < 4; ++r) {
    const int16_t* w = block + 8 * r;
    uint8_t* out = dst + r * stride;
    W o[4];
    Reduced4(W{w[0]} * 16384, w[1], w[2], w[3], 0, 0, 0, o);
    for (int32_t i = 0; i < 4; ++i) out[i] = Limit(o[i] >> 19);
  }
  return 1;
}

int32_t JpegIdct2x2(const int32_t* m, int16_t* block, uint8_t* dst, int32_t stride) {
  JpegIdct2x2Inline(m, block, dst, stride);
  return 1;
}

int32_t JpegIdct1x1(const int32_t* m, int16_t* block, uint8_t* dst, int32_t) {
  dst[0] = Limit((W{block[0]} * m[0]) >> 3);
  return 1;
}

namespace {

// One block of JpegIdct2x2Pairs: the inline transform's samples.
void Pair2x2(const int32_t* m, uint32_t top, uint32_t bottom, uint8_t* row0, uint8_t* row1) {
  int16_t block[10];
  block[0] = static_cast<int16_t>(top & 0xFFFF);
  block[1] = static_cast<int16_t>(top >> 16);
  block[8] = static_cast<int16_t>(bottom & 0xFFFF);
  block[9] = static_cast<int16_t>(bottom >> 16);
  uint8_t out[4];
  JpegIdct2x2Inline(m, block, out, 2);
  row0[0] = out[0], row0[1] = out[1];
  row1[0] = out[2], row1[1] = out[3];
}

#ifdef TREK_JPEG_AVX2
// A column output: bits 13..28 of (x0 << 15) +- x1 * 29692, sign-extended.
TREK_AVX2 inline void Column2(__m256i x0, __m256i x1, __m256i* up, __m256i* down) {
  const __m256i a = _mm256_slli_epi32(x0, 15);
  const __m256i b = _mm256_mullo_epi32(x1, _mm256_set1_epi32(29692));
  *up = _mm256_srai_epi32(_mm256_slli_epi32(_mm256_add_epi32(a, b), 3), 16);
  *down = _mm256_srai_epi32(_mm256_slli_epi32(_mm256_sub_epi32(a, b), 3), 16);
}

// A row's two samples a block, side by side as 16-bit values: the range
// limit is the low 10 bits of the sum >> 20 as a signed value, plus 128
// (the packs to bytes clamp it).
TREK_AVX2 inline __m256i Row2(__m256i w0, __m256i w1) {
  const __m256i k128 = _mm256_set1_epi32(128);
  const __m256i b = _mm256_slli_epi32(w0, 15);
  const __m256i a = _mm256_mullo_epi32(w1, _mm256_set1_epi32(29692));
  const __m256i left =
      _mm256_add_epi32(_mm256_srai_epi32(_mm256_slli_epi32(_mm256_add_epi32(b, a), 2), 22), k128);
  const __m256i right =
      _mm256_add_epi32(_mm256_srai_epi32(_mm256_slli_epi32(_mm256_sub_epi32(b, a), 2), 22), k128);
  return _mm256_packs_epi32(_mm256_unpacklo_epi32(left, right), _mm256_unpackhi_epi32(left, right));
}

// Eight blocks in 32-bit lanes. The scalar form keeps 16 bits of each
// column output and bits 20..29 of each row sum, and those depend only on
// the low bits of its 64-bit products, so 32-bit products wrapping give
// the same samples for any coefficients and multipliers.
TREK_AVX2 void Pairs2x2Avx2(const int32_t* m, const uint32_t* top, const uint32_t* bottom,
                            int32_t count, uint8_t* row0, uint8_t* row1) {
  const __m256i m00 = _mm256_set1_epi32(m[0]), m01 = _mm256_set1_epi32(m[1]);
  const __m256i m10 = _mm256_set1_epi32(m[8]), m11 = _mm256_set1_epi32(m[9]);
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i));
    const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + i));
    const __m256i x00 = _mm256_mullo_epi32(_mm256_srai_epi32(_mm256_slli_epi32(t, 16), 16), m00);
    const __m256i x01 = _mm256_mullo_epi32(_mm256_srai_epi32(t, 16), m01);
    const __m256i x10 = _mm256_mullo_epi32(_mm256_srai_epi32(_mm256_slli_epi32(u, 16), 16), m10);
    const __m256i x11 = _mm256_mullo_epi32(_mm256_srai_epi32(u, 16), m11);
    __m256i w00, w10, w01, w11;
    Column2(x00, x10, &w00, &w10);
    Column2(x01, x11, &w01, &w11);
    // Bytes: row 0 of blocks 0-3, row 1 of 0-3 | row 0 of 4-7, row 1 of 4-7.
    const __m256i bytes = _mm256_packus_epi16(Row2(w00, w01), Row2(w10, w11));
    const __m256i rows = _mm256_permute4x64_epi64(bytes, 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row0 + 2 * i), _mm256_castsi256_si128(rows));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row1 + 2 * i), _mm256_extracti128_si256(rows, 1));
  }
  for (; i < count; ++i) Pair2x2(m, top[i], bottom[i], row0 + 2 * i, row1 + 2 * i);
}
#endif

}  // namespace

void JpegIdct2x2Pairs(const int32_t* m, const uint32_t* top, const uint32_t* bottom, int32_t count,
                      uint8_t* row0, uint8_t* row1) {
#ifdef TREK_JPEG_AVX2
  if (UseAvx2()) {
    Pairs2x2Avx2(m, top, bottom, count, row0, row1);
    return;
  }
#endif
  for (int32_t i = 0; i < count; ++i) Pair2x2(m, top[i], bottom[i], row0 + 2 * i, row1 + 2 * i);
}

#undef TREK_AVX2
#undef TREK_JPEG_AVX2
