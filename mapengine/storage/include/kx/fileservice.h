// The engine's file service: the fourteen file hooks over real files (read
// only, through the platform's file calls) and members of mounted images
// (through CVFileSystem), the real-path registry that gives real files their
// 32-bit ids, and the wide path helpers.
// File id: bit 31 set = a real file by its registry index; clear = image
// index in bits 16-30 and member index in bits 0-15; 0x7FFFFFFF = none.
// The hooks may be called from any thread. Path texts returned by
// GetDirectory, GetFileName and JoinPath live in per-thread buffers.
#pragma once

#include <cstdint>

#include "ce/types.h"
#include "kx/filehooks.h"

// Fills the table with the engine's hooks.
void kxGetEngineFileHooks(kxFileHooks_t* hooks);
// The installed hook table, else the engine's own hooks.
const kxFileHooks_t& kxActiveFileHooks();

class kxCFileService {
 public:
  kxCFileService();           // clears the real-path registry
  virtual ~kxCFileService();  // clears it too
  virtual int32_t GetHooks(kxFileHooks_t* hooks);
};

// Real-path registry.
namespace kxCPathTable {
// Index of the path (entered once, case-sensitive), -1 when it cannot be kept.
int32_t Register(const char* path);
// Copies the path of an index; false when not registered.
bool Lookup(int32_t index, char* out, uint32_t size);
void Clear();
int32_t Count();
}  // namespace kxCPathTable

// Path helpers on wide text; each output optional and cut to 255 units.
void kxSplitPathW(const WCHAR* path, WCHAR* drive, WCHAR* directory, WCHAR* name, WCHAR* extension);
void kxMakePathW(WCHAR* out, const WCHAR* drive, const WCHAR* directory, const WCHAR* name,
                 const WCHAR* extension);
// Null for a null or empty path or one longer than the capacity; with no
// output it allocates 260 bytes (free with std::free).
char* kxCopyPath(char* out, const char* path, uint32_t capacity);
int32_t kxAccessW(const WCHAR* path, int32_t mode);

// True when a name read from a map's files stays inside the folder or image
// it is joined to: not empty, not absolute ('\' or '/' first), no drive
// (':'), no UNC form and no ".." component.
bool kxIsContainedName(const char* name);
