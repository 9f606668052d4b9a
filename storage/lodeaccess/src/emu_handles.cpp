// Raw handles of the emulation (sessions, enumerations, open databases,
// streams) and the session calls: transactions, enumeration, close.
#include "emu_internal.h"

namespace lodeaccess::emu {

// Raw handles are keys of this table, never addresses. Sessions are shared:
// open databases keep a closed session's object alive.
std::map<uintptr_t, std::shared_ptr<EmHandle>>& g_handles =
    *new std::map<uintptr_t, std::shared_ptr<EmHandle>>;
uintptr_t g_nextHandle = 0x1000;
std::array<HandleCacheEntry, 8> g_handleCache;

HANDLE AddHandle(std::shared_ptr<EmHandle> h) {
  uintptr_t id = g_nextHandle;
  g_nextHandle += 4;
  g_handles[id] = std::move(h);
  return reinterpret_cast<HANDLE>(id);
}

LentBuffers& g_lent = *new LentBuffers;

// ---- sessions, enumeration, transactions -----------------------------------
HANDLE EmuCreateSession(CEGUID* guid) {
  Volume* v = VolumeFromGuid(guid);
  if (!v) return FailW(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
  try {
    return AddHandle(std::make_shared<Session>(v));
  } catch (const std::bad_alloc&) {
    return Fail(kEmuNoMemory), INVALID_HANDLE_VALUE;
  }
}

BOOL EmuBegin(HANDLE raw, DWORD) {
  auto s = GetHandle<Session>(raw, kSession);
  if (!s) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  Volume* v = s->vol;
  int rc = ExecCached(v, "BEGIN");
  if (rc != SQLITE_OK) return Fail(Translate(rc)), FALSE;
  v->lostRows = 0;
  v->snapshot = v->dbs;
  v->haveSnapshot = true;
  return TRUE;
}

BOOL EmuEnd(HANDLE raw, DWORD commit) {
  auto s = GetHandle<Session>(raw, kSession);
  if (!s) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  Volume* v = s->vol;
  s->CloseWriteCursors();
  // Rows lent with values unread read them before a rollback (or a failed
  // commit) can take back what they would have read.
  LoadBeforeChange(false);
  // Rows held back go in before the commit; a rollback takes them back
  // unwritten. A commit after held-back rows failed to go in would lose
  // them silently: it rolls back and fails instead.
  if (!commit) DiscardPending(v);
  EnterCall();
  const LONG lost = v->lostRows;
  v->lostRows = 0;
  ++v->changes;
  if (commit && lost) {
    ExecCached(v, "ROLLBACK");
    RestoreSnapshot(v);
    return Fail(lost), FALSE;
  }
  if (commit && v->metaDeferred) {
    // The catalogue goes out before the commit: a crash between the two
    // leaves entries without tables, which the next mount drops.
    if (LONG err = WriteMetaFile(MetaPath(v), SerializeCatalogue(v))) {
      ExecCached(v, "ROLLBACK");
      RestoreSnapshot(v);
      return Fail(err), FALSE;
    }
  }
  v->metaDeferred = false;
  int rc = ExecCached(v, commit ? "COMMIT" : "ROLLBACK");
  if (rc != SQLITE_OK) return Fail(Translate(rc)), FALSE;
  if (!commit) RestoreSnapshot(v);
  v->snapshot.clear();
  v->haveSnapshot = false;
  // What a new volume commits is on disk when the commit returns: it is
  // written out now, as its first write outside a transaction would be.
  if (commit && v->inMemory) {
    if (LONG err = Detach(v)) return Fail(err), FALSE;
  }
  return TRUE;
}

// Databases created in a rolled-back transaction are gone from the schema
// and deleted ones are back: the catalogue follows.
void RestoreSnapshot(Volume* v) {
  if (v->haveSnapshot) {
    for (auto& d : v->snapshot) {
      d.openHandles = 0;
      if (DbDesc* now = FindDb(v, d.oid)) d.openHandles = now->openHandles;
    }
    v->dbs = std::move(v->snapshot);
  }
  v->snapshot.clear();
  v->haveSnapshot = false;
  v->metaDeferred = false;
  SaveCatalogue(v);
}

HANDLE EmuFindFirst(CEGUID* guid, DWORD) {
  Volume* v = VolumeFromGuid(guid);
  if (!v) return FailW(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
  return AddHandle(std::make_shared<Enumeration>(v));
}

CEOID EmuFindNext(HANDLE raw, CEGUID* guid) {
  auto e = GetHandle<Enumeration>(raw, kEnum);
  if (!e) return FailW(ERROR_INVALID_PARAMETER), 0;
  if (!e->vol || e->next >= e->vol->dbs.size()) {
    if (e->vol) {
      VolRelease(e->vol);
      e->vol = nullptr;
    }
    return FailW(ERROR_NO_MORE_ITEMS), 0;
  }
  if (guid) MakeGuid(e->vol, guid);
  return e->vol->dbs[e->next++].oid;
}

BOOL EmuCloseHandle(HANDLE raw) {
  auto it = g_handles.find(reinterpret_cast<uintptr_t>(raw));
  if (it == g_handles.end()) {
    if (raw && raw != INVALID_HANDLE_VALUE) FailW(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  HandleCacheEntry& slot = HandleCacheSlot(it->first);
  if (slot.key == it->first) slot = HandleCacheEntry{};
  g_handles.erase(it);
  return TRUE;
}

}  // namespace lodeaccess::emu

namespace lodeaccess {

size_t EmuSessionWriteCursors(HANDLE raw) {
  auto s = emu::GetHandle<emu::Session>(raw, emu::kSession);
  return s ? s->OpenWriteCursors() : 0;
}

}  // namespace lodeaccess
