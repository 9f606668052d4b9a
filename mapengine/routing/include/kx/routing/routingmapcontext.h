// The route planner's context as the map objects engine reads it: the
// routing values, the map transform and the per-map routing records of the
// current kxCRoutingContext, answered through kxIMapContext. The answer
// follows whichever routing context is current (none: state 0).
#pragma once

#include "kx/core/mapcontext.h"

class kxCRoutingContext;

class kxCRoutingMapContext : public kxIMapContext {
 public:
  // 1 while a routing context with maps exists, else 0.
  int32_t State() const override;
  // The reference frame of the routed maps (identity before there is one).
  const kxUnitTransform_t& Transform() const override;
  bool CostInMillisec() const override;
  uint16_t CosMultiplier() const override;
  float RoutingVersion() const override;
  int32_t LengthCalcType() const override;
  int32_t CosTableSize() const override;
  int32_t CosOriginIndex() const override;
  int32_t CosStep() const override;
  const uint16_t* CosTable() const override;
  uint16_t SpeedCategoryCount() const override;
  const uint16_t* SpeedTable() const override;

  uint16_t MapCount() const override;
  // 0 none, 1 road network, 2 packed road network.
  int32_t MapKind(uint16_t n) const override;
  uint16_t LevelCount(uint16_t n) const override;
  // The routing set limits of the map.
  int32_t LevelValue(uint16_t n, uint16_t i) const override;
  uint16_t LayerCount(uint16_t n) const override;
  const int16_t* LayerIds(uint16_t n) const override;
  uint16_t SecondaryCount(uint16_t n) const override;
  const uint16_t* SecondaryIds(uint16_t n) const override;

 private:
  mutable kxUnitTransform_t m_transform{1.0, 1.0, 0.0, 0.0};
};

// The process's adapter, installed as the map context (kxSetMapContext).
void kxInstallRoutingMapContext();
