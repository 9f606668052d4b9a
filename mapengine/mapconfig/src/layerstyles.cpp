// Styles, label and activation levels, scale lists and detail starts of the
// layer-format classes.
#include <cctype>
#include <cstring>

#include "ce/wstr.h"
#include "kx/mapconfig/mapconfig.h"
#include "kx/mapconfig/styles.h"
#include "tokens.h"

namespace {

// Already in the unit ReadScales returns, that is, after its factor of 100: 450000 here
// corresponds to 4500 in a file.
const double kBasicScales[8] = {500000000.0, 23000000.0, 9000000.0, 4000000.0,
                                1200000.0,   450000.0,   120000.0,  45000.0};
const double kExtScales[8] = {300000000.0, 23000000.0, 9000000.0, 4000000.0,
                              1200000.0,   450000.0,   120000.0,  45000.0};

// The result stays 0.0 when the lookup does not write a scale.
double LevelScale(int32_t level, uint16_t mapIndex) {
  double s = 0.0;
  kxZoomLevelScale(&s, mapIndex, level);
  return s;
}

// A contour colour: a colour name when it starts with a letter, else hex.
void SetContourColour(const char* text, int32_t* slot) {
  // An empty value keeps the colour already in the slot. Because a leading letter means a name, a
  // hex value such as FF8000 has to be written 0xFF8000 here.
  if (!text || !*text) return;
  if (std::isalpha(static_cast<unsigned char>(text[0]))) {
    *slot = static_cast<int32_t>(kxColourValueOfName(text));
    return;
  }
  int32_t c = kxParseHexColour(text);
  if (c != -1) *slot = c;
}

}  // namespace

// Takes red, green, blue text and returns the bytes in the opposite order: "0xFF8000" gives
// 0x0080FF. A result has at most 24 bits, so -1 is free to mean failure.
int32_t kxParseHexColour(const char* text) {
  if (!text) return -1;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  if (std::strlen(text) < 6) return -1;
  const char* p = text;
  while (*p && !std::isxdigit(static_cast<unsigned char>(*p))) ++p;
  uint32_t rgb = 0;
  int digits = 0;
  // Takes up to eight digits, but only the low 24 bits are used below, so "80FF8000" gives the
  // same colour as "FF8000".
  for (; *p && std::isxdigit(static_cast<unsigned char>(*p)) && digits < 8; ++p, ++digits) {
    int c = std::tolower(static_cast<unsigned char>(*p));
    rgb = rgb << 4 | static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  uint32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
  return static_cast<int32_t>(b << 16 | g << 8 | r);
}

// ---- styles ----

void kxCMapConfig::BasicStyles(kxMapInfo_t* info) {
  // The table is created once and then reused. The map info shares ownership through styles, while
  // styleTable is a plain pointer to the same object.
  if (!m_styles) m_styles = std::make_shared<kxStyleTable>();
  m_styles->Prepare(info, m_layerFormat);
  info->styles = m_styles;
  info->styleTable = m_styles.get();
  // -1 marks colours 1 to 6 as not set. Slots 7 and 8 are the thick and thin contour colours, as
  // ExtendedStyles shows.
  for (int i = 1; i <= 6; ++i) info->header.colours[i] = -1;
  info->header.colours[7] = info->header.colours[8] =
      static_cast<int32_t>(kxColourValueOfName("GREEN"));
}

void kxCMapConfig::ExtendedStyles(kxMapInfo_t* info) {
  ConfigFile* data = LayerDataFile();
  // These values are read only for a map in role 2; for other roles the fields stay untouched. The
  // zeros are what remains if a list is missing and ReadList writes nothing.
  if (info->role == 2) {
    int16_t value = 0;
    ReadList(data, "SYMBOLS", "SUPERLAYER_OFF", &value, 1, 0, 0, nullptr);
    info->superLayerOff = value;
    int16_t pair[2] = {0, 0};
    ReadList(data, "SYMBOLS", "NAVAIDS_RNG", pair, 1, 0, kListCounted | kListPairs, nullptr);
    info->navaidRange[0] = static_cast<uint16_t>(pair[0]);
    info->navaidRange[1] = static_cast<uint16_t>(pair[1]);
  }
  if (!m_styles) m_styles = std::make_shared<kxStyleTable>();
  m_styles->Prepare(info, m_layerFormat);
  info->styles = m_styles;
  info->styleTable = m_styles.get();
  m_styles->ReadColours(data, m_mapIndex, m_context ? m_context->featureTypes : nullptr);
  // Comes after ReadColours, so that it works on the styles the file has supplied.
  m_styles->Complete();
  // Null until ReadLayers or ApplyUnpackTables has stored the array, so one of them must run first
  // for these attributes to be set.
  if (m_layers) {
    for (uint16_t i = 0; i < m_layerCount; ++i) {
      kxLayerInfo_t& l = m_layers[m_firstLayer + i];
      // The class decides the default, so layer classes must be known by now. The list read next
      // can override it for single layers.
      l.defaultComboAttr = l.layerClass == 11   ? 25
                           : l.layerClass == 12 ? 8
                           : l.layerClass == 13 ? 19
                                                : -1;
    }
    if (Read(data, "COLORS4BITS", "DEFAULT_COMBO_ATTR")) {
      kxCTokenizer t(Text());
      int32_t n = kxTokenInt(kxNextTokenOrNull(t));
      for (int32_t k = 0; k < n; ++k) {
        // Both words of a pair are taken before either is tested, so a bad layer number does not
        // shift the pairs that follow.
        const char* layer = kxNextTokenOrNull(t);
        const char* symbol = kxNextTokenOrNull(t);
        if (!layer) break;
        int32_t l = kxTokenInt(layer);
        if (l >= 0 && l < m_layerCount && symbol)
          m_layers[m_firstLayer + l].defaultComboAttr =
              static_cast<int16_t>(kxLookupSymbolName(symbol));
      }
    }
  }
  for (int i = 1; i <= 6; ++i) info->header.colours[i] = -1;
  info->header.colours[7] = info->header.colours[8] =
      static_cast<int32_t>(kxColourValueOfName("GREEN"));
  if (Read(data, "COLORS4BITS", "MYCOLORS")) {
    kxCTokenizer t(Text());
    int32_t n = kxTokenInt(kxNextTokenOrNull(t));
    for (int32_t k = 0; k < n; ++k) {
      const char* index = kxNextTokenOrNull(t);
      const char* colour = kxNextTokenOrNull(t);
      if (!index) break;
      int32_t i = kxTokenInt(index);
      int32_t c = colour ? kxParseHexColour(colour) : -1;
      // The index limit keeps this list away from the contour colours in slots 7 and 8, which have
      // their own keys below. A colour that cannot be parsed leaves the slot at -1.
      if (i >= 1 && i <= 6 && c != -1) info->header.colours[i] = c;
    }
  }
  if (Read(data, "COLORS4BITS", "TOPO_THICK_COLOR"))
    SetContourColour(Text(), &info->header.colours[7]);
  if (Read(data, "COLORS4BITS", "TOPO_THIN_COLOR"))
    SetContourColour(Text(), &info->header.colours[8]);
}

bool kxCBasicLayerConfig::SetupStyles(kxMapInfo_t* info) {
  BasicStyles(info);
  return true;
}

bool kxCExtLayerConfig::SetupStyles(kxMapInfo_t* info) {
  ExtendedStyles(info);
  return true;
}

// ---- label levels ----

bool kxCBasicLayerConfig::ReadLabelLevels(kxLayerInfo_t* layers, kxCMapScaleTables* tables) {
  for (uint16_t i = 0; i < m_layerCount; ++i) {
    uint16_t global = static_cast<uint16_t>(m_firstLayer + i);
    // The tables are indexed by global layer number, which only grows, so no later layer could fit
    // either.
    if (global >= tables->MapCount()) break;
    tables->First(global)->SetSnap(m_layerFormat == 1, static_cast<int16_t>(m_mapIndex));
    tables->Second(global)->SetSnap(m_layerFormat == 1, static_cast<int16_t>(m_mapIndex));
    uint16_t number;
    ConfigFile* file = DataFileOfLayer(i, &number);
    std::string key;
    // The common format keys its lines by number. Otherwise the key is the name as first written,
    // so a removed prefix is put back: "roads" with prefix "07" is looked up as "07_roads".
    if (m_commonFormat) {
      key = std::to_string(number);
    } else {
      key = layers[global].name ? layers[global].name : "";
      if (i < m_prefixMarks.size() && m_prefixMarks[i]) key = m_prefix + "_" + key;
    }
    if (Read(file, "ACLV_INFO", key.c_str())) {
      kxCTokenizer t(Text());
      kxScaleLevelTableRead(t, tables->First(global));
    }
    if (Read(file, "DYNA_LBLS_ACLV_INFO", key.c_str())) {
      kxCTokenizer t(Text());
      kxScaleLevelTableRead(t, tables->Second(global));
    }
  }
  // The prefix data serves one pass only. ReadLayers must fill it again before another call can
  // rebuild the same keys.
  m_prefix.clear();
  m_hasPrefix = false;
  m_prefixMarks.clear();
  return true;
}

bool kxCCommonBasicLayerConfig::ReadLabelLevels(kxLayerInfo_t* layers, kxCMapScaleTables* tables) {
  return kxCBasicLayerConfig::ReadLabelLevels(layers, tables);
}

bool kxCExtLayerConfig::ReadLabelLevels(kxLayerInfo_t*, kxCMapScaleTables* tables) {
  for (uint16_t i = 0; i < m_layerCount; ++i) {
    uint16_t global = static_cast<uint16_t>(m_firstLayer + i);
    if (global >= tables->MapCount()) break;
    tables->First(global)->SetSnap(true, static_cast<int16_t>(m_mapIndex));
    tables->Second(global)->SetSnap(true, static_cast<int16_t>(m_mapIndex));
    uint16_t number;
    ConfigFile* file = FileOfLayer(i, &number);
    // A layer without a line keeps only its snap setting and does not fail the map.
    if (!Read(file, "LAYERS", Key("%d", number))) continue;
    kxCTokenizer t(Text());
    for (int k = 0; k < 5; ++k) kxNextTokenOrNull(t);  // name, file, three numbers
    kxScaleRange_t activation[5], first[5], second[5];
    auto range = [&](kxScaleRange_t& r, uint8_t kind) {
      // Low and high are read in separate statements because each takes the next word from the
      // line.
      r.low = LevelScale(kxTokenInt(kxNextTokenOrNull(t)), m_mapIndex);
      r.high = LevelScale(kxTokenInt(kxNextTokenOrNull(t)), m_mapIndex);
      r.level = kind;
    };
    // The three ranges alternate within each level, so a level takes six numbers: low and high for
    // activation, then for first, then for second. Reading all activation ranges first would mix
    // them up.
    for (int level = 0; level < 5; ++level) {
      range(activation[level], 1);
      range(first[level], 1);
      range(second[level], 2);
    }
    if (!kxScaleLevelTableBuild(tables->First(global), activation, 5, true)) return false;
    if (!kxScaleLevelTableBuildPairs(tables->Second(global), first, second, 5)) return false;
  }
  return true;
}

bool kxCCommonExtLayerConfig::ReadLabelLevels(kxLayerInfo_t*, kxCMapScaleTables* tables) {
  for (uint16_t i = 0; i < m_layerCount; ++i) {
    uint16_t global = static_cast<uint16_t>(m_firstLayer + i);
    if (global >= tables->MapCount()) break;
    tables->First(global)->SetSnap(true, static_cast<int16_t>(m_mapIndex));
    tables->Second(global)->SetSnap(true, static_cast<int16_t>(m_mapIndex));
    uint16_t number;
    ConfigFile* file = DataFileOfLayer(i, &number);
    if (!Read(file, "ACLV_INFO", Key("%d", number))) continue;
    kxScaleRange_t activation[5], first[5], second[5];
    {
      // The block ends this tokenizer before the next Read changes what Text() holds.
      kxCTokenizer t(Text());
      for (auto& r : activation) {
        r.low = LevelScale(kxTokenInt(kxNextTokenOrNull(t)), m_mapIndex);
        r.high = LevelScale(kxTokenInt(kxNextTokenOrNull(t)), m_mapIndex);
        r.level = 1;
      }
    }
    if (!kxScaleLevelTableBuild(tables->First(global), activation, 5, true)) return false;
    // The activation levels are already built here, so a layer without label levels still keeps
    // those.
    if (!Read(file, "DYNA_LBLS_ACLV_INFO", Key("%d", number))) continue;
    kxCTokenizer t(Text());
    for (int level = 0; level < 5; ++level) {
      // Each level has four numbers, low and high for the first range and then for the second, 20
      // in all.
      for (kxScaleRange_t* r : {&first[level], &second[level]}) {
        r->low = LevelScale(kxTokenInt(kxNextTokenOrNull(t)), m_mapIndex);
        r->high = LevelScale(kxTokenInt(kxNextTokenOrNull(t)), m_mapIndex);
      }
      first[level].level = 1;
      second[level].level = 2;
    }
    if (!kxScaleLevelTableBuildPairs(tables->Second(global), first, second, 5)) return false;
  }
  return true;
}

// ---- symbol classes ----

int32_t kxCMapConfig::ReadGaInfo(kxISymbolClassTarget* target) {
  ConfigFile* data = LayerDataFile();
  int32_t number = data ? data->GetInt("GA_INFO", "NUMBER", 0) : 0;
  if (number <= 0) return 0;
  // Missing lines are skipped but still counted, because the result is the NUMBER entry and not
  // how many lines reached the target. The target may be null when only that number is wanted.
  for (int32_t n = 0; n < number; ++n)
    if (Read(data, "GA_INFO", Key("%d", n)) && target) target->AddLine(Text());
  return number;
}

int32_t kxCMapConfig::ReadMarineSymbolClasses(kxISymbolClassTarget* target, kxMapInfo_t* info) {
  static const struct {
    const char* symbol;
    uint8_t layerClass;
    const char* object;
  } kRows[] = {{"LIGHTSEC", 11, "LIGHT_SECTOR"},  {"MSOUNDING_POINT", 11, "DEPTH_SPT"},
               {"MANNOT_POINT", 11, "ANNOT"},     {"MDEPTH_LINE", 13, "DEPTH_LINE"},
               {"MDEPTH_AREA", 12, "DEPTH_PGON"}, {"TOPO_THICK", 12, "ISO_STATIC"},
               {"TOPO_THIN", 12, "ISO_STATIC"}};
  // The style table is attached by SetupStyles, so before that call nothing is added.
  kxStyleTable* styles = info ? info->styleTable : nullptr;
  if (!styles || !target) return 0;
  int32_t codes[256];
  int32_t added = 0;
  for (const auto& row : kRows) {
    uint16_t symbol = kxLookupSymbolName(row.symbol);
    int32_t n = styles->CodesUsingSymbol(row.layerClass, symbol, codes, 256);
    // Every code whose style uses the row's symbol is passed on under the row's object name; added
    // totals these calls over all rows.
    for (int32_t i = 0; i < n; ++i, ++added) target->AddCode(row.layerClass, row.object, codes[i]);
  }
  return added;
}

int32_t kxCBasicLayerConfig::ReadSymbolClasses(kxISymbolClassTarget* target, kxMapInfo_t*) {
  return ReadGaInfo(target);
}

int32_t kxCExtLayerConfig::ReadSymbolClasses(kxISymbolClassTarget* target, kxMapInfo_t* info) {
  return ReadMarineSymbolClasses(target, info);
}

// ---- scales, corrections, detail starts ----

void kxCBasicLayerConfig::ReadScales(std::vector<double>& scales) {
  scales.clear();
  if (!Read(LayerDataFile(), "OM_SCALES", "SCALES")) {
    scales.assign(kBasicScales, kBasicScales + 8);
    return;
  }
  kxCTokenizer t(Text());
  int32_t n = kxTokenInt(kxNextTokenOrNull(t));
  // The limit guards against an oversized count in the file. If the line ends early, the remaining
  // entries become 0.0, so the list still has the announced length.
  for (int32_t i = 0; i < n && i < int32_t{kxMaxCatalogCount}; ++i) {
    const char* tok = kxNextTokenOrNull(t);
    scales.push_back((tok ? ce_atof(tok) : 0.0) * 100.0);
  }
}

void kxCExtLayerConfig::ReadScales(std::vector<double>& scales) {
  scales.assign(kExtScales, kExtScales + 8);
}

// These overrides differ only in the section searched. GetInspectionLists reads the line from
// Text() right after, so no other Read may come between.
bool kxCBasicLayerConfig::ReadInspectionOrder() {
  return Read(m_main.get(), "ACLV_INFO", "TOT_INSP_ORDER");
}
bool kxCExtLayerConfig::ReadInspectionOrder() {
  return Read(m_main.get(), "LAYERS", "TOT_INSP_ORDER");
}
bool kxCCommonBasicLayerConfig::ReadInspectionOrder() {
  return Read(m_main.get(), "LAYERS", "TOT_INSP_ORDER");
}

void kxCBasicLayerConfig::ReadCosLatCorrection(double* a, double* b, double) {
  // Without the line both values stay as the caller set them; with it, a missing word becomes 0.0.
  if (!Read(LayerDataFile(), "COS_LAT_CORRECTION", "OPTIONS")) return;
  kxCTokenizer t(Text());
  const char* x = kxNextTokenOrNull(t);
  const char* y = kxNextTokenOrNull(t);
  *a = x ? ce_atof(x) : 0.0;
  *b = y ? ce_atof(y) : 0.0;
}

// Only the first value is set, from the caller's default; the second is left alone.
void kxCExtLayerConfig::ReadCosLatCorrection(double* a, double*, double def) { *a = def; }

bool kxCMapConfig::ReadFiveLevels(const char* key, double scales[5]) {
  if (!Read(LayerDataFile(), "START_MAPDETAIL", key)) return false;
  kxCTokenizer t(Text());
  // The line must announce exactly five levels. On failure the array is not filled, so callers
  // must not use it then.
  if (kxTokenInt(kxNextTokenOrNull(t)) != 5) return false;
  for (int i = 0; i < 5; ++i) scales[i] = LevelScale(kxTokenInt(kxNextTokenOrNull(t)), m_mapIndex);
  return true;
}

// The base versions do nothing and report 0; the extended format overrides them.
int32_t kxCMapConfig::ReadDynamicLabelStart(kxCDrawThresholds*) { return 0; }
int32_t kxCMapConfig::ReadDetailStart(kxMapInfo_t**, uint16_t) { return 0; }
int32_t kxCMapConfig::ReadPoiIcons() { return 0; }
int32_t kxCMapConfig::ReadSearchExtras(kxMapInfo_t*) { return 0; }

int32_t kxCExtLayerConfig::ReadSearchExtras(kxMapInfo_t* info) {
  // ReadPoiIcons also leaves the icon line in Text() and its kind in m_poiMode. Both are passed on
  // below, so no other Read may come in between.
  if (!ReadPoiIcons() || !m_styles || !m_styles->symbolSet || !m_context) return 0;
  if (!m_context->poiIcons ||
      !m_context->poiIcons(Text(), m_mapIndex, m_poiMode, m_styles->symbolSet))
    return 0;
  if (!m_context->customIcons) return 0;
  return m_context->customIcons(LayerDataPoiFile(), info) ? 1 : 0;
}

int32_t kxCExtLayerConfig::ReadDynamicLabelStart(kxCDrawThresholds* setup) {
  if (!LayerDataFile() || !setup) return 0;
  double scales[5];
  if (ReadFiveLevels("DYN_LABEL", scales))
    setup->SetThresholds(scales);
  else
    setup->InitThresholds();
  // Also 1 when the default thresholds were used; 0 means there was no data file or no target.
  return 1;
}

int32_t kxCExtLayerConfig::ReadDetailStart(kxMapInfo_t** infos, uint16_t count) {
  if (!LayerDataFile()) return 0;
  double scales[5];
  bool found = ReadFiveLevels("DETMAP_START", scales);
  // Starts at 1, so the first map info is left unchanged.
  for (uint16_t i = 1; i < count; ++i) {
    if (found)
      infos[i]->SetDetailStart(scales);
    else
      infos[i]->SetDefaultDetailStart(m_mapIndex);
  }
  return 1;
}

int32_t kxCExtLayerConfig::ReadPoiIcons() {
  ConfigFile* poi = LayerDataPoiFile();
  if (!poi) return 0;
  // Reset on each call, since the mode must match the line found this time. The POI_CATSCAT2ICON
  // line wins when both exist and gives mode 1; the other gives mode 0.
  m_poiMode = 0;
  if (Read(poi, "LAYERS", "POI_CATSCAT2ICON")) {
    m_poiMode = 1;
    return 1;
  }
  return Read(poi, "LAYERS", "POI_CAT2ICON") ? 1 : 0;
}

// Same choice and same results as the extended format, but the lines sit in a section of their
// own.
int32_t kxCCommonExtLayerConfig::ReadPoiIcons() {
  ConfigFile* poi = LayerDataPoiFile();
  if (!poi) return 0;
  m_poiMode = 0;
  if (Read(poi, "POI_CATEG_TO_ICON", "POI_CATSCAT2ICON")) {
    m_poiMode = 1;
    return 1;
  }
  return Read(poi, "POI_CATEG_TO_ICON", "POI_CAT2ICON") ? 1 : 0;
}
