// Where a configured map's files are: folder and name, or a member of the
// map image that holds them; and the index range entries of map groups.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "kx/catalog/catalog.h"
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

// The index range entries of a map group, loaded on first use.
struct kxMapRangeGroup {
  bool loaded = false;
  std::function<void(kxMapRangeGroup&)> load;
  std::vector<kxMapRange_t> ranges;
};

// What a layer record says about its map.
struct kxLayerMapRef_t {
  uint16_t mapIndex = kxNoIndex;
  kxMapRangeGroup* group = nullptr;  // null when the layer has no map

  // The current catalogue's record of the map; null without a group, a
  // catalogue, or for an index not below the catalogue's map count.
  kxMapInfo_t* GetMapInfo() const;
  // The group's first entry enclosing the map index (the list loaded first).
  kxMapRange_t* FindRange() const;
};
