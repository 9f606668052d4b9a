// The segment hooks and the routing detail provider over a routing context,
// and the release of a block's routing data.
#include <gtest/gtest.h>

#include <cstring>

#include "kx/heap.h"
#include "kx/layers/datablock.h"
#include "kx/routing/planner.h"
#include "kx/routing/provider.h"
#include "kx/routing/segmenthooks.h"
#include "kxtest/enginefiles.h"

namespace {

class ProviderTest : public kxtest::EngineFilesTest {
 protected:
  void SetUp() override {
    EngineFilesTest::SetUp();
    context = std::make_unique<kxCRoutingContext>();
    ASSERT_TRUE(kxCreateMapRoutingRecords(context.get(), 2));
    kxSetRoutingDefaults(&context->params);
    context->records[0].layout.SetBuiltIn();
    context->records[1].layout.SetBuiltIn();
  }
  void TearDown() override {
    context.reset();
    EngineFilesTest::TearDown();
  }
  std::unique_ptr<kxCRoutingContext> context;
};

TEST_F(ProviderTest, CostHookReadsTheSpeedClassOfItsRecordType) {
  context->params.speeds[6] = 100;
  context->params.speeds[5] = 40;
  kxCostRuleSet rules;
  rules.Add(3, 0, {3, 50.0f});  // cap at 50: doubles a speed-100 segment
  kxSegmentHookRecord r{};
  r.recordType = 17;
  r.map = 1;
  r.objectKey = 3;
  r.header = 1000;
  // Built-in layout: speed class in bits 0-2 of byte 0 (default 5).
  kxSegmentAttrBytes attrs{};
  attrs.bytes[0] = 6;
  attrs.present[0] = 1;
  r.attributes = &attrs;
  kxSegmentCostHook(&r, &rules);
  EXPECT_EQ(r.cost, 2000u);
  EXPECT_EQ(r.applied, 1u);
  attrs.present[0] = 0;  // the default class 5 (speed 40)
  EXPECT_EQ(kxSegmentClassOfRecord(r), 5);
  kxSegmentCostHook(&r, &rules);
  EXPECT_EQ(r.cost, 1000u);
  r.recordType = 18;
  r.firstVertexWord = 6 << 10;
  kxSegmentCostHook(&r, &rules);
  EXPECT_EQ(r.cost, 2000u);
  r.recordType = 13;  // other types are left alone
  r.cost = 7;
  kxSegmentCostHook(&r, &rules);
  EXPECT_EQ(r.cost, 7u);

  kxDetailRecord rec;
  rec.sets[3].Add({1, 2, 3, 4, 5});
  EXPECT_EQ(kxLineItemHook(3, &rec), &rec.sets[3]);
  EXPECT_EQ(kxLineItemHook(4, &rec), nullptr);
}

TEST_F(ProviderTest, ConnectionsTakeTheirCategorySpeed) {
  kxRoutingRecord rec;
  rec.connections = {{77, 8, 11397, 0xE005, 0x0009}};  // F1 = 0x2C85
  kxRoutingConnection out[1];
  kxRoutingRequest req;
  req.record = &rec;
  req.connections = out;
  kxCRoutingDetailProvider p;
  ASSERT_TRUE(p.FillConnections(&req));
  EXPECT_EQ(out[0].cls, 5);
  EXPECT_EQ(out[0].level, 1);
  EXPECT_EQ(out[0].speedCategory, 3);
  EXPECT_EQ(out[0].speed, 80.0);
  EXPECT_EQ(out[0].value, 77u);
  EXPECT_EQ(out[0].node1, 5);
  EXPECT_EQ(out[0].node2, 9);
  const int32_t flags[9] = {1, 0, 0, 1, 1, 1, 0, 0, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out[0].flags[i], flags[i]) << i;
}

TEST_F(ProviderTest, UndecodableRecordsLeaveTheRequestUnchanged) {
  kxCRoutingDetailProvider p;
  p.SetValueSource([](uint32_t key) { return uint64_t{key} * 3; });
  kxRoutingRequest req;
  req.key = 5;
  uint32_t detail[5] = {9, 9, 9, 9, 9};
  req.detail = detail;
  EXPECT_TRUE(p.FillValue(&req));
  EXPECT_TRUE(p.FillNodeDetails(&req));
  EXPECT_TRUE(p.FillItems(&req));
  EXPECT_EQ(req.value, 0u);
  EXPECT_EQ(detail[0], 9u);
  EXPECT_EQ(req.noLeadByte, 0);

  kxRoutingRecord rec;
  req.record = &rec;
  ASSERT_TRUE(p.FillValue(&req));
  EXPECT_EQ(req.value, 15u);
}

TEST_F(ProviderTest, SignsNodeDetailsAndItems) {
  const uint8_t extra[] = {0x7A, 0x00, 0x01, 0x02, 0x03};
  kxRoutingRecord rec;
  rec.map = 0;
  rec.extra = {extra, 5};  // odd: lead byte 0x7A, then 4 bytes
  kxDetailSet set;
  set.Add({4, 0, 1, 2, 0});
  set.Add({3, 0, 1, 2, 0});
  rec.details = &set;
  kxSignEntry signs[2];
  signs[0].text = "xYN rest";
  kxRoutingRequest req;
  req.record = &rec;
  req.signs[0] = signs;
  req.signCounts[0] = 2;
  uint32_t detail[5] = {};
  req.detail = detail;
  kxCRoutingDetailProvider p;
  ASSERT_TRUE(p.FillSignFlags(&req));
  EXPECT_EQ(signs[0].flagA, 1);
  EXPECT_EQ(signs[0].flagB, 0);
  EXPECT_EQ(signs[0].parsed, "xYN rest");
  EXPECT_TRUE(signs[1].parsed.empty());
  ASSERT_TRUE(p.FillNodeDetails(&req));
  EXPECT_EQ(req.wordsFlag, 1);
  EXPECT_EQ(req.wordBytes, 4);
  EXPECT_EQ(detail[4], 0x00010203u);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(detail)[0], 0x7A);
  EXPECT_EQ(req.noLeadByte, 0);
  EXPECT_EQ(req.tailFlag, 0);
  ASSERT_TRUE(p.FillItems(&req));
  ASSERT_EQ(req.itemCount, 2);
  EXPECT_EQ(req.items[0].value, 3u);
}

TEST_F(ProviderTest, BlockRoutingDataIsReleasedWhole) {
  // Six buffers and the record from the engine heap: all come back.
  uint32_t before = kxMemGetUsage();
  auto* extra = static_cast<kxBlockExtra*>(kxMemAlloc(sizeof(kxBlockExtra), 1));
  ASSERT_NE(extra, nullptr);
  for (int i = 0; i < 3; ++i) extra->buffers[i] = kxMemAlloc(16, 0);
  extra->further[1] = kxMemAlloc(32, 0);
  kxCDataBlock block{};
  block.further = extra;
  kxFreeBlockExtra(&block);
  EXPECT_EQ(block.further, nullptr);
  EXPECT_EQ(kxMemGetUsage(), before);
  kxReleaseBlockExtra(nullptr);
}

}  // namespace
