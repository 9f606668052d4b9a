// Allocation of map-side engine objects by kind: each kind allocates
// elements of one object type, whose size the target owning that type
// registers once. Kinds 8 and 9 (record decoders and their callback chains)
// come from the alternative allocator, the others from the engine heap.
//
// Kinds: 0 loaded map (layer table), 1 engine file record, 2 layer cursor,
// 3 layer query, 4 block reader, 5 search-object handle, 6 block cursor,
// 7 record index of a data block, 8 record decoder, 9 callback chain entry.
#pragma once

#include <cstdint>

constexpr int32_t kxKindCount = 10;

// Element size of a kind; 0 for a kind nobody registered or out of range.
uint32_t kxMemKindSize(int32_t kind);
// Sets the element size of a kind (0..9); other kinds are ignored.
void kxMemSetKindSize(int32_t kind, uint32_t size);

// Zero-filled memory for `count` objects of the kind; null for a kind of
// size 0, a count of 0, a product that does not fit 32 bits, or no memory.
void* kxMemAllocTyped(int32_t kind, uint32_t count);
// Gives a block of kxMemAllocTyped back to the allocator of its kind.
void kxMemFreeTyped(int32_t kind, void* block);
