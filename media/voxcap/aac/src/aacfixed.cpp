// Block-floating routines of the AAC encoder. FxRecip is a Newton iteration
// from a linear first guess; FxExp2 multiplies table entries picked by the
// nibbles of the fraction; FxLn and FxPow read log2 of the six leading bits
// from a 64-entry table, which bounds their accuracy near 1 %.
#include "aacfixed.h"

#include "aactables.h"

namespace voxaac {

namespace {

constexpr int32_t kLn2Q31 = 1488522236;
constexpr int32_t kThirdQ30 = 357913941;
constexpr int32_t kFifthQ30 = 214748365;

int32_t BitLength(uint32_t v) { return 32 - CLZ(v); }

}  // namespace

int32_t CLZ(uint32_t v) {
  if (v == 0) return 32;
  int32_t n = 0;
  if ((v >> 16) == 0) n += 16, v <<= 16;
  if ((v >> 24) == 0) n += 8, v <<= 8;
  if ((v >> 28) == 0) n += 4, v <<= 4;
  if ((v >> 30) == 0) n += 2, v <<= 2;
  if ((v >> 31) == 0) n += 1;
  return n;
}

int32_t FxRecip(int32_t x) {
  // y0 = 3 - 2.25 X, the tangent-ish line through the ends of [0.5, 1).
  constexpr int32_t kOneAndHalfQ29 = 805306368;
  constexpr int32_t kNineEighthsQ30 = 1207959552;
  int32_t y = 2 * (kOneAndHalfQ29 - MulHigh(kNineEighthsQ30, x));
  for (int step = 0; step < 4; ++step) {
    const int32_t r = (2 << 28) - MulHigh(x, y);  // 2 - X y, Q28
    y = static_cast<int32_t>(static_cast<uint32_t>(MulHigh(y, r)) << 4);
  }
  return y;
}

int32_t FxExp2(int32_t a, int32_t* exponent) {
  uint32_t f;
  const int32_t* tables;
  if (a > 0) {
    f = static_cast<uint32_t>(a);
    *exponent = 30 - (a >> 24);
    tables = kExp2Table;
  } else {
    f = static_cast<uint32_t>(-static_cast<int64_t>(a));
    *exponent = 30 + static_cast<int32_t>(f >> 24);
    tables = kExp2Table + 96;
  }
  int32_t m = 1 << 30;
  for (int t = 0; t < 6; ++t) {
    const uint32_t nibble = (f >> (20 - 4 * t)) & 15u;
    if (nibble != 0) m = MulQ30(m, tables[16 * t + static_cast<int32_t>(nibble)]);
  }
  return m;
}

int32_t FxLn(int32_t x, int32_t* exponent) {
  uint32_t v = static_cast<uint32_t>(x);
  const int32_t b = BitLength(v);
  if (b > 6) v >>= (b - 6);
  const int32_t c = b - 6 - *exponent;
  const int32_t magnitude = c < 0 ? -c : c;
  const int32_t e = magnitude <= 1 ? 28 : 29 - BitLength(static_cast<uint32_t>(magnitude));
  const int32_t sum =
      (kLog2Table[v & 63u] >> (28 - e)) + static_cast<int32_t>(static_cast<uint32_t>(c) << e);
  *exponent = e;
  return MulQ31(sum, kLn2Q31);
}

int32_t FxPow(int32_t x, int32_t y, int32_t* exponent) {
  if (x <= 0) return 0;
  const int32_t k = 31 - *exponent;
  int32_t e1 = 0;
  const int32_t p = FxExp2(static_cast<int32_t>(((static_cast<int64_t>(k) << 24) * y) >> 31), &e1);

  // ln(x / 2^31) from the six leading bits: integer part -(n + 5).
  const int32_t n = CLZ(static_cast<uint32_t>(x));
  const uint32_t six =
      n <= 26 ? static_cast<uint32_t>(x) >> (26 - n) : static_cast<uint32_t>(x) << (n - 26);
  const int32_t whole = n + 5;
  const int32_t s = 29 - BitLength(static_cast<uint32_t>(whole));
  const int32_t log2x = (kLog2Table[six & 63u] >> (28 - s)) - (whole << s);
  const int32_t u = MulQ31(MulQ31(log2x, kLn2Q31), y);  // Q(s), |u| < 1 for normalised x

  // e^u by Horner over the fifth-order series, in Q(s - 4).
  const int32_t q = s - 4;
  const int64_t one = int64_t{1} << q;
  const int64_t uq = u >> 4;
  auto times_u = [&](int64_t t) { return (uq * t) >> q; };
  int64_t t = one + MulQ30(static_cast<int32_t>(uq), kFifthQ30);
  t = one + (times_u(t) >> 2);
  t = one + MulQ30(static_cast<int32_t>(times_u(t)), kThirdQ30);
  t = one + (times_u(t) >> 1);
  t = one + times_u(t);

  *exponent = s + e1 - 35;
  return MulQ31(static_cast<int32_t>(t), p);
}

FxValue FxNormalise(int64_t mantissa, int32_t exponent) {
  if (mantissa <= 0) return {0, exponent};
  while (mantissa >= (int64_t{1} << 31)) mantissa >>= 1, --exponent;
  const int32_t shift = CLZ(static_cast<uint32_t>(mantissa)) - 1;
  return {static_cast<int32_t>(mantissa << shift), exponent + shift};
}

bool FxGreater(FxValue a, FxValue b) {
  int64_t ma = a.mantissa, mb = b.mantissa;
  if (a.exponent < b.exponent) {
    const int32_t d = b.exponent - a.exponent;
    mb = d >= 63 ? 0 : mb >> d;
  } else if (b.exponent < a.exponent) {
    const int32_t d = a.exponent - b.exponent;
    ma = d >= 63 ? 0 : ma >> d;
  }
  return ma > mb;
}

}  // namespace voxaac
