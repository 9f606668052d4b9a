// The Reg* calls over the key tree of hive.h, persisted under the device
// root. One lock guards the tree, the handle table and the file; every
// change is written out before the call returns, and a change whose write
// fails is undone and reported (ERROR_CANTWRITE), so memory and file agree.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>

#include "ce/debug.h"
#include "ce/devicewide.h"
#include "ce/files.h"
#include "ce/registry.h"
#include "ce/utf.h"
#include "hive.h"

using namespace ce::reg;

namespace {

// persist() writes only to the hive. The seed is read by load() when no hive exists, so it stays
// as it was installed.
const char16_t kHivePath[] = u"\\Windows\\Registry.hiv";
const char16_t kSeedPath[] = u"\\Windows\\Registry.seed";
// Handles run from 0x5E000000 in steps of 4 up to 0x5E000000 + 4 * 0xFFFFF = 0x5E3FFFFC. That
// range lies below 0x80000000, where the root handles start, so the two kinds cannot be confused.
constexpr uint32_t kHandleBase = 0x5E000000u;
constexpr uint32_t kHandleSlots = 0x100000u;
constexpr size_t kMaxHiveBytes = 64u << 20;

// The hive files of the tree: the device's, or a PC program's own, which no
// other program shares (no device lock, no generation).
struct Place {
  std::u16string hive = kHivePath;
  std::u16string seed = kSeedPath;
  std::u16string folder = u"\\Windows";
  std::string (*root)() = nullptr;  // null: the device root
};

// The one process-wide registry state, reached through S() and guarded by `lock`. `handles` shares
// ownership of its keys, so a key deleted from the tree stays in memory while a handle is open on
// it and can still be reported as deleted. `next` is not reset by a load, so numbering goes on
// from where it was.
struct State {
  std::mutex lock;
  Place place;
  bool loaded = false;
  std::string root;  // root folder the tree belongs to
  bool damaged = false;
  bool writeFailed = false;
  Tree tree;
  std::map<uint32_t, std::shared_ptr<Key>> handles;
  uint32_t next = 0;
  uint64_t generation = 0;  // the device table's hive generation loaded
};

// Set once a PC program moves to its own hive.
std::atomic<bool> g_ownHive{false};

// Under the broker daemon the programs of the device share the hive: each
// call holds the device's registry lock, a program reloads its tree when
// another has rewritten the hive since, and each rewrite moves the
// generation on. The lock is robust, so a program killed mid-call leaves
// it usable (and the hive whole: it is replaced by rename).
class DeviceLock {
 public:
  // The Reg calls take this lock before the state's own, and new code must keep that order. The
  // table pointer is kept because g_ownHive can change while a call waits for the state's lock:
  // the destructor must release the mutex that was taken here.
  DeviceLock() : t_(g_ownHive ? nullptr : ce::dev::table()) {
    // EOWNERDEAD means the lock was obtained but its last holder died. Without marking it
    // consistent, the next unlock would make the mutex unusable for every program.
    if (t_ && pthread_mutex_lock(&t_->registry_lock) == EOWNERDEAD)
      pthread_mutex_consistent(&t_->registry_lock);
  }
  ~DeviceLock() {
    if (t_) pthread_mutex_unlock(&t_->registry_lock);
  }
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

 private:
  ce::dev::Table* t_;
};

// Without a shared table the answer is 0, the same value State starts with, so the generation test
// in ready() then causes no reload.
uint64_t device_generation() {
  ce::dev::Table* t = g_ownHive ? nullptr : ce::dev::table();
  if (!t) return 0;
  ce::dev::Lock lk(t);
  return t->registry_gen;
}

// The path of a key: its root's index, then its names from the root down.
std::pair<size_t, std::vector<std::u16string>> path_of(const Tree& tree, const Key* k) {
  // The walk goes from the key up to its root, so names are put in at the front. For Software\X
  // under the third root the result is {2, {"Software", "X"}}, and a root itself gives an empty
  // list. An index of kRootCount means the key hangs under none of this tree's roots.
  std::vector<std::u16string> names;
  while (k->parent) {
    names.insert(names.begin(), k->name);
    k = k->parent;
  }
  for (size_t i = 0; i < kRootCount; ++i)
    if (tree.roots[i].get() == k) return {i, names};
  return {kRootCount, names};
}

// Never destroyed: static destructors of other libraries may still call in.
State& S() {
  static auto* s = new State;
  return *s;
}

// Missing lets load() fall back to the seed or an empty tree. Failed marks the registry damaged
// instead, so a hive that exists but cannot be read is not replaced by a new one.
enum class FileRead { Missing, Read, Failed };

FileRead read_device_file(const char16_t* devicePath, std::string& out) {
  std::string host;
  if (!ce::resolve_device_path(devicePath, host)) return FileRead::Missing;
  // O_NOFOLLOW makes a symbolic link in the last path component fail to open. The error is not
  // ENOENT, so it counts as Failed, not as Missing.
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT ? FileRead::Missing : FileRead::Failed;
  struct stat st;
  // Folders, devices and files above 64 MiB are refused before any memory is reserved for their
  // contents.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<size_t>(st.st_size) > kMaxHiveBytes) {
    ::close(fd);
    return FileRead::Failed;
  }
  out.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  // If reading stops early, the text is trimmed to the bytes received. A hive cut this way has
  // lost its "[End]" line, which the parser requires.
  out.resize(done);
  return FileRead::Read;
}

std::shared_ptr<Key> shared_of(Key* k);

// Under the lock.
void load(State& s, const std::string& root) {
  // Open handles of the same root follow their keys into the new tree.
  std::map<uint32_t, std::pair<size_t, std::vector<std::u16string>>> paths;
  // Paths must be collected before the tree is replaced, since they are found by climbing the old
  // keys. Handles on deleted keys are left out, as are all handles when the root folder has
  // changed: their numbers are invalid afterwards.
  if (s.loaded && root == s.root)
    for (auto& [h, k] : s.handles)
      if (!k->deleted) paths[h] = path_of(s.tree, k.get());
  s.handles.clear();
  s.generation = device_generation();
  s.tree = Tree();
  // The destructor does the rebinding, so it runs on every return below, after s.tree has its
  // final content. A handle whose path no longer exists is dropped, while one opened on a root has
  // no names to follow and is kept under its old number.
  struct Rebind {
    State& s;
    std::map<uint32_t, std::pair<size_t, std::vector<std::u16string>>>& paths;
    ~Rebind() {
      for (auto& [h, p] : paths) {
        if (p.first >= kRootCount) continue;
        Key* k = s.tree.roots[p.first].get();
        for (const auto& n : p.second)
          if (k) k = k->find_subkey(n);
        if (k) s.handles[h] = shared_of(k);
      }
    }
  } rebind{s, paths};
  s.damaged = false;
  s.writeFailed = false;
  s.root = root;
  s.loaded = true;
  const char16_t* path = s.place.hive.c_str();
  // A writer killed inside a hive rewrite leaves its temporary file behind.
  ce::remove_stale_temporaries(path);
  std::string text;
  FileRead r = read_device_file(path, text);
  if (r == FileRead::Missing) {
    path = s.place.seed.c_str();
    r = read_device_file(path, text);
  }
  // With neither hive nor seed the registry starts with just its empty roots, and that is a
  // success.
  if (r == FileRead::Missing) return;
  std::string why = "cannot be read";
  Tree fresh;
  // Parsing goes into a separate tree, so a hive that turns out bad halfway leaves nothing of
  // itself in s.tree. When the read itself failed, the parser is not called and `why` keeps its
  // first text.
  if (r == FileRead::Read && parse_hive(text, fresh, why)) {
    s.tree = std::move(fresh);
    return;
  }
  s.damaged = true;
  NKDbgPrintfW(u"Registry: %s refused, %hs; the registry is unavailable until it is mended\r\n",
               path, why.c_str());
}

// Under the lock: the tree of the current device root.
std::string root_of(const State& s) { return s.place.root ? s.place.root() : ce::device_root(); }

// Each call that uses the tree starts here. A reload happens on the first use, when the root
// folder has changed, or when another program has moved the generation on. A damaged hive also
// counts as loaded, so it is not parsed again on each call; mending the file takes effect through
// registry_reload() or one of those changes.
LONG ready(State& s) {
  std::string root = root_of(s);
  if (!s.loaded || root != s.root || s.generation != device_generation()) load(s, root);
  return s.damaged ? static_cast<LONG>(ERROR_BADDB) : static_cast<LONG>(ERROR_SUCCESS);
}

// Under the lock: writes the whole tree. The temporary file and rename keep
// the old hive whole when the write fails.
bool persist(State& s) {
  std::string text = write_hive(s.tree);
  CreateDirectoryW(s.place.folder.c_str(), nullptr);
  bool ok = ce::write_file_atomic(s.place.hive.c_str(), text.data(), text.size()) != FALSE;
  s.writeFailed = !ok;
  if (ok) {
    if (ce::dev::Table* t = g_ownHive ? nullptr : ce::dev::table()) {
      ce::dev::Lock lk(t);
      // Storing the new generation as our own keeps ready() from reloading the tree this program
      // has just written. The other programs still hold the older number and will reload.
      s.generation = ++t->registry_gen;
    }
  }
  return ok;
}

// Under the lock. Null key with the status when the handle is no key.
Key* key_of(State& s, HKEY h, LONG& status) {
  // On a 64-bit system a root may arrive as 0x80000002 or sign-extended as 0xFFFFFFFF80000002.
  // Both have the low half 0x80000002 and give roots[2]. Any other value with bits in the upper
  // half is refused, so it cannot match a handle by its low half alone.
  const auto v = reinterpret_cast<uintptr_t>(h);
  const auto low = static_cast<uint32_t>(v);
  const bool fits =
      v == low || v == static_cast<uintptr_t>(static_cast<intptr_t>(static_cast<int32_t>(low)));
  status = ERROR_INVALID_HANDLE;
  if (!fits) return nullptr;
  if (low >= 0x80000000u && low < 0x80000000u + kRootCount) {
    status = ERROR_SUCCESS;
    return s.tree.roots[low - 0x80000000u].get();
  }
  auto it = s.handles.find(low);
  if (it == s.handles.end()) return nullptr;
  // A deleted key gets its own status, because its handle is still in the table and must still be
  // closed.
  if (it->second->deleted) {
    status = ERROR_KEY_DELETED;
    return nullptr;
  }
  status = ERROR_SUCCESS;
  return it->second.get();
}

// The key must still be attached to the tree. For a name that is not there, operator[] would add
// an empty entry to the parent's map.
std::shared_ptr<Key> shared_of(Key* k) {
  if (!k->parent) {
    for (auto& r : S().tree.roots)
      if (r.get() == k) return r;
    return nullptr;
  }
  return k->parent->subkeys[fold(k->name)];
}

// The counter moves on with every attempt, so the number of a closed handle is not handed out
// again at once. After 0x100000 handles the numbers start over, and those still open are skipped.
// Null comes back only when every slot is taken.
HKEY add_handle(State& s, Key* k) {
  for (uint32_t tries = 0; tries < kHandleSlots; ++tries) {
    uint32_t h = kHandleBase + 4 * (s.next++ % kHandleSlots);
    if (!s.handles.count(h)) {
      s.handles[h] = shared_of(k);
      return reinterpret_cast<HKEY>(static_cast<uintptr_t>(h));
    }
  }
  return nullptr;
}

// Splits at '\' without checking the names themselves. "A\B" and "A\B\" both give {A, B}, a null
// or empty path gives no parts and so means the key itself, while "\A" and "A\\B" are refused for
// their empty component.
bool split_path(LPCWSTR subKey, std::vector<std::u16string>& parts) {
  if (!subKey) return true;
  std::u16string cur;
  for (const WCHAR* p = subKey;; ++p) {
    if (*p == u'\\' || *p == 0) {
      if (cur.empty()) {
        // A trailing '\' is allowed; any other empty component is not.
        if (*p == 0 && !parts.empty()) return true;
        if (*p == 0 && p == subKey) return true;
        return false;
      }
      parts.push_back(std::move(cur));
      cur.clear();
      if (*p == 0) return true;
    } else {
      cur += *p;
    }
  }
}

// A null name and an empty one both mean the key's default value.
std::u16string name_of(LPCWSTR name) { return name ? std::u16string(name) : std::u16string(); }

// The whole subtree is marked because key_of() looks only at the flag of the key it was given. An
// open handle on a grandchild would otherwise still seem valid.
void mark_deleted(Key& k) {
  k.deleted = true;
  for (auto& [f, sub] : k.subkeys) mark_deleted(*sub);
}

void touch(Key* k) { GetSystemTimeAsFileTime(&k->written); }

// Copies a name into a caller's buffer of `*chars` characters (NUL
// included); ERROR_MORE_DATA when it does not fit.
LONG give_name(const std::u16string& name, LPWSTR out, LPDWORD chars) {
  if (!chars) return ERROR_INVALID_PARAMETER;
  if (!out || name.size() + 1 > *chars) {
    if (out) *chars = static_cast<DWORD>(name.size() + 1);
    return out ? ERROR_MORE_DATA : ERROR_INVALID_PARAMETER;
  }
  std::memcpy(out, name.data(), name.size() * sizeof(WCHAR));
  out[name.size()] = 0;
  *chars = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

}  // namespace

// A null or empty path opens a further handle on the same key, with its own number to close. The
// options and access rights are ignored.
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  State& s = S();
  DeviceLock device;
  std::lock_guard g(s.lock);
  if (LONG r = ready(s)) return r;
  LONG status;
  Key* k = key_of(s, key, status);
  if (!k) return status;
  std::vector<std::u16string> parts;
  if (!split_path(subKey, parts)) return ERROR_BAD_PATHNAME;
  for (const auto& p : parts) {
    k = k->find_subkey(p);
    if (!k) return ERROR_FILE_NOT_FOUND;
  }
  HKEY h = add_handle(s, k);
  if (!h) return ERROR_NOT_ENOUGH_MEMORY;
  *result = h;
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR keyClass, DWORD, REGSAM,
                     LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  State& s = S();
  DeviceLock device;
  std::lock_guard g(s.lock);
  if (LONG r = ready(s)) return r;
  LONG status;
  Key* k = key_of(s, key, status);
  if (!k) return status;
  std::vector<std::u16string> parts;
  if (!split_path(subKey, parts)) return ERROR_BAD_PATHNAME;
  // All limits and names are checked before the first key is made, so a refused path leaves no
  // keys behind. With a limit of 512, a key at depth 510 can take two more levels but not three.
  if (k->depth + parts.size() > kMaxDepth) return ERROR_INVALID_PARAMETER;
  for (const auto& p : parts)
    if (!valid_key_name(p)) return ERROR_INVALID_PARAMETER;
  Key* firstNew = nullptr;
  bool created = false;
  for (const auto& p : parts) {
    k = k->make_subkey(p, created);
    // Only the topmost new key is remembered. Everything below it is new as well, so erasing this
    // one entry undoes the whole chain when the write fails.
    if (created && !firstNew) firstNew = k;
  }
  if (firstNew) {
    // The class goes to the last key of the path, and only when that key is new. Opening an
    // existing key leaves its class as it was.
    if (keyClass) k->keyClass = keyClass;
    if (!persist(s)) {
      firstNew->parent->subkeys.erase(fold(firstNew->name));
      return ERROR_CANTWRITE;
    }
  }
  HKEY h = add_handle(s, k);
  if (!h) return ERROR_NOT_ENOUGH_MEMORY;
  *result = h;
  if (disposition) *disposition = firstNew ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

// ready() is not called here, so handles can be closed even while the hive is damaged. Closing a
// root succeeds and changes nothing, and a handle on a deleted key is accepted too.
LONG RegCloseKey(HKEY key) {
  State& s = S();
  DeviceLock device;
  std::lock_guard g(s.lock);
  const auto v = reinterpret_cast<uintptr_t>(key);
  if (v > 0xFFFFFFFFu) {
    // A sign-extended root: closing it is allowed and does nothing.
    const auto low = static_cast<uint32_t>(v);
    LONG status;
    return low >= 0x80000000u && key_of(s, key, status) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
  }
  const auto low = static_cast<uint32_t>(v);
  if (low >= 0x80000000u && low < 0x80000000u + kRootCount) return ERROR_SUCCESS;
  return s.handles.erase(low) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize) {
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  State& s = S();
  DeviceLock device;
  std::lock_guard g(s.lock);
  if (LONG r = ready(s)) return r;
  LONG status;
  Key* k = key_of(s, key, status);
  if (!k) return status;
  const Value* v = k->find_value(name_of(valueName));
  if (!v) return ERROR_FILE_NOT_FOUND;
  // The type is stored before the size is checked, so the caller gets it together with
  // ERROR_MORE_DATA as well.
  if (type) *type = v->type;
  if (!dataSize) return ERROR_SUCCESS;
  const auto size = static_cast<DWORD>(v->data.size());
  // A null buffer only asks for the size, whatever *dataSize held. For 14 bytes of data, a 13-byte
  // buffer is left untouched and *dataSize becomes 14.
  if (data && *dataSize < size) {
    *dataSize = size;
    return ERROR_MORE_DATA;
  }
  if (data && size) std::memcpy(data, v->data.data(), size);
  *dataSize = size;
  return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data,
                    DWORD dataSize) {
  if (dataSize && !data) return ERROR_INVALID_PARAMETER;
  if (dataSize > CE_REG_MAX_VALUE_DATA) return ERROR_INVALID_PARAMETER;
  std::u16string name = name_of(valueName);
  if (name.size() > CE_REG_MAX_VALUE_NAME) return ERROR_INVALID_PARAMETER;
  State& s = S();
  DeviceLock device;
  std::lock_guard g(s.lock);
  if (LONG r = ready(s)) return r;
  LONG status;
  Key* k = key_of(s, key, status);
  if (!k) return status;
  Value fresh{name, type, std::vector<uint8_t>(data, data + dataSize)};
  if (Value* old = k->find_value(name)) {
    // The old value is copied whole before it is overwritten, so a failed write can put back its
    // type and data and not just its name.
    Value before = *old;
    fresh.name = old->name;  // the stored spelling stays
    *old = std::move(fresh);
    if (!persist(s)) {
      *k->find_value(name) = std::move(before);
      return ERROR_CANTWRITE;
    }
  } else {
    k->values.push_back(std::move(fresh));
    if (!persist(s)) {
      k->values.pop_back();
      return ERROR_CANTWRITE;
    }
  }
  touch(k);
  return ERROR_SUCCESS;
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  State& s = S();
  DeviceLock device;
  std::lock_guard g(s.lock);
  if (LONG r = ready(s)) return r;
  LONG status;
  Key* k = key_of(s, key, status);
  if (!k) return status;
  const std::u16string f = fold(name_of(valueName));
  // Removal keeps the index, so a failed write puts the value back in its old place and the
  // enumeration order does not change.
  for (size_t i = 0; i < k->values.size(); ++i) {
    if (fold(k->values[i].name) != f) continue;
    Value removed = std::move(k->values[i]);
    k->values.erase(k->values.begin() + static_cast<std::ptrdiff_t>(i));
    if (!persist(s)) {
      k->values.insert(k->values.begin() + static_cast<std::ptrdiff_t>(i), std::move(removed));
      return ERROR_CANTWRITE;
    }
    touch(k);
    return ERROR_SUCCESS;
  }
  return ERROR_FILE_NOT_FOUND;
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  State& s = S();
  DeviceLock device;
  std::lock_guard g(s.lock);
  if (LONG r = ready(s)) return r;
  LONG status;
  Key* k = key_of(s, key, status);
  if (!k) return status;
  std::vector<std::u16string> parts;
  if (!split_path(subKey, parts)) return ERROR_BAD_PATHNAME;
  if (parts.empty()) return ERROR_INVALID_PARAMETER;  // a key does not delete itself
  for (const auto& p : parts) {
    k = k->find_subkey(p);
    if (!k) return ERROR_FILE_NOT_FOUND;
  }
  Key* parent = k->parent;
  const std::u16string f = fold(k->name);
  // `held` keeps the key and its subtree alive once the parent's entry is erased, both for putting
  // it back and for marking it.
  std::shared_ptr<Key> held = parent->subkeys[f];
  parent->subkeys.erase(f);
  if (!persist(s)) {
    parent->subkeys[f] = held;
    return ERROR_CANTWRITE;
  }
  // Marking waits until the write has succeeded. After a failed write, handles open on the key or
  // below it go on working with nothing to reset.
  mark_deleted(*held);
  // Handles can outlive the parent, so the link to it is cut.
  held->parent = nullptr;
  touch(parent);
  return ERROR_SUCCESS;
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD, LPWSTR keyClass,
                   LPDWORD classChars, PFILETIME lastWriteTime) {
  if (!name || !nameChars || (keyClass && !classChars)) return ERROR_INVALID_PARAMETER;
  State& s = S();
  DeviceLock device;
  std::lock_guard g(s.lock);
  if (LONG r = ready(s)) return r;
  LONG status;
  Key* k = key_of(s, key, status);
  if (!k) return status;
  if (index >= k->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  auto it = k->subkeys.begin();
  // The index counts subkeys in the order of their folded names, so creating or deleting a key
  // shifts the indexes after it. A caller that deletes while enumerating has to allow for that.
  std::advance(it, index);
  const Key& sub = *it->second;
  // The class buffer is checked before the name is copied, so a class that does not fit leaves the
  // name and its count untouched.
  if (keyClass && sub.keyClass.size() + 1 > *classChars) {
    *classChars = static_cast<DWORD>(sub.keyClass.size() + 1);
    return ERROR_MORE_DATA;
  }
  if (LONG r = give_name(sub.name, name, nameChars)) return r;
  if (keyClass) give_name(sub.keyClass, keyClass, classChars);
  if (lastWriteTime) *lastWriteTime = sub.written;
  return ERROR_SUCCESS;
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameChars, LPDWORD,
                   LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (!valueName || !valueNameChars || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
  State& s = S();
  DeviceLock device;
  std::lock_guard g(s.lock);
  if (LONG r = ready(s)) return r;
  LONG status;
  Key* k = key_of(s, key, status);
  if (!k) return status;
  if (index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
  const Value& v = k->values[index];
  const auto size = static_cast<DWORD>(v.data.size());
  // Name and data sizes are both checked before anything is copied. Only the count that was too
  // small is changed, so the caller can enlarge that buffer and repeat the same index.
  if (v.name.size() + 1 > *valueNameChars) {
    *valueNameChars = static_cast<DWORD>(v.name.size() + 1);
    return ERROR_MORE_DATA;
  }
  if (data && *dataSize < size) {
    *dataSize = size;
    return ERROR_MORE_DATA;
  }
  give_name(v.name, valueName, valueNameChars);
  if (type) *type = v.type;
  if (data && size) std::memcpy(data, v.data.data(), size);
  if (dataSize) *dataSize = size;
  return ERROR_SUCCESS;
}

LONG RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classChars, LPDWORD, LPDWORD subKeys,
                      LPDWORD maxSubKeyChars, LPDWORD maxClassChars, LPDWORD values,
                      LPDWORD maxValueNameChars, LPDWORD maxValueBytes, LPDWORD securityDescriptor,
                      PFILETIME lastWriteTime) {
  if (keyClass && !classChars) return ERROR_INVALID_PARAMETER;
  State& s = S();
  DeviceLock device;
  std::lock_guard g(s.lock);
  if (LONG r = ready(s)) return r;
  LONG status;
  Key* k = key_of(s, key, status);
  if (!k) return status;
  // With no class buffer, the count alone returns the length without the NUL, so the buffer for a
  // second call needs one character more.
  if (keyClass) {
    if (LONG r = give_name(k->keyClass, keyClass, classChars)) return r;
  } else if (classChars) {
    *classChars = static_cast<DWORD>(k->keyClass.size());
  }
  // The longest names and classes are counted in characters without the NUL, the longest data in
  // bytes. A longest subkey of 10 characters needs an 11-character buffer in RegEnumKeyExW.
  DWORD longestKey = 0, longestClass = 0, longestName = 0, longestData = 0;
  for (const auto& [f, sub] : k->subkeys) {
    longestKey = std::max<DWORD>(longestKey, static_cast<DWORD>(sub->name.size()));
    longestClass = std::max<DWORD>(longestClass, static_cast<DWORD>(sub->keyClass.size()));
  }
  for (const auto& v : k->values) {
    longestName = std::max<DWORD>(longestName, static_cast<DWORD>(v.name.size()));
    longestData = std::max<DWORD>(longestData, static_cast<DWORD>(v.data.size()));
  }
  if (subKeys) *subKeys = static_cast<DWORD>(k->subkeys.size());
  if (maxSubKeyChars) *maxSubKeyChars = longestKey;
  if (maxClassChars) *maxClassChars = longestClass;
  if (values) *values = static_cast<DWORD>(k->values.size());
  if (maxValueNameChars) *maxValueNameChars = longestName;
  if (maxValueBytes) *maxValueBytes = longestData;
  if (securityDescriptor) *securityDescriptor = 0;
  if (lastWriteTime) *lastWriteTime = k->written;
  return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY key) {
  State& s = S();
  DeviceLock device;
  std::lock_guard g(s.lock);
  if (LONG r = ready(s)) return r;
  LONG status;
  if (!key_of(s, key, status)) return status;
  // Successful changes are already in the file, so a write is needed only when the last one
  // failed. The tree was rolled back at that point, so this stores the state before the failed
  // change and clears the flag.
  if (s.writeFailed && !persist(s)) return ERROR_CANTWRITE;
  return ERROR_SUCCESS;
}

// Loads even when nothing seems to have changed, which is what picks up a hive edited from
// outside, since such an edit does not move the generation.
LONG ce::registry_reload() {
  State& s = S();
  DeviceLock device;
  std::lock_guard g(s.lock);
  load(s, root_of(s));
  return s.damaged ? static_cast<LONG>(ERROR_BADDB) : static_cast<LONG>(ERROR_SUCCESS);
}

void ce::registry_use_own_hive(const char16_t* folder, const char16_t* hive, const char16_t* seed,
                               std::string (*root)()) {
  State& s = S();
  std::lock_guard g(s.lock);
  // The order follows Place's fields, hive, seed, folder, root, and not the order of the
  // parameters.
  s.place = Place{hive, seed, folder, root};
  s.loaded = false;  // the next call loads the new place, with no handles carried over
  s.handles.clear();
  g_ownHive = true;
}
