// Block-floating routines against their closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "aacfixed.h"

namespace {

using namespace voxaac;

// A pair stands for m * 2^-e, so a larger exponent means a smaller value.
double Value(int32_t m, int32_t e) { return std::ldexp(static_cast<double>(m), -e); }

TEST(AacFixed, ClzCountsLeadingZeros) {
  const struct {
    uint32_t v;
    int32_t zeros;
  } cases[] = {{0, 32},       {1, 31},         {0x80000000u, 0}, {0xFFFF, 16},
               {0x10000, 15}, {0x7FFFFFFF, 1}, {3, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(CLZ(c.v), c.zeros);
  }
}

TEST(AacFixed, RecipIsTheReciprocalInQ29) {
  EXPECT_NEAR(FxRecip(1 << 30), 1 << 30, 64);     // 1/0.5 = 2
  EXPECT_NEAR(FxRecip(0x7FFFFFFF), 1 << 29, 64);  // 1/1 = 1
  std::mt19937 gen(3);
  for (int i = 0; i < 2000; ++i) {
    // Only normalised mantissas from 2^30 to 2^31 - 1 are tried, which are 0.5 to just under 1 in
    // Q31. The reciprocal then lies between 1 and 2 and fits Q29.
    const int32_t x = static_cast<int32_t>((1u << 30) + gen() % (1u << 30));
    EXPECT_NEAR(Value(FxRecip(x), 29), 2147483648.0 / x, 1e-7) << x;
  }
}

TEST(AacFixed, Exp2GivesMantissaAndExponent) {
  int32_t e = 0;
  EXPECT_EQ(FxExp2(0, &e), 1 << 30);
  EXPECT_EQ(e, 30);
  // The argument is in Q24, so 1 << 24 asks for 2^1.
  const int32_t two = FxExp2(1 << 24, &e);
  EXPECT_DOUBLE_EQ(Value(two, e), 2.0);
  for (double a : {-20.3, -3.75, -0.5, 0.0625, 0.999, 1.5, 6.2}) {
    const int32_t m = FxExp2(static_cast<int32_t>(std::lround(a * (1 << 24))), &e);
    // The error is taken as a ratio because the results run from about 2^-20 to 2^6, where one
    // absolute tolerance could not suit both ends.
    EXPECT_NEAR(Value(m, e) / std::exp2(a), 1.0, 1e-6) << a;
  }
}

TEST(AacFixed, LnFromSixLeadingBitsWithinOnePercent) {
  for (double v : {0.01, 0.3, 0.77, 2.5, 100.0, 12345.0}) {
    // v as a normalised mantissa and exponent.
    int32_t e = 30 - static_cast<int32_t>(std::floor(std::log2(v)));
    // The exponent puts the mantissa in [2^30, 2^31): 100 has a base-2 logarithm between 6 and 7,
    // so e = 24 and m = 100 * 2^24.
    const int32_t m = static_cast<int32_t>(std::ldexp(v, e));
    const int32_t r = FxLn(m, &e);
    // The fixed 0.03 is needed near v = 1, where the logarithm is close to zero and one percent of
    // it would allow almost nothing.
    EXPECT_NEAR(Value(r, e), std::log(v), 0.01 * std::fabs(std::log(v)) + 0.03) << v;
  }
}

TEST(AacFixed, PowOfOneHundredAndOfAHundredth) {
  for (int32_t y : {-1430224109, -1073741824, 644245094, 858993459, 1073741824, 1503238554}) {
    // The exponent goes in with the base and comes back with the result, so it has to be set again
    // before each call.
    int32_t e = 30;
    const int32_t m = FxPow(1 << 30, y, &e);
    EXPECT_NEAR(Value(m, e), 1.0, 1e-4) << y;
  }
  int32_t e = 24;                               // 100 = 100 * 2^24 with exponent 24
  int32_t m = FxPow(100 << 24, 644245094, &e);  // y = 0.3
  EXPECT_NEAR(Value(m, e), std::pow(100.0, 0.3), 0.01 * 3.981);
  // 0.01 normalised: 0.01 * 2^37 in [2^30, 2^31).
  e = 37;
  m = FxPow(static_cast<int32_t>(std::lround(0.01 * std::ldexp(1.0, 37))), 858993459,
            &e);  // y = 0.4
  EXPECT_NEAR(Value(m, e), 0.157, 0.0025);
  // A zero base has no logarithm and needs its own path, which returns a zero mantissa.
  EXPECT_EQ(FxPow(0, 858993459, &e), 0);
}

TEST(AacFixed, GreaterAlignsExponents) {
  EXPECT_TRUE(FxGreater({1 << 30, 30}, {1 << 30, 31}));  // 1 > 0.5
  EXPECT_FALSE(FxGreater({1 << 30, 31}, {1 << 30, 30}));
  EXPECT_FALSE(FxGreater({1 << 30, 30}, {1 << 30, 30}));
  // The values are 2^40 and 2^-60. Their exponents differ by 100, more than a machine word can be
  // shifted, so the comparison must cope without a plain shift.
  EXPECT_TRUE(FxGreater({1 << 30, -10}, {1 << 30, 90}));  // far apart
}

}  // namespace
