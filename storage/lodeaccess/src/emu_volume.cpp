// Volumes of the emulation: the volume table, statements kept per volume,
// mount and unmount.
#include "emu_internal.h"

namespace lodeaccess::emu {

std::array<Volume*, kMaxVolumes> g_volumes{};
DWORD g_volumeSerial = 0;
DWORD g_sessionSeq = 0;

void CloseVolume(Volume* v) {
  // Rows lent with values unread read them while the volume still holds
  // what they would have read.
  LoadBeforeChange(false);
  // Closing the connection ends any transaction, rows held back with it.
  DiscardPending(v);
  if (v->slot >= 0 && g_volumes[static_cast<size_t>(v->slot)] == v)
    g_volumes[static_cast<size_t>(v->slot)] = nullptr;
  for (auto& e : v->stmts) sqlite3_finalize(e.second.st);
  v->stmts.clear();
  ++v->stmtGeneration;
  if (v->db) sqlite3_close(v->db);
  v->db = nullptr;
  // Closing the connection ended any transaction; what is left in memory
  // is the volume as committed.
  bool metaWritten = !(v->opened && v->memMetaSet) || WriteMetaFile(MetaPath(v), v->memMeta) == 0;
  if (metaWritten && v->inMemory && v->opened) EdbVfsDetach(v->full);
  if (v->inMemory) EdbVfsForget(v->full);
  delete v;
}

void VolRelease(Volume* v) {
  if (--v->refs <= 0) CloseVolume(v);
}

// A GUID names a volume only when it carries our mark and matches the
// serial of the volume in its slot.
Volume* VolumeFromGuid(const CEGUID* g) {
  if (!g || g->Data3 != kGuidMagic || g->Data2 != 0 || g->Data4 >= kMaxVolumes) return nullptr;
  Volume* v = g_volumes[g->Data4];
  return v && v->serial == g->Data1 ? v : nullptr;
}

void MakeGuid(const Volume* v, CEGUID* g) {
  g->Data1 = v->serial;
  g->Data2 = 0;
  g->Data3 = kGuidMagic;
  g->Data4 = static_cast<DWORD>(v->slot);
}

DbDesc* FindDb(Volume* v, CEOID oid) {
  for (auto& d : v->dbs)
    if (d.oid == oid) return &d;
  return nullptr;
}

DbDesc* HandleDb(DbHandle* h) {
  std::vector<DbDesc>& dbs = h->vol->dbs;
  if (h->dbHint < dbs.size() && dbs[h->dbHint].oid == h->dbOid) return &dbs[h->dbHint];
  DbDesc* d = FindDb(h->vol, h->dbOid);
  if (d) h->dbHint = static_cast<size_t>(d - dbs.data());
  return d;
}

int Exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

uint64_t g_vmSteps = 0;
uint64_t g_stmtRuns = 0;

// Runs a statement without results through the cache.
int ExecCached(Volume* v, const std::string& sql) {
  Stmt st(v, sql);
  if (st.rc() != SQLITE_OK) return st.rc();
  int rc = sqlite3_step(st.get());
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

// Root page of a table or index, for the catalogue.
int RootPage(sqlite3* db, const char* type, const std::string& name, DWORD& root) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE type=?1 AND name=?2",
                              -1, &st, nullptr);
  if (rc != SQLITE_OK) return rc;
  sqlite3_bind_text(st, 1, type, -1, SQLITE_STATIC);
  sqlite3_bind_text(st, 2, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    root = static_cast<DWORD>(sqlite3_column_int64(st, 0));
    rc = SQLITE_OK;
  }
  sqlite3_finalize(st);
  return rc;
}

// ---- volume entries --------------------------------------------------------
int g_mountCounter = 0;

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

BOOL EmuMount(CEGUID* guid, LPCWSTR path, CEVOLUMEOPTIONS*, DWORD flags) {
  bool copyMode = flags & 0x00800000u;
  flags &= ~0x00800000u;
  ++g_mountCounter;
  if (!guid || !path) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  std::u16string wpath(path);
  for (Volume* v : g_volumes) {
    if (v && v->path == wpath) {
      if (flags == 1 || flags == 2) return FailW(ERROR_ACCESS_DENIED), FALSE;
      ++v->refs;
      MakeGuid(v, guid);
      return TRUE;
    }
  }
  std::string path8 = ce::to_utf8(wpath);
  if (path8.empty() || path8.size() >= 512) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  // A link is no volume: opening it would reach wherever it points.
  struct stat link;
  if (::lstat(path8.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
    return FailW(ERROR_ACCESS_DENIED), FALSE;
  bool exists = FileExists(path8);
  switch (flags) {
    case 1:
      if (exists) return FailW(ERROR_ACCESS_DENIED), FALSE;
      break;
    case 3:
      if (!exists) return FailW(ERROR_ACCESS_DENIED), FALSE;
      break;
    case 2:
      if ((std::remove(path8.c_str()) != 0 && errno != ENOENT) ||
          (std::remove((path8 + ".meta").c_str()) != 0 && errno != ENOENT))
        return FailW(ERROR_ACCESS_DENIED), FALSE;
      break;
    case 4: break;
    default: return FailW(ERROR_INVALID_PARAMETER), FALSE;
  }
  // A catalogue without its volume (a crash between the two writes, or a
  // volume file removed by hand) describes nothing: a new volume starts
  // without databases.
  if (!exists && std::remove((path8 + ".meta").c_str()) != 0 && errno != ENOENT)
    return FailW(ERROR_ACCESS_DENIED), FALSE;
  int slot = -1;
  for (int i = 0; i < kMaxVolumes; ++i)
    if (!g_volumes[static_cast<size_t>(i)]) {
      slot = i;
      break;
    }
  if (slot < 0) return Fail(kEmuLimit), FALSE;
  RouteSqliteMemory();
  const char* vfs = EdbVfsName();
  if (!vfs) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  auto* v = new (std::nothrow) Volume;
  if (!v) return Fail(kEmuNoMemory), FALSE;
  v->path = wpath;
  v->path8 = path8;
  v->copyMode = copyMode;
  v->full = EdbVfsFullPath(path8);
  if (!exists || flags == 2) {
    EdbVfsRegisterMemory(v->full);
    v->inMemory = true;
  }
  // Every call reaches the connection under the storage access API's lock,
  // so SQLite's own per-connection mutex would only be taken uncontended.
  int rc = sqlite3_open_v2(path8.c_str(), &v->db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, vfs);
  if (rc == SQLITE_OK) rc = Exec(v->db, "PRAGMA encoding = \"UTF-16\"");
  // A commit ends with the journal's removal; only with its folder synced
  // does a power cut after the commit keep the transaction.
  if (rc == SQLITE_OK) rc = Exec(v->db, "PRAGMA synchronous = EXTRA");
  LONG err = rc == SQLITE_OK ? LoadCatalogue(v) : Translate(rc);
  if (err) {
    CloseVolume(v);
    return Fail(err), FALSE;
  }
  v->opened = true;
  v->serial = ++g_volumeSerial;
  v->slot = slot;
  v->refs = 1;
  g_volumes[static_cast<size_t>(slot)] = v;
  MakeGuid(v, guid);
  return TRUE;
}

BOOL EmuUnmount(CEGUID* guid) {
  --g_mountCounter;
  Volume* v = VolumeFromGuid(guid);
  if (!v) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  // A volume whose files cannot be written stays mounted, in memory, so
  // that the caller learns of it and can try again.
  if (LONG err = Detach(v)) return ++g_mountCounter, Fail(err), FALSE;
  VolRelease(v);
  return TRUE;
}

// Puts what the volume holds on disk: a volume still in memory is written
// out (outside a transaction) and a pending catalogue reaches its file;
// SQLite's committed pages are synced at each commit already.
BOOL EmuFlush(CEGUID* guid) {
  Volume* v = VolumeFromGuid(guid);
  if (!v) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  if (LONG err = Detach(v)) return Fail(err), FALSE;
  return TRUE;
}

}  // namespace lodeaccess::emu
