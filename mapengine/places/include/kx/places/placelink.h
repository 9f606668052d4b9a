// The place link facet of a map feature: the bound object's row in a place
// table (row number and record key, each derived from the other through the
// table when needed), its category and subcategory with the category's
// name, the row's name and its further fields as label and value pairs.
// A place search presets it from a place entry, and then reads no table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kx/core/feature.h"

class ExternalDBase;
class MainLayRecord;

// A row of a place table as a search hands it out.
struct kxCPlaceEntry {
  bool valid = false;
  int32_t recordKey = -1;  // the row's name reference
  int32_t row = -1;
  uint8_t classCode = 255;
  uint8_t category = 255, subcategory = 255;
  int32_t occurrences = 0;
  MainLayRecord* table = nullptr;
};

// Fills an entry from row r of a table; false beyond the rows or when the
// row cannot be read.
bool kxReadPlaceEntry(MainLayRecord* table, int32_t row, kxCPlaceEntry* out);

class kxCPlaceLinkFacet : public kxCFacet {
 public:
  struct Field {
    std::string label, value;
    bool hidden = false;
  };

  // The place tables of the handle, and the place table number of each
  // catalogue layer (global layer index -> table, -1 none).
  void SetRegistry(ExternalDBase* registry, std::vector<int16_t> layerTables) {
    m_registry = registry;
    m_layerTables = std::move(layerTables);
  }

  void Clear() override;
  int32_t Load() override;
  void SetFromEntry(const kxCPlaceEntry& entry);

  const char* GetName();
  int32_t GetRecordKey();
  int32_t GetRow();
  int32_t GetFieldCount();
  const char* GetFieldLabel(int32_t i);
  const char* GetFieldValue(int32_t i);

  bool HasTable() const { return m_hasTable; }
  int32_t CategoryIndex() const { return m_category; }
  int32_t SubcategoryIndex() const { return m_subcategory; }
  const char* CategoryName() const { return m_hasCategoryName ? m_categoryName.c_str() : nullptr; }
  MainLayRecord* Table() const { return m_table; }

 private:
  void SetCategory(uint8_t category, uint8_t subcategory);
  bool LoadFields();

  ExternalDBase* m_registry = nullptr;
  std::vector<int16_t> m_layerTables;
  bool m_preset = false;
  bool m_hasTable = false;
  int32_t m_category = -1, m_subcategory = -1;
  bool m_hasCategoryName = false;
  std::string m_categoryName;
  bool m_hasName = false;
  char m_name[43] = {};
  bool m_hasKey = false;
  int32_t m_key = -1;
  bool m_hasRow = false;
  int32_t m_row = -1;
  bool m_fieldsLoaded = false;
  std::vector<Field> m_fields;
  MainLayRecord* m_table = nullptr;
  uint32_t m_object = 0;
  int16_t m_part = 0;
  int16_t m_layerId = -1;
};
