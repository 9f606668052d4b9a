// Mid/side decisions per band and the pair's shared window description.
#include <gtest/gtest.h>

#include <vector>

#include "aaccore.h"
#include "aactest_support.h"

namespace {

using namespace voxaac;

constexpr int kBands = 3;
// Band b covers offsets b up to but not including b + 1, so three bands need a fourth entry as the
// end.
const int32_t kOffsets[kBands + 1] = {0, 4, 8, 12};

// Run works in place: in a flagged band left becomes mid and right becomes side. Tests that
// compare with the input copy it beforehand.
struct Pair {
  std::vector<int32_t> left, right;
  int32_t flagsLeft[kMaxBands] = {}, flagsRight[kMaxBands] = {};
  void Run() { MidSideBands(kBands, kOffsets, left.data(), right.data(), flagsLeft, flagsRight); }
};

TEST(AacStereo, IdenticalChannelsGiveZeroSide) {
  Pair p{{5, -7, 9, 11, 0, 0, 0, 0, 300, 200, -100, 4}, {}};
  p.right = p.left;
  const std::vector<int32_t> input(p.left);
  p.Run();
  EXPECT_EQ(p.flagsLeft[0], 1);
  EXPECT_EQ(p.flagsLeft[1], 0);  // silent band: min energy 0, stays left/right
  EXPECT_EQ(p.flagsLeft[2], 1);
  for (int b : {0, 2})
    for (int j = kOffsets[b]; j < kOffsets[b + 1]; ++j) {
      // Mid of equal values is the value itself, (5 + 5) >> 1 = 5, so left looks untouched
      // although the band was converted.
      EXPECT_EQ(p.left[static_cast<size_t>(j)], input[static_cast<size_t>(j)]);
      EXPECT_EQ(p.right[static_cast<size_t>(j)], 0);
    }
}

TEST(AacStereo, OppositeChannelsGiveZeroMid) {
  Pair p{{5, -7, 9, 11, 1, 2, 3, 4, 300, 200, -100, 4}, {}};
  for (int32_t v : p.left) p.right.push_back(-v);
  const std::vector<int32_t> input(p.left);
  p.Run();
  for (int b = 0; b < kBands; ++b) {
    EXPECT_EQ(p.flagsLeft[b], 1);
    EXPECT_EQ(p.flagsRight[b], 1);
  }
  for (size_t j = 0; j < 12; ++j) {
    EXPECT_EQ(p.left[j], 0);
    // With opposite signs the side is (5 - -5) >> 1 = 5, so the left input reappears in right.
    EXPECT_EQ(p.right[j], input[j]);
  }
}

TEST(AacStereo, BandWithOneSilentChannelStaysLeftRight) {
  // Bands 0 and 2 each have an all-zero channel, and mid/side would spread the other one over
  // both. Band 1 differs in one value only, so its side is nearly empty.
  Pair p{{5, -7, 9, 11, 1, 2, 3, 4, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 2, 3, 5, 6, 6, 6, 6}};
  const Pair before = p;
  p.Run();
  EXPECT_EQ(p.flagsLeft[0], 0);
  EXPECT_EQ(p.flagsLeft[1], 1);
  EXPECT_EQ(p.flagsLeft[2], 0);
  for (int j : {0, 1, 2, 3, 8, 9, 10, 11}) {
    EXPECT_EQ(p.left[static_cast<size_t>(j)], before.left[static_cast<size_t>(j)]);
    EXPECT_EQ(p.right[static_cast<size_t>(j)], before.right[static_cast<size_t>(j)]);
  }
}

TEST(AacStereo, OddSumsRoundTowardMinusInfinity) {
  Pair p{{-3, 100, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 100, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0}};
  p.Run();
  // The halves are lost on odd sums: a decoder's mid + side gives -4 here for an input of -3.
  // Division by 2 would give -1 in place of -2.
  ASSERT_EQ(p.flagsLeft[0], 1);
  EXPECT_EQ(p.left[0], -2);   // (-3 + 0) >> 1
  EXPECT_EQ(p.right[0], -2);  // (-3 - 0) >> 1
  EXPECT_EQ(p.left[1], 100);
  EXPECT_EQ(p.right[1], 0);
}

TEST(AacStereo, DecisionSharesTheWindowAndAveragesTheMeanEnergy) {
  ChannelCoding coding[2] = {};
  ChannelElementInfo element[2] = {};
  for (int ch = 0; ch < 2; ++ch) {
    coding[ch].windowSequence = kEightShortSequence;
    coding[ch].numBands = kBands;
    for (int b = 0; b <= kBands; ++b) coding[ch].bandOffset[b] = kOffsets[b];
    // Filled by position, so the values must follow the member order of ChannelElementInfo.
    element[ch] = {0, 1, ch == 0, 1 - ch, 0, 1, 0, 0, {}};
  }
  coding[0].meanEnergy = 10;
  coding[1].meanEnergy = 31;
  std::vector<int32_t> left(12, 50), right(12, 50);
  MidSideDecide(coding, element, left.data(), right.data(), 1);
  for (int ch = 0; ch < 2; ++ch) {
    EXPECT_EQ(element[ch].commonWindow, 1);
    EXPECT_EQ(element[ch].msMaskMode, 1);
    // The integer mean of 10 and 31 is 20, and both channels receive it.
    EXPECT_EQ(coding[ch].meanEnergy, 20);
    EXPECT_EQ(element[ch].msFlag[0], 1);
  }
  // A mono element is left alone.
  ChannelElementInfo mono[2] = {{0, 1, 0, 0, 0, 0, 0, 0, {}}, {}};
  // The call above left 20 here, so 10 is set again to show that the mono call does not average.
  coding[0].meanEnergy = 10;
  MidSideDecide(coding, mono, left.data(), right.data(), 1);
  EXPECT_EQ(mono[0].commonWindow, 0);
  EXPECT_EQ(coding[0].meanEnergy, 10);
}

// Every stereo frame is one channel pair element with a common window of
// eight short windows and a mid/side mask of mode 1.
TEST(AacStereo, StereoFramesShareTheWindowAndCarryAMask) {
  const aactest::Stream s = aactest::Encode(22050, 2, 1, 1, aactest::Noise(22050, 2, 0.5, 4));
  // Without a frame the loop below would check nothing and still pass.
  ASSERT_FALSE(s.frameSizes.empty());
  size_t at = 0;
  for (int32_t size : s.frameSizes) {
    const uint8_t* f = &s.bytes[at];
    // Reads n bits, highest first, from bit offset from: bit 65 is in byte 8, shifted down by 6.
    auto bits = [&](int from, int n) {
      uint32_t v = 0;
      for (int i = from; i < from + n; ++i) v = (v << 1) | ((f[i / 8] >> (7 - i % 8)) & 1u);
      return v;
    };
    // The ADTS header without a CRC takes 56 bits. The element id (3 bits) and instance tag (4)
    // follow, which puts common_window at 63.
    EXPECT_EQ(bits(56, 3), 1u);     // channel pair element
    EXPECT_EQ(bits(63, 1), 1u);     // common_window
    EXPECT_EQ(bits(65, 2), 2u);     // EIGHT_SHORT_SEQUENCE
    // A reserved bit, the window sequence, the window shape and a four-bit max_sfb fill bits 64 to
    // 71. Each set grouping bit joins a window to the one before it.
    EXPECT_EQ(bits(72, 7), 0x7Fu);  // one group of eight windows
    EXPECT_EQ(bits(79, 2), 1u);     // ms_mask_present: a flag per band
    at += static_cast<size_t>(size);
  }
}

}  // namespace
