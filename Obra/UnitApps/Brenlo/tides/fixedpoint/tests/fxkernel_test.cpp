// The 16.16 kernel against its defining values and double precision.
#include <gtest/gtest.h>

#include <cmath>

#include "tidefx/fxkernel.h"

namespace {
double ToDouble(int32_t a) { return a / 65536.0; }
}  // namespace

TEST(FxKernel, DefiningValuesOfTablesAndOperations) {
  // Entry i is the root of i / 64: entry 64 is 1.0 and entry 256 is 2.0.
  EXPECT_EQ(kFxSqrtTable[64], 65536);
  EXPECT_EQ(kFxSqrtTable[256], 131072);
  EXPECT_EQ(kFxHypotTable[0], 65536);
  // Entry 128 stands for equal sides: root 2 times 65536 is 92682, and the matching angle below is
  // an eighth of a turn, 8192.
  EXPECT_EQ(kFxHypotTable[128], 92682);
  EXPECT_EQ(kFxAtanTable[1], 81);
  EXPECT_EQ(kFxAtanTable[128], 8192);
  // The cases fix the rounding and the edges: halves go away from zero (-1.5 to -2, -7 / 2 to -4),
  // division by zero gives 0, and 0 has the sign of a positive number.
  struct Case {
    const char* what;
    int32_t got, expected;
  } cases[] = {
      {"FxRound(-1.5)", FxRound(-98304), -2},
      {"FxRound(1.5)", FxRound(98304), 2},
      {"FxRound(-0.25)", FxRound(-16384), 0},
      {"FxRoundDiv(-7, 2)", FxRoundDiv(-7, 2), -4},
      {"FxSin(quarter)", FxSin(16384), 65536},
      {"FxSin(half)", FxSin(32768), 0},
      {"FxSin(three quarters)", FxSin(49152), -65536},
      {"FxCos(0)", FxCos(0), 65536},
      {"FxCos(a turn and a half)", FxCos(65536 + 32768), -65536},
      {"FxSqrt(4.0)", FxSqrt(0x40000), 131072},
      {"FxSqrt(0.25)", FxSqrt(0x4000), 32768},
      {"FxSqrt(1.0)", FxSqrt(65536), 65536},
      {"FxSqrt(0)", FxSqrt(0), 0},
      {"FxMul(-1.5, 2)", FxMul(-98304, 131072), -196608},
      {"FxDiv(1, 3)", FxDiv(65536, 196608), 21845},
      {"FxDiv(-3, 2)", FxDiv(-196608, 131072), -98304},
      {"FxDiv by zero", FxDiv(65536, 0), 0},
      {"FxFraction(1, 3)", FxFraction(1, 3), 21845},
      {"FxFraction(2, 3)", FxFraction(2, 3), 43691},
      {"FxAtanTurns(1.0)", FxAtanTurns(65536), 8192},
      {"FxSameSign(-1, 0)", FxSameSign(-1, 0), 0},
      {"FxSameSign(0, 5)", FxSameSign(0, 5), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

  struct Polar {
    int32_t x, y, angle, magnitude;
  } polars[] = {
      {0, 0, 0, 0},
      {-65536, 0, 32768, 65536},
      {0, -65536, 49152, 65536},
      {0, 65536, 16384, 65536},
      {65536, 65536, 8192, 92682},  // equal sides: the table's last entries
  };
  for (const Polar& p : polars) {
    SCOPED_TRACE(p.x);
    SCOPED_TRACE(p.y);
    // Started at -1 so that an output left unwritten cannot pass where 0 is expected.
    int32_t angle = -1, magnitude = -1;
    EXPECT_EQ(FxPolar(p.x, p.y, &angle, &magnitude), p.magnitude);
    EXPECT_EQ(angle, p.angle);
    EXPECT_EQ(magnitude, p.magnitude);
  }
}

TEST(FxKernel, SweepsAgreeWithDoublePrecision) {
  // Sine and cosine of every 97th angle of the turn: chords of 1/512 turn
  // miss the curve by (2 pi / 512)^2 / 8 = 1.9e-5 at most, plus rounding.
  for (int32_t a = -70000; a < 140000; a += 97) {
    double x = 2 * M_PI * a / 65536;
    // The angles run from below minus one turn to past two turns, so wrapping is tested along with
    // the curve.
    ASSERT_NEAR(ToDouble(FxSin(a)), std::sin(x), 4e-5) << a;
    ASSERT_NEAR(ToDouble(FxCos(a)), std::cos(x), 4e-5) << a;
  }
  // Square roots from tiny to large, relative error.
  for (double v = 1.0 / 65536; v < 30000; v *= 1.37) {
    int32_t a = int32_t(v * 65536);
    // Taken from the truncated a, not from v, so the loss in the conversion is not charged to
    // FxSqrt.
    double exact = std::sqrt(a / 65536.0);
    ASSERT_NEAR(ToDouble(FxSqrt(a)), exact, 2e-4 * exact + 2.0 / 65536) << v;
  }
  // Products and quotients of mixed signs.
  const double values[] = {-1234.5, -3.25, -0.001, 0.0625, 1.0, 2.71828, 77.7, 3000.25};
  for (double x : values) {
    for (double y : values) {
      int32_t a = int32_t(std::lround(x * 65536)), b = int32_t(std::lround(y * 65536));
      // 16.16 ends just under 32768, so larger products are left out: 3000.25 * 77.7 would not
      // fit.
      if (std::fabs(x * y) < 30000) {
        EXPECT_NEAR(ToDouble(FxMul(a, b)), ToDouble(a) * ToDouble(b), 1e-4 * (1 + std::fabs(x)));
      }
      if (std::fabs(x / y) < 30000) {
        EXPECT_NEAR(ToDouble(FxDiv(a, b)), ToDouble(a) / ToDouble(b), 1.0 / 65536);
      }
    }
    int32_t a = int32_t(std::lround(x * 65536));
    if (x * x < 30000) {
      EXPECT_NEAR(ToDouble(FxSquare(a)), ToDouble(a) * ToDouble(a), 1e-4 * (1 + std::fabs(x)));
    }
  }
  // The polar form all round the circle.
  for (int32_t k = 0; k < 360; k += 7) {
    double r = 2.5, x = r * std::cos(k * M_PI / 180), y = r * std::sin(k * M_PI / 180);
    int32_t angle, magnitude;
    FxPolar(int32_t(std::lround(x * 65536)), int32_t(std::lround(y * 65536)), &angle, &magnitude);
    // Four units are about 0.02 degrees.
    EXPECT_NEAR(angle, k / 360.0 * 65536, 4) << k;
    EXPECT_NEAR(ToDouble(magnitude), r, 2e-4) << k;
  }
}
