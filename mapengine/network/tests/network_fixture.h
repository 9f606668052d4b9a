// A grid road network written by the test writers, read back through the
// record decoders, under a map context of its own.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "kx/core/mapcontext.h"
#include "kx/core/metric.h"
#include "kx/enginelock.h"
#include "kx/heap.h"
#include "kx/network/segservice.h"
#include "kxtest/engineheap.h"
#include "kxtest/networkmap.h"

namespace nett {

class GridContext : public kxIMapContext {
 public:
  // X units as long on the ground as Y units at the origin latitude, as the
  // engine's distances take them.
  kxUnitTransform_t transform{1e-4 / std::cos(46.0 * 3.14159265358979 / 180.0), 1e-4, 7.0, 46.0};
  std::vector<int32_t> kinds{1};
  uint16_t levels = 1;
  uint16_t speeds[8] = {50, 60, 70, 80, 90, 100, 110, 120};
  float version = 1.0f;
  const kxCLatitudeTable* latitudes = nullptr;
  uint16_t cosine = 1;  // one entry: piece lengths 2 (dx + dy) / 3

  int32_t State() const override { return 1; }
  const kxUnitTransform_t& Transform() const override { return transform; }
  const kxCLatitudeTable* LatitudeTable() const override { return latitudes; }
  float RoutingVersion() const override { return version; }
  int32_t CosTableSize() const override { return 1; }
  const uint16_t* CosTable() const override { return &cosine; }
  uint16_t SpeedCategoryCount() const override { return 8; }
  const uint16_t* SpeedTable() const override { return speeds; }
  uint16_t MapCount() const override { return static_cast<uint16_t>(kinds.size()); }
  int32_t MapKind(uint16_t n) const override { return kinds[n]; }
  uint16_t LevelCount(uint16_t) const override { return levels; }
  int32_t firstLevelValue = 0;
  int32_t LevelValue(uint16_t, uint16_t i) const override { return i == 0 ? firstLevelValue : 0; }
};

class Grid : public ::testing::Test {
 protected:
  void SetUp() override {
    kxEngineLockTableInitStandalone();
    kxtest::UseEngineHeap(region);
    ASSERT_EQ(1, table.Build(context.transform));
    context.latitudes = &table;
    kxSetMapContext(&context);
    grid.Build();
  }
  void TearDown() override {
    network.reset();
    store.reset();
    kxSetMapContext(nullptr);
    EXPECT_EQ(kxMemGetUsage(), 0u) << "decoded records are given back";
    kxMemResetHooks();
  }
  // Writes the grid's records into a fresh store (map 0, every level).
  void Load(uint16_t routingSets = 1) {
    network.reset();
    store = std::make_unique<kxCRoadRecordStore>(context.transform);
    ASSERT_TRUE(store->Ready());
    for (uint16_t level = 0; level < context.levels; ++level) {
      for (auto& [id, record] : grid.lines) {
        kxLineKey key;
        key.map = 0;
        key.level = static_cast<uint8_t>(level);
        key.id = id;
        ASSERT_TRUE(store->AddLine(key, record)) << id;
      }
      for (const auto& e : grid.edges)
        ASSERT_TRUE(store->AddNetworkRecord(0, level, kxtest::NetworkRecord17(e)));
    }
    for (auto& [ref, name] : grid.names) store->AddName(ref, name.c_str());
    network = std::make_unique<kxCRoadNetwork>(store.get(), routingSets);
  }
  // The segment of the edge record, run from `from` (true) or `to`.
  kxSegID_t Edge(const kxtest::NetworkRecordDesc& d, bool stored) {
    kxSegID_t s = kxMakeSegment(0, 0, d.lineId, static_cast<int16_t>(d.linePart),
                                stored ? d.from : d.to, stored ? d.to : d.from);
    s.m_nClassWord = static_cast<uint16_t>(s.m_nClassWord | (d.roadClass & 7) << 10);
    s.m_StartPoint =
        kxDoublePosition({stored ? d.start.x : d.end.x, stored ? d.start.y : d.end.y}, 0);
    s.m_EndPoint =
        kxDoublePosition({stored ? d.end.x : d.start.x, stored ? d.end.y : d.start.y}, 0);
    s.m_nFlags = KX_SEG_FLAG_VALID;
    kxSegSetSource(&s, kxSegSourceNetwork);
    return s;
  }

  std::vector<uint8_t> region = std::vector<uint8_t>(8 << 20);
  GridContext context;
  kxCLatitudeTable table;
  kxtest::NetworkGrid grid;
  std::unique_ptr<kxCRoadRecordStore> store;
  std::unique_ptr<kxCRoadNetwork> network;
};

}  // namespace nett
