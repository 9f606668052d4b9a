// Effect 3, the cross-fade: both pictures centred, the new one mixed over
// the old with a weight falling linearly with the progress.
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "media/sys.h"
#include "media/transition.h"
#include "transition_int.h"

using namespace trans;

namespace {

inline uint8_t Blend(int32_t d, int32_t n, int32_t w) {
  return static_cast<uint8_t>(n + (((d - n) * w) >> 8));
}

// The byte loops of the 24-bit routines, in the form the vectoriser takes:
// n + (((d - n) x w) >> 8) equals (d x w + n x (256 - w)) >> 8 exactly
// (256 n is whole in the shift), and both products fit 16 bits.
TRANS_HOT void BlendSpan(uint8_t* d, const uint8_t* n, int32_t count, uint16_t w) {
  const uint16_t iw = static_cast<uint16_t>(256 - w);
  for (int32_t i = 0; i < count; ++i)
    d[i] = static_cast<uint8_t>(static_cast<uint16_t>(d[i] * w + n[i] * iw) >> 8);
}
TRANS_HOT void FadeSpan(uint8_t* d, int32_t count, uint16_t w) {
  for (int32_t i = 0; i < count; ++i)
    d[i] = static_cast<uint8_t>(static_cast<uint16_t>(d[i] * w) >> 8);
}

// Both pictures cover the whole row: blend and pack in one pass.
void BlendPack565Scalar(uint8_t* dst, const uint8_t* a, const uint8_t* n, int32_t count,
                        uint16_t w) {
  const uint16_t iw = static_cast<uint16_t>(256 - w);
  for (int32_t x = 0; x < count; ++x) {
    const uint32_t b = static_cast<uint16_t>(a[3 * x] * w + n[3 * x] * iw) >> 8;
    const uint32_t g = static_cast<uint16_t>(a[3 * x + 1] * w + n[3 * x + 1] * iw) >> 8;
    const uint32_t r = static_cast<uint16_t>(a[3 * x + 2] * w + n[3 * x + 2] * iw) >> 8;
    const uint32_t v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    dst[2 * x] = static_cast<uint8_t>(v);
    dst[2 * x + 1] = static_cast<uint8_t>(v >> 8);
  }
}

#if defined(__x86_64__)
// Sixteen pixels a step: the 48 interleaved bytes of each picture blended
// as they lie, then gathered per channel with byte shuffles and packed.
// The same arithmetic as the scalar loop, so the same bytes.
struct Gather {
  alignas(16) uint8_t mask[3][3][16];  // channel, source vector, lane
  Gather() {
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k)
        for (int p = 0; p < 16; ++p) {
          const int i = 3 * p + c;
          mask[c][k][p] = static_cast<uint8_t>(i / 16 == k ? i % 16 : 0x80);
        }
  }
};

#define TRANS_SSSE3 __attribute__((target("ssse3")))

TRANS_SSSE3 inline __m128i Blend16(const uint8_t* pa, const uint8_t* pn, __m128i vw) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa));
  const __m128i vn = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pn));
  // (n << 8) + (d - n) x w: the true value lies in 0..65280, so the
  // 16-bit wrap of the negative products cancels.
  const __m128i nlo = _mm_unpacklo_epi8(zero, vn), nhi = _mm_unpackhi_epi8(zero, vn);
  const __m128i dlo = _mm_sub_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vn, zero));
  const __m128i dhi = _mm_sub_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vn, zero));
  const __m128i lo = _mm_srli_epi16(_mm_add_epi16(nlo, _mm_mullo_epi16(dlo, vw)), 8);
  const __m128i hi = _mm_srli_epi16(_mm_add_epi16(nhi, _mm_mullo_epi16(dhi, vw)), 8);
  return _mm_packus_epi16(lo, hi);
}

TRANS_SSSE3 inline __m128i Channel(const __m128i v[3], const uint8_t (*mask)[16]) {
  __m128i out = _mm_shuffle_epi8(v[0], _mm_load_si128(reinterpret_cast<const __m128i*>(mask[0])));
  out = _mm_or_si128(
      out, _mm_shuffle_epi8(v[1], _mm_load_si128(reinterpret_cast<const __m128i*>(mask[1]))));
  return _mm_or_si128(
      out, _mm_shuffle_epi8(v[2], _mm_load_si128(reinterpret_cast<const __m128i*>(mask[2]))));
}

TRANS_SSSE3 void BlendPack565Ssse3(uint8_t* dst, const uint8_t* a, const uint8_t* n, int32_t count,
                                   uint16_t w) {
  static const Gather g;
  const __m128i vw = _mm_set1_epi16(static_cast<short>(w));
  const __m128i m1f = _mm_set1_epi8(0x1F), me0 = _mm_set1_epi8(static_cast<char>(0xE0)),
                mf8 = _mm_set1_epi8(static_cast<char>(0xF8)), m07 = _mm_set1_epi8(0x07);
  int32_t x = 0;
  for (; x + 16 <= count; x += 16) {
    const __m128i v[3] = {Blend16(a + 3 * x, n + 3 * x, vw),
                          Blend16(a + 3 * x + 16, n + 3 * x + 16, vw),
                          Blend16(a + 3 * x + 32, n + 3 * x + 32, vw)};
    const __m128i b = Channel(v, g.mask[0]), gr = Channel(v, g.mask[1]), r = Channel(v, g.mask[2]);
    const __m128i low = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(gr, 3), me0),
                                     _mm_and_si128(_mm_srli_epi16(b, 3), m1f));
    const __m128i high =
        _mm_or_si128(_mm_and_si128(r, mf8), _mm_and_si128(_mm_srli_epi16(gr, 5), m07));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * x), _mm_unpacklo_epi8(low, high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * x + 16), _mm_unpackhi_epi8(low, high));
  }
  BlendPack565Scalar(dst + 2 * x, a + 3 * x, n + 3 * x, count - x, w);
}

#define TRANS_AVX2 __attribute__((target("avx2")))

// a x w + n x (256 - w) as one multiply-add of byte pairs: the samples
// biased by -128 into signed bytes, the weights unsigned bytes (so w = 0
// and w = 256 are met by the caller), the sum less 32768 fits 16 bits and
// its arithmetic shift by 8 is the blend less 128 exactly.
TRANS_AVX2 inline __m256i Blend32(const uint8_t* pa, const uint8_t* pn, __m256i vw) {
  const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i va =
      _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pa)), bias);
  const __m256i vn =
      _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pn)), bias);
  const __m256i lo = _mm256_srai_epi16(_mm256_maddubs_epi16(vw, _mm256_unpacklo_epi8(va, vn)), 8);
  const __m256i hi = _mm256_srai_epi16(_mm256_maddubs_epi16(vw, _mm256_unpackhi_epi8(va, vn)), 8);
  return _mm256_xor_si256(_mm256_packs_epi16(lo, hi), bias);
}

TRANS_AVX2 inline __m256i Channel2(const __m256i v[3], const __m256i mask[3]) {
  const __m256i out =
      _mm256_or_si256(_mm256_shuffle_epi8(v[0], mask[0]), _mm256_shuffle_epi8(v[1], mask[1]));
  return _mm256_or_si256(out, _mm256_shuffle_epi8(v[2], mask[2]));
}

// Two groups of sixteen pixels a step, one per 128-bit lane: the 96 bytes
// are blended as they lie, then lanes regrouped so that lane 0 holds bytes
// 0..47 and lane 1 bytes 48..95, and the in-lane byte shuffles gather the
// channels as the SSSE3 loop does.
TRANS_AVX2 void BlendPack565Avx2(uint8_t* dst, const uint8_t* a, const uint8_t* n, int32_t count,
                                 uint16_t w) {
  static const Gather g;
  __m256i mask[3][3];
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 3; ++k)
      mask[c][k] = _mm256_broadcastsi128_si256(
          _mm_load_si128(reinterpret_cast<const __m128i*>(g.mask[c][k])));
  // Weights 0 and 256 do not fit a byte: blending a row with itself at
  // 128 gives it back exactly.
  if (w >= 256) {
    n = a;
    w = 128;
  } else if (w == 0) {
    a = n;
    w = 128;
  }
  const __m256i vw = _mm256_set1_epi16(static_cast<short>(((256 - w) << 8) | w));
  const __m256i m1f = _mm256_set1_epi8(0x1F), me0 = _mm256_set1_epi8(static_cast<char>(0xE0)),
                mf8 = _mm256_set1_epi8(static_cast<char>(0xF8)), m07 = _mm256_set1_epi8(0x07);
  int32_t x = 0;
  for (; x + 32 <= count; x += 32) {
    const __m256i b0 = Blend32(a + 3 * x, n + 3 * x, vw),
                  b1 = Blend32(a + 3 * x + 32, n + 3 * x + 32, vw),
                  b2 = Blend32(a + 3 * x + 64, n + 3 * x + 64, vw);
    const __m256i v[3] = {_mm256_permute2x128_si256(b0, b1, 0x30),
                          _mm256_permute2x128_si256(b0, b2, 0x21),
                          _mm256_permute2x128_si256(b1, b2, 0x30)};
    const __m256i b = Channel2(v, mask[0]), gr = Channel2(v, mask[1]), r = Channel2(v, mask[2]);
    const __m256i low = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(gr, 3), me0),
                                        _mm256_and_si256(_mm256_srli_epi16(b, 3), m1f));
    const __m256i high =
        _mm256_or_si256(_mm256_and_si256(r, mf8), _mm256_and_si256(_mm256_srli_epi16(gr, 5), m07));
    // Per lane: pixels 0..7 and 8..15 of its group.
    const __m256i p0 = _mm256_unpacklo_epi8(low, high), p1 = _mm256_unpackhi_epi8(low, high);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * x),
                        _mm256_permute2x128_si256(p0, p1, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * x + 32),
                        _mm256_permute2x128_si256(p0, p1, 0x31));
  }
  BlendPack565Ssse3(dst + 2 * x, a + 3 * x, n + 3 * x, count - x, w);
}
#endif

// The plain loop, the SSSE3 and the AVX2 routine make the same bytes; the
// widest the processor has is picked once.
int32_t Routines(const BlendPackRoutine** out) {
  static const BlendPackRoutine all[] = {
    {"plain", BlendPack565Scalar},
#if defined(__x86_64__)
    {"ssse3", BlendPack565Ssse3},
    {"avx2", BlendPack565Avx2}
#endif
  };
  static const int32_t count = [] {
    int32_t n = 1;
#if defined(__x86_64__)
    if (__builtin_cpu_supports("ssse3")) n = 2;
    if (n == 2 && __builtin_cpu_supports("avx2")) n = 3;
#endif
    return n;
  }();
  if (out) *out = all;
  return count;
}

void BlendPack565(uint8_t* dst, const uint8_t* a, const uint8_t* n, int32_t count, uint16_t w) {
  static const BlendPackFn fn = [] {
    const BlendPackRoutine* all = nullptr;
    const int32_t k = Routines(&all);
    return all[k - 1].fn;
  }();
  fn(dst, a, n, count, w);
}

// The row of a picture at least as wide as the output that covers output
// row y, centred; null when it has no such row.
const uint8_t* FullRow(const TransitionFrame* p, const TransitionFrame* o, int32_t y) {
  if (p->width < o->width) return nullptr;
  const int32_t py = ((p->height - o->height) >> 1) + y;
  if (py < 0 || py >= p->height) return nullptr;
  return Row(p, 0, py) + 3 * ((p->width - o->width) / 2);
}

bool SamePlanes(const TransitionFrame* a, const TransitionFrame* b) {
  return a->planes == b->planes || a->planes[0] == b->planes[0];
}

// One output row: the old picture's row (unless it is the output itself)
// in `dst`, then the new picture blended over its span and the rest faded.
void FadeRow(const TransitionFrame* a, const TransitionFrame* b, const TransitionFrame* o,
             int32_t y, uint8_t* dst, bool copyA, uint16_t w8) {
  const int32_t w = o->width, h = o->height;
  const size_t rowBytes = 3 * static_cast<size_t>(w);
  if (copyA) {
    const int32_t ma = (3 * w - 3 * a->width) / 6;
    const int32_t ya = ((a->height - h) >> 1) + y;
    if (ya < 0 || ya >= a->height) {
      std::memset(dst, 0, rowBytes);
    } else if (a->width < w) {
      std::memset(dst, 0, rowBytes);
      std::memcpy(dst + 3 * ma, Row(a, 0, ya), 3 * static_cast<size_t>(a->width));
    } else {
      std::memcpy(dst, Row(a, 0, ya) - 3 * ma, rowBytes);
    }
  }
  const int32_t yb = Present(b) ? ((b->height - h) >> 1) + y : -1;
  int32_t begin = 0, end = 0;
  const uint8_t* n = nullptr;
  if (Present(b) && yb >= 0 && yb < b->height) {
    const int32_t mb = (3 * w - 3 * b->width) / 6;
    if (b->width < w) {
      begin = mb;
      end = mb + b->width;
      n = Row(b, 0, yb);
    } else {
      end = w;
      n = Row(b, 0, yb) - 3 * mb;
    }
  }
  FadeSpan(dst, 3 * begin, w8);
  if (n != nullptr) BlendSpan(dst + 3 * begin, n, 3 * (end - begin), w8);
  FadeSpan(dst + 3 * end, 3 * (w - end), w8);
}

bool RgbOk(const TransitionFrame* a, const TransitionFrame* b, const TransitionFrame* o,
           uint32_t outFormat) {
  if (!HasPlane0(o) || o->format != outFormat || o->width < 1 || o->height < 1) return false;
  if (Present(a) && (a->format != kTransRgb24 || !HasPlane0(a))) return false;
  if (Present(b) && (b->format != kTransRgb24 || !HasPlane0(b))) return false;
  return true;
}

}  // namespace

int32_t trans::BlendPack565Routines(const BlendPackRoutine** out) { return Routines(out); }

int32_t CrossFadeWeight(int32_t t) { return (256 * (1000 - Clamp(t, 0, 1000))) / 1000; }

int32_t CrossFadeRgb24(const TransitionFrame* a, const TransitionFrame* b, const TransitionFrame* o,
                       int32_t w) {
  if (!RgbOk(a, b, o, kTransRgb24)) return 2;
  const bool copyA = Present(a) && !SamePlanes(a, o);
  const auto w8 = static_cast<uint16_t>(Clamp(w, 0, 256));
  for (int32_t y = 0; y < o->height; ++y) FadeRow(a, b, o, y, Row(o, 0, y), copyA, w8);
  return 0;
}

// The 24-bit scratch image is made one row at a time (the same bytes as a
// whole scratch frame, kept in the cache) and packed into the output row.
int32_t CrossFadeRgb24To565(const TransitionFrame* a, const TransitionFrame* b,
                            const TransitionFrame* o, int32_t w) {
  if (!RgbOk(a, b, o, kTransRgb565)) return 2;
  auto* row =
      static_cast<uint8_t*>(SysMemAlloc(nullptr, static_cast<size_t>(Scratch24Pitch(o->width))));
  if (row == nullptr) return 4;
  const auto w8 = static_cast<uint16_t>(Clamp(w, 0, 256));
  for (int32_t y = 0; y < o->height; ++y) {
    // The scratch starts black: without an old picture black plays it.
    const uint8_t* fa = Present(a) ? FullRow(a, o, y) : nullptr;
    const uint8_t* fb = Present(b) ? FullRow(b, o, y) : nullptr;
    if (fa != nullptr && fb != nullptr) {
      BlendPack565(Row(o, 0, y), fa, fb, o->width, w8);
      continue;
    }
    if (!Present(a)) std::memset(row, 0, 3 * static_cast<size_t>(o->width));
    FadeRow(a, b, o, y, row, Present(a), w8);
    Pack565Row(Row(o, 0, y), row, o->width);
  }
  SysMemFree(nullptr, row);
  return 0;
}

int32_t CrossFadeYuv420(const TransitionFrame* a, const TransitionFrame* b,
                        const TransitionFrame* o, uint8_t* const dst[3], int32_t dx, int32_t dy,
                        int32_t w8) {
  const int32_t w = o->width, h = o->height, p = Up16(w), cp = p / 2;
  if (!HasYuvPlanes(a) || !HasYuvPlanes(b) || w < 1 || h < 1) return 2;
  const auto wt = static_cast<uint16_t>(Clamp(w8, 0, 256));
  const bool scratch = dst[0] != o->planes[0];
  if (scratch) ClearYuv(dst, w, h);
  // Placements may be negative: a picture larger than the output shows its
  // centre, cropped to the output's columns and rows.
  const int32_t xa = ((w - a->width) >> 1) & ~1, ya = ((h - a->height) >> 1) & ~1;
  const int32_t xb = xa + dx, yb = ya + dy;
  const bool copyA = a->planes[0] != o->planes[0];
  const int32_t ax0 = xa > 0 ? xa : 0, ax1 = xa + a->width < w ? xa + a->width : w;
  const int32_t ca = (w - a->width) >> 2, caEnd = ca + (a->width + 1) / 2;
  const int32_t acx0 = ca > 0 ? ca : 0, acx1 = caEnd < (w + 1) / 2 ? caEnd : (w + 1) / 2;
  // The new picture's 2 x 2 blocks: even x in [bx0, bx1). Their luma is one
  // run of the new rows from column c0 (the last column repeated when the
  // run passes the picture's edge), their chroma one run from c0 >> 1.
  int32_t bx0 = xb > 0 ? xb : 0;
  bx0 += bx0 & 1;
  const int32_t bx1 = xb + b->width < w ? xb + b->width : w;
  const int32_t blocks = bx1 > bx0 ? (bx1 - bx0 + 1) / 2 : 0;
  const int32_t c0 = bx0 - xb;
  const bool edge = blocks > 0 && c0 + 2 * blocks > b->width;
  const int32_t pairs = edge ? blocks - 1 : blocks;
  for (int32_t y = 0; y + 1 < h; y += 2) {
    uint8_t* y0 = dst[0] + static_cast<size_t>(y) * p;
    uint8_t* y1 = y0 + p;
    uint8_t* u = dst[1] + static_cast<size_t>(y / 2) * cp;
    uint8_t* v = dst[2] + static_cast<size_t>(y / 2) * cp;
    if (copyA && y >= ya && y < a->height + ya) {
      const int32_t r = y - ya, r1 = r + 1 < a->height ? r + 1 : r;
      if (ax1 > ax0) {
        std::memcpy(y0 + ax0, Row(a, 0, r) + (ax0 - xa), static_cast<size_t>(ax1 - ax0));
        std::memcpy(y1 + ax0, Row(a, 0, r1) + (ax0 - xa), static_cast<size_t>(ax1 - ax0));
      }
      if (acx1 > acx0) {
        std::memcpy(u + acx0, Row(a, 1, r >> 1) + (acx0 - ca), static_cast<size_t>(acx1 - acx0));
        std::memcpy(v + acx0, Row(a, 2, r >> 1) + (acx0 - ca), static_cast<size_t>(acx1 - acx0));
      }
    }
    if (blocks == 0 || y < yb || y >= b->height + yb) continue;
    const int32_t r = y - yb, r1 = r + 1 < b->height ? r + 1 : r;
    const uint8_t *n0 = Row(b, 0, r) + c0, *n1 = Row(b, 0, r1) + c0,
                  *nu = Row(b, 1, r >> 1) + (c0 >> 1), *nv = Row(b, 2, r >> 1) + (c0 >> 1);
    BlendSpan(y0 + bx0, n0, 2 * pairs, wt);
    BlendSpan(y1 + bx0, n1, 2 * pairs, wt);
    BlendSpan(u + bx0 / 2, nu, blocks, wt);
    BlendSpan(v + bx0 / 2, nv, blocks, wt);
    if (edge) {
      const int32_t x = bx0 + 2 * pairs, c = 2 * pairs;
      y0[x] = Blend(y0[x], n0[c], wt);
      y0[x + 1] = Blend(y0[x + 1], n0[c], wt);
      y1[x] = Blend(y1[x], n1[c], wt);
      y1[x + 1] = Blend(y1[x + 1], n1[c], wt);
    }
  }
  return 0;
}

int32_t CrossFadeDraw(const TransitionFrame* a, const TransitionFrame* b, const TransitionFrame* o,
                      int32_t dx, int32_t dy, int32_t t) {
  if (!Present(a) || !Present(b) || !Present(o)) return 2;
  const int32_t w8 = CrossFadeWeight(t);
  if (IsYuv(b->format)) {
    if (IsYuv(o->format)) {
      if (!DirectYuvOk(o)) return 0;
      CrossFadeYuv420(a, b, o, o->planes, dx, dy, w8);
      return 0;
    }
    if (!HasPlane0(o) || o->width < 1 || o->height < 1) return 0;
    const size_t n = static_cast<size_t>(Up16(o->width)) * static_cast<size_t>(Up16(o->height));
    auto* buf = static_cast<uint8_t*>(SysMemAlloc(nullptr, n + n / 2));
    if (buf == nullptr) return 4;
    uint8_t* planes[3] = {buf, buf + n, buf + n + n / 4};
    if (CrossFadeYuv420(a, b, o, planes, dx, dy, w8) == 0)
      TransitionConvertOut(o->planes[0], planes, o->width, o->height, o->pitches[0],
                           kTransYuv420Alt, o->format);
    SysMemFree(nullptr, buf);
    return 0;
  }
  if (b->format == kTransRgb24 && o->format == kTransRgb24) {
    CrossFadeRgb24(a, b, o, w8);
  } else if (b->format == kTransRgb24 && o->format == kTransRgb565) {
    CrossFadeRgb24To565(a, b, o, w8);
  }
  return 0;
}

int32_t CrossFadeRun(TransitionCtx* ctx) {
  if (ctx == nullptr || !Present(ctx->oldFrame) || !Present(ctx->newFrame)) return 2;
  const TransitionFrame *a = ctx->oldFrame, *b = ctx->newFrame;
  const int32_t t = ctx->oldMotion != nullptr ? ctx->oldMotion->elapsed : 0;
  CrossFadeDraw(a, b, ctx->outFrame, (a->width - b->width) >> 1, (a->height - b->height) >> 1, t);
  return 0;
}
