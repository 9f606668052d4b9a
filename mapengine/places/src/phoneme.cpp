// Phoneme databases: the relation of place tables to phoneme tables, the
// task over all phoneme databases, and lookups by object identifier.
#include "kx/places/phoneme.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ce/bytes.h"
#include "dbengine/db_tables.h"
#include "kx/places/externaldb.h"

// Finds the phonetic text for a place object by way of its place table, phoneme table and object
// identifier. AddDatabase collects the relation in m_config, Open then opens all databases in one
// task and binds their tables, and after that TextAddress and ReadText can be used in that order.
// kxPlaceConfigPath is a separate helper that appends a configured value to a folder; it refuses
// empty values, a leading separator, a colon as second character and any ".." part, while a name
// like "a..b" passes.
bool kxPlaceConfigPath(const std::string& folder, const char* value, std::string* out) {
  if (!out) return false;
  out->clear();
  if (!value || !*value) return false;
  auto sep = [](char c) { return c == '\\' || c == '/'; };
  if (sep(value[0]) || (value[0] && value[1] == ':')) return false;
  for (const char* p = value; *p;) {
    const char* e = p;
    while (*e && !sep(*e)) ++e;
    if (e - p == 2 && p[0] == '.' && p[1] == '.') return false;
    p = *e ? e + 1 : e;
  }
  *out = folder + value;
  return true;
}

kxCPhonemeTable::~kxCPhonemeTable() {
  if (m_index) kxCNameIndex::Destroy(m_index);
}

bool kxCPhonemeTable::Bind(DbTask* task, int32_t database, int16_t rowFile, int32_t rowType,
                           int32_t textType) {
  m_task = task;
  m_database = database;
  m_rowFile = rowFile;
  m_rowType = rowType;
  m_textType = textType;
  m_rows = 0;
  DbAddress last = 0;
  if (d_reclast(rowType, task, database) == 0 && d_crget(&last, task, database) == 0) {
    // The low 24 bits of the last record's address are its number and so the row count: 0x05000012
    // gives 18. If either call fails the table counts as empty.
    m_rows = last & 0xFFFFFFu;
  }
  m_text.Init(this, static_cast<int16_t>(database), textType, task, 0);
  // Bind may run again on the same object, so the index of the earlier binding is destroyed first.
  if (m_index) kxCNameIndex::Destroy(m_index);
  m_index = kxCNameIndex::Create();
  if (!m_index) return false;
  m_index->SetCursor(new kxCRangeCursor());
  // Rows count from 1; an empty table gets the range 0 to 0.
  m_index->SetRange(m_rows ? 1 : 0, m_rows);
  m_index->SetSource(this);
  m_index->collation.Select(2);  // key texts compare byte by byte
  return true;
}

// Reads the object identifier into out[0] and the text address into out[1]. Both are all ones
// after a failure.
bool kxCPhonemeTable::ReadRow(uint32_t n, uint32_t out[2]) {
  out[0] = out[1] = 0xFFFFFFFFu;
  if (n == 0 || n > m_rows || !m_task) return false;
  uint8_t b[8] = {};
  DbStatus st = DbSetCurrentRecord(m_database, static_cast<uint32_t>(m_rowFile), n, m_task);
  if (st == 0) st = DbRecRead(b, sizeof b, m_task);
  // Leaves the task after a failed read as well, and a failure in leaving also discards the row.
  DbStatus done = DbLeave(m_task);
  if (st != 0 || done != 0) return false;
  out[0] = ce::get_le32(b);
  out[1] = ce::get_le32(b + 4);
  return true;
}

bool kxCPhonemeTable::GetKeyText(uint32_t row, char* buffer, uint32_t size) {
  uint32_t w[2];
  if (!buffer || size == 0 || !ReadRow(row, w)) return false;
  // Eight upper-case hex digits with leading zeros make byte order equal numeric order, which the
  // index search depends on: 0x1A2B becomes "00001A2B". A complete text needs nine bytes.
  std::snprintf(buffer, size, "%08" PRIX32, w[0]);
  return true;
}

// Returns the address in 64 bits so that -1, for none or not unique, differs from every 32-bit
// address.
int64_t kxCPhonemeTable::FindTextAddress(uint32_t objectId) {
  char key[16];
  std::snprintf(key, sizeof key, "%08" PRIX32, objectId);
  int32_t status = 0;
  if (!m_index || !m_index->Find(key, &status) || status != kxCNameIndex::kEqual) return -1;
  uint32_t row = m_index->GetPosition().first;
  // Exactly one row may carry the identifier.
  char next[16];
  // Rows are ordered by identifier, so a duplicate would stand directly behind; looking at the
  // next row is enough.
  if (row < m_rows && GetKeyText(row + 1, next, sizeof next) && std::strcmp(next, key) == 0) {
    return -1;
  }
  uint32_t w[2];
  if (!ReadRow(row, w)) return -1;
  return w[1];
}

bool kxCPhonemeTable::ReadText(uint32_t address, char* buffer, uint32_t size) {
  return m_text.ReadText(address, buffer, size);
}

kxCPhonemeDb::~kxCPhonemeDb() {
  // The tables go before the task is closed, because their indexes and text readers were set up on
  // it.
  m_tables.clear();
  if (m_task) {
    d_close(m_task);
    d_closetask(m_task);
  }
}

// The relation is a count, white space, then pairs of place table within the run and phoneme
// table. For a run of three, "2 0,0,2,1" maps the first place table to phoneme table 0 and the
// third to 1, and leaves the second without one. A negative database matches any.
bool kxCPhonemeDb::AddDatabase(const ExternalDBase& places, const char* name, int16_t layerId,
                               const char* relation, int32_t language, int32_t database) {
  // The run of place tables that carry the layer identifier.
  int32_t first = -1, run = 0;
  for (int32_t i = 0; i < places.PlaceTableCount(); ++i) {
    const MainLayRecord* table = places.GetPlaceTable(i);
    bool match = table->layerId == layerId && (database < 0 || table->databaseIndex == database);
    if (match && first < 0) first = i;
    if (first >= 0) {
      if (!match) break;
      ++run;
    }
  }
  const char* p = relation ? relation : "";
  while (*p == ' ' || *p == '\t' || *p == ',') ++p;
  // With no place tables for the layer, an empty relation is a success that adds nothing.
  if (run == 0) return *p == '\0';
  std::vector<std::pair<int16_t, int16_t>> entries(static_cast<size_t>(run), {-1, -1});
  int32_t k = 0;
  // Counts the place tables mapped so far and serves as base for the new table numbers: after
  // four, table 1 in the relation becomes 5.
  for (const auto& e : m_config->map) k += e.first >= 0;
  char* end = nullptr;
  long long n = std::strtoll(p, &end, 10);
  if (end == p || n < 0 || n > run) return false;
  p = end;
  for (long long i = 0; i < n; ++i) {
    long long place = std::strtoll(p, &end, 10);
    if (end == p) return false;
    p = end;
    while (*p == ',') ++p;
    long long table = std::strtoll(p, &end, 10);
    if (end == p || place < 0 || place >= run || table < 0 || k + table > 0x7FFF) return false;
    p = end;
    while (*p == ',') ++p;
    entries[static_cast<size_t>(place)] = {static_cast<int16_t>(k + table), layerId};
  }
  // The configuration changes only after the whole relation was read, so a bad one leaves no
  // trace. Entries are appended and later indexed by place table number, so databases must be
  // added in the order of their place tables.
  m_config->names.emplace_back(name ? name : "");
  m_config->languages.push_back(language);
  m_config->map.insert(m_config->map.end(), entries.begin(), entries.end());
  return true;
}

bool kxCPhonemeDb::Open(DbTask* shared) {
  int32_t tables = 0;
  for (const auto& e : m_config->map) tables += e.first >= 0;
  if (tables == 0) return false;
  std::string names;
  for (const std::string& n : m_config->names) {
    if (n.empty()) continue;
    if (!names.empty()) names += ";";
    names += n;
  }
  if (names.empty()) return false;
  if (d_opentask(&m_task, shared) != 0) {
    // A null task tells the destructor there is nothing to close. Later failures leave the task
    // set, and the destructor closes it.
    m_task = nullptr;
    return false;
  }
  if (d_open(names.c_str(), "s", m_task) != 0) return false;
  for (const std::string& n : m_config->names) {
    if (n.empty()) continue;
    int32_t dbn = d_dbnum(n.c_str(), m_task);
    uint8_t entry[dbentry::kSize];
    if (dbn < 0 || d_setdb(dbn, m_task) != 0 ||
        d_internals(m_task, 9, 0, dbn, entry, sizeof entry) != 0) {
      return false;
    }
    int32_t files = static_cast<int16_t>(ce::get_le16(entry + dbentry::kFileCount));
    int32_t types = static_cast<int16_t>(ce::get_le16(entry + dbentry::kRecordCount));
    // Accepts one or two files per record type: 4 types with 4 files give 1, with 8 files give 2,
    // and other ratios are refused.
    int32_t per = types > 0 && files == types ? 1 : types > 0 && files == 2 * types ? 2 : 0;
    if (per == 0) return false;
    // Each table takes two record types, rows first and texts second. Four types make two tables,
    // whose row files are 0 and 2 with one file per type, or 0 and 4 with two.
    for (int32_t u = 0; u < types / 2; ++u) {
      auto t = std::make_unique<kxCPhonemeTable>();
      int16_t rowFile = static_cast<int16_t>(per == 1 ? 2 * u : 4 * u);
      if (!t->Bind(m_task, dbn, rowFile, DB_RECORD_BASE + 2 * u, DB_RECORD_BASE + 2 * u + 1)) {
        return false;
      }
      // The position in m_tables runs on across databases and is the number the configuration's
      // map refers to, so the order must not change.
      m_tables.push_back(std::move(t));
    }
  }
  for (size_t i = 0; i < m_tables.size(); ++i) {
    for (const auto& e : m_config->map) {
      if (e.first == static_cast<int16_t>(i)) {
        size_t lang = static_cast<size_t>(e.second);
        m_tables[i]->language =
            e.second >= 0 && lang < m_config->languages.size() ? m_config->languages[lang] : 40;
        break;
      }
    }
  }
  return true;
}

// The copy uses the same configuration but has its own task, and binds each table anew so that
// indexes and row reads are its own. On an early return the unfinished copy's destructor closes
// what it opened.
kxCPhonemeDb* kxCPhonemeDb::Clone(DbTask* shared) const {
  auto c = std::make_unique<kxCPhonemeDb>();
  c->m_config = m_config;
  if (d_opentask(&c->m_task, shared) != 0) {
    c->m_task = nullptr;
    return nullptr;
  }
  if (!m_task || d_clone(c->m_task, m_task) != 0) return nullptr;
  for (const auto& t : m_tables) {
    auto n = std::make_unique<kxCPhonemeTable>();
    if (!n->Bind(c->m_task, t->m_database, t->m_rowFile, t->m_rowType, t->m_textType)) {
      return nullptr;
    }
    n->language = t->language;
    c->m_tables.push_back(std::move(n));
  }
  return c.release();
}

kxCPhonemeTable* kxCPhonemeDb::GetTable(int32_t i) const {
  return i >= 0 && static_cast<size_t>(i) < m_tables.size() ? m_tables[static_cast<size_t>(i)].get()
                                                            : nullptr;
}

kxCPhonemeTable* kxCPhonemeDb::TableOfPlaceTable(int32_t placeTable) const {
  if (placeTable < 0 || static_cast<size_t>(placeTable) >= m_config->map.size()) return nullptr;
  // A place table without phonetics is stored as -1, which GetTable turns into null.
  return GetTable(m_config->map[static_cast<size_t>(placeTable)].first);
}

int64_t kxCPhonemeDb::TextAddress(int32_t placeTable, uint32_t objectId) const {
  kxCPhonemeTable* t = TableOfPlaceTable(placeTable);
  return t ? t->FindTextAddress(objectId) : -1;
}

// The address must come from TextAddress for the same place table, since it is looked up in that
// table's own text type.
bool kxCPhonemeDb::ReadText(int32_t placeTable, uint32_t address, char* buffer,
                            uint32_t size) const {
  kxCPhonemeTable* t = TableOfPlaceTable(placeTable);
  return t && buffer && size > 0 && t->ReadText(address, buffer, size);
}

kxIRegistryDatabase* kxCPhonemeDatabase::Clone(uint8_t*) const {
  if (!m_db) return nullptr;
  std::unique_ptr<kxCPhonemeDb> copy(m_db->Clone(nullptr));
  if (!copy) return nullptr;
  // The new wrapper takes over the copied database, and the caller owns the wrapper.
  return new (std::nothrow) kxCPhonemeDatabase(std::move(copy));
}

// The cast yields null when the registry holds another kind of database or none. The result still
// belongs to the registry's object.
kxCPhonemeDb* kxCPhonemeDatabase::Of(const kxCLayerRegistry* registry) {
  const auto* d =
      registry ? dynamic_cast<const kxCPhonemeDatabase*>(registry->m_pPhoneticDb) : nullptr;
  return d ? d->Db() : nullptr;
}
