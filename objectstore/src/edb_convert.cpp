// Structure check of an existing device database against its table layout
// and the conversion of a table whose fields changed: the records are
// copied into a new database with the layout's properties and sort orders,
// the old database is dropped, the new one takes the table's name and the
// foreign keys other tables hold by object id are rewritten.
//
// A conversion runs in one storage transaction: when any step fails the
// transaction is rolled back, so the old database keeps its name and its
// records, no temporary database stays behind and no foreign key keeps a
// half-done rewrite. The table object keeps its old database id then.
#include <ce/error.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <lodeaccess/uda.h>

#include "ovndblayout.h"
#include "ovnedbprovider.h"
#include "ovnrecord.h"
#include "ovnudsstatus.h"
#include "ovnvariantalloc.h"

namespace {

constexpr uint32_t kPropNameChars = 128;

CEPROPID PropIdOf(const ovnCDbFieldLayout* field) {
  return static_cast<CEPROPID>(field->GetOrdinal()) << 16 | field->GetType();
}

std::u16string NameOf(const ovnstring_t& s) {
  return s.c_str() ? std::u16string(s.c_str()) : std::u16string();
}

std::u16string PropName(const CEPROPSPEC& prop) {
  if (!prop.pwszPropName) return std::u16string();
  size_t n = 0;
  while (n < prop.cchPropName && n < kPropNameChars && prop.pwszPropName[n]) ++n;
  return std::u16string(prop.pwszPropName, n);
}

// Kind (stdvt code) of values stored under a property type.
int32_t KindOfType(uint16_t type) {
  ovnCStdVariant probe;
  probe.propid = type;
  probe.wFlags = 0;
  const int32_t kind = probe.VariantGetType();
  probe.SetEmpty();
  return kind;
}

// Empties a value. Blobs of property type 65 read as "unsupported" and
// are not released by VariantClear: their bytes go back here.
void Release(ovnCStdVariant& v) {
  if (v.wFlags == 0 && v.GetStorageType() == CEVT_BLOB) {
    ovnCVariantAlloc::deallocate(v.val.blob.lpb);
    v.SetEmpty();
  }
  v.VariantClear();
}

// Moves a value into a slot of the write array: the slot owns its memory
// afterwards, the source is left null.
void MoveInto(ovnCStdVariant& slot, ovnCStdVariant& from, CEPROPID propid) {
  Release(slot);
  static_cast<CEPROPVAL&>(slot) = static_cast<const CEPROPVAL&>(from);
  from.SetEmpty();
  slot.propid = propid;
  // A null value is written as deleted, so the property stays absent.
  if (slot.wFlags != 0) slot.wFlags = 0x200;
}

// Releases a record buffer of EdbReadRecord: pool blocks go back to the
// pool, blocks of the storage layer to their provider.
void FreeReadBuffer(ovnCEdbDatabase* db, uint8_t* buffer, bool owned, int32_t provider) {
  if (!buffer || !owned) return;
  if (provider < 0)
    ovnPoolFree(buffer);
  else
    UdaFreeRecordMemory(db->GetVolumeGuid(), static_cast<DWORD>(provider), buffer);
}

}  // namespace

void ovnCEdbTable::FreeDatabaseInfo(CEPROPSPEC* specs, uint16_t count) {
  if (!specs) return;
  for (uint16_t i = 0; i < count; ++i) ovnPoolFree(specs[i].pwszPropName);
  ovnPoolFree(specs);
}

bool ovnCEdbTable::PropertyMatchesField(const CEPROPSPEC& prop, const ovnCDbFieldLayout* field) {
  return field && prop.propid == PropIdOf(field);
}

bool ovnCEdbTable::SortOrderMatchesIndex(const SORTORDERSPECEX& sort,
                                         const ovnCDbIndexLayout* index) {
  if (!index || sort.wNumProps != index->GetKeyCount() || sort.wNumProps > CEDB_MAXSORTPROP)
    return false;
  for (int32_t i = 0; i < sort.wNumProps; ++i)
    if ((sort.rgPropID[i] >> 16) != index->GetKeyOrdinal(i)) return false;
  return true;
}

int32_t ovnCEdbTable::ReadDatabaseInfo(bool shared, CEDBASEINFOEX* info, uint16_t* count,
                                       CEPROPSPEC** specs) {
  if (!info || !count || !specs) return UDS_E_INVALIDARG;
  *count = 0;
  *specs = nullptr;
  ovnCUDSObjectPtr<ovnCUDSHandle> cursor;
  int32_t status = OpenCursor(!shared, 0, cursor.Receive());
  if (status != 0) return status;
  WORD n = 0;
  if (!UdaGetDatabaseProps(cursor->GetHandle(), &n, nullptr, nullptr) || n == 0)
    return EdbStatusFromLastError();
  auto* list = static_cast<CEPROPSPEC*>(ovnPoolAlloc(sizeof(CEPROPSPEC) * n));
  if (!list) return UDS_E_INTERNAL;
  std::memset(list, 0, sizeof(CEPROPSPEC) * n);
  for (WORD i = 0; i < n; ++i) {
    list[i].wVersion = CEPROPSPEC_VERSION;
    list[i].pwszPropName = static_cast<WCHAR*>(ovnPoolAlloc(sizeof(WCHAR) * kPropNameChars));
    if (!list[i].pwszPropName) {
      FreeDatabaseInfo(list, n);
      return UDS_E_INTERNAL;
    }
    std::memset(list[i].pwszPropName, 0, sizeof(WCHAR) * kPropNameChars);
    list[i].cchPropName = kPropNameChars;
  }
  WORD filled = n;
  if (!UdaGetDatabaseProps(cursor->GetHandle(), &filled, nullptr, list)) {
    status = EdbStatusFromLastError();
    FreeDatabaseInfo(list, n);
    return status;
  }
  auto* byHandle =
      static_cast<BY_HANDLE_DB_INFORMATION*>(ovnPoolAlloc(sizeof(BY_HANDLE_DB_INFORMATION)));
  if (!byHandle) {
    FreeDatabaseInfo(list, n);
    return UDS_E_INTERNAL;
  }
  std::memset(byHandle, 0, sizeof(BY_HANDLE_DB_INFORMATION));
  byHandle->wVersion = BY_HANDLE_DB_INFORMATION_VERSION;
  if (!UdaGetDbInformation(cursor->GetHandle(), byHandle)) {
    status = EdbStatusFromLastError();
    ovnPoolFree(byHandle);
    FreeDatabaseInfo(list, n);
    return status;
  }
  *info = byHandle->infDatabase;
  ovnPoolFree(byHandle);
  // Entries past the filled count keep empty names; they match nothing.
  *count = n;
  *specs = list;
  return 0;
}

int32_t ovnCEdbTable::CheckStructure() {
  ovnCUDSObjectPtr<ovnCDbTableLayout> layout;
  if (!GetTableLayout(layout.Receive())) return UDS_E_INTERNAL;
  auto* info = static_cast<CEDBASEINFOEX*>(ovnPoolAlloc(sizeof(CEDBASEINFOEX)));
  if (!info) return UDS_E_INTERNAL;
  uint16_t count = 0;
  CEPROPSPEC* specs = nullptr;
  int32_t status = ReadDatabaseInfo(false, info, &count, &specs);
  if (status != 0) {
    ovnPoolFree(info);
    return status;
  }

  // Fields: a field of the layout that the database lacks, or holds under
  // another ordinal or type, changes the structure. Properties the layout
  // dropped do not.
  bool changed = false;
  const int32_t fieldCount = layout->GetFieldCount();
  for (int32_t i = 0; i < fieldCount && !changed; ++i) {
    ovnCUDSObjectPtr<ovnCDbFieldLayout> field;
    if (!layout->GetField(static_cast<uint16_t>(i + 1), field.Receive())) {
      changed = true;
      break;
    }
    const std::u16string name = NameOf(field->GetName());
    const CEPROPSPEC* match = nullptr;
    for (uint16_t p = 0; p < count && !match; ++p)
      if (PropName(specs[p]) == name) match = &specs[p];
    if (!match || !PropertyMatchesField(*match, field)) changed = true;
  }

  // Sort orders: one per distinct index, each found among the stored ones.
  bool sortsDiffer = false;
  ovnCUDSObjectPtr<ovnCDbIndexEnum> indexes;
  int32_t distinct = 0;
  if (layout->EnumDistinctIndexes(indexes.Receive()) && indexes) {
    ovnCUDSObjectPtr<ovnCDbIndexLayout> index;
    while (indexes->Next(index.Receive())) {
      ++distinct;
      bool found = false;
      for (WORD s = 0; s < info->wNumSortOrder && s < CEDB_MAXSORTORDER && !found; ++s)
        found = SortOrderMatchesIndex(info->rgSortSpecs[s], index);
      if (!found) sortsDiffer = true;
    }
  }
  if (distinct != info->wNumSortOrder) sortsDiffer = true;
  ovnPoolFree(info);

  if (changed) {
    PropMap old;
    for (uint16_t p = 0; p < count; ++p) old[specs[p].propid] = PropName(specs[p]);
    FreeDatabaseInfo(specs, count);
    // The converted database is created with the layout's sort orders.
    return ConvertTable(old, layout);
  }
  FreeDatabaseInfo(specs, count);
  if (!sortsDiffer) return 0;
  // Only the indexes moved: the records keep their ids.
  return UpdateDatabaseInfo(false);
}

int32_t ovnCEdbTable::ConvertTable(const PropMap& old, ovnCDbTableLayout* layout) {
  ovnCEdbDatabase* db = PeekEdbDatabase();
  if (!db || !layout) return UDS_E_INTERNAL;
  // Tables opened during the conversion (targets of the key rewrite) are
  // dropped again when it fails: their databases may roll back with it.
  ovnCUDSObjectPtr<ovnCDbLayout> whole;
  std::vector<int32_t> opened;
  if (db->GetLayout(whole.Receive()) && whole)
    for (const auto& table : whole->GetTables())
      if (db->FindTable(table->GetTableID(), nullptr)) opened.push_back(table->GetTableID());

  const CEOID oldOid = m_oidDatabase;
  ovnCUDSLocalTrans trans(static_cast<ovnCUDSDatabase*>(db), false);
  int32_t status = trans.Start();
  if (status != 0) return status;
  const bool owner = trans.IsStarted();
  status = ConvertTableSteps(old, layout);
  if (status == 0) status = trans.End(true);
  // Cursors and names cached during the conversion may name databases that
  // are gone now (the old one) or that the rollback removes (the new one).
  ovnCUDSObjectPtr<ovnCEdbCursorCache> cache;
  if (db->GetCursorCache(cache.Receive()) && cache) cache->Clear();
  db->ForgetDatabaseNames();
  if (status == 0) return 0;
  trans.End(false);
  m_oidDatabase = oldOid;
  // Inside a caller's transaction the caller's abort undoes the rest.
  if (!owner) return status;
  if (whole)
    for (const auto& table : whole->GetTables()) {
      const int32_t id = table->GetTableID();
      bool before = false;
      for (int32_t known : opened) before = before || known == id;
      if (!before) db->RemoveTable(id);
    }
  return status;
}

int32_t ovnCEdbTable::ConvertTableSteps(const PropMap& old, ovnCDbTableLayout* layout) {
  ovnCEdbDatabase* db = PeekEdbDatabase();
  auto* info = static_cast<CEDBASEINFOEX*>(ovnPoolAlloc(sizeof(CEDBASEINFOEX)));
  if (!info) return UDS_E_INTERNAL;
  struct InfoHolder {
    CEDBASEINFOEX* p;
    ~InfoHolder() { ovnPoolFree(p); }
  } infoHolder{info};
  int32_t status = FillDatabaseInfo(info, true);
  if (status != 0) return status;

  // Temporary name: the table name with "__TEMP", then with 1, 12, 123...
  // appended while a database of that name exists.
  const std::u16string tableName = NameOf(layout->GetName());
  std::u16string temp = tableName + u"__TEMP";
  for (int32_t counter = 1;; ++counter) {
    if (temp.size() >= CEDB_MAXDBASENAMELEN) return UDS_E_INVALIDARG;
    CEOID existing = 0;
    status = db->FindDatabaseOid(temp.c_str(), &existing);
    if (status < 0) return status;
    if (status == UDS_S_FALSE) break;
    const std::string digits = std::to_string(counter);
    temp.append(digits.begin(), digits.end());
  }
  std::memset(info->szDbaseName, 0, sizeof info->szDbaseName);
  std::memcpy(info->szDbaseName, temp.data(), temp.size() * sizeof(char16_t));

  uint16_t newCount = 0;
  CEPROPSPEC* newSpecs = nullptr;
  if (!BuildPropertySpecs(layout, &newCount, &newSpecs)) return UDS_E_INTERNAL;
  struct SpecHolder {
    CEPROPSPEC* p;
    ~SpecHolder() { ovnPoolFree(p); }
  } specHolder{newSpecs};
  NewPropMap created;
  for (uint16_t i = 0; i < newCount; ++i) created[PropName(newSpecs[i])] = newSpecs[i].propid;

  const CEOID newOid = UdaCreateDatabase(db->GetVolumeGuid(), info, newCount, newSpecs);
  if (newOid == 0) return EdbStatusFromLastError();
  CEOID openOid = newOid;
  HANDLE h = UdaOpenDatabase(db->GetSession(), db->GetVolumeGuid(), &openOid, temp.c_str(), nullptr,
                             0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return EdbStatusFromLastError();
  OidMap ids;
  {
    ovnCUDSObjectPtr<ovnCUDSHandle> target(new ovnCUDSHandle(h));
    if (!target) {
      UdaCloseHandle(h);
      return UDS_E_INTERNAL;
    }
    ovnCUDSObjectPtr<ovnCUDSHandle> source;
    status = OpenCursor(true, 0, source.Receive());
    if (status != 0) return status;
    status = CopyRecords(created, old, layout, source, target->GetHandle(), &ids);
    if (status != 0) return status;
  }
  // No handle may stay open on the old database, shared ones included.
  ovnCUDSObjectPtr<ovnCEdbCursorCache> cache;
  if (db->GetCursorCache(cache.Receive()) && cache) cache->Clear();
  if (!UdaDeleteDatabase(db->GetVolumeGuid(), m_oidDatabase)) return EdbStatusFromLastError();
  std::memset(info->szDbaseName, 0, sizeof info->szDbaseName);
  std::memcpy(info->szDbaseName, tableName.data(), tableName.size() * sizeof(char16_t));
  if (!UdaSetDatabaseInfo(db->GetVolumeGuid(), newOid, info)) return EdbStatusFromLastError();
  m_oidDatabase = newOid;
  db->ForgetDatabaseNames();
  // Keys are rewritten once the new database carries the table's name, so
  // a table that refers to itself finds its converted records.
  if (ids.empty()) return 0;
  return RemapReferences(ids, layout);
}

void ovnCEdbTable::FillDefaults(ovnCStdVariant* values, uint16_t count, ovnCDbTableLayout* layout) {
  for (uint16_t i = 0; i < count; ++i) {
    Release(values[i]);
    values[i].VariantSetType(stdvt_null);
  }
  const int32_t n = layout ? layout->GetFieldCount() : 0;
  for (int32_t i = 0; i < n; ++i) {
    ovnCUDSObjectPtr<ovnCDbFieldLayout> field;
    if (!layout->GetField(static_cast<uint16_t>(i + 1), field.Receive())) continue;
    if (field->GetOrdinal() == 0 || field->GetOrdinal() > count) continue;
    ovnCStdVariant value(field->GetDefaultValue());
    // A default of another kind than its field is stored in the field's.
    const int32_t kind = KindOfType(field->GetType());
    if (!value.IsNull() && value.VariantGetType() != kind) {
      ovnCStdVariant converted;
      if (value.ChangeType(kind, &converted))
        MoveInto(value, converted, converted.propid);
      else
        value.VariantClear();
    }
    MoveInto(values[field->GetOrdinal() - 1], value, PropIdOf(field));
  }
}

int32_t ovnCEdbTable::CopyRecords(const NewPropMap& created, const PropMap& old,
                                  ovnCDbTableLayout* layout, ovnCUDSHandle* source, HANDLE target,
                                  OidMap* ids) {
  ovnCEdbDatabase* db = PeekEdbDatabase();
  if (!source || !ids || created.empty() || created.size() > 0xFFFF) return UDS_E_INTERNAL;
  const uint16_t count = static_cast<uint16_t>(created.size());
  std::vector<ovnCStdVariant> values(count);
  struct ValuesHolder {
    std::vector<ovnCStdVariant>& v;
    ~ValuesHolder() {
      for (auto& x : v) Release(x);
    }
  } valuesHolder{values};
  if (UdaSeekDatabase(source->GetHandle(), CEDB_SEEK_BEGINNING, 0, 0, nullptr) == 0) {
    const int32_t status = EdbStatusFromLastError();
    return status == UDS_S_NOMOREROWS ? 0 : status;
  }
  for (;;) {
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    bool owned = false;
    int32_t provider = -1;
    uint16_t read = 0;
    const CEOID oldId = EdbReadRecord(db, source->GetHandle(), 0x01, &read, nullptr, &buffer, &size,
                                      &owned, &provider);
    if (oldId == 0) return EdbStatusFromLastError();
    FillDefaults(values.data(), count, layout);
    const auto* props = reinterpret_cast<const CEPROPVAL*>(buffer);
    int32_t status = 0;
    for (uint16_t i = 0; i < read && status == 0; ++i) {
      auto name = old.find(props[i].propid);
      if (name == old.end()) {
        status = UDS_E_CATASTROPHIC;
        break;
      }
      auto to = created.find(name->second);
      if (to == created.end()) continue;  // the layout dropped the field
      const CEPROPID newId = to->second;
      const uint32_t pos = (newId >> 16) - 1;
      if ((newId >> 16) == 0 || pos >= count) {
        status = UDS_E_CATASTROPHIC;
        break;
      }
      ovnCStdVariant value;
      if (!value.VariantTakePropVal(props[i])) {
        status = UDS_E_INTERNAL;
        break;
      }
      const int32_t kind = KindOfType(static_cast<uint16_t>(newId & 0xFFFF));
      if (!value.IsNull() && value.VariantGetType() != kind) {
        ovnCStdVariant converted;
        const bool ok = value.ChangeType(kind, &converted);
        Release(value);
        if (!ok) {
          status = UDS_E_CONVERTDB;
          break;
        }
        MoveInto(value, converted, converted.propid);
      }
      MoveInto(values[pos], value, newId);
    }
    FreeReadBuffer(db, buffer, owned, provider);
    if (status != 0) return status;
    const CEOID newId = UdaWriteRecordProps(target, 0, count, values.data());
    if (newId == 0) return EdbStatusFromLastError();
    (*ids)[oldId] = newId;
    if (UdaSeekDatabase(source->GetHandle(), CEDB_SEEK_CURRENT, 1, 0, nullptr) == 0) {
      status = EdbStatusFromLastError();
      return status == UDS_S_NOMOREROWS ? 0 : status;
    }
  }
}

int32_t ovnCEdbTable::RemapReferences(const OidMap& ids, ovnCDbTableLayout* layout) {
  ovnCEdbDatabase* db = PeekEdbDatabase();
  ovnCUDSObjectPtr<ovnCDbRefEnum> refs;
  if (!layout->EnumRefs(refs.Receive()) || !refs) return 0;
  ovnCUDSObjectPtr<ovnCDbRefLayout> ref;
  while (refs->Next(ref.Receive())) {
    // A reference through a source index keeps its key values in the copy.
    if (!ref || ref->GetSourceIndex()) continue;
    ovnCDbIndexLayout* index = ref->GetTargetIndex();
    if (!index || !index->GetTable()) continue;
    const uint16_t key = index->GetKeyOrdinal(0);
    // The target table's own check runs first: its records are rewritten
    // in the layout they have from now on.
    ovnCUDSObjectPtr<ovnCUDSTable> table;
    int32_t status = db->OpenTable(index->GetTable()->GetTableID(), 0, table.Receive());
    if (status < 0) return status;
    if (!table) return UDS_E_INTERNAL;
    ovnCUDSObjectPtr<ovnCUDSRowset> rowset;
    status = table->OpenRowset(nullptr, rowset.Receive());
    if (status < 0) return status;
    if (!rowset) return UDS_E_INTERNAL;
    for (status = rowset->MoveFirst(); status == 0; status = rowset->MoveNext()) {
      ovnCUDSRecordPtr record;
      status = rowset->GetRecord(record.Receive());
      if (status < 0) return status;
      const ovnCStdVariant* value = record ? record->GetField(key) : nullptr;
      if (!value) return UDS_E_CATASTROPHIC;
      if (value->IsNull()) continue;
      auto hit = ids.find(static_cast<CEOID>(value->VariantGetAs<int32_t>()));
      if (hit == ids.end()) continue;
      ovnCStdVariant moved;
      moved.VariantSetInt32(static_cast<int32_t>(hit->second));
      if (!record->SetField(key, moved)) return UDS_E_CATASTROPHIC;
      status = record->Write();
      if (status < 0) return status;
    }
    if (status < 0) return status;
  }
  return 0;
}
