// Place layer accessors of a database handle: one accessor per place table
// of the handle's external place database, found by catalogue layer. An
// accessor walks its table by name with a cursor of its own (the table is
// released after every step, so several cursors can share it), and answers
// the category questions of a table whose rows live in a record set.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kx/names/nameindex.h"
#include "kx/places/placelink.h"

class ExternalDBase;
class MainLayRecord;
class PlaceRecordSet;

class kxCPlaceLayerAccessor {
 public:
  void SetTable(MainLayRecord* table);
  MainLayRecord* Table() const { return m_table; }
  bool IsReady() const;

  // Steps; each leaves the table released and the position in the cursor.
  bool FindName(const char* text, int32_t context, int32_t* status);
  bool First(int32_t context);
  bool Last(int32_t context);
  bool GoTo(uint32_t row, int32_t context);
  bool Next();
  bool Previous();
  kxIndexPos_t GetPosition() const { return m_position; }
  kxCPlaceLinkFacet& Link() { return m_link; }

  // Categories (record-set tables only).
  uint16_t GetCategoryCount();
  uint16_t GetSubcategoryCount(int32_t category);
  uint8_t GetCategoryCode(int32_t category);
  uint8_t GetSubcategoryCode(int32_t category, int32_t subcategory);
  int32_t CategoryIndexOf(uint8_t code);
  int32_t SubcategoryIndexOf(uint8_t categoryCode, uint8_t subcategoryCode);
  uint32_t GetCategoryValue(int32_t category, int32_t which);
  void GetCategoryName(char* buffer, uint32_t size, int32_t category, int32_t subcategory);
  uint32_t GetCategoryId(int32_t category, int32_t subcategory);

  uint32_t GetRowCount() const;
  bool ReadEntry(int32_t row, kxCPlaceEntry* entry, kxCPlaceLinkFacet* link);

 private:
  // The cursor's category (record sets) or the table's index.
  kxCNameIndex* Index();
  bool Took(bool ok, int32_t context, bool keepContext);
  PlaceRecordSet* m_set = nullptr;
  MainLayRecord* m_table = nullptr;
  kxIndexPos_t m_position;
  int32_t m_context = -1;
  kxCPlaceLinkFacet m_link;
};

class kxCPlaceLayerList {
 public:
  // layerTables: the place table number of each catalogue layer (-1 none).
  kxCPlaceLayerList(ExternalDBase* registry, std::vector<int16_t> layerTables);
  uint16_t Count() const { return static_cast<uint16_t>(m_accessors.size()); }
  kxCPlaceLayerAccessor* GetAccessor(int32_t layerIndex);
  kxCPlaceLayerAccessor* GetAccessorOfTable(int32_t table);

 private:
  ExternalDBase* m_registry;
  std::vector<int16_t> m_layerTables;
  std::vector<std::unique_ptr<kxCPlaceLayerAccessor>> m_accessors;
};
