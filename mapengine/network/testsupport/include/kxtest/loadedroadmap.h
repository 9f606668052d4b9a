// A grid road network written into a map image and loaded through the map
// set, for the tests of the road services over loaded maps: one map with a
// line layer (type 13) and a road network record layer (type 17), each a
// ".lay" file of a layer header and one plain data block; the lines carry
// their names as their labels' own texts. Any other layers of records (a
// packed road map: lines and type-18 records) load the same way. Until the map set gives loaded
// layers their block index itself, the layer table gets a block list index
// over the same layer files.
//
// Sets up what the map set needs (engine locks, an arena heap, a device
// root) and a map context of kind 1, one level, a transform of 1e-4 degree
// (latitude) per unit from (7 E, 46 N); tears all down again. One per test.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "blocks/blockfile.h"
#include "kx/core/mapcontext.h"
#include "kx/core/metric.h"
#include "kx/heap.h"
#include "kx/layers/blocklistindex.h"
#include "kx/maps/mapset.h"
#include "kxtest/mapfiles.h"
#include "kxtest/networkmap.h"

namespace kxtest {

class RoadMapContext : public kxIMapContext {
 public:
  kxUnitTransform_t transform{1e-4 / 0.69465837045899725, 1e-4, 7.0, 46.0};  // cos 46
  uint16_t speeds[8] = {50, 60, 70, 80, 90, 100, 110, 120};
  const kxCLatitudeTable* latitudes = nullptr;
  uint16_t cosine = 1;
  float version = 1.0f;

  int32_t State() const override { return 1; }
  const kxUnitTransform_t& Transform() const override { return transform; }
  const kxCLatitudeTable* LatitudeTable() const override { return latitudes; }
  float RoutingVersion() const override { return version; }
  int32_t CosTableSize() const override { return 1; }
  const uint16_t* CosTable() const override { return &cosine; }
  uint16_t SpeedCategoryCount() const override { return 8; }
  const uint16_t* SpeedTable() const override { return speeds; }
  int32_t kind = 1;            // 2: a packed road map
  std::vector<int32_t> kinds;  // per map when several are loaded (else one map of `kind`)

  uint16_t MapCount() const override {
    return kinds.empty() ? 1 : static_cast<uint16_t>(kinds.size());
  }
  int32_t MapKind(uint16_t n) const override {
    return kinds.empty() ? kind : n < kinds.size() ? kinds[n] : 0;
  }
  uint16_t LevelCount(uint16_t) const override { return 1; }
};

class LoadedRoadMap {
 public:
  LoadedRoadMap();
  ~LoadedRoadMap();
  LoadedRoadMap(const LoadedRoadMap&) = delete;
  LoadedRoadMap& operator=(const LoadedRoadMap&) = delete;

  // Builds the grid (own names), gives its lines the identifiers of their
  // objects, writes and loads the map; the map set's Load result (0 loaded).
  // Without `records` the map has its line layer only.
  int32_t Load(NetworkGrid& grid, bool records = true);
  // A layer of the map: its record type and records, in layer order. Line
  // k of a layer is object (1, k + 1) (kxLineIdOfObject).
  struct Layer {
    uint8_t type;
    std::vector<Bytes> records;
  };
  // Writes and loads a map of these layers over the given bounds (map
  // units); the map set's Load result.
  int32_t LoadLayers(const std::vector<Layer>& layers, NetPoint low, NetPoint high);
  // Several maps at once, each in an image of its own (the first one's is
  // the one LoadLayers writes); the map set's Load result.
  struct MapLayers {
    std::vector<Layer> layers;
    NetPoint low, high;
  };
  int32_t LoadMaps(const std::vector<MapLayers>& maps);

  // The layer headers carry the context's transform (so that a selection
  // by a degree area finds the objects) instead of scales 1.0 from 0.
  bool headerTransform = false;
  // Further files written into the map's image by the next load.
  std::vector<ImageMember> extraMembers;

  kxCMapSet* Set() const { return m_pSet; }
  kxCLayerTable* Table() const;
  RoadMapContext& Context() { return m_Context; }
  // The line identifier that the grid's line `gridId` got.
  int32_t LineId(int32_t gridId) const;
  // Degrees (longitude, latitude) of a map point.
  void ToDegrees(NetPoint p, double* lon, double* lat) const;

 private:
  class MemoryFile : public kxIBlockFile {
   public:
    explicit MemoryFile(Bytes d) : data(std::move(d)) {}
    bool Open() override { return true; }
    void Close() override {}
    int64_t Size() override { return static_cast<int64_t>(data.size()); }
    int32_t ReadAt(int64_t offset, void* buffer, int32_t count) override;
    Bytes data;
  };

  std::vector<uint8_t> m_region = std::vector<uint8_t>(16 << 20);
  kxHeapConfig_t m_heap{};
  std::unique_ptr<DeviceRoot> m_pRoot;
  RoadMapContext m_Context;
  kxCLatitudeTable m_Latitudes;
  kxCMapSet* m_pSet = nullptr;
  std::deque<MemoryFile> m_files;
  std::vector<kxCBlockListSource> m_sources;
  std::vector<std::pair<int32_t, int32_t>> m_ids;
};

}  // namespace kxtest
