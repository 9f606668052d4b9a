// Map object items.
#include "kx/mapview/map_object.h"

int32_t kxDisplayTypeOf(uint8_t recordType, uint16_t a) {
  switch (recordType) {
    case 11: return a >= 256 ? 35 : a;
    case 12: return a == 0xFFFF ? 8 : a;
    case 13: return a == 0xFFFF ? 19 : a;
    case 16: return a == 0xFFFF ? 1 : a;
    case 15: return a == 0xFFFF ? 3 : a;
    default: return -1;
  }
}

void kxCMapObjectItem::Bind(kxCFeature* feature) {
  m_pFeature = feature;
  m_Chart.Clear();
  if (feature != nullptr) m_Chart.Attach(feature, nullptr);
}

int32_t kxCMapObjectItem::GetRecordType() const {
  kxCNameFacet* name = m_pFeature != nullptr ? m_pFeature->GetNameFacet() : nullptr;
  return name != nullptr ? name->m_nRecordType : -1;
}

int32_t kxCMapObjectItem::GetPlaceKey() const {
  kxCNameFacet* name = m_pFeature != nullptr ? m_pFeature->GetNameFacet() : nullptr;
  return name != nullptr ? name->PlaceKey() : -1;
}

int32_t kxCMapObjectItem::GetDisplayType() const {
  kxCNameFacet* name = m_pFeature != nullptr ? m_pFeature->GetNameFacet() : nullptr;
  if (name == nullptr) return -1;
  return kxDisplayTypeOf(name->m_nRecordType, static_cast<uint16_t>(name->m_nFeatureType));
}

kxExternalRef_t kxCMapObjectItem::GetExternalReference() const {
  if (m_pFeature == nullptr) return {-1, 0xFFFF};
  kxCRecordFacet* f = m_pFeature->GetRecordFacet();
  if (f == nullptr) return {-1, 0xFFFF};
  kxCObjectRecord* r = f->Record();
  const bool decoded = r->State() >= kxObjDecoded || r->Decode();
  return {decoded ? r->ExternalRef() : -1, static_cast<uint16_t>(r->LayerIndex())};
}

kxCObjectRecord* kxCMapObjectItem::GetRecordView() {
  kxCRecordFacet* f = m_pFeature != nullptr ? m_pFeature->GetRecordFacet() : nullptr;
  return f != nullptr ? f->Record() : nullptr;
}

kxCChartView* kxCMapObjectItem::GetChartView() {
  if (m_pFeature == nullptr) return nullptr;
  // The facet reads the feature's state at load time.
  m_Chart.Attach(m_pFeature, nullptr);
  if (!m_Chart.IsLoaded() && !kxLoadFacet(&m_Chart)) return nullptr;
  m_ChartView.Bind(&m_Chart);
  return &m_ChartView;
}
