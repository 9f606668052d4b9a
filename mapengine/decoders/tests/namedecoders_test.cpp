// Records of types 11 and 16 through the decoder frame: the identifier forms
// by what is left of the record, the inline text in engine memory, the
// point and its tests, and the first item of type 11.
#include "kx/decoders/namedecoders.h"

#include <string>

#include "decoder_fixture.h"

namespace {

using dect::Bytes;
using dect::Decoders;
using dect::Record;

TEST_F(Decoders, PoiRecordsGiveTheirBytesIdentifierAndInlineName) {
  struct Row {
    const char* legend;
    Bytes body;
    uint8_t first, second;
    uint32_t id;
    const char* name;
  } rows[] = {
      {"a name first, freed by the next record",
       {9, 8, 5, 0, 0, 0xF8, 'C', 'a', 'f', 'e'},
       9,
       8,
       0xF8000005,
       "Cafe"},
      {"two identifier bytes: top and lowest", {1, 2, 0x0A, 0x0B}, 1, 2, 0x0A00000B, nullptr},
      {"three identifier bytes", {1, 2, 0x0A, 0x0B, 0x0C}, 1, 2, 0x0A000B0C, nullptr},
      {"four bytes exactly", {7, 8, 1, 0, 0, 0}, 7, 8, 1, nullptr},
      {"three bytes are too short", {1, 2, 3}, 255, 255, 0xFFFFFFFF, nullptr},
      {"empty body", {}, 255, 255, 0xFFFFFFFF, nullptr},
      {"four bytes and an inline name",
       {1, 2, 0x78, 0x56, 0x34, 0x12, 'A', 'B'},
       1,
       2,
       0x12345678,
       "AB"},
  };
  auto* d = Decoder<kxCPoiRecordDecoder>(16);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->recordType, 16);
  EXPECT_EQ(d->firstByte, 255);
  EXPECT_EQ(d->nameId, -1);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    const Bytes record = Record(r.body, {-40, 70, -40, 70});
    ASSERT_TRUE(Decode(d, record));
    EXPECT_EQ(d->error, 0);
    EXPECT_EQ(d->firstByte, r.first);
    EXPECT_EQ(d->secondByte, r.second);
    EXPECT_EQ(static_cast<uint32_t>(d->nameId), r.id);
    EXPECT_EQ(kxCNameRecordDecoder::NameIdOf(d), d->nameId);
    EXPECT_EQ(d->pointX, -40);
    EXPECT_EQ(d->pointY, 70);
    if (r.name) {
      ASSERT_NE(kxCPoiRecordDecoder::InlineNameOf(d), nullptr);
      EXPECT_EQ(std::string(kxCPoiRecordDecoder::InlineNameOf(d)), r.name);
      EXPECT_EQ(d->payloadOffset, record.size());
    } else {
      EXPECT_EQ(d->inlineName, nullptr);
    }
  }
  // The last row's text is still held: the fixture's heap check sees it
  // freed with the decoder. A record that no longer locates keeps nothing.
  EXPECT_FALSE(kxCRecordDecoder::Decode(d, nullptr, 0, 1, 1));
  EXPECT_EQ(d->inlineName, nullptr);
  EXPECT_EQ(d->nameId, -1);
}

TEST_F(Decoders, PoiRecordsAreTestedAsTheirPoint) {
  auto* d = Decoder<kxCPoiRecordDecoder>(16);
  ASSERT_TRUE(Decode(d, Record({3, 4, 1, 0, 0, 0, 'x'}, {10, 20, 30, 40})));
  int32_t inside = -1;
  EXPECT_EQ(kxCRecordDecoder::AreaTest(d, {5, 15, 12, 25}, &inside), 1);
  EXPECT_EQ(inside, 1);
  // The box's far corner is not the object.
  EXPECT_EQ(kxCRecordDecoder::AreaTest(d, {25, 35, 35, 45}, &inside), 0);
  EXPECT_DOUBLE_EQ(kxCRecordDecoder::Distance(d, {13, 24}), 9.0 + 16.0);
}

TEST_F(Decoders, PoiRecordsReadNothingPastTheirEnd) {
  auto* d = Decoder<kxCPoiRecordDecoder>(16);
  EveryPrefix(d, Record({1, 2, 0x78, 0x56, 0x34, 0x12, 'n', 'a', 'm', 'e'}));
  // Four body bytes left after a short cut: identifier from two bytes.
  ASSERT_TRUE(Decode(d, Record({1, 2, 0x78, 0x56})));
  EXPECT_EQ(static_cast<uint32_t>(d->nameId), 0x78000056u);
}

TEST_F(Decoders, ItemRecordsNameThemselvesByTheirFirstItem) {
  auto* d = Decoder<kxCItemDecoder>(11);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->recordType, 11);
  // Prefix 0xF8, code 6, value 0x000005: a secondary identifier; then a
  // second item with a 16-bit value.
  const Bytes body{0xF8, 6, 5, 0, 0, 0xEE, 0x01, 9, 0x34, 0x12};
  const Bytes record = Record(body, {100, 200, 100, 200});
  ASSERT_TRUE(Decode(d, record));
  EXPECT_EQ(d->pointX, 100);
  EXPECT_EQ(d->pointY, 200);
  EXPECT_EQ(d->firstByte, 6);
  EXPECT_EQ(static_cast<uint32_t>(d->nameId), 0xF8000005u);
  EXPECT_EQ(kxCNameRecordDecoder::NameIdOf(d), d->nameId);
  // The items are walked from the first, whatever decoding read.
  ASSERT_TRUE(kxCItemDecoder::NextItem(d));
  EXPECT_EQ(d->item.code, 6);
  ASSERT_TRUE(kxCItemDecoder::NextItem(d));
  EXPECT_EQ(d->item.code, 9);
  EXPECT_EQ(static_cast<uint32_t>(d->item.value), 0x01001234u);
  EXPECT_FALSE(kxCItemDecoder::NextItem(d));
  EveryPrefix(d, Record(body));

  ASSERT_TRUE(Decode(d, Record({7})));  // no whole item: no identifier
  EXPECT_EQ(d->firstByte, 255);
  EXPECT_EQ(d->nameId, -1);

  // Only decoders made here answer as name decoders.
  auto* box = Decoder<kxCRecordDecoder>(15);
  EXPECT_FALSE(kxCItemDecoder::Is(box));
  EXPECT_FALSE(kxCPoiRecordDecoder::Is(d));
  EXPECT_EQ(kxCNameRecordDecoder::NameIdOf(box), -1);
  EXPECT_EQ(kxCPoiRecordDecoder::InlineNameOf(d), nullptr);
}

}  // namespace
