// Where a configured map's files are: folder and name, or a member of the
// map image that holds them; and the index range entries of map groups.
#pragma once

#include <cstdint>

#include "kx/kxstring.h"

struct kxMapFileRef_t {
  kxCString name;    // heap form
  kxCString folder;  // heap form; may be empty
  kxCString image;   // identifier of the map image; may be empty

  kxMapFileRef_t() = default;
  kxMapFileRef_t(const kxMapFileRef_t&) = delete;
  kxMapFileRef_t& operator=(const kxMapFileRef_t&) = delete;
  ~kxMapFileRef_t();

  void Set(const char* fileName, const char* mapFolder, const char* imageId);
  // folder, '\' unless the folder ends in one, then the name; the name alone
  // without a folder.
  void GetPath(kxCString& out) const;
  // The in-image path of GetPath inside the image; empty when too long.
  void GetImagePath(kxCString& out) const;
};

struct kxMapRange_t {
  uint16_t first;
  uint16_t last;
  int32_t counters[2];
  void* pointers[3];
  uint32_t tail;

  void Init();
  // Both indices set and first <= index <= last.
  bool Encloses(uint16_t index) const {
    return first != 0xFFFF && last != 0xFFFF && first <= index && index <= last;
  }
};
