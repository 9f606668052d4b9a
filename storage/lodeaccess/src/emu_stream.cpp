// Streams over blob properties.
#include "emu_internal.h"

namespace lodeaccess::emu {

// ---- streams ---------------------------------------------------------------
HANDLE EmuOpenStream(HANDLE raw, CEPROPID prop, DWORD mode) {
  auto h = GetHandle<DbHandle>(raw, kDatabase);
  DbDesc* d = h ? FindDb(h->vol, h->dbOid) : nullptr;
  // The high word of the property id is the 1-based column number, so 0x0002xxxx opens cols[1];
  // zero names no column.
  size_t col = prop >> 16;
  if (!d || col == 0 || col > d->cols.size() || !h->curRow)
    return FailW(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
  auto s = std::make_shared<Stream>(h->vol);
  int rc = sqlite3_blob_open(h->vol->db, "main", ce::to_utf8(d->name).c_str(),
                             ce::to_utf8(d->cols[col - 1].name).c_str(), h->curRow,
                             (mode & kGenericWrite) ? 1 : 0, &s->blob);
  if (rc != SQLITE_OK) {
    s->blob = nullptr;
    return Fail(Translate(rc)), INVALID_HANDLE_VALUE;
  }
  return AddHandle(s);
}

BOOL StreamIo(HANDLE raw, LPBYTE buffer, DWORD length, DWORD* done, bool write) {
  auto s = GetHandle<Stream>(raw, kStream);
  if (!s || !done || (length && !buffer)) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  DWORD total = static_cast<DWORD>(sqlite3_blob_bytes(s->blob));
  // Clamps to what is left of the blob: with 10 bytes, position 8 and length 5, n is 2. At the end
  // n is 0, and the call succeeds with *done set to 0.
  DWORD n = s->pos < total ? std::min(length, total - s->pos) : 0;
  if (n && write) {
    // Must run before the blob is touched; a write clamped to zero bytes skips it and leaves the
    // change count alone.
    if (LONG err = LoadBeforeChange(true)) return Fail(err), FALSE;
    ++s->vol->changes;
  }
  if (n) {
    int rc =
        write ? sqlite3_blob_write(s->blob, buffer, static_cast<int>(n), static_cast<int>(s->pos))
              : sqlite3_blob_read(s->blob, buffer, static_cast<int>(n), static_cast<int>(s->pos));
    // If the row was modified since the open, SQLite expires the blob handle and returns
    // SQLITE_ABORT (4), reported as -10004. Position and *done stay untouched.
    if (rc != SQLITE_OK) return Fail(Translate(rc)), FALSE;
  }
  s->pos += n;
  *done = n;
  return TRUE;
}

BOOL EmuStreamRead(HANDLE raw, LPBYTE buffer, DWORD length, DWORD* done) {
  return StreamIo(raw, buffer, length, done, false);
}
BOOL EmuStreamWrite(HANDLE raw, LPBYTE buffer, DWORD length, DWORD* done) {
  return StreamIo(raw, buffer, length, done, true);
}

BOOL EmuStreamSeek(HANDLE raw, LONG distance, DWORD origin, DWORD* position) {
  auto s = GetHandle<Stream>(raw, kStream);
  if (!s) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  int64_t size = sqlite3_blob_bytes(s->blob);
  int64_t pos = s->pos;
  // An origin other than 0, 1 or 2 keeps the current position.
  if (origin == 0)
    pos = distance;
  else if (origin == 1)
    pos += distance;
  else if (origin == 2)
    pos = size + distance;
  // The 64-bit sum can go negative without wrapping: size 10, origin 2, distance -12 gives -2,
  // clamped to 0.
  pos = std::clamp<int64_t>(pos, 0, size);
  s->pos = static_cast<DWORD>(pos);
  if (position) *position = s->pos;
  return TRUE;
}

// Incremental blob I/O cannot resize a value.
BOOL EmuStreamSetSize(HANDLE, DWORD) { return FailW(ERROR_NOT_SUPPORTED), FALSE; }
BOOL EmuStreamSave(HANDLE) { return TRUE; }

}  // namespace lodeaccess::emu
