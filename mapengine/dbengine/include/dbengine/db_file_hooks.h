// The database engine's only way to its files: open by path or id, seek,
// read, close, plus path helpers. The map set installs the engine's file
// hooks here (plain files and files inside mounted map images); until then a
// plain-file table serves, so the engine also runs on ordinary host files.
#pragma once

#include <cstdint>

struct DbFileHandle {
  int32_t handle = 0;
  int32_t kind = 0;  // 0: not open
};

struct DbFileHooks {
  // Opens a path for reading; false when it cannot be opened.
  bool (*Open)(const char* path, DbFileHandle* out);
  void (*Close)(DbFileHandle* file);
  // origin 0 start, 1 current, 2 end; returns the new position or -1.
  int64_t (*Seek)(DbFileHandle* file, int64_t offset, int32_t origin);
  // Returns the bytes read (fewer at the end of the file) or -1.
  int32_t (*Read)(DbFileHandle* file, void* buffer, int32_t count);
  // File id of a path; 0xFFFFFFFF or 0x7FFFFFFF when there is none.
  uint32_t (*GetFileId)(const char* path);
  bool (*OpenById)(uint32_t id, DbFileHandle* out);
  // Directory part of a path including its separator ("" when none).
  void (*GetDirectory)(const char* path, char* out, int32_t size);
  // Joins a directory and a name; false when it does not fit.
  bool (*JoinPath)(const char* directory, const char* name, char* out, int32_t size);
};

// Installs a hook record (all members must be set; else the call is refused
// and false returned). Null restores the plain-file hooks.
bool DbInstallFileHooks(const DbFileHooks* hooks);
const DbFileHooks& DbGetFileHooks();

// Binds the database engine to the map engine's file-hook table (real files
// and members of mounted map images). The table is kept, not copied; it is
// taken only when Open, Close, Seek, Read, Exists, IsValidPath,
// GetDirectory, GetFileName, JoinPath, GetFileId and OpenById are all
// present, otherwise the engine keeps its previous hooks. Null restores the
// plain-file hooks.
struct kxFileHooks_t;
bool kxDbInstallHooks(const kxFileHooks_t* table);
