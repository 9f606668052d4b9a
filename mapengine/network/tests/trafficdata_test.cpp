// Traffic data switched on for a loaded road map: the layer table gets the
// traffic callbacks, the layers with data their traffic mode, and the road
// records decoded through the layer cursor take their traffic records; off
// undoes it all and stops the traffic service.
#include <gtest/gtest.h>

#include <map>

#include "kx/decoders/segmentdecoders.h"
#include "kx/layers/layertable.h"
#include "kx/network/trafficdata.h"
#include "kxtest/loadedroadmap.h"

namespace {

struct Seen {
  int32_t number;
  uint32_t header, cost;
  int32_t traffic;
};

// Every type-17 record of the layer by record number.
std::map<uint32_t, Seen> Decode(kxCLayerCursor* cursor) {
  std::map<uint32_t, Seen> out;
  EXPECT_TRUE(cursor->SelectRect({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}));
  kxObjectRef ref{};
  const uint8_t* record = nullptr;
  kxCRecordDecoder* decoder = nullptr;
  while (cursor->Next(&ref, &record, &decoder)) {
    const auto* d = static_cast<const kxCSegmentRecordDecoder*>(decoder);
    if (d && d->recordType == 17)
      out[ref.record] = {d->number, d->headerValue, d->costValue, d->trafficValue};
  }
  cursor->Reset();
  return out;
}

class TrafficData : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(map.Load(grid), 0);
    table = map.Table();
    roads = table->GetLayer(1);
    ASSERT_TRUE(roads && roads->info->recordType == 17);
    before = Decode(roads);
    ASSERT_GE(before.size(), 2u);
    kxSetTrafficService(&service);
  }
  void TearDown() override { kxSetTrafficService(nullptr); }

  kxtest::NetworkGrid grid;
  kxtest::LoadedRoadMap map;
  kxCLayerTable* table = nullptr;
  kxCLayerCursor* roads = nullptr;
  std::map<uint32_t, Seen> before;
  kxCTrafficService service;
};

TEST_F(TrafficData, TimedAndLiveDataReachTheDecodedSegmentsWhileOn) {
  const Seen timed = before.begin()->second, live = std::next(before.begin())->second;
  // Level layer 0 (the map's only type-17 layer) has timed data; the same
  // layer, position 1 among all the map's layers, live data.
  service.Add(1, 0, 0, timed.number, {4321, 0});
  service.Add(0, 0, 1, live.number, {0, 99});

  EXPECT_EQ(kxSetTrafficCallbacks(table, 1, true), 1);
  EXPECT_EQ(service.started, 1);
  EXPECT_EQ(table->trafficRecord[1], &kxTrafficRecordCallback1);
  EXPECT_EQ(table->trafficRecord[0], nullptr);
  EXPECT_EQ(roads->data->trafficMode, kxTrafficModeTimed);
  for (const auto& [record, s] : Decode(roads)) {
    SCOPED_TRACE(record);
    EXPECT_EQ(s.cost, s.number == timed.number ? 4321u : s.header);
    EXPECT_EQ(s.traffic, 0);
  }

  EXPECT_EQ(kxSetTrafficCallbacks(table, 0, true), 1);
  EXPECT_EQ(roads->data->trafficMode, kxTrafficModeTimed | kxTrafficModeLive);
  for (const auto& [record, s] : Decode(roads)) {
    SCOPED_TRACE(record);
    EXPECT_EQ(s.traffic, s.number == live.number ? 99 : 0);
  }
  // The line layer has no data: never switched.
  EXPECT_EQ(table->GetLayer(0)->data->trafficMode, 0);

  EXPECT_EQ(kxSetTrafficCallbacks(table, 1, false), 1);
  EXPECT_EQ(service.stopped, 1);
  EXPECT_EQ(table->trafficRecord[1], nullptr);
  EXPECT_EQ(table->trafficCostTimed, nullptr);
  EXPECT_EQ(roads->data->trafficMode, kxTrafficModeLive);
  EXPECT_EQ(kxSetTrafficCallbacks(table, 0, false), 1);
  EXPECT_EQ(roads->data->trafficMode, 0);
  for (const auto& [record, s] : Decode(roads)) {
    EXPECT_EQ(s.cost, s.header) << record;
    EXPECT_EQ(s.traffic, 0) << record;
  }
}

TEST_F(TrafficData, WithoutDataOrServiceNothingIsSwitched) {
  // Data for a layer position the map does not have.
  service.Add(1, 0, 5, 1, {1, 1});
  EXPECT_EQ(kxSetTrafficCallbacks(table, 1, true), 0);
  EXPECT_EQ(table->trafficRecord[1], &kxTrafficRecordCallback1) << "the callbacks are set anyway";
  EXPECT_EQ(roads->data->trafficMode, 0);
  EXPECT_EQ(kxSetTrafficCallbacks(table, 1, false), 0);
  EXPECT_EQ(kxSetTrafficCallbacks(table, 2, true), -1);
  EXPECT_EQ(kxSetTrafficCallbacks(nullptr, 1, true), -1);

  kxSetTrafficService(nullptr);
  EXPECT_EQ(kxSetTrafficCallbacks(table, 0, true), 0);
  EXPECT_EQ(kxTrafficRecordCallback0(table, 0, roads->info->layerId, 1), nullptr);
  for (const auto& [record, s] : Decode(roads)) EXPECT_EQ(s.cost, s.header) << record;
  EXPECT_EQ(kxSetTrafficCallbacks(table, 0, false), 0);
  EXPECT_EQ(service.started, 1);
  EXPECT_EQ(service.stopped, 1);
}

}  // namespace
