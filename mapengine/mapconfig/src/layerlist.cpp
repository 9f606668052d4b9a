// Layer lines of the three layer-list formats in the map set's one layer
// numbering, the drawing order and its groups, layer flags, inspection
// order and unpack tables.
#include <cstring>

#include "blocks/engineblockfile.h"
#include "blocks/unpack.h"
#include "kx/mapconfig/mapconfig.h"
#include "kx/mapconfig/styles.h"
#include "tokens.h"

namespace {

// An empty range counts as all digits, which is how a name starting with '_' gets an empty prefix.
bool AllDigits(const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// An added map's layer name without a prefix of digits and '_' (an empty
// prefix too); the base map's names stay whole.
const char* AfterDigitPrefix(const std::string& name, uint16_t mapIndex) {
  // Only the first '_' matters: on map 1 "12_a_b" becomes "a_b", while "x12_a" stays whole. The
  // result points into the given string, so it is valid only as long as that string is alive and
  // unchanged.
  size_t bar = name.find('_');
  if (mapIndex != 0 && bar != std::string::npos && AllDigits(name.c_str(), bar))
    return name.c_str() + bar + 1;
  return name.c_str();
}

// Copies the token into a string, with a missing token becoming an empty one, so callers can take
// several words in a row without testing each for null.
std::string NextWord(kxCTokenizer& t) {
  const char* tok = kxNextTokenOrNull(t);
  return tok ? tok : "";
}

}  // namespace

// ---- unpack tables ----

kxCUnpackTableRegistry::~kxCUnpackTableRegistry() {
  // The registry owns the tables added to it. Layers hold plain pointers to them, so it must
  // outlive every layer that uses one.
  for (auto& e : m_entries) kxUnpackTablesFree(e.second);
}

kxCUnpackTable* kxCUnpackTableRegistry::Find(const char* path) const {
  if (!path || !*path) return nullptr;
  for (const auto& e : m_entries)
    if (e.first == path) return e.second;
  return nullptr;
}

// Ownership passes to the registry only when this returns true. Paths are not checked for
// duplicates here; LoadUnpackTable calls Find first, and Find returns the earliest match.
bool kxCUnpackTableRegistry::Add(const char* path, kxCUnpackTable* tables) {
  if (!path || !*path || !tables) return false;
  m_entries.emplace_back(path, tables);
  return true;
}

kxCUnpackTable* kxUnpackTablesInit() { return new kxCUnpackTable(); }

// A negative result means failure. The tables then still belong to the caller, who must release
// them with kxUnpackTablesFree.
int32_t kxUnpackTablesLoad(kxCUnpackTable* tables, const char* path) {
  if (!tables) return -1;
  kxCEngineBlockFile file(path ? path : "");
  return kxCUnpackTable::Load(&file, tables);
}

void kxUnpackTablesFree(kxCUnpackTable* tables) {
  if (!tables) return;
  // The contents have to be released before the object that holds them is deleted.
  kxCUnpackTable::Free(tables);
  delete tables;
}

kxCUnpackTable* kxCMapConfig::LoadUnpackTable(const char* name, kxCUnpackTableRegistry* registry) {
  std::string checked;
  if (!name || !kxCheckConfiguredName(name, checked) || checked.empty()) return nullptr;
  // A name with a drive letter, such as "D:\t.tbl", is taken as it stands; any other is placed
  // under the layers folder. The resulting path is also the registry key, so layers that name the
  // same table share one loaded copy.
  std::string path = InImagePath(name[1] == ':' ? checked : m_layersFolder + checked);
  if (!registry || path.empty()) return nullptr;
  if (kxCUnpackTable* found = registry->Find(path.c_str())) return found;
  kxCUnpackTable* tables = kxUnpackTablesInit();
  if (kxUnpackTablesLoad(tables, path.c_str()) < 0) {
    // The tables are not in the registry yet, so nothing else would free them.
    kxUnpackTablesFree(tables);
    return nullptr;
  }
  // Cannot be refused, since the path and the tables were both checked above. From here on the
  // registry frees the tables.
  registry->Add(path.c_str(), tables);
  return tables;
}

bool kxCMapConfig::ReadPackLays(ConfigFile* file, uint16_t firstGlobal, uint16_t fileLayers,
                                kxLayerInfo_t* layers, kxCUnpackTableRegistry* registry) {
  // Entries are numbered from 0 and the first missing number ends the list, so entries after a gap
  // are not read.
  for (int32_t n = 0;; ++n) {
    if (!Read(file, "PACK_LAYS", Key("%d", n))) return true;
    kxCTokenizer t(Text());
    std::string name = NextWord(t);
    int32_t count = kxTokenInt(kxNextTokenOrNull(t));
    std::vector<int32_t> numbers;
    // The entry's words are a table name, a count and that many layer numbers. A line that ends
    // early just gives fewer numbers.
    for (int32_t i = 0; i < count; ++i) {
      const char* tok = kxNextTokenOrNull(t);
      if (!tok) break;
      numbers.push_back(kxTokenInt(tok));
    }
    kxCUnpackTable* tables = LoadUnpackTable(name.c_str(), registry);
    // Entries already handled keep their effect on the layers when a later table fails to load.
    if (!tables) return false;
    // Numbers count within the file. With firstGlobal 10, the words "a.tbl", 2, 3 and 5 give the
    // table to layers 13 and 15. Numbers outside the file are ignored, and a later entry overrides
    // an earlier one for the same layer.
    for (int32_t layer : numbers)
      if (layer >= 0 && layer < fileLayers) layers[firstGlobal + layer].unpack = tables;
  }
}

bool kxCMapConfig::ApplyUnpackTables(kxLayerInfo_t* layers, const kxCUnpackTable* defaultTables,
                                     kxCUnpackTableRegistry* registry) {
  // Kept for ExtendedStyles, which fills in default attributes through this pointer and skips that
  // step while it is null.
  m_layers = layers;
  m_decoder = defaultTables;
  if (Read(m_main.get(), "PACK_LAYS", "UNPACK_TBL")) {
    std::string name = Text();
    // A table named in the file replaces the caller's default. If it cannot be loaded the call
    // fails rather than falling back to that default.
    m_decoder = LoadUnpackTable(name.c_str(), registry);
    if (!m_decoder) return false;
  }
  // Every layer gets the map-wide table first; the per-layer lists read next then override it. In
  // the reverse order this loop would wipe them out.
  for (uint16_t i = 0; i < m_layerCount; ++i) layers[m_firstLayer + i].unpack = m_decoder;
  if (!ReadPackLays(m_main.get(), m_firstLayer, MainFileLayers(), layers, registry)) return false;
  // Layers of the second file follow those of the main file. With first layer 40, 12 main layers
  // and 15 in all, the second file covers 3 layers from 52 on.
  if (m_poi && m_mainLayerCount != kxNoIndex)
    return ReadPackLays(m_poi.get(), static_cast<uint16_t>(m_firstLayer + m_mainLayerCount),
                        static_cast<uint16_t>(m_layerCount - m_mainLayerCount), layers, registry);
  return true;
}

// ---- shared layer steps ----

bool kxCMapConfig::RegisterLayerFiles(uint16_t global, const std::string& lay,
                                      const std::string& clt, kxCEngineFile* files) {
  // Both paths are resolved before either file is registered, so an unresolvable name leaves the
  // slots untouched.
  std::string layPath = InImagePath(lay), cltPath = InImagePath(clt);
  if (layPath.empty() || cltPath.empty()) return false;
  // Each layer has three slots in the file array. Layer 4 uses slot 12 for the .lay file and slot
  // 13 for the .clt file; slot 14 is not set here.
  return kxCEngineFile::Register(layPath.c_str(), &files[3 * global]) &&
         kxCEngineFile::Register(cltPath.c_str(), &files[3 * global + 1]);
}

// Callers pass pointers into local strings, so the layer must keep the interned pointer and not
// the one given. Without a context the name is null, which ReadLabelLevels allows for.
const char* kxCMapConfig::LayerName(const char* written, uint16_t) {
  return m_context ? m_context->Intern(written) : nullptr;
}

void kxCMapConfig::ReadDrawOrder(uint16_t* drawOrder) {
  // Starts with each layer in its own place, so the order is complete even when a file has no
  // ORDERDRAW line.
  for (uint16_t i = 0; i < m_layerCount; ++i) drawOrder[m_firstLayer + i] = m_firstLayer + i;
  uint16_t mainLayers = MainFileLayers();
  if (Read(m_main.get(), "LAYERS", "ORDERDRAW")) {
    kxCTokenizer t(Text());
    for (uint16_t i = 0; i < mainLayers; ++i) {
      int32_t n = kxTokenInt(kxNextTokenOrNull(t));
      // An entry outside the map falls back to the map's first layer, which keeps the slot a valid
      // global index. With first layer 40, entry 3 is stored as 43.
      if (n < 0 || n >= m_layerCount) n = 0;
      drawOrder[m_firstLayer + i] = static_cast<uint16_t>(m_firstLayer + n);
    }
  }
  if (m_mainLayerCount != kxNoIndex && Read(m_poi.get(), "LAYERS", "ORDERDRAW")) {
    kxCTokenizer t(Text());
    uint16_t poiLayers = static_cast<uint16_t>(m_layerCount - m_mainLayerCount);
    for (uint16_t i = 0; i < poiLayers; ++i) {
      // These numbers count from the second file's own first layer. With first layer 40 and 12
      // main layers, entry 2 is stored as 54.
      int32_t n = kxTokenInt(kxNextTokenOrNull(t));
      if (n < 0 || n >= poiLayers) n = 0;
      drawOrder[m_firstLayer + m_mainLayerCount + i] =
          static_cast<uint16_t>(m_firstLayer + m_mainLayerCount + n);
    }
  }
}

void kxCMapConfig::ReadSLayers() {
  m_sLayerMarks.clear();
  if (!Read(m_main.get(), "LAYERS", "S_LAYS")) return;
  // One mark per layer, indexed within the map. Without an S_LAYS line the vector stays empty, and
  // IsSLayer's size test then finds no mark.
  m_sLayerMarks.assign(m_layerCount, 0);
  kxCTokenizer t(Text());
  int32_t count = kxTokenInt(kxNextTokenOrNull(t));
  for (int32_t i = 0; i < count; ++i) {
    const char* tok = kxNextTokenOrNull(t);
    if (!tok) break;
    int32_t n = kxTokenInt(tok);
    if (n >= 0 && n < m_layerCount) m_sLayerMarks[n] = 1;
  }
}

bool kxCMapConfig::IsSLayer(uint16_t globalLayer, const kxLayerInfo_t* layers) const {
  // A layer below this map's first one wraps to a large number, which the size test rejects when
  // it lies past the marks.
  uint16_t local = static_cast<uint16_t>(globalLayer - m_firstLayer);
  if (local < m_sLayerMarks.size() && m_sLayerMarks[local]) return true;
  // For image type 4 every layer counts except those of class 15, whether or not it is marked.
  return m_imageType == 4 && layers[globalLayer].layerClass != 15;
}

bool kxCMapConfig::SortDrawGroups(kxLayerInfo_t* layers, uint16_t* drawOrder) {
  // Must run before the loop, because IsSLayer looks at the marks it fills. The layers' classes
  // must be set by then as well.
  ReadSLayers();
  std::vector<uint16_t> groups[3];
  for (uint16_t i = 0; i < m_layerCount; ++i) {
    uint16_t layer = drawOrder[m_firstLayer + i];
    uint8_t cls = layers[layer].layerClass;
    bool s = IsSLayer(layer, layers);
    if (!s && cls != 15 && cls != 16) groups[0].push_back(layer);
    // Marked layers and class 16 share the second group. The flag records this on the layer
    // itself, so it can be told without searching the drawing order.
    if (s || cls == 16) {
      groups[1].push_back(layer);
      layers[layer].flags |= kxLayerSecondGroup;
    }
    if (cls == 15) groups[2].push_back(layer);
  }
  // A marked layer of class 15 lands in both the second and the third group, which makes the total
  // too large. The test comes before drawOrder is rewritten, so a failed call leaves the order as
  // it was, though flags may already be set.
  if (groups[0].size() + groups[1].size() + groups[2].size() != m_layerCount) return false;
  uint16_t at = m_firstLayer;
  for (int g = 0; g < 3; ++g) {
    m_drawGroups[g] = kxDrawGroup_t{};
    if (!groups[g].empty()) m_drawGroups[g] = {static_cast<int16_t>(at), 0};
    // Layers keep their relative order within a group, so ORDERDRAW still decides which of two
    // layers in the same group is drawn first.
    for (uint16_t layer : groups[g]) drawOrder[at++] = layer;
  }
  // A group runs to the start of the next non-empty one, or to the end.
  uint16_t end = static_cast<uint16_t>(m_firstLayer + m_layerCount);
  // Runs backwards so that each start is known as the end of the group before it. With first layer
  // 10 and sizes 5, 0 and 3, the third group starts at 15 and gets 18 - 15 = 3, the empty one is
  // skipped, and the first gets 15 - 10 = 5.
  for (int g = 2; g >= 0; --g) {
    if (m_drawGroups[g].start < 0) continue;
    m_drawGroups[g].count = static_cast<uint16_t>(end - m_drawGroups[g].start);
    end = static_cast<uint16_t>(m_drawGroups[g].start);
  }
  return true;
}

void kxCMapConfig::GetInspectionLists(const kxLayerInfo_t* layers, std::vector<uint16_t>& second,
                                      std::vector<uint16_t>& inspection,
                                      const uint16_t* drawOrder) {
  second.clear();
  inspection.clear();
  // Needs the groups from SortDrawGroups, which must have run on the same drawing order.
  const kxDrawGroup_t& g2 = m_drawGroups[1];
  // Goes against the drawing order, so the layer drawn last comes first: start 15 and count 3 give
  // positions 17, 16 and 15. The signed 32-bit index lets the loop end at -1 when the group starts
  // at 0.
  for (int32_t i = int32_t{g2.start} + g2.count - 1; g2.start >= 0 && i >= g2.start; --i)
    second.push_back(drawOrder[i]);
  // The overriding method picks the section and leaves the line it found in Text().
  if (ReadInspectionOrder()) {
    kxCTokenizer t(Text());
    int32_t count = kxTokenInt(kxNextTokenOrNull(t));
    for (int32_t i = 0; i < count; ++i) {
      const char* tok = kxNextTokenOrNull(t);
      if (!tok) break;
      int32_t n = kxTokenInt(tok);
      // A bad number is left out and the rest of the list still counts.
      if (n < 0 || n >= m_layerCount) continue;
      uint16_t global = static_cast<uint16_t>(m_firstLayer + n);
      // Marked layers are kept out of this list even when the file names them.
      if (!IsSLayer(global, layers)) inspection.push_back(global);
    }
    return;
  }
  // Without a list in the file, the first group is walked from the last drawn layer to the first.
  const kxDrawGroup_t& g1 = m_drawGroups[0];
  for (int32_t i = int32_t{g1.start} + g1.count - 1; g1.start >= 0 && i >= g1.start; --i)
    if (!IsSLayer(drawOrder[i], layers)) inspection.push_back(drawOrder[i]);
}

namespace {
// The text holds a count and then layer numbers relative to first. Bits are only added, so flags
// set by other steps survive, and numbers outside the range are ignored.
void MarkListed(kxCTokenizer t, uint16_t first, uint16_t count, kxLayerInfo_t* layers,
                uint8_t bit) {
  int32_t n = kxTokenInt(kxNextTokenOrNull(t));
  for (int32_t i = 0; i < n; ++i) {
    const char* tok = kxNextTokenOrNull(t);
    if (!tok) break;
    int32_t layer = kxTokenInt(tok);
    if (layer >= 0 && layer < count) layers[first + layer].flags |= bit;
  }
}
}  // namespace

void kxCMapConfig::MarkRedundantLabelLayers(kxLayerInfo_t* layers) {
  if (Read(m_main.get(), "DYNA_LBLS_ACLV_INFO", "REDUNDANCY_LBLS_LAYS"))
    MarkListed(kxCTokenizer(Text()), m_firstLayer, m_layerCount, layers, kxLayerRedundantLabels);
}

void kxCMapConfig::MarkAltRoutingLayers(kxLayerInfo_t* layers) {
  if (Read(m_main.get(), "ROUTING", "ALT_LAYS"))
    MarkListed(kxCTokenizer(Text()), m_firstLayer, m_layerCount, layers, kxLayerAltRouting);
}

void kxCMapConfig::ReadColourTables(ConfigFile* file) {
  // Fresh tables replace those of an earlier call, so colours do not build up over repeated reads.
  m_layerColours = std::make_unique<kxCCodeStyleTable>();
  m_marineColours = std::make_unique<kxCCodeStyleTable>();
  kxReadCodeStyles(m_layerColours.get(), file, "COLORS4BITS", "LAY_COLOR", 0);
  kxReadCodeStyles(m_marineColours.get(), file, "MARINE_MODE", "LAY_COLOR4BITS", 0);
  // One entry in the layer table is enough to clear the flag. ReadLayers sets it to 1 beforehand,
  // so this must not run earlier.
  if (!m_layerColours->Empty()) m_colourFlag = 0;
}

void kxCMapConfig::SetColourAndSymbol(kxLayerInfo_t& layer, uint16_t number, const char* colourName,
                                      const char* symbolName, const kxCCodeStyleTable* colours,
                                      const kxCCodeStyleTable* marine) {
  // The names on the layer's line give the starting values; the two tables may then replace them.
  int32_t colour = static_cast<int32_t>(kxColourValueOfName(colourName));
  int16_t colour4 = static_cast<int16_t>(kxColourIndexOfName(colourName));
  int32_t symbol = kxLookupSymbolName(symbolName);
  // -65536 lies outside the int16_t range, so it cannot be mistaken for a symbol that fits the
  // layer's fields, not even for -1.
  const int32_t kNone = -0x10000;
  if (colours) {
    int32_t s = colours->Find(number, kNone, &colour, &colour4);
    if (s != kNone) symbol = s;
  }
  layer.colour = layer.colour2 = layer.marineColour = colour;
  layer.colour4 = colour4;
  layer.symbol = layer.symbolCopy = layer.marineSymbol = static_cast<int16_t>(symbol);
  if (marine) {
    // Starts from the final normal colour, so a layer without a marine entry looks the same in
    // both modes.
    int32_t marineColour = colour;
    int32_t s = marine->Find(number, kNone, &marineColour, nullptr);
    if (s != kNone) {
      layer.marineColour = marineColour;
      layer.marineSymbol = static_cast<int16_t>(s);
    }
  }
  // The flag speaks for the whole map: a single layer with an index outside 4 to 7 clears it, and
  // no later layer sets it again.
  if (colour4 < 4 || colour4 > 7) m_colourFlag = 0;
}

// ---- basic format ----

kxCBasicLayerConfig::kxCBasicLayerConfig(const kxMapEntry_t* entry, kxMapSetContext_t* context)
    : kxCMapConfig(entry, context) {
  m_layerFormat = kBasic;
}

bool kxCBasicLayerConfig::ReadLayers(kxLayerInfo_t* layers, kxCEngineFile* files,
                                     uint16_t* drawOrder, int16_t* sizeQueues,
                                     uint8_t* visibility) {
  m_layers = layers;
  m_colourFlag = 1;
  m_prefix.clear();
  m_hasPrefix = false;
  // The marks record which names lost their prefix. ReadLabelLevels needs them to rebuild the
  // keys, as the layer itself keeps only the short name.
  m_prefixMarks.assign(m_layerCount, 0);
  for (uint16_t i = 0; i < m_layerCount; ++i) {
    uint16_t number;
    // Gives the file that holds this layer and the layer's number inside that file, which is the
    // key of its line.
    ConfigFile* file = FileOfLayer(i, &number);
    if (!Read(file, "LAYERS", Key("%d", number))) return false;
    kxCTokenizer t(Text());
    std::string name = NextWord(t), base = NextWord(t);
    uint16_t global = static_cast<uint16_t>(m_firstLayer + i);
    kxLayerInfo_t& layer = layers[global];
    const char* used = name.c_str();
    size_t bar = name.find('_');
    if (m_mapIndex != 0 && bar != std::string::npos && AllDigits(name.c_str(), bar)) {
      // The first digit prefix found becomes the map's prefix. On map 2, "07_roads" sets it to
      // "07" and is named "roads"; "07_rivers" then becomes "rivers", while "09_x" stays whole.
      // Map 0 keeps every name as written.
      if (!m_hasPrefix) {
        m_prefix = name.substr(0, bar);
        m_hasPrefix = true;
        m_prefixMarks[i] = 1;
      } else if (std::strncmp(name.c_str(), m_prefix.c_str(), bar) == 0 && bar <= m_prefix.size()) {
        m_prefixMarks[i] = 1;
      }
      if (m_prefixMarks[i]) used = name.c_str() + bar + 1;
    }
    layer.name = LayerName(used, global);
    std::string stem = m_layersFolder + base;
    if (!RegisterLayerFiles(global, stem + ".lay", stem + ".clt", files)) return false;
    layer.mapIndex = m_mapIndex;
    layer.symbol = -1;
    layer.defaultComboAttr = -1;
  }
  ReadDrawOrder(drawOrder);

  uint16_t mainLayers = MainFileLayers();
  uint16_t poiLayers = static_cast<uint16_t>(m_layerCount - mainLayers);
  // 20 stands for every layer whose file has no SIZEQUEUES line.
  for (uint16_t i = 0; i < m_layerCount; ++i) sizeQueues[m_firstLayer + i] = 20;
  // These lines hold one value per layer with no count in front, unlike the LAYERSVISIBILITY line
  // below.
  auto perLayer = [&](ConfigFile* file, const char* key, uint16_t first, uint16_t count,
                      auto store) {
    // A count of 0 returns before the file is touched, which covers a map without a second file.
    if (!count || !Read(file, "LAYERS", key)) return;
    kxCTokenizer t(Text());
    for (uint16_t i = 0; i < count; ++i) store(first + i, kxTokenInt(kxNextTokenOrNull(t)));
  };
  auto queue = [&](uint16_t g, int32_t v) { sizeQueues[g] = static_cast<int16_t>(v); };
  perLayer(m_main.get(), "SIZEQUEUES", m_firstLayer, mainLayers, queue);
  perLayer(m_poi.get(), "SIZEQUEUES", m_firstLayer + mainLayers, poiLayers, queue);

  // Set before the list is read, so main layers without a DB_REF line hold -1. Negative values
  // from the list are also stored as -1.
  for (uint16_t i = 0; i < m_layerCount; ++i) layers[m_firstLayer + i].dbRef = -1;
  perLayer(m_main.get(), "DB_REF", m_firstLayer, mainLayers,
           [&](uint16_t g, int32_t v) { layers[g].dbRef = static_cast<int16_t>(v < 0 ? -1 : v); });
  // Layers of the second file take one common reference instead of values from a list.
  for (uint16_t i = mainLayers; i < m_layerCount; ++i) layers[m_firstLayer + i].dbRef = m_poiIndex;

  // Layers are hidden from this table unless a line lists them; listed numbers count within their
  // own file.
  for (uint16_t i = 0; i < m_layerCount; ++i) visibility[m_firstLayer + i] = 0;
  auto marks = [&](ConfigFile* file, uint16_t first, uint16_t count) {
    if (!count || !Read(file, "LAYERS", "LAYERSVISIBILITY")) return;
    kxCTokenizer t(Text());
    int32_t n = kxTokenInt(kxNextTokenOrNull(t));
    for (int32_t k = 0; k < n; ++k) {
      const char* tok = kxNextTokenOrNull(t);
      if (!tok) break;
      int32_t layer = kxTokenInt(tok);
      if (layer >= 0 && layer < count) visibility[first + layer] = 1;
    }
  };
  marks(m_main.get(), m_firstLayer, mainLayers);
  marks(m_poi.get(), static_cast<uint16_t>(m_firstLayer + mainLayers), poiLayers);
  return true;
}

// ---- extended format ----

kxCExtLayerConfig::kxCExtLayerConfig(const kxMapEntry_t* entry, kxMapSetContext_t* context)
    : kxCMapConfig(entry, context) {
  m_layerFormat = kExtended;
}

bool kxCExtLayerConfig::ReadLayers(kxLayerInfo_t* layers, kxCEngineFile* files, uint16_t* drawOrder,
                                   int16_t* sizeQueues, uint8_t* visibility) {
  m_layers = layers;
  if (!m_main) return false;
  m_colourFlag = 1;
  // Comes after the flag is set to 1, since it may clear it, and before the loop, which looks each
  // layer up in these tables.
  ReadColourTables(m_main.get());
  if (m_layerCount == 0) return false;
  ConfigFile* previous = nullptr;
  for (uint16_t i = 0; i < m_layerCount; ++i) {
    uint16_t number;
    ConfigFile* file = FileOfLayer(i, &number);
    bool found = false;
    // Layers of one file are usually asked for in sequence, so ReadFromLast is tried first. If it
    // finds nothing, the normal Read decides whether the line exists.
    if (file == previous) found = ReadFromLast(file, "LAYERS", Key("%d", number));
    if (!found) found = Read(file, "LAYERS", Key("%d", number));
    previous = file;
    if (!found) return false;
    kxCTokenizer t(Text());
    std::string name = NextWord(t), base = NextWord(t);
    uint16_t global = static_cast<uint16_t>(m_firstLayer + i);
    kxLayerInfo_t& layer = layers[global];
    sizeQueues[global] = static_cast<int16_t>(kxTokenInt(kxNextTokenOrNull(t)));
    visibility[global] = kxTokenInt(kxNextTokenOrNull(t)) != 0 ? 1 : 0;
    int32_t ref = kxTokenInt(kxNextTokenOrNull(t));
    layer.dbRef = i < MainFileLayers() ? static_cast<int16_t>(ref < 0 ? -1 : ref) : m_poiIndex;
    // Skips the scale levels, 5 levels with 3 ranges of 2 numbers each, which makes 30.
    // ReadLabelLevels reads them from this same line later, so a change to the layout must be made
    // in both places.
    for (int k = 0; k < 30; ++k) kxNextTokenOrNull(t);
    std::string colourName = NextWord(t), symbolName = NextWord(t);

    layer.name = LayerName(AfterDigitPrefix(name, m_mapIndex), global);
    layer.mapIndex = m_mapIndex;
    std::string stem = m_layersFolder + base;
    // The .clt name is cut at the first dot: base "roads.v2" gives "roads.v2.lay" but "roads.clt".
    // Without a dot both share the full base.
    std::string cltStem = m_layersFolder + base.substr(0, base.find('.'));
    if (!RegisterLayerFiles(global, stem + ".lay", cltStem + ".clt", files)) return false;
    // The colour tables are keyed by the layer's place in the map, not by its number within its
    // file.
    SetColourAndSymbol(layer, i, colourName.c_str(), symbolName.c_str(), m_layerColours.get(),
                       m_marineColours.get());
  }
  ReadDrawOrder(drawOrder);
  return true;
}

// ---- common ini format ----

kxCCommonIniConfig::kxCCommonIniConfig(const kxMapEntry_t* entry, kxMapSetContext_t* context)
    : kxCMapConfig(entry, context) {
  m_commonFormat = 1;
  // Without a context the PC key is used.
  const char* key = (context && context->onUnit) ? "UNIT_INI_FILE_REF" : "PC_INI_FILE_REF";
  // Returns a file the caller owns, or null when the reference is missing, cannot be resolved or
  // cannot be opened. The callers hand the result straight to an owning pointer.
  auto open = [&](ConfigFile* from) -> ConfigFile* {
    if (!Read(from, "COMMON_INI_FORMAT", key)) return nullptr;
    std::string path = ResolvePath(m_configName.c_str(), Text());
    if (path.empty()) return nullptr;
    auto* f = new ConfigFile;
    if (f->Open(InImagePath(path).c_str())) return f;
    delete f;
    return nullptr;
  };
  m_ref.reset(open(m_main.get()));
  if (m_poi) m_poiRef.reset(open(m_poi.get()));
}

bool kxCCommonIniConfig::ReadCommonLayers(kxLayerInfo_t* layers, kxCEngineFile* files,
                                          uint16_t* drawOrder, int16_t* sizeQueues,
                                          uint8_t* visibility) {
  m_layers = layers;
  m_colourFlag = 1;
  // A separate pass gives every layer its defaults first, so they are defined even for layers not
  // reached when a missing line ends the next loop.
  for (uint16_t i = 0; i < m_layerCount; ++i) {
    uint16_t g = static_cast<uint16_t>(m_firstLayer + i);
    sizeQueues[g] = 20;
    layers[g].dbRef = -1;
    // Stays -1 for layers that ReadRenderLayers gives no colour.
    layers[g].colour = -1;
  }
  for (uint16_t i = 0; i < m_layerCount; ++i) {
    uint16_t number;
    ConfigFile* file = FileOfLayer(i, &number);
    if (!Read(file, "LAYERS", Key("%d", number))) return false;
    kxCTokenizer t(Text());
    std::string name = NextWord(t), base = NextWord(t);
    uint16_t global = static_cast<uint16_t>(m_firstLayer + i);
    kxLayerInfo_t& layer = layers[global];
    sizeQueues[global] = static_cast<int16_t>(kxTokenInt(kxNextTokenOrNull(t)));
    visibility[global] = static_cast<uint8_t>(kxTokenInt(kxNextTokenOrNull(t)));
    int32_t ref = kxTokenInt(kxNextTokenOrNull(t));
    layer.dbRef = i < MainFileLayers() ? static_cast<int16_t>(ref < 0 ? -1 : ref) : m_poiIndex;
    layer.name = LayerName(AfterDigitPrefix(name, m_mapIndex), global);
    std::string stem = m_layersFolder + base;
    if (!RegisterLayerFiles(global, stem + ".lay", stem + ".clt", files)) return false;
    layer.mapIndex = m_mapIndex;
  }
  ReadDrawOrder(drawOrder);
  // Runs last, so the derived class can add to or override what was read from the layer lines.
  return ReadRenderLayers(layers);
}

// The shared base is virtual, so this most derived constructor builds it; the same initialisers in
// the two other bases are skipped for this class.
kxCCommonBasicLayerConfig::kxCCommonBasicLayerConfig(const kxMapEntry_t* entry,
                                                     kxMapSetContext_t* context)
    : kxCMapConfig(entry, context),
      kxCBasicLayerConfig(entry, context),
      kxCCommonIniConfig(entry, context) {
  m_layerFormat = kBasic;
}

bool kxCCommonBasicLayerConfig::ReadLayers(kxLayerInfo_t* layers, kxCEngineFile* files,
                                           uint16_t* drawOrder, int16_t* sizeQueues,
                                           uint8_t* visibility) {
  return ReadCommonLayers(layers, files, drawOrder, sizeQueues, visibility);
}

// This format has no colours or symbols per layer, so only the "none" values are set.
bool kxCCommonBasicLayerConfig::ReadRenderLayers(kxLayerInfo_t* layers) {
  for (uint16_t i = 0; i < m_layerCount; ++i) {
    layers[m_firstLayer + i].symbol = -1;
    layers[m_firstLayer + i].defaultComboAttr = -1;
  }
  return true;
}

kxCCommonExtLayerConfig::kxCCommonExtLayerConfig(const kxMapEntry_t* entry,
                                                 kxMapSetContext_t* context)
    : kxCMapConfig(entry, context),
      kxCExtLayerConfig(entry, context),
      kxCCommonIniConfig(entry, context) {
  m_layerFormat = kExtended;
}

bool kxCCommonExtLayerConfig::ReadLayers(kxLayerInfo_t* layers, kxCEngineFile* files,
                                         uint16_t* drawOrder, int16_t* sizeQueues,
                                         uint8_t* visibility) {
  return ReadCommonLayers(layers, files, drawOrder, sizeQueues, visibility);
}

bool kxCCommonExtLayerConfig::ReadRenderLayers(kxLayerInfo_t* layers) {
  ReadColourTables(m_ref.get());
  for (uint16_t i = 0; i < MainFileLayers(); ++i) {
    // A layer without a line is no error; it keeps the values set earlier. Only main-file layers
    // are looked up, so those of the second file keep colour -1.
    if (!Read(m_ref.get(), "LAYER_TO_RENDER", Key("%d", i))) continue;
    kxCTokenizer t(Text());
    std::string colourName = NextWord(t), symbolName = NextWord(t);
    SetColourAndSymbol(layers[m_firstLayer + i], i, colourName.c_str(), symbolName.c_str(),
                       m_layerColours.get(), m_marineColours.get());
  }
  return true;
}
