#include "kx/network/roadservices.h"

#include <new>

#include "kx/maps/dbhandle.h"
#include "kx/maps/dbregistry.h"

namespace {

kxCDbService* MakeSegments(kxCDbServices* services) {
  kxCLayerTable* table = kxHandleLayerTable(static_cast<kxCDbHandle*>(services->Handle()));
  if (!table) return nullptr;
  auto* s = new (std::nothrow) kxCLoadedSegmentService(table);
  if (s && (!s->RoadData() || !s->RoadData()->Ready())) {
    delete s;
    return nullptr;
  }
  return s;
}

kxCDbService* MakeNames(kxCDbServices* services) {
  kxCLoadedSegmentService* segments = kxLoadedSegments(services);
  return segments ? new (std::nothrow) kxCSegmentNameService(segments) : nullptr;
}

}  // namespace

kxRoadServiceParts::kxRoadServiceParts(kxCLayerTable* table)
    : data(new (std::nothrow) kxCLayerRoadData(table)) {
  if (!data) return;
  // The levels the routing passes go over are the maps' own.
  data->EnsureRead();
  routingSets = data->LevelCount();
  cache.reset(new (std::nothrow) kxCShapeCache(data.get()));
  if (cache)
    reader.reset(new (std::nothrow) kxCDbNetworkReader(data.get(), cache.get(), routingSets));
  if (!cache || !reader) data.reset();
}

kxCLoadedSegmentService::kxCLoadedSegmentService(kxCLayerTable* table)
    : kxRoadServiceParts(table),
      kxCDbSegmentService(data.get(), cache.get(), reader.get(), routingSets) {}

kxCLayerTable* kxHandleLayerTable(kxCDbHandle* handle) {
  if (!handle || !handle->Registry()) return nullptr;
  return handle->Registry()->m_pLayerTable;
}

void kxInstallRoadServices() {
  kxCDbServices::InstallMaker(kxCDbServices::kSegmentService, &MakeSegments);
  kxCDbServices::InstallMaker(kxCDbServices::kNameService, &MakeNames);
}

kxCLoadedSegmentService* kxLoadedSegments(kxCDbServices* services) {
  if (!services) return nullptr;
  return dynamic_cast<kxCLoadedSegmentService*>(services->Ensure(kxCDbServices::kSegmentService));
}

kxCSegmentNameService* kxLoadedSegmentNames(kxCDbServices* services) {
  if (!services) return nullptr;
  return dynamic_cast<kxCSegmentNameService*>(services->Ensure(kxCDbServices::kNameService));
}
