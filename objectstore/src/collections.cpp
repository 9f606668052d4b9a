// Object id list, object type set and value list.
#include "ovnenum.h"
#include "ovnvariantlist.h"

// The range test runs on the signed index before the cast to size_t, so -1 is refused instead of
// turning into a huge offset. A refused call leaves *oid as it was.
bool ovnCOidList::GetAt(int32_t index, int32_t* oid) const {
  if (index < 0 || index >= GetCount() || !oid) return false;
  *oid = m_ids[static_cast<size_t>(index)];
  return true;
}

// Hands out the address of the stored id, so a write through it changes the list itself.
bool ovnCOidList::GetAt(int32_t index, int32_t** oid) {
  if (index < 0 || index >= GetCount() || !oid) return false;
  *oid = &m_ids[static_cast<size_t>(index)];
  return true;
}

bool ovnCOidList::SetAt(int32_t index, int32_t oid) {
  if (index < 0 || index >= GetCount()) return false;
  m_ids[static_cast<size_t>(index)] = oid;
  return true;
}

namespace {
// The enumerator type is deduced from the out pointer, so one body serves the id list, the type
// set and the value list. The reference added before the hand-out is the caller's to release.
template <class E, class C>
bool HandOut(const C& container, E** out) {
  if (!out) return false;
  E* e = E::Create(container);
  if (!e) return false;
  e->_AddRef();
  *out = e;
  return true;
}
}  // namespace

bool ovnCOidList::GetEnum(ovnCOidEnum** out) const { return HandOut(m_ids, out); }

bool ovnCUDSObjectTypes::EnumTypes(ovnCTypeEnum** out) const { return HandOut(m_types, out); }

bool ovnCDbVariantList::GetAt(int32_t index, ovnCStdVariant& out) const {
  if (index < 0 || index >= GetCount()) return false;
  out = m_values[static_cast<size_t>(index)];
  return true;
}

bool ovnCDbVariantList::GetAt(int32_t index, ovnCStdVariant** out) {
  if (index < 0 || index >= GetCount() || !out) return false;
  *out = &m_values[static_cast<size_t>(index)];
  return true;
}

// Replaces an existing element and does not grow the list: with three values, index 2 is the last
// one accepted and 3 answers false.
bool ovnCDbVariantList::SetAt(int32_t index, const ovnCStdVariant& value) {
  if (index < 0 || index >= GetCount()) return false;
  m_values[static_cast<size_t>(index)] = value;
  return true;
}

bool ovnCDbVariantList::GetEnum(ovnCVariantEnum** out) const { return HandOut(m_values, out); }
