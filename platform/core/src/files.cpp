// Files and folders on device paths, resolved under the device root.
// Each component is matched without regard to case over the folder's
// listing (an exact match wins), new names keep their spelling, ".." stops
// at the root, and a component that is a symbolic link ends the resolution
// with "access denied": nothing under the root may lead outside it. Opened
// files join a share-mode table so a conflicting open, delete or rename
// fails with a sharing violation as on the device.
#include <dirent.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <time.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <mutex>
#include <vector>

#include "ce/cardmount.h"
#include "ce/clock.h"
#include "ce/codepage.h"
#include "ce/devicewide.h"
#include "ce/deviceio.h"
#include "ce/files.h"
#include "ce/filebatch.h"
#include "ce/utf.h"
#include "ce/wstr.h"
#include "ce/hostio.h"
#include "ce/kernel.h"
#include "ce/module.h"
#include "internal.h"

using namespace ce::detail;

namespace {

// The mutex is allocated once and not freed, so code that runs while the process is exiting can
// still take it.
std::mutex& root_lock() {
  static auto* m = new std::mutex;
  return *m;
}
// Static constructors of a program may ask for the root before this file's
// own objects are built (a program that carries the platform builds them in
// its link order), so the root lives in a function's static.
std::string& root_path() {
  static auto* root = new std::string;
  return *root;
}
// Guarded by root_lock(). Once true, device_root() no longer looks at the environment; it is set
// by the first device_root() call or by set_device_root(), whichever comes first.
bool g_root_set = false;
// Asked last by CreateFileW, after the stream services and the drivers registered by prefix have
// not taken the name.
ce::DeviceOpenHook g_device_hook = nullptr;
ce::DeviceIoHooks g_device_io{};

// One entry per prefix: add_device_driver overwrites the entry that has the same prefix instead of
// adding a second one, so driver_open can stop at its first match.
struct Driver {
  std::u16string prefix;  // upper case
  ce::DeviceOpenHook open;
  ce::DeviceIoHooks io;
  // May be null for a driver without control codes; control_hooks leaves such entries out.
  ce::DeviceControlHook control;
};
// Guards both drivers() and fixed_hooks(). It is held while the lists are copied or changed, not
// while a hook runs.
std::mutex& driver_lock() {
  static auto* m = new std::mutex;
  return *m;
}
std::vector<Driver>& drivers() {
  static auto* d = new std::vector<Driver>;
  return *d;
}
// Hooks asked before every driver's, which no driver of a family replaces:
// the stream services the device manager runs.
struct FixedHooks {
  ce::DeviceIoHooks io;
  ce::DeviceControlHook control;
};
std::vector<FixedHooks>& fixed_hooks() {
  static auto* v = new std::vector<FixedHooks>;
  return *v;
}

// Returns a copy of the hooks in the order they are asked: the fixed ones, the drivers in order of
// registration, then the single process-wide set. Working on a copy lets a hook add a driver
// without deadlocking on driver_lock().
std::vector<ce::DeviceIoHooks> io_hooks() {
  std::vector<ce::DeviceIoHooks> all;
  {
    std::lock_guard g(driver_lock());
    for (auto& f : fixed_hooks()) all.push_back(f.io);
    for (auto& d : drivers()) all.push_back(d.io);
  }
  all.push_back(g_device_io);
  return all;
}
std::vector<ce::DeviceControlHook> control_hooks() {
  std::vector<ce::DeviceControlHook> all;
  std::lock_guard g(driver_lock());
  // The control of a fixed entry is copied without a null test and DeviceIoControl calls what it
  // gets, so add_fixed_device_hooks needs a real function here.
  for (auto& f : fixed_hooks()) all.push_back(f.control);
  for (auto& d : drivers())
    if (d.control) all.push_back(d.control);
  return all;
}
// The driver for a device name ("SHL0:" -> "SHL"), if one was added.
ce::DeviceOpenHook driver_open(const WCHAR* name) {
  // The prefix is what stands before the first digit or colon, with ASCII letters raised to upper
  // case as add_device_driver stores them: "com10:" gives "COM". Null is returned when no driver
  // has that prefix.
  std::u16string prefix;
  for (const WCHAR* p = name; *p && !(*p >= u'0' && *p <= u'9') && *p != u':'; ++p)
    prefix += (*p >= u'a' && *p <= u'z') ? static_cast<char16_t>(*p - 32) : *p;
  std::lock_guard g(driver_lock());
  for (auto& d : drivers())
    if (d.prefix == prefix) return d.open;
  return nullptr;
}

// Creates each folder on the way down, as "mkdir -p" does: "/a/b" tries "/a" and then "/a/b", the
// empty piece before the first slash being skipped. Results are ignored because a folder that
// exists already fails with EEXIST, which is the normal case.
void make_dirs(const std::string& path) {
  std::string cur;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    cur = path.substr(0, j);
    if (!cur.empty()) ::mkdir(cur.c_str(), 0777);
    i = j + 1;
  }
}

// `missing` is the code for ENOENT. Calls that create or rename pass ERROR_PATH_NOT_FOUND, because
// there ENOENT means that the folder is absent, not the file.
DWORD error_from_errno(int e, DWORD missing = ERROR_FILE_NOT_FOUND) {
  switch (e) {
    case ENOENT: return missing;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    // An open with O_NOFOLLOW on a symbolic link fails with ELOOP, so a link is reported as access
    // denied.
    case ELOOP:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBUSY: return ERROR_SHARING_VIOLATION;
    default: return ERROR_GEN_FAILURE;
  }
}

// Works on the text alone: "root/a/b" gives "root/a", and a name without a slash lies in ".".
std::string parent_of(const std::string& host) {
  size_t p = host.find_last_of('/');
  return p == std::string::npos ? "." : host.substr(0, p);
}

// Uses lstat, so a symbolic link that points at a folder does not count as a folder.
bool is_dir(const std::string& host) {
  struct stat st;
  return ::lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// 2 when the folder exists and only the last name is missing, else 3.
DWORD missing_error(const std::string& host) {
  return is_dir(parent_of(host)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// Both kinds of slash separate, and empty pieces are dropped: "\a\\b/" gives "a" and "b". "." and
// ".." come through unchanged and are left for the caller to interpret.
std::vector<std::u16string> split(std::u16string_view p) {
  std::vector<std::u16string> parts;
  std::u16string cur;
  for (char16_t c : p) {
    if (c == u'\\' || c == u'/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// The length counts the colon: "COM1:" has 5 characters and passes, a lone ":" is too short. A
// slash of either kind makes it a path instead.
bool is_device_name(const WCHAR* name) {
  size_t n = ce_wcslen(name);
  return n >= 2 && n <= 8 && name[n - 1] == u':' && !ce_wcschr(name, u'\\') &&
         !ce_wcschr(name, u'/');
}

// The slashes are not listed because split() has already consumed them. The colon is, which is how
// a drive path that is not served by a drive root fails as an invalid name.
bool bad_name_char(char16_t c) {
  return c < 0x20 || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
         c == u'|';
}

// Produces the key of FolderIndex::names. Building an index and looking a name up must both use
// this same folding, or names would be missed.
std::u16string fold_case(const std::u16string& name) {
  std::u16string k(name);
  for (char16_t& c : k) c = ce_towlower(c);
  return k;
}

// A folder's names by their folded case, so a lookup costs the same in a
// folder of 20 or 20,000 entries. An index is trusted while the folder's
// status change time is the one it was built at and that time lay far
// enough in the past that a change in the same clock tick cannot hide
// behind it; any process's create, delete or rename in the folder moves it
// on (and a time set back by hand moves the change time too).
struct IndexedName {
  std::string name;
  unsigned char type;  // the listing's d_type (DT_UNKNOWN where it has none)
};
struct FolderIndex {
  // This time with dev and ino tells whether the index still describes the folder now found at the
  // same host path, including the case where another folder has taken that path.
  timespec ctime{};
  dev_t dev = 0;
  ino_t ino = 0;
  // The value of g_index_clock at the last use; the entry with the smallest value is evicted
  // first.
  uint64_t used = 0;
  std::unordered_map<std::u16string, IndexedName> names;
};
constexpr size_t kMaxFolderIndexes = 64;
constexpr int64_t kRacyNs = 100'000'000;
// Guards folder_indexes() and g_index_clock. match_entry lists a folder without holding it, so a
// slow listing does not hold up lookups in other folders.
std::mutex g_index_lock;
// A use counter, not a time: a larger value means a more recent use.
uint64_t g_index_clock = 0;
std::unordered_map<std::string, FolderIndex>& folder_indexes() {
  static auto* m = new std::unordered_map<std::string, FolderIndex>;
  return *m;
}

// With kRacyNs at 100 ms, a folder changed 50 ms ago is not settled and one changed 200 ms ago is.
// A change time in the future gives a negative age, which also counts as not settled.
bool settled(const timespec& t) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const int64_t age =
      (static_cast<int64_t>(now.tv_sec) - t.tv_sec) * 1'000'000'000 + (now.tv_nsec - t.tv_nsec);
  return age > kRacyNs;
}

// Whether the entry `name` of `dir` is a symbolic link, by the listing's
// type where it gave one.
bool is_link_entry(const std::string& dir, const IndexedName& n) {
  // Some file systems give no type in their listings; only then is the extra lstat needed.
  if (n.type != DT_UNKNOWN) return n.type == DT_LNK;
  struct stat st;
  return ::lstat((dir + "/" + n.name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Finds `name` in host folder `dir` without regard to case, and tells
// whether it is a symbolic link. Empty when absent.
std::string match_entry(const std::string& dir, const std::u16string& name, bool& link) {
  // Looks in three places, cheapest first: the exact spelling by lstat, a stored index that still
  // matches the folder, and a fresh listing. The result is the name as the host spells it, so
  // callers must append it instead of the name they asked for.
  link = false;
  std::string exact = ce::to_utf8(name);
  struct stat st;
  if (::lstat((dir + "/" + exact).c_str(), &st) == 0) {
    link = S_ISLNK(st.st_mode);
    return exact;
  }
  struct stat ds;
  // Taken before the listing is read. If the folder changes while it is being listed, its change
  // time moves past the one kept here and the next lookup discards the index.
  if (::stat(dir.c_str(), &ds) != 0 || !S_ISDIR(ds.st_mode)) return {};
  const std::u16string key = fold_case(name);
  {
    std::lock_guard lk(g_index_lock);
    auto it = folder_indexes().find(dir);
    if (it != folder_indexes().end()) {
      FolderIndex& ix = it->second;
      if (ix.dev == ds.st_dev && ix.ino == ds.st_ino && ix.ctime.tv_sec == ds.st_ctim.tv_sec &&
          ix.ctime.tv_nsec == ds.st_ctim.tv_nsec) {
        // Marks the index as recently used, so that eviction prefers another one.
        ix.used = ++g_index_clock;
        auto n = ix.names.find(key);
        // A matching index is complete, so a name missing from it is absent from the folder and no
        // listing is needed.
        if (n == ix.names.end()) return {};
        link = is_link_entry(dir, n->second);
        return n->second.name;
      }
      // The folder has changed since the index was built. The stale entry goes now, and a new one
      // is built below after the lock is released.
      folder_indexes().erase(it);
    }
  }
  DIR* d = ::opendir(dir.c_str());
  if (!d) return {};
  FolderIndex ix;
  ix.ctime = ds.st_ctim;
  ix.dev = ds.st_dev;
  ix.ino = ds.st_ino;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    // The first spelling listed wins, as a walk of the listing would find it.
    ix.names.emplace(fold_case(ce::from_utf8(e->d_name)), IndexedName{e->d_name, e->d_type});
  }
  ::closedir(d);
  // Looked up before the index is stored, because the store below moves the map away.
  auto n = ix.names.find(key);
  std::string found;
  if (n != ix.names.end()) {
    found = n->second.name;
    link = is_link_entry(dir, n->second);
  }
  // A folder changed a moment ago is answered from this listing but not remembered, so the next
  // inexact lookup lists it again.
  if (settled(ds.st_ctim)) {
    std::lock_guard lk(g_index_lock);
    auto& all = folder_indexes();
    // Makes room before inserting, which keeps the number of indexes at or below
    // kMaxFolderIndexes.
    if (all.size() >= kMaxFolderIndexes) {
      auto oldest = std::min_element(all.begin(), all.end(), [](const auto& a, const auto& b) {
        return a.second.used < b.second.used;
      });
      all.erase(oldest);
    }
    ix.used = ++g_index_clock;
    all[dir] = std::move(ix);
  }
  return found;
}

// Share-mode table: host file identity -> opens.
struct OpenEntry {
  // The access bits as given to CreateFileW, kept with the share mode so that later opens can be
  // checked against both.
  DWORD access;
  DWORD share;
};
std::mutex g_share_lock;
// Keyed by device and inode, so one file reached through different spellings or hard links has one
// list. The pointer in each pair is the owning FileObj and serves only as a tag for removal. The
// table lives in this process's memory.
std::map<std::pair<dev_t, ino_t>, std::vector<std::pair<const void*, OpenEntry>>>& shares() {
  static auto* s =
      new std::map<std::pair<dev_t, ino_t>, std::vector<std::pair<const void*, OpenEntry>>>;
  return *s;
}

// The check runs both ways: what each open does must be allowed by the other's share mode. With a
// file open for reading and FILE_SHARE_READ, a second open for writing conflicts, because the
// first does not share writing. An access of 0 adds no demand of its own.
bool conflicts(const OpenEntry& a, const OpenEntry& b) {
  bool ar = a.access & (GENERIC_READ | GENERIC_ALL), aw = a.access & (GENERIC_WRITE | GENERIC_ALL);
  bool br = b.access & (GENERIC_READ | GENERIC_ALL), bw = b.access & (GENERIC_WRITE | GENERIC_ALL);
  return (ar && !(b.share & FILE_SHARE_READ)) || (aw && !(b.share & FILE_SHARE_WRITE)) ||
         (br && !(a.share & FILE_SHARE_READ)) || (bw && !(a.share & FILE_SHARE_WRITE));
}

// False for a path that does not exist. An open with no access bits still counts, since it too has
// an entry in the table.
bool is_open(const std::string& host) {
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0) return false;
  std::lock_guard lk(g_share_lock);
  auto it = shares().find({st.st_dev, st.st_ino});
  return it != shares().end() && !it->second.empty();
}

// Owns the descriptor and the place in the share table; both are given up when the last reference
// goes, which may be after CloseHandle if another thread is still inside a read or write.
struct FileObj : KObject {
  FileObj() : KObject(Kind::File) {}
  // The share entry goes before the descriptor is closed. While the descriptor is open the inode
  // number cannot be reused, so the key surely still means this file. Entries are matched by
  // owner, so other opens of the file stay listed.
  ~FileObj() override {
    {
      std::lock_guard lk(g_share_lock);
      auto it = shares().find(id);
      if (it != shares().end()) {
        auto& v = it->second;
        v.erase(std::remove_if(v.begin(), v.end(), [&](auto& p) { return p.first == this; }),
                v.end());
        // Dropping empty lists keeps the table from growing with each file that was once open.
        if (v.empty()) shares().erase(it);
      }
    }
    if (fd >= 0) ::close(fd);
  }
  int fd = -1;
  DWORD access = 0;
  // Remains zero until the open file is identified, and is set back to zero when a sharing
  // conflict refuses the open.
  std::pair<dev_t, ino_t> id{};
};

// A search is a snapshot: FindFirstFileW fills the entries once and FindNextFileW walks them, so
// later changes in the folder do not show.
struct FindObj : KObject {
  FindObj() : KObject(Kind::Find) {}
  std::vector<WIN32_FIND_DATAW> entries;
  // Index of the entry to hand out next; FindNextFileW reads and advances it under klock().
  size_t next = 0;
};

// A FILETIME counts steps of 100 ns from 1601, and the constant is the distance from there to
// 1970. One second after the start of 1970 becomes 116444736010000000.
FILETIME to_filetime(const timespec& ts) {
  uint64_t t = static_cast<uint64_t>(ts.tv_sec) * 10000000ull +
               static_cast<uint64_t>(ts.tv_nsec) / 100 + 116444736000000000ull;
  return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

// The inverse of to_filetime. Times before 1970 are clamped to 1970, because the subtraction is
// unsigned and would wrap around.
timespec from_filetime(const FILETIME& ft) {
  uint64_t t = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  t = t > 116444736000000000ull ? t - 116444736000000000ull : 0;
  timespec ts;
  ts.tv_sec = static_cast<time_t>(t / 10000000ull);
  ts.tv_nsec = static_cast<decltype(ts.tv_nsec)>((t % 10000000ull) * 100);
  return ts;
}

// Creation times: one set through SetFileTime is kept with the file (an
// extended attribute, or in the process where the file system has none);
// else the file system's birth time, else the last write.
constexpr const char* kCreatedAttr = "user.ce.created";
// Guards both in-process fallbacks, created_fallback() and hidden_fallback().
std::mutex g_created_lock;
// Keyed by device and inode and kept in memory, so a time stored here follows a rename but is lost
// when the process ends.
std::map<std::pair<dev_t, ino_t>, FILETIME>& created_fallback() {
  static auto* m = new std::map<std::pair<dev_t, ino_t>, FILETIME>;
  return *m;
}

// Reads the lowest byte first, as set_creation_time writes it, so the stored form does not depend
// on the host's byte order: the bytes 1, 2 and six zeros give 0x0201, that is 513.
FILETIME filetime_of_bytes(const unsigned char b[8]) {
  uint64_t t = 0;
  for (int i = 7; i >= 0; --i) t = (t << 8) | b[i];
  return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

// `fd` open on the file, or -1 with `host` naming it (links not followed).
FILETIME creation_time(int fd, const std::string& host, const struct stat& st) {
  unsigned char b[8];
  ssize_t n = fd >= 0 ? ::fgetxattr(fd, kCreatedAttr, b, sizeof b)
                      : ::lgetxattr(host.c_str(), kCreatedAttr, b, sizeof b);
  // A value of any other length is ignored, and the search goes on with the fallback table and the
  // file system.
  if (n == static_cast<ssize_t>(sizeof b)) return filetime_of_bytes(b);
  {
    std::lock_guard lk(g_created_lock);
    auto it = created_fallback().find({st.st_dev, st.st_ino});
    if (it != created_fallback().end()) return it->second;
  }
  struct statx sx {};
  // AT_EMPTY_PATH with an empty name makes statx describe the descriptor itself.
  const int rc = fd >= 0 ? ::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx)
                         : ::statx(AT_FDCWD, host.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx);
  // statx succeeds even where the file system keeps no birth time; the mask tells whether the
  // field was filled in.
  if (rc == 0 && (sx.stx_mask & STATX_BTIME))
    return to_filetime(timespec{static_cast<time_t>(sx.stx_btime.tv_sec),
                                static_cast<long>(sx.stx_btime.tv_nsec)});
  return to_filetime(st.st_mtim);
}

// Returns false with errno set by the failed call. Only "not supported" leads to the in-process
// table; a refusal such as a missing permission is reported, not hidden.
bool set_creation_time(int fd, const FILETIME& ft) {
  const uint64_t t = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  unsigned char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(t >> (8 * i));
  if (::fsetxattr(fd, kCreatedAttr, b, sizeof b, 0) == 0) return true;
  if (errno != ENOTSUP && errno != EOPNOTSUPP) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  std::lock_guard lk(g_created_lock);
  created_fallback()[{st.st_dev, st.st_ino}] = ft;
  return true;
}

// The hidden attribute is kept with the file like a creation time: an
// extended attribute, or in the process where the file system has none.
constexpr const char* kHiddenAttr = "user.ce.hidden";
std::set<std::pair<dev_t, ino_t>>& hidden_fallback() {
  static auto* s = new std::set<std::pair<dev_t, ino_t>>;
  return *s;
}

bool is_hidden(const std::string& host, const struct stat& st) {
  char b;
  // The attribute holds '0' or '1' and wins when it can be read, so a stored '0' means not hidden
  // whatever the table says.
  if (::lgetxattr(host.c_str(), kHiddenAttr, &b, 1) == 1) return b == '1';
  std::lock_guard lk(g_created_lock);
  return hidden_fallback().count({st.st_dev, st.st_ino}) != 0;
}

// Clearing the bit writes '0' instead of removing the attribute. In the fallback, presence in the
// set is the hidden state, so clearing erases the entry.
bool set_hidden(const std::string& host, const struct stat& st, bool hidden) {
  const char b = hidden ? '1' : '0';
  if (::lsetxattr(host.c_str(), kHiddenAttr, &b, 1, 0) == 0) return true;
  if (errno != ENOTSUP && errno != EOPNOTSUPP) return false;
  std::lock_guard lk(g_created_lock);
  if (hidden)
    hidden_fallback().insert({st.st_dev, st.st_ino});
  else
    hidden_fallback().erase({st.st_dev, st.st_ino});
  return true;
}

// `host` names the file (links not followed).
DWORD attributes_of(const struct stat& st, const std::string& host) {
  DWORD a = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  // Read-only is the absence of the owner's write bit, the same bit that DeleteFileW and CopyFileW
  // test and SetFileAttributesW changes.
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  if (is_hidden(host, st)) a |= FILE_ATTRIBUTE_HIDDEN;
  return a;
}

// Whether an attribute list (llistxattr's names, each ending in a zero)
// holds `name`.
bool lists_attribute(const char* list, ssize_t size, const char* name) {
  // A negative size, as llistxattr returns on failure, skips the loop and gives false. For "ab",
  // zero, "c", zero the size is 5, and the names are tested at offsets 0 and 3.
  for (ssize_t at = 0; at < size;) {
    const size_t n = strnlen(list + at, static_cast<size_t>(size - at));
    if (std::strcmp(list + at, name) == 0) return true;
    at += static_cast<ssize_t>(n) + 1;
  }
  return false;
}

// A folder entry's find data, as attributes_of and creation_time give it,
// from one statx and one attribute listing: the attributes of ours are
// read only where the file has them (a walk of a folder made four calls
// a file). False for a link or an entry that went.
bool find_data_of(const std::string& entry, WIN32_FIND_DATAW& w) {
  // Mirrors attributes_of and creation_time without calling them, so a change in how either kind
  // of data is stored has to be made here as well.
  struct statx sx {};
  if (::statx(AT_FDCWD, entry.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) !=
          0 ||
      S_ISLNK(sx.stx_mode))
    return false;
  // Filled only with what is used below. The device number is rebuilt with makedev so that it
  // equals the st_dev from lstat and fstat under which the fallback tables are keyed.
  struct stat st {};
  st.st_mode = sx.stx_mode;
  st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  st.st_ino = sx.stx_ino;
  const auto ts = [](const statx_timestamp& t) {
    return timespec{static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)};
  };
  char names[1024];
  const ssize_t listed = ::llistxattr(entry.c_str(), names, sizeof names);
  // A list too long for the buffer: each attribute is asked for instead.
  const bool unknown = listed < 0 && errno == ERANGE;
  // When the list did not fit, `unknown` is true and the unfilled buffer is not scanned. When
  // listing failed for another reason, both flags are false and the in-process tables decide.
  const bool hiddenSet = unknown || lists_attribute(names, listed, kHiddenAttr);
  const bool createdSet = unknown || lists_attribute(names, listed, kCreatedAttr);
  bool hidden = false, haveCreated = false;
  char h;
  unsigned char b[8];
  if (hiddenSet && ::lgetxattr(entry.c_str(), kHiddenAttr, &h, 1) == 1) {
    hidden = h == '1';
  } else {
    std::lock_guard lk(g_created_lock);
    hidden = hidden_fallback().count({st.st_dev, st.st_ino}) != 0;
  }
  if (createdSet && ::lgetxattr(entry.c_str(), kCreatedAttr, b, sizeof b) == sizeof b) {
    w.ftCreationTime = filetime_of_bytes(b);
    haveCreated = true;
  } else {
    std::lock_guard lk(g_created_lock);
    auto it = created_fallback().find({st.st_dev, st.st_ino});
    if (it != created_fallback().end()) {
      w.ftCreationTime = it->second;
      haveCreated = true;
    }
  }
  if (!haveCreated)
    w.ftCreationTime =
        to_filetime((sx.stx_mask & STATX_BTIME) ? ts(sx.stx_btime) : ts(sx.stx_mtime));
  w.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (!(st.st_mode & S_IWUSR)) w.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
  if (hidden) w.dwFileAttributes |= FILE_ATTRIBUTE_HIDDEN;
  w.ftLastAccessTime = to_filetime(ts(sx.stx_atime));
  w.ftLastWriteTime = to_filetime(ts(sx.stx_mtime));
  // Folders report size 0 instead of the host's directory size.
  const uint64_t size = S_ISDIR(st.st_mode) ? 0 : sx.stx_size;
  // The size is split into two 32-bit halves: 5 GiB, 5368709120 bytes, gives 1 here and 1073741824
  // in the low half.
  w.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  w.nFileSizeLow = static_cast<DWORD>(size);
  // Only the low 32 bits of the inode number fit here.
  w.dwOID = static_cast<DWORD>(st.st_ino);
  return true;
}

// A "*" is tried against each remaining tail of the name, the empty one included; "?" takes
// exactly one character. For "a*c" and "abbc" the star is tried with nothing, "b" and then "bb",
// after which "c" matches. The star is handled before the end-of-name test so that "a*" matches
// "a".
bool wildcard_match(const char16_t* p, const char16_t* s) {
  if (!*p) return !*s;
  if (*p == u'*') {
    for (;; ++s) {
      if (wildcard_match(p + 1, s)) return true;
      if (!*s) return false;
    }
  }
  if (!*s) return false;
  if (*p != u'?' && ce_towlower(*p) != ce_towlower(*s)) return false;
  return wildcard_match(p + 1, s + 1);
}

// The returned shared pointer keeps the descriptor open for the length of the caller's operation,
// even if another thread closes the handle meanwhile. A failure has already set the last error.
std::shared_ptr<FileObj> file_of(HANDLE h) {
  auto f = lookup_as<FileObj>(h, Kind::File);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

// Write-failure seam (fail_file_writes_from). 0: disarmed.
std::atomic<uint32_t> g_fail_countdown{0};
// Once the countdown has run out, writes keep failing until fail_file_writes_from is called again.
std::atomic<bool> g_failing{false};

}  // namespace

// Counts one write; true when it must fail.
bool ce::detail::injected_write_failure() {
  // With the countdown at 3, two calls return false, the third returns true and sets g_failing,
  // and those after it return true at once.
  if (g_failing.load()) return true;
  uint32_t n = g_fail_countdown.load();
  while (n > 0) {
    // A failed exchange reloads n, so the loop goes on with the value another thread left. That
    // way two threads cannot use up the same count.
    if (g_fail_countdown.compare_exchange_weak(n, n - 1)) {
      if (n == 1) {
        g_failing = true;
        return true;
      }
      return false;
    }
  }
  return false;
}

// True only while the card is set as full and the path lies inside the card's folder; both sides
// are made absolute before they are compared.
bool ce::detail::card_full_write(const std::string& hostPath) {
  if (!ce::card_full() || hostPath.empty()) return false;
  char* card = ::realpath((ce::device_root() + "/SDMMC").c_str(), nullptr);
  if (!card) return false;
  // The slash at the end keeps a neighbour such as "SDMMC2" from matching.
  const std::string folder = std::string(card) + "/";
  std::free(card);
  // The path as the descriptor names it (absolute), or as given.
  char* real = ::realpath(hostPath.c_str(), nullptr);
  // realpath fails for a file that does not exist yet; the path is then compared as it was given.
  const std::string path = real ? real : hostPath;
  std::free(real);
  return path.compare(0, folder.size(), folder) == 0;
}

// Finds the file's path through the descriptor's link in /proc and asks the overload above. The
// state is tested first, so normal writes do not pay for the readlink.
bool ce::detail::card_full_write(int fd) {
  if (!ce::card_full() || fd < 0) return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  std::string path(4096, '\0');
  const ssize_t n = ::readlink(link, path.data(), path.size());
  if (n <= 0) return false;
  // readlink writes no terminating zero; the returned length ends the string.
  path.resize(static_cast<size_t>(n));
  return card_full_write(path);
}

namespace {

using ce::detail::injected_write_failure;

bool write_all(int fd, const void* data, size_t size) {
  return ce::io_write(fd, data, size, -1) >= 0;
}

// The "." stands where a file name would be: ce::sync_folder_of gives the same call a file's path,
// while here the folder itself is known.
void sync_dir(const std::string& dir) { ce::io_sync_folder_of((dir + "/.").c_str()); }

}  // namespace

namespace ce {

// The first call fixes the root, from DEVICE_ROOT or the default "./device", and creates its
// folders. A copy is returned because set_device_root may change the string in another thread.
std::string device_root() {
  std::lock_guard lk(root_lock());
  std::string& root = root_path();
  if (!g_root_set) {
    const char* env = std::getenv("DEVICE_ROOT");
    // An empty variable counts as unset. Trailing slashes are cut off next, since paths are built
    // by adding "/" and a name; a root of "/" keeps its slash.
    root = env && *env ? env : "./device";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    g_root_set = true;
    make_dirs(root);
  }
  return root;
}

// Affects paths resolved from now on; files already open keep their descriptors. Folder indexes
// need no clearing, as they are keyed by the full host path.
void set_device_root(const std::string& hostFolder) {
  std::lock_guard lk(root_lock());
  std::string& root = root_path();
  root = hostFolder.empty() ? "./device" : hostFolder;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  g_root_set = true;
  make_dirs(root);
}

namespace {

// Drive roots of a PC process, by letter; none on the device.
std::mutex& drive_lock() {
  static std::mutex m;
  return m;
}
// Index 0 is drive A. A null entry means the process has no such drive. The function is called on
// each resolution, so a root may change over time.
std::string (*g_drive_roots[26])() = {};

// The drive a path starts with ("C:\...", "c:/..." or "C:"), -1 when none.
int drive_of(const WCHAR* path) {
  // "C:\x", "c:/x" and "C:" give 2, while "C:x" gives -1 because a slash or the end must follow
  // the colon. The tests read one character further only after the one before has matched, so
  // short strings are not overrun.
  const char16_t c = path[0];
  const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  if (!letter || path[1] != u':') return -1;
  if (path[2] != 0 && path[2] != u'\\' && path[2] != u'/') return -1;
  // Setting bit 0x20 turns an ASCII capital into its small letter and leaves small letters alone.
  return (c | 0x20) - u'a';
}

// Expects a value from 0 to 25, as drive_of gives for a drive. Only the pointer is fetched under
// the lock; the caller runs the function after the lock is released.
std::string (*drive_root_source(int drive))() {
  std::lock_guard lk(drive_lock());
  return g_drive_roots[drive];
}

// The card's mounting deadline lives in the device table when the broker
// runs (its clock then is the device clock, or the host's monotonic clock,
// which every process reads alike), else in this process.
std::atomic<uint64_t> g_card_ready_ms{0};
std::atomic<uint32_t> g_card_error{0};
std::atomic<uint32_t> g_card_read_only{0};
std::atomic<uint32_t> g_card_full{0};

// Setting the deadline and testing it both go through here, so the two times come from the same
// clock.
uint64_t card_clock_ms() {
  dev::Table* t = dev::table();
  if (t == nullptr || t->clock_virtual.load()) return ce::clock_now_ms();
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// Resolves the components of `path` under the host folder `root`: names
// matched without regard to case, ".." clamped at the root, nothing
// through a symbolic link; the card fails while it is mounting.
// With `fd`, the exact spelling is first opened whole with `flags` (no
// link anywhere on its way): one call where an exact path is met, -1 in
// *fd where the names are matched one by one instead.
bool resolve_under(std::string cur, std::u16string_view path, bool cardAliases,
                   std::string& hostPath, int flags = 0, int* fd = nullptr) {
  // All ".." are worked out on the text before the host is looked at: "x\..\y" is "y" even when
  // "x" does not exist, and "\..\a" is "a".
  std::vector<std::u16string> parts;
  for (auto& c : split(path)) {
    if (c == u".") continue;
    if (c == u"..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    for (char16_t ch : c) {
      if (bad_name_char(ch)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
      }
    }
    parts.push_back(c);
  }
  // The memory card answers to three names; its host folder is "SDMMC".
  if (cardAliases && !parts.empty() &&
      (_wcsicmp(parts[0].c_str(), u"SDMMC Card") == 0 ||
       _wcsicmp(parts[0].c_str(), u"Storage Card") == 0))
    parts[0] = u"SDMMC";
  // Applies to the card's folder itself as well as to what lies in it, and comes before any host
  // lookup, so the card looks absent until it is mounted.
  if (cardAliases && !parts.empty() && _wcsicmp(parts[0].c_str(), u"SDMMC") == 0) {
    if (const DWORD mounting = ce::card_mounting_error()) {
      SetLastError(mounting);
      return false;
    }
  }
  if (fd) {
    *fd = -1;
    // Remembered for the process after one refusal, so later opens do not repeat a system call
    // that cannot work here.
    static std::atomic<bool> g_no_openat2{false};
    if (!g_no_openat2.load(std::memory_order_relaxed)) {
      std::string exact = cur;
      for (const auto& c : parts) exact += "/" + ce::to_utf8(c);
      // Starts out all zero because the kernel rejects fields it does not expect to be set.
      open_how how{};
      how.flags = static_cast<uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
      // Refuses a link anywhere on the path, the root's own part included. Such a failure is not
      // final: the walk below then decides name by name, and it looks only at names under the
      // root.
      how.resolve = RESOLVE_NO_SYMLINKS;
      const long got = ::syscall(SYS_openat2, AT_FDCWD, exact.c_str(), &how, sizeof how);
      if (got >= 0) {
        *fd = static_cast<int>(got);
        hostPath = std::move(exact);
        return true;
      }
      // A kernel without it, or a sandbox that refuses it: names one by one.
      if (errno == ENOSYS || errno == EPERM || errno == EINVAL)
        g_no_openat2.store(true, std::memory_order_relaxed);
    }
  }
  // Turns false at the first name that is not found; nothing can exist below it, so the rest is
  // added as spelled. With "temp" on the host, "\Temp\New\A.txt" becomes "temp/New/A.txt" under
  // the root. The function still returns true, and the caller finds out what is missing.
  bool matching = true;
  for (size_t i = 0; i < parts.size(); ++i) {
    const auto& c = parts[i];
    if (matching) {
      bool link = false;
      std::string actual = match_entry(cur, c, link);
      if (actual.empty()) {
        matching = false;
        cur += "/" + ce::to_utf8(c);
        continue;
      }
      // The host's own spelling is used, since the host's file system may tell case apart.
      cur += "/" + actual;
      // A link as the last name is the link itself (it can be deleted or
      // renamed; opening it fails); through a link nothing resolves.
      if (i + 1 < parts.size() && link) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
      }
    } else {
      cur += "/" + ce::to_utf8(c);
    }
  }
  hostPath = cur;
  return true;
}

// A change to a path on a write-protected card: fails it with
// ERROR_WRITE_PROTECT.
bool card_write_denied(const WCHAR* devicePath) {
  // Returns true only after setting the last error, so callers can return at once. A null path
  // gives false and is left for the resolution to report.
  if (!devicePath || !ce::card_read_only() || drive_of(devicePath) >= 0) return false;
  auto parts = split(devicePath);
  while (!parts.empty() && parts[0] == u".") parts.erase(parts.begin());
  if (parts.empty()) return false;
  const char16_t* first = parts[0].c_str();
  // These three names must stay the same as the ones resolve_under accepts for the card.
  if (_wcsicmp(first, u"SDMMC") != 0 && _wcsicmp(first, u"SDMMC Card") != 0 &&
      _wcsicmp(first, u"Storage Card") != 0)
    return false;
  // The card folder itself is not the card's content.
  if (parts.size() == 1) return false;
  SetLastError(ERROR_WRITE_PROTECT);
  return true;
}

}  // namespace

void set_drive_root_source(char letter, std::string (*root)()) {
  // Capital and small letters reach the same slot: 'C' and 'c' both give 2. Anything outside 0 to
  // 25 is ignored, and a null function takes the drive away.
  const int drive = (letter | 0x20) - 'a';
  if (drive < 0 || drive >= 26) return;
  std::lock_guard lk(drive_lock());
  g_drive_roots[drive] = root;
}

void set_card_mounting(uint32_t ms, DWORD error) {
  // A duration of 0 ends the mounting at once; 500 ms at clock 10000 sets the deadline to 10500.
  const uint64_t until = ms == 0 ? 0 : card_clock_ms() + ms;
  if (dev::Table* t = dev::table()) {
    // The error is stored before the deadline, and card_mounting_error reads them in the opposite
    // order, so a reader that sees the new deadline also finds its error.
    t->card_error.store(error);
    t->card_ready_ms.store(until);
  } else {
    g_card_error.store(error);
    g_card_ready_ms.store(until);
  }
}

void set_card_read_only(bool readOnly) {
  if (dev::Table* t = dev::table())
    t->card_read_only.store(readOnly ? 1 : 0);
  else
    g_card_read_only.store(readOnly ? 1 : 0);
}

bool card_read_only() {
  dev::Table* t = dev::table();
  return (t ? t->card_read_only.load() : g_card_read_only.load()) != 0;
}

void set_card_full(bool full) {
  if (dev::Table* t = dev::table())
    t->card_full.store(full ? 1 : 0);
  else
    g_card_full.store(full ? 1 : 0);
}

bool card_full() {
  dev::Table* t = dev::table();
  return (t ? t->card_full.load() : g_card_full.load()) != 0;
}

// 0 when the card can be used, else the error to report. The mounting ends by the clock passing
// the deadline; no timer or second call is needed.
DWORD card_mounting_error() {
  dev::Table* t = dev::table();
  const uint64_t until = t ? t->card_ready_ms.load() : g_card_ready_ms.load();
  if (until == 0 || card_clock_ms() >= until) return 0;
  return t ? t->card_error.load() : g_card_error.load();
}

bool resolve_device_path(const WCHAR* devicePath, std::string& hostPath) {
  if (!devicePath || !*devicePath) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  // The longest accepted path has MAX_PATH - 1 characters, which leaves room for the terminating
  // zero. The bounded length call stops at MAX_PATH.
  if (ce_wcsnlen(devicePath, MAX_PATH) >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  // A PC path on a drive the process has; on the device a drive letter is
  // an invalid name.
  const int drive = drive_of(devicePath);
  if (drive >= 0) {
    // Skips the two characters of "C:" and resolves the rest under the drive's root, without the
    // card names. When the drive has no source, the whole path goes to the device root, where the
    // colon makes it an invalid name.
    if (auto root = drive_root_source(drive))
      return resolve_under(root(), std::u16string_view(devicePath + 2), false, hostPath);
  }
  return resolve_under(device_root(), devicePath, true, hostPath);
}

// resolve_device_path, opening a path met in its exact spelling at once
// (see resolve_under); *fd is -1 where it was not opened.
bool resolve_device_path_open(const WCHAR* devicePath, int flags, std::string& hostPath, int& fd) {
  // Set first, so that the caller sees -1 on each early return. A descriptor of 0 or more belongs
  // to the caller, who must close it.
  fd = -1;
  if (!devicePath || !*devicePath) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (ce_wcsnlen(devicePath, MAX_PATH) >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  const int drive = drive_of(devicePath);
  if (drive >= 0) {
    if (auto root = drive_root_source(drive))
      return resolve_under(root(), std::u16string_view(devicePath + 2), false, hostPath, flags,
                           &fd);
  }
  return resolve_under(device_root(), devicePath, true, hostPath, flags, &fd);
}

bool resolve_device_path(const char* devicePath, std::string& hostPath) {
  if (!devicePath) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  return resolve_device_path(from_ansi(devicePath).c_str(), hostPath);
}

// Stricter than resolution, which stops ".." at the root: here a path that climbs above the root
// at some point is refused. A colon is refused too, which rules out drives and device names.
bool device_path_is_contained(const WCHAR* devicePath) {
  if (!devicePath || !*devicePath || ce_wcschr(devicePath, u':')) return false;
  int depth = 0;
  for (auto& c : split(devicePath)) {
    if (c == u".") continue;
    if (c == u"..") {
      // For "a\..\..\b" the depth goes 1, 0, -1, and the path is refused although it would resolve
      // to "b".
      if (--depth < 0) return false;
    } else {
      ++depth;
    }
  }
  // The resolution must succeed as well, which refuses a path that leads through a symbolic link.
  // Only this step can set the last error.
  std::string host;
  return resolve_device_path(devicePath, host);
}

bool device_path_is_contained(const char* devicePath) {
  return devicePath && device_path_is_contained(from_ansi(devicePath).c_str());
}

// Writes a temporary file, syncs it, renames it over the target and then syncs the folder. A
// reader of the target finds either the old content or the complete new one, and a failure before
// the rename leaves the old file in place.
BOOL write_file_atomic(LPCWSTR devicePath, const void* data, size_t size) {
  std::string host;
  if (!resolve_device_path(devicePath, host)) return FALSE;
  if (is_dir(host)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!is_dir(parent_of(host))) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // In the target's own folder, because a rename is atomic only within one file system.
  // remove_stale_temporaries recognises this form of name, so the two must change together.
  std::string tmp = host + ".~tmpXXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    SetLastError(error_from_errno(errno, ERROR_PATH_NOT_FOUND));
    return FALSE;
  }
  ::fchmod(
      fd, 0666 & ~[] {
        // mkstemp creates the file for its owner alone, so it gets the mode an ordinary create
        // would give: with a umask of 022, 0666 becomes 0644. The umask can be read only by
        // setting it, hence the second call that puts it back.
        mode_t m = ::umask(0);
        ::umask(m);
        return m;
      }());
  bool ok = write_all(fd, data, size) && ce::io_sync(fd) == 0;
  // Saved before close and unlink, which can overwrite errno.
  int err = errno;
  ::close(fd);
  if (!ok || ce::io_rename(tmp.c_str(), host.c_str()) != 0) {
    if (ok) err = errno;
    ::unlink(tmp.c_str());
    SetLastError(error_from_errno(err));
    return FALSE;
  }
  sync_dir(parent_of(host));
  return TRUE;
}

// Deletes what write_file_atomic left behind for this target when a process ended midway. It must
// not run while such a write to the same target is under way, since that write's temporary matches
// too. Returns the number removed, 0 also when the folder cannot be read.
int32_t remove_stale_temporaries(LPCWSTR devicePath) {
  std::string host;
  if (!resolve_device_path(devicePath, host)) return 0;
  const std::string dir = parent_of(host);
  const std::string prefix = host.substr(host.find_last_of('/') + 1) + ".~tmp";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  int32_t removed = 0;
  while (struct dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    // The 6 are the characters mkstemp puts in place of the X's: for "a.db" the name
    // "a.db.~tmpQ3xZ9k" matches, while "a.db.~tmp" does not.
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    struct stat st;
    const std::string full = dir + "/" + name;
    if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(full.c_str()) == 0)
      ++removed;
  }
  ::closedir(d);
  return removed;
}

void detail::add_fixed_device_hooks(const DeviceIoHooks& io, DeviceControlHook control) {
  std::lock_guard g(driver_lock());
  fixed_hooks().push_back({io, control});
}

void set_device_open_hook(DeviceOpenHook hook) { g_device_hook = hook; }
void set_device_io_hooks(const DeviceIoHooks& hooks) { g_device_io = hooks; }
// The prefix is raised to upper case to agree with driver_open. That function cuts a name at its
// first digit or colon, so a prefix containing one of those would not be found.
void add_device_driver(const char16_t* prefix, DeviceOpenHook open, const DeviceIoHooks& io,
                       DeviceControlHook control) {
  std::u16string p;
  for (; prefix && *prefix; ++prefix)
    p += (*prefix >= u'a' && *prefix <= u'z') ? static_cast<char16_t>(*prefix - 32) : *prefix;
  std::lock_guard g(driver_lock());
  for (auto& d : drivers()) {
    if (d.prefix == p) {
      // A driver registered again takes over its old place, so the order in which hooks are asked
      // does not change.
      d.open = open;
      d.io = io;
      d.control = control;
      return;
    }
  }
  drivers().push_back({p, open, io, control});
}

}  // namespace ce

// The handle returned on success is a fresh manual-reset event that nothing here signals; it
// stands for the registration. Null means failure, with the last error set.
HANDLE RegisterService(LPCWSTR prefix, DWORD, LPCWSTR dll, DWORD) {
  if (!prefix || !*prefix || !dll || !*dll) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A device host serving the device loads the driver there, for every
  // program of the device.
  if (ce::detail::remote_register_service(prefix, dll, 0))
    return CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Stays loaded after success, because the registered entry points are code inside it.
  HMODULE library = LoadLibraryW(dll);
  if (!library) return nullptr;
  // A library with the family's entry points is a stream driver the device
  // manager runs; older ones register their devices themselves when loaded.
  if (!ce::detail::register_stream_service(prefix, library, 0) &&
      !driver_open((std::u16string(prefix) + u"0:").c_str())) {
    // Released before the error is set, so that unloading cannot replace the code the caller
    // reads.
    FreeLibrary(library);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

// Unlike reads and writes there is no "handled" flag: each set with a close function is called for
// the handle, so a hook must ignore handles that are not its own.
void ce::detail::close_device_handle(HANDLE h) {
  for (auto& io : io_hooks())
    if (io.close) io.close(h);
}

BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                     LPDWORD returned, LPOVERLAPPED) {
  if (returned) *returned = 0;
  // The flag starts as true, so a hook that does not know the handle must clear it to pass the
  // request on. The first one that leaves it set decides the result.
  for (auto control : control_hooks()) {
    bool handled = true;
    BOOL ok = control(device, code, in, inSize, out, outSize, returned, handled);
    if (handled) return ok;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD disposition, DWORD flagsAndAttributes, HANDLE) {
  // Device names branch off before any path handling. The stream services are asked first, then
  // the driver for the prefix, then the process-wide hook.
  if (name && is_device_name(name)) {
    HANDLE served = INVALID_HANDLE_VALUE;
    if (ce::detail::stream_open(name, access, shareMode, disposition, flagsAndAttributes, served))
      return served;
    if (auto open = driver_open(name))
      return open(name, access, shareMode, disposition, flagsAndAttributes);
    if (g_device_hook) {
      return g_device_hook(name, access, shareMode, disposition, flagsAndAttributes);
    }
    SetLastError(ERROR_DEV_NOT_EXIST);
    return INVALID_HANDLE_VALUE;
  }
  bool wants_write = access & (GENERIC_WRITE | GENERIC_ALL);
  // A plain read learns what the name is from its open (a link fails it,
  // a folder is refused after it), and a path in its exact spelling is
  // opened in one call.
  const bool plain_read = disposition == OPEN_EXISTING && !wants_write;
  std::string host;
  int fd = -1;
  if (plain_read ? !ce::resolve_device_path_open(name, O_RDONLY, host, fd)
                 : !ce::resolve_device_path(name, host))
    return INVALID_HANDLE_VALUE;
  // Asked after the resolution, so a card that is still mounting reports its mounting error before
  // write protection is considered.
  if ((access & (GENERIC_WRITE | GENERIC_ALL)) || disposition == CREATE_NEW ||
      disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) {
    if (ce::card_write_denied(name)) return INVALID_HANDLE_VALUE;
  }
  struct stat st {};
  // For a plain read, existence is assumed; a missing file shows up as ENOENT from the open below.
  // `st` stays zero in that case and is not consulted.
  bool exists = plain_read || ::lstat(host.c_str(), &st) == 0;
  // OPEN_ALWAYS for reading is allowed on a protected card when the file exists; only the creation
  // is refused.
  if (!exists && disposition == OPEN_ALWAYS && ce::card_write_denied(name))
    return INVALID_HANDLE_VALUE;
  if (!plain_read && exists && (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  bool wants_read = access & (GENERIC_READ | GENERIC_ALL);
  int flags = O_CLOEXEC | O_NOFOLLOW;
  flags |= wants_write ? (wants_read ? O_RDWR : O_WRONLY) : O_RDONLY;
  bool truncate = false;
  switch (disposition) {
    case CREATE_NEW:
      if (exists) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
      }
      // O_EXCL makes the host refuse a file that appeared between the lstat above and the open.
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT;
      // O_TRUNC is deliberately not used here: the content may go only after the share table has
      // accepted the open, otherwise a refused open would still empty the file.
      truncate = exists;
      break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
      if (!wants_write) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      truncate = true;
      break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
  if (!exists && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)) {
    SetLastError(missing_error(host));
    return INVALID_HANDLE_VALUE;
  }
  // Matters only when the open creates the file. The descriptor from that open can still write,
  // even with mode 0444.
  mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  // A plain read may come with its descriptor already open from the resolution, which uses the
  // same O_NOFOLLOW and O_CLOEXEC.
  if (fd < 0) fd = ::open(host.c_str(), flags, mode);
  if (fd < 0) {
    int e = errno;
    SetLastError(e == ENOENT  ? missing_error(host)
                 : e == ELOOP ? DWORD{ERROR_ACCESS_DENIED}
                              : error_from_errno(e));
    return INVALID_HANDLE_VALUE;
  }
  struct stat fst;
  ::fstat(fd, &fst);
  // The host lets a folder be opened for reading, so a plain read has to be checked after the
  // open.
  if (plain_read && S_ISDIR(fst.st_mode)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // From here on `f` owns the descriptor, and the failure returns below rely on its destructor to
  // close it and to leave the share table.
  auto f = std::make_shared<FileObj>();
  f->fd = fd;
  f->access = access;
  f->id = {fst.st_dev, fst.st_ino};
  {
    // Checking and adding happen under one lock, so two threads cannot both pass the check with
    // modes that conflict. `f` is declared outside this block: on a return from inside, the lock
    // is released before f's destructor takes it again.
    std::lock_guard lk(g_share_lock);
    OpenEntry mine{access, shareMode};
    auto& v = shares()[f->id];
    for (auto& [who, other] : v) {
      if (conflicts(mine, other)) {
        if (v.empty()) shares().erase(f->id);
        f->id = {};
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;  // f closes the descriptor
      }
    }
    v.push_back({f.get(), mine});
  }
  if (truncate && ::ftruncate(fd, 0) != 0) {
    SetLastError(error_from_errno(errno));
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = add_handle(f);
  if (!h) {
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return INVALID_HANDLE_VALUE;
  }
  bool report_exists = exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
  // A success can still carry ERROR_ALREADY_EXISTS: callers of CREATE_ALWAYS and OPEN_ALWAYS use
  // it to learn that the file was there before.
  SetLastError(report_exists ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

namespace {

// Moves up to `length` bytes at `offset` (or at the file pointer when
// offset < 0); false with the last error set on a host failure.
bool transfer_read(int fd, char* p, DWORD length, int64_t offset, DWORD& done) {
  // Loops because the host may deliver less than asked. Reaching the end of the file is a success
  // with a smaller count, and `done` also holds what was read before a failure.
  done = 0;
  while (done < length) {
    ssize_t n = offset < 0
                    ? ::read(fd, p + done, length - done)
                    : ::pread(fd, p + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastError(ERROR_READ_FAULT);
      return false;
    }
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  return true;
}

// The top bit is masked off so that the result cannot be negative, because a negative offset means
// "use the file pointer" to the transfer code.
int64_t overlapped_offset(const OVERLAPPED* o) {
  return static_cast<int64_t>((static_cast<uint64_t>(o->OffsetHigh & 0x7FFFFFFFu) << 32) |
                              o->Offset);
}

// Transfers are finished before ReadFile and WriteFile return, so the event is set and the byte
// count filled in before the caller sees the result.
void complete_overlapped(LPOVERLAPPED o, DWORD done) {
  if (!o) return;
  o->Internal = 0;
  o->InternalHigh = done;
  if (o->hEvent) SetEvent(o->hEvent);
}

}  // namespace

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              LPOVERLAPPED overlapped) {
  if (bytesRead) *bytesRead = 0;
  auto f = file_of(file);
  if (!f) {
    // The handle is not a file of this table, so it is offered to the device hooks. Hooks without
    // a read function are passed over, and one that does not know the handle clears the flag.
    for (auto& io : io_hooks()) {
      if (!io.read) continue;
      bool handled = true;
      BOOL ok = io.read(file, buffer, bytesToRead, bytesRead, handled);
      if (handled) return ok;
    }
    SetLastError(ERROR_INVALID_HANDLE);
  }
  if (!f) return FALSE;
  if (!(f->access & (GENERIC_READ | GENERIC_ALL))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  DWORD done = 0;
  // With an OVERLAPPED the read is positioned and leaves the file pointer where it was; otherwise
  // it reads at the pointer and advances it. A read at the end of the file returns TRUE with 0
  // bytes.
  const bool ok = transfer_read(f->fd, static_cast<char*>(buffer), bytesToRead,
                                overlapped ? overlapped_offset(overlapped) : -1, done);
  if (bytesRead) *bytesRead = done;
  if (!ok) return FALSE;
  complete_overlapped(overlapped, done);
  return TRUE;
}

int64_t ce::read_at(HANDLE file, uint64_t offset, void* buffer, DWORD length) {
  auto f = file_of(file);
  if (!f) return -1;
  if (!(f->access & (GENERIC_READ | GENERIC_ALL))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return -1;
  }
  // Keeps offset + length within a signed 64-bit offset, and also keeps a huge offset from turning
  // negative in the cast below, which would read at the file pointer instead.
  if (offset > static_cast<uint64_t>(INT64_MAX) - length) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  DWORD done = 0;
  if (!transfer_read(f->fd, static_cast<char*>(buffer), length, static_cast<int64_t>(offset), done))
    return -1;
  return done;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED overlapped) {
  if (bytesWritten) *bytesWritten = 0;
  auto f = file_of(file);
  if (!f) {
    for (auto& io : io_hooks()) {
      if (!io.write) continue;
      bool handled = true;
      BOOL ok = io.write(file, buffer, bytesToWrite, bytesWritten, handled);
      if (handled) return ok;
    }
    SetLastError(ERROR_INVALID_HANDLE);
  }
  if (!f) return FALSE;
  if (!(f->access & (GENERIC_WRITE | GENERIC_ALL))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const int64_t at = overlapped ? overlapped_offset(overlapped) : -1;
  // Asked once for the whole request before a byte is written, so a refusal here leaves the file
  // unchanged.
  if (!ce::detail::note_write_fd(f->fd, at, bytesToWrite)) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  const char* p = static_cast<const char*>(buffer);
  DWORD done = 0;
  while (done < bytesToWrite) {
    ssize_t n = at < 0
                    ? ::write(f->fd, p + done, bytesToWrite - done)
                    : ::pwrite(f->fd, p + done, bytesToWrite - done, static_cast<off_t>(at + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastError(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
      // Part of the data may be in the file already; the caller is told how much.
      if (bytesWritten) *bytesWritten = done;
      return FALSE;
    }
    done += static_cast<DWORD>(n);
  }
  if (bytesWritten) *bytesWritten = done;
  complete_overlapped(overlapped, done);
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
  auto f = file_of(file);
  if (!f) return INVALID_SET_FILE_POINTER;
  // With the high half given, the low half is taken as unsigned: high -1 and low -16 make
  // 0xFFFFFFFFFFFFFFF0, that is -16. Without it, the 32-bit distance is simply sign-extended.
  int64_t off = distanceHigh
                    ? static_cast<int64_t>(
                          (static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                          static_cast<uint32_t>(distance))
                    : static_cast<int64_t>(distance);
  int64_t base;
  if (method == FILE_BEGIN) {
    base = 0;
  } else if (method == FILE_CURRENT) {
    base = ::lseek(f->fd, 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat st;
    ::fstat(f->fd, &st);
    base = st.st_size;
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t pos = base + off;
  if (pos < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  // A position past the end is accepted; the file grows only when it is written there or
  // SetEndOfFile is called.
  if (::lseek(f->fd, pos, SEEK_SET) < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(pos) >> 32);
  // The low half of a valid position can equal INVALID_SET_FILE_POINTER: position 0x1FFFFFFFF
  // returns 0xFFFFFFFF with 1 in the high half. A caller tells the cases apart by this cleared
  // error.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(pos);
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  auto f = file_of(file);
  if (!f) return INVALID_FILE_SIZE;
  struct stat st;
  ::fstat(f->fd, &st);
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
  // Cleared for the same reason as in SetFilePointer: the low half of a real size may look like
  // INVALID_FILE_SIZE.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(st.st_size);
}

BOOL SetEndOfFile(HANDLE file) {
  auto f = file_of(file);
  if (!f) return FALSE;
  off_t pos = ::lseek(f->fd, 0, SEEK_CUR);
  // The access test comes first, so a handle opened only for reading does not reach the
  // truncation. The file is cut or extended to the current file pointer.
  if (!(f->access & (GENERIC_WRITE | GENERIC_ALL)) || ce::io_truncate(f->fd, pos) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  auto f = file_of(file);
  if (!f) return FALSE;
  ce::io_sync(f->fd);
  return TRUE;
}

BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite) {
  auto f = file_of(file);
  if (!f) return FALSE;
  struct stat st;
  ::fstat(f->fd, &st);
  // The path is left empty because the descriptor is valid and is used instead.
  if (creation) *creation = creation_time(f->fd, std::string(), st);
  if (lastAccess) *lastAccess = to_filetime(st.st_atim);
  if (lastWrite) *lastWrite = to_filetime(st.st_mtim);
  return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess,
                 const FILETIME* lastWrite) {
  auto f = file_of(file);
  if (!f) return FALSE;
  if (creation && !set_creation_time(f->fd, *creation)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  timespec ts[2];
  // UTIME_OMIT leaves a time unchanged, and the seconds are then ignored, so a null pointer means
  // "keep". futimens takes the access time first and the write time second.
  ts[0].tv_nsec = UTIME_OMIT;
  ts[1].tv_nsec = UTIME_OMIT;
  if (lastAccess) ts[0] = from_filetime(*lastAccess);
  if (lastWrite) ts[1] = from_filetime(*lastWrite);
  if (::futimens(f->fd, ts) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

// Carries over the content and, for a read-only source, its mode. The hidden bit and a creation
// time set by a program are not copied, and those of a replaced target go away with the old file.
BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists) {
  if (ce::card_write_denied(target)) return FALSE;
  std::string src, dst;
  if (!ce::resolve_device_path(existing, src) || !ce::resolve_device_path(target, dst))
    return FALSE;
  struct stat st;
  if (::lstat(src.c_str(), &st) != 0) {
    SetLastError(missing_error(src));
    return FALSE;
  }
  if (!S_ISREG(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  struct stat dt;
  if (::lstat(dst.c_str(), &dt) == 0) {
    if (failIfExists) {
      SetLastError(ERROR_FILE_EXISTS);
      return FALSE;
    }
    if (!S_ISREG(dt.st_mode) || !(dt.st_mode & S_IWUSR)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // The copy replaces the target by a rename, so a handle already open on it would go on seeing
    // the old file; such a copy is refused.
    if (is_open(dst)) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return FALSE;
    }
  }
  int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) {
    SetLastError(error_from_errno(errno));
    return FALSE;
  }
  // The whole source is held in memory, because write_file_atomic takes the content as one block.
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) {
        ::close(in);
        SetLastError(ERROR_READ_FAULT);
        return FALSE;
      }
      break;
    }
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(in);
  if (!ce::write_file_atomic(target, data.data(), data.size())) return FALSE;
  // Done last: the read-only mode is put on the finished target.
  if (!(st.st_mode & S_IWUSR)) ::chmod(dst.c_str(), st.st_mode & 07777);
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR name) {
  if (ce::card_write_denied(name)) return FALSE;
  std::string host;
  if (!ce::resolve_device_path(name, host)) return FALSE;
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0) {
    SetLastError(missing_error(host));
    return FALSE;
  }
  // A symbolic link passes this test, as its own mode is writable on Linux, and the unlink below
  // then removes the link and not what it points at.
  if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (is_open(host)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (ce::io_unlink(host.c_str()) != 0) {
    SetLastError(error_from_errno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL MoveFileW(LPCWSTR existing, LPCWSTR target) {
  if (ce::card_write_denied(existing) || ce::card_write_denied(target)) return FALSE;
  std::string src, dst;
  if (!ce::resolve_device_path(existing, src) || !ce::resolve_device_path(target, dst))
    return FALSE;
  struct stat st;
  if (::lstat(src.c_str(), &st) != 0) {
    SetLastError(missing_error(src));
    return FALSE;
  }
  // Folders are left out because CreateFileW refuses them, so they have no entries in the share
  // table.
  if (!S_ISDIR(st.st_mode) && is_open(src)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  // The host's rename would replace an existing file without asking, so an occupied target has to
  // be found and refused beforehand.
  struct stat dt;
  // A target that differs from the source only in case is the same entry.
  if (::lstat(dst.c_str(), &dt) == 0 && !(dt.st_dev == st.st_dev && dt.st_ino == st.st_ino)) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (!is_dir(parent_of(dst))) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (ce::io_rename(src.c_str(), dst.c_str()) != 0) {
    SetLastError(error_from_errno(errno));
    return FALSE;
  }
  return TRUE;
}

namespace {

// Unlike MoveFileW, an existing target is replaced, in one rename and with no moment at which it
// is missing. Both must be regular files that are not open in this process.
BOOL replace_file(LPCWSTR target, LPCWSTR source, bool syncFolder) {
  if (ce::card_write_denied(source) || ce::card_write_denied(target)) return FALSE;
  std::string src, dst;
  if (!ce::resolve_device_path(source, src) || !ce::resolve_device_path(target, dst)) return FALSE;
  struct stat st;
  if (::lstat(src.c_str(), &st) != 0) {
    SetLastError(missing_error(src));
    return FALSE;
  }
  struct stat dt;
  bool have_target = ::lstat(dst.c_str(), &dt) == 0;
  if (!S_ISREG(st.st_mode) || (have_target && !S_ISREG(dt.st_mode))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (is_open(src) || (have_target && is_open(dst))) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (ce::io_rename(src.c_str(), dst.c_str()) != 0) {
    // The source was found above, so a missing path here points to the target's folder.
    SetLastError(error_from_errno(errno, ERROR_PATH_NOT_FOUND));
    return FALSE;
  }
  // Syncing the folder makes the rename itself last through a power loss. A caller that replaces
  // several files in one folder can use replace_file_unsynced and then call sync_folder_of once.
  if (syncFolder) sync_dir(parent_of(dst));
  return TRUE;
}

}  // namespace

BOOL DeleteAndRenameFile(LPCWSTR target, LPCWSTR source) {
  return replace_file(target, source, true);
}

BOOL ce::replace_file_unsynced(LPCWSTR target, LPCWSTR source) {
  return replace_file(target, source, false);
}

BOOL ce::sync_folder_of(LPCWSTR devicePath) {
  std::string host;
  if (!ce::resolve_device_path(devicePath, host)) return FALSE;
  return ce::io_sync_folder_of(host.c_str()) == 0;
}

BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES) {
  if (ce::card_write_denied(name)) return FALSE;
  std::string host;
  if (!ce::resolve_device_path(name, host)) return FALSE;
  if (::mkdir(host.c_str(), 0777) != 0) {
    // mkdir reports ENOENT when the parent is absent, hence the path error; an existing name of
    // any type gives ERROR_ALREADY_EXISTS.
    SetLastError(error_from_errno(errno, ERROR_PATH_NOT_FOUND));
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR name) {
  if (ce::card_write_denied(name)) return FALSE;
  std::string host;
  if (!ce::resolve_device_path(name, host)) return FALSE;
  // Paths such as "\" or "\a\.." resolve to the root itself, which must not be removed even when
  // it is empty.
  if (host == ce::device_root()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0) {
    SetLastError(missing_error(host));
    return FALSE;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  if (::rmdir(host.c_str()) != 0) {
    SetLastError(error_from_errno(errno));
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR name) {
  std::string host;
  if (!ce::resolve_device_path(name, host)) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0) {
    SetLastError(missing_error(host));
    return INVALID_FILE_ATTRIBUTES;
  }
  return attributes_of(st, host);
}

BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes) {
  if (ce::card_write_denied(name)) return FALSE;
  std::string host;
  if (!ce::resolve_device_path(name, host)) return FALSE;
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0) {
    SetLastError(missing_error(host));
    return FALSE;
  }
  mode_t mode = st.st_mode & 07777;
  // Read-only clears the write bits for everyone, turning 0644 into 0444. Taking it off sets the
  // owner's bit only, which gives 0644 again.
  mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~0222u) : (mode | 0200u);
  // A read-only file takes no extended attribute: the hidden bit changes
  // while the file is writable, before or after the mode.
  const bool hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
  // An unchanged hidden bit is not written again, so changing only the mode works even where the
  // attribute could not be stored.
  const bool keepHidden = hidden == is_hidden(host, st);
  const bool ok =
      (st.st_mode & S_IWUSR)
          ? (keepHidden || set_hidden(host, st, hidden)) && ::chmod(host.c_str(), mode) == 0
          : ::chmod(host.c_str(), mode) == 0 && (keepHidden || set_hidden(host, st, hidden));
  if (!ok) {
    SetLastError(error_from_errno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL GetDiskFreeSpaceExW(LPCWSTR folder, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree) {
  std::string host;
  // No folder, or an empty one, means the root of the device.
  if (!ce::resolve_device_path(folder && *folder ? folder : u"\\", host)) return FALSE;
  uint64_t setFree = 0, setTotal = 0;
  // A configured store answers first, and its free space serves for both free values; the host's
  // file system is asked only when there is none.
  if (ce::detail::store_space_for(host, &setFree, &setTotal)) {
    if (freeToCaller) freeToCaller->QuadPart = setFree;
    if (total) total->QuadPart = setTotal;
    if (totalFree) totalFree->QuadPart = setFree;
    return TRUE;
  }
  struct statvfs sv;
  if (::statvfs(host.c_str(), &sv) != 0) {
    SetLastError(error_from_errno(errno, ERROR_PATH_NOT_FOUND));
    return FALSE;
  }
  // f_bavail is what ordinary users may use and f_bfree includes the reserved blocks. Both count
  // units of f_frsize: 1000 blocks of 4096 bytes are 4096000 bytes. The cast makes the
  // multiplication 64 bits wide.
  if (freeToCaller) freeToCaller->QuadPart = static_cast<ULONGLONG>(sv.f_bavail) * sv.f_frsize;
  if (total) total->QuadPart = static_cast<ULONGLONG>(sv.f_blocks) * sv.f_frsize;
  if (totalFree) totalFree->QuadPart = static_cast<ULONGLONG>(sv.f_bfree) * sv.f_frsize;
  return TRUE;
}

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  if (!pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string p(pattern);
  // Splits at the last slash: "\Temp\*.txt" searches "\Temp\" for "*.txt". A pattern without a
  // slash searches the root, and one that ends in a slash lists the whole folder.
  size_t cut = p.find_last_of(u"\\/");
  std::u16string folder = cut == std::u16string::npos ? u"\\" : p.substr(0, cut + 1);
  std::u16string name = cut == std::u16string::npos ? p : p.substr(cut + 1);
  // "*.*" has to match names without a dot too, which the matcher alone would not do.
  if (name.empty() || name == u"*.*") name.assign(1, u'*');
  std::string host;
  if (!ce::resolve_device_path(folder.c_str(), host)) return INVALID_HANDLE_VALUE;
  DIR* d = is_dir(host) ? ::opendir(host.c_str()) : nullptr;
  if (!d) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto f = std::make_shared<FindObj>();
  std::vector<std::pair<std::u16string, std::string>> found;
  while (dirent* e = ::readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    // A cheap early skip; where the listing gives no type, find_data_of rejects the link later.
    if (e->d_type == DT_LNK) continue;
    std::u16string n = ce::from_utf8(e->d_name);
    // Names must be shorter than MAX_PATH because they are copied into cFileName, whose zeroed
    // rest supplies the terminator.
    if (n.size() >= MAX_PATH || !wildcard_match(name.c_str(), n.c_str())) continue;
    found.push_back({std::move(n), e->d_name});
  }
  ::closedir(d);
  // Sorted without regard to case, so the order does not depend on how the host lists the folder.
  std::sort(found.begin(), found.end(),
            [](auto& a, auto& b) { return _wcsicmp(a.first.c_str(), b.first.c_str()) < 0; });
  f->entries.reserve(found.size());
  for (auto& [n, hostName] : found) {
    WIN32_FIND_DATAW w{};
    // The entry vanished after the listing or turned out to be a link; the search goes on without
    // it.
    if (!find_data_of(host + "/" + hostName, w)) continue;
    std::copy(n.begin(), n.end(), w.cFileName);
    f->entries.push_back(w);
  }
  if (f->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *data = f->entries[0];
  // Entry 0 has just been handed out, so FindNextFileW continues at 1.
  f->next = 1;
  HANDLE h = add_handle(f);
  return h ? h : INVALID_HANDLE_VALUE;
}

BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
  auto f = lookup_as<FindObj>(find, Kind::Find);
  if (!f || !data) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Threads sharing one search handle each get a different entry, because reading and advancing
  // the index happen under the lock.
  std::lock_guard lk(klock());
  if (f->next >= f->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *data = f->entries[f->next++];
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  // Checks the kind first, so that a file or event handle passed by mistake is not closed.
  if (!lookup_as<FindObj>(find, Kind::Find)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(find);
}

// ---- C runtime streams ----------------------------------------------------------

namespace {

// A host stream whose writes go through the failure seam.
ssize_t cookie_write(void* c, const char* buf, size_t size) {
  // The cookie is the descriptor itself, stored as a pointer value. The countdown counts calls
  // from the stream library, which may gather several small writes in its buffer before one of
  // them arrives here.
  if (injected_write_failure() ||
      ce::detail::card_full_write(static_cast<int>(reinterpret_cast<intptr_t>(c)))) {
    errno = ENOSPC;
    return -1;
  }
  return ::write(static_cast<int>(reinterpret_cast<intptr_t>(c)), buf, size);
}
ssize_t cookie_read(void* c, char* buf, size_t size) {
  return ::read(static_cast<int>(reinterpret_cast<intptr_t>(c)), buf, size);
}
int cookie_seek(void* c, off64_t* pos, int whence) {
  // The library expects the new absolute position back in *pos, which is why it is updated on
  // success.
  off64_t r = ::lseek64(static_cast<int>(reinterpret_cast<intptr_t>(c)), *pos, whence);
  if (r < 0) return -1;
  *pos = r;
  return 0;
}
int cookie_close(void* c) { return ::close(static_cast<int>(reinterpret_cast<intptr_t>(c))); }

// On success the stream owns the descriptor and cookie_close closes it; when null is returned, the
// caller still has to close it.
FILE* faulty_stream(int fd, const char* mode) {
  cookie_io_functions_t io{cookie_read, cookie_write, cookie_seek, cookie_close};
  return ::fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), mode, io);
}

}  // namespace

// 1 makes the next counted write fail, 3 lets two through first, and 0 disarms. Streams opened
// while nothing was armed write directly and are not counted.
void ce::fail_file_writes_from(uint32_t n) {
  g_failing = false;
  g_fail_countdown = n;
}

FILE* _wfopen(const WCHAR* path, const WCHAR* mode) {
  if (!path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  if (mode[0] != u'r' && mode[0] != u'w' && mode[0] != u'a') {
    errno = EINVAL;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string host;
  if (!ce::resolve_device_path(path, host)) {
    // C callers look at errno: a refused path becomes EACCES and the other resolution failures
    // become ENOENT.
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
    return nullptr;
  }
  return ce::open_host_stream(host, ce::to_utf8(mode).c_str());
}

FILE* ce::open_host_stream(const std::string& host, const char* mode) {
  if (!mode) {
    errno = EINVAL;
    return nullptr;
  }
  // The plus may stand anywhere, as in "rb+" or "r+b". Letters other than the first one and the
  // plus have no effect on how the file is opened.
  const bool plus = std::strchr(mode, '+') != nullptr;
  int flags = O_CLOEXEC | O_NOFOLLOW;
  const char* m;
  switch (mode[0]) {
    case 'r':
      flags |= plus ? O_RDWR : O_RDONLY;
      m = plus ? "r+" : "r";
      break;
    case 'w':
      flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
      m = plus ? "w+" : "w";
      break;
    case 'a':
      flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      m = plus ? "a+" : "a";
      break;
    default:
      errno = EINVAL;
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
  // Tested beforehand because the host would let a folder be opened for reading.
  if (is_dir(host)) {
    errno = EISDIR;
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  int fd = ::open(host.c_str(), flags, 0666);
  if (fd < 0) {
    // Kept because missing_error makes a system call of its own, which may change errno before it
    // is given back to the caller.
    int e = errno;
    SetLastError(e == ENOENT ? missing_error(host) : error_from_errno(e));
    errno = e;
    return nullptr;
  }
  // Decided at the open: only a stream opened while a failure is armed or the card is full gets
  // the slower hooks; the rest use a plain host stream.
  const bool faulty = g_fail_countdown.load() || g_failing.load() || ce::card_full();
  FILE* fp = faulty ? faulty_stream(fd, m) : ::fdopen(fd, m);
  if (!fp) {
    // Neither fdopen nor fopencookie closes the descriptor when it fails, so it is closed here,
    // with errno kept across the close.
    int e = errno;
    ::close(fd);
    errno = e;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  return fp;
}

FILE* ce_fopen(const char* path, const char* mode) {
  if (!path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  // The converted strings are temporaries that live until this statement ends, which covers the
  // whole call.
  return _wfopen(ce::from_ansi(path).c_str(), ce::from_ansi(mode).c_str());
}

// Going through the device calls applies their rules to the C functions too: a read-only or open
// file is not deleted, and the reason is in the last error.
int32_t _wremove(const WCHAR* path) { return DeleteFileW(path) ? 0 : -1; }
int32_t _wrename(const WCHAR* from, const WCHAR* to) { return MoveFileW(from, to) ? 0 : -1; }
int32_t ce_remove(const char* path) {
  if (!path) return -1;
  return _wremove(ce::from_ansi(path).c_str());
}
