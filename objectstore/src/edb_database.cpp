// Device-database provider: the database object over one mounted volume and
// a storage session, its transactions, table map and database name map, and
// the record read that the fetchers use. Relies on the Uda storage calls
// and the memory pool. A database object belongs to one thread; the only
// lock is the volume's write gate, which orders the transactions of the
// clones that share a volume.
#include <ce/error.h>
#include <ce/time.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include <lodeaccess/uda.h>

#include "ovndblayout.h"
#include "ovnedbprovider.h"
#include "ovnudsstatus.h"
#include "ovnudsstore.h"

namespace {

// Record memory that the storage layer handed out goes back to it; memory
// of the pool (tag -1) goes back to the pool.
void FreeRecordMemory(const ovnDBID* dbid, int32_t storageTag, void* values) {
  if (!values) return;
  if (storageTag == -1 || !dbid) {
    ovnPoolFree(values);
    return;
  }
  CEGUID guid = *dbid;
  UdaFreeRecordMemory(&guid, static_cast<DWORD>(storageTag), values);
}

void FreeRecordMemories(const ovnDBID* dbid, int32_t storageTag, void* const* values,
                        size_t count) {
  if (storageTag == -1 || !dbid) {
    for (size_t i = 0; i < count; ++i) FreeRecordMemory(dbid, storageTag, values[i]);
    return;
  }
  CEGUID guid = *dbid;
  UdaFreeRecordMemories(&guid, static_cast<DWORD>(storageTag), values, static_cast<DWORD>(count));
}

static_assert(ovnFieldUnread == UDA_PROP_UNREAD, "the storage's flag of an unread value");

bool LoadRecordFields(const ovnDBID* dbid, int32_t storageTag, void* values, uint16_t ordinal) {
  // Only values tagged by a storage provider can be loaded later; for pool memory the answer is
  // false.
  if (!values || !dbid || storageTag == -1) return false;
  const CEGUID guid = *dbid;
  return UdaLoadRecordFields(&guid, static_cast<DWORD>(storageTag), values, ordinal) != FALSE;
}

int32_t RemoveChildren(uint64_t session, const char16_t* tableName, int32_t ownerOid) {
  // Only a pluggable storage provider removes children itself.
  return UdaRemoveChildren(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(session)), 0, tableName,
                           static_cast<DWORD>(ownerOid))
             ? 1
             : 0;
}

bool IsZero(const CEGUID& g) {
  return g.Data1 == 0 && g.Data2 == 0 && g.Data3 == 0 && g.Data4 == 0;
}

// One write transaction per volume at a time: the storage sessions of a
// volume share one connection, which holds one transaction. A session that
// begins while another holds the volume waits for its commit or abort, up
// to the write wait, instead of failing at once.
struct WriteGate {
  // The mutex guards the map, which names for each held volume the database object that holds it.
  // A volume without an entry is free.
  std::mutex lock;
  std::condition_variable freed;
  std::map<std::array<DWORD, 4>, const void*> holders;
};

WriteGate& Gate() {
  // Never deleted, so a database destroyed late in process shutdown can still leave the gate.
  static WriteGate* gate = new WriteGate;
  return *gate;
}

std::atomic<int32_t> g_writeWaitMs{ovnCEdbDatabase::kDefaultWriteWaitMs};

std::array<DWORD, 4> GateKey(const CEGUID& g) { return {g.Data1, g.Data2, g.Data3, g.Data4}; }

// Waits until the volume has no holder or the caller holds it already, so a holder never waits for
// itself. With a wait of 0 a busy volume fails at once. The entry is set under the same lock that
// tested it, so two waiters cannot both get the volume.
bool EnterGate(const CEGUID& volume, const void* session) {
  WriteGate& gate = Gate();
  const auto key = GateKey(volume);
  std::unique_lock<std::mutex> hold(gate.lock);
  const bool free = gate.freed.wait_for(hold, std::chrono::milliseconds(g_writeWaitMs.load()), [&] {
    auto it = gate.holders.find(key);
    return it == gate.holders.end() || it->second == session;
  });
  if (!free) return false;
  gate.holders[key] = session;
  return true;
}

// Does nothing unless the caller is the holder, which lets Close call it without knowing the state
// of the gate.
void LeaveGate(const CEGUID& volume, const void* session) {
  WriteGate& gate = Gate();
  {
    std::lock_guard<std::mutex> hold(gate.lock);
    auto it = gate.holders.find(GateKey(volume));
    if (it == gate.holders.end() || it->second != session) return;
    gate.holders.erase(it);
  }
  // Wakes all waiters because the volumes share one condition variable: a single wake could go to
  // a thread waiting for another volume and be lost.
  gate.freed.notify_all();
}

// "folder" + one backslash + "file"; trailing backslashes, blanks and tabs
// of the folder go first.
ovnstring_t JoinPath(const ovnstring_t& folder, const ovnstring_t& file) {
  ovnstring_t path;
  if (!folder.empty()) {
    path = folder;
    int32_t n = path.length();
    while (n > 0 && (path[n - 1] == u'\\' || path[n - 1] == u' ' || path[n - 1] == u'\t')) --n;
    path.resize(n);
    path += u'\\';
  }
  if (!file.empty()) path += file;
  return path;
}

}  // namespace

ovnCEdbDatabase::ovnCEdbDatabase(ovnCUDSContext* context, ovnCDbLayout* layout)
    : ovnCUDSDatabase(context, layout), m_pCursorCache(new ovnCEdbCursorCache(this)) {
  ovnSetStorageHooks(RemoveChildren, FreeRecordMemory);
  ovnSetStorageBatchFreeHook(FreeRecordMemories);
  ovnSetLoadFieldsHook(LoadRecordFields);
}

ovnCEdbDatabase::~ovnCEdbDatabase() {
  Close();
  // The cache was given a pointer to this object and can outlive it while someone else holds a
  // reference.
  if (m_pCursorCache) m_pCursorCache->Unbind();
}

// Mounts the volume, then creates the session that the transactions run on. m_bOpened is set last,
// so BeginTrans refuses until both exist.
int32_t ovnCEdbDatabase::Open(const ovnCUDSInit& params, ovnCUdaContext* connection) {
  const ovnstring_t path = JoinPath(params.m_strFolder, params.m_strVolumeFile);

  CEVOLUMEOPTIONS options;
  std::memset(&options, 0, sizeof options);
  options.wVersion = CEVOLUMEOPTIONS_VERSION;
  options.dwAutoShrinkPercent = 10;
  options.dwFlushInterval = 1;
  options.dwFlags = CEDB_AUTOSHRINKPERCENT | CEDB_FLUSHINTERVAL;
  if (params.m_nPoolSizeKB != 0) {
    options.cbBufferPool = static_cast<DWORD>(params.m_nPoolSizeKB) << 10;
    options.dwFlags |= CEDB_BUFFERPOOL;
  }
  if (!params.m_strPassword.empty()) {
    // A longer password would not fit the record: refuse it rather than
    // open with a different one.
    if (params.m_strPassword.length() > CEDB_MAXPASSWORDLEN) return UDS_E_INVALIDARG;
    // The terminator is not copied; the memset above left the rest of the record zero.
    std::memcpy(options.wszPassword, params.m_strPassword.c_str(),
                static_cast<size_t>(params.m_strPassword.length()) * sizeof(char16_t));
    options.dwFlags |= CEDB_PASSWORD;
  }
  DWORD mountFlags = (params.m_dwFlags & UDS_OPEN_CREATE_VOLUME) ? 2u : 4u;
  if (params.m_dwFlags & UDS_OPEN_CREATE_IN_ENGINE) mountFlags |= UDA_MOUNT_ENGINE;

  CEGUID guid{};
  if (!UdaMountEx(connection, &guid, path.c_str() ? path.c_str() : u"", &options, mountFlags))
    return EdbStatusFromLastError();
  m_guid = guid;
  m_dbid = guid;
  // Clones take a reference to this same object, and Close of each database drops its own.
  m_pUnmount = new ovnCEdbUnmount(guid);

  HANDLE session = UdaCreateSession(&m_guid);
  if (session == INVALID_HANDLE_VALUE) return EdbStatusFromLastError();
  m_hSession = session;
  if (params.m_dwFlags & UDS_OPEN_SMALL_CURSOR_CACHE) m_pCursorCache->SetLimit(4);
  m_bOpened = true;
  return 0;
}

// Opens another session on the mounted volume. Tables are carried over with their database ids and
// without a call to their Open; the name map is not copied, and an open transaction stays with
// this object.
int32_t ovnCEdbDatabase::Clone(ovnCUDSContext* context, ovnCUDSDatabase** out) {
  if (!out) return UDS_E_INVALIDARG;
  *out = nullptr;
  ovnCUDSObjectPtr<ovnCDbLayout> layout;
  GetLayout(layout.Receive());
  ovnCUDSObjectPtr<ovnCEdbDatabase> copy(new ovnCEdbDatabase(context, layout));
  if (!copy || !copy->m_pCursorCache) return UDS_E_INTERNAL;
  HANDLE session = UdaCreateSession(&m_guid);
  if (session == INVALID_HANDLE_VALUE) return EdbStatusFromLastError();
  copy->m_hSession = session;
  copy->m_guid = m_guid;
  copy->m_dbid = m_guid;
  copy->m_bOpened = true;
  copy->m_pUnmount = m_pUnmount;
  copy->m_pCursorCache->SetLimit(m_pCursorCache ? m_pCursorCache->GetLimit() : -1);
  for (const auto& entry : m_tables) {
    ovnCUDSObjectPtr<ovnCEdbTable> table(
        new ovnCEdbTable(copy, entry.first, entry.second->GetDatabaseOid()));
    if (!table) return UDS_E_INTERNAL;
    copy->AddTable(entry.first, table);
  }
  *out = copy.Detach();
  return 0;
}

// The order matters: the abort needs the open session, and the gate is left by m_guid, which is
// reset further down. The destructor calls this again after an explicit close and then finds no
// session, tables or transaction.
int32_t ovnCEdbDatabase::Close() {
  if (IsInTransaction()) Abort();
  // Needed besides Abort, because an Abort that fails returns before it leaves the gate and the
  // volume would stay blocked for the clones.
  LeaveGate(m_guid, this);
  if (m_hSession != INVALID_HANDLE_VALUE) UdaCloseHandle(m_hSession);
  if (m_pCursorCache) m_pCursorCache->Clear();
  m_pUnmount.Release();
  m_bOpened = false;
  m_guid = CEGUID{};
  SetInTransaction(false);
  m_hSession = INVALID_HANDLE_VALUE;
  // Tables hold this database: emptying the map breaks the cycle.
  std::map<int32_t, ovnCUDSObjectPtr<ovnCEdbTable>> tables;
  // Swapped out first, so the tables are released while m_tables is already empty.
  tables.swap(m_tables);
  tables.clear();
  m_names.clear();
  m_dbidCache = ovnDBID{};
  return 0;
}

int32_t ovnCEdbDatabase::OpenTable(int32_t tableId, int32_t flags, ovnCUDSTable** out) {
  if (out) *out = nullptr;
  ovnCEdbTable* found = nullptr;
  // The flags play no part for a table already in the map: it is not opened a second time.
  // FindTable added a reference, which passes to the caller or is dropped when out is null.
  if (FindTable(tableId, &found)) {
    if (out)
      *out = found;
    else
      found->_Release();
    return 0;
  }
  ovnCUDSObjectPtr<ovnCEdbTable> table(new ovnCEdbTable(this, tableId));
  if (!table) return UDS_E_INTERNAL;
  const int32_t status = table->Open(flags);
  if (status != 0) return status;
  if (out) *out = table.Detach();
  return 0;
}

void ovnCEdbDatabase::SetTransactionTimeNow() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  SystemTimeToFileTime(&st, &m_ftTransaction);
}

// The value is shared by all database objects. A negative wait counts as 0, and a wait already
// under way keeps its old length.
void ovnCEdbDatabase::SetWriteWait(int32_t ms) { g_writeWaitMs = ms < 0 ? 0 : ms; }

int32_t ovnCEdbDatabase::GetWriteWait() { return g_writeWaitMs.load(); }

int32_t ovnCEdbDatabase::BeginTrans() {
  if (!m_bOpened || m_hSession == INVALID_HANDLE_VALUE) return UDS_E_INTERNAL;
  // Tested before the gate, since EnterGate would let the same holder in again.
  if (IsInTransaction()) return UDS_E_NESTEDTRANS;
  if (!EnterGate(m_guid, this)) return EdbStatusFromError(ERROR_TIMEOUT);
  if (!UdaBeginTransaction(m_hSession, 1)) {
    // Read before LeaveGate, whose calls could replace the thread's last error.
    const int32_t status = EdbStatusFromLastError();
    LeaveGate(m_guid, this);
    return status;
  }
  // One time serves the whole transaction: GetTransactionTime returns it until the commit or
  // abort.
  SetTransactionTimeNow();
  SetInTransaction(true);
  return 0;
}

int32_t ovnCEdbDatabase::Commit() {
  if (!IsInTransaction()) return UDS_E_INTERNAL;
  // On failure the transaction flag and the gate are kept, so the caller can still abort.
  if (!UdaEndTransaction(m_hSession, TRUE)) return EdbStatusFromLastError();
  SetInTransaction(false);
  LeaveGate(m_guid, this);
  return 0;
}

int32_t ovnCEdbDatabase::Abort() {
  if (!IsInTransaction()) return UDS_E_INTERNAL;
  if (!UdaEndTransaction(m_hSession, FALSE)) return EdbStatusFromLastError();
  SetInTransaction(false);
  LeaveGate(m_guid, this);
  return 0;
}

// Kind 1 sets the cache to the guid of the mounted volume and leaves out untouched; later calls of
// another kind return that value. With an empty cache they read the guid through the root table
// once and keep it until Close.
int32_t ovnCEdbDatabase::GetDBID(int32_t kind, ovnDBID* out) {
  if (kind == 1) {
    m_dbidCache = m_guid;
    return 0;
  }
  if (!out) return UDS_E_INVALIDARG;
  if (IsZero(m_dbidCache)) {
    ovnCUDSObjectPtr<ovnCUDSTable> table;
    int32_t status = OpenTable(ovnTableRoot, 1, table.Receive());
    if (status != 0) return status;
    ovnCUDSObjectPtr<ovnCUDSHandle> cursor;
    status = static_cast<ovnCEdbTable*>(table.get())->OpenSharedCursor(0, cursor.Receive());
    if (status != 0) return status;
    BY_HANDLE_DB_INFORMATION info;
    std::memset(&info, 0, sizeof info);
    info.wVersion = BY_HANDLE_DB_INFORMATION_VERSION;
    if (!UdaGetDbInformation(cursor->GetHandle(), &info)) return EdbStatusFromLastError();
    m_dbidCache = info.guidVol;
  }
  *out = m_dbidCache;
  return 0;
}

uint64_t ovnCEdbDatabase::GetSessionHandle() {
  // Sign extension keeps INVALID_HANDLE_VALUE all ones in 64 bits, also where pointers have 32.
  // RemoveChildren narrows the value back to a handle.
  return static_cast<uint64_t>(static_cast<int64_t>(reinterpret_cast<intptr_t>(m_hSession)));
}

int32_t ovnCEdbDatabase::Flush() { return UdaFlush(&m_guid) ? 0 : EdbStatusFromLastError(); }

int32_t ovnCEdbDatabase::OpenQuickSpellRowset(const char16_t* text, ovnCUDSObjectTypes* types,
                                              ovnCUDSRowset** out) {
  if (!out) return UDS_E_INVALIDARG;
  *out = nullptr;
  ovnCUDSObjectPtr<ovnCQSRowset> rowset(new ovnCQSRowset());
  if (!rowset) return UDS_E_INTERNAL;
  const int32_t status = rowset->Open(text, types, this);
  if (status != 0) return status;
  *out = rowset.Detach();
  return 0;
}

bool ovnCEdbDatabase::NotifyVolumeOpened(int32_t status) {
  return UdaNotifyVolumeOpened(&m_guid, static_cast<DWORD>(status)) != FALSE;
}

// With out set the caller gets an added reference and must release it; with null this is a plain
// test.
bool ovnCEdbDatabase::FindTable(int32_t tableId, ovnCEdbTable** out) {
  auto it = m_tables.find(tableId);
  if (it == m_tables.end()) return false;
  if (out) {
    *out = it->second.get();
    (*out)->_AddRef();
  }
  return true;
}

void ovnCEdbDatabase::AddTable(int32_t tableId, ovnCEdbTable* table) {
  // emplace keeps an existing entry, so a second table under the same id is not stored.
  if (table) m_tables.emplace(tableId, table);
}

void ovnCEdbDatabase::GetTransactionTime(FILETIME* out) {
  if (!IsInTransaction()) SetTransactionTimeNow();
  if (out) *out = m_ftTransaction;
}

// Looks in the name map first and lists the whole volume on a miss. 0 means found, UDS_S_FALSE
// that no database has the name.
int32_t ovnCEdbDatabase::FindDatabaseOid(const char16_t* name, CEOID* out) {
  const std::u16string key = name ? name : u"";
  auto it = m_names.find(key);
  // A hit is not checked against the volume. Code that renames or deletes a database must call
  // ForgetDatabaseNames, as the table conversion does, or an outdated id comes back here.
  if (it != m_names.end()) {
    if (out) *out = it->second;
    return 0;
  }
  HANDLE find = UdaFindFirstDatabase(&m_guid, 0);
  if (find == INVALID_HANDLE_VALUE) return EdbStatusFromLastError();
  bool met = false;
  // The record is large; it comes from the pool rather than the stack.
  auto* info = static_cast<CEOIDINFOEX*>(ovnPoolAlloc(sizeof(CEOIDINFOEX)));
  if (!info) {
    UdaCloseHandle(find);
    return UDS_E_INTERNAL;
  }
  for (;;) {
    const CEOID oid = UdaFindNextDatabase(find, nullptr);
    if (oid == 0) break;
    std::memset(info, 0, sizeof(CEOIDINFOEX));
    info->wVersion = CEOIDINFOEX_VERSION;
    if (!UdaOidGetInfo(&m_guid, oid, info)) {
      const int32_t status = EdbStatusFromLastError();
      ovnPoolFree(info);
      UdaCloseHandle(find);
      return status;
    }
    // The name is bounded by the record even without a terminator.
    const char16_t* text = info->infDatabase.szDbaseName;
    size_t n = 0;
    while (n < CEDB_MAXDBASENAMELEN && text[n]) ++n;
    std::u16string stored(text, n);
    // The loop goes on after a match, so one scan fills the map for later lookups.
    m_names.emplace(stored, oid);
    if (stored == key) {
      met = true;
      if (out) *out = oid;
    }
  }
  ovnPoolFree(info);
  UdaCloseHandle(find);
  return met ? 0 : UDS_S_FALSE;
}

bool ovnCEdbDatabase::GetCursorCache(ovnCEdbCursorCache** out) {
  if (!out) return false;
  *out = m_pCursorCache.get();
  if (*out) (*out)->_AddRef();
  return *out != nullptr;
}

void ovnCEdbDatabase::EnableRdBuffer(uint32_t size) {
  if (PeekContext()) PeekContext()->EnableRdBuffer(size);
}

void ovnCEdbDatabase::GetRdBuffer(uint32_t* size, uint8_t** buffer) const {
  if (PeekContext()) {
    PeekContext()->GetRdBuffer(size, buffer);
    return;
  }
  if (size) *size = 0;
  if (buffer) *buffer = nullptr;
}

void ovnCEdbDatabase::DenyCursorCaching(bool deny) {
  if (PeekContext()) PeekContext()->DenyCursorCaching(deny);
}

bool ovnCEdbDatabase::IsCursorCachingDenied() const {
  return PeekContext() && PeekContext()->IsCursorCachingDenied();
}

// Reads the record at the cursor into the context's shared buffer, a block handed out by the
// storage, or a pool block, and returns 0 on failure. The outputs tell the caller how to free it:
// not owned means leave it alone, owned with provider -1 goes to the pool, owned with another id
// goes to that provider.
CEOID EdbReadRecord(ovnCEdbDatabase* database, HANDLE cursor, int32_t readFlags, uint16_t* count,
                    CEPROPID* ids, uint8_t** buffer, uint32_t* size, bool* owned,
                    int32_t* providerId, int32_t* knownProvider) {
  if (providerId) *providerId = -1;
  uint8_t* rd = nullptr;
  uint32_t rdSize = 0;
  // Bit 0x01 keeps the record out of the shared buffer, where the next read would overwrite it;
  // the table conversion passes it.
  if (!(readFlags & 0x01) && database) database->GetRdBuffer(&rdSize, &rd);
  WORD n = count ? *count : 0;
  if (rd && rdSize != 0) {
    LPBYTE b = rd;
    DWORD s = rdSize;
    const CEOID oid = UdaReadRecord(cursor, 0, &n, ids, &b, &s, nullptr);
    if (oid == 0) return 0;
    if (count) *count = n;
    *owned = false;
    *buffer = b;
    *size = s;
    return oid;
  }
  LPBYTE b = nullptr;
  DWORD s = 0;
  // A separate count, because the sizing call may change it while n must still hold the caller's
  // value for the second read.
  WORD sizingCount = n;
  const CEOID sized = UdaReadRecord(cursor, 0, &sizingCount, ids, &b, &s, nullptr);
  if (s == 0) return 0;
  // The storage handed out its own block, so no second read is needed; the block must go back to
  // the provider determined here.
  if (b) {
    DWORD provider = 0;
    // A caller that keeps knownProvider across the records of one cursor saves the lookup; a
    // negative value means not known yet.
    if (knownProvider && *knownProvider >= 0) {
      provider = static_cast<DWORD>(*knownProvider);
    } else {
      if (!UdaGetProviderID(cursor, &provider)) return 0;
      if (knownProvider) *knownProvider = static_cast<int32_t>(provider);
    }
    if (count) *count = sizingCount;
    *owned = true;
    *buffer = b;
    *size = s;
    if (providerId) *providerId = static_cast<int32_t>(provider);
    return sized;
  }
  auto* block = static_cast<uint8_t*>(ovnPoolAlloc(s));
  if (!block) return 0;
  b = block;
  // If sizing reports 300 bytes and no block, 300 bytes come from the pool and this second call
  // gets 300 as its capacity.
  DWORD s2 = s;
  const CEOID oid = UdaReadRecord(cursor, 0, &n, ids, &b, &s2, nullptr);
  if (oid == 0) {
    ovnPoolFree(block);
    return 0;
  }
  if (count) *count = n;
  *owned = true;
  *buffer = b;
  *size = s2;
  return oid;
}
