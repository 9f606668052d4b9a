// Record write and delete: checks before a write (skip, deleted, record
// limit, the sinks' veto), cached owners, the table write, unique-key
// conflicts resolved against the stored rival, and deletes with their
// cascade over the references whose owner side is the record's table.
#include <ce/kernel.h>

#include <cstdint>
#include <vector>

#include "ovnquery.h"
#include "ovnrecord.h"
#include "ovnudsapi.h"
#include "ovnudsstatus.h"

namespace {
// Each round lets a sink change the record; a sink that keeps producing new
// duplicates must not hold the writer for ever.
constexpr int32_t kMaxKeyConflictRounds = 16;

// What a record was before a tree write stored it. A tree write that owns
// its transaction keeps these, so that when it aborts the records get back
// their former ids and change marks: left with the ids of undone inserts, a
// retry would take them as stored and write nothing.
struct SavedRecord {
  ovnCUDSRecordPtr record;
  int32_t oid;
  int32_t gceoid;
  bool modified;
  bool skipWrite;
  ovnCFieldBits changed;
};
// Null unless a tree write on this thread owns its transaction; while it is null, SaveBeforeWrite
// keeps nothing.
thread_local std::vector<SavedRecord>* t_saved = nullptr;

void SaveBeforeWrite(ovnCUDSRecord* record) {
  if (!t_saved || !record) return;
  // The first copy wins. A new record is saved with id 0; if its insert gives it id 57 and a later
  // pass saves it again, the entry still says 0, which is what an abort must put back.
  for (const auto& s : *t_saved)
    if (s.record.get() == record) return;
  t_saved->push_back(SavedRecord{ovnCUDSRecordPtr(record), record->GetOID(), record->GetGCEOID(),
                                 record->IsModified(), record->IsSkipWrite(),
                                 record->GetChangedFields()});
}

void RestoreAfterAbort(std::vector<SavedRecord>& saved) {
  // All ids go back before any rebinding, since RebindToUnstoredOwners picks owners by id 0. An
  // owner not yet restored would still show the id of its undone insert and be passed over.
  for (auto it = saved.rbegin(); it != saved.rend(); ++it)
    it->record->RestoreWriteState(it->oid, it->gceoid, it->modified, it->skipWrite, it->changed);
  // Owners that lost their ids take their children back into the tree.
  for (const auto& s : saved) s.record->RebindToUnstoredOwners();
  saved.clear();
}
}  // namespace

// With a stored owner the memory binding becomes a key value and a cached
// owner; the child is kept for the abort, which may take the owner's id.
int32_t ovnCUDSRecord::EnforceConstraint(ovnCUDSRecord* child, int32_t refId) {
  if (m_nOID == 0) return 0;
  SaveBeforeWrite(child);
  return BindRecord(child, refId, false);
}

void ovnCUDSRecord::RebindToUnstoredOwners() {
  if (!m_pBindingCache) return;
  // The owners are gathered and held first, so the cache has been read to its end before a
  // BindRecord call can change it.
  std::vector<std::pair<int32_t, ovnCUDSRecordPtr>> owners;
  for (int32_t i = 0; i < m_pBindingCache->GetCount(); ++i) {
    auto e = m_pBindingCache->At(i);
    if (!e.removed && e.value.record && e.value.record->GetOID() == 0)
      owners.emplace_back(e.key, e.value.record);
  }
  for (auto& [refId, owner] : owners) owner->BindRecord(this, refId, false);
}

void ovnCUDSRecord::RestoreWriteState(int32_t oid, int32_t gceoid, bool modified, bool skipWrite,
                                      const ovnCFieldBits& changed) {
  m_nOID = oid;
  if (GetGCEOID() != gceoid) SetGCEOID(gceoid);
  // The marks follow the id calls, so the saved values have the last word over any mark SetGCEOID
  // may leave.
  m_bModified = modified;
  m_bSkipWrite = skipWrite;
  m_fields.SetChangedFields(changed);
}

int32_t ovnCUDSRecord::SendEvent(ovnNotificationCode code) { return SendRecordEvent(this, code); }

int32_t ovnCUDSRecord::Write() { return WriteP(); }

int32_t ovnCUDSRecord::InternalWrite() { return UDS_E_CATASTROPHIC; }

int32_t ovnCUDSRecord::WriteP() {
  ovnCUDSRecordPtr self(this);
  // A single record restores itself: it needs no transaction of its own.
  if (!HasDependencies()) return InternalWriteP();
  // The transaction object holds the database for the write.
  ovnCUDSLocalTrans trans(m_pTable ? m_pTable->PeekDatabase() : nullptr, false);
  int32_t status = trans.Start();
  if (status < 0) return status;
  if (!trans.IsStarted()) {
    // Inside the caller's transaction: the caller decides what an abort
    // means.
    return RecordTreeDetour(0x9, nullptr);
  }
  // While t_saved points here, a nested WriteP on this thread that joins the transaction adds its
  // records to this same list, so one abort restores them all. The list that was active before is
  // put back afterwards.
  std::vector<SavedRecord> saved;
  std::vector<SavedRecord>* outer = t_saved;
  t_saved = &saved;
  status = RecordTreeDetour(0x9, nullptr);
  t_saved = outer;
  if (status >= 0) {
    const int32_t end = trans.End(true);
    // Any answer but 0 counts as a failed commit and falls through to the abort and the restore.
    if (end == 0) return status;
    status = end;
  }
  trans.End(false);
  RestoreAfterAbort(saved);
  return status;
}

int32_t ovnCUDSRecord::InternalWriteP() {
  // A record with id 0 goes on even when unmodified, since it has no row yet. The early return
  // lets a tree write call this for the same record on several passes.
  if (!m_bModified && m_nOID != 0) return 0;
  if (m_bSkipWrite) return 0;
  if (m_bDeleted) return UDS_E_WRITEDELETED;
  if (!m_pTable) return UDS_E_INTERNAL;
  // Saved before the sinks and the table write can change anything.
  SaveBeforeWrite(this);
  if (ovnCUDSRecordPtr root; GetVirtualRoot(root.Receive()) && root.get() != this)
    SaveBeforeWrite(root.get());
  const bool userTable = m_nObjectType > ovnFirstUserTable;
  if (m_nOID == 0 && userTable) {
    const ovnCDbTableLayout* layout = m_pTable->PeekTableLayout();
    if (!layout) return UDS_E_INTERNAL;
    const int32_t limit = layout->GetExtraValue();
    if (limit > 0) {
      ovnCUDSObjectPtr<ovnCUDSRestriction> restriction(ovnCUDSRestriction::Create());
      if (!restriction) return UDS_E_INTERNAL;
      restriction->SetSeekType(ovnSeekNone);
      // Seeks straight to the last row the limit allows. With a limit of 100 the offset is 99: if
      // MoveFirst finds a row there, 100 records exist and the insert is refused; with 99 stored
      // it finds none and the write goes on. A limit of 0 or less means no check.
      restriction->SetStartOffset(limit - 1);
      ovnCUDSObjectPtr<ovnCUDSRowset> rowset;
      int32_t s = m_pTable->OpenRowset(restriction, rowset.Receive());
      if (s < 0) return s;
      if (!rowset) return UDS_E_INTERNAL;
      s = rowset->MoveFirst();
      if (s < 0) return s;
      if (s == 0) return UDS_E_RECORDLIMIT;
    }
  }
  if (userTable) {
    const int32_t answer = SendEvent(ovnNotifyBeforeWrite);
    if (answer == UDS_S_CANCEL) return UDS_E_CANCELLED;
    if (answer == UDS_S_SKIP) {
      // The mark makes later calls return 0 before the event, so the second pass of a tree write
      // does not ask the sinks again.
      SetSkipWrite(true);
      return UDS_S_SKIP;
    }
    // Only 0 and 100103 let the write go on; other answers, positive ones included, go back to the
    // caller.
    if (answer != 0 && answer != 100103) return answer;
  }
  if (m_pBindingCache) {
    ovnCUDSObjectPtr<ovnCUDSContext> context;
    GetContext(context.Receive());
    // Ends cycles among cached owners: if A caches B and B caches A, writing A marks it, and B's
    // loop then passes over A. It is cleared before the status check so that a failure does not
    // leave it set.
    m_bApplyingBindings = true;
    int32_t s = 0;
    for (int32_t i = 0; i < m_pBindingCache->GetCount() && s >= 0; ++i) {
      auto e = m_pBindingCache->At(i);
      ovnCUDSRecord* r = e.value.record.get();
      if (e.removed || !r || r->IsApplyingBindings()) continue;
      // The entry's copy holds the owner, and the owner its context.
      const ovnCUDSContext* rc = r->PeekContext();
      // A cached owner counts only while its state number still matches the context's number for
      // that type.
      if (!rc || rc->GetRdState(r->GetObjectType()) != e.value.rdState) continue;
      s = r->InternalWriteP();
    }
    m_bApplyingBindings = false;
    if (s < 0) return s;
  }
  int32_t status = m_pTable->WriteRecord(this);
  if (status == UDS_E_DUPLICATEKEY) status = ResolveKeyConflict();
  if (status >= 0) SetModified(false);
  return status;
}

int32_t ovnCUDSRecord::ResolveKeyConflict() {
  // Taken before the loop clears the modified mark, so that a retry can still write the caller's
  // own changes.
  ovnCFieldBits mask = GetChangedFields();
  // A duplicate in this table counts as success, and no sink is asked.
  if (m_nObjectType == ovnTableRoot) return 0;
  for (int32_t round = 0; round < kMaxKeyConflictRounds; ++round) {
    // Cleared before the event so that m_bModified afterwards tells whether a sink changed the
    // record. If none did, the same key would only collide again, and the duplicate is reported.
    SetModified(false);
    const int32_t answer = SendEvent(ovnNotifyDuplicateKey);
    if (answer == UDS_S_SKIP) {
      SetSkipWrite(true);
      return 0;
    }
    // Both answers take over the stored row's id. The first leaves that row as it is; the second
    // also writes this record's changed fields to it, so the id must be set before that write.
    if (answer == UDS_S_DUPKEY_RESOLVE1 || answer == UDS_S_DUPKEY_RESOLVE2) {
      ovnCUDSRecordPtr rival;
      const int32_t s = FindRivalRecord(rival.Receive());
      if (s < 0) return s;
      // FindRivalRecord can end without an error and without a rival, when no unique index
      // matches; the conflict then stands.
      if (!rival) return UDS_E_DUPLICATEKEY;
      SetOID(rival->GetOID());
      if (answer == UDS_S_DUPKEY_RESOLVE2) {
        m_bModified = true;
        SetChangedFields(mask);
        const int32_t w = m_pTable->WriteRecord(this);
        if (w < 0) return w;
      }
      SetSkipWrite(true);
      return 0;
    }
    if (answer == UDS_S_CANCEL) return UDS_E_CANCELLED;
    if (answer < 0) return answer;
    if (!m_bModified) return UDS_E_DUPLICATEKEY;
    // Joins the earlier changes with the sink's: if fields 2 and 5 were changed and the sink sets
    // 7, the retry writes 2, 5 and 7.
    mask.Merge(GetChangedFields());
    SetChangedFields(mask);
    const int32_t w = m_pTable->WriteRecord(this);
    if (w != UDS_E_DUPLICATEKEY) return w;
  }
  return UDS_E_DUPLICATEKEY;
}

int32_t ovnCUDSRecord::FindRivalRecord(ovnCUDSRecord** rival) {
  // Only a record without an id can look for a rival, so a resolve answer for an already stored
  // record ends in this error.
  if (m_nOID != 0 || !rival || !m_pTable) return UDS_E_INVALIDARG;
  *rival = nullptr;
  ovnCUDSObjectPtr<ovnCDbTableLayout> layout;
  if (!GetTableLayout(layout.Receive())) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCDbIndexEnum> indexes;
  if (!layout->EnumIndexes(indexes.Receive())) return UDS_E_INTERNAL;
  ovnCDbIndexLayout* rawIndex = nullptr;
  while (indexes->Next(&rawIndex)) {
    ovnCUDSObjectPtr<ovnCDbIndexLayout> index;
    index.Attach(rawIndex);
    if (!index || !(index->GetFlags() & ovnIndexUnique)) continue;
    ovnCUDSObjectPtr<ovnCDbVariantList> points(ovnCDbVariantList::Create());
    ovnCUDSObjectPtr<ovnCUDSQueryPivot> pivot(ovnCUDSQueryPivot::Create());
    ovnCUDSObjectPtr<ovnCUDSQuery> query(new ovnCUDSQuery());
    ovnCUDSObjectPtr<ovnCUDSRestriction> restriction(ovnCUDSRestriction::Create());
    if (!points || !pivot || !query || !restriction) return UDS_E_INTERNAL;
    // The points are added in the index's key order, one for each key column, to match the equal
    // seek below.
    for (int32_t k = 0; k < index->GetKeyCount(); ++k) {
      const ovnCStdVariant* f = GetField(index->GetKeyOrdinal(k));
      if (!f) return UDS_E_CATASTROPHIC;
      points->Add(*f);
    }
    pivot->SetIndexByID(index->GetIndexID());
    pivot->SetSeekType(ovnSeekEqual);
    pivot->SetIndexPoints(points);
    query->SetQueryPivot(pivot);
    int32_t s = query->FillRestriction(layout, restriction);
    if (s < 0) return s;
    ovnCUDSObjectPtr<ovnCUDSRowset> rowset;
    s = m_pTable->OpenRowset(restriction, rowset.Receive());
    if (s < 0) return s;
    if (!rowset) return UDS_E_INTERNAL;
    s = rowset->MoveFirst();
    if (s < 0) return s;
    // The first unique index with a match decides; later ones are not searched.
    if (s == 0) return rowset->GetRecord(rival);
  }
  return UDS_S_NOMOREROWS;
}

int32_t ovnCUDSRecord::Delete() {
  ovnCUDSRecordPtr self(this);
  // The trace carries the low 32 bits of the address, as its format says.
  const uint32_t self32 = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this));
  UDSWriteDebugString(u"Begin delete ot=%d, this=0x%08x, thread id=%d\n", m_nObjectType, self32,
                      static_cast<int32_t>(GetCurrentThreadId()));
  ovnCUDSObjectPtr<ovnCUDSContext> context;
  if (!GetContext(context.Receive())) return UDS_E_CATASTROPHIC;
  if (m_nOID != 0) {
    const int32_t status = InternalDelete(nullptr);
    UDSWriteDebugString(u"End delete ot=%d, this=0x%08x, thread id=%d, status=%d\n", m_nObjectType,
                        self32, static_cast<int32_t>(GetCurrentThreadId()), status);
    return status;
  }

  // Never stored: only the in-memory links go.
  if (m_pBindInfo) {
    for (int32_t i = 0; i < m_pBindInfo->GetCount(); ++i) {
      auto e = m_pBindInfo->At(i);
      if (e.removed || !e.value) continue;
      e.value->UnbindChild(e.key, this);
      // The record under the virtual key is marked deleted together with this one; other owners
      // only lose the link.
      if (e.key == GetVirtualKey()) e.value->MarkDeleted();
    }
    m_pBindInfo->Clear();
  }
  if (m_pChildRecords) {
    for (int32_t i = 0; i < m_pChildRecords->GetCount(); ++i) {
      auto& e = m_pChildRecords->At(i);
      if (e.removed) continue;
      // A copy, because SetBindStatus may change the sequence while it is being read.
      const ovnCRecordDeque children = e.value;
      for (const auto& child : children)
        if (child) child->SetBindStatus(true, nullptr, e.key, true);
    }
  }
  m_bDeleted = true;
  return 0;
}

// Deletes children first, then the row. The via argument is the reference a cascade came through,
// null for a direct delete.
int32_t ovnCUDSRecord::InternalDelete(ovnCDbRefLayout* via) {
  if (!m_pTable) return UDS_E_INTERNAL;
  // A cascade that comes back to a record already being deleted ends here as a success.
  if (m_bDeleteGuard) return 0;
  ovnCUDSRecordPtr self(this);
  // Clears the flag on every return path. It is declared after self and so destroyed before it,
  // while the record that holds the flag is still alive.
  struct Guard {
    bool& flag;
    ~Guard() { flag = false; }
  } guard{m_bDeleteGuard};
  m_bDeleteGuard = true;

  ovnCUDSObjectPtr<ovnCUDSContext> context;
  if (!GetContext(context.Receive())) return UDS_E_CATASTROPHIC;
  if (m_nObjectType > ovnFirstUserTable) {
    const int32_t answer = SendEvent(ovnNotifyBeforeDelete);
    if (answer == UDS_S_CANCEL) return UDS_E_CANCELLED;
    if (answer < 0) return answer;
    if (answer == UDS_S_SKIP) return 0;
  }
  ovnCUDSObjectPtr<ovnCUDSDatabase> db;
  m_pTable->GetDatabase(db.Receive());
  ovnCUDSLocalTrans trans(db.get(), false);
  int32_t status = trans.Start();
  if (status != 0) return status;

  ovnCUDSObjectPtr<ovnCDbTableLayout> layout;
  if (!GetTableLayout(layout.Receive())) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCDbTableStatusInfo> tableStatus;
  context->GetTableStatusInfo(tableStatus.Receive());
  ovnCUDSObjectPtr<ovnCDbRefEnum> refs;
  if (layout->EnumRefs(refs.Receive())) {
    ovnCDbRefLayout* rawRef = nullptr;
    while (refs->Next(&rawRef)) {
      ovnCUDSObjectPtr<ovnCDbRefLayout> ref;
      ref.Attach(rawRef);
      if (!ref || !ref->GetTargetTable()) continue;
      if (tableStatus) {
        const int32_t s = tableStatus->GetStatus(context, ref->GetTargetTable()->GetTableID(), 4);
        if (s < 0) return s;
        if (s == ovnCDbTableStatusInfo::kEmpty) continue;
      }
      if (!ref->GetSourceTable() || ref->GetSourceTable()->GetTableID() != m_nObjectType) continue;
      if (via && via->GetListNumber() != 0 && ref->IsSelfReference()) continue;
      if (ref->GetFlags() & ovnRefCheckOnDelete) {
        // A cascade that came through a numbered list does not follow that list again from the
        // child, nor, by the check above, any self reference.
        if (via && via->GetListNumber() != 0 && via->GetListNumber() == ref->GetListNumber())
          continue;
        // Runs before DeleteRecord, so a child that refuses stops the delete while this row is
        // still there.
        const int32_t s = RemoveBoundRecords(ref);
        if (s != 0) return s;
      }
    }
  }
  status = m_pTable->DeleteRecord(this);
  if (status != 0) return status;
  status = trans.End(true);
  // Only a committed delete is done: a failed commit leaves the row.
  if (status != 0) return status;
  if (m_pBindInfo) m_pBindInfo->Clear();
  m_bDeleted = true;
  return 0;
}

int32_t ovnCUDSRecord::RemoveBoundRecords(ovnCDbRefLayout* ref) {
  ovnCUDSObjectPtr<ovnCUDSContext> context;
  if (!GetContext(context.Receive())) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCUDSDatabase> db;
  // A nonzero answer from ovnUdaRemoveChildren settles the children in one call; otherwise they
  // are handled one by one below.
  if (m_pTable && m_pTable->GetDatabase(db.Receive()) &&
      ovnUdaRemoveChildren(db->GetSessionHandle(), ref->GetTargetTable()->GetName().c_str(),
                           m_nOID) != 0)
    return 0;
  ovnCUDSObjectPtr<ovnCUDSRowset> rowset;
  int32_t status = EnumBoundRecords(ref->GetRefID(), nullptr, rowset.Receive(), ovnbrfChildren);
  if (status != 0) return status;
  if (!rowset) return UDS_E_INTERNAL;
  rowset->MakePoolAccessible();
  status = rowset->MoveFirst();
  if (status == UDS_S_NOMOREROWS) return 0;
  if (status != 0) return status;
  // Without the cascade flag a single bound child is enough to refuse the delete.
  if (!(ref->GetFlags() & ovnRefCascade)) return UDS_E_REFINTEGRITY;
  while (status == 0) {
    ovnCUDSRecordPtr child;
    status = rowset->GetRecord(child.Receive());
    if (status != 0) return status;
    if (child) {
      child->AllowCaching(false);
      // With this flag the child stays stored and only loses its link, so it must be written back;
      // otherwise it is deleted, with ref telling it which way the cascade came.
      if (ref->GetFlags() & ovnRefUnbindOnCascade) {
        status = child->Unbind(ref->GetRefID());
        if (status == 0) status = child->Write();
      } else {
        status = child->InternalDelete(ref);
      }
      if (status != 0) return status;
    }
    status = rowset->MoveNext();
  }
  return status == UDS_S_NOMOREROWS ? 0 : status;
}
