// SQLITE3_EDB_VFS: the default file system with open, delete and access
// replaced. Two kinds of file live in a file slot of our own:
//   - rollback journals ("<db>-journal"): a chunk store, one 32 KB
//     write-back chunk in front of the real journal file, which is opened
//     only when data must go to or come from the disk; the journal of a
//     database on disk keeps its slot only while SQLite holds it open;
//   - registered files (the volume file of a volume its mount created): a
//     page store in memory until the volume is detached.
// Any other file is opened by the default file system straight into the
// SQLite file object, so it never passes through here again.
//
// A slot-backed SQLite file object holds nothing but its methods pointer,
// which points at one handle of the handle table; the handle names its
// slot. Detaching a volume opens the real file through the default file
// system into the same file object, so SQLite's open files follow the
// volume to the disk without noticing.
//
// Crash safety. SQLite overwrites database pages only after syncing the
// journal; for a database on disk the journal's sync therefore writes the
// chunk out and syncs the real file, and a journal left on disk by a crash
// is answered by access and opened from the disk, so the next open rolls
// the volume back. Only journals of volumes still in memory stay off the
// disk: a crash loses such a volume whole anyway.
#include "edb_vfs.h"

#include <fcntl.h>
#include <ce/files.h>
#include <ce/hostio.h>
#include <ce/utf.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

namespace lodeaccess {
namespace {

constexpr int kSlotCount = 48;
constexpr int kHandleCount = 49;
constexpr size_t kNameBytes = 512;
constexpr int64_t kChunkBytes = 32768;
constexpr int64_t kWriteOutPiece = 32768;
constexpr int kJournalOwner = 1;
constexpr int kRegisteredOwnerBase = 128;
constexpr uint32_t kChunkInUse = 0x80000000u;
constexpr uint32_t kChunkDirty = 0x40000000u;
constexpr uint32_t kChunkStampMask = 0x3FFFFFFFu;
constexpr uint32_t kSlotWritingOut = 1;
constexpr char kJournalSuffix[] = "-journal";
constexpr char kWriteOutSuffix[] = "-edbout";

sqlite3_vfs* g_default = nullptr;
sqlite3_vfs g_vfs;
bool g_registered = false;

// ---- real files ------------------------------------------------------------
// Every file on the disk is the default file system's, behind a small shim
// that tells the platform's write seams of each write, truncate and sync
// (a failing write answers SQLITE_FULL; the power-loss model keeps what was
// not yet synced).
struct HostFile {
  sqlite3_file base;
  sqlite3_file* inner;
  char* path;  // null for SQLite's nameless temporary files
};

sqlite3_file* InnerOf(sqlite3_file* f) { return reinterpret_cast<HostFile*>(f)->inner; }
const char* PathOf(sqlite3_file* f) { return reinterpret_cast<HostFile*>(f)->path; }

int HostClose(sqlite3_file* f) {
  auto* h = reinterpret_cast<HostFile*>(f);
  int rc = SQLITE_OK;
  if (h->inner) {
    if (h->inner->pMethods) rc = h->inner->pMethods->xClose(h->inner);
    sqlite3_free(h->inner);
  }
  sqlite3_free(h->path);
  h->inner = nullptr;
  h->path = nullptr;
  f->pMethods = nullptr;
  return rc;
}
int HostRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
  return InnerOf(f)->pMethods->xRead(InnerOf(f), buf, amount, offset);
}
int HostWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
  if (!ce::io_note_write(PathOf(f), offset, static_cast<size_t>(amount))) return SQLITE_FULL;
  return InnerOf(f)->pMethods->xWrite(InnerOf(f), buf, amount, offset);
}
int HostTruncate(sqlite3_file* f, sqlite3_int64 size) {
  ce::io_note_truncate(PathOf(f), size);
  return InnerOf(f)->pMethods->xTruncate(InnerOf(f), size);
}
int HostSync(sqlite3_file* f, int flags) {
  ce::io_cut_point();
  const int rc = InnerOf(f)->pMethods->xSync(InnerOf(f), flags);
  if (rc == SQLITE_OK) ce::io_note_synced(PathOf(f));
  return rc;
}
int HostFileSize(sqlite3_file* f, sqlite3_int64* size) {
  return InnerOf(f)->pMethods->xFileSize(InnerOf(f), size);
}
int HostLock(sqlite3_file* f, int level) { return InnerOf(f)->pMethods->xLock(InnerOf(f), level); }
int HostUnlock(sqlite3_file* f, int level) {
  return InnerOf(f)->pMethods->xUnlock(InnerOf(f), level);
}
int HostCheckReserved(sqlite3_file* f, int* out) {
  return InnerOf(f)->pMethods->xCheckReservedLock(InnerOf(f), out);
}
int HostFileControl(sqlite3_file* f, int op, void* arg) {
  return InnerOf(f)->pMethods->xFileControl(InnerOf(f), op, arg);
}
int HostSectorSize(sqlite3_file* f) { return InnerOf(f)->pMethods->xSectorSize(InnerOf(f)); }
int HostDeviceCharacteristics(sqlite3_file* f) {
  return InnerOf(f)->pMethods->xDeviceCharacteristics(InnerOf(f));
}

// Version 1: rollback journals only, no shared memory or mapped pages.
const sqlite3_io_methods kHostMethods = {1,
                                         HostClose,
                                         HostRead,
                                         HostWrite,
                                         HostTruncate,
                                         HostSync,
                                         HostFileSize,
                                         HostLock,
                                         HostUnlock,
                                         HostCheckReserved,
                                         HostFileControl,
                                         HostSectorSize,
                                         HostDeviceCharacteristics,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr};

bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// "/a/./b//../c" as "/a/c", relative names from the working folder; no
// link is looked at.
std::string Lexical(const std::string& name) {
  std::string path = name;
  if (path.empty() || path[0] != '/') {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return {};
    path = std::string(cwd) + "/" + path;
  }
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// The full name of a file the emulation opens. SQLite's own resolution
// follows links, so a volume whose name in the device root was a dangling
// link was created wherever the link pointed. A name inside the device root
// goes through the platform's device-path resolver, which refuses a path
// through a link; a link as the last name is refused everywhere.
bool ResolveName(const char* name, std::string& out) {
  if (!name || !*name) return false;
  std::string full = Lexical(name);
  const std::string root = Lexical(ce::device_root());
  if (full.empty() || root.empty()) return false;
  if (full.size() > root.size() && full.compare(0, root.size(), root) == 0 &&
      (root == "/" || full[root.size()] == '/')) {
    std::u16string device = ce::from_utf8(full.substr(root == "/" ? 0 : root.size()));
    for (char16_t& c : device)
      if (c == u'/') c = u'\\';
    std::string host;
    if (!ce::resolve_device_path(device.c_str(), host)) return false;
    full = Lexical(host);
  }
  if (full.empty() || IsLink(full)) return false;
  out = full;
  return true;
}

// Opens a real file into `file` (at least a HostFile's size).
int OpenHostFile(const char* name, sqlite3_file* file, int flags, int* outFlags) {
  auto* h = reinterpret_cast<HostFile*>(file);
  *h = HostFile{};
  // Names come from FullPathname; a link put there since is still no file.
  if (name && IsLink(name)) return SQLITE_CANTOPEN;
  h->inner = static_cast<sqlite3_file*>(sqlite3_malloc(g_default->szOsFile));
  if (!h->inner) return SQLITE_NOMEM;
  std::memset(h->inner, 0, static_cast<size_t>(g_default->szOsFile));
  if (name) {
    h->path = sqlite3_mprintf("%s", name);
    if (!h->path) {
      sqlite3_free(h->inner);
      h->inner = nullptr;
      return SQLITE_NOMEM;
    }
  }
  const int rc = g_default->xOpen(g_default, name, h->inner, flags, outFlags);
  if (rc != SQLITE_OK) {
    // A failed open may still have set methods that need a close.
    if (h->inner->pMethods) h->inner->pMethods->xClose(h->inner);
    sqlite3_free(h->inner);
    sqlite3_free(h->path);
    *h = HostFile{};
    return rc;
  }
  file->pMethods = &kHostMethods;
  return SQLITE_OK;
}

int DeleteHostFile(const char* name, int syncDir) {
  if (ce::io_unlink(name) != 0)
    return errno == ENOENT ? SQLITE_IOERR_DELETE_NOENT : SQLITE_IOERR_DELETE;
  if (syncDir && ce::io_sync_folder_of(name) != 0) return SQLITE_IOERR_DIR_FSYNC;
  return SQLITE_OK;
}

bool IsJournalName(std::string_view name) {
  const size_t n = sizeof kJournalSuffix - 1;
  // Only the suffix counts: a volume in a folder named "x-journal" is no
  // journal.
  return name.size() > n && name.compare(name.size() - n, n, kJournalSuffix) == 0;
}

std::string JournalBase(const std::string& journal) {
  return journal.substr(0, journal.size() - (sizeof kJournalSuffix - 1));
}

// A real file opened through the default file system, owned by a store.
class RealFile {
 public:
  ~RealFile() { Close(); }
  bool IsOpen() const { return file() && file()->pMethods; }
  sqlite3_file* file() const { return reinterpret_cast<sqlite3_file*>(mem_.get()); }
  int Open(const std::string& name, int flags) {
    Close();
    mem_.reset(new (std::nothrow) unsigned char[sizeof(HostFile)]);
    if (!mem_) return SQLITE_NOMEM;
    std::memset(mem_.get(), 0, sizeof(HostFile));
    int rc = OpenHostFile(name.c_str(), file(), flags, nullptr);
    if (rc != SQLITE_OK) Close();
    return rc;
  }
  int Close() {
    int rc = SQLITE_OK;
    if (IsOpen()) rc = file()->pMethods->xClose(file());
    mem_.reset();
    return rc;
  }
  int Size(int64_t* size) {
    sqlite3_int64 s = 0;
    int rc = file()->pMethods->xFileSize(file(), &s);
    *size = s;
    return rc;
  }

 private:
  std::unique_ptr<unsigned char[]> mem_;
};

// The seven operations a slot asks of its contents.
class Store {
 public:
  virtual ~Store() = default;
  // Frees the contents; deleteReal also removes the real file.
  virtual int Destroy(bool deleteReal) = 0;
  virtual int Read(void* buf, int amount, int64_t offset) = 0;
  virtual int Write(const void* buf, int amount, int64_t offset) = 0;
  virtual int Sync(int flags) = 0;
  virtual int WriteOut(sqlite3_file* to) = 0;
  virtual int Truncate(int64_t size) = 0;
  virtual int Size(int64_t* size) = 0;
  // The last SQLite handle is closing and the slot goes.
  virtual int Release() { return SQLITE_OK; }
};

// SQLite requires the unread tail of a short read zeroed.
int ShortRead(void* buf, int amount, int64_t have) {
  size_t from = static_cast<size_t>(std::max<int64_t>(have, 0));
  if (from < static_cast<size_t>(amount))
    std::memset(static_cast<char*>(buf) + from, 0, static_cast<size_t>(amount) - from);
  return SQLITE_IOERR_SHORT_READ;
}

// Contents of a registered file, wholly in memory.
class PageStore : public Store {
 public:
  int Destroy(bool) override {
    std::vector<unsigned char>().swap(data_);
    return SQLITE_OK;
  }
  int Read(void* buf, int amount, int64_t offset) override {
    int64_t size = static_cast<int64_t>(data_.size());
    if (offset < 0 || offset + amount > size) {
      int64_t have = offset >= 0 && offset < size ? size - offset : 0;
      if (have > 0) std::memcpy(buf, data_.data() + offset, static_cast<size_t>(have));
      return ShortRead(buf, amount, have);
    }
    if (amount > 0) std::memcpy(buf, data_.data() + offset, static_cast<size_t>(amount));
    return SQLITE_OK;
  }
  int Write(const void* buf, int amount, int64_t offset) override {
    if (offset < 0) return SQLITE_IOERR_WRITE;
    size_t end = static_cast<size_t>(offset) + static_cast<size_t>(amount);
    try {
      if (data_.size() < end) data_.resize(end);
    } catch (const std::bad_alloc&) {
      return SQLITE_NOMEM;
    }
    if (amount > 0) std::memcpy(data_.data() + offset, buf, static_cast<size_t>(amount));
    return SQLITE_OK;
  }
  int Sync(int) override { return SQLITE_OK; }
  // Gathers the contents into 32 KB writes from offset 0.
  int WriteOut(sqlite3_file* to) override {
    int rc = to->pMethods->xTruncate(to, 0);
    for (size_t at = 0; rc == SQLITE_OK && at < data_.size(); at += kWriteOutPiece) {
      size_t n = std::min(data_.size() - at, static_cast<size_t>(kWriteOutPiece));
      rc = to->pMethods->xWrite(to, data_.data() + at, static_cast<int>(n),
                                static_cast<sqlite3_int64>(at));
    }
    return rc;
  }
  int Truncate(int64_t size) override {
    if (size < 0 || size > static_cast<int64_t>(data_.size())) return SQLITE_ERROR;
    data_.resize(static_cast<size_t>(size));
    return SQLITE_OK;
  }
  int Size(int64_t* size) override {
    *size = static_cast<int64_t>(data_.size());
    return SQLITE_OK;
  }

 private:
  std::vector<unsigned char> data_;
};

// A journal: one chunk of 32 KB at any file offset (64-bit) in front of
// the real file. Bytes inside the chunk's valid range are newer than the
// real file's; every other byte is the real file's.
class ChunkStore : public Store {
 public:
  explicit ChunkStore(std::string name) : name_(std::move(name)) {}
  bool Init() {
    chunk_.reset(new (std::nothrow) unsigned char[kChunkBytes]);
    return chunk_ != nullptr;
  }
  int Destroy(bool deleteReal) override {
    chunk_.reset();
    state_ = 0;
    valid_ = 0;
    real_.Close();
    if (!deleteReal) return SQLITE_OK;
    int exists = 0;
    if (g_default->xAccess(g_default, name_.c_str(), SQLITE_ACCESS_EXISTS, &exists) != SQLITE_OK ||
        !exists)
      return SQLITE_OK;
    return DeleteHostFile(name_.c_str(), 0);
  }
  int Read(void* buf, int amount, int64_t offset) override {
    if (offset < 0) return ShortRead(buf, amount, 0);
    int64_t size = 0;
    int rc = Size(&size);
    if (rc != SQLITE_OK) return rc;
    int64_t have = std::clamp<int64_t>(size - offset, 0, amount);
    std::memset(buf, 0, static_cast<size_t>(amount));
    if (real_.IsOpen()) {
      int64_t realSize = 0;
      if ((rc = real_.Size(&realSize)) != SQLITE_OK) return rc;
      int64_t fromReal = std::clamp<int64_t>(realSize - offset, 0, have);
      if (fromReal > 0) {
        rc = real_.file()->pMethods->xRead(real_.file(), buf, static_cast<int>(fromReal), offset);
        if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
      }
    }
    if (state_ & kChunkInUse) {
      int64_t from = std::max(offset, off_), to = std::min(offset + have, off_ + valid_);
      if (from < to)
        std::memcpy(static_cast<char*>(buf) + (from - offset), chunk_.get() + (from - off_),
                    static_cast<size_t>(to - from));
    }
    return have < amount ? ShortRead(buf, amount, have) : SQLITE_OK;
  }
  int Write(const void* buf, int amount, int64_t offset) override {
    if (offset < 0 || !chunk_) return SQLITE_IOERR_WRITE;
    const auto* src = static_cast<const unsigned char*>(buf);
    int64_t left = amount;
    while (left > 0) {
      if (!(state_ & kChunkInUse) || offset < off_ || offset >= off_ + kChunkBytes) {
        // Another offset: the dirty data goes to the disk first, and
        // the chunk starts over there with what the disk holds.
        int rc = Flush();
        if (rc == SQLITE_OK) rc = Load(offset);
        if (rc != SQLITE_OK) return rc;
      }
      int64_t pos = offset - off_;
      int64_t piece = std::min(left, kChunkBytes - pos);
      if (pos > valid_) std::memset(chunk_.get() + valid_, 0, static_cast<size_t>(pos - valid_));
      std::memcpy(chunk_.get() + pos, src, static_cast<size_t>(piece));
      valid_ = std::max(valid_, pos + piece);
      Stamp(kChunkDirty);
      src += piece;
      offset += piece;
      left -= piece;
    }
    return SQLITE_OK;
  }
  int Sync(int flags) override {
    int rc = Flush();
    if (rc == SQLITE_OK && real_.IsOpen()) rc = real_.file()->pMethods->xSync(real_.file(), flags);
    return rc;
  }
  int WriteOut(sqlite3_file* to) override {
    if (!(state_ & kChunkInUse) || !valid_) return SQLITE_OK;
    return to->pMethods->xWrite(to, chunk_.get(), static_cast<int>(valid_), off_);
  }
  int Truncate(int64_t size) override {
    if (size < 0) return SQLITE_IOERR_TRUNCATE;
    int rc = OpenReal(false);
    if (rc == SQLITE_OK && real_.IsOpen())
      rc = real_.file()->pMethods->xTruncate(real_.file(), size);
    if (rc != SQLITE_OK) return rc;
    if (off_ >= size)
      state_ = valid_ = 0;
    else if (off_ + valid_ > size)
      valid_ = size - off_;
    return SQLITE_OK;
  }
  // Bytes already on the disk get the newer ones written over them. A
  // journal never written out is dropped: SQLite syncs a journal before it
  // changes any database page, so unsynced contents are never needed.
  int Release() override {
    if (!real_.IsOpen()) return SQLITE_OK;
    return Flush();
  }
  int Size(int64_t* size) override {
    int64_t realSize = 0;
    int rc = OpenReal(false);
    if (rc == SQLITE_OK && real_.IsOpen()) rc = real_.Size(&realSize);
    if (rc != SQLITE_OK) return rc;
    *size = std::max(realSize, (state_ & kChunkInUse) ? off_ + valid_ : 0);
    return SQLITE_OK;
  }

 private:
  void Stamp(uint32_t extra) {
    counter_ = (counter_ + 1) & kChunkStampMask;
    state_ = (state_ & ~kChunkStampMask) | kChunkInUse | extra | counter_;
  }
  // Opens the real file; without create only when it is already there.
  int OpenReal(bool create) {
    if (real_.IsOpen()) return SQLITE_OK;
    if (!create) {
      if (knownAbsent_) return SQLITE_OK;
      int exists = 0;
      int rc = g_default->xAccess(g_default, name_.c_str(), SQLITE_ACCESS_EXISTS, &exists);
      if (rc != SQLITE_OK) return rc;
      if (!exists) {
        knownAbsent_ = true;
        return SQLITE_OK;
      }
    }
    // A journal beside its database on disk is a main journal (the
    // default file system then takes the database's permissions and
    // syncs the folder); one of a volume still in memory has none.
    int exists = 0;
    int rc =
        g_default->xAccess(g_default, JournalBase(name_).c_str(), SQLITE_ACCESS_EXISTS, &exists);
    if (rc != SQLITE_OK) return rc;
    int type = exists ? SQLITE_OPEN_MAIN_JOURNAL : SQLITE_OPEN_TEMP_JOURNAL;
    rc = real_.Open(name_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | type);
    if (rc == SQLITE_OK) knownAbsent_ = false;
    return rc;
  }
  int Flush() {
    if (!(state_ & kChunkDirty)) return SQLITE_OK;
    int rc = OpenReal(true);
    if (rc != SQLITE_OK) return SQLITE_IOERR_WRITE;
    rc = real_.file()->pMethods->xWrite(real_.file(), chunk_.get(), static_cast<int>(valid_), off_);
    if (rc != SQLITE_OK) return rc;  // still dirty: nothing is lost
    state_ &= ~kChunkDirty;
    return SQLITE_OK;
  }
  int Load(int64_t offset) {
    off_ = offset;
    valid_ = 0;
    state_ = 0;
    int rc = OpenReal(false);
    if (rc == SQLITE_OK && real_.IsOpen()) {
      int64_t realSize = 0;
      rc = real_.Size(&realSize);
      int64_t n = std::clamp<int64_t>(realSize - offset, 0, kChunkBytes);
      if (rc == SQLITE_OK && n > 0) {
        rc = real_.file()->pMethods->xRead(real_.file(), chunk_.get(), static_cast<int>(n), offset);
        if (rc == SQLITE_OK) valid_ = n;
      }
    }
    if (rc != SQLITE_OK) return rc;
    Stamp(0);
    return SQLITE_OK;
  }

  std::string name_;
  std::unique_ptr<unsigned char[]> chunk_;
  uint32_t state_ = 0;  // bit 31 in use, bit 30 dirty, bits 0-29 last-use stamp
  uint32_t counter_ = 0;
  int64_t off_ = 0;
  int64_t valid_ = 0;
  RealFile real_;
  bool knownAbsent_ = false;
};

struct Slot {
  char name[kNameBytes];  // empty: free
  Store* store;
  int openCount;
  int lock;
  int flags;
  uint32_t state;
  int owner;
};

struct Handle {
  sqlite3_io_methods methods;  // first: the file object's methods pointer points here
  int slot;                    // -1: free
  sqlite3_file* file;
  // SQLite's own copy of the name, valid until the file is closed: the
  // default file system keeps the pointer of a file switched to it.
  const char* sqliteName;
};

// Registered files: name, mount tag and the slot that holds the file.
struct Entry {
  std::string name;
  int tag;
  int slot;
};

Slot g_slots[kSlotCount];
Handle g_handles[kHandleCount];
// Held for the life of the process (never destroyed), so volumes still
// open at exit find it.
std::list<Entry>& g_registry = *new std::list<Entry>;
int g_tagCounter = 0;
// Slots with a name: none mostly (no journal open, no volume in memory),
// and then a look-up needs no pass over the table.
int g_namedSlots = 0;

void InitTables() {
  for (auto& s : g_slots) s = Slot{};
  g_namedSlots = 0;
  for (auto& h : g_handles) {
    h = Handle{};
    h.slot = -1;
  }
}

// The three look up names in place: SQLite asks for its journal at every
// read outside a transaction.
int FindSlot(std::string_view name) {
  if (g_namedSlots == 0) return -1;
  for (int i = 0; i < kSlotCount; ++i)
    if (g_slots[i].name[0] && name == g_slots[i].name) return i;
  return -1;
}

Entry* NewestEntry(std::string_view name) {
  for (auto it = g_registry.rbegin(); it != g_registry.rend(); ++it)
    if (it->name == name) return &*it;
  return nullptr;
}

Entry* OldestEntry(std::string_view name) {
  for (auto& e : g_registry)
    if (e.name == name) return &e;
  return nullptr;
}

void FreeSlot(int index, bool deleteReal) {
  Slot& s = g_slots[index];
  if (s.store) {
    s.store->Destroy(deleteReal);
    delete s.store;
  }
  if (s.name[0]) --g_namedSlots;
  s = Slot{};
  for (auto& e : g_registry)
    if (e.slot == index) e.slot = -1;
}

Handle* HandleOf(sqlite3_file* file) {
  return reinterpret_cast<Handle*>(const_cast<sqlite3_io_methods*>(file->pMethods));
}
Slot& SlotOf(sqlite3_file* file) { return g_slots[HandleOf(file)->slot]; }

void ReleaseHandle(Handle* h, bool force) {
  Slot& s = g_slots[h->slot];
  if (--s.openCount <= 0) {
    s.openCount = 0;
    s.lock = SQLITE_LOCK_NONE;
    if (force || (s.flags & SQLITE_OPEN_DELETEONCLOSE)) FreeSlot(h->slot, true);
  }
  h->slot = -1;
  h->file = nullptr;
  h->sqliteName = nullptr;
}

// ---- io methods of a slot-backed file -----------------------------------
// A journal of a database on disk lives in a slot only while SQLite holds
// it open. A slot kept past that (SQLite's hot-journal probe opens and
// closes a journal it leaves on the disk) would keep answering for the file
// from a stale handle after another process had replaced or deleted it, and
// a later mount would play old pages back over committed ones.
int IoClose(sqlite3_file* file) {
  Handle* h = HandleOf(file);
  const int index = h->slot;
  Slot& s = g_slots[index];
  const bool lastOfJournal =
      s.owner == kJournalOwner && s.openCount == 1 && !OldestEntry(JournalBase(s.name));
  int rc = lastOfJournal && s.store ? s.store->Release() : SQLITE_OK;
  ReleaseHandle(h, false);
  if (lastOfJournal && g_slots[index].name[0]) FreeSlot(index, false);
  file->pMethods = nullptr;
  return rc;
}

int IoRead(sqlite3_file* file, void* buf, int amount, sqlite3_int64 offset) {
  return SlotOf(file).store->Read(buf, amount, offset);
}

int IoWrite(sqlite3_file* file, const void* buf, int amount, sqlite3_int64 offset) {
  return SlotOf(file).store->Write(buf, amount, offset);
}

int IoTruncate(sqlite3_file* file, sqlite3_int64 size) {
  return SlotOf(file).store->Truncate(size);
}

// A journal in front of a database on disk must be on the disk before
// SQLite overwrites database pages, which it does right after this sync.
// Journals of volumes still in memory, and registered files, stay put.
int IoSync(sqlite3_file* file, int flags) {
  Slot& s = SlotOf(file);
  if (s.owner != kJournalOwner) return SQLITE_OK;
  if (OldestEntry(JournalBase(s.name))) return SQLITE_OK;
  return s.store->Sync(flags);
}

int IoFileSize(sqlite3_file* file, sqlite3_int64* size) {
  int64_t s = 0;
  int rc = SlotOf(file).store->Size(&s);
  *size = s;
  return rc;
}

int IoLock(sqlite3_file* file, int level) {
  SlotOf(file).lock = level;
  return SQLITE_OK;
}

int IoUnlock(sqlite3_file* file, int level) {
  SlotOf(file).lock = level;
  return SQLITE_OK;
}

int IoCheckReserved(sqlite3_file* file, int* out) {
  *out = SlotOf(file).lock > SQLITE_LOCK_SHARED;
  return SQLITE_OK;
}

// Operation 1 answers the lock level. Others are "not ours": today's SQLite
// fails a commit on any other answer to its sync and pragma notices.
int IoFileControl(sqlite3_file* file, int op, void* arg) {
  if (op == SQLITE_FCNTL_LOCKSTATE) {
    *static_cast<int*>(arg) = SlotOf(file).lock;
    return SQLITE_OK;
  }
  return SQLITE_NOTFOUND;
}

int IoSectorSize(sqlite3_file*) { return 512; }
int IoDeviceCharacteristics(sqlite3_file*) { return 0; }

const sqlite3_io_methods kSlotMethods = {1,
                                         IoClose,
                                         IoRead,
                                         IoWrite,
                                         IoTruncate,
                                         IoSync,
                                         IoFileSize,
                                         IoLock,
                                         IoUnlock,
                                         IoCheckReserved,
                                         IoFileControl,
                                         IoSectorSize,
                                         IoDeviceCharacteristics,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr};

// ---- the file system ----------------------------------------------------
bool RealExists(const char* name) {
  int exists = 0;
  return g_default->xAccess(g_default, name, SQLITE_ACCESS_EXISTS, &exists) == SQLITE_OK && exists;
}

int OpenSlot(const char* sqliteName, sqlite3_file* file, int flags, int* outFlags, int owner,
             Entry* entry) {
  const std::string name = sqliteName;
  if (name.size() >= kNameBytes) return SQLITE_CANTOPEN;
  int index = FindSlot(name);
  bool fresh = index < 0;
  if (fresh) {
    bool create = flags & SQLITE_OPEN_CREATE;
    // A journal that a crash left on the disk must be read back.
    if (!create && owner == kJournalOwner && !OldestEntry(JournalBase(name)) &&
        RealExists(name.c_str()))
      create = true;
    if (!create) return SQLITE_CANTOPEN;
    for (int i = kSlotCount - 1; i >= 0 && index < 0; --i)
      if (!g_slots[i].name[0]) index = i;
    if (index < 0) return SQLITE_ERROR;
  } else if (g_slots[index].owner != owner) {
    return SQLITE_ERROR;
  }
  Handle* h = nullptr;
  for (auto& candidate : g_handles)
    if (candidate.slot < 0) {
      h = &candidate;
      break;
    }
  if (!h) return SQLITE_ERROR;
  Slot& s = g_slots[index];
  if (!s.store) {
    if (owner == kJournalOwner) {
      auto* chunk = new (std::nothrow) ChunkStore(name);
      if (chunk && !chunk->Init()) {
        delete chunk;
        chunk = nullptr;
      }
      s.store = chunk;
    } else {
      s.store = new (std::nothrow) PageStore;
    }
    if (!s.store) {
      if (fresh) s = Slot{};
      return SQLITE_ERROR;
    }
  }
  const bool named = s.name[0] != 0;
  std::memcpy(s.name, name.c_str(), name.size() + 1);
  g_namedSlots += (s.name[0] != 0) - (named ? 1 : 0);
  ++s.openCount;
  s.flags = flags;
  s.owner = owner;
  h->methods = kSlotMethods;
  h->slot = index;
  h->file = file;
  h->sqliteName = sqliteName;
  file->pMethods = &h->methods;
  if (outFlags)
    *outFlags = (flags & SQLITE_OPEN_READWRITE) ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
  if (entry) entry->slot = index;
  return SQLITE_OK;
}

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  file->pMethods = nullptr;
  if (name) {
    std::string key = name;
    if (IsJournalName(key)) return OpenSlot(name, file, flags, outFlags, kJournalOwner, nullptr);
    if (Entry* e = NewestEntry(key))
      return OpenSlot(name, file, flags, outFlags, e->tag + kRegisteredOwnerBase, e);
  }
  return OpenHostFile(name, file, flags, outFlags);
}

int Delete(sqlite3_vfs*, const char* name, int syncDir) {
  std::string key = name ? name : "";
  if (!IsJournalName(key)) return DeleteHostFile(name, syncDir);
  int index = FindSlot(key);
  if (index >= 0) {
    if (g_slots[index].openCount > 0) return SQLITE_IOERR_DELETE;
    int rc = g_slots[index].store ? g_slots[index].store->Destroy(true) : SQLITE_OK;
    delete g_slots[index].store;
    g_slots[index].store = nullptr;
    FreeSlot(index, false);
    // Removing the journal commits: the folder's sync makes that durable.
    if (rc == SQLITE_OK && syncDir && !OldestEntry(JournalBase(key)) &&
        ce::io_sync_folder_of(name) != 0)
      rc = SQLITE_IOERR_DIR_FSYNC;
    return rc;
  }
  // Journals of in-memory volumes are in slots only; any other may have
  // been left on the disk by a crash and rolled back since.
  if (OldestEntry(JournalBase(key)) || !RealExists(name)) return SQLITE_OK;
  return DeleteHostFile(name, syncDir);
}

int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
  const std::string_view key = name ? name : "";
  if (IsJournalName(key)) {
    const int slot = FindSlot(key);
    if (slot >= 0 || OldestEntry(key.substr(0, key.size() - (sizeof kJournalSuffix - 1)))) {
      *out = slot >= 0;
      return SQLITE_OK;
    }
  } else if (Entry* e = NewestEntry(key)) {
    *out = e->slot >= 0;
    return SQLITE_OK;
  }
  return g_default->xAccess(g_default, name, flags, out);
}

int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  std::string full;
  if (!ResolveName(name, full) || full.size() >= static_cast<size_t>(n)) return SQLITE_CANTOPEN;
  std::memcpy(out, full.c_str(), full.size() + 1);
  return SQLITE_OK;
}

// Makes the write-out durable: the rename only after the data is synced,
// and the folder synced after the rename.
int SyncFolderOf(const std::string& path) {
  return ce::io_sync_folder_of(path.c_str()) == 0 ? SQLITE_OK : SQLITE_IOERR_DIR_FSYNC;
}

// Writes a slot's contents to its real file through a temporary file and
// a rename, so a crash mid-write never leaves half a volume.
int WriteSlotToDisk(int index) {
  Slot& s = g_slots[index];
  std::string name = s.name;
  std::string tmp = name + kWriteOutSuffix;
  RealFile out;
  int rc = out.Open(tmp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MAIN_DB);
  s.state |= kSlotWritingOut;
  if (rc == SQLITE_OK) rc = s.store->WriteOut(out.file());
  if (rc == SQLITE_OK) rc = out.file()->pMethods->xSync(out.file(), SQLITE_SYNC_FULL);
  int closed = out.Close();
  if (rc == SQLITE_OK) rc = closed;
  if (rc == SQLITE_OK && ce::io_rename(tmp.c_str(), name.c_str()) != 0) rc = SQLITE_IOERR_WRITE;
  if (rc == SQLITE_OK) rc = SyncFolderOf(name);
  s.state &= ~kSlotWritingOut;
  if (rc != SQLITE_OK) std::remove(tmp.c_str());
  return rc;
}

// Drops a handle-free journal slot of a registered file that goes away,
// with any real journal file: left beside the volume it would count as hot.
void DropJournalOf(const std::string& name) {
  int j = FindSlot(name + kJournalSuffix);
  if (j >= 0 && g_slots[j].openCount == 0) FreeSlot(j, true);
}

void RemoveTag(int tag) {
  for (int i = 0; i < kSlotCount; ++i)
    if (g_slots[i].name[0] && g_slots[i].owner == tag + kRegisteredOwnerBase &&
        g_slots[i].openCount == 0)
      FreeSlot(i, false);
  for (auto it = g_registry.begin(); it != g_registry.end();) {
    if (it->tag == tag) {
      DropJournalOf(it->name);
      it = g_registry.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

const char* EdbVfsName() {
  if (g_registered) return g_vfs.zName;
  g_default = sqlite3_vfs_find(nullptr);
  if (!g_default) return nullptr;
  InitTables();
  g_vfs = sqlite3_vfs{};
  g_vfs.iVersion = 1;
  g_vfs.szOsFile = std::max(g_default->szOsFile, static_cast<int>(sizeof(sqlite3_file)));
  g_vfs.mxPathname = g_default->mxPathname;
  g_vfs.zName = "SQLITE3_EDB_VFS";
  g_vfs.xOpen = Open;
  g_vfs.xDelete = Delete;
  g_vfs.xAccess = Access;
  g_vfs.xFullPathname = FullPathname;
  g_vfs.xDlOpen = g_default->xDlOpen;
  g_vfs.xDlError = g_default->xDlError;
  g_vfs.xDlSym = g_default->xDlSym;
  g_vfs.xDlClose = g_default->xDlClose;
  g_vfs.xRandomness = g_default->xRandomness;
  g_vfs.xSleep = g_default->xSleep;
  g_vfs.xCurrentTime = g_default->xCurrentTime;
  g_vfs.xGetLastError = g_default->xGetLastError;
  // Not made the process default: other SQLite users keep their own.
  if (sqlite3_vfs_register(&g_vfs, 0) != SQLITE_OK) return nullptr;
  g_registered = true;
  return g_vfs.zName;
}

std::string EdbVfsFullPath(const std::string& path) {
  std::string full;
  return ResolveName(path.c_str(), full) ? full : path;
}

void EdbVfsRegisterMemory(const std::string& fullPath) {
  // A journal beside a volume that is being made anew is stale: it must
  // never be played back onto the new volume once that is on disk.
  const std::string journal = fullPath + kJournalSuffix;
  if (EdbVfsName() && FindSlot(journal) < 0 && RealExists(journal.c_str()))
    DeleteHostFile(journal.c_str(), 0);
  g_registry.push_back(Entry{fullPath, ++g_tagCounter, -1});
}

bool EdbVfsIsMemory(const std::string& fullPath) { return OldestEntry(fullPath) != nullptr; }

int EdbVfsDetach(const std::string& fullPath) {
  Entry* first = OldestEntry(fullPath);
  if (!first || !EdbVfsName()) return SQLITE_OK;
  const int tag = first->tag;
  const int owner = tag + kRegisteredOwnerBase;
  // 1. Contents to disk, every file of the tag.
  for (const auto& e : g_registry)
    if (e.tag == tag && e.slot >= 0)
      if (int rc = WriteSlotToDisk(e.slot)) return rc;
  // 2. Open SQLite files onto the real files, in place, with their locks.
  struct Switched {
    Handle* h;
    const sqlite3_io_methods* saved;
  };
  std::vector<Switched> done;
  auto undo = [&] {
    for (auto& d : done) {
      if (d.h->file->pMethods) d.h->file->pMethods->xClose(d.h->file);
      std::memset(d.h->file, 0, static_cast<size_t>(g_default->szOsFile));
      d.h->file->pMethods = d.saved;
    }
  };
  for (auto& h : g_handles) {
    if (h.slot < 0 || g_slots[h.slot].owner != owner) continue;
    const Slot& s = g_slots[h.slot];
    sqlite3_file* f = h.file;
    const sqlite3_io_methods* saved = f->pMethods;
    std::memset(f, 0, sizeof(HostFile));
    int flags = s.flags & ~(SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE | SQLITE_OPEN_DELETEONCLOSE);
    int rc = OpenHostFile(h.sqliteName, f, flags, nullptr);
    if (rc == SQLITE_OK && s.lock >= SQLITE_LOCK_SHARED) {
      rc = f->pMethods->xLock(f, SQLITE_LOCK_SHARED);
      // Pending is never asked for: it is a step on the way to exclusive.
      int level = s.lock == SQLITE_LOCK_PENDING ? SQLITE_LOCK_RESERVED : s.lock;
      if (rc == SQLITE_OK && level > SQLITE_LOCK_SHARED) rc = f->pMethods->xLock(f, level);
    }
    if (rc != SQLITE_OK) {
      if (f->pMethods) f->pMethods->xClose(f);
      std::memset(f, 0, static_cast<size_t>(g_default->szOsFile));
      f->pMethods = saved;
      undo();
      return rc;
    }
    done.push_back({&h, saved});
  }
  // 3. The memory copies go.
  for (auto& d : done) ReleaseHandle(d.h, true);
  RemoveTag(tag);
  return SQLITE_OK;
}

void EdbVfsForget(const std::string& fullPath) {
  if (Entry* e = NewestEntry(fullPath)) RemoveTag(e->tag);
}

}  // namespace lodeaccess
