// The layer table of a loaded map (object kind 0): the map object's values
// that decoders bind to, its per-map caches, the layer files, the opened
// layers with their cursor list and recently-used order, the fast-cache
// table of layer headers and the spatial index operations. This is the
// least form that loads one map's layers; clones, draw order, range walks
// and trimming come with map loading.
#pragma once

#include <cstdint>

#include "kx/enginefile.h"
#include "kx/geometry/geometry.h"
#include "kx/layers/layercursor.h"
#include "kx/layers/objcache.h"

struct kxCUnpackTable;

struct kxCLayerTable {
  // Map object values (kxMapObjectDefaults).
  kxUnitTransform_t transform;
  double scale2;
  uint8_t kind;
  int32_t origin[4];
  int32_t extra;
  uint32_t counters[2];
  uint8_t* scratch;
  uint32_t scratchSize;
  int32_t currentLayer;

  // Per-map caches.
  kxCDecoderCache* decoders;
  kxDecodeBuffers* buffers;
  kxSelectionPool* selections;
  kxSearchPool* searches;

  // Layer files: two records per layer (layer file, its index file),
  // borrowed from the loader.
  kxCEngineFile* files;
  kxCLayerCursor** layers;
  uint16_t* recent;  // layer numbers, most recently used first
  uint16_t recentCount;
  uint16_t capacity;
  uint16_t count;
  kxCLayerCursor* cursors;  // list head (engine lock 5)

  // Fast-cache table of 92-byte entries (borrowed), used in layer order.
  const uint8_t* fastCache;
  uint32_t fastCacheSize;
  uint32_t fastCacheEntry;
  uint32_t fastCachePos;

  kxSpatialIndexOps indexOps;
  const kxCUnpackTable* unpacker;

  // A table for `capacity` layers over `files` (2 × capacity records), with
  // its caches; null without memory. While it lives, the engine heap may ask
  // it to give back what its idle cursors hold when memory runs short.
  static kxCLayerTable* Create(uint16_t capacity, kxCEngineFile* files);
  static bool Destroy(kxCLayerTable* table);
  // Opens layer number `count` as the next layer; false when full, in error
  // or when a layer with the same id exists.
  bool AddLayer(void* context);
  kxCLayerCursor* GetLayer(uint32_t index) const;
  uint16_t GetCount() const { return count; }
  kxCLayerCursor* FindLayerById(int16_t layerId) const;
  // The object's record through its layer's cursor, null when unknown.
  const uint8_t* GetObject(uint32_t word0, uint32_t block, uint32_t record);
  // Makes the layer the most recently used (engine lock 4).
  void Touch(uint16_t layerNumber);
  // The map's current transform becomes the layer's.
  void BindLayer(const kxLayerInfo& info);
};
