// The 16.16 kernel: integer steps only.
#include "tidefx/fxkernel.h"

#include <cstdlib>

namespace {
// Negating as unsigned gives 2147483648 for INT32_MIN, where a signed negation would overflow.
uint32_t Magnitude(int32_t a) { return a < 0 ? 0u - static_cast<uint32_t>(a) : uint32_t(a); }

// A magnitude given the sign; wraps to 32 bits as the device's registers do.
int32_t Signed(uint64_t magnitude, bool negative) {
  uint32_t m = static_cast<uint32_t>(magnitude);
  return static_cast<int32_t>(negative ? 0u - m : m);
}

// Linear interpolation of a table by the low bits of x.
int32_t Interpolate(int32_t low, int32_t high, int32_t fraction, int32_t bits) {
  // Works in 64 bits and rounds halves away from zero: from 10 to 13 at 64 of 128 the step of 1.5
  // becomes 2, and from 10 to 7 it becomes -2.
  int64_t step = (int64_t{high} - low) * fraction;
  int64_t half = int64_t{1} << (bits - 1);
  int64_t rounded = step >= 0 ? (step + half) >> bits : -((-step + half) >> bits);
  return static_cast<int32_t>(low + rounded);
}

// Takes a from 0 to 0x3FFFF, since entry i + 1 is read as well. FxSqrt scales its argument into
// 0x10000 to 0x3FFFF first.
int32_t SqrtTableAt(int32_t a) {
  int32_t i = a / 1024;
  return Interpolate(kFxSqrtTable[i], kFxSqrtTable[i + 1], a % 1024, 10);
}
}  // namespace

// Shifts as unsigned so that negative values are well defined; whole numbers outside -32768 to
// 32767 wrap.
int32_t FxFromInt(int32_t a) { return static_cast<int32_t>(static_cast<uint32_t>(a) << 16); }

// Halves go away from zero: 1.5 gives 2 and -1.5 gives -2.
int32_t FxRound(int32_t a) {
  uint64_t m = Magnitude(a);
  return Signed((m + 32768) / 65536, a < 0);
}

// Rounds like FxRound; a divisor of zero or less gives 0.
int32_t FxRoundDiv(int32_t a, int32_t b) {
  if (b <= 0) return 0;
  uint64_t m = Magnitude(a);
  return Signed((m + uint64_t(b) / 2) / uint64_t(b), a < 0);
}

// Zero counts as positive here, so callers that care must test for it themselves.
int32_t FxSameSign(int32_t a, int32_t b) { return (a < 0) == (b < 0) ? 1 : 0; }

// Splits each magnitude into a high part and a low byte and adds the partial products, rounding
// the middle ones. 1.5 x 1.5 is 384 x 384 = 147456, or 2.25. Two magnitudes below 256 give 0.
int32_t FxMul(int32_t a, int32_t b) {
  uint64_t ma = Magnitude(a), mb = Magnitude(b);
  uint64_t ah = ma >> 8, al = ma & 255, bh = mb >> 8, bl = mb & 255;
  uint64_t c = ((ah * bl + al * bh + 128) >> 8) + ah * bh;  // al x bl dropped
  if (c == 0) return 0;
  return Signed(c, (a < 0) != (b < 0));
}

// The two middle products are equal here, so halving both the rounding and the shift gives the
// same result as FxMul(a, a).
int32_t FxSquare(int32_t a) {
  uint64_t m = Magnitude(a), ah = m >> 8, al = m & 255;
  return Signed(((ah * al + 64) >> 7) + ah * ah, false);
}

// Long division, one bit a turn, for a not above b: 2 / 3 gives 43690 and the seventeenth bit
// makes it 43691. If a equals or exceeds b each bit comes out 1 and the result stops at 65536.
int32_t FxFraction(uint32_t a, uint32_t b) {
  if (b == 0) return 0;
  uint64_t r = a, q = 0;
  for (int i = 0; i < 16; ++i) {
    r <<= 1;
    q <<= 1;
    if (r >= b) {
      r -= b;
      q |= 1;
    }
  }
  r <<= 1;  // the seventeenth bit rounds
  if (r >= b) ++q;
  return static_cast<int32_t>(q);
}

int32_t FxDiv(int32_t a, int32_t b) {
  if (b == 0) return 0;
  uint32_t ma = Magnitude(a), mb = Magnitude(b);
  uint32_t q = ma / mb;
  // A fraction that rounds up to 65536 carries into the whole part through this addition.
  uint64_t r = uint64_t{q} * 65536 + uint32_t(FxFraction(ma - q * mb, mb));
  if (r == 0) return 0;
  return Signed(r, (a < 0) != (b < 0));
}

// The table is used only for 1.0 up to 4.0. The argument is moved there by powers of 4, with i
// counting the powers of 2 owed to the root: 0.25 becomes 1.0 with i = 1, so the table's root is
// halved.
int32_t FxSqrt(int32_t a) {
  if (a <= 0) return 0;
  int32_t i = 0, r;
  if (a < 0x40000) {
    while (a < 0x4000) {
      a *= 16;
      i += 2;
    }
    if (a < 0x10000) {
      a *= 4;
      i += 1;
    }
    r = SqrtTableAt(a);
    return i > 0 ? FxRoundDiv(r, 1 << i) : r;
  }
  int32_t b = a;
  // Large arguments are scaled down instead: 16.0 becomes 1.0 with i = 2, and the root is
  // multiplied by 4. The digits lost in scaling are won back by the step below.
  while (b > 0xFFFFF) {
    b = FxRoundDiv(b, 16);
    i += 2;
  }
  while (b > 0x3FFFF) {
    b = FxRoundDiv(b, 4);
    i += 1;
  }
  r = SqrtTableAt(b) << i;
  // One Newton step. (r + a / r) can pass 32 bits for the largest a.
  int64_t sum = int64_t{r} + FxDiv(a, r);
  return static_cast<int32_t>((sum + 1) / 2);
}

// For a ratio x of the shorter to the longer side, gives the factor that turns the longer side
// into the hypotenuse. At x = 65536 j is 128, so entry 129 must exist although its weight is 0.
int32_t FxHypotFactor(int32_t x) {
  if (x <= 0) return kFxHypotTable[0];
  if (x > 65536) x = 65536;
  int32_t j = x >> 9;
  return Interpolate(kFxHypotTable[j], kFxHypotTable[j + 1], x & 511, 9);
}

// A turn is 65536 and has 512 table steps of 128. Masking also folds negative angles correctly:
// -16384 becomes 49152, three quarters of a turn.
int32_t FxSin(int32_t angle) {
  int32_t b = angle & 0xFFFF, j = b / 128;
  return Interpolate(kFxSineTable[j], kFxSineTable[j + 1], b % 128, 7);
}

// Adds a quarter turn as unsigned, so a large angle cannot overflow.
int32_t FxCos(int32_t angle) {
  return FxSin(static_cast<int32_t>((uint32_t(angle) + 16384) & 0xFFFF));
}

int32_t FxAtanTurns(int32_t x) {
  if (x <= 0) return kFxAtanTable[0];
  // 1.0 is the table's last entry: there is none after it to read.
  if (x >= 65536) return kFxAtanTable[128];
  int32_t j = x >> 9;
  return Interpolate(kFxAtanTable[j], kFxAtanTable[j + 1], x & 511, 9);
}

// Divides the shorter side by the longer, so the ratio stays within 0 to 1 as both tables require,
// then unfolds the angle by the signs. (-1, -1) goes from an eighth of a turn, 8192, to 24576 and
// then to 40960, or 225 degrees.
int32_t FxPolar(int32_t x, int32_t y, int32_t* angle, int32_t* magnitude) {
  bool xNegative = x < 0, yNegative = y < 0;
  // The magnitude of INT32_MIN does not fit a signed value and is cut to INT32_MAX.
  int32_t ax = static_cast<int32_t>(Magnitude(x) > INT32_MAX ? INT32_MAX : Magnitude(x));
  int32_t ay = static_cast<int32_t>(Magnitude(y) > INT32_MAX ? INT32_MAX : Magnitude(y));
  int32_t d, a, larger;
  if (ay < ax) {
    d = FxDiv(ay, ax);
    a = FxAtanTurns(d);
    larger = ax;
  } else if (ax == 0 && ay == 0) {
    *angle = 0;
    *magnitude = 0;
    return 0;
  } else {
    d = FxDiv(ax, ay);
    a = 16384 - FxAtanTurns(d);
    larger = ay;
  }
  // The reflection for x must come before the one for y, which works on the half-turn angle. Zero
  // is left alone there so that the angle stays below 65536.
  if (xNegative) a = 32768 - a;
  if (yNegative && a != 0) a = 65536 - a;
  *angle = a;
  *magnitude = FxMul(larger, FxHypotFactor(d));
  return *magnitude;
}
