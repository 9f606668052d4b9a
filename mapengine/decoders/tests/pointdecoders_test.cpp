// Point record decoders over byte-built records.
#include "kx/decoders/pointdecoders.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <vector>

#include "ce/bytes.h"
#include "kx/enginelock.h"
#include "kx/heap.h"
#include "kx/layers/layertable.h"
#include "kxtest/engineheap.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A record: header with the box, then `bodyOffset - 20` pad bytes and the body.
Bytes Record(const Bytes& body, int32_t x = 3, int32_t y = 4, size_t bodyOffset = 20) {
  Bytes r;
  // The size field counts the header too: a 4-byte body at offset 20 is written as 24. It must
  // match the real bytes, since Decode below passes on no separate length.
  ce::append_le16(r, static_cast<uint16_t>(bodyOffset + body.size()));
  ce::append_le16(r, 0);
  for (int32_t v : {x, y, x + 2, y + 2}) ce::append_le32(r, static_cast<uint32_t>(v));
  r.resize(bodyOffset, 0);
  r.insert(r.end(), body.begin(), body.end());
  return r;
}

// Runs the decoders on an engine heap over `region`, so that TearDown can prove that what they
// took was given back. The decoders in `made` and the map must be gone before the usage is read,
// and it must be read before the hooks are reset.
class PointDecoders : public ::testing::Test {
 protected:
  void SetUp() override {
    kxEngineLockTableInitStandalone();
    kxtest::UseEngineHeap(region);
    kxRegisterMapRecordDecoders();
    map = kxCLayerTable::Create(1, nullptr);
    ASSERT_NE(map, nullptr);
    map->transform = {1.0, 1.0, 0.0, 0.0};
  }
  void TearDown() override {
    for (kxCRecordDecoder* d : made) kxCRecordDecoder::Destroy(d);
    kxCLayerTable::Destroy(map);
    EXPECT_EQ(kxMemGetUsage(), 0u) << "decoded arrays are freed";
    kxMemResetHooks();
  }
  // The cast is unchecked, so T has to be the class that belongs to the type number. The fixture
  // destroys the result.
  template <class T>
  T* Decoder(int32_t type) {
    kxCRecordDecoder* d = kxCRecordDecoder::Create(type);
    EXPECT_NE(d, nullptr);
    made.push_back(d);
    kxCRecordDecoder::SetMap(d, map);
    return static_cast<T*>(d);
  }
  bool Decode(kxCRecordDecoder* d, const Bytes& record) {
    return kxCRecordDecoder::Decode(d, record.data(), 0, 1, 1);
  }

  std::vector<uint8_t> region = std::vector<uint8_t>(1 << 20);
  kxCLayerTable* map = nullptr;
  std::vector<kxCRecordDecoder*> made;
};

// A code takes two bytes, so the count comes from the body length: 4 bytes give 2, none give 0 and
// 3 fail. A failed body leaves the decoder located but not done, and the same decoder must still
// accept the next record.
TEST_F(PointDecoders, CodeListNeedsAnEvenBody) {
  auto* d = Decoder<kxCCodeListDecoder>(21);
  const struct {
    Bytes body;
    bool ok;
    uint16_t count;
  } cases[] = {{{}, true, 0}, {{1, 2, 3}, false, 0}, {{0x34, 0x12, 0x78, 0x56}, true, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(d, Record(c.body)), c.ok) << c.body.size();
    EXPECT_EQ(d->error, c.ok ? 0 : 1);
    EXPECT_EQ(d->state, c.ok ? kxDecodeDone : kxDecodeLocated);
    if (c.ok) {
      EXPECT_EQ(d->codeCount, c.count);
    }
  }
  // The record was a temporary, so the codes read here must be the decoder's own.
  EXPECT_EQ(d->codes[1], 0x5678);
  EXPECT_EQ(d->pointX, 3);
  EXPECT_EQ(d->pointY, 4);
}

TEST_F(PointDecoders, EntryListsAndTheirLimits) {
  auto* d = Decoder<kxCEntryListDecoder>(20);
  Bytes body;
  ce::append_le16(body, 1);  // bit 15 clear: no second list
  for (int i = 0; i < 29; ++i) body.push_back(static_cast<uint8_t>(i));
  // These 61 bytes make 61 / 28 = 2 entries with 5 bytes over. 0xE3 is 111 00011 in binary: the
  // low five bits give 3, the high three give 7.
  for (int i = 0; i < 2 * 28 + 5; ++i) body.push_back(static_cast<uint8_t>(0xE3));
  ASSERT_TRUE(Decode(d, Record(body)));
  EXPECT_EQ(d->firstCount, 1);
  EXPECT_EQ(d->first[28], 28);
  EXPECT_EQ(d->secondCount, 0);
  EXPECT_EQ(d->thirdCount, 2) << "a remainder under 28 bytes is left";
  EXPECT_EQ(d->third[1].number5, 3);
  EXPECT_EQ(d->third[1].number3, 7);

  Bytes two;
  // Bit 15 announces a second list, while the bits below it count the first one, here zero; the
  // next word is the second list's count. In a pair's first byte the top bit is the flag, so 0x85
  // gives flag 1 and value 5.
  ce::append_le16(two, 0x8000);
  ce::append_le16(two, 2);
  for (uint8_t b : {0x85, 9, 0x05, 8}) two.push_back(b);
  ASSERT_TRUE(Decode(d, Record(two)));
  EXPECT_EQ(d->firstCount, 0);
  ASSERT_EQ(d->secondCount, 2);
  EXPECT_EQ(d->second[0].value, 5);
  EXPECT_EQ(d->second[0].flag, 1);
  EXPECT_EQ(d->second[1].flag, 0);
  EXPECT_EQ(d->second[1].second, 8);

  Bytes overrun;
  ce::append_le16(overrun, 3);  // three 29-byte entries in 10 bytes
  overrun.resize(12, 0);
  EXPECT_FALSE(Decode(d, Record(overrun)));
  EXPECT_EQ(d->error, 1);
}

TEST_F(PointDecoders, ValuePointFixedAndCompactForms) {
  auto* d = Decoder<kxCValuePointDecoder>(19);
  // The fixed form takes 18 bytes, three 32-bit and three 16-bit fields; one byte less selects the
  // compact form below.
  Bytes fixed;
  ce::append_le32(fixed, std::bit_cast<uint32_t>(1.5f));
  ce::append_le32(fixed, std::bit_cast<uint32_t>(2.5f));
  ce::append_le32(fixed, 77);
  ce::append_le16(fixed, static_cast<uint16_t>(-5));
  ce::append_le16(fixed, 0xC000 | 0x2000 | 123);  // G = 3, F, E
  ce::append_le16(fixed, 0xC000 | 456);           // I = 3, H
  ASSERT_TRUE(Decode(d, Record(fixed)));
  EXPECT_EQ(d->form, 0);
  EXPECT_EQ(d->presence, 1) << "G = 3 gives kind 1 even with I = 3";
  EXPECT_FLOAT_EQ(d->valueB, 2.5f);
  EXPECT_EQ(d->numberD, -5);
  EXPECT_EQ(d->numberE, 123);
  EXPECT_EQ(d->flagF, 1);
  EXPECT_EQ(d->numberH, 456);

  // The rows depend on their order, because a value that a record does not carry keeps what the
  // last decode left. Row two still sees I = 200 from row one, and row three still sees G = 0xFE
  // from row two.
  const struct {
    Bytes body;
    bool ok;
    int32_t presence, g, i;
  } compact[] = {
      {{0x02 | 0x04, 0x10, 0, 0, 0, 200}, true, 2, 16, 200},  // wide first, narrow second
      {{0x00, 0xFE}, true, 0, 0xFE, 200},                     // one narrow value into G
      {{0x01 | 0x04, 1, 0, 0, 0}, true, 1, 0xFE, 1},          // one wide value into I
      {{0x02 | 0x0C, 1, 0, 0, 0, 2}, false, 0, 0, 0},         // second value cut short
  };
  for (const auto& c : compact) {
    Bytes body = c.body;
    body.resize(17, 0);  // 17 bytes: still the compact form
    // Padding would supply the missing bytes, so the failing row goes back to its own 6; two wide
    // values need 1 + 4 + 4 = 9.
    if (!c.ok) body.resize(c.body.size());
    EXPECT_EQ(Decode(d, Record(body)), c.ok) << int(c.body[0]);
    if (!c.ok) continue;
    EXPECT_EQ(d->form, 1);
    EXPECT_EQ(d->presence, c.presence);
    EXPECT_EQ(d->codeG, c.g);
    EXPECT_EQ(d->codeI, c.i);
  }
}

TEST_F(PointDecoders, BoxRecordFieldsByLength) {
  auto* d = Decoder<kxCBoxDecoder>(15);
  const Bytes body = {9, 0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A};
  const struct {
    size_t length;
    uint8_t kind;
    int32_t value;
    uint16_t value2;
  } cases[] = {{25, 0, -1, 0},
               {26, 9, 0x1234, 0x5678},
               {27, 9, 0x1234, 0x5678},
               {28, 9, 0x12349ABC, 0x5678}};
  for (const auto& c : cases) {
    // With the body at 21, lengths 25 to 28 carry 4 to 7 body bytes. Four leave the fields at
    // their defaults; the seventh completes a low half, so 0x1234 moves up 16 bits and 0x9ABC goes
    // below it.
    Bytes b(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(c.length - 21));
    ASSERT_TRUE(Decode(d, Record(b, 3, 4, 21))) << c.length;
    EXPECT_EQ(d->kindByte, c.kind) << c.length;
    EXPECT_EQ(d->value, c.value) << c.length;
    EXPECT_EQ(d->value2, c.value2) << c.length;
  }
  // Box 3..5 x 4..6 in degrees (unit transform).
  int32_t inside = 0;
  EXPECT_TRUE(kxCRecordDecoder::AreaTest(d, {0, 10, 0, 10}, &inside));
  EXPECT_EQ(inside, 1);
  EXPECT_TRUE(kxCRecordDecoder::AreaTest(d, {5, 10, 6, 10}, &inside)) << "edges meet";
  EXPECT_EQ(inside, 0);
  EXPECT_DOUBLE_EQ(kxCRecordDecoder::Distance(d, {4, 8}), 4.0) << "2 above the top side";
  EXPECT_EQ(kxCRecordDecoder::Test7(d, {5, 6}), 1);
  EXPECT_EQ(kxCRecordDecoder::Test7(d, {5.5, 6}), 0);
}

TEST_F(PointDecoders, PointDistanceUsesTheLongitudeFactor) {
  auto* d = Decoder<kxCCodeListDecoder>(21);
  ASSERT_TRUE(Decode(d, Record({})));
  EXPECT_DOUBLE_EQ(kxCRecordDecoder::Distance(d, {3, 4}), 0.0);
  d->geo.k = 0.25;
  // The factor scales the squared x difference: 2 * 2 * 0.25 = 1.
  EXPECT_DOUBLE_EQ(kxCRecordDecoder::Distance(d, {5, 4}), 1.0);
  int32_t inside = 1;
  EXPECT_TRUE(kxCRecordDecoder::AreaTest(d, {3, 5, 4, 6}, &inside));
  EXPECT_EQ(inside, 0) << "on the edge: not strictly inside";
}

}  // namespace
