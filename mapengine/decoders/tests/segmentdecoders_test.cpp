// Segment record decoders over byte-built records.
#include "kx/decoders/segmentdecoders.h"

#include "decoder_fixture.h"

using namespace dect;

namespace {

// The value has the low 30 bits and the diagonal code the top two, so a value of 2^30 or more
// would spill into the code.
Bytes Header(uint32_t value, uint32_t diagonal) {
  Bytes b;
  Le32(b, value | diagonal << 30);
  return b;
}

// No count is written, so the decoder has to derive it from the length. After the 4-byte header, n
// vertices of 12 bytes, n - 1 links of 8 and the extents make 20n - 3 bytes in the short form and
// 20n + 10 in the long one.
Bytes ListBody(uint32_t vertices, bool longExtents) {
  Bytes b = Header(1234, 0);
  for (uint32_t i = 0; i < vertices; ++i) {
    Le32(b, 100 + i);
    for (uint32_t w = 0; w < 4; ++w) Le16(b, i == 0 && w == 1 ? 5 << 10 : w);
  }
  for (uint32_t i = 0; i + 1 < vertices; ++i) {
    Le32(b, 7);
    Le32(b, -7);
  }
  if (longExtents) {
    for (int v : {-1, 2, 3, 4}) Le32(b, v);
    Le16(b, 3 | 4 << 5 | 2 << 10);
  } else {
    // The last byte packs 3, 3 and 2 bits, here 5, 2 and 1; the long form's word uses 5-bit steps
    // instead.
    b.insert(b.end(), {1, 2, 3, 4, 5 | 2 << 3 | 1 << 6});
  }
  return b;
}

// Here the long extents start with their packed word, where a type 18 body ends with it. The
// trailing bytes follow the extents directly, with no count of their own.
Bytes RecordBody(bool extraFlag, const Bytes& trailing, bool longExtents = false) {
  Bytes b = Header(99, 1);
  Le32(b, 12 | 34u << 13 | 2u << 26 | 5u << 28 | (extraFlag ? 1u << 31 : 0));
  Le32(b, 777);
  Le16(b, 8);
  if (longExtents) {
    Le16(b, 1 | 1 << 5 | 1 << 10);
    for (int v : {10, 20, 30, 40}) Le32(b, v);
  } else {
    b.insert(b.end(), {9, 8, 7, 6, 0xFF});
  }
  b.insert(b.end(), trailing.begin(), trailing.end());
  return b;
}

}  // namespace

TEST_F(Decoders, SegmentListVertexCounts) {
  auto* d = Decoder<kxCSegmentListDecoder>(18);
  ASSERT_TRUE(Decode(d, Record(ListBody(1, false))));
  EXPECT_EQ(d->vertexCount, 1);
  EXPECT_EQ(d->extentShort, 1);
  EXPECT_EQ(d->extents[3], 4);
  EXPECT_EQ(d->extentFirst, 5);
  EXPECT_EQ(d->extentSecond, 2);
  EXPECT_EQ(d->extentCode, 1);
  EXPECT_EQ((d->vertices[0].words[1] >> 10) & 7, 5) << "the speed class";
  EXPECT_EQ(d->headerValue, 1234u);

  ASSERT_TRUE(Decode(d, Record(ListBody(2, true))));
  EXPECT_EQ(d->vertexCount, 2);
  EXPECT_EQ(d->links[0].b, -7);
  EXPECT_EQ(d->extentShort, 0);
  EXPECT_EQ(d->extents[0], -1) << "type 18 order: values first";
  EXPECT_EQ(d->extentFirst, 3);
  EXPECT_EQ(d->extentSecond, 4);
  EXPECT_EQ(d->extentCode, 2);

  // 30 bytes after the header: one vertex and a long extents block.
  ASSERT_TRUE(Decode(d, Record(ListBody(1, true))));
  EXPECT_EQ(d->vertexCount, 1);
  EXPECT_EQ(d->extentShort, 0);
  Bytes odd = ListBody(1, true);
  odd.push_back(0);
  EXPECT_FALSE(Decode(d, Record(odd))) << "31 bytes fit neither form";
  // A failed decode must not keep the vertex of the record before.
  EXPECT_EQ(d->vertexCount, 0);
  Bytes none = Header(1, 0);
  // Ten bytes satisfy 20n + 10 with n = 0, so the length formula alone would accept them.
  none.resize(14);
  EXPECT_FALSE(Decode(d, Record(none))) << "10 bytes: a segment of no vertex";
  EXPECT_FALSE(Decode(d, Record({1, 2, 3}))) << "too short for its header";
  EveryPrefix(d, Record(ListBody(3, true)));
}

TEST_F(Decoders, SegmentRecordTrailingBytes) {
  // With the flag set, the first trailing byte is the extra one and up to three attributes follow.
  // Four bytes therefore fit only with the flag set, as 1 + 3.
  const struct {
    const char* legend;
    bool flag;
    Bytes trailing;
    bool ok;
    int32_t hasExtra;
    int attributes;
  } cases[] = {
      {"extra byte and one attribute", true, {0xAA, 0x11}, true, 1, 1},
      {"flag clear, four bytes", false, {1, 2, 3, 4}, false, 0, 0},
      {"flag set, four bytes", true, {1, 2, 3, 4}, true, 1, 3},
      {"nothing after the extents clears the flag", true, {}, true, 0, 0},
      {"flag clear, three attributes", false, {1, 2, 3}, true, 0, 3},
  };
  auto* d = Decoder<kxCSegmentRecordDecoder>(17);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(Decode(d, Record(RecordBody(c.flag, c.trailing))), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(d->hasExtra, c.hasExtra);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d->attributePresent[i], i < c.attributes ? 1 : 0);
  }
  ASSERT_TRUE(Decode(d, Record(RecordBody(true, {0xAA, 0x11}))));
  EXPECT_EQ(d->extra, 0xAA);
  EXPECT_EQ(d->attributes[0], 0x11);
  EXPECT_EQ(d->nodeP, 12);
  EXPECT_EQ(d->nodeQ, 34);
  EXPECT_EQ(d->travel, 2);
  EXPECT_EQ(d->setCode, 5);
  EXPECT_EQ(d->number, 777);
  EXPECT_EQ(d->subNumber, 8);
  EXPECT_EQ(d->extentCode, 3);
  ASSERT_TRUE(Decode(d, Record(RecordBody(false, {1, 2}, true))));
  EXPECT_EQ(d->extents[0], 10) << "type 17 order: w first";
  EXPECT_EQ(d->extentCode, 1);
  Bytes shortBody = Header(1, 0);
  shortBody.resize(14);
  EXPECT_FALSE(Decode(d, Record(shortBody))) << "10 bytes after the header";
  EveryPrefix(d, Record(RecordBody(true, {1, 2, 3})));
}

TEST_F(Decoders, SegmentEndsAndTests) {
  auto* d = Decoder<kxCSegmentListDecoder>(18);
  Bytes body = ListBody(1, false);
  // Byte 3 is the top byte of the little-endian header, so its upper two bits hold the diagonal;
  // the value 1234 has no bits there to lose.
  body[3] = 2 << 6;  // diagonal code 2
  ASSERT_TRUE(Decode(d, Record(body, {10, 20, 30, 40})));
  EXPECT_EQ(d->end1.x, 10);
  EXPECT_EQ(d->end1.y, 40);
  EXPECT_EQ(d->end2.x, 30);
  EXPECT_EQ(d->end2.y, 20);
  int32_t inside = -1;
  EXPECT_EQ(kxCRecordDecoder::AreaTest(d, {0, 50, 0, 50}, &inside), 1);
  EXPECT_EQ(inside, 1);
  EXPECT_EQ(kxCRecordDecoder::AreaTest(d, {10, 50, 0, 50}, &inside), 1);
  EXPECT_EQ(inside, 0) << "an end point on the edge";
  EXPECT_EQ(kxCRecordDecoder::AreaTest(d, {31, 50, 0, 50}, &inside), 0);
  EXPECT_EQ(inside, 0);
  // The foot of the perpendicular, 7.5, 42.5, lies beyond the segment, so the nearest point is the
  // end at 10, 40 and the result is 5 squared.
  EXPECT_DOUBLE_EQ(kxCRecordDecoder::Distance(d, {10, 45}), 25.0);
}

namespace {
int32_t g_hookCalls = 0;
// Casts to the base that both segment decoders share, so one hook serves types 17 and 18.
int32_t CostHook(kxCRecordDecoder* d, void*) {
  ++g_hookCalls;
  auto* s = static_cast<kxCSegmentDecoder*>(d);
  s->costValue = s->headerValue * 2;
  s->ruleApplied = 1;
  EXPECT_EQ(d->state, kxDecodeLocated) << "the hook runs before the record counts as decoded";
  return 0;
}
// Nonzero keeps the record. The cast holds for type 17 only, so this filter must not be called
// with a list decoder.
int32_t RejectOddNumbers(kxCRecordDecoder* d) {
  return static_cast<kxCSegmentRecordDecoder*>(d)->number % 2 == 0;
}
}  // namespace

TEST_F(Decoders, SegmentHookAndRecordFilter) {
  int user = 0;
  g_hookCalls = 0;
  data.segmentHook = &CostHook;
  data.segmentUser = &user;
  data.filter = &RejectOddNumbers;
  auto* rec = Decoder<kxCSegmentRecordDecoder>(17);
  // The hook has run and its cost stays, 99 * 2 = 198, although the filter turns the record down.
  EXPECT_FALSE(Decode(rec, Record(RecordBody(false, {})))) << "777 is rejected";
  EXPECT_EQ(g_hookCalls, 1);
  EXPECT_EQ(rec->costValue, 198u);
  EXPECT_FALSE(Decode(rec, Record(RecordBody(false, {1, 2, 3, 4}))));
  EXPECT_EQ(g_hookCalls, 1) << "no hook for a record in error";
  auto* list = Decoder<kxCSegmentListDecoder>(18);
  EXPECT_TRUE(Decode(list, Record(ListBody(1, false)))) << "type 18 is never filtered";
  EXPECT_EQ(g_hookCalls, 2);
  EXPECT_EQ(list->costValue, 2468u);
}
