// Suppression of dummy objects: deletes, in one scoped transaction, the
// records of a table that no reference of the layout connects to another
// record, and for the Root table the object roots that root nothing. A
// failure rolls back every deletion of the call when the call began the
// transaction.
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "ovnudsstatus.h"
#include "ovnudsstore.h"

namespace {

// Holds object pointers, so the references remain usable after the enumerator that produced them
// is gone.
typedef std::vector<ovnCUDSObjectPtr<ovnCDbRefLayout>> RefList;

// A null table or a failed enumeration gives an empty list, the same as a table without
// references.
RefList RefsOf(ovnCDbTableLayout* table) {
  RefList out;
  ovnCUDSObjectPtr<ovnCDbRefEnum> refs;
  if (!table || !table->EnumRefs(refs.Receive()) || !refs) return out;
  ovnCUDSObjectPtr<ovnCDbRefLayout> ref;
  while (refs->Next(ref.Receive())) out.push_back(ref);
  return out;
}

// Returns 0 when the reference has no target table; SuppressGetFkOids skips such references.
int32_t TargetTableId(ovnCDbRefLayout* ref) {
  ovnCDbTableLayout* t = ref->GetTargetTable();
  return t ? t->GetTableID() : 0;
}

}  // namespace

// Mode 0 excludes a table in both directions, 1 only for incoming references and 2 only for
// outgoing ones. An entry {tableId 12, mode 1} gives true for (true, 12) and false for (false,
// 12). A table may have several entries, so the loop goes on after one that does not match.
bool IsExcludedFromSuppress(bool incoming, int32_t tableId, const ovnSuppressExcl* excl,
                            int32_t count) {
  if (!excl || count <= 0) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (excl[i].tableId != tableId) continue;
    if (excl[i].mode == 0 || (excl[i].mode == 1 && incoming) || (excl[i].mode == 2 && !incoming))
      return true;
  }
  return false;
}

// Returns 0 when at least one record is bound through the reference, UDS_S_FALSE when none is, and
// a negative status on failure. Callers here pass direction 1 to follow a reference from its
// source and 2 to look for records that point at this one.
int32_t ovnCUDSStore::ReferencesAnyObject(ovnCUDSRecord* record, int32_t refId,
                                          uint32_t direction) {
  if (!record) return UDS_E_INVALIDARG;
  ovnCUDSObjectPtr<ovnCUDSRowset> bound;
  int32_t status = record->EnumBoundRecords(refId, nullptr, bound.Receive(), direction);
  if (status < 0) return status;
  if (!bound) return UDS_S_FALSE;
  status = bound->MoveFirst();
  bound->MakePoolAccessible();
  if (status < 0) return status;
  return status == UDS_S_NOMOREROWS ? UDS_S_FALSE : 0;
}

// UDS_S_FALSE means that nothing connects the record and it may be deleted; 0 means keep. It is
// the starting value, so a record whose references are all excluded counts as unconnected.
int32_t ovnCUDSStore::SuppressGetTrueStatusForRecord(int32_t tableId, int32_t flags,
                                                     ovnCUDSRecord* record, const RefList& refs,
                                                     const RefList* incoming,
                                                     const ovnSuppressExcl* excl, int32_t count) {
  int32_t answer = UDS_S_FALSE;
  // In this mode the outgoing references are not followed per record; SuppressDummyObjects looks
  // the id up in the list from SuppressGetFkOids instead.
  if (!(flags & UDS_SUPPRESS_BY_FK)) {
    for (const auto& ref : refs) {
      if (ref->IsSelfReference()) {
        if (!IsExcludedFromSuppress(false, tableId, excl, count))
          answer = ReferencesAnyObject(record, ref->GetRefID(), 1);
        if (answer < 0) return answer;
        // The second direction is tried only when the first found nothing, as its result would
        // otherwise overwrite a hit.
        if (!(flags & UDS_SUPPRESS_NO_INCOMING) && answer == UDS_S_FALSE &&
            !IsExcludedFromSuppress(true, tableId, excl, count))
          answer = ReferencesAnyObject(record, ref->GetRefID(), 2);
      } else if (!IsExcludedFromSuppress(false, TargetTableId(ref), excl, count)) {
        answer = ReferencesAnyObject(record, ref->GetRefID(), 1);
      }
      if (answer < 0) return answer;
      // One connection is enough to keep the record, so the remaining references are not queried.
      if (answer != UDS_S_FALSE) break;
    }
  }
  if (incoming && answer == UDS_S_FALSE) {
    for (const auto& ref : *incoming) {
      ovnCDbTableLayout* source = ref->GetSourceTable();
      if (source && !IsExcludedFromSuppress(true, source->GetTableID(), excl, count))
        answer = ReferencesAnyObject(record, ref->GetRefID(), 2);
      if (answer < 0) return answer;
      if (answer != UDS_S_FALSE) break;
    }
  }
  return answer;
}

// Collects the key values stored in the target tables, so that one scan per table replaces a query
// per record.
int32_t ovnCUDSStore::SuppressGetFkOids(int32_t, const RefList& refs, const ovnSuppressExcl* excl,
                                        int32_t count, std::vector<int32_t>* out) {
  std::map<int32_t, std::set<uint16_t>> keys;
  for (const auto& ref : refs) {
    // The collected values are compared with record ids, so references that use a source index of
    // their own are left out.
    if (ref->GetSourceIndex() || ref->IsSelfReference()) continue;
    ovnCDbIndexLayout* target = ref->GetTargetIndex();
    const int32_t v = TargetTableId(ref);
    if (!target || v == 0 || IsExcludedFromSuppress(false, v, excl, count)) continue;
    // Grouped by table: two references to table 20 with key fields 3 and 4 lead to a single scan
    // that reads both fields.
    keys[v].insert(target->GetKeyOrdinal(0));
  }
  for (const auto& entry : keys) {
    ovnCUDSObjectPtr<ovnCUDSRowset> rowset;
    int32_t status = m_pContext->OpenRowset(entry.first, nullptr, rowset.Receive());
    if (status < 0) return status;
    if (!rowset) return UDS_E_INTERNAL;
    for (status = rowset->MoveFirst(); status == 0; status = rowset->MoveNext()) {
      ovnCUDSRecordPtr record;
      status = rowset->GetRecord(record.Receive());
      if (status < 0) return status;
      for (uint16_t ordinal : entry.second) {
        // A null key points at no record and adds nothing.
        const ovnCStdVariant* value = record->GetField(ordinal);
        if (value && !value->IsNull()) out->push_back(value->VariantGetAs<int32_t>());
      }
    }
    if (status < 0) return status;
  }
  // The caller uses binary_search, which needs this order; duplicates do no harm.
  std::sort(out->begin(), out->end());
  return 0;
}

// Gathers the references in both directions once, then tests and deletes row by row. Leaving
// before trans.End(true) means the deletions are not committed.
int32_t ovnCUDSStore::SuppressDummyObjects(int32_t tableId, int32_t flags,
                                           const ovnSuppressExcl* excl, int32_t count) {
  if (!HasDatabase()) return UDS_E_INTERNAL;
  // Root records are judged by what they root, so flags and exclusions do not apply to them.
  if (tableId == ovnTableRoot) return SuppressObjectList();
  ovnCUDSLocalTrans trans(m_pContext.get(), true);
  ovnCUDSObjectPtr<ovnCUDSRowset> rowset;
  int32_t status = m_pContext->OpenRowset(tableId, nullptr, rowset.Receive());
  if (status < 0) return status;
  ovnCUDSObjectPtr<ovnCDbLayout> layout;
  ovnCUDSObjectPtr<ovnCDbTableLayout> table;
  if (!QueryDbLayout(layout.Receive()) || !layout->GetTable(tableId, table.Receive()))
    return UDS_E_CATASTROPHIC;
  if (!rowset) return UDS_E_INTERNAL;
  const RefList refs = RefsOf(table);

  RefList incoming;
  const bool withIncoming = !(flags & UDS_SUPPRESS_NO_INCOMING);
  if (withIncoming) {
    for (const auto& other : layout->GetTables()) {
      const int32_t id = other->GetTableID();
      // The table's own self references are already in refs and are tested there in both
      // directions.
      if (id == ovnTableRoot || id == tableId) continue;
      for (const auto& ref : RefsOf(other))
        if (TargetTableId(ref) == tableId) incoming.push_back(ref);
    }
  }
  std::vector<int32_t> fkOids;
  if (flags & UDS_SUPPRESS_BY_FK) {
    status = SuppressGetFkOids(tableId, refs, excl, count, &fkOids);
    if (status < 0) return status;
  }

  for (status = rowset->MoveFirst(); status == 0; status = rowset->MoveNext()) {
    ovnCUDSRecordPtr record;
    status = rowset->GetRecord(record.Receive());
    if (status < 0) break;
    int32_t answer = SuppressGetTrueStatusForRecord(
        tableId, flags, record, refs, withIncoming ? &incoming : nullptr, excl, count);
    if (answer < 0) {
      status = answer;
      break;
    }
    // Only a record that is about to be deleted is looked up; finding its id among the foreign
    // keys keeps it.
    if ((flags & UDS_SUPPRESS_BY_FK) && answer == UDS_S_FALSE &&
        std::binary_search(fkOids.begin(), fkOids.end(), record->GetOID()))
      answer = 0;
    if (answer == UDS_S_FALSE) {
      status = record->Delete();
      if (status < 0) break;
    }
  }
  // The loop normally ends on a positive status such as UDS_S_NOMOREROWS; only a negative one
  // abandons the transaction.
  if (status < 0) return status;
  return trans.End(true);
}

int32_t ovnCUDSStore::SuppressObjectList() {
  ovnCUDSLocalTrans trans(m_pContext.get(), true);
  ovnCSyncLogUniqueOidWalker walker;
  // A failed walk ends the call before any root is deleted.
  int32_t status = WalkSyncLog(&walker);
  if (status < 0) return status;
  ovnCUDSObjectPtr<ovnCUDSRowset> rowset;
  status = m_pContext->OpenRowset(ovnTableRoot, nullptr, rowset.Receive());
  if (status < 0) return status;
  if (!rowset) return UDS_E_INTERNAL;
  for (status = rowset->MoveFirst(); status == 0; status = rowset->MoveNext()) {
    ovnCUDSRecordPtr root;
    status = rowset->GetRecord(root.Receive());
    if (status < 0) break;
    // A root named in the sync log goes only when it roots nothing, like
    // any other root: deleting the root of a live object would cut it off
    // from its quick-spell entries and its lists.
    const ovnCStdVariant* type = root->GetField(1);
    int32_t answer = UDS_S_FALSE;
    // The reference to follow depends on the type in field 1: type 5 uses ovnObjectRootRefBase +
    // 5. A missing or null type leaves the answer at UDS_S_FALSE, so that root is deleted.
    if (type && !type->IsNull())
      answer = ReferencesAnyObject(root, ovnObjectRootRefBase + type->VariantGetAs<int32_t>(), 1);
    if (answer < 0) {
      status = answer;
      break;
    }
    if (answer == UDS_S_FALSE) {
      status = root->Delete();
      if (status < 0) break;
    }
  }
  // Every break above leaves a negative status, so a failed read, query or delete returns here
  // without reaching the commit.
  if (status < 0) return status;
  return trans.End(true);
}
