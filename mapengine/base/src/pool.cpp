// Small-object pool, the alternative-allocator and runtime-hook arenas, and
// the memory configuration step of the map set.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "kx/enginelock.h"
#include "kx/pool.h"

namespace {

alignas(16) uint8_t g_smallRegion[kxSmallPoolBytes];

struct Arenas {
  kxCHeapArena small;
  kxCHeapArena alt;
  kxCHeapArena runtime;
  Arenas() {
    small.Setup(14);
    alt.Setup(8);
    runtime.Setup(13);
  }
};
Arenas g_arenas;
std::atomic<bool> g_smallReady{false};

bool inSmallRegion(const void* p) {
  auto* b = static_cast<const uint8_t*>(p);
  return b >= g_smallRegion && b < g_smallRegion + kxSmallPoolBytes;
}

void* altAlloc(uint32_t size) {
  void* p = g_arenas.alt.Alloc(size ? size : 16);
  return p ? p : kxMemAlloc(size, 0);
}

void* altRealloc(void* block, uint32_t size) {
  if (!block) return altAlloc(size);
  if (!g_arenas.alt.Contains(block)) return kxMemRealloc(block, size);
  void* p = g_arenas.alt.Realloc(block, size);
  if (p || size == 0) return p;
  p = kxMemAlloc(size, 0);
  if (!p) return nullptr;
  uint32_t have = g_arenas.alt.BlockSize(block) - 8;
  std::memcpy(p, block, have < size ? have : size);
  g_arenas.alt.Free(block);
  return p;
}

void altFree(void* block) {
  if (!block) return;
  if (g_arenas.alt.Contains(block))
    g_arenas.alt.Free(block);
  else
    kxMemFree(block);
}

void* rtArenaAlloc(uint32_t size, void*) {
  void* p = g_arenas.runtime.Alloc(size);
  return p ? p : std::malloc(size ? size : 1);
}

void rtArenaFree(void* block, void*) {
  if (g_arenas.runtime.Contains(block))
    g_arenas.runtime.Free(block);
  else
    std::free(block);
}

void* rtMalloc(uint32_t size, void*) { return std::malloc(size ? size : 1); }
void rtFree(void* block, void*) { std::free(block); }

}  // namespace

kxCHeapArena* kxAltArena() { return &g_arenas.alt; }
kxCHeapArena* kxRuntimeArena() { return &g_arenas.runtime; }
kxCHeapArena* kxSmallPoolArena() { return &g_arenas.small; }

bool kxPoolOwns(const void* block) { return block && inSmallRegion(block); }

void* kxPoolAlloc(uint32_t size) {
  if (kxMapSetAlive()) {
    if (!g_smallReady.load(std::memory_order_acquire)) {
      EngineLock(14);
      if (!g_smallReady.load(std::memory_order_relaxed)) {
        g_arenas.small.Init(g_smallRegion, g_smallRegion + kxSmallPoolBytes);
        g_smallReady.store(true, std::memory_order_release);
      }
      EngineUnlock(14);
    }
    if (void* p = g_arenas.small.Alloc(size)) return p;
  }
  return std::malloc(size ? size : 1);
}

void kxPoolFree(void* block) {
  if (inSmallRegion(block)) {
    if (kxMapSetAlive() && g_smallReady.load(std::memory_order_acquire)) g_arenas.small.Free(block);
    return;
  }
  std::free(block);
}

bool kxMemConfigureAll(const kxMemoryConfig_t* c) {
  if (!c) return false;
  bool result = false;
  if (c->mainHeap.mode != 2) {
    kxMemConfigure(&c->mainHeap, c->limit);
    if (c->altMode == 0) {
      g_arenas.alt.Init(c->altStart, c->altEnd);
      kxMemSetAltAllocator(altAlloc, altRealloc, altFree);
    } else if (c->altMode != 2) {
      kxMemSetAltAllocator(c->altAlloc, c->altRealloc, c->altFree);
    }
    kxCreateAllocators(&c->kind9, &c->kind10);
    result = true;
  }
  if (c->runtimeMode == 2) {
    kxSetRuntimeHooks(rtMalloc, rtFree);
  } else if (c->runtimeMode == 0) {
    g_arenas.runtime.Init(c->runtimeStart, c->runtimeEnd);
    kxSetRuntimeHooks(rtArenaAlloc, rtArenaFree);
  } else {
    kxSetRuntimeHooks(c->runtimeAlloc, c->runtimeFree);
  }
  return result;
}

void kxPoolResetAll() {
  kxMemForgetArenaReleaseTable();
  kxCHeapArena* arenas[] = {&g_arenas.alt, &g_arenas.runtime, &g_arenas.small, kxMainArena()};
  for (kxCHeapArena* a : arenas) {
    a->Reset();
    a->initialised = 0;
  }
  g_smallReady.store(false, std::memory_order_release);
  kxDestroyAllocators();
}
