// The place layer: fixed cell sizes per layer, cells floored toward the
// south-west so negative positions fall into their own cells.
#include "media/placelayer.h"

#include <cstring>
#include <type_traits>

namespace {

constexpr int32_t kCellUnits[kPlaceLayers] = {36000, 3600, 360, 36, 8};

struct Layer {
  const SysEntry* entries;
  SysCompMgr* manager;
  SysPool pool;
  int32_t layers;
  SysEntry table[5];
};

int32_t Floor(int32_t value, int32_t size) {
  const int32_t q = value / size;
  return (value % size != 0 && value < 0 ? q - 1 : q) * size;
}

int32_t Init(void* c, const void* config) {
  if (!c) return 2;
  const auto* cfg = static_cast<const PlaceLayerConfig*>(config);
  static_cast<Layer*>(c)->layers =
      cfg && cfg->layers > 0 && cfg->layers < kPlaceLayers ? cfg->layers : kPlaceLayers;
  return 0;
}

int32_t Release(void* c) {
  if (!c) return 2;
  auto* l = static_cast<Layer*>(c);
  SysMemFree(l->pool, l);
  return 0;
}

int32_t ClassId(void* c, uint32_t* id) {
  if (!c || !id) return 2;
  *id = kClassPlaceLayer;
  return 0;
}

int32_t Version(void* c, int32_t* major, int32_t* minor, int32_t* build, WCHAR* text,
                int32_t capacity) {
  if (!c) return 2;
  if (major) *major = 1;
  if (minor) *minor = 0;
  if (build) *build = 0;
  if (text && capacity > 0) text[0] = 0;
  return 0;
}

int32_t Compute(void* c, int32_t longitude, int32_t latitude, int32_t cells[10]) {
  if (!c || !cells) return 2;
  for (int32_t i = 0; i < kPlaceLayers; ++i) {
    cells[i] = Floor(longitude, kCellUnits[i]);
    cells[kPlaceLayers + i] = Floor(latitude, kCellUnits[i]);
  }
  return 0;
}

// Callers reach each entry through these types: a definition of another
// type is undefined behaviour at the call.
static_assert(std::is_same_v<decltype(&Init), PlaceLayerInitFn>);
static_assert(std::is_same_v<decltype(&Release), SysCompUninitFn>);
static_assert(std::is_same_v<decltype(&ClassId), SysCompGetClassIdFn>);
static_assert(std::is_same_v<decltype(&Version), SysCompGetVersionFn>);
static_assert(std::is_same_v<decltype(&Compute), PlaceLayerComputeFn>);

}  // namespace

int32_t PlaceLayerComponent::Create(SysCompMgr* manager, void** component) {
  if (!manager || !component) return 2;
  SysPool pool = SysCompMgrPool(manager);
  auto* l = static_cast<Layer*>(SysMemAlloc(pool, sizeof(Layer)));
  if (!l) return 4;
  std::memset(static_cast<void*>(l), 0, sizeof *l);
  l->manager = manager;
  l->pool = pool;
  l->layers = kPlaceLayers;
  l->table[0] = reinterpret_cast<SysEntry>(&Init);
  l->table[1] = reinterpret_cast<SysEntry>(&Release);
  l->table[2] = reinterpret_cast<SysEntry>(&ClassId);
  l->table[3] = reinterpret_cast<SysEntry>(&Version);
  l->table[4] = reinterpret_cast<SysEntry>(&Compute);
  l->entries = l->table;
  *component = l;
  return 0;
}
