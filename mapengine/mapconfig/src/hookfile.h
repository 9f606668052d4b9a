// A file read through the engine's file hooks, its size known on opening;
// reads outside the file fail.
#pragma once

#include <cstdint>

#include "kx/filehooks.h"

class kxHookFile {
 public:
  explicit kxHookFile(const char* path) : m_hooks(FileHooks::Get()) {
    if (m_hooks && path) m_file = m_hooks->Open(path);
    if (Ok()) {
      // Seeking to the end yields the size. A negative result leaves the size at 0, so Ok stays
      // true but ReadAt refuses to read data.
      int32_t end = m_hooks->Seek(m_file.handle, m_file.kind, 0, 2);
      m_size = end < 0 ? 0 : static_cast<uint32_t>(end);
    }
  }
  ~kxHookFile() {
    if (Ok()) m_hooks->Close(m_file.handle, m_file.kind);
  }
  // Copying is off because two objects would close the same handle.
  kxHookFile(const kxHookFile&) = delete;
  kxHookFile& operator=(const kxHookFile&) = delete;
  bool Ok() const { return m_file.kind != kxFileKindNone; }
  uint32_t Size() const { return m_size; }
  bool ReadAt(uint64_t offset, void* buffer, uint32_t count) {
    if (!Ok() || offset + count > m_size) return false;
    if (m_hooks->Seek(m_file.handle, m_file.kind, static_cast<int32_t>(offset), 0) < 0)
      return false;
    // A short read counts as failure; a zero count succeeds without calling Read.
    return count == 0 ||
           m_hooks->Read(m_file.handle, m_file.kind, buffer, count) == static_cast<int32_t>(count);
  }

 private:
  const kxFileHooks_t* m_hooks;
  kxFileHandle_t m_file{0, kxFileKindNone};
  uint32_t m_size = 0;
};
