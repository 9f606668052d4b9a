// Segment identifier list handles and comparison; see ovnsegidlist.h.
#include "ovnsegidlist.h"

#include <new>

// Wraps segment identifier lists in handle functions that accept a null handle or an empty one,
// and compares two identifiers by direction. A list made here belongs to the caller until
// kxSegIDListDelete frees it and nulls the handle.
int32_t kxCreateSegIDList(kxISegIDList** handle) {
  if (handle == nullptr) return 0;
  *handle = new (std::nothrow) kxCSegIDList();
  return *handle != nullptr ? 1 : 0;
}

void kxSegIDListDelete(kxISegIDList** handle) {
  if (handle == nullptr || *handle == nullptr) return;
  delete *handle;
  *handle = nullptr;
}

void kxSegIDListClear(kxISegIDList** handle) {
  if (handle != nullptr && *handle != nullptr) (*handle)->Clear();
}

uint16_t kxSegIDListGetCount(kxISegIDList** handle) {
  return handle != nullptr && *handle != nullptr ? (*handle)->GetCount() : 0;
}

kxSegID_t* kxSegIDListGetAt(kxISegIDList** handle, uint16_t index) {
  return handle != nullptr && *handle != nullptr ? (*handle)->GetAt(index) : nullptr;
}

int32_t kxSegIDListAdd(kxISegIDList** handle, const kxSegID_t* id) {
  if (handle == nullptr || *handle == nullptr || id == nullptr) return 0;
  return (*handle)->Add(*id);
}

void kxSegIDListCopy(kxISegIDList** destination, kxISegIDList** source) {
  if (destination == source || destination == nullptr || *destination == nullptr) return;
  // Two handles may refer to one list; clearing it as the destination would destroy the source
  // before it is copied.
  if (source != nullptr && *destination == *source) return;
  (*destination)->Clear();
  if (source == nullptr || *source == nullptr) return;
  const uint16_t n = (*source)->GetCount();
  for (uint16_t i = 0; i < n; ++i) {
    // Copying ends at the first refused entry, leaving the leading part of the source in place.
    if ((*destination)->Add(*(*source)->GetAt(i)) == 0) return;
  }
}

// Returns 1 for the same direction, 2 for the opposite one and 0 for different segments. Indexes 3
// to 7 against 7 to 3 give 2.
int32_t kxDbCompareSegID(const kxCDbSession*, const kxSegID_t* a, const kxSegID_t* b) {
  if (a == nullptr || b == nullptr || !a->IsSameSegment(*b)) return 0;
  if (a->StartIndex() == b->StartIndex() && a->EndIndex() == b->EndIndex()) return 1;
  if (a->StartIndex() == b->EndIndex() && a->EndIndex() == b->StartIndex()) return 2;
  return 0;
}
