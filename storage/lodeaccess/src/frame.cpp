// The storage access API frame: one recursive lock around every export, the
// volume map, handle objects, routing to storage plug-ins, and the local
// context's binding. Handles and contexts from callers are looked up in the
// frame's own tables before use, never trusted as addresses.
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include <ce/error.h>
#include <ce/files.h>
#include <ce/utf.h>

#include "emulation.h"
#include "extractor.h"
#include "frame.h"
#include "lodeaccess/uda.h"
#ifndef OVN_DEVICE_BUILD
#include "remote.h"
#include "remote/remoteapi.h"
#endif

namespace lodeaccess {

// Stands between callers and the storage back ends: an export takes the recursive lock, looks its
// handle or volume id up in the tables kept here, and calls a numbered slot of a function table.
// Mounting picks a context, calls its back end and enters the volume; sessions, databases and
// streams opened on it are then wrapped in handle objects that hold a reference to it. On local
// volumes, plug-ins are asked first whether a handle, id or name is theirs. The lock must be
// recursive because some exports call others.
std::recursive_mutex& ApiLock() {
  static std::recursive_mutex lock;
  return lock;
}

namespace {

using GuidKey = std::array<uint8_t, 16>;

// Copies the 16 bytes as they are, which gives the map an ordered key; two ids name the same
// volume only when all bytes agree.
GuidKey KeyOf(const CEGUID& g) {
  GuidKey k;
  std::memcpy(k.data(), &g, 16);
  return k;
}

// One entry per activated library: its function table, and the database names it serves, each
// paired with its parameter string.
struct PluginEntry {
  std::u16string library;
  PluggableStorageTable table{};
  std::vector<std::pair<std::u16string, std::u16string>> served;
};

// An activation asked for without a context. UdaMountEx carries these out against the context it
// mounts with.
struct PendingActivation {
  std::u16string name, params, library;
};
// A dependency between two databases, kept in the same way until the next UdaMountEx.
struct PendingDependency {
  std::u16string name, parent;
};

// All state of the frame, read and changed under ApiLock.
struct State {
  std::map<GuidKey, ovnCUdaVolume*> volumes;
  // Contexts built for local mounts. The reference held here keeps them alive after the mount call
  // ends.
  std::vector<ovnCUdaContext*> contexts;  // one reference each
  // The contexts a caller may name. Membership is tested by address before a context is used, so a
  // stale pointer is never followed.
  std::set<ovnCUdaContext*> liveContexts;
  // Owns one reference to each handle object, taken in Wrap and given up in DropHandle.
  std::set<ovnCUdaHandle*> liveHandles;
  // Live handles met lately, by address bits: a walk or a run of inserts
  // names the same few handles on every call. Dropping a handle clears
  // its entry, so a later handle at the same address is looked up afresh.
  std::array<ovnCUdaHandle*, 8> seenHandles{};
  // The volume found last, by its key: every record buffer given back
  // names its volume. Cleared whenever the volume table changes.
  GuidKey lastKey{};
  // Null means lastKey holds nothing valid, so clearing this pointer alone is enough to empty the
  // cache.
  ovnCUdaVolume* lastVolume = nullptr;
  // The order matters: a provider id is a position here plus one, and findCursor is a position
  // too. Adding an entry may move the others, so a PluginEntry pointer must not be kept across an
  // activation.
  std::vector<PluginEntry> plugins;
  std::vector<PendingActivation> pendingActivations;
  std::vector<PendingDependency> pendingDependencies;
  // Index of the plug-in whose databases are being listed; UdaFindFirstDatabase sets it back to 0.
  size_t findCursor = 0;
};

// Never destroyed: at process exit other libraries' statics (the loader's
// module table) may already be gone, so contexts are not released then.
State& S() {
  static State* state = new State;
  return *state;
}

using Lock = std::lock_guard<std::recursive_mutex>;

// Nothing checks that the slot number and the function type belong together; the caller must pair
// them correctly. An empty slot gives null, so callers test the result before calling it.
template <class Fn>
Fn Entry(UdaBackendTable* t, int i) {
  return reinterpret_cast<Fn>(t->entry[i]);
}
// The same for a plug-in's table, whose slot numbers differ: mounting is slot 1 in a back end and
// slot 0 in a plug-in.
template <class Fn>
Fn PEntry(const PluginEntry& p, int i) {
  return reinterpret_cast<Fn>(p.table.entry[i]);
}

// A repeated look-up of the same volume is answered from lastVolume without searching the map. A
// miss leaves the remembered volume in place.
ovnCUdaVolume* FindVolume(const CEGUID* guid) {
  if (!guid) return nullptr;
  State& s = S();
  const GuidKey key = KeyOf(*guid);
  if (s.lastVolume && key == s.lastKey) return s.lastVolume;
  auto it = s.volumes.find(key);
  if (it == s.volumes.end()) return nullptr;
  s.lastKey = key;
  s.lastVolume = it->second;
  return it->second;
}

// Bits 4 to 6 of the address choose one of 8 slots: for an address ending in 0x230, 0x23 & 7 gives
// slot 3. The reference lets callers fill or clear the slot, and two handles may compete for one.
ovnCUdaHandle*& SeenSlot(ovnCUdaHandle* p) {
  return S().seenHandles[(reinterpret_cast<uintptr_t>(p) >> 4) & 7];
}

// Turns a caller's value into a handle object by comparing addresses, and follows the pointer
// nowhere. The test of p keeps a null handle from matching an empty slot.
ovnCUdaHandle* FindHandle(HANDLE h) {
  auto* p = static_cast<ovnCUdaHandle*>(h);
  ovnCUdaHandle*& seen = SeenSlot(p);
  if (p && seen == p) return p;
  if (!S().liveHandles.count(p)) return nullptr;
  seen = p;
  return p;
}

// Null, with last error 8, when the handle object cannot be allocated.
HANDLE Wrap(ovnCUdaVolume* volume, HANDLE raw) {
  // Allocation and entry into the set can fail separately. If the insertion throws, releasing the
  // reference just taken disposes of the object, and the raw handle is left for the caller to
  // close.
  auto* h = new (std::nothrow) ovnCUdaHandle(volume, raw);
  if (!h) return SetLastError(ERROR_NOT_ENOUGH_MEMORY), nullptr;
  h->AddRef();
  try {
    S().liveHandles.insert(h);
  } catch (const std::bad_alloc&) {
    h->Release();
    return SetLastError(ERROR_NOT_ENOUGH_MEMORY), nullptr;
  }
  return h;
}

// The remembered slot is cleared before the object can be freed, or FindHandle would go on
// accepting its address. The caller must not use h afterwards.
void DropHandle(ovnCUdaHandle* h) {
  ovnCUdaHandle*& seen = SeenSlot(h);
  if (seen == h) seen = nullptr;
  S().liveHandles.erase(h);
  h->Release();
}

UdaBackendTable* TableOf(ovnCUdaVolume* v) { return v->m_pContext->GetBackendTable(); }
bool IsLocal(ovnCUdaVolume* v) { return !v->m_pContext->IsRemote(); }

// Asks each plug-in in turn whether the raw handle is its own (slot 23); the first to claim it
// wins. Null sends the call to the back end, as it does for a remote volume, where local plug-ins
// have no part.
PluginEntry* PluginByHandle(ovnCUdaVolume* v, HANDLE raw) {
  if (!IsLocal(v)) return nullptr;
  for (auto& p : S().plugins) {
    auto owns = PEntry<PsHandleFn>(p, 23);
    if (owns && owns(raw)) return &p;
  }
  return nullptr;
}

// The same question for a database or record id, through slot 22.
PluginEntry* PluginByOid(ovnCUdaVolume* v, CEOID oid) {
  if (!IsLocal(v)) return nullptr;
  for (auto& p : S().plugins) {
    auto owns = PEntry<PsOwnsOidFn>(p, 22);
    if (owns && owns(oid)) return &p;
  }
  return nullptr;
}

// Searches the names given at activation, not the databases that exist. The parameter string
// handed out lives in the plug-in's entry, so it must be used before another activation changes
// the list.
PluginEntry* PluginByName(const std::u16string& name, const std::u16string** params = nullptr) {
  for (auto& p : S().plugins)
    for (const auto& s : p.served)
      if (s.first == name) {
        if (params) *params = &s.second;
        return &p;
      }
  return nullptr;
}

bool FileExists(const std::u16string& path) {
  struct stat st;
  return ::stat(ce::to_utf8(path).c_str(), &st) == 0;
}

// A new volume, or one being created, goes to the emulation unless bit 31
// asks for the engine; an existing one goes where its ".meta" file says.
bool ChooseEmulation(LPCWSTR path, DWORD flags) {
  // The low 24 bits carry the mount mode, which leaves out bit 31, the request for the engine.
  DWORD low = flags & 0xFFFFFF;
  std::u16string p(path ? path : u"");
  // A volume the emulation holds open stays with it, even before its
  // catalogue has been written.
  if (low != 1 && low != 2 && EmuHasVolume(p.c_str())) return true;
  // For an existing file the engine bit is not consulted: with a ".meta" file beside it the
  // emulation opens it, without one the engine does. Modes 1 and 2 create the volume anew, so
  // files already there do not decide.
  if (!p.empty() && FileExists(p) && low != 1 && low != 2) return FileExists(p + u".meta");
  return !(flags & UDA_MOUNT_ENGINE);
}

// Volume paths are device paths ("\\Data\\store.vol"), kept under the device
// root as every other file of the device. A full host path ('/' first) is
// taken as it stands, with any backslash a caller joined onto it read as a
// separator. An empty result means the path cannot be resolved.
std::u16string LocalVolumePath(LPCWSTR path) {
  if (!path) return {};
#ifndef OVN_DEVICE_BUILD
  // PC callers may name host files ('/' first) and files beside them.
  std::u16string p(path);
  if (!p.empty() && p[0] == u'/') {
    // A path such as "/tmp\store.vol" becomes "/tmp/store.vol".
    for (char16_t& c : p)
      if (c == u'\\') c = u'/';
    return p;
  }
  // A name with neither a leading '/' nor a backslash, such as "store.vol", is taken as a host
  // path relative to the current directory.
  if (p.find(u'\\') == std::u16string::npos) return p;
#else
  // On the device every volume path is a device path under the root.
  if (!ce::device_path_is_contained(path)) return {};
#endif
  std::string host;
  // The empty result makes both mount calls fail with an invalid parameter instead of opening some
  // other file.
  if (!ce::resolve_device_path(path, host)) return {};
  return ce::from_utf8(host);
}

// Makes a fresh context for one mount and binds it to the emulation or the engine. The single
// reference taken here passes to the contexts list, so the caller gets a borrowed pointer; null
// means the back end could not be bound.
ovnCUdaContext* BuildLocalContext(LPCWSTR path, DWORD flags) {
  auto* c = new ovnCEdbContext;
  c->AddRef();
  if (!c->BindBackend(ChooseEmulation(path, flags) ? 1 : 0)) {
    c->Release();
    return nullptr;
  }
  S().contexts.push_back(c);
  S().liveContexts.insert(c);
  return c;
}

// Enters the volume or counts one more mount of it.
bool RegisterVolume(ovnCUdaContext* ctx, const CEGUID& guid, bool* created) {
  auto it = S().volumes.find(KeyOf(guid));
  // A volume already known keeps the context it was first mounted with; ctx is then not used, and
  // only the count rises.
  if (it != S().volumes.end()) {
    ++it->second->m_lMountCount;
    if (created) *created = false;
    return true;
  }
  auto* v = new (std::nothrow) ovnCUdaVolume(ctx, guid);
  if (!v) return false;
  v->AddRef();
  try {
    S().volumes[KeyOf(guid)] = v;
  } catch (const std::bad_alloc&) {
    v->Release();
    return false;
  }
  S().lastVolume = nullptr;
  if (created) *created = true;
  return true;
}

// The key is read from the volume before its reference is released. Open handles hold references
// of their own, so the object can outlive its place in the map, but it can no longer be found by
// its id.
void ForgetVolume(ovnCUdaVolume* v) {
  S().volumes.erase(KeyOf(v->m_guid));
  S().lastVolume = nullptr;
  v->Release();
}

// Offers the volume to the plug-ins, then hands each one the names it serves with their
// parameters. No database exists yet at that point, so the id passed along is zero. Empty slots
// are passed over and do not fail the mount.
bool MountPlugins(CEGUID* guid, LPCWSTR path, CEVOLUMEOPTIONS* options, DWORD flags) {
  for (auto& p : S().plugins) {
    auto mount = PEntry<PsMountFn>(p, 0);
    if (mount && !mount(guid, path, options, flags)) return false;
    auto param = PEntry<PsParamFn>(p, 32);
    for (const auto& s : p.served) {
      CEOID zero = 0;
      if (param) param(guid, &zero, s.first.c_str(), s.second.c_str());
    }
  }
  return true;
}

}  // namespace

bool ActivateNow(ovnCUdaContext* context, LPCWSTR library, LPCWSTR* params, LPCWSTR* names,
                 DWORD count) {
  if (context && context->IsRemote()) {
#ifndef OVN_DEVICE_BUILD
    // The device's own provider loads the library.
    ovnCRemoteAPI* api = RemoteApi();
    return api && params && names &&
           api->UdaActivateStorageEx(library, reinterpret_cast<const WCHAR**>(params),
                                     reinterpret_cast<const WCHAR**>(names), count);
#else
    return false;
#endif
  }
  std::u16string lib = library ? library : u"";
  // Libraries are found by name among the known plug-ins; an unknown name fails here, before any
  // state changes.
  PluggableStorageEntryFn entry = FindKnownPlugin(lib);
  if (!entry) return false;
  PluggableStorageTable table{};
  if (!entry(&table)) return false;
  PluginEntry* found = nullptr;
  for (auto& p : S().plugins)
    if (p.library == lib) found = &p;
  // A library activated again keeps its first entry and table, and the table just filled is
  // dropped. This keeps its position, and so its provider id, unchanged.
  if (!found) {
    S().plugins.push_back(PluginEntry{lib, table, {}});
    found = &S().plugins.back();
  }
  for (DWORD i = 0; i < count; ++i) {
    std::u16string name = names && names[i] ? names[i] : u"";
    std::u16string param = params && params[i] ? params[i] : u"";
    // A name already served keeps its first parameter string, so repeating an activation changes
    // nothing.
    bool have = false;
    for (const auto& s : found->served) have = have || s.first == name;
    if (!have) found->served.emplace_back(name, param);
  }
  return true;
}

}  // namespace lodeaccess

using namespace lodeaccess;

// ---- objects ----------------------------------------------------------------
ovnCEdbContext::ovnCEdbContext() { std::memset(&m_table, 0, sizeof m_table); }

// Slot 0 holds the engine's module, or -1 for the emulation, or null when nothing was bound. Only
// the first is something to unload.
ovnCEdbContext::~ovnCEdbContext() {
  void* module = m_table.entry[0];
  if (module && module != reinterpret_cast<void*>(static_cast<intptr_t>(-1))) UnloadEngine(module);
}

// Binds once: a filled slot 0 means the table is ready and the flags are ignored. Otherwise bit 0
// chooses the emulation, and a clear bit the engine.
bool ovnCEdbContext::BindBackend(int flags) {
  if (m_table.entry[0]) return true;
  if (flags & 1) {
    EmuBind(&m_table);
    return true;
  }
  return BindEngine(&m_table);
}

// The volume keeps its context, and with it the function table, alive for as long as it exists
// itself.
ovnCUdaVolume::ovnCUdaVolume(ovnCUdaContext* context, const CEGUID& guid)
    : m_pContext(context), m_guid(guid) {
  m_pContext->AddRef();
}
ovnCUdaVolume::~ovnCUdaVolume() { m_pContext->Release(); }

// Through this reference a handle can still reach its back end after the volume has been
// unmounted.
ovnCUdaHandle::ovnCUdaHandle(ovnCUdaVolume* volume, HANDLE raw) : m_pVolume(volume), m_hRaw(raw) {
  m_pVolume->AddRef();
}
// Frees the extractor's memory but does not close its database; CloseExtractor must have run
// before the last release.
ovnCUdaHandle::~ovnCUdaHandle() {
  m_extractor.reset();
  m_pVolume->Release();
}

// ---- connection calls -----------------------------------------------------------
namespace lodeaccess {
// A context that goes away must not be found by later calls.
void ForgetContext(ovnCUdaContext* c) { S().liveContexts.erase(c); }
}  // namespace lodeaccess

#ifndef OVN_DEVICE_BUILD
namespace {
// Takes the reference that UdaDisconnect later gives up, and makes the context known so that
// UdaMountEx accepts it. If binding fails, the reference goes back and out is left unset.
BOOL AdoptRemote(ovnCRdaContext* c, ovnCUdaContext** out) {
  c->AddRef();
  if (!c->BindBackend(0)) {
    c->Release();
    return FALSE;
  }
  S().liveContexts.insert(c);
  *out = c;
  return TRUE;
}
}  // namespace

extern "C" BOOL UdaConnect(const char*, const char* connection, ovnCUdaContext** out) {
  Lock lock(ApiLock());
  if (!out) return FALSE;
  auto* c = new (std::nothrow) ovnCRdaContext(ovnCRemoteAPIFx::Create(), false);
  if (!c) return FALSE;
  c->AddRef();
  // Holds a reference through the connection attempt, so that each early return disposes of the
  // context. On success AdoptRemote has added a reference of its own, which remains when this one
  // goes.
  struct Hold {
    ovnCRdaContext* c;
    ~Hold() { c->Release(); }
  } hold{c};
  ovnCRemoteAPI* api = RemoteApi();
  if (!api || !c->BindBackend(0)) return FALSE;
  // Starting from a failure value means a call that never sets the status does not count as
  // connected.
  LONG status = -1;
  api->OpenConnection(connection, &status);
  if (status != 0) return FALSE;
  c->SetConnected(true);
  return AdoptRemote(c, out);
}

extern "C" BOOL UdaConnectEx(ovnCRemoteAPI* api, ovnCUdaContext** out) {
  Lock lock(ApiLock());
  if (!api || !out) return FALSE;
  auto* c = new (std::nothrow) ovnCRdaContext(api, true);
  if (!c) return FALSE;
  return AdoptRemote(c, out);
}

extern "C" ovnCRemoteAPI* UdaGetRemoteAPI() { return RemoteApi(); }
#else
// The device's provider has no remote back end.
extern "C" BOOL UdaConnect(const char*, const char*, ovnCUdaContext**) { return FALSE; }
extern "C" BOOL UdaConnectEx(ovnCRemoteAPI*, ovnCUdaContext**) { return FALSE; }
extern "C" ovnCRemoteAPI* UdaGetRemoteAPI() { return nullptr; }
#endif

// A null or unknown context counts as already disconnected. A remote context loses the reference
// from AdoptRemote and may be gone afterwards; a local one stays with the contexts list, since
// later calls on its volumes still need it.
extern "C" BOOL UdaDisconnect(ovnCUdaContext* context) {
  Lock lock(ApiLock());
  if (!context || !S().liveContexts.count(context)) return TRUE;
  context->Disconnect();
  if (context->IsRemote()) context->Release();
  return TRUE;
}

// ---- volumes ----------------------------------------------------------------
namespace {
// A mount whose volume object cannot be allocated is undone in the back
// end (and in the plug-ins that took it): no later call could reach it to
// unmount it.
BOOL UnmountUnregistered(UdaBackendTable* t, CEGUID* guid, bool plugins) {
  // Works on a copy so that the caller's id stays as the mount left it.
  CEGUID g = *guid;
  if (auto unmount = Entry<UdaGuidFn>(t, 2)) unmount(&g);
  if (plugins)
    for (auto& p : S().plugins)
      if (auto pu = PEntry<PsGuidFn>(p, 1)) pu(&g);
  // Set last, because the unmount calls above may set an error of their own.
  return SetLastError(ERROR_NOT_ENOUGH_MEMORY), FALSE;
}

// A raw handle that no frame handle could be made for, closed the way
// `UdaCloseHandle` closes it.
void CloseUnwrapped(ovnCUdaVolume* v, HANDLE raw) {
  // Plug-ins are offered the raw handle first and the search ends at the one that closes it; the
  // back end gets it only when none does.
  if (IsLocal(v))
    for (auto& p : S().plugins) {
      auto pc = PEntry<PsHandleFn>(p, 8);
      if (pc && pc(raw)) return;
    }
  if (auto close = Entry<UdaHandleFn>(TableOf(v), 26)) close(raw);
}

// Gives an open raw handle its frame handle or closes it, so it never stays open out of reach. The
// error is set again after closing, which may have replaced it.
HANDLE WrapOrClose(ovnCUdaVolume* v, HANDLE raw) {
  if (HANDLE h = Wrap(v, raw)) return h;
  CloseUnwrapped(v, raw);
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return INVALID_HANDLE_VALUE;
}
}  // namespace

extern "C" BOOL UdaMount(CEGUID* guid, LPCWSTR path, CEVOLUMEOPTIONS* options, DWORD flags) {
  Lock lock(ApiLock());
  DWORD low = flags & 0xFFFFFF;
  const std::u16string local = LocalVolumePath(path);
  if (path && local.empty()) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  // From here path points into local, which must stay in place until the back end and the plug-ins
  // have returned.
  if (path) path = local.c_str();
  ovnCUdaContext* ctx = BuildLocalContext(path, flags);
  if (!ctx) return SetLastError(ERROR_ACCESS_DENIED), FALSE;
  UdaBackendTable* t = ctx->GetBackendTable();
  auto mount = Entry<UdaMountFn>(t, 1);
  // A back end that fills slot 52 receives all 24 low bits, another only the lowest three: flags
  // of 0x00800003 arrive as 0x00800003 or as 3.
  DWORD backendFlags = t->entry[52] ? low : (low & 7);
  if (!mount || !guid || !mount(guid, path, options, backendFlags)) return FALSE;
  // Plug-ins are not given bit 23, so 0x00800003 reaches them as 3.
  if (!MountPlugins(guid, path, options, low & 0x7FFFFF)) return FALSE;
  if (!RegisterVolume(ctx, *guid, nullptr)) return UnmountUnregistered(t, guid, true);
  return TRUE;
}

extern "C" BOOL UdaMountEx(ovnCUdaContext* context, CEGUID* guid, LPCWSTR path,
                           CEVOLUMEOPTIONS* options, DWORD flags) {
  Lock lock(ApiLock());
  DWORD low = flags & 0xFFFFFF;
  ovnCUdaContext* ctx = nullptr;
  if (context && S().liveContexts.count(context)) ctx = context;
  // An unknown context is refused and not taken as a request for a local mount, which would open
  // the volume in the wrong place.
  if (context && !ctx) return SetLastError(ERROR_ACCESS_DENIED), FALSE;
  std::u16string local;
  // With a remote context the path belongs to the device and is passed on as it stands.
  if (path && (!ctx || !ctx->IsRemote())) {
    local = LocalVolumePath(path);
    if (local.empty()) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    path = local.c_str();
  }
  if (!ctx) ctx = BuildLocalContext(path, flags);
  if (!ctx) return SetLastError(ERROR_ACCESS_DENIED), FALSE;
  ctx->AddRef();
  // Keeps the context alive to the end of the call, whichever way it returns.
  struct Hold {
    ovnCUdaContext* c;
    ~Hold() { c->Release(); }
  } hold{ctx};
  // Waiting activations run before the mount so that their plug-ins are in place when MountPlugins
  // offers them the volume. If one fails, the lists stay and the next mount tries again;
  // activations already carried out are harmless to repeat.
  for (const auto& a : S().pendingActivations) {
    LPCWSTR param = a.params.c_str();
    LPCWSTR name = a.name.c_str();
    if (!UdaActivateStorageEx(ctx, a.library.c_str(), &param, &name, 1))
      return SetLastError(UDA_ERROR_ACTIVATION), FALSE;
  }
  for (const auto& d : S().pendingDependencies)
    UdaSetDependentDatabaseEx(ctx, d.name.c_str(), d.parent.c_str());
  S().pendingActivations.clear();
  S().pendingDependencies.clear();
  UdaBackendTable* t = ctx->GetBackendTable();
  auto mount = Entry<UdaMountFn>(t, 1);
  if (!mount || !guid || !mount(guid, path, options, low)) return FALSE;
  bool created = false;
  // The plug-ins have not seen this volume yet, so only the back end is undone.
  if (!RegisterVolume(ctx, *guid, &created)) return UnmountUnregistered(t, guid, false);
  if (IsLocal(FindVolume(guid)) && !MountPlugins(guid, path, options, low)) {
    if (auto unmount = Entry<UdaGuidFn>(t, 2)) unmount(guid);
    ovnCUdaVolume* v = FindVolume(guid);
    // Undoes what RegisterVolume did: a new entry is removed, while a volume mounted before only
    // loses the mount counted in this call.
    if (created)
      ForgetVolume(v);
    else
      --v->m_lMountCount;
    return FALSE;
  }
  return TRUE;
}

extern "C" BOOL UdaUnmount(CEGUID* guid) {
  Lock lock(ApiLock());
  ovnCUdaVolume* v = FindVolume(guid);
  if (!v) return SetLastError(ERROR_FILE_NOT_FOUND), FALSE;
  CEGUID vg = v->m_guid;
  auto unmount = Entry<UdaGuidFn>(TableOf(v), 2);
  BOOL result = unmount ? unmount(&vg) : FALSE;
  // The back end decides first. If it refuses, the volume and its count stay as they were and the
  // caller can try again.
  if (!result) return result;
  if (IsLocal(v))
    for (auto& p : S().plugins) {
      auto pu = PEntry<PsGuidFn>(p, 1);
      if (pu && !pu(&vg)) return FALSE;
    }
  // A volume mounted twice goes from 2 to 1 on the first call and can still be found; the second
  // call removes it.
  if (--v->m_lMountCount <= 0) ForgetVolume(v);
  return result;
}

extern "C" BOOL UdaFlush(CEGUID* guid) {
  Lock lock(ApiLock());
  ovnCUdaVolume* v = FindVolume(guid);
  if (!v) return SetLastError(ERROR_FILE_NOT_FOUND), FALSE;
  CEGUID vg = v->m_guid;
  auto flush = Entry<UdaGuidFn>(TableOf(v), 3);
  BOOL result = flush ? flush(&vg) : FALSE;
  // Plug-ins are flushed only after the back end has succeeded. The first one to fail ends the
  // loop, and its result becomes the answer.
  if (result && IsLocal(v))
    for (auto& p : S().plugins) {
      auto pf = PEntry<PsGuidFn>(p, 20);
      if (pf && !(result = pf(&vg))) break;
    }
  return result;
}

extern "C" HANDLE UdaCreateSession(CEGUID* guid) {
  Lock lock(ApiLock());
  ovnCUdaVolume* v = FindVolume(guid);
  if (!v) return SetLastError(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE;
  CEGUID vg = v->m_guid;
  auto create = Entry<UdaSessionFn>(TableOf(v), 29);
  HANDLE raw = create ? create(&vg) : INVALID_HANDLE_VALUE;
  if (raw == INVALID_HANDLE_VALUE || !raw) return raw;
  // Each plug-in learns of the session by its raw handle, the same value it is given later when a
  // database is opened or a transaction begins. What it answers here is not used.
  if (IsLocal(v))
    for (auto& p : S().plugins)
      if (auto ps = PEntry<PsSessionFn>(p, 7)) ps(raw, &vg);
  return WrapOrClose(v, raw);
}

extern "C" BOOL UdaCloseHandle(HANDLE handle) {
  Lock lock(ApiLock());
  ovnCUdaHandle* h = FindHandle(handle);
  if (!h) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  // An extractor handle has no back-end handle behind it, so it must be dealt with before the raw
  // handle is used.
  if (h->m_extractor) {
    CloseExtractor(h);
    DropHandle(h);
    return TRUE;
  }
  ovnCUdaVolume* v = h->m_pVolume;
  HANDLE raw = h->m_hRaw;
  // Once the connection is gone there is no back end to tell; only the local object is dropped.
  if (!v->m_pContext->IsConnected()) {
    DropHandle(h);
    return TRUE;
  }
  if (IsLocal(v))
    for (auto& p : S().plugins) {
      auto pc = PEntry<PsHandleFn>(p, 8);
      if (pc && pc(raw)) {
        DropHandle(h);
        return TRUE;
      }
    }
  auto close = Entry<UdaHandleFn>(TableOf(v), 26);
  BOOL result = close ? close(raw) : FALSE;
  // The handle is dropped even when the back end reports failure, so a second close finds it
  // unknown.
  DropHandle(h);
  return result;
}

extern "C" BOOL UdaGetVolumeGuid(HANDLE handle, CEGUID* out) {
  Lock lock(ApiLock());
  if (!handle || handle == INVALID_HANDLE_VALUE || !out) return FALSE;
  ovnCUdaHandle* h = FindHandle(handle);
  if (!h) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  *out = h->m_pVolume->m_guid;
  return TRUE;
}

// The notice is optional: an unknown volume, or a back end without slot 53, still answers TRUE.
extern "C" BOOL UdaNotifyVolumeOpened(CEGUID* guid, DWORD value) {
  Lock lock(ApiLock());
  ovnCUdaVolume* v = FindVolume(guid);
  if (v && TableOf(v)->entry[53]) return Entry<UdaNotifyFn>(TableOf(v), 53)(guid, value);
  return TRUE;
}

// ---- databases --------------------------------------------------------------
extern "C" HANDLE UdaFindFirstDatabase(CEGUID* guid, DWORD type) {
  Lock lock(ApiLock());
  ovnCUdaVolume* v = FindVolume(guid);
  if (!v) return SetLastError(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE;
  CEGUID vg = v->m_guid;
  auto first = Entry<UdaFindFirstFn>(TableOf(v), 12);
  HANDLE raw = first ? first(&vg, type) : INVALID_HANDLE_VALUE;
  if (raw == INVALID_HANDLE_VALUE) return raw;
  if (IsLocal(v)) {
    // Starts the plug-in part of the listing over. The plug-ins are prepared with the back end's
    // raw find handle, by which UdaFindNextDatabase later names the search to them.
    S().findCursor = 0;
    for (auto& p : S().plugins) {
      auto pf = PEntry<PsFindFirstFn>(p, 3);
      if (pf && !pf(raw, guid, type)) break;
    }
  }
  return WrapOrClose(v, raw);
}

extern "C" CEOID UdaFindNextDatabase(HANDLE find, CEGUID* guid) {
  Lock lock(ApiLock());
  ovnCUdaHandle* h = FindHandle(find);
  if (!h) return SetLastError(ERROR_INVALID_HANDLE), 0;
  ovnCUdaVolume* v = h->m_pVolume;
  auto next = Entry<UdaFindNextFn>(TableOf(v), 13);
  CEOID oid = next ? next(h->m_hRaw, guid) : 0;
  if (oid || !IsLocal(v)) return oid;
  // Reached when the back end has no more to give. The cursor moves on only when a plug-in answers
  // 0: if the first gives 500 and then 0, the same call goes on to ask the second.
  while (S().findCursor < S().plugins.size()) {
    auto pn = PEntry<PsFindNextFn>(S().plugins[S().findCursor], 4);
    CEOID p = pn ? pn(h->m_hRaw, guid) : 0;
    if (p) return p;
    ++S().findCursor;
  }
  return 0;
}

extern "C" BOOL UdaOidGetInfo(CEGUID* guid, CEOID oid, CEOIDINFOEX* info) {
  Lock lock(ApiLock());
  ovnCUdaVolume* v = FindVolume(guid);
  if (!v) return SetLastError(ERROR_FILE_NOT_FOUND), FALSE;
  // An id claimed by a plug-in never reaches the back end.
  if (PluginEntry* p = PluginByOid(v, oid)) {
    auto fn = PEntry<PsOidInfoFn>(*p, 5);
    return fn ? fn(guid, oid, info) : FALSE;
  }
  CEGUID vg = v->m_guid;
  auto fn = Entry<UdaOidInfoFn>(TableOf(v), 25);
  return fn ? fn(&vg, oid, info) : FALSE;
}

extern "C" CEOID UdaCreateDatabase(CEGUID* guid, CEDBASEINFOEX* info, WORD count,
                                   CEPROPSPEC* props) {
  Lock lock(ApiLock());
  ovnCUdaVolume* v = FindVolume(guid);
  if (!v) return SetLastError(ERROR_FILE_NOT_FOUND), 0;
  if (IsLocal(v) && info) {
    // The name may fill its array without a terminator, so the scan stops at the array's length.
    size_t n = 0;
    while (n < CEDB_MAXDBASENAMELEN && info->szDbaseName[n]) ++n;
    const std::u16string* params = nullptr;
    if (PluginEntry* p = PluginByName(std::u16string(info->szDbaseName, n), &params)) {
      auto create = PEntry<PsCreateDbFn>(*p, 2);
      CEOID oid = create ? create(guid, info, count, props) : 0;
      if (oid) {
        // The parameter string kept since activation is passed on now, together with the id of the
        // database just made.
        auto param = PEntry<PsParamFn>(*p, 32);
        if (param && !param(guid, &oid, nullptr, params->c_str())) return 0;
      }
      return oid;
    }
  }
  CEGUID vg = v->m_guid;
  auto fn = Entry<UdaCreateDbFn>(TableOf(v), 4);
  return fn ? fn(&vg, info, count, props) : 0;
}

extern "C" HANDLE UdaOpenDatabase(HANDLE session, CEGUID* guid, CEOID* oid, LPCWSTR name,
                                  SORTORDERSPECEX* sort, DWORD flags, CENOTIFYREQUEST* notify) {
  Lock lock(ApiLock());
  ovnCUdaHandle* s = FindHandle(session);
  if (!s) return SetLastError(ERROR_INVALID_HANDLE), INVALID_HANDLE_VALUE;
  // The volume is taken from the session; the caller's id is not looked up.
  ovnCUdaVolume* v = s->m_pVolume;
  // Cleared so that a failure which sets no error can be told apart below and given one.
  SetLastError(0);
  HANDLE raw = INVALID_HANDLE_VALUE;
  PluginEntry* p = nullptr;
  if (IsLocal(v)) {
    // A non-zero id takes precedence over the name when choosing who opens the database.
    if (oid && *oid)
      p = PluginByOid(v, *oid);
    else if (name)
      p = PluginByName(name);
  }
  if (p) {
    auto fn = PEntry<PsOpenDbFn>(*p, 12);
    raw = fn ? fn(s->m_hRaw, guid, oid, name, sort, flags, notify) : INVALID_HANDLE_VALUE;
  } else {
    CEGUID vg = v->m_guid;
    auto fn = Entry<UdaOpenDbFn>(TableOf(v), 14);
    raw = fn ? fn(s->m_hRaw, &vg, oid, name, sort, flags, notify) : INVALID_HANDLE_VALUE;
  }
  if (raw == INVALID_HANDLE_VALUE || !raw) {
    if (GetLastError() == 0) SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_HANDLE_VALUE;
  }
  return WrapOrClose(v, raw);
}

namespace {
// Resolves a handle for a per-handle call; sets last error 6 when unknown.
ovnCUdaHandle* Resolve(HANDLE handle, PluginEntry** plugin) {
  // plugin is written only when the handle is known. Callers leave their pointer unset, so they
  // must test the returned handle before looking at it.
  ovnCUdaHandle* h = FindHandle(handle);
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  *plugin = PluginByHandle(h->m_pVolume, h->m_hRaw);
  return h;
}
}  // namespace

// Writes through whichever side owns the handle, and answers 0 for an unknown handle or an empty
// slot.
extern "C" CEOID UdaWriteRecordProps(HANDLE db, CEOID oid, WORD count, CEPROPVAL* values) {
  Lock lock(ApiLock());
  PluginEntry* p;
  ovnCUdaHandle* h = Resolve(db, &p);
  if (!h) return 0;
  if (p) {
    auto fn = PEntry<PsWriteFn>(*p, 14);
    return fn ? fn(h->m_hRaw, oid, count, values) : 0;
  }
  auto fn = Entry<UdaWriteFn>(TableOf(h->m_pVolume), 17);
  return fn ? fn(h->m_hRaw, oid, count, values) : 0;
}

extern "C" CEOID UdaReadRecord(HANDLE db, DWORD flags, WORD* count, CEPROPID* ids, LPBYTE* buffer,
                               DWORD* size, HANDLE heap) {
  Lock lock(ApiLock());
  PluginEntry* p;
  ovnCUdaHandle* h = Resolve(db, &p);
  if (!h) return 0;
  // A plug-in's read takes no heap argument, so heap reaches only the back end.
  if (p) {
    auto fn = PEntry<PsReadFn>(*p, 13);
    return fn ? fn(h->m_hRaw, flags, count, ids, buffer, size) : 0;
  }
  auto fn = Entry<UdaReadFn>(TableOf(h->m_pVolume), 16);
  return fn ? fn(h->m_hRaw, flags, count, ids, buffer, size, heap) : 0;
}

extern "C" CEOID UdaSeekDatabase(HANDLE db, DWORD type, DWORD_PTR value, WORD count, DWORD* index) {
  Lock lock(ApiLock());
  PluginEntry* p;
  ovnCUdaHandle* h = Resolve(db, &p);
  if (!h) return 0;
  if (p) {
    auto fn = PEntry<PsSeekFn>(*p, 16);
    return fn ? fn(h->m_hRaw, type, value, count, index) : 0;
  }
  auto fn = Entry<UdaSeekFn>(TableOf(h->m_pVolume), 15);
  return fn ? fn(h->m_hRaw, type, value, count, index) : 0;
}

extern "C" BOOL UdaSetRowFilter(HANDLE db, const UdaRowTerm* terms, DWORD count) {
  Lock lock(ApiLock());
  PluginEntry* p;
  ovnCUdaHandle* h = Resolve(db, &p);
  if (!h) return FALSE;
  // Only a back end that fills the entry tests rows; the others leave the
  // caller to test each row, as before.
  UdaRowFilterFn fn =
      p || !IsLocal(h->m_pVolume) ? nullptr : Entry<UdaRowFilterFn>(TableOf(h->m_pVolume), 50);
  // The error tells the caller that no filter is in force and that it must go on testing the rows
  // itself.
  if (!fn) return SetLastError(ERROR_NOT_SUPPORTED), FALSE;
  return fn(h->m_hRaw, terms, count);
}

extern "C" BOOL UdaSetReadAheadStop(HANDLE db, const UdaRowTerm* stop) {
  Lock lock(ApiLock());
  PluginEntry* p;
  ovnCUdaHandle* h = Resolve(db, &p);
  if (!h) return FALSE;
  // Only the emulation reads ahead of a walk.
  const bool emulated =
      !p && IsLocal(h->m_pVolume) &&
      TableOf(h->m_pVolume)->entry[0] == reinterpret_cast<void*>(static_cast<intptr_t>(-1));
  if (!emulated) return SetLastError(ERROR_NOT_SUPPORTED), FALSE;
  return EmuSetReadAheadStop(h->m_hRaw, stop);
}

namespace {
// The handle of an emulation database, else null with ERROR_NOT_SUPPORTED
// (or the failure of its look-up).
HANDLE EmulatedRaw(HANDLE db) {
  PluginEntry* p;
  ovnCUdaHandle* h = Resolve(db, &p);
  if (!h) return nullptr;
  const bool emulated =
      !p && IsLocal(h->m_pVolume) &&
      TableOf(h->m_pVolume)->entry[0] == reinterpret_cast<void*>(static_cast<intptr_t>(-1));
  if (!emulated) return SetLastError(ERROR_NOT_SUPPORTED), nullptr;
  return h->m_hRaw;
}
}  // namespace

extern "C" DWORD UdaReadNextRecords(HANDLE db, DWORD type, DWORD max, UdaNextRecord* out) {
  Lock lock(ApiLock());
  HANDLE raw = EmulatedRaw(db);
  // An unknown or unsuitable handle answers 0xFFFFFFFF, which differs from a count of 0.
  if (!raw) return static_cast<DWORD>(-1);
  return EmuReadNext(raw, type, max, out);
}

extern "C" BOOL UdaReadRecordById(HANDLE db, CEOID oid, UdaNextRecord* out) {
  Lock lock(ApiLock());
  HANDLE raw = EmulatedRaw(db);
  return raw ? EmuReadById(raw, oid, out) : FALSE;
}

extern "C" BOOL UdaLoadRecordFields(const CEGUID* volume, DWORD provider, void* buffer,
                                    WORD ordinal) {
  // Provider 0 stands for a buffer that no plug-in handed out. The arguments alone decide this, so
  // it is tested before the lock is taken.
  if (!volume || !buffer || provider != 0) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  Lock lock(ApiLock());
  return EmuLoadUnread(buffer, ordinal);
}

extern "C" BOOL UdaRewindNextRecords(HANDLE db, DWORD index) {
  Lock lock(ApiLock());
  HANDLE raw = EmulatedRaw(db);
  return raw ? EmuRewindNext(raw, index) : FALSE;
}

extern "C" unsigned long long UdaChangeCount(void) { return EmuChangeCount(); }

extern "C" BOOL UdaGetVolumeChangeCount(HANDLE db, unsigned long long* count) {
  Lock lock(ApiLock());
  HANDLE raw = EmulatedRaw(db);
  return raw ? EmuVolumeChangeCount(raw, count) : FALSE;
}

static BOOL Transaction(HANDLE session, DWORD arg, int pluginEntry, int backendEntry) {
  Lock lock(ApiLock());
  ovnCUdaHandle* h = FindHandle(session);
  if (!h) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  // The plug-ins go first, and one that fails ends the call before the back end begins or ends
  // anything. The two slot numbers name the same step in the two kinds of table.
  if (IsLocal(h->m_pVolume))
    for (auto& p : S().plugins) {
      auto fn = PEntry<PsTransFn>(p, pluginEntry);
      if (fn && !fn(h->m_hRaw, arg)) return FALSE;
    }
  auto fn = Entry<UdaTransFn>(TableOf(h->m_pVolume), backendEntry);
  return fn ? fn(h->m_hRaw, arg) : FALSE;
}

extern "C" BOOL UdaBeginTransaction(HANDLE session, DWORD level) {
  return Transaction(session, level, 9, 32);
}
extern "C" BOOL UdaEndTransaction(HANDLE session, BOOL commit) {
  return Transaction(session, static_cast<DWORD>(commit), 10, 33);
}

size_t lodeaccess::EmuWriteCursorsOfSession(HANDLE session) {
  Lock lock(ApiLock());
  PluginEntry* p;
  ovnCUdaHandle* h = Resolve(session, &p);
  // The handle is tested before p, which Resolve leaves unset for an unknown handle.
  return h && !p ? EmuSessionWriteCursors(h->m_hRaw) : 0;
}

extern "C" BOOL UdaDeleteRecord(HANDLE db, CEOID oid) {
  Lock lock(ApiLock());
  PluginEntry* p;
  ovnCUdaHandle* h = Resolve(db, &p);
  if (!h) return FALSE;
  if (p) {
    auto fn = PEntry<PsDeleteRecFn>(*p, 15);
    return fn ? fn(h->m_hRaw, oid) : FALSE;
  }
  auto fn = Entry<UdaDeleteRecFn>(TableOf(h->m_pVolume), 18);
  return fn ? fn(h->m_hRaw, oid) : FALSE;
}

// Goes straight to the back end; unlike deletion, it does not ask whether a plug-in owns the id.
extern "C" BOOL UdaSetDatabaseInfo(CEGUID* guid, CEOID oid, CEDBASEINFOEX* info) {
  Lock lock(ApiLock());
  ovnCUdaVolume* v = FindVolume(guid);
  if (!v) return SetLastError(ERROR_FILE_NOT_FOUND), FALSE;
  CEGUID vg = v->m_guid;
  auto fn = Entry<UdaSetInfoFn>(TableOf(v), 8);
  return fn ? fn(&vg, oid, info) : FALSE;
}

extern "C" BOOL UdaGetDatabaseProps(HANDLE db, WORD* count, CEPROPID* ids, CEPROPSPEC* specs) {
  Lock lock(ApiLock());
  PluginEntry* p;
  ovnCUdaHandle* h = Resolve(db, &p);
  if (!h) return FALSE;
  if (p) {
    auto fn = PEntry<PsGetPropsFn>(*p, 18);
    return fn ? fn(h->m_hRaw, count, ids, specs) : FALSE;
  }
  auto fn = Entry<UdaGetPropsFn>(TableOf(h->m_pVolume), 7);
  return fn ? fn(h->m_hRaw, count, ids, specs) : FALSE;
}

extern "C" BOOL UdaGetDbInformation(HANDLE db, BY_HANDLE_DB_INFORMATION* info) {
  Lock lock(ApiLock());
  PluginEntry* p;
  ovnCUdaHandle* h = Resolve(db, &p);
  if (!h) return FALSE;
  if (p) {
    auto fn = PEntry<PsDbInfoFn>(*p, 17);
    return fn ? fn(h->m_hRaw, info) : FALSE;
  }
  auto fn = Entry<UdaDbInfoFn>(TableOf(h->m_pVolume), 9);
  return fn ? fn(h->m_hRaw, info) : FALSE;
}

extern "C" BOOL UdaDeleteDatabase(CEGUID* guid, CEOID oid) {
  Lock lock(ApiLock());
  ovnCUdaVolume* v = FindVolume(guid);
  if (!v) return SetLastError(ERROR_FILE_NOT_FOUND), FALSE;
  CEGUID vg = v->m_guid;
  if (PluginEntry* p = PluginByOid(v, oid)) {
    auto fn = PEntry<PsDeleteDbFn>(*p, 11);
    return fn ? fn(&vg, oid) : FALSE;
  }
  auto fn = Entry<UdaDeleteDbFn>(TableOf(v), 10);
  return fn ? fn(&vg, oid) : FALSE;
}

// ---- streams ----------------------------------------------------------------
extern "C" HANDLE UdaOpenStream(HANDLE db, CEPROPID prop, DWORD mode) {
  Lock lock(ApiLock());
  PluginEntry* p;
  ovnCUdaHandle* h = Resolve(db, &p);
  if (!h) return INVALID_HANDLE_VALUE;
  HANDLE raw;
  if (p) {
    auto fn = PEntry<PsOpenStreamFn>(*p, 26);
    raw = fn ? fn(h->m_hRaw, prop, mode) : INVALID_HANDLE_VALUE;
  } else {
    auto fn = Entry<UdaOpenStreamFn>(TableOf(h->m_pVolume), 19);
    raw = fn ? fn(h->m_hRaw, prop, mode) : INVALID_HANDLE_VALUE;
  }
  if (raw == INVALID_HANDLE_VALUE) return raw;
  // The stream is wrapped against the database's volume. Later stream calls find the owner again
  // from the raw handle, not from the database it was opened on.
  return WrapOrClose(h->m_pVolume, raw);
}

// Reading and writing share one signature and differ only in their slots, so both come through
// here.
static BOOL StreamCall(HANDLE stream, int pluginEntry, int backendEntry, LPBYTE buffer, DWORD count,
                       DWORD* done) {
  Lock lock(ApiLock());
  PluginEntry* p;
  ovnCUdaHandle* h = Resolve(stream, &p);
  if (!h) return FALSE;
  if (p) {
    auto fn = PEntry<PsStreamIoFn>(*p, pluginEntry);
    return fn ? fn(h->m_hRaw, buffer, count, done) : FALSE;
  }
  auto fn = Entry<UdaStreamIoFn>(TableOf(h->m_pVolume), backendEntry);
  return fn ? fn(h->m_hRaw, buffer, count, done) : FALSE;
}

extern "C" BOOL UdaStreamRead(HANDLE stream, LPBYTE buffer, DWORD count, DWORD* done) {
  return StreamCall(stream, 27, 20, buffer, count, done);
}
extern "C" BOOL UdaStreamWrite(HANDLE stream, const BYTE* buffer, DWORD count, DWORD* done) {
  // The cast only fits the shared signature, which has one buffer type for both directions.
  return StreamCall(stream, 28, 21, const_cast<LPBYTE>(buffer), count, done);
}

extern "C" BOOL UdaStreamSetSize(HANDLE stream, DWORD size) {
  Lock lock(ApiLock());
  PluginEntry* p;
  ovnCUdaHandle* h = Resolve(stream, &p);
  if (!h) return FALSE;
  auto fn = p ? PEntry<PsStreamSizeFn>(*p, 30) : Entry<UdaStreamSizeFn>(TableOf(h->m_pVolume), 24);
  // A back end or plug-in without this slot reports the operation as not supported.
  return fn ? fn(h->m_hRaw, size) : (SetLastError(ERROR_NOT_SUPPORTED), FALSE);
}

extern "C" BOOL UdaStreamSeek(HANDLE stream, LONG distance, DWORD origin, DWORD* position) {
  Lock lock(ApiLock());
  PluginEntry* p;
  ovnCUdaHandle* h = Resolve(stream, &p);
  if (!h) return FALSE;
  auto fn = p ? PEntry<PsStreamSeekFn>(*p, 29) : Entry<UdaStreamSeekFn>(TableOf(h->m_pVolume), 23);
  return fn ? fn(h->m_hRaw, distance, origin, position) : FALSE;
}

extern "C" BOOL UdaStreamSaveChanges(HANDLE stream) {
  Lock lock(ApiLock());
  PluginEntry* p;
  ovnCUdaHandle* h = Resolve(stream, &p);
  if (!h) return FALSE;
  auto fn = p ? PEntry<PsHandleFn>(*p, 31) : Entry<UdaHandleFn>(TableOf(h->m_pVolume), 22);
  return fn ? fn(h->m_hRaw) : FALSE;
}

// ---- provider ids, caps, record memory ---------------------------------------
extern "C" BOOL UdaGetProviderCaps(HANDLE handle, DWORD* caps) {
  Lock lock(ApiLock());
  // Cleared before any test, so a caller that ignores a failure reads no capabilities.
  if (caps) *caps = 0;
  if (!handle || !caps) return FALSE;
  PluginEntry* p;
  ovnCUdaHandle* h = Resolve(handle, &p);
  if (!h) return FALSE;
#ifndef OVN_DEVICE_BUILD
  // The device's provider knows its own capabilities and is asked directly, by its own handle
  // value.
  if (!IsLocal(h->m_pVolume)) {
    ovnCRemoteAPI* api = RemoteApi();
    return api ? api->UdaGetProviderCaps(DeviceId(h->m_hRaw), caps) : FALSE;
  }
#endif
  if (p) {
    auto fn = PEntry<PsCapsFn>(*p, 25);
    *caps = fn ? fn() : 0;
  } else if (auto fn = Entry<UdaCapsFn>(TableOf(h->m_pVolume), 52)) {
    *caps = fn(h->m_hRaw);
  }
  return TRUE;
}

extern "C" BOOL UdaGetProviderID(HANDLE handle, DWORD* provider) {
  Lock lock(ApiLock());
  if (!provider) return FALSE;
  *provider = 0;
  ovnCUdaHandle* h = FindHandle(handle);
  // An unknown handle is not an error here: it answers 0, as a handle of the back end does.
  if (!h) return TRUE;
  PluginEntry* p = PluginByHandle(h->m_pVolume, h->m_hRaw);
  // The first plug-in gets 1 and the second 2, which leaves 0 for the back end.
  // UdaFreeRecordMemory turns the number back into a position.
  if (p) *provider = static_cast<DWORD>(p - S().plugins.data()) + 1;
  return TRUE;
}

extern "C" BOOL UdaFreeRecordMemory(CEGUID* guid, DWORD provider, void* buffer) {
  if (!guid || !buffer) return FALSE;
  // A buffer the emulation lent goes back without the API lock (each row a
  // walk reads is freed once); any other takes the volume's own way.
  if (provider == 0 && EmuFreeLent(buffer)) return TRUE;
  Lock lock(ApiLock());
  if (provider > 0) {
    // Provider 2 means plugins[1], so a number above the list's size names no plug-in.
    if (provider > S().plugins.size()) return FALSE;
    auto fn = PEntry<PsFreeFn>(S().plugins[provider - 1], 34);
    return fn ? fn(buffer) : FALSE;
  }
  ovnCUdaVolume* v = FindVolume(guid);
  if (v && IsLocal(v) && TableOf(v)->entry[51]) return Entry<UdaFreeFn>(TableOf(v), 51)(buffer);
  // Remote reads hand out buffers from LocalAlloc.
  if (v && !IsLocal(v)) LocalFree(buffer);
  return TRUE;
}

extern "C" BOOL UdaFreeRecordMemories(CEGUID* guid, DWORD provider, void* const* buffers,
                                      DWORD count) {
  if (!guid || (!buffers && count)) return FALSE;
  // Local, not thread-local: a store released by a static destructor
  // frees its rows after the thread's own objects are gone.
  std::vector<void*> others;
  if (provider == 0)
    EmuFreeLentMany(buffers, count, others);
  else
    for (DWORD i = 0; i < count; ++i)
      if (buffers[i]) others.push_back(buffers[i]);
  BOOL all = TRUE;
  // Goes on after a failure, so one bad buffer does not keep the rest from being freed; the answer
  // is FALSE if any of them failed.
  for (void* b : others)
    if (!UdaFreeRecordMemory(guid, provider, b)) all = FALSE;
  return all;
}

// ---- plug-ins -----------------------------------------------------------------
extern "C" BOOL UdaActivateStorage(LPCWSTR library, LPCWSTR* params, LPCWSTR* names, DWORD count) {
  Lock lock(ApiLock());
  // Each name becomes an entry of its own. Nothing is loaded yet, so an unknown library shows only
  // when UdaMountEx carries the activation out.
  for (DWORD i = 0; i < count; ++i)
    S().pendingActivations.push_back({names && names[i] ? names[i] : u"",
                                      params && params[i] ? params[i] : u"",
                                      library ? library : u""});
  return TRUE;
}

extern "C" BOOL UdaActivateStorageEx(ovnCUdaContext* context, LPCWSTR library, LPCWSTR* params,
                                     LPCWSTR* names, DWORD count) {
  Lock lock(ApiLock());
  // A null context means a local activation, done at once; an address that is not a live context
  // is refused.
  if (context && !S().liveContexts.count(context)) return FALSE;
  return ActivateNow(context, library, params, names, count);
}

extern "C" BOOL UdaSetDependentDatabase(LPCWSTR name, LPCWSTR parent) {
  // Only recorded here; UdaMountEx passes it on once the waiting activations have been carried
  // out.
  Lock lock(ApiLock());
  S().pendingDependencies.push_back({name ? name : u"", parent ? parent : u""});
  return TRUE;
}

extern "C" BOOL UdaSetDependentDatabaseEx(ovnCUdaContext* context, LPCWSTR name, LPCWSTR parent) {
  Lock lock(ApiLock());
#ifndef OVN_DEVICE_BUILD
  // The device's plug-ins keep the dependency.
  if (context && S().liveContexts.count(context) && context->IsRemote()) {
    ovnCRemoteAPI* api = RemoteApi();
    return api ? api->UdaSetDependentDatabase(name, parent) : FALSE;
  }
#else
  (void)context;
#endif
  if (!name) return TRUE;
  // A name that no plug-in serves is passed over without an error.
  if (PluginEntry* p = PluginByName(name)) {
    auto fn = PEntry<PsDependentFn>(*p, 33);
    if (fn) fn(name, parent);
  }
  return TRUE;
}

extern "C" BOOL UdaRemoveChildren(HANDLE handle, DWORD, LPCWSTR name, DWORD parentKey) {
  Lock lock(ApiLock());
#ifndef OVN_DEVICE_BUILD
  if (ovnCUdaHandle* r = FindRemoteHandle(handle)) {
    ovnCRemoteAPI* api = RemoteApi();
    return api ? api->UdaRemoveChildren(DeviceId(r->m_hRaw), 0, name, parentKey) : FALSE;
  }
#endif
  if (!name) return FALSE;
  // Children are removed by the plug-in that serves the named database; without one the call
  // fails.
  PluginEntry* p = PluginByName(name);
  if (!p) return FALSE;
  ovnCUdaHandle* h = FindHandle(handle);
  auto fn = PEntry<PsRemoveChildrenFn>(*p, 21);
  return fn ? fn(h ? h->m_hRaw : handle, name, parentKey) : FALSE;
}

// ---- files ----------------------------------------------------------------------
extern "C" BOOL UdaLoadFile(LPCWSTR path, DWORD share, LPBYTE buffer, DWORD* size) {
  Lock lock(ApiLock());
  if (!path || !size) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  std::u16string p(path);
  // The 7 characters of the prefix are cut off and the rest is a path on the connected device.
  if (p.compare(0, 7, u"REMOTE:") == 0) {
#ifndef OVN_DEVICE_BUILD
    ovnCRemoteAPI* api = RemoteApi();
    return api ? api->UdaLoadFile(path + 7, share, buffer, size) : FALSE;
#else
    (void)share;
    return FALSE;
#endif
  }
  // A device path, resolved under the device root. Callers that still
  // hand a full host path ('/' first) are read from it when the device has
  // no such file, as volumes are mounted.
  FILE* f = _wfopen(path, u"rb");
#ifndef OVN_DEVICE_BUILD
  if (!f && !p.empty() && p[0] == u'/')
    f = std::fopen(ce::to_utf8(LocalVolumePath(path)).c_str(), "rb");
#endif
  if (!f) return SetLastError(ERROR_FILE_NOT_FOUND), FALSE;
  BOOL result = FALSE;
  if (buffer) {
    // size carries the buffer's capacity in and the number of bytes read out. A longer file is cut
    // without an error: 250 bytes read into 100 give 100 and TRUE.
    size_t n = std::fread(buffer, 1, *size, f);
    result = !std::ferror(f);
    *size = static_cast<DWORD>(n);
  } else {
    struct stat st;
    if (::fstat(fileno(f), &st) == 0) *size = static_cast<DWORD>(st.st_size);
  }
  std::fclose(f);
  return result;
}

namespace lodeaccess {
// Makes the handle first and moves x only once that has succeeded, so on failure the caller still
// owns it. An extractor has no handle in a back end, so the raw value is set to the frame handle's
// own address.
HANDLE WrapForExtractor(ovnCUdaVolume* v, std::unique_ptr<Extractor>& x) {
  HANDLE h = Wrap(v, nullptr);
  if (!h) return nullptr;
  static_cast<ovnCUdaHandle*>(h)->m_hRaw = h;
  static_cast<ovnCUdaHandle*>(h)->m_extractor = std::move(x);
  return h;
}
ovnCUdaVolume* FindVolumeForExtractor(const CEGUID* guid) { return FindVolume(guid); }
// A live handle of another kind, such as a session, gives null, so the extractor calls refuse it.
ovnCUdaHandle* FindExtractorHandle(HANDLE h) {
  ovnCUdaHandle* p = FindHandle(h);
  return p && p->m_extractor ? p : nullptr;
}
void DropExtractorHandle(ovnCUdaHandle* h) { DropHandle(h); }
// Finds any handle on a remote volume, not just extractors.
ovnCUdaHandle* FindRemoteHandle(HANDLE h) {
  ovnCUdaHandle* p = FindHandle(h);
  return p && !IsLocal(p->m_pVolume) ? p : nullptr;
}
// The handle gets no Extractor object, so FindExtractorHandle does not find it; the extractor
// calls therefore test for a remote handle first.
HANDLE WrapRemoteExtractor(ovnCUdaVolume* v, HANDLE raw) { return Wrap(v, raw); }
}  // namespace lodeaccess

// Fixed export ordinals: callers that import by ordinal look up
// "ce_ordinal_<n>" through the platform's loader.
#define UDA_ORDINAL(n, fn)                                                        \
  extern "C" __attribute__((visibility("default"))) __typeof__(fn) ce_ordinal_##n \
      __attribute__((alias(#fn)));
// Callers import by these numbers, so an existing one must keep its function. 42 to 46 are
// declared in extractor.cpp.
UDA_ORDINAL(1, UdaConnect)
UDA_ORDINAL(2, UdaConnectEx)
UDA_ORDINAL(3, UdaGetRemoteAPI)
UDA_ORDINAL(4, UdaDisconnect)
UDA_ORDINAL(5, UdaMount)
UDA_ORDINAL(6, UdaMountEx)
UDA_ORDINAL(7, UdaUnmount)
UDA_ORDINAL(8, UdaFlush)
UDA_ORDINAL(9, UdaCreateSession)
UDA_ORDINAL(10, UdaCloseHandle)
UDA_ORDINAL(11, UdaFindFirstDatabase)
UDA_ORDINAL(12, UdaFindNextDatabase)
UDA_ORDINAL(13, UdaOidGetInfo)
UDA_ORDINAL(14, UdaCreateDatabase)
UDA_ORDINAL(15, UdaOpenDatabase)
UDA_ORDINAL(16, UdaWriteRecordProps)
UDA_ORDINAL(17, UdaReadRecord)
UDA_ORDINAL(18, UdaSeekDatabase)
UDA_ORDINAL(19, UdaBeginTransaction)
UDA_ORDINAL(20, UdaEndTransaction)
UDA_ORDINAL(21, UdaDeleteRecord)
UDA_ORDINAL(22, UdaSetDatabaseInfo)
UDA_ORDINAL(23, UdaGetDatabaseProps)
UDA_ORDINAL(24, UdaGetDbInformation)
UDA_ORDINAL(25, UdaDeleteDatabase)
UDA_ORDINAL(26, UdaOpenStream)
UDA_ORDINAL(27, UdaStreamRead)
UDA_ORDINAL(28, UdaStreamWrite)
UDA_ORDINAL(29, UdaStreamSetSize)
UDA_ORDINAL(30, UdaStreamSeek)
UDA_ORDINAL(31, UdaStreamSaveChanges)
UDA_ORDINAL(32, UdaLoadFile)
UDA_ORDINAL(33, UdaGetProviderCaps)
UDA_ORDINAL(34, UdaFreeRecordMemory)
UDA_ORDINAL(35, UdaGetProviderID)
UDA_ORDINAL(36, UdaGetVolumeGuid)
UDA_ORDINAL(37, UdaActivateStorage)
UDA_ORDINAL(38, UdaActivateStorageEx)
UDA_ORDINAL(39, UdaRemoveChildren)
UDA_ORDINAL(40, UdaSetDependentDatabase)
UDA_ORDINAL(41, UdaSetDependentDatabaseEx)
UDA_ORDINAL(47, UdaNotifyVolumeOpened)
