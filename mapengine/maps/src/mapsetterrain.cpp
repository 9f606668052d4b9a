// The map set's terrain accessors: the terrain code installs the maker, so
// the map set needs none of its types.
#include <atomic>

#include "kx/maps/mapset.h"

namespace {
std::atomic<kxTerrainMaker> g_terrainMaker{nullptr};
}  // namespace

kxTerrainMaker kxCMapSet::InstallTerrainMaker(kxTerrainMaker maker) {
  return g_terrainMaker.exchange(maker);
}

kxCTerrainAccess* kxCMapSet::CreateTerrain(kxCViewTransform* view) {
  const kxTerrainMaker make = g_terrainMaker.load();
  if (!m_bLoaded || !make || !m_config || m_configCount == 0) return nullptr;
  kxCMapInfoReader* reader = GetInfoReader();
  if (!reader) return nullptr;
  kxCTerrainAccess* access = make(view, reader, m_config.get(), m_configCount);
  ReleaseInfoReader(false);
  return access;
}
