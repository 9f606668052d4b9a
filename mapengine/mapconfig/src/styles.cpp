/*
 * Translates configured names and attribute codes into symbols, colours and style classes. Names
 * are looked up in two static tables; codes go through one kxAttrSymbolMap each for points, lines
 * and areas, filled by Load from a legend line or else by the installed map reader. MapCode
 * applies the map and then a fixed rule for the kind. The reader is one global shared by the
 * mappers, so replacing it affects only a later Load. Classifying layers is a separate path:
 * style, group and layer name give flags, and kxStyleClassOf reduces those to one class number.
 */
#include "kx/mapconfig/styles.h"

#include "kx/catalog/catalog.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "kx/configfile.h"
#include "kx/mapconfig/valuelists.h"
#include "tokens.h"

namespace {

// Plain colours keep red in the low byte: RED is 0x0000FF and BLUE 0xFF0000. Rows such as ORANGE
// carry 0xFF on top and a small number below instead of colour parts.
struct NamedColour {
  const char* name;
  uint32_t value;
  uint16_t index;
};

const NamedColour kColours[] = {
    {"", 0x00FFFF, 7},
    {"BLACK", 0x000000, 7},
    {"LIGHT_GRAY", 0xB0B0B0, 5},
    {"DARK_GRAY", 0x606060, 6},
    {"WHITE", 0xFFFFFF, 4},
    {"BLUE", 0xFF0000, 8},
    {"GREEN", 0x008000, 9},
    {"DARK_BLUE", 0x8B0000, 10},
    {"RED", 0x0000FF, 11},
    {"YELLOW", 0x00FFFF, 12},
    {"ORANGE", 0xFF000001, 13},
    {"CYAN", 0xFF000002, 14},
    {"BROWN", 0xFF000003, 15},
    {"PAIL_YELLOW", 0xFF000004, 16},
    {"PAIL_GREEN", 0xFF000005, 17},
    {"DARK_RED", 0xFF000006, 18},
    {"MAGENTA", 0xFF00FF, 19},
    {"TOPO_THICK_COLOR", 0xFF000007, 262},
    {"TOPO_THIN_COLOR", 0xFF000008, 263},
};

// CUST_COLOR1 to CUST_COLOR6 are not in the table but built in *custom, which therefore has to
// outlive the returned pointer. CUST_COLOR3 gives value 0xFF000003 and index 258. Any other number
// falls through to the table, matches nothing and returns null.
const NamedColour* findColour(const char* name, NamedColour* custom) {
  if (!name) name = "";
  // The digit is tested first because strtol would also accept blanks or a sign.
  if (std::strncmp(name, "CUST_COLOR", 10) == 0 && name[10] >= '0' && name[10] <= '9') {
    int32_t n = static_cast<int32_t>(std::strtol(name + 10, nullptr, 10));
    if (n >= 1 && n <= 6) {
      *custom = {name, 0xFF000000u + static_cast<uint32_t>(n), static_cast<uint16_t>(255 + n)};
      return custom;
    }
  }
  for (const NamedColour& c : kColours)
    if (std::strcmp(c.name, name) == 0) return &c;
  return nullptr;
}

// An id is not unique: MCOMBO_AREA, MCOMBO_LINE and MCOMBO_POINT are all 1. It means something
// only together with the kind of layer it is used for.
struct Symbol {
  const char* name;
  uint16_t id;
};

// One bucket per capital first letter, in table order (the first match wins).
const Symbol kSymbols[] = {
    {"AIRPORTS", 16},
    {"ADMIN_LINE", 26},
    {"ANCHOR_AREA", 16},
    {"ADMIN_OUTLINE", 15},
    {"ARIAL11", 2},
    {"AIRCRAFT_AREA", 26},
    {"AIRPORT_AREA", 27},
    {"BOX_PATT", 4},
    {"BUS_STATION", 23},
    {"B11ARIAL", 1},
    {"BUILDING_FOOTPRINT", 25},
    {"BEACH_AREA", 28},
    {"CANADA_SHLD", 4},
    {"DASH_FILL", 6},
    {"DASH_LINE", 29},
    {"DOT_FILL", 18},
    {"DOT_LINE", 28},
    {"DOUBLE_DASH_LINE", 32},
    {"EUR_HW_LINE", 11},
    {"EUR_STREET_LINE", 13},
    {"EUR_RR_LINE", 14},
    {"EUR_MAJOR_RD_LINE", 12},
    {"EUROPE_SHLD", 3},
    {"EXIT_POINT", 37},
    {"EDUCATION_AREA", 29},
    {"FIXED_NAV_AID", 17},
    {"FLOAT_BUOY", 18},
    {"FERRY_TERM", 24},
    {"FERRY_FREEWAY", 40},
    {"FERRY_HIGHWAY", 41},
    {"FERRY_MAJOR_RD", 42},
    {"FERRY_STREET", 43},
    {"GOLF_COURSE_AREA", 30},
    {"HEX_PATT", 5},
    {"HORIZ_DASH_FILL", 19},
    {"HIGHWAY_LINE", 37},
    {"HYDRO_DAM_LINE", 17},
    {"HYDRO_AREA", 24},
    {"HISTORICAL_AREA", 31},
    {"ICON_POINT", 38},
    {"LARGE_CITIES", 13},
    {"LIGHT_HOUSE", 19},
    {"LIGHTSEC", 29},
    {"LEISURE_AREA", 32},
    {"MCOMBO_AREA", 1},
    {"MCOMBO_LINE", 1},
    {"MDEPTH_AREA", 9},
    {"MAP_BORDER", 27},
    {"MDEPTH_LINE", 20},
    {"MEDIUM_CITIES", 14},
    {"MAJOR_CITIES", 12},
    {"MARINA", 20},
    {"MEDIUM_CITIES", 14},
    {"MCOMBO_POINT", 1},
    {"MANNOT_POINT", 28},
    {"MSOUNDING_POINT", 27},
    {"MDOT_OUTLINE", 10},
    {"MSOLID_OUTLINE", 11},
    {"MDASH_OUTLINE", 12},
    {"MUNDUL_OUTLINE", 13},
    {"MDOT_LINE", 21},
    {"MSOLID_LINE", 22},
    {"MDASH_LINE", 23},
    {"MSHORT_DASH_LINE", 24},
    {"MUNDUL_LINE", 25},
    {"NO_FILL", 8},
    {"NOTHING_AREA", 0},
    {"NOTHING_LINE", 0},
    {"NOTHING_POINT", 0},
    {"OBSTRUCTION", 21},
    {"OUTLINE_WHITE_FILL", 14},
    {"PARK_AREA", 23},
    {"RIVER_LINE", 16},
    {"RESTRICT_AREA", 17},
    {"RAMP_FREEWAY", 44},
    {"RAMP_HIGHWAY", 45},
    {"RAMP_MAJOR_RD", 46},
    {"RAMP_STREET", 47},
    {"SOLID_FILL", 2},
    {"SLANT_PATT", 3},
    {"SINGLE_LINE", 19},
    {"STREAM_LINE", 15},
    {"SMALL_CITIES", 15},
    {"SMALL9", 0},
    {"SHOPPING_AREA", 33},
    {"SPORT_AREA", 34},
    {"TRAIL_LINE", 9},
    {"TRAIN_STATION", 22},
    {"THICK_DASH_LINE", 31},
    {"THICK_LINE", 30},
    {"THICK_OUTLINE", 20},
    {"THINMESH_FILL", 7},
    {"TEXT_POINT", 31},
    {"TOPO_THICK", 48},
    {"TOPO_THIN", 49},
    {"TOURIST_AREA", 35},
    {"US_INTERSTATE_HW_LINE", 2},
    {"US_FEDERAL_HW_LINE", 3},
    {"US_STATE_HW_LINE", 4},
    {"US_MAJOR_RD_LINE", 5},
    {"US_STREET_LINE", 6},
    {"US_RR_LINE", 7},
    {"US_UNPAVED_RD_LINE", 8},
    {"US_RAIL_ROAD", 10},
    {"US_INTERSTATE_SHLD", 0},
    {"US_STATE_SHLD", 1},
    {"US_FEDERAL_SHLD", 2},
    {"UNIVERSITY_AREA", 36},
    {"WATERFALL_LINE", 18},
};

// Upper-cased containment; a blank and the end of text compare equal.
bool containsWord(const char* text, const char* word) {
  if (!text) return false;
  auto fold = [](char c) { return c == ' ' ? '\0' : static_cast<char>(std::toupper(c)); };
  // Tries every start position, so the word may also be part of a longer one: "Lake" is found in
  // "LAKESHORE".
  for (const char* t = text; *t; ++t) {
    size_t i = 0;
    while (word[i] && fold(t[i]) == fold(word[i])) ++i;
    if (!word[i]) return true;
  }
  return false;
}

// The length test keeps s + from inside the text for the offset 3 used here. It also means that a
// name of six characters or fewer does not match: "US Park" has seven and matches "Park" at 3.
bool charsAt(const char* s, size_t from, const char* what) {
  return s && std::strlen(s) > 6 && std::strncmp(s + from, what, std::strlen(what)) == 0;
}

}  // namespace

uint32_t kxColourValueOfName(const char* name) {
  NamedColour custom;
  const NamedColour* c = findColour(name, &custom);
  // An unknown name becomes white. kxColourIndexOfName falls back to 4, the index of WHITE, so
  // value and index still agree.
  return c ? c->value : 0xFFFFFF;
}

uint16_t kxColourIndexOfName(const char* name) {
  NamedColour custom;
  const NamedColour* c = findColour(name, &custom);
  return c ? c->index : 4;
}

// Upper and lower case must match exactly. 0 stands for an unknown name but is also the id of
// SMALL9, US_INTERSTATE_SHLD and the NOTHING entries, so the result alone does not tell these
// cases apart.
uint16_t kxLookupSymbolName(const char* name) {
  if (!name || name[0] < 'A' || name[0] > 'Z') return 0;
  for (const Symbol& s : kSymbols)
    if (s.name[0] == name[0] && std::strcmp(s.name, name) == 0) return s.id;
  return 0;
}

// Without a current catalogue, or for a layer it does not have, the answer is 0, the same as for
// an unclassified layer. A layer with an invalid group number is still classified, just without a
// group name.
uint32_t kxClassifyLayer(uint16_t layerIndex) {
  kxCMapCatalog* cat = kxCMapCatalog::Current();
  if (!cat || layerIndex >= cat->LayerCount()) return 0;
  const kxLayerInfo_t& layer = cat->Layers()[layerIndex];
  const char* group =
      layer.group < cat->GroupCount() ? cat->Groups()[layer.group].name.c_str() : nullptr;
  return kxClassifyLayerInfo({layer.layerClass, layer.styleId, group, layer.name});
}

// The tests run by precedence: water, park, then for lines alone the style number and last the
// words in the name. A line called "River Road" with style 6 is water, because the water words are
// tried before the style. A line that matches nothing is a plain road; other kinds end with 0.
uint32_t kxClassifyLayerInfo(const kxLayerStyleInput_t& l) {
  const bool line = l.kind == kxKindLine, area = l.kind == kxKindArea;
  const char* g = l.groupName;
  size_t glen = g ? std::strlen(g) : 0;
  // Styles 15 to 18 count as water for lines only, style 24 for every kind. Just the first five
  // characters of the group name are compared, so "Hydro" and "Water" are what has to match.
  bool water = (line && l.style >= 15 && l.style <= 18) || l.style == 24 ||
               (glen > 4 &&
                (std::strncmp(g, "Hydrography", 5) == 0 || std::strncmp(g, "Waterway", 5) == 0)) ||
               charsAt(g, 3, "Hydr");
  for (const char* w : {"Water", "Hydro", "Ocean", "Sea", "Coast", "Lake", "River", "Stream"})
    water = water || containsWord(l.name, w);
  if (water) return kxStyleWater;
  if ((area && l.style == 23) ||
      (g && (!std::strcmp(g, "Parks") || !std::strcmp(g, "Park") || !std::strcmp(g, "Park."))) ||
      charsAt(g, 3, "Park"))
    return kxStylePark;
  if (!line) return 0;
  // The cases are ids of line symbols in kSymbols: 6, 13, 43 and 47 are the US, European, ferry
  // and ramp street lines and share 0x84. A new line symbol without a case here is classified by
  // its name.
  switch (l.style) {
    case 2:
    case 40:
    case 44: return 0x0C;
    case 3:
    case 4:
    case 11:
    case 37:
    case 41:
    case 45: return 0x14;
    case 5:
    case 12:
    case 42:
    case 46: return 0x44;
    case 6:
    case 8:
    case 9:
    case 13:
    case 43:
    case 47: return 0x84;
    default: break;
  }
  // The first word found wins: "Highway Road" gets the 0x14 of Highway and not the 0x44 of Road.
  struct {
    const char* word;
    uint32_t flags;
  } const words[] = {{"Hwy", 0x14},  {"Fwy", 0x0C},   {"Highway", 0x14}, {"Freeway", 0x0C},
                     {"Road", 0x44}, {"Trail", 0x04}, {"Street", 0x84}};
  for (const auto& w : words)
    if (containsWord(l.name, w.word)) return w.flags;
  return kxStyleRoad;
}

// Water goes before park and park before road. A road with any of the bits 0x08, 0x10 and 0x40 is
// class 11, any other road 7.
uint8_t kxStyleClassOf(uint32_t flags) {
  if (flags & kxStyleWater) return 8;
  if (flags & kxStylePark) return 17;
  if (flags & kxStyleRoad) return (flags & (0x08 | 0x10 | 0x40)) ? 11 : 7;
  return 0;
}

// ---- attribute symbol map ----

bool kxAttrSymbolMap::Set(int32_t code, const Entry& entry) {
  // A wide map is indexed by the code, a compact one by code - m_low. Writing works on the wide
  // form only, so Set widens a compact map, which then stays wide until Compact runs again.
  if (code < 0 || code >= kCodes) return false;
  if (m_compact) {  // widen back to the full code space
    std::vector<Entry> full(kCodes);
    for (int32_t c = m_low; c <= m_high; ++c) full[c] = m_entries[c - m_low];
    m_entries.swap(full);
    m_compact = false;
  }
  if (m_entries.empty()) m_entries.resize(kCodes);
  // A high end below the low end marks a map without codes; the first code becomes both ends.
  if (m_high < m_low) m_low = m_high = code;
  m_low = code < m_low ? code : m_low;
  m_high = code > m_high ? code : m_high;
  m_entries[code] = entry;
  return true;
}

// An entry whose symbol is 0xFFFF counts as not set, so a code inside the range can still give
// null. The pointer is good only until Set or Compact next changes the map.
const kxAttrSymbolMap::Entry* kxAttrSymbolMap::Find(int32_t code) const {
  if (m_entries.empty() || code < m_low || code > m_high) return nullptr;
  const Entry& e = m_entries[m_compact ? code - m_low : code];
  return e.symbol == 0xFFFF ? nullptr : &e;
}

// Keeps just the entries from m_low to m_high: codes 100 to 140 leave 41 of them.
void kxAttrSymbolMap::Compact() {
  if (m_entries.empty() || m_compact) return;
  std::vector<Entry> used(m_entries.begin() + m_low, m_entries.begin() + m_high + 1);
  m_entries.swap(used);
  m_compact = true;
}

// ---- attribute map reader hook ----

namespace {

// The configuration's own reader: the key (and its continuations) as a code
// table, "n code colour symbol ...".
void ReadCodeStyleMap(ConfigFile* config, const char* section, const char* key,
                      kxAttrSymbolMap& map) {
  kxCCodeStyleTable table;
  // With nothing read the map is left as it was, and Load can then see an empty map and try its
  // second key.
  if (!kxReadCodeStyles(&table, config, section, key, 0)) return;
  for (int32_t c = table.Lowest(); c <= table.Highest(); ++c) {
    int32_t colour = -1;
    int16_t index = -1;
    // -1 is passed in as the default, so getting it back marks a code to be left unset in the map.
    const int32_t symbol = table.Find(c, -1, &colour, &index);
    if (symbol != -1) map.Set(c, {static_cast<uint16_t>(symbol), colour, index});
  }
  map.Compact();
}

kxAttrMapReader g_attrMapReader = ReadCodeStyleMap;

}  // namespace

// Null brings back the built-in reader.
void kxSetAttrMapReader(kxAttrMapReader reader) {
  g_attrMapReader = reader ? reader : ReadCodeStyleMap;
}

void kxReadAttrMap(ConfigFile* config, const char* section, const char* key, kxAttrSymbolMap& map) {
  if (g_attrMapReader) g_attrMapReader(config, section, key, map);
}

// ---- plain mapper ----

int32_t kxCPlainStyleMapper::MapCode(int32_t code, uint8_t kind, int32_t, int32_t*, int16_t*, bool,
                                     bool resolve) {
  // A combined code resolves to its second byte, 0x0312 to 3; without resolve there is no answer
  // and -1 is returned. Other kinds keep their code.
  if (kind == kxKindCombined) return resolve ? (code >> 8) & 255 : -1;
  return code;
}

void kxCPlainStyleMapper::ClassifyLayers(const std::vector<kxLayerStyleInput_t>& layers,
                                         std::vector<uint8_t>& classes) {
  // 7 is also what kxStyleClassOf gives a plain road.
  classes.assign(layers.size(), 7);
}

// ---- attribute mapper ----

kxCAttrStyleMapper::~kxCAttrStyleMapper() { delete m_resolver; }

// The mapper owns its resolver and deletes it here and in the destructor. The new one must
// therefore come from new, and must not be the one already set.
void kxCAttrStyleMapper::SetResolver(kxSymbolResolver* resolver) {
  delete m_resolver;
  m_resolver = resolver;
}

// Every kind that is neither point nor line gets the area map, so callers check the kind first.
kxAttrSymbolMap& kxCAttrStyleMapper::Map(uint8_t kind) {
  return kind == kxKindPoint ? m_points : kind == kxKindLine ? m_lines : m_areas;
}

// Grows the table as needed, and rows may differ in length. Setting row 2, column 3 in an empty
// table makes rows 0 and 1 empty and fills columns 0 to 2 of row 2 with -1, the value Cell also
// returns outside the table.
void kxCAttrStyleMapper::SetCell(int table, uint8_t row, uint8_t column, int32_t value) {
  std::vector<std::vector<int32_t>>& t = m_cells[table ? 1 : 0];
  if (t.size() <= row) t.resize(row + 1u);
  if (t[row].size() <= column) t[row].resize(column + 1u, -1);
  t[row][column] = value;
}

// table is used directly as an index and must be 0 or 1.
int32_t kxCAttrStyleMapper::Cell(int table, int32_t row, int32_t column) const {
  const std::vector<std::vector<int32_t>>& t = m_cells[table];
  if (row < 0 || column < 0 || static_cast<size_t>(row) >= t.size() ||
      static_cast<size_t>(column) >= t[row].size())
    return -1;
  return t[row][column];
}

int32_t kxCAttrStyleMapper::LookupCell(int32_t row, int32_t column) const {
  return Cell(0, row, column);
}

// Works in two steps: the map of the kind replaces the code, then a rule for the kind adjusts it.
// A code missing from a non-empty map becomes def, and def goes through the second step as well.
// *colour and *palette are written only when a line or area code is found, so the caller should
// set them beforehand.
int32_t kxCAttrStyleMapper::MapCode(int32_t code, uint8_t kind, int32_t def, int32_t* colour,
                                    int16_t* palette, bool applyMaps, bool resolve) {
  if (applyMaps && (kind == kxKindPoint || kind == kxKindArea || kind == kxKindLine)) {
    const kxAttrSymbolMap& map = Map(kind);
    if (!map.Empty()) {  // an empty map maps every code to itself
      const kxAttrSymbolMap::Entry* e = map.Find(code);
      if (!e) {
        code = def;
      } else {
        code = e->symbol;
        if (kind != kxKindPoint) {
          if (colour) *colour = e->colour;
          if (palette) *palette = e->palette;
        }
      }
    }
  }
  switch (kind) {
    case kxKindPoint:
      if (!resolve) return code;
      // High codes need m_info: without it the result is 14, and with it but without a resolver
      // 256.
      if (code > 255) {
        if (!m_info) return 14;
        return m_resolver ? m_resolver->ResolveHighPoint(code, m_info) : 256;
      }
      // Codes 12 to 25 become 1 to 14, so 20 gives 9. Lower ones give 0 and 31 gives 15; what
      // remains up to 255 is left to the resolver, or becomes 14 without one.
      if (code < 12) return 0;
      if (code == 31) return 15;
      if (code <= 25) return code - 11;
      return m_resolver ? m_resolver->ResolvePoint(code) : 14;
    case kxKindArea:
      // Replaced before the resolver is asked, so the resolver gets 2, the id of SOLID_FILL.
      if (code == 255) code = 2;
      return m_resolver ? m_resolver->ResolveArea(code) : code;
    case kxKindLine:
      // Has to come before the range test, which would turn 255 into 19, the id of SINGLE_LINE.
      if (code == 255) return 1;
      return code >= 50 ? 19 : code;
    // The high part selects the row and the low byte the column: 0x0205 reads row 2, column 5.
    // Cell answers -1 for anything outside.
    case kxKindCombined: return Cell(resolve ? 0 : 1, code >> 8, code & 255);
    default: return code;
  }
}

// Searches the map backwards and returns codes in ascending order. The rules that MapCode applies
// after the map are not undone. A result equal to capacity may mean that there are more codes.
int32_t kxCAttrStyleMapper::FindCodes(uint16_t symbol, uint8_t kind, int32_t* codes,
                                      int32_t capacity) {
  if (kind != kxKindPoint && kind != kxKindArea && kind != kxKindLine) return 0;
  const kxAttrSymbolMap& map = Map(kind);
  int32_t n = 0;
  for (int32_t c = map.Low(); c <= map.High() && n < capacity; ++c) {
    const kxAttrSymbolMap::Entry* e = map.Find(c);
    if (e && e->symbol == static_cast<uint8_t>(symbol)) codes[n++] = c;
  }
  return n;
}

void kxCAttrStyleMapper::ClassifyLayers(const std::vector<kxLayerStyleInput_t>& layers,
                                        std::vector<uint8_t>& classes) {
  // resize keeps the classes already present, and the loop writes only non-zero results. Earlier
  // values thus stay as defaults, whereas the plain mapper overwrites them all.
  classes.resize(layers.size(), 0);
  if (!m_info || m_mapKind != 1 || !m_layerStyling) return;
  for (size_t i = 0; i < layers.size(); ++i) {
    uint8_t c = kxStyleClassOf(kxClassifyLayerInfo(layers[i]));
    if (c) classes[i] = c;
  }
}

// A LEGEND entry with a positive count takes precedence, and the attribute keys are then not read
// at all. It holds triples of type, colour and symbol, and legend names the kinds and codes of
// each type. "1 5 RED PARK_AREA" gives the codes of type 5 symbol 23, colour 0x0000FF and index
// 11.
void kxCAttrStyleMapper::Load(ConfigFile* config, const char* section, const kxLegendTypes& legend,
                              int32_t) {
  if (!config) return;
  char text[4096];
  config->GetString("FEATURE_TYPES", "LEGEND", "", text, sizeof text);
  kxCTokenizer tokens(text);
  int32_t count = kxTokenInt(kxNextTokenOrNull(tokens));
  if (count > 0) {
    for (int32_t i = 0; i < count; ++i) {
      const char* type = kxNextTokenOrNull(tokens);
      if (!type) break;  // a legend never reads past its tokens
      int32_t legendType = kxTokenInt(type);
      char colourName[64];
      const char* c = kxNextTokenOrNull(tokens);
      std::strncpy(colourName, c ? c : "", sizeof colourName - 1);
      // strncpy writes no terminator when the name fills the buffer; longer names are cut to 63
      // characters.
      colourName[sizeof colourName - 1] = 0;
      const char* s = kxNextTokenOrNull(tokens);
      uint16_t symbol = 0;
      // The symbol may be given by name or by number; an unknown name counts as 0.
      if (s && std::isalpha(static_cast<unsigned char>(s[0])))
        symbol = kxLookupSymbolName(s);
      else
        symbol = static_cast<uint16_t>(kxTokenInt(s));
      uint16_t index = kxColourIndexOfName(colourName);
      kxAttrSymbolMap::Entry e{symbol, static_cast<int32_t>(kxColourValueOfName(colourName)),
                               static_cast<int16_t>(index > 264 ? 7 : index)};
      if (!legend) continue;
      // Other kinds are left out because Map would file them under areas.
      for (const auto& [kind, code] : legend(legendType))
        if (code < kxAttrSymbolMap::kCodes &&
            (kind == kxKindPoint || kind == kxKindArea || kind == kxKindLine))
          Map(kind).Set(code, e);
    }
    // Done once all types are in, since a Set on a compact map would widen it again.
    m_points.Compact();
    m_lines.Compact();
    m_areas.Compact();
    return;
  }
  const struct {
    uint8_t kind;
    const char* key;
    const char* marine;
  } keys[] = {{kxKindPoint, "ATTR2POINT", "MARINE_CAT2ICON"},
              {kxKindLine, "ATTR2LINE", "MARINE_CAT2LINE"},
              {kxKindArea, "ATTR2AREA", "MARINE_CAT2AREA"}};
  for (const auto& k : keys) {
    kxAttrSymbolMap& map = Map(k.kind);
    kxReadAttrMap(config, section, k.key, map);
    // The fallback is decided for each kind by itself: a filled point map does not stop lines from
    // using MARINE_CAT2LINE.
    if (map.Empty()) kxReadAttrMap(config, section, k.marine, map);
  }
}
