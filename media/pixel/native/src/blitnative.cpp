// The native routines. Addresses are formed as the generated routine forms
// them: plane pointers advance by signed steps and pitches, and the 2x2
// walk reads and writes the same bytes in the same order.
#include "media/blitnative.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "ce/bytes.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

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

std::atomic<int32_t> g_fastPaths{5};

// One interpolation step with a 16-bit fraction, the shift arithmetic.
inline int32_t lerp16(int32_t a, int32_t b, int32_t w) { return a + (((b - a) * w) >> 16); }

}  // namespace

// What the 4:2:0 to 16-bit route reads per pixel, out of the colour block.
struct BlitFast420 {
  uint32_t yt[256], ut[256], vt[256];  // the block's Y, U and V words
  const uint8_t* clamp;                // the block's clamp bytes
  int32_t shift[3];                    // index shifts of red, green, blue
  int32_t place[3];                    // their places in the pixel
  // The vector form: Y words are multiples of one constant; each chroma
  // sample's word halves, twice each, with 1 added to the high halves.
  int32_t vector;
  uint16_t yLow, yHigh;
  uint16_t base[3], top[3];
  alignas(16) uint16_t cu[256][4], cv[256][4];
  // The chroma halves as bits 12-27 of base + sample * step (the colour
  // block's own terms, checked against its words).
  int32_t chromaFormula;
  uint32_t chromaTerms[4][2];
  // The same terms in sixteen 16-bit lanes, split at bit 12 (step's low
  // twelve bits, step from bit 12, base's low twelve bits times 16, base
  // from bit 12 plus 1), read as vector operands.
  uint16_t splitLanes[4][4][16];
  // RGB565 in clamp windows (checked at creation): each chroma term the
  // high half of add + sample * mul in a 32-bit lane: the low halves'
  // carry thresholds 0x7FFF - low, and the high halves moved so that
  // their sums with the Y high half saturate at the top of the window.
  int32_t windows;
  uint32_t windowMul[4], windowAdd[4];  // U threshold, U high, V threshold, V high
  // Blue's sums never below 0 (checked): its floor a saturating
  // subtraction, which leaves nothing above its five bits to mask.
  int32_t windowsLow;
  // The windows in 512-bit lanes: the processor has them and no Y high
  // half is 0x7FFF (where their carries would part from the 256-bit sums).
  int32_t wide;
  // yt[1] as yFactor * yProduct, yFactor a byte multiplier and yProduct
  // 16 bits (0 where none is found): a Y word's halves are then the low
  // and high products of yFactor * y and yProduct.
  int32_t yFactor;
  uint16_t yProduct;
  // The U words' low halves as one signed high product, 16s * step >> 16,
  // where their base is 0 and the step a 16-bit value (checked).
  int32_t lowU;
  int16_t lowUStep;
  // With windows, each chroma word half as one 16-bit high product for
  // every sample (checked): mulhi(x, q) + add, x the sample shifted by its
  // plane's shift plus c for the high halves, c minus it for the low ones.
  int32_t products;
  int32_t productShift[2];                           // U, V
  uint16_t productC[4], productQ[4], productAdd[4];  // U low, U high, V low, V high
  // Without the low halves' carries (checked for every Y and sample, and
  // only where the processor has 512-bit byte permutes): the Y term is
  // y * yt[1] >> 15, one byte product and one high product; red's and
  // blue's chroma terms twice their words' high half (from the products)
  // plus a 2-bit correction per sample, chosen so that every Y meets the
  // table's channel; green's twice both low halves. Each channel's sum is
  // then its clamp window's byte, 32 units a step, below an offset.
  int32_t carryless;
  int32_t clFactor;
  uint16_t clProduct;
  int16_t clAdd[3];       // red, blue, green
  uint16_t clFix[2][32];  // red (V), blue (U): sample s at bits 2 * (s >> 5) of word s & 31
};

namespace {

// The clamp bytes of one channel as a formula over the indices a table can
// reach: the vector route computes them rather than looking them up.
bool clamp_is_formula(const uint8_t* t, int32_t bytes, int64_t lo, int64_t hi, int32_t base,
                      int32_t top) {
  if (lo < 0 || hi >= bytes || hi > 32767) return false;
  for (int64_t i = lo; i <= hi; ++i)
    if (t[i] != std::clamp<int64_t>(i - base, 0, top)) return false;
  return true;
}

// Red and blue take the Y high half plus the carry plus their chroma high
// half moved up by kWindowShift, green the Y high half plus both low halves
// moved up by kGreenShift: index 64 of red and blue (288 of green) then
// lands on kWindowFloor and the window's top on 32767, where a saturating
// add stops. Holds when every moved term is a 16-bit signed value (no sum
// can then leave the lanes below the window) and the terms are the words'.
constexpr int32_t kWindowFloor = 28672, kWindowShift = 20480, kGreenShift = 10240;

void windows_check(BlitFast420* f, const int64_t ul[2], const int64_t vl[2]) {
  f->windows = 0;
  if (f->shift[0] != 23 || f->shift[1] != 22 || f->shift[2] != 23 || f->place[0] != 11 ||
      f->place[1] != 5 || f->place[2] != 0 || f->base[0] != 64 || f->base[1] != 288 ||
      f->base[2] != 64)
    return;
  if (ul[0] + vl[0] + kGreenShift < -32768 || ul[1] + vl[1] + kGreenShift > 32767) return;
  for (int32_t t = 0; t < 4; ++t) {
    const uint32_t base = 16 * f->chromaTerms[t][0], step = 16 * f->chromaTerms[t][1];
    const bool low = (t & 1) == 0;
    f->windowMul[t] = low ? 0u - step : step;
    f->windowAdd[t] = low ? 0x7FFFFFFFu - base : base + (uint32_t{kWindowShift} << 16);
  }
  for (int32_t i = 0; i < 256; ++i) {
    const uint32_t words[2] = {f->ut[i], f->vt[i]};
    for (int32_t c = 0; c < 2; ++c) {
      const int32_t high = static_cast<int32_t>(words[c]) >> 16;
      auto term = [&](int32_t t) {
        return static_cast<uint16_t>(
            (f->windowAdd[t] + static_cast<uint32_t>(i) * f->windowMul[t]) >> 16);
      };
      if (high + kWindowShift > 32767 ||
          term(2 * c) != static_cast<uint16_t>(0x7FFF - (words[c] & 0xFFFF)) ||
          term(2 * c + 1) != static_cast<uint16_t>(high + kWindowShift))
        return;
    }
  }
  f->windows = 1;
  f->windowsLow = f->yt[255] >> 16 < 32767;
  for (int32_t i = 0; i < 256; ++i)
    if ((static_cast<int32_t>(f->ut[i]) >> 16) + kWindowShift < 0) f->windowsLow = 0;
}

// A word half as a product: half t of sample s is bits 12-27 of
// base + s * step, which (s << k) + c times q = 16 |step| >> k follows
// exactly, its floors falling alike for a c found from where the halves'
// fractions lie (then checked for every sample). The low (green) halves
// fall as the sample grows: theirs run on 255 - s, so every product is
// unsigned.
bool products_for(const BlitFast420& f, int32_t t, int32_t k, uint16_t* c, uint16_t* q,
                  uint16_t* add) {
  const int64_t step = static_cast<int32_t>(f.chromaTerms[t][1]), base = f.chromaTerms[t][0];
  const bool falls = (t & 1) == 0;
  if (falls ? step > 0 : step < 0) return false;
  const int64_t slope = falls ? -step : step;
  if ((16 * slope) % (int64_t{1} << k) || (16 * slope) >> k > 0xFFFF || (255 << k) > 0xFFFF)
    return false;
  const int64_t qk = (16 * slope) >> k;
  // (in 1/65536ths of a half: where each sample's value lies, and the
  // c whose product moves none of them past a whole)
  const int64_t from = falls ? base - 255 * slope : base;
  auto mod = [](int64_t v) { return ((v % 65536) + 65536) % 65536; };
  int64_t lo = 65535, hi = 0;
  for (int64_t i = 0; i < 256; ++i) {
    const int64_t at = mod(16 * (from + i * slope));
    lo = std::min(lo, at), hi = std::max(hi, at);
  }
  int64_t found = -1;
  for (int64_t x = 0; x + (255 << k) <= 0xFFFF && found < 0; ++x) {
    const int64_t r = mod(x * qk - 16 * from);
    if (r <= 65535 - hi || r >= 65536 - lo) found = x;
  }
  if (found < 0) return false;
  *c = static_cast<uint16_t>(falls ? found + (255 << k) : found);
  *q = static_cast<uint16_t>(qk);
  auto product = [&](int32_t s) {
    const uint32_t x =
        falls ? *c - (static_cast<uint32_t>(s) << k) : *c + (static_cast<uint32_t>(s) << k);
    return static_cast<uint16_t>((x * *q) >> 16);
  };
  auto half = [&](int32_t s) {
    const uint32_t w = t < 2 ? f.ut[s] : f.vt[s];
    return static_cast<uint16_t>(t & 1 ? w >> 16 : w & 0xFFFF);
  };
  *add = static_cast<uint16_t>(half(0) - product(0));
  for (int32_t s = 0; s < 256; ++s)
    if (static_cast<uint16_t>(product(s) + *add) != half(s)) return false;
  return true;
}

void products_check(BlitFast420* f) {
  f->products = 0;
  for (int32_t plane = 0; plane < 2; ++plane) {
    bool ok = false;
    for (int32_t k = 0; k <= 8 && !ok; ++k) {
      ok = true;
      for (int32_t t = 2 * plane; t < 2 * plane + 2 && ok; ++t)
        ok = products_for(*f, t, k, &f->productC[t], &f->productQ[t], &f->productAdd[t]);
      if (ok) f->productShift[plane] = k;
    }
    if (!ok) return;
  }
  f->products = 1;
}

// value as factor * product with factor a byte multiplier below 128 (so
// that factor * 255 stays inside a signed 16-bit byte product) and product
// 16 bits; false where there is none.
bool byte_factor(uint64_t value, int32_t* factor, uint16_t* product) {
  for (uint32_t a = 1; a < 128; ++a)
    if (value % a == 0 && value / a <= 0xFFFF) {
      *factor = static_cast<int32_t>(a), *product = static_cast<uint16_t>(value / a);
      return true;
    }
  return false;
}

// The carry-free form's terms, found and checked (f.carryless stays 0
// where some sample has none): every channel byte it gives is the table's.
constexpr int32_t kFreeShift = 15, kFreeByte = 20 - kFreeShift;
// ul, vl: the ranges of the U and V words' low halves, signed.
void carryless_check(BlitFast420* f, const int64_t ul[2], const int64_t vl[2]) {
  f->carryless = 0;
  if (!f->windows || !f->products || !f->wide) return;
  const int64_t a = f->yt[1];
  if (!byte_factor(static_cast<uint64_t>(a) << (16 - kFreeShift), &f->clFactor, &f->clProduct))
    return;
  int32_t fy[256];
  for (int32_t y = 0; y < 256; ++y) {
    fy[y] = static_cast<int32_t>((static_cast<uint32_t>(y * f->clFactor) * f->clProduct) >> 16);
    if (fy[y] != static_cast<int32_t>((y * a) >> kFreeShift)) return;
  }
  // (a sample's product half as the lanes form it)
  auto product = [&](int32_t t, int32_t s) {
    const uint32_t x = (t & 1)
                           ? f->productC[t] + (static_cast<uint32_t>(s) << f->productShift[t / 2])
                           : f->productC[t] - (static_cast<uint32_t>(s) << f->productShift[t / 2]);
    return static_cast<uint16_t>((x * f->productQ[t]) >> 16);
  };
  // red's and blue's bytes are (fy + term) >> kFreeByte, index 64 at 0
  constexpr int32_t kOffset = 512 << kFreeByte;
  for (int32_t c = 0; c < 2; ++c) {
    const uint32_t* words = c == 0 ? f->vt : f->ut;
    const int32_t t = c == 0 ? 3 : 1;
    const auto add = static_cast<int16_t>(f->productAdd[t] - kOffset / 2);
    uint16_t* fix = f->clFix[c];
    std::fill(fix, fix + 32, 0);
    for (int32_t s = 0; s < 256; ++s) {
      const int32_t base = static_cast<int16_t>(
          static_cast<uint16_t>(2 * static_cast<uint16_t>(product(t, s) + add)));
      // the terms every Y allows: byte >> 3 is the channel
      int64_t lo = INT32_MIN, hi = INT32_MAX;
      for (int32_t y = 0; y < 256; ++y) {
        const int64_t want = std::clamp<int64_t>(((y * a + words[s]) >> 23) - 64, 0, 31);
        if (want > 0) lo = std::max<int64_t>(lo, (8 * want << kFreeByte) - fy[y]);
        if (want < 31) hi = std::min<int64_t>(hi, ((8 * want + 8) << kFreeByte) - fy[y] - 1);
      }
      const int64_t term = std::max<int64_t>(lo, base);
      if (term > hi || term - base > 3) return;
      for (int32_t y = 0; y < 256; ++y)
        if (fy[y] + term < INT16_MIN || fy[y] + term > INT16_MAX) return;
      fix[s & 31] = static_cast<uint16_t>(fix[s & 31] | (term - base) << (2 * (s >> 5)));
    }
    f->clAdd[c] = add;
  }
  // green: (fy + 2 * (low halves)) >> kFreeByte is its byte, index 288 at
  // 0 (exact: the low halves are whole), its sums inside 16 bits
  f->clAdd[2] =
      static_cast<int16_t>(2 * (f->productAdd[0] + f->productAdd[2]) - (1152 << kFreeByte));
  const int64_t g0 = 2 * (ul[0] + vl[0]) - (1152 << kFreeByte),
                g1 = 2 * (ul[1] + vl[1]) - (1152 << kFreeByte);
  if (fy[0] + g0 < INT16_MIN || fy[255] + g1 > INT16_MAX) return;
  f->carryless = 1;
}

// Fills f from the colour block t; reads of r: the table words' places,
// the block's size and chroma terms, the produced bits and the places of
// the channels (fast420_key holds the same).
void fast420_build(BlitFast420* f, const BlitBuildRecord& r, const uint8_t* t) {
  const BlitDescription& d = r.d;
  for (int32_t i = 0; i < 256; ++i) {
    f->yt[i] = ce::get_le32(t + 4 * (d.yTableWord + i));
    f->ut[i] = ce::get_le32(t + 4 * (d.uTableWord + i));
    f->vt[i] = ce::get_le32(t + 4 * (d.vTableWord + i));
  }
  f->clamp = t;
  for (int32_t c = 0; c < 3; ++c) {
    f->shift[c] = 28 - r.producedBits[c];
    f->place[c] = d.dstShift[2 - c];
  }
  // The vector route holds when every index the tables can form lies where
  // the clamp bytes follow their formula; it checks that once, here.
  bool ok = true;
  for (int32_t i = 0; i < 256 && ok; ++i) ok = f->yt[i] == static_cast<uint32_t>(i) * f->yt[1];
  for (int32_t c = 0; c < 3 && ok; ++c) ok = f->shift[c] >= 16 && f->shift[c] <= 27;
  int64_t yMin = INT64_MAX, yMax = INT64_MIN, hMin = INT64_MAX, hMax = INT64_MIN;
  int64_t u[2] = {INT64_MAX, INT64_MIN}, v[2] = {INT64_MAX, INT64_MIN};
  int64_t ul[2] = {INT64_MAX, INT64_MIN}, vl[2] = {INT64_MAX, INT64_MIN};
  auto widen = [](int64_t* range, int64_t x) {
    range[0] = std::min(range[0], x), range[1] = std::max(range[1], x);
  };
  for (int32_t i = 0; i < 256; ++i) {
    yMin = std::min<int64_t>(yMin, f->yt[i]), yMax = std::max<int64_t>(yMax, f->yt[i]);
    hMin = std::min<int64_t>(hMin, f->yt[i] >> 16), hMax = std::max<int64_t>(hMax, f->yt[i] >> 16);
    widen(u, static_cast<int32_t>(f->ut[i]));
    widen(v, static_cast<int32_t>(f->vt[i]));
    widen(ul, static_cast<int16_t>(f->ut[i] & 0xFFFF));
    widen(vl, static_cast<int16_t>(f->vt[i] & 0xFFFF));
  }
  // Red and blue: Y word plus a chroma word, as integers inside 32 bits;
  // green: the high half of Y plus both low halves, inside 16 bits.
  const int64_t lo[3] = {yMin + v[0], hMin + ul[0] + vl[0], yMin + u[0]};
  const int64_t hi[3] = {yMax + v[1], hMax + ul[1] + vl[1], yMax + u[1]};
  for (int32_t c = 0; c < 3 && ok; ++c) {
    const int32_t bits = r.producedBits[c];
    const int32_t base = bits == 5 ? 64 : 288, sh = c == 1 ? f->shift[c] - 16 : f->shift[c];
    const int64_t limit = c == 1 ? int64_t{1} << 16 : int64_t{1} << 32;
    ok = lo[c] >= 0 && hi[c] < limit &&
         clamp_is_formula(t, d.yuvToRgbBytes, lo[c] >> sh, hi[c] >> sh, base, (1 << bits) - 1);
    f->base[c] = static_cast<uint16_t>(base);
    f->top[c] = static_cast<uint16_t>((1 << bits) - 1);
  }
  std::memcpy(f->chromaTerms, d.chromaTerms, sizeof f->chromaTerms);
  auto term = [&](int32_t t, int32_t i) {
    return static_cast<uint16_t>(
        (f->chromaTerms[t][0] + static_cast<uint32_t>(i) * f->chromaTerms[t][1]) >> 12);
  };
  for (int32_t t = 0; t < 4; ++t) {
    const uint32_t step = f->chromaTerms[t][1], base = f->chromaTerms[t][0];
    for (int32_t k = 0; k < 16; ++k) {
      f->splitLanes[t][0][k] = static_cast<uint16_t>(step & 0xFFF);
      f->splitLanes[t][1][k] = static_cast<uint16_t>(step >> 12);
      f->splitLanes[t][2][k] = static_cast<uint16_t>((base & 0xFFF) << 4);
      f->splitLanes[t][3][k] = static_cast<uint16_t>((base >> 12) + 1);
    }
  }
  // The split form's arithmetic, checked against the words it stands for.
  auto split = [&](int32_t t, uint32_t i) {
    const uint16_t* l[4] = {f->splitLanes[t][0], f->splitLanes[t][1], f->splitLanes[t][2],
                            f->splitLanes[t][3]};
    const uint32_t i16 = i << 4, low = (i16 * l[0][0]) & 0xFFFF, high = (i16 * l[0][0]) >> 16;
    const uint32_t carry = low + l[2][0] > 0xFFFF ? 1 : 0;
    return static_cast<uint16_t>(l[3][0] - 1 + i * l[1][0] + high + carry);
  };
  f->chromaFormula = 1;
  for (int32_t i = 0; i < 256; ++i) {
    const uint32_t u = static_cast<uint32_t>(i);
    if (split(0, u) != (f->ut[i] & 0xFFFF) || split(1, u) != f->ut[i] >> 16 ||
        split(2, u) != (f->vt[i] & 0xFFFF) || split(3, u) != f->vt[i] >> 16)
      f->chromaFormula = 0;
  }
  const int32_t lowStep = static_cast<int32_t>(f->chromaTerms[0][1]);
  f->lowU = f->chromaTerms[0][0] == 0 && lowStep >= -32768 && lowStep <= 32767;
  f->lowUStep = static_cast<int16_t>(f->lowU ? lowStep : 0);
  for (int32_t i = 0; i < 256 && f->lowU; ++i)
    f->lowU = static_cast<uint16_t>((16 * i * lowStep) >> 16) == (f->ut[i] & 0xFFFF);
  for (int32_t i = 0; i < 256; ++i)
    if (term(0, i) != (f->ut[i] & 0xFFFF) || term(1, i) != f->ut[i] >> 16 ||
        term(2, i) != (f->vt[i] & 0xFFFF) || term(3, i) != f->vt[i] >> 16)
      f->chromaFormula = 0;
  f->vector = ok ? 1 : 0;
#if defined(__GNUC__) && defined(__x86_64__)
  if (ok && __builtin_cpu_supports("avx2")) f->vector = 2;
#endif
  if (f->vector == 2) windows_check(f, ul, vl);
#if defined(__GNUC__) && defined(__x86_64__)
  f->wide = f->windows && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  for (int32_t i = 0; i < 256 && f->wide; ++i)
    if (f->yt[i] >> 16 == 0x7FFF) f->wide = 0;
#endif
  if (f->windows) products_check(f);
#if defined(__GNUC__) && defined(__x86_64__)
  if (__builtin_cpu_supports("avx512vbmi")) carryless_check(f, ul, vl);
#endif
  byte_factor(f->yt[1], &f->yFactor, &f->yProduct);
  f->yLow = static_cast<uint16_t>(f->yt[1] & 0xFFFF);
  f->yHigh = static_cast<uint16_t>(f->yt[1] >> 16);
  for (int32_t i = 0; i < 256; ++i) {
    const uint16_t u0 = static_cast<uint16_t>(f->ut[i]),
                   u1 = static_cast<uint16_t>((f->ut[i] >> 16) + 1);
    const uint16_t v0 = static_cast<uint16_t>(f->vt[i]),
                   v1 = static_cast<uint16_t>((f->vt[i] >> 16) + 1);
    f->cu[i][0] = f->cu[i][1] = u0, f->cu[i][2] = f->cu[i][3] = u1;
    f->cv[i][0] = f->cv[i][1] = v0, f->cv[i][2] = f->cv[i][3] = v1;
  }
}

// Everything fast420_build reads: the checks cost about 0.8 ms, most of a
// context's set-up, and players build a context per frame from the same
// colour block.
std::vector<uint8_t> fast420_key(const BlitBuildRecord& r, const uint8_t* t) {
  const BlitDescription& d = r.d;
  std::vector<uint8_t> key;
  auto put = [&](const void* p, size_t n) {
    key.insert(key.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  };
  const int32_t fields[] = {
      d.yTableWord,      d.uTableWord,      d.vTableWord,  d.yuvToRgbBytes, r.producedBits[0],
      r.producedBits[1], r.producedBits[2], d.dstShift[0], d.dstShift[1],   d.dstShift[2]};
  key.reserve(sizeof fields + sizeof d.chromaTerms + static_cast<size_t>(d.yuvToRgbBytes));
  put(fields, sizeof fields);
  put(d.chromaTerms, sizeof d.chromaTerms);
  put(t, static_cast<size_t>(d.yuvToRgbBytes));
  return key;
}

// The last few blocks' results, the most recent first.
struct Fast420Seen {
  std::vector<uint8_t> key;
  BlitFast420 f;
};
constexpr size_t kFast420Kept = 4;
std::mutex g_fast420Lock;
std::vector<std::unique_ptr<Fast420Seen>> g_fast420Seen;

// anyKind: only the colour arithmetic is wanted (the scaled route's).
BlitFast420* fast420_create(const BlitBuildRecord& r, const uint8_t* t, bool anyKind) {
  const BlitDescription& d = r.d;
  if (r.direction != kBlitYuvToRgb || d.dstLayout.bitsPerPixel != 16 || r.srcSwap ||
      (!anyKind && d.src.kind != 1025 && d.src.kind != 769) || !r.needsRepack || !t ||
      d.yuvToRgbBytes < 4 * (d.vTableWord + 256))
    return nullptr;
  auto* f = static_cast<BlitFast420*>(std::calloc(1, sizeof(BlitFast420)));
  if (!f) return nullptr;
  std::vector<uint8_t> key = fast420_key(r, t);
  {
    std::lock_guard<std::mutex> hold(g_fast420Lock);
    for (size_t i = 0; i < g_fast420Seen.size(); ++i) {
      if (g_fast420Seen[i]->key != key) continue;
      std::rotate(g_fast420Seen.begin(), g_fast420Seen.begin() + static_cast<ptrdiff_t>(i),
                  g_fast420Seen.begin() + static_cast<ptrdiff_t>(i) + 1);
      *f = g_fast420Seen[0]->f;
      f->clamp = t;
      return f;
    }
  }
  fast420_build(f, r, t);
  auto seen = std::make_unique<Fast420Seen>();
  seen->key = std::move(key);
  seen->f = *f;
  seen->f.clamp = nullptr;  // the block of the context that built it
  std::lock_guard<std::mutex> hold(g_fast420Lock);
  g_fast420Seen.insert(g_fast420Seen.begin(), std::move(seen));
  if (g_fast420Seen.size() > kFast420Kept) g_fast420Seen.pop_back();
  return f;
}

}  // namespace

// What the 4:2:0 to 24- and 32-bit route reads per pixel, out of the colour
// block: the words and clamp bytes the general loop reads, and for the
// vector form the same sums in 32-bit lanes.
struct BlitWide420 {
  uint32_t yt[256], ut[256], vt[256];
  const uint8_t* clamp;
  int32_t bytes;                        // 3 or 4
  int32_t shift[3], drop[3], place[3];  // red, green, blue
  // 2: AVX2 lanes, where the Y words are multiples of yStep, every index
  // the words can form lies where the clamp bytes are index - 512 held to
  // 0..255 (checked here) and each channel fills a byte of its own.
  int32_t vector;
  uint32_t yStep;
  uint8_t order[32];  // red, green, blue bytes of four pixels into place
};

namespace {

BlitWide420* wide420_create(const BlitBuildRecord& r, const uint8_t* t) {
  const BlitDescription& d = r.d;
  const int32_t bits = d.dstLayout.bitsPerPixel;
  if (r.direction != kBlitYuvToRgb || (bits != 24 && bits != 32) || r.srcSwap || !r.needsRepack ||
      !t || d.yuvToRgbBytes < 4 * (d.vTableWord + 256) || d.dstBits[0] == 0 || d.dstBits[1] == 0 ||
      d.dstBits[2] == 0)
    return nullptr;
  auto* f = static_cast<BlitWide420*>(std::calloc(1, sizeof(BlitWide420)));
  if (!f) return nullptr;
  for (int32_t i = 0; i < 256; ++i) {
    f->yt[i] = ce::get_le32(t + 4 * (d.yTableWord + i));
    f->ut[i] = ce::get_le32(t + 4 * (d.uTableWord + i));
    f->vt[i] = ce::get_le32(t + 4 * (d.vTableWord + i));
  }
  f->clamp = t;
  f->bytes = bits / 8;
  bool whole = true;  // every channel a byte of its own
  uint32_t taken = 0;
  for (int32_t c = 0; c < 3; ++c) {
    const int32_t m = 2 - c;
    f->shift[c] = 28 - r.producedBits[c];
    f->drop[c] = d.dstBits[m] != r.producedBits[c] ? r.producedBits[c] - d.dstBits[m] : 0;
    f->place[c] = d.dstShift[m];
    const int32_t at = f->place[c] / 8;
    whole = whole && r.producedBits[c] == 8 && f->drop[c] == 0 && f->place[c] % 8 == 0 &&
            at < f->bytes && !(taken & (1u << at));
    taken |= 1u << (at & 31);
  }
  f->yStep = f->yt[1];
  bool ok = whole;
  for (int32_t i = 0; i < 256 && ok; ++i) ok = f->yt[i] == static_cast<uint32_t>(i) * f->yStep;
  // The indices the words can form (as fast420_create bounds them).
  int64_t yMin = INT64_MAX, yMax = INT64_MIN, hMin = INT64_MAX, hMax = INT64_MIN;
  int64_t u[2] = {INT64_MAX, INT64_MIN}, v[2] = {INT64_MAX, INT64_MIN};
  int64_t ul[2] = {INT64_MAX, INT64_MIN}, vl[2] = {INT64_MAX, INT64_MIN};
  auto widen = [](int64_t* range, int64_t x) {
    range[0] = std::min(range[0], x), range[1] = std::max(range[1], x);
  };
  for (int32_t i = 0; i < 256; ++i) {
    yMin = std::min<int64_t>(yMin, f->yt[i]), yMax = std::max<int64_t>(yMax, f->yt[i]);
    hMin = std::min<int64_t>(hMin, f->yt[i] >> 16), hMax = std::max<int64_t>(hMax, f->yt[i] >> 16);
    widen(u, static_cast<int32_t>(f->ut[i]));
    widen(v, static_cast<int32_t>(f->vt[i]));
    widen(ul, static_cast<int16_t>(f->ut[i] & 0xFFFF));
    widen(vl, static_cast<int16_t>(f->vt[i] & 0xFFFF));
  }
  const int64_t lo[3] = {yMin + v[0], hMin + ul[0] + vl[0], yMin + u[0]};
  const int64_t hi[3] = {yMax + v[1], hMax + ul[1] + vl[1], yMax + u[1]};
  for (int32_t c = 0; c < 3 && ok; ++c) {
    const int32_t sh = c == 1 ? f->shift[c] - 16 : f->shift[c];
    const int64_t limit = c == 1 ? int64_t{1} << 16 : int64_t{1} << 32;
    ok = f->shift[c] >= 16 && lo[c] >= 0 && hi[c] < limit &&
         clamp_is_formula(t, d.yuvToRgbBytes, lo[c] >> sh, hi[c] >> sh, 512, 255);
  }
  // Per 128-bit lane the packed bytes are red, green and blue of four
  // pixels in turn; other bytes of a pixel are zero, as the loop leaves them.
  for (int32_t k = 0; k < 16; ++k) f->order[k] = 0x80;
  for (int32_t j = 0; j < 4; ++j)
    for (int32_t c = 0; c < 3 && whole; ++c)
      f->order[j * f->bytes + f->place[c] / 8] = static_cast<uint8_t>(4 * c + j);
  std::memcpy(f->order + 16, f->order, 16);
#if defined(__GNUC__) && defined(__x86_64__)
  if (ok && __builtin_cpu_supports("avx2")) f->vector = 2;
#endif
  return f;
}

// Two destination rows of a row pair and what they read.
struct RowPair {
  const uint8_t *y0, *y1, *u, *v;
  uint8_t *d0, *d1;
  // The same rows from an even column on.
  RowPair from(int32_t c) const {
    return {y0 + c, y1 + c, u + c / 2, v + c / 2, d0 + 2 * c, d1 + 2 * c};
  }
};

// Columns [from, width) of a row pair, a 2x2 block at a time: the reference
// of the vector form.
void fast420_scalar(const BlitFast420& f, const RowPair& p, int32_t from, int32_t width) {
  const uint8_t* t = f.clamp;
  auto pixel = [&](uint32_t ty, uint32_t tu, uint32_t tv, uint32_t tg) {
    return static_cast<uint16_t>(t[(ty + tv) >> f.shift[0]] << f.place[0] |
                                 t[(ty + tg) >> f.shift[1]] << f.place[1] |
                                 t[(ty + tu) >> f.shift[2]] << f.place[2]);
  };
  for (int32_t c = from; c < width; c += 2) {
    const uint32_t tu = f.ut[p.u[c / 2]], tv = f.vt[p.v[c / 2]], tg = (tu + tv) << 16;
    ce::put_le16(p.d0 + 2 * c, pixel(f.yt[p.y0[c]], tu, tv, tg));
    ce::put_le16(p.d0 + 2 * c + 2, pixel(f.yt[p.y0[c + 1]], tu, tv, tg));
    ce::put_le16(p.d1 + 2 * c, pixel(f.yt[p.y1[c]], tu, tv, tg));
    ce::put_le16(p.d1 + 2 * c + 2, pixel(f.yt[p.y1[c + 1]], tu, tv, tg));
  }
}

#ifdef __SSE2__
// Eight columns of a row pair at a time, in 16-bit lanes: Y words from two
// multiplications, red and blue high halves with the low halves' carry,
// green from the high half alone; clamps as formulas (checked at creation).
// Returns the columns done.
int32_t fast420_vector(const BlitFast420& f, const RowPair& p, int32_t width) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i kLow = _mm_set1_epi16(static_cast<int16_t>(f.yLow)),
                kHigh = _mm_set1_epi16(static_cast<int16_t>(f.yHigh));
  const __m128i shR = _mm_cvtsi32_si128(f.shift[0] - 16), shG = _mm_cvtsi32_si128(f.shift[1] - 16),
                shB = _mm_cvtsi32_si128(f.shift[2] - 16);
  const __m128i pR = _mm_cvtsi32_si128(f.place[0]), pG = _mm_cvtsi32_si128(f.place[1]),
                pB = _mm_cvtsi32_si128(f.place[2]);
  const __m128i bR = _mm_set1_epi16(static_cast<int16_t>(f.base[0])),
                bG = _mm_set1_epi16(static_cast<int16_t>(f.base[1])),
                bB = _mm_set1_epi16(static_cast<int16_t>(f.base[2]));
  const __m128i mR = _mm_set1_epi16(static_cast<int16_t>(f.top[0])),
                mG = _mm_set1_epi16(static_cast<int16_t>(f.top[1])),
                mB = _mm_set1_epi16(static_cast<int16_t>(f.top[2]));
  auto halves = [](const uint16_t(*table)[4], const uint8_t* s, __m128i* low, __m128i* high) {
    const __m128i a =
        _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(table[s[0]])),
                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(table[s[1]])));
    const __m128i b =
        _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(table[s[2]])),
                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(table[s[3]])));
    *low = _mm_unpacklo_epi64(a, b);
    *high = _mm_unpackhi_epi64(a, b);
  };
  // High half of a Y word plus a chroma word: the low halves' carry is 1
  // where the saturated sum differs from the wrapped one.
  auto carried = [](__m128i yl, __m128i yh, __m128i cl, __m128i ch1) {
    const __m128i same = _mm_cmpeq_epi16(_mm_add_epi16(yl, cl), _mm_adds_epu16(yl, cl));
    return _mm_add_epi16(_mm_add_epi16(yh, ch1), same);
  };
  int32_t c = 0;
  for (; c + 8 <= width; c += 8) {
    __m128i ul, uh, vl, vh;
    halves(f.cu, p.u + c / 2, &ul, &uh);
    halves(f.cv, p.v + c / 2, &vl, &vh);
    const __m128i gl = _mm_add_epi16(ul, vl);
    const uint8_t* ys[2] = {p.y0 + c, p.y1 + c};
    uint8_t* ds[2] = {p.d0 + 2 * c, p.d1 + 2 * c};
    for (int32_t k = 0; k < 2; ++k) {
      const __m128i y =
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ys[k])), zero);
      const __m128i yl = _mm_mullo_epi16(y, kLow);
      const __m128i yh = _mm_add_epi16(_mm_mullo_epi16(y, kHigh), _mm_mulhi_epu16(y, kLow));
      const __m128i r =
          _mm_min_epi16(_mm_subs_epu16(_mm_srl_epi16(carried(yl, yh, vl, vh), shR), bR), mR);
      const __m128i g =
          _mm_min_epi16(_mm_subs_epu16(_mm_srl_epi16(_mm_add_epi16(yh, gl), shG), bG), mG);
      const __m128i b =
          _mm_min_epi16(_mm_subs_epu16(_mm_srl_epi16(carried(yl, yh, ul, uh), shB), bB), mB);
      const __m128i px = _mm_or_si128(_mm_or_si128(_mm_sll_epi16(r, pR), _mm_sll_epi16(g, pG)),
                                      _mm_sll_epi16(b, pB));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(ds[k]), px);
    }
  }
  return c;
}
#else
int32_t fast420_vector(const BlitFast420&, const RowPair&, int32_t) { return 0; }
#endif

#if defined(__GNUC__) && defined(__x86_64__)
#define TREK_BLIT_AVX2 1
#define TREK_AVX2 __attribute__((target("avx2")))
#define TREK_INLINE inline __attribute__((always_inline))
// The same lanes twice as wide, sixteen columns at a time, where the
// processor has them (chosen when the tables are built).
TREK_AVX2 TREK_INLINE __m128i quarter(const uint16_t (*table)[4], const uint8_t* s) {
  return _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(table[s[0]])),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(table[s[1]])));
}
TREK_AVX2 TREK_INLINE void halves(const uint16_t (*table)[4], const uint8_t* s, __m256i* low,
                                  __m256i* high) {
  const __m128i a = quarter(table, s), b = quarter(table, s + 2), c = quarter(table, s + 4),
                d = quarter(table, s + 6);
  *low = _mm256_set_m128i(_mm_unpacklo_epi64(c, d), _mm_unpacklo_epi64(a, b));
  *high = _mm256_set_m128i(_mm_unpackhi_epi64(c, d), _mm_unpackhi_epi64(a, b));
}

// The chroma words' halves computed rather than looked up: bits 12-27 of
// base + s * step
// are base_hi + s * step_hi + floor((base_lo + s * step_lo) / 4096), the
// floor as the high half of 16s * step_lo plus the carry of its low half
// and 16 base_lo (samples up to 255). s16 is the samples times 16.
TREK_AVX2 TREK_INLINE __m256i chroma_split(__m256i sample, __m256i s16,
                                           const uint16_t (*lanes)[16]) {
  const __m256i* at = reinterpret_cast<const __m256i*>(lanes);
  const __m256i stepLow = _mm256_loadu_si256(at), stepHigh = _mm256_loadu_si256(at + 1),
                baseLow = _mm256_loadu_si256(at + 2), baseHigh = _mm256_loadu_si256(at + 3);
  const __m256i pl = _mm256_mullo_epi16(s16, stepLow);
  // -1 without a carry out of the low halves (base_hi holds the 1 back)
  const __m256i same =
      _mm256_cmpeq_epi16(_mm256_add_epi16(pl, baseLow), _mm256_adds_epu16(pl, baseLow));
  const __m256i high = _mm256_add_epi16(_mm256_mullo_epi16(sample, stepHigh), baseHigh);
  return _mm256_add_epi16(_mm256_add_epi16(high, _mm256_mulhi_epu16(s16, stepLow)), same);
}

// The four word halves of sixteen U and V samples from the split lanes,
// the U low halves as one product where lowU holds.
TREK_AVX2 TREK_INLINE void chroma_halves(const BlitFast420& f, __m256i su, __m256i sv, __m256i* ul,
                                         __m256i* uh, __m256i* vl, __m256i* vh) {
  const __m256i u16 = _mm256_slli_epi16(su, 4), v16 = _mm256_slli_epi16(sv, 4);
  *ul = f.lowU ? _mm256_mulhi_epi16(u16, _mm256_set1_epi16(f.lowUStep))
               : chroma_split(su, u16, f.splitLanes[0]);
  *uh = chroma_split(su, u16, f.splitLanes[1]);
  *vl = chroma_split(sv, v16, f.splitLanes[2]);
  *vh = chroma_split(sv, v16, f.splitLanes[3]);
}

// Sixteen chroma samples, 64-bit blocks in the order 0, 2, 1, 3.
TREK_AVX2 TREK_INLINE __m256i samples16(const uint8_t* row) {
  return _mm256_permute4x64_epi64(
      _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row))), 0xD8);
}

struct Avx2Lanes {
  __m256i kLow, kHigh, base[3], top[3];
  __m128i shift[3], place[3];
};

// The conversion's constants, each in every lane.
TREK_AVX2 TREK_INLINE Avx2Lanes lanes_of(const BlitFast420& f) {
  Avx2Lanes k;
  k.kLow = _mm256_set1_epi16(static_cast<int16_t>(f.yLow));
  k.kHigh = _mm256_set1_epi16(static_cast<int16_t>(f.yHigh));
  for (int32_t i = 0; i < 3; ++i) {
    k.base[i] = _mm256_set1_epi16(static_cast<int16_t>(f.base[i]));
    k.top[i] = _mm256_set1_epi16(static_cast<int16_t>(f.top[i]));
    k.shift[i] = _mm_cvtsi32_si128(f.shift[i] - 16);
    k.place[i] = _mm_cvtsi32_si128(f.place[i]);
  }
  return k;
}

// Sixteen pixels of one row from their Y bytes and chroma halves; RGB565
// (Fixed) takes its shifts as immediates, which frees registers.
template <bool Fixed>
TREK_AVX2 TREK_INLINE __m256i shifted_right(__m256i v, __m128i count, int imm) {
  return Fixed ? _mm256_srli_epi16(v, imm) : _mm256_srl_epi16(v, count);
}
template <bool Fixed>
TREK_AVX2 TREK_INLINE __m256i shifted_left(__m256i v, __m128i count, int imm) {
  return Fixed ? _mm256_slli_epi16(v, imm) : _mm256_sll_epi16(v, count);
}

// A chroma low half as the threshold its Y low halves must pass to carry:
// yl + cl >= 0x10000 exactly when (yl ^ 0x8000) > 0x7FFF - cl, signed.
TREK_AVX2 TREK_INLINE __m256i threshold(__m256i cl) {
  return _mm256_sub_epi16(_mm256_set1_epi16(0x7FFF), cl);
}

// Sixteen pixels of one row from their Y samples and chroma terms: ut and
// vt the thresholds of the low halves, uh and vh the high halves, gl the
// sum of both low halves. RGB565 (Fixed) shares the red and blue clamps.
template <bool Fixed>
TREK_AVX2 TREK_INLINE void pixels16(const Avx2Lanes& k, __m256i y, __m256i ut, __m256i uh,
                                    __m256i vt, __m256i vh, __m256i gl, uint8_t* out) {
  const __m256i yl = _mm256_xor_si256(_mm256_mullo_epi16(y, k.kLow), _mm256_set1_epi16(-0x8000));
  const __m256i yh =
      _mm256_add_epi16(_mm256_mullo_epi16(y, k.kHigh), _mm256_mulhi_epu16(y, k.kLow));
  // yh + ch + carry: the comparison's mask is -1 where the low halves carry.
  const __m256i sr = _mm256_sub_epi16(_mm256_add_epi16(yh, vh), _mm256_cmpgt_epi16(yl, vt));
  const __m256i sb = _mm256_sub_epi16(_mm256_add_epi16(yh, uh), _mm256_cmpgt_epi16(yl, ut));
  const __m256i baseB = Fixed ? k.base[0] : k.base[2], topB = Fixed ? k.top[0] : k.top[2];
  const __m256i r = _mm256_min_epi16(
      _mm256_subs_epu16(shifted_right<Fixed>(sr, k.shift[0], 7), k.base[0]), k.top[0]);
  const __m256i g = _mm256_min_epi16(
      _mm256_subs_epu16(shifted_right<Fixed>(_mm256_add_epi16(yh, gl), k.shift[1], 6), k.base[1]),
      k.top[1]);
  const __m256i b =
      _mm256_min_epi16(_mm256_subs_epu16(shifted_right<Fixed>(sb, k.shift[2], 7), baseB), topB);
  const __m256i rg = _mm256_or_si256(shifted_left<Fixed>(r, k.place[0], 11),
                                     shifted_left<Fixed>(g, k.place[1], 5));
  const __m256i px = _mm256_or_si256(rg, Fixed ? b : _mm256_sll_epi16(b, k.place[2]));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), px);
}

template <bool Fixed>
TREK_AVX2 TREK_INLINE void row16(const Avx2Lanes& k, const uint8_t* ys, __m256i ul, __m256i uh,
                                 __m256i vl, __m256i vh, __m256i gl, uint8_t* out) {
  pixels16<Fixed>(k, _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ys))),
                  ul, uh, vl, vh, gl, out);
}

template <bool Fixed>
TREK_AVX2 int32_t fast420_avx2_rows(const BlitFast420& f, const RowPair& p, int32_t width) {
  const Avx2Lanes k = lanes_of(f);
  // (held in registers: read through the references they would be loaded
  // again after every store)
  const uint8_t* const ys[2] = {p.y0, p.y1};
  uint8_t* const ds[2] = {p.d0, p.d1};
  const uint8_t *const pu = p.u, *const pv = p.v;
  const bool formula = f.chromaFormula != 0;
  int32_t c = 0;
  // Thirty-two columns at a time, sixteen chroma samples computed at once;
  // the 64-bit blocks are ordered so that spreading each sample over its
  // two columns stays inside the 128-bit lanes.
  for (; formula && c + 32 <= width; c += 32) {
    const __m256i u = samples16(pu + c / 2), v = samples16(pv + c / 2);
    __m256i ul, uh, vl, vh;
    chroma_halves(f, u, v, &ul, &uh, &vl, &vh);
    const __m256i ut = threshold(ul), vt = threshold(vl), gs = _mm256_add_epi16(ul, vl);
    const __m256i half[2][5] = {{_mm256_unpacklo_epi16(ut, ut), _mm256_unpacklo_epi16(uh, uh),
                                 _mm256_unpacklo_epi16(vt, vt), _mm256_unpacklo_epi16(vh, vh),
                                 _mm256_unpacklo_epi16(gs, gs)},
                                {_mm256_unpackhi_epi16(ut, ut), _mm256_unpackhi_epi16(uh, uh),
                                 _mm256_unpackhi_epi16(vt, vt), _mm256_unpackhi_epi16(vh, vh),
                                 _mm256_unpackhi_epi16(gs, gs)}};
    for (int32_t h = 0; h < 2; ++h) {
      const __m256i* q = half[h];
      for (int32_t r = 0; r < 2; ++r)
        row16<Fixed>(k, ys[r] + c + 16 * h, q[0], q[1], q[2], q[3], q[4], ds[r] + 2 * (c + 16 * h));
    }
  }
  for (; c + 16 <= width; c += 16) {
    __m256i ul, uh, vl, vh;
    halves(f.cu, p.u + c / 2, &ul, &uh);
    halves(f.cv, p.v + c / 2, &vl, &vh);
    // (the tables' high halves carry the 1 the 128-bit form adds)
    const __m256i one = _mm256_set1_epi16(1), gl = _mm256_add_epi16(ul, vl);
    const __m256i ut = threshold(ul), vt = threshold(vl);
    uh = _mm256_sub_epi16(uh, one), vh = _mm256_sub_epi16(vh, one);
    for (int32_t r = 0; r < 2; ++r) row16<Fixed>(k, ys[r] + c, ut, uh, vt, vh, gl, ds[r] + 2 * c);
  }
  return c;
}

struct WindowLanes {
  __m256i kLow, kHigh, flip, floor, green;
};
TREK_AVX2 TREK_INLINE WindowLanes window_lanes(const BlitFast420& f) {
  return {_mm256_set1_epi16(static_cast<int16_t>(f.yLow)),
          _mm256_set1_epi16(static_cast<int16_t>(f.yHigh)), _mm256_set1_epi16(-0x8000),
          _mm256_set1_epi16(kWindowFloor),
          // (0x7FFF - U low) + (0x7FFF - V low) subtracted from this leaves
          // both low halves plus kGreenShift)
          _mm256_set1_epi16(static_cast<int16_t>(0xFFFE + kGreenShift))};
}

// Sixteen RGB565 pixels from their Y samples and window terms: ut and vt
// the low halves' carry thresholds, uh and vh the moved high halves, gs
// the moved sum of both low halves. Each channel is one saturating add and
// one maximum, then masked into place.
template <bool Low>
TREK_AVX2 TREK_INLINE __m256i window_pixels(const WindowLanes& k, __m256i y, __m256i ut, __m256i uh,
                                            __m256i vt, __m256i vh, __m256i gs) {
  const __m256i yl = _mm256_xor_si256(_mm256_mullo_epi16(y, k.kLow), k.flip);
  const __m256i yh =
      _mm256_add_epi16(_mm256_mullo_epi16(y, k.kHigh), _mm256_mulhi_epu16(y, k.kLow));
  // (the comparison's mask is -1 where the low halves carry)
  const __m256i sr = _mm256_max_epi16(
      _mm256_adds_epi16(_mm256_sub_epi16(yh, _mm256_cmpgt_epi16(yl, vt)), vh), k.floor);
  const __m256i sbs = _mm256_adds_epi16(_mm256_sub_epi16(yh, _mm256_cmpgt_epi16(yl, ut)), uh);
  const __m256i sb = Low ? _mm256_subs_epu16(sbs, k.floor) : _mm256_max_epi16(sbs, k.floor);
  const __m256i sg = _mm256_max_epi16(_mm256_adds_epi16(yh, gs), k.floor);
  const __m256i r5 = _mm256_and_si256(_mm256_slli_epi16(sr, 4), _mm256_set1_epi16(-0x800));
  const __m256i g6 = _mm256_and_si256(_mm256_srli_epi16(sg, 1), _mm256_set1_epi16(0x7E0));
  const __m256i b5 = Low ? _mm256_srli_epi16(sb, 7)
                         : _mm256_and_si256(_mm256_srli_epi16(sb, 7), _mm256_set1_epi16(0x1F));
  return _mm256_or_si256(_mm256_or_si256(r5, g6), b5);
}

TREK_AVX2 TREK_INLINE __m256i window_term(__m256i s, __m256i mul, __m256i add, __m256i spread) {
  return _mm256_shuffle_epi8(_mm256_add_epi32(_mm256_mullo_epi32(s, mul), add), spread);
}

// Sixteen columns of both rows of a pair in clamp windows, the eight
// chroma samples' terms each one 32-bit product and sum whose high half
// the byte shuffle spreads over the sample's two columns.
struct WindowWords {
  __m256i spread, mul[4], add[4];
};
TREK_AVX2 TREK_INLINE WindowWords window_words(const BlitFast420& f) {
  WindowWords w;
  w.spread = _mm256_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15, 2, 3, 2, 3, 6,
                              7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15);
  for (int32_t t = 0; t < 4; ++t) {
    w.mul[t] = _mm256_set1_epi32(static_cast<int32_t>(f.windowMul[t]));
    w.add[t] = _mm256_set1_epi32(static_cast<int32_t>(f.windowAdd[t]));
  }
  return w;
}
template <bool Low>
TREK_AVX2 TREK_INLINE void windows16(const WindowLanes& k, const WindowWords& w, const RowPair& p,
                                     int32_t c) {
  const __m256i u =
      _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p.u + c / 2)));
  const __m256i v =
      _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p.v + c / 2)));
  const __m256i ut = window_term(u, w.mul[0], w.add[0], w.spread),
                uh = window_term(u, w.mul[1], w.add[1], w.spread),
                vt = window_term(v, w.mul[2], w.add[2], w.spread),
                vh = window_term(v, w.mul[3], w.add[3], w.spread);
  const __m256i gs = _mm256_sub_epi16(_mm256_sub_epi16(k.green, ut), vt);
  const __m256i ya =
      _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.y0 + c)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p.d0 + 2 * c),
                      window_pixels<Low>(k, ya, ut, uh, vt, vh, gs));
  const __m256i yb =
      _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.y1 + c)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p.d1 + 2 * c),
                      window_pixels<Low>(k, yb, ut, uh, vt, vh, gs));
}

// The next row pair down by the pitches.
RowPair pair_below(const RowPair& p, const std::ptrdiff_t pitch[4]) {
  return {p.y0 + 2 * pitch[0], p.y1 + 2 * pitch[0], p.u + pitch[1],
          p.v + pitch[2],      p.d0 + 2 * pitch[3], p.d1 + 2 * pitch[3]};
}

// RGB565 in clamp windows, sixteen columns of both rows a step. Walks
// `pairs` row pairs down from p by the pitches (one set-up for a whole
// frame). Returns the columns done in each.
template <bool Low>
TREK_AVX2 int32_t windows565_rows(const BlitFast420& f, const RowPair& p, int32_t width,
                                  int32_t pairs, const std::ptrdiff_t pitch[4]) {
  const WindowLanes k = window_lanes(f);
  const WindowWords w = window_words(f);
  const int32_t done = width & ~15;
  // (a local copy: read through p the pointers would be loaded again
  // after every store)
  RowPair q = p;
  for (int32_t r = 0; r < pairs; ++r, q = pair_below(q, pitch))
    for (int32_t c = 0; c < done; c += 16) windows16<Low>(k, w, q, c);
  return done;
}

#define TREK_AVX512 __attribute__((target("avx512f,avx512bw")))
// The same in 512-bit lanes, thirty-two columns of both rows a step. The
// low halves' carries come from unsigned comparisons into masks (the
// thresholds' top bits flipped in their adds, which leaves the green
// sum's lanes as they were), where the saturated sums take 1 more (below
// the window only can that differ from the 256-bit sum, and f.wide holds
// only where no Y high half is 0x7FFF), and the channels meet in two bit
// selects.
struct Window512 {
  __m512i kLow, kHigh, one, floor, green, red, blue, spread, mul[4], add[4];
};
TREK_AVX512 TREK_INLINE Window512 window512(const BlitFast420& f) {
  Window512 w;
  w.kLow = _mm512_set1_epi16(static_cast<int16_t>(f.yLow));
  w.kHigh = _mm512_set1_epi16(static_cast<int16_t>(f.yHigh));
  w.floor = _mm512_set1_epi16(kWindowFloor);
  w.green = _mm512_set1_epi16(static_cast<int16_t>(0xFFFE + kGreenShift));
  w.one = _mm512_set1_epi16(1);
  w.red = _mm512_set1_epi16(-0x800), w.blue = _mm512_set1_epi16(0x1F);
  // (each 16-bit lane the high half of its column's 32-bit lane, which
  // lies in the same 128-bit lane)
  w.spread = _mm512_set4_epi32(0x0F0E0F0E, 0x0B0A0B0A, 0x07060706, 0x03020302);
  for (int32_t t = 0; t < 4; ++t) {
    const uint32_t flip = t & 1 ? 0 : 0x80000000u;
    w.mul[t] = _mm512_set1_epi32(static_cast<int32_t>(f.windowMul[t]));
    w.add[t] = _mm512_set1_epi32(static_cast<int32_t>(f.windowAdd[t] + flip));
  }
  return w;
}
TREK_AVX512 TREK_INLINE __m512i window_term512(const Window512& w, __m512i s, int32_t t) {
  return _mm512_shuffle_epi8(_mm512_add_epi32(_mm512_mullo_epi32(s, w.mul[t]), w.add[t]), w.spread);
}
// The chroma terms of a set of lanes: U's and V's low and high halves and
// green's sum.
struct Terms512 {
  __m512i ut, uh, vt, vh, gs;
};
// Those of the samples u and v, one a 32-bit lane, spread over their columns.
TREK_AVX512 TREK_INLINE Terms512 window_terms512(const Window512& k, __m512i u, __m512i v) {
  Terms512 t;
  t.ut = window_term512(k, u, 0), t.uh = window_term512(k, u, 1);
  t.vt = window_term512(k, v, 2), t.vh = window_term512(k, v, 3);
  t.gs = _mm512_sub_epi16(_mm512_sub_epi16(k.green, t.ut), t.vt);
  return t;
}
// s plus 1 where the mask is set, saturated (merged in place: no copy)
TREK_AVX512 TREK_INLINE __m512i add_where(__m512i s, __mmask32 m, __m512i one) {
  return _mm512_mask_adds_epi16(s, m, s, one);
}
// n sets of thirty-two pixels from the low and high halves of their Y
// words, each step taken for all sets before the next (independent work
// side by side for the scheduler).
template <bool Low, int N>
TREK_AVX512 TREK_INLINE void window_sums512(const Window512& k, const __m512i* yl,
                                            const __m512i* yh, const Terms512& t, __m512i* px) {
  __m512i sr[N], sg[N], sb[N];
  __mmask32 cr[N], cb[N];
  for (int i = 0; i < N; ++i)
    cr[i] = _mm512_cmpgt_epu16_mask(yl[i], t.vt), cb[i] = _mm512_cmpgt_epu16_mask(yl[i], t.ut);
  for (int i = 0; i < N; ++i) sg[i] = _mm512_max_epi16(_mm512_adds_epi16(yh[i], t.gs), k.floor);
  for (int i = 0; i < N; ++i)
    sr[i] = _mm512_max_epi16(add_where(_mm512_adds_epi16(yh[i], t.vh), cr[i], k.one), k.floor);
  for (int i = 0; i < N; ++i) {
    const __m512i sbs = add_where(_mm512_adds_epi16(yh[i], t.uh), cb[i], k.one);
    sb[i] = Low ? _mm512_subs_epu16(sbs, k.floor) : _mm512_max_epi16(sbs, k.floor);
  }
  // (0xE4: the third operand's bits pick the first's, the others the second's)
  for (int i = 0; i < N; ++i)
    px[i] = _mm512_ternarylogic_epi32(_mm512_slli_epi16(sr[i], 4), _mm512_srli_epi16(sg[i], 1),
                                      k.red, 0xE4);
  for (int i = 0; i < N; ++i)
    px[i] = _mm512_ternarylogic_epi32(_mm512_srli_epi16(sb[i], 7), px[i], k.blue, 0xE4);
}
// The same from Y samples.
template <bool Low, int N>
TREK_AVX512 TREK_INLINE void window_pixels512(const Window512& k, const __m512i* y,
                                              const Terms512& t, __m512i* px) {
  __m512i yl[N], yh[N];
  for (int i = 0; i < N; ++i) yl[i] = _mm512_mullo_epi16(y[i], k.kLow);
  for (int i = 0; i < N; ++i)
    yh[i] = _mm512_add_epi16(_mm512_mullo_epi16(y[i], k.kHigh), _mm512_mulhi_epu16(y[i], k.kLow));
  window_sums512<Low, N>(k, yl, yh, t, px);
}
// Sixteen columns of both rows in one set of lanes, the rows' Y bytes side
// by side and their eight chroma samples' terms in both halves.
template <bool Low>
TREK_AVX512 TREK_INLINE void windows16x2(const Window512& k, const RowPair& q, int32_t c) {
  // (the eight samples twice over)
  const __m512i u = _mm512_maskz_cvtepu8_epi32(
      0xFFFF, _mm_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q.u + c / 2))));
  const __m512i v = _mm512_maskz_cvtepu8_epi32(
      0xFFFF, _mm_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q.v + c / 2))));
  const Terms512 t = window_terms512(k, u, v);
  const __m512i y = _mm512_cvtepu8_epi16(
      _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q.y1 + c)),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(q.y0 + c))));
  __m512i px;
  window_pixels512<Low, 1>(k, &y, t, &px);
  // (zero-masked for GCC 12, as above)
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(q.d0 + 2 * c),
                      _mm512_maskz_extracti64x4_epi64(0xFF, px, 0));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(q.d1 + 2 * c),
                      _mm512_maskz_extracti64x4_epi64(0xFF, px, 1));
}
// The lanes both 64-column forms share: a Y byte factor for the even and
// the odd columns with its 16-bit product, and the chroma halves' products.
struct Halves512 {
  __m512i even, odd, product, c[4], q[4];
  __m128i shift[2];
};
TREK_AVX512 TREK_INLINE Halves512 halves512(const BlitFast420& f, int32_t factor,
                                            uint16_t product) {
  Halves512 h;
  h.even = _mm512_set1_epi16(static_cast<int16_t>(factor));
  h.odd = _mm512_set1_epi16(static_cast<int16_t>(factor << 8));
  h.product = _mm512_set1_epi16(static_cast<int16_t>(product));
  for (int32_t t = 0; t < 4; ++t) {
    h.c[t] = _mm512_set1_epi16(static_cast<int16_t>(f.productC[t]));
    h.q[t] = _mm512_set1_epi16(static_cast<int16_t>(f.productQ[t]));
  }
  for (int32_t i = 0; i < 2; ++i) h.shift[i] = _mm_cvtsi32_si128(f.productShift[i]);
  return h;
}
// A step's 32 U and V samples as words and the products of their halves
// (U low, U high, V low, V high).
struct Samples512 {
  __m512i u, v, m[4];
};
TREK_AVX512 TREK_INLINE Samples512 samples512(const Halves512& h, const RowPair& q, int32_t c) {
  Samples512 s;
  s.u = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q.u + c / 2)));
  s.v = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q.v + c / 2)));
  const __m512i xu = _mm512_sll_epi16(s.u, h.shift[0]), xv = _mm512_sll_epi16(s.v, h.shift[1]);
  s.m[0] = _mm512_mulhi_epu16(_mm512_sub_epi16(h.c[0], xu), h.q[0]);
  s.m[1] = _mm512_mulhi_epu16(_mm512_add_epi16(h.c[1], xu), h.q[1]);
  s.m[2] = _mm512_mulhi_epu16(_mm512_sub_epi16(h.c[2], xv), h.q[2]);
  s.m[3] = _mm512_mulhi_epu16(_mm512_add_epi16(h.c[3], xv), h.q[3]);
  return s;
}
// A row's 64 Y bytes as the even and the odd columns' words, the factor
// applied (one byte product each).
TREK_AVX512 TREK_INLINE void factored512(const Halves512& h, const uint8_t* row, __m512i w[2]) {
  const __m512i y = _mm512_loadu_si512(row);
  w[0] = _mm512_maddubs_epi16(y, h.even), w[1] = _mm512_maddubs_epi16(y, h.odd);
}
// Sixty-four columns of both rows a step, where the chroma terms hold as
// 16-bit products and each Y word as (yFactor * y) * yProduct: the even
// and the odd columns in lanes of their own, so that lane j of either
// reads chroma sample j where it lies (nothing to spread), their bytes
// split and multiplied by yFactor in one byte product each.
struct EvenOdd512 {
  Halves512 h;
  __m512i move[5], order[2];
};
TREK_AVX512 TREK_INLINE EvenOdd512 even_odd512(const BlitFast420& f) {
  EvenOdd512 e;
  e.h = halves512(f, f.yFactor, f.yProduct);
  // (the thresholds unsigned, as in window512)
  const uint16_t* a = f.productAdd;
  const int32_t moves[5] = {0xFFFF - a[0], a[1] + kWindowShift, 0xFFFF - a[2], a[3] + kWindowShift,
                            kGreenShift + a[0] + a[2]};
  for (int32_t i = 0; i < 5; ++i) e.move[i] = _mm512_set1_epi16(static_cast<int16_t>(moves[i]));
  // (columns 2j and 2j + 1 from lane j of the even and the odd pixels)
  alignas(64) uint16_t order[2][32];
  for (int32_t j = 0; j < 64; ++j)
    order[j / 32][j % 32] = static_cast<uint16_t>(j / 2 + (j & 1) * 32);
  e.order[0] = _mm512_load_si512(order[0]), e.order[1] = _mm512_load_si512(order[1]);
  return e;
}
template <bool Low>
TREK_AVX512 TREK_INLINE void even_odd64(const Window512& k, const EvenOdd512& e, const RowPair& q,
                                        int32_t c) {
  const Samples512 s = samples512(e.h, q, c);
  const __m512i* m = s.m;
  const Terms512 t{_mm512_sub_epi16(e.move[0], m[0]), _mm512_add_epi16(m[1], e.move[1]),
                   _mm512_sub_epi16(e.move[2], m[2]), _mm512_add_epi16(m[3], e.move[3]),
                   _mm512_add_epi16(_mm512_add_epi16(m[0], m[2]), e.move[4])};
  const uint8_t* const in[2] = {q.y0 + c, q.y1 + c};
  uint8_t* const out[2] = {q.d0 + 2 * c, q.d1 + 2 * c};
  for (int r = 0; r < 2; ++r) {
    __m512i w[2], yl[2], yh[2], px[2];
    factored512(e.h, in[r], w);
    for (int i = 0; i < 2; ++i) yl[i] = _mm512_mullo_epi16(w[i], e.h.product);
    for (int i = 0; i < 2; ++i) yh[i] = _mm512_mulhi_epu16(w[i], e.h.product);
    window_sums512<Low, 2>(k, yl, yh, t, px);
    _mm512_storeu_si512(out[r], _mm512_permutex2var_epi16(px[0], e.order[0], px[1]));
    _mm512_storeu_si512(out[r] + 64, _mm512_permutex2var_epi16(px[0], e.order[1], px[1]));
  }
}
template <bool Low, bool EvenOdd>
TREK_AVX512 int32_t windows565_rows512(const BlitFast420& f, const RowPair& p, int32_t width,
                                       int32_t pairs, const std::ptrdiff_t pitch[4]) {
  const Window512 k = window512(f);
  const EvenOdd512 e = EvenOdd ? even_odd512(f) : EvenOdd512{};
  const int32_t done = width & ~15, by32 = width & ~31, by64 = EvenOdd ? width & ~63 : 0;
  RowPair q = p;
  for (int32_t r = 0; r < pairs; ++r, q = pair_below(q, pitch)) {
    for (int32_t c = 0; c < by64; c += 64) even_odd64<Low>(k, e, q, c);
    for (int32_t c = by64; c < by32; c += 32) {
      // (the zero-masked forms: GCC 12's plain ones warn of an undefined operand)
      const __m512i u = _mm512_maskz_cvtepu8_epi32(
          0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(q.u + c / 2)));
      const __m512i v = _mm512_maskz_cvtepu8_epi32(
          0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(q.v + c / 2)));
      const Terms512 t = window_terms512(k, u, v);
      const __m512i y[2] = {
          _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q.y0 + c))),
          _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q.y1 + c)))};
      __m512i px[2];
      window_pixels512<Low, 2>(k, y, t, px);
      _mm512_storeu_si512(q.d0 + 2 * c, px[0]);
      _mm512_storeu_si512(q.d1 + 2 * c, px[1]);
    }
    if (by32 < done) windows16x2<Low>(k, q, by32);
  }
  return done;
}

#define TREK_AVX512VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))
// Where each output byte of a row's 64 pixels comes from: byte j of the
// packed high or low bytes holds column 16 * (j / 16) + 2 * (j % 8) +
// (j % 16) / 8 (the pack's order), the high bytes 64 on.
struct CarrylessOrder {
  alignas(64) uint8_t at[2][64];
};
constexpr CarrylessOrder carryless_order() {
  CarrylessOrder o{};
  for (int32_t col = 0; col < 64; ++col) {
    const int32_t at = col / 16 * 16 + (col & 1) * 8 + col % 16 / 2;
    o.at[col / 32][2 * (col % 32)] = static_cast<uint8_t>(at);
    o.at[col / 32][2 * (col % 32) + 1] = static_cast<uint8_t>(64 + at);
  }
  return o;
}
constexpr CarrylessOrder kCarrylessOrderTable = carryless_order();
constexpr const uint8_t (&kCarrylessOrder)[2][64] = kCarrylessOrderTable.at;
// Sixty-four columns of both rows a step without carries (f.carryless):
// each channel's sum taken down to its window's byte and saturated by the
// byte pack, the 5-6-5 halves put together a byte at a time, and the two
// bytes of every pixel brought to their columns by one permute.
struct Carryless512 {
  Halves512 h;
  __m512i add[3], fix[2], fixStep, fixBits, high, low, order[2];
};
TREK_AVX512VBMI TREK_INLINE Carryless512 carryless512(const BlitFast420& f) {
  Carryless512 e;
  e.h = halves512(f, f.clFactor, f.clProduct);
  for (int32_t i = 0; i < 3; ++i) e.add[i] = _mm512_set1_epi16(f.clAdd[i]);
  for (int32_t i = 0; i < 2; ++i) e.fix[i] = _mm512_loadu_si512(f.clFix[i]);
  e.fixStep = _mm512_set1_epi16(14), e.fixBits = _mm512_set1_epi16(3);
  e.high = _mm512_set1_epi8(static_cast<char>(0xF8)),
  e.low = _mm512_set1_epi8(static_cast<char>(0xE0));
  e.order[0] = _mm512_load_si512(kCarrylessOrder[0]);
  e.order[1] = _mm512_load_si512(kCarrylessOrder[1]);
  return e;
}
// A sample's 2-bit correction: word s & 31 of the table, bits 2 * (s >> 5).
TREK_AVX512VBMI TREK_INLINE __m512i correction(const Carryless512& e, __m512i s, int32_t i) {
  const __m512i word = _mm512_permutexvar_epi16(s, e.fix[i]);
  const __m512i at = _mm512_and_si512(_mm512_srli_epi16(s, 4), e.fixStep);
  return _mm512_and_si512(_mm512_srlv_epi16(word, at), e.fixBits);
}
TREK_AVX512VBMI TREK_INLINE void carryless64(const Carryless512& e, const RowPair& q, int32_t c) {
  const Samples512 s = samples512(e.h, q, c);
  const __m512i hr = _mm512_add_epi16(s.m[3], e.add[0]), hb = _mm512_add_epi16(s.m[1], e.add[1]);
  const __m512i tr = _mm512_add_epi16(_mm512_add_epi16(hr, hr), correction(e, s.v, 0));
  const __m512i tb = _mm512_add_epi16(_mm512_add_epi16(hb, hb), correction(e, s.u, 1));
  const __m512i l = _mm512_add_epi16(s.m[0], s.m[2]);
  const __m512i tg = _mm512_add_epi16(_mm512_add_epi16(l, l), e.add[2]);
  const uint8_t* const in[2] = {q.y0 + c, q.y1 + c};
  uint8_t* const out[2] = {q.d0 + 2 * c, q.d1 + 2 * c};
  for (int r = 0; r < 2; ++r) {
    __m512i w[2], sr[2], sg[2], sb[2];
    factored512(e.h, in[r], w);
    for (int i = 0; i < 2; ++i) {
      const __m512i fy = _mm512_mulhi_epu16(w[i], e.h.product);
      sr[i] = _mm512_srai_epi16(_mm512_add_epi16(fy, tr), kFreeByte);
      sg[i] = _mm512_srai_epi16(_mm512_add_epi16(fy, tg), kFreeByte);
      sb[i] = _mm512_srai_epi16(_mm512_add_epi16(fy, tb), kFreeByte);
    }
    const __m512i r8 = _mm512_packus_epi16(sr[0], sr[1]), g8 = _mm512_packus_epi16(sg[0], sg[1]),
                  b8 = _mm512_packus_epi16(sb[0], sb[1]);
    // (the 16-bit shifts move every byte's bits inside it where the masks keep them)
    const __m512i high = _mm512_ternarylogic_epi32(r8, _mm512_srli_epi16(g8, 5), e.high, 0xE4);
    const __m512i low =
        _mm512_ternarylogic_epi32(_mm512_slli_epi16(g8, 3), _mm512_srli_epi16(b8, 3), e.low, 0xE4);
    _mm512_storeu_si512(out[r], _mm512_permutex2var_epi8(low, e.order[0], high));
    _mm512_storeu_si512(out[r] + 64, _mm512_permutex2var_epi8(low, e.order[1], high));
  }
}
// Rows of at least 64 columns, the last step overlapping the one before
// it. Returns the columns done (the width rounded down to even).
TREK_AVX512VBMI int32_t carryless_rows512(const BlitFast420& f, const RowPair& p, int32_t width,
                                          int32_t pairs, const std::ptrdiff_t pitch[4]) {
  const Carryless512 e = carryless512(f);
  const int32_t last = (width - 64) & ~1;
  RowPair q = p;
  for (int32_t r = 0; r < pairs; ++r, q = pair_below(q, pitch)) {
    for (int32_t c = 0; c < last; c += 64) carryless64(e, q, c);
    carryless64(e, q, last);
  }
  return last + 64;
}

TREK_AVX2 TREK_INLINE __m256i load16(const uint16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// One row of 16-bit Y, U and V samples, each pixel with its own chroma
// (the scaled route's): sixteen pixels at a time. Returns the pixels done.
template <bool Fixed>
TREK_AVX2 int32_t samples_avx2_rows(const BlitFast420& f, const uint16_t* y, const uint16_t* u,
                                    const uint16_t* v, int32_t n, uint16_t* out) {
  const Avx2Lanes k = lanes_of(f);
  int32_t c = 0;
  for (; c + 16 <= n; c += 16) {
    const __m256i su = load16(u + c), sv = load16(v + c);
    __m256i ul, uh, vl, vh;
    chroma_halves(f, su, sv, &ul, &uh, &vl, &vh);
    pixels16<Fixed>(k, load16(y + c), threshold(ul), uh, threshold(vl), vh,
                    _mm256_add_epi16(ul, vl), reinterpret_cast<uint8_t*>(out + c));
  }
  return c;
}

TREK_AVX2 TREK_INLINE __m256i lerp8(const int* base, const int32_t* a, const int32_t* b,
                                    const int32_t* w) {
  const __m256i bytes = _mm256_set1_epi32(0xFF);
  const __m256i ia = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)),
                ib = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)),
                iw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
  const __m256i va = _mm256_and_si256(_mm256_i32gather_epi32(base, ia, 1), bytes),
                vb = _mm256_and_si256(_mm256_i32gather_epi32(base, ib, 1), bytes);
  const __m256i d = _mm256_mullo_epi32(_mm256_sub_epi32(vb, va), iw);
  return _mm256_add_epi32(va, _mm256_srai_epi32(d, 16));
}

// One source row interpolated along: out[u] = a + ((b - a) * w[u] >> 16)
// with a, b the bytes at offsets a[u], b[u] of the row, sixteen columns at
// a time over the first n (whose four-byte reads stay inside the row).
TREK_AVX2 int32_t lerp_row_avx2(const uint8_t* row, const int32_t* a, const int32_t* b,
                                const int32_t* w, int32_t n, uint16_t* out) {
  const int* base = reinterpret_cast<const int*>(row);
  int32_t c = 0;
  for (; c + 16 <= n; c += 16) {
    const __m256i lo = lerp8(base, a + c, b + c, w + c),
                  hi = lerp8(base, a + c + 8, b + c + 8, w + c + 8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c),
                        _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8));
  }
  return c;
}

// Sixteen bytes at lo in the low lane, sixteen at hi in the high one.
TREK_AVX2 TREK_INLINE __m256i two_loads(const uint8_t* lo, const uint8_t* hi) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
}

// The same where eight columns' samples lie within sixteen bytes of the
// row: one load and two byte shuffles per eight columns, the step's
// product as the signed high half plus b - a where w >= 0x8000.
TREK_AVX2 void lerp_row_shuffled(const uint8_t* row, const int32_t* base, const uint8_t* masks,
                                 const uint16_t* w, int32_t groups, uint16_t* out) {
  int32_t g = 0;
  // two groups at a time, one in each 128-bit lane
  for (; g + 2 <= groups; g += 2) {
    const __m256i src = two_loads(row + base[g], row + base[g + 1]);
    const __m256i va = _mm256_shuffle_epi8(src, two_loads(masks + 32 * g, masks + 32 * g + 32));
    const __m256i vb =
        _mm256_shuffle_epi8(src, two_loads(masks + 32 * g + 16, masks + 32 * g + 48));
    const __m256i vw = load16(w + 8 * g);
    const __m256i d = _mm256_sub_epi16(vb, va);
    const __m256i step =
        _mm256_add_epi16(_mm256_mulhi_epi16(d, vw), _mm256_and_si256(d, _mm256_srai_epi16(vw, 15)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * g), _mm256_add_epi16(va, step));
  }
  for (; g < groups; ++g) {
    const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base[g]));
    const __m128i va =
        _mm_shuffle_epi8(src, _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks + 32 * g)));
    const __m128i vb = _mm_shuffle_epi8(
        src, _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks + 32 * g + 16)));
    const __m128i vw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8 * g));
    const __m128i d = _mm_sub_epi16(vb, va);
    const __m128i step =
        _mm_add_epi16(_mm_mulhi_epi16(d, vw), _mm_and_si128(d, _mm_srai_epi16(vw, 15)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * g), _mm_add_epi16(va, step));
  }
}

// Two interpolated rows mixed with one fraction: out = a + ((b - a) * w >> 16),
// sixteen columns at a time. Returns the columns done.
TREK_AVX2 int32_t mix_rows_avx2(const uint16_t* a, const uint16_t* b, int32_t weight, int32_t n,
                                uint16_t* out) {
  const __m256i w = _mm256_set1_epi16(static_cast<int16_t>(weight));
  const __m256i high = _mm256_srai_epi16(w, 15);
  int32_t c = 0;
  for (; c + 16 <= n; c += 16) {
    const __m256i va = load16(a + c), vb = load16(b + c);
    const __m256i d = _mm256_sub_epi16(vb, va);
    const __m256i step = _mm256_add_epi16(_mm256_mulhi_epi16(d, w), _mm256_and_si256(d, high));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c), _mm256_add_epi16(va, step));
  }
  return c;
}

// Eight rows of pixels (pitch w) written where row k, column u goes to
// at + u * du + k * dv with dv = 2 or -2: an 8x8 transpose per eight
// columns, each column's eight pixels one 16-byte store. Returns the
// columns done (multiples of eight up to n).
TREK_AVX2 TREK_INLINE size_t turned_tiles(const uint16_t* rows, size_t w, size_t n, uint8_t* at,
                                          int64_t du, int64_t dv) {
  const __m128i reverse = _mm_set_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  const __m256i reverse2 = _mm256_broadcastsi128_si256(reverse);
  size_t u = 0;
  // Sixteen columns a step: the same transpose in both 128-bit lanes, the
  // low lane giving columns u to u + 7 and the high one u + 8 to u + 15.
  for (; u + 16 <= n; u += 16) {
    __m256i r[8];
    for (int32_t k = 0; k < 8; ++k)
      r[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + k * w + u));
    const __m256i a0 = _mm256_unpacklo_epi16(r[0], r[1]), a1 = _mm256_unpackhi_epi16(r[0], r[1]),
                  a2 = _mm256_unpacklo_epi16(r[2], r[3]), a3 = _mm256_unpackhi_epi16(r[2], r[3]),
                  a4 = _mm256_unpacklo_epi16(r[4], r[5]), a5 = _mm256_unpackhi_epi16(r[4], r[5]),
                  a6 = _mm256_unpacklo_epi16(r[6], r[7]), a7 = _mm256_unpackhi_epi16(r[6], r[7]);
    const __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b1 = _mm256_unpackhi_epi32(a0, a2),
                  b2 = _mm256_unpacklo_epi32(a1, a3), b3 = _mm256_unpackhi_epi32(a1, a3),
                  b4 = _mm256_unpacklo_epi32(a4, a6), b5 = _mm256_unpackhi_epi32(a4, a6),
                  b6 = _mm256_unpacklo_epi32(a5, a7), b7 = _mm256_unpackhi_epi32(a5, a7);
    __m256i c[8] = {_mm256_unpacklo_epi64(b0, b4), _mm256_unpackhi_epi64(b0, b4),
                    _mm256_unpacklo_epi64(b1, b5), _mm256_unpackhi_epi64(b1, b5),
                    _mm256_unpacklo_epi64(b2, b6), _mm256_unpackhi_epi64(b2, b6),
                    _mm256_unpacklo_epi64(b3, b7), _mm256_unpackhi_epi64(b3, b7)};
    for (int32_t k = 0; k < 8; ++k) {
      uint8_t* p = at + du * static_cast<int64_t>(u + k);
      uint8_t* q = at + du * static_cast<int64_t>(u + 8 + k);
      if (dv < 0) c[k] = _mm256_shuffle_epi8(c[k], reverse2), p -= 14, q -= 14;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(c[k]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm256_extracti128_si256(c[k], 1));
    }
  }
  for (; u + 8 <= n; u += 8) {
    __m128i r[8];
    for (int32_t k = 0; k < 8; ++k)
      r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + k * w + u));
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]),
                  a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]),
                  a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]),
                  a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2),
                  b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3),
                  b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6),
                  b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    const __m128i c[8] = {_mm_unpacklo_epi64(b0, b4), _mm_unpackhi_epi64(b0, b4),
                          _mm_unpacklo_epi64(b1, b5), _mm_unpackhi_epi64(b1, b5),
                          _mm_unpacklo_epi64(b2, b6), _mm_unpackhi_epi64(b2, b6),
                          _mm_unpacklo_epi64(b3, b7), _mm_unpackhi_epi64(b3, b7)};
    for (int32_t k = 0; k < 8; ++k) {
      uint8_t* p = at + du * static_cast<int64_t>(u + k);
      if (dv > 0)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), c[k]);
      else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p - 14), _mm_shuffle_epi8(c[k], reverse));
    }
  }
  return u;
}
TREK_AVX2 size_t store_turned_tiles(const uint16_t* rows, size_t w, size_t n, uint8_t* at,
                                    int64_t du, int64_t dv) {
  return turned_tiles(rows, w, n, at, du, dv);
}

// One band row of a 2:1 shrink as read from its source rows: luma the
// floor mean of two neighbouring bytes, chroma one byte a column, each
// plane's two rows mixed by the row fraction (0 when they are one row).
struct ShrinkRow {
  const uint8_t* top[3];
  const uint8_t* bottom[3];
  int32_t weight[3];
};

TREK_AVX2 TREK_INLINE __m256i shrink_mix(__m256i a, __m256i b, __m256i w) {
  const __m256i d = _mm256_sub_epi16(b, a);
  return _mm256_add_epi16(
      a, _mm256_add_epi16(_mm256_mulhi_epi16(d, w), _mm256_and_si256(d, _mm256_srai_epi16(w, 15))));
}
TREK_AVX2 TREK_INLINE __m256i shrink_means(const uint8_t* p) {
  // (the pair sums as products with 1, then halved)
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  return _mm256_srli_epi16(_mm256_maddubs_epi16(x, _mm256_set1_epi8(1)), 1);
}
TREK_AVX2 TREK_INLINE __m256i shrink_bytes(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// The clamp windows' chroma terms of sixteen samples, one a pixel (the
// scaled route's): each the high half of add + sample * mul in 32-bit
// lanes, even samples' halves moved down and blended with odd ones'; or,
// where the products hold, one 16-bit high product each (the moves take
// in the products' adds, the thresholds' 0x7FFF and the window shifts).
struct WindowTerms {
  WindowLanes k;
  __m256i mul[4], add[4];
  __m256i c[4], q[4], move[5];  // moves: U low, U high, V low, V high, green
  __m128i shift[2];
};
TREK_AVX2 TREK_INLINE WindowTerms window_terms(const BlitFast420& f) {
  WindowTerms w;
  w.k = window_lanes(f);
  for (int32_t t = 0; t < 4; ++t) {
    w.mul[t] = _mm256_set1_epi32(static_cast<int32_t>(f.windowMul[t]));
    w.add[t] = _mm256_set1_epi32(static_cast<int32_t>(f.windowAdd[t]));
    w.c[t] = _mm256_set1_epi16(static_cast<int16_t>(f.productC[t]));
    w.q[t] = _mm256_set1_epi16(static_cast<int16_t>(f.productQ[t]));
  }
  const uint16_t* a = f.productAdd;
  const int32_t moves[5] = {0x7FFF - a[0], a[1] + kWindowShift, 0x7FFF - a[2], a[3] + kWindowShift,
                            kGreenShift + a[0] + a[2]};
  for (int32_t i = 0; i < 5; ++i) w.move[i] = _mm256_set1_epi16(static_cast<int16_t>(moves[i]));
  for (int32_t i = 0; i < 2; ++i) w.shift[i] = _mm_cvtsi32_si128(f.productShift[i]);
  return w;
}
// Sixteen pixels' window terms from their U and V samples (16-bit lanes)
// as products.
TREK_AVX2 TREK_INLINE void product_terms(const WindowTerms& w, __m256i su, __m256i sv, __m256i* ut,
                                         __m256i* uh, __m256i* vt, __m256i* vh, __m256i* gs) {
  const __m256i xu = _mm256_sll_epi16(su, w.shift[0]), xv = _mm256_sll_epi16(sv, w.shift[1]);
  const __m256i m0 = _mm256_mulhi_epu16(_mm256_sub_epi16(w.c[0], xu), w.q[0]),
                m1 = _mm256_mulhi_epu16(_mm256_add_epi16(w.c[1], xu), w.q[1]),
                m2 = _mm256_mulhi_epu16(_mm256_sub_epi16(w.c[2], xv), w.q[2]),
                m3 = _mm256_mulhi_epu16(_mm256_add_epi16(w.c[3], xv), w.q[3]);
  *ut = _mm256_sub_epi16(w.move[0], m0), *uh = _mm256_add_epi16(m1, w.move[1]);
  *vt = _mm256_sub_epi16(w.move[2], m2), *vh = _mm256_add_epi16(m3, w.move[3]);
  *gs = _mm256_add_epi16(_mm256_add_epi16(m0, m2), w.move[4]);
}
TREK_AVX2 TREK_INLINE __m256i window_term16(__m256i even, __m256i odd, __m256i mul, __m256i add) {
  const __m256i lo = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(even, mul), add), 16);
  return _mm256_blend_epi16(lo, _mm256_add_epi32(_mm256_mullo_epi32(odd, mul), add), 0xAA);
}
// (ue, uo, ve, vo: the even and odd samples, one a 32-bit lane)
template <bool Low>
TREK_AVX2 TREK_INLINE __m256i window_pixels16(const WindowTerms& w, __m256i y, __m256i ue,
                                              __m256i uo, __m256i ve, __m256i vo) {
  const __m256i ut = window_term16(ue, uo, w.mul[0], w.add[0]),
                uh = window_term16(ue, uo, w.mul[1], w.add[1]),
                vt = window_term16(ve, vo, w.mul[2], w.add[2]),
                vh = window_term16(ve, vo, w.mul[3], w.add[3]);
  const __m256i gs = _mm256_sub_epi16(_mm256_sub_epi16(w.k.green, ut), vt);
  return window_pixels<Low>(w.k, y, ut, uh, vt, vh, gs);
}

template <bool Halves>
TREK_AVX2 TREK_INLINE void shrink_row(const BlitFast420& f, const Avx2Lanes& k, const ShrinkRow& q,
                                      int32_t done, uint16_t* line) {
  const __m256i wy = _mm256_set1_epi16(static_cast<int16_t>(q.weight[0])),
                wu = _mm256_set1_epi16(static_cast<int16_t>(q.weight[1])),
                wv = _mm256_set1_epi16(static_cast<int16_t>(q.weight[2]));
  for (int32_t c = 0; c < done; c += 16) {
    const __m256i a = shrink_means(q.top[0] + 2 * c), b = shrink_means(q.bottom[0] + 2 * c);
    // a + ((b - a) * 0x8000 >> 16) is the floor mean
    const __m256i y = Halves ? _mm256_srli_epi16(_mm256_add_epi16(a, b), 1) : shrink_mix(a, b, wy);
    const __m256i su =
        Halves ? shrink_bytes(q.top[1] + c)
               : shrink_mix(shrink_bytes(q.top[1] + c), shrink_bytes(q.bottom[1] + c), wu);
    const __m256i sv =
        Halves ? shrink_bytes(q.top[2] + c)
               : shrink_mix(shrink_bytes(q.top[2] + c), shrink_bytes(q.bottom[2] + c), wv);
    __m256i ul, uh, vl, vh;
    chroma_halves(f, su, sv, &ul, &uh, &vl, &vh);
    pixels16<true>(k, y, threshold(ul), uh, threshold(vl), vh, _mm256_add_epi16(ul, vl),
                   reinterpret_cast<uint8_t*>(line + c));
  }
}

// The same in clamp windows (where they hold).
template <bool Halves, bool Low, bool Products>
TREK_AVX2 TREK_INLINE void shrink_row_windows(const WindowTerms& w, const ShrinkRow& q,
                                              int32_t done, uint16_t* line) {
  const __m256i wy = _mm256_set1_epi16(static_cast<int16_t>(q.weight[0])),
                wu = _mm256_set1_epi16(static_cast<int16_t>(q.weight[1])),
                wv = _mm256_set1_epi16(static_cast<int16_t>(q.weight[2]));
  if (Products) {
    for (int32_t c = 0; c < done; c += 16) {
      const __m256i a = shrink_means(q.top[0] + 2 * c), b = shrink_means(q.bottom[0] + 2 * c);
      const __m256i y =
          Halves ? _mm256_srli_epi16(_mm256_add_epi16(a, b), 1) : shrink_mix(a, b, wy);
      const __m256i su =
          Halves ? shrink_bytes(q.top[1] + c)
                 : shrink_mix(shrink_bytes(q.top[1] + c), shrink_bytes(q.bottom[1] + c), wu);
      const __m256i sv =
          Halves ? shrink_bytes(q.top[2] + c)
                 : shrink_mix(shrink_bytes(q.top[2] + c), shrink_bytes(q.bottom[2] + c), wv);
      __m256i ut, uh, vt, vh, gs;
      product_terms(w, su, sv, &ut, &uh, &vt, &vh, &gs);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + c),
                          window_pixels<Low>(w.k, y, ut, uh, vt, vh, gs));
    }
    return;
  }
  // (sixteen bytes in both 128-bit lanes, picked one a 32-bit lane)
  const __m256i even =
                    _mm256_setr_epi8(0, -1, -1, -1, 2, -1, -1, -1, 4, -1, -1, -1, 6, -1, -1, -1, 8,
                                     -1, -1, -1, 10, -1, -1, -1, 12, -1, -1, -1, 14, -1, -1, -1),
                odd = _mm256_add_epi32(even, _mm256_set1_epi32(1));
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  for (int32_t c = 0; c < done; c += 16) {
    const __m256i a = shrink_means(q.top[0] + 2 * c), b = shrink_means(q.bottom[0] + 2 * c);
    __m256i y, ue, uo, ve, vo;
    if (Halves) {
      y = _mm256_srli_epi16(_mm256_add_epi16(a, b), 1);
      const __m256i bu = _mm256_broadcastsi128_si256(
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(q.top[1] + c))),
                    bv = _mm256_broadcastsi128_si256(
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(q.top[2] + c)));
      ue = _mm256_shuffle_epi8(bu, even), uo = _mm256_shuffle_epi8(bu, odd);
      ve = _mm256_shuffle_epi8(bv, even), vo = _mm256_shuffle_epi8(bv, odd);
    } else {
      y = shrink_mix(a, b, wy);
      const __m256i su = shrink_mix(shrink_bytes(q.top[1] + c), shrink_bytes(q.bottom[1] + c), wu);
      const __m256i sv = shrink_mix(shrink_bytes(q.top[2] + c), shrink_bytes(q.bottom[2] + c), wv);
      ue = _mm256_and_si256(su, low), uo = _mm256_srli_epi32(su, 16);
      ve = _mm256_and_si256(sv, low), vo = _mm256_srli_epi32(sv, 16);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + c),
                        window_pixels16<Low>(w, y, ue, uo, ve, vo));
  }
}

// A band row at half weight from one chroma row.
TREK_AVX2 TREK_INLINE void shrink_row_halves(const BlitFast420& f, const WindowTerms& t,
                                             const ShrinkRow& q, int32_t done, uint16_t* line) {
  if (f.products)
    f.windowsLow ? shrink_row_windows<true, true, true>(t, q, done, line)
                 : shrink_row_windows<true, false, true>(t, q, done, line);
  else
    f.windowsLow ? shrink_row_windows<true, true, false>(t, q, done, line)
                 : shrink_row_windows<true, false, false>(t, q, done, line);
}

// Up to eight band rows of 16-bit pixels (pitch w) from their source rows,
// sixteen columns at a time, in RGB565. Returns the columns done per row.
TREK_AVX2 int32_t shrink_rows_avx2(const BlitFast420& f, const ShrinkRow* rows, int32_t count,
                                   int32_t n, uint16_t* out, size_t w) {
  const int32_t done = n & ~15;
  if (f.windows) {
    const WindowTerms t = window_terms(f);
    for (int32_t r = 0; r < count; ++r) {
      const ShrinkRow& q = rows[r];
      uint16_t* line = out + static_cast<size_t>(r) * w;
      if (q.weight[0] == 0x8000 && q.weight[1] == 0 && q.weight[2] == 0)
        shrink_row_halves(f, t, q, done, line);
      else if (f.products)
        f.windowsLow ? shrink_row_windows<false, true, true>(t, q, done, line)
                     : shrink_row_windows<false, false, true>(t, q, done, line);
      else
        f.windowsLow ? shrink_row_windows<false, true, false>(t, q, done, line)
                     : shrink_row_windows<false, false, false>(t, q, done, line);
    }
    return done;
  }
  const Avx2Lanes k = lanes_of(f);
  for (int32_t r = 0; r < count; ++r) {
    const ShrinkRow& q = rows[r];
    uint16_t* line = out + static_cast<size_t>(r) * w;
    // (luma rows at half weight, chroma from one row: the mixes are means
    // and nothing)
    if (q.weight[0] == 0x8000 && q.weight[1] == 0 && q.weight[2] == 0)
      shrink_row<true>(f, k, q, done, line);
    else
      shrink_row<false>(f, k, q, done, line);
  }
  return done;
}

// The same over rows that step evenly: luma rows 2r and 2r + 1 from y
// (pitch ys) at half weight, chroma row r from u and v (pitch cs).
TREK_AVX2 int32_t shrink_halves_avx2(const BlitFast420& f, const uint8_t* const from[3],
                                     const int64_t pitch[3], int32_t count, int32_t n,
                                     uint16_t* out, size_t w) {
  const int32_t done = n & ~15;
  ShrinkRow q{{from[0], from[1], from[2]}, {from[0] + pitch[0], from[1], from[2]}, {0x8000, 0, 0}};
  if (f.windows) {
    const WindowTerms t = window_terms(f);
    for (int32_t r = 0; r < count; ++r) {
      shrink_row_halves(f, t, q, done, out + static_cast<size_t>(r) * w);
      q.top[0] += 2 * pitch[0], q.bottom[0] += 2 * pitch[0];
      for (int32_t i = 1; i < 3; ++i) q.top[i] += pitch[i], q.bottom[i] += pitch[i];
    }
    return done;
  }
  const Avx2Lanes k = lanes_of(f);
  for (int32_t r = 0; r < count; ++r) {
    shrink_row<true>(f, k, q, done, out + static_cast<size_t>(r) * w);
    q.top[0] += 2 * pitch[0], q.bottom[0] += 2 * pitch[0];
    for (int32_t i = 1; i < 3; ++i) q.top[i] += pitch[i], q.bottom[i] += pitch[i];
  }
  return done;
}

// A turned 2:1 halving whose rows step evenly (luma pairs at half
// weight, one chroma row each): `tiles` tiles of eight band rows, in
// groups of four over the band's width in chunks of 32 columns, each tile
// turned into the destination while held. The rows ahead are fetched
// eight band rows early: read down a narrow band they come a page apart,
// which the processor's own prefetching does not follow.
template <bool Low, bool Products>
TREK_AVX2 void halving_turned_windows(const WindowTerms& t, const uint8_t* const first[3],
                                      const int64_t pitch[3], int32_t tiles, int32_t width,
                                      uint16_t* tile, size_t w, uint8_t* at, int64_t du,
                                      int64_t dv) {
  constexpr int32_t kTile = 8, kChunk = 32, kAhead = 8;
  for (int32_t g = 0; g < tiles; g += 4)
    for (int32_t c = 0; c < width; c += kChunk) {
      const int32_t n = std::min(kChunk, width - c);
      for (int32_t v = kTile * g; v < kTile * std::min(tiles, g + 4); v += kTile) {
        ShrinkRow q{{first[0] + 2 * v * pitch[0] + 2 * c, first[1] + v * pitch[1] + c,
                     first[2] + v * pitch[2] + c},
                    {first[0] + (2 * v + 1) * pitch[0] + 2 * c, first[1] + v * pitch[1] + c,
                     first[2] + v * pitch[2] + c},
                    {0x8000, 0, 0}};
        for (int32_t r = 0; r < kTile; ++r) {
          // (as integers: the rows ahead may lie past the picture)
          const uintptr_t y = reinterpret_cast<uintptr_t>(q.top[0]) + kAhead * 2 * pitch[0],
                          u = reinterpret_cast<uintptr_t>(q.top[1]) + kAhead * pitch[1],
                          v2 = reinterpret_cast<uintptr_t>(q.top[2]) + kAhead * pitch[2];
          for (const uintptr_t a : {y, y + 2 * n - 1, y + pitch[0], y + pitch[0] + 2 * n - 1, u,
                                    u + n - 1, v2, v2 + n - 1})
            _mm_prefetch(reinterpret_cast<const char*>(a), _MM_HINT_T0);
          shrink_row_windows<true, Low, Products>(t, q, n & ~15, tile + static_cast<size_t>(r) * w);
          q.top[0] += 2 * pitch[0], q.bottom[0] += 2 * pitch[0];
          for (int32_t i = 1; i < 3; ++i) q.top[i] += pitch[i], q.bottom[i] += pitch[i];
        }
        turned_tiles(tile, w, static_cast<size_t>(n), at + dv * v + du * c, du, dv);
      }
    }
}

// The same for any tables.
TREK_AVX2 void halving_turned_avx2(const BlitFast420& f, const uint8_t* const first[3],
                                   const int64_t pitch[3], int32_t tiles, int32_t width,
                                   uint16_t* tile, size_t w, uint8_t* at, int64_t du, int64_t dv) {
  if (f.windows) {
    const WindowTerms t = window_terms(f);
    auto run = [&](auto low, auto products) {
      halving_turned_windows<decltype(low)::value, decltype(products)::value>(
          t, first, pitch, tiles, width, tile, w, at, du, dv);
    };
    using Yes = std::true_type;
    using No = std::false_type;
    if (f.products)
      f.windowsLow ? run(Yes{}, Yes{}) : run(No{}, Yes{});
    else
      f.windowsLow ? run(Yes{}, No{}) : run(No{}, No{});
    return;
  }
  constexpr int32_t kTile = 8, kChunk = 32;
  for (int32_t g = 0; g < tiles; g += 4)
    for (int32_t c = 0; c < width; c += kChunk) {
      const int32_t n = std::min(kChunk, width - c);
      for (int32_t v = kTile * g; v < kTile * std::min(tiles, g + 4); v += kTile) {
        const uint8_t* from[3] = {first[0] + 2 * v * pitch[0] + 2 * c, first[1] + v * pitch[1] + c,
                                  first[2] + v * pitch[2] + c};
        shrink_halves_avx2(f, from, pitch, kTile, n, tile, w);
        store_turned_tiles(tile, w, static_cast<size_t>(n), at + dv * v + du * c, du, dv);
      }
    }
}

// Two band rows of a 2:1 halving over 32 columns in 512-bit lanes without
// carries (f.carryless): each pixel's own chroma terms from its samples as
// in carryless64, the two rows' channel sums packed together.
TREK_AVX512VBMI TREK_INLINE void carryless_halved_pair(const Carryless512& e,
                                                       const uint8_t* const y[4],
                                                       const uint8_t* const u[2],
                                                       const uint8_t* const v[2], __m512i* out) {
  const __m512i ones = _mm512_set1_epi8(1), factor = e.h.even;
  __m512i sr[2], sg[2], sb[2];
  for (int k = 0; k < 2; ++k) {
    // (the floor mean of each luma pair, then of the two rows' means)
    const __m512i a = _mm512_srli_epi16(_mm512_maddubs_epi16(_mm512_loadu_si512(y[2 * k]), ones),
                                        1),
                  b = _mm512_srli_epi16(
                      _mm512_maddubs_epi16(_mm512_loadu_si512(y[2 * k + 1]), ones), 1);
    const __m512i luma = _mm512_srli_epi16(_mm512_add_epi16(a, b), 1);
    const __m512i fy = _mm512_mulhi_epu16(_mm512_mullo_epi16(luma, factor), e.h.product);
    const __m512i su =
        _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(u[k])));
    const __m512i sv =
        _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v[k])));
    const __m512i xu = _mm512_sll_epi16(su, e.h.shift[0]), xv = _mm512_sll_epi16(sv, e.h.shift[1]);
    const __m512i m0 = _mm512_mulhi_epu16(_mm512_sub_epi16(e.h.c[0], xu), e.h.q[0]),
                  m1 = _mm512_mulhi_epu16(_mm512_add_epi16(e.h.c[1], xu), e.h.q[1]),
                  m2 = _mm512_mulhi_epu16(_mm512_sub_epi16(e.h.c[2], xv), e.h.q[2]),
                  m3 = _mm512_mulhi_epu16(_mm512_add_epi16(e.h.c[3], xv), e.h.q[3]);
    const __m512i hr = _mm512_add_epi16(m3, e.add[0]), hb = _mm512_add_epi16(m1, e.add[1]);
    const __m512i tr = _mm512_add_epi16(_mm512_add_epi16(hr, hr), correction(e, sv, 0));
    const __m512i tb = _mm512_add_epi16(_mm512_add_epi16(hb, hb), correction(e, su, 1));
    const __m512i l = _mm512_add_epi16(m0, m2);
    const __m512i tg = _mm512_add_epi16(_mm512_add_epi16(l, l), e.add[2]);
    sr[k] = _mm512_srai_epi16(_mm512_add_epi16(fy, tr), kFreeByte);
    sg[k] = _mm512_srai_epi16(_mm512_add_epi16(fy, tg), kFreeByte);
    sb[k] = _mm512_srai_epi16(_mm512_add_epi16(fy, tb), kFreeByte);
  }
  const __m512i r8 = _mm512_packus_epi16(sr[0], sr[1]), g8 = _mm512_packus_epi16(sg[0], sg[1]),
                b8 = _mm512_packus_epi16(sb[0], sb[1]);
  const __m512i high = _mm512_ternarylogic_epi32(r8, _mm512_srli_epi16(g8, 5), e.high, 0xE4);
  const __m512i low =
      _mm512_ternarylogic_epi32(_mm512_slli_epi16(g8, 3), _mm512_srli_epi16(b8, 3), e.low, 0xE4);
  // (the packs keep each 128-bit lane's columns: the bytes meet in them again)
  out[0] = _mm512_unpacklo_epi8(low, high), out[1] = _mm512_unpackhi_epi8(low, high);
}

// N band rows from y, u and w (luma row 2v, chroma row v, at the strip's
// first column), two a step, band row k's 32 pixels stored to row
// (Down ? k : N - 1 - k) of rows: held in memory rather than in registers, so
// that the steps keep their terms in registers, and the step not unrolled,
// its pointers run by their pitches (unrolled, the compiler keeps every
// step's addresses on the stack).
// Ends: the lines the luma loads end in fetched too (the right-hand strip
// of two, whose loads reach into the next pair's first line).
template <bool Down, int32_t N = 16, bool Ends = false>
TREK_AVX512VBMI TREK_INLINE void carryless_rows16(const Carryless512& e, const uint8_t* y,
                                                  const uint8_t* u, const uint8_t* w,
                                                  const int64_t pitch[3], __m512i* rows) {
  constexpr int32_t kAhead = 16;
  const int64_t p0 = pitch[0], p1 = pitch[1], p2 = pitch[2];
  // (as integers: the rows ahead may lie past the picture)
  uintptr_t ay = reinterpret_cast<uintptr_t>(y) + kAhead * 2 * p0,
            au = reinterpret_cast<uintptr_t>(u) + kAhead * p1,
            aw = reinterpret_cast<uintptr_t>(w) + kAhead * p2;
  __m512i* r = rows + (Down ? 0 : N - 1);
#pragma GCC unroll 1
  for (int32_t k = 0; k < N; k += 2) {
    const uint8_t* ys[4] = {y, y + p0, y + 2 * p0, y + 3 * p0};
    const uint8_t* us[2] = {u, u + p1};
    const uint8_t* ws[2] = {w, w + p2};
    for (const uintptr_t a : {ay, ay + p0, ay + 2 * p0, ay + 3 * p0, au, au + p1, aw, aw + p2})
      _mm_prefetch(reinterpret_cast<const char*>(a), _MM_HINT_T0);
    if (Ends)
      for (const uintptr_t a : {ay + 63, ay + p0 + 63, ay + 2 * p0 + 63, ay + 3 * p0 + 63})
        _mm_prefetch(reinterpret_cast<const char*>(a), _MM_HINT_T0);
    __m512i px[2];
    carryless_halved_pair(e, ys, us, ws, px);
    _mm512_store_si512(r, px[0]);
    _mm512_store_si512(r + (Down ? 1 : -1), px[1]);
    r += Down ? 2 : -2;
    y += 4 * p0, u += 2 * p1, w += 2 * p2;
    ay += 4 * p0, au += 2 * p1, aw += 2 * p2;
  }
}

// Eight held rows turned: lane L of q[k] holds column 8L + k of them.
TREK_AVX512VBMI TREK_INLINE void turn8(const __m512i* r, __m512i q[8]) {
  // (zero-masked for GCC 12, as above)
  const __m512i a0 = _mm512_unpacklo_epi16(r[0], r[1]), a1 = _mm512_unpackhi_epi16(r[0], r[1]),
                a2 = _mm512_unpacklo_epi16(r[2], r[3]), a3 = _mm512_unpackhi_epi16(r[2], r[3]),
                a4 = _mm512_unpacklo_epi16(r[4], r[5]), a5 = _mm512_unpackhi_epi16(r[4], r[5]),
                a6 = _mm512_unpacklo_epi16(r[6], r[7]), a7 = _mm512_unpackhi_epi16(r[6], r[7]);
  const __m512i b0 = _mm512_maskz_unpacklo_epi32(0xFFFF, a0, a2),
                b1 = _mm512_maskz_unpackhi_epi32(0xFFFF, a0, a2),
                b2 = _mm512_maskz_unpacklo_epi32(0xFFFF, a1, a3),
                b3 = _mm512_maskz_unpackhi_epi32(0xFFFF, a1, a3),
                b4 = _mm512_maskz_unpacklo_epi32(0xFFFF, a4, a6),
                b5 = _mm512_maskz_unpackhi_epi32(0xFFFF, a4, a6),
                b6 = _mm512_maskz_unpacklo_epi32(0xFFFF, a5, a7),
                b7 = _mm512_maskz_unpackhi_epi32(0xFFFF, a5, a7);
  q[0] = _mm512_maskz_unpacklo_epi64(0xFF, b0, b4),
  q[1] = _mm512_maskz_unpackhi_epi64(0xFF, b0, b4);
  q[2] = _mm512_maskz_unpacklo_epi64(0xFF, b1, b5),
  q[3] = _mm512_maskz_unpackhi_epi64(0xFF, b1, b5);
  q[4] = _mm512_maskz_unpacklo_epi64(0xFF, b2, b6),
  q[5] = _mm512_maskz_unpackhi_epi64(0xFF, b2, b6);
  q[6] = _mm512_maskz_unpacklo_epi64(0xFF, b3, b7),
  q[7] = _mm512_maskz_unpackhi_epi64(0xFF, b3, b7);
}

// Two tiles down a strip from y, u and w, turned and put side by side: 32
// bytes a destination row from base.
template <bool Down, bool Ends = false>
TREK_AVX512VBMI TREK_INLINE void carryless_pair16(const Carryless512& e, const uint8_t* y,
                                                  const uint8_t* u, const uint8_t* w,
                                                  const int64_t pitch[3], uint8_t* base, int64_t du,
                                                  __m512i* rows) {
  carryless_rows16<Down, 16, Ends>(e, y, u, w, pitch, rows);
  // (the rows go through memory: kept there, the turn reads them back)
  asm volatile("" ::: "memory");
  __m512i a[8], b[8];
  turn8(rows, a);
  turn8(rows + 8, b);
  const __m512i pick[2] = {_mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11),
                           _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15)};
  // (one pointer stepping a row, the other three rows at fixed offsets from it)
  const int64_t o1 = 8 * du, o2 = 16 * du, o3 = 24 * du;
  uint8_t* d = base;
#pragma GCC unroll 8
  for (int32_t k = 0; k < 8; ++k, d += du) {
    const __m512i x = _mm512_permutex2var_epi64(a[k], pick[0], b[k]),
                  z = _mm512_permutex2var_epi64(a[k], pick[1], b[k]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm512_maskz_extracti64x4_epi64(0xFF, x, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + o1),
                        _mm512_maskz_extracti64x4_epi64(0xFF, x, 1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + o2),
                        _mm512_maskz_extracti64x4_epi64(0xFF, z, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + o3),
                        _mm512_maskz_extracti64x4_epi64(0xFF, z, 1));
  }
}

// One tile alone so, turned: sixteen bytes a destination row from base.
template <bool Down>
TREK_AVX512VBMI TREK_INLINE void carryless_one8(const Carryless512& e, const uint8_t* y,
                                                const uint8_t* u, const uint8_t* w,
                                                const int64_t pitch[3], uint8_t* base, int64_t du,
                                                __m512i* rows) {
  carryless_rows16<Down, 8>(e, y, u, w, pitch, rows);
  asm volatile("" ::: "memory");
  __m512i q[8];
  turn8(rows, q);
  uint8_t *d0 = base, *d1 = base + 8 * du, *d2 = base + 16 * du, *d3 = base + 24 * du;
#pragma GCC unroll 8
  for (int32_t k = 0; k < 8; ++k) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d0), _mm512_maskz_extracti32x4_epi32(0xF, q[k], 0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d1), _mm512_maskz_extracti32x4_epi32(0xF, q[k], 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d2), _mm512_maskz_extracti32x4_epi32(0xF, q[k], 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d3), _mm512_maskz_extracti32x4_epi32(0xF, q[k], 3));
    d0 += du, d1 += du, d2 += du, d3 += du;
  }
}

// The turned halving so, in tiles of eight band rows, strips of 32
// columns down the whole band, two at a time (each destination row then
// written whole while it is held, the source read down the strips with the
// rows ahead fetched), two tiles' columns put side by side: 32 bytes a
// destination row, the pairs starting where those fall on 32-byte
// boundaries. Returns the columns done.
TREK_AVX512VBMI int32_t carryless_turned512(const BlitFast420& f, const uint8_t* const first[3],
                                            const int64_t pitch[3], int32_t tiles, int32_t width,
                                            uint8_t* at, int64_t du, int64_t dv) {
  constexpr int32_t kTile = 8, kChunk = 32;
  const Carryless512 e = carryless512(f);
  const bool down = dv > 0;
  const int32_t done = width & ~(kChunk - 1);
  alignas(64) __m512i rows[16];
  const uintptr_t lead = reinterpret_cast<uintptr_t>(at) - (down ? 0 : 30);
  const int32_t from = std::min((lead & 31) == 16 ? 1 : 0, tiles);
  const int64_t sy = kTile * 2 * pitch[0], su = kTile * pitch[1], sw = kTile * pitch[2],
                sd = kTile * dv;
  // Two strips side by side a tile pair at a time: the second reads the
  // source lines the first left in the cache (and fetches the next ones).
  for (int32_t c0 = 0; c0 < done; c0 += 2 * kChunk) {
    const int32_t strips = std::min(2, (done - c0) / kChunk);
    const uint8_t *y[2], *u[2], *w[2];
    uint8_t* base[2];
    for (int32_t j = 0; j < strips; ++j) {
      const int32_t c = c0 + j * kChunk;
      y[j] = first[0] + 2 * c, u[j] = first[1] + c, w[j] = first[2] + c;
      base[j] = at + du * c - (down ? 0 : 14);
    }
    auto step = [&](int32_t tilesOn) {
      for (int32_t j = 0; j < strips; ++j)
        y[j] += tilesOn * sy, u[j] += tilesOn * su, w[j] += tilesOn * sw, base[j] += tilesOn * sd;
    };
    int32_t t = 0;
    if (from) {
      for (int32_t j = 0; j < strips; ++j)
        if (down)
          carryless_one8<true>(e, y[j], u[j], w[j], pitch, base[j], du, rows);
        else
          carryless_one8<false>(e, y[j], u[j], w[j], pitch, base[j], du, rows);
      step(1), t = 1;
    }
    // (a pair's 32 bytes start 16 before a lone tile's where the destination runs back)
    for (int32_t j = 0; j < strips; ++j) base[j] -= down ? 0 : 16;
    for (; t + 2 <= tiles; t += 2, step(2)) {
      if (down)
        carryless_pair16<true>(e, y[0], u[0], w[0], pitch, base[0], du, rows);
      else
        carryless_pair16<false>(e, y[0], u[0], w[0], pitch, base[0], du, rows);
      if (strips == 2) {
        if (down)
          carryless_pair16<true, true>(e, y[1], u[1], w[1], pitch, base[1], du, rows);
        else
          carryless_pair16<false, true>(e, y[1], u[1], w[1], pitch, base[1], du, rows);
      }
    }
    for (int32_t j = 0; j < strips; ++j) base[j] += down ? 0 : 16;
    if (t < tiles) {
      for (int32_t j = 0; j < strips; ++j)
        if (down)
          carryless_one8<true>(e, y[j], u[j], w[j], pitch, base[j], du, rows);
        else
          carryless_one8<false>(e, y[j], u[j], w[j], pitch, base[j], du, rows);
    }
  }
  return done;
}
TREK_AVX2 int32_t samples_avx2(const BlitFast420& f, const uint16_t* y, const uint16_t* u,
                               const uint16_t* v, int32_t n, uint16_t* out) {
  const bool fixed = f.shift[0] == 23 && f.shift[1] == 22 && f.shift[2] == 23 && f.place[0] == 11 &&
                     f.place[1] == 5 && f.place[2] == 0;
  return fixed ? samples_avx2_rows<true>(f, y, u, v, n, out)
               : samples_avx2_rows<false>(f, y, u, v, n, out);
}

// Row pairs down from p, each pitch[0] luma rows, pitch[1] and pitch[2]
// chroma rows and pitch[3] destination rows on from the last, in clamp
// windows (false where they do not hold). done: the columns done in each.
// level: the fast-path hook's (4 and up in 512-bit lanes where the
// processor has them, 5 without carries where the tables allow).
TREK_AVX2 bool windows565_pairs(const BlitFast420& f, const RowPair& p, int32_t width,
                                int32_t pairs, const std::ptrdiff_t pitch[4], int32_t level,
                                int32_t* done) {
  if (!f.windows) return false;
  const bool wide = level >= 4;
  if (level >= 5 && f.carryless && width >= 64)
    *done = carryless_rows512(f, p, width, pairs, pitch);
  else if (wide && f.wide && f.products && f.yFactor)
    *done = f.windowsLow ? windows565_rows512<true, true>(f, p, width, pairs, pitch)
                         : windows565_rows512<false, true>(f, p, width, pairs, pitch);
  else if (wide && f.wide)
    *done = f.windowsLow ? windows565_rows512<true, false>(f, p, width, pairs, pitch)
                         : windows565_rows512<false, false>(f, p, width, pairs, pitch);
  else
    *done = f.windowsLow ? windows565_rows<true>(f, p, width, pairs, pitch)
                         : windows565_rows<false>(f, p, width, pairs, pitch);
  return true;
}

TREK_AVX2 int32_t fast420_avx2(const BlitFast420& f, const RowPair& p, int32_t width,
                               int32_t level) {
  int32_t done = 0;
  const std::ptrdiff_t none[4] = {};
  if (windows565_pairs(f, p, width, 1, none, level, &done)) return done;
  const bool fixed = f.shift[0] == 23 && f.shift[1] == 22 && f.shift[2] == 23 && f.place[0] == 11 &&
                     f.place[1] == 5 && f.place[2] == 0;
  return fixed ? fast420_avx2_rows<true>(f, p, width) : fast420_avx2_rows<false>(f, p, width);
}

// Up to two rows over one chroma row into 24- or 32-bit RGB, sixteen
// columns a step: the general loop's 32-bit sums and shifts lane by lane,
// the clamps as saturating packs. A 24-bit step stores four bytes past its
// pixels, so two columns are left after the last. Returns the columns done.
TREK_AVX2 int32_t wide420_avx2(const BlitWide420& f, const uint8_t* const ys[2], const uint8_t* u,
                               const uint8_t* v, uint8_t* const ds[2], int32_t rows,
                               int32_t width) {
  const __m256i kY = _mm256_set1_epi32(static_cast<int32_t>(f.yStep));
  const __m256i base = _mm256_set1_epi32(512);
  const __m128i sR = _mm_cvtsi32_si128(f.shift[0]), sG = _mm_cvtsi32_si128(f.shift[1]),
                sB = _mm_cvtsi32_si128(f.shift[2]);
  const __m256i order = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f.order));
  const __m256i pairs[2] = {_mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3),
                            _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7)};
  const int32_t bytes = f.bytes, past = bytes == 3 ? 2 : 0;
  const int* ut = reinterpret_cast<const int*>(f.ut);
  const int* vt = reinterpret_cast<const int*>(f.vt);
  int32_t c = 0;
  for (; c + 16 + past <= width; c += 16) {
    const __m256i cu =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + c / 2)));
    const __m256i cv =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + c / 2)));
    const __m256i wu = _mm256_i32gather_epi32(ut, cu, 4), wv = _mm256_i32gather_epi32(vt, cv, 4);
    for (int32_t h = 0; h < 2; ++h) {
      const __m256i tu = _mm256_permutevar8x32_epi32(wu, pairs[h]);
      const __m256i tv = _mm256_permutevar8x32_epi32(wv, pairs[h]);
      const __m256i tg = _mm256_slli_epi32(_mm256_add_epi32(tu, tv), 16);
      for (int32_t k = 0; k < rows; ++k) {
        const __m256i y = _mm256_cvtepu8_epi32(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ys[k] + c + 8 * h)));
        const __m256i ty = _mm256_mullo_epi32(y, kY);
        const __m256i r = _mm256_sub_epi32(_mm256_srl_epi32(_mm256_add_epi32(ty, tv), sR), base);
        const __m256i g = _mm256_sub_epi32(_mm256_srl_epi32(_mm256_add_epi32(ty, tg), sG), base);
        const __m256i b = _mm256_sub_epi32(_mm256_srl_epi32(_mm256_add_epi32(ty, tu), sB), base);
        // (per lane: red, green, blue bytes of its four pixels, held to 0..255)
        const __m256i rgb = _mm256_packus_epi16(_mm256_packs_epi32(r, g), _mm256_packs_epi32(b, b));
        const __m256i px = _mm256_shuffle_epi8(rgb, order);
        uint8_t* d = ds[k] + static_cast<std::ptrdiff_t>(bytes) * (c + 8 * h);
        if (bytes == 4) {
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), px);
        } else {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(px));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 12), _mm256_extracti128_si256(px, 1));
        }
      }
    }
  }
  return c;
}
#endif

// Source rows read without positions: a 2:1 shrink's columns take the
// floor mean of two neighbouring bytes (a + ((b - a) * 0x8000 >> 16)), a
// 1:1 plane's (the chroma of a 2:1 shrink) one byte each. Returns the
// columns of the first n done in vectors.
int32_t row_means(const uint8_t* row, int32_t n, uint16_t* out, int32_t level);
int32_t row_bytes(const uint8_t* row, int32_t n, uint16_t* out, int32_t level);

#ifdef TREK_BLIT_AVX2
TREK_AVX2 int32_t row_means_avx2(const uint8_t* row, int32_t n, uint16_t* out) {
  const __m256i low = _mm256_set1_epi16(0xFF);
  int32_t c = 0;
  for (; c + 16 <= n; c += 16) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 2 * c));
    const __m256i sum = _mm256_add_epi16(_mm256_and_si256(x, low), _mm256_srli_epi16(x, 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c), _mm256_srli_epi16(sum, 1));
  }
  return c;
}
TREK_AVX2 int32_t row_bytes_avx2(const uint8_t* row, int32_t n, uint16_t* out) {
  int32_t c = 0;
  for (; c + 16 <= n; c += 16)
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(out + c),
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c))));
  return c;
}
#endif

int32_t row_means(const uint8_t* row, int32_t n, uint16_t* out, int32_t level) {
  int32_t c = 0;
#ifdef TREK_BLIT_AVX2
  if (level >= 3 && __builtin_cpu_supports("avx2")) c = row_means_avx2(row, n, out);
#endif
#ifdef __SSE2__
  if (level >= 2) {
    const __m128i low = _mm_set1_epi16(0xFF);
    for (; c + 8 <= n; c += 8) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * c));
      const __m128i sum = _mm_add_epi16(_mm_and_si128(x, low), _mm_srli_epi16(x, 8));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), _mm_srli_epi16(sum, 1));
    }
  }
#endif
  for (; c < n; ++c) out[c] = static_cast<uint16_t>((row[2 * c] + row[2 * c + 1]) >> 1);
  return c;
}

int32_t row_bytes(const uint8_t* row, int32_t n, uint16_t* out, int32_t level) {
  int32_t c = 0;
#ifdef TREK_BLIT_AVX2
  if (level >= 3 && __builtin_cpu_supports("avx2")) c = row_bytes_avx2(row, n, out);
#endif
#ifdef __SSE2__
  if (level >= 2)
    for (; c + 8 <= n; c += 8)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c),
                       _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + c)),
                                         _mm_setzero_si128()));
#endif
  for (; c < n; ++c) out[c] = row[c];
  return c;
}

// What a band's columns read, kept per thread for the next band over the
// same columns of the same blit (each frame of a video at one size).
#ifdef TREK_BLIT_AVX2
// The scaled RGB route's channels, as shift counts and masks.
struct Rgb16Lanes {
  int32_t mask[3], right[3], left[3], low[3], drop[3], place[3];
};

// lerp16 in 16-bit lanes: the signed high product of the difference and
// the fraction read as signed, plus the difference where the fraction's
// top bit was taken for a sign.
TREK_AVX2 TREK_INLINE __m256i lerp_words(__m256i x, __m256i y, __m256i f) {
  const __m256i d = _mm256_sub_epi16(y, x);
  const __m256i m =
      _mm256_add_epi16(_mm256_mulhi_epi16(d, f), _mm256_and_si256(d, _mm256_srai_epi16(f, 15)));
  return _mm256_add_epi16(x, m);
}

// n (a multiple of 16) bilinear 16-bit pixels of a row from its two source
// rows, each column's two samples side by side (or its fraction 0): one
// 32-bit gather a row for both. The pixel loop's steps, sixteen a time;
// the lanes go in the packs' order and are put back in order at the store.
TREK_AVX2 void rgb16_rows_avx2(const Rgb16Lanes& k, const uint8_t* top, const uint8_t* bottom,
                               const int32_t* a, const int32_t* w, int32_t wy, int32_t n,
                               uint16_t* out) {
  const __m256i vy = _mm256_set1_epi16(static_cast<int16_t>(wy));
  const __m256i half = _mm256_set1_epi32(0xFFFF);
  const auto* t = reinterpret_cast<const int*>(top);
  const auto* d = reinterpret_cast<const int*>(bottom);
  __m256i mask[3], low[3];
  __m128i right[3], left[3], drop[3], place[3];
  for (int32_t i = 0; i < 3; ++i) {
    mask[i] = _mm256_set1_epi16(static_cast<int16_t>(k.mask[i]));
    low[i] = _mm256_set1_epi16(static_cast<int16_t>(k.low[i]));
    right[i] = _mm_cvtsi32_si128(k.right[i]), left[i] = _mm_cvtsi32_si128(k.left[i]);
    drop[i] = _mm_cvtsi32_si128(k.drop[i]), place[i] = _mm_cvtsi32_si128(k.place[i]);
  }
  for (int32_t c = 0; c < n; c += 16) {
    const __m256i i0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + c));
    const __m256i i1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + c + 8));
    const __m256i t0 = _mm256_i32gather_epi32(t, i0, 1), t1 = _mm256_i32gather_epi32(t, i1, 1);
    const __m256i b0 = _mm256_i32gather_epi32(d, i0, 1), b1 = _mm256_i32gather_epi32(d, i1, 1);
    const __m256i q[4] = {
        _mm256_packus_epi32(_mm256_and_si256(t0, half), _mm256_and_si256(t1, half)),
        _mm256_packus_epi32(_mm256_srli_epi32(t0, 16), _mm256_srli_epi32(t1, 16)),
        _mm256_packus_epi32(_mm256_and_si256(b0, half), _mm256_and_si256(b1, half)),
        _mm256_packus_epi32(_mm256_srli_epi32(b0, 16), _mm256_srli_epi32(b1, 16))};
    const __m256i wx =
        _mm256_packus_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + c)),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + c + 8)));
    __m256i px = _mm256_setzero_si256();
    for (int32_t i = 0; i < 3; ++i) {
      __m256i ch[4];
      for (int32_t j = 0; j < 4; ++j)
        ch[j] =
            _mm256_sll_epi16(_mm256_srl_epi16(_mm256_and_si256(q[j], mask[i]), right[i]), left[i]);
      const __m256i mixed = _mm256_and_si256(
          lerp_words(lerp_words(ch[0], ch[1], wx), lerp_words(ch[2], ch[3], wx), vy), low[i]);
      px = _mm256_or_si256(px, _mm256_sll_epi16(_mm256_srl_epi16(mixed, drop[i]), place[i]));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c), _mm256_permute4x64_epi64(px, 0xD8));
  }
}
#endif

struct ColumnPlan {
  struct Run {
    int32_t kind = 0, from = 0, n = 0;
  };
  struct Shuffles {
    int32_t groups = 0;
    std::vector<int32_t> base;
    std::vector<uint8_t> masks;
  };
  std::array<int32_t, 16> key{};         // what the columns were worked out from
  std::vector<int32_t> offsets, weight;  // per column and plane: both samples' bytes; the fraction
  Run runs[3];
  int32_t gatherable[3];
  std::vector<uint16_t> weight16;
  Shuffles shuffles[3];
};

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
  // path): the same table arithmetic as the blocks, a row pair at a time.
  bool fast_420_to_16(int32_t width, int32_t rows, const int32_t dp[3], const int32_t sp[3],
                      uint8_t* const dst[3], uint8_t* const src[3]) const {
    const BlitFast420* f = st_.fast420;
    const int32_t level = g_fastPaths.load(std::memory_order_relaxed);
    if (!f || level == 0 || s_->transpose || s_->mirrorColumns) return false;
    const bool vector = level >= 2 && f->vector;
    int32_t skip = 0;  // columns every row pair has had done
#ifdef TREK_BLIT_AVX2
    if (level >= 3 && f->vector == 2) {
      const std::ptrdiff_t pitch[4] = {sp[0], sp[1], sp[2], dp[0]};
      const RowPair first{src[0], src[0] + sp[0], src[1], src[2], dst[0], dst[0] + dp[0]};
      if (windows565_pairs(*f, first, width, (rows + 1) / 2, pitch, level, &skip) && skip == width)
        return true;
    }
#endif
    for (int32_t row = 0; row < rows; row += 2) {
      const RowPair p{src[0] + static_cast<std::ptrdiff_t>(row) * sp[0],
                      src[0] + static_cast<std::ptrdiff_t>(row) * sp[0] + sp[0],
                      src[1] + static_cast<std::ptrdiff_t>(row / 2) * sp[1],
                      src[2] + static_cast<std::ptrdiff_t>(row / 2) * sp[2],
                      dst[0] + static_cast<std::ptrdiff_t>(row) * dp[0],
                      dst[0] + static_cast<std::ptrdiff_t>(row) * dp[0] + dp[0]};
      int32_t done = skip;
#ifdef TREK_BLIT_AVX2
      if (level >= 3 && f->vector == 2 && !skip) done = fast420_avx2(*f, p, width, level);
#endif
      if (vector) done += fast420_vector(*f, p.from(done), width - done);
      fast420_scalar(*f, p, done, width);
    }
    return true;
  }

  // Pixel by pixel over the band, from exact positions.
  void pixels(const int32_t rect[4], const int32_t dp[3], const int32_t sp[3], uint8_t* const ds[3],
              uint8_t* const sb[3]) const {
    if (scaled_yuv_to_rgb(rect, dp, sp, ds, sb)) return;
    if (scaled_rgb_to_rgb(rect, dp, sp, ds, sb)) return;
    for (int32_t y = rect[1]; y < rect[3]; ++y)
      for (int32_t x = rect[0]; x < rect[2]; ++x) {
        Pixel px{};
        sample(x, y, sp, sb, &px);
        put(x, y, rect, dp, ds, px, true);
      }
  }

  // The walk of the pair and quad routines: the band in blocks of the
  // walk's shape, each pixel sampled at its own position but taking the
  // chroma of the pixel the tables name, and writing a YUV destination's
  // chroma only where they say.
  void walk(const int32_t rect[4], const int32_t dp[3], const int32_t sp[3], uint8_t* const ds[3],
            uint8_t* const sb[3]) const {
    if (st_.directFast && direct_420_to_16(rect, dp, sp, ds, sb)) return;
    const BlitWalkTables& w = r_.walk;
    const bool chroma = yuv_source() && r_.d.src.kind != kBlitKindGrey;
    for (int32_t by = rect[1]; by < rect[3]; by += w.rows)
      for (int32_t bx = rect[0]; bx < rect[2]; bx += w.cols) {
        int32_t saved[4][2] = {};
        for (int32_t k = 0; k < w.count; ++k) {
          const int32_t x = bx + (w.pos[k] & 1), y = by + (w.pos[k] >> 1);
          Pixel px{};
          sample(std::min(x, rect[2] - 1), std::min(y, rect[3] - 1), sp, sb, &px);
          if (chroma && w.chromaFrom[k] != k)
            px.c[1] = saved[w.chromaFrom[k]][0], px.c[2] = saved[w.chromaFrom[k]][1];
          saved[k][0] = px.c[1], saved[k][1] = px.c[2];
          if (x < rect[2] && y < rect[3]) put(x, y, rect, dp, ds, px, w.storeChroma[k]);
        }
      }
  }

 private:
  // One sampled pixel of transformed (x, y) converted and stored where the
  // band's start pointers put it; chroma: whether a YUV destination's
  // chroma planes take this pixel's.
  void put(int32_t x, int32_t y, const int32_t rect[4], const int32_t dp[3], uint8_t* const ds[3],
           Pixel px, bool chroma) const {
    const SubBlitter& s = *s_;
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
      if (chroma && r_.dstPlanes == 3 && at[1] && at[2]) {
        *at[1] = static_cast<uint8_t>(px.c[1]);
        *at[2] = static_cast<uint8_t>(px.c[2]);
      }
    } else if (at[0]) {
      store(at[0], dst_bytes(), pack_rgb(px));
    }
  }

  // The quad routine at 1:1 from 4:2:0 into 16-bit RGB, neither turned nor
  // mirrored along columns: its anchors share chroma as the row pairs do,
  // so they serve wherever no sample of the band is clamped.
  bool direct_420_to_16(const int32_t rect[4], const int32_t dp[3], const int32_t sp[3],
                        uint8_t* const ds[3], uint8_t* const sb[3]) const {
    const SubBlitter& s = *s_;
    const int32_t width = rect[2] - rect[0], rows = rect[3] - rect[1];
    const int32_t bx = rect[0] - (s.dstOriginX - s.srcOriginX);
    const int32_t by = rect[1] - (s.dstOriginY - s.srcOriginY);
    if (width <= 0 || rows <= 0 || bx < s.srcRect[0] || bx + width > s.srcRect[2] ||
        by < s.srcRect[1] || by + rows > s.srcRect[3])
      return false;
    uint8_t* src[3] = {sb[0], sb[1], sb[2]};
    uint8_t* dst[3] = {ds[0], ds[1], ds[2]};
    for (int32_t i = 0; i < r_.srcPlanes; ++i)
      src[i] += (by >> log2(r_.srcSub.vertical[i])) * sp[i] +
                (bx >> log2(r_.srcSub.horizontal[i])) * s.src.step[i];
    return fast_420_to_16(width, rows, dp, sp, dst, src);
  }

  static int32_t log2(int32_t f) { return f == 4 ? 2 : f == 2 ? 1 : 0; }
  // The plane factors are 1, 2 or 4: shifts (arithmetic, so flooring).
  [[gnu::always_inline]] static int32_t floor_div(int32_t a, int32_t b) {
    if (b == 1) return a;
    if (b == 2) return a >> 1;
    if (b == 4) return a >> 2;
    return a >= 0 ? a / b : -((-a + b - 1) / b);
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

  // Where a band column or row samples: the clamped sample and its
  // neighbour, and the 16-bit fraction between them (0 for nearest).
  struct Tap {
    int32_t at, next, weight;
  };
  [[gnu::always_inline]] static Tap tap(int64_t pos, bool lerp, int32_t lo, int32_t hi) {
    auto clamp = [&](int64_t v) {
      return static_cast<int32_t>(std::clamp<int64_t>(v, lo, hi - 1));
    };
    const int32_t at = clamp(pos >> 16);
    return {at, lerp ? clamp((pos >> 16) + 1) : at,
            lerp && pos >= 0 ? static_cast<int32_t>(pos & 0xFFFF) : 0};
  }
  Tap tap_x(int32_t x) const {
    const SubBlitter& s = *s_;
    int64_t f = int64_t{x - s.dstOriginX} * s.stepX + (int64_t{s.srcOriginX} << 16);
    const bool lerp = r_.interpolate && s.stepX != 0x10000;
    if (lerp) f += int64_t{s.stepX / 2} - 0x8000;
    return tap(f, lerp, s.srcRect[0], s.srcRect[2]);
  }
  [[gnu::always_inline]] Tap tap_y(int32_t y) const {
    const SubBlitter& s = *s_;
    int64_t f = int64_t{y - s.dstOriginY} * s.stepY + (int64_t{s.srcOriginY} << 16);
    const bool lerp = r_.interpolate && s.stepY != 0x10000;
    if (lerp) f += int64_t{s.stepY / 2} - 0x8000;
    return tap(f, lerp, s.srcRect[1], s.srcRect[3]);
  }

  // 4:2:0 to 16-bit RGB at one source pixel per destination pixel, neither
  // turned nor mirrored (a decoder's band at its own size): every column
  // and row reads its own sample and its chroma pair's, so the row-pair
  // route of the unscaled blit gives the same pixels without the
  // positions, the interpolated rows and their buffers.
  bool unit_420_to_16(const int32_t rect[4], const int32_t dp[3], const int32_t sp[3],
                      uint8_t* const ds[3], uint8_t* const sb[3]) const {
    const SubBlitter& s = *s_;
    const BlitFast420* f = st_.fast420;
    const int32_t level = g_fastPaths.load(std::memory_order_relaxed);
    if (!f || s.stepX != 0x10000 || s.stepY != 0x10000 || s.transpose || s.mirrorColumns ||
        s.mirrorRows || dst_bytes() != 2 || s.dstStep[0] != 2 || s.src.step[0] != 1 ||
        s.src.step[1] != 1 || s.src.step[2] != 1 || r_.srcSub.horizontal[0] != 1 ||
        r_.srcSub.vertical[0] != 1)
      return false;
    for (int32_t i = 1; i < 3; ++i)
      if (r_.srcSub.horizontal[i] != 2 || r_.srcSub.vertical[i] != 2) return false;
    // (the row-pair route places the produced bits without dropping any)
    for (int32_t i = 0; i < 3; ++i)
      if (r_.d.dstBits[2 - i] != r_.producedBits[i]) return false;
    const int32_t width = rect[2] - rect[0], rows = rect[3] - rect[1];
    const int32_t x0 = rect[0] - s.dstOriginX + s.srcOriginX;
    const int32_t y0 = rect[1] - s.dstOriginY + s.srcOriginY;
    // Only where no position is clamped and the chroma pairs start even.
    if ((x0 & 1) || x0 < s.srcRect[0] || x0 + width > s.srcRect[2] || y0 < s.srcRect[1] ||
        y0 + rows > s.srcRect[3])
      return false;
    const int32_t even = width & ~1;
    const uint8_t* t = f->clamp;
    auto pixel = [&](uint8_t y, uint8_t u, uint8_t v) {
      const uint32_t ty = f->yt[y], tu = f->ut[u], tv = f->vt[v];
      return static_cast<uint16_t>(t[(ty + tv) >> f->shift[0]] << f->place[0] |
                                   t[(ty + ((tu + tv) << 16)) >> f->shift[1]] << f->place[1] |
                                   t[(ty + tu) >> f->shift[2]] << f->place[2]);
    };
    for (int32_t v = 0; v < rows;) {
      const int32_t y = y0 + v;
      // A row pair shares its chroma row; a lone row is run as a pair of itself.
      const int32_t n = (y & 1) == 0 && v + 1 < rows ? 2 : 1;
      const uint8_t* yr0 = sb[0] + static_cast<std::ptrdiff_t>(y) * sp[0] + x0;
      const uint8_t* yr1 = n == 2 ? yr0 + sp[0] : yr0;
      const uint8_t* ur = sb[1] + static_cast<std::ptrdiff_t>(y >> 1) * sp[1] + x0 / 2;
      const uint8_t* vr = sb[2] + static_cast<std::ptrdiff_t>(y >> 1) * sp[2] + x0 / 2;
      uint8_t* d0 = ds[0] + static_cast<std::ptrdiff_t>(v) * dp[0];
      uint8_t* d1 = n == 2 ? d0 + dp[0] : d0;
      const RowPair p{yr0, yr1, ur, vr, d0, d1};
      int32_t done = 0;
#ifdef TREK_BLIT_AVX2
      if (level >= 3 && f->vector == 2) done = fast420_avx2(*f, p, even, level);
#endif
      if (level >= 2 && f->vector) done += fast420_vector(*f, p.from(done), even - done);
      fast420_scalar(*f, p, done, even);
      if (even < width)
        for (int32_t k = 0; k < n; ++k)
          ce::put_le16((k ? d1 : d0) + 2 * even,
                       pixel((k ? yr1 : yr0)[even], ur[even / 2], vr[even / 2]));
      v += n;
    }
    return true;
  }

  // 4:2:0 to 24- or 32-bit RGB at one source pixel per destination pixel,
  // neither turned nor mirrored along columns: the general loop's words,
  // sums and clamp bytes per pixel, a row pair over its chroma row at a
  // time, without the positions and the rows held.
  bool unit_420_to_wide(const int32_t rect[4], const int32_t dp[3], const int32_t sp[3],
                        uint8_t* const ds[3], uint8_t* const sb[3]) const {
    const SubBlitter& s = *s_;
    const BlitWide420* f = st_.wide420;
    const int32_t level = g_fastPaths.load(std::memory_order_relaxed);
    if (!f || s.stepX != 0x10000 || s.stepY != 0x10000 || s.transpose || s.mirrorColumns ||
        dst_bytes() != f->bytes || s.dstStep[0] != f->bytes || s.src.step[0] != 1 ||
        s.src.step[1] != 1 || s.src.step[2] != 1 || r_.srcSub.horizontal[0] != 1 ||
        r_.srcSub.vertical[0] != 1)
      return false;
    for (int32_t i = 1; i < 3; ++i)
      if (r_.srcSub.horizontal[i] != 2 || r_.srcSub.vertical[i] != 2) return false;
    const int32_t width = rect[2] - rect[0], rows = rect[3] - rect[1];
    const int32_t x0 = rect[0] - s.dstOriginX + s.srcOriginX;
    const int32_t y0 = rect[1] - s.dstOriginY + s.srcOriginY;
    // Only where no position is clamped.
    if (x0 < s.srcRect[0] || x0 + width > s.srcRect[2] || y0 < s.srcRect[1] ||
        y0 + rows > s.srcRect[3])
      return false;
    const uint8_t* t = f->clamp;
    const int32_t bytes = f->bytes;
    auto put = [&](uint8_t* at, uint8_t y, uint8_t u, uint8_t v) {
      const uint32_t wy = f->yt[y], wu = f->ut[u], wv = f->vt[v];
      const uint32_t ch[3] = {t[(wy + wv) >> f->shift[0]],
                              t[(wy + ((wu + wv) << 16)) >> f->shift[1]],
                              t[(wy + wu) >> f->shift[2]]};
      uint32_t px = 0;
      for (int32_t i = 0; i < 3; ++i) px |= (ch[i] >> f->drop[i]) << f->place[i];
      store(at, bytes, px);
    };
    // (the start pointer already faces mirrored rows: the pitch is negated)
    const std::ptrdiff_t pitch = dp[0];
    const int32_t lead = x0 & 1;  // a first column on an odd one has its chroma pair to itself
    for (int32_t v = 0; v < rows;) {
      const int32_t y = y0 + v;
      const int32_t n = (y & 1) == 0 && v + 1 < rows ? 2 : 1;
      const uint8_t* ys[2] = {sb[0] + static_cast<std::ptrdiff_t>(y) * sp[0] + x0, nullptr};
      ys[1] = ys[0] + sp[0];
      const uint8_t* ur = sb[1] + static_cast<std::ptrdiff_t>(y >> 1) * sp[1] + (x0 >> 1);
      const uint8_t* vr = sb[2] + static_cast<std::ptrdiff_t>(y >> 1) * sp[2] + (x0 >> 1);
      uint8_t* d[2] = {ds[0] + static_cast<std::ptrdiff_t>(v) * pitch, nullptr};
      d[1] = d[0] + pitch;
      int32_t done = std::min(lead, width);
      for (int32_t k = 0; k < n && done; ++k) put(d[k], ys[k][0], ur[0], vr[0]);
#ifdef TREK_BLIT_AVX2
      if (level >= 3 && f->vector == 2 && width > lead) {
        const uint8_t* yl[2] = {ys[0] + lead, ys[1] + lead};
        uint8_t* dl[2] = {d[0] + bytes * lead, d[1] + bytes * lead};
        done += wide420_avx2(*f, yl, ur + lead, vr + lead, dl, n, width - lead);
      }
#endif
      for (int32_t k = 0; k < n; ++k)
        for (int32_t c = done; c < width; ++c)
          put(d[k] + static_cast<std::ptrdiff_t>(bytes) * c, ys[k][c], ur[(c + lead) >> 1],
              vr[(c + lead) >> 1]);
      v += n;
    }
    return true;
  }

  // The runs plan_columns finds for a band of an exact 2:1 bilinear halving
  // across (luma pairs at half weight, 4:2:0 chroma one byte a column)
  // whose columns are clamped nowhere, found from the band's ends: every
  // position in between is the same line. False where that does not hold.
  bool halving_runs(const int32_t rect[4], int32_t planes, int32_t level,
                    ColumnPlan::Run runs[3]) const {
    const SubBlitter& s = *s_;
    const int32_t width = rect[2] - rect[0];
    if (planes != 3 || level < 2 || width <= 0 || !r_.interpolate || s.stepX != 0x20000 ||
        r_.srcSub.horizontal[0] != 1 || r_.srcSub.horizontal[1] != 2 ||
        r_.srcSub.horizontal[2] != 2 || s.src.step[0] != 1 || s.src.step[1] != 1 ||
        s.src.step[2] != 1)
      return false;
    const Tap first = tap_x(rect[0]), last = tap_x(rect[2] - 1);
    if (first.weight != 0x8000 || (first.at & 1) || first.next != first.at + 1 ||
        last.at != first.at + 2 * (width - 1) || last.next != last.at + 1 || last.weight != 0x8000)
      return false;
    runs[0] = {2, first.at, width};
    runs[1] = runs[2] = {1, first.at / 2, width};
    return true;
  }

  void plan_columns(ColumnPlan* plan, const int32_t rect[4], int32_t planes, int32_t level) const {
    using Run = ColumnPlan::Run;
    using Shuffles = ColumnPlan::Shuffles;
    const SubBlitter& s = *s_;
    const size_t w = static_cast<size_t>(rect[2] - rect[0]);
    std::vector<int32_t>& offsets = plan->offsets;
    std::vector<int32_t>& weight = plan->weight;
    Run* runs = plan->runs;
    int32_t* gatherable = plan->gatherable;
    std::vector<uint16_t>& weight16 = plan->weight16;
    Shuffles* shuffles = plan->shuffles;
    // Per column and plane: the byte offsets of both samples; the fraction.
    offsets.assign(w * 6, 0), weight.assign(w, 0);
    for (size_t u = 0; u < w; ++u) {
      const Tap t = tap_x(rect[0] + static_cast<int32_t>(u));
      weight[u] = t.weight;
      for (int32_t i = 0; i < planes; ++i) {
        const int32_t h = r_.srcSub.horizontal[i];
        offsets[(2 * i) * w + u] = floor_div(t.at, h) * s.src.step[i];
        offsets[(2 * i + 1) * w + u] = floor_div(t.next, h) * s.src.step[i];
      }
    }
    // Leading columns that read two neighbouring bytes at half weight (kind
    // 2) or one byte (kind 1) from consecutive offsets, where they cover
    // most of the band; not on the scalar level, which keeps the general form.
    for (int32_t i = 0; i < 3; ++i) runs[i] = Run{};
    for (int32_t i = 0; i < planes && level >= 2; ++i) {
      const int32_t *a = &offsets[(2 * i) * w], *b = &offsets[(2 * i + 1) * w];
      Run& r = runs[i];
      r.from = a[0];
      auto mean = [&](size_t u) {
        return a[u] == r.from + 2 * static_cast<int32_t>(u) && b[u] == a[u] + 1 &&
               weight[u] == 0x8000;
      };
      auto one = [&](size_t u) {
        return a[u] == r.from + static_cast<int32_t>(u) && (b[u] == a[u] || weight[u] == 0);
      };
      size_t n = 0;
      if (r.from < 0) continue;
      if (mean(0)) {
        while (n < w && mean(n)) ++n;
        r.kind = 2;
      } else if (one(0)) {
        while (n < w && one(n)) ++n;
        r.kind = 1;
      }
      r.n = static_cast<int32_t>(n);
      if (4 * n < 3 * w) r.kind = 0;
    }
    // The columns whose four-byte reads stay among the bytes a row's
    // samples reach anyway (the vector form reads four bytes per sample).
    for (int32_t i = 0; i < 3; ++i) gatherable[i] = 0;
    for (int32_t i = 0; i < planes; ++i) {
      if (runs[i].kind) continue;  // (read as a run)
      const int32_t *a = &offsets[(2 * i) * w], *b = &offsets[(2 * i + 1) * w];
      int32_t last = 0;
      for (size_t u = 0; u < w; ++u) last = std::max({last, a[u], b[u]});
      size_t u = 0;
      while (u < w && a[u] >= 0 && b[u] >= 0 && std::max(a[u], b[u]) + 3 <= last) ++u;
      gatherable[i] = static_cast<int32_t>(u);
    }
    // Leading groups of eight columns whose samples (and the sixteen bytes
    // read for them) lie within sixteen bytes the row's samples reach.
    weight16.assign(w, 0);
    for (size_t u = 0; u < w; ++u) weight16[u] = static_cast<uint16_t>(weight[u]);
    for (int32_t i = 0; i < 3; ++i)
      shuffles[i].groups = 0, shuffles[i].base.clear(), shuffles[i].masks.clear();
    for (int32_t i = 0; i < planes; ++i) {
      if (runs[i].kind) continue;
      const int32_t *a = &offsets[(2 * i) * w], *b = &offsets[(2 * i + 1) * w];
      int32_t last = 0;
      for (size_t u = 0; u < w; ++u) last = std::max({last, a[u], b[u]});
      Shuffles& sh = shuffles[i];
      for (size_t g = 0; 8 * g + 8 <= w; ++g) {
        // (near the row's end the sixteen bytes end at its last sample)
        const int32_t from = std::min(a[8 * g], last - 15);
        bool ok = from >= 0;
        uint8_t m[32];
        for (size_t k = 0; k < 8 && ok; ++k) {
          const int32_t ra = a[8 * g + k] - from, rb = b[8 * g + k] - from;
          ok = ra >= 0 && ra < 16 && rb >= 0 && rb < 16;
          m[2 * k] = static_cast<uint8_t>(ra), m[2 * k + 1] = 0x80;
          m[16 + 2 * k] = static_cast<uint8_t>(rb), m[16 + 2 * k + 1] = 0x80;
        }
        if (!ok) break;
        sh.base.push_back(from);
        sh.masks.insert(sh.masks.end(), m, m + 32);
        ++sh.groups;
      }
    }
  }

  // Planar YUV to one-plane RGB, scaled or turned: what sample() and the
  // pixel loop give, with the positions worked out once per column and
  // row, each source row of a plane interpolated along once for all the
  // band rows that read it, and the destination walked by two strides.
  bool scaled_yuv_to_rgb(const int32_t rect[4], const int32_t dp[3], const int32_t sp[3],
                         uint8_t* const ds[3], uint8_t* const sb[3]) const {
    const SubBlitter& s = *s_;
    const BlitDescription& d = r_.d;
    if (g_fastPaths.load(std::memory_order_relaxed) == 0 || r_.direction != kBlitYuvToRgb ||
        r_.srcSwap || !ds[0] || r_.dstPlanes != 1 || s.dstHFactor[0] != 1 || s.dstVFactor[0] != 1 ||
        !st_.yuvToRgb)
      return false;
    const bool grey = d.src.kind == kBlitKindGrey;
    const int32_t planes = grey ? 1 : 3;
    for (int32_t i = 0; i < planes; ++i)
      if (!sb[i]) return false;
    const int32_t width = rect[2] - rect[0], rows = rect[3] - rect[1];
    if (width <= 0 || rows <= 0) return true;
    if (!grey && unit_420_to_16(rect, dp, sp, ds, sb)) return true;
    if (!grey && unit_420_to_wide(rect, dp, sp, ds, sb)) return true;
    const size_t w = static_cast<size_t>(width);
    const int32_t level = g_fastPaths.load(std::memory_order_relaxed);
    // (per thread: the plan is scratch that the next band reuses)
    thread_local ColumnPlan plan;
    const std::array<int32_t, 16> key = {rect[0],
                                         width,
                                         planes,
                                         level,
                                         s.dstOriginX,
                                         static_cast<int32_t>(s.stepX),
                                         s.srcOriginX,
                                         s.srcRect[0],
                                         s.srcRect[2],
                                         r_.interpolate,
                                         r_.srcSub.horizontal[0],
                                         r_.srcSub.horizontal[1],
                                         r_.srcSub.horizontal[2],
                                         s.src.step[0],
                                         s.src.step[1],
                                         s.src.step[2]};
    auto planned = [&] {
      if (key != plan.key || plan.offsets.empty()) {
        plan_columns(&plan, rect, planes, level);
        plan.key = key;
      }
      return plan.runs;
    };
    ColumnPlan::Run halved[3];
    const bool halving = halving_runs(rect, planes, level, halved);
#ifndef NDEBUG
    // (the shortcut is what the plan finds)
    if (halving)
      for (int32_t i = 0; i < 3; ++i)
        if (planned()[i].kind != halved[i].kind || planned()[i].from != halved[i].from ||
            planned()[i].n != halved[i].n)
          std::abort();
#endif
    const std::vector<int32_t>& offsets = plan.offsets;
    const std::vector<int32_t>& weight = plan.weight;
    const ColumnPlan::Run* runs = halving ? halved : planned();
    const int32_t* gatherable = plan.gatherable;
    const std::vector<uint16_t>& weight16 = plan.weight16;
    const ColumnPlan::Shuffles* shuffles = plan.shuffles;
    const BlitFast420* f = st_.fast420;
    [[maybe_unused]] const bool lanes =
        level >= 3 && f && f->vector == 2 && f->chromaFormula && dst_bytes() == 2;
    // Per plane, two of its rows interpolated along, by the plane row.
    // (the buffers are the thread's scratch, sized again for each band)
    struct Lines {
      std::vector<uint16_t> v[2];
      int32_t held[2];
    };
    thread_local Lines lines[3];
    for (int32_t i = 0; i < 3; ++i) {
      lines[i].v[0].assign(w, 128), lines[i].v[1].assign(w, 128);
      lines[i].held[0] = lines[i].held[1] = INT32_MIN;
    }
    auto fill = [&](int32_t i, int32_t slot, int32_t row) {
      Lines& l = lines[i];
      l.held[slot] = row;
      const uint8_t* p = sb[i] + static_cast<int64_t>(row) * sp[i];
      const int32_t *a = &offsets[(2 * i) * w], *b = &offsets[(2 * i + 1) * w];
      uint16_t* out = l.v[slot].data();
      size_t u = 0;
      const ColumnPlan::Run& run = runs[i];
      if (run.kind)
        u = static_cast<size_t>(run.kind == 2 ? row_means(p + run.from, run.n, out, level)
                                              : row_bytes(p + run.from, run.n, out, level));
#ifdef TREK_BLIT_AVX2
      else if (lanes) {
        const ColumnPlan::Shuffles& sh = shuffles[i];
        lerp_row_shuffled(p, sh.base.data(), sh.masks.data(), weight16.data(), sh.groups, out);
        u = static_cast<size_t>(sh.groups) * 8;
        if (static_cast<int32_t>(u) < gatherable[i])
          u += static_cast<size_t>(lerp_row_avx2(p, a + u, b + u, weight.data() + u,
                                                 gatherable[i] - static_cast<int32_t>(u), out + u));
      }
#endif
      for (; u < w; ++u) out[u] = static_cast<uint16_t>(lerp16(p[a[u]], p[b[u]], weight[u]));
      return slot;
    };
    // The two rows of plane i a band row reads (top, bottom).
    auto pair = [&](int32_t i, const Tap& ty, const uint16_t** top, const uint16_t** bottom) {
      Lines& l = lines[i];
      const int32_t f = r_.srcSub.vertical[i];
      const int32_t r0 = floor_div(ty.at, f), r1 = floor_div(ty.next, f);
      auto find = [&](int32_t r) { return l.held[0] == r ? 0 : l.held[1] == r ? 1 : -1; };
      int32_t a = find(r0), b = find(r1);
      if (a < 0) a = fill(i, b == 0 ? 1 : 0, r0);
      if (b < 0) b = r1 == r0 ? a : fill(i, a ^ 1, r1);
      *top = l.v[a].data(), *bottom = l.v[b].data();
    };
    // (The start pointers already face the mirrored rows: a mirrored row
    // index times the negated pitch.)
    const int64_t rowStride = int64_t{s.mirrorRows ? -1 : 1} * (s.mirrorRows ? -dp[0] : dp[0]);
    const int64_t colStride = s.mirrorColumns ? -s.dstStep[0] : s.dstStep[0];
    const int64_t du = s.transpose ? rowStride : colStride,
                  dv = s.transpose ? colStride : rowStride;
    const int32_t bytes = dst_bytes();
    const uint8_t* t = st_.yuvToRgb;
    // The colour block's words: the state's own copy when it has one.
    uint32_t words[3][256];
    const uint32_t *yt = words[0], *ut = words[1], *vt = words[2];
    if (f) {
      yt = f->yt, ut = f->ut, vt = f->vt;
    } else {
      for (int32_t k = 0; k < 256; ++k) {
        words[0][k] = ce::get_le32(t + 4 * (d.yTableWord + k));
        words[1][k] = ce::get_le32(t + 4 * (d.uTableWord + k));
        words[2][k] = ce::get_le32(t + 4 * (d.vTableWord + k));
      }
    }
    int32_t shift[3], drop[3], place[3];
    for (int32_t i = 0; i < 3; ++i) {
      shift[i] = 28 - r_.producedBits[i];
      const int32_t m = 2 - i;
      drop[i] = d.dstBits[m] != r_.producedBits[i] ? r_.producedBits[i] - d.dstBits[m] : 0;
      place[i] = d.dstShift[m];
    }
    // Without repacking the pixel passes as sample() leaves it: raw 0.
    const bool raw = !r_.needsRepack || d.dstBits[0] == 0 || d.dstBits[1] == 0 || d.dstBits[2] == 0;
    const bool rgb565 = !raw && bytes == 2 && shift[0] == 23 && shift[1] == 22 && shift[2] == 23 &&
                        drop[0] == 0 && drop[1] == 0 && drop[2] == 0 && place[0] == 11 &&
                        place[1] == 5 && place[2] == 0;
    thread_local std::vector<uint16_t> mixed, grey128, tile;
    mixed.assign(w * 3, 0), grey128.assign(w, 128);
    // Converted pixels of up to eight band rows, written out together: a
    // turned destination then takes eight rows' pixels of a column as one
    // run of eight.
    constexpr int32_t kTile = 8;
    tile.assign(w * kTile, 0);
    int32_t tileFrom = 0;
    size_t tileCols = 0;
    auto flush = [&](int32_t end) {
      size_t from = 0;  // columns already written for every row of the tile
#ifdef TREK_BLIT_AVX2
      if (end - tileFrom == kTile && (dv == 2 || dv == -2))
        from = store_turned_tiles(tile.data(), w, tileCols, ds[0] + dv * tileFrom, du, dv);
#endif
      for (int32_t v = tileFrom; v < end; ++v) {
        const uint16_t* row = &tile[static_cast<size_t>(v - tileFrom) * w];
        uint8_t* at = ds[0] + dv * v + du * static_cast<int64_t>(from);
        // (x86 only: its stores are little-endian.)
        for (size_t u = from; u < tileCols; ++u, at += du) std::memcpy(at, &row[u], 2);
      }
      tileFrom = end;
    };
#ifdef TREK_BLIT_AVX2
    // A 2:1 shrink into RGB565 whose every column reads as a run: each
    // tile's rows straight from the source rows, with no rows held.
    if (lanes && rgb565 && !grey && runs[0].kind == 2 && runs[1].kind == 1 && runs[2].kind == 1 &&
        runs[0].n == width && runs[1].n == width && runs[2].n == width &&
        std::all_of(r_.srcSub.vertical, r_.srcSub.vertical + 3,
                    [](int32_t f) { return f == 1 || f == 2 || f == 4; })) {
      // (left uninitialised: every field is set below)
      int32_t down[3];  // the planes' row factors as shifts (1, 2 or 4)
      const uint8_t* first[3];
      for (int32_t i = 0; i < 3; ++i)
        down[i] = log2(r_.srcSub.vertical[i]), first[i] = sb[i] + runs[i].from;
      // Rows that step evenly down a 2:1 shrink (no row clamped at either
      // end, luma pairs from an even row, chroma from one row each) are
      // walked by their pitches.
      const Tap t0 = tap_y(rect[1]), t1 = tap_y(rect[3] - 1);
      const bool even = s.stepY == 0x20000 && down[0] == 0 && down[1] == 1 && down[2] == 1 &&
                        (t0.at & 1) == 0 && t0.next == t0.at + 1 && t0.weight == 0x8000 &&
                        t1.at == t0.at + 2 * (rows - 1) && t1.next == t1.at + 1 &&
                        t1.weight == 0x8000;
      int32_t v0 = 0;
      // Turned: four bands at a time over 32 columns, so that each
      // destination line is written whole while it is held and each
      // source line read once.
      if (even && width % 16 == 0 && (dv == 2 || dv == -2)) {
        const int64_t pitch[3] = {sp[0], sp[1], sp[2]};
        const uint8_t* top[3] = {first[0] + static_cast<int64_t>(t0.at) * sp[0],
                                 first[1] + static_cast<int64_t>(t0.at >> 1) * sp[1],
                                 first[2] + static_cast<int64_t>(t0.at >> 1) * sp[2]};
        // (512-bit lanes without carries where they hold, 32 columns a step)
        const int32_t wide =
            level >= 5 && f->carryless
                ? carryless_turned512(*f, top, pitch, rows / kTile, width, ds[0], du, dv)
                : 0;
        if (wide < width) {
          const uint8_t* rest[3] = {top[0] + 2 * wide, top[1] + wide, top[2] + wide};
          halving_turned_avx2(*f, rest, pitch, rows / kTile, width - wide, tile.data(), w,
                              ds[0] + du * wide, du, dv);
        }
        v0 = rows / kTile * kTile;
      }
      for (int32_t v = v0; v < rows; v += kTile) {
        const int32_t end = std::min(rows, v + kTile);
        if (even && width % 16 == 0) {
          const int32_t at = t0.at + 2 * v;
          const uint8_t* from[3] = {first[0] + static_cast<int64_t>(at) * sp[0],
                                    first[1] + static_cast<int64_t>(at >> 1) * sp[1],
                                    first[2] + static_cast<int64_t>(at >> 1) * sp[2]};
          const int64_t pitch[3] = {sp[0], sp[1], sp[2]};
          shrink_halves_avx2(*f, from, pitch, end - v, width, tile.data(), w);
          tileFrom = v, tileCols = w;
          flush(end);
          continue;
        }
        ShrinkRow q[kTile];
        for (int32_t k = v; k < end; ++k) {
          const Tap ty = tap_y(rect[1] + k);
          ShrinkRow& row = q[k - v];
          for (int32_t i = 0; i < 3; ++i) {
            const int32_t r0 = ty.at >> down[i], r1 = ty.next >> down[i];
            row.top[i] = first[i] + static_cast<int64_t>(r0) * sp[i];
            row.bottom[i] = first[i] + static_cast<int64_t>(r1) * sp[i];
            row.weight[i] = r0 == r1 ? 0 : ty.weight;
          }
        }
        const int32_t done = shrink_rows_avx2(*f, q, end - v, width, tile.data(), w);
        for (int32_t k = v; k < end; ++k) {
          const ShrinkRow& row = q[k - v];
          uint16_t* line = &tile[static_cast<size_t>(k - v) * w];
          for (int32_t u = done; u < width; ++u) {
            const int32_t a = (row.top[0][2 * u] + row.top[0][2 * u + 1]) >> 1,
                          b = (row.bottom[0][2 * u] + row.bottom[0][2 * u + 1]) >> 1;
            const uint32_t wy = yt[lerp16(a, b, row.weight[0])],
                           wu = ut[lerp16(row.top[1][u], row.bottom[1][u], row.weight[1])],
                           wv = vt[lerp16(row.top[2][u], row.bottom[2][u], row.weight[2])];
            line[u] =
                static_cast<uint16_t>(t[(wy + wv) >> 23] << 11 |
                                      t[(wy + ((wu + wv) << 16)) >> 22] << 5 | t[(wy + wu) >> 23]);
          }
        }
        tileFrom = v, tileCols = w;
        flush(end);
      }
      return true;
    }
#endif
    if (halving) runs = planned();  // (the rows below read the offsets too)
    for (int32_t v = 0; v < rows; ++v) {
      const Tap ty = tap_y(rect[1] + v);
      // Each plane's samples of the band row: one of its rows when the
      // other has no weight, else the two mixed.
      const uint16_t* plane[3] = {nullptr, grey128.data(), grey128.data()};
      for (int32_t i = 0; i < planes; ++i) {
        const uint16_t *top, *bottom;
        pair(i, ty, &top, &bottom);
        if (top == bottom || ty.weight == 0) {
          plane[i] = top;
          continue;
        }
        uint16_t* m = &mixed[static_cast<size_t>(i) * w];
        size_t u = 0;
#ifdef TREK_BLIT_AVX2
        if (lanes) u = static_cast<size_t>(mix_rows_avx2(top, bottom, ty.weight, width, m));
#endif
        for (; u < w; ++u) m[u] = static_cast<uint16_t>(lerp16(top[u], bottom[u], ty.weight));
        plane[i] = m;
      }
      const uint16_t *my = plane[0], *mu = plane[1], *mv = plane[2];
      uint8_t* at = ds[0] + dv * v;
      size_t done = 0;
#ifdef TREK_BLIT_AVX2
      if (lanes) {
        done = static_cast<size_t>(
            samples_avx2(*f, my, mu, mv, width, &tile[static_cast<size_t>(v - tileFrom) * w]));
        tileCols = done;
        if (v + 1 - tileFrom == kTile || v + 1 == rows) flush(v + 1);
        at += du * static_cast<int64_t>(done);
      }
#endif
      if (rgb565) {
        for (size_t u = done; u < w; ++u, at += du) {
          const uint32_t wy = yt[my[u]], wu = ut[mu[u]], wv = vt[mv[u]];
          ce::put_le16(at, static_cast<uint16_t>(t[(wy + wv) >> 23] << 11 |
                                                 t[(wy + ((wu + wv) << 16)) >> 22] << 5 |
                                                 t[(wy + wu) >> 23]));
        }
        continue;
      }
      for (size_t u = done; u < w; ++u, at += du) {
        const uint32_t wy = yt[my[u]], wu = ut[mu[u]], wv = vt[mv[u]];
        const uint32_t ch[3] = {t[(wy + wv) >> shift[0]], t[(wy + ((wu + wv) << 16)) >> shift[1]],
                                t[(wy + wu) >> shift[2]]};
        uint32_t px = 0;
        if (!raw)
          for (int32_t i = 0; i < 3; ++i) px |= (ch[i] >> drop[i]) << place[i];
        store(at, bytes, px);
      }
    }
    return true;
  }

  // Scaled RGB into RGB (a picture fitted into a window): sample()'s taps,
  // channels, steps and masks and pack_rgb()'s placing, with the columns'
  // taps worked out once for the band and each row's once for its pixels.
  bool scaled_rgb_to_rgb(const int32_t rect[4], const int32_t dp[3], const int32_t sp[3],
                         uint8_t* const ds[3], uint8_t* const sb[3]) const {
    const SubBlitter& s = *s_;
    const BlitDescription& d = r_.d;
    const int32_t srcBytes = (d.srcLayout.bitsPerPixel + 7) / 8, bytes = dst_bytes();
    if (g_fastPaths.load(std::memory_order_relaxed) == 0 || r_.direction != kBlitRgbToRgb ||
        st_.palette || r_.srcSwap || r_.dstSwap || !ds[0] || !sb[0] || r_.dstPlanes != 1 ||
        s.dstHFactor[0] != 1 || s.dstVFactor[0] != 1 || srcBytes < 2 || srcBytes > 4 || bytes < 2 ||
        bytes > 4)
      return false;
    // Without repacking the top-left sample passes whole, as pack_rgb() has it.
    const bool raw = !r_.needsRepack || d.dstBits[0] == 0 || d.dstBits[1] == 0 || d.dstBits[2] == 0;
    int32_t mask[3] = {}, down[3] = {}, low[3] = {}, drop[3] = {}, place[3] = {};
    for (int32_t i = 0; i < 3 && !raw; ++i) {
      const int32_t m = 2 - i;  // channel i comes from mask 2 - i
      const int32_t bits = d.srcBits[m], out = d.dstBits[m];
      if (bits < 0 || bits > 16 || out > 8 || r_.producedBits[i] != 8) return false;
      mask[i] = bits ? ((1 << bits) - 1) << d.srcShift[m] : 0;
      down[i] = d.srcShift[m] + bits - 8;
      low[i] = bits > 0 && bits < 8 ? (0xFF << (8 - bits)) & 0xFF : 0xFF;
      drop[i] = 8 - out;
      place[i] = d.dstShift[m];
    }
    const int32_t width = rect[2] - rect[0], rows = rect[3] - rect[1];
    if (width <= 0 || rows <= 0) return true;
    // Per column: both samples' byte offsets and the fraction.
    thread_local std::vector<int32_t> cols;
    cols.resize(static_cast<size_t>(width) * 3);
    int32_t* const ca = cols.data();
    int32_t* const cb = ca + width;
    int32_t* const cw = cb + width;
    const int64_t step = s.src.step[0];
    for (int32_t u = 0; u < width; ++u) {
      const Tap tx = tap_x(rect[0] + u);
      ca[u] = static_cast<int32_t>(tx.at * step);
      cb[u] = static_cast<int32_t>(tx.next * step);
      cw[u] = tx.weight;
    }
    // (the start pointer already faces mirrored rows: the pitch is negated)
    const int64_t colStride = s.mirrorColumns ? -s.dstStep[0] : s.dstStep[0];
    const int64_t du = s.transpose ? dp[0] : colStride, dv = s.transpose ? colStride : dp[0];
    auto channel = [&](uint32_t v, int32_t i) {
      const uint32_t c = v & static_cast<uint32_t>(mask[i]);
      return static_cast<int32_t>(down[i] >= 0 ? c >> down[i] : c << -down[i]);
    };
    auto pixel = [&](const uint8_t* top, const uint8_t* bottom, int32_t u, int32_t wy) {
      const uint32_t q0 = load(top + ca[u], srcBytes);
      if (raw) return q0;
      const uint32_t q1 = load(top + cb[u], srcBytes);
      const uint32_t q2 = load(bottom + ca[u], srcBytes), q3 = load(bottom + cb[u], srcBytes);
      uint32_t px = 0;
      for (int32_t i = 0; i < 3; ++i) {
        const int32_t upper = lerp16(channel(q0, i), channel(q1, i), cw[u]);
        const int32_t lower = lerp16(channel(q2, i), channel(q3, i), cw[u]);
        const int32_t mixed = lerp16(upper, lower, wy) & low[i];
        px |= (static_cast<uint32_t>(mixed) >> drop[i]) << place[i];
      }
      return px;
    };
    int32_t lanes = 0;  // the vector rows' columns, from the first
#ifdef TREK_BLIT_AVX2
    thread_local std::vector<uint16_t> line;
    Rgb16Lanes k{};
    // 16 bits in and out: the columns whose second sample is the next pixel
    // (or whose fraction is 0) and whose 32 bits end inside the clip.
    if (g_fastPaths.load(std::memory_order_relaxed) >= 3 && __builtin_cpu_supports("avx2") &&
        !raw && srcBytes == 2 && bytes == 2 && step == 2 && s.srcRect[0] >= 0 &&
        s.srcRect[1] >= 0 && s.srcRect[2] <= INT32_MAX / 2) {
      const int32_t end = 2 * (s.srcRect[2] - 1);
      while (lanes < width && (cb[lanes] == ca[lanes] + 2 || cw[lanes] == 0) && ca[lanes] < end)
        ++lanes;
      lanes = lanes / 16 * 16;
      for (int32_t i = 0; i < 3; ++i) {
        k.mask[i] = mask[i], k.right[i] = std::max(down[i], 0), k.left[i] = std::max(-down[i], 0);
        k.low[i] = low[i], k.drop[i] = drop[i], k.place[i] = place[i];
      }
      line.resize(static_cast<size_t>(width));
    }
#endif
    for (int32_t v = 0; v < rows; ++v) {
      const Tap ty = tap_y(rect[1] + v);
      const uint8_t* top = sb[0] + static_cast<int64_t>(ty.at) * sp[0];
      const uint8_t* bottom = sb[0] + static_cast<int64_t>(ty.next) * sp[0];
      uint8_t* const row = ds[0] + dv * v;
      int32_t u = 0;
#ifdef TREK_BLIT_AVX2
      if (lanes) {
        rgb16_rows_avx2(k, top, bottom, ca, cw, ty.weight, lanes, line.data());
        if (du == 2) {
          std::memcpy(row, line.data(), 2 * static_cast<size_t>(lanes));
        } else {
          // (x86 only: its stores are little-endian.)
          for (int32_t c = 0; c < lanes; ++c) std::memcpy(row + du * c, &line[c], 2);
        }
        u = lanes;
      }
#endif
      for (; u < width; ++u) store(row + du * u, bytes, pixel(top, bottom, u, ty.weight));
    }
    return true;
  }

  // Source sample of transformed (x, y): nearest, or bilinear from centre
  // positions, always inside the source clip.
  void sample(int32_t x, int32_t y, const int32_t sp[3], uint8_t* const sb[3], Pixel* px) const {
    const SubBlitter& s = *s_;
    int64_t fx = int64_t{x - s.dstOriginX} * s.stepX + (int64_t{s.srcOriginX} << 16);
    int64_t fy = int64_t{y - s.dstOriginY} * s.stepY + (int64_t{s.srcOriginY} << 16);
    const bool lerpX = r_.interpolate && s.stepX != 0x10000;
    const bool lerpY = r_.interpolate && s.stepY != 0x10000;
    // The centre offset is negative when enlarging: signed, as the
    // generated words' 32-bit sums take it.
    if (lerpX) fx += int64_t{s.stepX / 2} - 0x8000;
    if (lerpY) fy += int64_t{s.stepY / 2} - 0x8000;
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
    const int32_t ax = lerpX && fx >= 0 ? static_cast<int32_t>(fx & 0xFFFF) : 0;
    const int32_t ay = lerpY && fy >= 0 ? static_cast<int32_t>(fy & 0xFFFF) : 0;
    Pixel q[4];
    const int32_t xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    const int32_t n = (ax || ay) ? 4 : 1;
    for (int32_t k = 0; k < n; ++k) read_source(xs[k], ys[k], sp, sb, &q[k]);
    if (n == 1) {
      *px = q[0];
      return;
    }
    px->raw = q[0].raw;
    // The generated words' steps: along the rows with the x fraction, then
    // between them with the y fraction, each a + ((b - a) * w >> 16).
    for (int32_t i = 0; i < 3; ++i) {
      const int32_t top = lerp16(q[0].c[i], q[1].c[i], ax);
      const int32_t bottom = lerp16(q[2].c[i], q[3].c[i], ax);
      px->c[i] = lerp16(top, bottom, ay);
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
  st->fast420 = fast420_create(st->rec, st->yuvToRgb, blocks == 0);
  st->wide420 = wide420_create(st->rec, st->yuvToRgb);
  // The quad routine at 1:1 from 4:2:0 keeps the unscaled row pairs.
  st->directFast = blocks == 2 && st->fast420 && r->generator == kBlitGenL3Direct &&
                   r->d.unscaled && r->d.src.kind != kBlitKindGrey;
  st->wholeTurns = st->fast420 && st->fast420->carryless && r->d.exchange &&
                   r->d.stepX == 0x20000 && r->d.stepY == 0x20000 && r->interpolate &&
                   r->d.src.kind != kBlitKindGrey && r->srcSub.vertical[0] == 1 &&
                   r->srcSub.vertical[1] == 2 && r->srcSub.vertical[2] == 2;
  return st;
}

void BlitNativeFree(BlitNativeState* st) {
  if (!st) return;
  std::free(st->yuvToRgb);
  std::free(st->range);
  std::free(st->palette);
  std::free(st->fast420);
  std::free(st->wide420);
  std::free(st);
}

int32_t BlitNativeSetFastPaths(int32_t level) { return g_fastPaths.exchange(level); }

void BlitNativeRun(const SubBlitter* sub, const int32_t rect[4], const int32_t dstPitches[3],
                   const int32_t srcPitches[3], uint8_t* const dstStarts[3],
                   uint8_t* const srcBases[3]) {
  if (!sub || !sub->nativeState) return;
  Runner run(sub);
  if (sub->nativeState->blocks == 1)
    run.blocks(rect, dstPitches, srcPitches, dstStarts, srcBases);
  else if (sub->nativeState->blocks == 2)
    run.walk(rect, dstPitches, srcPitches, dstStarts, srcBases);
  else
    run.pixels(rect, dstPitches, srcPitches, dstStarts, srcBases);
}
