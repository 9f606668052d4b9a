// The plug-in's entry point and its table of provider functions, with the
// process-wide registries that tie volumes, sessions, handles, streams and
// enumerations together. Handles handed to the provider are 32-bit slot
// ids (never addresses); sessions and enumerations are keyed by the
// provider's raw handles.
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <ce/bytes.h>
#include <ce/cedb_wire.h>
#include <ce/error.h>
#include <ce/files.h>
#include <ce/module.h>
#include <ce/utf.h>
#include <ce/wstr.h>

#include "stow_storage.h"
#include "stow_volume.h"
#include "stowvol/stowvol.h"

namespace stowvol {
namespace {

// Translates the provider's GUIDs, raw handles and slot handles into volume and storage objects,
// and passes each table call on to them. One process-wide registry holds the shared state. A
// volume has to be mounted before its databases are used, a session has to exist before a database
// is opened, and a stream starts from an open database handle. Sessions, not single handles, keep
// storage objects open, and transactions collect segment deletions that are carried out when they
// end.
constexpr int kDbSlots = 2048;
constexpr int kStreamSlots = 64;
// A handle is its base plus the slot index. Database handles cover 0xD7A00000 to 0xD7A007FF and
// stream handles 0xD7B00000 to 0xD7B0003F, so a range test tells them apart. Raising a slot count
// must not let the ranges meet.
constexpr uintptr_t kDbHandleBase = 0xD7A00000u;
constexpr uintptr_t kStreamHandleBase = 0xD7B00000u;

constexpr DWORD kErrSeek = 25;
constexpr DWORD kErrDeleteDb = 32;
constexpr DWORD kErrMount = 183;
constexpr DWORD kErrNoMore = 259;
constexpr DWORD kErrNoVolume = 1168;

using GuidKey = std::array<uint8_t, 16>;

// Lays the four words out as 16 bytes so that the GUID can serve as an ordered map key. The order
// itself has no meaning; only equality matters to the lookups.
GuidKey KeyOf(const CEGUID& g) {
  GuidKey k;
  ce::put_le32(k.data(), g.Data1);
  ce::put_le32(k.data() + 4, g.Data2);
  ce::put_le32(k.data() + 8, g.Data3);
  ce::put_le32(k.data() + 12, g.Data4);
  return k;
}

using StoragePtr = std::shared_ptr<ovnCVolumeStorage>;

// The count is the number of EMount calls not yet matched by EUnmount. Erasing the map entry
// destroys the volume, so raw volume pointers must be dropped by then.
struct Mount {
  int count = 0;
  std::u16string name;
  std::unique_ptr<ovnCVolume> volume;
};

// The identifiers are fixed when an enumeration key is first used. Databases added later do not
// appear under that key until ECloseHandle discards the snapshot and EFindFirst builds another.
struct Snapshot {
  std::vector<DWORD> ids;
  size_t cursor = 0;
  CEGUID guid{};
};

struct Session {
  CEGUID guid{};
  // One use stands for the session itself and one more for each open database handle, so closing
  // the session first leaves it alive until its last database handle is closed.
  int uses = 1;
  uintptr_t key = 0;
  SessionTx tx;
};

// Handles on the same database share the storage object but each has its own HandleState. A
// default-constructed slot is a free one.
struct DbSlot {
  bool inUse = false;
  StoragePtr storage;
  ovnCVolume* volume = nullptr;
  uintptr_t session = 0;
  HandleState state;
};

// A stream finds its segment again by key on each call and holds only the storage object, so a
// segment deleted in the meantime shows up as a failed lookup.
struct Stream {
  StoragePtr storage;
  DWORD key = 0;
  bool write = false;
  // The eight-byte time mark that precedes the records. It starts as the segment's own mark, and
  // the first eight bytes written replace it.
  uint64_t prefix = 0;
  bool prefixDone = false;
  DWORD next = kFirstRecord;
  // Serialised bytes of the record being read; pendingAt marks how much the reader already has.
  // Equal size and position mean that the next record must be fetched.
  std::vector<uint8_t> pending;
  size_t pendingAt = 0;
  // Bytes written but not yet used up, because they do not complete the prefix or a record, or
  // follow a record that failed.
  std::vector<uint8_t> staged;
};

struct Registry {
  std::map<GuidKey, Mount> mounts;
  DWORD volumeCounter = 0;
  std::map<uintptr_t, Snapshot> snapshots;
  std::map<std::u16string, std::u16string> dependencies;
  std::vector<DbSlot> dbSlots = std::vector<DbSlot>(kDbSlots);
  int dbCursor = 0;
  std::vector<std::unique_ptr<Stream>> streams = std::vector<std::unique_ptr<Stream>>(kStreamSlots);
  int streamCursor = 0;
  std::map<uintptr_t, Session> sessions;
  // One pair per session and storage, however many handles the session opens. Each pair accounts
  // for one count in the storage's refs, so the two must change together.
  std::multimap<uintptr_t, StoragePtr> sessionStorages;
  std::map<DWORD, StoragePtr> open;  // open storage objects by database identifier
  uint64_t streamRecords = 0, streamBytes = 0;
};

// Never destroyed: at process exit the platform's file table may already be
// gone, and a database left open keeps its marker for the next open.
Registry& R() {
  static Registry* r = new Registry;
  return *r;
}

// Returns FALSE for the BOOL entries. Entries with other result types write "return Fail(code),
// 0", where the comma sets the last error first and then yields their own failure value.
BOOL Fail(LONG code) {
  SetLastError(static_cast<DWORD>(code));
  return FALSE;
}

uintptr_t Raw(HANDLE h) { return reinterpret_cast<uintptr_t>(h); }

Mount* FindMount(const CEGUID* guid) {
  if (!guid) return nullptr;
  auto it = R().mounts.find(KeyOf(*guid));
  return it == R().mounts.end() ? nullptr : &it->second;
}

ovnCVolume* FindVolume(const CEGUID* guid) {
  Mount* m = FindMount(guid);
  return m ? m->volume.get() : nullptr;
}

// Gives null for a handle outside the range or a slot that is not in use, so callers need this one
// test before touching the slot.
DbSlot* DbSlotOf(HANDLE h) {
  const uintptr_t v = Raw(h);
  if (v < kDbHandleBase || v >= kDbHandleBase + kDbSlots) return nullptr;
  DbSlot& s = R().dbSlots[v - kDbHandleBase];
  return s.inUse ? &s : nullptr;
}

Stream* StreamOf(HANDLE h) {
  const uintptr_t v = Raw(h);
  if (v < kStreamHandleBase || v >= kStreamHandleBase + kStreamSlots) return nullptr;
  return R().streams[v - kStreamHandleBase].get();
}

Session* FindSession(uintptr_t key) {
  auto it = R().sessions.find(key);
  return it == R().sessions.end() ? nullptr : &it->second;
}

// Device path of the provider's volume path: a host path under the device
// root loses the root; a device path stays as it is; anything else is
// refused (empty).
std::u16string DevicePath(const std::u16string& path) {
  if (path.empty()) return {};
  const std::string host = ce::to_utf8(path);
  const std::string root = ce::device_root();  // as the provider resolved it
  // The separator test stops a mere prefix from matching. With root "/tmp/dev",
  // "/tmp/dev/Card/trek.vol" becomes "\Card\trek.vol", while "/tmp/device/trek.vol" has 'i' where
  // '/' is needed and is refused. The size test comes first so that the index is valid.
  const bool underRoot = host.size() > root.size() && host.compare(0, root.size(), root) == 0 &&
                         host[root.size()] == '/';
  if (!underRoot) return path[0] == u'/' ? std::u16string() : path;
  std::u16string device = ce::from_utf8(host.substr(root.size()));
  std::replace(device.begin(), device.end(), u'/', u'\\');
  return device;
}

// Opens a storage object that no session holds, for bind, delete, wipe and
// remove children; the caller closes it.
LONG OpenTemporary(ovnCVolume* volume, DWORD id, bool deleteMode, StoragePtr* out) {
  ovnCDatabaseDef* def = volume->Find(id);
  if (!def) return kErrBadArgument;
  auto storage = std::make_shared<ovnCVolumeStorage>(volume, id);
  const LONG r = storage->Open(def->layout, *def, volume->Creation(), deleteMode);
  // On failure the output pointer stays as it was. A repair is passed on as its own code because
  // EBind has further work to do after one.
  if (r != kOk && r != kRepaired) return r;
  *out = storage;
  return r;
}

// The storage of a database for a deletion: the open one or a temporary.
LONG StorageForChange(ovnCVolume* volume, DWORD id, StoragePtr* out, bool* temporary) {
  // An open database is changed through its live object instead of a second one on the same files.
  // The temporary flag tells the caller whether it has to close the result.
  auto it = R().open.find(id);
  if (it != R().open.end()) {
    *out = it->second;
    *temporary = false;
    return kOk;
  }
  *temporary = true;
  const LONG r = OpenTemporary(volume, id, false, out);
  return r == kRepaired ? kOk : r;
}

// Searches by identifier alone, for callers that have no volume GUID at hand. A database whose
// volume is no longer mounted gives null.
ovnCVolume* VolumeOfDb(DWORD id) {
  for (auto& [k, m] : R().mounts)
    if (m.volume->Find(id)) return m.volume.get();
  return nullptr;
}

// Drops one session's hold and closes the files with the last one. The map entry is compared by
// object, since after an unmount the same identifier may be absent or belong to a newer storage
// object.
void ReleaseStorage(const StoragePtr& storage) {
  if (--storage->refs > 0) return;
  storage->Close();
  auto it = R().open.find(storage->Id());
  if (it != R().open.end() && it->second == storage) R().open.erase(it);
}

void ReleaseSession(uintptr_t key) {
  Session* s = FindSession(key);
  if (!s || --s->uses > 0) return;
  auto range = R().sessionStorages.equal_range(key);
  // The storages are copied out before the erase, which invalidates the range and could otherwise
  // drop the last pointer to an object that still has to be released.
  std::vector<StoragePtr> held;
  for (auto it = range.first; it != range.second; ++it) held.push_back(it->second);
  R().sessionStorages.erase(range.first, range.second);
  R().sessions.erase(key);
  for (const auto& storage : held) ReleaseStorage(storage);
}

void CloseDbSlot(DbSlot& slot) {
  // The session key is saved because resetting the slot clears it. The storage is not closed here:
  // it stays open until the last use of the session ends.
  const uintptr_t session = slot.session;
  slot = DbSlot{};
  ReleaseSession(session);
}

// Applies one list of a finished transaction: deletes each (key, database)
// segment now.
void DeleteListed(const std::vector<std::pair<DWORD, DWORD>>& list) {
  // Entries whose database is gone or cannot be opened are skipped, so one of them does not stop
  // the rest. The null transaction keeps these deletions from being listed again.
  for (const auto& [key, id] : list) {
    ovnCVolume* volume = VolumeOfDb(id);
    if (!volume) continue;
    StoragePtr storage;
    bool temporary = false;
    if (StorageForChange(volume, id, &storage, &temporary) != kOk) continue;
    storage->DeleteSegment(key, nullptr);
    if (temporary) storage->Close();
  }
}

// ---- calls back into the provider, by ordinal --------------------------------
struct ProviderCalls {
  HANDLE (*createSession)(CEGUID*) = nullptr;
  BOOL (*closeHandle)(HANDLE) = nullptr;
  HANDLE(*openDatabase)
  (HANDLE, CEGUID*, CEOID*, LPCWSTR, SORTORDERSPECEX*, DWORD, CENOTIFYREQUEST*) = nullptr;
  CEOID (*seekDatabase)(HANDLE, DWORD, DWORD_PTR, WORD, DWORD*) = nullptr;
};

// Bound at the first recovery: the provider is already loaded then, and
// this library is never loaded without it.
const ProviderCalls* Provider() {
  static ProviderCalls calls;
  static bool bound = false;
  if (!bound) {
    HMODULE m = LoadLibraryW(u"LodeaccessPC32.dll");
    if (!m) return nullptr;
    // GetProcAddress accepts an ordinal in place of a name when the pointer value fits in the low
    // word.
    auto ord = [m](uintptr_t n) { return GetProcAddress(m, reinterpret_cast<LPCSTR>(n)); };
    calls.createSession = reinterpret_cast<decltype(calls.createSession)>(ord(9));
    calls.closeHandle = reinterpret_cast<decltype(calls.closeHandle)>(ord(10));
    calls.openDatabase = reinterpret_cast<decltype(calls.openDatabase)>(ord(15));
    calls.seekDatabase = reinterpret_cast<decltype(calls.seekDatabase)>(ord(18));
    if (!calls.createSession || !calls.closeHandle || !calls.openDatabase || !calls.seekDatabase)
      return nullptr;
    // Set only after all four functions are found, so an incomplete binding is tried again on the
    // next call.
    bound = true;
  }
  return &calls;
}

// After a crash: segments whose key is no record of the parent database go.
LONG RecoverAgainstParent(ovnCVolume* volume, ovnCVolumeStorage& storage,
                          const std::u16string& parent) {
  const ProviderCalls* p = Provider();
  if (!p) return kErrBadContents;
  CEGUID guid = volume->Guid();
  HANDLE session = p->createSession(&guid);
  if (!session || session == INVALID_HANDLE_VALUE) return kErrBadContents;
  CEOID oid = 0;
  HANDLE db = p->openDatabase(session, &guid, &oid, parent.c_str(), nullptr, 0, nullptr);
  if (db == INVALID_HANDLE_VALUE || !db) {
    p->closeHandle(session);
    // The session must be closed on this path too. The separate code tells a parent that cannot be
    // opened from a failure to reach the provider.
    return kErrParent;
  }
  std::vector<DWORD> records;
  for (CEOID r = p->seekDatabase(db, CEDB_SEEK_BEGINNING, 0, 0, nullptr); r != 0;
       r = p->seekDatabase(db, CEDB_SEEK_CURRENT, 1, 0, nullptr))
    records.push_back(r);
  // binary_search needs sorted input, and the walk returns records in the order of the parent
  // database, which need not be by identifier.
  std::sort(records.begin(), records.end());
  for (DWORD key : storage.Keys())
    if (!std::binary_search(records.begin(), records.end(), key))
      storage.DeleteSegment(key, nullptr);
  p->closeHandle(db);
  p->closeHandle(session);
  return kOk;
}

// ---- table entries -------------------------------------------------------------

BOOL EMount(CEGUID* guid, LPCWSTR path, CEVOLUMEOPTIONS*, DWORD flags) {
  if (!guid || !path) return Fail(kErrMount);
  // A further mount of the same GUID only raises the count; its path and flags are not looked at.
  if (Mount* m = FindMount(guid)) {
    ++m->count;
    return TRUE;
  }
  // A host path outside the device root has no device path for the files
  // beside it: the volume is left to the provider's other back ends, and
  // databases this plug-in serves cannot be created there.
  const std::u16string device = DevicePath(path);
  if (device.empty()) return TRUE;
  // Splits "\Card\trek.vol" into the folder "\Card\" and the name "trek". The extension is matched
  // without regard to case and removed only when something precedes it. A path that ends in a
  // separator has no name and is refused.
  const size_t cut = device.find_last_of(u"\\/");
  std::u16string folder = cut == std::u16string::npos ? u"" : device.substr(0, cut);
  if (cut != std::u16string::npos) folder += u'\\';
  std::u16string name = cut == std::u16string::npos ? device : device.substr(cut + 1);
  if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, u".vol") == 0)
    name.resize(name.size() - 4);
  if (name.empty()) return Fail(kErrMount);
  const DWORD creation = flags & 0xFF;
  // The volume stays local until everything has succeeded, so an early return destroys it and
  // registers no mount. The counter moves on even then, and the number is not handed out again.
  auto volume = std::make_unique<ovnCVolume>(R().volumeCounter++, *guid, folder, name, creation);
  if (volume->LoadCatalogue() != kOk) return Fail(kErrMount);
  if (creation == 1 || creation == 2) {
    // Wipe: every database goes with its segment files, then the catalogue.
    for (DWORD id : volume->Ids()) {
      StoragePtr storage;
      const LONG r = OpenTemporary(volume.get(), id, true, &storage);
      if (r != kOk && r != kRepaired) return Fail(kErrMount);
      storage->Delete();
      volume->Remove(id);
    }
    volume->DeleteCatalogue();
  }
  Mount& m = R().mounts[KeyOf(*guid)];
  m.count = 1;
  m.name = name;
  m.volume = std::move(volume);
  return TRUE;
}

BOOL EUnmount(CEGUID* guid) {
  Mount* m = FindMount(guid);
  // An unknown GUID succeeds, which is needed because EMount also answers TRUE for a volume
  // without a device path and records nothing for it.
  if (!m || --m->count > 0) return TRUE;
  ovnCVolume* volume = m->volume.get();
  volume->WriteCatalogue();
  // Membership is decided by asking the volume for the identifier, so this has to run before the
  // mount is erased. Storages of other volumes stay open.
  for (auto it = R().open.begin(); it != R().open.end();) {
    if (volume->Find(it->first)) {
      it->second->Close();
      it = R().open.erase(it);
    } else {
      ++it;
    }
  }
  // Handles outlive the unmount, and the provider may still close them. Their slots stay in use,
  // but the pointer to the volume about to be destroyed is cleared.
  for (DbSlot& s : R().dbSlots)
    if (s.inUse && s.volume == volume) s.volume = nullptr;
  R().mounts.erase(KeyOf(*guid));
  return TRUE;
}

CEOID ECreateDatabase(CEGUID* guid, CEDBASEINFOEX* info, WORD count, CEPROPSPEC* specs) {
  ovnCVolume* volume = FindVolume(guid);
  if (!volume) return Fail(kErrNoVolume), 0;
  if (!info) return Fail(ERROR_INVALID_PARAMETER), 0;
  DWORD id = 0;
  LONG r = volume->AddDefinition(*info, count, specs, &id);
  if (r == kErrBadArgument) return Fail(ERROR_INVALID_PARAMETER), 0;
  if (r != kOk) return Fail(r), 0;
  r = volume->WriteCatalogue();
  // A definition that could not be written to the catalogue is taken back, so the caller is not
  // left with a database that only memory knows.
  if (r != kOk) {
    volume->Remove(id);
    return Fail(r), 0;
  }
  return id;
}

BOOL EFindFirst(HANDLE key, CEGUID* guid, DWORD) {
  ovnCVolume* volume = FindVolume(guid);
  if (!volume) return Fail(ERROR_INVALID_PARAMETER);
  auto it = R().snapshots.find(Raw(key));
  // Starting again with a known key rewinds the existing list and does not rebuild it.
  if (it != R().snapshots.end()) {
    it->second.cursor = 0;
    return TRUE;
  }
  Snapshot& s = R().snapshots[Raw(key)];
  s.ids = volume->Ids();
  s.guid = *guid;
  return TRUE;
}

CEOID EFindNext(HANDLE key, CEGUID* guid) {
  auto it = R().snapshots.find(Raw(key));
  if (it == R().snapshots.end()) return Fail(ERROR_INVALID_PARAMETER), 0;
  Snapshot& s = it->second;
  // At the end the cursor stays put, so further calls keep failing until EFindFirst rewinds. With
  // two databases the third call is the first to fail.
  if (s.cursor >= s.ids.size()) return Fail(kErrNoMore), 0;
  if (guid) *guid = s.guid;
  return s.ids[s.cursor++];
}

// The stored (device) form, back in the provider's form.
void FillInfo(const ovnCDatabaseDef& def, CEDBASEINFOEX* out) {
  uint8_t device[kInfo796Size];
  // Converts to the device layout and back so that the caller sees what the stored form can hold.
  // If the conversion fails, the definition is copied directly.
  if (InfoToDevice(def.info, device))
    InfoFromDevice(device, out);
  else
    *out = def.info;
}

BOOL EOidInfo(CEGUID* guid, CEOID oid, CEOIDINFOEX* info) {
  ovnCVolume* volume = FindVolume(guid);
  ovnCDatabaseDef* def = volume ? volume->Find(oid) : nullptr;
  if (!def || !info) return Fail(ERROR_INVALID_PARAMETER);
  info->wObjType = OBJTYPE_DATABASE;
  FillInfo(*def, &info->infDatabase);
  return TRUE;
}

BOOL EUnused6(HANDLE) { return -1; }

BOOL ECreateSession(HANDLE key, CEGUID* guid) {
  // A key already in use is refused without raising its use count, so an existing session and its
  // transaction are left alone.
  if (FindSession(Raw(key))) return FALSE;
  Session& s = R().sessions[Raw(key)];
  if (guid) s.guid = *guid;
  s.key = Raw(key);
  return TRUE;
}

void CloseStreamSlot(int index);

// TRUE means that the value lies in one of the plug-in's own handle ranges, even if the slot was
// already free. For the provider's raw handles the answer is FALSE although an enumeration or
// session may just have been released, so FALSE is no sign of failure.
BOOL ECloseHandle(HANDLE h) {
  const uintptr_t v = Raw(h);
  if (v >= kDbHandleBase && v < kDbHandleBase + kDbSlots) {
    DbSlot& slot = R().dbSlots[v - kDbHandleBase];
    if (slot.inUse) CloseDbSlot(slot);
    return TRUE;
  }
  if (v >= kStreamHandleBase && v < kStreamHandleBase + kStreamSlots) {
    CloseStreamSlot(static_cast<int>(v - kStreamHandleBase));
    return TRUE;
  }
  if (R().snapshots.erase(v)) return FALSE;
  ReleaseSession(v);
  return FALSE;
}

BOOL EBegin(HANDLE key, DWORD) {
  Session* s = FindSession(Raw(key));
  if (!s || !FindVolume(&s->guid)) return Fail(ERROR_INVALID_PARAMETER);
  s->tx.active = true;
  return TRUE;
}

// A commit carries out the deletions put off during the transaction; a rollback removes the
// segments created in it. With segment 7 created and segment 4 deferred, a commit deletes 4 and
// keeps 7, and a rollback does the reverse. Both lists are emptied in either case, ready for the
// next EBegin.
BOOL EEnd(HANDLE key, DWORD commit) {
  Session* s = FindSession(Raw(key));
  if (!s) return Fail(ERROR_INVALID_PARAMETER);
  if (s->tx.active) {
    s->tx.active = false;
    // Copies: the deletions may release nothing, but keep the lists stable.
    const auto created = s->tx.created, deferred = s->tx.deferred;
    if (commit)
      DeleteListed(deferred);
    else
      DeleteListed(created);
  }
  s->tx.created.clear();
  s->tx.deferred.clear();
  return TRUE;
}

BOOL EDeleteDatabase(CEGUID* guid, CEOID oid) {
  ovnCVolume* volume = FindVolume(guid);
  if (!volume) return Fail(ERROR_INVALID_PARAMETER);
  // A database with an open storage object cannot be deleted, whichever session holds it.
  if (!volume->Find(oid) || R().open.count(oid)) return Fail(kErrDeleteDb);
  StoragePtr storage;
  const LONG r = OpenTemporary(volume, oid, true, &storage);
  if (r != kOk && r != kRepaired) return Fail(kErrDeleteDb);
  storage->Delete();
  volume->Remove(oid);
  return TRUE;
}

HANDLE EOpenDatabase(HANDLE sessionKey, CEGUID* guid, CEOID* oid, LPCWSTR name,
                     SORTORDERSPECEX* sort, DWORD, CENOTIFYREQUEST*) {
  Session* session = FindSession(Raw(sessionKey));
  if (!session) return INVALID_HANDLE_VALUE;
  ovnCVolume* volume = FindVolume(guid);
  if (!volume || !oid) return Fail(ERROR_INVALID_PARAMETER), nullptr;
  ovnCDatabaseDef* def = nullptr;
  // A non-zero identifier wins over the name. When the name is used, the identifier found is
  // written back to the caller.
  if (*oid) {
    def = volume->Find(*oid);
  } else if (name) {
    DWORD id = 0;
    def = volume->FindByName(name, &id);
    if (def) *oid = id;
  }
  if (!def) return Fail(ERROR_INVALID_PARAMETER), nullptr;
  const DWORD id = *oid;
  // A free slot first, so that a full table opens nothing.
  int index = -1;
  for (int i = 0; i < kDbSlots; ++i) {
    // The search starts after the slot handed out last, so a handle value just closed is not
    // reused while other slots further on are free.
    const int at = (R().dbCursor + i) % kDbSlots;
    if (!R().dbSlots[at].inUse) {
      index = at;
      break;
    }
  }
  if (index < 0) return Fail(ERROR_INVALID_PARAMETER), nullptr;
  StoragePtr storage;
  auto it = R().open.find(id);
  if (it != R().open.end()) {
    storage = it->second;
  } else {
    storage = std::make_shared<ovnCVolumeStorage>(volume, id);
    const LONG r = storage->Open(def->layout, *def, volume->Creation());
    if (r != kOk && r != kRepaired) return Fail(ERROR_INVALID_PARAMETER), nullptr;
    R().open[id] = storage;
    // Follows the open because that call takes the creation mode given at mount. Later opens on
    // this volume no longer see that mode.
    volume->SetCreation(4);
  }
  bool held = false;
  auto range = R().sessionStorages.equal_range(Raw(sessionKey));
  // A session takes one hold on a storage, while each handle adds a use to the session. Opening
  // one database twice in a new session gives refs 1 from that session and uses 3. ReleaseSession
  // relies on this balance.
  for (auto s = range.first; s != range.second; ++s) held = held || s->second == storage;
  if (!held) {
    R().sessionStorages.emplace(Raw(sessionKey), storage);
    ++storage->refs;
  }
  ++session->uses;
  DbSlot& slot = R().dbSlots[index];
  slot = DbSlot{};
  slot.inUse = true;
  slot.storage = storage;
  slot.volume = volume;
  slot.session = Raw(sessionKey);
  // The low byte of the key flags is a mode only when the high byte is 0xFF: 0xFF02 sets mode 2,
  // while 0x0002 leaves the default.
  if (sort && (sort->wKeyFlags >> 8) == 0xFF) slot.state.mode = static_cast<BYTE>(sort->wKeyFlags);
  R().dbCursor = (index + 1) % kDbSlots;
  return reinterpret_cast<HANDLE>(kDbHandleBase + static_cast<uintptr_t>(index));
}

CEOID ERead(HANDLE db, DWORD, WORD* count, CEPROPID* ids, LPBYTE* buffer, DWORD* size) {
  DbSlot* slot = DbSlotOf(db);
  if (!slot) return Fail(ERROR_INVALID_PARAMETER), 0;
  DWORD id = 0;
  const LONG r = slot->storage->ReadRecord(slot->state, count, ids, buffer, size, &id);
  if (r != kOk) return Fail(r), 0;
  return id;
}

CEOID EWrite(HANDLE db, CEOID oid, WORD count, CEPROPVAL* values) {
  DbSlot* slot = DbSlotOf(db);
  if (!slot) return Fail(ERROR_INVALID_PARAMETER), 0;
  Session* session = FindSession(slot->session);
  // Carries the caller's identifier in and the written record's identifier out. Without a session
  // the write is passed on with no transaction.
  DWORD id = oid;
  const LONG r =
      slot->storage->WriteRecord(slot->state, session ? &session->tx : nullptr, &id, values, count);
  if (r != kOk) return Fail(r), 0;
  return id;
}

BOOL EDeleteRecord(HANDLE db, CEOID oid) {
  DbSlot* slot = DbSlotOf(db);
  if (!slot) return Fail(ERROR_INVALID_PARAMETER);
  const LONG r = slot->storage->DeleteRecord(slot->state, oid);
  return r == kOk ? TRUE : Fail(r);
}

CEOID ESeek(HANDLE db, DWORD type, DWORD_PTR value, WORD count, DWORD* index) {
  // Cleared before any check, so the caller reads 0 after a failed seek as well. Storage errors
  // are all reported as kErrSeek.
  if (index) *index = 0;
  DbSlot* slot = DbSlotOf(db);
  if (!slot) return Fail(ERROR_INVALID_PARAMETER), 0;
  DWORD id = 0;
  if (slot->storage->Seek(slot->state, type, value, count, &id) != kOk) return Fail(kErrSeek), 0;
  return id;
}

BOOL EDbInfo(HANDLE db, BY_HANDLE_DB_INFORMATION* info) {
  DbSlot* slot = DbSlotOf(db);
  if (!slot || !info) return Fail(ERROR_INVALID_PARAMETER);
  const DWORD id = slot->storage->Id();
  for (auto& [k, m] : R().mounts)
    if (ovnCDatabaseDef* def = m.volume->Find(id)) {
      info->guidVol = m.volume->Guid();
      info->oidDbase = id;
      FillInfo(*def, &info->infDatabase);
      return TRUE;
    }
  return Fail(ERROR_INVALID_PARAMETER);
}

BOOL EGetProps(HANDLE db, WORD* count, CEPROPID* ids, CEPROPSPEC* specs) {
  DbSlot* slot = DbSlotOf(db);
  if (!slot || !count) return Fail(ERROR_INVALID_PARAMETER);
  ovnCVolume* volume = VolumeOfDb(slot->storage->Id());
  ovnCDatabaseDef* def = volume ? volume->Find(slot->storage->Id()) : nullptr;
  if (!def) return Fail(ERROR_INVALID_PARAMETER);
  const WORD n = static_cast<WORD>(def->props.size());
  // A zero count or a null array is a query: the caller learns the number of properties and can
  // call again with room for them.
  if (*count == 0 || !specs) {
    *count = n;
    return TRUE;
  }
  auto copy = [](const PropSpec& p, CEPROPSPEC& out) {
    out.wVersion = p.version;
    out.propid = p.propid;
    out.dwFlags = p.flags;
    // The name is copied only into a buffer the caller supplied, with one unit kept for the
    // terminator. A buffer of 5 units receives "Wayp" from "Waypoints".
    if (out.pwszPropName && out.cchPropName) {
      const size_t k = std::min<size_t>(p.name.size(), out.cchPropName - 1u);
      std::memcpy(out.pwszPropName, p.name.data(), k * sizeof(WCHAR));
      out.pwszPropName[k] = 0;
    }
  };
  if (!ids) {
    *count = std::min(*count, n);
    for (WORD i = 0; i < *count; ++i) copy(def->props[i], specs[i]);
    return TRUE;
  }
  for (WORD i = 0; i < *count; ++i) {
    // Only the ordinal in the high word is compared, so the type bits of a requested identifier do
    // not matter. Results follow the order of the request, and an ordinal that is not found fails
    // the call.
    auto it = std::find_if(def->props.begin(), def->props.end(),
                           [&](const PropSpec& p) { return p.propid >> 16 == ids[i] >> 16; });
    if (it == def->props.end()) return Fail(ERROR_INVALID_PARAMETER);
    copy(*it, specs[i]);
  }
  return TRUE;
}

BOOL EUnused19(HANDLE, HANDLE, HANDLE) { return TRUE; }

BOOL EFlush(CEGUID* guid) {
  ovnCVolume* volume = FindVolume(guid);
  if (!volume) return Fail(kErrNoRecord);
  std::vector<ovnCVolumeStorage*> seen;
  for (auto& [key, storage] : R().sessionStorages) {
    // A storage held by several sessions is listed once for each; this check flushes it once. The
    // GUID only has to name a mounted volume, as the walk covers the storages held by sessions on
    // all of them.
    if (std::find(seen.begin(), seen.end(), storage.get()) != seen.end()) continue;
    seen.push_back(storage.get());
    const LONG r = storage->Flush();
    if (r != kOk) return Fail(r);
  }
  return TRUE;
}

BOOL ERemoveChildren(HANDLE sessionKey, LPCWSTR name, DWORD parentKey) {
  Session* session = FindSession(Raw(sessionKey));
  ovnCVolume* volume = session ? FindVolume(&session->guid) : nullptr;
  if (!volume || !name) return FALSE;
  DWORD id = 0;
  if (!volume->FindByName(name, &id)) return FALSE;
  StoragePtr storage;
  bool temporary = true;
  auto range = R().sessionStorages.equal_range(Raw(sessionKey));
  // The session's own storage is preferred, then any open one, then a temporary one that is closed
  // again below. The transaction goes along with the deletion, and a parent without a segment
  // counts as success.
  for (auto it = range.first; it != range.second; ++it)
    if (it->second->Id() == id) storage = it->second, temporary = false;
  if (!storage && StorageForChange(volume, id, &storage, &temporary) != kOk) return FALSE;
  const LONG r = storage->DeleteSegment(parentKey, &session->tx);
  if (temporary) storage->Close();
  if (r != kOk && r != kErrNoRecord) return Fail(r);
  return TRUE;
}

// Identifiers with all four top bits set belong to the plug-in: 0xF0000001 does, 0xE0000001 does
// not.
BOOL EOwnsOid(CEOID oid) { return (oid & 0xF0000000u) == 0xF0000000u; }

BOOL EOwnsHandle(HANDLE h) {
  const uintptr_t v = Raw(h);
  return (v >= kDbHandleBase && v < kDbHandleBase + kDbSlots) ||
         (v >= kStreamHandleBase && v < kStreamHandleBase + kStreamSlots);
}

// {A09776D9-8235-BFDA-A1BC-120031DF6A98}
void* EIdentifier(void* out) {
  static const uint8_t id[16] = {0xD9, 0x76, 0x97, 0xA0, 0x35, 0x82, 0xDA, 0xBF,
                                 0xA1, 0xBC, 0x12, 0x00, 0x31, 0xDF, 0x6A, 0x98};
  if (out) std::memcpy(out, id, 16);
  return out;
}

DWORD ECaps() { return 3; }

// ---- streams -------------------------------------------------------------------
HANDLE EOpenStream(HANDLE db, CEPROPID key, DWORD mode) {
  DbSlot* slot = DbSlotOf(db);
  if (!slot) return Fail(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
  if (mode != CEDB_STREAM_READ && mode != CEDB_STREAM_WRITE)
    return Fail(kErrBadArgument), INVALID_HANDLE_VALUE;
  int index = -1;
  for (int i = 0; i < kStreamSlots && index < 0; ++i) {
    const int at = (R().streamCursor + i) % kStreamSlots;
    if (!R().streams[at]) index = at;
  }
  if (index < 0) return Fail(kErrNoStreamSlot), INVALID_HANDLE_VALUE;
  Session* session = FindSession(slot->session);
  ovnCSequentialStorage* segment = nullptr;
  LONG r = slot->storage->SegmentFor(key, session ? &session->tx : nullptr, &segment);
  if (r != kOk) return Fail(r), INVALID_HANDLE_VALUE;
  // A writer cuts the segment back before the stream exists. The slot is filled only afterwards,
  // so a failure here takes none.
  if (mode == CEDB_STREAM_WRITE && (r = segment->CutBack()) != kOk)
    return Fail(r), INVALID_HANDLE_VALUE;
  auto stream = std::make_unique<Stream>();
  stream->storage = slot->storage;
  stream->key = key;
  stream->write = mode == CEDB_STREAM_WRITE;
  stream->prefix = segment->TimeMark();
  R().streams[index] = std::move(stream);
  R().streamCursor = (index + 1) % kStreamSlots;
  return reinterpret_cast<HANDLE>(kStreamHandleBase + static_cast<uintptr_t>(index));
}

void CloseStreamSlot(int index) {
  // Moving the stream out frees the slot at once, and a second close finds nothing to do. A writer
  // that never sent a prefix puts back the mark read at open; bytes of an incomplete record are
  // dropped with the stream.
  std::unique_ptr<Stream> stream = std::move(R().streams[index]);
  if (!stream) return;
  if (ovnCSequentialStorage* segment = stream->storage->FindByKey(stream->key)) {
    if (stream->write) segment->AssignTimeMark(stream->prefix);
    segment->Flush();
  }
}

BOOL EStreamRead(HANDLE h, LPBYTE buffer, DWORD count, DWORD* done) {
  Stream* s = StreamOf(h);
  if (!s || (!buffer && count)) return Fail(ERROR_INVALID_PARAMETER);
  DWORD at = 0;
  // The prefix is delivered whole in the first read, which therefore needs at least 8 bytes of
  // room. Later reads may be of any size.
  if (!s->prefixDone) {
    if (count < 8) return Fail(kErrStreamBuffer);
    ce::put_le64(buffer, s->prefix);
    at = 8;
    s->prefixDone = true;
  }
  ovnCSequentialStorage* segment = s->storage->FindByKey(s->key);
  if (!segment) return Fail(kErrBadContents);
  std::vector<CEPROPVAL> record;
  while (at < count) {
    if (s->pendingAt == s->pending.size()) {
      const LONG r = segment->ReadExpanded(s->next, record);
      // Running out of records ends the loop without an error, so the end of the stream appears as
      // TRUE with fewer bytes than asked for, finally 0.
      if (r == kErrNoRecord) break;
      if (r != kOk) return Fail(r);
      ++s->next;
      // The record number has already moved on, so skipping cannot repeat the same record.
      if (segment->HeaderSize() != kHeaderSizeV2 && (record[0].propid & 0xFF) == 1) continue;
      s->pending.assign(record.size() * kPropVal32Size, 0);
      for (size_t k = 0; k < record.size(); ++k)
        WritePropVal32(&s->pending[k * kPropVal32Size], record[k]);
      s->pendingAt = 0;
      ++R().streamRecords;
    }
    // Records may be split between calls. If a record takes 48 bytes and the first call asks for
    // 40, it gets the prefix and 32 record bytes, and the next call goes on with the remaining 16.
    const size_t n = std::min<size_t>(count - at, s->pending.size() - s->pendingAt);
    std::memcpy(buffer + at, &s->pending[s->pendingAt], n);
    s->pendingAt += n;
    at += static_cast<DWORD>(n);
  }
  R().streamBytes += at;
  if (done) *done = at;
  return TRUE;
}

BOOL EStreamWrite(HANDLE h, LPBYTE buffer, DWORD count, DWORD* done) {
  Stream* s = StreamOf(h);
  if (!s || (!buffer && count)) return Fail(ERROR_INVALID_PARAMETER);
  ovnCSequentialStorage* segment = s->storage->FindByKey(s->key);
  if (!segment) return Fail(kErrBadContents);
  // Input may be cut at any byte. Everything is appended first, and then only a complete prefix
  // and complete records are taken from the front.
  s->staged.insert(s->staged.end(), buffer, buffer + count);
  if (!s->prefixDone && s->staged.size() >= 8) {
    s->prefix = ce::get_le64(s->staged.data());
    s->staged.erase(s->staged.begin(), s->staged.begin() + 8);
    s->prefixDone = true;
  }
  const Schema& schema = s->storage->GetSchema();
  const size_t n = static_cast<size_t>(schema.Count());
  // Each record on the wire has one value more than the schema, and that leading value is passed
  // over. With 3 properties a record is 4 values long and values 1 to 3 are read.
  const size_t size = (n + 1) * kPropVal32Size;
  size_t used = 0;
  LONG result = kOk;
  if (s->prefixDone) {
    std::vector<CEPROPVAL> values(n);
    for (; s->staged.size() - used >= size; used += size) {
      for (size_t k = 0; k < n; ++k) {
        ReadPropVal32(&s->staged[used + (k + 1) * kPropVal32Size], &values[k]);
        // The key column takes the stream's key whatever the caller sent, so each record matches
        // the segment it is written to.
        if ((values[k].propid >> 16) == schema.keyOrdinal) values[k].val.ulVal = s->key;
      }
      DWORD number = 0;
      result = segment->WriteRecord(nullptr, &number, values.data(), static_cast<int>(n));
      if (result != kOk) {
        // A record that fails is still used up, so the next write does not meet it again; complete
        // records behind it stay staged.
        used += size;
        break;
      }
      ++R().streamRecords;
    }
  }
  s->staged.erase(s->staged.begin(), s->staged.begin() + static_cast<std::ptrdiff_t>(used));
  R().streamBytes += count;
  // The whole input is reported as taken even when its tail is only staged and waits for the next
  // call.
  if (done) *done = count;
  return result == kOk ? TRUE : Fail(result);
}

BOOL EStreamSeek(HANDLE, LONG, DWORD, DWORD*) { return FALSE; }
BOOL EStreamSave(HANDLE) { return FALSE; }

BOOL EBind(CEGUID* guid, CEOID* oid, LPCWSTR name, LPCWSTR layout) {
  ovnCVolume* volume = FindVolume(guid);
  if (!volume) return Fail(kErrNoVolume);
  DWORD id = oid ? *oid : 0;
  ovnCDatabaseDef* def = nullptr;
  if (id)
    def = volume->Find(id);
  else if (name && (def = volume->FindByName(name, &id)) && oid)
    *oid = id;
  if (!def) return Fail(kErrNoRecord);
  // Stored before any open, because both OpenTemporary and EOpenDatabase pass this layout to the
  // storage.
  def->layout = layout ? layout : u"";
  if (volume->Creation() == 1 || volume->Creation() == 2 || R().open.count(id)) return TRUE;
  StoragePtr storage;
  LONG r = OpenTemporary(volume, id, false, &storage);
  // Only a repaired storage is compared with its parent, so EDependent must have named the parent
  // beforehand. Without one the repair is accepted as it is.
  if (r == kRepaired) {
    auto dep = R().dependencies.find(def->Name());
    r = dep != R().dependencies.end() && !dep->second.empty()
            ? RecoverAgainstParent(volume, *storage, dep->second)
            : kOk;
  }
  // Null only when the open itself failed; after a failed recovery the temporary storage still has
  // to be closed.
  if (storage) storage->Close();
  return r == kOk ? TRUE : Fail(r);
}

BOOL EDependent(LPCWSTR name, LPCWSTR parent) {
  if (!name) return TRUE;
  // A database named as its own parent is ignored, since recovery would otherwise compare its
  // segments with its own records. A null parent stores an empty name, which EBind treats as no
  // parent.
  if (parent && _wcsicmp(name, parent) == 0) return TRUE;
  R().dependencies[name] = parent ? parent : u"";
  return TRUE;
}

// Answers TRUE only when ReturnLentBlock accepts the pointer; null is turned away before that
// call.
BOOL EFree(void* buffer) { return buffer && ReturnLentBlock(buffer) ? TRUE : FALSE; }

}  // namespace
}  // namespace stowvol

using namespace stowvol;

extern "C" __attribute__((visibility("default"))) BOOL PluggableStorageEntry(
    PluggableStorageTable* table) {
  if (!table) return FALSE;
  // The cast drops each function's type, so the compiler cannot check the table. An index and the
  // signature behind it have to be changed together with what the provider calls at that position.
  auto set = [table](int i, auto fn) { table->entry[i] = reinterpret_cast<void*>(fn); };
  set(0, &EMount);
  set(1, &EUnmount);
  set(2, &ECreateDatabase);
  set(3, &EFindFirst);
  set(4, &EFindNext);
  set(5, &EOidInfo);
  set(6, &EUnused6);
  set(7, &ECreateSession);
  set(8, &ECloseHandle);
  set(9, &EBegin);
  set(10, &EEnd);
  set(11, &EDeleteDatabase);
  set(12, &EOpenDatabase);
  set(13, &ERead);
  set(14, &EWrite);
  set(15, &EDeleteRecord);
  set(16, &ESeek);
  set(17, &EDbInfo);
  set(18, &EGetProps);
  set(19, &EUnused19);
  set(20, &EFlush);
  set(21, &ERemoveChildren);
  set(22, &EOwnsOid);
  set(23, &EOwnsHandle);
  set(24, &EIdentifier);
  set(25, &ECaps);
  set(26, &EOpenStream);
  set(27, &EStreamRead);
  set(28, &EStreamWrite);
  set(29, &EStreamSeek);
  set(31, &EStreamSave);
  set(32, &EBind);
  set(33, &EDependent);
  set(34, &EFree);
  return TRUE;
}
