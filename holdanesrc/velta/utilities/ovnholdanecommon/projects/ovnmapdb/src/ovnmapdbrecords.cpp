// Attribute comparison and the traffic location list; see ovnmapdbrecords.h.
#include "ovnmapdbrecords.h"

#include <cstdlib>
#include <new>

// Compares attribute records and keeps a growable array of traffic locations behind a handle. The
// comparison looks only at end points, class, feature and part, so records differing in flags or
// speeds still count as the same. The list is created empty, gets its memory at the first Add, and
// must be released through kxTrafficLocListDelete.
bool ovnIsSameSegmentAttr(const ovnSegmentAttr_t* a, const ovnSegmentAttr_t* b) {
  if (a == nullptr || b == nullptr) return false;
  return a->m_StartPoint == b->m_StartPoint && a->m_EndPoint == b->m_EndPoint &&
         a->m_nRoadClass == b->m_nRoadClass && a->m_nClassValue == b->m_nClassValue &&
         a->m_nFeature == b->m_nFeature && a->m_nPart == b->m_nPart;
}

int32_t kxTrafficLocArray::Add(kxTrafficLocArray* list, const kxTrafficLoc_t& loc) {
  if (list == nullptr || list->m_nCount >= 0xFFFF) return 0;
  if (list->m_nCount >= list->m_nCapacity) {
    // With no growth step set, capacity goes from 0 to 10 at the first entry and to 20 at the
    // eleventh.
    const int32_t capacity = list->m_nCapacity + (list->m_nGrow > 0 ? list->m_nGrow : 10);
    void* block =
        std::realloc(list->m_pData, static_cast<size_t>(capacity) * sizeof(kxTrafficLoc_t));
    // The old block stays valid when realloc fails, so m_pData is replaced only after this test
    // and the list survives.
    if (block == nullptr) return 0;
    list->m_pData = static_cast<kxTrafficLoc_t*>(block);
    list->m_nCapacity = capacity;
  }
  list->m_pData[list->m_nCount++] = loc;
  return 1;
}

void kxTrafficLocArray::Clear(kxTrafficLocArray* list) {
  if (list == nullptr) return;
  std::free(list->m_pData);
  list->m_pData = nullptr;
  list->m_nCapacity = 0;
  list->m_nCount = 0;
}

int32_t kxCreateTrafficLocList(kxTrafficLocArray** handle) {
  if (handle == nullptr) return 0;
  *handle = new (std::nothrow) kxTrafficLocArray();
  return *handle != nullptr ? 1 : 0;
}

void kxTrafficLocListDelete(kxTrafficLocArray** handle) {
  if (handle == nullptr || *handle == nullptr) return;
  kxTrafficLocArray::Clear(*handle);
  delete *handle;
  *handle = nullptr;
}

uint16_t kxTrafficLocListGetCount(kxTrafficLocArray** handle) {
  // The cast loses nothing, as Add() stops at 65535 entries.
  return handle != nullptr && *handle != nullptr ? static_cast<uint16_t>((*handle)->m_nCount) : 0;
}

kxTrafficLoc_t* kxTrafficLocListGetAt(kxTrafficLocArray** handle, uint16_t index) {
  if (handle == nullptr || *handle == nullptr || index >= (*handle)->m_nCount) return nullptr;
  // This points into the array itself, so a later Add() that grows it can leave the pointer
  // dangling.
  return &(*handle)->m_pData[index];
}
