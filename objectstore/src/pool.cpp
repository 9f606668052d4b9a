// The library's only route to memory: the pool exports, with a test seam
// that fails a chosen number of allocations.
#include "ovnpool.h"

#include <atomic>
#include <limits>

#include "ovnmpool.h"

namespace {
std::atomic<int32_t> g_failNext{0};
}

void* ovnPoolAlloc(std::size_t size) noexcept {
  if (size == 0 || size > std::numeric_limits<uint32_t>::max()) return nullptr;
  if (g_failNext.load(std::memory_order_relaxed) > 0 &&
      g_failNext.fetch_sub(1, std::memory_order_relaxed) > 0) {
    return nullptr;
  }
  return _ovnMPoolAlloc(static_cast<uint32_t>(size));
}

void ovnPoolFree(void* block) noexcept {
  if (block) _ovnMPoolFree(block);
}

void ovnPoolFailNextAllocations(int32_t count) noexcept { g_failNext.store(count < 0 ? 0 : count); }
