// The map catalogue of the loaded map set: one record per map, per layer (in
// one layer numbering across every map's base, added and POI files) and per
// place search group. The configuration readers fill the records; the map
// loading, drawing and search read them. Counts are 16-bit: a set whose
// layers or groups would not fit is refused, never wrapped, and 0xFFFF stays
// free to mean "none". Filled on the loading thread, then read-only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct kxCUnpackTable;
class kxStyleTable;
class kxCNameAffixes;
struct kxAbbreviationList;

constexpr uint16_t kxNoIndex = 0xFFFF;
// Largest number of maps, layers or groups the 16-bit counts hold.
constexpr uint32_t kxMaxCatalogCount = 0xFFFF;

// Flag bits of a layer record.
enum : uint8_t { kxLayerSecondGroup = 1, kxLayerRedundantLabels = 2, kxLayerAltRouting = 4 };

struct kxLayerInfo_t {
  const char* name = nullptr;  // pooled
  const kxCUnpackTable* unpack = nullptr;
  int32_t colour = -1;
  int32_t colour2 = -1;
  int32_t marineColour = -1;
  uint16_t mapIndex = kxNoIndex;
  uint16_t group = kxNoIndex;  // the search group made for the layer
  int16_t dbRef = -1;
  uint16_t dbIndex = kxNoIndex;
  uint16_t styleId = 0;
  int16_t symbol = -1;
  int16_t defaultComboAttr = -1;
  int16_t symbolCopy = -1;
  int16_t marineSymbol = -1;
  int16_t colour4 = -1;    // index into the 16-colour palette
  uint8_t layerClass = 0;  // 11 points, 12 areas, 13 lines; written when opened
  uint8_t flags = 0;
};

struct kxDrawGroup_t {
  int16_t start = -1;  // first global draw order position, -1 when empty
  uint16_t count = 0;
};

// A map's search group list: the group numbers relative to the map's first
// group, and its address group. The place search completes it.
class kxCSearchGroupList {
 public:
  // Group numbers from a text of numbers (blanks or commas between).
  static kxCSearchGroupList* FromText(const char* text);
  // first, first + 1 ... first + count - 1.
  static kxCSearchGroupList* FromGroups(const uint16_t* groups, uint16_t count);
  std::vector<uint16_t> groups;
  std::string text;
  int32_t addressGroup = -1;
};

// The region of an added region map: its start scale, box and polygon.
class kxCRegion {
 public:
  static kxCRegion* Create(double startScale, const double box[4], const double* points,
                           uint16_t count);
  double startScale = 0.0;
  double box[4] = {};
  std::vector<double> points;  // x, y pairs
};

struct kxShieldEntry_t {
  int32_t number;
  uint16_t symbol;
};

// A custom colour or contour colour slot of the map header: 1 to 6 custom,
// 7 thick contour, 8 thin contour (index 0 unused). 0x00BBGGRR or -1.
constexpr int32_t kxHeaderColourSlots = 9;

struct kxMapHeader_t {
  char version[10] = {};
  int16_t versionNumber = 0;
  char mapId[9] = {};
  int16_t noticeCount = 0;
  char notices[9][25] = {};
  int32_t colours[kxHeaderColourSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
};

struct kxMapInfo_t {
  kxMapInfo_t();
  ~kxMapInfo_t();
  kxMapInfo_t(const kxMapInfo_t&) = delete;
  kxMapInfo_t& operator=(const kxMapInfo_t&) = delete;

  // The maximum scale of the given detail level (0 to 4; others clamp).
  double CurrentMaxScale(int32_t detailLevel) const;
  void SetDetailStart(const double scales[5]);
  // The defaults: every start at the map's largest maximum scale.
  void SetDefaultDetailStart(uint16_t mapIndex);
  // Selects the first present group of the map when none is selected yet;
  // none when no group is present.
  void ChooseDefaultGroup(const struct kxGroupInfo_t* groups, uint16_t groupTotal);

  bool loaded = false;
  bool valid = false;
  uint16_t mapIndex = kxNoIndex;
  uint16_t firstLayer = 0;
  uint16_t layerCount = 0;
  uint16_t firstGroup = 0;
  uint16_t groupCount = 0;
  uint16_t selectedGroup = kxNoIndex;
  std::string imageId, fileName, folder;
  uint8_t imageType = 0;  // 1 base, 2 added, 4 light map, 7 3D buildings
  uint8_t mapKind = 0;    // 1 any, 2 NAV_MARINE, 3 MARINE_BASE, 4 STR_ROUTE, 5 ISO_MAP
  uint8_t role = 0;       // 0 base map, 1 added map, 2 added region map
  bool layerStyling = false;
  uint8_t drawingClass = 2;
  uint8_t layerFormat = 0;
  kxDrawGroup_t stages[4];  // drawing stages 0 to 3
  kxDrawGroup_t drawGroups[3];
  double maxScales[5] = {};
  double detailStart[5] = {};
  uint8_t mode3D = 0;
  uint16_t flaggedLayer = 0;
  uint8_t routingMark = 0;             // 4 while the route planner routes the map
  kxStyleTable* styleTable = nullptr;  // not owned here
  void* symbolTable = nullptr;
  void* coverage = nullptr;

  char mapName[100] = {};
  int32_t vendorId = 0, regionId = 0, versionId = 0, libVersion = 0;
  float compVersion = 0.0f;
  std::vector<kxShieldEntry_t> shields;
  kxCSearchGroupList* searchGroups = nullptr;  // owned
  int32_t addressGroup = -1;
  double bounds[4] = {};  // as BND_BOX: two x then two y, each pair ordered
  double startScale = 0.0;
  kxCRegion* region = nullptr;  // owned
  kxMapHeader_t header;
  int32_t replacePresAttrs = 1;
  int32_t defaultTexture = 0;
  int32_t zlevelInfoPresent = 0;
  int32_t superLayerOff = 0;
  uint16_t navaidRange[2] = {};
  void* customIcons = nullptr;
};

// A place search group (alias kxPlaceLayerInfo_t): its member layers with
// their database references and how its names are searched.
struct kxGroupInfo_t {
  kxGroupInfo_t() = default;
  ~kxGroupInfo_t();
  kxGroupInfo_t(const kxGroupInfo_t&) = delete;
  kxGroupInfo_t& operator=(const kxGroupInfo_t&) = delete;

  // "N name layer ( v v ) ..." with layer numbers of the map (0 to
  // layerCount - 1); takes each named layer that is not marked yet, marks
  // it and lists it as firstLayer + number with its database reference.
  // False (the group cleared) for a malformed text or a layer outside.
  bool Parse(const char* text, uint8_t* marks, const kxLayerInfo_t* layers, uint16_t layerCount,
             uint16_t groupNumber, uint16_t firstLayer, bool keepPrefix);
  void SetName(const char* text);
  void ClearLayers();

  std::string name;
  std::vector<uint16_t> fields;
  kxCNameAffixes* affixes = nullptr;  // prefixes, suffixes, types; not owned here
  uint16_t sortOrder = 0;
  uint16_t dbRef = kxNoIndex;
  int16_t dbIndex = -1;
  uint16_t mapIndex = kxNoIndex;
  uint16_t number = kxNoIndex;
  std::vector<uint16_t> layers;    // global layer numbers
  std::vector<int16_t> layerRefs;  // database reference of each
  std::vector<uint16_t> codes;     // the values listed for each code pair
  std::vector<uint16_t> codeMembers;
  bool present = false;
  uint8_t addressInfo = 0, properlySorted = 0, newFieldLogic = 0, noNames = 0;
};
typedef kxGroupInfo_t kxPlaceLayerInfo_t;

class kxCMapCatalog {
 public:
  kxCMapCatalog();
  ~kxCMapCatalog();
  kxCMapCatalog(const kxCMapCatalog&) = delete;
  kxCMapCatalog& operator=(const kxCMapCatalog&) = delete;

  // Frees the map, layer and group tables.
  void Clear();
  // Sizes a table to n fresh records; false, the table unchanged, when n
  // does not fit the 16-bit count.
  bool SetMapCount(uint32_t n);
  bool SetLayerCount(uint32_t n);
  bool SetGroupCount(uint32_t n);
  // The first n records of the group table are the groups read (the table
  // is sized for one group per layer); false when n exceeds the table.
  bool UseGroups(uint32_t n);
  uint16_t GroupCapacity() const { return m_groupCapacity; }

  uint16_t MapCount() const { return m_mapCount; }
  uint16_t LayerCount() const { return m_layerCount; }
  uint16_t GroupCount() const { return m_groupCount; }
  // The caller checks the index against the count first.
  kxMapInfo_t* GetMapInfo(uint16_t map) { return &m_maps[map]; }
  kxLayerInfo_t* Layers() { return m_layers.get(); }
  kxGroupInfo_t* Groups() { return m_groups.get(); }

  // The catalogue of the loaded map set; null while none is loaded.
  static kxCMapCatalog* Current();
  static void SetCurrent(kxCMapCatalog* catalog);

  double worldBounds[4] = {-180.0, 180.0, -90.0, 90.0};
  double minScale = 30.0;
  double maxScale = 10000000.0;
  int32_t cityGroup = 0;
  std::shared_ptr<kxAbbreviationList> abbreviations;  // the state abbreviations, or none

 private:
  std::unique_ptr<kxMapInfo_t[]> m_maps;
  std::unique_ptr<kxLayerInfo_t[]> m_layers;
  std::unique_ptr<kxGroupInfo_t[]> m_groups;
  uint16_t m_mapCount = 0, m_layerCount = 0, m_groupCount = 0, m_groupCapacity = 0;
};
