// Map object items: the map view's narrow handle on one feature, with its
// record view (the object record), its chart view (the chart attribute
// facet) and single-value accessors. The item does not own the feature; it
// keeps the chart facet it attaches to it.
#pragma once

#include <cstdint>

#include "kx/core/chartfacet.h"
#include "kx/core/feature.h"
#include "kx/mapview/chart_records.h"
#include "kx/names/namecomparer.h"

// The display type of a record type's feature type code (16 bits).
int32_t kxDisplayTypeOf(uint8_t recordType, uint16_t featureType);

struct kxExternalRef_t {
  int32_t reference;
  uint16_t layer;
};

class kxCLinePointSubFacet;
class kxCPlaceLinkFacet;

// The converted line points of an object (12 bytes each).
class kxCPointView {
 public:
  void Bind(kxCLinePointSubFacet* points) { m_pPoints = points; }
  uint16_t GetCount() const;
  // False when i is not below the count.
  bool GetPoint(int32_t i, uint8_t out[12]) const;

 private:
  kxCLinePointSubFacet* m_pPoints = nullptr;
};

// The record view: the item's object record as the drawing and picking
// code reads it; every accessor answers its "none" value without a record.
class kxCRecordView {
 public:
  void Bind(kxCObjectRecord* record) { m_pRecord = record; }
  kxCObjectRecord* Record() const { return m_pRecord; }
  // Null without a record.
  const kxObjectRef* GetReference() const;
  // -1 without a record.
  int16_t GetLayerIndex() const;
  // The decoder's label point; four zeros when the record does not decode.
  void GetLabelPoint(int32_t out[4]);
  // Degrees; the empty box (360, -360) when the record does not decode.
  void GetBounds(double out[4]);
  void GetLayerBounds(double out[4]) const;
  // Null before the record is identified.
  const kxUnitTransform_t* GetCoordinateParameters() const;
  // The point, line points or area points of a record that decodes to
  // shape kind 1, 2 or 3 respectively; null otherwise.
  const kxIntPoint_t* GetPoint();
  const kxPointListView_t* GetLinePoints();
  const kxPointListView_t* GetAreaPoints();

 private:
  bool Decoded();
  kxCObjectRecord* m_pRecord = nullptr;
};

class kxCMapObjectItem {
 public:
  explicit kxCMapObjectItem(kxCChartProviderRegistry* charts = nullptr) : m_Chart(charts) {}
  kxCMapObjectItem(const kxCMapObjectItem&) = delete;
  kxCMapObjectItem& operator=(const kxCMapObjectItem&) = delete;

  void Bind(kxCFeature* feature);
  bool IsBound() const { return m_pFeature != nullptr; }
  kxCFeature* Feature() const { return m_pFeature; }

  int32_t GetRecordType() const;
  int32_t GetPlaceKey() const;
  int32_t GetDisplayType() const;
  // {-1, 0xFFFF} without a feature.
  kxExternalRef_t GetExternalReference() const;
  // The view over the feature's object record; null without one.
  kxCRecordView* GetRecordView();
  // Null unless the chart attribute facet loads: the feature's own (made
  // by the installed facet maker) or, without a maker, the item's.
  kxCChartView* GetChartView();
  // Null unless the extended facet's line points load and hold points.
  kxCPointView* GetPointView();
  // The place link facet's name and row, and the low bytes of its category
  // and subcategory indexes; null and -1 without the facet.
  const char* GetName() const;
  int32_t GetRow() const;
  int32_t GetCategoryIndex() const;
  int32_t GetSubcategoryIndex() const;
  // Bound to the collation of the feature's place table.
  const kxCNameComparer& NameComparer() const { return m_Comparer; }

 private:
  kxCPlaceLinkFacet* Link() const;
  kxCFeature* m_pFeature = nullptr;
  kxCChartFacet m_Chart;
  kxCChartView m_ChartView;
  kxCPointView m_PointView;
  kxCRecordView m_RecordView;
  kxCNameComparer m_Comparer;
};
