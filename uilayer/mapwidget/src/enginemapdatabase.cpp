// The map widget's database over the running engine; see enginemapdatabase.h.
#include "ui/enginemapdatabase.h"

#include "kx/catalog/catalog.h"
#include "kx/maps/dbengine.h"
#include "kx/maps/mapset.h"
#include "kx/mapview/mapset_view_engine.h"
#include "ovnholdanemanager.h"

CEngineMapDatabase::CEngineMapDatabase() = default;
CEngineMapDatabase::~CEngineMapDatabase() = default;

kxIMapViewSource* CEngineMapDatabase::Source() {
  kxCDbEngine* engine = kxCDbEngine::Instance();
  kxCMapSet* set = engine != nullptr ? engine->MapSet() : nullptr;
  if (set == nullptr || !set->IsLoaded()) return nullptr;
  // The view's objects are named through the place tables of this
  // thread's handle: it has one before the view draws.
  kxCDbHandle* handle = nullptr;
  ovnCHoldaneManager::GetDBHandle(&handle);
  if (set != m_set || !m_source) {
    m_set = set;
    m_source = std::make_unique<kxCMapSetViewSource>(set);
  }
  return m_source.get();
}

bool CEngineMapDatabase::SecondImageBounds(double* x1, double* y1, double* x2, double* y2) {
  kxCDbMapSet* images = ovnCHoldaneManager::GetMapImageList();
  kxCDbMapImage* second = images != nullptr ? images->GetImageAt(1) : nullptr;
  double box[4];
  if (second == nullptr || !second->GetBounds(box)) return false;
  *x1 = box[0], *x2 = box[1], *y1 = box[2], *y2 = box[3];
  return true;
}

int32_t CEngineMapDatabase::LayerCount() {
  kxCMapCatalog* c = m_set != nullptr && m_set->IsLoaded() ? m_set->Catalog() : nullptr;
  return c != nullptr ? c->LayerCount() : 0;
}

int32_t CEngineMapDatabase::MapCount() {
  kxCMapCatalog* c = m_set != nullptr && m_set->IsLoaded() ? m_set->Catalog() : nullptr;
  return c != nullptr ? c->MapCount() : 0;
}
