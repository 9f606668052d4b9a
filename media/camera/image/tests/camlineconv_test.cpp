// The camera's line converters: its table of pairs, its own row routines
// for 24-bit to 16-bit and grey, the 4-bit palette and the 32-bit sources
// blended with white, and the routines that leave transparent pixels alone.
#include <gtest/gtest.h>

#include <vector>

#include "camimg/camlineconv.h"

namespace {

using camimg::CamLineConvCreate;
using camimg::CamLineConvSelectMode;

std::vector<uint8_t> Row(uint32_t src, uint32_t dst, const std::vector<uint8_t>& in, int32_t n,
                         size_t outBytes, int32_t mode = 0, int32_t sense = -1,
                         const uint8_t* palette = nullptr, uint8_t fill = 0) {
  LineConv* c = nullptr;
  EXPECT_EQ(CamLineConvCreate(LineConvPair(src, dst), &c), 0);
  if (!c) return {};
  if (mode) {
    EXPECT_EQ(CamLineConvSelectMode(c, mode), 0);
  }
  LineConvSetAlphaSense(c, sense);
  if (palette) {
    EXPECT_EQ(LineConvSetPalettes(c, palette, nullptr), 0);
  }
  std::vector<uint8_t> out(outBytes, fill);
  LineConvRow(in.data(), out.data(), n, c);
  LineConvDestroy(c);
  return out;
}

TEST(CamLineConv, OnlyTheCamerasPairsAreServed) {
  const struct {
    uint32_t src, dst;
    bool served;
  } cases[] = {{1, 5, true},   {2, 6, true},   {5, 2, true},   {24, 5, true}, {29, 29, true},
               {31, 6, true},  {33, 1, true},  {34, 5, true},  {37, 6, true}, {28, 1, true},
               {32, 5, false}, {1, 1, false},  {5, 5, false},  {3, 5, false}, {22, 29, false},
               {29, 1, true},  {17, 6, false}, {37, 29, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.src) + " to " + std::to_string(c.dst));
    LineConv* conv = nullptr;
    EXPECT_EQ(CamLineConvCreate(LineConvPair(c.src, c.dst), &conv), c.served ? 0 : 3);
    EXPECT_EQ(conv != nullptr, c.served);
    LineConvDestroy(conv);
  }
}

TEST(CamLineConv, OwnRoutinesPackBlendAndGrey) {
  // Red in byte 0 of id 1: low five bits in id 5, high in id 6.
  EXPECT_EQ(Row(1, 5, {0xF8, 0, 0}, 1, 2), (std::vector<uint8_t>{0x1F, 0x00}));
  EXPECT_EQ(Row(1, 6, {0xF8, 0, 0}, 1, 2), (std::vector<uint8_t>{0x00, 0xF8}));
  EXPECT_EQ(Row(2, 6, {0, 0, 0xF8}, 1, 2), (std::vector<uint8_t>{0x00, 0xF8}));
  EXPECT_EQ(Row(2, 5, {0, 0xFC, 0}, 1, 2), (std::vector<uint8_t>{0xE0, 0x07}));
  // Pure green to grey.
  EXPECT_EQ(Row(1, 29, {0, 255, 0}, 1, 1), (std::vector<uint8_t>{149}));
  EXPECT_EQ(Row(2, 29, {255, 0, 0}, 1, 1), (std::vector<uint8_t>{(30 * 255) >> 8}));
  // A 4-bit palette row of three pixels: high nibble, low, next high.
  uint8_t palette[64] = {};
  for (int i = 0; i < 16; ++i) palette[4 * i] = uint8_t(i * 16);  // b0 only
  const auto four = Row(24, 5, {0x12, 0x30}, 3, 6, 0, -1, palette);
  EXPECT_EQ(four, (std::vector<uint8_t>{0x00, 0x10, 0x00, 0x20, 0x00, 0x30}));
  // 32-bit alpha-last to 24-bit: sense -1, alpha 0 gives white, 255 copies;
  // the other sense the reverse.
  const std::vector<uint8_t> px = {10, 20, 30, 0, 10, 20, 30, 255};
  EXPECT_EQ(Row(37, 2, px, 2, 6, 0, -1), (std::vector<uint8_t>{255, 255, 255, 10, 20, 30}));
  EXPECT_EQ(Row(37, 2, px, 2, 6, 0, 0), (std::vector<uint8_t>{10, 20, 30, 255, 255, 255}));
  EXPECT_EQ(Row(37, 1, {10, 20, 30, 255}, 1, 3), (std::vector<uint8_t>{30, 20, 10}))
      << "the flag exchanges the first and third bytes";
  EXPECT_EQ(Row(34, 2, {255, 10, 20, 30}, 1, 3), (std::vector<uint8_t>{10, 20, 30}));
  // Half alpha, each sense.
  EXPECT_EQ(Row(37, 2, {0, 0, 0, 128}, 1, 3, 0, -1), (std::vector<uint8_t>{127, 127, 127}));
  EXPECT_EQ(Row(37, 2, {0, 0, 0, 128}, 1, 3, 0, 0), (std::vector<uint8_t>{127, 127, 127}));
}

TEST(CamLineConv, ModeOneLeavesTransparentPixelsAlone) {
  // Black 24-bit pixels keep what lay under them.
  EXPECT_EQ(Row(2, 6, {0, 0, 0, 0, 0, 0xF8}, 2, 4, 1, -1, nullptr, 0x55),
            (std::vector<uint8_t>{0x55, 0x55, 0x00, 0xF8}));
  // Palette index 0, at an odd last pixel too.
  uint8_t palette[1024] = {};
  palette[4] = 0xF8;  // entry 1: b0
  EXPECT_EQ(Row(24, 5, {0x01, 0x00}, 3, 6, 1, -1, palette, 0x55),
            (std::vector<uint8_t>{0x55, 0x55, 0x00, 0xF8, 0x55, 0x55}));
  EXPECT_EQ(Row(25, 5, {0, 1}, 2, 4, 1, -1, palette, 0x55),
            (std::vector<uint8_t>{0x55, 0x55, 0x00, 0xF8}));
  EXPECT_EQ(Row(25, 6, {1}, 1, 2, 1, -1, palette), (std::vector<uint8_t>{0x1F, 0x00}))
      << "the flag takes the high bits from b2";
  // 32-bit sources whose channels are all 0.
  EXPECT_EQ(Row(37, 6, {0, 0, 0, 255, 0xF8, 0, 0, 255}, 2, 4, 1, -1, nullptr, 0x55),
            (std::vector<uint8_t>{0x55, 0x55, 0x1F, 0x00}));
  LineConv* c = nullptr;
  ASSERT_EQ(CamLineConvCreate(LineConvPair(1, 29), &c), 0);
  EXPECT_EQ(CamLineConvSelectMode(c, 1), 3) << "no mode 1 for grey";
  LineConvDestroy(c);
}

}  // namespace
