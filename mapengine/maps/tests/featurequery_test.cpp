// Feature query services: name identifiers and names, the segment filters
// over decoded lines, and queries that never start.
#include "kx/maps/featurequery.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "kx/decoders/linedecoders.h"
#include "kx/decoders/segmentdecoders.h"
#include "kx/enginelock.h"
#include "kx/heap.h"
#include "kx/layers/layertable.h"
#include "kx/records/inline_name.h"
#include "loading_fixture.h"
#include "kxtest/engineheap.h"

namespace {

using Bytes = std::vector<uint8_t>;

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
    int32_t primary = -1, index = -1;
    EXPECT_EQ(kxNameIdClassify(c.id, &primary, &index), c.result) << c.id;
    EXPECT_EQ(primary, c.primary);
    EXPECT_EQ(index, c.index);
  }
}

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
      e.resize(92, 0);
      entries.insert(entries.end(), e.begin(), e.end());
    }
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
    r.push_back(static_cast<uint8_t>(label >> 24));
    r.push_back(1);
    ce::append_le16(r, static_cast<uint16_t>(pts.size()));
    ce::append_le32(r, static_cast<uint32_t>(pts[0].x));
    ce::append_le32(r, static_cast<uint32_t>(pts[0].y));
    for (size_t i = 1; i < pts.size(); ++i) {
      r.push_back(static_cast<uint8_t>(pts[i].x - pts[i - 1].x));
      r.push_back(static_cast<uint8_t>(pts[i].y - pts[i - 1].y));
    }
    ce::append_le16(r, static_cast<uint16_t>(label));
    ce::append_le16(r, static_cast<uint16_t>(label >> 16));
    ce::put_le16(r.data(), static_cast<uint16_t>(r.size()));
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
  EXPECT_EQ(names.calls, (std::vector<std::string>{"s6"}));

  kxCRecordDecoder* box = kxCRecordDecoder::Create(15);
  made.push_back(box);
  EXPECT_EQ(kxObjectNameId(box, &has, &primary, &index), -1);
  EXPECT_EQ(has, 0);

  // A type-16 object with inline text: written without a name source.
  kxCInlineNameDecoder inl;
  const Bytes rec{1,   2,   5,   0,   0,   0,   'E', 'l', 'm', ' ', 'R',
                  'o', 'a', 'd', ' ', 'S', 't', 'r', 'e', 'e', 't'};
  uint32_t pos = 0;
  inl.Step(rec.data(), static_cast<uint32_t>(rec.size()), pos);
  ASSERT_NE(inl.InlineName(), nullptr);
  EXPECT_EQ(kxObjectName(nullptr, &inl, nullptr, buf, 9, false, true), 1);
  EXPECT_STREQ(buf, "Elm Road") << "at most length - 1 characters";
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
  ASSERT_EQ(f->SearchRect(&r), 1);
  EXPECT_EQ(r.xmin, 10);
  EXPECT_EQ(r.ymax, 10);
  f->SetValid(true);
  const int32_t in[4] = {0, 0, 12, 13}, out[4] = {0, 0, 11, 13};
  EXPECT_EQ(f->AcceptLocation(in), 1);
  EXPECT_EQ(f->AcceptLocation(out), 0);
  EXPECT_EQ(f->AcceptObject(Line({{12, 13}, {11, 12}, {10, 10}})), 1);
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
  q.searchLayer = 0;
  EXPECT_FALSE(query.Start(q, 7)) << "no filter of that kind";
}

TEST(SortOrder, CopiesShareTheNameAndCopyTheTables) {
  kxCSortOrder a;
  a.name.AssignCStr("NORDIC");
  a.value = 3;
  a.tables[2][65] = 9;
  a.table1024[1000] = 4;
  kxCSortOrder b(a);
  EXPECT_STREQ(b.name.c_str(), "NORDIC");
  EXPECT_EQ(b.name.c_str(), a.name.c_str()) << "one shared buffer";
  EXPECT_EQ(b.tables[2][65], 9);
  EXPECT_EQ(b.table1024[1000], 4);
  EXPECT_EQ(b.value, 3);
}

}  // namespace
