// The road services that every engine interface object's service set makes
// over the handle's loaded maps: the segment service (with the road data,
// shape cache and network reader it reads through) and the segment street
// names. kxInstallRoadServices puts their makers into the service set
// (kxCDbServices::InstallMaker); the engine calls it once at start.
#pragma once

#include <cstdint>
#include <memory>

#include "kx/network/layerroads.h"
#include "kx/network/segservice.h"
#include "kx/network/streetnames.h"

class kxCDbHandle;

// The parts the segment service reads through, made before it.
struct kxRoadServiceParts {
  explicit kxRoadServiceParts(kxCLayerTable* table);
  std::unique_ptr<kxCLayerRoadData> data;
  std::unique_ptr<kxCShapeCache> cache;
  std::unique_ptr<kxCDbNetworkReader> reader;
  uint16_t routingSets = 1;  // the maps' largest level count
};

// The segment service of a handle over its layer table.
class kxCLoadedSegmentService : private kxRoadServiceParts, public kxCDbSegmentService {
 public:
  explicit kxCLoadedSegmentService(kxCLayerTable* table);
  kxCLayerRoadData* RoadData() const { return data.get(); }
  kxCShapeCache* Cache() const { return cache.get(); }
  kxCDbNetworkReader* Reader() const { return reader.get(); }
};

// The segment names of the service set, over its segment service.
class kxCSegmentNameService : public kxCDbService, public kxCSegmentNames {
 public:
  explicit kxCSegmentNameService(kxCLoadedSegmentService* segments)
      : kxCSegmentNames(segments, segments->RoadData()) {}
};

// The handle's layer table (its context's), or null.
kxCLayerTable* kxHandleLayerTable(kxCDbHandle* handle);

// Installs the segment and name service makers; idempotent.
void kxInstallRoadServices();
// The service set's segment service when it is the loaded maps' one (made
// on first call), else null.
kxCLoadedSegmentService* kxLoadedSegments(kxCDbServices* services);
kxCSegmentNameService* kxLoadedSegmentNames(kxCDbServices* services);
