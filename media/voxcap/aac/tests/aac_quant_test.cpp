// Quantisation and scale factors: silent channels, small bands, signs, the
// transmitted band count, and the mended limits (scale-factor differences
// within +-60, magnitudes within the escape range).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "aaccore.h"

namespace {

using namespace voxaac;

// Owns the buffers for one channel's quantisation. The coding struct holds plain pointers into
// words and lengths, so a copied Channel would still point at the first one's vectors; construct a
// new one instead.
struct Channel {
  std::vector<int32_t> words = std::vector<int32_t>(kCodeWordCapacity);
  std::vector<int32_t> lengths = std::vector<int32_t>(kCodeWordCapacity);
  std::vector<int32_t> power = std::vector<int32_t>(1024), quant = std::vector<int32_t>(1024),
                       scaled = std::vector<int32_t>(1024);
  FxValue target[kMaxBands] = {};
  ChannelCoding c{};
  QuantScratch Scratch() { return {power.data(), quant.data(), scaled.data(), target}; }

  explicit Channel(int rate) {
    const BandRow* row = AacBandRow(rate);
    c.numBands = c.maxSfb = row->bands;
    // Offsets are a running sum from the zero left by c{}. A width counts one short window and
    // eight windows are coded together, so a width of 4 takes 32 coefficients and band 1 starts at
    // 32.
    for (int b = 0; b < row->bands; ++b) c.bandOffset[b + 1] = c.bandOffset[b] + 8 * row->width[b];
    c.codeWord = words.data();
    c.codeLength = lengths.data();
    c.windowSequence = kEightShortSequence;
  }
  // The energy pass runs first on the same coding struct. Quantising can lower numBands and
  // maxSfb, so a test that fills a spectrum band by band has to read numBands before this call.
  void Quantize(const std::vector<int32_t>& v, int quality = 100) {
    ChannelEnergy(&c, v.data());
    QuantizeChannel(&c, v.data(), quality, Scratch());
  }
};

// Scale factors the decoder meets: the running value starts at the global
// gain and steps through coded bands only.
void ExpectCodableScaleFactors(const ChannelCoding& c) {
  // Global gain is an eight-bit field in AAC. A failed ASSERT leaves only this helper; the calling
  // test goes on.
  ASSERT_GE(c.globalGain, 0);
  ASSERT_LE(c.globalGain, 255);
  int32_t running = c.globalGain;
  for (int i = 0; i < c.numBands; ++i) {
    if (c.codebook[i] == 0) continue;
    EXPECT_LE(std::abs(c.scaleFactor[i] - running), 60) << "band " << i;
    running = c.scaleFactor[i];
  }
}

TEST(AacQuant, SilentChannelIsOneUncodedBandAtGain100) {
  Channel ch(44100);
  ch.Quantize(std::vector<int32_t>(1024, 0));
  EXPECT_EQ(ch.c.maxSfb, 1);
  EXPECT_EQ(ch.c.numBands, 1);
  EXPECT_EQ(ch.c.globalGain, 100);
  EXPECT_EQ(ch.c.codebook[0], 0);
}

TEST(AacQuant, StartExponentFromTheSixBitLogarithm) {
  // The three results fit 16/3 of the logarithm with the fraction dropped: 3.907 gives 20.8, 4
  // gives 21.3 and 6 gives 32.
  EXPECT_EQ(StartExponent(15), -20);  // log2 15 = 3.907
  EXPECT_EQ(StartExponent(16), -21);
  EXPECT_EQ(StartExponent(64), -32);
  // 35^(3/4) is 14.4 and 36^(3/4) is 14.7, so the step from 14 to 15 falls between these inputs.
  // The zeroed-band test depends on that edge with its peak of 35.
  EXPECT_EQ(PowerOf(35), 14);
  EXPECT_EQ(PowerOf(36), 15);
  EXPECT_EQ(PowerOf(-4095), 511);
  EXPECT_EQ(PowerOf(65536), 64 << 6);  // 65536 >> 8 = 256, 256^(3/4) = 64, times 2^6
}

TEST(AacQuant, BandBelowPower15IsZeroedWithScaleFactor85) {
  Channel ch(16000);
  std::vector<int32_t> v(1024, 0);
  for (int j = 0; j < 32; ++j)
    v[static_cast<size_t>(j)] = (j % 2 ? -35 : 20);  // band 0, peak power 14
  // Band 1 cycles through 3000, -3000 and 0, which gives the channel a coded band after the zeroed
  // one.
  for (int j = 32; j < 64; ++j) v[static_cast<size_t>(j)] = 3000 * ((j % 3) - 1);
  ch.Quantize(v);
  EXPECT_EQ(ch.c.codebook[0], 0);
  EXPECT_EQ(ch.c.scaleFactor[0], 85);
  EXPECT_NE(ch.c.codebook[1], 0);
  ExpectCodableScaleFactors(ch.c);
}

TEST(AacQuant, NegatedSpectrumGivesNegatedValues) {
  std::mt19937 gen(8);
  std::normal_distribution<double> d(0, 4000);
  std::vector<int32_t> v(1024);
  for (auto& x : v) x = static_cast<int32_t>(d(gen));
  std::vector<int32_t> minus(v);
  for (auto& x : minus) x = -x;
  Channel a(22050), b(22050);
  a.Quantize(v);
  const std::vector<int32_t> qa(a.quant);
  b.Quantize(minus);
  // Rounding has to be symmetric about zero. A bare right shift would not be: -3 >> 1 is -2, while
  // -(3 >> 1) is -1.
  for (size_t j = 0; j < 1024; ++j) ASSERT_EQ(b.quant[j], -qa[j]) << j;
  for (int i = 0; i < a.c.numBands; ++i) EXPECT_EQ(a.c.scaleFactor[i], b.c.scaleFactor[i]);
}

TEST(AacQuant, MaxSfbStopsAfterTheLastCodedBand) {
  Channel ch(16000);
  std::vector<int32_t> v(1024, 0);
  for (int j = 0; j < 4 * 32; ++j) v[static_cast<size_t>(j)] = (j * 37 % 11 - 5) * 900;
  ch.Quantize(v);
  // maxSfb is a count, not an index: the 128 filled coefficients cover bands 0 to 3, so it is 4.
  EXPECT_EQ(ch.c.maxSfb, 4);
  EXPECT_EQ(ch.c.numBands, 4);
}

// Found while building: an uncoded band 0 (scale factor 85) became the
// global gain and a loud first coded band lay more than 60 above it.
TEST(AacQuant, ScaleFactorDifferencesStayCodableWithBandZeroUncoded) {
  Channel ch(16000);
  std::vector<int32_t> v(1024, 0);
  for (int j = 64; j < 96; ++j)
    v[static_cast<size_t>(j)] = (j % 2 ? 1 : -1) * 4000000;  // band 2, very loud
  // The peaks differ by a factor of about 66667, or 16 doublings. At four scale factor steps per
  // doubling, following level alone would put these bands about 64 apart, past the limit of 60.
  for (int j = 96; j < 128; ++j)
    v[static_cast<size_t>(j)] = (j % 2 ? 1 : -1) * 60;  // band 3, faint
  ch.Quantize(v);
  EXPECT_EQ(ch.c.codebook[0], 0);
  // The gain has to come from the first coded band, which makes the first difference zero.
  EXPECT_EQ(ch.c.globalGain, ch.c.scaleFactor[2]);
  ExpectCodableScaleFactors(ch.c);
}

TEST(AacQuant, ScaleFactorDifferencesStayCodableOnWildSpectra) {
  std::mt19937 gen(21);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    Channel ch(trial % 2 ? 44100 : 8000);
    std::vector<int32_t> v(1024, 0);
    for (int i = 0; i < ch.c.numBands; ++i) {
      // Levels run from 1 to about 7.9 million, so neighbouring bands can differ enough to strain
      // the limit. Skipped bands stay zero and put uncoded gaps between coded ones.
      const double level = std::pow(10.0, static_cast<double>(gen() % 70) / 10.0);  // 0 .. 69 dB
      if (gen() % 4 == 0) continue;
      for (int j = ch.c.bandOffset[i]; j < ch.c.bandOffset[i + 1]; ++j)
        v[static_cast<size_t>(j)] =
            static_cast<int32_t>(level * ((gen() % 2001) - 1000.0) / 1000.0);
    }
    ch.Quantize(v, trial % 3 == 0 ? 25 : 100);
    ExpectCodableScaleFactors(ch.c);
    for (int32_t q : ch.quant) ASSERT_LE(std::abs(q), 8191);
  }
}

TEST(AacQuant, RequantisedMagnitudesAreClampedTo8191) {
  const std::vector<int32_t> v = {8000000, -8000000, 100, 0};
  std::vector<int32_t> q(4);
  RequantizeBand(v.data(), q.data(), 4, 0);  // step 1: 8e6^(3/4) = 150000
  // 8191 is the largest magnitude AAC's escape code can carry, and the sign has to survive the
  // clamp.
  EXPECT_EQ(q[0], 8191);
  EXPECT_EQ(q[1], -8191);
  EXPECT_EQ(q[2], 32);  // table value of 100^(3/4) = 31.6 + 0.4054
  EXPECT_EQ(q[3], 0);
}

TEST(AacQuant, ReconstructionMatchesTheScaleFactor) {
  // x = q^(4/3) 2^((sf - 100) / 4) brings the band's loudest values back.
  std::mt19937 gen(4);
  std::normal_distribution<double> d(0, 20000);
  std::vector<int32_t> v(1024);
  for (auto& x : v) x = static_cast<int32_t>(d(gen));
  Channel ch(32000);
  ch.Quantize(v, 25);
  for (int i = 0; i < ch.c.numBands; ++i) {
    if (ch.c.codebook[i] == 0) continue;
    int peak = ch.c.bandOffset[i];
    for (int j = ch.c.bandOffset[i]; j < ch.c.bandOffset[i + 1]; ++j)
      if (std::abs(v[static_cast<size_t>(j)]) > std::abs(v[static_cast<size_t>(peak)])) peak = j;
    // A scale factor of 100 means a step of 1, so q = 8 gives 16; at 104 it gives 32. copysign
    // keeps the sign, so a flipped coefficient yields a ratio near -1 and fails.
    const double x =
        std::copysign(std::pow(std::abs(ch.quant[static_cast<size_t>(peak)]), 4.0 / 3.0),
                      ch.quant[static_cast<size_t>(peak)]) *
        std::exp2((ch.c.scaleFactor[i] - 100) / 4.0);
    EXPECT_NEAR(x / v[static_cast<size_t>(peak)], 1.0, 0.35) << "band " << i;
  }
}

}  // namespace
