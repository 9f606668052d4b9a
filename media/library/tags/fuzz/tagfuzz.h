// Shared body of the tag reader fuzz targets: the bytes as a memory
// stream, read by one reader (and its cover picture reader, if any).
#pragma once

#include <cstdint>
#include <cstdlib>

#include "../tests/tagbuilders.h"
#include "media/tagreader.h"
#include "trek_fuzz_seeds.h"

namespace tagfuzz {

inline SysFile* Open(const uint8_t* data, size_t size) {
  static uint8_t one = 0;
  SysFile* f = SysMemFileOpen(size ? const_cast<uint8_t*>(data) : &one,
                              size ? static_cast<int32_t>(size) : 1);
  if (f && !size) SysMemFileSetSize(f, 0);
  return f;
}

inline void ReadTags(const uint8_t* data, size_t size, int32_t type,
                     int32_t (*cover)(SysFile*, int32_t*, int32_t*, uint8_t**)) {
  if (size > (1u << 24)) return;
  SysFile* f = Open(data, size);
  MediaTagInfo* info = MediaTagInfoCreate();
  TagReadStream(f, type, info);
  MediaTagInfoFree(info);
  if (cover) {
    int32_t format = 0, bytes = 0;
    uint8_t* buffer = nullptr;
    if (cover(f, &format, &bytes, &buffer) == 0) {
      // The picture lies in the file: never more bytes than it has.
      if (bytes < 0 || static_cast<size_t>(bytes) > size) std::abort();
      SysMemFree(nullptr, buffer);
    }
  }
  SysFileClose(f);
}

}  // namespace tagfuzz
