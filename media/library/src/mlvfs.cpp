/*
 * Puts a thin SQLite VFS in front of the process's default one and reports file changes to the
 * ce::io_ hooks on the way through. MediaLibVfsName sets up the shared g_base and g_vfs once;
 * after that SQLite enters through Open, which pairs each outer file with an inner file of the
 * base VFS. Calls on an open file go through kMethods to that inner file, and only Write, Truncate
 * and Sync add hook calls. Path and utility calls go straight to g_base.
 */
#include "mlvfs.h"

#include <ce/hostio.h>
#include <sqlite3.h>

#include <cstring>
#include <mutex>

namespace {

constexpr char kName[] = "medialib";

// Set before g_vfs is registered, so the callbacks use it without a null check.
sqlite3_vfs* g_base = nullptr;
sqlite3_vfs g_vfs;

// SQLite allocates this record from szOsFile and passes it around as sqlite3_file*, so base must
// stay the first member for the casts to hold. The inner file is a separate allocation because its
// size is known only at run time.
struct SeamFile {
  sqlite3_file base;
  sqlite3_file* inner;
  char* path;  // null for nameless temporary files
};

sqlite3_file* Inner(sqlite3_file* f) { return reinterpret_cast<SeamFile*>(f)->inner; }

int Close(sqlite3_file* f) {
  auto* s = reinterpret_cast<SeamFile*>(f);
  int rc = SQLITE_OK;
  if (s->inner) {
    if (s->inner->pMethods) rc = s->inner->pMethods->xClose(s->inner);
    sqlite3_free(s->inner);
  }
  sqlite3_free(s->path);
  s->inner = nullptr;
  s->path = nullptr;
  f->pMethods = nullptr;
  return rc;
}
int Read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  return Inner(f)->pMethods->xRead(Inner(f), buffer, amount, offset);
}
int Write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  // The hook runs first, so a refused write leaves the inner file untouched.
  if (!ce::io_note_write(reinterpret_cast<SeamFile*>(f)->path, offset, static_cast<size_t>(amount)))
    return SQLITE_FULL;
  return Inner(f)->pMethods->xWrite(Inner(f), buffer, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  ce::io_note_truncate(reinterpret_cast<SeamFile*>(f)->path, size);
  return Inner(f)->pMethods->xTruncate(Inner(f), size);
}
int Sync(sqlite3_file* f, int flags) {
  ce::io_cut_point();
  const int rc = Inner(f)->pMethods->xSync(Inner(f), flags);
  // Reported only after the inner sync succeeded; a failed one must not count as synced.
  if (rc == SQLITE_OK) ce::io_note_synced(reinterpret_cast<SeamFile*>(f)->path);
  return rc;
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
  return Inner(f)->pMethods->xFileSize(Inner(f), size);
}
int Lock(sqlite3_file* f, int level) { return Inner(f)->pMethods->xLock(Inner(f), level); }
int Unlock(sqlite3_file* f, int level) { return Inner(f)->pMethods->xUnlock(Inner(f), level); }
int CheckReserved(sqlite3_file* f, int* out) {
  return Inner(f)->pMethods->xCheckReservedLock(Inner(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
  return Inner(f)->pMethods->xFileControl(Inner(f), op, arg);
}
int SectorSize(sqlite3_file* f) { return Inner(f)->pMethods->xSectorSize(Inner(f)); }
int Characteristics(sqlite3_file* f) {
  return Inner(f)->pMethods->xDeviceCharacteristics(Inner(f));
}

// Version 1: a rollback journal, no shared memory, no mapped pages.
const sqlite3_io_methods kMethods = {
    1,       Close,         Read,        Write,      Truncate,        Sync,    FileSize, Lock,
    Unlock,  CheckReserved, FileControl, SectorSize, Characteristics, nullptr, nullptr,  nullptr,
    nullptr, nullptr,       nullptr};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  auto* s = reinterpret_cast<SeamFile*>(f);
  // SQLite calls xClose after a failed xOpen if pMethods is set. The failure paths below free
  // everything themselves, so it stays null until the open has succeeded.
  s->base.pMethods = nullptr;
  s->path = name ? sqlite3_mprintf("%s", name) : nullptr;
  s->inner = static_cast<sqlite3_file*>(sqlite3_malloc(g_base->szOsFile));
  // A null name is valid and leaves path null; only a failed copy of a real name counts as out of
  // memory.
  if (!s->inner || (name && !s->path)) {
    sqlite3_free(s->inner);
    sqlite3_free(s->path);
    return SQLITE_NOMEM;
  }
  // Zeroed so that a null pMethods after a failed xOpen reliably means there is nothing to close.
  std::memset(s->inner, 0, static_cast<size_t>(g_base->szOsFile));
  const int rc = g_base->xOpen(g_base, name, s->inner, flags, outFlags);
  if (rc != SQLITE_OK) {
    if (s->inner->pMethods) s->inner->pMethods->xClose(s->inner);
    sqlite3_free(s->inner);
    sqlite3_free(s->path);
    s->inner = nullptr;
    s->path = nullptr;
    return rc;
  }
  s->base.pMethods = &kMethods;
  return SQLITE_OK;
}

int Delete(sqlite3_vfs*, const char* name, int syncFolder) {
  return g_base->xDelete(g_base, name, syncFolder);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return g_base->xAccess(g_base, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return g_base->xFullPathname(g_base, name, size, out);
}
int Randomness(sqlite3_vfs*, int size, char* out) { return g_base->xRandomness(g_base, size, out); }
int SleepFor(sqlite3_vfs*, int microseconds) { return g_base->xSleep(g_base, microseconds); }
int CurrentTime(sqlite3_vfs*, double* out) { return g_base->xCurrentTime(g_base, out); }
int LastError(sqlite3_vfs*, int size, char* out) {
  return g_base->xGetLastError ? g_base->xGetLastError(g_base, size, out) : 0;
}

}  // namespace

const char* MediaLibVfsName() {
  static std::once_flag once;
  // Runs once even with concurrent callers. If no default VFS is found, g_base stays null and
  // every later call returns null too.
  std::call_once(once, [] {
    g_base = sqlite3_vfs_find(nullptr);
    if (!g_base) return;
    g_vfs = sqlite3_vfs{};
    g_vfs.iVersion = 1;
    g_vfs.szOsFile = static_cast<int>(sizeof(SeamFile));
    g_vfs.mxPathname = g_base->mxPathname;
    g_vfs.zName = kName;
    g_vfs.xOpen = Open;
    g_vfs.xDelete = Delete;
    g_vfs.xAccess = Access;
    g_vfs.xFullPathname = FullPathname;
    g_vfs.xDlOpen = nullptr;
    g_vfs.xRandomness = Randomness;
    g_vfs.xSleep = SleepFor;
    g_vfs.xCurrentTime = CurrentTime;
    g_vfs.xGetLastError = LastError;
    sqlite3_vfs_register(&g_vfs, 0);
  });
  return g_base ? kName : nullptr;
}
