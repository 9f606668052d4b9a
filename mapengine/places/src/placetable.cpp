// Place table: index rows read field by field, occurrences inline or from the
// occurrence rows, names through the text reader, and the row's further
// columns converted to the owner's shared text columns. Map data is outside
// input: counts, row numbers and text addresses are checked before use.
#include "kx/places/placetable.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "ce/bytes.h"
#include "kx/layers/fastcache.h"
#include "kx/places/attributes.h"
#include "kx/places/externaldb.h"
#include "kx/places/placelayer.h"
#include "kx/places/placename.h"
#include "kx/places/recordset.h"
#include "kx/names/affixes.h"

namespace {

// Alignment of a column type within the row buffer. SetColumns takes the remainder by this value,
// so unknown types, like 'c', give 1 rather than 0.
int16_t Align(char type) {
  switch (type) {
    case 'F': return 8;
    case 'f':
    case 'i':
    case 'l': return 4;
    case 's': return 2;
    default: return 1;
  }
}

// Name references order by text record, then by offset.
uint64_t ReferenceKey(uint32_t r) { return (uint64_t{r & 0xFFFFFFu} << 8) | (r >> 24); }

}  // namespace

// The index is held by a plain pointer and released through kxCNameIndex::Destroy, so it needs
// this call; the other members clean up after themselves.
MainLayRecord::~MainLayRecord() { ClearBinding(); }

// Drops what a bind call sets up, but keeps the links to the zip table, the attribute table and
// the address ranges. Links made before a bind therefore survive it, while the columns must be set
// again afterwards.
void MainLayRecord::ClearBinding() {
  if (m_index) kxCNameIndex::Destroy(m_index);
  m_index = nullptr;
  m_recordSet.reset();
  m_columns.clear();
  m_rowBuffer.clear();
  m_empty = false;
  m_positioned = false;
  m_haveColumns = false;
}

// Binds the table to index rows that it reads itself. The arguments are stored before the checks
// because IsValid judges the members, not the arguments. A false return can leave the members
// filled in with no index created.
bool MainLayRecord::BindIndex(int32_t database, int16_t indexFile, int32_t indexType,
                              const int32_t fields[4], int16_t occurrenceFile,
                              int32_t occurrenceType, int16_t textFile, int32_t textType) {
  ClearBinding();
  m_database = database;
  m_indexFile = indexFile;
  m_indexType = indexType;
  std::copy(fields, fields + 4, m_fields);
  m_occurrenceFile = occurrenceFile;
  m_occurrenceType = occurrenceType;
  m_textFile = textFile;
  m_textType = textType;
  m_rows = 0;
  DbTask* task = m_owner ? m_owner->Task() : nullptr;
  // Taken before the checks below can return, so a refused table still uses up its fast cache
  // entry, just as BindEmpty takes one for a table without rows.
  const uint8_t* entry = kxFastCacheTake(kxFastDbRecordSize);
  if (!IsValid() || !task) return false;
  if (entry) {
    m_rows = static_cast<int32_t>(ce::get_le32(entry));
  } else {
    DbAddress last = 0;
    // Without a cache entry the row count comes from the address of the last index record, whose
    // low 24 bits are the record number: 0x05000123 gives 0x123, or 291 rows. If either call fails
    // the count stays 0.
    if (d_reclast(indexType, task, database) == 0 && d_crget(&last, task, database) == 0) {
      m_rows = static_cast<int32_t>(last & 0xFFFFFFu);
    }
  }
  m_text.Init(this, static_cast<int16_t>(database), textType, task, 0);
  m_index = kxCNameIndex::Create();
  if (!m_index) return false;
  m_index->SetCursor(new kxCRangeCursor());
  // Rows count from 1, so an empty table gets the range 0 to 0 instead of 1 to 0.
  m_index->SetRange(m_rows >= 1 ? 1 : 0, m_rows >= 1 ? static_cast<uint32_t>(m_rows) : 0);
  m_index->SetSource(this);
  if (m_owner) m_index->SetLetterRanges(m_owner, static_cast<uint32_t>(m_number));
  return true;
}

// A table bound this way passes IsValid although it has no index, while ReadFields, ReadRow and
// GetLetterRanges refuse it through m_empty. The flag must be set after ClearBinding, which resets
// it.
void MainLayRecord::BindEmpty() {
  ClearBinding();
  m_empty = true;
  kxFastCacheTake(kxFastDbRecordSize);
}

// Here the record set does the reading and m_index stays null, so FindName and the stepping
// methods return false for such a table. The methods that serve both forms test m_recordSet first.
bool MainLayRecord::BindRecordSet(int32_t database, const int16_t files[5], const int32_t types[5],
                                  const int32_t sets[3]) {
  ClearBinding();
  for (int32_t& f : m_fields) f = -1;
  m_database = database;
  m_recordSet = std::make_unique<PlaceRecordSet>(m_owner, this);
  m_recordSet->Bind(database, files, types, sets);
  m_recordSet->TakeFastCacheBlock();
  return true;
}

// Lays out the row buffer and then checks the linked columns against the real column descriptions.
// It has to run after the Link calls, which refuse once columns are present, and after the bind,
// which clears the columns.
bool MainLayRecord::SetColumns(const kxFieldDesc_t* columns, uint16_t count) {
  m_columns.assign(columns, columns + count);
  int32_t total = 0;
  for (size_t i = 0; i < m_columns.size(); ++i) {
    kxFieldDesc_t& c = m_columns[i];
    if (c.length < 0) return false;
    // The stride is the length plus the padding that puts the next column on its own alignment. A
    // 2-byte 's' before an 'i' ends at 2, so pad is (4 - 2) % 4 = 2 and the stride 4. The outer
    // remainder turns a full step of padding into none when the end is already aligned. The last
    // column gets no padding.
    c.stride = c.length;
    if (i + 1 < m_columns.size()) {
      int16_t a = Align(m_columns[i + 1].type);
      int32_t end = total + c.length;
      int32_t pad = (a - end % a) % a;
      c.stride = static_cast<int16_t>(c.length + pad);
    }
    total += c.stride;
  }
  // ConvertColumns reads up to eight bytes from the start of a number column, going by its type
  // and not its length. The eight spare bytes keep such a read inside the buffer for a short last
  // column.
  m_rowBuffer.assign(static_cast<size_t>(total) + 8, 0);
  // strchr also finds the terminating NUL of its list, so a column of type 0 would pass without
  // the last test.
  auto qualifies = [&](uint16_t column, const char* types) {
    return column < m_columns.size() && (m_columns[column].flags & 4) &&
           std::strchr(types, m_columns[column].type) && m_columns[column].type != 0;
  };
  // The zip column is settled first because the address column further down depends on it: once
  // the zip link is dropped, the address ranges go too.
  if (m_zipColumn != kNone && !qualifies(m_zipColumn, "ils")) m_zipColumn = kNone;
  if (m_zipColumn == kNone) m_zip = nullptr;
  if (m_addFieldsColumn != kNone && !qualifies(m_addFieldsColumn, "il")) {
    m_addFieldsColumn = kNone;
    // With an address range present the attribute table stays linked even without a column of its
    // own, since DecodeAddressRange reads the range's attributes through it.
    if (!m_range) m_addFields = nullptr;
  }
  // An address column needs a zip column beside it and four bytes of its own, so 's' is not
  // accepted here although it is for the zip column.
  if (m_addressColumn != kNone && (m_zipColumn == kNone || !qualifies(m_addressColumn, "il"))) {
    m_addressColumn = kNone;
    m_range.reset();
    m_resolver.reset();
  }
  if (m_owner) {
    // Asks the owner for enough shared texts for a converted row, and for a text length with 100
    // characters to spare over the longest column.
    m_owner->NeedColumns(TextColumnCount(), static_cast<uint32_t>(LongestColumn()) + 100);
  }
  return true;
}

// Must come before SetColumns, which decides whether the column can carry the link. The link is
// stored even when false is returned for a column shared with the attributes; IsValid then refuses
// the table as well.
bool MainLayRecord::LinkZipTable(ZipCityTbl* table, uint16_t column) {
  if (!m_columns.empty()) return false;
  m_zip = table;
  m_zipColumn = column;
  return column != m_addFieldsColumn;
}

// Follows the same order and the same clash rule as LinkZipTable. Whichever of the two is called
// second reports the shared column.
bool MainLayRecord::LinkAddFields(AddFieldsDiversity* table, uint16_t column) {
  if (!m_columns.empty()) return false;
  m_addFields = table;
  m_addFieldsColumn = column;
  return column != m_zipColumn;
}

// Comes after LinkZipTable and LinkAddFields, as the range needs both tables: the resolver looks
// up postcodes in the first, and the range attributes are read through the second. The address
// column may take over the attribute column but not the zip column.
bool MainLayRecord::LinkAddressRanges(uint16_t column) {
  if (!m_columns.empty() || !m_zip || m_zipColumn == kNone || column == m_zipColumn ||
      !m_addFields) {
    return false;
  }
  // The range object keeps reading the attribute stream; only the column's
  // attribute texts go.
  if (column == m_addFieldsColumn) m_addFieldsColumn = kNone;
  m_addressColumn = column;
  m_range = std::make_unique<kxCAddressRange>();
  m_resolver = std::make_unique<kxZipPostcodeResolver>(m_zip);
  m_rowHasRange = false;
  return true;
}

// Passes the layer on to whichever reader is bound, so it has to follow the bind: an index created
// later would not get the layer's collation from here. CloneFrom calls it last for that reason.
void MainLayRecord::BindLayer(kxCPlaceLayerGroup* descriptor) {
  m_descriptor = descriptor;
  if (m_recordSet) m_recordSet->SetLayer(descriptor);
  if (m_index && descriptor) m_index->collation.Select(descriptor->collationKind);
}

// An empty table is valid, and a record set is valid once it has a definition. For index rows,
// field 2 only has to differ from 0 while the other three must not be negative. Linked columns
// must not coincide with the zip column.
bool MainLayRecord::IsValid() const {
  if (m_empty) return true;
  if (m_recordSet) return m_recordSet->Definition() != nullptr;
  return m_indexFile >= 0 && m_indexType >= DB_RECORD_BASE && m_occurrenceFile >= 0 &&
         m_occurrenceType >= DB_RECORD_BASE && m_fields[0] >= 0 && m_fields[3] >= 0 &&
         m_fields[1] >= 0 && m_fields[2] != 0 &&
         (m_zipColumn == kNone || m_zipColumn != m_addFieldsColumn) &&
         (m_addressColumn == kNone || m_addressColumn != m_zipColumn);
}

// Builds the same table for another owner. Zip, attribute and place index tables are fetched from
// the new owner by database index instead of being taken from the source, and the range and
// resolver are made anew, so the two tables do not share decoding state.
bool MainLayRecord::CloneFrom(const MainLayRecord& source, ExternalDBase* owner) {
  ClearBinding();
  m_owner = owner;
  m_number = source.m_number;
  layerId = source.layerId;
  databaseIndex = source.databaseIndex;
  lowerColumn = source.lowerColumn;
  upperColumn = source.upperColumn;
  if (source.m_zip) {
    m_zip = owner->GetZipTable(source.databaseIndex);
    if (PlaceIndexTbl* index = owner->GetPlaceIndex(source.databaseIndex)) {
      index->LinkPlaceTable(this);
    }
  }
  m_zipColumn = source.m_zipColumn;
  if (source.m_addFields) m_addFields = owner->GetAddFields(source.databaseIndex);
  m_addFieldsColumn = source.m_addFieldsColumn;
  m_range.reset();
  m_resolver.reset();
  m_addressColumn = kNone;
  m_rowHasRange = false;
  // The range is rebuilt only when the new owner supplied both tables; otherwise the clone's
  // address column stays unset and is converted as an ordinary number.
  if (source.m_range && m_zip && m_addFields) {
    m_addressColumn = source.m_addressColumn;
    m_range = std::make_unique<kxCAddressRange>();
    m_resolver = std::make_unique<kxZipPostcodeResolver>(m_zip);
  }
  if (source.m_empty) {
    m_empty = true;
  } else if (source.m_recordSet) {
    m_database = source.m_database;
    m_recordSet = std::make_unique<PlaceRecordSet>(owner, this);
    m_recordSet->CloneFrom(*source.m_recordSet);
  } else {
    // Bound again on the clone's task; the row count is copied, so a clone
    // takes no fast cache entry.
    m_database = source.m_database;
    m_indexFile = source.m_indexFile;
    m_indexType = source.m_indexType;
    std::copy(source.m_fields, source.m_fields + 4, m_fields);
    m_occurrenceFile = source.m_occurrenceFile;
    m_occurrenceType = source.m_occurrenceType;
    m_textFile = source.m_textFile;
    m_textType = source.m_textType;
    m_rows = source.m_rows;
    m_text.Init(this, static_cast<int16_t>(m_database), m_textType, owner->Task(), 0);
    m_index = kxCNameIndex::Create();
    if (!m_index) return false;
    m_index->SetCursor(new kxCRangeCursor());
    m_index->SetRange(m_rows >= 1 ? 1 : 0, m_rows >= 1 ? static_cast<uint32_t>(m_rows) : 0);
    m_index->SetSource(this);
    m_index->SetLetterRanges(owner, static_cast<uint32_t>(m_number));
    // The columns come after the links and the binding, so that SetColumns checks them again for
    // the clone and reserves texts with the new owner.
    if (!source.m_columns.empty()) {
      std::vector<kxFieldDesc_t> columns = source.m_columns;
      if (!SetColumns(columns.data(), static_cast<uint16_t>(columns.size()))) return false;
    }
  }
  BindLayer(source.m_descriptor);
  return IsValid();
}

// Positions on an index row and reads just the fields whose pointers are not null. Outputs may
// already have been written when a later read fails, so they mean something only after a true
// return. With withColumns set it also refills m_rowBuffer, replacing the row held there.
bool MainLayRecord::ReadFields(int32_t row, uint32_t* name, int32_t* word, int16_t* count,
                               uint8_t* kind, bool withColumns) {
  DbTask* task = m_owner ? m_owner->Task() : nullptr;
  if (!task || m_empty || row < 1 || row > m_rows) return false;
  uint8_t b4[4] = {}, b2[2] = {}, b1 = 0;
  // From here every path runs through DbLeave at the end, even after a failed read. The status is
  // carried along instead of returning early, and the first error skips the remaining reads.
  DbStatus st = DbSetCurrentRecord(m_database, static_cast<uint32_t>(m_indexFile),
                                   static_cast<uint32_t>(row), task);
  if (st == 0 && name) {
    st = DbCrRead(m_fields[0], b4, sizeof b4, task);
    *name = ce::get_le32(b4);
  }
  if (st == 0 && word) {
    st = DbCrRead(m_fields[1], b4, sizeof b4, task);
    *word = static_cast<int32_t>(ce::get_le32(b4));
  }
  if (st == 0 && count) {
    st = DbCrRead(m_fields[2], b2, sizeof b2, task);
    *count = static_cast<int16_t>(ce::get_le16(b2));
  }
  if (st == 0 && kind) {
    st = DbCrRead(m_fields[3], &b1, 1, task);
    *kind = b1;
  }
  if (st == 0 && withColumns) {
    size_t at = 0;
    for (const kxFieldDesc_t& c : m_columns) {
      // Checks the length against the buffer that SetColumns sized before anything is written, so
      // a mismatch ends in a failed read and not in a write past the end.
      if (at + static_cast<size_t>(c.length) > m_rowBuffer.size()) {
        st = -1;
        break;
      }
      st = DbCrRead(c.field, m_rowBuffer.data() + at, static_cast<uint32_t>(c.length), task);
      if (st != 0) break;
      // Moves by the stride, not the length, which puts the values at the offsets that ColumnValue
      // and ConvertColumns work out.
      at += static_cast<size_t>(c.stride);
    }
  }
  DbStatus done = DbLeave(task);
  // A row counts as read only if leaving the database succeeded too.
  return st == 0 && done == 0;
}

// Appends count consecutive rows to the list. On failure the rows read so far remain in it, which
// is why GetOccurrences clears the list before reporting the error.
bool MainLayRecord::ReadOccurrenceRows(int32_t first, int16_t count,
                                       std::vector<kxOccurrence_t>* out) {
  DbTask* task = m_owner ? m_owner->Task() : nullptr;
  // A negative count is damaged data, refused rather than read as a size.
  if (!task || count < 0 || first < 1) return false;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t data[8] = {};
    // The sum is unsigned so that a large first row cannot overflow a signed integer. Record
    // numbers have 24 bits: starting at 0xFFFFFF with a count of 2, the second slot would be
    // 0x1000000 and is refused.
    uint32_t slot = static_cast<uint32_t>(first) + static_cast<uint32_t>(i);
    if (slot > 0xFFFFFFu) return false;
    DbStatus st =
        DbSetCurrentRecord(m_database, static_cast<uint32_t>(m_occurrenceFile), slot, task);
    if (st == 0) st = DbRecRead(data, sizeof data, task);
    // Each row is left before the next one is entered, and also when its read failed.
    DbStatus done = DbLeave(task);
    if (st != 0 || done != 0) return false;
    kxOccurrence_t o;
    o.layerId = layerId;
    // Bytes 0 to 3 are the object and bytes 4 and 5 the part, both little-endian; the last two
    // bytes are not used.
    o.object = ce::get_le32(data);
    o.part = static_cast<int16_t>(ce::get_le16(data + 4));
    out->push_back(o);
  }
  return true;
}

int16_t MainLayRecord::KindClassOf(uint8_t kind) const {
  return m_descriptor ? m_descriptor->GetKindClass(kind) : 0;
}

// The sign of the occurrence word selects the form. A non-negative word is the object itself, with
// the count field serving as its part. A negative word holds the first occurrence row in its low
// 31 bits: 0x80000010 with a count of 3 reads rows 16, 17 and 18.
bool MainLayRecord::GetOccurrences(const kxPlaceEntry_t& e, std::vector<kxOccurrence_t>* out) {
  if (!out) return false;
  out->clear();
  // Word and count both zero mean a row without occurrences, which is success with an empty list
  // and not an error.
  if (e.occurrenceWord == 0 && e.occurrenceCount == 0) return true;
  if (e.occurrenceWord >= 0) {
    kxOccurrence_t o;
    o.layerId = layerId;
    o.object = static_cast<uint32_t>(e.occurrenceWord);
    o.part = e.occurrenceCount;
    out->push_back(o);
  } else if (!ReadOccurrenceRows(
                 static_cast<int32_t>(static_cast<uint32_t>(e.occurrenceWord) & 0x7FFFFFFFu),
                 e.occurrenceCount, out)) {
    out->clear();
    return false;
  }
  // Neither form stores a kind class; it follows from the row's kind, so all occurrences of a row
  // get the same one.
  for (kxOccurrence_t& o : *out) o.kindClass = KindClassOf(e.kind);
  return true;
}

// Returns the row's raw entry for either kind of binding. It is built in a local and copied out at
// the end, so a failed call leaves the caller's entry untouched.
bool MainLayRecord::ReadRowRecord(int32_t row, kxPlaceEntry_t* out) {
  if (!out) return false;
  if (m_recordSet) {
    kxOccurrence_t o;
    int32_t n = 0;
    char name[44];
    if (row < 1 || !m_recordSet->ReadEntry(static_cast<uint32_t>(row), name, &o, &n, false)) {
      return false;
    }
    uint8_t record[12];
    if (!m_recordSet->ReadRowRecord(static_cast<uint32_t>(row), record)) return false;
    kxPlaceEntry_t e;
    e.name = ce::get_le32(record);
    // In the record set form the kind comes back in byte 43 of the name buffer, which is why the
    // buffer has 44 bytes.
    e.kind = static_cast<uint8_t>(name[43]);
    e.occurrences = 1;
    e.layerId = o.layerId;
    e.kindClass = o.kindClass;
    e.occurrenceWord = static_cast<int32_t>(o.object);
    e.occurrenceCount = o.part;
    *out = e;
    return true;
  }
  kxPlaceEntry_t e;
  if (!ReadFields(row, &e.name, &e.occurrenceWord, &e.occurrenceCount, &e.kind, false)) {
    return false;
  }
  // A negative count is refused only where it really is a count. With an inline occurrence the
  // same field holds the part, and any value passes.
  if (e.occurrenceWord < 0 && e.occurrenceCount < 0) return false;
  // Word 0 with count 0 gives 0 occurrences, word 57 gives 1 whatever the count field says, and a
  // negative word with count 3 gives 3.
  e.occurrences = e.occurrenceWord == 0 && e.occurrenceCount == 0 ? 0
                  : e.occurrenceWord >= 0                         ? 1
                                                                  : e.occurrenceCount;
  e.layerId = layerId;
  e.kindClass = KindClassOf(e.kind);
  *out = e;
  return true;
}

// Finds a row's name by one of three routes: from the record set, from the map object for marine
// or topographic layers, or from the text records. The buffer is emptied first, so most failures
// leave an empty string behind.
bool MainLayRecord::GetName(int32_t row, char* buffer, int32_t length, bool normalise, bool raw) {
  if (!buffer || length <= 0) return false;
  buffer[0] = '\0';
  if (m_recordSet) {
    char name[44];
    if (row < 1 ||
        !m_recordSet->ReadEntry(static_cast<uint32_t>(row), name, nullptr, nullptr, false)) {
      return false;
    }
    // The local buffer takes the full 44-byte form; the caller gets the text cut to its own length
    // and terminated.
    std::snprintf(buffer, static_cast<size_t>(length), "%s", name);
    return true;
  }
  if (m_descriptor && m_descriptor->marineOrTopographic) return GetObjectName(row, buffer, length);
  uint32_t name = 0;
  if (!ReadFields(row, &name, nullptr, nullptr, nullptr, false)) return false;
  // A row naming a row would only lead to another lookup (or a loop).
  if ((name & 0xFF000000u) == kxRowReferenceTag) return false;
  // Raw overrides normalise: both switches of the text reader are off for a raw name.
  return m_text.ReadText(name, buffer, static_cast<uint32_t>(length), !raw && normalise, !raw);
}

// A marine or topographic row: the name of its (first) map object.
bool MainLayRecord::GetObjectName(int32_t row, char* buffer, int32_t length) {
  // Each database names the objects of its own map's layers.
  kxIPlaceObjectNames* names = m_owner ? m_owner->ObjectNamesOfTaskDatabase(m_database) : nullptr;
  kxPlaceEntry_t e;
  std::vector<kxOccurrence_t> list;
  if (!names || !ReadRowRecord(row, &e) || !GetOccurrences(e, &list) || list.empty()) {
    return false;
  }
  const kxOccurrence_t& o = list.front();
  if (!names->ReadObjectName(o.layerId, o.object, o.part, buffer, length)) {
    buffer[0] = '\0';
    return false;
  }
  // Ends the text at the last byte whatever the object reader wrote. GetName has already made sure
  // that the length is at least 1.
  buffer[length - 1] = '\0';
  return true;
}

// A reference whose top byte is the row tag carries a row number in its low 24 bits and goes
// through GetName. Other references address the text records directly, which marine and
// topographic layers do not use for names, so those are refused.
bool MainLayRecord::GetNameByReference(uint32_t reference, char* buffer, int32_t length,
                                       bool normalise) {
  if ((reference & 0xFF000000u) == kxRowReferenceTag) {
    return GetName(static_cast<int32_t>(reference & 0xFFFFFFu), buffer, length, normalise, false);
  }
  if (!buffer || length <= 0) return false;
  if (m_descriptor && m_descriptor->marineOrTopographic) return false;
  return m_text.ReadText(reference, buffer, static_cast<uint32_t>(length), normalise, true);
}

// The buffer must hold kNameChars + 1 bytes. Without a layer both numbers come back as -1, whereas
// KindClassOf alone would give 0.
bool MainLayRecord::ReadNameAndKind(int32_t row, char* buffer, int16_t* kindClass, int16_t* value) {
  uint8_t kind = 0;
  if (!ReadFields(row, nullptr, nullptr, nullptr, &kind, false)) return false;
  if (!GetName(row, buffer, kNameChars + 1, true, false)) return false;
  if (kindClass) *kindClass = m_descriptor ? KindClassOf(kind) : -1;
  // The second value is the kind's code pair value; a kind beyond the
  // pairs is its own value.
  if (value) {
    *value = !m_descriptor ? int16_t{-1}
             : kind < m_descriptor->CodePairs().size()
                 ? static_cast<int16_t>(m_descriptor->CodePairs()[kind].value)
                 : static_cast<int16_t>(kind);
  }
  return true;
}

// The size excludes the terminator, hence the + 1. Entries above 0x7FFFFFFF are refused because
// they would become negative row numbers.
bool MainLayRecord::ReadName(uint32_t entry, char* buffer, int32_t size, int32_t flags, int32_t) {
  if (entry > 0x7FFFFFFFu) return false;
  return GetName(static_cast<int32_t>(entry), buffer, size + 1, (flags & 1) != 0, false);
}

// Reads a whole row: name, kind, occurrences and, if asked, the converted columns. It refuses
// while a successful search or step has the table positioned. The name buffer carries extra bytes
// behind the text, so it must have at least 44: index rows put the kind in byte 42, record sets
// return it in byte 43.
bool MainLayRecord::ReadRow(int32_t row, char* name, std::vector<kxOccurrence_t>* occurrences,
                            bool withColumns) {
  if (m_positioned || m_empty || !name) return false;
  if (m_recordSet) {
    kxOccurrence_t o;
    int32_t n = 0;
    if (row < 1 || !m_recordSet->ReadEntry(static_cast<uint32_t>(row), name, &o, &n, true)) {
      return false;
    }
    m_lastKind = static_cast<uint8_t>(name[43]);
    m_lastOccurrence = o;
    if (occurrences) occurrences->assign(1, o);
    return true;
  }
  // Set before the row number is checked, so these two bytes have their values even when the row
  // is refused.
  name[43] = static_cast<char>(0xFF);
  name[41] = 0;
  if (row < 1 || row > m_rows) return false;
  kxPlaceEntry_t e;
  if (!ReadFields(row, &e.name, &e.occurrenceWord, &e.occurrenceCount, &e.kind, withColumns)) {
    return false;
  }
  name[42] = static_cast<char>(e.kind);
  // Conversion works on m_rowBuffer as ReadFields has just left it, so it follows directly.
  if (withColumns && !ConvertColumns()) return false;
  // Names are not stored plain: the row's name is read normalised.
  if (!GetName(row, name, kNameChars, true, false)) return false;
  // The kind is stored again because the name has been read into the same buffer since.
  name[42] = static_cast<char>(e.kind);
  std::vector<kxOccurrence_t> list;
  if (!GetOccurrences(e, &list)) return false;
  m_lastKind = e.kind;
  // A row without occurrences resets the remembered one to its default instead of keeping that of
  // the previous row.
  m_lastOccurrence = list.empty() ? kxOccurrence_t() : list.front();
  if (occurrences) *occurrences = std::move(list);
  return true;
}

// Number of text columns the address column expands to. Each of the two sides has three texts,
// parity, first and last number, which makes 6; postcode and main name make 8, and a four-field
// zip table adds two more for 10. Without a range the column stays a single text.
int32_t MainLayRecord::AddressWidth() const {
  if (!m_range || m_addressColumn == kNone) return 1;
  return m_zip && m_zip->IsFourFields() ? 10 : 8;
}

// Turns a table column into its place among the shared texts, where zip and address columns take
// several. With a two-text zip column at 1 and an address column of width 8 at 3, column 4 becomes
// 4 + 1 + 7 = 12. The attribute column counts as one here, unlike in GetTextOf.
int32_t MainLayRecord::TextIndexOf(uint16_t column) const {
  int32_t t = column;
  if (m_zipColumn != kNone && m_zip && m_zipColumn < column) t += m_zip->IsFourFields() ? 3 : 1;
  if (m_addressColumn != kNone && m_range && m_addressColumn < column) t += AddressWidth() - 1;
  return t;
}

// The pointer leads into m_rowBuffer, so the next ReadFields with columns changes what it points
// at, and SetColumns or a new bind can invalidate it.
const uint8_t* MainLayRecord::ColumnValue(uint16_t column) const {
  if (column >= m_columns.size()) return nullptr;
  size_t at = 0;
  for (size_t j = 0; j < column; ++j) at += static_cast<size_t>(m_columns[j].stride);
  return m_rowBuffer.data() + at;
}

// The attribute column counts as one text, since its values are kept in the attribute table. Five
// columns with a four-field zip and an address column need 5 + 3 + 9 = 17 texts.
uint16_t MainLayRecord::TextColumnCount() const {
  uint32_t n = static_cast<uint32_t>(m_columns.size());
  if (m_zipColumn != kNone && m_zip) n += m_zip->IsFourFields() ? 3 : 1;
  if (m_addressColumn != kNone && m_range) n += static_cast<uint32_t>(AddressWidth() - 1);
  return static_cast<uint16_t>(std::min<uint32_t>(n, 0xFFFF));
}

// Never below 43 or the zip table's text size, because names and zip texts go through the same
// shared columns.
int32_t MainLayRecord::LongestColumn() const {
  int32_t n = 43;
  for (const kxFieldDesc_t& c : m_columns) n = std::max<int32_t>(n, c.length);
  return std::max<int32_t>(n, static_cast<int32_t>(ZipCityTbl::kTextSize));
}

// Turns the raw values in m_rowBuffer into texts in the owner's columns. Three positions run side
// by side: j over the table columns, at over the buffer and o over the texts, where o moves ahead
// of j at zip and address columns. Each branch must write exactly as many texts as TextIndexOf
// assumes, or later columns shift.
bool MainLayRecord::ConvertColumns() {
  std::vector<std::string>& out = m_owner->Columns();
  // The list only grows here, so it may be longer than this table needs; readers go by ColumnCount
  // and not by its size.
  if (out.size() < TextColumnCount()) out.resize(TextColumnCount());
  m_attributeCount = 0;
  m_lowestColumn = m_highestColumn = -1;
  // The range is decoded before the walk: its attribute list goes through
  // the same attribute table as the row's own attributes.
  if (m_range) DecodeAddressRange(ColumnValue(m_zipColumn), ColumnValue(m_addressColumn));
  size_t at = 0, o = 0, addressAt = 0;
  char text[64];
  for (size_t j = 0; j < m_columns.size(); ++j) {
    const kxFieldDesc_t& c = m_columns[j];
    const uint8_t* v = m_rowBuffer.data() + at;
    at += static_cast<size_t>(c.stride);
    // Only clears the texts and notes where they start. They are filled after the walk, and stay
    // empty for a row without a usable range.
    if (j == m_addressColumn && m_range) {
      addressAt = o;
      for (int32_t i = 0; i < AddressWidth(); ++i) out[o++].clear();
      continue;
    }
    if (j == m_zipColumn && m_zip) {
      uint32_t key = c.type == 's' ? ce::get_le16(v) : ce::get_le32(v);
      PlaceNameRecord r;
      // A key that is too large or not found still writes its two or four texts, as empty strings,
      // so the columns behind it keep their places.
      bool ok = key <= 0x7FFFFFFFu && m_zip->GetName(static_cast<int32_t>(key), &r);
      // Split texts hold their further names behind NUL bytes: the first one.
      out[o++] = ok ? r.GetMainName(-1) : "";
      out[o++] = ok ? r.postcode : std::string();
      if (m_zip->IsFourFields()) {
        out[o++] = ok ? r.GetAlternateName(-1) : "";
        out[o++] = ok ? r.fourth : std::string();
      }
      continue;
    }
    if (j == m_addFieldsColumn && m_addFields) {
      uint32_t position = ce::get_le32(v);
      // A read that reports failure still counts when it delivered some items; those are shown and
      // the rest is left out.
      if (m_addFields->ReadAttributes(position) || m_addFields->ItemCount() > 0) {
        m_attributeCount = m_addFields->ItemCount();
      }
      // A placeholder that keeps the numbering. GetTextOf puts the attribute values in its place,
      // or skips it when the row has none.
      out[o++].clear();
      continue;
    }
    switch (c.type) {
      case 'F': {
        double d;
        uint64_t bits = ce::get_le64(v);
        // Copies the bit pattern instead of casting the pointer, which avoids alignment and
        // aliasing trouble in the byte buffer.
        std::memcpy(&d, &bits, sizeof d);
        std::snprintf(text, sizeof text, "%f", d);
        out[o++] = text;
        break;
      }
      case 'f': {
        float f;
        uint32_t bits = ce::get_le32(v);
        std::memcpy(&f, &bits, sizeof f);
        std::snprintf(text, sizeof text, "%f", static_cast<double>(f));
        out[o++] = text;
        break;
      }
      case 'c': {
        size_t n = static_cast<size_t>(c.length);
        const char* s = reinterpret_cast<const char*>(v);
        // A text that fills its whole field has no terminator, so the search for one stops at the
        // column length.
        out[o++].assign(s, strnlen(s, n));
        break;
      }
      case 'i':
      case 'l':
        std::snprintf(text, sizeof text, "%" PRId32, static_cast<int32_t>(ce::get_le32(v)));
        out[o++] = text;
        break;
      case 's':
        // Flag 4 marks the value as unsigned: 0xFFFF is printed as 65535 with it and as -1
        // without.
        if (c.flags & 4) {
          std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(ce::get_le16(v)));
        } else {
          std::snprintf(text, sizeof text, "%d", static_cast<int16_t>(ce::get_le16(v)));
        }
        out[o++] = text;
        break;
      default: return false;
    }
  }
  // The lowest and highest columns are sought last, since they depend on the texts and on the
  // attribute count set during the walk.
  if (m_range) FillAddressColumns(addressAt);
  FindExtremeColumns();
  m_haveColumns = true;
  return true;
}

namespace {

// An address column's negative value: the attribute stream position with
// its offset in bits 23-30 and its record in bits 0-22.
uint32_t UnpackStreamPosition(int32_t value) {
  // Unsigned, so the right shift brings in zeros, and the mask then drops the sign bit. The value
  // 0x80800005 gives offset 1 and record 5, returned as 0x01000005 with the offset in the top
  // byte.
  const uint32_t v = static_cast<uint32_t>(value);
  return (((v >> 23) & 0xFFu) << 24) | (v & 0x7FFFFFu);
}

}  // namespace

// Decodes the row's address value into m_range. m_rowHasRange is cleared first and set only at the
// very end, so each early return leaves the row without a range, and FillAddressColumns and
// HasNoHouseNumbers can rely on that flag alone.
void MainLayRecord::DecodeAddressRange(const uint8_t* zipValue, const uint8_t* addressValue) {
  m_range->Reset();
  m_rowHasRange = false;
  if (!zipValue || !addressValue) return;
  const int32_t zip = m_columns[m_zipColumn].type == 's'
                          ? static_cast<int32_t>(ce::get_le16(zipValue))
                          : static_cast<int32_t>(ce::get_le32(zipValue));
  const int32_t address = static_cast<int32_t>(ce::get_le32(addressValue));
  // -1 means no range. It has to be tested before the negative values below, which would take it
  // for a stream position.
  if (address == -1) return;
  m_rangeAttributes.clear();
  if (address < 0) {
    if (!m_addFields->ReadRangeAttributes(UnpackStreamPosition(address), &m_rangeAttributes)) {
      return;
    }
    // The list is a member, so the address handed over stays good after this method returns. It is
    // overwritten when the next row is decoded.
    m_range->SetAttributes(&m_rangeAttributes);
  } else {
    m_range->SetAttributes(nullptr);
  }
  // A zip value that reads as negative is passed on as 0, the same number FillAddressColumns
  // treats as no postcode row.
  m_range->SetRaw(address, zip < 0 ? 0 : zip);
  m_range->SetResolver(m_resolver.get());
  m_range->Decode();  // false only when the postcode does not resolve
  if (!m_range->decoded) return;
  m_range->FormatNumbers();
  m_rowHasRange = true;
}

// Fills the block that ConvertColumns reserved at the given position: offsets 0 to 2 are the first
// side, 3 to 5 the second, 6 the postcode and 7 its main name. Offsets 8 and 9 exist only at width
// 10. The size is checked for the whole block before the first write.
void MainLayRecord::FillAddressColumns(size_t at) {
  std::vector<std::string>& out = m_owner->Columns();
  if (!m_rowHasRange || at + static_cast<size_t>(AddressWidth()) > out.size()) return;
  const kxCAddressRange& r = *m_range;
  char parity[16];
  for (int32_t s = 0; s < 2; ++s) {
    r.GetParityText(parity, sizeof parity, s);
    out[at + 3 * static_cast<size_t>(s)] = r.side[s].kind == kxUndefined ? "" : parity;
    out[at + 3 * static_cast<size_t>(s) + 1] = r.side[s].firstText;
    out[at + 3 * static_cast<size_t>(s) + 2] = r.side[s].lastText;
  }
  out[at + 6] = r.postcode;
  PlaceNameRecord z;
  // The postcode comes from the decoded range and can be 0, in which case no lookup is made and
  // the name texts are empty.
  const bool zipRow = r.postcodeNumber != 0 && r.postcodeNumber <= 0x7FFFFFFFu &&
                      m_zip->GetName(static_cast<int32_t>(r.postcodeNumber), &z);
  out[at + 7] = zipRow ? z.GetMainName(-1) : "";
  if (AddressWidth() == 10) {
    out[at + 8] = zipRow ? z.postcode : std::string();
    out[at + 9] = zipRow ? z.GetAlternateName(-1) : "";
  }
}

// Finds which text columns hold the row's lowest and highest house number. Both stay at the -1 set
// by ConvertColumns when there is nothing to compare.
void MainLayRecord::FindExtremeColumns() {
  if (m_rowHasRange) {
    // Text columns of the side texts: first and last number of each side.
    const int32_t base = TextIndexOf(m_addressColumn);
    int32_t low = -1, high = -1;
    int32_t lowValue = 0, highValue = 0;
    for (int32_t s = 0; s < 2; ++s) {
      const kxSideRange& side = m_range->side[s];
      if (side.kind == kxUndefined) continue;
      const int32_t numbers[2] = {side.first, side.last};
      for (int32_t k = 0; k < 2; ++k) {
        // Skips the parity text of each side. With a base of 4, the last number of the second side
        // is at 4 + 3 + 1 + 1 = 9.
        const int32_t column = base + 3 * s + 1 + k;
        // The first candidate is taken as it is; after that only a strictly smaller or larger
        // number replaces it, so equal numbers keep the earlier column. Sides 2 to 10 and 1 to 9
        // give the second side's first number as the lowest and the first side's last as the
        // highest.
        if (low < 0 || numbers[k] < lowValue) {
          low = column;
          lowValue = numbers[k];
        }
        if (high < 0 || numbers[k] > highValue) {
          high = column;
          highValue = numbers[k];
        }
      }
    }
    if (low < 0) return;
    // In the numbering of GetColumnText: the row's attributes come first
    // when their column lies before the address column.
    auto column = [&](int32_t t) {
      if (m_addFieldsColumn != kNone && m_addFields && m_addFieldsColumn < m_addressColumn) {
        // The attribute column already counts as one text, so three attributes shift the later
        // columns by 2, and none shifts them back by 1.
        t += m_attributeCount - 1;
      }
      return static_cast<int16_t>(t);
    };
    m_lowestColumn = column(low);
    m_highestColumn = column(high);
    return;
  }
  if (lowerColumn < 0 || upperColumn < 0) return;
  // GetTextOf and not GetColumnText, because m_haveColumns is set only after this method has
  // returned to ConvertColumns.
  const char* a = GetTextOf(lowerColumn);
  const char* b = GetTextOf(upperColumn);
  if (!a || !b) return;
  // Compares as numbers, so "9" comes before "10". Rows that store their bounds in falling order
  // get the two columns swapped.
  const bool swapped = std::atol(b) < std::atol(a);
  m_lowestColumn = swapped ? upperColumn : lowerColumn;
  m_highestColumn = swapped ? lowerColumn : upperColumn;
}

// Depends on the row last converted, because the attribute column expands to that row's attribute
// count and disappears when it is 0.
int32_t MainLayRecord::ColumnCount() const {
  if (m_recordSet) return m_recordSet->LabelCount();
  int32_t n = TextColumnCount();
  if (m_addFieldsColumn != kNone && m_addFields) n += m_attributeCount - 1;
  return n;
}

const char* MainLayRecord::GetColumnText(int32_t c) const {
  if (m_recordSet) return m_recordSet->GetFieldText(c);
  if (!m_haveColumns) return nullptr;
  return GetTextOf(c);
}

// Resolves a column number in which the attributes are spread out in place of their column. With
// the attribute column at text 2 and three attributes, numbers 2 to 4 are attributes 0 to 2, and
// number 5 is shared text 5 - 3 + 1 = 3. The pointer leads into texts that the next conversion
// replaces.
const char* MainLayRecord::GetTextOf(int32_t c) const {
  if (c < 0 || c >= ColumnCount()) return nullptr;
  const std::vector<std::string>& cols = m_owner->Columns();
  int32_t t = c;
  if (m_addFieldsColumn != kNone && m_addFields) {
    // Start of the attributes among the texts, reckoned as in TextIndexOf: zip and address columns
    // lying before them push them back.
    int32_t s = m_addFieldsColumn;
    if (m_zipColumn != kNone && m_zip && m_zipColumn < m_addFieldsColumn) {
      s += m_zip->IsFourFields() ? 3 : 1;
    }
    if (m_range && m_addressColumn < m_addFieldsColumn) s += AddressWidth() - 1;
    if (c >= s && c < s + m_attributeCount) return m_addFields->GetValueText(c - s);
    if (c >= s + m_attributeCount) t = c - m_attributeCount + 1;
  }
  return t >= 0 && static_cast<size_t>(t) < cols.size() ? cols[static_cast<size_t>(t)].c_str()
                                                        : nullptr;
}

// Reads the row afresh into m_rowBuffer without converting it, so the shared texts still belong to
// the row converted earlier. The second key is optional, and a row that has none gives 0 and still
// succeeds.
bool MainLayRecord::GetZipRowKey(int32_t row, int32_t* key, int32_t* secondKey) {
  if (!key || !m_zip || m_zipColumn == kNone || m_zip->RowCount() <= 0) return false;
  if (!ReadFields(row, nullptr, nullptr, nullptr, nullptr, true)) return false;
  const uint8_t* v = ColumnValue(m_zipColumn);
  if (!v) return false;
  *key = m_columns[m_zipColumn].type == 's' ? static_cast<int32_t>(ce::get_le16(v))
                                            : static_cast<int32_t>(ce::get_le32(v));
  if (!secondKey) return true;
  *secondKey = 0;
  const uint8_t* a = m_range ? ColumnValue(m_addressColumn) : nullptr;
  if (!a || !m_addFields) return true;
  const int32_t address = static_cast<int32_t>(ce::get_le32(a));
  // Only values below -1 point into the attribute stream; -1 is no range, and a non-negative value
  // holds the range itself.
  if (address >= -1) return true;
  // The range's own zip/city key: class 12 (16-bit), else class 13.
  const uint32_t position = UnpackStreamPosition(address);
  // Zeroed, so that bytes an attribute does not supply read as 0.
  char value[AddFieldsDiversity::kValueChars] = {};
  if (m_addFields->GetAttributeText(position, 12, value, sizeof value)) {
    *secondKey = ce::get_le16(reinterpret_cast<const uint8_t*>(value));
  } else if (m_addFields->GetAttributeText(position, 13, value, sizeof value)) {
    *secondKey = static_cast<int32_t>(ce::get_le32(reinterpret_cast<const uint8_t*>(value)));
  }
  return true;
}

namespace {

// Turns zero words into 0xFFFFFFFF, so callers meet a single mark for a missing value, the same
// one ReadZipRecords uses for a whole missing record.
bool ReadZipWords(ZipCityTbl* zip, int32_t key, uint32_t out[4]) {
  if (!zip->ReadRecord(key, out)) return false;
  for (int i = 0; i < 4; ++i)
    if (out[i] == 0) out[i] = 0xFFFFFFFFu;
  return true;
}

}  // namespace

bool MainLayRecord::ReadZipRecord(int32_t row, uint32_t out[4]) {
  int32_t key = 0;
  return out && GetZipRowKey(row, &key) && ReadZipWords(m_zip, key, out);
}

// The first record is required. The second is optional: without a key, or when its read fails, all
// four words are set to 0xFFFFFFFF and the call still succeeds.
bool MainLayRecord::ReadZipRecords(int32_t row, uint32_t first[4], uint32_t second[4]) {
  int32_t key = 0, other = 0;
  if (!first || !second || !GetZipRowKey(row, &key, &other)) return false;
  if (!ReadZipWords(m_zip, key, first)) return false;
  if (other <= 0 || !ReadZipWords(m_zip, other, second))
    for (int i = 0; i < 4; ++i) second[i] = 0xFFFFFFFFu;
  return true;
}

// Collects the address texts of the row last converted. On each side, texts 0 and 1 are the first
// and last number, and the zip texts follow from 2. The result is reset first, so parts the row
// lacks stay at their defaults.
bool MainLayRecord::GetAddressTexts(kxAddressSides_t* out) const {
  if (!out || !m_haveColumns) return false;
  *out = kxAddressSides_t();
  const std::vector<std::string>& cols = m_owner->Columns();
  auto text = [&](int32_t t) {
    return t >= 0 && static_cast<size_t>(t) < cols.size() ? cols[static_cast<size_t>(t)]
                                                          : std::string();
  };
  const bool ranges = m_range && m_zip && m_zipColumn != kNone;
  const bool simple = lowerColumn >= 0 && upperColumn >= 0;
  if (ranges) {
    // Set for a table with address ranges even if this row has none; its number texts are then
    // left empty.
    out->source = 1;
    if (m_rowHasRange) {
      for (int32_t s = 0; s < 2; ++s) {
        out->side[s].texts[0] = m_range->side[s].firstText;
        out->side[s].texts[1] = m_range->side[s].lastText;
      }
    }
  } else if (simple) {
    const char* low = GetColumnText(lowerColumn);
    const char* high = GetColumnText(upperColumn);
    out->side[0].texts[0] = low ? low : "";
    out->side[0].texts[1] = high ? high : "";
  }
  if (m_zipColumn != kNone && m_zip) {
    const int32_t at = TextIndexOf(m_zipColumn);
    const int32_t n = m_zip->IsFourFields() ? 4 : 2;
    // With ranges both sides carry the same zip texts of the row. In the simple form only the
    // first side is filled.
    for (int32_t s = 0; s < (ranges ? 2 : 1); ++s) {
      for (int32_t i = 0; i < n; ++i) out->side[s].texts[2 + i] = text(at + i);
    }
  } else if (!simple) {
    // Neither ranges, number columns nor a zip column: the table has no address texts to give.
    return false;
  }
  out->noRanges = HasNoHouseNumbers();
  return true;
}

// For plain number columns a missing text and a 0 count alike, and both bounds must be so: 0 to 12
// still has house numbers.
bool MainLayRecord::HasNoHouseNumbers() const {
  if (m_range) return !m_rowHasRange || m_range->IsEmpty();
  if (lowerColumn < 0 || upperColumn < 0 || !m_haveColumns) return true;
  const char* low = GetColumnText(lowerColumn);
  const char* high = GetColumnText(upperColumn);
  return (!low || std::atol(low) == 0) && (!high || std::atol(high) == 0);
}

// Tests a typed house number against the converted row. The two outputs are written only on a
// match, and each may be null. Address ranges do their own matching; the rest handles the two
// plain number columns.
bool MainLayRecord::HouseNumberInRange(const char* text, int32_t* kind, double* fraction) const {
  if (m_range) {
    if (!m_rowHasRange || !text) return false;
    int32_t side = 3;
    double position = 0;
    const int32_t found = m_range->MatchNumber(text, &side, &position);
    if (found == 0) return false;
    // The kind is the side the number lies on (0 first, 1 second, 2 both),
    // as for the simple columns' 2; whether the match was exact is not.
    if (kind) *kind = side;
    if (fraction) *fraction = position;
    return true;
  }
  if (!text || !*text || lowerColumn < 0 || upperColumn < 0 || !m_haveColumns) return false;
  // Plain columns hold whole numbers only, so a typed text such as "12a" does not match.
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  const char* low = GetColumnText(lowerColumn);
  const char* high = GetColumnText(upperColumn);
  if (!low || !high) return false;
  const double v = std::strtod(text, nullptr);
  const double a = static_cast<double>(std::atol(low));
  const double b = static_cast<double>(std::atol(high));
  // The bounds may be stored in either order, hence the smaller and larger of the two.
  if (v < std::min(a, b) || v > std::max(a, b)) return false;
  if (kind) *kind = 2;
  // The fraction is measured from the lower column's value, not from the smaller number: 125 in a
  // range from 200 to 100 gives 75 / 100 = 0.75. Equal bounds give 0 and avoid dividing zero by
  // zero.
  if (fraction) *fraction = a == b ? 0.0 : std::fabs(v - a) / std::fabs(b - a);
  return true;
}

// Only a record set uses the key; index rows have one set of ranges for the whole table.
bool MainLayRecord::GetLetterRanges(uint32_t key, kxLetterRange_t out[kxLetterClassCount]) {
  if (m_recordSet) return m_recordSet->GetLetterRanges(key, out);
  return GetLetterRanges(out);
}

// Builds the row range of each letter class from the first text record, which starts with one
// 32-bit first row per class. A zero there means the class has no rows. A class ends one row
// before the next class that has any, and the last one ends at the table's last row.
bool MainLayRecord::GetLetterRanges(kxLetterRange_t out[kxLetterClassCount]) {
  DbTask* task = m_owner ? m_owner->Task() : nullptr;
  if (!task || m_empty || m_textFile < 0) return false;
  uint8_t head[kxCTextChain::kTextBytes] = {};
  DbStatus st = DbSetCurrentRecord(m_database, static_cast<uint32_t>(m_textFile), 1, task);
  if (st == 0) st = DbRecRead(head, sizeof head, task);
  DbStatus done = DbLeave(task);
  if (st != 0 || done != 0) return false;
  uint32_t v[kxLetterClassCount] = {};
  // An index that names no first row at all is empty: every class spans
  // the whole table, as for an index that does not fit it.
  bool valid = false;
  uint32_t previous = 0;
  for (int i = 0; i < kxLetterClassCount; ++i) {
    v[i] = ce::get_le32(head + 4 * i);
    if (v[i] == 0) continue;
    if (previous == 0) valid = true;
    // First rows must rise strictly and stay within the table. One that does not discredits the
    // whole index, not just its own class.
    if (v[i] <= previous || v[i] > static_cast<uint32_t>(m_rows)) {
      valid = false;
      break;
    }
    previous = v[i];
  }
  for (int i = 0; i < kxLetterClassCount; ++i) {
    if (!valid) {
      out[i] = {1, static_cast<uint32_t>(m_rows)};
      continue;
    }
    if (v[i] == 0) {
      out[i] = {0, 0};
      continue;
    }
    // With 100 rows and first rows 1, 0 and 40, and no later class filled, the ranges are 1 to 39,
    // 0 to 0 and 40 to 100.
    uint32_t last = static_cast<uint32_t>(m_rows);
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

// Moves the index to the row that best fits the typed text, which is first cut to kNameChars.
// Success marks the table as positioned, and ReadRow then refuses until a step fails or the table
// is bound again.
bool MainLayRecord::FindName(const char* text, int32_t* status) {
  if (!m_index || !text) return false;
  char key[kNameChars + 1];
  std::snprintf(key, sizeof key, "%s", text);
  kxCNameAffixes* affixes = m_descriptor ? m_descriptor->affixes : nullptr;
  if (!affixes) {
    if (!m_index->Find(key, status)) return false;
    m_positioned = true;
    return true;
  }
  char stored[kxAffixNameChars + 1] = {}, base[kxAffixNameChars + 1] = {};
  char rest[kxAffixNameChars + 1] = {};
  // Splits under the index's own collation and strength, so the parts are recognised by the rules
  // the later searches use.
  affixes->SplitName(key, stored, base, rest, nullptr, m_index->collation,
                     m_index->primaryOnly != 0);
  if (!FindSplit(stored, base, rest, status)) return false;
  m_positioned = true;
  return true;
}

// Compares over the length of the given text with the index's collation. An empty text begins no
// row here. It uses m_index unchecked, so callers must have one.
bool MainLayRecord::RowBeginsWith(int32_t row, const char* text) {
  char name[kNameChars + 1];
  if (!GetName(row, name, sizeof name, false, false)) return false;
  const int32_t n = static_cast<int32_t>(std::strlen(text));
  return n > 0 && m_index->collation.CompareN(name, text, n, m_index->primaryOnly != 0) == 0;
}

// Tries the split forms from most to least specific: the full stored form, the base completed from
// matching rows, then the rest as typed. Each later try moves the index, so the base's position is
// kept and restored when none of them fits.
bool MainLayRecord::FindSplit(const char* stored, const char* base, const char* rest,
                              int32_t* status) {
  int32_t st = 0;
  if (!m_index->Find(stored, &st)) return false;
  // An exact hit needs no more work, and when stored equals base there are no marked parts that a
  // search for the base could do without.
  if (st == kxCNameIndex::kEqual || std::strcmp(stored, base) == 0) {
    if (status) *status = st;
    return true;
  }
  if (!m_index->Find(base, &st)) return false;
  const kxIndexPos_t found = m_index->GetPosition();
  if (status) *status = st;
  if (RowBeginsWith(CurrentRow(), base)) {
    // On failure this puts the index back on the base, so the next try starts from a known place.
    if (CompleteFromBase(stored, base, status)) return true;
    // No row carries the typed parts: the rest as typed, kept only when a
    // row begins with it.
    int32_t restStatus = 0;
    if (rest[0] && m_index->Find(rest, &restStatus) && RowBeginsWith(CurrentRow(), rest)) {
      if (status) *status = restStatus;
      return true;
    }
    return m_index->Seek(found);
  }
  // The base begins no row: the typed text itself, when a row begins with it.
  int32_t typedStatus = 0;
  char typed[kNameChars + 1];
  std::snprintf(typed, sizeof typed, "%s", rest);
  if (m_index->Find(typed, &typedStatus) && RowBeginsWith(CurrentRow(), typed)) {
    if (status) *status = typedStatus;
    return true;
  }
  return m_index->Seek(found);
}

// Steps through the rows that begin with the base for the first one whose
// marked parts include every part the typed name carries.
bool MainLayRecord::CompleteFromBase(const char* stored, const char* base, int32_t* status) {
  // SplitStored takes a writable buffer, so the typed form is split in a copy and the caller's
  // text stays whole.
  char want[kxAffixNameChars + 1];
  std::snprintf(want, sizeof want, "%s", stored);
  char *wantBase = nullptr, *wantType = nullptr, *wantPrefix = nullptr, *wantSuffix = nullptr;
  kxCNameAffixes::SplitStored(want, &wantBase, &wantType, &wantPrefix, &wantSuffix);
  const kxCCollation& c = m_index->collation;
  const bool primary = m_index->primaryOnly != 0;
  // A part that was not typed accepts anything, so a row may carry more parts than were asked for.
  // A typed part that the row lacks is a mismatch.
  auto same = [&](const char* typed, const char* had) {
    return !typed || (had && c.Compare(typed, had, primary) == 0);
  };
  const kxIndexPos_t start = m_index->GetPosition();
  for (int32_t row = CurrentRow(); row >= 1 && row <= m_rows; row = CurrentRow()) {
    char name[kNameChars + 1];
    if (!GetName(row, name, sizeof name, false, false)) break;
    // Cleared for each row, so a part the row does not have cannot be left over from the row
    // before.
    char *b = nullptr, *t = nullptr, *p = nullptr, *s = nullptr;
    kxCNameAffixes::SplitStored(name, &b, &t, &p, &s);
    // Markers weigh below every text character, so the base's marked rows
    // follow it directly: the first row with another base ends the run.
    if (!b || c.Compare(b, base, primary) != 0) break;
    if (same(wantType, t) && same(wantPrefix, p) && same(wantSuffix, s)) {
      if (status) *status = kxCNameIndex::kEqual;
      return true;
    }
    if (!m_index->Next()) break;
  }
  // No row fitted: the index goes back to where the caller had it.
  m_index->Seek(start);
  return false;
}

// m_positioned follows the result of the step, so running off an end clears it. Without an index
// it is left as it was. The same holds for the three methods below.
bool MainLayRecord::Next() { return m_index && (m_positioned = m_index->Next()); }
bool MainLayRecord::Previous() { return m_index && (m_positioned = m_index->Previous()); }
bool MainLayRecord::First() { return m_index && (m_positioned = m_index->First()); }
bool MainLayRecord::Last() { return m_index && (m_positioned = m_index->Last()); }

// Gives 0 without an index. Rows start at 1, so the loops that begin here end at once.
int32_t MainLayRecord::CurrentRow() const {
  return m_index ? static_cast<int32_t>(m_index->GetPosition().first) : 0;
}

// Finds the row that has both the given name reference and the given object. A row-tagged
// reference already names its row and is returned after a range check, without looking at the
// object. Otherwise the index is moved to the name and stays there.
bool MainLayRecord::FindRowOfObject(uint32_t reference, int16_t layer, uint32_t object,
                                    int16_t part, int32_t* row) {
  if (!row) return false;
  if ((reference & 0xFF000000u) == kxRowReferenceTag) {
    int32_t r = static_cast<int32_t>(reference & 0xFFFFFFu);
    if (r < 1 || r > m_rows) return false;
    *row = r;
    return true;
  }
  if (!m_index) return false;
  char name[kNameChars + 1];
  if (!m_text.ReadText(reference, name, sizeof name, false, true)) return false;
  // The name must match in full, so the primary-only setting is switched off for this search and
  // put back before either outcome returns.
  int32_t saved = m_index->primaryOnly;
  m_index->primaryOnly = 0;
  int32_t status = 0;
  bool found = m_index->Find(name, &status) && status == kxCNameIndex::kEqual;
  m_index->primaryOnly = saved;
  if (!found) return false;
  // Walks by row number and not with the index, since rows of the same name follow one another.
  for (int32_t r = CurrentRow(); r >= 1 && r <= m_rows; ++r) {
    kxPlaceEntry_t e;
    if (!ReadRowRecord(r, &e)) return false;
    // Rows of one name are sorted by text record and then offset, so a larger key ends the search.
    // Reference 0x05000002 has the key 0x205 and comes before 0x01000003 with 0x301, although its
    // plain value is larger.
    if (ReferenceKey(e.name) > ReferenceKey(reference)) break;
    if (e.name != reference) {
      // Rows of the same name only; past them the walk is over.
      char other[kNameChars + 1];
      if (!GetName(r, other, sizeof other, false, false) ||
          m_index->collation.Compare(other, name, false) != 0) {
        break;
      }
      continue;
    }
    std::vector<kxOccurrence_t> list;
    if (!GetOccurrences(e, &list)) return false;
    // A row without occurrences matches any object, as there is nothing to tell it apart by.
    bool match = list.empty();
    // A layer of -1 accepts every layer; object and part must always agree.
    for (const kxOccurrence_t& o : list) {
      match =
          match || (o.object == object && o.part == part && (layer == -1 || o.layerId == layer));
    }
    if (match) {
      *row = r;
      return true;
    }
  }
  return false;
}

// Uses the collation of the index that is actually bound, so that callers compare names in the
// order the rows are in. The reference belongs to that index and must not be kept across a new
// bind.
const kxCCollation& MainLayRecord::Collation() const {
  if (m_recordSet && m_recordSet->Index()) return m_recordSet->Index()->collation;
  if (m_index) return m_index->collation;
  return kxCCollation::GetDefault();
}
