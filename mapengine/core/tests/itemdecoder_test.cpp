// The item reader of record type 11: item value widths, the end of the
// data, extended items and the decoder over a located record.
#include <gtest/gtest.h>

#include <vector>

#include "kx/core/itemdecoder.h"
#include "test_map.h"

namespace {

// Walks small byte runs item by item, checking the decoded item, the position and the end answer
// after a call. The caller holds the position and a successful call moves it past one item, so
// repeated calls step through the data. The installed extended-item reader and the decoder
// registry outlive a test, so both are put back at the end.
TEST(ItemReader, StepsEachItemWidth) {
  struct Case {
    const char* legend;
    std::vector<uint8_t> data;
    bool more;
    uint8_t code;
    // The prefix fills the top byte above a little-endian value: 7, 3, 0x34, 0x12 gives
    // 0x07001234. It is -1 when fewer than two bytes follow the code.
    int32_t value;
    uint32_t pos;
  } cases[] = {
      {"empty", {}, false, 255, -1, 0},
      {"one byte", {7}, false, 255, -1, 0},
      {"code without value", {7, 3}, true, 3, -1, 2},
      {"code and one byte", {7, 3, 9}, true, 3, -1, 2},
      {"16-bit value", {7, 3, 0x34, 0x12}, true, 3, 0x07001234, 4},
      {"16-bit value, three left", {7, 3, 0x34, 0x12, 0xAA}, true, 3, 0x07001234, 4},
      {"24-bit value, fourth byte passed over",
       {7, 3, 0x34, 0x12, 0x56, 0xEE},
       true,
       3,
       0x07561234,
       6},
      {"prefix 255 is a plain item", {255, 1, 1, 0}, true, 1, static_cast<int32_t>(0xFF000001u), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    uint32_t pos = 0;
    kxItemState_t item;
    EXPECT_EQ(kxNextItem(c.data.data(), static_cast<uint32_t>(c.data.size()), &pos, &item), c.more);
    EXPECT_EQ(item.code, c.code);
    EXPECT_EQ(item.value, c.value);
    EXPECT_EQ(pos, c.pos);
  }
}

TEST(ItemReader, ExtendedItemsAdvanceByWhatTheirReaderUsed) {
  const std::vector<uint8_t> data{250, 4, 1, 2, 3, 7, 5, 0x10, 0x00};
  uint32_t pos = 0;
  kxItemState_t item;
  // The reader's result counts only bytes after prefix and code: 2 + 3 puts the next item at 5.
  auto old =
      kxInstallExtendedItemReader([](uint8_t prefix, uint8_t, const uint8_t*,
                                     uint32_t) -> uint32_t { return prefix == 250 ? 3 : 0; });
  ASSERT_TRUE(kxNextItem(data.data(), 9, &pos, &item));
  EXPECT_EQ(item.prefix, 250);
  EXPECT_EQ(pos, 5u);
  ASSERT_TRUE(kxNextItem(data.data(), 9, &pos, &item));
  EXPECT_EQ(item.code, 5);
  EXPECT_EQ(item.value, 0x07000010);
  EXPECT_FALSE(kxNextItem(data.data(), 9, &pos, &item));

  // A reader claiming more than is left, or none at all, ends the items.
  kxInstallExtendedItemReader(
      [](uint8_t, uint8_t, const uint8_t*, uint32_t size) -> uint32_t { return size + 1; });
  // The first item is still delivered, but its oversized claim is cut to the data size, so the
  // position stops at 9.
  pos = 0;
  ASSERT_TRUE(kxNextItem(data.data(), 9, &pos, &item));
  EXPECT_EQ(pos, 9u);
  EXPECT_FALSE(kxNextItem(data.data(), 9, &pos, &item));
  kxInstallExtendedItemReader(old);
}

// With unsigned arithmetic, 2 - 5 would wrap to a huge remainder, so the position has to be
// compared first. The item is still reset to code 255.
TEST(ItemReader, PositionBeyondTheDataEndsWithoutReading) {
  const uint8_t data[2] = {1, 2};
  uint32_t pos = 5;
  kxItemState_t item;
  EXPECT_FALSE(kxNextItem(data, 2, &pos, &item));
  EXPECT_EQ(item.code, 255);
}

class ItemDecoder : public coretest::EngineTest {};

TEST_F(ItemDecoder, IsTheDecoderOfRecordType11) {
  kxRegisterType11Decoder();
  kxCRecordDecoder* d = kxCRecordDecoder::Create(11);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->recordType, 11);
  auto* items = static_cast<kxCItemDecoder*>(d);
  EXPECT_EQ(items->item.code, 255);
  EXPECT_EQ(items->item.value, -1);
  EXPECT_FALSE(kxCItemDecoder::NextItem(items)) << "nothing located";
  kxCRecordDecoder::Destroy(d);
  kxRegisterDecoderType(11, nullptr);
}

}  // namespace
