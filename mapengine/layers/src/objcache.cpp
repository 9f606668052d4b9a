// Object kinds, the layer lock pool and the per-map caches (see objcache.h).
//
// Lock pool invariants (all under the pool mutex):
//   1. a slot's count = its holder's nesting + the threads waiting for it;
//   2. a slot's `depth` is the holder's nesting, and its token names the
//      holder exactly while depth > 0 (set when the holder takes the slot,
//      never by a thread that is still waiting for it);
//   3. a slot with count 0 has no cursor and may be lent again.
// A waiter sleeps on its slot with the pool mutex released, so a thread
// waiting for one cursor never blocks the others.
#include "kx/layers/objcache.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "kx/enginelock.h"
#include "kx/heap.h"
#include "kx/layers/datablock.h"
#include "kx/layers/decoder.h"
#include "kx/layers/layercursor.h"
#include "kx/layers/layertable.h"
#include "kx/ossvc.h"
#include "kx/records/cell_index.h"

void kxLayersInstallKinds() {
  static std::once_flag once;
  std::call_once(once, [] {
    kxMemSetKindSize(kxKindLoadedMap, sizeof(kxCLayerTable));
    kxMemSetKindSize(kxKindFileRecord, sizeof(kxCEngineFile));
    kxMemSetKindSize(kxKindLayerCursor, sizeof(kxCLayerCursor));
    kxMemSetKindSize(kxKindSearchHandle, sizeof(kxSearchHandle));
    kxMemSetKindSize(kxKindBlockCursor, sizeof(kxCBlockCursor));
    kxMemSetKindSize(kxKindRecordIndex, sizeof(kxCRecordIndex));
    kxMemSetKindSize(kxKindDecoder, sizeof(kxCRecordDecoder));
    kxMemSetKindSize(kxKindChainEntry, sizeof(void*));
  });
}

// ---- layer lock pool ----

namespace {

// The calling thread's id, taken once per thread (the owner tokens compare
// it on every lock and unlock).
uint32_t ThisThread() {
  thread_local const uint32_t id = static_cast<uint32_t>(GetCurrentThreadId());
  return id;
}

constexpr uint32_t kNoOwner = 0xFFFFFFFFu;

// A slot's mutex is its owner token plus a condition the waiters sleep on
// (releasing the pool guard while they wait); each slot still takes one
// number of the engine's mutex table, so the table bounds the slots.
struct LockSlot {
  int32_t mutex;  // number in the engine's mutex table
  const void* cursor;
  int32_t count;
  int32_t depth;
  uint32_t owner;  // owner token: the thread holding the slot, kNoOwner when none
  std::condition_variable freed;
};

struct LockPool {
  std::mutex guard;              // the pool's own mutex
  std::vector<LockSlot*> slots;  // grows by 10; slots never move
};

LockPool* g_pool = nullptr;

LockSlot* FindSlot(const void* cursor) {
  for (LockSlot* s : g_pool->slots)
    if (s->count > 0 && s->cursor == cursor) return s;
  return nullptr;
}

LockSlot* NewSlot() {
  int32_t m = kxCMutexTable::Create();
  if (m < 0) return nullptr;
  auto* s = new (std::nothrow) LockSlot{m, nullptr, 0, 0, kNoOwner, {}};
  if (!s) {
    kxCMutexTable::Destroy(m);
    return nullptr;
  }
  if (g_pool->slots.size() == g_pool->slots.capacity())
    g_pool->slots.reserve(g_pool->slots.size() + 10);
  g_pool->slots.push_back(s);
  return s;
}

// Claims the cursor's slot (count + 1) under the guard; null when no slot
// can be had.
LockSlot* ClaimSlot(const void* cursor) {
  LockSlot* s = FindSlot(cursor);
  if (!s) {
    for (LockSlot* f : g_pool->slots) {
      if (f->count == 0 && f->owner == kNoOwner) {
        s = f;
        break;
      }
    }
  }
  if (!s) s = NewSlot();
  if (!s) return nullptr;
  s->cursor = cursor;
  ++s->count;
  return s;
}

// Called with the guard held; returns with it released.
bool EnterSlot(std::unique_lock<std::mutex>& guard, const void* cursor) {
  LockSlot* s = ClaimSlot(cursor);
  if (!s) return false;
  const uint32_t me = ThisThread();
  if (s->owner == me) {  // nested: the mutex is ours already
    ++s->depth;
    return true;
  }
  s->freed.wait(guard, [s] { return s->owner == kNoOwner; });
  ++s->depth;
  s->owner = me;
  return true;
}

}  // namespace

bool kxLayerLockPoolInit(uint32_t slots) {
  if (g_pool) return true;
  auto* pool = new (std::nothrow) LockPool();
  if (!pool) return false;
  g_pool = pool;
  std::unique_lock<std::mutex> guard(g_pool->guard);
  for (uint32_t i = 0; i < slots; ++i) {
    if (!NewSlot()) {
      guard.unlock();
      kxLayerLockPoolDestroy();
      return false;
    }
  }
  return true;
}

void kxLayerLockPoolDestroy() {
  if (!g_pool) return;
  for (LockSlot* s : g_pool->slots) {
    kxCMutexTable::Destroy(s->mutex);
    delete s;
  }
  delete g_pool;
  g_pool = nullptr;
}

bool kxLayerLock(const void* cursor) {
  if (!g_pool) return true;
  std::unique_lock<std::mutex> guard(g_pool->guard);
  return EnterSlot(guard, cursor);
}

bool kxLayerUnlock(const void* cursor) {
  if (!g_pool) return true;
  std::unique_lock<std::mutex> guard(g_pool->guard);
  LockSlot* s = FindSlot(cursor);
  if (!s || s->depth == 0 || s->owner != ThisThread()) return false;
  --s->count;
  const bool last = --s->depth == 0;
  if (last) s->owner = kNoOwner;
  if (s->count == 0) s->cursor = nullptr;
  if (last && s->count > 0) s->freed.notify_one();
  return true;
}

bool kxLayerTryLock(const void* cursor) {
  if (!g_pool) return true;
  std::unique_lock<std::mutex> guard(g_pool->guard);
  LockSlot* s = FindSlot(cursor);
  if (s && s->owner != ThisThread()) return false;
  return EnterSlot(guard, cursor);
}

int32_t kxLayerLockSlotCount() {
  if (!g_pool) return -1;
  std::lock_guard<std::mutex> guard(g_pool->guard);
  return static_cast<int32_t>(g_pool->slots.size());
}

int32_t kxLayerLockCount(const void* cursor) {
  if (!g_pool) return 0;
  std::lock_guard<std::mutex> guard(g_pool->guard);
  LockSlot* s = FindSlot(cursor);
  return s ? s->count : 0;
}

// ---- decoder cache ----

kxCDecoderCache* kxDecoderCacheCreate() {
  auto* cache = static_cast<kxCDecoderCache*>(kxMemAllocAlt(sizeof(kxCDecoderCache), 1));
  if (!cache) return nullptr;
  for (int32_t type : {11, 12, 13, 15, 16}) cache->decoders[type] = kxCRecordDecoder::Create(type);
  return cache;
}

void kxDecoderCacheDestroy(kxCDecoderCache* cache) {
  if (!cache) return;
  for (auto*& d : cache->decoders) {
    kxCRecordDecoder::Destroy(d);
    d = nullptr;
  }
  kxMemFreeEx(cache);
}

kxCRecordDecoder* kxDecoderCacheTake(kxCDecoderCache* cache, int32_t type) {
  if (!cache) return nullptr;
  const int32_t t = type & 0xFF;
  if (t >= kxDecoderCacheTypes || cache->inUse[t]) return nullptr;
  if (!cache->decoders[t]) cache->decoders[t] = kxCRecordDecoder::Create(t);
  if (!cache->decoders[t]) return nullptr;
  cache->inUse[t] = 1;
  return cache->decoders[t];
}

bool kxDecoderCacheGive(kxCDecoderCache* cache, kxCRecordDecoder* decoder, int32_t type) {
  if (decoder) kxCRecordDecoder::RunReset(decoder);
  const int32_t t = type & 0xFF;
  if (!cache || !decoder || t >= kxDecoderCacheTypes || cache->decoders[t] != decoder) return false;
  cache->inUse[t] = 0;
  return true;
}

// ---- decoding buffers ----

kxDecodeBuffers* kxDecodeBuffersCreate() {
  auto* b = static_cast<kxDecodeBuffers*>(kxMemAllocAlt(sizeof(kxDecodeBuffers), 1));
  if (!b) return nullptr;
  b->size1 = 4096;
  b->size2 = 8192;
  b->buffer1 = static_cast<uint8_t*>(kxMemAllocAlt(b->size1, 1));
  b->buffer2 = static_cast<uint8_t*>(kxMemAllocAlt(b->size2, 1));
  if (!b->buffer1 || !b->buffer2) {
    kxDecodeBuffersDestroy(b);
    return nullptr;
  }
  return b;
}

void kxDecodeBuffersDestroy(kxDecodeBuffers* b) {
  if (!b) return;
  if (b->buffer1) kxMemFreeEx(b->buffer1);
  if (b->buffer2) kxMemFreeEx(b->buffer2);
  kxMemFreeEx(b);
}

// ---- selection records ----

kxSelectionPool* kxSelectionPoolCreate(uint16_t count) {
  auto* p = static_cast<kxSelectionPool*>(kxMemAlloc(sizeof(kxSelectionPool), 1));
  if (!p) return nullptr;
  if (count) {
    p->records = static_cast<kxSelectionRecord*>(kxMemAlloc(sizeof(kxSelectionRecord) * count, 1));
    p->isFree = static_cast<uint8_t*>(kxMemAlloc(count, 0));
    if (!p->records || !p->isFree) {
      kxSelectionPoolDestroy(p);
      return nullptr;
    }
    std::memset(p->isFree, 1, count);
  }
  p->count = count;
  return p;
}

void kxSelectionPoolDestroy(kxSelectionPool* p) {
  if (!p) return;
  if (p->records) kxMemFree(p->records);
  if (p->isFree) kxMemFree(p->isFree);
  kxMemFree(p);
}

// The pool is the table's: cursors of one table select on several threads
// (a shallow clone's are the master's), so its slots change under lock 5.
kxSelectionRecord* kxSelectionPoolTake(kxSelectionPool* p) {
  EngineLock(5);
  if (p && p->inUse < p->count) {
    kxSelectionRecord* out = nullptr;
    for (uint16_t i = 0; i < p->count && !out; ++i) {
      if (p->isFree[i]) {
        p->isFree[i] = 0;
        ++p->inUse;
        out = &p->records[i];
        std::memset(out, 0, sizeof(kxSelectionRecord));
      }
    }
    EngineUnlock(5);
    return out;
  }
  EngineUnlock(5);
  return static_cast<kxSelectionRecord*>(kxMemAlloc(sizeof(kxSelectionRecord), 1));
}

void kxSelectionPoolGive(kxSelectionRecord* record, kxSelectionPool* p) {
  if (!record) return;
  if (p && p->count && record >= p->records && record < p->records + p->count) {
    const auto i = static_cast<size_t>(record - p->records);
    EngineLock(5);
    if (!p->isFree[i]) {
      p->isFree[i] = 1;
      --p->inUse;
    }
    EngineUnlock(5);
    return;
  }
  kxMemFree(record);
}

// ---- search objects ----

kxSearchPool* kxSearchPoolCreate() { return new (std::nothrow) kxCellCursorPool(); }

void kxSearchPoolDestroy(kxSearchPool* pool) { delete pool; }

kxSearchHandle* kxSearchHandleCreate(kxSearchPool* pool) {
  kxLayersInstallKinds();
  auto* h = static_cast<kxSearchHandle*>(kxMemAllocTyped(kxKindSearchHandle, 1));
  if (h) h->pool = pool;
  return h;
}

void kxSearchHandleRelease(kxSearchHandle* h) {
  if (!h || !h->current) return;
  if (h->current->OwnedByHeap() == 1)
    h->current->Destroy();
  else if (h->pool)
    kxCellCursorPoolRelease(*h->pool, static_cast<kxCRectCellCursor*>(h->current));
  else
    h->current->Destroy();
  h->current = nullptr;
}

bool kxSearchHandleStartArea(kxSearchHandle* h, const kxIntRect_t& query,
                             const kxCellIndex& index) {
  if (!h) return false;
  kxSearchHandleRelease(h);
  kxCRectCellCursor* c =
      h->pool ? kxCellCursorPoolGet(*h->pool) : new (std::nothrow) kxCRectCellCursor();
  if (!c) return false;
  h->current = c;
  c->Start(query, index);
  return c->Active();
}

bool kxSearchHandleStartNear(kxSearchHandle* h, int32_t x, int32_t y, double extentMetres,
                             const kxCellIndex& index, const kxUnitTransform_t* transform) {
  if (!h) return false;
  kxSearchHandleRelease(h);
  auto* c = new (std::nothrow) kxCRadiusCellCursor();
  if (!c) return false;
  h->current = c;
  return c->Start(x, y, extentMetres, index, transform);
}

bool kxSearchHandleNext(kxSearchHandle* h, uint32_t* cell) {
  if (!h || !h->current || !h->current->Active()) return false;
  *cell = h->current->Cell();
  h->current->Advance();
  return true;
}

bool kxSearchHandleRead(kxSearchHandle* h, kxSelectionRecord* s) {
  kxIntRect_t r;
  if (!h || !s || !h->current || !h->current->CellRect(r)) return false;
  s->value = static_cast<int32_t>(h->current->Cell());
  s->box = r;
  kxIntPoint_t centre;
  if (h->current->Centre(centre)) {
    s->words[0] = centre.x;
    s->words[1] = centre.y;
  }
  return true;
}

bool kxSearchPointTest(kxSearchHandle* h, int32_t x, int32_t y) {
  kxIntRect_t r;
  if (!h || !h->current || !h->current->CellRect(r)) return false;
  return y >= r.ymin && y <= r.ymax && h->current->Reaches(x, y);
}

void kxSearchHandleDestroy(kxSearchHandle* h) {
  if (!h) return;
  kxSearchHandleRelease(h);
  kxMemFreeTyped(kxKindSearchHandle, h);
}

// ---- map object values ----

void kxMapObjectDefaults(kxCLayerTable* map) {
  map->transform = {0.1, 0.1, 0.0, 0.0};
  map->scale2 = 1.0;
  map->kind = 255;
  std::memset(map->origin, 0, sizeof(map->origin));
  map->extra = 0;
  map->counters[0] = map->counters[1] = 0;
  map->scratch = nullptr;
  map->scratchSize = 0;
  map->currentLayer = -1;
}

uint8_t* kxMapScratch(kxCLayerTable* map, uint32_t size) {
  if (map->scratchSize >= size && map->scratch) return map->scratch;
  if (map->scratch) kxMemFree(map->scratch);
  map->scratch = static_cast<uint8_t*>(kxMemAlloc(size, 0));
  map->scratchSize = map->scratch ? size : 0;
  return map->scratch;
}

namespace {
std::atomic<int32_t> g_longHeaders{0};
}

void kxSetLongHeaders(int32_t value) { g_longHeaders.store(value); }
int32_t kxGetLongHeaders() { return g_longHeaders.load(); }
