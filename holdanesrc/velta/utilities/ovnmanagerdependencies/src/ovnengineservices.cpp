// The engine's services joined at start; see ovnengineservices.h.
#include "ovnengineservices.h"

#include <cctype>
#include <memory>
#include <new>
#include <string>

#include "kx/core/mapcontext.h"
#include "kx/decoders/namedecoders.h"
#include "kx/enginelock.h"
#include "kx/layers/layercursor.h"
#include "kx/layers/layertable.h"
#include "kx/layers/multimedia.h"
#include "kx/mapconfig/valuelists.h"
#include "kx/maps/dbengine.h"
#include "kx/maps/dbregistry.h"
#include "kx/maps/mapregistry.h"
#include "kx/maps/mapset.h"
#include "kx/mapview/builtin_fonts.h"
#include "kx/network/roadservices.h"
#include "kx/raster/tile_cache.h"
#include "kx/routing/planner.h"
#include "kx/routing/routingmapcontext.h"
#include "ovnerrorlog.h"

namespace {

// The context of loaded maps without routing values; lives while they do.
std::unique_ptr<kxCLoadedRoadContext> g_roadContext;
// The raster tile cache's memory: 4 MB, about sixty 256 x 256 tiles.
constexpr size_t kTileCacheBytes = 4u << 20;
std::unique_ptr<uint8_t[]> g_tileCache;

void PostEngineError(int32_t code) {
  const std::string text = "Map engine error " + std::to_string(code);
  ovnErrorLogPost("sarvik", code, text.c_str());
}

void PostConfigMessage(const char* text, void*) {
  ovnErrorLogPost("sarvikconfig", 0, text != nullptr ? text : "");
}

// ".rmp" in any letter case after the last dot.
bool IsRasterPackage(const char* image) {
  const std::string path = image != nullptr ? image : "";
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  std::string extension = path.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".rmp";
}

kxCLayerTable* LoadedTable(kxCDbEngine* engine) {
  kxCMapSet* set = engine != nullptr ? engine->MapSet() : nullptr;
  if (set == nullptr || !set->IsLoaded() || set->Registry() == nullptr) return nullptr;
  return set->Registry()->m_pLayerTable;
}

void JoinMapContext(kxCDbEngine* engine) {
  g_roadContext.reset();
  // The route planner's context describes the maps only when it routes one
  // of them (a map without a routing section answers kind 0, no levels and
  // an identity transform).
  kxInstallRoutingMapContext();
  const kxIMapContext* routing = kxGetMapContext();
  const kxCRoutingContext* planner = kxCRoutingContext::Current();
  if (planner != nullptr && planner->hasFrame)
    for (uint16_t n = 0; n < routing->MapCount(); ++n)
      if (routing->MapKind(n) != 0) return;
  kxSetMapContext(nullptr);
  kxCLayerTable* table = LoadedTable(engine);
  kxCLayerCursor* layer = table != nullptr ? table->GetLayer(0) : nullptr;
  if (layer == nullptr || layer->info == nullptr) return;
  const kxLayerInfo& i = *layer->info;
  g_roadContext = std::make_unique<kxCLoadedRoadContext>(
      table, kxUnitTransform_t{i.scaleX, i.scaleY, i.originX, i.originY});
  kxSetMapContext(g_roadContext.get());
}

}  // namespace

void ovnJoinEngineServices() {
  kxSetEngineErrorCallback(&PostEngineError);
  kxSetMessageHook(&PostConfigMessage, nullptr);
  kxInstallRoadServices();
  kxInstallBuiltinFonts();
  kxInstallBuiltinIcons();
  kxSetNameTextAllocator(kxEngineNameText());
}

void ovnJoinLoadedMaps(kxCDbEngine* engine, const char* const* images, uint32_t count) {
  JoinMapContext(engine);
  if (engine != nullptr) kxSetMultimediaLanguage(static_cast<uint8_t>(engine->Language()));
  if (!g_tileCache) {
    g_tileCache.reset(new (std::nothrow) uint8_t[kTileCacheBytes]);
    if (g_tileCache) kxSetTileCacheBuffer(g_tileCache.get(), kTileCacheBytes);
  }
  MapRegistry::RemoveAll();
  for (uint32_t i = 0; i < count; ++i)
    if (IsRasterPackage(images[i]) && !MapRegistry::AddMap(images[i]))
      ovnErrorLogPost("ovnengineservices", __LINE__, "Raster map not registered");
}

void ovnLeaveEngineServices() {
  // Texts made from here on outlive the engine heap.
  kxSetNameTextAllocator({nullptr, nullptr});
  MapRegistry::RemoveAll();
  kxSetTileCacheBuffer(nullptr, 0);
  g_tileCache.reset();
  kxSetMapContext(nullptr);
  g_roadContext.reset();
}
