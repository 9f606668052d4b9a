// Opening and closing a store: the layout file is read once per path into
// the shared, use-counted layout cache, the volume is mounted through the provider
// database, and every table is opened; the structure checks run only when
// the stored "@@LayoutVersion" differs from the loaded layout. Relies on
// the Uda storage calls for the file, connections and storage activation.
#include <lodeaccess/uda.h>

#include <string>

#include "ovncontextcaches.h"
#include "ovndblayout.h"
#include "ovnedbprovider.h"
#include "ovnudsstatus.h"
#include "ovnudsstore.h"

namespace {

std::u16string Key(const ovnstring_t& s) {
  return s.c_str() ? std::u16string(s.c_str()) : std::u16string();
}

// UTF-16 to 8-bit text for the connect call. False when the text does not
// fit `capacity` bytes with its terminator: a cut connection string would
// reach another peer or fail in a way the caller cannot tell apart.
[[maybe_unused]] bool ToNarrow(const ovnstring_t& text, size_t capacity, std::string* out) {
  out->clear();
  const char16_t* p = text.c_str();
  for (; p && *p; ++p) {
    const char16_t c = *p;
    out->push_back(c < 0x100 ? static_cast<char>(c) : '?');
    // The 1 stands for the terminator: with a capacity of 40 the 39th character still passes (39 +
    // 1 = 40), a 40th returns false.
    if (out->size() + 1 > capacity) return false;
  }
  return true;
}

// Tells the storage layer the open failed unless disarmed.
class VolumeOpenGuard {
 public:
  explicit VolumeOpenGuard(ovnCEdbDatabase* db) : m_pDb(db) {}
  // Runs on each early return while the pointer is still set, so a failing step needs no
  // notification of its own.
  ~VolumeOpenGuard() {
    if (m_pDb) m_pDb->NotifyVolumeOpened(-1);
  }
  void Disarm() {
    if (m_pDb) m_pDb->NotifyVolumeOpened(0);
    m_pDb = nullptr;
  }

 private:
  ovnCEdbDatabase* m_pDb;
};

}  // namespace

ovnCUDSStore::ovnCUDSStore() : m_pContext(new ovnCUDSContext()) {}

ovnCUDSStore::~ovnCUDSStore() = default;

bool ovnCUDSStore::HasDatabase() const {
  ovnCUDSObjectPtr<ovnCUDSDatabase> db;
  return m_pContext && m_pContext->GetDatabase(db.Receive());
}

bool ovnCUDSStore::IsOpened() const { return m_pContext && m_pContext->IsOpened(); }

const ovnstring_t& ovnCUDSStore::GetStorePath() const {
  static const ovnstring_t kNone;
  return m_pContext ? m_pContext->m_strStorePath : kNone;
}

// Returns 0 for a fresh open, UDS_S_FALSE when the attached database was already open, otherwise
// the status of the step that ended it. The path comes first because it is also the key of the
// layout cache.
int32_t ovnCUDSStore::Open(const ovnCUDSInit& params) {
  if (!m_pContext) return UDS_E_INTERNAL;
  m_pContext->m_lFlags = static_cast<int32_t>(params.m_dwFlags);

  ovnstring_t path;
  if (!params.m_strFolder.empty()) {
    path = params.m_strFolder;
    int32_t n = path.length();
    while (n > 0 && (path[n - 1] == u'\\' || path[n - 1] == u' ' || path[n - 1] == u'\t')) --n;
    path.resize(n);
    path += u'\\';
  }
  if (!params.m_strLayoutFile.empty()) path += params.m_strLayoutFile;

#ifndef OVN_DEVICE_BUILD
  // The device build always opens the local store: it has no connect step.
  if (params.m_bConnect && !m_pContext->m_hConnection) {
    ovnCUdaContext* connection = nullptr;
    BOOL ok = FALSE;
    if (params.m_pLinkObject) {
      ok = UdaConnectEx(static_cast<ovnCRemoteAPI*>(params.m_pLinkObject), &connection);
    } else {
      std::string first;
      std::string second;
      if (!ToNarrow(params.m_strConnection1, 40, &first) ||
          !ToNarrow(params.m_strConnection2, 132, &second))
        return UDS_E_INVALIDARG;
      ok = UdaConnect(first.c_str(), second.c_str(), &connection);
    }
    if (!ok) return UDS_E_REMOTE;
    // The context keeps the connection even if a later step fails; another Open on this store then
    // skips the connect.
    m_pContext->m_hConnection = connection;
  }
#endif

  ovnCUDSObjectPtr<ovnCDbLayout> layout;
  bool fromFile = false;
  // A hit skips the file and the provider activation below. fromFile stays false then, so this
  // call never clears a layout that other stores share.
  if (!ovnLayoutCache::Find(path.c_str(), layout.Receive())) {
    layout = new ovnCDbLayout();
    if (!layout) return UDS_E_INTERNAL;
    fromFile = true;
    DWORD size = 0;
    // Only the size counts here: the sizing call's answer is not a success.
    UdaLoadFile(path.c_str() ? path.c_str() : u"", 0, nullptr, &size);
    if (size == 0) {
      layout->Clear();
      return UDS_E_LAYOUTNOTFOUND;
    }
    auto* buffer = static_cast<uint8_t*>(ovnPoolAlloc(size));
    if (!buffer) {
      layout->Clear();
      return UDS_E_INTERNAL;
    }
    int32_t status = 0;
    DWORD read = size;
    if (!UdaLoadFile(path.c_str(), 0, buffer, &read)) {
      status = UDS_E_LAYOUTNOTFOUND;
    } else {
      // The stream reads from the buffer, so its scope ends before the buffer goes back to the
      // pool.
      ovnCStreamOnBuffer stream(buffer, read);
      if (!layout->Load(stream)) status = UDS_E_LAYOUTFORMAT;
    }
    ovnPoolFree(buffer);
    if (status == 0) status = ActivateTableProviders(layout);
    if (status < 0) {
      layout->Clear();
      return status;
    }
  }
  // A layout read here and not cached is cleared on every early exit.
  struct LayoutDrop {
    ovnCDbLayout* layout;
    ~LayoutDrop() {
      if (layout) layout->Clear();
    }
  } drop{fromFile ? layout.get() : nullptr};

  ovnCUDSObjectPtr<ovnCUDSDatabase> attached;
  if (!m_pContext->GetDatabase(attached.Receive())) {
    attached = new ovnCEdbDatabase(m_pContext, layout);
    if (!attached) return UDS_E_INTERNAL;
    m_pContext->AttachDatabase(attached);
  }
  auto* db = static_cast<ovnCEdbDatabase*>(attached.get());

  int32_t status = 0;
  if (db->IsOpened()) {
    status = UDS_S_FALSE;
  } else {
    status = db->Open(params, m_pContext->m_hConnection);
    if (status != 0) {
      if (status >= 0) m_pContext->m_bOpened = true;
      return status;
    }
    // Comes from UDS_OPEN_NO_STRUCTURE_CHECK alone. When it is set, the tables open with flag 1
    // and the stored version stays as it is, whatever the layout says.
    const int32_t readOnly = (params.m_dwFlags & UDS_OPEN_NO_STRUCTURE_CHECK) ? 1 : 0;
    // Created only after db->Open succeeded, because the notification names the mounted volume by
    // its guid. Every return from here up to Disarm reports failure.
    VolumeOpenGuard guard(db);
    status = db->OpenTable(ovnTableSysVars, readOnly, nullptr);
    if (status < 0) return status;
    ovnstring_t stored;
    const int32_t found = GetSystemVariable(u"@@LayoutVersion", stored);
    if (found < 0) return found;
    ovnstring_t version;
    layout->GetVersionText(version);
    // Stored "7" against layout "7" gives 1 and skips the checks. Stored "6" gives 0, and so does
    // any lookup result other than 0, even if both texts are empty.
    const int32_t same = (found == 0 && Key(stored) == Key(version)) ? 1 : 0;
    ovnCUDSObjectPtr<ovnCDbTableEnum> tables;
    if (!layout->EnumTables(tables.Receive()) || !tables) return UDS_E_INTERNAL;
    ovnCUDSObjectPtr<ovnCDbTableLayout> table;
    while (tables->Next(table.Receive())) {
      status = db->OpenTable(table->GetTableID(), same || readOnly, nullptr);
      if (status < 0) return status;
    }
    status = 0;
    // The version is written after the last table has passed. If a table fails halfway, the old
    // text stays and the next open runs the checks again.
    if (!same && !readOnly) {
      status = SetSystemVariable(u"@@LayoutVersion", version.c_str() ? version.c_str() : u"");
      if (status < 0) return status;
    }
    // Runs for a cached layout as well: each open that gets here takes one use, which FinalRelease
    // gives back by the path stored below.
    ovnLayoutCache::Add(path.c_str(), layout);
    // The cache holds the layout now; clearing it on return would empty it for other stores.
    drop.layout = nullptr;
    m_pContext->m_strStorePath = path;
    guard.Disarm();
  }
  if (status >= 0) m_pContext->m_bOpened = true;
  return status;
}

int32_t ovnCUDSStore::ActivateTableProviders(ovnCDbLayout* layout) {
  if (!layout) return UDS_E_INVALIDARG;
  for (const auto& table : layout->GetTables()) {
    if (table->GetStorageLibrary().empty()) continue;
    const char16_t* params[1] = {
        table->GetStorageFunctions().c_str() ? table->GetStorageFunctions().c_str() : u""};
    const char16_t* names[1] = {table->GetName().c_str() ? table->GetName().c_str() : u""};
    if (!UdaActivateStorage(table->GetStorageLibrary().c_str(), params, names, 1))
      return UDS_E_PROVIDERINIT;
    const int32_t status = ProviderSetDependentNames(layout, table);
    if (status < 0) return status;
  }
  return 0;
}

// Finds the tables that refer to the provider's table and reports them to the storage by name. If
// "Notes" and "Files" each hold one reference to provider "Items", the calls are (Items, Notes)
// and (Items, Files); a second reference from "Notes" repeats its call.
int32_t ovnCUDSStore::ProviderSetDependentNames(ovnCDbLayout* layout, ovnCDbTableLayout* provider) {
  if (!layout || !provider) return UDS_E_INVALIDARG;
  for (const auto& table : layout->GetTables()) {
    if (table->GetTableID() == provider->GetTableID()) continue;
    ovnCUDSObjectPtr<ovnCDbRefEnum> refs;
    if (!table->EnumRefs(refs.Receive()) || !refs) continue;
    ovnCUDSObjectPtr<ovnCDbRefLayout> ref;
    while (refs->Next(ref.Receive())) {
      ovnCDbIndexLayout* target = ref->GetTargetIndex();
      if (!target || !target->GetTable() ||
          target->GetTable()->GetTableID() != provider->GetTableID())
        continue;
      ovnCDbTableLayout* source = ref->GetSourceTable();
      const char16_t* sourceName =
          source && source->GetName().c_str() ? source->GetName().c_str() : u"";
      if (!UdaSetDependentDatabase(provider->GetName().c_str(), sourceName))
        return UDS_E_PROVIDERINIT;
    }
  }
  return 0;
}

// The copy gets its own context and its own storage session on the same volume, so its
// transactions are separate.
int32_t ovnCUDSStore::Clone(ovnCUDSStore** out) {
  if (!out) return UDS_E_INVALIDARG;
  *out = nullptr;
  ovnCUDSObjectPtr<ovnCUDSDatabase> master;
  if (!m_pContext || !m_pContext->GetDatabase(master.Receive())) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCUDSStore> copy(new ovnCUDSStore());
  if (!copy || !copy->m_pContext) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCUDSDatabase> db;
  const int32_t status = master->Clone(copy->m_pContext, db.Receive());
  if (status != 0) return status;
  copy->m_pContext->AttachDatabase(db);
  // The store path and the connection are not copied here: giving back the cache use and
  // disconnecting stay with the store that opened them.
  copy->m_pContext->m_bOpened = m_pContext->m_bOpened;
  *out = copy.Detach();
  return 0;
}

void ovnCUDSStore::Close() {
  FinalRelease();
  if (m_pContext) m_pContext->m_bOpened = false;
}

// Works only while a database is attached; the detach near the end makes a second call return at
// once.
void ovnCUDSStore::FinalRelease() {
  ovnCUDSObjectPtr<ovnCUDSDatabase> attached;
  if (!m_pContext || !m_pContext->GetDatabase(attached.Receive())) return;
  auto* db = static_cast<ovnCEdbDatabase*>(attached.get());
  if (db->IsOpened() && !m_pContext->m_strStorePath.empty()) {
    ovnLayoutCache::Remove(m_pContext->m_strStorePath.c_str());
    // Clearing the path keeps the cache use from being given back twice.
    m_pContext->m_strStorePath = ovnstring_t();
  }
  // The abort needs the session that db->Close is about to close.
  if (db->IsInTransaction()) db->Abort();
  // The caches describe this store's sync log; a later open starts afresh.
  ForgetSyncCaches();
  db->Close();
  m_pContext->AttachDatabase(nullptr);
  if (m_pContext->m_hConnection) {
    // Comes last, since the volume was mounted through this connection.
    UdaDisconnect(m_pContext->m_hConnection);
    m_pContext->m_hConnection = nullptr;
  }
}

int32_t ovnCUDSStore::Flush() { return m_pContext ? m_pContext->Flush() : 0; }
