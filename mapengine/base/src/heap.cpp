// Engine heap: usage accounting against a limit, release callbacks asked for
// memory newest first, retries after a failed allocation; the runtime hooks,
// the alternative allocator, the allocator set and the file-hook pointer.
#include <cstdlib>
#include <cstring>
#include <new>

#include "kx/enginelock.h"
#include "kx/filehooks.h"
#include "kx/heap.h"

namespace {

constexpr int32_t kHeapLock = 6;
constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

void* placeholderAlloc(uint32_t) { return nullptr; }
void* placeholderRealloc(void*, uint32_t) { return nullptr; }
void placeholderFree(void*) {}
uint32_t placeholderSize(void*) { return 0; }

struct ReleaseSlot {
  void* context;
  kxReleaseFn callback;
};

struct HeapState {
  uint32_t limit = kNoLimit;
  uint32_t usage = 0;
  kxAllocFn alloc = placeholderAlloc;
  kxReallocFn realloc = placeholderRealloc;
  kxFreeFn free = placeholderFree;
  kxSizeFn size = placeholderSize;
  uint16_t slotCount = 0;
  uint16_t registered = 0;
  ReleaseSlot* slots = nullptr;
  kxAllocFn altAlloc = nullptr;
  kxReallocFn altRealloc = nullptr;
  kxFreeFn altFree = nullptr;
};

HeapState g_heap;

struct MainArenaHolder {
  kxCHeapArena arena;
  MainArenaHolder() { arena.Setup(7); }
};
MainArenaHolder g_main;

void* mainAlloc(uint32_t size) { return g_main.arena.Alloc(size); }
void* mainRealloc(void* b, uint32_t size) { return g_main.arena.Realloc(b, size); }
void mainFree(void* b) { g_main.arena.Free(b); }
uint32_t mainSize(void* b) { return g_main.arena.BlockSize(b); }

// Walks the release table from its last slot; stops once usage has dropped by
// the amount. Each callback is asked for the whole amount. Lock 6 held.
void releaseStep(uint32_t amount) {
  const uint32_t startUsage = g_heap.usage;
  for (int32_t i = static_cast<int32_t>(g_heap.slotCount) - 1; i >= 0; --i) {
    if (i >= g_heap.slotCount || !g_heap.slots) continue;  // a callback shrank the table
    ReleaseSlot s = g_heap.slots[i];
    if (!s.context || !s.callback) continue;
    s.callback(s.context, amount, 1);
    if (startUsage >= g_heap.usage && startUsage - g_heap.usage >= amount) break;
  }
}

uint32_t retryAmount(uint32_t size) {
  if (g_heap.limit == kNoLimit) return 0x7FFFFFFFu;
  uint32_t half = g_heap.usage / 2;
  return half < size ? size : half;
}

void* rtMalloc(uint32_t size, void*) { return std::malloc(size ? size : 1); }
void rtFree(void* block, void*) { std::free(block); }

kxRuntimeAllocFn g_rtAlloc = rtMalloc;
kxRuntimeFreeFn g_rtFree = rtFree;

const kxFileHooks_t* g_fileHooks = nullptr;

kxCAllocator* g_allocators[4] = {nullptr, nullptr, nullptr, nullptr};

}  // namespace

kxCHeapArena* kxMainArena() { return &g_main.arena; }

void* kxMemAlloc(uint32_t size, int32_t zero) {
  EngineLock(kHeapLock);
  if (g_heap.limit != kNoLimit && static_cast<uint64_t>(g_heap.usage) + size > g_heap.limit)
    releaseStep(static_cast<uint32_t>(static_cast<uint64_t>(g_heap.usage) + size - g_heap.limit));
  const uint32_t n = size ? size : 16;
  void* p = g_heap.alloc(n);
  if (!p) {
    releaseStep(retryAmount(size));
    p = g_heap.alloc(n);
    if (!p) {
      releaseStep(kNoLimit);
      p = g_heap.alloc(n);
    }
  }
  if (p && zero) std::memset(p, 0, size);
  if (p && g_heap.limit != kNoLimit) g_heap.usage += g_heap.size(p);
  EngineUnlock(kHeapLock);
  if (!p) kxNotifyEngineError(kxErrMemory);
  return p;
}

void* kxMemRealloc(void* block, uint32_t size) {
  if (!block) return kxMemAlloc(size, 0);
  if (size == 0) {
    // A zero-size resize frees; it is no allocation failure.
    kxMemFree(block);
    return nullptr;
  }
  EngineLock(kHeapLock);
  const bool limited = g_heap.limit != kNoLimit;
  uint32_t oldSize = limited ? g_heap.size(block) : 0;
  if (limited && size > oldSize) {
    uint64_t growth = size - oldSize;
    if (g_heap.usage + growth > g_heap.limit)
      releaseStep(static_cast<uint32_t>(g_heap.usage + growth - g_heap.limit));
  }
  void* p = g_heap.realloc(block, size);
  if (!p) {
    releaseStep(retryAmount(size));
    p = g_heap.realloc(block, size);
    if (!p) {
      releaseStep(kNoLimit);
      p = g_heap.realloc(block, size);
    }
  }
  if (p && limited) {
    uint32_t newSize = g_heap.size(p);
    g_heap.usage = g_heap.usage - (oldSize < g_heap.usage ? oldSize : g_heap.usage) + newSize;
  }
  EngineUnlock(kHeapLock);
  if (!p) kxNotifyEngineError(kxErrMemory);
  return p;
}

void kxMemFree(void* block) {
  if (!block) return;
  EngineLock(kHeapLock);
  if (g_heap.limit != kNoLimit) {
    uint32_t s = g_heap.size(block);
    g_heap.usage = s < g_heap.usage ? g_heap.usage - s : 0;
  }
  g_heap.free(block);
  EngineUnlock(kHeapLock);
}

uint32_t kxMemGetUsage() {
  EngineLock(kHeapLock);
  uint32_t u = g_heap.usage;
  EngineUnlock(kHeapLock);
  return u;
}

uint32_t kxMemGetLimit() { return g_heap.limit; }

void kxMemSetLimit(uint32_t limit) {
  EngineLock(kHeapLock);
  g_heap.limit = limit;
  EngineUnlock(kHeapLock);
}

void kxMemSetHooks(kxAllocFn alloc, kxReallocFn realloc, kxFreeFn free, kxSizeFn size) {
  EngineLock(kHeapLock);
  g_heap.alloc = alloc ? alloc : placeholderAlloc;
  g_heap.realloc = realloc ? realloc : placeholderRealloc;
  g_heap.free = free ? free : placeholderFree;
  g_heap.size = size ? size : placeholderSize;
  EngineUnlock(kHeapLock);
}

void kxMemResetHooks() {
  EngineLock(kHeapLock);
  g_heap.alloc = placeholderAlloc;
  g_heap.realloc = placeholderRealloc;
  g_heap.free = placeholderFree;
  g_heap.size = placeholderSize;
  g_heap.limit = kNoLimit;
  g_heap.usage = 0;
  // The release table lived on the heap that is being forgotten.
  g_heap.slots = nullptr;
  g_heap.slotCount = 0;
  g_heap.registered = 0;
  EngineUnlock(kHeapLock);
}

void kxMemConfigure(const kxHeapConfig_t* config, uint32_t limit) {
  if (!config) return;
  EngineLock(kHeapLock);
  if (config->mode != 0) {
    kxMemSetHooks(config->alloc, config->realloc, config->free, config->size);
  } else {
    g_main.arena.Init(config->regionStart, config->regionEnd);
    kxMemSetHooks(mainAlloc, mainRealloc, mainFree, mainSize);
  }
  g_heap.limit = limit;
  EngineUnlock(kHeapLock);
}

bool kxMemReserveReleaseSlots(uint32_t count) {
  if (count > 0xFFFFu) return false;
  EngineLock(kHeapLock);
  bool ok = true;
  if (!g_heap.slots || g_heap.slotCount < count) {
    auto* table = static_cast<ReleaseSlot*>(
        kxMemAlloc(count * static_cast<uint32_t>(sizeof(ReleaseSlot)), 1));
    if (!table) {
      ok = false;
    } else {
      if (g_heap.slots) {
        std::memcpy(table, g_heap.slots, g_heap.slotCount * sizeof(ReleaseSlot));
        kxMemFree(g_heap.slots);
      }
      g_heap.slots = table;
      g_heap.slotCount = static_cast<uint16_t>(count);
    }
  }
  EngineUnlock(kHeapLock);
  return ok;
}

bool kxMemRegisterRelease(void* context, kxReleaseFn callback) {
  if (!context) return false;
  EngineLock(kHeapLock);
  bool ok = false;
  if (g_heap.registered < 0xFFFFu && kxMemReserveReleaseSlots(g_heap.registered + 1u)) {
    for (uint16_t i = 0; i < g_heap.slotCount; ++i) {
      if (!g_heap.slots[i].context) {
        g_heap.slots[i] = {context, callback};
        ++g_heap.registered;
        ok = true;
        break;
      }
    }
  }
  EngineUnlock(kHeapLock);
  return ok;
}

bool kxMemUnregisterRelease(void* context) {
  if (!context) return false;
  EngineLock(kHeapLock);
  bool found = false;
  for (uint16_t i = 0; i < g_heap.slotCount; ++i) {
    if (g_heap.slots[i].context == context) {
      g_heap.slots[i] = {nullptr, nullptr};
      if (g_heap.registered) --g_heap.registered;
      found = true;
    }
  }
  EngineUnlock(kHeapLock);
  return found;
}

void kxMemForgetArenaReleaseTable() {
  EngineLock(kHeapLock);
  if (g_heap.slots && g_main.arena.Contains(g_heap.slots)) {
    g_heap.slots = nullptr;
    g_heap.slotCount = 0;
    g_heap.registered = 0;
  }
  EngineUnlock(kHeapLock);
}

void kxMemFreeReleaseTable() {
  EngineLock(kHeapLock);
  ReleaseSlot* t = g_heap.slots;
  g_heap.slots = nullptr;
  g_heap.slotCount = 0;
  g_heap.registered = 0;
  kxMemFree(t);
  EngineUnlock(kHeapLock);
}

void kxMemSetAltAllocator(kxAllocFn alloc, kxReallocFn realloc, kxFreeFn free) {
  g_heap.altAlloc = alloc;
  g_heap.altRealloc = realloc;
  g_heap.altFree = free;
}

void* kxMemAllocAlt(uint32_t size, int32_t zero) {
  if (!g_heap.altAlloc) return kxMemAlloc(size, zero);
  void* p = g_heap.altAlloc(size);
  if (p && zero) std::memset(p, 0, size);
  return p;
}

void kxMemFreeEx(void* block) {
  if (g_heap.altFree)
    g_heap.altFree(block);
  else
    kxMemFree(block);
}

void kxSetRuntimeHooks(kxRuntimeAllocFn alloc, kxRuntimeFreeFn free) {
  if (!alloc || !free) return;
  g_rtAlloc = alloc;
  g_rtFree = free;
}

void kxResetRuntimeHooks() {
  g_rtAlloc = rtMalloc;
  g_rtFree = rtFree;
}

void* kxRuntimeAlloc(uint32_t size) { return g_rtAlloc(size, nullptr); }

void* kxRuntimeCalloc(uint32_t count, uint32_t size) {
  uint64_t total = static_cast<uint64_t>(count) * size;
  if (total > 0xFFFFFFFFu) return nullptr;  // the product must not wrap
  void* p = g_rtAlloc(static_cast<uint32_t>(total), nullptr);
  if (p) std::memset(p, 0, static_cast<size_t>(total));
  return p;
}

void kxRuntimeFree(void* block) {
  if (block) g_rtFree(block, nullptr);
}

// --- allocator objects ---

void* kxCHeapAllocator::Alloc(uint32_t size) { return kxMemAlloc(size, 0); }
void* kxCHeapAllocator::Realloc(void* block, uint32_t size) { return kxMemRealloc(block, size); }
int32_t kxCHeapAllocator::Free(void* block) {
  kxMemFree(block);
  return 1;
}
int32_t kxCHeapAllocator::Usage() { return static_cast<int32_t>(kxMemGetUsage()); }

void* kxCRuntimeAllocator::Alloc(uint32_t size) { return std::malloc(size ? size : 1); }
void* kxCRuntimeAllocator::Realloc(void* block, uint32_t size) {
  return std::realloc(block, size ? size : 1);
}
int32_t kxCRuntimeAllocator::Free(void* block) {
  std::free(block);
  return 1;
}
int32_t kxCRuntimeAllocator::Usage() { return -1; }

kxCArenaAllocator::kxCArenaAllocator(int32_t lock, void* regionStart, void* regionEnd) {
  m_arena.Setup(lock);
  m_arena.Init(regionStart, regionEnd);
}

void* kxCArenaAllocator::Alloc(uint32_t size) {
  void* p = m_arena.Alloc(size);
  return p ? p : kxMemAlloc(size, 0);
}

void* kxCArenaAllocator::Realloc(void* block, uint32_t size) {
  if (!block) return Alloc(size);
  if (!m_arena.Contains(block)) return kxMemRealloc(block, size);
  if (size == 0) {
    m_arena.Free(block);
    return nullptr;
  }
  void* p = m_arena.Realloc(block, size);
  if (p) return p;
  p = kxMemAlloc(size, 0);
  if (!p) return nullptr;
  uint32_t have = m_arena.BlockSize(block) - 8;
  std::memcpy(p, block, have < size ? have : size);
  m_arena.Free(block);
  return p;
}

int32_t kxCArenaAllocator::Free(void* block) {
  if (m_arena.Contains(block))
    m_arena.Free(block);
  else
    kxMemFree(block);
  return 1;
}

int32_t kxCArenaAllocator::Usage() { return -1; }

kxCCallbackAllocator::kxCCallbackAllocator(kxAllocFn alloc, kxReallocFn realloc, kxFreeFn free,
                                           void* extra)
    : m_alloc(alloc), m_realloc(realloc), m_free(free), m_extra(extra) {}

void* kxCCallbackAllocator::Alloc(uint32_t size) { return m_alloc ? m_alloc(size) : nullptr; }
void* kxCCallbackAllocator::Realloc(void* block, uint32_t size) {
  return m_realloc ? m_realloc(block, size) : nullptr;
}
int32_t kxCCallbackAllocator::Free(void* block) {
  if (m_free) m_free(block);
  return 1;
}
int32_t kxCCallbackAllocator::Usage() { return -1; }

namespace {
kxCAllocator* makeAllocator(const kxAllocatorConfig_t* c, int32_t lock) {
  if (!c || c->mode == 2) return new (std::nothrow) kxCHeapAllocator();
  if (c->mode == 0) return new (std::nothrow) kxCArenaAllocator(lock, c->regionStart, c->regionEnd);
  return new (std::nothrow) kxCCallbackAllocator(c->alloc, c->realloc, c->free, c->extra);
}
}  // namespace

void kxCreateAllocators(const kxAllocatorConfig_t* kind9, const kxAllocatorConfig_t* kind10) {
  kxDestroyAllocators();
  g_allocators[kxAllocEngineHeap] = new (std::nothrow) kxCHeapAllocator();
  g_allocators[kxAllocRuntime] = new (std::nothrow) kxCRuntimeAllocator();
  g_allocators[kxAllocKind9] = makeAllocator(kind9, 9);
  g_allocators[kxAllocKind10] = makeAllocator(kind10, 10);
}

void kxDestroyAllocators() {
  for (auto*& a : g_allocators) {
    delete a;
    a = nullptr;
  }
}

kxCAllocator* kxGetAllocator(int32_t index) {
  if (index < 0 || index > 3) return nullptr;
  return g_allocators[index];
}

bool kxSetFileHooks(const kxFileHooks_t* t) {
  if (!t || !t->Open || !t->Close || !t->Seek || !t->Read || !t->Exists || !t->IsValidPath ||
      !t->GetFileId || !t->OpenById || !t->GetPathById)
    return false;
  g_fileHooks = t;
  return true;
}

const kxFileHooks_t* FileHooks::Get() { return g_fileHooks; }

void FileHooks::Withdraw(const kxFileHooks_t* table) {
  if (table != nullptr && g_fileHooks == table) g_fileHooks = nullptr;
}
