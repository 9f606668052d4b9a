// Device-database tables: one device database per layout table, created
// from the table layout with one sort order per distinct index; cursors per
// sort order through the cursor cache; record writes and deletes with the
// object-root bookkeeping record of every user object in the Root table.
// Relies on the Uda storage calls, the layout and the record classes.
#include <ce/error.h>

#include <cstring>

#include <lodeaccess/uda.h>

#include "edb_rootrow.h"
#include "ovndblayout.h"
#include "ovnedbprovider.h"
#include "ovnquery.h"
#include "ovnrecord.h"
#include "ovnrowsets.h"
#include "ovnudsstatus.h"
#include "ovnudsstore.h"

namespace {

constexpr uint16_t kTypeRecId = CEVT_RECID;
constexpr DWORD kDatabaseFlags = 0x10017;

CEPROPID PropId(const ovnCDbFieldLayout* field) {
  return static_cast<CEPROPID>(field->GetOrdinal()) << 16 | field->GetType();
}

bool SetInt(ovnCUDSRecord* record, uint16_t ordinal, int32_t value) {
  ovnCStdVariant v;
  v.VariantSetInt32(value);
  return record->SetField(ordinal, v);
}

bool GetUInt(ovnCUDSRecord* record, uint16_t ordinal, uint32_t* out) {
  const ovnCStdVariant* v = record->GetField(ordinal);
  if (!v) return false;
  if (v->IsNull()) {
    *out = 0;
    return true;
  }
  *out = static_cast<uint32_t>(v->val.lVal);
  return true;
}

}  // namespace

int32_t ovnCEdbTable::GetObjectListEntry(ovnCEdbDatabase* database, CEOID oid, int32_t tableId,
                                         ovnCUDSRecord** out) {
  if (!out || !database) return UDS_E_INVALIDARG;
  return ovnReadObjectByOID(database, static_cast<int32_t>(oid), tableId, out);
}

// --- creation of the device database ---

int32_t ovnCEdbTable::FillSortOrder(ovnCDbIndexLayout* index, SORTORDERSPECEX* sort) {
  if (!index || !sort) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCDbTableLayout> layout;
  if (!GetTableLayout(layout.Receive())) return UDS_E_INTERNAL;
  const int32_t keys = index->GetKeyCount();
  if (keys > CEDB_MAXSORTPROP) return UDS_E_INVALIDARG;
  std::memset(sort, 0, sizeof *sort);
  sort->wVersion = SORTORDERSPECEX_VERSION;
  sort->wNumProps = static_cast<WORD>(keys);
  const int32_t flags = index->GetFlags();
  if ((flags & 0xFF00) == 0xFF00)
    sort->wKeyFlags = static_cast<WORD>(flags & 0xFFFF);
  else if (flags & ovnIndexPrimary)
    sort->wKeyFlags = CEDB_SORT_PRIMARYKEY | CEDB_SORT_UNIQUE;
  else if (flags & ovnIndexUnique)
    sort->wKeyFlags = CEDB_SORT_UNIQUE;
  for (int32_t i = 0; i < keys; ++i) {
    ovnCUDSObjectPtr<ovnCDbFieldLayout> field;
    if (!layout->GetField(index->GetKeyOrdinal(i), field.Receive())) return UDS_E_CATASTROPHIC;
    sort->rgPropID[i] = PropId(field);
    sort->rgdwFlags[i] = (flags & ovnIndexDescending) ? CEDB_SORT_DESCENDING : 0;
  }
  return 0;
}

int32_t ovnCEdbTable::FillDatabaseInfo(CEDBASEINFOEX* info, bool withSortOrders) {
  if (!info) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCDbTableLayout> layout;
  if (!GetTableLayout(layout.Receive())) return UDS_E_INTERNAL;
  std::memset(info, 0, sizeof *info);
  info->wVersion = CEDBASEINFOEX_VERSION;
  info->dwFlags = kDatabaseFlags;
  const ovnstring_t& name = layout->GetName();
  // The description holds 127 characters and a terminator; a longer name
  // would become another table's name, so it is refused.
  if (name.length() >= CEDB_MAXDBASENAMELEN) return UDS_E_INVALIDARG;
  if (name.length() > 0)
    std::memcpy(info->szDbaseName, name.c_str(),
                static_cast<size_t>(name.length()) * sizeof(char16_t));
  info->dwDbaseType = static_cast<DWORD>(GetTableId());
  if (!withSortOrders) return 0;
  ovnCUDSObjectPtr<ovnCDbIndexEnum> indexes;
  if (!layout->EnumDistinctIndexes(indexes.Receive())) return 0;
  ovnCUDSObjectPtr<ovnCDbIndexLayout> index;
  WORD n = 0;
  while (indexes->Next(index.Receive())) {
    if (n >= CEDB_MAXSORTORDER) return UDS_E_INVALIDARG;
    const int32_t status = FillSortOrder(index, &info->rgSortSpecs[n]);
    if (status != 0) return status;
    ++n;
  }
  info->wNumSortOrder = n;
  return 0;
}

bool ovnCEdbTable::BuildPropertySpecs(ovnCDbTableLayout* layout, uint16_t* count,
                                      CEPROPSPEC** out) {
  if (!layout || !count || !out) return false;
  *out = nullptr;
  *count = 0;
  const int32_t n = layout->GetFieldCount();
  if (n <= 0) return true;
  auto* specs = static_cast<CEPROPSPEC*>(ovnPoolAlloc(sizeof(CEPROPSPEC) * static_cast<size_t>(n)));
  if (!specs) return false;
  std::memset(specs, 0, sizeof(CEPROPSPEC) * static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    ovnCUDSObjectPtr<ovnCDbFieldLayout> field;
    if (!layout->GetField(static_cast<uint16_t>(i + 1), field.Receive())) {
      ovnPoolFree(specs);
      return false;
    }
    specs[i].wVersion = CEPROPSPEC_VERSION;
    specs[i].propid = PropId(field);
    specs[i].dwFlags = (field->GetFlags() & ovnFieldPropFlag2) ? DB_PROP_COMPRESSED : 0;
    // The field layout outlives the call that uses the list.
    specs[i].pwszPropName = field->GetName().c_str();
    specs[i].cchPropName = static_cast<DWORD>(field->GetName().length());
  }
  *count = static_cast<uint16_t>(n);
  *out = specs;
  return true;
}

int32_t ovnCEdbTable::Open(int32_t flags) {
  ovnCEdbDatabase* db = PeekEdbDatabase();
  if (!db || db->GetSession() == INVALID_HANDLE_VALUE) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCDbTableLayout> layout;
  if (!GetTableLayout(layout.Receive())) return UDS_E_INTERNAL;
  CEOID oid = 0;
  int32_t status = db->FindDatabaseOid(layout->GetName().c_str(), &oid);
  if (status < 0) return status;
  if (status == UDS_S_FALSE) {
    auto* info = static_cast<CEDBASEINFOEX*>(ovnPoolAlloc(sizeof(CEDBASEINFOEX)));
    if (!info) return UDS_E_INTERNAL;
    status = FillDatabaseInfo(info, true);
    uint16_t count = 0;
    CEPROPSPEC* specs = nullptr;
    if (status == 0 && !BuildPropertySpecs(layout, &count, &specs)) status = UDS_E_INTERNAL;
    if (status == 0) {
      oid = UdaCreateDatabase(db->GetVolumeGuid(), info, count, specs);
      if (oid == 0) status = EdbStatusFromLastError();
    }
    ovnPoolFree(specs);
    ovnPoolFree(info);
    if (status != 0) return status;
    m_oidDatabase = oid;
  } else {
    m_oidDatabase = oid;
    // Open flag 1 skips the comparison of the stored structure with the
    // layout (same layout version, or a read-only store).
    if (!(flags & 1)) {
      status = CheckStructure();
      if (status != 0) return status;
    }
  }
  db->AddTable(GetTableId(), this);
  return 0;
}

int32_t ovnCEdbTable::OpenCursor(bool fresh, int32_t indexId, ovnCUDSHandle** out) {
  if (!out) return UDS_E_INVALIDARG;
  *out = nullptr;
  ovnCEdbDatabase* db = PeekEdbDatabase();
  if (!db) return UDS_E_INTERNAL;
  ovnCEdbCursorCache* cache = db->PeekCursorCache();
  if (!fresh && cache && cache->Find(GetTableId(), indexId, out)) return 0;
  if (db->GetSession() == INVALID_HANDLE_VALUE) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCDbTableLayout> layout;
  if (!GetTableLayout(layout.Receive())) return UDS_E_INTERNAL;
  SORTORDERSPECEX sort;
  std::memset(&sort, 0, sizeof sort);
  SORTORDERSPECEX* sortPtr = nullptr;
  if (indexId != 0) {
    ovnCUDSObjectPtr<ovnCDbIndexLayout> index;
    if (!layout->GetIndex(indexId, index.Receive())) return UDS_E_INTERNAL;
    const int32_t status = FillSortOrder(index, &sort);
    if (status != 0) return status;
    sortPtr = &sort;
  }
  CEOID oid = 0;
  HANDLE h = UdaOpenDatabase(db->GetSession(), db->GetVolumeGuid(), &oid, layout->GetName().c_str(),
                             sortPtr, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return EdbStatusFromLastError();
  ovnCUDSObjectPtr<ovnCUDSHandle> holder(new ovnCUDSHandle(h));
  if (!holder) {
    UdaCloseHandle(h);
    return UDS_E_INTERNAL;
  }
  if (!fresh && cache) cache->Add(GetTableId(), indexId, holder);
  *out = holder.Detach();
  return 0;
}

ovnCUDSHandle* ovnCEdbTable::PeekSharedCursor(int32_t indexId,
                                              ovnCUDSObjectPtr<ovnCUDSHandle>& owned,
                                              int32_t* status) {
  *status = 0;
  ovnCEdbDatabase* db = PeekEdbDatabase();
  ovnCEdbCursorCache* cache = db ? db->PeekCursorCache() : nullptr;
  if (cache)
    if (ovnCUDSHandle* cached = cache->Peek(GetTableId(), indexId)) return cached;
  *status = OpenSharedCursor(indexId, owned.Receive());
  return *status == 0 ? owned.get() : nullptr;
}

int32_t ovnCEdbTable::GetProviderCaps(HANDLE handle, int32_t* caps) {
  if (m_nProviderCaps == -1) {
    DWORD bits = 0;
    if (!UdaGetProviderCaps(handle, &bits)) return EdbStatusFromLastError();
    m_nProviderCaps = static_cast<int32_t>(bits);
  }
  if (caps) *caps = m_nProviderCaps;
  return 0;
}

// --- rowsets, description, extractor ---

int32_t ovnCEdbTable::OpenRowset(ovnCUDSRestriction* restriction, ovnCUDSRowset** out) {
  if (!out) return UDS_E_INVALIDARG;
  *out = nullptr;
  ovnCUDSObjectPtr<ovnCEdbRowset> rowset(new ovnCEdbRowset(this, restriction));
  if (!rowset) return UDS_E_INTERNAL;
  int32_t status = rowset->Initialize();
  if (status < 0) return status;
  ovnCUDSObjectPtr<ovnCUDSSortPred> pred;
  if (restriction && restriction->GetSortPred(pred.Receive()) && pred) {
    ovnCUDSObjectPtr<ovnCUDSInMemRowset> memory(ovnCUDSInMemRowset::Create());
    if (!memory) return UDS_E_INTERNAL;
    rowset->SetOptions(1);
    status = memory->Fill(rowset);
    if (status < 0) return status;
    status = memory->Sort(pred);
    if (status < 0) return status;
    *out = memory.Detach();
    return 0;
  }
  *out = rowset.Detach();
  return 0;
}

int32_t ovnCEdbTable::UpdateDatabaseInfo(bool withoutSortOrders) {
  ovnCEdbDatabase* db = PeekEdbDatabase();
  if (!db) return UDS_E_INTERNAL;
  auto* info = static_cast<CEDBASEINFOEX*>(ovnPoolAlloc(sizeof(CEDBASEINFOEX)));
  if (!info) return UDS_E_INTERNAL;
  int32_t status = FillDatabaseInfo(info, !withoutSortOrders);
  if (status == 0 && !UdaSetDatabaseInfo(db->GetVolumeGuid(), m_oidDatabase, info))
    status = EdbStatusFromLastError();
  ovnPoolFree(info);
  return status;
}

int32_t ovnCEdbTable::CreateExtractor(ovnExtractorFormat format, uint32_t* fields, uint32_t count,
                                      ovnCUDSExtractor** out) {
  if (!out) return UDS_E_INVALIDARG;
  *out = nullptr;
  if (format != 0 && format != 1) return UDS_E_INVALIDARG;
  ovnCEdbDatabase* db = PeekEdbDatabase();
  if (!db) return UDS_E_INTERNAL;
  HANDLE h = UdaCreateExtractor(db->GetSession(), db->GetVolumeGuid(), m_oidDatabase, fields, count,
                                static_cast<DWORD>(format));
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return EdbStatusFromLastError();
  ovnCEdbExtractor* extractor = new ovnCEdbExtractor(h);
  if (!extractor) {
    UdaCloseExtractor(h);
    return UDS_E_INTERNAL;
  }
  extractor->_AddRef();
  *out = extractor;
  return 0;
}

// --- record writes ---

int32_t ovnCEdbTable::UpdateObjectRoot(ovnCUDSRecord* record, ChangeKind kind) {
  if (!record) return UDS_E_INVALIDARG;
  const ovnCDbTableLayout* layout = PeekTableLayout();
  if (!layout) return UDS_E_INTERNAL;
  if ((layout->GetFlags() & ovnTableNoObjectRoot) || record->GetObjectType() < ovnFirstUserTable)
    return 0;
  ovnCEdbDatabase* db = PeekEdbDatabase();
  if (!db) return UDS_E_INTERNAL;
  ovnCUDSRecordPtr root;
  int32_t status = 0;
  if (kind == kInsert) {
    if (!record->GetVirtualRoot(root.Receive()) || !root) {
      status = ovnEdbInsertRootRow(this, record);
      if (status != UDS_S_FALSE) return status;
      ovnCUDSObjectPtr<ovnCUDSContext> context;
      if (!db->GetContext(context.Receive())) return UDS_E_INTERNAL;
      ovnCUDSObject* made = nullptr;
      status = context->InternalCreateObject(ovnTableRoot, &made);
      if (status != 0) return status;
      root.Attach(static_cast<ovnCUDSRecord*>(made));
    }
  } else {
    status = GetObjectListEntry(db, static_cast<CEOID>(record->GetGCEOID()), ovnTableRoot,
                                root.Receive());
    if (status != 0) return status;
  }
  if (kind == kDelete) return ovnQuickSpellUpdate(this, record, root, kind);

  FILETIME stamp;
  db->GetTransactionTime(&stamp);
  ovnCStdVariant time;
  time.VariantSetFileTime(stamp.dwLowDateTime, stamp.dwHighDateTime, true);
  if (!SetInt(root, 1, record->GetObjectType()) || !root->SetField(2, time) || !SetInt(root, 3, 0))
    return UDS_E_INTERNAL;
  uint32_t low = 0;
  uint32_t high = 0;
  if (kind == kUpdate) {
    uint32_t storedLow = 0;
    uint32_t storedHigh = 0;
    if (!GetUInt(root, 4, &storedLow) || !GetUInt(root, 5, &storedHigh)) return UDS_E_INTERNAL;
    const uint64_t mask = static_cast<uint64_t>(record->GetFieldChangeMask());
    low = storedLow | static_cast<uint32_t>(mask);
    high = storedHigh | static_cast<uint32_t>(mask >> 32);
  }
  if (!SetInt(root, 4, static_cast<int32_t>(low)) || !SetInt(root, 5, static_cast<int32_t>(high)))
    return UDS_E_INTERNAL;
  status = root->InternalWriteP();
  if (status < 0) return status;
  if (root->GetOID() == 0) return UDS_E_NOROOTOID;
  if (kind == kInsert && !record->SetGCEOID(root->GetOID())) return UDS_E_CATASTROPHIC;
  // Runs before the record's own write, while its change mask still tells
  // which quick-spell texts moved.
  return ovnQuickSpellUpdate(this, record, root, kind);
}

int32_t ovnCEdbTable::WriteRecord(ovnCUDSRecord* record) {
  if (!record) return UDS_E_INVALIDARG;
  ovnCEdbDatabase* db = PeekEdbDatabase();
  if (!db) return UDS_E_INTERNAL;
  if (db->IsInTransaction()) return WriteRecordInner(record);

  // Outside a transaction the Root record, the properties and the
  // read-back are one unit: a failure leaves neither a Root record nor a
  // half-written row behind, and the record keeps its former identity.
  const int32_t oldGceoid = record->GetGCEOID();
  const int32_t oldOid = record->GetOID();
  ovnCUDSRecordPtr virtualRoot;
  record->GetVirtualRoot(virtualRoot.Receive());
  const int32_t oldRootOid = virtualRoot ? virtualRoot->GetOID() : 0;
  ovnCUDSLocalTrans trans(static_cast<ovnCUDSDatabase*>(db), false);
  int32_t status = trans.Start();
  if (status != 0) return status;
  status = WriteRecordInner(record);
  if (status >= 0) {
    const int32_t end = trans.End(true);
    if (end == 0) return status;
    status = end;
  }
  trans.End(false);
  record->SetOID(oldOid);
  if (record->GetGCEOID() != oldGceoid && oldOid == 0) record->SetGCEOID(oldGceoid);
  if (virtualRoot) virtualRoot->SetOID(oldRootOid);
  return status;
}

int32_t ovnCEdbTable::WriteRecordInner(ovnCUDSRecord* record) {
  ovnCDbTableLayout* layout = PeekTableLayout();
  if (!layout) return UDS_E_INTERNAL;
  ovnCEdbDatabase* db = PeekEdbDatabase();
  const bool isNew = record->GetOID() == 0;
  const int32_t rootStatus = UpdateObjectRoot(record, isNew ? kInsert : kUpdate);
  if (rootStatus < 0) return rootStatus;

  const int32_t count = record->GetFieldCount();
  if (count <= 0) return rootStatus;
  // Most tables fit the local list; a wider one takes pool memory.
  constexpr int32_t kLocalValues = 32;
  CEPROPVAL local[kLocalValues];
  CEPROPVAL* values =
      count <= kLocalValues
          ? local
          : static_cast<CEPROPVAL*>(ovnPoolAlloc(sizeof(CEPROPVAL) * static_cast<size_t>(count)));
  if (!values) return UDS_E_INTERNAL;
  auto release = [&] {
    if (values != local) ovnPoolFree(values);
  };
  const uint16_t rootOrdinal = layout->GetObjectRootOrdinal();
  bool reread = false;
  WORD n = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t ordinal = static_cast<uint16_t>(i + 1);
    if (!isNew && record->GetObjectType() >= ovnFirstUserTable && rootOrdinal != 0 &&
        ordinal == rootOrdinal)
      continue;
    const ovnCStdVariant* v = record->GetField(ordinal);
    if (!v) {
      release();
      return UDS_E_INTERNAL;
    }
    const bool changed = record->IsFieldChanged(ordinal);
    if (v->GetStorageType() == kTypeRecId) {
      if (!isNew) continue;
      if (!changed) {
        reread = true;
        continue;
      }
    } else if (!changed && !isNew) {
      continue;
    }
    CEPROPVAL& out = values[n++];
    out.propid = v->propid;
    if ((out.propid >> 16) == 0) out.propid |= static_cast<CEPROPID>(ordinal) << 16;
    out.wLenData = 0;
    out.wFlags = v->wFlags;
    out.val = v->val;
  }
  if (n == 0) {
    release();
    return rootStatus;
  }
  ovnCUDSObjectPtr<ovnCUDSHandle> owned;
  int32_t status = 0;
  ovnCUDSHandle* cursor = PeekSharedCursor(0, owned, &status);
  if (!cursor) {
    release();
    return status != 0 ? status : UDS_E_INTERNAL;
  }
  const CEOID oid =
      UdaWriteRecordProps(cursor->GetHandle(), static_cast<CEOID>(record->GetOID()), n, values);
  release();
  if (oid == 0) return EdbStatusFromLastError();

  if (ovnCUDSContext* context = db->PeekContext()) context->UpdateRdState(record->GetObjectType());
  if (reread) {
    ovnCUDSRecordPtr stored;
    status = GetObjectListEntry(db, oid, record->GetObjectType(), stored.Receive());
    if (status != 0) return status;
    status = record->FieldsFromRecord(stored, false);
    if (status != 0) return status;
  }
  record->SetOID(static_cast<int32_t>(oid));
  return rootStatus;
}

// --- record deletes ---

int32_t ovnCEdbTable::DeleteObjectRoot(ovnCUDSRecord* record) {
  ovnCUDSObjectPtr<ovnCDbTableLayout> layout;
  if (!GetTableLayout(layout.Receive())) return UDS_E_CATASTROPHIC;
  if ((layout->GetFlags() & ovnTableNoObjectRoot) || record->GetObjectType() < ovnFirstUserTable)
    return 0;
  const int32_t rootOid = record->GetGCEOID();
  if (rootOid == 0) return 0;
  ovnCEdbDatabase* db = PeekEdbDatabase();
  ovnCUDSObjectPtr<ovnCUDSTable> rootTable;
  int32_t status = db->OpenTable(ovnTableRoot, 1, rootTable.Receive());
  if (status != 0) return status;
  ovnCUDSObjectPtr<ovnCUDSHandle> cursor;
  status = static_cast<ovnCEdbTable*>(rootTable.get())->OpenSharedCursor(0, cursor.Receive());
  if (status != 0) return status;
  // A Root record that is already gone is no reason to keep the object.
  if (UdaSeekDatabase(cursor->GetHandle(), CEDB_SEEK_CEOID, static_cast<DWORD_PTR>(rootOid), 0,
                      nullptr) == 0)
    return 0;
  if (!UdaDeleteRecord(cursor->GetHandle(), static_cast<CEOID>(rootOid)))
    return EdbStatusFromLastError();
  ovnCUDSObjectPtr<ovnCUDSContext> context;
  if (db->GetContext(context.Receive())) context->UpdateRdState(ovnTableRoot);
  return 0;
}

int32_t ovnCEdbTable::DeleteRecord(ovnCUDSRecord* record) {
  if (!record) return UDS_E_INVALIDARG;
  if (record->GetOID() == 0) return 0;
  ovnCEdbDatabase* db = PeekEdbDatabase();
  if (!db) return UDS_E_INTERNAL;
  // The row and its Root record go together.
  ovnCUDSLocalTrans trans(static_cast<ovnCUDSDatabase*>(db), false);
  int32_t status = trans.Start();
  if (status != 0) return status;
  ovnCUDSObjectPtr<ovnCUDSHandle> cursor;
  status = OpenSharedCursor(0, cursor.Receive());
  if (status != 0) return status;
  if (!UdaDeleteRecord(cursor->GetHandle(), static_cast<CEOID>(record->GetOID())))
    return EdbStatusFromLastError();
  ovnCUDSObjectPtr<ovnCUDSContext> context;
  if (db->GetContext(context.Receive())) context->UpdateRdState(GetTableId());
  ovnCUDSObjectPtr<ovnCDbTableLayout> layout;
  if (!GetTableLayout(layout.Receive())) return UDS_E_CATASTROPHIC;
  // Quick-spell entries hang off the Root record: drop them before it goes.
  // A Root record already gone leaves none to drop.
  if (layout->HasQuickSpellFields() && record->GetGCEOID() != 0) {
    status = UpdateObjectRoot(record, kDelete);
    if (status < 0 && status != UDS_E_NOTANOBJECT) return status;
  }
  status = DeleteObjectRoot(record);
  if (status != 0) return status;
  return trans.End(true);
}
