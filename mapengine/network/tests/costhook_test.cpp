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
    routing.records[0].layerCount = 2;
    routing.records[0].layers[0] = 5;
    routing.records[0].layers[1] = 6;
    routing.params.rdsAsGate = 0;
    routing.params.promotedSpeedCats[0] = routing.params.promotedSpeedCats[1] = -1;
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
  uint32_t Cost(uint32_t cost, uint8_t cls, bool rds, int16_t layerId) {
    kxtest::NetworkRecordDesc d = *grid.East(0, 0);
    d.cost = cost;
    d.attributes = {cls, static_cast<uint8_t>(rds ? 1 << 5 : 0)};
    const auto bytes = kxtest::NetworkRecord17(d);
    const uint32_t word0 = static_cast<uint32_t>(static_cast<uint16_t>(layerId)) << 16;
    EXPECT_TRUE(kxCRecordDecoder::Decode(decoder, bytes.data(), word0, 0, 0));
    return static_cast<kxCSegmentRecordDecoder*>(decoder)->costValue;
  }

  kxCLayerTable* table = nullptr;
  kxCRecordDecoder* decoder = nullptr;
  kxCLayerData layer{};
  kxRoadCostHookData hook;
  kxCRoutingContext routing;
};

}  // namespace

TEST_F(CostHook, GateAndSpeedPromotion) {
  EXPECT_EQ(Cost(100, 4, true, 5), 100u) << "no rule switched on";

  routing.params.rdsAsGate = 1;
  const uint32_t g = kxKilometresToCost(120.0);
  EXPECT_EQ(Cost(100, 4, true, 5), std::max(1000u, g));
  EXPECT_EQ(Cost(g, 4, true, 5), g * 10u);
  EXPECT_EQ(Cost(100, 4, false, 5), 100u) << "not a gate";

  routing.params.rdsAsGate = 0;
  routing.params.promotedSpeedCats[0] = 1;  // routing layer positions below 1
  routing.params.promotedSpeedCats[1] = 2;  // classes above 2 become 2
  EXPECT_EQ(Cost(300, 4, false, 5), 300u * 50u / 30u);
  EXPECT_EQ(static_cast<kxCSegmentRecordDecoder*>(decoder)->attributes[0] & 7, 2)
      << "the class is promoted";
  EXPECT_EQ(Cost(300, 4, false, 6), 300u) << "layer position 1 is not below 1";
  EXPECT_EQ(Cost(300, 2, false, 5), 300u) << "class 2 is not above 2";

  kxRemoveRoadCostHook(&layer);
  routing.params.rdsAsGate = 1;
  EXPECT_EQ(Cost(100, 4, true, 5), 100u);
}
