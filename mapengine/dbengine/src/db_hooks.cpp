// Default file hooks of the database engine: ordinary host files, given ids
// from a table of paths (bit 31 set, as the engine's file hooks number plain
// files). Replaced by the map set's hooks through DbInstallFileHooks.
#include "dbengine/db_file_hooks.h"

#include <ce/files.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Serves the database engine's file calls from host files through two tables: g_open turns a
// handle into an open stream, g_paths turns an id into a path. g_lock guards both tables, but not
// the reads and seeks on a stream, nor g_hooks. Slots in g_open are reused after a close, while
// g_paths only grows, so an id keeps its path for the life of the process. DbInstallFileHooks
// swaps the set of functions that DbGetFileHooks hands out.
std::mutex g_lock;
std::vector<std::string> g_paths;
std::vector<std::FILE*> g_open;

std::string HostPath(const char* path) {
  std::string p(path ? path : "");
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  return p;
}

bool PlainOpenPath(const std::string& path, DbFileHandle* out) {
  std::FILE* f = ce::open_host_stream(HostPath(path.c_str()), "rb");
  if (!f) return false;
  std::lock_guard<std::mutex> guard(g_lock);
  // Takes the first closed slot, so with slots open, closed, open the new handle is 1.
  for (size_t i = 0; i < g_open.size(); ++i) {
    if (!g_open[i]) {
      g_open[i] = f;
      out->handle = static_cast<int32_t>(i);
      out->kind = 2;
      return true;
    }
  }
  g_open.push_back(f);
  out->handle = static_cast<int32_t>(g_open.size() - 1);
  out->kind = 2;
  return true;
}

std::FILE* FileOf(const DbFileHandle* file) {
  // Handle 0 is a valid slot, so kind 2 is what tells an open plain file from a closed one.
  if (!file || file->kind != 2) return nullptr;
  std::lock_guard<std::mutex> guard(g_lock);
  if (file->handle < 0 || static_cast<size_t>(file->handle) >= g_open.size()) return nullptr;
  return g_open[file->handle];
}

bool PlainOpen(const char* path, DbFileHandle* out) {
  if (!path || !*path || !out) return false;
  return PlainOpenPath(path, out);
}

void PlainClose(DbFileHandle* file) {
  std::FILE* f = FileOf(file);
  if (f) {
    std::fclose(f);
    std::lock_guard<std::mutex> guard(g_lock);
    g_open[file->handle] = nullptr;
  }
  file->handle = 0;
  file->kind = 0;
}

int64_t PlainSeek(DbFileHandle* file, int64_t offset, int32_t origin) {
  std::FILE* f = FileOf(file);
  if (!f) return -1;
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  if (fseeko(f, static_cast<off_t>(offset), whence) != 0) return -1;
  return static_cast<int64_t>(ftello(f));
}

int32_t PlainRead(DbFileHandle* file, void* buffer, int32_t count) {
  std::FILE* f = FileOf(file);
  if (!f || count < 0 || (!buffer && count > 0)) return -1;
  size_t n = std::fread(buffer, 1, static_cast<size_t>(count), f);
  // At end of file the result is 0; an error after some bytes were read comes back as a short
  // count.
  if (n == 0 && std::ferror(f)) return -1;
  return static_cast<int32_t>(n);
}

uint32_t PlainGetFileId(const char* path) {
  if (!path || !*path) return 0x7FFFFFFFu;
  std::string p = HostPath(path);
  // Opened just to see that the file is there, so a missing one gets no id: 0x7FFFFFFF has bit 31
  // clear and PlainOpenById refuses it. The third path stored gets 0x80000002.
  if (std::FILE* f = ce::open_host_stream(p, "rb")) {
    std::fclose(f);
  } else {
    return 0x7FFFFFFFu;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  for (size_t i = 0; i < g_paths.size(); ++i) {
    if (g_paths[i] == p) return 0x80000000u | static_cast<uint32_t>(i);
  }
  if (g_paths.size() >= 0x7FFFFFFEu) return 0x7FFFFFFFu;
  g_paths.push_back(p);
  return 0x80000000u | static_cast<uint32_t>(g_paths.size() - 1);
}

bool PlainOpenById(uint32_t id, DbFileHandle* out) {
  if (!(id & 0x80000000u) || !out) return false;
  std::string path;
  {
    // The path is copied and the lock dropped before PlainOpenPath, which takes g_lock itself;
    // std::mutex is not recursive.
    std::lock_guard<std::mutex> guard(g_lock);
    uint32_t index = id & 0x7FFFFFFFu;
    if (index >= g_paths.size()) return false;
    path = g_paths[index];
  }
  return PlainOpenPath(path, out);
}

void PlainGetDirectory(const char* path, char* out, int32_t size) {
  if (!out || size <= 0) return;
  out[0] = '\0';
  if (!path) return;
  const char* cut = nullptr;
  for (const char* p = path; *p; ++p) {
    if (*p == '\\' || *p == '/' || *p == '|') cut = p;
  }
  // A colon counts only when there is no other separator: "C:a.dbd" gives "C:", while
  // "C:\db\a.dbd" gives "C:\db\".
  if (!cut) {
    for (const char* p = path; *p; ++p) {
      if (*p == ':') cut = p;
    }
  }
  if (!cut) return;
  size_t n = static_cast<size_t>(cut - path) + 1;
  if (n >= static_cast<size_t>(size)) n = static_cast<size_t>(size) - 1;
  std::memcpy(out, path, n);
  out[n] = '\0';
}

bool PlainJoinPath(const char* dir, const char* name, char* out, int32_t size) {
  if (!name || !out || size <= 0) return false;
  std::string joined;
  // A name with a root or drive ignores dir. Otherwise "maps" and "a.dbd" give "maps\a.dbd", and
  // HostPath turns the backslash round on opening.
  bool absolute = name[0] == '\\' || name[0] == '/' || (name[0] && name[1] == ':');
  if (!absolute && dir && *dir) {
    joined = dir;
    char last = joined.back();
    if (last != '\\' && last != '/' && last != '|' && last != ':') joined += '\\';
  }
  joined += name;
  if (joined.size() >= static_cast<size_t>(size)) return false;
  std::memcpy(out, joined.c_str(), joined.size() + 1);
  return true;
}

const DbFileHooks kPlainHooks = {PlainOpen,      PlainClose,    PlainSeek,         PlainRead,
                                 PlainGetFileId, PlainOpenById, PlainGetDirectory, PlainJoinPath};
DbFileHooks g_hooks = kPlainHooks;

}  // namespace

bool DbInstallFileHooks(const DbFileHooks* hooks) {
  if (!hooks) {
    g_hooks = kPlainHooks;
    return true;
  }
  if (!hooks->Open || !hooks->Close || !hooks->Seek || !hooks->Read || !hooks->GetFileId ||
      !hooks->OpenById || !hooks->GetDirectory || !hooks->JoinPath) {
    return false;
  }
  // The table is copied, so the caller's struct need not stay alive.
  g_hooks = *hooks;
  return true;
}

const DbFileHooks& DbGetFileHooks() { return g_hooks; }
