// Memory of the object store library. Every object and buffer of the library
// comes from the memory pool (PoolkeepPC32 / PoolkeepCE) through these calls,
// so memory handed across the library boundary is freed by the same pool.
#pragma once

#include <cstddef>
#include <cstdint>

// Size 0 or an exhausted pool gives null; null is ignored by the free.
void* ovnPoolAlloc(std::size_t size) noexcept;
void ovnPoolFree(void* block) noexcept;

// Test seam: makes the next `count` pool allocations of the library fail
// (0 turns failures off). Used only by tests of the out-of-memory paths.
void ovnPoolFailNextAllocations(int32_t count) noexcept;
