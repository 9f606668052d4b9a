// The icons of the loaded maps' points of interest by category and
// subcategory. A map's POI icon value (symbol names by category, or by
// category and subcategory) becomes the category symbol table of its POI
// group's record set; the symbols' numbers come from the engine's symbol
// name table. The custom icon reader asks these tables for the groups'
// record sets and for the pairs of a symbol name.
//
// The drawing reads a map's icons from its record: `symbolTable` is the
// map's symbol set (kxCMapSymbolSet, filled here) and `customIcons` a
// kxCCustomIcons; the custom icons come first.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "kx/mapconfig/custom_icons.h"

class ExternalDBase;
class kxMediaFileTable;
class kxCMapCatalog;
class kxCMapSymbolSet;
class kxCategorySymbolTable;
class PlaceRecordSet;
struct kxGroupInfo_t;

class kxCPoiIconTables : public kxICustomIconServices {
 public:
  // groupTables: the place table of each catalogue group, -1 none. The
  // database, the catalogue and the maps' media files are borrowed for the
  // load.
  kxCPoiIconTables(ExternalDBase* database, kxCMapCatalog* catalog,
                   std::vector<int16_t> groupTables, kxMediaFileTable* media = nullptr);
  ~kxCPoiIconTables() override;
  kxCPoiIconTables(const kxCPoiIconTables&) = delete;
  kxCPoiIconTables& operator=(const kxCPoiIconTables&) = delete;

  // Mode 1: "K c s name ..." (s -1: the category and all its
  // subcategories), mode 0: "K c name ...". Builds the category symbol table
  // of the map's POI group and puts its icons into the map's symbol set when
  // one is given; false when the map has no POI group with a record set.
  bool Parse(const char* text, uint16_t map, int32_t mode, kxCMapSymbolSet* symbols = nullptr);
  // The databases are closing: the tables keep their icons and answer no
  // further questions.
  void Detach();

  kxIPoiCategories* FindRecordSet(uint16_t group) override;
  // The pairs of the group last asked for (the reader asks for the record
  // set first).
  std::vector<std::pair<int32_t, int32_t>> SymbolPairs(const char* symbolName) override;
  // An icon file's multimedia files join its group's map's row of media
  // files; answers where they start in the row (its icon references' source
  // numbers count from there), 0 without media files.
  int32_t RegisterExternalDbs(uint16_t group, ConfigFile* file) override;

 private:
  struct Categories;
  int32_t PoiGroupOf(uint16_t map) const;
  PlaceRecordSet* RecordSetOf(int32_t group) const;

  ExternalDBase* m_database;
  kxCMapCatalog* m_catalog;
  kxMediaFileTable* m_media;
  std::vector<int16_t> m_groupTables;
  mutable std::mutex m_lock;
  std::vector<std::unique_ptr<Categories>> m_categories;
  int32_t m_lastGroup = -1;
};
