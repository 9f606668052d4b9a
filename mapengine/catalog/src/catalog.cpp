/*
 * Keeps the map, layer and group tables of a catalogue and turns group texts into group records.
 * Both group parsers run one template, which claims layers through a mark array, collects code
 * pairs per member and writes the group number back to the layer entries only once the whole text
 * is accepted. Category text comes after the group text, because its member numbers are checked
 * against the layers already taken. Code look-ups then go through the category map if there is
 * one, else through the code pairs. One file-wide pointer, not owned, names the current catalogue.
 */
#include "kx/catalog/catalog.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "kx/catalog/grouptext.h"

namespace {
kxCMapCatalog* g_current = nullptr;

}  // namespace

// Picks out the decimal numbers and steps one character past whatever strtoll cannot read, so
// "3,x7" gives 3 and 7. The caller owns the returned list.
kxCSearchGroupList* kxCSearchGroupList::FromText(const char* text) {
  auto* list = new kxCSearchGroupList;
  list->text = text ? text : "";
  const char* p = list->text.c_str();
  while (*p) {
    char* end = nullptr;
    int64_t v = std::strtoll(p, &end, 10);
    if (end == p) {
      ++p;
      continue;
    }
    // Tested on the 64-bit value before narrowing, so an oversized number is dropped instead of
    // wrapping to a valid group. kxNoIndex itself is dropped because it stands for no group.
    if (v >= 0 && v < kxNoIndex) list->groups.push_back(static_cast<uint16_t>(v));
    p = end;
  }
  return list;
}

kxCSearchGroupList* kxCSearchGroupList::FromGroups(const uint16_t* groups, uint16_t count) {
  auto* list = new kxCSearchGroupList;
  list->groups.assign(groups, groups + count);
  return list;
}

kxCRegion* kxCRegion::Create(double startScale, const double box[4], const double* points,
                             uint16_t count) {
  auto* region = new kxCRegion;
  region->startScale = startScale;
  std::memcpy(region->box, box, sizeof region->box);
  // Each point is two doubles, so count 3 reads six values. Null points leave the list empty
  // whatever the count says.
  if (points) region->points.assign(points, points + 2 * size_t{count});
  return region;
}

kxMapInfo_t::kxMapInfo_t() = default;

// The record owns both objects, so neither pointer may be shared with another record.
kxMapInfo_t::~kxMapInfo_t() {
  delete searchGroups;
  delete region;
}

double kxMapInfo_t::CurrentMaxScale(int32_t detailLevel) const {
  if (detailLevel < 0) detailLevel = 0;
  if (detailLevel > 4) detailLevel = 4;
  return maxScales[detailLevel];
}

void kxMapInfo_t::SetDetailStart(const double scales[5]) {
  std::memcpy(detailStart, scales, sizeof detailStart);
}

// The running maximum starts at 0, so detail starts never become negative.
void kxMapInfo_t::SetDefaultDetailStart(uint16_t) {
  double largest = 0.0;
  for (double s : maxScales) largest = s > largest ? s : largest;
  for (double& s : detailStart) s = largest;
}

void kxMapInfo_t::ChooseDefaultGroup(const kxGroupInfo_t* groups, uint16_t groupTotal) {
  if (selectedGroup != kxNoIndex || !groups) return;
  // The end is computed in 32 bits so that a range reaching past 65535 does not wrap. firstGroup 2
  // with groupCount 3 tries 2, 3 and 4, cut at groupTotal.
  for (uint32_t g = firstGroup; g < uint32_t{firstGroup} + groupCount && g < groupTotal; ++g) {
    if (groups[g].present) {
      selectedGroup = static_cast<uint16_t>(g);
      return;
    }
  }
}

kxGroupInfo_t::~kxGroupInfo_t() = default;

void kxGroupInfo_t::SetName(const char* text) { name = text && *text ? text : "not_defined"; }

// Leaves number, name and layerKey alone; a failed parse therefore still shows the name it read.
void kxGroupInfo_t::ClearLayers() {
  layers.clear();
  layerRefs.clear();
  kindClasses.clear();
  pairs.clear();
  categoryMap.clear();
  hasCategoryMap = false;
  fields.clear();
  affixes = nullptr;
  ownAffixes.reset();
  present = false;
  addressInfo = properlySorted = noNames = 0;
}

// The two lists are parallel, one kind class per layer. Code pairs, layerRefs and present are not
// touched.
void kxGroupInfo_t::SetMembers(std::vector<uint16_t> members, std::vector<int16_t> kinds) {
  layers = std::move(members);
  kindClasses = std::move(kinds);
}

namespace {

// "12_Shops" is "Shops" once the prefix is stripped; "Shops_12" stays.
std::string StripNumberPrefix(const std::string& name) {
  const size_t us = name.find('_');
  if (us == std::string::npos) return name;
  // One non-digit before the first underscore keeps the whole name. With nothing before it the
  // test passes, so "_Shops" becomes "Shops".
  for (size_t i = 0; i < us; ++i)
    if (!std::isdigit(static_cast<uint8_t>(name[i]))) return name;
  return name.substr(us + 1);
}

// The groups line over any layer list: kindOf(e), keyOf(e) and take(e)
// see layer e of the map.
template <typename Kind, typename Key, typename Take>
bool ParseGroupText(kxGroupInfo_t& g, const char* text, uint8_t* marks, uint16_t layerCount,
                    uint16_t firstLayer, bool keepPrefix, Kind kindOf, Key keyOf, Take take) {
  // The text is a member count, a name, then for each member a layer number and its codes in
  // brackets: "2 Shops 2 ( 1 ) 1 ( 4 5 )".
  g.ClearLayers();
  kxCGroupTokens tk(text);
  std::string t;
  int64_t n = 0;
  if (!tk.Next(&t) || !kxGroupTokenInt(t, &n) || n < 0) return false;
  std::string nm;
  tk.Next(&nm);
  g.SetName(nm.c_str());
  if (g.layerId != 0 && !keepPrefix) g.name = StripNumberPrefix(g.name);
  // No layer is marked yet, so the returns up to here have nothing to roll back.
  if (n > layerCount) return false;
  std::vector<uint16_t> taken;
  auto fail = [&]() {
    // A failed group leaves its layers to the others.
    if (marks)
      for (uint16_t e : taken) marks[e] = 0;
    g.ClearLayers();
    return false;
  };
  for (int64_t i = 0; i < n; ++i) {
    int64_t e = 0;
    // The range tests must come before marks[e] is read. The mark refuses a layer held by another
    // group as well as one repeated in this text; without marks neither is noticed.
    if (!tk.Next(&t) || !kxGroupTokenInt(t, &e) || e < 0 || e >= layerCount || (marks && marks[e]))
      return fail();
    const uint16_t layer = static_cast<uint16_t>(e);
    if (marks) marks[layer] = 1;
    taken.push_back(layer);
    if (i == 0) {
      // The first member sets the key that the others must share.
      g.layerKey = keyOf(layer);
    } else if (keyOf(layer) != g.layerKey) {
      return fail();
    }
    g.kindClasses.push_back(kindOf(layer));
    // The text numbers layers from the map's first one: with firstLayer 10, layer 2 is stored as
    // 12.
    g.layers.push_back(static_cast<uint16_t>(firstLayer + layer));
    if (!tk.Next(&t) || t != "(") return fail();
    while (true) {
      if (!tk.Next(&t)) return fail();
      if (t == ")") break;
      int64_t v = 0;
      if (!kxGroupTokenInt(t, &v) || v < 0 || v > 0xFFFF ||
          g.pairs.size() >= kxGroupInfo_t::kMaxCodePairs)
        return fail();
      // The pair holds the member's position in the group, not its layer number. Pairs stay in
      // text order because look-ups use the code as the pair index.
      g.pairs.push_back({static_cast<int16_t>(i), static_cast<uint16_t>(v), -1, 0});
    }
  }
  // Entries are changed only after the last check, so a failure never has to undo them.
  for (uint16_t e : taken) take(e);
  g.present = !g.layers.empty();
  return true;
}

}  // namespace

bool kxGroupInfo_t::Parse(const char* text, uint8_t* marks, kxGroupLayerEntry_t* entries,
                          uint16_t layerCount, uint16_t groupNumber, uint16_t firstLayer,
                          bool keepPrefix) {
  number = groupNumber;
  // A null table counts as zero layers, so any text that names a member is refused before an entry
  // is touched.
  if (!entries) layerCount = 0;
  return ParseGroupText(
      *this, text, marks, layerCount, firstLayer, keepPrefix,
      [&](uint16_t e) { return entries[e].kind; }, [&](uint16_t e) { return entries[e].key; },
      [&](uint16_t e) {
        entries[e].group = static_cast<int16_t>(groupNumber);
        // These entries supply no reference; -1 keeps layerRefs parallel to layers.
        layerRefs.push_back(-1);
      });
}

bool kxGroupInfo_t::Parse(const char* text, uint8_t* marks, kxLayerInfo_t* table,
                          uint16_t layerCount, uint16_t groupNumber, uint16_t firstLayer,
                          bool keepPrefix) {
  number = groupNumber;
  if (!table) layerCount = 0;
  // marks is indexed by the number in the text, but the table by firstLayer plus that number, so
  // the table must reach that far.
  auto at = [&](uint16_t e) -> kxLayerInfo_t& { return table[firstLayer + e]; };
  // The catalogue's layer records carry no group key: every layer shares it.
  return ParseGroupText(
      *this, text, marks, layerCount, firstLayer, keepPrefix,
      [&](uint16_t e) { return static_cast<int16_t>(at(e).layerClass); },
      [](uint16_t) { return int16_t{-1}; },
      [&](uint16_t e) {
        at(e).group = groupNumber;
        layerRefs.push_back(at(e).dbRef);
      });
}

// The text is the code count M, then member numbers with their codes in brackets: "3 0 ( 1 3 ) 1 (
// 2 )" gives the map 0, 1, 0.
bool kxGroupInfo_t::SetCategories(const char* text) {
  hasCategoryMap = true;
  categoryMap.clear();
  kxCGroupTokens tk(text);
  std::string t;
  if (!tk.Next(&t)) return true;  // empty: a map of count 0
  int64_t m = 0;
  if (!kxGroupTokenInt(t, &m) || m < 0 || m > 0xFFFF) return false;
  categoryMap.assign(static_cast<size_t>(m), -1);
  int64_t lastMember = -1;
  while (tk.Next(&t)) {
    int64_t k = 0;
    if (!kxGroupTokenInt(t, &k) || k < 0 || k >= static_cast<int64_t>(layers.size())) return false;
    if (!tk.Next(&t) || t != "(") return false;
    lastMember = k;
    while (tk.Next(&t) && t != ")") {
      int64_t c = 0;
      // Codes outside 1..M (and -1) are refused, never used as an index.
      if (!kxGroupTokenInt(t, &c) || c < 1 || c > m) return false;
      // A code may belong to one member only.
      if (categoryMap[static_cast<size_t>(c - 1)] != -1) return false;
      categoryMap[static_cast<size_t>(c - 1)] = static_cast<int16_t>(k);
    }
  }
  // Every code needs a member, and the last member listed must be the group's last layer.
  for (int16_t e : categoryMap)
    if (e == -1) return false;
  return lastMember == static_cast<int64_t>(layers.size()) - 1;
}

void kxGroupInfo_t::SizeCategoryMap(uint16_t n) {
  // Gives a map of count 0 its real size. The new entries are -1, which look-ups answer with
  // member 0.
  if (hasCategoryMap && categoryMap.empty()) categoryMap.assign(n, -1);
}

namespace {
// The member of a code: through the category map, else the code pair's.
size_t MemberOfCode(const kxGroupInfo_t& g, uint8_t code, size_t members) {
  int16_t e = 0;
  if (g.hasCategoryMap) {
    // Category codes count from 1, pair indexes from 0. Code 0 keeps the preset member 0.
    if (code != 0 && code <= g.categoryMap.size()) e = g.categoryMap[code - 1];
  } else if (code < g.pairs.size()) {
    e = g.pairs[code].member;
  }
  // An unassigned code (or a member beyond the list) answers element 0.
  return e >= 0 && static_cast<size_t>(e) < members ? static_cast<size_t>(e) : 0;
}
}  // namespace

int16_t kxGroupInfo_t::Element(const std::vector<int16_t>& v, uint8_t code) const {
  if (v.empty()) return -1;
  return v[MemberOfCode(*this, code, v.size())];
}

int16_t kxGroupInfo_t::GetMemberLayer(uint8_t code) const {
  if (layers.empty()) return -1;
  return static_cast<int16_t>(layers[MemberOfCode(*this, code, layers.size())]);
}

kxCMapCatalog::kxCMapCatalog() = default;

kxCMapCatalog::~kxCMapCatalog() {
  // Without this, Current() would hand out a deleted catalogue.
  if (g_current == this) g_current = nullptr;
  Clear();
}

void kxCMapCatalog::Clear() {
  m_maps.reset();
  m_layers.reset();
  m_groups.reset();
  m_mapCount = m_layerCount = m_groupCount = m_groupCapacity = 0;
}

bool kxCMapCatalog::SetMapCount(uint32_t n) {
  // Checked before narrowing, since 0x10000 would become 0. A refused size leaves the old table in
  // place; an accepted one replaces it, so pointers into the old table end here.
  if (n > kxMaxCatalogCount) return false;
  m_maps.reset(n ? new kxMapInfo_t[n] : nullptr);
  m_mapCount = static_cast<uint16_t>(n);
  return true;
}

bool kxCMapCatalog::SetLayerCount(uint32_t n) {
  if (n > kxMaxCatalogCount) return false;
  m_layers.reset(n ? new kxLayerInfo_t[n] : nullptr);
  m_layerCount = static_cast<uint16_t>(n);
  return true;
}

bool kxCMapCatalog::SetGroupCount(uint32_t n) {
  if (n > kxMaxCatalogCount) return false;
  m_groups.reset(n ? new kxGroupInfo_t[n] : nullptr);
  m_groupCount = m_groupCapacity = static_cast<uint16_t>(n);
  return true;
}

// Changes only how many groups count as used. The table stays allocated, so the count can grow
// again up to the size given to SetGroupCount.
bool kxCMapCatalog::UseGroups(uint32_t n) {
  if (n > m_groupCapacity) return false;
  m_groupCount = static_cast<uint16_t>(n);
  return true;
}

kxLayerInfoRecord_t kxCMapCatalog::GetLayerInfo(uint16_t layer,
                                                const kxLayerDirectoryInfo_t* directory) const {
  kxLayerInfoRecord_t r;
  if (layer >= m_layerCount) return r;
  const kxLayerInfo_t& e = m_layers[layer];
  r.name = e.name;
  // Layer 1 of map 3 gives 0x00010003. The shift is done unsigned so that high layer numbers do
  // not overflow a signed int.
  r.mapWord = static_cast<int32_t>(static_cast<uint32_t>(layer) << 16 | e.mapIndex);
  // Class 0 keeps the record's initial type.
  if (e.layerClass != 0) r.recordType = e.layerClass;
  r.flag = e.flags & 1u;
  if (directory) {
    for (int i = 0; i < 4; ++i) {
      r.params[i] = directory->params[i];
      r.bounds[i] = directory->bounds[i];
    }
    r.value16 = directory->value16;
    // Replaces the type taken from the layer class above.
    r.recordType = directory->recordType;
    r.value32 = directory->value32;
  }
  return r;
}

kxCMapCatalog* kxCMapCatalog::Current() { return g_current; }
void kxCMapCatalog::SetCurrent(kxCMapCatalog* catalog) { g_current = catalog; }
