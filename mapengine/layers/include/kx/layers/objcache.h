// Map object caches: the element sizes of the layer-side object kinds, the
// process-wide lock pool that lends mutexes to layer cursors, and the caches
// every loaded map keeps (record decoders per type, decoding buffers,
// selection records, search objects, the scratch buffer), plus the map's
// default values and the engine's long-header switch.
// The lock pool is thread-safe; a map's caches are used by one thread at a
// time (each thread works on its own map object).
#pragma once

#include <cstdint>

#include "kx/geometry/geometry.h"
#include "kx/typedalloc.h"

struct kxCRecordDecoder;
struct kxCLayerTable;
class kxCCellCursor;
struct kxCellCursorPool;
struct kxCellIndex;

enum : int32_t {
  kxKindLoadedMap = 0,
  kxKindFileRecord = 1,
  kxKindLayerCursor = 2,
  kxKindLayerQuery = 3,
  kxKindBlockReader = 4,
  kxKindSearchHandle = 5,
  kxKindBlockCursor = 6,
  kxKindRecordIndex = 7,
  kxKindDecoder = 8,
  kxKindChainEntry = 9,
};

// Registers the element sizes of the kinds whose types live here (0, 1, 2,
// 5, 6, 7, 8, 9). Idempotent; every allocation path of this target calls it.
void kxLayersInstallKinds();

// Layer lock pool. A slot lends one mutex of the engine's mutex table to one
// cursor while the cursor is in use; its count is the holder's nesting plus
// the threads waiting for it, and its owner token names the thread that holds
// the slot's mutex. While the pool does not exist every call answers true.
bool kxLayerLockPoolInit(uint32_t slots);
void kxLayerLockPoolDestroy();
// False when no slot can be had (the mutex table is full): the caller must
// then not run its operation.
bool kxLayerLock(const void* cursor);
// True when the cursor held a slot.
bool kxLayerUnlock(const void* cursor);
// False at once when another thread holds or waits for the cursor's slot.
bool kxLayerTryLock(const void* cursor);
// Slots created so far; -1 without a pool.
int32_t kxLayerLockSlotCount();
// The cursor's slot count (holder nesting plus waiters), 0 when it has none.
int32_t kxLayerLockCount(const void* cursor);

// The calling thread's tag: distinct for every live thread, cheap to take.
inline thread_local char kxThreadTagByte;
inline const void* kxThreadTag() { return &kxThreadTagByte; }

// Scoped lock of a cursor; ok() is false when the lock could not be had.
class kxCLayerLockGuard {
 public:
  explicit kxCLayerLockGuard(const void* cursor) : m_cursor(cursor), m_ok(kxLayerLock(cursor)) {}
  ~kxCLayerLockGuard() {
    if (m_ok) kxLayerUnlock(m_cursor);
  }
  bool ok() const { return m_ok; }
  kxCLayerLockGuard(const kxCLayerLockGuard&) = delete;
  kxCLayerLockGuard& operator=(const kxCLayerLockGuard&) = delete;

 private:
  const void* m_cursor;
  bool m_ok;
};

// Decoder cache: one entry per record type 0..21.
constexpr int32_t kxDecoderCacheTypes = 22;
struct kxCDecoderCache {
  uint8_t inUse[kxDecoderCacheTypes];
  kxCRecordDecoder* decoders[kxDecoderCacheTypes];
};
// Creates the table with the decoders of types 11, 12, 13, 15 and 16 (those
// that have a constructor); null without memory.
kxCDecoderCache* kxDecoderCacheCreate();
void kxDecoderCacheDestroy(kxCDecoderCache* cache);
// The type's cached decoder, created on first use and marked in use; null
// for a type above 21, a busy entry or a type without a constructor.
kxCRecordDecoder* kxDecoderCacheTake(kxCDecoderCache* cache, int32_t type);
// True when the decoder is the type's cached one (which becomes free); the
// decoder's reset chain runs in every case.
bool kxDecoderCacheGive(kxCDecoderCache* cache, kxCRecordDecoder* decoder, int32_t type);

struct kxDecodeBuffers {
  uint32_t size1, size2;  // 4096, 8192
  uint8_t* buffer1;
  uint8_t* buffer2;
};
kxDecodeBuffers* kxDecodeBuffersCreate();
void kxDecodeBuffersDestroy(kxDecodeBuffers* buffers);

// Selection record: the query's four doubles of area and four of exclusion
// (x min, x max, y min, y max each), the query area and the exclusion in
// layer units, the current candidate's box, and the near-point words.
struct kxSelectionRecord {
  double query[8];
  kxIntRect_t area;
  kxIntRect_t area2;
  kxIntRect_t box;
  int32_t value;
  int32_t words[2];
};

struct kxSelectionPool {
  kxSelectionRecord* records;
  uint8_t* isFree;  // 1 = free
  uint16_t count;
  uint16_t inUse;
};
kxSelectionPool* kxSelectionPoolCreate(uint16_t count);
void kxSelectionPoolDestroy(kxSelectionPool* pool);
// A free pool record while the pool has room (null when none is marked
// free); otherwise a new record from the engine heap.
kxSelectionRecord* kxSelectionPoolTake(kxSelectionPool* pool);
// A pool record becomes free; any other record goes back to the heap.
void kxSelectionPoolGive(kxSelectionRecord* record, kxSelectionPool* pool);

// Search objects are cell cursors of the layer's spatial cell index: five
// pooled rectangle cursors per map; near-point searches allocate their own
// radius cursor, which is deleted (not pooled) when the handle lets go.
typedef kxCellCursorPool kxSearchPool;
kxSearchPool* kxSearchPoolCreate();
void kxSearchPoolDestroy(kxSearchPool* pool);

struct kxSearchHandle {
  kxCCellCursor* current;
  kxSearchPool* pool;
};
kxSearchHandle* kxSearchHandleCreate(kxSearchPool* pool);
void kxSearchHandleRelease(kxSearchHandle* handle);
// Starts a rectangle search with a pooled cursor (a heap one when the pool
// is exhausted); false when the rectangle misses the index.
bool kxSearchHandleStartArea(kxSearchHandle* handle, const kxIntRect_t& query,
                             const kxCellIndex& index);
bool kxSearchHandleStartNear(kxSearchHandle* handle, int32_t x, int32_t y, double extentMetres,
                             const kxCellIndex& index, const kxUnitTransform_t* transform);
// The current cell and a step to the next; false once the search is done.
bool kxSearchHandleNext(kxSearchHandle* handle, uint32_t* cell);
// True when the handle's search has a current cell: its number goes to the
// selection's value, its rectangle to the box and, for a near-point search,
// the centre to the two words.
bool kxSearchHandleRead(kxSearchHandle* handle, kxSelectionRecord* selection);
// True when y lies in the current cell's y range and the point is within
// the search's reach (the query rectangle, or the radius of the centre).
bool kxSearchPointTest(kxSearchHandle* handle, int32_t x, int32_t y);
void kxSearchHandleDestroy(kxSearchHandle* handle);

// Map object defaults: transform 0.1, 0.1, 0, 0; second scale 1.0; kind 255;
// origin and counters 0; no scratch buffer; current layer -1.
void kxMapObjectDefaults(kxCLayerTable* map);
// The map's scratch buffer with at least `size` bytes (null when it cannot be
// had; the size is then 0).
uint8_t* kxMapScratch(kxCLayerTable* map, uint32_t size);

void kxSetLongHeaders(int32_t value);
int32_t kxGetLongHeaders();
