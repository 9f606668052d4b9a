// Place record set: the rows of a place table grouped by category, each
// category a run of rows sorted by name, with subcategories and field
// labels (the names of the extra texts its rows carry). The category tree
// is read once per definition and shared by the record set of every clone;
// one name index serves all categories and is re-targeted on demand.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dbengine/dbengine.h"
#include "kx/names/nameindex.h"
#include "kx/places/catsymbols.h"

class ExternalDBase;
class MainLayRecord;
struct kxGroupInfo_t;
using kxCPlaceLayerGroup = kxGroupInfo_t;
struct kxOccurrence_t;

struct PlaceFieldLabel {
  const char* text = "";  // the field label pool's copy
  uint8_t type = 0;       // 1: rows carry a text for this field
};

struct PlaceSubcategory {
  uint8_t code = 255;
  DbAddress address = 0;
  std::vector<int32_t> labels;  // indexes into the definition's labels: category's first
  int32_t categoryLabels = 0;
};

struct PlaceCategory {
  uint32_t rowCount = 0, first = 0, last = 0, value = 0;
  const char* name = "";  // the category name pool's copy
  uint8_t code = 255;
  DbAddress address = 0;
  std::vector<PlaceSubcategory> subcategories;
  std::vector<int32_t> labels;
};

struct PlaceRecordSetDef {
  std::mutex lock;  // the one-time load
  bool loaded = false;
  // The categories' count, codes, names and addresses came from the map's
  // fast cache; the load fills in the rest of those categories only.
  bool fromCache = false;
  int32_t database = -1;
  int16_t files[5] = {-1, -1, -1, -1, -1};  // categories, subcategories, rows, texts, labels
  int32_t types[5] = {-1, -1, -1, -1, -1};
  int32_t sets[3] = {-1, -1, -1};  // category->sub, category->label, sub->label
  uint32_t rowCount = 0, textCount = 0;
  std::vector<PlaceFieldLabel> labels;
  std::vector<PlaceCategory> categories;
  int32_t maxLabels = 0;
  // The map's symbols of the code pairs; set while the map loads, before
  // any handle reads.
  std::shared_ptr<const kxCategorySymbolTable> symbols;
};

class PlaceRecordSet {
 public:
  static constexpr uint32_t kFieldChars = 250;

  PlaceRecordSet(ExternalDBase* owner, MainLayRecord* table) : m_owner(owner), m_table(table) {}
  ~PlaceRecordSet();

  void Bind(int32_t database, const int16_t files[5], const int32_t types[5],
            const int32_t sets[3]);
  // The record set's block of the fast cache when one is loaded: n
  // 164-byte entries (one when n is 0), every one taken.
  void TakeFastCacheBlock();
  void CloneFrom(const PlaceRecordSet& source);
  void SetLayer(kxCPlaceLayerGroup* descriptor);
  bool EnsureInitialised();
  bool IsReady() { return EnsureInitialised(); }

  int32_t CategoryCount();
  const PlaceCategory* GetCategory(int32_t i);
  // Category i in code order (the accessors' order).
  int32_t CategoryIndexOfCode(uint8_t code);
  // The subcategory's 192-byte record (its name from byte 0).
  bool ReadSubcategoryRecord(const PlaceSubcategory& sub, uint8_t out[192]);
  uint32_t RowCount() { return EnsureInitialised() ? m_def->rowCount : 0; }

  bool ReadEntry(uint32_t row, char* name, kxOccurrence_t* occurrence, int32_t* count, bool select);
  bool ReadObjectWord(uint32_t row, uint32_t* out);
  // The 12-byte row record: name address, object word, part, category and
  // subcategory codes.
  bool ReadRowRecord(uint32_t row, uint8_t out[12]);
  // Texts of the last row read with labels: 0 the name, then one per label.
  const char* GetFieldText(int32_t i) const;
  int32_t LabelCount() const { return m_labelCount; }
  const PlaceFieldLabel* GetLabel(int32_t i) const;

  // The shared index set to category i (null when the category has none).
  kxCNameIndex* GetCategoryIndex(int32_t i);
  bool FindName(const char* key, int32_t* status, int32_t category);
  bool FindRow(const char* name, uint32_t address, uint32_t object, int16_t part, uint32_t* row,
               uint8_t categoryCode, uint8_t minSubcategory);
  bool GetLetterRanges(uint32_t key, kxLetterRange_t out[kxLetterClassCount]);
  kxCNameIndex* Index() const { return m_index; }

  std::shared_ptr<PlaceRecordSetDef> Definition() const { return m_def; }
  void SetSymbolTable(std::shared_ptr<const kxCategorySymbolTable> table) {
    if (m_def) m_def->symbols = std::move(table);
  }
  const kxCategorySymbolTable* SymbolTable() const {
    return m_def ? m_def->symbols.get() : nullptr;
  }

 private:
  bool LoadDefinition();
  bool ReadRowTexts(uint32_t address, char* buffer, uint32_t size, bool labels, bool cut);
  bool LoadText(uint32_t record);
  bool FindRowIn(int32_t category, const char* name, uint32_t address, uint32_t object,
                 int16_t part, uint32_t* row, uint8_t minSubcategory);

  ExternalDBase* m_owner;
  MainLayRecord* m_table;
  kxCPlaceLayerGroup* m_descriptor = nullptr;
  std::shared_ptr<PlaceRecordSetDef> m_def;
  kxCNameIndex* m_index = nullptr;
  int32_t m_indexCategory = -1;
  bool m_initialised = false;
  int32_t m_selectedCategory = -1, m_selectedSubcategory = -1;
  int32_t m_labelCount = 0;
  std::vector<std::string> m_fields;
  uint32_t m_textRecord = 0;
  uint8_t m_text[248] = {};
};
