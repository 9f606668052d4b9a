// The configuration of one loaded map (kxCMapConfig) and its layer-format
// classes: where the map's files are, the keys that describe the map as a
// whole, the layer lines in the map set's one layer numbering, the drawing
// order and its groups, the unpack tables, styles and detail levels.
//
// Every look-up reads into the object's text buffer (65,000 bytes) and is
// parsed before the next one. Names of files read from configuration values
// pass kxCheckConfiguredName. An object is built and used on the loading
// thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kx/catalog/catalog.h"
#include "kx/configfile.h"
#include "kx/enginefile.h"
#include "kx/mapconfig/engineservices.h"
#include "kx/mapconfig/fileref.h"
#include "kx/mapconfig/scales.h"
#include "kx/mapconfig/valuelists.h"

struct kxCUnpackTable;
class kxCViewTransform;
class kxIPlaceEngineSetup;
class kxCGroupAffixes;
class kxCFeatureTypes;

// A file name read from a configuration value, made safe: false for a UNC
// name or one with a ".." part; a drive name ("X:\a\b") loses its drive and
// becomes the device-absolute "\a\b", so it stays under the device root.
// Other names are kept as written.
bool kxCheckConfiguredName(const char* value, std::string& out);

// "0xRRGGBB" or "RRGGBB" (hex digits, either case) as 0x00BBGGRR; -1 when
// fewer than six characters follow the prefix.
int32_t kxParseHexColour(const char* text);

// Unpack tables shared by path: every layer and map naming the same file
// uses one loaded table. Owns the tables.
class kxCUnpackTableRegistry {
 public:
  kxCUnpackTableRegistry() = default;
  ~kxCUnpackTableRegistry();
  kxCUnpackTableRegistry(const kxCUnpackTableRegistry&) = delete;
  kxCUnpackTableRegistry& operator=(const kxCUnpackTableRegistry&) = delete;
  // None for an empty or unknown path.
  kxCUnpackTable* Find(const char* path) const;
  bool Add(const char* path, kxCUnpackTable* tables);
  int32_t Count() const { return static_cast<int32_t>(m_entries.size()); }

 private:
  std::vector<std::pair<std::string, kxCUnpackTable*>> m_entries;
};

kxCUnpackTable* kxUnpackTablesInit();
// 1 loaded; -1 no object, -2 the file does not open, -3 a part is bad.
int32_t kxUnpackTablesLoad(kxCUnpackTable* tables, const char* path);
void kxUnpackTablesFree(kxCUnpackTable* tables);

// A map's entry in the map set configuration.
struct kxMapEntry_t : kxMapFileRef_t {
  uint16_t index = 0;
};

// The map set's notice lines.
struct kxNoticeList_t {
  int16_t count = 0;
  char lines[9][25] = {};
};

// What the map set lends its map configurations.
struct kxMapSetContext_t {
  int32_t onUnit = 0;  // 0 PC, 1 on the unit; picks the common-format class
  // Type of the map image with this id; null answers 2.
  std::function<uint8_t(const char* imageId)> imageType;
  kxCUnpackTableRegistry* unpackTables = nullptr;
  // The pooled copy of a layer name; null keeps the names in the context.
  std::function<const char*(const char*)> intern;
  kxNoticeList_t* notices = nullptr;
  kxCLayerControlArray* layerControl = nullptr;
  kxForbiddenTypes* forbiddenTypes = nullptr;
  // The place search's parser of a map's POI icon value (mode 1: category
  // and sub-category icons, 0: category icons) and the custom POI icon
  // reader of a map; unset, the search extras read nothing.
  std::function<bool(const char* icons, uint16_t mapIndex, int32_t mode, void* symbols)> poiIcons;
  std::function<bool(ConfigFile* poiFile, kxMapInfo_t* info)> customIcons;
  // The place engine's side of the place search set-up; null accepts every
  // group, database and phoneme setting as read.
  kxIPlaceEngineSetup* placeEngine = nullptr;
  // Keeps the groups' name affixes, which live as long as the group
  // records; null: the map information reader keeps them.
  kxCGroupAffixes* groupAffixes = nullptr;
  // An engine option by id (the layer control copies option 2 into the
  // drawing globals); null leaves the globals as they are.
  std::function<int32_t(int32_t id)> engineOption;
  // The feature types of the maps while the map information reader holds
  // them (a map's style legend reads its slot); null: none.
  const kxCFeatureTypes* featureTypes = nullptr;

  const char* Intern(const char* name);
  std::vector<std::unique_ptr<std::string>> names;  // fallback pool
};

// Receives the symbol classes of marine objects.
class kxISymbolClassTarget {
 public:
  virtual ~kxISymbolClassTarget() = default;
  virtual void AddLine(const char* line) = 0;
  virtual void AddCode(uint8_t layerClass, const char* objectName, int32_t code) = 0;
};

class kxCMapConfig {
 public:
  static constexpr uint32_t kTextBytes = 65000;
  enum : int32_t { kBasic = 0, kExtended = 1, kUnknownFormat = 2 };
  // ReadList flags.
  enum : uint32_t { kListCounted = 1, kListPairs = 2, kListNumberPairs = 4 };

  // The configuration object of a map, its class chosen by the files; none
  // when the main file does not open, no file has layers, or the layers
  // would not fit the 16-bit layer count.
  static kxCMapConfig* Create(const kxMapEntry_t* entry, kxMapSetContext_t* context);
  virtual ~kxCMapConfig();
  kxCMapConfig(const kxCMapConfig&) = delete;
  kxCMapConfig& operator=(const kxCMapConfig&) = delete;

  // ---- per-format operations ----
  virtual bool SetupStyles(kxMapInfo_t* info) = 0;
  // Per global layer: layers, three file records, draw order positions,
  // size queue values, visibility marks.
  virtual bool ReadLayers(kxLayerInfo_t* layers, kxCEngineFile* files, uint16_t* drawOrder,
                          int16_t* sizeQueues, uint8_t* visibility) = 0;
  // The tables' First(layer) is the activation table, Second(layer) the
  // dynamic-label table, both by global layer.
  virtual bool ReadLabelLevels(kxLayerInfo_t* layers, kxCMapScaleTables* tables) = 0;
  virtual int32_t ReadSymbolClasses(kxISymbolClassTarget* target, kxMapInfo_t* info) = 0;
  virtual void ReadScales(std::vector<double>& scales) = 0;
  virtual bool ReadInspectionOrder() = 0;
  virtual int32_t IsExtended() const = 0;
  virtual void ReadCosLatCorrection(double* a, double* b, double def) = 0;
  virtual int32_t ReadDynamicLabelStart(kxCDrawThresholds* setup);
  virtual int32_t ReadDetailStart(kxMapInfo_t** infos, uint16_t count);
  virtual int32_t ReadPoiIcons();
  virtual int32_t ReadSearchExtras(kxMapInfo_t* info);
  ConfigFile* MainFile() const { return m_main.get(); }
  ConfigFile* PoiFile() const { return m_poi.get(); }
  virtual ConfigFile* LayerDataFile() const { return m_main.get(); }
  virtual ConfigFile* LayerDataPoiFile() const { return m_poi.get(); }
  virtual bool ReadRenderLayers(kxLayerInfo_t*) { return true; }

  // ---- whole-map keys ----
  bool GetBoundRect(double out[4]);
  void GetInitialExtent(double out[4]);
  void GetNativeZoomRange(double out[2]);
  void GetMetersPerDegree(double* out);
  kxCViewTransform* CreateTransform();
  int32_t ReadMapNames(kxMapInfo_t* info);
  // groups: the group table, for the default search group list.
  bool ReadMapInfo(kxMapInfo_t* info, const kxGroupInfo_t* groups = nullptr);
  void AppendNotices(kxNoticeList_t* notices);
  bool GetStartScale();
  int32_t ReadLayerControl(kxCLayerControlArray* array, kxMapInfo_t* info);
  int32_t ReadList(ConfigFile* file, const char* section, const char* key, int16_t* buffer,
                   int32_t maxCount, int16_t fill, uint32_t flags, std::vector<int16_t>* list);
  void ReadForbiddenSemTypes(kxForbiddenTypes* target);

  // ---- layers ----
  bool ApplyUnpackTables(kxLayerInfo_t* layers, const kxCUnpackTable* defaultTables,
                         kxCUnpackTableRegistry* registry);
  bool ReadPackLays(ConfigFile* file, uint16_t firstGlobal, uint16_t fileLayers,
                    kxLayerInfo_t* layers, kxCUnpackTableRegistry* registry);
  kxCUnpackTable* LoadUnpackTable(const char* name, kxCUnpackTableRegistry* registry);
  void ReadDrawOrder(uint16_t* drawOrder);
  bool SortDrawGroups(kxLayerInfo_t* layers, uint16_t* drawOrder);
  void ReadSLayers();
  bool IsSLayer(uint16_t globalLayer, const kxLayerInfo_t* layers) const;
  void GetInspectionLists(const kxLayerInfo_t* layers, std::vector<uint16_t>& second,
                          std::vector<uint16_t>& inspection, const uint16_t* drawOrder);
  void MarkRedundantLabelLayers(kxLayerInfo_t* layers);
  void MarkAltRoutingLayers(kxLayerInfo_t* layers);

  // ---- files ----
  static ConfigFile* OpenMainFile(const kxMapEntry_t* entry);
  static ConfigFile* OpenPoiFile(const kxMapEntry_t* entry, ConfigFile* main);
  static std::string GetLayersFolder(const kxMapEntry_t* entry, ConfigFile* main);
  // The full name of a file named in a value ("" when the name is refused).
  std::string ResolvePath(const char* mapFileName, const char* value) const;
  // The in-image path of a name in the map's image.
  std::string InImagePath(const std::string& name) const;

  // ---- state ----
  const kxMapEntry_t* Entry() const { return m_entry; }
  kxMapSetContext_t* Context() const { return m_context; }
  int32_t CommonFormat() const { return m_commonFormat; }
  const std::string& ConfigName() const { return m_configName; }
  uint16_t ColourFlag() const { return m_colourFlag; }
  uint16_t LayerCount() const { return m_layerCount; }
  int16_t PoiIndex() const { return m_poiIndex; }
  uint16_t MainLayerCount() const { return m_mainLayerCount; }
  // Layers of the main file (all of them when the POI file adds none).
  uint16_t MainFileLayers() const {
    return m_mainLayerCount == kxNoIndex ? m_layerCount : m_mainLayerCount;
  }
  uint16_t MapIndex() const { return m_mapIndex; }
  uint16_t FirstLayer() const { return m_firstLayer; }
  void SetPlace(uint16_t mapIndex, uint16_t firstLayer) {
    m_mapIndex = mapIndex;
    m_firstLayer = firstLayer;
  }
  const std::string& LayersFolder() const { return m_layersFolder; }
  const kxDrawGroup_t* DrawGroups() const { return m_drawGroups; }
  uint16_t FirstGroup() const { return m_firstGroup; }
  uint16_t GroupCount() const { return m_groupCount; }
  void SetGroups(uint16_t first, uint16_t count) {
    m_firstGroup = first;
    m_groupCount = count;
  }
  int32_t LayerFormat() const { return m_layerFormat; }
  uint8_t ImageType() const { return m_imageType; }
  // 1 when the POI icons name categories and sub-categories, else 0.
  int32_t PoiMode() const { return m_poiMode; }
  kxStyleTable* Styles() const { return m_styles.get(); }
  const kxCUnpackTable* Decoder() const { return m_decoder; }
  // The file and key number of a map layer.
  ConfigFile* FileOfLayer(uint16_t layer, uint16_t* keyNumber) const;
  ConfigFile* DataFileOfLayer(uint16_t layer, uint16_t* keyNumber) const;
  char* Text() { return m_text.data(); }
  // Reads a value into the text buffer; true when found and not empty.
  bool Read(ConfigFile* file, const char* section, const char* key, const char* def = "");
  bool ReadFromLast(ConfigFile* file, const char* section, const char* key);
  // A numbered key name ("%d", "MAP%d" ...), valid until the next one.
  const char* Key(const char* format, int32_t n);

 protected:
  kxCMapConfig(const kxMapEntry_t* entry, kxMapSetContext_t* context);
  // None for a map whose layers do not fit the 16-bit count.
  static kxCMapConfig* Checked(kxCMapConfig* config);
  // Both files of a layer registered from a file name base.
  bool RegisterLayerFiles(uint16_t global, const std::string& lay, const std::string& clt,
                          kxCEngineFile* files);
  const char* LayerName(const char* written, uint16_t global);
  void SetColourAndSymbol(kxLayerInfo_t& layer, uint16_t number, const char* colourName,
                          const char* symbolName, const kxCCodeStyleTable* colours,
                          const kxCCodeStyleTable* marine);
  void ReadColourTables(ConfigFile* file);
  void BasicStyles(kxMapInfo_t* info);
  void ExtendedStyles(kxMapInfo_t* info);
  int32_t ReadGaInfo(kxISymbolClassTarget* target);
  int32_t ReadMarineSymbolClasses(kxISymbolClassTarget* target, kxMapInfo_t* info);
  bool ReadFiveLevels(const char* key, double scales[5]);
  void ReadOmScales(std::vector<double>& scales);

  const kxMapEntry_t* m_entry;
  kxMapSetContext_t* m_context;
  int32_t m_commonFormat = 0;
  std::string m_configName;
  uint16_t m_colourFlag = 0;
  uint16_t m_layerCount = 0;
  std::unique_ptr<ConfigFile> m_main;
  std::unique_ptr<ConfigFile> m_poi;
  int16_t m_poiIndex = -1;
  uint16_t m_mainLayerCount = kxNoIndex;
  uint16_t m_mapIndex = 0;
  uint16_t m_firstLayer = 0;
  std::string m_layersFolder;
  std::vector<uint8_t> m_sLayerMarks;  // empty: no marks
  kxDrawGroup_t m_drawGroups[3];
  uint16_t m_firstGroup = 0;
  uint16_t m_groupCount = 0;
  const kxCUnpackTable* m_decoder = nullptr;
  int32_t m_layerFormat = kUnknownFormat;
  uint8_t m_imageType = 0;
  kxMapInfo_t* m_info = nullptr;           // set by ReadMapNames / ReadMapInfo
  kxLayerInfo_t* m_layers = nullptr;       // set by ApplyUnpackTables / ReadLayers
  std::shared_ptr<kxStyleTable> m_styles;  // and the map record
  int32_t m_poiMode = 0;
  bool m_tooLarge = false;
  std::unique_ptr<kxCCodeStyleTable> m_layerColours, m_marineColours;
  std::vector<char> m_text;
  char m_key[256] = {};
};

class kxCBasicLayerConfig : public virtual kxCMapConfig {
 public:
  kxCBasicLayerConfig(const kxMapEntry_t* entry, kxMapSetContext_t* context);
  bool SetupStyles(kxMapInfo_t* info) override;
  bool ReadLayers(kxLayerInfo_t* layers, kxCEngineFile* files, uint16_t* drawOrder,
                  int16_t* sizeQueues, uint8_t* visibility) override;
  bool ReadLabelLevels(kxLayerInfo_t* layers, kxCMapScaleTables* tables) override;
  int32_t ReadSymbolClasses(kxISymbolClassTarget* target, kxMapInfo_t* info) override;
  void ReadScales(std::vector<double>& scales) override;
  bool ReadInspectionOrder() override;
  int32_t IsExtended() const override { return 0; }
  void ReadCosLatCorrection(double* a, double* b, double def) override;

 protected:
  std::string m_prefix;  // the stored name prefix of an added map
  bool m_hasPrefix = false;
  std::vector<uint32_t> m_prefixMarks;  // per map layer
};

class kxCExtLayerConfig : public virtual kxCMapConfig {
 public:
  kxCExtLayerConfig(const kxMapEntry_t* entry, kxMapSetContext_t* context);
  bool SetupStyles(kxMapInfo_t* info) override;
  bool ReadLayers(kxLayerInfo_t* layers, kxCEngineFile* files, uint16_t* drawOrder,
                  int16_t* sizeQueues, uint8_t* visibility) override;
  bool ReadLabelLevels(kxLayerInfo_t* layers, kxCMapScaleTables* tables) override;
  int32_t ReadSymbolClasses(kxISymbolClassTarget* target, kxMapInfo_t* info) override;
  void ReadScales(std::vector<double>& scales) override;
  bool ReadInspectionOrder() override;
  int32_t IsExtended() const override { return 1; }
  void ReadCosLatCorrection(double* a, double* b, double def) override;
  int32_t ReadDynamicLabelStart(kxCDrawThresholds* setup) override;
  int32_t ReadDetailStart(kxMapInfo_t** infos, uint16_t count) override;
  int32_t ReadPoiIcons() override;
  int32_t ReadSearchExtras(kxMapInfo_t* info) override;
};

// The referenced files of the common ini format.
class kxCCommonIniConfig : public virtual kxCMapConfig {
 public:
  kxCCommonIniConfig(const kxMapEntry_t* entry, kxMapSetContext_t* context);
  ConfigFile* LayerDataFile() const override { return m_ref.get(); }
  ConfigFile* LayerDataPoiFile() const override { return m_poiRef.get(); }

 protected:
  bool ReadCommonLayers(kxLayerInfo_t* layers, kxCEngineFile* files, uint16_t* drawOrder,
                        int16_t* sizeQueues, uint8_t* visibility);
  std::unique_ptr<ConfigFile> m_ref, m_poiRef;
};

class kxCCommonBasicLayerConfig : public kxCBasicLayerConfig, public kxCCommonIniConfig {
 public:
  kxCCommonBasicLayerConfig(const kxMapEntry_t* entry, kxMapSetContext_t* context);
  ConfigFile* LayerDataFile() const override { return m_ref.get(); }
  ConfigFile* LayerDataPoiFile() const override { return m_poiRef.get(); }
  bool ReadLayers(kxLayerInfo_t* layers, kxCEngineFile* files, uint16_t* drawOrder,
                  int16_t* sizeQueues, uint8_t* visibility) override;
  bool ReadLabelLevels(kxLayerInfo_t* layers, kxCMapScaleTables* tables) override;
  bool ReadInspectionOrder() override;
  bool ReadRenderLayers(kxLayerInfo_t* layers) override;
};

class kxCCommonExtLayerConfig : public kxCExtLayerConfig, public kxCCommonIniConfig {
 public:
  kxCCommonExtLayerConfig(const kxMapEntry_t* entry, kxMapSetContext_t* context);
  ConfigFile* LayerDataFile() const override { return m_ref.get(); }
  ConfigFile* LayerDataPoiFile() const override { return m_poiRef.get(); }
  bool ReadLayers(kxLayerInfo_t* layers, kxCEngineFile* files, uint16_t* drawOrder,
                  int16_t* sizeQueues, uint8_t* visibility) override;
  bool ReadLabelLevels(kxLayerInfo_t* layers, kxCMapScaleTables* tables) override;
  int32_t ReadPoiIcons() override;
  bool ReadRenderLayers(kxLayerInfo_t* layers) override;
};
