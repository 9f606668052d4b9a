// The component block and its entry table. Entries whose objects are not
// in this block answer 2, as for a component whose object is missing.
#include <ce/files.h>
#include <sqlite3.h>

#include <new>
#include <string>

#include "media/medialibrary.h"
#include "mlcore.h"
#include "mlfolders.h"
#include "mlgroupings.h"
#include "mlscheduler.h"
#include "mlschema.h"
#include "mlplaces.h"
#include "mlqueryrecord.h"
#include "mlscan.h"
#include "mlstate.h"
#include "mlvfs.h"

namespace {

// Builds the component block and its table of entries, most of them thin functions that check
// their arguments and forward to an object of the block. Create makes only the block, the storage
// array and the table; Init then opens the database and makes the core, the scheduler with its
// scan task and the default folder handle, in that order because later ones use earlier ones.
// OpenResult makes a handle for a query and registers it with the core, and the Result functions
// work on it until CloseResult. Uninit takes everything down and frees the block, so no entry may
// be called after it.
constexpr uint32_t kVersionMajor = 1;
constexpr uint32_t kVersionMinor = 5;
constexpr uint32_t kVersionBuild = 0;
constexpr char16_t kVersionText[] = u"07172006";
// Uninit's commit-and-close while the database is busy: 50 ms apart, at
// most this many times, so a stuck connection cannot hang the host.
constexpr int32_t kCloseAttempts = 20;
constexpr uint32_t kCloseRetryMs = 50;

MediaLibState* State(void* component) { return static_cast<MediaLibState*>(component); }

// A null or empty text yields null without an error; failed is set only when memory runs out. It
// is never cleared here, so one flag can cover a series of copies.
WCHAR* CopyText(SysPool pool, const WCHAR* text, bool& failed) {
  if (!text || !text[0]) return nullptr;
  const size_t n = SysWcsLen(text) + 1;
  auto* copy = static_cast<WCHAR*>(SysMemAlloc(pool, n * sizeof(WCHAR)));
  if (!copy) {
    failed = true;
    return nullptr;
  }
  SysMemCopy(copy, text, n * sizeof(WCHAR));
  return copy;
}

// The pointer is taken by reference and cleared, so a second call on the same field does nothing.
void FreeText(SysPool pool, WCHAR*& text) {
  if (text) SysMemFree(pool, text);
  text = nullptr;
}

int32_t OpenDatabase(MediaLibState* s) {
  std::string host;
  const char* vfs = MediaLibVfsName();
  // The configured path is a device path and has to be turned into a host path before SQLite can
  // use it. A missing path, a missing VFS name or a failed translation all count as not opened.
  if (!s->databasePath || !vfs || !ce::resolve_device_path(s->databasePath, host))
    return kMediaLibNotOpened;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(host.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs) !=
      SQLITE_OK) {
    // SQLite usually hands back a connection even when the open fails, and it must still be
    // closed; closing a null one does nothing.
    sqlite3_close(db);
    return kMediaLibNotOpened;
  }
  // Takes effect only on a new file, whose text is then stored as UTF-16.
  if (sqlite3_exec(db, "PRAGMA encoding = 'UTF-16'", nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return kMediaLibNotOpened;
  }
  s->db = db;
  return kSysOk;
}

// May be called again on the same component: the statement buffer, database, core, scheduler and
// default handle are made only if absent, while the texts and callbacks are replaced each time.
// What was stored in the state before a failure stays there for Uninit to release.
int32_t Init(void* component, const void* configuration) {
  MediaLibState* s = State(component);
  const auto* config = static_cast<const MediaLibConfig*>(configuration);
  if (!s || !config) return kSysBadArg;
  if (s->storages) s->storages->RemoveAll();
  s->heapLimitKb = config->heapLimitKb;
  // Callbacks and the location provider are cleared, so the host has to register them after Init
  // and not before.
  s->tags = MediaTagCallbacks{};
  s->tagUser = 0;
  s->location = nullptr;
  s->locationUser = 0;
  if (!s->sql) s->sql = static_cast<WCHAR*>(SysMemAlloc(s->pool, kSqlBufferBytes));
  if (!s->sql) return kSysNoMemory;
  bool failed = false;
  // Fields and values are paired by index, so both arrays must keep the same order.
  WCHAR** fields[] = {&s->photoExtensions,     &s->musicExtensions, &s->videoExtensions,
                      &s->audiobookExtensions, &s->databasePath,    &s->cardRoot};
  const WCHAR* values[] = {config->photoExtensions, config->musicExtensions,
                           config->videoExtensions, config->audiobookExtensions,
                           config->databasePath,    config->cardRoot};
  // The old text is freed before the new one is copied, so the configuration must not point at the
  // state's own copies. The loop runs to the end even after a failed copy, which leaves each field
  // either valid or null.
  for (int32_t i = 0; i < 6; ++i) {
    FreeText(s->pool, *fields[i]);
    *fields[i] = CopyText(s->pool, values[i], failed);
  }
  if (failed) return kSysNoMemory;
  s->statementCount = 0;
  if (!s->db) {
    const int32_t rc = OpenDatabase(s);
    if (rc != kSysOk) return rc;
  }
  // The widening comes before the multiplication: 2097152 KB is 2 GB in bytes, one more than a
  // signed 32-bit value can hold. SQLite applies this limit to the whole process and not to one
  // connection.
  sqlite3_soft_heap_limit64(static_cast<sqlite3_int64>(s->heapLimitKb) * 1024);
  if (!s->core) s->core = new (std::nothrow) CMediaLibCore(s);
  if (!s->core) return kSysNoMemory;
  // Runs for a new core and for one kept from an earlier Init.
  static_cast<CMediaLibCore*>(s->core)->Reset();
  if (!s->scheduler) {
    auto* scheduler = new (std::nothrow) CMediaLibScheduler(s->pool, s->manager);
    if (!scheduler) return kSysNoMemory;
    s->scheduler = scheduler;
    // The folder scan is the scheduler's task, reporting through the core.
    auto* scan = new (std::nothrow) CMediaScanTask();
    if (!scan) return kSysNoMemory;
    // Until the scheduler has been given the task, this function owns it and must delete it when
    // attaching fails.
    if (scan->Attach(s, &MediaScanCoreSink, s->core) != kSqlOk) {
      delete scan;
      return kSysNoMemory;
    }
    if (scheduler->Start(static_cast<CMediaLibCore*>(s->core), scan) != kSysOk) return kSysBadArg;
  }
  if (!s->defaultHandle) {
    // Stored in the state before it is opened, so Uninit releases it even when Open fails. Null
    // means that there is no query record to narrow it.
    auto* folders = new (std::nothrow) CFolderHandle(s);
    if (!folders) return kSysNoMemory;
    s->defaultHandle = folders;
    return folders->Open(nullptr);
  }
  return kSysOk;
}

// Null for a null component and before Init has made the default handle; callers turn that into
// kSysBadArg.
CFolderHandle* Folders(void* component) {
  MediaLibState* s = State(component);
  return s ? static_cast<CFolderHandle*>(s->defaultHandle) : nullptr;
}

int32_t CloseDatabase(MediaLibState* s) {
  // Statements a caller left open would keep the close busy for ever.
  while (sqlite3_stmt* open = sqlite3_next_stmt(s->db, nullptr)) sqlite3_finalize(open);
  int32_t rc = SQLITE_OK;
  // Each attempt commits first, because SQLite rolls back a transaction that is still open when
  // its connection closes. Twenty attempts with 50 ms after each bound the waiting at about one
  // second.
  for (int32_t attempt = 0; attempt < kCloseAttempts; ++attempt) {
    CMediaLibTable(s).Commit();
    rc = sqlite3_close(s->db);
    if (rc == SQLITE_OK) {
      s->db = nullptr;
      return kSysOk;
    }
    // Only a busy or locked database can clear up by waiting. Any other code ends the loop and is
    // returned as it is, with s->db still set.
    if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
    SysSleep(nullptr, kCloseRetryMs);
  }
  return rc;
}

// The order matters: the scheduler stops first so that its task no longer uses the core or the
// database, then the handle and the core go, and the database closes last. A null component counts
// as already finished.
int32_t Uninit(void* component) {
  MediaLibState* s = State(component);
  if (!s) return kSysOk;
  int32_t rc = kSysOk;
  auto* core = static_cast<CMediaLibCore*>(s->core);
  if (auto* scheduler = static_cast<CMediaLibScheduler*>(s->scheduler)) {
    // Ends and deletes the scan task as well.
    scheduler->Stop();
    delete scheduler;
    s->scheduler = nullptr;
  }
  if (auto* folders = static_cast<CFolderHandle*>(s->defaultHandle)) {
    // The core is told before the handle is closed and deleted, so it does not keep a pointer to a
    // dead object.
    if (core) core->RemoveHandle(folders);
    folders->Close();
    delete folders;
    s->defaultHandle = nullptr;
  }
  if (core) {
    core->ClearTables();
    delete core;
    s->core = nullptr;
  }
  // The close result becomes the answer, but the cleanup goes on whatever it is: the block is
  // freed even when this reports an error.
  if (s->db) rc = CloseDatabase(s);
  const SysPool pool = s->pool;
  WCHAR** fields[] = {&s->databasePath,
                      &s->cardRoot,
                      &s->photoExtensions,
                      &s->musicExtensions,
                      &s->videoExtensions,
                      &s->audiobookExtensions,
                      &s->sql};
  for (WCHAR** field : fields) FreeText(pool, *field);
  if (s->storages) {
    // The array holds pointers to pool records, which have to be freed one by one before the array
    // itself goes.
    for (int32_t i = s->storages->Count() - 1; i >= 0; --i) SysMemFree(pool, s->storages->GetAt(i));
    // The array was built by placement new in pool memory, so its destructor is called by hand and
    // the memory is returned to the pool separately.
    s->storages->~CMPtrArray();
    SysMemFree(pool, s->storages);
  }
  SysMemFree(pool, s);
  return rc;
}

int32_t GetClassId(void* component, uint32_t* out) {
  if (!component || !out) return kSysBadArg;
  *out = kClassMediaLibrary;
  return kSysOk;
}

// Each output is optional and a null one is skipped. The component argument is not used, so this
// also works before Init.
int32_t GetVersion(void*, int32_t* major, int32_t* minor, int32_t* build, WCHAR* text,
                   int32_t capacity) {
  if (major) *major = kVersionMajor;
  if (minor) *minor = kVersionMinor;
  if (build) *build = kVersionBuild;
  if (text)
    SysFormatVersion(kVersionMajor, kVersionMinor, kVersionBuild, kVersionText, text, capacity);
  return kSysOk;
}

int32_t SetLocationProvider(void* component, MediaLocationFn location, int32_t user) {
  MediaLibState* s = State(component);
  if (!s) return kSysBadArg;
  // A view that goes away unregisters with a null function.
  s->location = location;
  // Without a function the user value is reset too, so nothing of the old registration stays
  // behind.
  s->locationUser = location ? user : 0;
  return kSysOk;
}

// The record is copied, so the caller need not keep it. A null record is refused; to unregister,
// the host passes one with empty members, after which RefreshMusicTags falls back to the tag
// reader component.
int32_t SetTagCallbacks(void* component, const MediaTagCallbacks* callbacks, int32_t user) {
  MediaLibState* s = State(component);
  if (!s || !callbacks) return kSysBadArg;
  s->tags = *callbacks;
  s->tagUser = user;
  return kSysOk;
}

int32_t GetMediaCounts(void* component, uint32_t* counts) {
  CFolderHandle* h = Folders(component);
  return h ? h->Folders()->GetMediaCounts(counts) : kSysBadArg;
}

// The commit follows even when the call reports an error, so whatever was added up to then is
// kept. The answer is that of the add and not of the commit.
int32_t AddFolderTree(void* component, MediaAddFolder* record) {
  CFolderHandle* h = Folders(component);
  if (!h || !record) return kSysBadArg;
  const int32_t rc = h->AddFolderTree(record);
  CMediaLibTable(State(component)).Commit();
  return rc;
}

int32_t NotifyPathChange(void* component, const MediaPathChange* change) {
  CFolderHandle* h = Folders(component);
  if (!h || !change) return kSysBadArg;
  const int32_t rc = h->NotifyPathChange(change);
  // A rescan's marks go with the scan's first batch, which starts at once:
  // a commit of its own cost a new library a commit's syncs, and the host
  // asks for the rescan again at its next start.
  if (change->event != 1) CMediaLibTable(State(component)).Commit();
  return rc;
}

// Commits whatever DeleteItem answers, and returns DeleteItem's code.
int32_t DeleteFolder(void* component, int32_t id) {
  CFolderHandle* h = Folders(component);
  if (!h) return kSysBadArg;
  const int32_t rc = h->DeleteItem(id, 0);
  CMediaLibTable(State(component)).Commit();
  return rc;
}

int32_t GetFolderCount(void* component, int32_t, int32_t* out) {
  CFolderHandle* h = Folders(component);
  return h ? h->GetCount(out) : kSysBadArg;
}

int32_t GetFolderInfo(void* component, int32_t index, MediaFolderInfo* out) {
  CFolderHandle* h = Folders(component);
  return h ? h->Folders()->GetFolderInfo(index, out) : kSysBadArg;
}

// Null for a null component and before Init has made the core.
CMediaLibCore* Core(void* component) {
  MediaLibState* s = State(component);
  return s ? static_cast<CMediaLibCore*>(s->core) : nullptr;
}

int32_t SetEventCallback(void* component, MediaLibEventCallback callback, void* user) {
  CMediaLibCore* core = Core(component);
  return core ? core->SetEventCallback(callback, user) : kSysBadArg;
}

// `record` is a native MediaQuerySpec or the host's 32-bit word record.
int32_t OpenResult(void* component, CMediaLibHandle** out, const void* record) {
  CMediaLibCore* core = Core(component);
  if (!core || !out) return kSysBadArg;
  *out = nullptr;
  // Room for a converted host record. query may point here or elsewhere, so this must live until
  // Open has returned.
  MediaQuerySpec converted;
  const MediaQuerySpec* query = nullptr;
  // A null record is allowed and skips the conversion; query then stays null and the type defaults
  // to folders.
  if (record && ReadQueryRecord(*core, record, nullptr, converted, &query) != kSysOk)
    return kSysBadArg;
  const int32_t type = query ? query->queryType : kQueryFolders;
  MediaLibState* s = State(component);
  CMediaLibHandle* handle = nullptr;
  // Types 3 to 8 and 10 share CResearchHandle; the other known types have a class of their own. A
  // type outside 1 to 12 is refused before anything is allocated.
  if (type == kQueryFolders)
    handle = new (std::nothrow) CFolderHandle(s);
  else if (type == kQueryMedia)
    handle = new (std::nothrow) CMediaHandle(s);
  else if ((type >= kQueryAlbums && type <= kQueryBookGenres) || type == kQueryPlaylists)
    handle = new (std::nothrow) CResearchHandle(s);
  else if (type == kQueryDateGroups)
    handle = new (std::nothrow) CDateGroupHandle(s);
  else if (type == kQueryPlaces)
    handle = new (std::nothrow) CPhotoPlaceHandle(s);
  else if (type == kQueryBookmarks)
    handle = new (std::nothrow) CMarkHandle(s);
  else
    return kSysBadArg;
  if (!handle) return kSysNoMemory;
  // The handle is registered only after it has opened, so the core never lists one that failed. A
  // failed handle is closed and deleted here, and *out stays null.
  const int32_t rc = handle->Open(query);
  if (rc != kSysOk) {
    handle->Close();
    delete handle;
    return rc;
  }
  core->AddHandle(handle);
  *out = handle;
  return kSysOk;
}

// The handle leaves the core's list first and is deleted only when Close succeeds; on any other
// code the object still exists. The caller must not use the pointer after a successful close.
int32_t CloseResult(void* component, CMediaLibHandle* handle) {
  CMediaLibCore* core = Core(component);
  if (!handle) return kSysBadArg;
  if (core) core->RemoveHandle(handle);
  const int32_t rc = handle->Close();
  if (rc == kSysOk) delete handle;
  return rc;
}

// This and the following Result functions ignore the component, because the handle was given the
// state when it was made. A null handle answers kSysBadArg; out is passed on unchecked here.
int32_t ResultIsEmpty(void*, CMediaLibHandle* h, int32_t* out) {
  return h ? h->IsEmpty(out) : kSysBadArg;
}
int32_t ResultGetCount(void*, CMediaLibHandle* h, int32_t* out) {
  return h ? h->GetCount(out) : kSysBadArg;
}
int32_t ResultGetItem(void*, CMediaLibHandle* h, int32_t index, void* record) {
  return h ? h->GetItem(index, record) : kSysBadArg;
}
int32_t ResultFindIndex(void*, CMediaLibHandle* h, int32_t id, int32_t* out) {
  return h ? h->FindIndex(id, out) : kSysBadArg;
}
int32_t ResultSetSelected(void*, CMediaLibHandle* h, int32_t index, int32_t mark) {
  return h ? h->SetSelected(index, mark) : kSysBadArg;
}
// A null out is refused here, before the handle is called, as in the other getters for marks and
// the current item.
int32_t ResultGetSelected(void*, CMediaLibHandle* h, int32_t index, int32_t* out) {
  return h && out ? h->GetSelected(index, out) : kSysBadArg;
}
int32_t ResultGetSelectedCount(void*, CMediaLibHandle* h, int32_t* out) {
  return h && out ? h->GetSelectedCount(out) : kSysBadArg;
}
int32_t ResultGetSelectedList(void*, CMediaLibHandle* h, int32_t* out, int32_t capacity) {
  return h && out ? h->GetSelectedList(out, capacity) : kSysBadArg;
}
int32_t ResultSetCurrent(void*, CMediaLibHandle* h, int32_t index) {
  return h ? h->SetCurrent(index) : kSysBadArg;
}
int32_t ResultGetCurrent(void*, CMediaLibHandle* h, int32_t* out) {
  return h && out ? h->GetCurrent(out) : kSysBadArg;
}
int32_t ResultMoveItem(void*, CMediaLibHandle* h, int32_t from, int32_t to) {
  return h ? h->MoveItem(from, to) : kSysBadArg;
}
// Runs a new query on an existing handle, so the caller's pointer and its place in the core's list
// stay the same. Unlike OpenResult it needs a record, and it passes the handle itself to the
// conversion.
int32_t ResultRequery(void* component, CMediaLibHandle* h, const void* record) {
  CMediaLibCore* core = Core(component);
  if (!core || !h || !record) return kSysBadArg;
  MediaQuerySpec converted;
  const MediaQuerySpec* query = nullptr;
  if (ReadQueryRecord(*core, record, h, converted, &query) != kSysOk) return kSysBadArg;
  return h->Requery(query);
}

// The unnamed third argument is part of the entry's signature and has no effect.
int32_t AddMediaFile(void* component, const WCHAR* path, int32_t, int32_t* id) {
  CMediaLibCore* core = Core(component);
  return core && path && id ? core->AddMediaFile(path, id) : kSysBadArg;
}
int32_t DeleteMedia(void* component, int32_t id) {
  CMediaLibCore* core = Core(component);
  return core ? core->DeleteMedia(id) : kSysBadArg;
}
int32_t SetMediaValue(void* component, int32_t id, uint32_t code, const void* data, int32_t size) {
  CMediaLibCore* core = Core(component);
  return core && data ? core->SetMediaValue(id, code, data, size) : kSysBadArg;
}
int32_t GetMediaValue(void* component, int32_t id, uint32_t code, void* buffer, int32_t* size) {
  CMediaLibCore* core = Core(component);
  return core && buffer ? core->GetMediaValue(id, code, buffer, size) : kSysBadArg;
}

// Folders belong to the default handle and all other types to the core. For a folder the name is a
// path, from which the storage id is derived, and the commit is made here.
int32_t AddListItem(void* component, int32_t type, const WCHAR* name, int32_t* id) {
  CMediaLibCore* core = Core(component);
  if (!core || !name || !name[0] || !id) return kSysBadArg;
  if (type != kQueryFolders) return core->AddListItem(type, name, id);
  CFolderHandle* h = Folders(component);
  if (!h || !h->Folders()) return kSysBadArg;
  const int32_t rc = h->Folders()->AddFolderByPath(CardIdOfPath(State(component), name), name, id);
  CMediaLibTable(State(component)).Commit();
  return rc;
}
int32_t DeleteListItem(void* component, int32_t type, int32_t id) {
  CMediaLibCore* core = Core(component);
  return core ? core->DeleteListItem(type, id) : kSysBadArg;
}
int32_t RenameListItem(void* component, int32_t type, int32_t id, const WCHAR* name) {
  CMediaLibCore* core = Core(component);
  return core && name && name[0] ? core->RenameListItem(type, id, name) : kSysBadArg;
}
// Splits by type as AddListItem does: a folder value goes through the default handle and is
// committed here, any other type goes to the core.
int32_t SetItemValue(void* component, int32_t type, int32_t id, uint32_t code, const void* data,
                     int32_t size) {
  CMediaLibCore* core = Core(component);
  if (!core || !data) return kSysBadArg;
  if (type != kQueryFolders) return core->SetItemValue(type, id, code, data, size);
  CFolderHandle* h = Folders(component);
  if (!h) return kSysBadArg;
  const int32_t rc = h->SetValue(id, code, data, size);
  CMediaLibTable(State(component)).Commit();
  return rc;
}
// The same split for reading, where no commit is needed.
int32_t GetItemValue(void* component, int32_t type, int32_t id, uint32_t code, void* buffer,
                     int32_t* size) {
  CMediaLibCore* core = Core(component);
  if (!core || !buffer || !size) return kSysBadArg;
  if (type != kQueryFolders) return core->GetItemValue(type, id, code, buffer, size);
  CFolderHandle* h = Folders(component);
  return h ? h->GetValue(id, code, buffer, size) : kSysBadArg;
}
// Adding and removing share one core method; the last argument tells them apart.
int32_t AddToPlaylist(void* component, int32_t type, int32_t playlist, int32_t media) {
  CMediaLibCore* core = Core(component);
  return core ? core->ChangePlaylist(type, playlist, media, true) : kSysBadArg;
}
int32_t RemoveFromPlaylist(void* component, int32_t type, int32_t playlist, int32_t media) {
  CMediaLibCore* core = Core(component);
  return core ? core->ChangePlaylist(type, playlist, media, false) : kSysBadArg;
}

// Null until Init has made the scheduler, so the background entries answer kSysBadArg before that.
CMediaLibScheduler* Scheduler(void* component) {
  MediaLibState* s = State(component);
  return s ? static_cast<CMediaLibScheduler*>(s->scheduler) : nullptr;
}
int32_t StartBackground(void* component) {
  CMediaLibScheduler* b = Scheduler(component);
  return b ? b->StartBackground() : kSysBadArg;
}
int32_t PauseBackground(void* component) {
  CMediaLibScheduler* b = Scheduler(component);
  return b ? b->PauseBackground() : kSysBadArg;
}
int32_t StopBackground(void* component) {
  CMediaLibScheduler* b = Scheduler(component);
  return b ? b->StopBackground() : kSysBadArg;
}
int32_t ScheduleBackgroundTick(void* component, uint32_t milliseconds) {
  CMediaLibScheduler* b = Scheduler(component);
  return b ? b->ScheduleTick(milliseconds) : kSysBadArg;
}

// Entries whose object (core, default handle, result handle, scheduler) is
// missing from this block.
int32_t Missing(void*) { return kSysBadArg; }

}  // namespace

// Allocates the block from the manager's pool and hands it to the caller through out; Uninit is
// what frees it. Nothing is opened here, so most entries answer kSysBadArg until Init has run.
int32_t MediaLibComponent::Create(SysCompMgr* manager, void** out) {
  if (!manager || !out) return kSysBadArg;
  const SysPool pool = SysCompMgrPool(manager);
  auto* s = static_cast<MediaLibState*>(SysMemAlloc(pool, sizeof(MediaLibState)));
  if (!s) return kSysNoMemory;
  // Zeroing matters: Init and Uninit test the pointers in the block for null to tell what has been
  // made.
  SysMemSet(s, 0, sizeof(MediaLibState));
  void* array = SysMemAlloc(pool, sizeof(CMPtrArray));
  // The block is not yet known to the caller, so it has to be freed here when the array gets no
  // memory.
  if (!array) {
    SysMemFree(pool, s);
    return kSysNoMemory;
  }
  s->storages = new (array) CMPtrArray(pool);
  // Points into the block itself, so the block must not be copied or moved.
  s->entries = s->table;
  s->manager = manager;
  s->pool = pool;
  // Every slot gets a function first, so that an entry number left unassigned below answers 2 and
  // does not jump through a null pointer.
  for (SysEntry& slot : s->table) slot = reinterpret_cast<SysEntry>(Missing);
  s->table[kMediaLibInit] = reinterpret_cast<SysEntry>(Init);
  s->table[kMediaLibUninit] = reinterpret_cast<SysEntry>(Uninit);
  s->table[kMediaLibGetClassId] = reinterpret_cast<SysEntry>(GetClassId);
  s->table[kMediaLibGetVersion] = reinterpret_cast<SysEntry>(GetVersion);
  s->table[4] = reinterpret_cast<SysEntry>(GetMediaCounts);
  s->table[5] = reinterpret_cast<SysEntry>(SetEventCallback);
  s->table[6] = reinterpret_cast<SysEntry>(SetLocationProvider);
  s->table[7] = reinterpret_cast<SysEntry>(SetTagCallbacks);
  s->table[8] = reinterpret_cast<SysEntry>(AddFolderTree);
  s->table[9] = reinterpret_cast<SysEntry>(DeleteFolder);
  s->table[10] = reinterpret_cast<SysEntry>(GetFolderCount);
  s->table[11] = reinterpret_cast<SysEntry>(GetFolderInfo);
  // The order here is the entry number: OpenResult becomes 13, ResultRequery 26 and GetMediaValue
  // 30. Inserting or moving a line shifts the entries after it for the host.
  const SysEntry results[] = {
      reinterpret_cast<SysEntry>(OpenResult),
      reinterpret_cast<SysEntry>(CloseResult),
      reinterpret_cast<SysEntry>(ResultIsEmpty),
      reinterpret_cast<SysEntry>(ResultGetCount),
      reinterpret_cast<SysEntry>(ResultGetItem),
      reinterpret_cast<SysEntry>(ResultFindIndex),
      reinterpret_cast<SysEntry>(ResultSetSelected),
      reinterpret_cast<SysEntry>(ResultGetSelected),
      reinterpret_cast<SysEntry>(ResultGetSelectedCount),
      reinterpret_cast<SysEntry>(ResultGetSelectedList),
      reinterpret_cast<SysEntry>(ResultSetCurrent),
      reinterpret_cast<SysEntry>(ResultGetCurrent),
      reinterpret_cast<SysEntry>(ResultMoveItem),
      reinterpret_cast<SysEntry>(ResultRequery),
      reinterpret_cast<SysEntry>(AddMediaFile),
      reinterpret_cast<SysEntry>(DeleteMedia),
      reinterpret_cast<SysEntry>(SetMediaValue),
      reinterpret_cast<SysEntry>(GetMediaValue),
  };
  // The 18 functions fill slots 13 to 30; the count must match the array above, and slot 31 is
  // where the next group starts.
  for (int32_t i = 0; i < 18; ++i) s->table[13 + i] = results[i];
  s->table[12] = reinterpret_cast<SysEntry>(NotifyPathChange);
  s->table[31] = reinterpret_cast<SysEntry>(AddListItem);
  s->table[32] = reinterpret_cast<SysEntry>(DeleteListItem);
  s->table[33] = reinterpret_cast<SysEntry>(RenameListItem);
  s->table[34] = reinterpret_cast<SysEntry>(SetItemValue);
  s->table[35] = reinterpret_cast<SysEntry>(GetItemValue);
  s->table[36] = reinterpret_cast<SysEntry>(AddToPlaylist);
  s->table[37] = reinterpret_cast<SysEntry>(RemoveFromPlaylist);
  s->table[38] = reinterpret_cast<SysEntry>(StartBackground);
  s->table[39] = reinterpret_cast<SysEntry>(PauseBackground);
  s->table[40] = reinterpret_cast<SysEntry>(StopBackground);
  s->table[41] = reinterpret_cast<SysEntry>(ScheduleBackgroundTick);
  *out = s;
  return kSysOk;
}
