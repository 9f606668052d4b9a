// Place link facet: loaded from the feature's name facet (place key, layer,
// category codes), or preset from a place entry.
#include "kx/places/placelink.h"

#include <cstring>

#include "kx/core/placereffacet.h"
#include "kx/places/externaldb.h"
#include "kx/places/recordset.h"

// valid is set last, so an entry whose second read fails is partly filled but still marked
// invalid. Rows count from 1.
bool kxReadPlaceEntry(MainLayRecord* table, int32_t row, kxCPlaceEntry* out) {
  if (!out) return false;
  *out = kxCPlaceEntry();
  kxPlaceEntry_t e;
  if (!table || row < 1 || !table->ReadRowRecord(row, &e)) return false;
  out->recordKey = static_cast<int32_t>(e.name);
  out->row = row;
  out->classCode = e.kind;
  out->occurrences = e.occurrences;
  out->table = table;
  // Only a table with a record set supplies category codes, from the last two bytes of its 12-byte
  // row record.
  if (PlaceRecordSet* set = table->RecordSet()) {
    uint8_t r[12];
    if (!set->ReadRowRecord(static_cast<uint32_t>(row), r)) return false;
    out->category = r[10];
    out->subcategory = r[11];
  }
  out->valid = true;
  return true;
}

// Also drops m_preset, so a caller that wants a preset facet has to set it afterwards.
void kxCPlaceLinkFacet::Clear() {
  m_bLoaded = 0;
  m_preset = false;
  m_hasTable = false;
  m_category = m_subcategory = -1;
  m_hasCategoryName = false;
  m_categoryName.clear();
  m_hasName = false;
  m_name[0] = '\0';
  m_hasKey = false;
  m_key = -1;
  m_hasRow = false;
  m_row = -1;
  m_fieldsLoaded = false;
  m_fields.clear();
  m_table = nullptr;
  m_object = 0;
  m_part = 0;
  m_layerId = -1;
}

// Needs m_table in place. The stored values are indexes, one below the codes: category code 3
// becomes 2. An unknown category changes nothing, while an unknown subcategory under a known
// category becomes -1.
void kxCPlaceLinkFacet::SetCategory(uint8_t category, uint8_t subcategory) {
  PlaceRecordSet* set = m_table ? m_table->RecordSet() : nullptr;
  if (!set) return;
  // Codes count from 1; code 0 wraps to 255 and never matches.
  uint8_t c = static_cast<uint8_t>(category - 1);
  const PlaceCategory* cat = c < set->CategoryCount() ? set->GetCategory(c) : nullptr;
  if (!cat) return;
  m_category = c;
  m_categoryName = cat->name;
  m_hasCategoryName = true;
  uint8_t s = static_cast<uint8_t>(subcategory - 1);
  m_subcategory = s < cat->subcategories.size() ? s : -1;
}

// A preset facet is kept as it is. Otherwise the name facet supplies either a row or a record key,
// depending on KeyedByRow, and GetRow or GetRecordKey works out the other one on demand.
int32_t kxCPlaceLinkFacet::Load() {
  if (m_preset) {
    m_bLoaded = 1;
    return 1;
  }
  Clear();
  if (!m_pOwner || m_pOwner->State() == 0) return 0;
  kxCNameFacet* name = m_pOwner->GetNameFacet();
  if (!name) return 0;
  const int32_t key = name->PlaceKey();
  if (name->KeyedByRow()) {
    m_row = key;
    m_hasRow = true;
  } else {
    m_key = key;
    m_hasKey = true;
  }
  m_object = name->m_nObjectId;
  m_part = static_cast<int16_t>(name->m_nOffset);
  // A layer index outside the list leaves the table null. Load still reports success, and the
  // getters then answer with null, -1 or 0.
  if (m_registry && name->m_nLayerIndex >= 0 &&
      static_cast<size_t>(name->m_nLayerIndex) < m_layerTables.size()) {
    m_table = m_registry->GetPlaceTable(m_layerTables[static_cast<size_t>(name->m_nLayerIndex)]);
  }
  m_hasTable = m_table && key != -1;
  if (m_hasTable && name->m_bIsPoi) SetCategory(name->Category(), name->Subcategory());
  m_bLoaded = 1;
  return 1;
}

// An invalid entry still yields a loaded facet, one without a table. The preset flag is set after
// Clear, which would erase it, and keeps a later Load from replacing these values.
void kxCPlaceLinkFacet::SetFromEntry(const kxCPlaceEntry& entry) {
  Clear();
  if (entry.valid) {
    m_hasTable = true;
    m_table = entry.table;
    m_hasKey = true;
    m_key = entry.recordKey;
    m_hasRow = true;
    m_row = entry.row;
    SetCategory(entry.category, entry.subcategory);
  }
  m_preset = true;
  m_bLoaded = 1;
}

const char* kxCPlaceLinkFacet::GetName() {
  if (!m_bLoaded) return nullptr;
  // A type 15 object's name is the entry its place reference names.
  kxCNameFacet* kind = m_pOwner != nullptr ? m_pOwner->GetNameFacet() : nullptr;
  if (kind != nullptr && kind->m_nRecordType == 15) {
    auto* ref = dynamic_cast<kxCPlaceRefFacet*>(m_pOwner->GetPlaceRefFacet());
    return ref != nullptr ? ref->GetName() : nullptr;
  }
  if (!m_hasTable || !m_table) return nullptr;
  if (m_hasName) return m_name;
  bool ok = false;
  // A known row is used directly; only without one does the record key lead to the name.
  if (m_hasRow && m_row != -1) {
    ok = m_table->GetName(m_row, m_name, sizeof m_name, true, false);
  } else if (GetRecordKey() != -1) {
    ok = m_table->GetNameByReference(static_cast<uint32_t>(m_key), m_name, sizeof m_name, true);
  }
  // Failure is not remembered, so the next call tries the read again.
  if (!ok) {
    m_name[0] = '\0';
    return nullptr;
  }
  m_hasName = true;
  return m_name;
}

// Reads the key from the row record when only the row is known, and keeps it. A failed read leaves
// m_hasKey false, so it is tried again.
int32_t kxCPlaceLinkFacet::GetRecordKey() {
  if (!m_bLoaded || !m_hasTable) return -1;
  if (m_hasKey) return m_key;
  kxPlaceEntry_t e;
  if (m_table && m_row != -1 && m_table->ReadRowRecord(m_row, &e)) {
    m_key = static_cast<int32_t>(e.name);
    m_hasKey = true;
    return m_key;
  }
  m_key = -1;
  return -1;
}

// The reverse of GetRecordKey: searches for the row by key together with layer, object and part,
// and keeps it once found.
int32_t kxCPlaceLinkFacet::GetRow() {
  if (!m_bLoaded || !m_hasTable) return -1;
  if (m_hasRow) return m_row;
  int32_t row = -1;
  if (m_table && m_hasKey && m_key != -1 &&
      m_table->FindRowOfObject(static_cast<uint32_t>(m_key), m_layerId, m_object, m_part, &row)) {
    m_row = row;
    m_hasRow = true;
    return m_row;
  }
  m_row = -1;
  return -1;
}

// Column texts belong to the row that ReadRow has just loaded, so that call must succeed before
// the loop runs.
bool kxCPlaceLinkFacet::LoadFields() {
  m_fields.clear();
  m_fieldsLoaded = false;
  int32_t r = GetRow();
  char name[44];
  if (r == -1 || !m_table) return false;
  m_table->ReleasePosition();
  if (!m_table->ReadRow(r, name, nullptr, true)) return false;
  PlaceRecordSet* set = m_table->RecordSet();
  int32_t n = m_table->ColumnCount();
  if (set && n != 0) --n;  // a record set's first field is the name
  for (int32_t i = 0; i < n; ++i) {
    // With a record set of five columns, n is 4 and the columns read are 1 to 4; without one, all
    // columns from 0 are read.
    int32_t d = set ? i + 1 : i;
    Field f;
    const char* value = m_table->GetColumnText(d);
    f.value = value ? value : "";
    if (set) {
      const PlaceFieldLabel* label = set->GetLabel(d);
      f.label = label ? label->text : "";
      // A field is shown only if it has a label of type 1. Tables without a record set do not set
      // this flag here.
      f.hidden = !label || label->type != 1;
    }
    m_fields.push_back(f);
  }
  m_fieldsLoaded = true;
  return true;
}

// Loads on first use. After a failed load the list is empty, so the count is 0 and the next call
// tries again.
int32_t kxCPlaceLinkFacet::GetFieldCount() {
  if (!m_bLoaded || !m_hasTable) return 0;
  if (!m_fieldsLoaded) LoadFields();
  return static_cast<int32_t>(m_fields.size());
}

const char* kxCPlaceLinkFacet::GetFieldLabel(int32_t i) {
  // GetFieldCount must run before the list is indexed, since it does the loading. The pointer
  // lasts until the fields are cleared or loaded again.
  return i >= 0 && i < GetFieldCount() ? m_fields[static_cast<size_t>(i)].label.c_str() : nullptr;
}

const char* kxCPlaceLinkFacet::GetFieldValue(int32_t i) {
  return i >= 0 && i < GetFieldCount() ? m_fields[static_cast<size_t>(i)].value.c_str() : nullptr;
}
