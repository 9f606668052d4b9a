// External place database: opens the databases in one task, reads the
// dictionary and walks each database's record types group by group,
// binding one table per group in that order (the fast cache hands out its
// 164-byte entries in the same order).
#include "kx/places/externaldb.h"

#include <algorithm>
#include <cstring>

#include "ce/bytes.h"
#include "kx/layers/fastcache.h"
#include "kx/mapconfig/valuelists.h"

namespace {

constexpr int32_t kPages = 8;

void Message(const char* text) { kxPostMessageText(text); }

// d_internals fills each element directly with sizeof(Row) bytes, so Row has to remain a plain
// struct laid out like the rows of that topic.
template <typename Row>
bool ReadTable(DbTask* task, int32_t topic, int32_t count, std::vector<Row>* out) {
  out->assign(static_cast<size_t>(count), Row{});
  for (int32_t i = 0; i < count; ++i) {
    if (d_internals(task, topic, 0, i, &(*out)[static_cast<size_t>(i)], sizeof(Row)) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Returns at the first fatal error and leaves m_valid unset, so callers have to check for validity
// before using the object. The layers and descriptors arrays are changed in place and their
// addresses kept: they must outlive this object, and passing them a second time would shift their
// table numbers again.
ExternalDBase::ExternalDBase(const char* names, kxPlaceLayerRef_t* layers, uint16_t layerCount,
                             kxCPlaceLayerGroup* descriptors, uint16_t descriptorCount,
                             const kxPlaceDbSource_t* databases, DbTask* shared) {
  ResetLetterCache();
  if (d_opentask(&m_task, shared) != 0) {
    m_task = nullptr;
    Message("d_opentask() failed !");
    return;
  }
  if (d_setpages(kPages, 0, m_task) != 0) {
    Message("d_setpages failed in ExternalDBase::ExternalDBase");
  }
  if (!names || d_open(names, "s", m_task) != 0) {
    Message("d_open() failed !");
    return;
  }
  if (!ReadDictionary()) return;

  // Databases in the order of the names list.
  std::vector<std::string> list;
  // Empty parts are kept, so that position k in the list matches databases[k]; that array needs an
  // entry for each name.
  for (const char* p = names;;) {
    const char* e = std::strchr(p, ';');
    list.emplace_back(p, e ? e : p + std::strlen(p));
    if (!e) break;
    p = e + 1;
  }
  m_ranges.resize(list.size());
  uint32_t totalTables = 0;
  for (size_t k = 0; k < list.size(); ++k) {
    kxPlaceDbRanges_t& r = m_ranges[k];
    // The number within the task is kept apart from the list position k: the d_ calls need the
    // first, the arrays here are indexed by the second.
    int32_t dbn = d_dbnum(list[k].c_str(), m_task);
    uint8_t entry[dbentry::kSize];
    if (dbn < 0 || d_setdb(dbn, m_task) != 0 ||
        d_internals(m_task, 9, 0, dbn, entry, sizeof entry) != 0) {
      return;
    }
    r.database = dbn;
    const int counts[5] = {dbentry::kFileCount, dbentry::kRecordCount, dbentry::kFieldCount,
                           dbentry::kSetCount, dbentry::kMemberCount};
    const int firsts[5] = {dbentry::kFirstFile, dbentry::kFirstRecord, dbentry::kFirstField,
                           dbentry::kFirstSet, dbentry::kFirstMember};
    for (int t = 0; t < 5; ++t) {
      r.count[t] = static_cast<int16_t>(ce::get_le16(entry + counts[t]));
      r.first[t] = static_cast<int16_t>(ce::get_le16(entry + firsts[t]));
      r.last[t] = static_cast<int16_t>(r.first[t] + r.count[t] - 1);
    }
    const kxPlaceDbConfig_t& c = databases[k].config;
    // The number of place tables follows from the record types: record set and help index groups
    // take 5 each, the additional attributes 3, the zip group 2, 5 or 6, and each other table 3.
    // With 23 types, one record set, attributes and a zip group of 6, 23 - 5 - 3 - 6 = 9 leaves 3
    // tables, 4 with the record set. WalkDatabase() steps by the same sizes, so change both
    // together.
    int32_t s = (databases[k].recordSetLayer != -1) + (databases[k].helpIndexLayer != -1);
    int32_t m = c.marine.table != -1 ? 1 : 0;
    int32_t z = c.zip.table == -1 ? 0 : !c.zipUsesPlaceIndex ? 2 : !c.placeUsesZipIndex ? 5 : 6;
    int32_t rest = r.count[1] - 5 * s - 3 * m - z;
    int32_t tables = s + (rest > 0 ? rest / 3 : 0);
    r.placeTables = static_cast<uint16_t>(std::max(0, tables));
    totalTables += r.placeTables;
  }
  // Ranges() keeps the table number in the low 16 bits of its key.
  if (totalTables > 0xFFFF) return;

  // Per-database place table numbers become global ones.
  auto translate = [&](int16_t* table, int16_t database) {
    // -1 means no table and stays. With 4 tables in database 0, table 1 of database 1 becomes 5.
    if (*table == -1 || database < 0 || database >= static_cast<int16_t>(m_ranges.size())) return;
    int32_t base = 0;
    for (int16_t j = 0; j < database; ++j) base += m_ranges[static_cast<size_t>(j)].placeTables;
    *table = static_cast<int16_t>(*table + base);
  };
  for (uint16_t i = 0; layers && i < layerCount; ++i) {
    translate(&layers[i].placeTable, layers[i].database);
  }
  for (uint16_t i = 0; descriptors && i < descriptorCount; ++i) {
    translate(&descriptors[i].placeTable, descriptors[i].dbIndex);
  }

  for (uint32_t i = 0; i < totalTables; ++i) {
    m_tables.push_back(std::make_unique<MainLayRecord>());
    m_tables.back()->SetOwner(this, static_cast<int32_t>(i));
  }
  // Each database gets all three objects, needed or not, so that k indexes the vectors directly;
  // unused ones stay unbound.
  for (size_t k = 0; k < m_ranges.size(); ++k) {
    m_zips.push_back(std::make_unique<ZipCityTbl>());
    m_zips.back()->BindTask(m_task);
    m_addFields.push_back(std::make_unique<AddFieldsDiversity>());
    m_placeIndexes.push_back(std::make_unique<PlaceIndexTbl>());
    m_placeIndexes.back()->BindTask(m_task);
  }
  // -1 remains for a database that no descriptor names; with several descriptors the last one sets
  // the id.
  m_dbLayerIds.assign(m_ranges.size(), -1);
  for (uint16_t i = 0; descriptors && i < descriptorCount; ++i) {
    int16_t d = descriptors[i].dbIndex;
    if (d >= 0 && d < static_cast<int16_t>(m_ranges.size())) {
      m_dbLayerIds[static_cast<size_t>(d)] = descriptors[i].layerId;
    }
  }

  // With a fast cache, each bound table takes its precomputed counts in
  // binding order instead of counting its records.
  FastCaches* fast = FastCaches::Current();
  if (fast && !fast->IsLoaded()) fast = nullptr;
  // Held over the whole walk, because entries are handed out in binding order and another user in
  // between would shift them.
  if (fast) fast->Lock();
  int32_t nextTable = 0;
  bool walked = true;
  for (size_t k = 0; walked && k < m_ranges.size(); ++k) {
    if (fast) fast->SelectDatabase(m_dbLayerIds[k]);
    walked = WalkDatabase(static_cast<int32_t>(k), databases[k], &nextTable);
  }
  // Done before the result is looked at, so a failed walk releases the cache too.
  if (fast) {
    fast->ReleaseSelection();
    fast->Unlock();
  }
  if (!walked) return;

  uint32_t columns = 0;
  for (const auto& t : m_tables) {
    columns = std::max<uint32_t>(columns, t->TextColumnCount());
    m_columnSize =
        std::max<uint32_t>(m_columnSize, static_cast<uint32_t>(t->LongestColumn()) + 100);
  }
  NeedColumns(columns, m_columnSize);

  if (layerCount != 0) {
    for (uint16_t i = 0; descriptors && i < descriptorCount; ++i) {
      int16_t n = descriptors[i].placeTable;
      if (n >= 0 && n < static_cast<int16_t>(m_tables.size())) {
        m_tables[static_cast<size_t>(n)]->BindLayer(&descriptors[i]);
        // Cleared here and set again at the end, once the house-number columns of the tables are
        // known.
        descriptors[i].hasAddressRanges = false;
      }
    }
  }
  m_layers = layers;
  m_layerCount = layerCount;
  m_descriptors = descriptors;
  m_descriptorCount = descriptorCount;
  for (size_t k = 0; k < m_ranges.size(); ++k) {
    for (const kxSimpleAddress_t& a : databases[k].simpleAddresses) {
      MainLayRecord* t = GetPlaceTable(a.layer);
      if (!t) continue;
      int32_t count = t->ColumnCount();
      // A column number beyond the table's columns counts as no column.
      t->lowerColumn = a.lower < count ? static_cast<int16_t>(a.lower) : -1;
      t->upperColumn = a.upper < count ? static_cast<int16_t>(a.upper) : -1;
    }
  }
  // House-number searches need a table with house-number columns.
  for (uint16_t i = 0; layerCount != 0 && descriptors && i < descriptorCount; ++i) {
    MainLayRecord* t = GetPlaceTable(descriptors[i].placeTable);
    if (t && ((t->lowerColumn >= 0 && t->upperColumn >= 0) || t->HasAddressRanges())) {
      descriptors[i].hasAddressRanges = true;
    }
  }
  // Set only here, so an earlier return leaves the object invalid and Clone() refuses it.
  m_valid = true;
}

// The counts are read first and size the four tables. These span the databases of the task; the
// part of one database is found through the first and count values in m_ranges.
bool ExternalDBase::ReadDictionary() {
  int16_t records = 0, fields = 0, sets = 0, members = 0;
  if (d_internals(m_task, 0, 20, 0, &records, sizeof records) != 0 ||
      d_internals(m_task, 0, 24, 0, &fields, sizeof fields) != 0 ||
      d_internals(m_task, 0, 21, 0, &sets, sizeof sets) != 0 ||
      d_internals(m_task, 0, 22, 0, &members, sizeof members) != 0) {
    return false;
  }
  return ReadTable(m_task, 3, records, &m_records) && ReadTable(m_task, 7, fields, &m_fields) &&
         ReadTable(m_task, 4, sets, &m_sets) && ReadTable(m_task, 5, members, &m_members);
}

// owner and member are record type indexes within database k, while the dictionary rows hold
// task-wide ones, hence the first record added to both. Only sets with a single member match, and
// *set is written only on success.
bool ExternalDBase::FindSet(int32_t k, int32_t owner, int32_t member, int32_t* set) const {
  const kxPlaceDbRanges_t& r = m_ranges[static_cast<size_t>(k)];
  int32_t firstRecord = r.first[1];
  for (int32_t i = 0; i < r.count[3]; ++i) {
    size_t g = static_cast<size_t>(r.first[3] + i);
    if (g >= m_sets.size()) return false;
    const DbSetRow& s = m_sets[g];
    if (s.owner != firstRecord + owner || s.memberCount != 1) continue;
    size_t mi = static_cast<size_t>(s.firstMember);
    if (mi < m_members.size() && m_members[mi].record == firstRecord + member) {
      *set = DB_SET_BASE + i;
      // The result counts from the database's own first set: if that is row 12 and row 14 matches,
      // the set is DB_SET_BASE + 2.
      return true;
    }
  }
  return false;
}

// The role of a record type follows from its position: i walks the types, l counts groups of every
// kind and n only the place tables. The zip and marine table settings are compared with l, the
// links and special layers with n. With a zip group first, the first place table has l = 1 and n =
// 0.
bool ExternalDBase::WalkDatabase(int32_t k, const kxPlaceDbSource_t& source, int32_t* nextTable) {
  const kxPlaceDbRanges_t& r = m_ranges[static_cast<size_t>(k)];
  const kxPlaceDbConfig_t& c = source.config;
  const int32_t dbn = r.database;
  const int32_t count = r.count[1];
  // Null outside the database's range. file() does not test for it, so each group checks its
  // length against count before asking for files.
  auto row = [&](int32_t i) -> const DbRecordRow* {
    size_t g = static_cast<size_t>(r.first[1] + i);
    return i >= 0 && i < count && g < m_records.size() ? &m_records[g] : nullptr;
  };
  auto file = [&](int32_t i) { return static_cast<int16_t>(row(i)->file - r.first[0]); };
  // *nextTable moves on by placeTables at the end, not by n, so the next database starts at the
  // number translate() gave it even after a walk that stopped early.
  const int32_t tableBase = *nextTable;
  int32_t i = 0, l = 0, n = 0;
  while (i < count) {
    bool group = false;
    if (l == c.zip.table) {
      int32_t need = !c.zipUsesPlaceIndex ? 2 : c.placeUsesZipIndex ? 6 : 5;
      if (i + need > count) return false;
      ZipCityTbl& zip = *m_zips[static_cast<size_t>(k)];
      zip.zipRule = c.zipRule;
      zip.sortOrder = c.zipSortOrder;
      if (!zip.Bind(dbn, file(i), DB_RECORD_BASE + i, DB_RECORD_BASE + i + 1,
                    row(i)->fieldCount == 4) ||
          !zip.IsBound()) {
        return false;
      }
      zip.collation.Select(c.zipSort);
      if (c.zipUsesPlaceIndex) {
        const DbRecordRow* places = row(i + 3);
        // Field numbers are record type index * 1000 + field position: field 2 of type 7 is 7002.
        const int32_t p = (i + 3) * 1000;
        const bool five = places->fieldCount == 5;
        const int32_t fields[5] = {p, p + 1, p + 2, five ? p + 3 : -1, five ? p + 4 : -1};
        const bool mapping = c.placeUsesZipIndex;
        PlaceIndexTbl& index = *m_placeIndexes[static_cast<size_t>(k)];
        // Comes after the zip table's Bind(), as the index is given that table.
        if (!index.Bind(dbn, file(i + 2), DB_RECORD_BASE + i + 2, file(i + 3),
                        DB_RECORD_BASE + i + 3, DB_RECORD_BASE + i + 4,
                        mapping ? file(i + 5) : int16_t(-1), mapping ? DB_RECORD_BASE + i + 5 : -1,
                        fields, &zip)) {
          return false;
        }
        index.SetCollation(c.zipSort);
      }
      i += need;
      group = true;
    }
    if (l == c.marine.table && i + 3 <= count) {
      AddFieldsDiversity& a = *m_addFields[static_cast<size_t>(k)];
      // The records lie in the order type table, texts, values, the reverse of the arguments.
      if (!a.Bind(m_task, dbn, file(i + 2), DB_RECORD_BASE + i + 2, file(i + 1),
                  DB_RECORD_BASE + i + 1, file(i), DB_RECORD_BASE + i) ||
          !a.IsReady()) {
        return false;
      }
      i += 3;
      group = true;
    }
    if (group) {
      ++l;
      continue;
    }
    if (n >= r.placeTables) break;
    MainLayRecord& t = *m_tables[static_cast<size_t>(tableBase + n)];
    t.databaseIndex = static_cast<int16_t>(k);
    if (n == source.recordSetLayer || n == source.helpIndexLayer) {
      if (i + 5 > count) return false;
      // The first type must own a set with the second and one with the fifth, and the second one
      // with the fifth. Help index groups are checked alike, though their table is bound empty.
      int32_t sets[3];
      if (!FindSet(k, i, i + 1, &sets[0]) || !FindSet(k, i, i + 4, &sets[1]) ||
          !FindSet(k, i + 1, i + 4, &sets[2])) {
        return false;
      }
      if (n == source.recordSetLayer) {
        const int16_t files[5] = {file(i), file(i + 1), file(i + 2), file(i + 3), file(i + 4)};
        const int32_t types[5] = {DB_RECORD_BASE + i, DB_RECORD_BASE + i + 1,
                                  DB_RECORD_BASE + i + 2, DB_RECORD_BASE + i + 3,
                                  DB_RECORD_BASE + i + 4};
        t.BindRecordSet(dbn, files, types, sets);
      } else {
        // The table keeps its number though it is bound empty, so those after it are not
        // renumbered.
        t.BindEmpty();
      }
      i += 5;
    } else {
      if (i + 3 > count) break;
      const int32_t fields[4] = {i * 1000, i * 1000 + 1, i * 1000 + 2, i * 1000 + 3};
      if (!t.BindIndex(dbn, file(i), DB_RECORD_BASE + i, fields, file(i + 1),
                       DB_RECORD_BASE + i + 1, file(i + 2), DB_RECORD_BASE + i + 2)) {
        return false;
      }
      for (const auto& link : c.zip.links) {
        if (link.first != n) continue;
        t.LinkZipTable(m_zips[static_cast<size_t>(k)].get(), link.second);
        m_placeIndexes[static_cast<size_t>(k)]->LinkPlaceTable(&t);
      }
      for (const auto& link : c.marine.links) {
        if (link.first == n)
          t.LinkAddFields(m_addFields[static_cast<size_t>(k)].get(), link.second);
      }
      for (const auto& link : c.extendedAddress.links) {
        if (link.first == n) t.LinkAddressRanges(link.second);
      }
      const DbRecordRow* index = row(i);
      if (index->fieldCount > 4) {
        std::vector<kxFieldDesc_t> columns;
        // The first four fields went to BindIndex(); the rest are the columns. d.field is numbered
        // within the database, while g finds the row in the task-wide table.
        for (int16_t f = 4; f < index->fieldCount; ++f) {
          size_t g = static_cast<size_t>(index->firstField + f);
          if (g >= m_fields.size()) return false;
          const DbFieldRow& fr = m_fields[g];
          kxFieldDesc_t d;
          d.field = i * 1000 + f;
          d.type = fr.fieldType;
          d.length = fr.length;
          d.flags = static_cast<int16_t>(fr.flags);
          columns.push_back(d);
        }
        if (!t.SetColumns(columns.data(), static_cast<uint16_t>(columns.size()))) return false;
      }
      i += 3;
    }
    if (!t.IsValid()) return false;
    t.layerId = m_dbLayerIds[static_cast<size_t>(k)];
    ++n;
    ++l;
  }
  *nextTable = tableBase + r.placeTables;
  return true;
}

// Tables go first because they link to zip tables and attributes, place indexes next because they
// were bound with a zip table; the task they use closes last.
ExternalDBase::~ExternalDBase() {
  m_tables.clear();
  m_placeIndexes.clear();
  m_zips.clear();
  m_addFields.clear();
  if (m_task) {
    d_close(m_task);
    d_closetask(m_task);
  }
}

void ExternalDBase::NeedColumns(uint32_t count, uint32_t size) {
  if (count > m_columns.size()) m_columns.resize(count);
  m_columnSize = std::max(m_columnSize, size);
}

// Null also answers -1, the mark for no table, so callers can pass numbers from the configuration
// and test only the result.
MainLayRecord* ExternalDBase::GetPlaceTable(int32_t n) const {
  return n >= 0 && static_cast<size_t>(n) < m_tables.size() ? m_tables[static_cast<size_t>(n)].get()
                                                            : nullptr;
}

ZipCityTbl* ExternalDBase::GetZipTable(int32_t k) const {
  return k >= 0 && static_cast<size_t>(k) < m_zips.size() ? m_zips[static_cast<size_t>(k)].get()
                                                          : nullptr;
}

AddFieldsDiversity* ExternalDBase::GetAddFields(int32_t k) const {
  return k >= 0 && static_cast<size_t>(k) < m_addFields.size()
             ? m_addFields[static_cast<size_t>(k)].get()
             : nullptr;
}

PlaceIndexTbl* ExternalDBase::GetPlaceIndex(int32_t k) const {
  return k >= 0 && static_cast<size_t>(k) < m_placeIndexes.size()
             ? m_placeIndexes[static_cast<size_t>(k)].get()
             : nullptr;
}

const kxPlaceDbRanges_t* ExternalDBase::GetRanges(int32_t k) const {
  return k >= 0 && static_cast<size_t>(k) < m_ranges.size() ? &m_ranges[static_cast<size_t>(k)]
                                                            : nullptr;
}

void ExternalDBase::SetObjectNames(int32_t k, kxIPlaceObjectNames* names) {
  if (k < 0 || static_cast<size_t>(k) >= m_ranges.size()) return;
  m_dbObjectNames.resize(m_ranges.size(), nullptr);
  m_dbObjectNames[static_cast<size_t>(k)] = names;
}

kxIPlaceObjectNames* ExternalDBase::ObjectNames(int32_t k) const {
  if (k >= 0 && static_cast<size_t>(k) < m_dbObjectNames.size() &&
      m_dbObjectNames[static_cast<size_t>(k)])
    return m_dbObjectNames[static_cast<size_t>(k)];
  return m_objectNames;
}

// Takes the number within the task, not the list position that ObjectNames() expects.
kxIPlaceObjectNames* ExternalDBase::ObjectNamesOfTaskDatabase(int32_t taskDatabase) const {
  for (size_t k = 0; k < m_ranges.size(); ++k)
    if (m_ranges[k].database == taskDatabase) return ObjectNames(static_cast<int32_t>(k));
  return m_objectNames;
}

// Returns null only for an invalid source. After a later failure the caller still gets, and owns,
// an object whose m_valid is unset. The clone has its own task but shares the layers and
// descriptors arrays.
ExternalDBase* ExternalDBase::Clone(DbTask* shared) const {
  if (!m_valid) {
    Message("ExternalDBase::Clone() failed due to IsValidate() failure.");
    return nullptr;
  }
  auto* c = new ExternalDBase();
  c->m_clone = true;
  c->m_objectNames = m_objectNames;
  c->m_dbObjectNames = m_dbObjectNames;
  c->ResetLetterCache();
  c->m_ranges = m_ranges;
  c->m_dbLayerIds = m_dbLayerIds;
  c->m_columns.assign(m_columns.size(), std::string());
  c->m_columnSize = m_columnSize;
  if (d_opentask(&c->m_task, shared) != 0) {
    c->m_task = nullptr;
    Message("d_opentask() failed in ExternalDBase::Clone() !");
    return c;
  }
  if (d_setpages(kPages, 0, c->m_task) != 0) Message("d_setpages failed in ExternalDBase::Clone()");
  if (d_clone(c->m_task, m_task) != 0) {
    Message("d_clone() failed in ExternalDBase::Clone()");
    return c;
  }
  // Order matters from here on: the place indexes take the clone's zip tables, and the place
  // tables are cloned last, when the objects they may link to exist in c.
  for (const auto& z : m_zips) {
    c->m_zips.push_back(std::make_unique<ZipCityTbl>());
    c->m_zips.back()->CloneFrom(*z);
    c->m_zips.back()->BindTask(c->m_task);
    if (z->IsBound()) c->m_zips.back()->Rebind();
  }
  for (size_t k = 0; k < m_placeIndexes.size(); ++k) {
    c->m_placeIndexes.push_back(std::make_unique<PlaceIndexTbl>());
    c->m_placeIndexes.back()->BindTask(c->m_task);
    c->m_placeIndexes.back()->CloneFrom(*m_placeIndexes[k], c->m_zips[k].get());
  }
  c->m_layers = m_layers;
  c->m_layerCount = m_layerCount;
  c->m_descriptors = m_descriptors;
  c->m_descriptorCount = m_descriptorCount;
  for (const auto& a : m_addFields) {
    c->m_addFields.push_back(std::make_unique<AddFieldsDiversity>());
    if (!c->m_addFields.back()->CloneFrom(*a, c->m_task)) {
      Message("ExternalDBase::Clone() failed due to AddFieldsDiversity::CloneFrom() failure.");
      return c;
    }
  }
  for (const auto& t : m_tables) {
    c->m_tables.push_back(std::make_unique<MainLayRecord>());
    c->m_tables.back()->SetOwner(c, t->Number());
    if (!c->m_tables.back()->CloneFrom(*t, c)) {
      Message("ExternqalDBase::Clone() failed due to MainLayRecord::CloneFrom() failure.");
      return c;
    }
  }
  c->m_valid = true;
  return c;
}

void ExternalDBase::ResetLetterCache() {
  // The entries form a ring ordered by use, with the oldest one behind the head. As the head
  // starts on the last entry, entry 0 is filled first.
  for (int i = 0; i < kLetterCacheEntries; ++i) {
    m_letters[i].table = -1;
    m_letters[i].previous = (i + kLetterCacheEntries - 1) % kLetterCacheEntries;
    m_letters[i].next = (i + 1) % kLetterCacheEntries;
  }
  m_letterHead = kLetterCacheEntries - 1;
}

// Returns cached letter ranges or has the table supply them. The array belongs to the cache and is
// overwritten when its entry is reused, so callers must not keep it across further calls.
const kxLetterRange_t* ExternalDBase::Ranges(uint32_t key) {
  // Record sets key their categories' ranges as category << 16 | table.
  const int64_t n = key;
  MainLayRecord* table = GetPlaceTable(static_cast<int32_t>(key & 0xFFFFu));
  if (!table) return nullptr;
  auto unlink = [&](int32_t e) {
    m_letters[m_letters[e].previous].next = m_letters[e].next;
    m_letters[m_letters[e].next].previous = m_letters[e].previous;
  };
  auto makeHead = [&](int32_t e) {
    if (e == m_letterHead) return;
    unlink(e);
    // Insert after the old head so that the entry after the new head is
    // the least recently used one.
    int32_t h = m_letterHead;
    // Read after unlink(): e may have been the head's neighbour and would then be linked to
    // itself.
    int32_t after = m_letters[h].next;
    m_letters[e].previous = h;
    m_letters[e].next = after;
    m_letters[h].next = e;
    m_letters[after].previous = e;
    m_letterHead = e;
  };
  for (int32_t e = 0; e < kLetterCacheEntries; ++e) {
    // Keys are compared as 64-bit numbers, so no key equals the -1 of a free entry.
    if (m_letters[e].table == n && m_letters[e].ranges) {
      makeHead(e);
      return m_letters[e].ranges.get();
    }
  }
  // The oldest entry already lies behind the head, so moving the head onto it makes it the newest
  // without relinking.
  int32_t e = m_letters[m_letterHead].next;
  LetterEntry& entry = m_letters[e];
  if (!entry.ranges) entry.ranges = std::make_unique<kxLetterRange_t[]>(kxLetterClassCount);
  if (!table->GetLetterRanges(key, entry.ranges.get())) {
    // The old ranges may be partly overwritten, so the entry is freed. The head stays, which makes
    // this entry the next one to be reused.
    entry.table = -1;
    return nullptr;
  }
  entry.table = n;
  m_letterHead = e;
  return entry.ranges.get();
}

// Gives the record set of the lowest-numbered table that has one and is named by a descriptor with
// this layer id.
PlaceRecordSet* ExternalDBase::FindRecordSetByLayerId(int16_t layerId) const {
  for (size_t n = 0; n < m_tables.size(); ++n) {
    if (!m_tables[n] || !m_tables[n]->RecordSet()) continue;
    for (uint16_t i = 0; i < m_descriptorCount; ++i) {
      const kxCPlaceLayerGroup& d = m_descriptors[i];
      if (d.layerId == layerId && d.placeTable == static_cast<int32_t>(n)) {
        return m_tables[n]->RecordSet();
      }
    }
  }
  return nullptr;
}
