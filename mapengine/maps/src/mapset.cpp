// The map set (see mapset.h): creation and teardown in their fixed order,
// handles, listeners and the least loading state.
#include "kx/maps/mapset.h"

#include "kx/names/affixes.h"

#include <atomic>
#include <new>
#include <vector>

#include "dbengine/db_file_hooks.h"
#include "kx/catalog/catalog.h"
#include "kx/enginefile.h"
#include "kx/enginelock.h"
#include "kx/filehooks.h"
#include "kx/imagepath.h"
#include "kx/layers/fastcache.h"
#include "kx/layers/objcache.h"
#include "kx/maps/namedentries.h"
#include "kx/mapconfig/mapinfo.h"
#include "kx/platformsvc.h"

namespace {
kxCMapSet* g_current = nullptr;
std::atomic<kxIPlaceEngine*> g_placeEngine{nullptr};

// The database engine's files: paths into the mounted map images go
// through the map set's hooks, every other path to the plain files (host
// databases, as the PC tools and tests open them). The map set's hooks mark
// their files with kinds from kTagged up, so either table gets back only
// the files it opened; ids of plain files carry the top bit.
constexpr int32_t kTagged = 8;
DbFileHooks g_plainDb{}, g_imageDb{};

bool ImageSide(const char* path) { return path && ImagePath::HasPrefix(path); }
DbFileHandle Untagged(const DbFileHandle* f) { return {f->handle, f->kind - kTagged}; }

bool SplitOpen(const char* path, DbFileHandle* out) {
  if (!ImageSide(path)) return g_plainDb.Open(path, out);
  if (!g_imageDb.Open(path, out)) return false;
  out->kind += kTagged;
  return true;
}
void SplitClose(DbFileHandle* f) {
  if (f->kind < kTagged) return g_plainDb.Close(f);
  DbFileHandle inner = Untagged(f);
  g_imageDb.Close(&inner);
  f->handle = 0;
  f->kind = 0;
}
int64_t SplitSeek(DbFileHandle* f, int64_t offset, int32_t origin) {
  if (f->kind < kTagged) return g_plainDb.Seek(f, offset, origin);
  DbFileHandle inner = Untagged(f);
  return g_imageDb.Seek(&inner, offset, origin);
}
int32_t SplitRead(DbFileHandle* f, void* buffer, int32_t count) {
  if (f->kind < kTagged) return g_plainDb.Read(f, buffer, count);
  DbFileHandle inner = Untagged(f);
  return g_imageDb.Read(&inner, buffer, count);
}
uint32_t SplitFileId(const char* path) {
  return ImageSide(path) ? g_imageDb.GetFileId(path) : g_plainDb.GetFileId(path);
}
bool SplitOpenById(uint32_t id, DbFileHandle* out) {
  if (id & 0x80000000u) return g_plainDb.OpenById(id, out);
  if (!g_imageDb.OpenById(id, out)) return false;
  out->kind += kTagged;
  return true;
}
void SplitDirectory(const char* path, char* out, int32_t size) {
  (ImageSide(path) ? g_imageDb : g_plainDb).GetDirectory(path, out, size);
}
bool SplitJoin(const char* directory, const char* name, char* out, int32_t size) {
  return (ImageSide(directory) ? g_imageDb : g_plainDb).JoinPath(directory, name, out, size);
}
const DbFileHooks kSplitDb = {SplitOpen,   SplitClose,    SplitSeek,      SplitRead,
                              SplitFileId, SplitOpenById, SplitDirectory, SplitJoin};

// Binds the database engine to the map set's hooks (null: plain files only).
void InstallDatabaseHooks(const kxFileHooks_t* hooks) {
  kxDbInstallHooks(nullptr);
  if (!hooks) return;
  g_plainDb = DbGetFileHooks();
  if (!kxDbInstallHooks(hooks)) return;
  g_imageDb = DbGetFileHooks();
  DbInstallFileHooks(&kSplitDb);
}

struct HandleLock {
  explicit HandleLock(int32_t m) : mutex(m) {
    if (mutex >= 0) kxCMutexTable::Lock(mutex);
  }
  ~HandleLock() {
    if (mutex >= 0) kxCMutexTable::Unlock(mutex);
  }
  int32_t mutex;
};
}  // namespace

// ---- creation and teardown ----

kxCMapSet* kxCMapSet::Current() { return g_current; }

kxIPlaceEngine* kxCMapSet::InstallPlaceEngine(kxIPlaceEngine* engine) {
  return g_placeEngine.exchange(engine);
}

kxCMapSet* kxCMapSet::Create(const kxEngineConfig_t& config, const kxImageListEntry* images,
                             int32_t imageCount) {
  if (g_current) return nullptr;
  kxCPlatformServices* services = kxCPlatformServices::Instance();
  // Every image is tried even after one fails.
  std::vector<int32_t> mounted;
  bool imagesOk = services != nullptr;
  for (int32_t i = 0; i < imageCount && images; ++i) {
    const int32_t id = ImageMount::Mount(images[i].path.c_str(), nullptr, images[i].stream, false);
    if (id < 0)
      imagesOk = false;
    else
      mounted.push_back(id);
  }
  auto unmount = [&] {
    for (int32_t id : mounted) ImageMount::Unmount(id);
  };
  if (!imagesOk) {
    unmount();
    return nullptr;
  }
  kxCFileService* files = services->FileService();
  kxCSyncService* sync = services->SyncService();
  kxCLogService* log = services->LogService();
  if (!files || !sync || !log) {
    unmount();
    return nullptr;
  }
  if (config.memory && !kxMemConfigureAll(config.memory)) {
    unmount();
    return nullptr;
  }
  // Typed allocations of the layer kinds work from here on, before any
  // layer code has run.
  kxLayersInstallKinds();
  auto* set = new (std::nothrow) kxCMapSet();
  if (!set) {
    unmount();
    return nullptr;
  }
  set->m_pPlaceEngine = g_placeEngine.load();
  set->m_ownsMemory = config.memory != nullptr;
  set->m_imageCount = static_cast<int32_t>(mounted.size());
  if (!mounted.empty()) {
    set->m_images = new (std::nothrow) int32_t[mounted.size()];
    if (!set->m_images) {
      unmount();
      delete set;
      return nullptr;
    }
    for (size_t i = 0; i < mounted.size(); ++i) set->m_images[i] = mounted[i];
  }
  // From here a failure leaves what was set up installed (the next attempt
  // reuses the services); only the object itself is given back.
  auto fail = [set] {
    for (int32_t i = 0; i < set->m_imageCount; ++i) ImageMount::Unmount(set->m_images[i]);
    set->m_imageCount = 0;
    delete set;
    return nullptr;
  };
  if (!files->GetHooks(&set->m_hooks) || !kxCEngineFile::InstallHooks(&set->m_hooks)) return fail();
  kxLogFunctions_t logFns{};
  log->GetFunctions(&logFns);
  if (!logFns.write) return fail();
  kxSetLogHook(logFns.write);
  kxCClockService* clock = services->ClockService();
  if (clock) clock->GetFunctions(&set->m_clock);
  if (!set->m_clock.ticks || !set->m_clock.elapsedSeconds || !set->m_clock.ticksToSeconds)
    return fail();
  kxCMutexTable::SetService(sync);
  kxSetFileHooks(&set->m_hooks);  // the global table, when complete
  set->m_pageCount = config.pageCount > 0 ? config.pageCount : 8;
  set->m_handleMutex = kxCMutexTable::Create();
  const bool locks = EngineLockTableInit();
  const bool caches = locks && kxLayerLockPoolInit(5);
  const bool named = caches && kxNamedEntries::Init();
  kxCIniService* ini = services->IniService();
  uint32_t size = 0;
  char* text = ini ? ini->GetSharedBuffer(&size) : nullptr;
  if (!named || !text || size < kMinTextBufferBytes) return fail();
  set->m_text = text;
  set->m_textBytes = size;
  set->m_sentinel.m_pNext = &set->m_sentinel;
  set->m_bOnUnit = config.onUnit;
  set->m_pRegistry = kxCLayerRegistry::Create();
  set->m_pCatalog = new (std::nothrow) kxCMapCatalog();
  if (!set->m_pRegistry || !set->m_pCatalog) return fail();
  // The databases (place databases in the map images among them) open
  // through the same hooks as every other file of the maps.
  InstallDatabaseHooks(&set->m_hooks);
  g_current = set;
  kxSetMapSetAlive(true);
  return set;
}

void kxCMapSet::Delete(kxCMapSet* set) {
  if (!set) return;
  set->Unload(true);
  if (kxCMapCatalog::Current() == set->m_pCatalog) kxCMapCatalog::SetCurrent(nullptr);
  delete set->m_pCatalog;
  set->m_pCatalog = nullptr;
  kxCLayerRegistry::Destroy(set->m_pRegistry);
  set->m_pRegistry = nullptr;
  // Loaded sort orders and shared affix lists belong to the maps: a later
  // map set loads its own.
  kxReleaseNameTables();
  set->notifyAll(kEventTeardown);
  // The global table points into the set.
  FileHooks::Withdraw(&set->m_hooks);
  InstallDatabaseHooks(nullptr);
  const bool ownsMemory = set->m_ownsMemory;
  delete set;
  if (ownsMemory) kxPoolResetAll();
  kxCPlatformServices::Release();
}

kxCMapSet::~kxCMapSet() {
  // Listeners still linked are left unlinked, not destroyed: they belong to
  // their owners.
  kxCMapSetListener* l = m_sentinel.m_pNext;
  while (l && l != &m_sentinel) {
    kxCMapSetListener* next = l->m_pNext;
    l->m_pNext = nullptr;
    l = next;
  }
  if (m_handleMutex >= 0) kxCMutexTable::Destroy(m_handleMutex);
  if (g_current == this) {
    g_current = nullptr;
    kxSetMapSetAlive(false);
    EngineLockTableFree();
    kxLayerLockPoolDestroy();
    kxNamedEntries::Free();
    kxSetLogHook(nullptr);
  }
  for (int32_t i = 0; i < m_imageCount; ++i) ImageMount::Unmount(m_images[i]);
  delete[] m_images;
}

// ---- handles ----

void kxCMapSet::releaseHandles(bool destroy) {
  if (destroy) {
    // The first handle goes last; each destructor unlinks itself.
    for (;;) {
      kxCDbHandle* h = nullptr;
      {
        HandleLock lock(m_handleMutex);
        h = m_handles ? (m_handles->m_pNext ? m_handles->m_pNext : m_handles) : nullptr;
      }
      if (!h) break;
      delete h;
    }
    return;
  }
  HandleLock lock(m_handleMutex);
  for (kxCDbHandle* h = m_handles; h; h = h->m_pNext) h->Close();
}

kxCDbHandle* kxCMapSet::CreateHandle(uint32_t options) {
  HandleLock lock(m_handleMutex);
  if (!m_bLoaded) return nullptr;
  // At most one handle works on the map set's own objects.
  bool sharing = false;
  for (kxCDbHandle* h = m_handles; h; h = h->m_pNext) sharing |= h->SharesRegistry();
  kxCLayerRegistry* registry =
      sharing ? kxCLayerRegistry::CopyDeep(m_pRegistry, options & 1, options & 2)
              : kxCLayerRegistry::CopyShallow(m_pRegistry);
  if (!registry) return nullptr;
  auto* handle = new (std::nothrow) kxCDbHandle(registry, this, !sharing);
  if (!handle) {
    kxCLayerRegistry::Destroy(registry);
    return nullptr;
  }
  linkHandle(handle);
  return handle;
}

void kxCMapSet::linkHandle(kxCDbHandle* h) {
  if (!m_handles) {
    m_handles = h;
  } else {
    h->m_pNext = m_handles->m_pNext;
    m_handles->m_pNext = h;
  }
}

void kxCMapSet::unlinkHandle(kxCDbHandle* h) {
  HandleLock lock(m_handleMutex);
  for (kxCDbHandle** p = &m_handles; *p; p = &(*p)->m_pNext) {
    if (*p == h) {
      *p = h->m_pNext;
      h->m_pNext = nullptr;
      return;
    }
  }
}

bool kxCMapSet::DestroyHandle(kxCDbHandle* handle) {
  {
    HandleLock lock(m_handleMutex);
    if (!handle || handle == m_handles) return false;
  }
  delete handle;
  return true;
}

kxCDbHandle* kxCMapSet::FirstHandle() const { return m_handles; }

int32_t kxCMapSet::HandleCount() const {
  HandleLock lock(m_handleMutex);
  int32_t n = 0;
  for (kxCDbHandle* h = m_handles; h; h = h->m_pNext) ++n;
  return n;
}

// ---- listeners ----

void kxCMapSet::AddListener(kxCMapSetListener* listener) {
  if (!listener || listener->m_pNext) return;
  listener->m_pNext = m_sentinel.m_pNext;
  m_sentinel.m_pNext = listener;
}

kxCMapSetListener* kxCMapSet::TakeListener(kxCMapSetListener* listener) {
  if (!listener) return nullptr;
  for (kxCMapSetListener* p = &m_sentinel; p->m_pNext != &m_sentinel; p = p->m_pNext) {
    if (p->m_pNext == listener) {
      p->m_pNext = listener->m_pNext;
      listener->m_pNext = nullptr;
      return listener;
    }
  }
  return nullptr;
}

void kxCMapSet::notifyAll(int32_t event) {
  // A listener may take itself (or another) out during its notice: the ring
  // is copied first and each one is told only while it is still linked.
  std::vector<kxCMapSetListener*> ring;
  for (kxCMapSetListener* p = m_sentinel.m_pNext; p && p != &m_sentinel; p = p->m_pNext)
    ring.push_back(p);
  for (kxCMapSetListener* l : ring) {
    bool linked = false;
    for (kxCMapSetListener* p = m_sentinel.m_pNext; p && p != &m_sentinel; p = p->m_pNext)
      if (p == l) linked = true;
    if (linked) l->Notify(event);
  }
}
