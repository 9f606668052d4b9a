// The navigation engine's side of the map types: segment identifier lists
// held through handles (a handle is the address of the caller's list
// pointer), the map database session of a handle, and the comparison of two
// segment identifiers. Lists belong to their caller and are not locked.
#pragma once

#include <cstdint>

#include "kx/engineinstance.h"
#include "kx/segid.h"

// A new empty list in *handle; 1, or 0 with null in *handle when memory ran out.
int32_t kxCreateSegIDList(kxISegIDList** handle);
// Deletes the list and nulls *handle; nothing when it holds null.
void kxSegIDListDelete(kxISegIDList** handle);
void kxSegIDListClear(kxISegIDList** handle);
uint16_t kxSegIDListGetCount(kxISegIDList** handle);
// Null when the index is not below the count.
kxSegID_t* kxSegIDListGetAt(kxISegIDList** handle, uint16_t index);
// 1 when stored, else 0.
int32_t kxSegIDListAdd(kxISegIDList** handle, const kxSegID_t* id);
// Nothing when both handles are the same; else clears the destination and
// adds the source's identifiers in order, stopping at the first refused.
void kxSegIDListCopy(kxISegIDList** destination, kxISegIDList** source);

// The pair of a handle and its engine interface object. Owns neither; valid
// while the interface object is not null.
class kxCDbSession {
 public:
  explicit kxCDbSession(kxCDbHandle* handle)
      : m_pInterface(kxCDbHandle::GetEngineInterface(handle)), m_pHandle(handle) {}
  bool IsValid() const { return m_pInterface != nullptr; }
  kxCDbInterface* Self() const { return m_pInterface; }
  kxCDbHandle* GetHandle() const { return m_pHandle; }

 private:
  kxCDbInterface* m_pInterface;
  kxCDbHandle* m_pHandle;
};

// 1 same segment and direction, 2 same segment in the opposite direction,
// 0 otherwise (also when either is not valid). The session is not used.
int32_t kxDbCompareSegID(const kxCDbSession* session, const kxSegID_t* first,
                         const kxSegID_t* second);
