// Raster map registry: registration of layer-list ini files and packages,
// copies for readers, and the map-set listener that empties it.
#include "kx/maps/mapregistry.h"

#include <cstdio>
#include <cstring>

#include "kx/configfile.h"
#include "kx/fileservice.h"
#include "kx/imagepath.h"
#include "kx/maps/mapset.h"

namespace {

class Listener : public kxCMapSetListener {
 public:
  void Notify(int32_t event) override;
  bool registered = false;
  kxCMapSet* set = nullptr;
};

struct Registry {
  kxTArray<RasterMapEntry> maps{10};
  kxTArray<int32_t> mounted{10};
  Listener listener;
};

Registry& registry() {
  static Registry r;
  return r;
}

void Listener::Notify(int32_t event) {
  if (event != kxCMapSet::kEventUnloading) return;
  if (set) set->TakeListener(this);
  set = nullptr;
  registered = false;
  MapRegistry::RemoveAll();
}

int32_t compareNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
    char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

// Reads the "T_Layers" list of an ini file into the entry's layer indexes;
// true when the file opened and every layer was added.
bool readLayerList(const char* iniPath, int32_t entry) {
  char path[MapRegistry::kPathBufferBytes];
  const size_t length = std::strlen(iniPath);
  if (length >= sizeof(path)) return false;
  std::memcpy(path, iniPath, length + 1);
  size_t folder = 0;
  for (size_t i = 0; i < length; ++i)
    if (path[i] == '\\' || path[i] == '/' || path[i] == '|') folder = i + 1;
  ConfigFile file;
  if (!file.Open(iniPath)) return false;
  kxCLayerImageRegistry* layers = kxCLayerImageRegistry::Instance();
  if (!layers) return false;
  bool ok = true;
  char value[MapRegistry::kPathBufferBytes + 1];
  for (int32_t n = 0;; ++n) {
    char key[16];
    std::snprintf(key, sizeof(key), "%d", n);
    file.GetString("T_Layers", key, "", value, sizeof(value));
    if (!value[0]) break;
    // A name that leaves the folder or package, or does not fit the path
    // buffer, is a layer that cannot be opened.
    if (!kxIsContainedName(value) || folder + std::strlen(value) >= sizeof(path)) {
      ok = false;
      continue;
    }
    std::memcpy(path + folder, value, std::strlen(value) + 1);
    const int32_t index = layers->AddLayerImage(path);
    if (index < 0 || !registry().maps[entry].layers.Add(index)) ok = false;
  }
  return ok;
}

RasterLayerInfo emptyInfo() {
  RasterLayerInfo info{};
  info.bounds = {0, 0, 0, 0};
  info.cellWidth = info.cellHeight = 0;
  info.tileWidth = info.tileHeight = info.extra = info.mapId = info.groupIndex = 0;
  return info;
}

}  // namespace

bool MapRegistry::AddMap(const char* path) {
  Registry& r = registry();
  if (!r.listener.registered) {
    kxCMapSet* set = kxCMapSet::Current();
    if (!set) return false;
    set->AddListener(&r.listener);
    r.listener.set = set;
    r.listener.registered = true;
  }
  if (!path) return false;
  const char* dot = std::strrchr(path, '.');
  if (!dot) return false;
  const char* extension = dot + 1;

  RasterMapEntry fresh;
  fresh.path = kxCrtString(path);
  if (!r.maps.Add(fresh)) return false;
  const int32_t entry = r.maps.GetCount() - 1;
  bool ok = false;
  if (compareNoCase(extension, "ini") == 0) {
    r.maps[entry].kind = 0;
    ok = readLayerList(path, entry);
  } else if (compareNoCase(extension, "imi") == 0 || compareNoCase(extension, "rmp") == 0) {
    r.maps[entry].kind = 1;
    const int32_t id = ImageMount::Mount(path);
    char ini[kxInImagePathSize];
    if (id != -1 && r.mounted.Add(id) && ImagePath::Build(path, "rmp.ini", ini, sizeof(ini)))
      ok = readLayerList(ini, entry);
  }
  if (ok) return true;
  if (r.maps[entry].layers.GetCount() == 0) r.maps.RemoveAt(entry);
  return false;
}

void MapRegistry::RemoveAll() {
  Registry& r = registry();
  kxCLayerImageRegistry::Destroy();
  r.maps.Clear();
  for (int32_t i = 0; i < r.mounted.GetCount(); ++i) ImageMount::Unmount(r.mounted[i]);
  r.mounted.Clear();
}

int32_t MapRegistry::GetMapCount() { return registry().maps.GetCount(); }

int32_t MapRegistry::GetMountedCount() { return registry().mounted.GetCount(); }

RasterMapHandle MapRegistry::GetMap(int32_t index) {
  auto copy = std::make_shared<RasterMapCopy>();
  Registry& r = registry();
  if (index < 0 || index >= r.maps.GetCount()) return copy;
  const RasterMapEntry& e = r.maps[index];
  copy->path = e.path.c_str();
  copy->kind = e.kind;
  for (int32_t i = 0; i < e.layers.GetCount(); ++i) copy->layers.push_back(*GetLayer(e.layers[i]));
  return copy;
}

kxTileBox_t MapRegistry::GetMapBounds(const RasterMapHandle& map) {
  if (!map || map->layers.empty()) return {0, 0, 0, 0};
  kxTileBox_t b = map->layers[0].bounds;
  for (const RasterLayerInfo& l : map->layers) {
    if (l.bounds.west < b.west) b.west = l.bounds.west;
    if (l.bounds.south < b.south) b.south = l.bounds.south;
    if (l.bounds.east > b.east) b.east = l.bounds.east;
    if (l.bounds.north > b.north) b.north = l.bounds.north;
  }
  return b;
}

RasterLayerHandle MapRegistry::GetLayer(int32_t index) {
  auto info = std::make_shared<RasterLayerInfo>(emptyInfo());
  kxCLayerImageRegistry* layers = kxCLayerImageRegistry::Existing();
  if (layers && index >= 0 && index < layers->GetLayerCount()) layers->Describe(index, *info);
  return info;
}

kxTileBox_t MapRegistry::GetLayerBounds(const RasterLayerHandle& layer) {
  if (!layer) return {0, 0, 0, 0};
  return layer->bounds;
}
