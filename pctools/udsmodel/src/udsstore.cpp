// The store handle: open, typed creation, list entries, sync log and bulk
// extraction; see udsmodel/udsstore.h.
#include <ce/pcpaths.h>
#include <ce/utf.h>

#include <cstdio>
#include <string>

#include "ovnudsopen.h"
#include "udsmodel/udslistcursor.h"
#include "udsmodel/udsstore.h"

// Reads the device's user-database folder and names; false on any failure.
bool UdsReadDeviceNames(ovnCRemoteAPI* api, std::u16string* folder, std::u16string* schema,
                        std::u16string* volume);

void ovnCUdsStore::Open(const ovnCUDSInit& init) {
  ovnCUDSObjectPtr<ovnCUDSStore> store;
  const int32_t status = UDSOpen(&init, store.Receive());
  if (status < 0) throw ovnCUDSException(status);
  if (status != 0 || !store) throw ovnCUDSException(UDS_E_INTERNAL);
  m_pStore = store;
}

void ovnCUdsStore::OpenLocal(const char16_t* folder, const char16_t* database,
                             const char16_t* layout, int32_t first, int32_t second,
                             const char16_t* extra, bool connect, const char16_t* connection1,
                             const char16_t* connection2) {
  // A PC folder may be named by its drive path ("C:\Trek").
  ce::enable_pc_drive();
  ovnCUDSInit init;
  init.m_strFolder = folder;
  init.m_strVolumeFile = database;
  init.m_strLayoutFile = layout;
  if (extra && *extra) init.m_strPassword = extra;
  if (connect) {
    init.m_strConnection1 = connection1;
    init.m_strConnection2 = connection2;
  }
  init.m_bConnect = connect;
  init.m_nPoolSizeKB = first;
  init.m_dwFlags = static_cast<uint32_t>(second);
  m_bDevice = false;
  Open(init);
}

void ovnCUdsStore::OpenDevice(ovnCRemoteAPI* api, int32_t first, int32_t second,
                              const char16_t* extra) {
  if (!api) throw ovnCUDSException(UDS_E_INTERNAL);
  std::u16string base, schema, volume;
  if (!UdsReadDeviceNames(api, &base, &schema, &volume)) throw ovnCUDSException(UDS_E_INTERNAL);
  ovnCUDSInit init;
  init.m_strVolumeFile = (base + u"\\" + volume).c_str();
  init.m_strLayoutFile = (u"REMOTE:" + base + u"\\" + schema).c_str();
  if (extra && *extra) init.m_strPassword = extra;
  init.m_bConnect = true;
  init.m_nPoolSizeKB = first;
  init.m_dwFlags = static_cast<uint32_t>(second);
  init.m_pLinkObject = api;
  Open(init);
  m_bDevice = true;
}

void ovnCUdsStore::Close() {
  if (!m_pStore) return;
  if (ovnCUDSContext* context = m_pStore->GetContext()) context->PrintLeaks();
  m_pStore->Close();
  m_pStore.Release();
}

int32_t ovnCUdsStore::Flush() { return m_pStore ? m_pStore->Flush() : UDS_E_INTERNAL; }

int32_t ovnCUdsStore::GetListEntry(int32_t oid, ovnCUdsRoot& out) {
  ovnCUDSContext* context = GetContext();
  if (!context) return UDS_E_INTERNAL;
  ovnCUDSRecordPtr record;
  const int32_t status = context->GetObjectListEntry(oid, kUdsRootTable, record.Receive());
  if (status != 0) return status < 0 ? status : 0;
  if (record && record->GetObjectType() != kUdsRootTable) return UDS_E_INVALIDARG;
  out = ovnCUdsRoot(record.get());
  return 0;
}

int32_t ovnCUdsRoot::GetObjectType() const {
  if (!m_pRecord) return 0;
  const ovnCStdVariant* type = m_pRecord->GetField(1);
  return type && !type->IsNull() ? type->val.lVal : 0;
}

ovnCUdsCollectionRW<ovnCUdsGeoCacheOwner> ovnCUdsStore::FindGeoCacheOwners(
    int32_t ownerId, ovnCUdsQuery& query) const {
  ovnCUdsIndexPivot pivot(ovnSeekEqual, u"IX_OwnerID");
  ovnCUDSObjectPtr<ovnCDbVariantList> points;
  if (pivot.GetPivot() && pivot.GetPivot()->GetIndexPoints(points.Receive()) && points) {
    ovnCStdVariant key;
    key.VariantSetInt32(ownerId);
    points->Add(key);
  }
  query.SetPivot(pivot);
  return GetGeoCacheOwners(&query);
}

// --- sync log and system variables ---

void ovnCUdsStore::AddSyncLogEntryOrThrow(int32_t localOid, int32_t remoteOid) {
  UdsCheck(m_pStore ? m_pStore->AddSyncLogEntry(localOid, remoteOid) : UDS_E_INTERNAL);
}

bool ovnCUdsStore::DeleteSyncLogEntryOrThrow(int32_t oid) {
  return UdsCheck(m_pStore ? m_pStore->DeleteSyncLogEntry(oid) : UDS_E_INTERNAL) == 0;
}

bool ovnCUdsStore::GetLocalOIDOrThrow(int32_t remoteOid, int32_t* localOid) {
  const int32_t status = m_pStore ? m_pStore->GetLocalOID(remoteOid, localOid) : UDS_E_INTERNAL;
  if (status == UDS_E_NOTANOBJECT) return false;
  UdsCheck(status);
  return true;
}

bool ovnCUdsStore::GetRemoteOIDOrThrow(int32_t localOid, int32_t* remoteOid) {
  const int32_t status = m_pStore ? m_pStore->GetRemoteOID(localOid, remoteOid) : UDS_E_INTERNAL;
  if (status == UDS_E_NOTANOBJECT) return false;
  UdsCheck(status);
  return true;
}

int32_t ovnCUdsStore::FindSyncLogEntry(std::pair<int32_t, int32_t>& ids) {
  if (!m_pStore) return UDS_E_INTERNAL;
  const bool byRemote = ids.first == 0;
  ovnCUDSRecordPtr entry;
  const int32_t status =
      m_pStore->FindSyncLogEntry(byRemote ? ids.second : ids.first, byRemote, entry.Receive());
  if (status != 0) return status;
  if (!entry) return UDS_E_CATASTROPHIC;
  const ovnCStdVariant* local = entry->GetField(1);
  const ovnCStdVariant* remote = entry->GetField(2);
  if (!local || !remote) return UDS_E_CATASTROPHIC;
  ids.first = local->val.lVal;
  ids.second = remote->val.lVal;
  return 0;
}

bool ovnCUdsStore::FindSyncLogEntryOrThrow(std::pair<int32_t, int32_t>& ids) {
  const int32_t status = UdsCheck(FindSyncLogEntry(ids));
  return status != UDS_S_FALSE;
}

bool ovnCUdsStore::GetSystemVariableOrThrow(const char16_t* name, ovnstring_t& out) {
  return UdsCheck(m_pStore ? m_pStore->GetSystemVariable(name, out) : UDS_E_INTERNAL) == 0;
}

void ovnCUdsStore::SetSystemVariableOrThrow(const char16_t* name, const char16_t* value) {
  UdsCheck(m_pStore ? m_pStore->SetSystemVariable(name, value) : UDS_E_INTERNAL);
}

// --- bulk extraction ---

int32_t ovnCUdsStore::CreateTableExtractor(int32_t tableId, const ovnCUdsExtractorParams* params,
                                           ovnCUdsExtractorPtr& out) {
  ovnCUDSContext* context = GetContext();
  if (!context || !params) return UDS_E_INTERNAL;
  uint32_t props[66];
  for (int32_t i = 0; i < params->count + 2; ++i) props[i] = params->props[i];
  ovnCUDSObjectPtr<ovnCUDSExtractor> extractor;
  const int32_t status =
      context->CreateTableExtractor(tableId, params->format, props,
                                    static_cast<uint32_t>(params->count + 2), extractor.Receive());
  out.m_pExtractor = extractor;
  return status;
}

void ovnCUdsStore::CreateTableExtractorOrThrow(int32_t tableId,
                                               const ovnCUdsExtractorParams* params,
                                               ovnCUdsExtractorPtr& out) {
  out.m_pExtractor.Release();
  UdsCheck(CreateTableExtractor(tableId, params, out));
}

std::vector<std::pair<int32_t, int32_t>> ovnCUdsStore::ReadSyncLogOrThrow(int32_t* fetches) {
  ovnCUdsExtractorParams params;
  params.format = 1;
  params.IncludeOid(false);
  params.AddOrdinal(1);
  params.AddOrdinal(2);
  ovnCUdsExtractorPtr extractor;
  CreateTableExtractorOrThrow(12, &params, extractor);
  std::vector<std::pair<int32_t, int32_t>> entries;
  if (fetches) *fetches = 0;
  for (;;) {
    int32_t buffer[25] = {};  // 100 bytes: at most 12 packed entries
    uint32_t count = 0;
    const bool end = extractor.FetchOrThrow(buffer, sizeof(buffer), &count);
    if (fetches) ++*fetches;
    for (uint32_t i = 0; i < count && i < 12; ++i)
      entries.emplace_back(buffer[2 * i], buffer[2 * i + 1]);
    if (end) break;
  }
  return entries;
}

// --- typed helpers that need the whole model ---

void ovnCUdsGeoPoint::SetPositionOrThrow(double latitude, double longitude) {
  const ovnCUdsLatitude lat(latitude);
  const ovnCUdsLongitude lon(longitude);
  if (!Latitude().Set(lat.GetValue()) || !Longitude().Set(lon.GetValue()))
    throw ovnCUDSException(UDS_E_NOTANOBJECT);
}

ovnCUdsListCursor ovnCUdsRouteSegment::GetListCursor() const {
  return ovnCUdsListCursor(m_pRecord, 101602, 102002, 102003, 101603);
}
