// Engine glue of the place searches; see placeglue/engineglue.h.
#include "placeglue/engineglue.h"

#include <atomic>
#include <cstring>

#include "kx/pathmgr.h"

namespace {
std::atomic<ovnCorridorWalker_t> g_walker{nullptr};
}  // namespace

int32_t kxRegisterRouteConfig(kxCCfgReader* config, uint32_t, uint32_t, uint32_t) {
  if (config == nullptr) return 0;
  if (kxCfgReaderList::Contains(config)) return 1;
  return kxCfgReaderList::Append(config);
}

int32_t ovnRegisterRoutePlannerConfigs() {
  const int32_t area = kxRegisterRouteConfig(&ovnGetSearchAreaConfig(), 0, 0, 0);
  // The planner's list keeps a place between the two objects empty.
  const int32_t modes = kxRegisterRouteConfig(&ovnGetRoutingModesConfig(), 0, 0, 0);
  return area != 0 && modes != 0 ? 1 : 0;
}

void ovnSetSearchAreaDefaults(ovnSearchAreaCfg_t* record) {
  if (record == nullptr) return;
  record->initialRadius = 20000;
  record->increaseVal = 10000;
  record->maxSize = 100000;
  record->maxConnectsQty = 10;
}

void ovnSetCorridorWalker(ovnCorridorWalker_t walker) { g_walker.store(walker); }

int32_t ovnWalkRouteCorridor(const ovnCorridorRequest_t* request, ovnICorridorPoints* points) {
  if (request == nullptr || points == nullptr || request->engine == nullptr ||
      request->route == nullptr)
    return 0;
  const int32_t count = request->route->GetElementCount();
  if (count == 0 || count == -1 || request->startElement >= static_cast<uint32_t>(count)) return 0;
  const ovnCorridorWalker_t walker = g_walker.load();
  return walker != nullptr ? walker(*request, points) : 0;
}

ovnCMapViewAdapter* ovnCreateMapViewAdapter(void* auxTable) {
  return auxTable != nullptr ? new ovnCMapViewAdapter(auxTable) : nullptr;
}

void ovnDestroyMapViewAdapter(ovnCMapViewAdapter* adapter) { delete adapter; }

bool ovnRegionEntryHasData(const ovnRegionEntry_t* entry) {
  return entry != nullptr && entry->data != 0;
}

int32_t ovnFirstValueOrZero(const void* record) {
  if (record == nullptr) return 0;
  int32_t value = 0;
  std::memcpy(&value, record, sizeof value);
  return value;
}
