// Layout and table information of an opened store. Every answer comes from
// the layout the provider database holds; nothing here changes the layout
// or the store, and a store that is not opened answers false.
#include "ovnudsstatus.h"
#include "ovnudsstore.h"

// The gate for the layout queries below. It answers true only with a non-null layout, which is why
// they use the pointer without testing it again.
bool ovnCUDSStore::QueryDbLayout(ovnCDbLayout** out) const {
  return out && m_pContext && m_pContext->QueryDbLayout(out) && *out;
}

// The tests run left to right and stop at the first failure, so the layout is used only once it
// has been received. The smart pointers drop the layout and table references on every return path.
bool ovnCUDSStore::GetTableInformation(int32_t tableId, ovnCDbTableInfo** out) const {
  ovnCUDSObjectPtr<ovnCDbLayout> layout;
  ovnCUDSObjectPtr<ovnCDbTableLayout> table;
  if (!out || !QueryDbLayout(layout.Receive()) || !layout->GetTable(tableId, table.Receive()))
    return false;
  return table->GetTableInfo(out);
}

bool ovnCUDSStore::GetTableInformation(ovnCDbTableInfoEnum** out) const {
  ovnCUDSObjectPtr<ovnCDbLayout> layout;
  if (!out || !QueryDbLayout(layout.Receive())) return false;
  // The enumerator works on the layout as a whole, so no table id is needed; the reference added
  // below is the caller's to release.
  auto* e = new ovnCDbTableInfoEnum(layout);
  if (!e) return false;
  e->_AddRef();
  *out = e;
  return true;
}

bool ovnCUDSStore::GetDbListInfo(ovnCDbListEnumExp** out) const {
  ovnCUDSObjectPtr<ovnCDbLayout> layout;
  if (!out || !QueryDbLayout(layout.Receive())) return false;
  auto* e = new ovnCDbListEnumExp(layout);
  if (!e) return false;
  e->_AddRef();
  *out = e;
  return true;
}

bool ovnCUDSStore::GetFieldOrdinal(int32_t tableId, const char16_t* name, uint16_t* ordinal) const {
  ovnCUDSObjectPtr<ovnCDbLayout> layout;
  ovnCUDSObjectPtr<ovnCDbTableLayout> table;
  if (!ordinal || !name || !QueryDbLayout(layout.Receive()) ||
      !layout->GetTable(tableId, table.Receive()))
    return false;
  // The lookup writes to a local first, so an unknown name leaves the caller's *ordinal unchanged.
  uint16_t found = 0;
  if (!table->GetFieldOrdinal(name, &found)) return false;
  *ordinal = found;
  return true;
}

// Pairs the numeric property types with the same value codes as CodeOfStorageType in the variant
// class, for example 31 with stdvt_text. The float, uint8 and int8 codes never come out, as those
// values are stored in wider types.
int32_t ovnCUDSStore::VarTypeOfPropType(uint16_t propType) {
  switch (propType) {
    case 2: return stdvt_int16;
    case 3: return stdvt_int32;
    case 5: return stdvt_double;
    case 11: return stdvt_bool;
    case 18: return stdvt_uint16;
    case 19: return stdvt_uint32;
    case 31: return stdvt_text;
    case 64: return stdvt_time;
    case 100: return stdvt_blob;
    case 101: return stdvt_guid;
    default: return stdvt_unsupported;
  }
}

// False means that the store, table or field was not found. A field whose property type has no
// value code still answers true, with stdvt_unsupported.
bool ovnCUDSStore::GetFieldVarType(int32_t tableId, uint16_t ordinal, int32_t* type) const {
  ovnCUDSObjectPtr<ovnCDbLayout> layout;
  ovnCUDSObjectPtr<ovnCDbTableLayout> table;
  ovnCUDSObjectPtr<ovnCDbFieldLayout> field;
  if (!type || !QueryDbLayout(layout.Receive()) || !layout->GetTable(tableId, table.Receive()) ||
      !table->GetField(ordinal, field.Receive()))
    return false;
  *type = VarTypeOfPropType(field->GetType());
  return true;
}

bool ovnCUDSStore::GetReferencedTableInfo(int32_t tableId, int32_t refId,
                                          ovnCDbTableInfo** out) const {
  ovnCUDSObjectPtr<ovnCDbLayout> layout;
  ovnCUDSObjectPtr<ovnCDbTableLayout> table;
  if (!out || !QueryDbLayout(layout.Receive()) || !layout->GetTable(tableId, table.Receive()))
    return false;
  ovnCUDSObjectPtr<ovnCDbRefLayout> ref;
  ovnCDbTableLayout* other = nullptr;
  // The reference is sought first among the table's own, where the other end is its target.
  if (table->GetRef(refId, ref.Receive()) && ref) {
    other = ref->GetTargetTable();
  } else {
    // Otherwise the id is looked up in the whole layout and the other end is the reference's
    // source. If table A refers to B, asking from A gives B, and asking from B gives A.
    if (!layout->GetRef(refId, ref.Receive()) || !ref) return false;
    other = ref->GetSourceTable();
  }
  return other && other->GetTableInfo(out);
}

// Answers a status instead of a bool and asks the database rather than the layout: -65537 without
// a context or database, else whatever the database returns for this kind.
int32_t ovnCUDSStore::GetDBID(ovnDBID* out, int32_t kind) {
  ovnCUDSObjectPtr<ovnCUDSDatabase> db;
  if (!m_pContext || !m_pContext->GetDatabase(db.Receive())) return UDS_E_INTERNAL;
  return db->GetDBID(kind, out);
}

// Goes straight to the context, without fetching the layout first as the table queries above do.
bool ovnCUDSStore::GetTableStatusInfo(ovnCDbTableStatusInfo** out) const {
  return out && m_pContext && m_pContext->GetTableStatusInfo(out);
}
