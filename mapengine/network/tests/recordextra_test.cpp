// The readers of a road record's extra bytes: the place link at the area's
// end and the big-endian successor mask read right-aligned into words.
#include "kx/network/recordextra.h"

#include <gtest/gtest.h>

#include <vector>

TEST(RecordExtra, PlaceLinkIsTheAreasLastEightBytesOfPlaceLayerRecords) {
  // Two leading bytes the link does not use, then id 0x01020304, part -2,
  // point 7, little-endian.
  const uint8_t area[] = {0xAA, 0xBB, 0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0x07, 0x00};
  kxRecordPlaceLink link;
  ASSERT_TRUE(kxReadRecordPlaceLink(area, sizeof area, true, &link));
  EXPECT_EQ(link.id, 0x01020304);
  EXPECT_EQ(link.part, -2);
  EXPECT_EQ(link.point, 7);

  kxRecordPlaceLink none;
  EXPECT_FALSE(kxReadRecordPlaceLink(area, sizeof area, false, &none)) << "other layer";
  EXPECT_FALSE(kxReadRecordPlaceLink(area + 3, 7, true, &none)) << "shorter than 8";
  EXPECT_FALSE(kxReadRecordPlaceLink(nullptr, 0, true, &none)) << "no area";
}

TEST(RecordExtra, SuccessorMaskIsReadRightAlignedFromABigEndianArea) {
  struct Case {
    const char* name;
    std::vector<uint8_t> area;
    uint32_t wordCount;
    bool ok;
    uint32_t want[4];
  };
  const Case cases[] = {
      {"one word", {0x80, 0x00, 0x00, 0x05}, 4, true, {0x80000005u, 0, 0, 0}},
      // The front 2-byte group is the highest word, read big-endian.
      {"word and a half", {0x12, 0x34, 0x00, 0x00, 0x00, 0x01}, 4, true, {1u, 0x1234u, 0, 0}},
      {"odd lead byte skipped", {0xFF, 0x00, 0x02}, 4, true, {2u, 0, 0, 0}},
      {"two words", {0, 0, 0, 3, 0x40, 0, 0, 0}, 4, true, {0x40000000u, 3u, 0, 0}},
      {"empty area", {}, 4, true, {0, 0, 0, 0}},
      {"too small a buffer", {1, 2, 3, 4, 5, 6}, 1, false, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t words[4] = {9, 9, 9, 9};
    EXPECT_EQ(kxReadRecordSuccessorMask(c.area.data(), static_cast<uint32_t>(c.area.size()), false,
                                        words, c.wordCount),
              c.ok);
    for (uint32_t i = 0; i < c.wordCount; ++i) EXPECT_EQ(words[i], c.want[i]) << i;
  }
  uint32_t words[4] = {};
  const uint8_t area[] = {0, 1};
  EXPECT_FALSE(kxReadRecordSuccessorMask(area, 2, true, words, 4)) << "place layer record";
}

TEST(RecordExtra, MaskBitsCountFromTheMasksEnd) {
  // Bits 0, 33 and 127 of a 16-byte mask.
  std::vector<uint8_t> area(16, 0);
  area[15] = 0x01;
  area[11] = 0x02;
  area[0] = 0x80;
  uint32_t mask[4];
  ASSERT_TRUE(kxReadRecordSuccessorMask(area.data(), 16, false, mask, 4));
  for (uint32_t n = 0; n < 130; ++n)
    EXPECT_EQ(kxSuccessorMaskBit(mask, n), n == 0 || n == 33 || n == 127) << n;
  EXPECT_EQ(kxSwapBytes32(0x11223344u), 0x44332211u);
}
