// The map view's context and its access objects.
#include "kx/mapview/view_context.h"

#include <cstdlib>
#include <new>

namespace kxmapview {

void kxCViewSettings::SetView(const double centre[2], double metres, double rotationDegrees) {
  kxViewRecord_t v;
  v.centreX = centre[0];
  v.centreY = centre[1];
  v.metres = metres == 0.0 ? m_pEngine->StoredMetres() : metres;
  v.rotation = rotationDegrees * 0.0174532925199433;
  m_pEngine->SetView(v);
}

void kxCViewSettings::TransformPoint(const int32_t point[2], int32_t out[2], bool* flagged) {
  const bool ok = m_pEngine->TransformPoint(point, out);
  if (flagged != nullptr) *flagged = !ok;
}

bool kxCTerrainAccess::GetElevation(const int32_t point[2], double* out) {
  return m_pTerrain != nullptr && m_pTerrain->Elevation(point, out) == 1;
}

int32_t kxCTerrainAccess::SetShading(int32_t on) {
  return m_pTerrain != nullptr ? m_pTerrain->SetShading(static_cast<uint8_t>(on)) : 0;
}

void kxCTerrainAccess::SetOption(int32_t value) {
  if (m_pTerrain != nullptr) m_pTerrain->SetOption(value);
}

void kxCTerrainAccess::SetArea(const int32_t rect[4]) {
  if (m_pTerrain != nullptr) m_pTerrain->SetArea(rect);
}

bool kxCPointerArray::Resize(uint32_t count, uint32_t fill) {
  if (count <= m_nCount) {
    m_nCount = count;
    return true;
  }
  if (count > m_nCapacity) {
    auto* grown = static_cast<uint32_t*>(std::realloc(m_pData, sizeof(uint32_t) * count));
    if (grown == nullptr) return false;
    m_pData = grown;
    m_nCapacity = count;
  }
  for (uint32_t i = m_nCount; i < count; ++i) m_pData[i] = fill;
  m_nCount = count;
  return true;
}

void kxCPointerArray::Free() {
  std::free(m_pData);
  m_pData = nullptr;
  m_nCapacity = m_nCount = 0;
}

kxCMapViewContext::kxCMapViewContext(std::unique_ptr<kxIViewEngine> engine, const char* name,
                                     int32_t flag)
    : m_pEngine(std::move(engine)),
      m_Name(name != nullptr ? name : ""),
      m_nFlag(static_cast<uint8_t>(flag)),
      m_Picker(m_pEngine.get()),
      m_Settings(m_pEngine.get()),
      m_Terrain(m_pEngine.get()) {
  if (m_pEngine != nullptr && m_pEngine->HasRoutingData()) {
    m_pRouting.reset(new (std::nothrow) kxCRoutingSettings());
  }
}

kxCMapViewContext::~kxCMapViewContext() {
  // The picker's items and features go before the engine that made them.
  m_Picker.Clear();
}

void kxCMapViewContext::SetScreenRect(const int32_t rect[4]) {
  m_pEngine->SetScreenRect(rect);
  m_pEngine->ResetPreparation();
}

}  // namespace kxmapview
