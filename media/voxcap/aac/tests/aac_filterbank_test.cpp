// Short-block filterbank: the MDCT against its formula, block framing and
// the band reordering of the eight windows.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "aaccore.h"

namespace {

using namespace voxaac;

// X[k] = 2 sum z[n] cos(2 pi / 256 (n + 64.5)(k + 1/2)), z in integer units.
std::vector<double> ReferenceMdct(const int16_t* s) {
  std::vector<double> x(128);
  for (int k = 0; k < 128; ++k) {
    double sum = 0;
    for (int n = 0; n < 256; ++n) {
      // The sine window is applied here in floating point, so the result can be compared with the
      // encoder's windowed transform directly.
      const double w = std::sin(M_PI * (n + 0.5) / 256);
      sum += s[n] * w * std::cos(2 * M_PI / 256 * (n + 64.5) * (k + 0.5));
    }
    x[static_cast<size_t>(k)] = 2 * sum;
  }
  return x;
}

TEST(AacFilterbank, BlocksMatchTheWindowedMdctFormula) {
  // A fixed seed makes a failing trial repeatable, as the standard fixes the output sequence of
  // this generator.
  std::mt19937 gen(11);
  for (int trial = 0; trial < 3; ++trial) {
    std::vector<int16_t> previous(1024), current(1024);
    for (auto& v : previous) v = static_cast<int16_t>(static_cast<int32_t>(gen() % 65536) - 32768);
    for (auto& v : current) v = static_cast<int16_t>(static_cast<int32_t>(gen() % 65536) - 32768);
    // Laying the old and new frames end to end lets each block be addressed by one offset, even
    // where it crosses the frame boundary.
    std::vector<int16_t> span(previous);
    span.insert(span.end(), current.begin(), current.end());
    std::vector<int32_t> spectrum(2048), scratch(128);
    std::vector<int16_t> overlap(previous);
    ShortBlockAnalysis(current.data(), overlap.data(), spectrum.data(), scratch.data());
    // The analysis replaces the overlap with the current frame, ready for the next call. That is
    // why it was given a copy of previous.
    EXPECT_EQ(overlap, current);
    for (int w = 0; w < 8; ++w) {
      // Blocks are 256 samples long and start 128 apart from sample 448, so block 0 covers
      // 448..703 and block 7 covers 1344..1599 of the 2048 joined samples.
      const std::vector<double> x = ReferenceMdct(&span[static_cast<size_t>(448 + 128 * w)]);
      for (int k = 0; k < 128; ++k) {
        // Q31 tables and six fraction bits: a few units in a range of 2^22.
        ASSERT_NEAR(spectrum[static_cast<size_t>(128 * w + k)], x[static_cast<size_t>(k)], 40)
            << "window " << w << " line " << k;
      }
    }
  }
}

TEST(AacFilterbank, SilenceAfterSilenceIsAllZero) {
  std::vector<int16_t> current(1024, 0), overlap(1024, 0);
  // The starting value 7 exposes any of the first 1024 lines that the analysis fails to write.
  std::vector<int32_t> spectrum(2048, 7), scratch(128);
  ShortBlockAnalysis(current.data(), overlap.data(), spectrum.data(), scratch.data());
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(spectrum[static_cast<size_t>(i)], 0) << i;
}

TEST(AacFilterbank, BlockFourSeesOnlyItsSpan) {
  // Block 4 covers previous 960..1023 and current 0..191.
  std::mt19937 gen(5);
  std::vector<int16_t> previous(1024), current(1024);
  // Values stay within 0..19999, so the negation further down fits in 16 bits.
  for (auto& v : previous) v = static_cast<int16_t>(gen() % 20000);
  for (auto& v : current) v = static_cast<int16_t>(gen() % 20000);
  std::vector<int32_t> a(2048), b(2048), scratch(128);
  std::vector<int16_t> overlap(previous);
  ShortBlockAnalysis(current.data(), overlap.data(), a.data(), scratch.data());
  for (int i = 0; i < 960; ++i)
    previous[static_cast<size_t>(i)] = static_cast<int16_t>(-previous[static_cast<size_t>(i)]);
  for (int i = 192; i < 1024; ++i) current[static_cast<size_t>(i)] = 0;
  // The first call overwrote the overlap, so it must be loaded again, this time with the altered
  // history.
  overlap = previous;
  ShortBlockAnalysis(current.data(), overlap.data(), b.data(), scratch.data());
  // Equality is exact here: the same samples through the same integer steps must give the same
  // lines, whatever the neighbouring blocks contain.
  for (int k = 0; k < 128; ++k)
    EXPECT_EQ(a[static_cast<size_t>(512 + k)], b[static_cast<size_t>(512 + k)]) << k;
  EXPECT_NE(a[128 * 3], b[128 * 3]);  // block 3 does see the change
}

// The eight windows of 128 lines fill a 1024-line frame only if each row's widths sum to exactly
// 128.
TEST(AacFilterbank, BandTableRowsCoverAWindow) {
  for (const BandRow& row : kAacBandTable) {
    SCOPED_TRACE(row.rate);
    EXPECT_EQ(std::accumulate(row.width, row.width + row.bands, 0), 128);
  }
}

// The count is 256 * bandwidth / rate rounded up, with the bandwidth capped at 16000 Hz. At 44100
// Hz that is 92.9, so 93 lines; at 48000 Hz it is 85.3, so 86. Rates up to 32000 Hz keep all 128.
TEST(AacFilterbank, ShortLinesFollowTheBandwidth) {
  const struct {
    int32_t rate, lines;
  } cases[] = {{8000, 128}, {16000, 128}, {22050, 128}, {32000, 128},
               {44100, 93}, {48000, 86},  {96000, 43}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(ShortLines(c.rate / 2 < 16000 ? c.rate / 2 : 16000, c.rate), c.lines);
  }
}

TEST(AacFilterbank, InterleaveGathersEachBandAcrossTheEightWindows) {
  const BandRow* row = AacBandRow(16000);
  ASSERT_NE(row, nullptr);
  std::vector<int32_t> spectrum(2048), scratch(1024);
  for (int w = 0; w < 8; ++w)
    for (int k = 0; k < 128; ++k) spectrum[static_cast<size_t>(128 * w + k)] = 1000 * w + k;
  ChannelCoding c{};
  c.maxSfb = row->bands;
  InterleaveShortWindows(&c, row, spectrum.data(), scratch.data());
  EXPECT_EQ(c.numBands, row->bands);
  // at walks the reordered spectrum while line holds the band's first line within a window. For
  // each band the order is window 0 to 7, and inside a window by rising frequency.
  int at = 0, line = 0;
  for (int b = 0; b < row->bands; ++b) {
    EXPECT_EQ(c.bandOffset[b], at);
    for (int w = 0; w < 8; ++w)
      for (int k = 0; k < row->width[b]; ++k)
        ASSERT_EQ(spectrum[static_cast<size_t>(at++)], 1000 * w + line + k);
    line += row->width[b];
  }
  // One offset beyond the last band closes the list, so a band's length is the difference of
  // neighbouring offsets even for the last one.
  EXPECT_EQ(c.bandOffset[row->bands], 1024);
}

}  // namespace
