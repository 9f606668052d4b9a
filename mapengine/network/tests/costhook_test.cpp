// The road cost hook over decoded type-17 records.
#include "kx/network/costhook.h"

#include "kx/core/mapcoords.h"
#include "kx/decoders/segmentdecoders.h"
#include "kx/layers/layerdata.h"
#include "kx/layers/layertable.h"
#include "kx/routing/planner.h"
#include "network_fixture.h"

using namespace nett;

namespace {

// Runs one type-17 decoder against one hooked layer. The gate and the promotion start switched
// off, so each test turns on just what it checks.
class CostHook : public Grid {
 protected:
  void SetUp() override {
    Grid::SetUp();
    kxRegisterAllRecordDecoders();
    table = kxCLayerTable::Create(1, nullptr);
    ASSERT_NE(table, nullptr);
    decoder = kxCRecordDecoder::Create(17);
    ASSERT_NE(decoder, nullptr);
    kxCRecordDecoder::SetMap(decoder, table);
    decoder->layerData = &layer;
    kxInstallRoadCostHook(&layer, &hook);
    ASSERT_TRUE(kxCreateMapRoutingRecords(&routing, 1));
    routing.records[0].layout.SetBuiltIn();
    // Layers 5 and 6 take routing positions 0 and 1; the promotion limit is compared with these
    // positions, not with the ids.
    routing.records[0].layerCount = 2;
    routing.records[0].layers[0] = 5;
    routing.records[0].layers[1] = 6;
    routing.params.rdsAsGate = 0;
    // No layer position is below -1, so this keeps promotion off.
    routing.params.promotedSpeedCats[0] = routing.params.promotedSpeedCats[1] = -1;
    // Class i gets speed 10 * (i + 1), so class 2 has 30 and class 4 has 50. The 50/30 factor in
    // the expected costs comes from here.
    for (uint16_t i = 0; i < 10; ++i)
      routing.params.speeds[i] = static_cast<uint16_t>(10 * (i + 1));
  }
  void TearDown() override {
    kxCRecordDecoder::Destroy(decoder);
    kxCLayerTable::Destroy(table);
    kxReleaseRoutingRecords(&routing);
    Grid::TearDown();
  }
  // Decodes an edge record of class `cls` (attribute byte 0) with the RDS
  // bit (byte 1, bit 5) on layer `layerId` of map 0.
  uint32_t Cost(uint32_t cost, uint8_t cls, bool rds, int16_t layerId, uint16_t map = 0) {
    kxtest::NetworkRecordDesc d = *grid.East(0, 0);
    d.cost = cost;
    d.attributes = {cls, static_cast<uint8_t>(rds ? 1 << 5 : 0)};
    const auto bytes = kxtest::NetworkRecord17(d);
    // The layer id fills the upper 16 bits and the map the lower ones: layer 5 of map 1 gives
    // 0x00050001.
    const uint32_t word0 = static_cast<uint32_t>(static_cast<uint16_t>(layerId)) << 16 | map;
    EXPECT_TRUE(kxCRecordDecoder::Decode(decoder, bytes.data(), word0, 0, 0));
    // The hook runs during Decode, so this is the cost after the rules. The decoder keeps the
    // changed attributes as well, and the tests read them after this call.
    return static_cast<kxCSegmentRecordDecoder*>(decoder)->costValue;
  }

  kxCLayerTable* table = nullptr;
  kxCRecordDecoder* decoder = nullptr;
  kxCLayerData layer{};
  kxRoadCostHookData hook;
  kxCRoutingContext routing;
};

}  // namespace

// Checks the gate and the promotion apart from each other, then that removing the hook brings back
// the stored cost.
TEST_F(CostHook, GateAndSpeedPromotion) {
  EXPECT_EQ(Cost(100, 4, true, 5), 100u) << "no rule switched on";

  routing.params.rdsAsGate = 1;
  const uint32_t g = kxKilometresToCost(120.0);
  // A gate costs ten times the stored cost, but at least as much as 120 km. The first check
  // compares 1000 with that floor; in the next one g * 10 is above the floor, so the factor
  // decides.
  EXPECT_EQ(Cost(100, 4, true, 5), std::max(1000u, g));
  EXPECT_EQ(Cost(g, 4, true, 5), g * 10u);
  EXPECT_EQ(Cost(100, 4, false, 5), 100u) << "not a gate";

  routing.params.rdsAsGate = 0;
  routing.params.promotedSpeedCats[0] = 1;  // routing layer positions below 1
  routing.params.promotedSpeedCats[1] = 2;  // classes above 2 become 2
  // Layer 5 is at position 0, below the limit of 1, and class 4 is above 2. The cost grows by the
  // ratio of the two speeds: 300 * 50 / 30 = 500.
  EXPECT_EQ(Cost(300, 4, false, 5), 300u * 50u / 30u);
  EXPECT_EQ(static_cast<kxCSegmentRecordDecoder*>(decoder)->attributes[0] & 7, 2)
      << "the class is promoted";
  EXPECT_EQ(Cost(300, 4, false, 6), 300u) << "layer position 1 is not below 1";
  EXPECT_EQ(Cost(300, 2, false, 5), 300u) << "class 2 is not above 2";

  kxRemoveRoadCostHook(&layer);
  // With the hook gone, even an enabled gate must leave the cost at 100.
  routing.params.rdsAsGate = 1;
  EXPECT_EQ(Cost(100, 4, true, 5), 100u);
}

// The rules of the record's key, the gate and the promotion in one record,
// each step on what the one before left; a map the routing context does
// not know is read by the built-in layout and not promoted.
TEST_F(CostHook, RulesThenGateThenPromotion) {
  kxCostRuleSet rules;
  rules.Add(0, 0, {1, 2.0f});  // the decoded record's key is 0: twice the cost
  const uint32_t g = kxKilometresToCost(120.0);
  // The order of the two steps shows when the floor decides: gating first gives g and promotion
  // then raises it to g * 50 / 30, while the reverse order would end at g.
  const auto gated = [g](uint32_t cost) { return std::max(cost * 10u, g); };
  const auto promoted = [](uint32_t cost) { return cost * 50u / 30u; };
  struct Row {
    const char* what;
    bool rule, gate, promote, rds;
    uint16_t map;
    uint32_t cost;
    uint8_t classAfter;
  } rows[] = {
      {"all three", true, true, true, true, 0, promoted(gated(600)), 2},
      {"gate and promotion", false, true, true, true, 0, promoted(gated(300)), 2},
      {"rule and promotion", true, true, true, false, 0, promoted(600), 2},
      {"rule and gate", true, true, false, true, 0, gated(600), 4},
      {"unknown map: gated, not promoted", false, true, true, true, 1, gated(300), 4},
      {"unknown map with a rule", true, false, true, false, 1, 600, 4},
  };
  // Each row sets every switch again, so nothing carries over from the row before.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    hook.rules = r.rule ? &rules : nullptr;
    routing.params.rdsAsGate = r.gate ? 1 : 0;
    routing.params.promotedSpeedCats[0] = static_cast<int16_t>(r.promote ? 1 : -1);
    routing.params.promotedSpeedCats[1] = 2;
    // The stored cost is 300 in every row; the rows with a rule start from 600. This call must
    // come before the checks below, which read what it left in the shared decoder.
    EXPECT_EQ(r.cost, Cost(300, 4, r.rds, 5, r.map));
    const auto* s = static_cast<kxCSegmentRecordDecoder*>(decoder);
    EXPECT_EQ(r.classAfter, s->attributes[0] & 7);
    EXPECT_EQ(r.rule ? 1 : 0, s->ruleApplied);
  }
}
