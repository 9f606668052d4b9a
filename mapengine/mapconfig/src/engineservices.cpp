/*
 * Keeps style, symbol, threshold and layer control state for maps. kxStyleTable comes first in
 * use: Prepare picks a style mapper by layer format, ReadColours loads it from the configuration,
 * and CodesUsingSymbol searches it; without a mapper the last two do nothing. The remaining
 * classes are independent stores, and the drawing globals are one object shared by all callers.
 */
#include "kx/mapconfig/engineservices.h"

#include <cstring>
#include <new>

#include "kx/catalog/catalog.h"
#include "kx/configfile.h"
#include "kx/layers/nametree.h"
#include "kx/mapconfig/styles.h"

kxStyleTable::kxStyleTable() = default;
kxStyleTable::~kxStyleTable() { delete m_mapper; }

// Discards the previous mapper, symbols and type styles before building new ones. Format 0 gets
// the plain mapper, format 1 the attribute mapper with a symbol set, and other formats neither.
// The attribute mapper is handed the record itself, not a copy.
void kxStyleTable::Prepare(kxMapInfo_t* record, int32_t format) {
  info = record;
  layerFormat = format;
  m_complete = false;
  delete m_mapper;
  m_mapper = nullptr;
  m_symbols.reset();
  m_typeStyles.clear();
  if (format == 0) {
    m_mapper = new (std::nothrow) kxCPlainStyleMapper();
  } else if (format == 1) {
    m_mapper = new (std::nothrow)
        kxCAttrStyleMapper(record, record ? record->mapKind : 0, record && record->layerStyling);
    m_symbols.reset(new (std::nothrow) kxCMapSymbolSet());
  }
  symbolSet = m_symbols.get();
  // The record only borrows the symbol set, which this table owns; the pointer is stale after the
  // next Prepare or the table's destruction.
  if (record) record->symbolTable = symbolSet;
}

int32_t kxStyleTable::IndexOfType(const kxStyleTable* table, int32_t type) {
  // 6 means there are no type styles at all, 5 that the type is not among them.
  if (table == nullptr || table->m_typeStyles.empty()) return 6;
  const auto it = table->m_typeStyles.find(type);
  return it != table->m_typeStyles.end() ? it->second : 5;
}

void kxCMapSymbolSet::SetCategoryIcon(uint8_t category, uint8_t sub, int32_t icon) {
  // The category fills the high byte of the key: category 3, subcategory 7 gives 3 * 256 + 7 =
  // 775.
  m_icons[static_cast<uint16_t>(category << 8 | sub)] = icon;
}

void kxCMapSymbolSet::SetCategoryIcon(uint8_t category, int32_t icon) {
  m_categories[category] = icon;
}

int32_t kxCMapSymbolSet::IconOfCategory(uint8_t category, uint8_t sub) const {
  // An icon for the exact pair comes before the category's icon; -1 means neither is set.
  auto it = m_icons.find(static_cast<uint16_t>(category << 8 | sub));
  if (it != m_icons.end()) return it->second;
  auto c = m_categories.find(category);
  return c != m_categories.end() ? c->second : -1;
}

void kxStyleTable::ReadColours(ConfigFile* file, uint16_t mapIndex, const kxCFeatureTypes* types) {
  if (!m_mapper || !file) return;
  const kxCFeatureTypeTable* table = types ? types->Table(mapIndex) : nullptr;
  // A legend type is the entry of the map's feature type table with that
  // number; its pairs give (object kind, attribute code).
  kxLegendTypes legend = [table](int32_t type) {
    std::vector<std::pair<uint8_t, int32_t>> out;
    if (!table || type < 0 || type >= table->entryCount) return out;
    const kxFeatureTypeEntry& e = table->entries[type];
    // Unused entries and those without pairs yield an empty list, like a type number outside the
    // table.
    if (e.index < 0 || !e.pairs) return out;
    for (uint16_t i = 0; i < e.pairCount; ++i)
      out.emplace_back(static_cast<uint8_t>(e.pairs[i].type & 0xFF), e.pairs[i].subtype);
    return out;
  };
  m_mapper->Load(file, "COLORS4BITS", legend, mapIndex);
}

int32_t kxStyleTable::CodesUsingSymbol(uint8_t layerClass, uint16_t symbol, int32_t* codes,
                                       int32_t max) const {
  if (!m_mapper || !codes || max <= 0) return 0;
  return m_mapper->FindCodes(symbol, layerClass, codes, max);
}

void kxCDrawThresholds::SetThresholds(const double scales[5]) {
  // The size is that of the member, so it must not grow beyond the five doubles passed in.
  std::memcpy(thresholds, scales, sizeof thresholds);
  defaults = false;
  ++calls;
}

void kxForbiddenTypes::Set(uint16_t map, int32_t kind, int32_t type) {
  // The entry is recorded even when its numbers lie outside the flag table and the next line
  // returns.
  entries.push_back({map, kind, type});
  if (kind < 11 || kind > 13 || type < 0 || type >= 128 || map >= MapCount()) return;
  // Each map has three kinds of 128 flags: map 2, kind 12, type 5 sets flag (2 * 3 + 1) * 128 + 5
  // = 901.
  m_flags[(map * 3u + static_cast<uint32_t>(kind - 11)) * 128u + static_cast<uint32_t>(type)] = 1;
}

bool kxForbiddenTypes::IsAllowed(uint16_t map, int32_t kind, int32_t type) const {
  // Numbers that have no flag count as allowed, even if Set recorded them.
  if (kind < 11 || kind > 13 || type < 0 || type >= 128 || map >= MapCount()) return true;
  return !m_flags[(map * 3u + static_cast<uint32_t>(kind - 11)) * 128u +
                  static_cast<uint32_t>(type)];
}

void kxCDrawThresholds::InitThresholds() {
  for (double& t : thresholds) t = kDefaultThreshold;
  defaults = true;
  ++calls;
}

kxCLayerControlArray::~kxCLayerControlArray() {
  // Appended lists belong to this array and must not be deleted elsewhere.
  for (kxCLayerControlList* l : lists) delete l;
}

void kxCLayerControlArray::Append(kxCLayerControlList* list, uint16_t mapIndex) {
  // Both vectors grow together, so the same index gives a list and its map.
  lists.push_back(list);
  maps.push_back(mapIndex);
}

kxDrawingGlobals_t& kxDrawingGlobals() {
  // Created on the first call and kept until the program ends.
  static kxDrawingGlobals_t globals;
  return globals;
}
