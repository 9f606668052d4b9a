/*
 * Builds paths from a name, a folder and an image id, and resolves a layer's map index to its
 * catalog entry or to its range in a group that loads on first use.
 */
#include "kx/mapconfig/fileref.h"

#include <string>

#include "kx/imagepath.h"

// The Crt releases pair with the Crt assignments in Set.
kxMapFileRef_t::~kxMapFileRef_t() {
  name.ReleaseCrt();
  folder.ReleaseCrt();
  image.ReleaseCrt();
}

void kxMapFileRef_t::Set(const char* fileName, const char* mapFolder, const char* imageId) {
  name.AssignCStrCrt(fileName ? fileName : "");
  folder.AssignCStrCrt(mapFolder ? mapFolder : "");
  image.AssignCStrCrt(imageId ? imageId : "");
}

void kxMapFileRef_t::GetPath(kxCString& out) const {
  std::string path = folder.c_str();
  // The separator is added only where needed: "maps" and "maps\" both lead to "maps\a.ini", while
  // an empty folder gives plain "a.ini".
  if (!path.empty() && path.back() != '\\') path.push_back('\\');
  path += name.c_str();
  out.AssignCStrCrt(path.c_str());
}

void kxMapFileRef_t::GetImagePath(kxCString& out) const {
  kxCString path;
  GetPath(path);
  char built[kxInImagePathSize];
  if (!ImagePath::Build(image.c_str(), path.c_str(), built, sizeof built)) built[0] = 0;
  path.ReleaseCrt();
  out.AssignCStrCrt(built);
}

void kxMapRange_t::Init() {
  first = last = 0xFFFF;
  counters[0] = counters[1] = 0;
  pointers[0] = pointers[1] = pointers[2] = nullptr;
  tail = 0;
}

kxMapInfo_t* kxLayerMapRef_t::GetMapInfo() const {
  kxCMapCatalog* cat = kxCMapCatalog::Current();
  if (!group || !cat || mapIndex >= cat->MapCount()) return nullptr;
  return cat->GetMapInfo(mapIndex);
}

kxMapRange_t* kxLayerMapRef_t::FindRange() const {
  if (!group) return nullptr;
  if (!group->loaded) {
    if (group->load) group->load(*group);
    // Set even without a load callback, so later searches go straight to the ranges.
    group->loaded = true;
  }
  for (kxMapRange_t& r : group->ranges) {
    if (r.Encloses(mapIndex)) return &r;
  }
  return nullptr;
}
