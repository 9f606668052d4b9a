// Allocation seam of the core objects. Every engine-pool block and every
// runtime-heap object that this target makes goes through these helpers, so
// that a test can make a chosen allocation fail and reach the null paths.
// The countdown is process-wide; tests that arm it run one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

// A block from the engine's small-object pool (kxPoolAlloc), or null.
void* kxCorePoolAlloc(uint32_t size);
void kxCorePoolFree(void* block);
// A block from the C runtime heap, or null.
void* kxCoreHeapAlloc(size_t size);
void kxCoreHeapFree(void* block);

// Test seam: the `n`th allocation from now (1 = the next) answers null;
// 0 disarms. Every later allocation succeeds again.
void kxCoreFailAllocation(uint32_t n);
// True when the countdown says this allocation fails (and counts it).
bool kxCoreAllocationFails();

// A runtime-heap object, or null (constructor arguments forwarded).
template <class T, class... A>
T* kxCoreNew(A&&... args) {
  void* p = kxCoreHeapAlloc(sizeof(T));
  return p ? new (p) T(std::forward<A>(args)...) : nullptr;
}
// Destroys an object made by kxCoreNew (through a base with a virtual
// destructor as well); null is ignored.
template <class T>
void kxCoreDelete(T* object) {
  if (!object) return;
  object->~T();
  kxCoreHeapFree(static_cast<void*>(object));
}
