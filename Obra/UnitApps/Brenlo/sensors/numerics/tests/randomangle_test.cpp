// Random deviates and angle routines.
#include <gtest/gtest.h>

#include <cmath>

#include "numerics/randomangle.h"

// Checks the generator against a published value, the derived deviates by their statistics and the
// angle routines by worked cases. The caller holds the seed, and passing 0 starts the sequence.
TEST(RandomDeviates, MinimalStandardGeneratorReachesParkAndMillersCheckValue) {
  RandomReset();
  int32_t seed = 0;  // initialises from 1 with 40 steps
  double lowest = 1, highest = 0;
  // The 40 starting steps and these 9960 make the 10,000 of the published check.
  for (int i = 0; i < 9960; ++i) {
    double u = RandomUniform(&seed);
    lowest = std::min(lowest, u);
    highest = std::max(highest, u);
  }
  // 10,000 steps from 1 give 1043618065 (CACM 31, 1988).
  EXPECT_EQ(seed, 1043618065);
  EXPECT_GT(lowest, 0);
  EXPECT_LE(highest, 0.99999988);
}

TEST(RandomDeviates, GaussianPairsComeFromOneDrawAndExponentialsArePositive) {
  RandomReset();
  int32_t seed = 0;
  RandomGaussian(&seed);
  int32_t after = seed;
  RandomGaussian(&seed);  // the cached partner
  EXPECT_EQ(seed, after);
  double sum = 0, sq = 0;
  for (int i = 0; i < 20000; ++i) {
    double g = RandomGaussian(&seed);
    sum += g;
    sq += g * g;
    EXPECT_GT(RandomExponential(&seed), 0);
  }
  // The mean of 20,000 deviates scatters by about 0.007, so 0.03 leaves more than four standard
  // errors.
  EXPECT_NEAR(sum / 20000, 0, 0.03);
  EXPECT_NEAR(sq / 20000, 1, 0.05);
}

TEST(AngleRoutines, SplitWrapAndRound) {
  double d, m, s;
  RadiansToDms(&d, &m, &s, -0.5);
  // -0.5 rad is -28.648 degrees; only the degrees carry the sign.
  EXPECT_EQ(d, -28);
  EXPECT_EQ(m, 38);
  EXPECT_NEAR(s, 52.4, 0.05);
  RadiansToDms(nullptr, nullptr, &s, -0.5);
  // Without degrees and minutes to fill, the seconds hold the whole signed angle.
  EXPECT_NEAR(s, -0.5 * 57.2957795130823 * 3600, 1e-9);
  int32_t di, mi;
  RadiansToDmsInt(&di, &mi, nullptr, 0.5);
  EXPECT_EQ(di, 28);
  EXPECT_EQ(mi, 38);  // 38.48... minutes truncated
  EXPECT_NEAR(WrapAnglePi(7.0), 0.7168, 1e-4);
  EXPECT_NEAR(WrapAnglePi(-4.0), 2.2832, 1e-4);
  EXPECT_DOUBLE_EQ(RoundSignificant(123.456789, 1), 123.457);
  EXPECT_EQ(RoundSignificant(123.456789, 0), 123.456789);
  EXPECT_DOUBLE_EQ(RoundSignificant(0.123456, 1), 0.12346);
  EXPECT_EQ(RoundSignificant(5e6, 1), 5e6);
  EXPECT_EQ(RoundSignificant(0, 1), 0);
}
