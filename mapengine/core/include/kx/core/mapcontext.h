// What the map objects engine reads of the loaded maps' context: the
// engine-wide map transform, the routing values that cost and length
// conversions use, the per-map entries and the latitude table. The route
// planner's context, built by the map loading, answers through this
// interface once it is installed with kxSetMapContext; tests install their
// own. Written only while maps load, read without locks afterwards.
#pragma once

#include <cstdint>

#include "kx/geometry/geometry.h"

class kxCLatitudeTable;

class kxIMapContext {
 public:
  virtual ~kxIMapContext() = default;
  // 0 before the maps are loaded.
  virtual int32_t State() const = 0;
  // degrees = unit * scale + origin (copied from the first loaded map).
  virtual const kxUnitTransform_t& Transform() const = 0;
  // True when some loaded map has another transform.
  virtual bool HasOtherTransforms() const { return false; }
  virtual const kxCLatitudeTable* LatitudeTable() const { return nullptr; }

  // Routing configuration values.
  virtual bool CostInMillisec() const { return false; }  // "COST_IN_MILLISEC" = Y
  // "MULTIPLIER", or 2 to the power "BITS_QTY" when costs are not in ms.
  virtual uint16_t CosMultiplier() const { return 1; }
  virtual float RoutingVersion() const { return 0.0f; }           // "VERSION"
  virtual int32_t LengthCalcType() const { return 0; }            // "STR_LEN_CALC_TYPE"
  virtual int32_t CosTableSize() const { return 0; }              // "TABLE_SIZE"
  virtual int32_t CosOriginIndex() const { return 0; }            // "ORIGIN_INDEX"
  virtual int32_t CosStep() const { return 1; }                   // "STEP"
  virtual const uint16_t* CosTable() const { return nullptr; }    // "COS_LAT_TABLE"
  virtual uint16_t SpeedCategoryCount() const { return 0; }       // "CATEGORIES_QTY"
  virtual const uint16_t* SpeedTable() const { return nullptr; }  // "V_CAT_%d"
  // The place layer record: -1 when absent, else its 16-bit layer index.
  virtual int32_t PlaceLayerIndex() const { return -1; }

  // Per-map entries, n below MapCount().
  virtual uint16_t MapCount() const { return 0; }
  virtual int32_t MapKind(uint16_t n) const = 0;  // 0 none, 1 road network, 2 packed road
  virtual uint16_t LevelCount(uint16_t n) const { return (void)n, 0; }
  // Per-level value i of map n (the level limits of its routing sets); 0
  // when the map gives none.
  virtual int32_t LevelValue(uint16_t n, uint16_t i) const { return (void)n, (void)i, 0; }
  virtual uint32_t MarkWord(uint16_t n) const { return (void)n, 0; }
  virtual uint32_t FlagWord(uint16_t n) const { return (void)n, 0; }
  virtual uint16_t LayerCount(uint16_t n) const { return (void)n, 0; }
  virtual const int16_t* LayerIds(uint16_t n) const { return (void)n, nullptr; }
  virtual uint16_t SecondaryCount(uint16_t n) const { return (void)n, 0; }
  virtual const uint16_t* SecondaryIds(uint16_t n) const { return (void)n, nullptr; }
  // Bit position of attribute descriptor k (0..22) of table 0 or 1 of map
  // n; 255 when the descriptor is absent.
  virtual uint8_t AttributeBit(uint16_t n, int32_t table, int32_t k) const {
    return (void)n, (void)table, (void)k, 255;
  }
};

// The installed context (null: no maps loaded); the caller keeps it alive.
void kxSetMapContext(const kxIMapContext* context);
const kxIMapContext* kxGetMapContext();
