// Adapter from the map engine's file-hook table to the database engine's
// file hooks, so databases open from plain files and from mounted images.
#include "dbengine/db_file_hooks.h"

#include "kx/filehooks.h"

#include <atomic>
#include <cstring>

namespace {

// Forwards each database file hook to the map engine's table held in g_table, converting widths
// and handles on the way. kxDbInstallHooks stores that table before it hands kEngineHooks to
// DbInstallFileHooks, because the adapters load the pointer with no null test and may run as soon
// as they are installed. A file's handle and kind travel together in DbFileHandle, and both go
// back to the table on each later call.
std::atomic<const kxFileHooks_t*> g_table{nullptr};

bool EOpen(const char* path, DbFileHandle* out) {
  kxFileHandle_t h = g_table.load()->Open(path);
  if (h.kind == kxFileKindNone) return false;
  out->handle = h.handle;
  out->kind = h.kind;
  return true;
}

void EClose(DbFileHandle* f) {
  if (f->kind != kxFileKindNone) g_table.load()->Close(f->handle, f->kind);
  f->handle = 0;
  f->kind = kxFileKindNone;
}

int64_t ESeek(DbFileHandle* f, int64_t offset, int32_t origin) {
  // The table's Seek takes a 32-bit offset, so a larger one fails here rather than wrapping:
  // 0x100000000 would become 0.
  if (offset < INT32_MIN || offset > INT32_MAX) return -1;
  return g_table.load()->Seek(f->handle, f->kind, static_cast<int32_t>(offset), origin);
}

int32_t ERead(DbFileHandle* f, void* buffer, int32_t count) {
  if (count < 0) return -1;
  return g_table.load()->Read(f->handle, f->kind, buffer, static_cast<uint32_t>(count));
}

uint32_t EGetFileId(const char* path) {
  int32_t id = g_table.load()->GetFileId(path);
  // The cast keeps all 32 bits and EOpenById casts back, so an id with bit 31 set survives the
  // round trip.
  return static_cast<uint32_t>(id);
}

bool EOpenById(uint32_t id, DbFileHandle* out) {
  kxFileHandle_t h = g_table.load()->OpenById(static_cast<int32_t>(id));
  if (h.kind == kxFileKindNone) return false;
  out->handle = h.handle;
  out->kind = h.kind;
  return true;
}

// The table's path texts live in per-thread buffers: copy them at once.
void CopyOut(const char* text, char* out, int32_t size) {
  if (!out || size <= 0) return;
  out[0] = '\0';
  if (!text) return;
  size_t n = strnlen(text, static_cast<size_t>(size));
  if (n >= static_cast<size_t>(size)) return;  // does not fit: leave it empty
  std::memcpy(out, text, n + 1);
}

void EGetDirectory(const char* path, char* out, int32_t size) {
  CopyOut(g_table.load()->GetDirectory(path), out, size);
}

bool EJoinPath(const char* dir, const char* name, char* out, int32_t size) {
  const char* joined = g_table.load()->JoinPath(dir, name);
  // CopyOut would leave an empty string for a path that does not fit, so the length is tested
  // first to turn that into a false return.
  if (!joined || strnlen(joined, static_cast<size_t>(size)) >= static_cast<size_t>(size)) {
    return false;
  }
  CopyOut(joined, out, size);
  return true;
}

const DbFileHooks kEngineHooks = {EOpen,      EClose,    ESeek,         ERead,
                                  EGetFileId, EOpenById, EGetDirectory, EJoinPath};

}  // namespace

bool kxDbInstallHooks(const kxFileHooks_t* t) {
  if (!t) {
    g_table = nullptr;
    return DbInstallFileHooks(nullptr);
  }
  // A refused table leaves the previous hooks in place.
  if (!t->Open || !t->Close || !t->Seek || !t->Read || !t->Exists || !t->IsValidPath ||
      !t->GetDirectory || !t->GetFileName || !t->JoinPath || !t->GetFileId || !t->OpenById) {
    return false;
  }
  g_table = t;
  return DbInstallFileHooks(&kEngineHooks);
}
