// The engine heap of a test over a region the test owns.
#pragma once

#include <cstdint>
#include <vector>

#include "kx/heap.h"

namespace kxtest {

// Configures the engine heap over the region (which must outlive its use);
// every pool of the engine allocates there.
inline void UseEngineHeap(std::vector<uint8_t>& region) {
  kxHeapConfig_t heap{};
  heap.regionStart = region.data();
  heap.regionEnd = region.data() + region.size();
  kxMemConfigure(&heap, 0xFFFFFFFFu);
}

}  // namespace kxtest
