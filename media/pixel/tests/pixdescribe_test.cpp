// Format descriptions: PixFmtDescribe's answers per id, checked against the
// layout codes' own decoding, and BlitFormatDecode's kinds and refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "media/blitsetup.h"
#include "media/pixfmt.h"

namespace {

TEST(PixDescribe, IdsAnswerTheirBitsAndMasksOrAreRefusedWithAZeroRecord) {
  // Status 0 comes with the described values, and status 3 with zeros in every field. Among the
  // accepted ids, some carry real channel masks, 22 and 25 have 0xFF three times, and others such
  // as 29 and 15 have no masks at all.
  struct Case {
    uint32_t id;
    int32_t status;
    uint32_t bits, m0, m1, m2;
  } cases[] = {
      {1, 0, 24, 0xFF, 0xFF00, 0xFF0000},
      {2, 0, 24, 0xFF0000, 0xFF00, 0xFF},
      {5, 0, 16, 0x1F, 0x7E0, 0xF800},
      {6, 0, 16, 0xF800, 0x7E0, 0x1F},
      {17, 0, 16, 0xF, 0xF0, 0xF00},
      {31, 0, 16, 0x7C00, 0x3E0, 0x1F},
      {22, 0, 1, 0xFF, 0xFF, 0xFF},
      {25, 0, 8, 0xFF, 0xFF, 0xFF},
      {26, 0, 1, 0, 0, 0},
      {29, 0, 8, 0, 0, 0},
      {34, 0, 32, 0, 0, 0},
      {37, 0, 32, 0, 0, 0},
      {15, 0, 0, 0, 0, 0},
      {21, 0, 0, 0, 0, 0},
      {35, 3, 0, 0, 0, 0},
      {36, 3, 0, 0, 0, 0},
      {18, 3, 0, 0, 0, 0},
      {7, 3, 0, 0, 0, 0},
      {16, 3, 0, 0, 0, 0},
      {39, 3, 0, 0, 0, 0},
      {0, 3, 0, 0, 0, 0},
      {42, 3, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    PixFmtInfo info;
    // The pattern exposes any field that PixFmtDescribe leaves unwritten, including the reserved
    // ones and those of a refused id.
    std::memset(&info, 0xAB, sizeof info);
    EXPECT_EQ(PixFmtDescribe(c.id, &info), c.status);
    EXPECT_EQ(info.id, c.status ? 0 : c.id);
    EXPECT_EQ(info.bitsPerPixel, c.bits);
    EXPECT_EQ(info.mask0, c.m0);
    EXPECT_EQ(info.mask1, c.m1);
    EXPECT_EQ(info.mask2, c.m2);
    EXPECT_EQ(info.reserved[0], 0u);
    EXPECT_EQ(info.reserved[1], 0u);
  }
  // A missing record is a bad argument, 2, which differs from the 3 given for an id without a
  // description.
  EXPECT_EQ(PixFmtDescribe(1, nullptr), 2);
}

// Both tables say the same of every RGB id: the described bits are the
// table's bits per pixel, and the masks are those its layout code spells
// (24-bit ids name them in the reverse order).
TEST(PixDescribe, DescriptionsAgreeWithBitsPerPixelAndTheDecodedLayoutCode) {
  for (uint32_t id = 1; id <= 41; ++id) {
    SCOPED_TRACE(id);
    PixFmtInfo info;
    if (PixFmtDescribe(id, &info) != 0) continue;
    EXPECT_EQ(static_cast<int32_t>(info.bitsPerPixel), PixFmtBitsPerPixel(id));
    EXPECT_NE(PixFmtColourClass(id), 0);
    // Ids outside class 1, without masks, or with a first mask of 0xFF (such as 1, 22 and 25) end
    // here, after their bit count and class have been checked.
    if (PixFmtColourClass(id) != 1 || !info.mask0 || info.mask0 == 0xFF) continue;
    BlitImageDesc desc{PixFmtIdToCode(id), 4, 4, nullptr};
    BlitFormat f;
    ASSERT_EQ(BlitFormatDecode(&f, &desc), 0);
    EXPECT_EQ(f.depth, info.bitsPerPixel);
    // For id 2 the described mask0, 0xFF0000, has to match the decoded mask[2]. For the 16-bit id
    // 5, mask0 is 0x1F and matches mask[0] directly. The middle mask is the same in both orders.
    if (info.bitsPerPixel == 24) {
      EXPECT_EQ(f.mask[2], info.mask0);
      EXPECT_EQ(f.mask[0], info.mask2);
    } else {
      EXPECT_EQ(f.mask[0], info.mask0);
      EXPECT_EQ(f.mask[2], info.mask2);
    }
    EXPECT_EQ(f.mask[1], info.mask1);
  }
}

TEST(PixDescribe, ColourClassesAndMaskBits) {
  const uint32_t ones[] = {1, 6, 17, 22, 30, 33, 37};
  const uint32_t threes[] = {15, 19, 20, 21};
  // The zero class takes in ids that PixFmtDescribe refuses, such as 7 and 18, and values that are
  // no small id at all, such as 0x70000002.
  const uint32_t zeros[] = {0, 7, 14, 16, 18, 38, 39, 41, 0x70000002};
  for (uint32_t id : ones) EXPECT_EQ(PixFmtColourClass(id), 1) << id;
  for (uint32_t id : threes) EXPECT_EQ(PixFmtColourClass(id), 3) << id;
  for (uint32_t id : zeros) EXPECT_EQ(PixFmtColourClass(id), 0) << id;
  // The shift is the position of the lowest set bit and the count is the channel's width: 0x7E0
  // covers bits 5 to 10, giving shift 5 and count 6.
  EXPECT_EQ(BitShiftOfMask(0xF800), 11);
  EXPECT_EQ(BitShiftOfMask(0x7E0), 5);
  EXPECT_EQ(BitShiftOfMask(0x1F), 0);
  // An empty mask answers 0 just as 0x1F does, so the shift alone does not tell a missing channel
  // from one at bit 0.
  EXPECT_EQ(BitShiftOfMask(0), 0);
  EXPECT_EQ(BitShiftOfMask(0x80000000u), 31);
  EXPECT_EQ(BitCount(0x7E0), 6);
  EXPECT_EQ(BitCount(0xF800), 5);
  EXPECT_EQ(BitCount(0), 0);
  EXPECT_EQ(BitCount(0xFFFFFFFFu), 32);
}

TEST(PixDescribe, LayoutCodesDecodeToKindsOrAreRefused) {
  struct Case {
    uint32_t code;
    int32_t status;
    // For kind 256 the depth is the number of bits per pixel. The other kinds hold a packed pair
    // of 16-bit halves there, such as 0x10002, which must not be read as a bit count.
    uint32_t kind, depth;
  } cases[] = {
      {0x15000454, 0, 256, 16},       {0x16001777, 0, 256, 24},      {0x17000777, 0, 256, 32},
      {0x14000454, 3, 0, 0},          {0x37000777, 3, 0, 0},         {0x37001777, 3, 0, 0},
      {0x41000000, 0, 256, 1},        {0x43000000, 0, 256, 4},       {0x44000000, 0, 256, 8},
      {0x42000000, 3, 0, 0},          {0x44000001, 3, 0, 0},         {0x64000000, 0, 640, 0x10001},
      {0x64001000, 0, 640, 0x10002},  {0x64003000, 0, 640, 0x20002}, {0x61000000, 3, 0, 0},
      {0x62000000, 3, 0, 0},          {0x63000000, 3, 0, 0},         {0x65000000, 3, 0, 0},
      {0x50001210, 0, 512, 0x10002},  {0x50002010, 0, 513, 0x20001}, {0x50000710, 0, 531, 0x10001},
      {0x50000600, 0, 579, 0x10001},  {0x50001A11, 0, 769, 0x10002}, {0x50000811, 0, 1025, 0x10001},
      {0x50000800, 0, 1028, 0x10001}, {0x50000900, 3, 0, 0},         {0x50000C00, 3, 0, 0},
      {0x50000012, 3, 0, 0},          {0x20000000, 3, 0, 0},         {0x70000002, 3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    BlitImageDesc desc{c.code, 17, 9, nullptr};
    BlitFormat f;
    EXPECT_EQ(BlitFormatDecode(&f, &desc), c.status);
    // The size is expected even for refused codes, while kind and depth are checked only on
    // success, since the record starts uninitialised.
    EXPECT_EQ(f.width, 17);
    EXPECT_EQ(f.height, 9);
    if (c.status == 0) {
      EXPECT_EQ(f.kind, c.kind);
      EXPECT_EQ(f.depth, c.depth);
    }
  }
}

TEST(PixDescribe, GenericPlanarCodesCarryTheirFactorsAndPalettesTheirPointer) {
  BlitFormat f;
  // The last two hex digits hold the horizontal and vertical chroma factors less one, so 22 means
  // 3 across and 3 down. For planar kinds mask[] carries the horizontal factors, one per plane,
  // and not bit masks.
  BlitImageDesc planar{0x50000822, 8, 8, nullptr};
  ASSERT_EQ(BlitFormatDecode(&f, &planar), 0);
  EXPECT_EQ(f.kind, 1024u);
  EXPECT_EQ(f.mask[0], 1u);
  EXPECT_EQ(f.mask[1], 3u);
  EXPECT_EQ(f.mask[2], 3u);
  EXPECT_EQ(f.vfactor[0], 1u);
  EXPECT_EQ(f.vfactor[1], 3u);
  EXPECT_EQ(f.vfactor[2], 3u);
  planar.format = 0x50000A22;  // V plane first
  ASSERT_EQ(BlitFormatDecode(&f, &planar), 0);
  EXPECT_EQ(f.kind, 768u);

  const uint8_t palette[16 * 4] = {1, 2, 3, 0};
  BlitImageDesc indexed{0x43000000, 8, 8, palette};
  ASSERT_EQ(BlitFormatDecode(&f, &indexed), 0);
  // The format keeps the caller's pointer and not a copy, so the palette has to outlive it.
  EXPECT_EQ(f.palette, palette);

  // 16-bit components: the third would start at bit 32 and gets no mask.
  BlitImageDesc wide{0x17000FFF, 1, 1, nullptr};
  // Each of the last three digits is a component width less one: 454 in the 16-bit codes means 5,
  // 6 and 5 bits, and FFF means 16 bits each, starting at bits 0, 16 and 32.
  ASSERT_EQ(BlitFormatDecode(&f, &wide), 0);
  EXPECT_EQ(f.mask[0], 0xFFFFu);
  EXPECT_EQ(f.mask[1], 0xFFFF0000u);
  EXPECT_EQ(f.mask[2], 0u);
  EXPECT_EQ(BlitFormatDecode(nullptr, &wide), 2);
  EXPECT_EQ(BlitFormatDecode(&f, nullptr), 2);
}

}  // namespace
