// Allocation by object kind (see typedalloc.h). The size table is written
// once per kind at start-up by the owning target and only read afterwards.
#include "kx/typedalloc.h"

#include <atomic>

#include "kx/heap.h"

namespace {
std::atomic<uint32_t> g_kindSize[kxKindCount];

bool FromAltAllocator(int32_t kind) { return kind == 8 || kind == 9; }
}  // namespace

uint32_t kxMemKindSize(int32_t kind) {
  if (kind < 0 || kind >= kxKindCount) return 0;
  return g_kindSize[kind].load(std::memory_order_relaxed);
}

void kxMemSetKindSize(int32_t kind, uint32_t size) {
  if (kind < 0 || kind >= kxKindCount) return;
  g_kindSize[kind].store(size, std::memory_order_relaxed);
}

void* kxMemAllocTyped(int32_t kind, uint32_t count) {
  uint64_t bytes = static_cast<uint64_t>(kxMemKindSize(kind)) * count;
  // The whole product is kept: a 16-bit product would hand out a block far
  // smaller than the objects asked for.
  if (bytes == 0 || bytes > UINT32_MAX) return nullptr;
  if (FromAltAllocator(kind)) return kxMemAllocAlt(static_cast<uint32_t>(bytes), 1);
  return kxMemAlloc(static_cast<uint32_t>(bytes), 1);
}

void kxMemFreeTyped(int32_t kind, void* block) {
  if (!block) return;
  if (FromAltAllocator(kind))
    kxMemFreeEx(block);
  else
    kxMemFree(block);
}
