// Place layer accessors: cursor steps over a place table or one category of
// its record set, and the category questions.
#include "kx/places/accessors.h"

#include <cstdio>
#include <cstring>

#include "ce/bytes.h"
#include "kx/places/externaldb.h"
#include "kx/places/housenumber.h"
#include "kx/places/placelayer.h"
#include "kx/places/recordset.h"

// Rebinding drops everything that belonged to the old table: link, position and category context.
// A null m_set marks a plain table, and the methods below branch on it. Context -1 means that no
// category has been chosen, and position 0 that the cursor stands on no row.
void kxCPlaceLayerAccessor::SetTable(MainLayRecord* table) {
  m_link.Clear();
  m_table = table;
  m_set = table ? table->RecordSet() : nullptr;
  m_position = {};
  m_context = -1;
  if (table) table->ReleasePosition();
}

// A record set is judged by its categories, even if they hold no rows; a plain table is judged by
// its rows.
bool kxCPlaceLayerAccessor::IsReady() const {
  if (!m_table) return false;
  if (m_set) return m_set->CategoryCount() > 0;
  return m_table->RowCount() > 0;
}

// With no category chosen the index of category 0 is used. A plain table has no index here, so its
// cursor steps by row number instead.
kxCNameIndex* kxCPlaceLayerAccessor::Index() {
  if (!m_table) return nullptr;
  if (m_set) return m_set->GetCategoryIndex(m_context < 0 ? 0 : m_context);
  return nullptr;
}

// Common end of the cursor moves. On success the shared position is copied into this cursor; on
// failure the cursor stays where it was. The position is read before ReleasePosition, which runs
// on both outcomes. Callers with a record set pass keepContext true because they have already
// stored the context themselves.
bool kxCPlaceLayerAccessor::Took(bool ok, int32_t context, bool keepContext) {
  if (ok) {
    if (m_set) {
      m_position = m_set->Index()->GetPosition();
    } else {
      m_position = {static_cast<uint32_t>(m_table->CurrentRow()), 0};
    }
    m_link.Clear();
    if (!keepContext) m_context = context;
  }
  m_table->ReleasePosition();
  return ok;
}

// A negative context searches category 0 but is stored as given, so RecordSetCount afterwards
// still counts the whole set. A failed search changes neither position nor context.
bool kxCPlaceLayerAccessor::FindName(const char* text, int32_t context, int32_t* status) {
  if (!m_table || !text) return false;
  if (m_set) {
    kxCNameIndex* index = m_set->GetCategoryIndex(context < 0 ? 0 : context);
    bool ok = index && index->Find(text, status);
    if (ok) m_context = context;
    return Took(ok, context, true);
  }
  return Took(m_table->FindName(text, status), context, false);
}

bool kxCPlaceLayerAccessor::First(int32_t context) {
  if (!m_table) return false;
  if (m_set) {
    kxCNameIndex* index = m_set->GetCategoryIndex(context < 0 ? 0 : context);
    bool ok = index && index->First();
    if (ok) m_context = context;
    return Took(ok, context, true);
  }
  return Took(m_table->First(), context, false);
}

bool kxCPlaceLayerAccessor::Last(int32_t context) {
  if (!m_table) return false;
  if (m_set) {
    kxCNameIndex* index = m_set->GetCategoryIndex(context < 0 ? 0 : context);
    bool ok = index && index->Last();
    if (ok) m_context = context;
    return Took(ok, context, true);
  }
  return Took(m_table->Last(), context, false);
}

// Rows count from 1, and 0 is refused because it stands for no position. With a record set the
// index must reach the row before the cursor takes it. A plain table is not read here: the number
// is stored and compared with the row count.
bool kxCPlaceLayerAccessor::GoTo(uint32_t row, int32_t context) {
  if (!m_table || row == 0) return false;
  kxCNameIndex* index = m_set ? m_set->GetCategoryIndex(context < 0 ? 0 : context) : nullptr;
  bool ok = false;
  if (m_set) {
    ok = index && index->Seek({row, 0});
    if (ok) m_context = context;
    return Took(ok, context, true);
  }
  m_position = {row, 0};
  m_context = context;
  m_link.Clear();
  return row <= static_cast<uint32_t>(m_table->RowCount());
}

// Next and Previous first return the shared index to this cursor's
// position, so other cursors over the same table do not disturb it.
bool kxCPlaceLayerAccessor::Next() {
  if (!m_table || m_position.first == 0) return false;
  if (m_set) {
    kxCNameIndex* index = Index();
    bool ok = index && index->Seek(m_position) && index->Next();
    return Took(ok, m_context, true);
  }
  // A plain table needs no seek, since the cursor's own number is the whole position. With 5 rows,
  // a cursor on row 5 gets false and stays there.
  if (m_position.first >= static_cast<uint32_t>(m_table->RowCount())) return false;
  ++m_position.first;
  m_link.Clear();
  return true;
}

bool kxCPlaceLayerAccessor::Previous() {
  // Row 1 and the unset position 0 are both refused here, before any index is asked.
  if (!m_table || m_position.first <= 1) return false;
  if (m_set) {
    kxCNameIndex* index = Index();
    bool ok = index && index->Seek(m_position) && index->Previous();
    return Took(ok, m_context, true);
  }
  --m_position.first;
  m_link.Clear();
  return true;
}

uint16_t kxCPlaceLayerAccessor::GetCategoryCount() {
  return m_set ? static_cast<uint16_t>(m_set->CategoryCount()) : 0;
}

uint16_t kxCPlaceLayerAccessor::GetSubcategoryCount(int32_t category) {
  const PlaceCategory* c = m_set ? m_set->GetCategory(category) : nullptr;
  return c ? static_cast<uint16_t>(c->subcategories.size()) : 0;
}

// 255 is the answer for an unknown category. GetSymbol reads 255 as subcategory 0 when it comes in
// as the subcategory code.
uint8_t kxCPlaceLayerAccessor::GetCategoryCode(int32_t category) {
  const PlaceCategory* c = m_set ? m_set->GetCategory(category) : nullptr;
  return c ? c->code : 255;
}

uint8_t kxCPlaceLayerAccessor::GetSubcategoryCode(int32_t category, int32_t subcategory) {
  const PlaceCategory* c = m_set ? m_set->GetCategory(category) : nullptr;
  if (!c || subcategory < 0 || static_cast<size_t>(subcategory) >= c->subcategories.size()) {
    return 255;
  }
  return c->subcategories[static_cast<size_t>(subcategory)].code;
}

// The index is computed from the code, not looked up in the categories' own code fields: code 3
// gives index 2 if there are at least three categories. The wrapped 255 for code 0 then fails the
// count test like any other code that is too large.
int32_t kxCPlaceLayerAccessor::CategoryIndexOf(uint8_t code) {
  uint8_t i = static_cast<uint8_t>(code - 1);  // code 0 wraps to 255
  return i < GetCategoryCount() ? i : -1;
}

// Works like CategoryIndexOf, one level down: codes (2, 4) give index 3 if category index 1 has at
// least four subcategories. An unknown category ends the lookup before its subcategories are
// counted.
int32_t kxCPlaceLayerAccessor::SubcategoryIndexOf(uint8_t categoryCode, uint8_t subcategoryCode) {
  int32_t c = CategoryIndexOf(categoryCode);
  if (c < 0) return -1;
  uint8_t s = static_cast<uint8_t>(subcategoryCode - 1);
  return s < GetSubcategoryCount(c) ? s : -1;
}

uint32_t kxCPlaceLayerAccessor::GetCategoryValue(int32_t category, int32_t which) {
  const PlaceCategory* c = m_set ? m_set->GetCategory(category) : nullptr;
  if (!c) return 0;
  return which == 0 ? c->first : c->last;
}

void kxCPlaceLayerAccessor::GetCategoryName(char* buffer, uint32_t size, int32_t category,
                                            int32_t subcategory) {
  if (!buffer || size == 0) return;
  // Emptied first, so an unknown category or an unreadable subcategory record leaves an empty
  // string.
  buffer[0] = '\0';
  const PlaceCategory* c = m_set ? m_set->GetCategory(category) : nullptr;
  if (!c) return;
  if (subcategory == -1) {
    std::snprintf(buffer, size, "%s", c->name);
    return;
  }
  uint8_t rec[192];
  if (subcategory < 0 || static_cast<size_t>(subcategory) >= c->subcategories.size() ||
      !m_set->ReadSubcategoryRecord(c->subcategories[static_cast<size_t>(subcategory)], rec)) {
    return;
  }
  std::snprintf(buffer, size, "%.*s", 188, reinterpret_cast<const char*>(rec));
}

uint32_t kxCPlaceLayerAccessor::GetCategoryId(int32_t category, int32_t subcategory) {
  const PlaceCategory* c = m_set ? m_set->GetCategory(category) : nullptr;
  if (!c) return 0;
  // For the category itself (-1) the result is its row count, taken from memory; a subcategory's
  // value has to be read from its record.
  if (subcategory == -1) return c->rowCount;
  uint8_t rec[192];
  if (subcategory < 0 || static_cast<size_t>(subcategory) >= c->subcategories.size() ||
      !m_set->ReadSubcategoryRecord(c->subcategories[static_cast<size_t>(subcategory)], rec)) {
    return 0;
  }
  return ce::get_le32(rec + 184);
}

uint32_t kxCPlaceLayerAccessor::GetRowCount() const {
  if (!m_table) return 0;
  return m_set ? m_set->RowCount() : static_cast<uint32_t>(m_table->RowCount());
}

// False can also mean that the entry was read but is marked invalid. The link is filled from the
// entry in that case too, so callers must go by the result and not by the link.
bool kxCPlaceLayerAccessor::ReadEntry(int32_t row, kxCPlaceEntry* entry, kxCPlaceLinkFacet* link) {
  if (!entry || row < 1 || static_cast<uint32_t>(row) > GetRowCount()) return false;
  if (!kxReadPlaceEntry(m_table, row, entry)) return false;
  if (link) link->SetFromEntry(*entry);
  return entry->valid;
}

// Accessors are created in registry order, so an accessor's index is its place table's number,
// which GetAccessorOfTable relies on. The parameter has been moved from by the time the body runs,
// so the loop hands on the member m_layerTables.
kxCPlaceLayerList::kxCPlaceLayerList(ExternalDBase* registry, std::vector<int16_t> layerTables)
    : m_registry(registry), m_layerTables(std::move(layerTables)) {
  uint16_t n = registry ? registry->PlaceTableCount() : 0;
  for (uint16_t i = 0; i < n; ++i) {
    m_accessors.push_back(std::make_unique<kxCPlaceLayerAccessor>());
    m_accessors.back()->SetTable(registry->GetPlaceTable(i));
    m_accessors.back()->Link().SetRegistry(registry, m_layerTables);
    m_accessors.back()->SetList(this);
  }
}

kxCPlaceLayerAccessor* kxCPlaceLayerList::GetAccessorOfTable(int32_t table) {
  return table >= 0 && static_cast<size_t>(table) < m_accessors.size()
             ? m_accessors[static_cast<size_t>(table)].get()
             : nullptr;
}

// Goes from layer to table number to accessor. With layer tables {2, -1, 0} and three place
// tables, layer 0 gives accessor 2, while layer 1 gives null because its table number is negative.
kxCPlaceLayerAccessor* kxCPlaceLayerList::GetAccessor(int32_t layerIndex) {
  if (layerIndex < 0 || static_cast<size_t>(layerIndex) >= m_layerTables.size()) return nullptr;
  return GetAccessorOfTable(m_layerTables[static_cast<size_t>(layerIndex)]);
}

// Answers for plain tables only; with a record set the result is false and *linked is left alone.
bool kxCPlaceLayerAccessor::GetZipLink(int32_t row, int32_t* linked) {
  if (!m_table || !linked || m_set) return false;
  bool ok = m_table->GetZipRowKey(row, linked);
  m_table->ReleasePosition();
  return ok;
}

bool kxCPlaceLayerAccessor::GetZipWords(int32_t linked, int32_t words[4]) {
  ZipCityTbl* zip = m_table ? m_table->ZipTable() : nullptr;
  uint32_t w[4];
  if (!zip || !words || linked < 1 || !zip->ReadRecord(linked, w)) return false;
  words[0] = static_cast<int32_t>(w[0]);
  // A zero in the last three words means no value and becomes -1, while word 0 is passed on
  // unchanged: {10115, 7, 0, 0} becomes {10115, 7, -1, -1}.
  for (int i = 1; i < 4; ++i) words[i] = w[i] == 0 ? -1 : static_cast<int32_t>(w[i]);
  return true;
}

bool kxCPlaceLayerAccessor::ReadAddress(int32_t row, kxAddressSides_t* address, const char* number,
                                        kxHouseLocation_t* located) {
  // With nothing asked for, the call succeeds without looking at the table or the row.
  if (!address && !located) return true;
  if (!m_table || m_set) return false;
  char name[44];
  // GetAddressTexts and HouseNumberInRange take no row number, so the row must be read before
  // either is called.
  if (!m_table->ReadRow(row, name, nullptr, true)) return false;
  if (address && !m_table->GetAddressTexts(address)) return false;
  if (located) {
    if (number && *number) {
      // A number outside the street's range is not a failure: found becomes 0 and the method still
      // returns true.
      located->found =
          m_table->HouseNumberInRange(number, &located->kind, &located->fraction) ? 1 : 0;
    } else {
      located->found = 0;
      located->kind = 3;
      located->fraction = 0.0;
    }
  }
  return true;
}

// Turns a house number into a point on the first object of the street row. Unlike ReadAddress, a
// number outside the range makes the call fail.
bool kxCPlaceLayerAccessor::LocateHouseNumber(const char* number, int32_t row,
                                              kxHouseLocation_t* located, kxPlacePoint_t* point) {
  if (!m_table || m_set || !located || !point) return false;
  char name[44];
  std::vector<kxOccurrence_t> objects;
  if (!m_table->ReadRow(row, name, &objects, true) || objects.empty()) return false;
  double fraction = 0.0;
  int32_t kind = 0;
  if (!number || !*number) {
    // Without a number only a street that has no house numbers gets a point, halfway along the
    // object. For a numbered street the caller must supply one.
    if (!m_table->HasNoHouseNumbers()) return false;
    fraction = 0.5;
  } else {
    located->found = m_table->HouseNumberInRange(number, &kind, &fraction) ? 1 : 0;
    if (!located->found) return false;
  }
  // Kinds 0 and 1 are kept and all others are folded into 2. The result is filled in before the
  // geometry is asked, so it may be set although the method returns false.
  located->kind = kind == 0 || kind == 1 ? kind : 2;
  located->fraction = fraction;
  located->object = objects.front();
  kxIPlaceGeometry* geometry = m_list ? m_list->Geometry() : nullptr;
  return geometry && geometry->PointAtFraction(objects.front(), fraction, point);
}

uint16_t kxCPlaceLayerAccessor::GetSymbol(uint8_t categoryCode, uint8_t subcategoryCode) {
  const kxCategorySymbolTable* table = m_set ? m_set->SymbolTable() : nullptr;
  if (!table) return 0xFFFF;
  // Code 255 stands for the category as a whole, which the symbol table keeps under subcategory 0.
  // The answer 0xFFFF means that there is no symbol.
  const int32_t sub = subcategoryCode == 255 ? 0 : subcategoryCode;
  const kxCategorySymbolTable::Item* item = table->GetItem(table->GetItemIndex(categoryCode, sub));
  return item ? item->a : 0xFFFF;
}

// Translates indexes into codes for GetSymbol. A subcategory index out of range also yields 255,
// so it gets the symbol of the whole category.
uint16_t kxCPlaceLayerAccessor::GetSymbolOf(int32_t category, int32_t subcategory) {
  return GetSymbol(GetCategoryCode(category),
                   subcategory == -1 ? 255 : GetSubcategoryCode(category, subcategory));
}

bool kxCPlaceLayerAccessor::RecordSetHasData() { return m_set && m_set->RowCount() > 0; }

// Counts the rows the cursor moves over: the whole set while the context is negative, otherwise
// the chosen category.
uint32_t kxCPlaceLayerAccessor::RecordSetCount() {
  if (!m_set) return 0;
  if (m_context < 0) return m_set->RowCount();
  const PlaceCategory* c = m_set->GetCategory(m_context);
  return c ? c->rowCount : 0;
}

bool kxCPlaceLayerAccessor::ReadField(int32_t field, char* buffer, uint32_t size) {
  return m_position.first != 0 && ReadFieldAt(m_position.first, field, buffer, size);
}

bool kxCPlaceLayerAccessor::ReadFieldAt(uint32_t row, int32_t field, char* buffer, uint32_t size) {
  if (!buffer || size == 0) return false;
  buffer[0] = '\0';
  char name[44];
  if (!m_set || row == 0 || !m_set->ReadEntry(row, name, nullptr, nullptr, true)) return false;
  // GetFieldText takes no row, so it depends on the ReadEntry call just above; no other read of
  // the set may come between the two.
  const char* text = m_set->GetFieldText(field);
  if (!text) return false;
  std::snprintf(buffer, size, "%s", text);
  return true;
}

bool kxCPlaceLayerAccessor::ReadRecord(uint32_t row, uint8_t out[12]) {
  return m_set && out && row != 0 && m_set->ReadRowRecord(row, out);
}

// Callers get a usable collation in every case, the default one when there is no record set or no
// index.
const kxCCollation& kxCPlaceLayerAccessor::RecordSetCollation() const {
  if (m_set && m_set->Index()) return m_set->Index()->collation;
  return kxCCollation::GetDefault();
}

const kxCPlaceGroupElement* kxCPlaceLayerAccessor::GetGroup() const {
  const kxCPlaceGroupList* groups = m_list ? m_list->Groups() : nullptr;
  const kxCPlaceLayerGroup* layer = m_table ? m_table->Descriptor() : nullptr;
  return groups && layer ? groups->GetGroup(layer->layerKey) : nullptr;
}

// Elements hold pointers into the caller's array, so the array must outlive this list and must not
// be moved. A null array gives an empty list.
kxCPlaceGroupList::kxCPlaceGroupList(kxCPlaceLayerGroup* groups, uint16_t count)
    : m_groups(groups) {
  for (uint16_t i = 0; groups && i < count; ++i) m_elements.emplace_back(&groups[i]);
}

// Negative keys match nothing, even if a group carries one. If two groups share a key, the first
// one wins.
int32_t kxCPlaceGroupList::IndexOf(int16_t key) const {
  if (!m_groups || key < 0) return -1;
  for (size_t i = 0; i < m_elements.size(); ++i) {
    if (m_elements[i].Group()->layerKey == key) return static_cast<int32_t>(i);
  }
  return -1;
}

const kxCPlaceGroupElement* kxCPlaceGroupList::GetGroup(int16_t key) const {
  const int32_t i = IndexOf(key);
  return i >= 0 && static_cast<size_t>(i) < m_elements.size() ? &m_elements[static_cast<size_t>(i)]
                                                              : nullptr;
}

int16_t kxCPlaceGroupElement::GetMemberLayer(uint8_t code) const {
  return m_group ? m_group->GetMemberLayer(code) : -1;
}

void kxCPlaceGroupElement::GetName(char* buffer, uint32_t size) const {
  if (!buffer || size == 0) return;
  std::snprintf(buffer, size, "%s", m_group ? m_group->name.c_str() : "");
}

uint16_t kxCPlaceGroupElement::MemberCount() const {
  return m_group ? static_cast<uint16_t>(m_group->Members().size()) : 0;
}
