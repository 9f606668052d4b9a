// The file-hook table through which the map engine and its database engine
// reach every file: real paths and in-image paths ("\\.\" image "|" member).
// The order of the fourteen operations is the record's layout and is fixed.
// Paths are 8-bit texts. Returned path texts (GetDirectory, GetFileName,
// JoinPath) stay valid until the calling thread's next call of one of the
// three; callers copy them at once.
#pragma once

#include <cstdint>

// Result of an open: kind 0 failed, 1 member of a mounted image, 2 real file.
struct kxFileHandle_t {
  int32_t handle;
  int32_t kind;
};

enum : int32_t { kxFileKindNone = 0, kxFileKindImage = 1, kxFileKindReal = 2 };

constexpr int32_t kxNoSuchFile = 0x7FFFFFFF;
constexpr uint32_t kxMaxPath = 260;

// Filled by FindFirst / FindNext: the full in-image path of the match and the
// number of the image it was found in.
struct kxFindData_t {
  char path[kxMaxPath + 4 + 260 + 2];
  int32_t position;
};

struct kxFileHooks_t {
  kxFileHandle_t (*Open)(const char* path);
  int32_t (*Close)(int32_t handle, int32_t kind);
  int32_t (*Seek)(int32_t handle, int32_t kind, int32_t offset, int32_t origin);
  int32_t (*Read)(int32_t handle, int32_t kind, void* buffer, uint32_t count);
  int32_t (*Exists)(const char* path);
  int32_t (*FindFirst)(const char* name, kxFindData_t* find);
  int32_t (*FindNext)(const char* name, kxFindData_t* find);
  int32_t (*IsValidPath)(const char* path);
  const char* (*GetDirectory)(const char* path);
  const char* (*GetFileName)(const char* path);
  const char* (*JoinPath)(const char* directory, const char* name);
  int32_t (*GetFileId)(const char* path);
  kxFileHandle_t (*OpenById)(int32_t id);
  // Output buffer of at least kxMaxPathById bytes.
  int32_t (*GetPathById)(int32_t id, char* out);
};

// Longest text GetPathById writes, terminator included: prefix, image path,
// '|', member name.
constexpr uint32_t kxMaxPathById = 4 + kxMaxPath + 1 + kxMaxPath + 1;

// Installs the table (pointer kept, not copied) only when Open, Close, Seek,
// Read, Exists, IsValidPath, GetFileId, OpenById and GetPathById are all
// present; otherwise the previous table stays. Returns whether it was taken.
bool kxSetFileHooks(const kxFileHooks_t* table);

namespace FileHooks {
// The installed table, null until one is installed.
const kxFileHooks_t* Get();
// Uninstalls the table when it is the installed one (its owner is going
// away); callers then get the engine's own hooks.
void Withdraw(const kxFileHooks_t* table);
}  // namespace FileHooks
