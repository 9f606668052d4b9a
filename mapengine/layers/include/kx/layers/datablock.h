// Map data blocks: a run of a layer's object records read from the layer
// file into memory, expanded and indexed by record number, shared by
// reference count; and the block cursor that walks a block's records, all
// of them or those at a point.
//
// Block on disk (little-endian), stored length L >= 0 uncompressed:
//   0      u16     T: record numbers in the block (records 1 .. T)
//   2      u16     D: deleted record numbers (D < T)
//   4      2*D     the deleted numbers (each in 1 .. T)
//   4+2D           T - D records in number order, skipping deleted numbers:
//                  u16 e, packed box (kxUnpackBox, c bytes), e - 18 payload
// Stored length with bit 31 set: L = length & 0x7FFFFFFF packed bytes whose
// last 4 hold the unpacked length U (u32); the first L - 4 unpack (the
// layer's unpack table) to U bytes of the form above.
//
// Expanded record (4-byte aligned, one after the other in the record area):
//   0 u16 size = e + 2   2 u16 0   4 i32 x min, y min, x max, y max
//   20 payload; the top two bits of the first payload word give a segment's
//   direction (00, 11: ends (x min, y min), (x max, y max); 01, 10: ends
//   (x max, y min), (x min, y max)).
//
// Blocks are read and released under the layer cursor's lock; the count is
// changed under engine lock 5 when a block is shared between cursors.
#pragma once

#include <cstdint>

class kxIBlockFile;
struct kxCUnpackTable;
struct kxCBlockKeyIndex;
struct kxCBlockKeyCursor;
struct kxCLayerTable;

// Record index (object kind 7).
struct kxCRecordIndex {
  uint8_t** records;  // T + 1 slots; slot n is record n, null when deleted
  uint16_t count;     // T
  uint16_t countPlus1;
  int32_t bad;
};

enum : uint32_t { kxBlockError = 1, kxBlockNoDeleted = 2 };

struct kxCDataBlock {
  int32_t refCount;
  uint8_t* area;  // expanded records
  uint32_t areaSize;
  kxCRecordIndex* index;
  kxCBlockKeyIndex* names;  // the block's name table (optional)
  void* further;            // freed by kxFreeBlockExtra
  int32_t value;
  uint32_t footprint;
  uint16_t total;    // T
  uint16_t present;  // T - D
  uint32_t flags;

  // Record n (1 .. T), null when deleted or out of range.
  const uint8_t* Record(uint32_t n) const;
};

// Where a block's name table lies: its file, length and offset.
struct kxBlockNameSource {
  kxIBlockFile* file;
  uint32_t length;
  uint32_t offset;
};

// Reads a block; null when it cannot be read (engine error 1 for a packed
// block without an unpacker or one that does not unpack to its length, 2 for
// short reads, no memory and inconsistent blocks). `map` lends its scratch
// buffer to packed blocks. The new block has one reference.
kxCDataBlock* kxDataBlockRead(kxCLayerTable* map, kxIBlockFile* file, uint32_t offset,
                              uint32_t storedLength, int32_t value, const kxBlockNameSource* names,
                              const kxCUnpackTable* unpacker);
void kxDataBlockFree(kxCDataBlock* block);
// Adds / drops a reference (under engine lock 5); the last drop frees it.
void kxDataBlockAddRef(kxCDataBlock* block);
void kxDataBlockRelease(kxCDataBlock* block);
// The routing data a block may keep in `further` (engine heap): three
// buffers, three more, then the record; kxReleaseBlockExtra frees them in
// that order (null accepted), kxFreeBlockExtra a block's.
struct kxBlockExtra {
  void* buffers[3];
  void* further[3];
};
void kxReleaseBlockExtra(kxBlockExtra* extra);
void kxFreeBlockExtra(kxCDataBlock* block);

enum : uint8_t { kxBlockCursorActive = 1, kxBlockCursorNoPointIndex = 2 };

// Block cursor (object kind 6).
struct kxCBlockCursor {
  kxCDataBlock* block;
  int32_t value;
  kxCBlockKeyCursor* points;  // point index over the block's name table
  const uint8_t* current;
  int32_t x, y;     // filter point
  uint16_t number;  // current record number
  uint8_t flags;
  uint32_t footprint;
};

kxCBlockCursor* kxBlockCursorCreate(int32_t value);
void kxBlockCursorDestroy(kxCBlockCursor* cursor);
// Keeps the block (one more reference) and builds the point index from the
// block's name table; true when the cursor is usable.
bool kxBlockCursorAttach(kxCBlockCursor* cursor, kxCDataBlock* block);
void kxBlockCursorDetach(kxCBlockCursor* cursor);
bool kxBlockCursorStartAll(kxCBlockCursor* cursor);
bool kxBlockCursorNextAll(kxCBlockCursor* cursor, uint16_t* number, const uint8_t** record);
const uint8_t* kxBlockCursorGet(kxCBlockCursor* cursor, uint32_t number);
bool kxBlockCursorStartAt(kxCBlockCursor* cursor, int32_t x, int32_t y);
bool kxBlockCursorNextAt(kxCBlockCursor* cursor, uint16_t* number, const uint8_t** record);
void kxBlockCursorStop(kxCBlockCursor* cursor);
