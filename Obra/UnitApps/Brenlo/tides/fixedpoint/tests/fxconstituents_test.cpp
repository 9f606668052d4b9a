// Constituent speeds, turn arguments, term sums and the astronomical
// values' combination.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tidefx/fxconstituents.h"
#include "tidefx/fxkernel.h"

TEST(FxConstituents, TableRowsRunAtTheirSpeeds) {
  // The given rows; the others are checked against a public table.
  const double speeds[5] = {28.9841043, 30.0, 15.0410686, 13.9430356, 0.0410686};
  for (int32_t k = 0; k < 5; ++k) EXPECT_NEAR(FxConstituentSpeed(k), speeds[k], 5e-7) << k;
  // The turn argument is the fraction of a turn completed, for any moment
  // of the library's span.
  for (int32_t k = 0; k < kFxConstituentCount; ++k) {
    const FxConstituent& c = kFxConstituents[k];
    EXPECT_EQ(FxTurnArgument(c.period, c.period, c.shift), 0);
    for (uint32_t t : {0u, 1u, 3600u, 86399u, 512345678u, 1609000000u}) {
      double turns = std::fmod(std::ldexp(double(t), c.shift) / c.period, 1.0);
      double got = FxTurnArgument(t, c.period, c.shift) / 65536.0;
      EXPECT_NEAR(std::remainder(got - turns, 1.0), 0, 1.0 / 65536) << k << " " << t;
    }
  }
  // Faster and fastest, and ratios of speeds to the fastest.
  EXPECT_EQ(FxFasterConstituent(0, 1), 1);  // S2 before M2
  EXPECT_EQ(FxFasterConstituent(2, 0), 0);  // M2 before K1
  EXPECT_EQ(FxFasterConstituent(4, 3), 3);
  FxAxis axis;
  axis.count = 4;
  const int32_t order[4] = {3, 0, 4, 2};
  for (int i = 0; i < 4; ++i) axis.index[i] = order[i];
  EXPECT_EQ(FxFastestConstituent(axis), 0);
  int32_t ratios[4];
  FxRatiosTo(axis, 0, ratios);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(ratios[i] / 65536.0, FxConstituentSpeed(order[i]) / FxConstituentSpeed(0),
                1.0 / 65536)
        << i;
  }
  EXPECT_EQ(FxFastestConstituent(FxAxis()), -1);
}

TEST(FxConstituents, TermsSumToTheHarmonicValue) {
  // Node factors 1 and arguments 0: the sum is the plain harmonic series.
  int32_t values[85] = {};
  for (int32_t i = 0; i < 43; ++i) values[i] = 65536;
  FxAxis axis;
  axis.count = 3;
  axis.meanLevel = 2;
  const int32_t index[3] = {0, 1, 2};
  const double amplitude[3] = {1.5, 0.4, 0.25}, phase[3] = {0.1, 0.6, 0.35};  // turns
  for (int i = 0; i < 3; ++i) {
    axis.index[i] = index[i];
    axis.amplitude[i] = int32_t(std::lround(amplitude[i] * 65536));
    axis.phase[i] = int32_t(std::lround(phase[i] * 65536));
  }
  FxTerm terms[3];
  FxPrepareConstituentTerms(axis, values, terms);
  for (uint32_t t : {0u, 7200u, 400000u, 800000000u}) {
    double expected = 2, sine = 0;
    for (int i = 0; i < 3; ++i) {
      const FxConstituent& c = kFxConstituents[index[i]];
      double turns =
          std::ldexp(double(t), c.shift) / c.period + double(c.equilibrium) / 65536 - phase[i];
      expected += amplitude[i] * std::cos(2 * M_PI * turns);
      sine += amplitude[i] * std::sin(2 * M_PI * turns);
    }
    EXPECT_NEAR(FxAxisValue(axis, terms, t) / 65536.0, expected, 5e-4) << t;
    EXPECT_NEAR(FxSineSum(axis, terms, t) / 65536.0, sine, 5e-4) << t;
  }
}

TEST(FxConstituents, AstronomicalValuesInterpolateAndCombine) {
  // Tables whose entries grow linearly: value e at entry i is base + i.
  std::vector<std::vector<int32_t>> coarse(13), fine(4);
  FxTimeTables tables;
  for (int32_t i = 0; i < 13; ++i) {
    for (int32_t e = 0; e < kFxCoarseEntries; ++e)
      coarse[size_t(i)].push_back(60000 + 100 * i + 2 * e);
    tables.coarse[i] = coarse[size_t(i)].data();
  }
  for (int32_t i = 0; i < 4; ++i) {
    for (int32_t e = 0; e < kFxFineEntries; ++e) fine[size_t(i)].push_back(1000 * i - 4 * e);
    tables.fine[i] = fine[size_t(i)].data();
  }
  int32_t v[85] = {};
  const uint32_t t = (5u << 21) + (1u << 20);  // halfway between coarse entries 5 and 6
  ASSERT_TRUE(FxAstroArguments(tables, v, t));
  EXPECT_EQ(v[1], 60000 + 11);  // coarse table 0, entry 5.5
  EXPECT_EQ(v[42], 60000 + 1200 + 11);
  EXPECT_EQ(v[9], -4 * 22);  // fine entry 22 exactly
  EXPECT_EQ(v[0], 65536);
  EXPECT_EQ(v[2], FxMul(65007, v[7]));
  EXPECT_EQ(v[14], FxMul(v[3], v[6]));
  EXPECT_EQ(v[36], FxMul(v[29], v[24]));
  EXPECT_EQ(v[23], FxMul(v[19], FxSquare(v[11])));
  int32_t* u = v + 43;
  EXPECT_EQ(u[8], 65536 + 2 * v[37] - v[38]);
  EXPECT_EQ(u[13], u[8] + u[2]);
  EXPECT_EQ(u[35], u[31] + u[7]);
  EXPECT_EQ(u[41], 65536 + u[19] - u[11]);
  // Past the tables' 51 years: refused, never read beyond them.
  EXPECT_FALSE(FxAstroArguments(tables, v, 769u << 21));
  EXPECT_TRUE(FxAstroArguments(tables, v, (768u << 21) + 5));
  EXPECT_FALSE(FxAstroArguments(tables, v, 3073u << 19));
}
