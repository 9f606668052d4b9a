// What the configuration readers hand to the drawing and the engine core:
// the map's style table, the drawing thresholds, the forbidden type table
// and the layer control lists of the maps.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ConfigFile;
struct kxMapInfo_t;

class kxCFeatureStyleMapper;
class kxCFeatureTypes;

// A map's symbol set: the icons of its POI categories (a category byte and
// a sub-category byte), filled when the POI icon value of the map is parsed.
class kxCMapSymbolSet {
 public:
  // The icon of one sub-category, or (SetCategoryIcon without one) of every
  // sub-category of the category that has none of its own.
  void SetCategoryIcon(uint8_t category, uint8_t sub, int32_t icon);
  void SetCategoryIcon(uint8_t category, int32_t icon);
  // The icon of the two category bytes; -1 when neither is set.
  int32_t IconOfCategory(uint8_t category, uint8_t sub) const;
  bool Empty() const { return m_icons.empty() && m_categories.empty(); }

 private:
  std::map<uint16_t, int32_t> m_icons;  // category << 8 | sub
  std::map<uint8_t, int32_t> m_categories;
};

// A map's style table: made for the map's layer format, it keeps the
// feature style mapper that turns the map's attribute codes into symbols
// (basic maps keep their codes, extended maps map them through the
// attribute maps of their configuration). One per map configuration.
class kxStyleTable {
 public:
  kxStyleTable();
  ~kxStyleTable();
  kxStyleTable(const kxStyleTable&) = delete;
  kxStyleTable& operator=(const kxStyleTable&) = delete;

  // Made for a map's layer format (0 basic: the plain mapper, 1 extended:
  // the attribute mapper and a symbol set; other formats have neither) and
  // pointed back to the map's record. A second call starts again.
  void Prepare(kxMapInfo_t* info, int32_t layerFormat);
  // The attribute maps of an extended map: the LEGEND of [FEATURE_TYPES]
  // over the map's feature types (`types`, the map's slot `mapIndex`), else
  // the ATTR2* keys of [COLORS4BITS]. Nothing for other mappers.
  void ReadColours(ConfigFile* file, uint16_t mapIndex, const kxCFeatureTypes* types = nullptr);
  void Complete() { m_complete = true; }
  // Codes of a layer class that use a symbol (at most max).
  int32_t CodesUsingSymbol(uint8_t layerClass, uint16_t symbol, int32_t* codes, int32_t max) const;
  // The mapper; null before Prepare or for a format without one.
  kxCFeatureStyleMapper* Mapper() const { return m_mapper; }
  // The map's type-to-style table: the style index paired with a type.
  void SetTypeStyle(int32_t type, int32_t style) { m_typeStyles[type] = style; }
  bool HasTypeStyles() const { return !m_typeStyles.empty(); }
  // The style index of a type: 5 when the type is not listed, 6 for a map
  // without a type-to-style table (null or none listed).
  static int32_t IndexOfType(const kxStyleTable* table, int32_t type);

  kxMapInfo_t* info = nullptr;
  int32_t layerFormat = -1;
  // The map's symbol set (extended maps, which name POI icons), also the
  // record's symbol table; null for other maps.
  kxCMapSymbolSet* symbolSet = nullptr;
  bool complete() const { return m_complete; }

 private:
  kxCFeatureStyleMapper* m_mapper = nullptr;  // owned
  std::unique_ptr<kxCMapSymbolSet> m_symbols;
  std::map<int32_t, int32_t> m_typeStyles;
  bool m_complete = false;
};

// The five detail thresholds of the drawing set-up (kxCDrawSetup derives
// from it): the scales from which dynamic labels replace the static label
// layers, one per detail level. `defaults` and `calls` tell how they were
// last set.
class kxCDrawThresholds {
 public:
  static constexpr double kDefaultThreshold = 8000.0;
  void SetThresholds(const double scales[5]);
  void InitThresholds();
  double thresholds[5] = {kDefaultThreshold, kDefaultThreshold, kDefaultThreshold,
                          kDefaultThreshold, kDefaultThreshold};
  bool defaults = false;
  int32_t calls = 0;
};

// The object types each map forbids drawing: per map three tables of 128
// flags, point (kind 11), line (12) and area (13) types. The pairs set are
// also kept in the order they came.
class kxForbiddenTypes {
 public:
  struct Entry {
    uint16_t map;
    int32_t first, second;
  };
  explicit kxForbiddenTypes(uint16_t maps = 0) : m_flags(maps * 3u * 128u, 0) {}
  // (kind, type) of a map; other kinds, types from 128 and maps beyond the
  // table change no flag.
  void Set(uint16_t map, int32_t kind, int32_t type);
  // False only for a flagged type of kind 11, 12 or 13 below 128.
  bool IsAllowed(uint16_t map, int32_t kind, int32_t type) const;
  uint16_t MapCount() const { return static_cast<uint16_t>(m_flags.size() / (3 * 128)); }
  std::vector<Entry> entries;

 private:
  std::vector<uint8_t> m_flags;
};

// One map's layer control list: the areas of its [LAYER_CTRL] "MAP%d"
// entries, each parsed and checked by the layer control as it is added.
class kxCLayerControlList {
 public:
  virtual ~kxCLayerControlList() = default;
  // Parses an entry (zoom levels for an extended map, else scales) and adds
  // it; false when the list is full or the entry's layers are not the map's.
  virtual bool Add(const char* entry, bool extended, uint16_t mapIndex) = 0;
  virtual uint16_t Count() const = 0;
};

// The map set's layer control: one list for each map that has entries, with
// the map index of each. The layer control areas make the lists.
class kxCLayerControlArray {
 public:
  virtual ~kxCLayerControlArray();
  // A list for the map (its record gives the layers) with room for
  // `capacity` entries; `screenCentre`: an area is chosen by the view's
  // centre rather than its whole box. Null when none can be made.
  virtual kxCLayerControlList* CreateList(const kxMapInfo_t* info, uint16_t mapIndex,
                                          uint16_t capacity, bool screenCentre) = 0;
  // Takes the list.
  void Append(kxCLayerControlList* list, uint16_t mapIndex);
  std::vector<kxCLayerControlList*> lists;  // owned
  std::vector<uint16_t> maps;
};

// What the drawing takes from the engine options when a map set's layer
// control is read: option 2 (not 0: the area choice uses no fallback).
struct kxDrawingGlobals_t {
  int16_t areaOption = 1;
};
kxDrawingGlobals_t& kxDrawingGlobals();
