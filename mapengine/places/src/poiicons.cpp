// POI icons of the loaded maps; see kx/places/poiicons.h.
#include "kx/places/poiicons.h"

#include <cstdlib>
#include <sstream>
#include <string>

#include "kx/catalog/catalog.h"
#include "kx/mapconfig/engineservices.h"
#include "kx/mapconfig/styles.h"
#include "kx/places/catsymbols.h"
#include "kx/places/externaldb.h"
#include "kx/places/media.h"
#include "kx/places/recordset.h"

namespace {

// Stands for "no symbol": Parse hands it to Build as the value of all four defaults, and IconOf
// turns it into -1.
constexpr uint16_t kNoSymbol = 0xFFFF;

// The whole token must be one decimal number: "12" and "-3" pass, "12a" and an empty token do not.
bool IsNumber(const std::string& t) {
  char* end = nullptr;
  std::strtol(t.c_str(), &end, 10);
  return end && end != t.c_str() && !*end;
}

// Parse calls this with categories counted from 1 and with subcategory 0 for the category as a
// whole. The result is -1 when the table has no item for the pair or the item holds kNoSymbol.
int32_t IconOf(const kxCategorySymbolTable& table, int32_t category, int32_t subcategory) {
  const int32_t index = table.GetItemIndex(category, subcategory);
  const kxCategorySymbolTable::Item* item = index > 0 ? table.GetItem(index) : nullptr;
  return item && item->a != kNoSymbol ? item->a : -1;
}

}  // namespace

// Adapter over a borrowed record set. Category indexes count from 0 here, unlike those given to
// IconOf, and an index out of range has 0 subcategories.
struct kxCPoiIconTables::Categories : kxIPoiCategories {
  Categories(int32_t group, PlaceRecordSet* set) : group(group), set(set) {}
  void EnsureInitialised() override { set->EnsureInitialised(); }
  int32_t CategoryCount() const override { return set->CategoryCount(); }
  int32_t SubCategoryCount(int32_t category) const override {
    const PlaceCategory* c = set->GetCategory(category);
    return c ? static_cast<int32_t>(c->subcategories.size()) : 0;
  }
  int32_t group;
  PlaceRecordSet* set;
};

kxCPoiIconTables::kxCPoiIconTables(ExternalDBase* database, kxCMapCatalog* catalog,
                                   std::vector<int16_t> groupTables, kxMediaFileTable* media)
    : m_database(database),
      m_catalog(catalog),
      m_media(media),
      m_groupTables(std::move(groupTables)) {}

kxCPoiIconTables::~kxCPoiIconTables() = default;

// Waits for a running call to leave the lock. Afterwards RecordSetOf finds no set, so Parse fails,
// FindRecordSet gives null and SymbolPairs gives an empty list.
void kxCPoiIconTables::Detach() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_database = nullptr;
  m_catalog = nullptr;
  m_media = nullptr;
}

// Runs with m_lock already held by the caller; std::mutex is not recursive, so locking again here
// would hang. The first matching group wins, and -1 makes RecordSetOf answer null.
int32_t kxCPoiIconTables::PoiGroupOf(uint16_t map) const {
  if (!m_catalog) return -1;
  const kxGroupInfo_t* groups = m_catalog->Groups();
  // Searching backwards from position 0 can match only at the start of the name, so this is a
  // prefix test.
  for (uint16_t g = 0; groups && g < m_catalog->GroupCount(); ++g)
    if (groups[g].mapIndex == map && groups[g].name.rfind("POI_", 0) == 0) return g;
  return -1;
}

PlaceRecordSet* kxCPoiIconTables::RecordSetOf(int32_t group) const {
  if (!m_database || group < 0 || static_cast<size_t>(group) >= m_groupTables.size())
    return nullptr;
  // A negative entry marks a group that has no place table.
  const int16_t t = m_groupTables[static_cast<size_t>(group)];
  MainLayRecord* table = t >= 0 ? m_database->GetPlaceTable(t) : nullptr;
  return table ? table->RecordSet() : nullptr;
}

bool kxCPoiIconTables::Parse(const char* text, uint16_t map, int32_t mode,
                             kxCMapSymbolSet* symbols) {
  std::lock_guard<std::mutex> hold(m_lock);
  const int32_t group = PoiGroupOf(map);
  PlaceRecordSet* set = RecordSetOf(group);
  if (!set || !set->EnsureInitialised() || !m_catalog || map >= m_catalog->MapCount()) return false;

  // The value's symbol names, numbered by the engine's symbol name table.
  std::vector<kxCategorySymbolTable::Named> named;
  std::istringstream in(text ? text : "");
  for (std::string token; in >> token;) {
    // Numbers are skipped here because this pass collects names; Build gets the full text again
    // below.
    if (IsNumber(token)) continue;
    const uint16_t symbol = kxLookupSymbolName(token.c_str());
    if (symbol == 0) continue;
    bool known = false;
    // A repeated name is entered once, so "A 1 A 2" gives one entry for A.
    for (const auto& n : named) known |= n.name == token;
    if (!known) named.push_back({token, symbol, symbol});
  }
  auto table = std::make_shared<kxCategorySymbolTable>(std::move(named));
  const kxCategorySymbolTable::Defaults none{kNoSymbol, kNoSymbol, kNoSymbol, kNoSymbol};
  if (!table->Build(set, text, mode == 1, none)) return false;
  // Stored only after Build succeeded, so a text that fails leaves the set's previous table in
  // place. SymbolPairs reads this table later.
  set->SetSymbolTable(table);

  if (!symbols) return true;
  // Mode 0 names whole categories only.
  for (int32_t c = 0; c < set->CategoryCount(); ++c) {
    const uint8_t code = static_cast<uint8_t>(c + 1);
    // Stored categories count from 0, table items and codes from 1: c = 2 is looked up as (3, 0)
    // and its subcategories as (3, 1), (3, 2) and so on. A pair without an icon is not passed on.
    const int32_t icon = IconOf(*table, c + 1, 0);
    if (icon != -1) symbols->SetCategoryIcon(code, icon);
    const PlaceCategory* stored = set->GetCategory(c);
    const int32_t subCount =
        mode == 1 && stored ? static_cast<int32_t>(stored->subcategories.size()) : 0;
    for (int32_t sub = 1; sub <= subCount; ++sub)
      if (const int32_t own = IconOf(*table, c + 1, sub); own != -1)
        symbols->SetCategoryIcon(code, static_cast<uint8_t>(sub), own);
  }
  return true;
}

kxIPoiCategories* kxCPoiIconTables::FindRecordSet(uint16_t group) {
  std::lock_guard<std::mutex> hold(m_lock);
  // Remembered even when the group has no set, because SymbolPairs has no group argument and
  // answers for the group asked for last.
  m_lastGroup = group;
  PlaceRecordSet* set = RecordSetOf(group);
  if (!set) return nullptr;
  for (const auto& c : m_categories)
    if (c->group == group && c->set == set) return c.get();
  // The adapter sits behind a unique_ptr, so the pointer handed out stays good when the vector
  // grows, and asking again for the same group and set returns the same object.
  m_categories.push_back(std::make_unique<Categories>(group, set));
  return m_categories.back().get();
}

std::vector<std::pair<int32_t, int32_t>> kxCPoiIconTables::SymbolPairs(const char* symbolName) {
  std::lock_guard<std::mutex> hold(m_lock);
  std::vector<std::pair<int32_t, int32_t>> out;
  PlaceRecordSet* set = RecordSetOf(m_lastGroup);
  const kxCategorySymbolTable* table = set ? set->SymbolTable() : nullptr;
  // A name the table does not know would list every unassigned pair.
  if (!table || !symbolName || !table->HasNamed(symbolName)) return out;
  std::vector<kxCategorySymbolTable::Pair> pairs;
  table->ListPairsWithSymbol(symbolName, &pairs);
  for (const auto& p : pairs) out.emplace_back(p.category, p.subcategory);
  return out;
}

int32_t kxCPoiIconTables::RegisterExternalDbs(uint16_t group, ConfigFile* file) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (!m_media || !m_catalog || !file || group >= m_catalog->GroupCount()) return 0;
  const uint16_t map = m_catalog->Groups()[group].mapIndex;
  // Rows the map already has, taken before loading: with 4 rows present the result is 4, the index
  // at which added rows begin.
  const size_t base = map < m_media->rows.size() ? m_media->rows[map].size() : 0;
  // A file that does not open leaves itself and the rest out: references
  // to them find no item.
  LoadMapMediaFiles(m_media, map, file);
  return static_cast<int32_t>(base);
}
