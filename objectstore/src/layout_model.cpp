// In-memory layout model: field, index, reference and table descriptions,
// their registration and lookups, list descriptions and table snapshots.
// No file I/O here (layout_file.cpp) and no built-in content
// (layout_system.cpp).
#include "ovndblayout.h"

#include <atomic>

// ---------------------------------------------------------------- field

ovnCDbFieldLayout::ovnCDbFieldLayout() : m_wOrdinal(0), m_wType(0), m_dwFlags(0) {}

ovnCDbFieldLayout::ovnCDbFieldLayout(const char16_t* name, uint16_t ordinal, uint16_t type,
                                     uint32_t flags)
    : m_strName(name), m_wOrdinal(ordinal), m_wType(type), m_dwFlags(flags) {}

ovnCDbFieldLayout::~ovnCDbFieldLayout() = default;

// The field now holds its table while the table holds the field. ovnCDbTableLayout::Unlink breaks
// this cycle through ReleaseTable. Without that call neither object would be freed.
void ovnCDbFieldLayout::SetTable(ovnCDbTableLayout* table) { m_pTable = table; }
void ovnCDbFieldLayout::ReleaseTable() { m_pTable.Release(); }

// ---------------------------------------------------------------- index

ovnCDbIndexLayout::ovnCDbIndexLayout() : m_nFlags(0), m_nIndexId(0) {}

ovnCDbIndexLayout::ovnCDbIndexLayout(uint16_t firstKey, const char16_t* name, int32_t flags,
                                     int32_t indexId)
    : m_strName(name), m_nFlags(flags), m_nIndexId(indexId) {
  m_keys.push_back(firstKey);
}

// Starts without keys, so GetKeyOrdinal answers 0xFFFF for every position until keys are added.
ovnCDbIndexLayout::ovnCDbIndexLayout(const char16_t* name, int32_t flags, int32_t indexId)
    : m_strName(name), m_nFlags(flags), m_nIndexId(indexId) {}

ovnCDbIndexLayout::~ovnCDbIndexLayout() = default;

uint16_t ovnCDbIndexLayout::GetKeyOrdinal(int32_t position) const {
  // Positions count from 0, although the ordinals returned count from 1. With keys {3, 7},
  // position 1 gives 7 and position 2 gives 0xFFFF.
  if (position < 0 || position >= GetKeyCount()) return 0xFFFF;
  return m_keys[static_cast<size_t>(position)];
}

bool ovnCDbIndexLayout::HasSameKeys(const ovnCDbIndexLayout* other) const {
  // Key order counts: {1, 2} and {2, 1} are different indexes. Flags must match as well, while
  // names and ids are ignored.
  return other && m_keys == other->m_keys && m_nFlags == other->m_nFlags;
}

bool ovnCDbIndexLayout::IsEqual(const ovnCDbIndexLayout* other) const {
  // The index id is left out, so two indexes that differ in nothing but their id are equal.
  // AddIndexLayout uses this to avoid duplicates.
  return HasSameKeys(other) && m_strName == other->m_strName;
}

void ovnCDbIndexLayout::SetTable(ovnCDbTableLayout* table) { m_pTable = table; }
void ovnCDbIndexLayout::ReleaseTable() { m_pTable.Release(); }

// ---------------------------------------------------------------- reference

ovnCDbRefLayout::ovnCDbRefLayout() : m_nRefId(0), m_nFlags(0), m_nListNumber(0) {}

ovnCDbRefLayout::ovnCDbRefLayout(ovnCDbIndexLayout* sourceIndex, ovnCDbIndexLayout* targetIndex,
                                 const char16_t* name, const char16_t* secondName, int32_t refId,
                                 int32_t flags)
    : m_strName(name),
      m_strSecondName(secondName),
      m_nRefId(refId),
      m_nFlags(flags),
      m_pSourceIndex(sourceIndex),
      m_pTargetIndex(targetIndex),
      m_nListNumber(0) {}

ovnCDbRefLayout::~ovnCDbRefLayout() = default;

ovnCDbTableLayout* ovnCDbRefLayout::GetTargetTable() const {
  // The target table is not stored in the reference but reached through the target index. It
  // becomes null once that index lets go of its table.
  return m_pTargetIndex ? m_pTargetIndex->GetTable() : nullptr;
}

void ovnCDbRefLayout::SetSourceTable(ovnCDbTableLayout* table) { m_pSourceTable = table; }

// Cuts both indexes off their tables, not just this reference off the indexes. Other references
// that use the same target index lose their target table too, so this belongs to tearing down a
// whole layout.
void ovnCDbRefLayout::Unlink() {
  if (m_pSourceIndex) m_pSourceIndex->ReleaseTable();
  if (m_pTargetIndex) m_pTargetIndex->ReleaseTable();
  // The indexes may be released only after the two calls above, which still need the pointers.
  m_pSourceIndex.Release();
  m_pTargetIndex.Release();
  m_pSourceTable.Release();
}

bool ovnCDbRefLayout::IsSelfReference() const {
  const ovnCDbTableLayout* target = GetTargetTable();
  // Compares table ids, not pointers. A reference that is not registered or has been unlinked
  // answers false.
  return m_pSourceTable && target && m_pSourceTable->GetTableID() == target->GetTableID();
}

bool ovnCDbRefLayout::Connects(int32_t sourceTableId, int32_t targetTableId) const {
  const ovnCDbTableLayout* target = GetTargetTable();
  // Direction matters: a reference from table 5 to table 9 connects (5, 9) but not (9, 5).
  return target && m_pSourceTable && m_pSourceTable->GetTableID() == sourceTableId &&
         target->GetTableID() == targetTableId;
}

bool ovnCDbRefLayout::AddObjectType(int32_t tableId) {
  // The set is created with the first type, so a reference without types keeps a null pointer,
  // which Save writes as a count of 0.
  if (!m_pObjectTypes) {
    m_pObjectTypes = ovnCUDSObjectTypes::Create();
    if (!m_pObjectTypes) return false;
  }
  m_pObjectTypes->AddType(tableId);
  return true;
}

// ---------------------------------------------------------------- table

ovnCDbTableLayout::ovnCDbTableLayout()
    : m_nTableId(0),
      m_nFlags(0),
      m_wObjectRootOrdinal(0),
      m_nExtraValue(0),
      m_bHasQuickSpell(false) {}

// Delegates to the default constructor so that the numbers start at 0. A delegating constructor
// cannot have other member initializers, hence the assignment in the body.
ovnCDbTableLayout::ovnCDbTableLayout(ovnCDbLayout* layout) : ovnCDbTableLayout() {
  m_pLayout = layout;
}

ovnCDbTableLayout::ovnCDbTableLayout(ovnCDbLayout* layout, int32_t tableId, const char16_t* name,
                                     int32_t flags)
    : ovnCDbTableLayout() {
  m_pLayout = layout;
  m_nTableId = tableId;
  m_strName = name;
  m_nFlags = flags;
}

ovnCDbTableLayout::~ovnCDbTableLayout() = default;

void ovnCDbTableLayout::SetLayout(ovnCDbLayout* layout) { m_pLayout = layout; }

namespace {

// Shared end of the lookups. The caller receives a counted reference and has to release it. With a
// null out the call is a plain test for existence, and no reference is added.
template <class T>
bool HandOut(T* object, T** out) {
  if (!object) return false;
  if (out) {
    object->_AddRef();
    *out = object;
  }
  return true;
}

// Creates an enumerator over the items and gives the caller one reference to it. Here a null out
// is a failure, because there would be nobody to own the enumerator.
template <class E, class C>
bool MakeEnum(const C& items, E** out) {
  if (!out) return false;
  *out = nullptr;
  E* e = E::Create(items);
  if (!e) return false;
  e->_AddRef();
  *out = e;
  return true;
}

}  // namespace

bool ovnCDbTableLayout::GetFieldOrdinal(const char16_t* name, uint16_t* ordinal) const {
  for (const auto& f : m_fields) {
    // compare_nocase is used as a test for equality, true on a match, and not as a three-way
    // comparison like strcmp. The first field that matches wins.
    if (f->GetName().compare_nocase(name)) {
      if (ordinal) *ordinal = f->GetOrdinal();
      return true;
    }
  }
  return false;
}

bool ovnCDbTableLayout::GetField(uint16_t ordinal, ovnCDbFieldLayout** out) const {
  if (out) *out = nullptr;
  for (const auto& f : m_fields)
    if (f->GetOrdinal() == ordinal) return HandOut(f.get(), out);
  return false;
}

bool ovnCDbTableLayout::AddField(const char16_t* name, uint16_t type, uint32_t flags,
                                 ovnCDbFieldLayout** out) {
  if (out) *out = nullptr;
  if (m_fields.size() >= 0xFFFF) return false;  // the ordinal would wrap
  // The ordinal is the position plus one: in a table with 3 fields the new field gets 4. Load
  // enforces the same numbering for fields that come from a file.
  ovnCDbFieldLayout* f =
      new ovnCDbFieldLayout(name, static_cast<uint16_t>(m_fields.size() + 1), type, flags);
  if (!f) return false;
  ovnCUDSObjectPtr<ovnCDbFieldLayout> hold(f);
  AddFieldLayout(f);
  return HandOut(f, out);
}

void ovnCDbTableLayout::AddFieldLayout(ovnCDbFieldLayout* field) {
  if (!field) return;
  // One such field is enough to mark the table, and the mark stays until Unlink.
  if (field->GetFlags() & ovnFieldQuickSpell) m_bHasQuickSpell = true;
  field->SetTable(this);
  m_fields.emplace_back(field);
}

bool ovnCDbTableLayout::EnumFields(ovnCDbFieldEnum** out) const { return MakeEnum(m_fields, out); }

bool ovnCDbTableLayout::GetIndexID(const char16_t* name, int32_t* indexId) const {
  for (const auto& i : m_indexes) {
    if (i->GetName().compare_nocase(name)) {
      if (indexId) *indexId = i->GetIndexID();
      return true;
    }
  }
  return false;
}

bool ovnCDbTableLayout::GetIndex(int32_t indexId, ovnCDbIndexLayout** out) const {
  if (out) *out = nullptr;
  for (const auto& i : m_indexes)
    if (i->GetIndexID() == indexId) return HandOut(i.get(), out);
  return false;
}

bool ovnCDbTableLayout::AddIndex(uint16_t firstKey, const char16_t* name, int32_t flags,
                                 ovnCDbIndexLayout** out) {
  if (out) *out = nullptr;
  // The id follows the number of indexes, so a table with 2 indexes proposes 3 for the new one.
  ovnCDbIndexLayout* index = new ovnCDbIndexLayout(firstKey, name, flags, GetIndexCount() + 1);
  if (!index) return false;
  // AddIndexLayout may keep an equal index and not this one. The new object then goes away with
  // this pointer, and the caller gets the index that was already there.
  ovnCUDSObjectPtr<ovnCDbIndexLayout> hold(index);
  AddIndexLayout(index, out);
  return true;
}

void ovnCDbTableLayout::AddIndexLayout(ovnCDbIndexLayout* index, ovnCDbIndexLayout** out) {
  if (out) *out = nullptr;
  if (!index) return;
  for (const auto& present : m_indexes) {
    if (present->IsEqual(index)) {
      HandOut(present.get(), out);
      return;
    }
  }
  // The table is set only after the search for duplicates, so an index that is turned away is not
  // tied to this table.
  index->SetTable(this);
  m_indexes.emplace_back(index);
  HandOut(index, out);
}

bool ovnCDbTableLayout::EnumIndexes(ovnCDbIndexEnum** out) const {
  return MakeEnum(m_indexes, out);
}

bool ovnCDbTableLayout::EnumDistinctIndexes(ovnCDbIndexEnum** out) {
  // The list is built when it is found empty and reused afterwards. Of several indexes with the
  // same keys and flags, the first one added stands for all. Given A{1}, B{1} and C{2} with equal
  // flags, the result is A and C.
  if (m_distinctIndexes.empty()) {
    for (size_t i = 0; i < m_indexes.size(); ++i) {
      bool seen = false;
      for (size_t j = 0; j < i && !seen; ++j) seen = m_indexes[j]->HasSameKeys(m_indexes[i].get());
      if (!seen) m_distinctIndexes.push_back(m_indexes[i]);
    }
  }
  return MakeEnum(m_distinctIndexes, out);
}

bool ovnCDbTableLayout::GetRefID(const char16_t* name, int32_t* refId) const {
  for (const auto& r : m_refs) {
    // Either name of the reference will do. The references are tried in the order they were
    // registered, and the first match on either name decides.
    if (r->GetSecondName().compare_nocase(name) || r->GetName().compare_nocase(name)) {
      if (refId) *refId = r->GetRefID();
      return true;
    }
  }
  return false;
}

bool ovnCDbTableLayout::GetRef(int32_t refId, ovnCDbRefLayout** out) const {
  if (out) *out = nullptr;
  for (const auto& r : m_refs)
    if (r->GetRefID() == refId) return HandOut(r.get(), out);
  return false;
}

bool ovnCDbTableLayout::AddRef(ovnCDbIndexLayout* sourceIndex, ovnCDbIndexLayout* targetIndex,
                               int32_t refId, const char16_t* name, const char16_t* secondName,
                               int32_t flags, ovnCDbRefLayout** out) {
  if (out) *out = nullptr;
  // -1 asks for a generated id, one more than the number of references in the layout's map: 5
  // entries give 6. A table without a layout gives 1.
  if (refId == -1) refId = (m_pLayout ? m_pLayout->GetRefCount() : 0) + 1;
  ovnCDbRefLayout* ref =
      new ovnCDbRefLayout(sourceIndex, targetIndex, name, secondName, refId, flags);
  if (!ref) return false;
  ovnCUDSObjectPtr<ovnCDbRefLayout> hold(ref);
  RegisterRef(ref);
  return HandOut(ref, out);
}

// Makes this table the source and enters the reference twice, in the table's own list and in the
// layout's map. Without a layout, it can be found through the table alone.
void ovnCDbTableLayout::RegisterRef(ovnCDbRefLayout* ref) {
  if (!ref) return;
  ref->SetSourceTable(this);
  m_refs.emplace_back(ref);
  if (m_pLayout) m_pLayout->RegisterRefInMap(ref);
}

bool ovnCDbTableLayout::EnumRefs(ovnCDbRefEnum** out) const { return MakeEnum(m_refs, out); }

// Hands out a separate object with the name, id and field count of this moment. Fields added later
// do not change it.
bool ovnCDbTableLayout::GetTableInfo(ovnCDbTableInfo** out) const {
  if (!out) return false;
  *out = nullptr;
  ovnCDbTableInfo* info = new ovnCDbTableInfo(m_strName.c_str(), m_nTableId, GetFieldCount());
  if (!info) return false;
  info->_AddRef();
  *out = info;
  return true;
}

void ovnCDbTableLayout::Unlink() {
  // Hold ourselves: members dropping their table reference may release us.
  ovnCUDSObjectPtr<ovnCDbTableLayout> self;
  if (GetRefCount() > 0) self = this;
  // Fields and indexes must give up the table before the vectors are cleared. Somebody else may
  // still hold one of them, and it would go on holding this table.
  for (auto& f : m_fields) f->ReleaseTable();
  for (auto& i : m_indexes) i->ReleaseTable();
  for (auto& r : m_refs) r->Unlink();
  m_fields.clear();
  m_indexes.clear();
  m_refs.clear();
  m_bHasQuickSpell = false;
  m_pLayout.Release();
}

// ---------------------------------------------------------------- lists

ovnCDbListInfo::ovnCDbListInfo(int32_t refId1, int32_t listNumber, int32_t refId3, int32_t refId2)
    : m_nRefId1(refId1), m_nRefId2(refId2), m_nListNumber(listNumber), m_nRefId3(refId3) {}

// The base is built fresh, so the copy starts with its own reference count and does not take over
// that of the original.
ovnCDbListInfo::ovnCDbListInfo(const ovnCDbListInfo& other)
    : ovnCUDSObject(),
      m_nRefId1(other.m_nRefId1),
      m_nRefId2(other.m_nRefId2),
      m_nListNumber(other.m_nListNumber),
      m_nRefId3(other.m_nRefId3) {}

// Copies the four ids; the reference count stays this object's own.
ovnCDbListInfo& ovnCDbListInfo::operator=(const ovnCDbListInfo& other) {
  m_nRefId1 = other.m_nRefId1;
  m_nRefId2 = other.m_nRefId2;
  m_nListNumber = other.m_nListNumber;
  m_nRefId3 = other.m_nRefId3;
  return *this;
}

ovnCDbListInfo::~ovnCDbListInfo() = default;

// ---------------------------------------------------------------- layout

ovnCDbLayout::ovnCDbLayout() = default;

// One counter serves all layouts, so two changes to table maps do not share a stamp, not even in
// different layouts. Relaxed order is enough because the number only has to be unique and protects
// no other data.
uint64_t ovnCDbLayout::NextTableMapStamp() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// Members go in reverse order of declaration: name, lists, reference map,
// table map, tables, graph. The tables are not unlinked here (Clear does).
ovnCDbLayout::~ovnCDbLayout() = default;

bool ovnCDbLayout::GetTableID(const char16_t* name, int32_t* tableId) const {
  for (const auto& t : m_tables) {
    if (t->GetName().compare_nocase(name)) {
      if (tableId) *tableId = t->GetTableID();
      return true;
    }
  }
  return false;
}

bool ovnCDbLayout::GetTable(int32_t tableId, ovnCDbTableLayout** out) const {
  if (out) *out = nullptr;
  auto it = m_tableMap.find(tableId);
  return it != m_tableMap.end() && HandOut(it->second.get(), out);
}

// The id must be set before this call, because the map files the table under it. Layout and table
// hold each other from here on, until Clear unlinks the table.
void ovnCDbLayout::RegisterTable(ovnCDbTableLayout* table) {
  if (!table) return;
  table->SetLayout(this);
  m_tables.emplace_back(table);
  m_tableMap.emplace(table->GetTableID(), table);  // the first of an id stays
  m_nTableMapStamp = NextTableMapStamp();
}

bool ovnCDbLayout::EnumTables(ovnCDbTableEnum** out) const { return MakeEnum(m_tables, out); }

void ovnCDbLayout::RegisterRefInMap(ovnCDbRefLayout* ref) {
  if (ref) m_refMap.emplace(ref->GetRefID(), ref);  // the first of an id stays
}

bool ovnCDbLayout::GetRef(int32_t refId, ovnCDbRefLayout** out) const {
  if (out) *out = nullptr;
  auto it = m_refMap.find(refId);
  return it != m_refMap.end() && HandOut(it->second.get(), out);
}

bool ovnCDbLayout::GetRefIDByTarget(const char16_t* secondName, int32_t targetTableId,
                                    int32_t* refId) const {
  // Looks at the second name only, together with the target table, because one name may lead to
  // different tables. The first match ends the search, and if its id is 0 the answer is false.
  for (const auto& entry : m_refMap) {
    const ovnCDbRefLayout* r = entry.second.get();
    const ovnCDbTableLayout* target = r->GetTargetTable();
    if (target && target->GetTableID() == targetTableId &&
        r->GetSecondName().compare_nocase(secondName)) {
      if (refId) *refId = r->GetRefID();
      return r->GetRefID() != 0;
    }
  }
  return false;
}

bool ovnCDbLayout::RegisterList(ovnCDbListInfo* list) {
  if (!list) return false;
  m_lists.emplace_back(list);
  // All named references are looked up first so a failed registration
  // stamps none of them.
  ovnCUDSObjectPtr<ovnCDbRefLayout> r3, r1, r2;
  if (!GetRef(list->GetRefID3(), r3.Receive())) return false;
  if (!GetRef(list->GetRefID1(), r1.Receive())) return false;
  // The second reference is optional, and id 0 stands for none. The first and third must exist.
  if (list->GetRefID2() != 0 && !GetRef(list->GetRefID2(), r2.Receive())) return false;
  r3->SetListNumber(list->GetListNumber());
  r1->SetListNumber(list->GetListNumber());
  if (r2) r2->SetListNumber(list->GetListNumber());
  return true;
}

bool ovnCDbLayout::EnumLists(ovnCDbListEnum** out) const { return MakeEnum(m_lists, out); }

void ovnCDbLayout::Clear() {
  // The object's own count, not the reference map's size.
  ovnCUDSObjectPtr<ovnCDbLayout> self;
  if (ovnCUDSObject::GetRefCount() > 0) self = this;
  m_graph.clear();
  ovnCDbTableVector tables;
  // The tables move to a local vector first, so m_tables is already empty while they are unlinked.
  // Each Unlink drops a reference to this layout, which is why self holds it until the end.
  tables.swap(m_tables);
  for (auto& t : tables) t->Unlink();
  tables.clear();
  m_tableMap.clear();
  // The map has changed, so anything remembered under the old stamp can be recognised as out of
  // date.
  m_nTableMapStamp = NextTableMapStamp();
  m_refMap.clear();
}

// ---------------------------------------------------------------- table info

ovnCDbTableInfo::ovnCDbTableInfo(const char16_t* name, int32_t tableId, int32_t fieldCount)
    : m_strName(name), m_nTableId(tableId), m_nFieldCount(fieldCount) {}

ovnCDbTableInfo::~ovnCDbTableInfo() = default;

ovnCDbTableInfoEnum::ovnCDbTableInfoEnum(ovnCDbLayout* layout) {
  // Without a layout no enumerator is created, and Next then returns false at once.
  if (!layout) return;
  m_tables = layout->GetTables();
  MakeEnum(m_tables, m_pEnum.Receive());
}

ovnCDbTableInfoEnum::~ovnCDbTableInfoEnum() = default;

bool ovnCDbTableInfoEnum::Next(ovnCDbTableInfo** out) {
  if (!m_pEnum) return false;
  ovnCUDSObjectPtr<ovnCDbTableLayout> table;
  if (!m_pEnum->Next(table.Receive())) return false;
  // GetTableInfo returns the object with one reference. It either passes to the caller or, when
  // out is null, is released below. The position moves on in both cases.
  ovnCDbTableInfo* info = nullptr;
  if (!table || !table->GetTableInfo(&info)) return false;
  if (out)
    *out = info;
  else
    info->_Release();
  return true;
}

void ovnCDbTableInfoEnum::Reset() {
  if (m_pEnum) m_pEnum->Reset();
}

ovnCDbListEnumExp::ovnCDbListEnumExp(ovnCDbLayout* layout) {
  if (!layout) return;
  m_lists = layout->GetLists();
  MakeEnum(m_lists, m_pEnum.Receive());
}

ovnCDbListEnumExp::~ovnCDbListEnumExp() = default;

bool ovnCDbListEnumExp::Next(ovnCDbListInfo** out) {
  if (!m_pEnum) return false;
  // The list entries themselves are handed out, not separate info objects as for tables.
  return m_pEnum->Next(out);
}

void ovnCDbListEnumExp::Reset() {
  if (m_pEnum) m_pEnum->Reset();
}
