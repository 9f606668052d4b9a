// Engine file records over the installed file operations.
#include "kx/enginefile.h"

#include <atomic>
#include <mutex>

#include "kx/enginelock.h"

namespace {

struct Ops {
  kxFileHandle_t (*open)(const char*) = nullptr;
  int32_t (*close)(int32_t, int32_t) = nullptr;
  int32_t (*seek)(int32_t, int32_t, int32_t, int32_t) = nullptr;
  int32_t (*read)(int32_t, int32_t, void*, uint32_t) = nullptr;
  int32_t (*getFileId)(const char*) = nullptr;
  kxFileHandle_t (*openById)(int32_t) = nullptr;
  int32_t (*getPathById)(int32_t, char*) = nullptr;
};
Ops g_ops;
std::atomic<bool> g_installed{false};

constexpr int32_t kFileLock = 11;
const kxFileHandle_t kEmpty = {-1, kxFileKindNone};

// Seek and read of ReadAt go together: records shared by layer-table
// clones on several threads hold one handle, and engine lock 11 guards
// nothing.
std::mutex g_positionedRead;

struct LockGuard {
  LockGuard() { EngineLock(kFileLock); }
  ~LockGuard() { EngineUnlock(kFileLock); }
};

bool noFile(int32_t id) { return (id & 0x7FFFFFFF) == 0x7FFFFFFF; }

}  // namespace

bool kxCEngineFile::InstallHooks(const kxFileHooks_t* h) {
  if (!h) return g_installed.load();
  g_ops.open = h->Open;
  g_ops.close = h->Close;
  g_ops.seek = h->Seek;
  g_ops.read = h->Read;
  g_ops.getFileId = h->GetFileId;
  g_ops.openById = h->OpenById;
  g_ops.getPathById = h->GetPathById;
  bool all =
      h->Open && h->Close && h->Seek && h->Read && h->GetFileId && h->OpenById && h->GetPathById;
  g_installed.store(all);
  return all;
}

bool kxCEngineFile::HooksInstalled() { return g_installed.load(); }

void kxCEngineFile::UninstallHooks() {
  g_installed.store(false);
  g_ops = Ops();
}

bool kxCEngineFile::Register(const char* path, kxCEngineFile* rec) {
  if (!path || !rec) return false;
  LockGuard g;
  rec->handle = kEmpty;
  rec->id = g_installed.load() ? g_ops.getFileId(path) : kxNoSuchFile;
  return !noFile(rec->id);
}

void kxCEngineFile::Clear(kxCEngineFile* rec) {
  if (!rec) return;
  rec->handle = kEmpty;
  rec->id = kxNoSuchFile;
}

bool kxCEngineFile::Duplicate(const kxCEngineFile* src, kxCEngineFile* rec) {
  if (!src || !rec) return false;
  rec->id = src->id;
  rec->handle = kEmpty;
  if (src->IsOpen()) return Open(rec);
  return true;
}

bool kxCEngineFile::Open(kxCEngineFile* rec) {
  if (!rec || !g_installed.load()) return false;
  if (rec->IsOpen()) return true;
  LockGuard g;
  rec->handle = g_ops.openById(rec->id);
  if (rec->handle.kind == kxFileKindNone) {
    rec->handle = kEmpty;
    kxNotifyEngineError(kxErrFile);
    return false;
  }
  return true;
}

void kxCEngineFile::Close(kxCEngineFile* rec) {
  if (!rec || !rec->IsOpen() || !g_installed.load()) return;
  g_ops.close(rec->handle.handle, rec->handle.kind);
  rec->handle = kEmpty;
}

void kxCEngineFile::CloseLocked(kxCEngineFile* rec) {
  LockGuard g;
  Close(rec);
}

int32_t kxCEngineFile::Seek(kxCEngineFile* rec, int32_t origin, int32_t distance) {
  if (!rec || !rec->IsOpen() || !g_installed.load()) return -1;
  LockGuard g;
  int32_t r = g_ops.seek(rec->handle.handle, rec->handle.kind, distance, origin);
  if (r < 0) kxNotifyEngineError(kxErrFile);
  return r;
}

int32_t kxCEngineFile::Read(kxCEngineFile* rec, uint32_t count, void* buffer) {
  if (!rec || !g_installed.load()) return -1;
  LockGuard g;
  int32_t r = rec->IsOpen() ? g_ops.read(rec->handle.handle, rec->handle.kind, buffer, count) : -1;
  if (r < 0) kxNotifyEngineError(kxErrFile);
  return r;
}

int32_t kxCEngineFile::ReadAt(kxCEngineFile* rec, int32_t origin, int32_t distance, uint32_t count,
                              void* buffer) {
  if (!rec) return -1;
  if (!rec->IsOpen() || !g_installed.load()) {
    kxNotifyEngineError(kxErrFile);
    return -1;
  }
  LockGuard g;
  std::lock_guard<std::mutex> positioned(g_positionedRead);
  if (g_ops.seek(rec->handle.handle, rec->handle.kind, distance, origin) < 0) {
    kxNotifyEngineError(kxErrFile);
    return -1;
  }
  return g_ops.read(rec->handle.handle, rec->handle.kind, buffer, count);
}

int32_t kxCEngineFile::ReadAtExact(kxCEngineFile* rec, int32_t origin, int32_t distance,
                                   uint32_t count, void* buffer) {
  int32_t r = ReadAt(rec, origin, distance, count, buffer);
  if (r != static_cast<int32_t>(count)) {
    kxNotifyEngineError(kxErrFile);
    return -1;
  }
  return r;
}

bool kxCEngineFile::GetPath(const kxCEngineFile* rec, char* buffer) {
  if (!rec || !buffer || !g_installed.load()) return false;
  return g_ops.getPathById(rec->id, buffer) != 0;
}
