// The searches over the loaded map set, as one thread's map database handle
// sees it. Every map of the catalogue is a search map of one map database;
// the database's search list is the map's search groups: each group a
// category whose place table is the handle's place table named by the
// group's database reference, and whose layers are the group's layers read
// through the handle's layer cursors. Place tables that are record sets
// (rows grouped by category) are served as group tables.
//
// Object references handed out are (map slot << 16 | layer id, block,
// record); an occurrence (layer id, object, part) of a place row names the
// object (block = object, record = part) of its database's map. Line and
// area objects carry their label reference as record id, points their
// decoded place reference.
//
// Built and used on the handle's thread; the handle, its map set and its
// place databases outlive it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "kx/search/searchsource.h"

class kxCDbHandle;
class kxCMapCatalog;
class MainLayRecord;
class kxMediaFileTable;
struct kxCLayerTable;
struct kxCLayerCursor;

namespace kxsearch {

// A record-set place table (rows in name order inside each category's run)
// as a search table with categories and subcategories. Borrowed; one
// thread's.
class kxCRecordSetTableSource : public kxISearchTable {
 public:
  // Null or a table without a record set: no rows.
  explicit kxCRecordSetTableSource(MainLayRecord* table) : m_table(table) {}
  int32_t RowCount() override;
  const kxCCollation& Collation() override;
  bool ReadRow(int32_t row, kxSearchRow_t* out) override;
  // References of rows (0xF8 tag) and name addresses of rows.
  bool ReadName(uint32_t reference, std::string* out) override;
  bool FindRow(uint32_t recordId, const uint32_t object[3], uint8_t category, uint8_t subcategory,
               int32_t* row) override;
  bool HasCategories() override;
  int32_t CategoryCount() override;
  int32_t SubcategoryCount(int32_t category) override;
  uint8_t CategoryCode(int32_t category) override;
  uint8_t SubcategoryCode(int32_t category, int32_t subcategory) override;
  std::string CategoryName(int32_t category, int32_t subcategory) override;
  bool CategoryRows(int32_t category, int32_t* first, int32_t* last) override;

 private:
  // The first row of [first, last] whose record satisfies the test.
  template <typename Test>
  bool scan(uint32_t first, uint32_t last, Test test, uint32_t* row);
  MainLayRecord* m_table;
};

class kxCMapSetSearchMaps : public kxISearchMapCollection {
 public:
  // The handle's maps as they are now; a later load needs a new instance.
  // Media items of places come from `media` (the loaded maps' media files
  // by catalogue map index; borrowed, null: none).
  explicit kxCMapSetSearchMaps(kxCDbHandle* handle, kxMediaFileTable* media = nullptr);
  ~kxCMapSetSearchMaps() override;
  kxCMapSetSearchMaps(const kxCMapSetSearchMaps&) = delete;
  kxCMapSetSearchMaps& operator=(const kxCMapSetSearchMaps&) = delete;

  int32_t MapCount() override { return static_cast<int32_t>(m_maps.size()); }
  kxISearchMap* Map(int32_t index) override;

  class Layer;
  class Database;
  class SearchMap;

 private:
  std::vector<std::unique_ptr<SearchMap>> m_maps;
};

}  // namespace kxsearch
