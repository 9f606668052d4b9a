// The layer object query under the layer cursor: a layer's spatial cell
// index names the cells (blocks) that cover a query, the block reader finds
// each block through the layer's block offset file and keeps the blocks it
// read in a cache, most recent first, so that the next query uses them
// again. Installed as the layer table's spatial index (kxBlockQueryOps).
//
// Block offset file: one entry per block of the layer's block number range
// [first, last], entry n - first at (n - first) x width (little-endian):
//   0  u32  offset of the block in the data file
//   4  u32  stored length (bit 31: packed, see kx/layers/datablock.h)
//   8  u32  the block's value (handed to the block reader)
//   12 u32  (wide entries only) secondary offset, not read here
// An entry whose block does not lie wholly inside the data file, or that
// lies beyond the offset file, is a bad block: it is never read and sets
// the layer's error bit.
//
// A layer may have a secondary data source: a second data file with its own
// offset file of the same entry form and range, naming each block's name
// table (the block's point index). A secondary offset file that reports a
// bad entry is dropped again; the blocks are then read without names.
//
// Readers of the same layer (the layer's cursors in the table's clones)
// share one ring: a block that one of them holds is shared (one more
// reference) rather than read again.
//
// Block loading and trimming run under engine lock 2, block reads under
// engine lock 5; a query belongs to the thread holding the layer cursor.
#pragma once

#include <cstdint>

#include "kx/layers/datablock.h"
#include "kx/layers/layercursor.h"
#include "kx/records/cell_index.h"

class kxIBlockFile;
class kxCBlockReader;
struct kxCUnpackTable;
struct kxCLayerTable;

// The map context's decoder callbacks: when a block of a road layer (record
// kind 17 or 18) enters a reader's cache the first callback makes its
// decoder object, for a line layer (kind 13) the second; other kinds get
// none. The object lives with the block's cache entry and goes back
// through `release` when the entry goes or the decoders are redone. The
// callbacks run under engine lock 2.
struct kxBlockDecoderCallbacks_t {
  using Make = void* (*)(void* user, uint16_t layer, uint16_t secondLayer, uint32_t block);
  Make make[2] = {nullptr, nullptr};
  void (*release)(void* user, void* decoder) = nullptr;
  void* user = nullptr;
};
// The callbacks readers made afterwards use when their source names none
// (null: none). Borrowed; they must outlive those readers.
void kxInstallBlockDecoderCallbacks(const kxBlockDecoderCallbacks_t* callbacks);

// The readers of one layer's blocks, linked under engine lock 2.
struct kxBlockShareRing_t {
  kxCBlockReader* head = nullptr;
};

// What a layer's query reads: its files, its block number range and the
// shape of its cell index.
struct kxLayerBlockSource_t {
  kxIBlockFile* data = nullptr;
  kxIBlockFile* offsets = nullptr;
  uint32_t first = 1, last = 0;  // block (cell) numbers
  bool wide = false;             // 16-byte offset entries
  int32_t highestLevel = 0;      // of the cell index over the layer's unit bounds
  uint16_t cacheSize = 32;       // blocks kept
  const kxCUnpackTable* unpacker = nullptr;
  kxIBlockFile* names = nullptr;        // secondary data (name tables), optional
  kxIBlockFile* nameOffsets = nullptr;  // its offset file
  kxBlockShareRing_t* ring = nullptr;   // readers sharing blocks, optional
  // Decoder callbacks (null: the installed ones) and what they are told:
  // the layer's record kind and its two layer numbers (0 and 0xFFFF: the
  // cursor's).
  const kxBlockDecoderCallbacks_t* decoders = nullptr;
  uint8_t recordKind = 0;
  uint16_t layer = 0xFFFF, secondLayer = 0xFFFF;
};

enum : uint8_t { kxBlockEntryInUse = 1 };

struct kxBlockCacheEntry_t {
  kxBlockCacheEntry_t* next;
  uint32_t number;
  kxCDataBlock* data;  // one reference; null once dropped
  uint32_t size;
  uint8_t flags;
  void* decoder;  // from the decoder callbacks, or null
};

class kxCBlockReader {
 public:
  // Null when the engine pool has no room.
  static kxCBlockReader* Create(kxCLayerTable* map, const kxLayerBlockSource_t& source);
  static void Destroy(kxCBlockReader* reader);
  // Entries of an offset file: its size over 16 (wide) or 12.
  static uint32_t CountEntries(kxIBlockFile* offsets, bool wide);

  // The block, from the cache or read (and cached, in front); null for a
  // number outside the range, a bad entry (error bit) or a failed read.
  kxCDataBlock* LoadBlock(uint32_t number);
  void SetInUse(uint32_t number, bool inUse);
  // Frees cached blocks that are not in use, least recent first, until
  // `bytes` are freed; the amount freed.
  uint32_t Trim(uint32_t bytes);
  uint32_t TotalSize() const { return m_nTotal; }
  uint16_t EntryCount() const { return m_nCount; }
  bool InError() const { return m_nFlags & 1; }
  // Blocks taken from another reader of the ring, and blocks read.
  uint32_t SharedCount() const { return m_nShared; }
  uint32_t ReadCount() const { return m_nRead; }
  bool HasNames() const { return m_Source.names != nullptr; }
  // The decoder object of the block loaded last (null: none).
  void* CurrentDecoder() const { return m_pCurrentDecoder; }
  // Gives every cached block a new decoder object from callback `which`
  // (0 the first, 1 the second; any other value the one the layer's kind
  // uses), releasing the old ones; the number of blocks redone (0 when the
  // layer's kind does not use that callback).
  int32_t RedoDecoders(int32_t which);
  void SetCacheSize(uint16_t value) {
    if (value) m_Source.cacheSize = value;
  }

 private:
  kxCBlockReader(kxCLayerTable* map, const kxLayerBlockSource_t& source);
  ~kxCBlockReader();
  bool locate(uint32_t number, uint32_t* offset, uint32_t* length, int32_t* value);
  bool locateNames(uint32_t number, kxBlockNameSource* out);
  // Block n with its data from another reader of the ring, or null.
  kxCDataBlock* sharedBlock(uint32_t number);
  void evictOne();
  void free(kxBlockCacheEntry_t* e);
  void link();
  void unlink();

  kxCLayerTable* m_pMap;
  kxLayerBlockSource_t m_Source;
  kxBlockCacheEntry_t* m_pHead = nullptr;
  uint16_t m_nCount = 0;
  uint32_t m_nTotal = 0;
  uint8_t m_nFlags = 0;  // bit 0 error
  kxCBlockReader* m_pNextShare = nullptr;
  uint32_t m_nShared = 0, m_nRead = 0;
  void* m_pCurrentDecoder = nullptr;
  // The callback slot of the layer's kind, -1 none.
  int32_t slot() const;
  void makeDecoder(kxBlockCacheEntry_t* e);
  void releaseDecoder(kxBlockCacheEntry_t* e);
};

class kxCLayerBlockQuery : public kxSpatialIndex {
 public:
  // Index operations for kxCLayerTable::indexOps: the context is an array
  // of kxLayerBlockSource_t, one per layer number.
  static kxSpatialIndex* Create(kxCLayerCursor* cursor, void* context);
  static int32_t IndexValue(kxCLayerCursor* cursor, void* context);
  // Queries live in the engine pool; the layer cursor deletes its index.
  static void operator delete(void* block);
  ~kxCLayerBlockQuery() override;

  bool Busy() const override { return m_bActive; }
  void SetParam(int32_t value) override;
  const uint8_t* GetRecord(uint32_t block, uint32_t record) override;
  // Objects meeting the outer area and not wholly inside the inner one.
  bool SelectArea(const kxSelectionRecord& selection) override;
  // Objects whose first corner lies within `extent` units of the point.
  bool SelectNear(int32_t x, int32_t y, int32_t extent, int32_t value) override;
  bool SelectBlock(uint32_t block) override;
  bool SelectRect(const kxIntRect_t& rect) override;
  // Objects whose first corner lies within `radius` units of the point
  // (degrees); with `wholeCell` every object of a visited cell is taken.
  bool SelectRadius(double x, double y, int32_t radius, bool wholeCell);
  void ResetQuery() override;
  bool NextCandidate(kxIndexCandidate* out) override;
  // As NextCandidate, for the objects each block's point walk gives at the
  // query's first corner: through the block's name table, or without one
  // the records with an end at the point. One kind of walk per query.
  bool NextAtPoint(kxIndexCandidate* out);
  bool Current(kxIndexCandidate* out) const override;
  int32_t Count() const override { return m_nCount; }
  void SetA(int32_t value) override { (void)value; }
  void SetB(int32_t value) override { (void)value; }

  // 0 while a query runs; otherwise releases the block reader (with its
  // cached blocks) and the index and answers 1. The next query or record
  // read opens them again.
  int32_t ReleaseIfIdle();
  bool IsOpen() const { return m_pReader && m_pIndex; }

  // Frees cached block data; the amount freed.
  uint32_t Trim(uint32_t bytes) { return m_pReader ? m_pReader->Trim(bytes) : 0; }
  kxCBlockReader* Reader() const { return m_pReader; }
  int32_t RedoDecoders(int32_t which) { return m_pReader ? m_pReader->RedoDecoders(which) : 0; }

 private:
  enum Mode { kRect, kCircle, kBlock };
  explicit kxCLayerBlockQuery(kxCLayerCursor* layer);
  bool start(Mode mode, const kxIntRect_t& outer, const kxIntRect_t* inner, uint32_t block);
  bool enterBlock(uint32_t number);
  bool take(const kxIntRect_t& box) const;
  void fail();
  // Makes the index and the block reader when they are not there.
  bool open();

  kxCLayerCursor* m_pLayer;
  kxCellIndex* m_pIndex = nullptr;
  kxCellCursorPool m_Pool;
  kxCRectCellCursor* m_pCells = nullptr;
  kxCBlockReader* m_pReader = nullptr;
  kxCBlockCursor* m_pBlock = nullptr;
  kxLayerBlockSource_t m_Source{};
  bool m_bHasCacheSize = false;
  uint16_t m_nCacheSize = 0;
  Mode m_Mode = kRect;
  bool m_bActive = false;
  bool m_bWholeCell = false;
  bool m_bForceWhole = false;
  bool m_bAtPoint = false;
  bool m_bHasInner = false;
  kxIntRect_t m_Outer{}, m_Inner{};
  kxIntPoint_t m_Centre{};
  int64_t m_nRadiusSq = 0;
  uint32_t m_nBlock = 0;  // current block (cell 0 is a block too)
  bool m_bInBlock = false;
  uint32_t m_nOnly = 0;  // single-block mode
  kxIndexCandidate m_Current{};
  bool m_bHasCurrent = false;
  int32_t m_nCount = 0;
};

// RedoDecoders on the block query of every layer of the table that has
// one; the number of blocks redone.
int32_t kxRedoBlockDecoders(kxCLayerTable* table, int32_t which);
