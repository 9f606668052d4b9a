// SysRecordArray: a growable array of fixed-size records (a non-zero
// multiple of 4 bytes) in a memory pool (media/sys.h). The component
// manager keeps its class and property tables in them. Not synchronised.
#pragma once

#include <cstdint>

#include "media/sys.h"

struct SysRecordArray {
  void* items;
  int32_t capacity;  // elements
  int32_t last;      // index of the last element, -1 when empty
  int32_t elementSize;
  SysPool pool;
};

// 2 when the size is 0 or not a multiple of 4 or out is null; 4 out of memory.
int32_t SysRecordArrayCreate(int32_t elementSize, SysPool pool, SysRecordArray** out);
int32_t SysRecordArrayDestroy(SysRecordArray* array);
// Capacity rounded up to a multiple of 8: 2 when <= 0 or not above the
// last index; 0 without change when it is not above the count or equals
// the capacity; 4 out of memory.
int32_t SysRecordArrayReserve(SysRecordArray* array, int32_t capacity);
// Copies the element in at the end (growing by 32 up to capacity 64, 320
// up to 1024, 1024 up to 5120, 512 up to 20480, 128 up to 204800, then 32);
// the new index in *index when given.
int32_t SysRecordArrayAppend(SysRecordArray* array, const void* element, int32_t* index);
// Inserts before `index` (up to the count): 0 when it moved the element
// into place, 1 when it was appended at the end, 2 out of range, 4 memory.
int32_t SysRecordArrayInsert(SysRecordArray* array, int32_t index, const void* element);
int32_t SysRecordArrayRemove(SysRecordArray* array, int32_t index, int32_t count);
int32_t SysRecordArrayMove(SysRecordArray* array, int32_t from, int32_t to);
int32_t SysRecordArrayIsValidIndex(const SysRecordArray* array, int32_t index);
int32_t SysRecordArrayLastIndex(const SysRecordArray* array);
int32_t SysRecordArrayCount(const SysRecordArray* array);
// The element in place (not a copy): 0, or 2 out of range.
int32_t SysRecordArrayGet(const SysRecordArray* array, int32_t index, void** element);
