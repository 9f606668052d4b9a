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
  uint8_t routingMark = 0;  // 4 while the route planner routes the map
  // The map's style table and its symbol set (a kxCMapSymbolSet: POI
  // category icons); the record keeps the table as long as it lives, past
  // the configuration reader that made it. Null when the map has none.
  kxStyleTable* styleTable = nullptr;
  std::shared_ptr<kxStyleTable> styles;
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

// A code pair of a group: a value that member layer `member` holds, and
// the semantic type (symbol) it resolves to.
struct kxGroupCodePair_t {
  int16_t member = 0;
  uint16_t value = 0;
  int16_t symbol = -1;
  uint32_t symbolData = 0;
};

// A layer of a map's layer list as a group definition reads it: its kind
// (layer class), the key every member of one group shares, and the group
// that took it (written by the parse).
struct kxGroupLayerEntry_t {
  int16_t kind = 0;
  int16_t key = -1;
  int16_t group = -1;
};

// A place search group (alias kxPlaceLayerInfo_t, and kxCPlaceLayerGroup on
// the place databases' side): one record for the catalogue, the
// configuration readers and the place databases. Its member layers with
// their kind classes and database references, the values each member holds
// (code pairs), the category map, added fields, name affixes and where its
// rows live. Map configuration is outside input: every count and code is
// range-checked before it indexes.
struct kxGroupInfo_t {
  // At most this many code pairs in one group (the count is kept in full).
  static constexpr size_t kMaxCodePairs = 256;

  kxGroupInfo_t() = default;
  ~kxGroupInfo_t();
  kxGroupInfo_t(const kxGroupInfo_t&) = delete;
  kxGroupInfo_t& operator=(const kxGroupInfo_t&) = delete;
  kxGroupInfo_t(kxGroupInfo_t&&) = default;
  kxGroupInfo_t& operator=(kxGroupInfo_t&&) = default;

  // "N name layer ( v v ) ..." with layer numbers of the map (0 to
  // layerCount - 1): each member's layer must be free (marks, one byte per
  // layer of the map, is set for the layers it takes) and share the first
  // member's key; each value becomes a code pair. Members are listed as
  // firstLayer + number with their kind classes; the layer entries record
  // the group number. With a layer identifier and no keepPrefix, a name
  // "digits_word" keeps only the word. False leaves the group cleared.
  bool Parse(const char* text, uint8_t* marks, kxGroupLayerEntry_t* layers, uint16_t layerCount,
             uint16_t groupNumber, uint16_t firstLayer, bool keepPrefix);
  // The same over the catalogue's layer table (global numbers): a layer's
  // kind is its layer class; the records hold no key to compare.
  bool Parse(const char* text, uint8_t* marks, kxLayerInfo_t* layers, uint16_t layerCount,
             uint16_t groupNumber, uint16_t firstLayer, bool keepPrefix);
  // "M k ( c c ) k ( c ) ...": every code 1..M assigned to one member, the
  // members in order up to the last one. An empty text: a map of no codes.
  bool SetCategories(const char* text);
  void SetName(const char* text);
  // Empties the members, code pairs, category map, fields and affixes.
  void ClearLayers();
  void Clear() { ClearLayers(); }

  // The kind class and the member layer of a code: through the category map
  // when there is one, else through code pair `code`'s member; element 0
  // for an unassigned code or one beyond the pairs, -1 without members.
  int16_t GetKindClass(uint8_t code) const { return Element(kindClasses, code); }
  int16_t GetMemberLayer(uint8_t code) const;
  // An object's kind class from its class code: GetKindClass when the group
  // maps the code (a category map, or a code pair for it), else the code.
  int32_t KindClassOfCode(uint8_t code) const {
    return (hasCategoryMap || code < pairs.size()) && !kindClasses.empty() ? GetKindClass(code)
                                                                           : code;
  }
  bool HasCategoryMap() const { return hasCategoryMap; }
  // A map that exists with no codes yet gets n unassigned codes.
  void SizeCategoryMap(uint16_t n);
  // Each code pair's semantic type: find(kind class of its member, value)
  // answers the entry of the map's shared semantic type table that lists
  // the pair, or -1 (the pair then has none).
  template <typename Find>
  void ResolveSemTypes(Find find) {
    for (kxGroupCodePair_t& p : pairs) {
      const size_t m = static_cast<size_t>(p.member);
      const int32_t entry =
          m < kindClasses.size() ? find(static_cast<uint8_t>(kindClasses[m]), p.value) : -1;
      p.symbol = entry >= 0 && entry <= 0x7FFF ? static_cast<int16_t>(entry) : int16_t{-1};
      p.symbolData = 0;
    }
  }
  // Members (global layer numbers) and their kind classes, as set by hand.
  void SetMembers(std::vector<uint16_t> members, std::vector<int16_t> kinds);

  const std::vector<uint16_t>& Members() const { return layers; }
  const std::vector<int16_t>& KindClasses() const { return kindClasses; }
  const std::vector<kxGroupCodePair_t>& CodePairs() const { return pairs; }
  const std::vector<int16_t>& CategoryMap() const { return categoryMap; }
  const std::vector<uint16_t>& Fields() const { return fields; }

  std::string name = "not_defined";
  std::vector<uint16_t> fields;                // added field name indexes
  kxCNameAffixes* affixes = nullptr;           // prefixes, suffixes, types; not owned here
  std::shared_ptr<kxCNameAffixes> ownAffixes;  // when the group made its own
  uint16_t sortOrder = 0;                      // as configured ("CASE" kept as 0)
  uint16_t collationKind = 2;                  // the place tables' collation
  int16_t layerKey = -1;                       // the key every member shares
  int16_t layerId = 0;                         // layer identifier shared with the place tables
  int16_t placeTable = -1;                     // global place table number once translated
  uint16_t dbRef = kxNoIndex;                  // database reference of the members
  int16_t dbIndex = -1;                        // the map's place database, -1 none
  uint16_t mapIndex = kxNoIndex;
  uint16_t number = kxNoIndex;
  std::vector<uint16_t> layers;      // member layers, global numbers
  std::vector<int16_t> layerRefs;    // database reference of each
  std::vector<int16_t> kindClasses;  // kind class of each
  std::vector<kxGroupCodePair_t> pairs;
  bool hasCategoryMap = false;
  std::vector<int16_t> categoryMap;  // code c at c - 1; -1 unassigned
  bool present = false;
  bool hasAddressRanges = false;
  bool marineOrTopographic = false;  // names come from the layer directory
  uint8_t addressInfo = 0, properlySorted = 0, newFieldLogic = 0, noNames = 0;

 private:
  int16_t Element(const std::vector<int16_t>& v, uint8_t code) const;
};
typedef kxGroupInfo_t kxPlaceLayerInfo_t;

// What the layer directory says of a layer (its header), for the layer
// information record; the holder of the directory fills it.
struct kxLayerDirectoryInfo_t {
  double params[4] = {};  // scale X, scale Y, origin X, origin Y
  double bounds[4] = {};  // x min, x max, y min, y max
  uint16_t value16 = 0;
  uint8_t recordType = 21;
  uint32_t value32 = 0;
};

// A layer's information record (by value).
struct kxLayerInfoRecord_t {
  const char* name = nullptr;
  int32_t key = -1;
  int32_t mapWord = -1;  // low half the map word, high half the layer index
  int32_t value = -1;
  double params[4] = {};
  double bounds[4] = {};
  uint16_t value16 = 0;
  uint8_t recordType = 21;  // 21: none
  uint32_t value32 = 0;
  uint8_t flag = 0;
};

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
  // The layer's information record from its entry and, when given, its
  // description in the layer directory (its record type then wins); the
  // initial record for an index at or beyond the count.
  kxLayerInfoRecord_t GetLayerInfo(uint16_t layer,
                                   const kxLayerDirectoryInfo_t* directory = nullptr) const;
  kxGroupInfo_t* Groups() { return m_groups.get(); }

  // The catalogue of the loaded map set; null while none is loaded.
  static kxCMapCatalog* Current();
  static void SetCurrent(kxCMapCatalog* catalog);

  double worldBounds[4] = {-180.0, 180.0, -90.0, 90.0};
  // The first map's own bounds and its "BND_BOX" (the world bounds when it
  // has none), each as x min, x max, y min, y max; the flag is set once a
  // load has computed the world bounds.
  double firstMapBounds[4] = {-180.0, 180.0, -90.0, 90.0};
  double firstMapBox[4] = {-180.0, 180.0, -90.0, 90.0};
  bool boundsComputed = false;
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
