// Sync log (table 12: local OID paired with the peer store's OID) and
// system variables (table 13: named texts such as "@@LayoutVersion") of a
// store. The id caches (the store's two and the context's remote-to-local
// map that record binding uses) hold the pairs added on this store object
// and follow its deletions, a cleared log and an aborted transaction, so a
// lookup never answers a pair the table no longer has.
#include "ovnedbprovider.h"
#include "ovnquery.h"
#include "ovnudsstatus.h"
#include "ovnudsstore.h"

namespace {

// Finds, adds, deletes and walks sync log entries, and reads and writes system variables, through
// table rowsets. A lookup by key builds an equality restriction on an index and takes the first
// matching row; id lookups try the context's maps before that. Status codes run through it all:
// negative is a failure, 0 is success, and UDS_S_FALSE from a lookup means no such row. Writes and
// deletions change the maps after the table call has succeeded, and inside a transaction they also
// note the ids so that ResyncAfterAbort can put the maps right.
constexpr int32_t kSyncByRemoteIndex = 4000000;
constexpr int32_t kSyncByLocalIndex = 4000001;
constexpr int32_t kSysVarNameIndex = 4000000;

// Puts the field ordinal in the high 16 bits of propid and keeps the type in the low 16. An int32
// key has type 3, so ordinal 2 turns 0x00000003 into 0x00020003.
void TagOrdinal(ovnCStdVariant& v, uint16_t ordinal) {
  v.propid = (static_cast<uint32_t>(ordinal) << 16) | (v.propid & 0xFFFFu);
}

// Signed 32-bit value of a field; false when missing or null.
bool ReadInt(ovnCUDSRecord* record, uint16_t ordinal, int32_t* out) {
  // On false *out stays as it was, so callers give it a value beforehand. The stored 32-bit word
  // is read without conversion, which suits fields written with VariantSetInt32.
  const ovnCStdVariant* v = record->GetField(ordinal);
  if (!v || v->IsNull()) return false;
  *out = v->VariantGetAs<int32_t>();
  return true;
}

// Denies cursor caching of the context while a system variable is sought,
// and allows it again on every exit.
class CursorCachingDenied {
 public:
  explicit CursorCachingDenied(ovnCUDSContext* context) : m_pContext(context) {
    if (m_pContext) m_pContext->DenyCursorCaching(true);
  }
  ~CursorCachingDenied() {
    if (m_pContext) m_pContext->DenyCursorCaching(false);
  }

 private:
  // A member is destroyed after the destructor's body has run, so this reference still holds the
  // context when caching is allowed again.
  ovnCUDSObjectPtr<ovnCUDSContext> m_pContext;
};

// Points the context's remote id at the local id the table now gives it,
// or forgets it when the table has no entry for it any more.
void MapFromTable(ovnCUDSStore* store, int32_t remoteOid) {
  ovnCUDSContext* context = store->GetContext();
  if (!context) return;
  ovnCUDSRecordPtr entry;
  int32_t local = 0;
  // The store's FindSyncLogEntry reads the table and not the maps; asking GetLocalOID here could
  // just confirm the stale pair that is to be replaced. A failed read also forgets the id, and the
  // next lookup then goes to the table.
  if (store->FindSyncLogEntry(remoteOid, true, entry.Receive()) == 0 && entry &&
      ReadInt(entry, 1, &local))
    context->MapRemoteOID(remoteOid, local);
  else
    context->UnmapRemoteOID(remoteOid);
}

}  // namespace

// Outside a transaction there is no abort to prepare for, so nothing is kept. Inside one, both ids
// of the pair are remembered until ResyncAfterAbort or ForgetSyncCaches empties the sets.
void ovnCUDSStore::NoteSyncChange(int32_t localOid, int32_t remoteOid) {
  if (!IsInTransaction()) return;
  m_touchedLocal.insert(localOid);
  m_touchedRemote.insert(remoteOid);
}

// Takes the ids from the maps themselves, so it has to run before ClearSyncLog empties them.
void ovnCUDSStore::NoteSyncClear() {
  if (!IsInTransaction() || !m_pContext) return;
  for (const auto& pair : m_pContext->m_localToRemote) m_touchedLocal.insert(pair.first);
  for (const auto& pair : m_pContext->m_remoteToLocal) m_touchedRemote.insert(pair.first);
}

// Needs the table already rolled back, because MapFromTable reads it. Say the entry 5/9 was
// deleted in the transaction: both ids were noted and dropped from the maps. After the abort the
// table holds 5/9 again, so 9 is mapped to 5 here, while local id 5 is looked up in the table when
// next asked for.
void ovnCUDSStore::ResyncAfterAbort() {
  if (m_pContext) {
    // Lookups read the table on a miss: forgetting is enough, but a remote
    // id takes whatever entry the table still holds for it.
    for (int32_t local : m_touchedLocal) m_pContext->m_localToRemote.erase(local);
    for (int32_t remote : m_touchedRemote) {
      m_pContext->m_remoteToLocal.erase(remote);
      MapFromTable(this, remote);
    }
  }
  // Emptied even without a context, so ids of this transaction do not leak into the next one.
  m_touchedLocal.clear();
  m_touchedRemote.clear();
}

// Drops the maps and the noted ids without reading the table; later lookups miss and go to the
// table.
void ovnCUDSStore::ForgetSyncCaches() {
  m_touchedLocal.clear();
  m_touchedRemote.clear();
  if (m_pContext) {
    m_pContext->m_localToRemote.clear();
    m_pContext->m_remoteToLocal.clear();
  }
}

// WalkSyncLog reports a missing or null local OID as 0, which is why 0 is left out here.
void ovnCSyncLogUniqueOidWalker::OnSyncLogEntry(int32_t, int32_t localOid, int32_t) {
  // Only local OIDs: a remote OID is a number of the peer store and may
  // equal the OID of a live object root here.
  if (localOid != 0) m_oids.insert(static_cast<uint32_t>(localOid));
}

// Returns 0 with the record, UDS_S_FALSE when no entry matches, or a negative status. Once the
// argument check has passed, *out is null in every case but success. If several entries share the
// id, the first one in the index's order is given.
int32_t ovnCUDSContext::FindSyncLogEntry(int32_t oid, bool byRemote, ovnCUDSRecord** out) {
  if (!out) return UDS_E_INVALIDARG;
  *out = nullptr;
  ovnCUDSObjectPtr<ovnCUDSDatabase> db;
  if (!GetDatabase(db.Receive())) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCUDSTable> table;
  int32_t status = db->OpenTable(ovnTableSyncLog, 1, table.Receive());
  if (status < 0) return status;
  ovnCUDSObjectPtr<ovnCDbTableLayout> layout;
  if (!table || !table->GetTableLayout(layout.Receive())) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCDbIndexLayout> index;
  if (!layout->GetIndex(byRemote ? kSyncByRemoteIndex : kSyncByLocalIndex, index.Receive()))
    return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCUDSRestriction> restriction(ovnCUDSRestriction::Create());
  if (!restriction) return UDS_E_INTERNAL;
  restriction->SetSeekType(ovnSeekEqual);
  restriction->SetIndexLayout(index);
  ovnCStdVariant key;
  key.VariantSetInt32(oid);
  // The key must carry the ordinal of the column the chosen index covers: field 2 holds the remote
  // OID and field 1 the local one, as AddSyncLogEntry writes them.
  TagOrdinal(key, byRemote ? 2 : 1);
  restriction->AddIndexPoint(key);
  ovnCUDSObjectPtr<ovnCUDSRowset> rowset;
  status = table->OpenRowset(restriction, rowset.Receive());
  if (status < 0) return status;
  if (!rowset) return UDS_E_INTERNAL;
  status = rowset->MoveFirst();
  if (status < 0) return status;
  // A positive status from MoveFirst means the restriction matched no row, which is an answer and
  // not a failure.
  if (status != 0) return UDS_S_FALSE;
  return rowset->GetRecord(out);
}

namespace {

// The cache answers first; a miss reads the table.
int32_t SyncEntryOID(ovnCUDSContext* context, const std::map<int32_t, int32_t>& cache,
                     bool byRemote, int32_t oid, int32_t* out) {
  if (!out) return UDS_E_INVALIDARG;
  auto it = cache.find(oid);
  if (it != cache.end()) {
    *out = it->second;
    return 0;
  }
  // What a miss reads from the table is not added to the map, so the maps grow through added or
  // remapped pairs and not through lookups here.
  ovnCUDSRecordPtr record;
  const int32_t status = context->FindSyncLogEntry(oid, byRemote, record.Receive());
  if (status < 0) return status;
  if (status == UDS_S_FALSE || !record) return UDS_S_FALSE;
  int32_t value = 0;
  // Looking up by remote id answers with field 1, by local id with field 2. An entry that lacks
  // the other id is reported as an error, distinct from having no entry at all.
  if (!ReadInt(record, byRemote ? 1 : 2, &value)) return UDS_E_CATASTROPHIC;
  *out = value;
  return 0;
}

}  // namespace

// An unknown id gives UDS_S_FALSE here; the store's method of the same name reports it as
// UDS_E_NOTANOBJECT through GetSyncEntryOID.
int32_t ovnCUDSContext::GetLocalOID(int32_t remoteOid, int32_t* localOid) {
  return SyncEntryOID(this, m_remoteToLocal, true, remoteOid, localOid);
}

int32_t ovnCUDSContext::GetRemoteOID(int32_t localOid, int32_t* remoteOid) {
  return SyncEntryOID(this, m_localToRemote, false, localOid, remoteOid);
}

int32_t ovnCUDSStore::FindSyncLogEntry(int32_t oid, bool byRemote, ovnCUDSRecord** out) {
  if (!out) return UDS_E_INVALIDARG;
  *out = nullptr;
  return m_pContext ? m_pContext->FindSyncLogEntry(oid, byRemote, out) : UDS_E_INTERNAL;
}

int32_t ovnCUDSStore::GetSyncEntryOID(bool byRemote, int32_t oid, int32_t* out) {
  if (!out) return UDS_E_INVALIDARG;
  if (!m_pContext) return UDS_E_INTERNAL;
  const int32_t status =
      byRemote ? m_pContext->GetLocalOID(oid, out) : m_pContext->GetRemoteOID(oid, out);
  // Callers of the store get an error for an unknown id, so a plain test for a negative status is
  // enough for them.
  return status == UDS_S_FALSE ? UDS_E_NOTANOBJECT : status;
}

int32_t ovnCUDSStore::GetLocalOID(int32_t remoteOid, int32_t* localOid) {
  return GetSyncEntryOID(true, remoteOid, localOid);
}

int32_t ovnCUDSStore::GetRemoteOID(int32_t localOid, int32_t* remoteOid) {
  return GetSyncEntryOID(false, localOid, remoteOid);
}

// Creates a record in the sync log table, fills in both ids and writes it. The maps change after
// Write has succeeded, so a failed write leaves no pair that the table lacks.
int32_t ovnCUDSStore::AddSyncLogEntry(int32_t localOid, int32_t remoteOid) {
  if (!m_pContext) return UDS_E_INTERNAL;
  ovnCUDSObject* made = nullptr;
  int32_t status = m_pContext->InternalCreateObject(ovnTableSyncLog, &made);
  if (status < 0) return status;
  ovnCUDSRecordPtr record;
  // Attached before the checks that follow, so that the early returns let the new record go.
  record.Attach(static_cast<ovnCUDSRecord*>(made));
  if (!record) return UDS_E_INTERNAL;
  ovnCStdVariant v;
  v.VariantSetInt32(localOid);
  if (!record->SetField(1, v)) return UDS_E_INTERNAL;
  v.VariantSetInt32(remoteOid);
  if (!record->SetField(2, v)) return UDS_E_INTERNAL;
  status = record->Write();
  if (status >= 0) {
    NoteSyncChange(localOid, remoteOid);
    // A key already present keeps its first pair.
    m_pContext->m_localToRemote.emplace(localOid, remoteOid);
    m_pContext->m_remoteToLocal.emplace(remoteOid, localOid);
  }
  return status;
}

// Removes one entry, the first that FindSyncLogEntry gives for the local id. With no entry it
// returns UDS_S_FALSE and changes nothing.
int32_t ovnCUDSStore::DeleteSyncLogEntry(int32_t localOid) {
  ovnCUDSRecordPtr record;
  int32_t status = FindSyncLogEntry(localOid, false, record.Receive());
  if (status != 0) return status;
  int32_t remote = 0;
  // Read before the deletion, as the map updates afterwards need to know which remote id the entry
  // had.
  const bool hasRemote = ReadInt(record, 2, &remote);
  status = record->Delete();
  if (status >= 0) {
    NoteSyncChange(localOid, remote);
    // The caches drop what the table dropped: the pair of this entry.
    auto& toRemote = m_pContext->m_localToRemote;
    auto& toLocal = m_pContext->m_remoteToLocal;
    auto local = toRemote.find(localOid);
    // The map may hold the pair of another entry for this local id, and that one stays. When the
    // deleted entry had no remote id the match cannot be checked, so the pair is dropped and the
    // next lookup reads the table.
    if (local != toRemote.end() && (!hasRemote || local->second == remote)) toRemote.erase(local);
    if (hasRemote) {
      auto back = toLocal.find(remote);
      // With entries 5/9 and 7/9 the map keeps 9 to 5, the first pair. Deleting local id 7 leaves
      // it in place here, while deleting 5 removes it, and the table then supplies 7.
      if (back != toLocal.end() && back->second == localOid) toLocal.erase(back);
      // Another entry for the remote id may remain: the map takes it.
      MapFromTable(this, remote);
    }
  }
  return status;
}

int32_t ovnCUDSStore::ClearSyncLog() {
  ovnCUDSObjectPtr<ovnCUDSDatabase> db;
  if (!m_pContext || !m_pContext->GetDatabase(db.Receive())) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCUDSTable> table;
  int32_t status = db->OpenTable(ovnTableSyncLog, 1, table.Receive());
  if (status < 0) return status;
  ovnCUDSObjectPtr<ovnCUDSRowset> rowset;
  // No restriction: the rowset spans the whole table, so RemoveAll below empties it.
  status = table->OpenRowset(nullptr, rowset.Receive());
  if (status < 0) return status;
  if (!rowset) return UDS_E_INTERNAL;
  // Noted before the removal, while the maps still hold the ids an abort would bring back.
  NoteSyncClear();
  status = rowset->RemoveAll();
  if (status >= 0) {
    m_pContext->m_localToRemote.clear();
    m_pContext->m_remoteToLocal.clear();
  }
  return status;
}

// Calls back once per row with the record's OID, the local id and the remote id, giving 0 for an
// id that is missing or null. The callback runs in the middle of the walk, with the rowset still
// open. A record that cannot be read ends the walk with its error.
int32_t ovnCUDSStore::WalkSyncLog(IWalkSyncLogCallback* callback) {
  if (!callback) return UDS_E_INVALIDARG;
  if (!m_pContext) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCUDSRowset> rowset;
  int32_t status = m_pContext->OpenRowset(ovnTableSyncLog, nullptr, rowset.Receive());
  if (status < 0) return status;
  if (!rowset) return UDS_E_INTERNAL;
  for (status = rowset->MoveFirst(); status == 0; status = rowset->MoveNext()) {
    ovnCUDSRecordPtr record;
    const int32_t got = rowset->GetRecord(record.Receive());
    if (got < 0) return got;
    int32_t local = 0;
    int32_t remote = 0;
    if (!ReadInt(record, 1, &local)) local = 0;
    if (!ReadInt(record, 2, &remote)) remote = 0;
    callback->OnSyncLogEntry(record->GetOID(), local, remote);
  }
  // The walk ends on any nonzero status: a positive one is the end of the rows and becomes 0, a
  // negative one is passed on.
  return status < 0 ? status : 0;
}

// Seeks field 1 of the system variable table through its name index. Results are as for
// FindSyncLogEntry, with UDS_E_INDEX when the layout lacks that index.
int32_t ovnCUDSStore::SeekSysVarRecord(const char16_t* name, ovnCUDSRecord** out) {
  if (!out) return UDS_E_INVALIDARG;
  *out = nullptr;
  // Stays alive to the end of the method, so caching is denied for the seek and for fetching the
  // record too, and every return lifts the denial.
  CursorCachingDenied deny(m_pContext);
  ovnCUDSObjectPtr<ovnCDbLayout> layout;
  if (!QueryDbLayout(layout.Receive())) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCDbTableLayout> tableLayout;
  if (!layout->GetTable(ovnTableSysVars, tableLayout.Receive())) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCDbIndexLayout> index;
  if (!tableLayout->GetIndex(kSysVarNameIndex, index.Receive())) return UDS_E_INDEX;
  ovnCUDSObjectPtr<ovnCUDSRestriction> restriction(ovnCUDSRestriction::Create());
  if (!restriction) return UDS_E_INTERNAL;
  restriction->SetSeekType(ovnSeekEqual);
  restriction->SetIndexLayout(index);
  ovnCStdVariant key;
  // A null name is replaced the same way in SetSystemVariable, so a variable written under a null
  // name is found again.
  if (!key.VariantSetString(name ? name : u"", true)) return UDS_E_INTERNAL;
  TagOrdinal(key, 1);
  restriction->AddIndexPoint(key);
  ovnCUDSObjectPtr<ovnCUDSDatabase> db;
  if (!m_pContext->GetDatabase(db.Receive())) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCUDSTable> table;
  int32_t status = db->OpenTable(ovnTableSysVars, 1, table.Receive());
  if (status < 0) return status;
  ovnCUDSObjectPtr<ovnCUDSRowset> rowset;
  status = table->OpenRowset(restriction, rowset.Receive());
  if (status < 0) return status;
  if (!rowset) return UDS_E_INTERNAL;
  status = rowset->MoveFirst();
  if (status < 0) return status;
  if (status != 0) return UDS_S_FALSE;
  return rowset->GetRecord(out);
}

// The text is emptied first, so an unknown name (UDS_S_FALSE) or a failure never leaves an old
// value behind. For the same reason name must not point into out.
int32_t ovnCUDSStore::GetSystemVariable(const char16_t* name, ovnstring_t& out) {
  out = ovnstring_t();
  ovnCUDSRecordPtr record;
  const int32_t status = SeekSysVarRecord(name, record.Receive());
  if (status != 0) return status;
  const ovnCStdVariant* value = record->GetField(2);
  // A missing value field is an error, while a null value is a success with an empty text.
  if (!value) return UDS_E_CATASTROPHIC;
  if (!value->IsNull() && value->GetText()) out = value->GetText();
  return 0;
}

// Updates the variable's record if the seek finds one, else creates it. The name is written for a
// new record alone, since a found one already holds it.
int32_t ovnCUDSStore::SetSystemVariable(const char16_t* name, const char16_t* value) {
  ovnCUDSRecordPtr record;
  int32_t status = SeekSysVarRecord(name, record.Receive());
  if (status < 0) return status;
  ovnCStdVariant text;
  // The value is copied before any record is created, so running out of memory here leaves the
  // table alone.
  if (!text.VariantSetString(value ? value : u"", true)) return UDS_E_CATASTROPHIC;
  if (status == UDS_S_FALSE) {
    ovnCUDSObject* made = nullptr;
    status = m_pContext->InternalCreateObject(ovnTableSysVars, &made);
    if (status < 0) return status;
    record.Attach(static_cast<ovnCUDSRecord*>(made));
    ovnCStdVariant key;
    if (!key.VariantSetString(name ? name : u"", true) || !record->SetField(1, key))
      return UDS_E_CATASTROPHIC;
  }
  if (!record->SetField(2, text)) return UDS_E_CATASTROPHIC;
  return record->Write();
}
