// The road services that every engine interface object's service set makes
// over the handle's loaded maps: the segment service (with the road data,
// shape cache and network reader it reads through) and the segment street
// names. kxInstallRoadServices puts their makers into the service set
// (kxCDbServices::InstallMaker) and its file binder, which binds the road
// layers of the handle's layer table to their network files when a set is
// made and unbinds them when it goes; the engine calls it once at start.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kx/core/mapcontext.h"
#include "kx/core/metric.h"
#include "kx/network/layerroads.h"
#include "kx/network/segservice.h"
#include "kx/network/streetnames.h"

class kxCDbHandle;
class kxCPlaceLayerAccessor;

// The parts the segment service reads through, made before it.
struct kxRoadServiceParts {
  explicit kxRoadServiceParts(kxCLayerTable* table);
  std::unique_ptr<kxCLayerRoadData> data;
  std::unique_ptr<kxCDbShapeStore> shapes;
  kxCShapeCache* cache = nullptr;  // the shape store's
  std::unique_ptr<kxCDbNetworkReader> reader;
  uint16_t routingSets = 1;  // the maps' largest level count
};

// The segment service of a handle over its layer table.
class kxCLoadedSegmentService : private kxRoadServiceParts, public kxCDbSegmentService {
 public:
  explicit kxCLoadedSegmentService(kxCLayerTable* table);
  kxCLayerRoadData* RoadData() const { return data.get(); }
  kxCShapeCache* Cache() const { return cache; }
  kxCDbNetworkReader* Reader() const { return reader.get(); }
  // The segments (both directions) of the road maps' lines whose shape
  // meets the rectangle, also where no shape point lies inside it: kind-1
  // maps at their top level, kind-2 maps at level 0. 0 all added, 2 the
  // list refused one.
  int32_t FindSegmentsMeetingRect(const kxIntRect_t& rect, kxISegIDList* out);

  // The handle whose place layers GetPlaceTable reads (the service set's).
  void SetHandle(kxCDbHandle* handle) { m_pHandle = handle; }
  // The place table of the segment's layer - the line layer of its map and
  // level - in the handle's place layer list, moved to its first record;
  // null for an identifier without its valid bit, a map or level without
  // such a layer, a handle without place data or a table without records.
  kxCPlaceLayerAccessor* GetPlaceTable(const kxSegID_t& segment);

 private:
  kxCDbHandle* m_pHandle = nullptr;
};

// The segment names of the service set, over its segment service.
class kxCSegmentNameService : public kxCDbService, public kxCSegmentNames {
 public:
  explicit kxCSegmentNameService(kxCLoadedSegmentService* segments)
      : kxCSegmentNames(segments, segments->RoadData()) {}
};

// A map context for loaded maps that no routing configuration describes
// (a program that only reads the road network, such as a position display):
// every map with road layers (kxFindRoadLayers) is a kind-1 map with the
// level count of its record layers (at least 1), the others kind 0; the
// transform is the one given (degrees per map unit and the origin); speeds
// 10, 20 ... 80 km/h by road class; routing version 1.0. Install it with
// kxSetMapContext while the maps stay loaded.
class kxCLoadedRoadContext : public kxIMapContext {
 public:
  kxCLoadedRoadContext(kxCLayerTable* table, const kxUnitTransform_t& transform);

  int32_t State() const override { return 1; }
  const kxUnitTransform_t& Transform() const override { return m_Transform; }
  const kxCLatitudeTable* LatitudeTable() const override {
    return m_bLatitudes ? &m_Latitudes : nullptr;
  }
  float RoutingVersion() const override { return 1.0f; }
  int32_t CosTableSize() const override { return 1; }
  const uint16_t* CosTable() const override { return &m_nCosine; }
  uint16_t SpeedCategoryCount() const override { return 8; }
  const uint16_t* SpeedTable() const override { return m_Speeds; }
  uint16_t MapCount() const override { return static_cast<uint16_t>(m_Kinds.size()); }
  int32_t MapKind(uint16_t n) const override { return n < m_Kinds.size() ? m_Kinds[n] : 0; }
  uint16_t LevelCount(uint16_t n) const override { return n < m_Levels.size() ? m_Levels[n] : 0; }

 private:
  kxUnitTransform_t m_Transform;
  kxCLatitudeTable m_Latitudes;
  bool m_bLatitudes = false;
  uint16_t m_nCosine = 1;
  uint16_t m_Speeds[8] = {10, 20, 30, 40, 50, 60, 70, 80};
  std::vector<int32_t> m_Kinds;
  std::vector<uint16_t> m_Levels;
};

// The handle's layer table (its context's), or null.
kxCLayerTable* kxHandleLayerTable(kxCDbHandle* handle);

// Installs the segment service, name service and segment query makers and
// the path managers' routing hooks; idempotent.
void kxInstallRoadServices();
// The service set's segment service when it is the loaded maps' one (made
// on first call), else null.
kxCLoadedSegmentService* kxLoadedSegments(kxCDbServices* services);
kxCSegmentNameService* kxLoadedSegmentNames(kxCDbServices* services);
