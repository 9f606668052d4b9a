// The layer table (object kind 0): the opened layers of the loaded maps in
// one numbering, found by index or by a map's layer id and walked in draw
// order, with the map object values that decoders bind to and the per-table
// caches. Each thread that draws or searches works on a clone of the master
// table: mode 0 shares the master's layer cursors and files, mode 1 gives the
// clone cursors of its own, mode 2 also its own opened files and scratch
// data. The cursors of a master and its clones form one ring ordered by use
// (the head is the most recent); when the engine heap runs short it trims
// cached layer data along the ring, least recently used first, and partly
// before whole.
// Engine lock 0 guards cloning, 1 trimming, 4 the ring and the last-used
// layer, 5 the cursor list.
#pragma once

#include <cstdint>

#include "kx/enginefile.h"
#include "kx/geometry/geometry.h"
#include "kx/layers/layercursor.h"
#include "kx/layers/objcache.h"

struct kxCUnpackTable;
struct kxCLayerTable;
struct kxCRecordDecoder;

// The traffic data callbacks of a layer table: the traffic record of a
// map's layer for a segment value (null when none), and the cost functions
// a segment decoder runs with it (kind 1 rewrites the decoder's cost, kind
// 0 answers the decoder's traffic value, from two more segment values).
typedef const void* (*kxTrafficRecordFn)(kxCLayerTable* table, uint16_t map, int16_t layerId,
                                         int32_t value);
typedef void (*kxTrafficCostTimedFn)(kxCRecordDecoder* decoder, const void* record);
typedef int32_t (*kxTrafficCostLiveFn)(kxCRecordDecoder* decoder, const void* record, int32_t a,
                                       int32_t b);

// One map's layers: indexes first..last, and (after SortMapRanges) its
// (id, index) pairs sorted by id.
struct kxMapRange {
  uint32_t* sorted;  // id << 16 | index, engine heap; null until sorted
  uint16_t sortedCount;
  uint16_t first;
  uint16_t last;
};

// A range walk: the area (kept as given), a mode byte, the first position
// and the number of positions.
struct kxRangeWalk {
  kxDblBox_t area;
  uint8_t mode;
  uint16_t start;
  uint16_t length;
};

// A node of the ring of layer cursors ordered by use.
struct kxLayerRingNode {
  kxLayerRingNode* prev;
  kxLayerRingNode* next;
  kxCLayerTable* table;
  uint16_t layer;
  bool linked;
};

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
  int32_t currentLayer;  // last touched layer, -1 after a layer was added

  // The path manager's routing callbacks: two pairs of a function and its
  // companion, set while routing runs.
  void* routingFunction[2];
  void* routingCompanion[2];

  // The traffic data callbacks, set while traffic data is switched on:
  // record look-up by kind (0, 1) and the two cost functions. A clone
  // starts without them.
  kxTrafficRecordFn trafficRecord[2];
  kxTrafficCostLiveFn trafficCostLive;
  kxTrafficCostTimedFn trafficCostTimed;
  // The road network file table its service set bound (a kxCNetworkFiles;
  // null while unbound), which the layers' network file indexes point into.
  const void* networkFiles;
  // The traffic file table of the same set (a kxCTrafficFiles; null while
  // no layer has a traffic pair), which the traffic file indexes point into.
  const void* trafficFiles;

  // Per-table caches (the decoding working objects).
  kxCDecoderCache* decoders;
  kxDecodeBuffers* buffers;
  kxSelectionPool* selections;
  kxSearchPool* searches;

  // Clone state.
  int32_t deep;   // owns its layer files (mode 2)
  int32_t clone;  // is a clone
  int32_t ring;   // a clone with cursors of its own (modes 1, 2)
  kxCLayerTable* root;
  int32_t cloneCount;         // of the root: live clones
  kxLayerRingNode* ringHead;  // of the root: the most recently used node

  // Layer files: two records per layer (layer file, its index file),
  // borrowed from the loader by the master and shallow clones, owned by
  // deep clones.
  kxCEngineFile* files;
  kxCLayerCursor** layers;
  uint16_t capacity;
  uint16_t count;
  uint16_t* drawOrder;      // master's; 65535 until set
  kxLayerRingNode* nodes;   // one per layer: master and ring clones
  kxCLayerCursor* cursors;  // list head (engine lock 5)

  // Range walk.
  bool walkActive;
  bool walkFirst;
  kxDblBox_t walkArea;
  uint8_t walkMode;
  uint16_t walkPos, walkStart, walkLength, walkEnd;

  // Per-map ranges (master's).
  kxMapRange* ranges;
  uint16_t rangeCount;

  // Fast-cache table of 92-byte entries (borrowed), used in layer order.
  const uint8_t* fastCache;
  uint32_t fastCacheSize;
  uint32_t fastCacheEntry;
  uint32_t fastCachePos;

  kxSpatialIndexOps indexOps;
  const kxCUnpackTable* unpacker;

  // A master table for `capacity` layers over `files` (2 × capacity
  // records), with its caches, registered for trimming with the engine
  // heap; null without memory.
  static kxCLayerTable* Create(uint16_t capacity, kxCEngineFile* files);
  // A clone of `source` (see above); null without memory or when a deep
  // clone cannot reopen a file.
  static kxCLayerTable* Clone(kxCLayerTable* source, int32_t mode);
  // False while the table has clones; true for null.
  static bool Destroy(kxCLayerTable* table);
  // Opens layer number `count` as the next layer: false when full, when no
  // map range holds it (a table without ranges is one map), in error or
  // when its map already has a layer with the same id.
  bool AddLayer(void* context);
  kxCLayerCursor* GetLayer(uint32_t index) const;
  uint16_t GetCount() const { return count; }
  kxCLayerCursor* FindLayerById(uint16_t mapIndex, int16_t layerId) const;
  // The object's record through its layer: word0 holds the map index in
  // its low and the layer id in its high 16 bits. Null when unknown.
  const uint8_t* GetObject(uint32_t word0, uint32_t block, uint32_t record);
  void SetDrawOrder(const uint16_t* indexes);
  // Takes the ranges (copied) and forgets their sorted indexes.
  bool SetMapRanges(const kxMapRange* ranges, uint16_t count);
  bool SortMapRanges();
  // Every added layer present and not in error, every draw-order entry
  // below the count.
  bool IsComplete() const;

  bool StartRange(const kxRangeWalk& walk);
  bool NextInRange(uint16_t* index, kxCLayerCursor** layer);
  void EndRange();
  bool IsRangeActive() const { return walkActive; }

  // Makes the layer the most recently used (engine lock 4).
  void Touch(uint16_t layerNumber);
  // Frees cached layer data along the ring of the table's root; bytes
  // 0xFFFFFFFF asks for all. The amount freed.
  uint32_t Trim(uint32_t bytes);
  void ReleaseCaches();
  // The four routing callback slots: function and companion of pair 0,
  // then of pair 1.
  void SetRoutingFunction0(void* fn) { routingFunction[0] = fn; }
  void SetRoutingCompanion0(void* c) { routingCompanion[0] = c; }
  void SetRoutingFunction1(void* fn) { routingFunction[1] = fn; }
  void SetRoutingCompanion1(void* c) { routingCompanion[1] = c; }
  // The map's current transform becomes the layer's.
  void BindLayer(const kxLayerInfo& info);

  // Internals.
  int32_t MapOfIndex(uint16_t index) const;
  kxLayerRingNode* Node(uint16_t layer) const { return nodes ? &nodes[layer] : nullptr; }
};
