// Feature query services: name identifiers and names, the segment filters
// over decoded lines, and queries that never start.
#include "kx/maps/featurequery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "kx/decoders/linedecoders.h"
#include "kx/decoders/segmentdecoders.h"
#include "kx/enginelock.h"
#include "kx/heap.h"
#include "kx/layers/blocklistindex.h"
#include "kx/layers/layertable.h"
#include "kx/records/inline_name.h"
#include "loading_fixture.h"
#include "kxtest/engineheap.h"
#include "kxtest/memorylayers.h"
#include "kxtest/networkmap.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A top byte of 0xF8 marks a secondary name. Its stored number counts from zero, so classifying
// adds one: 0xF8000005 gives index 6 and the identifier 0xF8000006. The sum is not cut to 24 bits,
// so 0xF8FFFFFF gives index 0x1000000 and carries into the top byte as 0xF9000000. 0xF7FFFFFF,
// just below the range, comes back unchanged as a primary name.
TEST(NameIds, SecondaryIdentifiersCountFromOne) {
  const struct {
    int32_t id;
    int32_t result, primary, index;
  } cases[] = {
      {static_cast<int32_t>(0xF8000005u), static_cast<int32_t>(0xF8000006u), 0, 6},
      {5, 5, 1, 5},
      {static_cast<int32_t>(0xF8FFFFFFu), static_cast<int32_t>(0xF9000000u), 0, 0x1000000},
      {static_cast<int32_t>(0xF7FFFFFFu), static_cast<int32_t>(0xF7FFFFFFu), 1,
       static_cast<int32_t>(0xF7FFFFFFu)},
  };
  for (const auto& c : cases) {
    // Both start at -1, which no row expects, so an output left unwritten fails the comparison.
    int32_t primary = -1, index = -1;
    EXPECT_EQ(kxNameIdClassify(c.id, &primary, &index), c.result) << c.id;
    EXPECT_EQ(primary, c.primary);
    EXPECT_EQ(index, c.index);
  }
}

// A name source that logs the kind and number of each call, so a test can tell a primary lookup
// from a secondary one and can see that a lookup did not take place.
struct Names : kxINameSource {
  std::vector<std::string> calls;
  bool GetPrimaryName(int32_t id, char* b, int32_t n, bool) override {
    calls.push_back("p" + std::to_string(id));
    std::snprintf(b, static_cast<size_t>(n), "primary");
    return true;
  }
  bool GetSecondaryName(int32_t index, char* b, int32_t n, bool) override {
    calls.push_back("s" + std::to_string(index));
    std::snprintf(b, static_cast<size_t>(n), "secondary");
    return true;
  }
};

// Holds a two-layer table and the decoders made by a test. SetUp puts the engine lock, the heap
// over region and the record decoders in place before it creates the table. TearDown goes the
// other way: decoders first, then the table that SetMap gave them, and the heap hooks last, while
// region still exists.
class FeatureQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    kxEngineLockTableInitStandalone();
    kxtest::UseEngineHeap(region);
    kxRegisterAllRecordDecoders();
    table = kxCLayerTable::Create(2, nullptr);
    table->transform = {1, 1, 0, 0};
    // Two layers from table entries: a line layer (13) and a box layer (15).
    const float b[4] = {0, 100, 0, 100};
    for (uint8_t type : {uint8_t{13}, uint8_t{15}}) {
      Bytes e = ld::LayerHeader(static_cast<int16_t>(type), type, b);
      // Pads the header with zeros to 92 bytes, the stride set in fastCacheEntry below. With
      // another size here the second entry would not start where the table looks for it.
      e.resize(92, 0);
      entries.insert(entries.end(), e.begin(), e.end());
    }
    // The table gets a bare pointer into entries, so entries must not grow or be reassigned while
    // the table is in use.
    table->fastCache = entries.data();
    table->fastCacheSize = static_cast<uint32_t>(entries.size());
    table->fastCacheEntry = 92;
    ASSERT_TRUE(table->AddLayer(nullptr));
    ASSERT_TRUE(table->AddLayer(nullptr));
  }
  void TearDown() override {
    for (auto* d : made) kxCRecordDecoder::Destroy(d);
    kxCLayerTable::Destroy(table);
    kxMemResetHooks();
  }
  // A decoded line through the points (absolute first point, byte deltas),
  // with a plain label tail.
  kxCRecordDecoder* Line(const std::vector<kxIntPoint_t>& pts, uint32_t label = 0x12345678) {
    Bytes r(20, 0);
    // The label's top byte goes here and the whole label follows again in the tail, low half
    // first. 0x12345678 puts 0x12 at offset 20 and ends the record with 78 56 34 12.
    r.push_back(static_cast<uint8_t>(label >> 24));
    r.push_back(1);
    ce::append_le16(r, static_cast<uint16_t>(pts.size()));
    ce::append_le32(r, static_cast<uint32_t>(pts[0].x));
    ce::append_le32(r, static_cast<uint32_t>(pts[0].y));
    for (size_t i = 1; i < pts.size(); ++i) {
      // A step is kept in one byte and read back as signed, so neighbouring points must lie within
      // -128 to 127 of each other on both axes. From (12, 13) to (11, 12) the bytes are FF FF.
      r.push_back(static_cast<uint8_t>(pts[i].x - pts[i - 1].x));
      r.push_back(static_cast<uint8_t>(pts[i].y - pts[i - 1].y));
    }
    ce::append_le16(r, static_cast<uint16_t>(label));
    ce::append_le16(r, static_cast<uint16_t>(label >> 16));
    // The record's length goes into its first two bytes, so this has to follow the last append. A
    // line of two points takes 38 bytes, and two more for each further point.
    ce::put_le16(r.data(), static_cast<uint16_t>(r.size()));
    // Decoding reads the copy in records, which lives as long as the fixture. When the outer
    // vector grows it moves the inner ones without moving their buffers, so addresses handed to
    // earlier decoders stay good.
    records.push_back(r);
    kxCRecordDecoder* d = kxCRecordDecoder::Create(13);
    kxCRecordDecoder::SetMap(d, table);
    EXPECT_TRUE(kxCRecordDecoder::Decode(d, records.back().data(), 0, 1, 1));
    made.push_back(d);
    return d;
  }

  std::vector<uint8_t> region = std::vector<uint8_t>(1 << 20);
  kxCLayerTable* table = nullptr;
  Bytes entries;
  std::vector<Bytes> records;
  // TearDown destroys what is listed here, so a test that calls Create itself has to add the
  // decoder.
  std::vector<kxCRecordDecoder*> made;
};

TEST_F(FeatureQuery, NamesOfDecodedObjects) {
  Names names;
  char buf[16];
  kxCRecordDecoder* line = Line({{1, 1}, {2, 2}}, 0xF8000005u);
  int32_t has = 0, primary = -1, index = 0;
  EXPECT_EQ(kxObjectNameId(line, &has, &primary, &index), static_cast<int32_t>(0xF8000006u));
  EXPECT_EQ(has, 1);
  EXPECT_EQ(index, 6);
  EXPECT_EQ(kxObjectName(line, nullptr, &names, buf, sizeof buf, false, false), 1);
  EXPECT_STREQ(buf, "secondary");
  EXPECT_EQ(kxObjectName(line, nullptr, &names, buf, sizeof buf, false, true), 0)
      << "inline-only mode";
  EXPECT_EQ(kxObjectName(line, nullptr, nullptr, buf, sizeof buf, false, false), 0);
  // One entry for three calls: the inline-only call did not turn to the source although it was
  // given one, and the call without a source had nothing to ask.
  EXPECT_EQ(names.calls, (std::vector<std::string>{"s6"}));

  kxCRecordDecoder* box = kxCRecordDecoder::Create(15);
  made.push_back(box);
  // This decoder has not decoded a record. has still holds 1 from the line above, so the 0
  // expected next must have been written by this call.
  EXPECT_EQ(kxObjectNameId(box, &has, &primary, &index), -1);
  EXPECT_EQ(has, 0);

  // A type-16 object with inline text: written without a name source.
  kxCInlineNameDecoder inl;
  // Two leading bytes, a four-byte identifier and then 15 characters of text that run to the
  // record's end. A buffer length of 9 leaves room for "Elm Road" and the terminator.
  const Bytes rec{1,   2,   5,   0,   0,   0,   'E', 'l', 'm', ' ', 'R',
                  'o', 'a', 'd', ' ', 'S', 't', 'r', 'e', 'e', 't'};
  uint32_t pos = 0;
  inl.Step(rec.data(), static_cast<uint32_t>(rec.size()), pos);
  ASSERT_NE(inl.InlineName(), nullptr);
  EXPECT_EQ(kxObjectName(nullptr, &inl, nullptr, buf, 9, false, true), 1);
  EXPECT_STREQ(buf, "Elm Road") << "at most length - 1 characters";
}

TEST_F(FeatureQuery, NamesOfDecodedPointsOfTypes11And16) {
  auto decoded = [&](int32_t type, const Bytes& body) {
    Bytes r(20, 0);
    r.insert(r.end(), body.begin(), body.end());
    ce::put_le16(r.data(), static_cast<uint16_t>(r.size()));
    records.push_back(r);
    kxCRecordDecoder* d = kxCRecordDecoder::Create(type);
    EXPECT_NE(d, nullptr);
    kxCRecordDecoder::SetMap(d, table);
    EXPECT_TRUE(kxCRecordDecoder::Decode(d, records.back().data(), 0, 1, 1));
    made.push_back(d);
    return d;
  };
  // Type 16 keeps its identifier little-endian from the third byte: 05 00 00 F8 is 0xF8000005,
  // classified as index 6. Its inline text is preferred even when a name source is given. With
  // three bytes there is no identifier; the result is -1, which still counts as primary because
  // its top byte is 0xFF, not 0xF8. Type 11 puts the top byte first and the low half from the
  // third byte: F8 03 02 00 is 0xF8000002, classified as index 3.
  const struct {
    const char* legend;
    int32_t type;
    Bytes body;
    int32_t id, primary, index;
    const char* named;       // with the name source
    const char* inlineOnly;  // inline-only mode, no name source
  } cases[] = {
      {"type 16, inline text and a secondary id",
       16,
       {4, 1, 5, 0, 0, 0xF8, 'E', 'l', 'm', ' ', 'R', 'o', 'a', 'd', ' ', 'S', 't'},
       static_cast<int32_t>(0xF8000006u),
       0,
       6,
       "Elm Road",
       "Elm Road"},
      {"type 16, primary id without text", 16, {4, 1, 9, 0, 0, 0}, 9, 1, 9, "primary", nullptr},
      {"type 16, too short for an id", 16, {4, 1, 9}, -1, 1, -1, nullptr, nullptr},
      {"type 11, secondary id in the first item",
       11,
       {0xF8, 3, 2, 0, 0, 0},
       static_cast<int32_t>(0xF8000003u),
       0,
       3,
       "secondar",
       nullptr},
      {"type 11, primary id", 11, {0, 3, 0x34, 0x12}, 0x1234, 1, 0x1234, "primary", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    kxCRecordDecoder* d = decoded(c.type, c.body);
    int32_t has = 0, primary = -1, index = 0;
    EXPECT_EQ(kxObjectNameId(d, &has, &primary, &index), c.id);
    EXPECT_EQ(has, 1);
    EXPECT_EQ(primary, c.primary);
    EXPECT_EQ(index, c.index);
    Names names;
    char buf[9];
    EXPECT_EQ(kxObjectName(d, nullptr, &names, buf, sizeof buf, false, false), c.named ? 1 : 0);
    // buf starts uninitialised, so its text is compared just for the rows where a name was
    // written.
    if (c.named) {
      EXPECT_STREQ(buf, c.named) << "at most length - 1 characters";
    }
    EXPECT_EQ(kxObjectName(d, nullptr, nullptr, buf, sizeof buf, false, true),
              c.inlineOnly ? 1 : 0);
    if (c.inlineOnly) {
      EXPECT_STREQ(buf, c.inlineOnly);
    }
  }
}

TEST_F(FeatureQuery, BothEndsFilterWantsBothPointsInAnyOrder) {
  std::unique_ptr<kxCSegmentFilter> f(kxCSegmentFilter::Create(0));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(kxCSegmentFilter::Create(2), nullptr);
  kxSegmentQuery_t q{};
  q.hasEndpoints = 1;
  q.endA = {10, 10};
  q.endB = {12, 13};
  f->Bind(table, q);
  kxIntRect_t r{};
  // The rectangle is taken from endA alone: ymax is 10 although endB lies at y 13. The search thus
  // gathers lines near one end, and the filter then checks them for the other.
  ASSERT_EQ(f->SearchRect(&r), 1);
  EXPECT_EQ(r.xmin, 10);
  EXPECT_EQ(r.ymax, 10);
  f->SetValid(true);
  // Boxes are given as min x, min y, max x, max y. endB (12, 13) on the corner of the first counts
  // as inside; the second stops at x 11 and misses it.
  const int32_t in[4] = {0, 0, 12, 13}, out[4] = {0, 0, 11, 13};
  EXPECT_EQ(f->AcceptLocation(in), 1);
  EXPECT_EQ(f->AcceptLocation(out), 0);
  EXPECT_EQ(f->AcceptObject(Line({{12, 13}, {11, 12}, {10, 10}})), 1);
  // This line holds endB but stops short of endA (10, 10), so one matching end is not enough.
  EXPECT_EQ(f->AcceptObject(Line({{12, 13}, {11, 12}})), 0);
}

TEST_F(FeatureQuery, StretchFilterWantsASharedRun) {
  std::unique_ptr<kxCSegmentFilter> f(kxCSegmentFilter::Create(1));
  kxSegmentQuery_t q{};
  q.pointA = 2;
  q.pointB = 0;
  f->Bind(table, q);
  kxIntRect_t r{};
  EXPECT_EQ(f->SearchRect(&r), 0) << "no reference object to decode";
  EXPECT_EQ(f->AcceptLocation(nullptr), 1);
}

TEST_F(FeatureQuery, QueriesOverOtherLayerKindsNeverStart) {
  kxCSegmentQuery query(table);
  kxSegmentQuery_t q{};
  q.hasEndpoints = 1;
  q.searchLayer = 1;  // the box layer
  EXPECT_FALSE(query.Start(q, 0));
  EXPECT_FALSE(query.Active());
  EXPECT_EQ(query.Next(), nullptr);
  q.searchLayer = 5;
  EXPECT_FALSE(query.Start(q, 0));
  // Back to the line layer, so that the filter kind is the one thing wrong with this query.
  q.searchLayer = 0;
  EXPECT_FALSE(query.Start(q, 7)) << "no filter of that kind";
}

// A grid of lines on the line layer, walked through its block index: rows
// at y = 10, 50, 90 (records 1-3) and columns at x = 10, 50, 90 (records
// 4-6), each through three nodes; a row meets each column at one node.
TEST_F(FeatureQuery, SegmentQueriesWalkTheLayersIndexAlongAStretch) {
  // Records are numbered from 1 in the order they are pushed, and the expected lists below rely on
  // it: record 2 is the row at y = 50 and record 6 the column at x = 90.
  std::vector<Bytes> lines;
  for (int32_t j = 0; j < 3; ++j)
    lines.push_back(
        kxtest::NetworkLineRecord({{10, 10 + 40 * j}, {50, 10 + 40 * j}, {90, 10 + 40 * j}}));
  for (int32_t i = 0; i < 3; ++i)
    lines.push_back(
        kxtest::NetworkLineRecord({{10 + 40 * i, 10}, {10 + 40 * i, 50}, {10 + 40 * i, 90}}));
  kxtest::MemoryBlocks file;
  file.data = kxtest::PlainBlock(lines);
  kxCBlockListSource sources[2];
  sources[0].file = &file;
  sources[0].entries.push_back({0, static_cast<uint32_t>(file.data.size()), {10, 10, 90, 90}});
  // The index works from sources and file, which are locals of this test. The indexes must
  // therefore be dropped and indexOps cleared before the test returns, since the table itself
  // lasts until TearDown.
  table->indexOps = {&kxCBlockListIndex::Create, &kxCBlockListIndex::IndexValue, sources};

  // The middle row runs (10, 50), (50, 50), (90, 50). Points 2 and 1 give (90, 50) and (50, 50);
  // column 5 passes through the second but not the first, so record 2 alone is left. For (10, 10)
  // and (50, 50) there are lines through either point but none through both: the query starts and
  // then yields nothing.
  struct Case {
    const char* legend;
    int32_t kind;
    uint16_t pointA, pointB;
    bool given;  // end points given instead of taken from the reference
    kxIntPoint_t a, b;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"both ends of the row's first piece", 0, 0, 1, false, {}, {}, {2}},
      {"both ends in reverse order", 0, 2, 1, false, {}, {}, {2}},
      {"the row's whole stretch", 1, 0, 2, false, {}, {}, {2}},
      {"the row's second piece", 1, 1, 2, false, {}, {}, {2}},
      {"given end points on a column", 0, 0, 0, true, {90, 10}, {90, 50}, {6}},
      {"given end points no line holds", 0, 0, 0, true, {10, 10}, {50, 50}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    kxSegmentQuery_t q{};
    q.refLayer = 0;
    q.refPart = 1;
    q.refPart2 = 2;  // the middle row
    q.pointA = c.pointA;
    q.pointB = c.pointB;
    q.searchLayer = 0;
    if (c.given) {
      q.hasEndpoints = 1;
      q.endA = c.a;
      q.endB = c.b;
    }
    kxCSegmentQuery query(table);
    ASSERT_TRUE(query.Start(q, c.kind));
    EXPECT_TRUE(query.Active());
    std::vector<uint32_t> seen;
    while (kxCRecordDecoder* d = query.Next()) {
      EXPECT_EQ(d->recordType, 13);
      seen.push_back(d->ref[2]);
      // Six lines exist, so more than ten results mean the walk repeats itself; leaving the loop
      // makes that a failed comparison instead of a hang.
      if (seen.size() > 10) break;
    }
    EXPECT_EQ(seen, c.expected);
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(query.Next(), nullptr) << "an ended query was reset";
  }

  kxCSegmentQuery query(table);
  kxSegmentQuery_t q{};
  q.refPart = 1;
  q.refPart2 = 2;
  q.pointB = 40;  // beyond the reference's points: no rectangle
  EXPECT_FALSE(query.Start(q, 1));
  EXPECT_EQ(query.Next(), nullptr);
  // The middle row has three points: index 3 is one past its last, for
  // either end and either filter; index 2 is its last.
  for (int32_t kind : {0, 1}) {
    for (uint16_t a : {uint16_t{3}, uint16_t{0}}) {
      q.pointA = a;
      q.pointB = a == 3 ? 0 : 3;
      EXPECT_FALSE(query.Start(q, kind)) << "kind " << kind << " a " << a;
      EXPECT_FALSE(query.Active());
    }
  }
  q.pointA = 0;
  q.pointB = 2;
  EXPECT_TRUE(query.Start(q, 1)) << "the last point";
  query.Reset();
  q.pointB = 1;
  q.hasEndpoints = 1;
  q.endA = {500, 500};  // off the layer: the cursor selects nothing
  q.endB = {500, 600};
  // Unlike the grid case with no matching line, where Start succeeds and Next finds nothing, here
  // Start itself fails because (500, 500) lies outside the block's bounds of 10 to 90.
  EXPECT_FALSE(query.Start(q, 0));
  EXPECT_FALSE(query.Active());
  query.Reset();
  for (uint32_t layer = 0; layer < 2; ++layer) table->GetLayer(layer)->DropIndex();
  table->indexOps = {};
}

TEST(SortOrder, CopiesShareTheNameAndCopyTheTables) {
  kxCSortOrder a;
  a.name.AssignCStr("NORDIC");
  a.value = 3;
  a.tables[2][65] = 9;
  a.table1024[1000] = 4;
  kxCSortOrder b(a);
  EXPECT_STREQ(b.name.c_str(), "NORDIC");
  // Compares the two addresses, not the text, which is how sharing shows.
  EXPECT_EQ(b.name.c_str(), a.name.c_str()) << "one shared buffer";
  EXPECT_EQ(b.tables[2][65], 9);
  EXPECT_EQ(b.table1024[1000], 4);
  EXPECT_EQ(b.value, 3);
}

}  // namespace
