// The five exports of PoolkeepCE / PoolkeepPC32 over one process-wide pool
// and private heap. The objects are built in static storage and never
// destroyed: unload only empties them, so a call that arrives during process
// exit still finds a working allocator.
#pragma GCC visibility push(default)
#include "ovnmpool.h"
#pragma GCC visibility pop

#include <new>

#include "mempool.h"

namespace {

alignas(poolkeep::PrivateHeap) unsigned char g_heapStorage[sizeof(poolkeep::PrivateHeap)];
alignas(poolkeep::MemPool) unsigned char g_poolStorage[sizeof(poolkeep::MemPool)];
poolkeep::PrivateHeap* g_heap = nullptr;
poolkeep::MemPool* g_pool = nullptr;

__attribute__((constructor(101))) void LoadPool() {
  g_heap = new (g_heapStorage) poolkeep::PrivateHeap(true);
  g_pool = new (g_poolStorage) poolkeep::MemPool(*g_heap);
}

__attribute__((destructor(101))) void UnloadPool() {
  g_pool->Unload();
  g_heap->Unload();
}

}  // namespace

extern "C" {

void* _ovnMPoolAlloc(uint32_t size) { return g_pool->Alloc(size); }

void _ovnMPoolFree(void* block) { g_pool->Free(block); }

void* __ovnHeapAlloc(uint32_t size) { return g_heap->Alloc(size); }

uint32_t __ovnHeapFree(void* block) { return g_heap->Free(block); }

void* __ovnHeapReAlloc(void* block, uint32_t size) { return g_heap->ReAlloc(block, size); }
}
