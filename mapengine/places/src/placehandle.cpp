// Place parts of the map database handles: opened once, cloned per handle.
#include "kx/places/placehandle.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex g_lock;
kxPlaceDatabaseSetup_t g_setup;
// The live parts with an open database, the clone sources of new handles.
std::vector<kxCPlaceHandlePart*> g_live;

kxCDbHandlePart* MakePart(kxCDbHandle*) { return new (std::nothrow) kxCPlaceHandlePart(g_setup); }

}  // namespace

kxCPlaceHandlePart::kxCPlaceHandlePart(const kxPlaceDatabaseSetup_t& setup) {
  std::lock_guard<std::mutex> hold(g_lock);
  for (kxCPlaceHandlePart* live : g_live) {
    if (!live->m_database || !live->m_database->IsValidate()) continue;
    m_database.reset(live->m_database->Clone(nullptr));
    if (m_database && m_database->IsValidate()) break;
    m_database.reset();
  }
  if (!m_database) {
    m_database = std::make_unique<ExternalDBase>(setup.names.c_str(), setup.layers,
                                                 setup.layerCount, setup.descriptors,
                                                 setup.descriptorCount, setup.sources, nullptr);
  }
  if (!m_database->IsValidate()) {
    m_database.reset();
    return;
  }
  m_layers = std::make_unique<kxCPlaceLayerList>(m_database.get(), setup.layerTables);
  m_layers->SetGeometry(setup.geometry);
  std::vector<kxCPlaceLayerGroup*> descriptors;
  for (uint16_t i = 0; setup.descriptors && i < setup.descriptorCount; ++i) {
    descriptors.push_back(&setup.descriptors[i]);
  }
  m_view = std::make_unique<kxCPlaceDatabase>(m_database.get(), m_layers.get(),
                                              std::move(descriptors), setup.geometry);
  g_live.push_back(this);
}

kxCPlaceHandlePart::~kxCPlaceHandlePart() { Close(); }

void kxCPlaceHandlePart::Close() {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_live.erase(std::remove(g_live.begin(), g_live.end(), this), g_live.end());
  }
  m_view.reset();
  m_layers.reset();
  m_database.reset();
}

kxCPlaceHandlePart* kxCPlaceHandlePart::Of(kxCDbHandle* handle) {
  return handle ? dynamic_cast<kxCPlaceHandlePart*>(handle->Part()) : nullptr;
}

void kxInstallPlaceDatabases(const kxPlaceDatabaseSetup_t* setup) {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_setup = setup ? *setup : kxPlaceDatabaseSetup_t();
  }
  kxCDbHandle::InstallPartMaker(setup ? MakePart : nullptr);
}
