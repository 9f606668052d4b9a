// Place index: counts (with the end-marker place record), the place-name
// and zip-order indexes, and the names of places and zip/city rows.
#include "kx/places/placeindex.h"

#include <cstdio>
#include <cstring>

#include "ce/bytes.h"
#include "kx/layers/fastcache.h"
#include "kx/places/placename.h"
#include "kx/places/placetable.h"

PlaceIndexTbl::PlaceIndexTbl() = default;

// Either index can be null here, because Bind may not have run or Create may have returned
// nothing. An index that does exist belongs to this table and is destroyed with it.
PlaceIndexTbl::~PlaceIndexTbl() {
  if (m_byName) kxCNameIndex::Destroy(m_byName);
  if (m_byZip) kxCNameIndex::Destroy(m_byZip);
}

// The order matters: IsValid reads the stored arguments, Counts needs a valid table and a task,
// and MakeIndexes takes its ranges from the counts. The arguments stay stored even when false is
// returned. fields must point at five entries; a negative value in either of the last two turns
// coordinates off.
bool PlaceIndexTbl::Bind(int32_t database, int16_t nameFile, int32_t nameType, int16_t placeFile,
                         int32_t placeType, int32_t textType, int16_t mappingFile,
                         int32_t mappingType, const int32_t fields[5], ZipCityTbl* zip) {
  m_database = database;
  m_nameFile = nameFile;
  m_nameType = nameType;
  m_placeFile = placeFile;
  m_placeType = placeType;
  m_textType = textType;
  m_mappingFile = mappingFile;
  m_mappingType = mappingType;
  std::memcpy(m_fields, fields, sizeof m_fields);
  m_coordinates = fields[3] >= 0 && fields[4] >= 0;
  m_zip = zip;
  kxFastCacheTake(kxFastDbRecordSize);
  if (!IsValid() || !m_task) return false;
  Counts();
  m_text.Init(this, static_cast<int16_t>(database), textType, m_task, 0);
  MakeIndexes();
  return true;
}

// Derives each count from the address of the last record of its type. The low 24 bits of that
// address are taken as the record number, so 0x05000123 gives 291. A type below 10000 or a failed
// lookup counts as 0.
bool PlaceIndexTbl::Counts() {
  auto lastOf = [&](int32_t type) -> uint32_t {
    DbAddress a = 0;
    if (type < 10000 || d_reclast(type, m_task, m_database) != 0 ||
        d_crget(&a, m_task, m_database) != 0) {
      return 0;
    }
    return a & 0xFFFFFFu;
  };
  m_nameCount = lastOf(m_nameType);
  m_placeCount = lastOf(m_placeType);
  m_mappingCount = lastOf(m_mappingType);
  m_fullNameCount = m_nameCount;
  // Cleared before the read below, so that ReadPlace bounds the record number by m_placeCount
  // alone, which still includes a possible marker.
  m_endMarker = false;
  if (m_placeCount != 0) {
    kxPlaceIndexPlace_t last;
    if (ReadPlace(m_placeCount, &last) && last.zipRef == 0xFFFFFFFFu) {
      // Once set, the marker leaves m_placeCount, yet ReadPlace still accepts it at m_placeCount +
      // 1.
      m_endMarker = true;
      --m_placeCount;
      // A marker value of 501 means 500 names. A value of 0 would wrap to 0xFFFFFFFF here, which
      // is why value1 >= 1 is tested as well. m_fullNameCount keeps the stored total.
      uint32_t names = static_cast<uint32_t>(last.value1) - 1;
      // The marker's count never reaches beyond the stored name records.
      if (last.value1 >= 1 && names <= m_fullNameCount) m_nameCount = names;
    }
  }
  return true;
}

// Rebuilds both indexes from the current counts. The name index walks places directly and reads
// names through this table; the zip index walks mapping entries and reads through m_zipNames. An
// empty table gets the range 0 to 0, and both indexes start with collation kind 0.
void PlaceIndexTbl::MakeIndexes() {
  if (m_byName) kxCNameIndex::Destroy(m_byName);
  if (m_byZip) kxCNameIndex::Destroy(m_byZip);
  m_byName = kxCNameIndex::Create();
  m_byZip = kxCNameIndex::Create();
  if (m_byName) {
    m_byName->SetCursor(new kxCRangeCursor());
    m_byName->SetRange(m_placeCount ? 1 : 0, m_placeCount);
    m_byName->SetSource(this);
    m_byName->collation.Select(0);
  }
  if (m_byZip) {
    m_byZip->SetCursor(new kxCMappedCursor(this));
    m_byZip->SetRange(m_mappingCount ? 1 : 0, m_mappingCount);
    m_byZip->SetSource(&m_zipNames);
    m_byZip->collation.Select(0);
  }
  // SelectPlaceOrder refuses to switch while a position is held, so the flag has to drop first.
  m_positioned = false;
  SelectPlaceOrder();
}

// Reaches the place-name index only; the zip index keeps the kind it has. MakeIndexes selects kind
// 0 again, so a kind set here does not outlast a rebuild.
void PlaceIndexTbl::SetCollation(uint16_t kind) {
  if (m_byName) m_byName->collation.Select(kind);
}

// Takes the source's counts instead of reading them again, but uses the caller's zip table and
// this object's own task. The result is true even for an unbound source, so IsValid tells whether
// the copy can be used.
bool PlaceIndexTbl::CloneFrom(const PlaceIndexTbl& source, ZipCityTbl* zip) {
  m_database = source.m_database;
  m_nameFile = source.m_nameFile;
  m_nameType = source.m_nameType;
  m_placeFile = source.m_placeFile;
  m_placeType = source.m_placeType;
  m_textType = source.m_textType;
  m_mappingFile = source.m_mappingFile;
  m_mappingType = source.m_mappingType;
  std::memcpy(m_fields, source.m_fields, sizeof m_fields);
  m_coordinates = source.m_coordinates;
  m_nameCount = source.m_nameCount;
  m_placeCount = source.m_placeCount;
  m_mappingCount = source.m_mappingCount;
  m_fullNameCount = source.m_fullNameCount;
  m_endMarker = source.m_endMarker;
  m_zip = zip;
  if (source.m_database >= 0 && m_task) {
    m_text.Init(this, static_cast<int16_t>(m_database), m_textType, m_task, 0);
  }
  MakeIndexes();
  // Has to follow MakeIndexes, which creates new indexes with kind 0.
  if (m_byName && source.m_byName) m_byName->collation.Select(source.m_byName->collation.Kind());
  if (m_byZip && source.m_byZip) m_byZip->collation.Select(source.m_byZip->collation.Kind());
  return true;
}

// The mapping file and type are not required, since place order works without them; ReadMapping
// tests the mapping type itself.
bool PlaceIndexTbl::IsValid() const {
  return m_database >= 0 && m_zip && m_nameFile >= 0 && m_placeFile >= 0 && m_nameType >= 10000 &&
         m_placeType >= 10000 && m_fields[0] >= 0 && m_fields[1] >= 0 && m_fields[2] >= 0 &&
         (!m_coordinates || (m_fields[3] >= 0 && m_fields[4] >= 0));
}

// First() primes m_position, but m_positioned is dropped again, so Next and Previous refuse until
// Find, First, Last or Seek succeeds. An empty index still returns true, because the result of
// First() is not used.
bool PlaceIndexTbl::SelectPlaceOrder() {
  if (!IsValid() || m_positioned || !m_byName) return false;
  m_current = m_byName;
  m_order = 0;
  First();
  m_positioned = false;
  return true;
}

// Refuses while a position is held, like SelectPlaceOrder, and then leaves the current order as it
// was.
bool PlaceIndexTbl::SelectZipOrder() {
  if (!IsValid() || m_positioned || !HasZipOrder() || !m_byZip) return false;
  m_current = m_byZip;
  m_order = 1;
  First();
  m_positioned = false;
  return true;
}

// Records the position only after a successful move, so m_position keeps the last good place when
// a move fails.
bool PlaceIndexTbl::Step(bool ok) {
  if (ok && m_current) m_position = m_current->GetPosition();
  return ok;
}

// A null key or a failed lookup gives up the held position. Next and Previous differ: running off
// an end leaves m_positioned set.
bool PlaceIndexTbl::Find(const char* key, int32_t* status) {
  bool ok = m_current && key && Step(m_current->Find(key, status));
  m_positioned = ok;
  return ok;
}

bool PlaceIndexTbl::First() {
  bool ok = m_current && Step(m_current->First());
  m_positioned = ok;
  return ok;
}

bool PlaceIndexTbl::Last() {
  bool ok = m_current && Step(m_current->Last());
  m_positioned = ok;
  return ok;
}

bool PlaceIndexTbl::Next() { return m_positioned && m_current && Step(m_current->Next()); }

bool PlaceIndexTbl::Previous() { return m_positioned && m_current && Step(m_current->Previous()); }

bool PlaceIndexTbl::Seek(const kxIndexPos_t& position) {
  bool ok = m_current && Step(m_current->Seek(position));
  m_positioned = ok;
  return ok;
}

const kxCCollation& PlaceIndexTbl::GetCollation() const {
  return m_current ? m_current->collation : kxCCollation::Empty();
}

// Unpacks the first word of a name record: the low 24 bits are the row, and bits 24 to 30 hold the
// part less one. 0x02000010 gives row 16, part 3. The top bit is masked out here; ReadIndexName
// uses it to choose the text source.
bool PlaceIndexTbl::GetNameRef(uint32_t n, uint32_t* row, int32_t* part) {
  uint32_t w[2];
  if (!row || !part || !ReadNameRecord(n, w)) return false;
  *row = w[0] & 0xFFFFFFu;
  *part = static_cast<int32_t>((w[0] >> 24) & 0x7Fu) + 1;
  return true;
}

bool PlaceIndexTbl::ReadPlaceFields(uint32_t n, int32_t* first, int32_t* second) {
  kxPlaceIndexPlace_t p;
  if (!first || !ReadPlace(n, &p)) return false;
  *first = p.value1;
  if (second) *second = p.value2;
  return true;
}

// Tests against m_placeCount because ReadPlace alone would also accept the end marker. out is left
// untouched on failure.
bool PlaceIndexTbl::GetCoordinates(const kxIndexPos_t& position, double out[2]) {
  kxPlaceIndexPlace_t p;
  if (!out || position.first == 0 || position.first > m_placeCount ||
      !ReadPlace(position.first, &p) || !p.hasCoordinates)
    return false;
  out[0] = p.x;
  out[1] = p.y;
  return true;
}

// DbLeave runs even after a failed read, to pair with setting the record, and its own status
// counts too. out is written only when both are zero.
bool PlaceIndexTbl::ReadPair(int16_t file, uint32_t n, uint32_t out[2]) {
  uint8_t b[8] = {};
  DbStatus st = DbSetCurrentRecord(m_database, static_cast<uint32_t>(file), n, m_task);
  if (st == 0) st = DbRecRead(b, sizeof b, m_task);
  DbStatus done = DbLeave(m_task);
  if (st != 0 || done != 0) return false;
  out[0] = ce::get_le32(b);
  out[1] = ce::get_le32(b + 4);
  return true;
}

// With an end marker, m_nameCount may be lower than the number of stored records; those beyond it
// stay readable by number.
bool PlaceIndexTbl::ReadNameRecord(uint32_t n, uint32_t out[2]) {
  uint32_t limit = m_endMarker ? m_fullNameCount : m_nameCount;
  if (!IsValid() || n == 0 || n > limit) return false;
  return ReadPair(m_nameFile, n, out);
}

bool PlaceIndexTbl::ReadMapping(uint32_t entry, uint32_t* w0, uint32_t* w1) {
  uint32_t w[2];
  if (!IsValid() || m_mappingType < 10000 || entry == 0 || entry > m_mappingCount ||
      !ReadPair(m_mappingFile, entry, w)) {
    return false;
  }
  if (w0) *w0 = w[0];
  if (w1) *w1 = w[1];
  return true;
}

// out is reset before any test, so a failed read leaves a default entry and not values from an
// earlier call.
bool PlaceIndexTbl::ReadPlace(uint32_t n, kxPlaceIndexPlace_t* out) {
  if (!out) return false;
  *out = kxPlaceIndexPlace_t();
  if (!IsValid() || n == 0 || n > m_placeCount + (m_endMarker ? 1u : 0u)) return false;
  // Counts() reads the last record before the end marker is known.
  uint8_t b[4][4] = {};
  DbStatus st = DbSetCurrentRecord(m_database, static_cast<uint32_t>(m_placeFile), n, m_task);
  for (int i = 0; i < 3 && st == 0; ++i) st = DbCrRead(m_fields[i], b[i], 4, m_task);
  // The marker has no coordinates to read. The number test alone does not exclude it while
  // Counts() runs, as the marker is then still counted, so its all-ones reference is tested too.
  bool coordinates = m_coordinates && n <= m_placeCount && ce::get_le32(b[0]) != 0xFFFFFFFFu;
  uint8_t c[2][4] = {};
  for (int i = 0; i < 2 && st == 0 && coordinates; ++i) {
    st = DbCrRead(m_fields[3 + i], c[i], 4, m_task);
  }
  DbStatus done = DbLeave(m_task);
  if (st != 0 || done != 0) return false;
  out->zipRef = ce::get_le32(b[0]);
  out->value1 = static_cast<int32_t>(ce::get_le32(b[1]));
  out->value2 = static_cast<int32_t>(ce::get_le32(b[2]));
  if (coordinates) {
    out->x = ce::get_le_f32(c[0]);
    out->y = ce::get_le_f32(c[1]);
    out->hasCoordinates = true;
  }
  return true;
}

// Finds the row in one of two ways: a nonzero position.second goes through the mapping table,
// otherwise the place's own reference supplies its low 24 bits.
bool PlaceIndexTbl::GetZipCityName(const kxIndexPos_t& position, char* buffer, uint32_t size) {
  if (!IsValid() || !buffer || size == 0) return false;
  buffer[0] = '\0';
  // Held in 64 bits so that -1 can mean "no row" while any 32-bit mapping word still fits. Values
  // above 0x7FFFFFFF are rejected before the narrowing cast.
  int64_t row = -1;
  if (position.second != 0) {
    uint32_t w0 = 0;
    if (ReadMapping(position.second, &w0, nullptr)) row = w0;
  } else {
    kxPlaceIndexPlace_t p;
    if (position.first == 0 || position.first > m_placeCount) return false;
    if (ReadPlace(position.first, &p)) row = p.zipRef & 0xFFFFFFu;
  }
  PlaceNameRecord r;
  if (row < 0 || row > 0x7FFFFFFF || !m_zip->GetName(static_cast<int32_t>(row), &r)) return false;
  std::snprintf(buffer, size, "%s", r.GetMainName(-1));
  return true;
}

bool PlaceIndexTbl::GetPlaceName(const kxIndexPos_t& position, char* buffer, uint32_t size,
                                 bool* mainName, int32_t* zipRow, bool* variant) {
  if (!IsValid() || !buffer || size == 0) return false;
  buffer[0] = '\0';
  if (position.first == 0 || position.first > m_placeCount) return false;
  kxPlaceIndexPlace_t p;
  if (!ReadPlace(position.first, &p)) return false;
  // The reference packs three things: the top bit selects the alternate name, bits 24 to 30 hold
  // the variant plus one, and the low 24 bits the row. 0x82000010 is alternate name, variant 1,
  // row 16; a zero variant field gives -1, the leading name.
  const uint32_t w = p.zipRef;
  const bool main = (w & 0x80000000u) == 0;
  const int32_t v = static_cast<int32_t>((w >> 24) & 0x7Fu) - 1;
  if (mainName) *mainName = main;
  if (variant) *variant = v >= 0;
  // For a zip-order position the caller gets the mapping's row, or the place's own row if that
  // read fails. The name below is still taken from the place's own row.
  if (zipRow) {
    uint32_t w0 = 0;
    *zipRow = position.second != 0 && ReadMapping(position.second, &w0, nullptr)
                  ? static_cast<int32_t>(w0)
                  : static_cast<int32_t>(w & 0xFFFFFFu);
  }
  PlaceNameRecord r;
  if (!m_zip->GetName(static_cast<int32_t>(w & 0xFFFFFFu), &r)) return false;
  if (!main && !m_zip->IsFourFields()) return false;  // no alternate names
  const char* text =
      main ? r.GetMainName(static_cast<int16_t>(v)) : r.GetAlternateName(static_cast<int16_t>(v));
  // Null when the variant number lies beyond the names that were split out of the text.
  if (!text) return false;
  std::snprintf(buffer, size, "%s", text);
  return true;
}

// size leaves out the terminator, hence the added one. The zero second part makes this a plain
// place position.
bool PlaceIndexTbl::ReadName(uint32_t entry, char* buffer, int32_t size, int32_t, int32_t) {
  return size > 0 && GetPlaceName({entry, 0}, buffer, static_cast<uint32_t>(size) + 1);
}

bool PlaceIndexTbl::ReadIndexName(uint32_t n, char* buffer, int32_t size, int32_t flags) {
  uint32_t w[2];
  if (!m_table || !buffer || size <= 0 || !ReadNameRecord(n, w)) return false;
  // The top bit decides how the second word is used: set, it is a reference for m_text; clear, it
  // is a row of m_table.
  if (w[0] & 0x80000000u) {
    return m_text.ReadText(w[1], buffer, static_cast<uint32_t>(size) + 1);
  }
  return m_table->GetName(static_cast<int32_t>(w[1]), buffer, size + 1, (flags & 1) != 0, false);
}

bool PlaceIndexTbl::ZipNames::ReadName(uint32_t entry, char* buffer, int32_t size, int32_t,
                                       int32_t) {
  // The 1 only fills the first part of the position; GetZipCityName does not look at it when the
  // second part is nonzero.
  return size > 0 && m_owner->GetZipCityName({1, entry}, buffer, static_cast<uint32_t>(size) + 1);
}
