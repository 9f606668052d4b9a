// Base behaviour of the provider model (database, table, rowset, scoped
// transaction), the storage hooks, and the context's record-side services.
#include "ovnprovider.h"

#include <algorithm>
#include <string>

#include "ovncontextcaches.h"
#include "ovnedbprovider.h"
#include "ovnfieldarray.h"
#include "ovnquery.h"
#include "ovnrecord.h"
#include "ovnudsapi.h"
#include "ovnudsstatus.h"

namespace {
ovnUdaRemoveChildrenFn g_removeChildren = nullptr;
ovnUdaFreeRecordMemoryFn g_freeRecordMemory = nullptr;
ovnUdaFreeRecordMemoriesFn g_freeRecordMemories = nullptr;
ovnUdaLoadRecordFieldsFn g_loadFields = nullptr;
}  // namespace

void ovnSetStorageBatchFreeHook(ovnUdaFreeRecordMemoriesFn freeRecordMemories) {
  g_freeRecordMemories = freeRecordMemories;
}

void ovnUdaFreeRecordMemories(const ovnDBID* dbid, int32_t storageTag, void* const* values,
                              size_t count) {
  if (g_freeRecordMemories) {
    g_freeRecordMemories(dbid, storageTag, values, count);
    return;
  }
  for (size_t i = 0; i < count; ++i) ovnUdaFreeRecordMemory(dbid, storageTag, values[i]);
}

void ovnSetLoadFieldsHook(ovnUdaLoadRecordFieldsFn loadFields) { g_loadFields = loadFields; }

bool ovnUdaLoadRecordFields(const ovnDBID* dbid, int32_t storageTag, void* values,
                            uint16_t ordinal) {
  return g_loadFields && g_loadFields(dbid, storageTag, values, ordinal);
}

void ovnSetStorageHooks(ovnUdaRemoveChildrenFn removeChildren,
                        ovnUdaFreeRecordMemoryFn freeRecordMemory) {
  g_removeChildren = removeChildren;
  g_freeRecordMemory = freeRecordMemory;
}

int32_t ovnUdaRemoveChildren(uint64_t storageHandle, const char16_t* tableName, int32_t ownerOid) {
  return g_removeChildren ? g_removeChildren(storageHandle, tableName, ownerOid) : 0;
}

void ovnUdaFreeRecordMemory(const ovnDBID* dbid, int32_t storageTag, void* values) {
  if (g_freeRecordMemory) {
    g_freeRecordMemory(dbid, storageTag, values);
  } else {
    ovnPoolFree(values);
  }
}

// --- database ---

ovnCUDSDatabase::ovnCUDSDatabase(ovnCUDSContext* context, ovnCDbLayout* layout)
    : m_pContext(context), m_bInTransaction(false), m_pLayout(layout) {}

ovnCUDSDatabase::~ovnCUDSDatabase() = default;

int32_t ovnCUDSDatabase::GetDBID(int32_t, ovnDBID*) { return UDS_E_NOTIMPL; }
int32_t ovnCUDSDatabase::Open(const ovnCUDSInit&, ovnCUdaContext*) { return UDS_E_NOTIMPL; }
int32_t ovnCUDSDatabase::Clone(ovnCUDSContext*, ovnCUDSDatabase** out) {
  if (out) *out = nullptr;
  return UDS_E_NOTIMPL;
}
int32_t ovnCUDSDatabase::OpenQuickSpellRowset(const char16_t*, ovnCUDSObjectTypes*,
                                              ovnCUDSRowset** out) {
  if (out) *out = nullptr;
  return UDS_E_NOTIMPL;
}

bool ovnCUDSDatabase::GetContext(ovnCUDSContext** out) {
  if (!out) return false;
  *out = m_pContext;
  if (m_pContext) m_pContext->_AddRef();
  return m_pContext != nullptr;
}

bool ovnCUDSDatabase::GetLayout(ovnCDbLayout** out) {
  if (!out) return false;
  *out = m_pLayout.get();
  if (*out) (*out)->_AddRef();
  return *out != nullptr;
}

// --- table ---

ovnCUDSTable::ovnCUDSTable(ovnCUDSDatabase* database, int32_t tableId)
    : m_nTableId(tableId), m_pDatabase(database) {}
ovnCUDSTable::~ovnCUDSTable() = default;

ovnCDbTableLayout* ovnCUDSTable::PeekTableLayout() {
  if (!m_pDatabase) return nullptr;
  ovnCDbLayout* layout = m_pDatabase->PeekLayout();
  if (!layout) return nullptr;
  // While the layout's map holds the table layout seen, it is the answer.
  if (layout == m_pLayoutSeen && layout->GetTableMapStamp() == m_nLayoutStamp)
    return m_pTableLayoutSeen;
  ovnCUDSObjectPtr<ovnCDbTableLayout> found;
  if (!layout->GetTable(m_nTableId, found.Receive()) || !found) return nullptr;
  m_pLayoutSeen = layout;
  m_nLayoutStamp = layout->GetTableMapStamp();
  m_pTableLayoutSeen = found.get();
  return m_pTableLayoutSeen;
}

bool ovnCUDSTable::GetTableLayout(ovnCDbTableLayout** out) {
  if (!out) return false;
  *out = PeekTableLayout();
  if (!*out) return false;
  (*out)->_AddRef();
  return true;
}

bool ovnCUDSTable::GetDatabase(ovnCUDSDatabase** out) {
  if (!out) return false;
  *out = m_pDatabase.get();
  if (*out) (*out)->_AddRef();
  return *out != nullptr;
}

int32_t ovnCUDSTable::UpdateDatabaseInfo(bool) { return 0; }
int32_t ovnCUDSTable::CreateExtractor(ovnExtractorFormat, uint32_t*, uint32_t,
                                      ovnCUDSExtractor** out) {
  if (out) *out = nullptr;
  return UDS_E_NOTIMPL;
}

// --- rowset base ---

int32_t ovnCUDSRowset::RemoveAll() { return UDS_E_NOTIMPL; }
int32_t ovnCUDSRowset::MoveLast() { return UDS_E_NOTIMPL; }
int32_t ovnCUDSRowset::MovePrev() { return UDS_E_NOTIMPL; }
int32_t ovnCUDSRowset::OpenStream(int32_t, uint32_t, ovnCUDSDBStream**) { return UDS_E_NOTIMPL; }
int32_t ovnCUDSRowset::SetOptions(int32_t options) {
  m_nOptions = options;
  return 0;
}
bool ovnCUDSRowset::SetKeySearchCriteria(int32_t) { return false; }
bool ovnCUDSRowset::BindToContext(ovnCUDSContext*) { return false; }

bool ovnCUDSRowset::MakePoolAccessible() {
  if (!m_bFromPool) return true;
  m_bFromPool = false;
  return BindToContext(nullptr);
}

// --- scoped transaction ---

ovnCUDSLocalTrans::ovnCUDSLocalTrans(ovnCUDSDatabase* database, bool startNow)
    : m_pDatabase(database) {
  if (startNow) Start();
}

ovnCUDSLocalTrans::ovnCUDSLocalTrans(ovnCUDSContext* context, bool startNow) {
  if (context) context->GetDatabase(m_pDatabase.Receive());
  if (startNow) Start();
}

ovnCUDSLocalTrans::~ovnCUDSLocalTrans() { End(false); }

int32_t ovnCUDSLocalTrans::Start() {
  if (!m_pDatabase) return UDS_E_INVALIDARG;
  if (m_bStarted || m_pDatabase->IsInTransaction()) return 0;
  const int32_t status = m_pDatabase->BeginTrans();
  if (status == 0) m_bStarted = true;
  return status;
}

int32_t ovnCUDSLocalTrans::End(bool commit) {
  if (!m_pDatabase) return UDS_E_INVALIDARG;
  if (!m_bStarted) return 0;
  const int32_t status = commit ? m_pDatabase->Commit() : m_pDatabase->Abort();
  if (status == 0) m_bStarted = false;
  return status;
}

// --- forest manager ---

int32_t ovnCUDSRecordForestMgr::CreateForest(int32_t refCount, int32_t recordCount) {
  const int32_t id = m_nNextId++;
  ovnCForestInfo& info = m_forests[id];
  info.m_nRefCount = refCount;
  info.m_nRecordCount = recordCount;
  return id;
}

bool ovnCUDSRecordForestMgr::AddRefForest(int32_t id, int32_t delta, int32_t* newCount) {
  if (id == 0) return false;
  auto it = m_forests.find(id);
  if (it == m_forests.end()) return false;
  if (it->second.m_nRefCount == 0 && delta < 0) return false;
  it->second.m_nRefCount += delta;
  if (newCount) *newCount = it->second.m_nRefCount;
  return true;
}

ovnCUDSRecordForestMgr::ovnCForestInfo* ovnCUDSRecordForestMgr::GetForestInfo(int32_t id) {
  auto it = m_forests.find(id);
  return it == m_forests.end() ? nullptr : &it->second;
}

int32_t ovnCUDSRecordForestMgr::GetForestRefCount(int32_t id) {
  const ovnCForestInfo* info = GetForestInfo(id);
  return info ? info->m_nRefCount : 0;
}

int32_t ovnCUDSRecordForestMgr::GetForestRecordCount(int32_t id) {
  const ovnCForestInfo* info = GetForestInfo(id);
  return info ? info->m_nRecordCount : 0;
}

void ovnCUDSRecordForestMgr::DeleteForest(int32_t id) { m_forests.erase(id); }

bool ovnCUDSRecordForestMgr::MergeForests(ovnCUDSRecord* a, ovnCUDSRecord* b) {
  if (!a || !b) return false;
  const int32_t fa = a->GetForestID();
  const int32_t fb = b->GetForestID();
  const int32_t ua = a->GetUsageCount();
  const int32_t ub = b->GetUsageCount();
  if (fa == 0 && fb == 0) {
    const int32_t f = CreateForest(ua + ub, 2);
    a->SetForestID(f);
    b->SetForestID(f);
    return true;
  }
  if (fa != 0 && fb == 0) {
    ovnCForestInfo* info = GetForestInfo(fa);
    if (!info) return false;
    info->m_nRefCount += ub;
    info->m_nRecordCount += 1;
    b->SetForestID(fa);
    return true;
  }
  if (fa == 0 && fb != 0) {
    ovnCForestInfo* info = GetForestInfo(fb);
    if (!info) return false;
    info->m_nRefCount += ua;
    info->m_nRecordCount += 1;
    a->SetForestID(fb);
    return true;
  }
  if (fa == fb) return true;
  ovnCForestInfo* ia = GetForestInfo(fa);
  ovnCForestInfo* ib = GetForestInfo(fb);
  if (!ia || !ib) return false;
  // The smaller forest joins the larger; on a tie b's forest moves.
  const bool aSmaller = ia->m_nRecordCount < ib->m_nRecordCount;
  ovnCUDSRecord* s = aSmaller ? a : b;
  const int32_t small = aSmaller ? fa : fb;
  const int32_t t = aSmaller ? fb : fa;
  ovnCUDSObjectPtr<ovnCUDSRecordWriteStack> stack;
  if (s->RecordTreeDetour(2, stack.Receive()) < 0 || !stack) return false;
  int32_t u = 0;
  for (const ovnCUDSRecordPtr& r : stack->GetWalkList()) {
    if (r->GetForestID() != t) {
      r->SetForestID(t);
      u += r->GetUsageCount();
    }
  }
  ovnCForestInfo* target = GetForestInfo(t);
  const ovnCForestInfo* smallInfo = GetForestInfo(small);
  target->m_nRecordCount += smallInfo->m_nRecordCount;
  target->m_nRefCount += u;
  DeleteForest(small);
  return true;
}

// --- table status ---

int32_t ovnCDbTableStatusInfo::GetStatus(ovnCUDSContext* context, int32_t tableId, int32_t flags,
                                         int32_t* status) {
  if (!status) return UDS_E_INVALIDARG;
  const int32_t known = LookupStatus(tableId);
  if (known != kUnknown) {
    *status = known;
    return 0;
  }
  return ComputeStatus(context, tableId, flags, status);
}

int32_t ovnCDbTableStatusInfo::ComputeStatus(ovnCUDSContext* context, int32_t tableId,
                                             int32_t flags, int32_t* status) {
  if (!status) return UDS_E_INVALIDARG;
  int32_t found = kLookedUp;
  if (flags & 0x04) {
    if (!context) return UDS_E_INVALIDARG;
    ovnCUDSObjectPtr<ovnCUDSRowset> rowset;
    int32_t s = context->OpenRowset(tableId, nullptr, rowset.Receive());
    if (s < 0) return s;
    if (!rowset) return UDS_E_INTERNAL;
    rowset->MakePoolAccessible();
    s = rowset->MoveFirst();
    if (s < 0) return s;
    found = s == 0 ? kHasRows : kEmpty;
  }
  *status = found;
  if (found == kEmpty) return 0;
  if (tableId >= 1000 && tableId <= 1255) {
    m_status[tableId - 1000] = found;
  } else {
    m_others.emplace(tableId, found);
  }
  return 0;
}

int32_t ovnCDbTableStatusInfo::LookupStatus(int32_t tableId) const {
  if (tableId >= 1000 && tableId <= 1255) return m_status[tableId - 1000];
  auto it = m_others.find(tableId);
  return it == m_others.end() ? kUnknown : it->second;
}

void ovnCDbTableStatusInfo::Reset() {
  m_others.clear();
  for (int32_t& s : m_status) s = kUnknown;
}

// --- context ---

ovnCUDSContext::ovnCUDSContext()
    : m_pRecordForestMgr(new ovnCUDSRecordForestMgr()),
      m_pRowsetCache(new ovnCUDSRowsetCache()),
      m_pTableStatusInfo(new ovnCDbTableStatusInfo()) {
  void* lock = ovnPoolAlloc(sizeof(ovnCCritSec));
  if (lock) m_pLock = ::new (lock) ovnCCritSec(true);
  void* mem = ovnPoolAlloc(sizeof(ovnCFieldArrayCache));
  if (mem) m_pFieldArrayCache = ::new (mem) ovnCFieldArrayCache();
}

ovnCUDSContext::~ovnCUDSContext() {
  ovnDropInQueryCache(this);
  m_sinks.clear();
  if (m_pLock) {
    m_pLock->~ovnCCritSec();
    ovnPoolFree(m_pLock);
    m_pLock = nullptr;
  }
  m_localToRemote.clear();
  m_remoteToLocal.clear();
  if (m_pFieldArrayCache) {
    m_pFieldArrayCache->~ovnCFieldArrayCache();
    ovnPoolFree(m_pFieldArrayCache);
    m_pFieldArrayCache = nullptr;
  }
  m_handedCursors.clear();
  ovnPoolFree(m_pRdBuffer);
  m_pRdBuffer = nullptr;
  m_pTableStatusInfo.Release();
  m_pRowsetCache.Release();
  m_pErrorInfo.Release();
  m_pRecordForestMgr.Release();
  // A database still held elsewhere (by a table or rowset) must not reach
  // this context any more.
  if (m_pDatabase) m_pDatabase->ForgetContext();
  m_pDatabase.Release();
}

void ovnCUDSContext::AttachDatabase(ovnCUDSDatabase* database) {
  if (database != m_pDatabase.get()) {
    m_handedCursors.clear();
    if (m_pRowsetCache) m_pRowsetCache->Clear();
  }
  m_pDatabase = database;
}

bool ovnCUDSContext::GetDatabase(ovnCUDSDatabase** out) {
  if (!out) return false;
  *out = m_pDatabase.get();
  if (*out) (*out)->_AddRef();
  return *out != nullptr;
}

bool ovnCUDSContext::QueryDbLayout(ovnCDbLayout** out) {
  if (!out || !m_pDatabase) return false;
  return m_pDatabase->GetLayout(out);
}

int32_t ovnCUDSContext::Flush() {
  m_localToRemote.clear();
  m_remoteToLocal.clear();
  return m_pDatabase ? m_pDatabase->Flush() : 0;
}

int32_t ovnCUDSContext::CreateObject(int32_t tableId, ovnCUDSObject** out) {
  if (out) *out = nullptr;
  if (tableId < ovnFirstUserTable) return UDS_E_CREATESYSTEM;
  return InternalCreateObject(tableId, out);
}

int32_t ovnCUDSContext::InternalCreateObject(int32_t tableId, ovnCUDSObject** out) {
  if (!out) return UDS_E_INVALIDARG;
  *out = nullptr;
  if (!m_pDatabase) return UDS_E_INTERNAL;
  ovnCUDSRecordPtr record(ovnCUDSRecord::Create());
  if (!record) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCUDSTable> table;
  const int32_t status = m_pDatabase->OpenTable(tableId, 1, table.Receive());
  if (status != 0) return status;
  if (!table) return UDS_E_INTERNAL;
  ovnCStdVariant* cached = nullptr;
  int32_t count = 0;
  if (m_pFieldArrayCache && m_pFieldArrayCache->Get(tableId, &cached, &count)) {
    if (!record->BindToTableEx(table, cached, count, false, -1)) return UDS_E_BINDRECORD;
  } else {
    if (!record->BindToTable(table)) return UDS_E_BINDRECORD;
    if (m_pFieldArrayCache) m_pFieldArrayCache->Add(record);
  }
  *out = record.Detach();
  return 0;
}

int32_t ovnCUDSContext::OpenRowset(int32_t tableId, ovnCUDSQuery* query, ovnCUDSRowset** out) {
  if (!out) return UDS_E_INVALIDARG;
  *out = nullptr;
  if (!m_pDatabase) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCUDSTable> table;
  int32_t status = m_pDatabase->OpenTable(tableId, 1, table.Receive());
  if (status != 0) return status;
  if (!table) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCUDSRestriction> restriction;
  if (query) {
    ovnCUDSObjectPtr<ovnCDbTableLayout> layout;
    if (!table->GetTableLayout(layout.Receive())) return UDS_E_INTERNAL;
    restriction = ovnCUDSRestriction::Create();
    if (!restriction) return UDS_E_INTERNAL;
    status = query->FillRestriction(layout, restriction);
    if (status < 0) return status;
  }
  return table->OpenRowset(restriction, out);
}

int32_t ovnCUDSContext::OpenQuickSpellRowset(const char16_t* text, ovnCUDSObjectTypes* types,
                                             ovnCUDSRowset** out) {
  if (!out) return UDS_E_INVALIDARG;
  *out = nullptr;
  if (!m_pDatabase) return UDS_E_INTERNAL;
  // Entries are stored lowercased (ASCII letters), so the search text is too.
  std::u16string lowered = text ? text : u"";
  for (char16_t& c : lowered)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return m_pDatabase->OpenQuickSpellRowset(lowered.c_str(), types, out);
}

int32_t ovnReadObjectByOID(ovnCUDSDatabase* database, int32_t oid, int32_t tableId,
                           ovnCUDSRecord** out) {
  if (!out) return UDS_E_INVALIDARG;
  *out = nullptr;
  if (tableId == 0) return UDS_E_INVALIDARG;
  if (!database) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCUDSRestriction> restriction(ovnCUDSRestriction::Create());
  if (!restriction) return UDS_E_INTERNAL;
  restriction->SetSeekType(ovnSeekByOID);
  ovnCStdVariant id;
  id.VariantSetInt32(oid);
  restriction->AddIndexPoint(id);
  ovnCUDSObjectPtr<ovnCUDSTable> table;
  int32_t status = database->OpenTable(tableId, 1, table.Receive());
  if (status < 0) return status;
  if (!table) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCUDSRowset> rowset;
  status = table->OpenRowset(restriction, rowset.Receive());
  if (status < 0) return status;
  if (!rowset) return UDS_E_INTERNAL;
  status = rowset->MoveFirst();
  if (status == UDS_S_NOMOREROWS) return UDS_E_NOTANOBJECT;
  if (status < 0) return status;
  ovnCUDSRecordPtr record;
  status = rowset->GetRecord(record.Receive());
  if (status < 0) return status;
  if (status == UDS_S_NOMOREROWS || !record) return UDS_E_NOTANOBJECT;
  *out = record.Detach();
  return 0;
}

int32_t ovnCUDSContext::GetObjectListEntry(int32_t oid, int32_t tableId, ovnCUDSRecord** out) {
  return ovnReadObjectByOID(m_pDatabase.get(), oid, tableId, out);
}

HANDLE ovnCUDSContext::GetHandle(int32_t tableId) {
  if (!m_pDatabase) return nullptr;
  ovnCUDSObjectPtr<ovnCUDSTable> table;
  if (m_pDatabase->OpenTable(tableId, 1, table.Receive()) != 0 || !table) return nullptr;
  auto* edb = dynamic_cast<ovnCEdbTable*>(table.get());
  if (!edb) return nullptr;
  ovnCUDSObjectPtr<ovnCUDSHandle> cursor;
  if (edb->OpenSharedCursor(0, cursor.Receive()) != 0 || !cursor) return nullptr;
  // The cursor cache may be off, denied or evict this cursor later; the
  // caller's handle must stay open all the same.
  bool held = false;
  for (const auto& c : m_handedCursors) held = held || c.get() == cursor.get();
  if (!held) m_handedCursors.emplace_back(cursor.get());
  return cursor->GetHandle();
}

int32_t ovnCUDSContext::CreateTableExtractor(int32_t tableId, int32_t format, uint32_t* ordinals,
                                             uint32_t count, ovnCUDSExtractor** out) {
  if (!out) return UDS_E_INVALIDARG;
  *out = nullptr;
  if (!m_pDatabase) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCUDSTable> table;
  const int32_t status = m_pDatabase->OpenTable(tableId, 1, table.Receive());
  if (status < 0) return status;
  if (!table) return UDS_E_INTERNAL;
  return table->CreateExtractor(format, ordinals, count, out);
}

void ovnCUDSContext::ReleaseRowset(int32_t, ovnCUDSRowset* rowset) {
  if (m_pRowsetCache) m_pRowsetCache->ReturnRowset(rowset);
}

bool ovnCUDSContext::GetRowsetCache(ovnCUDSRowsetCache** out) {
  if (!out) return false;
  *out = m_pRowsetCache.get();
  if (*out) (*out)->_AddRef();
  return *out != nullptr;
}

void ovnCUDSContext::PrintLeaks() {}

bool ovnCUDSContext::RegisterNotificationSink(ovnCUDSNotificationSink* sink) {
  if (!sink) return false;
  for (const auto& s : m_sinks)
    if (s.get() == sink) return false;
  m_sinks.emplace_back(sink);
  return true;
}

bool ovnCUDSContext::UnregisterNotificationSink(ovnCUDSNotificationSink* sink) {
  for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
    if (it->get() == sink) {
      m_sinks.erase(it);
      return true;
    }
  }
  return false;
}

int32_t ovnCUDSContext::SendNotification(ovnCUDSEventArgs* args) {
  // A sink may unregister itself during the call: walk a copy.
  const std::vector<ovnCUDSObjectPtr<ovnCUDSNotificationSink>> sinks = m_sinks;
  for (const auto& sink : sinks) {
    const int32_t r = sink->OnNotify(args);
    if (r != 0) return r;
  }
  return 0;
}

bool ovnCUDSContext::GetRecordForestMgr(ovnCUDSRecordForestMgr** out) {
  if (!out) return false;
  *out = m_pRecordForestMgr.get();
  if (*out) (*out)->_AddRef();
  return *out != nullptr;
}

bool ovnCUDSContext::GetTableStatusInfo(ovnCDbTableStatusInfo** out) {
  if (!out) return false;
  *out = m_pTableStatusInfo.get();
  if (*out) (*out)->_AddRef();
  return *out != nullptr;
}

void ovnCUDSContext::EnableRdBuffer(uint32_t size) {
  ovnPoolFree(m_pRdBuffer);
  m_pRdBuffer = nullptr;
  if (size > 0) {
    m_pRdBuffer = static_cast<uint8_t*>(ovnPoolAlloc(size));
    m_cbRdBuffer = size;
  }
}

void ovnCUDSContext::GetRdBuffer(uint32_t* size, uint8_t** buffer) const {
  if (size) *size = m_cbRdBuffer;
  if (buffer) *buffer = m_pRdBuffer;
}

void ovnCUDSContext::SetErrorInfo(ovnCUDSErrorInfo* info) { m_pErrorInfo = info; }

bool ovnCUDSContext::GetErrorInfo(ovnCUDSErrorInfo** out) {
  if (!out) return false;
  *out = m_pErrorInfo.get();
  if (*out) (*out)->_AddRef();
  return *out != nullptr;
}

void ovnCUDSContext::MapRemoteOID(int32_t remoteOid, int32_t localOid) {
  m_remoteToLocal[remoteOid] = localOid;
}
