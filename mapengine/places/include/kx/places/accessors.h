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
#include "kx/places/placetable.h"

class ExternalDBase;
struct kxGroupInfo_t;
using kxCPlaceLayerGroup = kxGroupInfo_t;
class MainLayRecord;
class PlaceRecordSet;
class kxCPlaceLayerList;
struct kxPlacePoint_t;

// The shapes of the map objects that carry place names: the point at a
// fraction of an object's line, or the object's own point when it has none.
class kxIPlaceGeometry {
 public:
  virtual ~kxIPlaceGeometry() = default;
  virtual bool PointAtFraction(const kxOccurrence_t& object, double fraction,
                               kxPlacePoint_t* out) = 0;
  virtual bool FallbackPoint(const kxOccurrence_t& object, kxPlacePoint_t* out) = 0;
};

// A house number placed on a row's map object.
struct kxHouseLocation_t {
  int32_t found = 0;
  int32_t kind = 3;  // 0, 1, 2; 3 without a number
  double fraction = 0.0;
  kxOccurrence_t object;
};

// One place layer group as the handle's group list holds it.
class kxCPlaceGroupElement {
 public:
  explicit kxCPlaceGroupElement(kxCPlaceLayerGroup* group) : m_group(group) {}
  kxCPlaceLayerGroup* Group() const { return m_group; }
  // The member layer of a category code.
  int16_t GetMemberLayer(uint8_t code) const;
  void GetName(char* buffer, uint32_t size) const;
  uint16_t MemberCount() const;

 private:
  kxCPlaceLayerGroup* m_group;
};

// The handle's groups, found by the layer key their members share.
class kxCPlaceGroupList {
 public:
  kxCPlaceGroupList(kxCPlaceLayerGroup* groups, uint16_t count);
  // The group table's index of the key; -1 without a table or a group.
  int32_t IndexOf(int16_t key) const;
  const kxCPlaceGroupElement* GetGroup(int16_t key) const;
  uint16_t Count() const { return static_cast<uint16_t>(m_elements.size()); }

 private:
  kxCPlaceLayerGroup* m_groups;
  std::vector<kxCPlaceGroupElement> m_elements;
};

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
  // The symbol of a code pair (subcategory code 255: the category itself)
  // from the record set's symbol table; 0xFFFF without one.
  uint16_t GetSymbol(uint8_t categoryCode, uint8_t subcategoryCode);
  uint16_t GetSymbolOf(int32_t category, int32_t subcategory);

  // The record set under the cursor (record-set tables only).
  bool RecordSetHasData();
  // Rows of the cursor's category, of the whole set before any step.
  uint32_t RecordSetCount();
  // Text `field` (0 the name, then one per label) of the cursor's row or of
  // a given row.
  bool ReadField(int32_t field, char* buffer, uint32_t size);
  bool ReadFieldAt(uint32_t row, int32_t field, char* buffer, uint32_t size);
  bool ReadRecord(uint32_t row, uint8_t out[12]);
  const kxCCollation& RecordSetCollation() const;
  // The group of the table's layer.
  const kxCPlaceGroupElement* GetGroup() const;

  uint32_t GetRowCount() const;
  bool ReadEntry(int32_t row, kxCPlaceEntry* entry, kxCPlaceLinkFacet* link);

  // The row's zip/city row and that row's four words (zero words read -1
  // from the second on).
  bool GetZipLink(int32_t row, int32_t* linked);
  bool GetZipWords(int32_t linked, int32_t words[4]);
  // The row's two address sides and/or where a number lies in its range;
  // both null: true.
  bool ReadAddress(int32_t row, kxAddressSides_t* address, const char* number,
                   kxHouseLocation_t* located);
  // The number's point on the row's first map object (no number: the middle
  // of a row without range).
  bool LocateHouseNumber(const char* number, int32_t row, kxHouseLocation_t* located,
                         kxPlacePoint_t* point);
  void SetList(kxCPlaceLayerList* list) { m_list = list; }

 private:
  // The cursor's category (record sets) or the table's index.
  kxCNameIndex* Index();
  bool Took(bool ok, int32_t context, bool keepContext);
  PlaceRecordSet* m_set = nullptr;
  MainLayRecord* m_table = nullptr;
  kxIndexPos_t m_position;
  int32_t m_context = -1;
  kxCPlaceLinkFacet m_link;
  kxCPlaceLayerList* m_list = nullptr;
};

class kxCPlaceLayerList {
 public:
  // layerTables: the place table number of each catalogue layer (-1 none).
  kxCPlaceLayerList(ExternalDBase* registry, std::vector<int16_t> layerTables);
  uint16_t Count() const { return static_cast<uint16_t>(m_accessors.size()); }
  kxCPlaceLayerAccessor* GetAccessor(int32_t layerIndex);
  kxCPlaceLayerAccessor* GetAccessorOfTable(int32_t table);
  kxIPlaceGeometry* Geometry() const { return m_geometry; }
  void BindGroups(const kxCPlaceGroupList* groups) { m_groups = groups; }
  const kxCPlaceGroupList* Groups() const { return m_groups; }
  void SetGeometry(kxIPlaceGeometry* geometry) { m_geometry = geometry; }

 private:
  ExternalDBase* m_registry;
  std::vector<int16_t> m_layerTables;
  std::vector<std::unique_ptr<kxCPlaceLayerAccessor>> m_accessors;
  kxIPlaceGeometry* m_geometry = nullptr;
  const kxCPlaceGroupList* m_groups = nullptr;
};
