// Line converters: the pair table, the conversions the formats fix, the
// alpha rules and mode 1's untouched pixels.
#include "media/lineconv.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Checks converters on hand-written bytes: which pairs exist in each mode, what the setters
// accept, and the exact output for each kind of source. A Conv creates one converter, keeps the
// creation status and destroys it at the end of its scope. Tests set palette, alpha or mode on it
// first, then pass it to run(), which converts into a buffer filled with a marker byte. Bytes that
// still hold the marker show what the converter left alone.
struct Conv {
  explicit Conv(uint32_t src, uint32_t dst) { status = LineConvCreate(LineConvPair(src, dst), &c); }
  ~Conv() { LineConvDestroy(c); }
  LineConv* c = nullptr;
  int32_t status = -1;
};

// dstBytes is the size of the whole buffer, not of a pixel; asking for more than count pixels need
// leaves a tail that shows overruns.
std::vector<uint8_t> run(LineConv* c, const std::vector<uint8_t>& src, int32_t count,
                         size_t dstBytes, uint8_t fill = 0xCD) {
  std::vector<uint8_t> out(dstBytes, fill);
  LineConvRow(src.data(), out.data(), count, c);
  return out;
}

TEST(LineConv, ExactlyThePartsPairsHaveRoutinesInEachMode) {
  // 16 pairs among the first four sources, 52 from the thirteen next and 5 from 29 make 73; mode 1
  // has 4 + 40 = 44.
  std::set<uint32_t> mode0, mode1;
  const uint32_t rgbGrey[] = {1, 2, 5, 6};
  for (uint32_t s : rgbGrey)
    for (uint32_t d : {1u, 2u, 5u, 6u, 29u})
      if (s != d) mode0.insert(LineConvPair(s, d));
  for (uint32_t s : {22u, 23u, 24u, 25u, 26u, 27u, 28u, 30u, 31u, 32u, 33u, 34u, 37u})
    for (uint32_t d : rgbGrey) mode0.insert(LineConvPair(s, d));
  // 29 is the one source that also converts to itself.
  for (uint32_t d : {1u, 2u, 5u, 6u, 29u}) mode0.insert(LineConvPair(29, d));
  mode1 = {LineConvPair(2, 5), LineConvPair(2, 6), LineConvPair(34, 1), LineConvPair(34, 2)};
  for (uint32_t s : {22u, 23u, 24u, 25u, 26u, 27u, 28u, 29u, 30u, 37u})
    for (uint32_t d : rgbGrey) mode1.insert(LineConvPair(s, d));
  ASSERT_EQ(mode0.size(), 73u);
  ASSERT_EQ(mode1.size(), 44u);

  for (uint32_t s = 0; s <= 42; ++s)
    for (uint32_t d = 0; d <= 42; ++d) {
      const uint32_t pair = LineConvPair(s, d);
      SCOPED_TRACE(testing::Message() << s << " to " << d);
      // Starts as a junk non-null pointer, so the check below proves that a failed create clears
      // it.
      LineConv* c = reinterpret_cast<LineConv*>(1);
      const int32_t status = LineConvCreate(pair, &c);
      ASSERT_EQ(status, mode0.count(pair) ? 0 : 3);
      if (status) {
        EXPECT_EQ(c, nullptr);
        continue;
      }
      EXPECT_EQ(c->alphaBlend, 1);
      const LineConvRowFn first = c->rowFn;
      EXPECT_NE(first, nullptr);
      EXPECT_EQ(LineConvSelectMode1(c, 1), mode1.count(pair) ? 0 : 3);
      // A refused mode 1 must leave the mode 0 routine in place, so the converter stays usable.
      if (!mode1.count(pair)) {
        EXPECT_EQ(c->rowFn, first);
      }
      LineConvDestroy(c);
    }
}

TEST(LineConv, ArgumentsModesAndPalettesOfOtherDepths) {
  Conv c(1, 5);
  ASSERT_EQ(c.status, 0);
  EXPECT_EQ(LineConvSelectMode1(c.c, 1), 3);  // no mode 1 for 1 to 5
  // Modes other than 1 are bad arguments (2), unlike a valid mode the pair has no routine for (3).
  EXPECT_EQ(LineConvSelectMode1(c.c, 0), 2);
  EXPECT_EQ(LineConvSelectMode1(c.c, 2), 2);
  const uint8_t palette[4 * 256] = {};
  EXPECT_EQ(LineConvSetPalettes(c.c, palette, palette), 0);  // 24-bit and 16-bit: ignored
  EXPECT_EQ(c.c->srcPalette, nullptr);
  EXPECT_EQ(c.c->dstPalette, nullptr);
  EXPECT_EQ(LineConvCreate(LineConvPair(1, 5), nullptr), 2);

  Conv p(24, 1);
  EXPECT_EQ(LineConvSetPalettes(p.c, palette, nullptr), 0);
  ASSERT_NE(p.c->srcPalette, nullptr);
  EXPECT_NE(p.c->srcPalette, palette);  // a copy

  // Overwriting the pair code by hand reaches states that creation refuses: 0 is a bad argument,
  // an unknown pair has no routine.
  c.c->pairCode = 0;
  EXPECT_EQ(LineConvSelectMode1(c.c, 1), 2);
  c.c->pairCode = LineConvPair(7, 1);
  // Selecting again reads the changed code and clears the old routine, so the run below has
  // nothing to call.
  EXPECT_EQ(LineConvSelect(c.c), 3);
  EXPECT_EQ(c.c->rowFn, nullptr);
  EXPECT_EQ(run(c.c, {1, 2, 3}, 1, 2), std::vector<uint8_t>(2, 0xCD));  // no routine: no write
}

TEST(LineConv, RgbOrdersAndWidthsFollowTheComponents) {
  Conv c21(2, 1), c12(1, 2), c51(5, 1), c56(5, 6), c315(31, 5), c336(33, 6), c129(1, 29);
  EXPECT_EQ(run(c21.c, {1, 2, 3, 4, 5, 6}, 2, 6), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
  EXPECT_EQ(run(c12.c, {1, 2, 3, 4, 5, 6}, 2, 6), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
  // Fields widen by shifting alone, so a full 5-bit red gives 0xF8 and a full 6-bit green 0xFC,
  // not 0xFF.
  EXPECT_EQ(run(c51.c, {0x00, 0xF8, 0x1F, 0x00, 0xE0, 0x07}, 3, 9),
            (std::vector<uint8_t>{0xF8, 0, 0, 0, 0, 0xF8, 0, 0xFC, 0}));
  EXPECT_EQ(run(c56.c, {0x1F, 0x00, 0xE0, 0x07}, 2, 4),
            (std::vector<uint8_t>{0x00, 0xF8, 0xE0, 0x07}));
  // 5-5-5 red 0-4, green 5-9, blue 10-14: green 0x1F becomes 0x3E.
  EXPECT_EQ(run(c315.c, {0xE0, 0x03}, 1, 2), (std::vector<uint8_t>{0xC0, 0x07}));
  // The word 0x7C01 holds red 1 and blue 31; with red on top that is 0x0800 | 0x1F = 0x081F.
  EXPECT_EQ(run(c315.c, {0x01, 0x7C}, 1, 2), (std::vector<uint8_t>{0x1F, 0x08}));
  // 4-4-4 red 0-3, green 4-7, blue 8-11 to 5-6-5 with red low: <<1, <<2, <<1.
  EXPECT_EQ(run(c336.c, {0x21, 0x03}, 1, 2),
            (std::vector<uint8_t>{static_cast<uint8_t>(2 | (8 << 5)),
                                  static_cast<uint8_t>(((8 << 5) >> 8) | (6 << 3))}));
  // The weighted sum is cut once, after adding: 255 * 76 >> 8 is 75, and the three primaries total
  // 253 while white still reaches 255.
  EXPECT_EQ(run(c129.c, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}, 4, 4),
            (std::vector<uint8_t>{75, 149, 29, 255}));
}

TEST(LineConv, GreyAndPaletteSourcesUnpackFromTheTopBits) {
  // Two-bit grey widens by 0x55 per step: level 1 is 0x55, which packs to 10, 21, 10 and so to
  // 0x52AA.
  Conv g27(27, 5);
  // Six pixels 0 1 2 3 | 2 3 (..): the second byte's top two pairs.
  EXPECT_EQ(run(g27.c, {0x1B, 0xB0}, 6, 12),
            (std::vector<uint8_t>{0x00, 0x00, 0xAA, 0x52, 0x55, 0xAD, 0xFF, 0xFF, 0x55, 0xAD, 0xFF,
                                  0xFF}));
  Conv g28(28, 6), g26(26, 1), g30(30, 2), g29(29, 5);
  // Four-bit grey shifts instead, so level 15 is 0xF0 and does not reach white.
  EXPECT_EQ(run(g28.c, {0x1F}, 2, 4), (std::vector<uint8_t>{0x82, 0x10, 0x9E, 0xF7}));
  EXPECT_EQ(run(g26.c, {0x80}, 2, 6), (std::vector<uint8_t>{255, 255, 255, 0, 0, 0}));
  // Just the high byte of each big-endian sample is used; the 0xFF below 0x9A changes nothing.
  EXPECT_EQ(run(g30.c, {0x9A, 0xFF, 0x01, 0x00}, 2, 6),
            (std::vector<uint8_t>{0x9A, 0x9A, 0x9A, 1, 1, 1}));
  EXPECT_EQ(run(g29.c, {0xFF, 0x84}, 2, 4), (std::vector<uint8_t>{0xFF, 0xFF, 0x30, 0x84}));

  // Palette of 4 bits, odd count: the last pixel is the top nibble.
  Conv p24(24, 5);
  // Entries are 4 bytes, blue first. Indices 1, 2 and 15 give blue 16 >> 3 = 2, 32 >> 3 = 4 and
  // 240 >> 3 = 30, the last with full red; the trailing nibble 7 is not read.
  std::vector<uint8_t> palette(16 * 4, 0);
  for (int i = 0; i < 16; ++i) palette[4 * i] = static_cast<uint8_t>(i * 16);  // blue
  palette[4 * 15 + 2] = 0xFF;                                                  // red in 15
  ASSERT_EQ(LineConvSetPalettes(p24.c, palette.data(), nullptr), 0);
  EXPECT_EQ(run(p24.c, {0x12, 0xF7}, 3, 8),
            (std::vector<uint8_t>{0x02, 0x00, 0x04, 0x00, 0x1E, 0xF8, 0xCD, 0xCD}));
  // Without palettes: 1 bit black and white, 2 bits grey steps of 64.
  Conv p22(22, 2), p23(23, 1);
  EXPECT_EQ(run(p22.c, {0x40}, 2, 6), (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
  // These steps stop at 192, unlike 2-bit grey, whose top level is 255.
  EXPECT_EQ(run(p23.c, {0x1B}, 4, 12),
            (std::vector<uint8_t>{0, 0, 0, 64, 64, 64, 128, 128, 128, 192, 192, 192}));
}

TEST(LineConv, ThirtyTwoBitSourcesBlendAgainstWhiteByTheirAlpha) {
  // Sense 0 turns the alpha round, so 255 gives white, while -1 and 255 make 0 white. Flooring
  // keeps opaque pixels exact: 255 + floor(255 * (30 - 255) / 256) = 30. With sense 0, full alpha
  // must give exactly 255, though the formula noted below would stop at 30 + 224 = 254.
  struct Case {
    uint32_t src;
    int32_t sense, blend;
    std::vector<uint8_t> pixel, rgb;  // pixel in source order; result R G B
  } cases[] = {
      {37, -1, 1, {0, 0, 0, 128}, {127, 127, 127}},
      {37, 255, 1, {0, 0, 0, 0}, {255, 255, 255}},
      {37, -1, 1, {10, 20, 30, 255}, {30, 20, 10}},
      {37, 0, 1, {10, 20, 30, 0}, {30, 20, 10}},
      {37, 0, 1, {10, 20, 30, 255}, {255, 255, 255}},
      {37, 0, 1, {0, 100, 200, 128}, {227, 177, 127}},  // c + (255 - c) * a / 256
      {37, -1, 1, {0, 100, 200, 64}, {241, 216, 191}},  // 255 + a * (c - 255) / 256, floored
      {37, -1, 0, {10, 20, 30, 77}, {30, 20, 10}},
      {34, 0, 0, {77, 1, 2, 3}, {3, 2, 1}},  // A B G R: red, green, blue from 3, 2, 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.src << " sense " << c.sense << " blend " << c.blend);
    Conv conv(c.src, 1);
    LineConvSetAlphaSense(conv.c, c.sense);
    LineConvSetAlphaBlend(conv.c, c.blend);
    EXPECT_EQ(run(conv.c, c.pixel, 1, 3), c.rgb);
  }
  Conv to2(37, 2);
  // Blending is left at its initial setting, which is on.
  LineConvSetAlphaSense(to2.c, -1);
  EXPECT_EQ(run(to2.c, {0, 0, 0, 128}, 1, 3), (std::vector<uint8_t>{127, 127, 127}));
}

TEST(LineConv, ModeOneLeavesTransparentPixelsUntouched) {
  Conv p(22, 5);
  ASSERT_EQ(LineConvSelectMode1(p.c, 1), 0);
  // The first pixel is index 0 and is skipped, but the output still moves on two bytes for it.
  EXPECT_EQ(run(p.c, {0x40}, 2, 4), (std::vector<uint8_t>{0xCD, 0xCD, 0xFF, 0xFF}));
  Conv rgb(2, 5);
  ASSERT_EQ(LineConvSelectMode1(rgb.c, 1), 0);
  EXPECT_EQ(rgb.c->swapEnds, 1);
  // The source is B G R, so the 8 is red: 8 >> 3 = 1 in the top field, 0x0800.
  EXPECT_EQ(run(rgb.c, {0, 0, 0, 0, 0, 8}, 2, 4), (std::vector<uint8_t>{0xCD, 0xCD, 0x00, 0x08}));
  Conv grey(30, 1);
  ASSERT_EQ(LineConvSelectMode1(grey.c, 1), 0);
  // A zero high byte is enough to skip, even with 0xFF below it.
  EXPECT_EQ(run(grey.c, {0x00, 0xFF, 0x10, 0x00}, 2, 6),
            (std::vector<uint8_t>{0xCD, 0xCD, 0xCD, 0x10, 0x10, 0x10}));
  Conv alpha(37, 1);
  ASSERT_EQ(LineConvSelectMode1(alpha.c, 1), 0);
  // The first pixel is skipped on its zero colour despite alpha 9. The second turns white because
  // no sense was set and the initial one acts like 0.
  EXPECT_EQ(run(alpha.c, {0, 0, 0, 9, 1, 0, 0, 255}, 2, 6),
            (std::vector<uint8_t>{0xCD, 0xCD, 0xCD, 255, 255, 255}));
  LineConvSetAlphaBlend(alpha.c, 0);  // nothing skipped, colour copied
  EXPECT_EQ(run(alpha.c, {0, 0, 0, 9, 1, 0, 0, 255}, 2, 6),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 1}));
  // Zero and negative counts write nothing.
  EXPECT_EQ(run(alpha.c, {1, 2, 3, 4}, 0, 3), std::vector<uint8_t>(3, 0xCD));
  EXPECT_EQ(run(alpha.c, {1, 2, 3, 4}, -5, 3), std::vector<uint8_t>(3, 0xCD));
}

}  // namespace
