// Record arrays in a memory pool.
#include "media/sysarray.h"

#include <cstring>

#include "media/ptrcontainers.h"

namespace {

// Keeps equal-sized records side by side in one pool block and tracks the index of the last one,
// so an empty array holds -1 and the count is that index plus one. Append grows the block through
// Reserve and copies the record to the end; Insert appends, then lets Move carry the record down
// to its place. A Reserve that changes the capacity replaces the block, so pointers obtained from
// Get are stale afterwards.
uint8_t* at(const SysRecordArray* a, int32_t i) {
  return static_cast<uint8_t*>(a->items) + static_cast<size_t>(i) * a->elementSize;
}

}  // namespace

int32_t SysRecordArrayCreate(int32_t elementSize, SysPool pool, SysRecordArray** out) {
  if (!out || elementSize <= 0 || elementSize % 4) return kSysBadArg;
  auto* a = static_cast<SysRecordArray*>(SysMemAlloc(pool, sizeof(SysRecordArray)));
  if (!a) return kSysNoMemory;
  *a = SysRecordArray{nullptr, 0, -1, elementSize, pool};
  *out = a;
  return kSysOk;
}

int32_t SysRecordArrayDestroy(SysRecordArray* a) {
  if (!a) return kSysBadArg;
  SysMemFree(a->pool, a->items);
  SysMemFree(a->pool, a);
  return kSysOk;
}

int32_t SysRecordArrayReserve(SysRecordArray* a, int32_t capacity) {
  if (!a) return kSysBadArg;
  // The capacity must cover the records held: with last at 4, asking for 5 passes and 4 is
  // refused.
  if (capacity <= 0 || capacity <= a->last) return kSysBadArg;
  if (capacity > 0x7FFFFFF0) return kSysNoMemory;
  // Rounds up to a multiple of 8, so 9 becomes 16; the limit above keeps the + 7 from overflowing.
  const int32_t rounded = (capacity + 7) & ~7;
  // A smaller capacity that still exceeds the count goes on and shrinks the block.
  if (rounded <= a->last + 1 || rounded == a->capacity) return kSysOk;
  void* fresh = SysMemAlloc(a->pool, static_cast<size_t>(rounded) * a->elementSize);
  if (!fresh) return kSysNoMemory;
  if (a->items) std::memcpy(fresh, a->items, static_cast<size_t>(a->last + 1) * a->elementSize);
  SysMemFree(a->pool, a->items);
  a->items = fresh;
  a->capacity = rounded;
  return kSysOk;
}

int32_t SysRecordArrayAppend(SysRecordArray* a, const void* element, int32_t* index) {
  if (!a || !element) return kSysBadArg;
  if (a->last + 1 >= a->capacity) {
    const int32_t rc = SysRecordArrayReserve(a, a->capacity + SysPtrGrowthStep(a->capacity));
    if (rc != kSysOk) return rc;
  }
  ++a->last;
  std::memcpy(at(a, a->last), element, a->elementSize);
  if (index) *index = a->last;
  return kSysOk;
}

int32_t SysRecordArrayInsert(SysRecordArray* a, int32_t index, const void* element) {
  if (!a || !element || index < 0 || index > a->last + 1) return kSysBadArg;
  const int32_t rc = SysRecordArrayAppend(a, element, nullptr);
  if (rc != kSysOk) return rc;
  // The record already stands at the end; 1 tells the caller that the insert was a plain append.
  if (index == a->last) return 1;
  SysRecordArrayMove(a, a->last, index);
  return kSysOk;
}

int32_t SysRecordArrayRemove(SysRecordArray* a, int32_t index, int32_t count) {
  if (!a || index < 0 || count <= 0 || index + count > a->last + 1) return kSysBadArg;
  // Removing 2 of 10 records at index 3 leaves 10 - 5 = 5 to slide down.
  const int32_t after = a->last + 1 - (index + count);
  if (after > 0)
    std::memmove(at(a, index), at(a, index + count), static_cast<size_t>(after) * a->elementSize);
  a->last -= count;
  return kSysOk;
}

int32_t SysRecordArrayMove(SysRecordArray* a, int32_t from, int32_t to) {
  if (!a || from < 0 || to < 0 || from > a->last || to > a->last) return kSysBadArg;
  if (from == to) return kSysOk;
  // Records up to 256 bytes are held on the stack, which spares a pool allocation per move.
  uint8_t aside[256];
  void* held = a->elementSize <= 256 ? aside : SysMemAlloc(a->pool, a->elementSize);
  if (!held) return kSysNoMemory;
  const size_t e = a->elementSize;
  std::memcpy(held, at(a, from), e);
  // Moving 1 to 3 slides records 2 and 3 down by one; the other branch slides them up.
  if (from < to)
    std::memmove(at(a, from), at(a, from + 1), static_cast<size_t>(to - from) * e);
  else
    std::memmove(at(a, to + 1), at(a, to), static_cast<size_t>(from - to) * e);
  std::memcpy(at(a, to), held, e);
  if (held != aside) SysMemFree(a->pool, held);
  return kSysOk;
}

int32_t SysRecordArrayIsValidIndex(const SysRecordArray* a, int32_t index) {
  return a && index >= 0 && index <= a->last ? 1 : 0;
}

int32_t SysRecordArrayLastIndex(const SysRecordArray* a) { return a ? a->last : -1; }
int32_t SysRecordArrayCount(const SysRecordArray* a) { return a ? a->last + 1 : 0; }

int32_t SysRecordArrayGet(const SysRecordArray* a, int32_t index, void** element) {
  if (!element || !SysRecordArrayIsValidIndex(a, index)) return kSysBadArg;
  *element = at(a, index);
  return kSysOk;
}
