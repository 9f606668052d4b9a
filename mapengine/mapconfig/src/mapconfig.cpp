// The map configuration object: creation and class choice, files, and the
// keys that describe the map as a whole.
#include "kx/mapconfig/mapconfig.h"

#include <cstdio>
#include <cstring>

#include "ce/wstr.h"
#include "kx/imagepath.h"
#include "kx/mapconfig/styles.h"
#include "kx/view/view_transform.h"
#include "tokens.h"

namespace {

// Same layout as the TRANSFORM key: a point count, then screen x, screen y, map x and map y for
// each point. The first two points lie 495 pixels apart (27 to 522) and span 360.016846 map units,
// about 0.727 per pixel.
const char kDefaultTransform[] =
    "3 27 27 -180.008423 -84.467216 522 27 180.008423 -84.467216 27 523 -180.008423 275.549629";

// Up to and with the last '\' or '/'; empty without one.
std::string FolderOf(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// An empty folder stays empty; a lone backslash would turn a relative name into a rooted one.
std::string WithBackslash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\') folder.push_back('\\');
  return folder;
}

// The text is copied into a std::string before ReleaseCrt, so the result doesn't depend on the
// kxCString afterwards.
std::string PathOf(const kxMapFileRef_t* ref) {
  kxCString s;
  ref->GetPath(s);
  std::string out = s.c_str();
  s.ReleaseCrt();
  return out;
}

std::string ImagePathIn(const kxMapFileRef_t* ref, const std::string& name) {
  char built[kxInImagePathSize];
  // A name that can't be built becomes an empty string, which OpenConfig treats as no file.
  if (!ImagePath::Build(ref->image.c_str(), name.c_str(), built, sizeof built)) return "";
  return built;
}

// Reads n numbers; missing ones read 0.
void ReadNumbers(char* text, double* out, int n) {
  kxCTokenizer t(text);
  for (int i = 0; i < n; ++i) {
    const char* tok = kxNextTokenOrNull(t);
    out[i] = tok ? ce_atof(tok) : 0.0;
  }
}

// The caller owns the returned file. An empty path and a failed open both give nullptr.
ConfigFile* OpenConfig(const std::string& path) {
  if (path.empty()) return nullptr;
  auto* f = new ConfigFile;
  if (!f->Open(path.c_str())) {
    delete f;
    return nullptr;
  }
  return f;
}

}  // namespace

// Turns a name from a configuration file into one without a drive: "C:maps" and "C:\maps" both
// become "\maps". Null, a leading double separator and a ".." part are refused, and out is then
// empty. An empty name is accepted and stays empty, so callers that need a name test for that
// themselves.
bool kxCheckConfiguredName(const char* value, std::string& out) {
  out.clear();
  if (!value) return false;
  std::string name = value;
  auto sep = [](char c) { return c == '\\' || c == '/'; };
  if (name.size() >= 2 && sep(name[0]) && sep(name[1])) return false;  // UNC
  if (name.size() >= 2 && name[1] == ':') {
    name.erase(0, 2);
    if (name.empty() || !sep(name[0])) name.insert(0, "\\");
  }
  size_t start = 0;
  // Walks the parts between '\', '/' and '|'. Only a part that is exactly ".." is refused:
  // "a\..\b" fails at its second part, while "a..b" is one part of four characters and passes.
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !sep(name[end]) && name[end] != '|') ++end;
    if (end - start == 2 && name[start] == '.' && name[start + 1] == '.') return false;
    start = end + 1;
  }
  out = name;
  return true;
}

// Returns a pointer that stays valid as long as the context keeps its names. Equal names share one
// pointer within the built-in list.
const char* kxMapSetContext_t::Intern(const char* name) {
  if (intern) return intern(name);
  for (const auto& n : names)
    if (*n == name) return n->c_str();
  // Each string has its own allocation, because growth of the vector would otherwise move short
  // strings and invalidate pointers already handed out.
  names.push_back(std::make_unique<std::string>(name));
  return names.back()->c_str();
}

// ---- creation ----

ConfigFile* kxCMapConfig::OpenMainFile(const kxMapEntry_t* entry) {
  return OpenConfig(ImagePathIn(entry, PathOf(entry)));
}

// Uses LAYERS_PATH when it is set and passes the name check, otherwise the folder of the map file
// itself. Either result ends in a separator or is empty, so callers can append a name directly.
std::string kxCMapConfig::GetLayersFolder(const kxMapEntry_t* entry, ConfigFile* main) {
  if (main) {
    char value[kxMaxPath + 1];
    main->GetString("PATHES", "LAYERS_PATH", "", value, sizeof value);
    std::string checked;
    if (value[0] && kxCheckConfiguredName(value, checked)) return WithBackslash(checked);
  }
  return FolderOf(PathOf(entry));
}

ConfigFile* kxCMapConfig::OpenPoiFile(const kxMapEntry_t* entry, ConfigFile* main) {
  if (!main) return nullptr;
  char value[kxMaxPath + 1];
  main->GetString("POI", "POI_CONFIG", "", value, sizeof value);
  std::string name;
  if (!value[0] || !kxCheckConfiguredName(value, name)) return nullptr;
  // The raw value is tested because the checked name has already lost its drive. Without a drive
  // and without LAYERS_PATH the name is taken relative to the map file: "poi.ini" beside
  // "maps\main.ini" becomes "maps\poi.ini". With LAYERS_PATH set, the name is used as it stands.
  if (value[1] != ':') {
    char layersPath[kxMaxPath + 1];
    main->GetString("PATHES", "LAYERS_PATH", "", layersPath, sizeof layersPath);
    if (!layersPath[0]) name = GetLayersFolder(entry, main) + name;
  }
  return OpenConfig(ImagePathIn(entry, name));
}

// Opens the main file only to decide the class, then lets the constructor open it again. The
// caller owns the result; nullptr means no main file, no layers in either file, an unsupported
// onUnit, or too many layers.
kxCMapConfig* kxCMapConfig::Create(const kxMapEntry_t* entry, kxMapSetContext_t* context) {
  std::unique_ptr<ConfigFile> main(OpenMainFile(entry));
  if (!main) return nullptr;
  std::vector<char> text(kTextBytes);
  main->GetString("COMMON_INI_FORMAT", "USE_COMMON_INI_FORMAT", "", text.data(), kTextBytes - 1);
  // Any non-empty text selects the common format, even "0". The context's onUnit then picks the
  // class, and a null context counts as 0.
  if (text[0]) {
    int32_t onUnit = context ? context->onUnit : 0;
    main.reset();
    if (onUnit == 0) return Checked(new kxCCommonBasicLayerConfig(entry, context));
    if (onUnit == 1) return Checked(new kxCCommonExtLayerConfig(entry, context));
    return nullptr;
  }
  if (main->GetInt("LAYERS", "NUMBER", 0) != 0) {
    main->GetString("LAYERS", "0", "", text.data(), kTextBytes - 1);
  } else {
    // A map without layers of its own is judged by the first layer line of its POI file.
    std::unique_ptr<ConfigFile> poi(OpenPoiFile(entry, main.get()));
    if (!poi || poi->GetInt("LAYERS", "NUMBER", 0) == 0) return nullptr;
    poi->GetString("LAYERS", "0", "", text.data(), kTextBytes - 1);
  }
  // The third token of the first layer line decides: "a b" gives the basic class, "a b c" the
  // extended one. The first two tokens are read only to be skipped.
  kxCTokenizer t(text.data());
  char token[1028];
  t.CopyToken(token, sizeof token);
  t.CopyToken(token, sizeof token);
  // Cleared so that the second token can't be mistaken for a third one if the next copy writes
  // nothing.
  token[0] = 0;
  t.CopyToken(token, sizeof token);
  main.reset();
  if (!token[0]) return Checked(new kxCBasicLayerConfig(entry, context));
  return Checked(new kxCExtLayerConfig(entry, context));
}

// A constructor has no return value, so it reports an excessive layer count through m_tooLarge,
// and this turns the flag into nullptr.
kxCMapConfig* kxCMapConfig::Checked(kxCMapConfig* config) {
  if (config && config->m_tooLarge) {
    delete config;
    return nullptr;
  }
  return config;
}

// The order matters: the layers folder is read from the main file, and the POI file is located
// through both. A missing main file isn't an error here; the object then has no layers and its
// look-ups find nothing.
kxCMapConfig::kxCMapConfig(const kxMapEntry_t* entry, kxMapSetContext_t* context)
    : m_entry(entry), m_context(context), m_text(kTextBytes) {
  m_configName = PathOf(entry);
  m_main.reset(OpenMainFile(entry));
  m_layerCount = 0;
  if (m_main) {
    int32_t n = m_main->GetInt("LAYERS", "NUMBER", 0);
    // The range is checked before the cast, so a large count can't wrap to a small 16-bit one.
    // Zero and negative counts both mean no layers.
    m_layerCount = n > 0 && n <= int32_t{kxMaxCatalogCount} ? static_cast<uint16_t>(n) : 0;
    m_tooLarge = n > int32_t{kxMaxCatalogCount};
  }
  m_layersFolder = GetLayersFolder(entry, m_main.get());
  if (m_main) m_poi.reset(OpenPoiFile(entry, m_main.get()));
  bool poiLayers = false;
  if (m_poi) {
    int32_t n = m_poi->GetInt("LAYERS", "NUMBER", 0);
    // A map's layers share the catalogue's 16-bit count.
    if (n > 0 && uint32_t(n) + m_layerCount > kxMaxCatalogCount) m_tooLarge = true;
    if (n > 0 && !m_tooLarge) {
      // Marks where the POI layers begin. With 10 layers in the main file and 4 in the POI file,
      // this becomes 10 and the total 14, so layers 10 to 13 belong to the POI file.
      m_mainLayerCount = m_layerCount;
      m_layerCount = static_cast<uint16_t>(m_layerCount + n);
      poiLayers = true;
    }
  }
  // Without a POI_INDEX key the index is 0 if POI layers were added and -1 if not.
  if (m_main)
    m_poiIndex = static_cast<int16_t>(m_main->GetInt("LAYERS", "POI_INDEX", poiLayers ? 0 : -1));
}

kxCMapConfig::~kxCMapConfig() = default;

// ---- look-ups ----

bool kxCMapConfig::Read(ConfigFile* file, const char* section, const char* key, const char* def) {
  // All look-ups share m_text, so a value must be used or copied before the next one. Clearing it
  // first keeps an old value from showing through when there is no file. An absent key and an
  // empty value both return false, unless a default is given.
  m_text[0] = 0;
  if (!file) return false;
  file->GetString(section, key, def, m_text.data(), kTextBytes - 1);
  return m_text[0] != 0;
}

// Has the same result and buffer rules as Read, but searches through GetStringFromLastKey.
bool kxCMapConfig::ReadFromLast(ConfigFile* file, const char* section, const char* key) {
  m_text[0] = 0;
  if (!file) return false;
  file->GetStringFromLastKey(section, key, "", m_text.data(), kTextBytes - 1);
  return m_text[0] != 0;
}

// Builds the key in a shared buffer, valid until the next call: Key("MAP%d", 3) gives "MAP3".
const char* kxCMapConfig::Key(const char* format, int32_t n) {
  std::snprintf(m_key, sizeof m_key, format, n);
  return m_key;
}

// Translates a layer number of the map into a file and the number used in that file's keys. With
// 10 main layers, layer 12 is key 2 of the POI file. A m_mainLayerCount of kxNoIndex means no
// split, so the number is passed on unchanged with the main file.
ConfigFile* kxCMapConfig::FileOfLayer(uint16_t layer, uint16_t* keyNumber) const {
  if (m_mainLayerCount != kxNoIndex && layer >= m_mainLayerCount) {
    *keyNumber = static_cast<uint16_t>(layer - m_mainLayerCount);
    return m_poi.get();
  }
  *keyNumber = layer;
  return m_main.get();
}

// Splits the numbers exactly as FileOfLayer does, but answers with the layer data files.
ConfigFile* kxCMapConfig::DataFileOfLayer(uint16_t layer, uint16_t* keyNumber) const {
  if (m_mainLayerCount != kxNoIndex && layer >= m_mainLayerCount) {
    *keyNumber = static_cast<uint16_t>(layer - m_mainLayerCount);
    return LayerDataPoiFile();
  }
  *keyNumber = layer;
  return LayerDataFile();
}

// Returns an empty string for a null or refused value. A value with a drive comes back without it
// and isn't joined to a folder; other values are placed under the layers folder or, if that is
// empty, the folder of mapFileName.
std::string kxCMapConfig::ResolvePath(const char* mapFileName, const char* value) const {
  std::string name;
  if (!value || !kxCheckConfiguredName(value, name)) return "";
  // Tests the raw value, since the check has removed the drive from name.
  if (value[0] && value[1] == ':') return name;
  std::string base =
      !m_layersFolder.empty() ? m_layersFolder : FolderOf(mapFileName ? mapFileName : "");
  // The base normally ends in a separator, so "\sub\a.dat" under "maps\" becomes "maps\sub\a.dat"
  // without a doubled one.
  if (!name.empty() && name[0] == '\\') name.erase(0, 1);
  return base + name;
}

std::string kxCMapConfig::InImagePath(const std::string& name) const {
  return ImagePathIn(m_entry, name);
}

// ---- whole-map keys ----

bool kxCMapConfig::GetBoundRect(double out[4]) {
  // When the key is absent, out is left untouched and the caller must look at the result.
  if (!Read(m_main.get(), "LIMITRECTANGLE", "BOUNDRECT")) return false;
  ReadNumbers(m_text.data(), out, 4);
  return true;
}

void kxCMapConfig::GetInitialExtent(double out[4]) {
  if (!Read(m_main.get(), "TRANSFORMCOORD", "INITIAL_CENTER")) {
    const double def[4] = {-180.0, 180.0, -90.0, 90.0};
    std::memcpy(out, def, sizeof def);
    return;
  }
  ReadNumbers(m_text.data(), out, 4);
}

void kxCMapConfig::GetNativeZoomRange(double out[2]) {
  if (!Read(m_main.get(), "TRANSFORMCOORD", "MINMAXNATIVEZOOM")) {
    // The larger number comes first; ReadMapInfo takes this first element as a start scale.
    out[0] = 20000000.0;
    out[1] = 10.0;
    return;
  }
  ReadNumbers(m_text.data(), out, 2);
}

// The fallback is 10,000,000 metres from equator to pole divided by 90 degrees.
void kxCMapConfig::GetMetersPerDegree(double* out) {
  if (!Read(m_main.get(), "TRANSFORMCOORD", "METRICINFO")) {
    *out = 111111.111111;
    return;
  }
  ReadNumbers(m_text.data(), out, 1);
}

// Fits a transform to two or three pairs of screen and map points. The caller owns it; nullptr
// means no main file, another point count, or points that give no valid fit.
kxCViewTransform* kxCMapConfig::CreateTransform() {
  if (!m_main) return nullptr;
  if (!Read(m_main.get(), "TRANSFORMCOORD", "TRANSFORM"))
    std::snprintf(m_text.data(), kTextBytes, "%s", kDefaultTransform);
  kxCTokenizer t(m_text.data());
  int32_t n = kxTokenInt(kxNextTokenOrNull(t));
  // This bound also protects the arrays below, which hold six values, two for each of at most
  // three points.
  if (n != 2 && n != 3) return nullptr;
  int32_t screen[6];
  double map[6];
  for (int32_t i = 0; i < n; ++i) {
    screen[2 * i] = kxTokenInt(kxNextTokenOrNull(t));
    screen[2 * i + 1] = kxTokenInt(kxNextTokenOrNull(t));
    const char* x = kxNextTokenOrNull(t);
    map[2 * i] = x ? ce_atof(x) : 0.0;
    const char* y = kxNextTokenOrNull(t);
    map[2 * i + 1] = y ? ce_atof(y) : 0.0;
  }
  auto* transform = new kxCViewTransform();
  transform->UpdateFromForward();
  transform->FitControlPoints(screen, map, static_cast<uint16_t>(n));
  if (!transform->valid) {
    delete transform;
    return nullptr;
  }
  return transform;
}

// Settles the image type in steps, later ones winning: 1 for map 0 and 2 for others, then the
// context's callback, then MAP_IMAGE_TYPE. The result is also kept in m_imageType.
int32_t kxCMapConfig::ReadMapNames(kxMapInfo_t* info) {
  m_info = info;
  info->imageId = m_entry->image.c_str();
  info->fileName = m_entry->name.c_str();
  info->folder = m_entry->folder.c_str();
  uint8_t type = 1;
  if (m_mapIndex != 0) {
    type = 2;
    if (m_entry->image.c_str()[0] && m_context && m_context->imageType) {
      uint8_t t = m_context->imageType(m_entry->image.c_str());
      // An answer of 1 is ignored, so a map other than 0 keeps 2.
      if (t != 1) type = t;
    }
  }
  if (Read(m_main.get(), "MAP_INFO", "MAP_IMAGE_TYPE")) {
    if (std::strcmp(m_text.data(), "LIGHT_MAP") == 0) type = 4;
    if (std::strcmp(m_text.data(), "3D_BUILDINGS") == 0) type = 7;
  }
  info->imageType = type;
  m_imageType = type;
  return 1;
}

// Reads numbers or pairs into either a vector or a caller's buffer, the vector taking precedence,
// and returns how many entries were read. A buffer must have room for maxCount entries, twice that
// many values for pairs. With kListCounted the first token is the count, clamped to 0..maxCount.
int32_t kxCMapConfig::ReadList(ConfigFile* file, const char* section, const char* key,
                               int16_t* buffer, int32_t maxCount, int16_t fill, uint32_t flags,
                               std::vector<int16_t>* list) {
  bool found = Read(file, section, key);
  kxCTokenizer t(m_text.data());
  int32_t count = 0;
  if (found) {
    count = maxCount;
    if (flags & kListCounted) {
      count = kxTokenInt(kxNextTokenOrNull(t));
      if (count > maxCount) count = maxCount;
      if (count < 0) count = 0;
    }
  }
  int32_t width = (flags & kListPairs) ? 2 : 1;
  if (list) {
    list->clear();
    if (!found || count == 0) return 0;
    // The vector is sized by the stated count, not by what is read, so callers must go by the
    // return value. Entries the text doesn't supply keep the fill value.
    list->assign(size_t(count) * width, fill);
    buffer = list->data();
  } else if (buffer) {
    // The whole buffer is filled even if the key is absent, so it holds no stale values.
    for (int32_t i = 0; i < maxCount * width; ++i) buffer[i] = fill;
  }
  if (!found || count == 0 || !buffer) return 0;
  int32_t read = 0;
  while (read < count) {
    const char* first = kxNextTokenOrNull(t);
    if (!first) break;
    buffer[read * width] = static_cast<int16_t>(kxTokenInt(first));
    if (width == 2) {
      const char* second = kxNextTokenOrNull(t);
      if (!second) {
        // A pair cut short still counts, with the fill value as its second half. A counted list "2
        // 5 A 7" with fill 0 gives (5, symbol of A) and (7, 0), and returns 2.
        ++read;
        break;
      }
      buffer[read * width + 1] = (flags & kListNumberPairs)
                                     ? static_cast<int16_t>(kxTokenInt(second))
                                     : static_cast<int16_t>(kxLookupSymbolName(second));
    }
    ++read;
  }
  return read;
}

// Fills info step by step and returns false if BND_BOX is absent; the fields set before that point
// then keep their new values. info->valid is set only at the very end.
bool kxCMapConfig::ReadMapInfo(kxMapInfo_t* info, const kxGroupInfo_t* groups) {
  m_info = info;
  ConfigFile* main = m_main.get();
  info->layerFormat = static_cast<uint8_t>(m_layerFormat);
  std::memset(info->mapName, 0, sizeof info->mapName);
  if (Read(main, "MAP_INFO", "MAP_NAME")) {
    std::snprintf(info->mapName, 99, "%s", m_text.data());
  } else if (m_mapIndex == 0) {
    std::snprintf(info->mapName, sizeof info->mapName, "BASE_MAP");
  } else {
    std::snprintf(info->mapName, sizeof info->mapName, "ADD_MAP#%d", m_mapIndex);
  }
  if (Read(main, "MAP_INFO", "MAPTYPE")) {
    struct {
      const char* name;
      uint8_t kind;
    } kinds[] = {{"NAV_MARINE", 2}, {"MARINE_BASE", 3}, {"STR_ROUTE", 4}, {"ISO_MAP", 5}};
    info->mapKind = 1;
    for (auto k : kinds)
      if (std::strcmp(m_text.data(), k.name) == 0) info->mapKind = k.kind;
  }
  info->vendorId = main ? main->GetInt("MAP_INFO", "VENDOR_ID", 0) : 0;
  info->regionId = main ? main->GetInt("MAP_INFO", "REGION_ID", 0) : 0;
  info->versionId = main ? main->GetInt("MAP_INFO", "VERSION_ID", 0) : 0;
  info->libVersion = main ? main->GetInt("MAP_INFO", "LIB_VERSION", 0) : 0;
  info->compVersion = 0.0f;
  if (Read(main, "MAP_INFO", "COMP_VERSION")) {
    kxCTokenizer t(m_text.data());
    const char* tok = kxNextTokenOrNull(t);
    info->compVersion = tok ? static_cast<float>(ce_atof(tok)) : 0.0f;
  }
  info->mapIndex = m_mapIndex;
  info->firstLayer = m_firstLayer;
  info->layerCount = m_layerCount;
  info->firstGroup = m_firstGroup;
  info->groupCount = m_groupCount;
  for (int i = 0; i < 3; ++i) info->drawGroups[i] = m_drawGroups[i];
  // Map 0 has role 0. Another map gets 1 if IS_ADD is non-zero and its kind isn't 5, otherwise 2.
  // This needs mapKind from the step above.
  info->role = 0;
  if (m_mapIndex != 0 && main && main->GetInt("MAP_INFO", "IS_ADD", 0) != 0)
    info->role = info->mapKind != 5 ? 1 : 2;
  else if (m_mapIndex != 0)
    info->role = 2;

  // Highway shields.
  std::vector<int16_t> shields;
  int32_t n = ReadList(main, "DYNA_LBLS_ACLV_INFO", "HIGHWAY_SHIELDS", nullptr, 32767, 0,
                       kListCounted | kListPairs, &shields);
  info->shields.clear();
  for (int32_t i = 0; i < n; ++i)
    info->shields.push_back({shields[2 * i], static_cast<uint16_t>(shields[2 * i + 1])});

  // Search groups.
  int32_t addressGroup = main ? main->GetInt("GROUPS", "ADDRESS_GROUP", -1) : -1;
  // info owns its search group list, so the former one is freed before either branch makes a new
  // one.
  delete info->searchGroups;
  if (Read(main, "GROUPS", "SEARCH_GROUPS")) {
    info->searchGroups = kxCSearchGroupList::FromText(m_text.data());
  } else {
    std::vector<uint16_t> own;
    // Without a SEARCH_GROUPS key, the groups that have a dbRef are used. Their numbers are
    // relative to the map, while the groups array is indexed from m_firstGroup.
    for (uint16_t g = 0; groups && g < m_groupCount; ++g)
      if (groups[m_firstGroup + g].dbRef != kxNoIndex) own.push_back(g);
    info->searchGroups =
        kxCSearchGroupList::FromGroups(own.data(), static_cast<uint16_t>(own.size()));
  }
  // An address group has no meaning without search groups, so an empty list forces -1.
  info->searchGroups->addressGroup = info->searchGroups->groups.empty() ? -1 : addressGroup;
  info->addressGroup = info->searchGroups->addressGroup;

  if (!Read(main, "MAP_INFO", "BND_BOX")) return false;
  double box[4];
  ReadNumbers(m_text.data(), box, 4);
  // Only the second pair is put in ascending order; the first pair is kept as read.
  if (box[2] > box[3]) std::swap(box[2], box[3]);
  std::memcpy(info->bounds, box, sizeof box);

  if (info->role == 2) {
    double start = 0.0;
    // The layer data file may name the start scale; failing that, the first value of the native
    // zoom range is used.
    if (Read(LayerDataFile(), "MAP_INFO", "START_SCALE")) {
      ReadNumbers(m_text.data(), &start, 1);
    } else {
      double range[2];
      GetNativeZoomRange(range);
      start = range[0];
    }
    std::vector<double> points;
    if (Read(main, "MAP_INFO", "REGION")) {
      kxCTokenizer t(m_text.data());
      int32_t count = kxTokenInt(kxNextTokenOrNull(t));
      for (int32_t i = 0; i < count && i < int32_t{kxMaxCatalogCount}; ++i) {
        const char* x = kxNextTokenOrNull(t);
        const char* y = kxNextTokenOrNull(t);
        // A missing x ends the outline early, whatever the count says, while a missing y reads as
        // 0.
        if (!x) break;
        points.push_back(ce_atof(x));
        points.push_back(y ? ce_atof(y) : 0.0);
      }
    }
    info->startScale = start;
    delete info->region;
    info->region = kxCRegion::Create(start, info->bounds, points.data(),
                                     static_cast<uint16_t>(points.size() / 2));
  }

  // Version text and number: 3.1 is 3100, 3.156 is 3156.
  std::memset(info->header.version, 0, sizeof info->header.version);
  info->header.versionNumber = 0;
  if (Read(main, "MAP_INFO", "VERSION")) {
    std::snprintf(info->header.version, 9, "%s", m_text.data());
    int32_t number = std::atoi(m_text.data()) * 1000;
    const char* dot = std::strchr(m_text.data(), '.');
    // The weight falls from 100 to 10 to 1 and then 0, which stops the loop after three decimals.
    // "2.05" gives 2000 + 0 + 50 = 2050, and the 7 in "3.1567" is ignored.
    int32_t weight = 100;
    for (const char* p = dot ? dot + 1 : nullptr; p && weight && *p >= '0' && *p <= '9'; ++p) {
      number += (*p - '0') * weight;
      weight /= 10;
    }
    info->header.versionNumber = static_cast<int16_t>(number);
  }
  std::memset(info->header.mapId, 0, sizeof info->header.mapId);
  if (m_mapIndex != 0 && Read(main, "MAP_INFO", "MAP_ID"))
    std::snprintf(info->header.mapId, 9, "%s", m_text.data());
  info->header.noticeCount = 0;
  // Notices are numbered from 1 without gaps: the first missing key ends the search, and each line
  // keeps at most 23 characters.
  for (int32_t i = 1; i <= 9; ++i) {
    if (!Read(main, "COPYRIGHT", Key("%d", i))) break;
    std::snprintf(info->header.notices[info->header.noticeCount++], 24, "%s", m_text.data());
  }
  info->replacePresAttrs = main ? main->GetInt("LAYERS", "REPLACE_PRES_ATTRS", 1) : 1;
  info->defaultTexture = main ? main->GetInt("3DBUILD_INFO", "DEFAULT_TEXTURE", 0) : 0;
  info->zlevelInfoPresent = main ? main->GetInt("MAP_INFO", "ZLEVEL_INFO_PRESENT", 0) : 0;
  info->valid = true;
  return true;
}

// Adds this map's notices behind those already in the list, so several maps can share it. Key
// numbers start at 1 for each map, but the limit of nine applies to the whole list.
void kxCMapConfig::AppendNotices(kxNoticeList_t* notices) {
  if (!notices || !m_main) return;
  for (int32_t key = 1; notices->count < 9; ++key) {
    if (!Read(m_main.get(), "COPYRIGHT", Key("%d", key))) break;
    std::snprintf(notices->lines[notices->count++], 24, "%s", m_text.data());
  }
}

// Tells only whether the key has a value; the text itself stays in m_text.
bool kxCMapConfig::GetStartScale() { return Read(LayerDataFile(), "MAP_INFO", "START_SCALE"); }

// Returns 1 in every case, so the result doesn't tell whether a list was added.
int32_t kxCMapConfig::ReadLayerControl(kxCLayerControlArray* array, kxMapInfo_t* info) {
  ConfigFile* main = m_main.get();
  int32_t maps = main ? main->GetInt("LAYER_CTRL", "NUM_MAPS", 0) : 0;
  if (maps <= 0 || !array) return 1;
  const uint16_t capacity =
      static_cast<uint16_t>(maps > int32_t{kxMaxCatalogCount} ? kxMaxCatalogCount : maps);
  std::unique_ptr<kxCLayerControlList> list(array->CreateList(
      info, m_mapIndex, capacity, main->GetInt("LAYER_CTRL", "SCREEN_CENTER_REF", 0) != 0));
  if (!list) return 1;
  for (int32_t i = 0; i < capacity; ++i) {
    // MAP0 is found by an ordinary look-up and the following keys through ReadFromLast, so the
    // ascending order of this loop should be kept. The first missing key or refused line ends the
    // list.
    bool found = i == 0 ? Read(main, "LAYER_CTRL", Key("MAP%d", i))
                        : ReadFromLast(main, "LAYER_CTRL", Key("MAP%d", i));
    if (!found || !list->Add(m_text.data(), IsExtended() != 0, m_mapIndex)) break;
  }
  // Ownership passes to the array only for a list with entries; an empty one is freed here.
  if (list->Count() != 0) array->Append(list.release(), m_mapIndex);
  return 1;
}

void kxCMapConfig::ReadForbiddenSemTypes(kxForbiddenTypes* target) {
  if (!target || !Read(m_main.get(), "DYNA_LBLS_ACLV_INFO", "FORBIDDEN_SEM_TYPES")) return;
  kxCTokenizer t(m_text.data());
  int32_t count = kxTokenInt(kxNextTokenOrNull(t));
  for (int32_t i = 0; i < count; ++i) {
    const char* a = kxNextTokenOrNull(t);
    // The stated count is only an upper limit, and the text may end sooner.
    if (!a) break;
    target->Set(m_mapIndex, kxTokenInt(a), kxTokenInt(kxNextTokenOrNull(t)));
  }
}
