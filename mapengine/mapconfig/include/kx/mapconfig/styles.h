// Colour and symbol names of the map configuration, the style classification
// of a map's layers and the feature style mappers that turn attribute codes
// into symbols, colours and palette indices.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// 0x00BBGGRR, or 0xFF0000nn naming configurable colour nn (1 to 8).
uint32_t kxColourValueOfName(const char* name);
// 4 to 19 display palette, 256 to 261 custom, 262 and 263 topographic.
uint16_t kxColourIndexOfName(const char* name);
// 0 for names not in the table (case matters).
uint16_t kxLookupSymbolName(const char* name);

// Layer style flags: water, park, road (with the road kind bits 0x08 to 0x80).
enum : uint32_t { kxStyleWater = 1, kxStylePark = 2, kxStyleRoad = 4 };
constexpr uint8_t kxKindPoint = 11, kxKindArea = 12, kxKindLine = 13, kxKindCombined = 16;

struct kxLayerStyleInput_t {
  uint8_t kind;           // 12 area, 13 line
  uint16_t style;         // style id
  const char* groupName;  // may be null
  const char* name;       // may be null
};
uint32_t kxClassifyLayerInfo(const kxLayerStyleInput_t& layer);
// The flags of a layer of the current catalogue; 0 without one or for a
// layer outside it.
uint32_t kxClassifyLayer(uint16_t layerIndex);
// Style class of a classified layer: 8 water, 17 park, 11 or 7 road, else 0.
uint8_t kxStyleClassOf(uint32_t flags);

// Attribute code (0 to 1023) to symbol, colour and palette index of one
// object kind.
class kxAttrSymbolMap {
 public:
  static constexpr int32_t kCodes = 1024;
  struct Entry {
    uint16_t symbol = 0xFFFF;  // none
    int32_t colour = 0;
    int16_t palette = 0;
  };
  bool Set(int32_t code, const Entry& entry);
  // Null outside the used range or without symbol.
  const Entry* Find(int32_t code) const;
  bool Empty() const { return m_entries.empty(); }
  int32_t Low() const { return m_low; }
  int32_t High() const { return m_high; }
  // Keeps only the used range.
  void Compact();

 private:
  std::vector<Entry> m_entries;  // index code - m_low after Compact
  int32_t m_low = 0, m_high = -1;
  bool m_compact = false;
};

// Resolver of point and area codes a map's symbol set adds.
class kxSymbolResolver {
 public:
  virtual ~kxSymbolResolver() = default;
  virtual int32_t ResolveHighPoint(int32_t code, const void* mapInfo) = 0;
  virtual int32_t ResolvePoint(int32_t code) = 0;
  virtual int32_t ResolveArea(int32_t code) = 0;
};

// Legend type number -> (object kind, attribute code) pairs of a map.
using kxLegendTypes = std::function<std::vector<std::pair<uint8_t, int32_t>>(int32_t legendType)>;

class ConfigFile;

// Fills a map from a key of a section. The configuration's reader takes the
// key and its numbered continuations as a code table ("n code colour
// symbol ..."); another may be installed, null puts that one back.
using kxAttrMapReader = void (*)(ConfigFile* config, const char* section, const char* key,
                                 kxAttrSymbolMap& map);
void kxSetAttrMapReader(kxAttrMapReader reader);
void kxReadAttrMap(ConfigFile* config, const char* section, const char* key, kxAttrSymbolMap& map);

class kxCFeatureStyleMapper {
 public:
  virtual ~kxCFeatureStyleMapper() = default;
  virtual int32_t MapCode(int32_t code, uint8_t kind, int32_t def, int32_t* colour,
                          int16_t* palette, bool applyMaps, bool resolve) = 0;
  virtual int32_t FindCodes(uint16_t, uint8_t, int32_t*, int32_t) { return 0; }
  virtual void Load(ConfigFile*, const char*, const kxLegendTypes&, int32_t) {}
  // Style class per layer of the mapper's map.
  virtual void ClassifyLayers(const std::vector<kxLayerStyleInput_t>& layers,
                              std::vector<uint8_t>& classes) = 0;
  virtual bool HasCellTable() const { return false; }
  virtual int32_t LookupCell(int32_t, int32_t) const { return -1; }
  virtual void SetResolver(kxSymbolResolver*) {}
};

class kxCPlainStyleMapper : public kxCFeatureStyleMapper {
 public:
  int32_t MapCode(int32_t code, uint8_t kind, int32_t def, int32_t* colour, int16_t* palette,
                  bool applyMaps, bool resolve) override;
  void ClassifyLayers(const std::vector<kxLayerStyleInput_t>& layers,
                      std::vector<uint8_t>& classes) override;
};

class kxCAttrStyleMapper : public kxCFeatureStyleMapper {
 public:
  // mapKind and layerStyling come from the map's information; null info
  // means the map has none.
  kxCAttrStyleMapper(const void* mapInfo, uint8_t mapKind, bool layerStyling)
      : m_info(mapInfo), m_mapKind(mapKind), m_layerStyling(layerStyling) {}
  ~kxCAttrStyleMapper() override;

  int32_t MapCode(int32_t code, uint8_t kind, int32_t def, int32_t* colour, int16_t* palette,
                  bool applyMaps, bool resolve) override;
  int32_t FindCodes(uint16_t symbol, uint8_t kind, int32_t* codes, int32_t capacity) override;
  void Load(ConfigFile* config, const char* section, const kxLegendTypes& legend,
            int32_t mapIndex) override;
  void ClassifyLayers(const std::vector<kxLayerStyleInput_t>& layers,
                      std::vector<uint8_t>& classes) override;
  bool HasCellTable() const override { return !m_cells[0].empty() || !m_cells[1].empty(); }
  int32_t LookupCell(int32_t row, int32_t column) const override;
  void SetResolver(kxSymbolResolver* resolver) override;

  kxAttrSymbolMap& Map(uint8_t kind);
  // Two-level table of combined codes: [resolving ? 0 : 1][row][column].
  void SetCell(int table, uint8_t row, uint8_t column, int32_t value);

 private:
  int32_t Cell(int table, int32_t row, int32_t column) const;
  const void* m_info;
  uint8_t m_mapKind;
  bool m_layerStyling;
  kxAttrSymbolMap m_points, m_lines, m_areas;
  std::vector<std::vector<int32_t>> m_cells[2];
  kxSymbolResolver* m_resolver = nullptr;
};
