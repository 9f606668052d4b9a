// The layer cursor: reads and checks a layer's 88-byte "MHGO" header, owns
// the layer's spatial index and selects the layer's objects by area,
// rectangle, point or data block with a selection mode, decoding them with
// a record decoder bound on demand. Every operation runs under the cursor's
// lock from the layer lock pool (re-entrant for its holder); the map's
// cursor list changes under engine lock 5.
//
// Layer header (little-endian; f32/f64 IEEE):
//   0  4  "MHGO"
//   4  4  version word: bits 0-29 version (0..2), bit 30 extra flag,
//         bit 31 long form (honoured only while kxGetLongHeaders() != 0)
//   field                 long  short  width
//   layer id (i16)        82    8      2
//   bounds f32 x0 x1 y0 y1 48    10     4 each
//   16-bit value          80    26     2
//   32-bit value          64    28     4   (0 forces the first of the three to 0)
//   scale x (f64, > 0)    8     32     8
//   scale y (f64, > 0)    16    40     8
//   origin x, y (f32)     24    48     4 each
//   unit bounds i32 x0 y0 x1 y1  32  56  16
//   record type (u8)      84    72     1   (255 none)
//   three i32 values      68    74     4 each
#pragma once

#include <atomic>
#include <cstdint>

#include "kx/geometry/geometry.h"
#include "kx/layers/layerdata.h"
#include "kx/layers/objcache.h"

struct kxCLayerTable;
struct kxCRecordDecoder;
class kxSpatialIndex;

// Candidates a cursor takes from an index without runs at a time; record
// numbers it takes from a run at a time.
constexpr uint16_t kxCursorBatchSize = 128;
constexpr uint16_t kxCursorPicks = 64;

constexpr uint32_t kxLayerHeaderSize = 88;
constexpr uint32_t kxFastCacheEntrySize = 92;  // header + index value

// The identity of one map object as callers hold it.
struct kxObjectRef {
  uint16_t mapSlot;
  int16_t layerId;
  uint32_t block;
  uint32_t record;
  uint32_t Word0() const {
    return static_cast<uint32_t>(static_cast<uint16_t>(layerId)) << 16 | mapSlot;
  }
};

struct kxLayerInfo {
  char magic[4];
  uint32_t version;  // without bits 30 and 31
  int16_t layerId;
  double xmin, xmax, ymin, ymax;
  uint16_t value16;
  uint32_t value32;
  double scaleX, scaleY;
  double originX, originY;
  kxIntRect_t unitBounds;
  uint8_t recordType;
  int32_t values[3];
  int32_t indexValue;
  int32_t extraFlag;  // bit 30 of the version word
};

// Parses an 88-byte header; false for a bad magic, a version above 2 or a
// scale not above 0. `allowLong`: the long form is used when bit 31 is set.
bool kxParseLayerHeader(const uint8_t* header, bool allowLong, kxLayerInfo* info);

// A candidate of the spatial index.
struct kxIndexCandidate {
  uint32_t block;
  uint32_t record;
  const uint8_t* data;  // the expanded record
  kxIntRect_t box;      // its box as the index holds it
};

// The rest of one data block's records, which the taker filters itself
// straight from the block's record table: the present records among slots
// `next` .. `last` whose box meets `rect` and, with `excluding`, does not
// lie wholly inside `exclusion`.
struct kxIndexRun {
  uint8_t* const* table;  // null: no run
  uint32_t block;
  uint32_t next;
  uint32_t last;
  kxIntRect_t rect;
  kxIntRect_t exclusion;
  bool excluding;
  // Kept by the taker for the index: the record it took last (0 none) and
  // how many it took.
  uint32_t current;
  uint32_t taken;

  // The numbers of up to `max` further records that pass, in order; how
  // many (0 once the run is done).
  uint16_t Take(uint16_t* out, uint16_t max);
};

// The spatial index of one layer cursor, as the layer query presents it:
// queries in layer units over the selection record the cursor fills.
class kxSpatialIndex {
 public:
  virtual ~kxSpatialIndex() = default;
  virtual bool Busy() const = 0;
  virtual void SetParam(int32_t value) = 0;
  // The record through its block (the block is loaded or shared).
  virtual const uint8_t* GetRecord(uint32_t block, uint32_t record) = 0;
  // Candidates meeting selection.area and not inside selection.area2 (when
  // it is not empty).
  virtual bool SelectArea(const kxSelectionRecord& selection) = 0;
  virtual bool SelectNear(int32_t x, int32_t y, int32_t extent, int32_t value) = 0;
  virtual bool SelectBlock(uint32_t block) = 0;
  virtual bool SelectRect(const kxIntRect_t& rect) = 0;
  virtual void ResetQuery() = 0;
  virtual bool NextCandidate(kxIndexCandidate* out) = 0;
  // Up to `max` (> 0) further candidates, all of one block (the block's
  // records stay valid until the next call); 0 once the query is done.
  virtual int32_t NextBatch(kxIndexCandidate* out, int32_t max);
  // Instead of batches: the next block's run (1; its records stay valid
  // until the next call), 0 once the query is done, -1 for an index that
  // hands out candidates only. `run` comes back as the taker left it.
  virtual int32_t NextRun(kxIndexRun* run);
  virtual bool Current(kxIndexCandidate* out) const = 0;
  virtual int32_t Count() const = 0;
  virtual void SetA(int32_t value) = 0;
  virtual void SetB(int32_t value) = 0;
};

// How a map makes the spatial index of a cursor and reads the index value
// from the index's file.
struct kxSpatialIndexOps {
  kxSpatialIndex* (*create)(struct kxCLayerCursor* cursor, void* context);
  int32_t (*indexValue)(struct kxCLayerCursor* cursor, void* context);
  void* context;
};

enum : uint8_t {
  kxCursorError = 0x01,
  kxCursorClone = 0x02,
  kxCursorOwnFiles = 0x04,
  kxCursorOwnDecoder = 0x08,
  kxCursorActive = 0x10,
  kxCursorModeShift = 5,
};

// Object kind 2.
struct kxCLayerCursor {
  kxCLayerTable* map;
  kxLayerInfo* info;
  void* context;
  kxCRecordDecoder* decoder;
  // The layer's hooks and scratch areas: the master cursor's, shared by its
  // clones (which the table destroys first).
  kxCLayerData* data;
  kxCLayerCursor* next;
  kxCLayerCursor* prev;
  kxSpatialIndex* index;
  kxSelectionRecord* selection;  // from the map's pool while a selection runs
  uint16_t layerNumber;
  uint16_t mapSlot;
  uint16_t secondary;  // 0xFFFF none
  uint16_t third;      // 0xFFFF at creation
  uint16_t cacheSize;  // decoded objects the layer may keep (set by loading)
  int32_t indexParam;  // 10 at creation
  // The layer's road network and traffic file pairs in its table's file
  // tables (-1 none); the service set binds them.
  int32_t networkFileIndex;
  int32_t trafficFileIndex;
  uint8_t flags;
  // The current block's candidates, taken from the index under the lock
  // that `holder` (the holding thread's tag) keeps while they last: the
  // numbers of the records of the block's run that passed its test, or for
  // an index without runs a batch.
  kxIndexCandidate* batch;
  uint16_t batchCount;
  uint16_t batchPos;
  const void* holder;
  kxIndexRun run;
  uint16_t pickCount;
  uint16_t pickPos;
  uint16_t picks[kxCursorPicks];

  static kxCLayerCursor* Create(kxCLayerTable* map, uint16_t layerNumber, uint16_t mapSlot,
                                void* context);
  // A cursor of another map object over the same layer information.
  static kxCLayerCursor* Clone(const kxCLayerCursor* source, kxCLayerTable* map, bool ownFiles);
  static void Destroy(kxCLayerCursor* cursor);

  bool InError() const { return flags & kxCursorError; }
  uint8_t Mode() const { return flags >> kxCursorModeShift; }

  // Area: x min, x max, y min, y max in degrees; exclusion likewise or null.
  bool SelectArea(const double area[4], int32_t mode, const double* exclusion);
  bool SelectNear(double x, double y, int32_t extent, int32_t value);
  bool SelectBlock(uint32_t block);
  // Rectangle in layer units.
  bool SelectRect(const kxIntRect_t& rect);
  bool Next(kxObjectRef* ref, const uint8_t** record, kxCRecordDecoder** decoder) {
    // Mode 3 within a block whose lock this thread keeps: no lock, no
    // decoding.
    if (std::atomic_ref<const void*>(holder).load(std::memory_order_relaxed) == kxThreadTag() &&
        !decoder && Mode() == 3 && pickPos < pickCount) {
      const uint32_t n = picks[pickPos++];
      if (ref) {
        ref->mapSlot = mapSlot;
        ref->layerId = info->layerId;
        ref->block = run.block;
        ref->record = n;
      }
      if (record) *record = run.table[n];
      if (pickPos >= pickCount && !Pick()) ReleaseHold();  // the block is done
      return true;
    }
    return NextSlow(ref, record, decoder);
  }
  bool NextSlow(kxObjectRef* ref, const uint8_t** record, kxCRecordDecoder** decoder);
  bool NextLine(int32_t x, uint16_t* first, uint16_t* last, kxObjectRef* ref,
                const uint8_t** record, kxCRecordDecoder** decoder);
  bool GetCurrent(kxObjectRef* ref, const uint8_t** record);
  void Reset();
  const uint8_t* GetRecord(uint32_t block, uint32_t record);
  kxCRecordDecoder* GetDecoder(const kxObjectRef& ref, const uint8_t* record);
  bool IsActive() const { return flags & kxCursorActive; }
  bool IsIdle() const;
  void SetIndexParam(int32_t value);
  void SetCacheSize(uint16_t size);
  void DropIndex();
  void SetSecondary(uint16_t fileNumber);
  void SetThird(uint16_t value);
  int32_t IndexCount();
  void IndexSetA(int32_t value);
  void IndexSetB(int32_t value);
  int32_t SelectionValue();
  int32_t SelectionWord(int32_t which);
  void Touch();
  // Cached data of an idle cursor (lock held by the caller): Shrink gives
  // back its candidate buffer, FreeCached also its spatial index; the bytes
  // given back (0 while a selection runs).
  uint32_t Shrink(uint32_t bytes);
  uint32_t FreeCached();

  // Internals (lock held).
  bool EnsureIndex();
  bool BindDecoder(const kxObjectRef* ref, const uint8_t* record, bool decode);
  void ReleaseDecoder();
  bool BeginSelection(int32_t mode);
  void EndSelection();
  // Field by field: a whole 12-byte value returned through registers
  // stalls the store that follows it.
  void MakeRef(const kxIndexCandidate& c, kxObjectRef* out) const {
    out->mapSlot = mapSlot;
    out->layerId = info->layerId;
    out->block = c.block;
    out->record = c.record;
  }
  bool DecodeCandidate(const kxIndexCandidate& c);
  // Whether the current block has candidates left; the next of them.
  bool HasHeld() const { return pickPos < pickCount || batchPos < batchCount; }
  bool TakeHeld(kxIndexCandidate* c);
  // The next picks of the run; false once it is done.
  bool Pick();
  // The next block's candidates from the index; false once it has none.
  bool Fetch();
  // The next candidate of the selection, from the block or a new one.
  bool Pull(kxIndexCandidate* c);
  // Gives back the lock kept for a block's candidates.
  void ReleaseHold();
};
