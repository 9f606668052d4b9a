// Allocation seam: see kx/core/allocseam.h.
#include "kx/core/allocseam.h"

#include <atomic>
#include <cstdlib>

#include "kx/pool.h"

namespace {
// Wraps pool and heap allocation behind one shared countdown, so that an armed count makes the
// n-th attempt return null and lets later ones through.
std::atomic<uint32_t> g_countdown{0};
}

void kxCoreFailAllocation(uint32_t n) { g_countdown.store(n); }

bool kxCoreAllocationFails() {
  uint32_t n = g_countdown.load();
  while (n != 0) {
    // A failed exchange reloads n, so one thread alone takes the step from 1.
    if (g_countdown.compare_exchange_weak(n, n - 1)) return n == 1;
  }
  return false;
}

void* kxCorePoolAlloc(uint32_t size) {
  return kxCoreAllocationFails() ? nullptr : kxPoolAlloc(size);
}

void kxCorePoolFree(void* block) { kxPoolFree(block); }

void* kxCoreHeapAlloc(size_t size) {
  return kxCoreAllocationFails() ? nullptr : std::malloc(size ? size : 1);
}

void kxCoreHeapFree(void* block) { std::free(block); }
