// The engine's small-object pool (a 100,000-byte static region, set up on
// first use while the map set exists) and the memory configuration step that
// wires the main heap, the alternative allocator, the runtime hooks and the
// allocator set; kxPoolResetAll forgets every arena when the map set goes.
#pragma once

#include <cstdint>

#include "kx/heap.h"

constexpr uint32_t kxSmallPoolBytes = 100000;

// A block from the small-object pool while the map set exists and the pool has
// room, else from the runtime heap; null only when both fail.
void* kxPoolAlloc(uint32_t size);
// A pool block goes back to the pool (only while the map set exists; after it
// is gone the block is left alone); any other block to the runtime heap.
void kxPoolFree(void* block);
// True when the address lies in the small-object region.
bool kxPoolOwns(const void* block);

struct kxMemoryConfig_t {
  uint32_t limit;
  kxHeapConfig_t mainHeap;
  kxAllocatorConfig_t kind9;
  int32_t altMode;  // 0 arena over the region, 2 none, other: the functions
  void* altStart;
  void* altEnd;
  kxAllocFn altAlloc;
  kxReallocFn altRealloc;
  kxFreeFn altFree;
  kxAllocatorConfig_t kind10;
  int32_t runtimeMode;  // 0 arena over the region, 2 the runtime library, other: the functions
  void* runtimeStart;
  void* runtimeEnd;
  kxRuntimeAllocFn runtimeAlloc;
  kxRuntimeFreeFn runtimeFree;
};

// Returns false (and installs only the runtime hooks) when the main heap mode
// is 2. Also known as kxInstallMemoryConfig.
bool kxMemConfigureAll(const kxMemoryConfig_t* config);
// Also known as kxResetPools.
void kxPoolResetAll();

// The arenas of the alternative allocator (lock 8), the runtime hooks (lock
// 13) and the small-object pool (lock 14), for inspection.
kxCHeapArena* kxAltArena();
kxCHeapArena* kxRuntimeArena();
kxCHeapArena* kxSmallPoolArena();
