// Map object items: the map view's narrow handle on one feature, with its
// record view (the object record), its chart view (the chart attribute
// facet) and single-value accessors. The item does not own the feature; it
// keeps the chart facet it attaches to it.
#pragma once

#include <cstdint>

#include "kx/core/chartfacet.h"
#include "kx/core/feature.h"
#include "kx/mapview/chart_records.h"

// The display type of a record type's feature type code (16 bits).
int32_t kxDisplayTypeOf(uint8_t recordType, uint16_t featureType);

struct kxExternalRef_t {
  int32_t reference;
  uint16_t layer;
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
  // The feature's object record, or null.
  kxCObjectRecord* GetRecordView();
  // Null unless the chart attribute facet loads.
  kxCChartView* GetChartView();
  // The name of the object's place row; the place link facet answers it
  // once it is joined, until then none.
  const char* GetName() const { return nullptr; }

 private:
  kxCFeature* m_pFeature = nullptr;
  kxCChartFacet m_Chart;
  kxCChartView m_ChartView;
};
