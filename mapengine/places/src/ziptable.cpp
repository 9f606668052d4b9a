// Zip/city rows and their texts; every read is bounded by the row count and
// the caller's buffer.
#include "kx/places/ziptable.h"

#include "ce/bytes.h"
#include "kx/layers/fastcache.h"
#include "kx/places/placename.h"

// Reads numbered zip/city rows from a place database and turns each into a PlaceNameRecord with
// its texts. Bind stores the handles and row count, then Rebind attaches the text reader to the
// table's task. GetName fetches a row's words through ReadRecord and follows them as text
// addresses, whose top byte is an offset and which ReadText checks before reading. The postcode
// resolver sits on top of GetName.
bool kxCPlaceTextReader::ReadText(uint32_t address, char* out, uint32_t size, bool stopAt1,
                                  bool stopAt3) {
  if (!out || size == 0) return false;
  out[0] = '\0';
  // An offset of 248 or more points past the record's text bytes.
  if ((address >> 24) >= static_cast<uint32_t>(kTextBytes)) return false;
  return Read(address, out, size, stopAt1, stopAt3);
}

bool ZipCityTbl::Bind(int32_t database, int32_t file, int32_t recordType, int32_t textRecordType,
                      bool fourFields, bool fromFastCache) {
  m_database = database;
  m_file = file;
  m_recordType = recordType;
  m_textRecordType = textRecordType;
  m_fourFields = fourFields;
  m_rows = 0;
  const uint8_t* entry = fromFastCache ? kxFastCacheTake(kxFastDbRecordSize) : nullptr;
  if (!IsBound()) return false;
  if (entry) {
    m_rows = static_cast<int32_t>(ce::get_le32(entry));
  } else {
    DbAddress last = 0;
    if (d_reclast(recordType, m_task, database) == 0 && d_crget(&last, m_task, database) == 0) {
      // The low 24 bits of the last record's address serve as the row count: 0x01000005 gives 5
      // rows.
      m_rows = static_cast<int32_t>(last & 0xFFFFFFu);
    }
  }
  return Rebind();
}

// Needs m_task to be set, so a table filled by CloneFrom must get its own task before this call
// can succeed.
bool ZipCityTbl::Rebind() {
  if (!IsBound() || !m_task) return false;
  m_text.Init(this, static_cast<int16_t>(m_database), m_textRecordType, m_task, 0);
  return true;
}

bool ZipCityTbl::ReadRecord(int32_t n, uint32_t out[4]) {
  // Rows count from 1, so a table with m_rows at 0 refuses every number.
  if (n <= 0 || n > m_rows || !m_task) return false;
  // Two-field rows fill just 8 bytes; the zeros make out[2] and out[3] come back as 0.
  uint8_t data[16] = {};
  DbStatus st = DbSetCurrentRecord(m_database, static_cast<uint32_t>(m_file),
                                   static_cast<uint32_t>(n), m_task);
  if (st == 0) st = DbRecRead(data, m_fourFields ? 16 : 8, m_task);
  // Runs after a failed read too, and its own failure also rejects the row.
  DbStatus done = DbLeave(m_task);
  if (st != 0 || done != 0) return false;
  for (int i = 0; i < 4; ++i) out[i] = ce::get_le32(data + 4 * i);
  return true;
}

bool ZipCityTbl::ReadText(uint32_t address, char* buffer, uint32_t size) {
  return m_text.ReadText(address, buffer, size);
}

// A false result can leave the record partly filled, since main is stored before the later texts
// are read.
bool ZipCityTbl::GetName(int32_t n, PlaceNameRecord* out) {
  if (!out) return false;
  out->Clear();
  uint32_t w[4];
  if (!ReadRecord(n, w)) return false;
  out->fourFields = m_fourFields ? 1 : 0;
  out->plainNumber = zipRule;
  out->sortOrder = sortOrder;
  char text[kTextSize];
  if (!ReadText(w[1], text, sizeof text)) return false;
  out->main = text;
  if (m_fourFields && static_cast<int32_t>(w[0]) < 0) {
    // Bit 31 marks a text postcode, bits 23 to 30 hold the offset and the low 23 bits the record.
    // 0x82000005 becomes 0x04000005: offset 4 in record 5.
    uint32_t address = ((w[0] >> 23) & 0xFFu) << 24 | (w[0] & 0x7FFFFFu);
    if (!ReadText(address, text, sizeof text)) return false;
    out->postcode = text;
    out->postcodeIsText = 1;
    out->number = 0;
  } else {
    out->number = w[0];
    out->postcodeIsText = 0;
    out->FormatPostcode();
  }
  if (m_fourFields) {
    if (!ReadText(w[2], text, sizeof text)) return false;
    out->alternate = text;
    if (!ReadText(w[3], text, sizeof text)) return false;
    out->fourth = text;
  }
  out->SplitNames(1);
  out->SplitNames(0);
  out->number = out->postcodeIsText ? 0 : w[0];
  return true;
}

// Leaves the task null and the text reader unattached, so reads fail until a task is set and
// Rebind has run.
bool ZipCityTbl::CloneFrom(const ZipCityTbl& source) {
  m_task = nullptr;
  m_database = source.m_database;
  m_file = source.m_file;
  m_recordType = source.m_recordType;
  m_textRecordType = source.m_textRecordType;
  m_rows = source.m_rows;
  m_fourFields = source.m_fourFields;
  collation = source.collation;
  zipRule = source.zipRule;
  sortOrder = source.sortOrder;
  return true;
}

bool kxZipPostcodeResolver::Resolve(uint32_t postcode, std::string* out) {
  PlaceNameRecord r;
  // The value is used as a row number; the upper limit keeps the signed cast from turning
  // negative.
  if (!m_table || !out || postcode > 0x7FFFFFFFu ||
      !m_table->GetName(static_cast<int32_t>(postcode), &r)) {
    return false;
  }
  *out = r.GetMainName(-1);  // the first name; the others follow split markers
  return true;
}
