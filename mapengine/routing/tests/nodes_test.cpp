// Node records from the big-endian stream, node words in extra bytes and the
// attribute byte writer.
#include <gtest/gtest.h>

#include <vector>

#include "kx/routing/nodes.h"
#include "kxtest/enginefiles.h"

namespace {

typedef std::vector<uint8_t> Bytes;

void Be16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

class NodeTest : public kxtest::EngineFilesTest {
 protected:
  bool Decode(const Bytes& b) {
    uint32_t pos = 0;
    return kxDecodeNode(&node, {b.data(), static_cast<uint32_t>(b.size())}, &pos);
  }
  void SetUp() override {
    EngineFilesTest::SetUp();
    kxNodeRecord::Init(&node);
  }
  void TearDown() override {
    kxNodeRecord::Free(&node);
    EngineFilesTest::TearDown();
  }
  kxNodeRecord node;
};

TEST_F(NodeTest, ValuesAndTheirCopies) {
  struct Case {
    uint8_t f;
    std::vector<uint16_t> values;
    uint16_t a, b, c, d;
  } cases[] = {
      {0xA8, {7, 9}, 7, 0, 9, 0},  // A and C both read
      {0x88, {7}, 7, 0, 7, 0},     // C copies A
      {0x28, {9}, 9, 0, 9, 0},     // A copies C
      {0x14, {4}, 0, 4, 0, 4},     // B copies D
      {0x80, {7}, 7, 0, 0, 0},     // no copy without bit 3
  };
  for (const auto& c : cases) {
    Bytes b{c.f};
    for (uint16_t v : c.values) Be16(b, v);
    Be16(b, 0);  // empty list 0
    Be16(b, 0);  // empty other list
    ASSERT_TRUE(Decode(b)) << int(c.f);
    EXPECT_EQ(node.a, c.a) << int(c.f);
    EXPECT_EQ(node.b, c.b) << int(c.f);
    EXPECT_EQ(node.c, c.c) << int(c.f);
    EXPECT_EQ(node.d, c.d) << int(c.f);
  }
}

TEST_F(NodeTest, ConnectionListsAndValueWords) {
  Bytes b{0x00};
  Be16(b, 0x8002);  // two connections of list 1
  Be16(b, 11);
  Be16(b, 12);
  Be16(b, 0x0001);  // one connection of list 0
  Be16(b, 21);
  Be16(b, 0x4005);  // list 0: flag bit 1, value 5
  Be16(b, 0x9FFF);  // list 1: flag bit 0, value -1
  Be16(b, 0x2001);  // list 1: value (1 << 16) | 2
  Be16(b, 0x0002);
  ASSERT_TRUE(Decode(b));
  ASSERT_EQ(node.lists[0].count, 1u);
  ASSERT_EQ(node.lists[1].count, 2u);
  EXPECT_EQ(node.lists[0].items[0].word, 21);
  EXPECT_EQ(node.lists[0].items[0].value, 5);
  EXPECT_EQ(node.lists[0].items[0].flags, 2);
  EXPECT_EQ(node.lists[1].items[0].word, 11);
  EXPECT_EQ(node.lists[1].items[0].value, -1);
  EXPECT_EQ(node.lists[1].items[0].flags, 1);
  EXPECT_EQ(node.lists[1].items[1].value, 0x10002);
}

TEST_F(NodeTest, SharedListsAndCopiedValues) {
  Bytes copy{0x01};  // bit 0: list 1 copies list 0, values read for both
  Be16(copy, 0x0001);
  Be16(copy, 33);
  Be16(copy, 0x0003);
  Be16(copy, 0x0004);
  ASSERT_TRUE(Decode(copy));
  EXPECT_EQ(node.lists[1].items[0].word, 33);
  EXPECT_EQ(node.lists[0].items[0].value, 3);
  EXPECT_EQ(node.lists[1].items[0].value, 4);

  Bytes same{0x02};  // bit 1: list 1 takes list 0's values
  Be16(same, 0x0001);
  Be16(same, 33);
  Be16(same, 0x8006);
  ASSERT_TRUE(Decode(same));
  ASSERT_EQ(node.lists[1].count, 1u);
  EXPECT_EQ(node.lists[1].items[0].value, 6);
  EXPECT_EQ(node.lists[1].items[0].flags, 1);
}

TEST_F(NodeTest, ReadsStopAtTheStreamsEnd) {
  Bytes full{0x80};
  Be16(full, 7);
  Be16(full, 0x0002);
  Be16(full, 1);
  Be16(full, 2);
  Be16(full, 0);
  Be16(full, 0x0001);
  Be16(full, 0x2001);
  Be16(full, 0x0002);
  ASSERT_TRUE(Decode(full));
  for (size_t n = 0; n < full.size(); ++n)
    EXPECT_FALSE(Decode(Bytes(full.begin(), full.begin() + n))) << n;
  // A count far beyond the bytes left is refused before allocating.
  Bytes huge{0x00};
  Be16(huge, 0x7FFF);
  Be16(huge, 1);
  EXPECT_FALSE(Decode(huge));
  EXPECT_EQ(node.lists[0].items, nullptr);
}

TEST(NodeWords, RightAlignedWordsLeadByteAndTail) {
  const uint8_t odd[] = {0xEE, 0x12, 0x34, 0xAA, 0xBB, 0xCC, 0xDD};
  uint8_t lead = 0;
  ASSERT_TRUE(kxReadNodeLeadByte({odd, 7}, &lead));
  EXPECT_EQ(lead, 0xEE);
  EXPECT_FALSE(kxReadNodeLeadByte({odd + 1, 6}, &lead));
  uint32_t words[4] = {};
  uint16_t n = 0;
  ASSERT_TRUE(kxReadNodeWords({odd, 7}, 2, -1, words, 4, &n));
  EXPECT_EQ(n, 6);
  EXPECT_EQ(words[3], 0xAABBCCDDu);
  EXPECT_EQ(words[2], 0x1234u);
  EXPECT_EQ(words[0], 0u);
  EXPECT_FALSE(kxReadNodeWords({odd, 7}, 2, 2, words, 4, &n));   // the super-arc map
  EXPECT_FALSE(kxReadNodeWords({odd, 7}, 2, -1, words, 1, &n));  // 6 bytes > 4
  EXPECT_FALSE(kxReadNodeWords({odd, 1}, 2, -1, words, 4, &n));  // the lead byte only

  const uint8_t tail[] = {9, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  uint32_t v = 0;
  uint16_t a = 0, b = 0;
  ASSERT_TRUE(kxReadNodeTail({tail, 9}, 3, 3, &v, &a, &b));
  EXPECT_EQ(v, 0x04030201u);
  EXPECT_EQ(a, 0x0605);
  EXPECT_EQ(b, 0x0807);
  EXPECT_FALSE(kxReadNodeTail({tail, 9}, 2, 3, &v, &a, &b));
  EXPECT_FALSE(kxReadNodeTail({tail, 7}, 3, 3, &v, &a, &b));
}

TEST(SegmentAttributes, WrittenIntoTheirBits) {
  kxArcAttrLayout_t layout;
  layout.Clear();
  layout.defaults[0] = 0x11;
  layout.defaults[1] = 0x80;
  layout.main[kxAttrSpeedCat] = {0, 3, 2, 1};
  layout.main[5] = {0, 3, 5, 0};  // fills bits 5-7
  layout.main[6] = {0, 3, 6, 0};  // 6 + 3 > 8
  layout.main[7] = {0, 1, 0, 0};  // one bit
  kxSegmentAttrBytes b{};
  ASSERT_TRUE(kxSetSegmentSpeedClass(&b, layout, 5));
  EXPECT_EQ(b.present[0], 1);
  EXPECT_EQ(b.present[1], 1);
  EXPECT_EQ(b.present[2], 0);
  EXPECT_EQ(b.bytes[0], 0x11);
  EXPECT_EQ(b.bytes[1], 0x80 | 5 << 2);
  EXPECT_FALSE(kxSetSegmentAttribute(&b, layout, kxAttrSpeedCat, 8));
  EXPECT_FALSE(kxSetSegmentAttribute(&b, layout, 6, 1));
  ASSERT_TRUE(kxSetSegmentAttribute(&b, layout, 5, 7));
  EXPECT_EQ(b.bytes[0], 0xF1);
  ASSERT_TRUE(kxSetSegmentAttribute(&b, layout, 7, 0));
  EXPECT_EQ(b.bytes[0], 0xF0);
  ASSERT_TRUE(kxSetSegmentAttribute(&b, layout, 7, 1));
  EXPECT_EQ(b.bytes[0], 0xF1);
  EXPECT_FALSE(kxSetSegmentAttribute(&b, layout, kxAttrArTraff, 1));  // absent
}

}  // namespace
