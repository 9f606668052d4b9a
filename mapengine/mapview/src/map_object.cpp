// Map object items.
#include "kx/mapview/map_object.h"

#include <cstring>

#include "kx/core/extendedfacet.h"
#include "kx/layers/decoder.h"
#include "kx/core/placereffacet.h"
#include "kx/places/placelink.h"

// Replaces the "no type" value of each record type by a default and passes other values through.
// Record type 11 is the exception, as everything from 256 up becomes 35: (11, 300) gives 35 and
// (11, 12) gives 12, while (12, 300) stays 300 and (13, 0xFFFF) gives 19. Record types not listed
// give -1.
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

// The chart facet and the point view are emptied before the new feature is attached, so neither
// keeps pointing into the previous one. Binding null leaves the item empty, and the getters then
// answer null or -1.
void kxCMapObjectItem::Bind(kxCFeature* feature) {
  m_pFeature = feature;
  m_Chart.Clear();
  m_PointView.Bind(nullptr);
  if (feature != nullptr) {
    m_Chart.Attach(feature, nullptr);
    // Set only for a real feature; after binding null the comparer keeps its last collation.
    m_Comparer.SetCollation(feature->GetPlaceCollation());
  }
}

// A dynamic_cast of null gives null, so a missing feature, a missing facet and a facet of another
// type all look the same to the callers.
kxCPlaceLinkFacet* kxCMapObjectItem::Link() const {
  kxCFacet* f = m_pFeature != nullptr ? m_pFeature->GetPlaceLinkFacet() : nullptr;
  return dynamic_cast<kxCPlaceLinkFacet*>(f);
}

const char* kxCMapObjectItem::GetName() const {
  // A text object's name is the place entry its place reference names.
  if (GetRecordType() == 15) {
    // The feature needs no null test here: without one GetRecordType gives -1, not 15.
    auto* ref = dynamic_cast<kxCPlaceRefFacet*>(m_pFeature->GetPlaceRefFacet());
    return ref != nullptr ? ref->GetName() : nullptr;
  }
  kxCPlaceLinkFacet* link = Link();
  return link != nullptr ? link->GetName() : nullptr;
}

int32_t kxCMapObjectItem::GetRow() const {
  kxCPlaceLinkFacet* link = Link();
  return link != nullptr ? link->GetRow() : -1;
}

int32_t kxCMapObjectItem::GetCategoryIndex() const {
  kxCPlaceLinkFacet* link = Link();
  // Going through uint8_t keeps a present index within 0 to 255, so -1 can only mean that there is
  // no link.
  return link != nullptr ? static_cast<uint8_t>(link->CategoryIndex()) : -1;
}

int32_t kxCMapObjectItem::GetSubcategoryIndex() const {
  kxCPlaceLinkFacet* link = Link();
  return link != nullptr ? static_cast<uint8_t>(link->SubcategoryIndex()) : -1;
}

// Loads the line points on first use and gives null when the facet is absent, fails to load or
// holds no points. The result is a member of this item, so a later call or Bind changes what an
// earlier pointer shows.
kxCPointView* kxCMapObjectItem::GetPointView() {
  kxCFacet* f = m_pFeature != nullptr ? m_pFeature->GetExtendedFacet() : nullptr;
  auto* extended = dynamic_cast<kxCExtendedFacet*>(f);
  if (extended == nullptr) return nullptr;
  kxCLinePointSubFacet* points = &extended->m_LinePoints;
  if (!points->IsLoaded() && !kxLoadFacet(points)) return nullptr;
  if (points->m_nCount == 0) return nullptr;
  m_PointView.Bind(points);
  return &m_PointView;
}

uint16_t kxCPointView::GetCount() const { return m_pPoints != nullptr ? m_pPoints->m_nCount : 0; }

// Each point is 12 raw bytes. The index is checked against the count and then against the bytes
// really held, since the two are stored separately: point 2 starts at byte 24 and needs 36 bytes.
// On false, out is left untouched.
bool kxCPointView::GetPoint(int32_t i, uint8_t out[12]) const {
  if (m_pPoints == nullptr || i < 0 || i >= m_pPoints->m_nCount) return false;
  const size_t at = static_cast<size_t>(i) * 12;
  if (at + 12 > m_pPoints->m_Points.size()) return false;
  std::memcpy(out, m_pPoints->m_Points.data() + at, 12);
  return true;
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
  // The cast turns a -1 into 0xFFFF, the value kxDisplayTypeOf replaces by a default.
  return kxDisplayTypeOf(name->m_nRecordType, static_cast<uint16_t>(name->m_nFeatureType));
}

kxExternalRef_t kxCMapObjectItem::GetExternalReference() const {
  if (m_pFeature == nullptr) return {-1, 0xFFFF};
  kxCRecordFacet* f = m_pFeature->GetRecordFacet();
  if (f == nullptr) return {-1, 0xFFFF};
  kxCObjectRecord* r = f->Record();
  // States are ordered, so a record at kxObjDecoded or beyond is not decoded again. When decoding
  // fails the reference is -1 but the layer index is still reported.
  const bool decoded = r->State() >= kxObjDecoded || r->Decode();
  return {decoded ? r->ExternalRef() : -1, static_cast<uint16_t>(r->LayerIndex())};
}

kxCRecordView* kxCMapObjectItem::GetRecordView() {
  kxCRecordFacet* f = m_pFeature != nullptr ? m_pFeature->GetRecordFacet() : nullptr;
  kxCObjectRecord* record = f != nullptr ? f->Record() : nullptr;
  if (record == nullptr) return nullptr;
  m_RecordView.Bind(record);
  return &m_RecordView;
}

// Decodes on demand, which is why the getters built on it are not const. GetReference and
// GetLayerIndex do not call it and so never start a decode.
bool kxCRecordView::Decoded() {
  return m_pRecord != nullptr && (m_pRecord->State() >= kxObjDecoded || m_pRecord->Decode());
}

const kxObjectRef* kxCRecordView::GetReference() const {
  return m_pRecord != nullptr ? &m_pRecord->Reference() : nullptr;
}

int16_t kxCRecordView::GetLayerIndex() const {
  return m_pRecord != nullptr ? m_pRecord->LayerIndex() : int16_t{-1};
}

void kxCRecordView::GetLabelPoint(int32_t out[4]) {
  const kxCRecordDecoder* d = Decoded() ? m_pRecord->Decoder() : nullptr;
  if (d == nullptr) {
    std::memset(out, 0, 4 * sizeof(int32_t));
    return;
  }
  std::memcpy(out, d->box, 4 * sizeof(int32_t));
}

void kxCRecordView::GetBounds(double out[4]) {
  if (m_pRecord != nullptr) {
    m_pRecord->GetBounds(out);
    return;
  }
  // An inverted box, minimum above maximum, stands for "no bounds"; callers can detect it by
  // testing that the minimum does not exceed the maximum.
  out[0] = out[1] = 360.0;
  out[2] = out[3] = -360.0;
}

void kxCRecordView::GetLayerBounds(double out[4]) const {
  if (m_pRecord != nullptr) {
    m_pRecord->GetLayerBounds(out);
    return;
  }
  out[0] = out[1] = 360.0;
  out[2] = out[3] = -360.0;
}

// Needs only the identified state and does not decode, so a record not yet that far gives null.
const kxUnitTransform_t* kxCRecordView::GetCoordinateParameters() const {
  return m_pRecord != nullptr && m_pRecord->State() >= kxObjIdentified ? &m_pRecord->Transform()
                                                                       : nullptr;
}

// The shape kind picks one of point (1), line (2) and area (3), so for one record at most one of
// the three getters returns something.
const kxIntPoint_t* kxCRecordView::GetPoint() {
  return Decoded() && m_pRecord->ShapeKind() == 1 ? &m_pRecord->Point() : nullptr;
}

const kxPointListView_t* kxCRecordView::GetLinePoints() {
  return Decoded() && m_pRecord->ShapeKind() == 2 ? &m_pRecord->Line() : nullptr;
}

const kxPointListView_t* kxCRecordView::GetAreaPoints() {
  return Decoded() && m_pRecord->ShapeKind() == 3 ? &m_pRecord->Area() : nullptr;
}

kxCChartView* kxCMapObjectItem::GetChartView() {
  if (m_pFeature == nullptr) return nullptr;
  // The feature's own chart facet wins. If it is of another type the answer is null, without
  // falling back to the facet held by this item.
  if (kxCFacet* own = m_pFeature->GetChartFacet()) {
    auto* chart = dynamic_cast<kxCChartFacet*>(own);
    if (chart == nullptr) return nullptr;
    m_ChartView.Bind(chart);
    return &m_ChartView;
  }
  // A maker made the facet but it did not load: no chart attributes.
  if (m_pFeature->Slot(kxCFeature::kChart) != nullptr) return nullptr;
  // The facet reads the feature's state at load time.
  m_Chart.Attach(m_pFeature, nullptr);
  if (!m_Chart.IsLoaded() && !kxLoadFacet(&m_Chart)) return nullptr;
  m_ChartView.Bind(&m_Chart);
  return &m_ChartView;
}
