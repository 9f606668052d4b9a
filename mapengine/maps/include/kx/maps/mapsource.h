// Map source configuration: the engine start hands over the paths of the
// installed map files (images already mounted); kxCMapSourceConfig sorts them
// into sources by extension, agrees on a language, and on its first use
// resolves them into the ordered list of layer description files that the
// map set loads ("lay_info.ini", "base_map.ini", "add_maps.ini",
// "add_maps.cfg", the "LANGUAGE2MAPINI" and "ADD_MAPS_REF" sections).
// Override images (".cic") are linked in front of the image they override.
//
// Source kinds by the last three characters (no case; paths shorter than 5
// characters have kind 0 and are refused):
//   ini 1 (map list ini) | imi 2 | mgi, dat 1 | poi 3 | lgt 4 | trf 5 (traffic
//   image) | htr 6 (extra data) | cic 8 (override image) | other 0 (refused)
//
// Paths named by map files stay inside their image or folder: a map list
// word or a relative "ADD_MAPS_REF" value that leaves it (absolute, "..",
// drive) is skipped; the drive form "X:\..." is taken as the device path
// "\..." under the device root. Used on the starting thread only.
#pragma once

#include <cstdint>

#include "kx/mapgroup.h"
#include "kx/tarray.h"

class ConfigFile;
class kxCMapSourceConfig;

constexpr uint16_t kxNoLayerIndex = 0xFFFF;
constexpr int32_t kxDefaultLanguage = 40;

// One layer description file to load.
struct kxLayerFileEntry_t {
  kxLayerFileEntry_t() = default;
  kxLayerFileEntry_t(const kxLayerFileEntry_t& o) { *this = o; }
  kxLayerFileEntry_t& operator=(const kxLayerFileEntry_t& o);
  virtual ~kxLayerFileEntry_t();

  kxCString fileName;   // heap form
  kxCString directory;  // files outside images; "" otherwise
  kxCString imagePath;  // the image holding the file; "" for files outside images
  uint16_t index = 0;   // position, in order of addition
  kxCMapSourceConfig* owner = nullptr;
};

class kxMapSource_t : public kxIMapSource {
 public:
  kxMapSource_t() = default;
  kxMapSource_t(const kxMapSource_t& o) { *this = o; }
  kxMapSource_t& operator=(const kxMapSource_t& o);
  ~kxMapSource_t() override;

  // last - first + 1, or 0 when either is unset or last < first; resolves.
  int32_t GetLayerCount() override;
  int32_t GetKind() override { return kind; }
  uint16_t GetLanguageCount() override { return static_cast<uint16_t>(languages.GetCount()); }
  const int32_t* GetLanguages() override { return languages.GetData(); }
  // The entry at first + i, or null; resolves.
  kxLayerFileEntry_t* GetLayer(int32_t i);
  uint16_t GetFirstLayer();
  const char* GetPath() const { return path.c_str(); }

  uint16_t first = kxNoLayerIndex;
  uint16_t last = kxNoLayerIndex;
  int32_t kind = 0;
  bool mapList = false;
  kxCString path;  // heap form
  kxCMapSourceConfig* owner = nullptr;
  kxTArray<int32_t> languages;
};

class kxCMapSourceConfig {
 public:
  kxCMapSourceConfig();
  kxCMapSourceConfig(const kxCMapSourceConfig& o) : kxCMapSourceConfig() { *this = o; }
  // Copies entries, sources, paths and flags; copies point at the new owner.
  // A configuration file open while a map list is read stays with this one.
  kxCMapSourceConfig& operator=(const kxCMapSourceConfig& o);
  ~kxCMapSourceConfig();

  // Kind of a path by its ending (table above).
  static int32_t KindOf(const char* path);

  // Adds one map path; false when refused (resolved, kind 0) or, for a
  // traffic image, when it is not usable. (Also known as
  // kxLoadMapImageConfig.)
  bool AddSource(const char* path);
  // True when every source has exactly one language and all agree; the
  // configuration's language then becomes it (40 with no sources). A source
  // with an empty language list counts as language 40.
  bool AgreeLanguage();
  // Builds the layer entries once; later calls do nothing.
  void Resolve();
  kxMapSource_t* FindSourceOfLayer(int32_t index);

  void SetLanguage(int32_t language) { m_language = language; }
  int32_t GetLanguage() const { return m_language; }
  bool IsResolved() const { return m_resolved; }
  bool HasTrafficImage() const { return m_trafficPresent; }
  const char* GetTrafficImagePath() const { return m_trafficPath.c_str(); }
  int32_t GetExtraPathCount() const { return m_extraPaths.GetCount(); }
  const char* GetExtraPath(int32_t i) const { return m_extraPaths[i].c_str(); }
  int32_t GetSourceCount() const { return m_sources.GetCount(); }
  kxMapSource_t* GetSource(int32_t i) { return &m_sources[i]; }
  // Entries after resolving (resolves).
  int32_t GetEntryCount();
  kxLayerFileEntry_t* GetEntry(int32_t i);

 private:
  void readLanguages(kxMapSource_t& s);
  void linkOverrides();
  void resolveMapList(kxMapSource_t& s);
  void resolveImage(kxMapSource_t& s);
  bool addEntry(const char* fileName, const char* directory, const char* imagePath);
  void repoint();

  kxTArray<kxLayerFileEntry_t> m_entries;
  kxTArray<kxMapSource_t> m_sources;
  kxCString m_currentPath;  // heap form; the map list file being read
  ConfigFile* m_openFile = nullptr;
  int32_t m_language = kxDefaultLanguage;
  bool m_trafficPresent = false;
  kxCString m_trafficPath;
  bool m_resolved = false;
  kxTArray<kxCrtString> m_extraPaths;
};
