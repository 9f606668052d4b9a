// Place record sets: the category tree (categories, their subcategories and
// field labels through the three sets), the rows, and the row texts (name,
// then field texts ended by 0x09; 0x07 or 0x00 ends a row's texts).
#include "kx/places/recordset.h"

#include <algorithm>
#include <cstring>

#include "ce/bytes.h"
#include "kx/layers/fastcache.h"
#include "kx/places/externaldb.h"
#include "kx/places/maprecord.h"
#include "kx/places/placelayer.h"
#include "kx/places/placetable.h"

namespace {

constexpr uint32_t kCategoryBytes = 200;
constexpr uint32_t kSubcategoryBytes = 192;
constexpr uint32_t kLabelBytes = 26;
constexpr uint32_t kTextBytes = 248;
// Fast cache block: entry count, category count, row count, then from byte
// 24 one item per category (address, code, name from byte 5).
constexpr uint32_t kCacheItemsAt = 24;
// Also the size of PooledName's buffer, so a pooled name has at most 39 characters.
constexpr uint32_t kCacheItemBytes = 40;

// A name field of up to `size` bytes (a full field has no terminator), as
// the pool's copy; null when out of memory.
const char* PooledName(int32_t pool, const uint8_t* field, size_t size) {
  // Zero-filled, and at most 39 bytes are copied in, so the text is terminated even when the field
  // is full.
  char text[kCacheItemBytes] = {};
  const size_t n = strnlen(reinterpret_cast<const char*>(field), std::min(size, sizeof text - 1));
  std::memcpy(text, field, n);
  return kxPlaceRegistries::Intern(pool, text);
}

}  // namespace

PlaceRecordSet::~PlaceRecordSet() {
  if (m_index) kxCNameIndex::Destroy(m_index);
}

// Starts a new definition, so record sets cloned earlier keep the old one. As LoadDefinition uses
// them, types are categories (0), rows (2), texts (3) and labels (4); sets lead from category to
// subcategories (0), category to labels (1) and subcategory to labels (2). Files 2 and 3 hold the
// rows and the texts.
void PlaceRecordSet::Bind(int32_t database, const int16_t files[5], const int32_t types[5],
                          const int32_t sets[3]) {
  m_def = std::make_shared<PlaceRecordSetDef>();
  m_def->database = database;
  std::copy(files, files + 5, m_def->files);
  std::copy(types, types + 5, m_def->types);
  std::copy(sets, sets + 3, m_def->sets);
}

// Gives the category addresses, codes and names early, without a database walk. The rest, such as
// labels, subcategories and row ranges, is still filled in by LoadDefinition, which is why this
// sets fromCache and not loaded.
void PlaceRecordSet::TakeFastCacheBlock() {
  const uint8_t* block = kxFastCacheTake(kxFastDbRecordSize);
  if (!block || !m_def) return;
  const uint32_t n = ce::get_le32(block);
  // The block's entries follow one another in the loaded cache; a block
  // running past its end keeps only the entries there are.
  uint32_t entries = n ? 1 : 0;
  while (entries < n && kxFastCacheTake(kxFastDbRecordSize)) ++entries;
  if (n == 0) return;
  const uint32_t categories = ce::get_le32(block + 4);
  // Computed in 64 bits so that a huge count cannot wrap round to a small size. Three categories
  // need 24 + 3 * 40 = 144 bytes.
  const uint64_t need = kCacheItemsAt + uint64_t{kCacheItemBytes} * categories;
  // Map data: a count whose items do not fit the entries taken is refused,
  // and the categories are read from the database instead.
  if (entries < n || need > uint64_t{entries} * kxFastDbRecordSize) return;
  PlaceRecordSetDef& d = *m_def;
  d.categories.assign(categories, PlaceCategory());
  for (uint32_t i = 0; i < categories; ++i) {
    const uint8_t* item = block + kCacheItemsAt + kCacheItemBytes * i;
    PlaceCategory& c = d.categories[i];
    c.address = ce::get_le32(item);
    c.code = item[4];
    c.name = PooledName(kxPlaceRegistries::kCategoryNames, item + 5, kCacheItemBytes - 5);
    if (!c.name) {
      // Out of memory: the categories are read from the database instead.
      d.categories.clear();
      return;
    }
  }
  d.rowCount = ce::get_le32(block + 8);
  d.fromCache = true;
}

void PlaceRecordSet::CloneFrom(const PlaceRecordSet& source) {
  // The definition is shared: the last record set holding it frees it.
  m_def = source.m_def;
}

void PlaceRecordSet::SetLayer(kxCPlaceLayerGroup* descriptor) {
  m_descriptor = descriptor;
  // EnsureInitialised returns early once it has run, so a descriptor attached after that gets its
  // map sized here. If the count is not known yet, EnsureInitialised does it later.
  if (m_def && (m_def->loaded || m_def->fromCache) && descriptor) {
    descriptor->SizeCategoryMap(static_cast<uint16_t>(m_def->categories.size()));
  }
}

// Walks the categories and, under each, its labels and subcategories. The lock belongs to the
// shared definition, so clones wait for one another and the later ones find it loaded.
bool PlaceRecordSet::LoadDefinition() {
  PlaceRecordSetDef& d = *m_def;
  std::lock_guard<std::mutex> hold(d.lock);
  if (d.loaded) return true;
  DbTask* task = m_owner->Task();
  const int32_t db = d.database;
  // The low 24 bits of the last record's address are its record number, used as the count:
  // 0x02000011 gives 17.
  auto lastOf = [&](int32_t type) -> uint32_t {
    DbAddress a = 0;
    if (d_reclast(type, task, db) != 0 || d_crget(&a, task, db) != 0) return 0;
    return a & 0xFFFFFFu;
  };
  d.rowCount = lastOf(d.types[2]);
  d.textCount = lastOf(d.types[3]);
  uint32_t labelCapacity = lastOf(d.types[4]);
  // An earlier walk may have failed halfway, so its labels are dropped. Cached categories stay,
  // since the walk overwrites them by index and uses their number as its limit.
  d.labels.clear();
  if (!d.fromCache) d.categories.clear();
  d.maxLabels = 0;
  // Without rows there is nothing to walk, and the definition counts as loaded.
  if (d.rowCount == 0) {
    d.loaded = true;
    return true;
  }
  // Labels of the current owner of a set, into the label list.
  auto readLabels = [&](int32_t set, std::vector<int32_t>* out) -> bool {
    int32_t count = 0;
    if (d_setor(set, task, db) != 0 || d_members(set, &count, task, db) != 0) return false;
    int32_t read = 0;
    for (DbStatus st = d_findfm(set, task, db); st == 0 && read < count;
         st = d_findnm(set, task, db), ++read) {
      // There cannot be more labels than label records; going past that number fails the load
      // instead of growing without end.
      if (d.labels.size() >= labelCapacity) return false;
      uint8_t r[kLabelBytes] = {};
      if (d_recread(r, sizeof r, task, db) != 0) return false;
      PlaceFieldLabel l;
      l.text = PooledName(kxPlaceRegistries::kFieldLabels, r, 25);
      if (!l.text) return false;
      l.type = r[25];
      // Lists hold indexes into d.labels and not pointers, which would go stale when the vector
      // grows.
      out->push_back(static_cast<int32_t>(d.labels.size()));
      d.labels.push_back(l);
    }
    return true;
  };
  size_t index = 0;
  DbStatus st = d_recfrst(d.types[0], task, db);
  while (st == 0) {
    // The fast cache counted the categories: reaching its count ends the
    // load as complete (a record set that never loads would walk again for
    // every use and answer nothing).
    if (d.fromCache && index >= d.categories.size()) {
      st = DB_END_OF_SCAN;
      break;
    }
    PlaceCategory c;
    uint8_t r[kCategoryBytes] = {};
    if (d_recread(r, sizeof r, task, db) != 0 || d_crget(&c.address, task, db) != 0) return false;
    // Row count, then first and last row number of the category. The words from byte 12 on are
    // read later by GetLetterRanges.
    c.rowCount = ce::get_le32(r);
    c.first = ce::get_le32(r + 4);
    c.last = ce::get_le32(r + 8);
    c.value = ce::get_le32(r + 168);
    c.name = PooledName(kxPlaceRegistries::kCategoryNames, r + 172, 25);
    if (!c.name) return false;
    c.code = r[197];
    if (!readLabels(d.sets[1], &c.labels)) return false;
    // readLabels left a label as the current record, and d_setor takes the current record as
    // owner, so the category must be current again.
    if (d_crset(&c.address, task, db) != 0) return false;
    int32_t subs = 0;
    if (d_setor(d.sets[0], task, db) != 0 || d_members(d.sets[0], &subs, task, db) != 0) {
      return false;
    }
    int32_t read = 0;
    for (DbStatus s = d_findfm(d.sets[0], task, db); s == 0 && read < subs;
         s = d_findnm(d.sets[0], task, db), ++read) {
      PlaceSubcategory sub;
      uint8_t sr[kSubcategoryBytes] = {};
      if (d_crget(&sub.address, task, db) != 0 || d_recread(sr, sizeof sr, task, db) != 0) {
        return false;
      }
      sub.code = sr[189];
      // A subcategory's list is the category's labels followed by its own, and categoryLabels
      // marks the border: 3 of the category plus 2 of its own give 5 entries with the border at 3.
      sub.labels = c.labels;
      sub.categoryLabels = static_cast<int32_t>(c.labels.size());
      if (!readLabels(d.sets[2], &sub.labels)) return false;
      d.maxLabels = std::max<int32_t>(d.maxLabels, static_cast<int32_t>(sub.labels.size()));
      c.subcategories.push_back(sub);
      // Back from the labels to this subcategory, so that d_findnm goes on from the right member.
      if (d_crset(&sub.address, task, db) != 0) return false;
    }
    // Afterwards an index into subcategories follows code order, not the order of the set in the
    // database.
    std::sort(c.subcategories.begin(), c.subcategories.end(),
              [](const PlaceSubcategory& a, const PlaceSubcategory& b) { return a.code < b.code; });
    d.maxLabels = std::max<int32_t>(d.maxLabels, static_cast<int32_t>(c.labels.size()));
    if (d.fromCache) {
      d.categories[index] = std::move(c);
    } else {
      d.categories.push_back(std::move(c));
    }
    // The scan continues from the current record, which by now is a label or a subcategory;
    // without this d_recnext would not start from the category.
    if (d_crset(&d.categories[index++].address, task, db) != 0) return false;
    st = d_recnext(task, db);
  }
  // Only a walk that ran to the last category counts as loaded; a failed
  // one runs again for the next record set that needs it.
  d.loaded = st == DB_END_OF_SCAN || st == DB_END_OF_SET || st > 0;
  return d.loaded;
}

// Runs on first use, and a failed attempt is tried again at the next call. The definition may be
// shared, but the name index and the field texts belong to this record set, so a clone sets up its
// own.
bool PlaceRecordSet::EnsureInitialised() {
  if (m_initialised) return true;
  if (!m_def || !m_owner || !LoadDefinition()) return false;
  if (m_descriptor) {
    m_descriptor->SizeCategoryMap(static_cast<uint16_t>(m_def->categories.size()));
  }
  if (!m_index) {
    m_index = kxCNameIndex::Create();
    if (!m_index) return false;
    m_index->SetCursor(new kxCRangeCursor());
  }
  // One text per label of the longest list, plus one spare.
  m_fields.assign(static_cast<size_t>(m_def->maxLabels) + 1, std::string());
  m_initialised = true;
  return true;
}

// May load the definition; a failed load looks like an empty set.
int32_t PlaceRecordSet::CategoryCount() {
  return EnsureInitialised() ? static_cast<int32_t>(m_def->categories.size()) : 0;
}

const PlaceCategory* PlaceRecordSet::GetCategory(int32_t i) {
  if (i < 0 || i >= CategoryCount()) return nullptr;
  return &m_def->categories[static_cast<size_t>(i)];
}

// Codes are the bytes stored in the records, indexes are positions in the list. The first category
// with the code wins, and -1 means none has it.
int32_t PlaceRecordSet::CategoryIndexOfCode(uint8_t code) {
  for (int32_t i = 0; i < CategoryCount(); ++i) {
    if (m_def->categories[static_cast<size_t>(i)].code == code) return i;
  }
  return -1;
}

// Leaves the subcategory as the database's current record.
bool PlaceRecordSet::ReadSubcategoryRecord(const PlaceSubcategory& sub, uint8_t out[192]) {
  DbTask* task = m_owner ? m_owner->Task() : nullptr;
  if (!task || !m_def) return false;
  DbAddress a = sub.address;
  return d_crset(&a, task, m_def->database) == 0 &&
         d_recread(out, kSubcategoryBytes, task, m_def->database) == 0;
}

// Rows count from 1 and take 12 bytes: text address (0), object (4), part (8), category code (10)
// and subcategory code (11).
bool PlaceRecordSet::ReadRowRecord(uint32_t row, uint8_t out[12]) {
  if (!EnsureInitialised() || row == 0 || row > m_def->rowCount) return false;
  DbTask* task = m_owner->Task();
  DbStatus st =
      DbSetCurrentRecord(m_def->database, static_cast<uint32_t>(m_def->files[2]), row, task);
  if (st == 0) st = DbRecRead(out, 12, task);
  // Called even when the read failed, to pair with DbSetCurrentRecord; its own failure fails the
  // read too.
  DbStatus done = DbLeave(task);
  return st == 0 && done == 0;
}

// Keeps one text record in m_text, so neighbouring rows with texts in the same record need one
// read. Records count from 1, and 0 means nothing is held.
bool PlaceRecordSet::LoadText(uint32_t record) {
  if (record == m_textRecord && record != 0) return true;
  // Cleared before reading: a read that fails may have changed m_text, which must not pass for the
  // old record afterwards.
  m_textRecord = 0;
  if (record == 0 || record > m_def->textCount) return false;
  DbTask* task = m_owner->Task();
  DbStatus st =
      DbSetCurrentRecord(m_def->database, static_cast<uint32_t>(m_def->files[3]), record, task);
  if (st == 0) st = DbRecRead(m_text, sizeof m_text, task);
  DbStatus done = DbLeave(task);
  if (st != 0 || done != 0) return false;
  m_textRecord = record;
  return true;
}

// Reads the name into the buffer and, with labels set, the field texts of the selected category or
// subcategory into m_fields. The selection must already be made. When a later field fails the
// result is false, though the buffer already holds the name.
bool PlaceRecordSet::ReadRowTexts(uint32_t address, char* buffer, uint32_t size, bool labels,
                                  bool cut) {
  if (!buffer || size == 0) return false;
  buffer[0] = '\0';
  // The high byte is the offset in the record, the low 24 bits the record number counted from 0:
  // 0x0A000005 starts at byte 10 of record 6.
  uint32_t offset = address >> 24;
  // Offsets of 248 and more lie past a text record's bytes.
  if (offset >= kTextBytes) return false;
  uint32_t record = (address & 0xFFFFFFu) + 1;
  if (!LoadText(record)) return false;
  uint8_t terminator = 0;
  // One text of the stream into out (at most size - 1 bytes kept).
  auto next = [&](std::string* out, uint32_t room) -> bool {
    out->clear();
    while (true) {
      // Texts run on from one record to the next. Testing before the read rather than after it
      // means a text that ends on the last byte needs no further record.
      if (offset == kTextBytes) {
        offset = 0;
        if (!LoadText(++record)) return false;
      }
      uint8_t b = m_text[offset++];
      if (b == 0 || b == 7 || b == 9) {
        terminator = b;
        return true;
      }
      // Bytes that do not fit are still consumed, so the next text begins in the right place.
      if (out->size() + 1 < room) out->push_back(static_cast<char>(b));
    }
  };
  std::string name;
  if (!next(&name, size)) return false;
  // The name is read first even if it is then dropped, because the field texts follow it in the
  // stream.
  if (m_descriptor && m_descriptor->noNames) name.clear();
  if (cut) {
    // Cuts at the last 0x01: "A", 0x01, "B" leaves "A".
    size_t at = name.rfind('\x01');
    if (at != std::string::npos) name.resize(at);
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  if (!labels) return true;
  m_labelCount = 0;
  // Old texts go first, so a row with fewer fields does not show those of the row before.
  for (std::string& f : m_fields) f.clear();
  if (m_selectedCategory < 0 ||
      m_selectedCategory >= static_cast<int32_t>(m_def->categories.size())) {
    return true;
  }
  const PlaceCategory& c = m_def->categories[static_cast<size_t>(m_selectedCategory)];
  const std::vector<int32_t>* list = &c.labels;
  if (m_selectedSubcategory >= 0 &&
      m_selectedSubcategory < static_cast<int32_t>(c.subcategories.size())) {
    list = &c.subcategories[static_cast<size_t>(m_selectedSubcategory)].labels;
  }
  m_labelCount = static_cast<int32_t>(list->size());
  if (m_fields.size() < list->size() + 1) m_fields.resize(list->size() + 1);
  // Label 0 belongs to the name, which is why the loop below starts at 1.
  m_fields[0] = name.substr(0, kFieldChars - 1);
  // A text ended by 0x09 has another one after it; 0x07 or 0x00 stops the loop and the remaining
  // fields stay empty.
  for (size_t i = 1; i < list->size() && terminator == 9; ++i) {
    const PlaceFieldLabel& l = m_def->labels[static_cast<size_t>((*list)[i])];
    // A label of another type has no text in the stream, so nothing is consumed and its field
    // stays empty.
    if (l.type != 1) continue;
    if (!next(&m_fields[i], kFieldChars)) return false;
  }
  return true;
}

// The name buffer needs 44 bytes: up to 41 characters and a terminator, then the subcategory code
// at 42 and the category code at 43. With select set, the row also becomes the one GetFieldText
// and GetLabel answer for.
bool PlaceRecordSet::ReadEntry(uint32_t row, char* name, kxOccurrence_t* occurrence, int32_t* count,
                               bool select) {
  uint8_t r[12];
  if (!name || !ReadRowRecord(row, r)) return false;
  const uint8_t catCode = r[10], subCode = r[11];
  if (select) {
    // Chosen before the texts are read, because ReadRowTexts takes its label list from the
    // selection.
    m_selectedCategory = CategoryIndexOfCode(catCode);
    m_selectedSubcategory = -1;
    if (m_selectedCategory >= 0) {
      const auto& subs = m_def->categories[static_cast<size_t>(m_selectedCategory)].subcategories;
      for (size_t j = 0; j < subs.size(); ++j) {
        if (subs[j].code == subCode) m_selectedSubcategory = static_cast<int32_t>(j);
      }
    }
  }
  if (!ReadRowTexts(ce::get_le32(r), name, 42, select, true)) return false;
  name[42] = static_cast<char>(subCode);
  name[43] = static_cast<char>(catCode);
  if (occurrence && count) {
    occurrence->layerId = m_descriptor ? m_descriptor->layerId : -1;
    occurrence->kindClass = m_descriptor ? m_descriptor->GetKindClass(catCode) : 0;
    occurrence->object = ce::get_le32(r + 4);
    occurrence->part = static_cast<int16_t>(ce::get_le16(r + 8));
    *count = 1;
  }
  return true;
}

bool PlaceRecordSet::ReadObjectWord(uint32_t row, uint32_t* out) {
  uint8_t r[12];
  if (!out || !ReadRowRecord(row, r)) return false;
  *out = ce::get_le32(r + 4);
  return true;
}

// The pointer is good until the next ReadEntry with select, which rewrites the fields.
const char* PlaceRecordSet::GetFieldText(int32_t i) const {
  return i >= 0 && i < m_labelCount && static_cast<size_t>(i) < m_fields.size()
             ? m_fields[static_cast<size_t>(i)].c_str()
             : nullptr;
}

// Picks the list the same way as ReadRowTexts, so index i names the label of GetFieldText(i).
const PlaceFieldLabel* PlaceRecordSet::GetLabel(int32_t i) const {
  if (!m_def || i < 0 || m_selectedCategory < 0 ||
      m_selectedCategory >= static_cast<int32_t>(m_def->categories.size())) {
    return nullptr;
  }
  const PlaceCategory& c = m_def->categories[static_cast<size_t>(m_selectedCategory)];
  const std::vector<int32_t>& list =
      m_selectedSubcategory >= 0 &&
              m_selectedSubcategory < static_cast<int32_t>(c.subcategories.size())
          ? c.subcategories[static_cast<size_t>(m_selectedSubcategory)].labels
          : c.labels;
  return static_cast<size_t>(i) < list.size()
             ? &m_def->labels[static_cast<size_t>(list[static_cast<size_t>(i)])]
             : nullptr;
}

// One index object serves all categories and is moved to the one asked for, so a pointer from an
// earlier call then searches the new category.
kxCNameIndex* PlaceRecordSet::GetCategoryIndex(int32_t i) {
  const PlaceCategory* c = GetCategory(i);
  if (!c || !m_index) return nullptr;
  if (m_indexCategory == i) return m_index;
  // The range must agree with the row count and lie within the rows: 11 to 30 needs 20 rows. An
  // empty category fails this too and gets no index.
  if (c->last < c->first || c->rowCount != c->last - c->first + 1 || c->last > m_def->rowCount) {
    return nullptr;
  }
  m_index->SetRange(c->first, c->last);
  m_index->SetSource(m_table);
  m_index->collation.Select(m_descriptor ? m_descriptor->collationKind : 1);
  // The category index sits in the high half of the key, where GetLetterRanges takes it out again:
  // category 3 and table 2 give 0x00030002.
  m_index->SetLetterRanges(m_owner, (static_cast<uint32_t>(i) << 16) |
                                        static_cast<uint32_t>(m_table->Number() & 0xFFFF));
  m_indexCategory = i;
  return m_index;
}

bool PlaceRecordSet::FindName(const char* key, int32_t* status, int32_t category) {
  kxCNameIndex* index = GetCategoryIndex(category);
  return index && key && index->Find(key, status);
}

// Finds the name through the index, then walks on from there to the row with the same text
// address, object and part.
bool PlaceRecordSet::FindRowIn(int32_t category, const char* name, uint32_t address,
                               uint32_t object, int16_t part, uint32_t* row,
                               uint8_t minSubcategory) {
  kxCNameIndex* index = GetCategoryIndex(category);
  if (!index) return false;
  const PlaceCategory& c = m_def->categories[static_cast<size_t>(category)];
  int32_t saved = index->primaryOnly;
  // Set to 0 for this one search and then put back, because the index is shared with the other
  // searches.
  index->primaryOnly = 0;
  bool found = index->FindExact(name, 1);
  index->primaryOnly = saved;
  if (!found) return false;
  // Rows are told apart by text address, not by comparing names again, so the walk can go on to
  // the end of the category.
  for (uint32_t r = index->GetPosition().first; r >= c.first && r <= c.last; ++r) {
    uint8_t rec[12];
    if (!ReadRowRecord(r, rec)) return false;
    if (ce::get_le32(rec) != address) continue;
    // 255 accepts any subcategory. Otherwise the code must be equal: lower ones are skipped, and a
    // higher one ends the search, which relies on rows with the same text address being in
    // ascending code order.
    if (minSubcategory != 255) {
      if (rec[11] < minSubcategory) continue;
      if (rec[11] > minSubcategory) return false;
    }
    if (ce::get_le32(rec + 4) == object && static_cast<int16_t>(ce::get_le16(rec + 8)) == part) {
      *row = r;
      return true;
    }
  }
  return false;
}

bool PlaceRecordSet::FindRow(const char* name, uint32_t address, uint32_t object, int16_t part,
                             uint32_t* row, uint8_t categoryCode, uint8_t minSubcategory) {
  if (!name || !row || !EnsureInitialised()) return false;
  // 255 means the category is unknown, and they are tried in turn.
  if (categoryCode != 255) {
    int32_t c = CategoryIndexOfCode(categoryCode);
    return c >= 0 && FindRowIn(c, name, address, object, part, row, minSubcategory);
  }
  for (int32_t c = 0; c < CategoryCount(); ++c) {
    if (FindRowIn(c, name, address, object, part, row, minSubcategory)) return true;
  }
  return false;
}

// Turns the first row stored for each letter class into a range of rows. In a category of rows 11
// to 30, the starts 11, 0, 18, 25 followed by zeros give 11-17, none, 18-24 and 25-30.
bool PlaceRecordSet::GetLetterRanges(uint32_t key, kxLetterRange_t out[kxLetterClassCount]) {
  const PlaceCategory* c = GetCategory(static_cast<int32_t>(key >> 16));
  DbTask* task = m_owner ? m_owner->Task() : nullptr;
  if (!c || !task) return false;
  uint8_t r[kCategoryBytes];
  DbAddress a = c->address;
  if (d_crset(&a, task, m_def->database) != 0 ||
      d_recread(r, sizeof r, task, m_def->database) != 0) {
    return false;
  }
  uint32_t v[kxLetterClassCount];
  // As for a place table: an index naming no first row spans the whole
  // category, else every name search in it would find nothing.
  bool valid = false;
  uint32_t previous = 0;
  for (int i = 0; i < kxLetterClassCount; ++i) {
    v[i] = ce::get_le32(r + 12 + 4 * i);
    if (v[i] == 0) continue;
    if (previous == 0) valid = true;
    // Starts must rise and stay within the category. One that does not discards the whole index,
    // and the entries of v not yet filled are then never read.
    if (v[i] <= previous || v[i] < c->first || v[i] > c->last) {
      valid = false;
      break;
    }
    previous = v[i];
  }
  for (int i = 0; i < kxLetterClassCount; ++i) {
    if (!valid) {
      out[i] = {c->first, c->last};
      continue;
    }
    // No names in this class: the range 0 to 0 names no row, as rows count from 1.
    if (v[i] == 0) {
      out[i] = {0, 0};
      continue;
    }
    // The class ends just before the next one that has a start, or at the category's last row if
    // none follows.
    uint32_t last = c->last;
    for (int j = i + 1; j < kxLetterClassCount; ++j) {
      if (v[j] != 0) {
        last = v[j] - 1;
        break;
      }
    }
    out[i] = {v[i], last};
  }
  return true;
}
