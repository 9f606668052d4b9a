// Line and area record decoders over byte-built records.
#include "kx/decoders/linedecoders.h"

#include <cstring>

#include "decoder_fixture.h"

using namespace dect;

namespace {

// Checks the line and area decoders (types 13 and 12) by building record bodies byte by byte,
// decoding them and comparing points, flags, label tails and geometric answers with worked values.
// LineBody and AreaBody lay out the bodies, Record puts the box header in front, and Decode runs a
// decoder obtained from the fixture. Case tables share one decoder, so state left over from one
// row would upset the next. Decoding depends on map->extra and map->origin, which is why tests set
// them before calling Decode.
Bytes LineBody(uint16_t n, int mode, bool implied, const Bytes& points, const Bytes& tail = {},
               uint8_t code = 7, uint8_t cls = 3) {
  Bytes b{code, cls};
  // The word holds the point count in its low 13 bits, the mode in bits 13 and 14 and the
  // implied-ends flag in bit 15. Three points, mode 2 and implied ends make 0xC003.
  Le16(b, n | mode << 13 | (implied ? 0x8000 : 0));
  b.insert(b.end(), points.begin(), points.end());
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

struct Pt {
  int32_t x, y;
};

void ExpectPoints(const kxIntPoint_t* got, uint16_t count, std::vector<Pt> want) {
  // Checked first so that a wrong count returns before the loop can read got past its end. The
  // return leaves only this helper; the calling test carries on.
  ASSERT_EQ(count, want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].x, want[i].x) << i;
    EXPECT_EQ(got[i].y, want[i].y) << i;
  }
}

}  // namespace

// Without implied ends the mode says how the first point is stored: 0 as two absolute 32-bit
// values, 1 as u16 offsets from the box corner, 2 as byte offsets, 3 as the corner itself with no
// bytes. With implied ends both end points come from the box and the mode picks the corners. Byte
// deltas are signed: (100, 260) plus 5, 0xFB is (105, 255).
TEST_F(Decoders, LinePointCodings) {
  // Box (100, 200) - (140, 260).
  const struct {
    const char* legend;
    int32_t wide;
    Bytes body;
    std::vector<Pt> points;
  } cases[] = {
      {"implied ends, m 1, no deltas", 0, LineBody(2, 1, true, {}), {{140, 260}, {100, 200}}},
      {"implied ends, m 2, one delta",
       0,
       LineBody(3, 2, true, {5, 0xFB}),
       {{100, 260}, {105, 255}, {140, 200}}},
      {"single point at the corner", 0, LineBody(1, 3, false, {}), {{100, 200}}},
      {"absolute first point",
       0,
       LineBody(2, 0, false, {1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 1}),
       {{1, 2}, {0, 3}}},
      {"u16 offsets", 0, LineBody(1, 1, false, {3, 0, 4, 0}), {{103, 204}}},
      {"byte offsets", 0, LineBody(2, 2, false, {3, 4, 1, 1}), {{103, 204}, {104, 205}}},
      {"wide flag clear: 00 00 is a zero move",
       0,
       LineBody(2, 3, false, {0, 0}),
       {{100, 200}, {100, 200}}},
      {"16-bit escape",
       1,
       LineBody(3, 3, false, {0, 0, 5, 0, 0xFB, 0xFF, 1, 0, 1, 0}),
       {{100, 200}, {105, 195}, {106, 196}}},
      {"32-bit escape",
       1,
       LineBody(2, 3, false, {0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 8, 0, 0, 0}),
       {{100, 200}, {9, 8}}},
  };
  auto* d = Decoder<kxCLineDecoder>(13);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // A nonzero extra turns on the escapes. A 00 00 byte delta then switches to 16-bit deltas, so
    // 5, 0, 0xFB, 0xFF moves by (5, -5). A zero 16-bit pair in turn announces an absolute 32-bit
    // point, so the last row ends at (9, 8) and not at (109, 208).
    map->extra = c.wide;
    ASSERT_TRUE(Decode(d, Record(c.body)));
    EXPECT_EQ(d->classByte, 3);
    ExpectPoints(d->points, d->pointCount, c.points);
  }
}

// The map's origin block moves every box: x by origin[0], y by origin[1]
// (origin[2], [3] are not box offsets). Box (100, 200) - (140, 260) on
// origin (1000, -3000) is (1100, -2800) - (1140, -2740); points measured
// from the box move with it.
TEST_F(Decoders, BoxAndBoxRelativePointsFollowTheMapsOrigin) {
  const int32_t origin[4] = {1000, -3000, 7, 9};
  // Has to be in place before Decode, which shifts the box and then measures points from the
  // shifted corner: in the u16 row y is -2800 + 4 = -2796.
  std::memcpy(map->origin, origin, sizeof origin);
  const struct {
    const char* legend;
    Bytes body;
    std::vector<Pt> points;
  } cases[] = {
      {"implied ends, m 2, one delta",
       LineBody(3, 2, true, {5, 0xFB}),
       {{1100, -2740}, {1105, -2745}, {1140, -2800}}},
      {"u16 offsets", LineBody(1, 1, false, {3, 0, 4, 0}), {{1103, -2796}}},
      {"byte offsets", LineBody(2, 2, false, {3, 4, 1, 1}), {{1103, -2796}, {1104, -2795}}},
      {"at the corner", LineBody(1, 3, false, {}), {{1100, -2800}}},
  };
  auto* d = Decoder<kxCLineDecoder>(13);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    ASSERT_TRUE(Decode(d, Record(c.body)));
    EXPECT_EQ(d->box[0], 1100);
    EXPECT_EQ(d->box[1], -2800);
    EXPECT_EQ(d->box[2], 1140);
    EXPECT_EQ(d->box[3], -2740);
    ExpectPoints(d->points, d->pointCount, c.points);
  }
  // Box tests are in map units after the origin.
  EXPECT_EQ(kxCRecordDecoder::BoxTest(d, 1090, -2810, 1110, -2790), 1);
  EXPECT_EQ(kxCRecordDecoder::BoxTest(d, 90, 190, 110, 210), 0) << "where the origin-less box was";
}

// With a box of no extent, 00 00 stays a zero move although the wide flag is set. Read as an
// escape it would call for four more bytes, which this record does not have, and the decode would
// fail.
TEST_F(Decoders, WideDeltasOfASinglePointBoxAreNotEscapes) {
  map->extra = 1;
  auto* d = Decoder<kxCLineDecoder>(13);
  ASSERT_TRUE(Decode(d, Record(LineBody(2, 3, false, {0, 0}), {5, 5, 5, 5})));
  ExpectPoints(d->points, d->pointCount, {{5, 5}, {5, 5}});
}

// A plain code becomes the top byte of labelRef: 200 is 0xC8, and bytes 34 12 56 00 fill in
// 0xC8561234. With three bytes only the first two are used, and with one the reference is -1. Code
// 254 carries a 32-bit value, then a pair, then text, so its 8 bytes leave a text length of 2.
TEST_F(Decoders, LabelTails) {
  const struct {
    const char* legend;
    uint8_t code;
    Bytes tail;
    int32_t ref;
    uint8_t textLength;
    bool pair;
  } cases[] = {
      {"plain, 4 bytes", 200, {0x34, 0x12, 0x56, 0x00}, static_cast<int32_t>(0xC8561234u), 0, 0},
      {"plain, 3 bytes", 200, {0x34, 0x12, 0x56}, static_cast<int32_t>(0xC8001234u), 0, 0},
      {"plain, 1 byte", 200, {0x34}, -1, 0, 0},
      {"extended 250, value and pair", 250, {1, 0, 2, 0, 4, 9}, 0x20001, 0, true},
      {"extended 250 needs 5 bytes for its value", 250, {1, 0, 2, 0}, -1, 0, false},
      {"extended 251, 80 bytes of text", 251, Bytes(80, 'a'), -1, 80, false},
      {"extended 251, 81 bytes: no text", 251, Bytes(81, 'a'), -1, 0, false},
      {"extended 254, all three", 254, {5, 0, 0, 0, 9, 4, 'x', 'y'}, 5, 2, true},
  };
  auto* d = Decoder<kxCLineDecoder>(13);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // One point in mode 3 takes no point bytes, so everything after the count word is the tail.
    ASSERT_TRUE(Decode(d, Record(LineBody(1, 3, false, {}, c.tail, c.code))));
    EXPECT_EQ(d->labelRef, c.ref);
    EXPECT_EQ(d->tail.textLength, c.textLength);
    EXPECT_EQ(d->tail.textPresent, c.textLength ? 1 : 0);
    if (c.pair) {
      EXPECT_EQ(d->tail.objectNumber, 7) << "the block part of the reference";
      EXPECT_EQ(d->tail.pairOrdered, d->tail.pairFirst <= d->tail.pairSecond);
      EXPECT_EQ(d->label[0], d->tail.pairFirst);
    }
  }
}

// Each body promises more than it holds or a count that makes no sense. Ten points in mode 3, for
// example, need nine deltas or 18 bytes, and four are there.
TEST_F(Decoders, MalformedLinesSetTheErrorFlagAndStayInsideTheRecord) {
  map->extra = 1;
  const struct {
    const char* legend;
    Bytes body;
  } cases[] = {
      {"under 4 body bytes", {1, 2, 3}},
      {"no points", LineBody(0, 3, false, {})},
      {"implied ends of one point", LineBody(1, 0, true, {})},
      {"point count past the record", LineBody(10, 3, false, {1, 1, 1, 1})},
      {"absolute first point cut short", LineBody(1, 0, false, {1, 0, 0})},
      {"escape without its four bytes", LineBody(3, 3, false, {0, 0, 5, 0})},
      {"16-bit deltas past the record", LineBody(4, 3, false, {0, 0, 5, 0, 1, 0})},
  };
  auto* d = Decoder<kxCLineDecoder>(13);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_FALSE(Decode(d, Record(c.body)));
    EXPECT_EQ(d->error, 1);
    EXPECT_EQ(d->state, kxDecodeLocated);
    EXPECT_EQ(kxCRecordDecoder::Distance(d, {0, 0}), 0) << "no tests in error";
  }
  // An absolute first point, both escapes in a row and a tail, so that the cuts fall inside each
  // kind of field. The body is 32 bytes, which gives lengths 20 to 52.
  EveryPrefix(d, Record(LineBody(4, 0, false, {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
                                               0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 1, 1},
                                 {1, 2, 3, 4})));
}

TEST_F(Decoders, LineTestsInDegrees) {
  auto* d = Decoder<kxCLineDecoder>(13);
  // (100, 200) -> (140, 200) -> (140, 260).
  ASSERT_TRUE(Decode(
      d, Record(LineBody(3, 3, false, {0, 0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 60, 0, 0, 0}))))
      << "wide flag clear: the two zero bytes are a zero move, then more deltas";
  map->extra = 1;
  // 00 00 switches to 16-bit deltas; 40, 0, 0, 0 then moves by (40, 0) and 0, 0, 60, 0 by (0, 60).
  ASSERT_TRUE(Decode(d, Record(LineBody(3, 3, false, {0, 0, 40, 0, 0, 0, 0, 0, 60, 0}))));
  ExpectPoints(d->points, d->pointCount, {{100, 200}, {140, 200}, {140, 260}});
  int32_t inside = -1;
  // AreaTest's box lists both x bounds before both y bounds, here x 90 to 150 and y 190 to 270,
  // while BoxTest takes two corners.
  EXPECT_EQ(kxCRecordDecoder::AreaTest(d, {90, 150, 190, 270}, &inside), 1);
  EXPECT_EQ(inside, 1);
  EXPECT_EQ(kxCRecordDecoder::AreaTest(d, {130, 150, 210, 230}, &inside), 1) << "crosses the box";
  EXPECT_EQ(inside, 0);
  EXPECT_EQ(kxCRecordDecoder::AreaTest(d, {102, 138, 202, 258}, &inside), 0)
      << "boxes overlap, no segment enters";
  // Distances are squared: the point lies 10 above the first segment, hence 100.
  EXPECT_DOUBLE_EQ(kxCRecordDecoder::Distance(d, {120, 190}), 100.0);
  EXPECT_DOUBLE_EQ(kxCRecordDecoder::Distance(d, {150, 250}), 100.0);
  kxDblPoint_t p{};
  int16_t index = -1;
  // The nearest place on the line to (150, 250) is (140, 250), on the second segment, so the index
  // is 1.
  EXPECT_EQ(kxCRecordDecoder::Centre(d, {{150, 250}, 0, 0}, &p, &index), 1);
  EXPECT_EQ(index, 1);
  EXPECT_DOUBLE_EQ(p.x, 140);
  EXPECT_DOUBLE_EQ(p.y, 250);
  EXPECT_EQ(kxCRecordDecoder::BoxTest(d, 130, 230, 150, 240), 1);
  EXPECT_EQ(kxCRecordDecoder::BoxTest(d, 101, 201, 139, 259), 0);

  ASSERT_TRUE(Decode(d, Record(LineBody(1, 3, false, {}))));
  EXPECT_EQ(kxCRecordDecoder::Centre(d, {{0, 0}, 0, 0}, &p, &index), 1);
  EXPECT_EQ(index, 0);
  EXPECT_DOUBLE_EQ(p.x, 120) << "a single point answers the box centre";
  EXPECT_DOUBLE_EQ(p.y, 230);
}

namespace {
// The cast holds because the hook is installed as lineHook and used with a type 13 decoder.
// Writing hookWord lets the test see that the hook was given the very decoder it holds.
int32_t CountingHook(kxCRecordDecoder* d, void* user) {
  ++*static_cast<int*>(user);
  static_cast<kxCLineDecoder*>(d)->hookWord = 77;
  return 0;
}
}  // namespace

TEST_F(Decoders, LineHookRunsOnDecodedLinesOnly) {
  int calls = 0;
  data.lineHook = &CountingHook;
  auto* d = Decoder<kxCLineDecoder>(13);
  ASSERT_TRUE(Decode(d, Record(LineBody(1, 3, false, {}))));
  EXPECT_EQ(calls, 0) << "no user data: no call";
  data.lineUser = &calls;
  ASSERT_TRUE(Decode(d, Record(LineBody(1, 3, false, {}))));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(d->hookWord, 77);
  // Five points in mode 3 need 8 delta bytes and there are none, so the decode fails and the count
  // stays at 1.
  EXPECT_FALSE(Decode(d, Record(LineBody(5, 3, false, {}))));
  EXPECT_EQ(calls, 1);
}

TEST_F(Decoders, ScratchIsBorrowedWhenFreeAndLargeEnough) {
  // 64 bytes hold eight points of two 32-bit values, which puts the limit between the 8-point and
  // 9-point records below.
  ASSERT_TRUE(kxLayerDataSizeScratch(&data, 64, 0));
  auto* a = Decoder<kxCLineDecoder>(13);
  auto* b = Decoder<kxCLineDecoder>(13);
  ASSERT_TRUE(Decode(a, Record(LineBody(2, 3, false, {1, 1}))));
  EXPECT_EQ(a->borrowed, 1);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(a->points), data.linePoints.data);
  ASSERT_TRUE(Decode(b, Record(LineBody(2, 3, false, {1, 1}))));
  EXPECT_EQ(b->borrowed, 0) << "busy: the second decoder allocates";
  // Resetting the borrower hands the scratch back; until then other decoders have to allocate.
  kxCRecordDecoder::RunReset(a);
  EXPECT_EQ(data.linePoints.busy, 0);
  ASSERT_TRUE(Decode(b, Record(LineBody(9, 3, false, Bytes(16, 1)))));
  EXPECT_EQ(b->borrowed, 0) << "too small for 9 points";
  // b still holds the scratch when the test ends, so TearDown must destroy the decoders before it
  // releases the layer data.
  ASSERT_TRUE(Decode(b, Record(LineBody(8, 3, false, Bytes(14, 1)))));
  EXPECT_EQ(b->borrowed, 1);
}

// ---- areas ----

namespace {

// rings: (mode, point bytes) each; starts of rings 1.. computed from counts.
struct Ring {
  // The stored count leaves out the closing point, which the decoder adds by repeating the ring's
  // first point.
  int mode;
  uint16_t stored;
  Bytes points;
};

// Needs at least one ring, since the mode of ring 0 shares a word with the ring count. Every later
// ring has a word with its start slot and mode. Starts count the closing slots: stored counts 3, 2
// and 1 put ring 1 at slot 4 and ring 2 at 4 + 2 + 1 = 7.
Bytes AreaBody(const std::vector<Ring>& rings, const Bytes& edges, const Bytes& tail = {},
               uint8_t code = 200) {
  uint16_t P = 0;
  for (auto& r : rings) P += r.stored;
  Bytes b{code, 9};
  Le16(b, P);
  Le16(b, static_cast<uint32_t>(rings.size()) | rings[0].mode << 14);
  uint16_t start = 0;
  for (size_t i = 1; i < rings.size(); ++i) {
    start = static_cast<uint16_t>(start + rings[i - 1].stored + 1);
    Le16(b, start | rings[i].mode << 14);
  }
  for (auto& r : rings) b.insert(b.end(), r.points.begin(), r.points.end());
  b.insert(b.end(), edges.begin(), edges.end());
  // The tail begins at an even offset. The filler is nonzero, so reading it as part of the tail
  // would show in labelRef.
  if (b.size() % 2) b.push_back(0xEE);  // the pad byte
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

}  // namespace

TEST_F(Decoders, AreaPathWalksEveryRing) {
  auto* d = Decoder<kxCAreaDecoder>(12);
  // One ring of 4: the box corner, then deltas.
  ASSERT_TRUE(Decode(d, Record(AreaBody({{3, 4, {40, 0, 0, 60, 0xD8, 0}}}, {1}))));
  // The closing point occupies slot 4 but is not counted in pathCount, which is why the next check
  // passes 5 itself.
  EXPECT_EQ(d->pathCount, 4);
  ExpectPoints(d->points, 5, {{100, 200}, {140, 200}, {140, 260}, {100, 260}, {100, 200}});
  EXPECT_EQ(d->ringStarts[1], 5);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d->edgeFlags[i], 1);

  // Three rings: path = ring 0, ring 1, ring 2, then ring 1's first point.
  const Ring r0{3, 3, {10, 0, 0, 10}}, r1{2, 2, {1, 1, 1, 0}}, r2{2, 1, {5, 5}};
  ASSERT_TRUE(Decode(d, Record(AreaBody({r0, r1, r2}, {0, 1, 0, 1, 1, 0, 1}, {0x34, 0x12, 0x56}))));
  EXPECT_EQ(d->ringCount, 3);
  // Six stored points plus two for each ring after the first. The slots are 4 + 3 + 2 with the
  // closing points, then ring 1's first point again, which leads the path back towards ring 0.
  EXPECT_EQ(d->pathCount, 6 + 4);
  ExpectPoints(d->points, 10,
               {{100, 200},
                {110, 200},
                {110, 210},
                {100, 200},
                {101, 201},
                {102, 201},
                {101, 201},
                {105, 205},
                {105, 205},
                {101, 201}});
  // A leading edge byte of 0 is followed by one flag per stored point: 1 0 1 for ring 0, 1 0 for
  // ring 1 and 1 for ring 2. In the first record the lone byte 1 set all four flags.
  const uint8_t flags[] = {1, 0, 1, 0, 1, 0, 0, 1};  // closing slots 3 and 6 stay 0
  for (int i = 0; i < 8; ++i) EXPECT_EQ(d->edgeFlags[i], flags[i]) << i;
  EXPECT_EQ(d->labelRef, static_cast<int32_t>(0xC8001234u)) << "after the pad byte";
}

TEST_F(Decoders, MalformedAreasSetTheErrorFlag) {
  const Ring ok{3, 2, {1, 1}};
  Bytes badStart = AreaBody({ok, ok}, {1});
  // Byte 6 is the low byte of ring 1's start word. Ring 0 fills slots 0 and 1 and closes in slot
  // 2, so the correct start is 3.
  badStart[6] = 1;  // ring 1 would start inside ring 0's closing slot
  Bytes noRing = AreaBody({ok}, {1});
  // Bytes 4 and 5 are the word with the ring count and ring 0's mode.
  noRing[4] = noRing[5] = 0;
  const struct {
    const char* legend;
    Bytes body;
  } cases[] = {
      {"no rings", noRing},
      {"ring start before the previous ring's end", badStart},
      {"points past the record", AreaBody({{3, 9, {1, 1}}}, {})},
      {"no edge byte", AreaBody({ok}, {})},
      {"edge flags past the record", Bytes{200, 9, 2, 0, 1, 0, 1, 1, 0}},
      {"ring start words past the record", Bytes{200, 9, 2, 0, 40, 0}},
  };
  auto* d = Decoder<kxCAreaDecoder>(12);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_FALSE(Decode(d, Record(c.body)));
    EXPECT_EQ(d->error, 1);
  }
  // Two rings with different first-point codings, separate edge flags and a tail, cut at every
  // length.
  EveryPrefix(d,
              Record(AreaBody({{0, 2, {1, 0, 0, 0, 2, 0, 0, 0, 1, 1}}, {1, 2, {3, 0, 3, 0, 1, 1}}},
                              {0, 1, 1, 0, 1}, {1, 2, 3, 4})));
}

TEST_F(Decoders, AreaTests) {
  auto* d = Decoder<kxCAreaDecoder>(12);
  // The square (100, 200) - (140, 260).
  ASSERT_TRUE(Decode(d, Record(AreaBody({{3, 4, {40, 0, 0, 60, 0xD8, 0}}}, {1}))));
  EXPECT_EQ(kxCRecordDecoder::Test7(d, {120, 230}), 1);
  EXPECT_EQ(kxCRecordDecoder::Test7(d, {150, 230}), 0);
  int32_t inside = -1;
  // No edge crosses this query, so the hit has to come from the query lying within the area. The
  // inside result asks the reverse, whether the area lies within the query, and is 0.
  EXPECT_EQ(kxCRecordDecoder::AreaTest(d, {110, 130, 210, 250}, &inside), 1) << "query inside";
  EXPECT_EQ(inside, 0);
  EXPECT_EQ(kxCRecordDecoder::AreaTest(d, {90, 150, 190, 270}, &inside), 1);
  EXPECT_EQ(inside, 1);
  EXPECT_EQ(kxCRecordDecoder::AreaTest(d, {130, 150, 210, 258}, &inside), 1) << "an edge enters";
  EXPECT_EQ(kxCRecordDecoder::BoxTest(d, 110, 210, 130, 250), 1) << "rectangle centre inside";
  EXPECT_EQ(kxCRecordDecoder::BoxTest(d, 130, 210, 170, 250), 0) << "centre (150, 230) outside";
  EXPECT_DOUBLE_EQ(kxCRecordDecoder::Distance(d, {120, 190}), 100.0);
  EXPECT_DOUBLE_EQ(kxCRecordDecoder::Distance(d, {90, 230}), 100.0) << "the closing edge counts";
  kxDblPoint_t p{};
  int16_t index = -1;
  EXPECT_EQ(kxCRecordDecoder::Centre(d, {{120, 230}, 0, 0}, &p, &index), 1);
  EXPECT_EQ(p.x, 120) << "inside: the point itself";
  EXPECT_EQ(index, -1);
  // From (120, 230) the left and right edges are both 20 away and the other two 30. The right edge
  // is met first in path order, so index 1 wins over index 3.
  EXPECT_EQ(kxCRecordDecoder::Centre(d, {{120, 230}, 0, 1}, &p, &index), 1);
  EXPECT_EQ(index, 1) << "skip switch: the nearest edge, first of equals";
  EXPECT_DOUBLE_EQ(p.x, 140);
  // Outside the square the nearest edge answers even without the switch: x = 100 is 5 away, on the
  // edge from the last stored point back to the first.
  EXPECT_EQ(kxCRecordDecoder::Centre(d, {{95, 230}, 0, 0}, &p, &index), 1);
  EXPECT_EQ(index, 3) << "the closing edge";
  EXPECT_DOUBLE_EQ(p.x, 100);
}
