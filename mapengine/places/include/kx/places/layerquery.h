// Layer query objects of the place and group searches: one map layer of a
// database handle bound at a time, with a spatial cursor over its objects
// in a rectangle or along a corridor around a polyline (points of interest
// along the route), optionally only for listed category and subcategory
// codes; and the factory of map object records of a handle.
#pragma once

#include <cstdint>

#include "kx/geometry/geometry.h"

struct kxCLayerCursor;
struct kxCLayerTable;
class kxCMapCatalog;
class kxCObjectRecord;

// Input of SelectCorridor: points in degrees (x longitude, y latitude), the
// corridor's half width in metres, and {category, subcategory} code pairs
// (subcategory 255: any).
struct kxCorridorQuery_t {
  const kxDblPoint_t* points = nullptr;
  uint16_t count = 0;
  uint16_t width = 0;
  const uint8_t* pairs = nullptr;
  uint16_t pairCount = 0;
};

class kxCSpatialCursor {
 public:
  // Layer kinds a corridor may run over.
  static constexpr uint8_t kPointKind = 11;
  static constexpr uint8_t kPoiKind = 16;
  static constexpr uint16_t kMaxPairs = 255;

  // kind: the layer's kind (11 points, 16 points of interest, ...).
  kxCSpatialCursor(kxCLayerCursor* layer, uint8_t kind);
  virtual ~kxCSpatialCursor();
  kxCSpatialCursor(const kxCSpatialCursor&) = delete;
  kxCSpatialCursor& operator=(const kxCSpatialCursor&) = delete;

  // Area: x min, x max, y min, y max in degrees.
  virtual bool SelectArea(const double area[4], int32_t mode, const double* extra);
  virtual bool SelectCorridor(const kxCorridorQuery_t& query, int32_t mode);
  // The corridor piece nearest to the last object accepted (-1 none).
  virtual int32_t GetNearestPiece() const { return m_nearestPiece; }
  // 16 bytes: the nearest corridor point (two doubles, degrees) to the last
  // object accepted; null without a corridor.
  virtual const uint8_t* GetDistanceResult() const;
  // The layer cursor keeps no range selection: false, nothing selected.
  virtual bool SelectRange(const int32_t values[7]);
  virtual int32_t GetRangeCount() const;
  virtual int32_t GetRangeLow() const;
  virtual int32_t GetRangeHigh() const;
  // Selects one data block of the layer.
  virtual bool SelectKey(uint32_t key);
  virtual bool IsActive() const;
  virtual bool Next(kxCObjectRecord* record);
  virtual void Reset();
  // The next object whose record number lies in low..high (-1 no bound).
  virtual bool NextInRange(int32_t index, int32_t low, int32_t high, kxCObjectRecord* record);

  uint16_t PointCount() const { return m_pointCount; }
  uint16_t PairCount() const { return m_pairCount; }
  int32_t CorridorMode() const { return m_mode; }

 private:
  bool Accept(kxCObjectRecord* record);
  bool PairMatches(uint8_t category, uint8_t subcategory) const;

  kxCLayerCursor* m_layer;
  uint8_t m_kind;
  kxIntPoint_t* m_points = nullptr;  // in layer units
  uint16_t m_pointCount = 0;
  uint16_t m_width = 0;
  uint8_t* m_pairs = nullptr;
  uint16_t m_pairCount = 0;
  int32_t m_mode = 1;
  int32_t m_nearestPiece = -1;
  uint8_t m_result[16] = {};
};

class kxCLayerQueryObject {
 public:
  kxCLayerQueryObject(kxCLayerTable* layers, kxCMapCatalog* catalog);
  virtual ~kxCLayerQueryObject();
  kxCLayerQueryObject(const kxCLayerQueryObject&) = delete;
  kxCLayerQueryObject& operator=(const kxCLayerQueryObject&) = delete;

  // By index in the handle's layer list, or by map and the map's own layer
  // number (through the catalogue); false (the binding kept) when none.
  bool SelectLayer(uint32_t index);
  bool SelectLayer(uint16_t map, uint16_t layer);
  // Created over the layer on first use; null without a layer.
  kxCSpatialCursor* GetCursor();
  // x min, x max, y min, y max in degrees; false without a layer.
  bool GetLayerBounds(double out[4]) const;
  kxCLayerCursor* Layer() const { return m_layer; }

 private:
  void DropCursor();

  kxCLayerTable* m_layers;
  kxCMapCatalog* m_catalog;
  kxCLayerCursor* m_layer = nullptr;
  uint32_t m_layerIndex = 0;
  kxCSpatialCursor* m_cursor = nullptr;
};

// Map object records over a handle's layer table and catalogue.
class kxCObjectRecordFactory {
 public:
  kxCObjectRecordFactory(kxCLayerTable* layers, kxCMapCatalog* catalog)
      : m_layers(layers), m_catalog(catalog) {}
  virtual ~kxCObjectRecordFactory() = default;
  // A new record the caller deletes; null when out of memory.
  kxCObjectRecord* CreateObjectRecord() const;

 private:
  kxCLayerTable* m_layers;
  kxCMapCatalog* m_catalog;
};
