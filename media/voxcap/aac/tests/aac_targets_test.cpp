// Band targets: the fixed-point rule is judged against the same rule in
// double precision, within the 1 % that any 32-bit routine may differ by.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "aaccore.h"

namespace {

using namespace voxaac;

// The stored number is mantissa x 2^-exponent: mantissa 3 with exponent 1 reads as 1.5.
double Value(FxValue v) { return std::ldexp(static_cast<double>(v.mantissa), -v.exponent); }

// Each width in the row counts for eight values, so a width of 4 becomes a band of 32. The zeroed
// struct supplies bandOffset[0] = 0, where the running sum starts. activeLines and meanEnergy stay
// 0 until ChannelEnergy runs, which must come before RuleTargets because that divides by both.
ChannelCoding Layout(int rate) {
  ChannelCoding c{};
  const BandRow* row = AacBandRow(rate);
  c.numBands = c.maxSfb = row->bands;
  for (int b = 0; b < row->bands; ++b) c.bandOffset[b + 1] = c.bandOffset[b] + 8 * row->width[b];
  return c;
}

// The rule in double precision, yet with the integer activeLines and meanEnergy of `c`, so a
// difference from the fixed-point result comes from the band arithmetic alone. Bands past the last
// active one keep the target 0.
std::vector<double> RuleTargets(const ChannelCoding& c, const std::vector<int32_t>& v,
                                int quality) {
  const double q = quality == 100 ? 1.01700 : quality == 50 ? 0.428595 : 0.203582;
  const int a = c.activeLines;
  int f = 0;
  // The last band that starts below the active count: with offsets 0, 32, 64, 96 and 90 active
  // lines, f = 2.
  for (int i = 0; i < c.numBands; ++i)
    if (c.bandOffset[i] < a) f = i;
  std::vector<double> t(static_cast<size_t>(c.numBands), 0.0);
  for (int i = 0; i <= f; ++i) {
    double e = 0;
    for (int j = c.bandOffset[i]; j < c.bandOffset[i + 1]; ++j)
      e += static_cast<double>(v[static_cast<size_t>(j)]) * v[static_cast<size_t>(j)];
    // The full width counts even where the active lines end inside the band; the zero lines there
    // lower its mean energy.
    const double w = c.bandOffset[i + 1] - c.bandOffset[i];
    const double r = e / (w * static_cast<double>(c.meanEnergy));
    // Gamma falls from 0.4 in band 0 to 0.3 in band f; a single active band takes 0.3, as the
    // division would be 0 / 0.
    const double gamma = f == 0 ? 0.3 : 0.3 + 0.1 * (f - i) / f;
    const double rho = static_cast<double>(a - c.bandOffset[i]) / a;
    // A band of exactly mean energy has r = 1, so gamma has no effect. In band 0 rho is 1 too, and
    // quality 100 gives 1.017 / (1.4 + 0.075 + 1) = 0.411.
    t[static_cast<size_t>(i)] = q / (1.4 * std::pow(r, gamma) + 0.075 + rho * rho * rho);
  }
  return t;
}

// Seeded noise that decays by a factor e every 300 lines, with gains 1, 2, 3 repeating in steps of
// 64 lines so that neighbouring bands differ in energy. Lines from `activeTo` on stay zero.
std::vector<int32_t> ShapedSpectrum(uint32_t seed, int activeTo, double level) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> d(0, 1);
  std::vector<int32_t> v(1024, 0);
  for (int j = 0; j < activeTo; ++j)
    v[static_cast<size_t>(j)] = static_cast<int32_t>(
        std::lround(level * d(gen) * std::exp(-j / 300.0) * (1 + (j / 64) % 3)));
  return v;
}

TEST(AacTargets, FixedPointFollowsTheRuleWithinOnePercent) {
  for (int rate : {8000, 16000, 44100, 96000})
    for (int quality : {100, 50, 25})
      for (uint32_t seed : {1u, 2u})
        for (int active : {1024, 700, 90}) {
          SCOPED_TRACE(::testing::Message() << rate << " Hz, quality " << quality << ", seed "
                                            << seed << ", active " << active);
          ChannelCoding c = Layout(rate);
          const std::vector<int32_t> v = ShapedSpectrum(seed, active, 20000);
          // Must run first: both the routine under test and the rule read the statistics it stores
          // in `c`.
          ChannelEnergy(&c, v.data());
          FxValue t[kMaxBands];
          ComputeBandTargets(&c, v.data(), t, quality);
          const std::vector<double> rule = RuleTargets(c, v, quality);
          for (int i = 0; i < c.numBands; ++i) {
            // Only bands past the last active one have a rule value of exactly 0, and there the
            // ratio below would divide by zero. A silent band among the active ones still has a
            // positive target.
            if (rule[static_cast<size_t>(i)] == 0) {
              EXPECT_EQ(t[i].mantissa, 0) << "band " << i;
            } else {
              EXPECT_NEAR(Value(t[i]) / rule[static_cast<size_t>(i)], 1.0, 0.01) << "band " << i;
            }
          }
        }
}

// The place terms as the fixed-point steps give them, bit for bit: share and
// rho are products with FxRecip of F and A (not exact divisions), gamma is
// twice (0.15 + the upper word of share x 0.1), rho^3 two upper-word
// products doubled. The expected words were worked out apart from this code.
TEST(AacTargets, BandShapeTermsFollowTheFixedPointSteps) {
  // The first four fields are inputs. The expected share, gamma and rho have 31 fractional bits,
  // rho3 has 30.
  struct Case {
    int32_t a, start, f, band;
    int32_t share, gamma, rho, rho3;
  };
  // The results fall slightly short of exact division: in the second row share is one half,
  // 1073741824 exactly, but the steps give 1073741808.
  const Case cases[] = {
      {1024, 0, 48, 0, 2147483616, 858993454, 2147483616, 1073741776},  // lowest band
      {1024, 512, 48, 24, 1073741808, 751619274, 1073741808, 134217722},
      {700, 640, 40, 40, 0, 644245094, 184070025, 676174},  // band F: gamma 0.3
      {90, 64, 5, 3, 858993456, 730144438, 620384154, 25887632},
      {1, 0, 0, 0, 0, 644245094, 2147483616, 1073741776},  // F = 0, one line
      {101, 96, 13, 13, 0, 644245094, 106311070, 130270},
      {333, 100, 17, 6, 1389548224, 783199916, 1502593640, 367819636},
      {1000, 999, 60, 59, 35791394, 647824232, 2147483, 0},  // rho^3 below one unit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "A " << c.a << ", o " << c.start << ", F " << c.f << ", band " << c.band);
    const BandShape b = ComputeBandShape(MakeShapeScales(c.a, c.f), c.start, c.band);
    EXPECT_EQ(b.share, c.share);
    EXPECT_EQ(b.gamma, c.gamma);
    EXPECT_EQ(b.rho, c.rho);
    EXPECT_EQ(b.rho3, c.rho3);
    // And they are the rule's values to well within a millionth.
    const double share = c.f == 0 ? 0.0 : static_cast<double>(c.f - c.band) / c.f;
    const double rho = static_cast<double>(c.a - c.start) / c.a;
    EXPECT_NEAR(std::ldexp(b.share, -31), share, 1e-6);
    EXPECT_NEAR(std::ldexp(b.gamma, -31), 0.3 + 0.1 * share, 1e-6);
    EXPECT_NEAR(std::ldexp(b.rho, -31), rho, 1e-6);
    EXPECT_NEAR(std::ldexp(b.rho3, -30), rho * rho * rho, 1e-6);
  }
}

TEST(AacTargets, EnergyStatisticsOfTheReorderedSpectrum) {
  ChannelCoding c = Layout(44100);
  std::vector<int32_t> v(1024, 0);
  ChannelEnergy(&c, v.data());
  // An all-zero spectrum counts one active line, not none, which keeps a division by the count
  // defined.
  EXPECT_EQ(c.activeLines, 1);
  EXPECT_EQ(c.meanEnergy, 0);
  // The last non-zero value has index 100, hence 101 lines. The energy 9 + 16 = 25 spread over
  // them truncates to 0.
  v[3] = 3, v[100] = -4;
  ChannelEnergy(&c, v.data());
  EXPECT_EQ(c.activeLines, 101);
  EXPECT_EQ(c.meanEnergy, 25 / 101);
}

TEST(AacTargets, BandsAboveTheLastLineAreNotCoded) {
  ChannelCoding c = Layout(16000);
  const std::vector<int32_t> v = ShapedSpectrum(4, 100, 5000);  // bands 0..3 of 32 values
  ChannelEnergy(&c, v.data());
  FxValue t[kMaxBands];
  ComputeBandTargets(&c, v.data(), t, 100);
  // Comparing the two conditions checks both directions: bands from activeLines on get 0, and a
  // band that starts below it gets a target even when the active lines end inside it.
  for (int i = 0; i < c.numBands; ++i)
    EXPECT_EQ(t[i].mantissa == 0, c.bandOffset[i] >= c.activeLines) << i;
}

TEST(AacTargets, LevelDoesNotMoveTargetsAndQualityScalesThem) {
  ChannelCoding c = Layout(22050);
  const std::vector<int32_t> quiet = ShapedSpectrum(9, 1024, 300);
  std::vector<int32_t> loud(quiet);
  // Values x 16 multiply band and mean energy alike by 256, so their ratio stays put apart from
  // rounding.
  for (auto& x : loud) x *= 16;
  FxValue a[kMaxBands], b[kMaxBands], fine[kMaxBands];
  ChannelEnergy(&c, quiet.data());
  ComputeBandTargets(&c, quiet.data(), a, 100);
  ComputeBandTargets(&c, quiet.data(), fine, 25);
  // The statistics must be taken again for the loud spectrum; the two calls above share those of
  // the quiet one.
  ChannelEnergy(&c, loud.data());
  ComputeBandTargets(&c, loud.data(), b, 100);
  for (int i = 0; i < c.numBands; ++i) {
    EXPECT_NEAR(Value(a[i]) / Value(b[i]), 1.0, 0.01) << i;
    EXPECT_NEAR(Value(fine[i]) / Value(a[i]), 0.203582 / 1.01700, 0.002) << i;
  }
}

}  // namespace
