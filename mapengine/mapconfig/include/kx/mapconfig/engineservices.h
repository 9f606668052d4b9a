// What the configuration readers hand to the drawing and engine core, in the
// least form that keeps what was handed over until those parts take these
// names: the map's style table, the drawing thresholds, the forbidden type
// table and the multi-map layer control lists.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class ConfigFile;
struct kxMapInfo_t;

class kxStyleTable {
 public:
  // Made for a map's layer format (0 basic, 1 extended) and pointed back to
  // the map's record.
  void Prepare(kxMapInfo_t* info, int32_t layerFormat);
  // The colour settings of the map in [COLORS4BITS] of the file.
  void ReadColours(ConfigFile* file, uint16_t mapIndex);
  void Complete() { m_complete = true; }
  // Codes of a layer class that use a symbol (at most max).
  int32_t CodesUsingSymbol(uint8_t layerClass, uint16_t symbol, int32_t* codes, int32_t max) const;
  void SetSymbolCodes(uint8_t layerClass, uint16_t symbol, std::vector<int32_t> codes);

  kxMapInfo_t* info = nullptr;
  int32_t layerFormat = -1;
  void* symbolSet = nullptr;  // the map's symbol set, once known
  int32_t colourMap = -1;     // the map whose colours were read, -1 none
  std::string colourSource;
  bool complete() const { return m_complete; }

 private:
  bool m_complete = false;
  std::map<std::pair<uint8_t, uint16_t>, std::vector<int32_t>> m_codes;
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

// The layer control entries of one map ([LAYER_CTRL] "MAP%d").
class kxCLayerControlList {
 public:
  explicit kxCLayerControlList(uint16_t capacity) : capacity(capacity) {}
  // False for an empty entry or a full list.
  bool Add(const char* entry, bool extended, uint16_t mapIndex);
  uint16_t capacity;
  bool screenCentre = false;
  std::vector<std::string> entries;
};

// The map set's lists, with the map index of each.
class kxCLayerControlArray {
 public:
  ~kxCLayerControlArray();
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
