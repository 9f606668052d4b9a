// Memory pool exports (PoolkeepCE on the device, PoolkeepPC32 on the PC):
// small fixed-size blocks from per-size free lists, and a private heap over a
// reserved region; both fall back to the C heap.
// Blocks from _ovnMPoolAlloc go back through _ovnMPoolFree; blocks from the
// heap calls through __ovnHeapFree or __ovnHeapReAlloc. Any thread may call.
#pragma once

#include <cstdint>

extern "C" {
void* _ovnMPoolAlloc(uint32_t size);
void _ovnMPoolFree(void* block);
void* __ovnHeapAlloc(uint32_t size);
uint32_t __ovnHeapFree(void* block);
void* __ovnHeapReAlloc(void* block, uint32_t size);
}
