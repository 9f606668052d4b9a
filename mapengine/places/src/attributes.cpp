// Additional place attributes: streams over 248-byte records, the type table
// and the value texts by class. Values are read into an 8-byte buffer whose
// size the type code fixes; a size the classes do not know fails the decode
// so that nothing is read past the buffer.
#include "kx/places/attributes.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "ce/bytes.h"
#include "kx/layers/fastcache.h"

namespace {

const char* const kNotAvailable = "Data not available";
const char* const kUnknown = "Unknown";
const char* const kNoValue = "No value";
// Longest label and entry text kept, without the terminator. Reads ask for one byte more, so the
// closing zero is consumed too and the position lands on the next text.
constexpr uint32_t kLabelChars = 61;
constexpr uint32_t kEntryChars = 85;

// Unit code -> quantity kind and abbreviation index of the formatter.
struct Unit {
  int32_t kind, abbreviation;
};
// Indexed by bits 4 to 7 of a type code; codes above 9 fall back to the first row. Index 18 has no
// text in Abbreviation(), so the default formatter prints such values as bare numbers.
const Unit kUnits[10] = {{5, 18}, {3, 12}, {0, 2}, {4, 16}, {5, 18},
                         {4, 17}, {5, 18}, {0, 7}, {1, 10}, {2, 11}};
const double kDivisors[5] = {1, 1, 10, 100, 1000};

const char* Abbreviation(int32_t index) {
  switch (index) {
    case 2: return "m";
    case 7: return "nm";
    case 10: return "kt";
    case 11: return "t";
    case 12: return "s";
    case 16: return "min";
    case 17: return "deg";
    default: return "";
  }
}

void DefaultFormatter(double value, int32_t, int32_t abbreviation, char* out, uint32_t size) {
  const char* a = Abbreviation(abbreviation);
  std::snprintf(out, size, *a ? "%g %s" : "%g", value, a);
}

kxMeasurementFormatter g_formatter = DefaultFormatter;

void Copy(char* out, uint32_t size, const char* text) { std::snprintf(out, size, "%s", text); }

}  // namespace

void kxSetMeasurementFormatter(kxMeasurementFormatter formatter) {
  g_formatter = formatter ? formatter : DefaultFormatter;
}

// ---- record stream --------------------------------------------------------

bool kxCRecordStream::Bind(DbTask* task, int32_t database, int32_t file, int32_t recordType,
                           const uint8_t* fastEntry, int32_t fastWord) {
  m_task = task;
  m_database = database;
  m_file = file;
  m_recordType = recordType;
  // Drops the record of an earlier binding, which Load() would otherwise still serve from the
  // buffer. Load() refuses record 0, so 0 can stand for nothing loaded.
  m_loaded = 0;
  m_records = 0;
  m_ready = false;
  if (!task || database < 0 || file < 0 || recordType < DB_RECORD_BASE) return false;
  DbAddress last = 0;
  // A fast cache entry begins with three little-endian counts. Without an entry, the number of the
  // last record serves as the count.
  if (fastEntry && fastWord >= 0 && fastWord < 3) {
    m_records = ce::get_le32(fastEntry + 4 * fastWord) & 0xFFFFFFu;
  } else if (d_reclast(recordType, task, database) == 0 && d_crget(&last, task, database) == 0) {
    m_records = last & 0xFFFFFFu;
  }
  m_ready = true;
  return true;
}

bool kxCRecordStream::Load(uint32_t record) {
  if (record == m_loaded && record != 0) return true;
  if (!m_ready || record == 0 || record > m_records) return false;
  DbStatus st = DbSetCurrentRecord(m_database, static_cast<uint32_t>(m_file), record, m_task);
  if (st == 0) st = DbRecRead(m_buffer, sizeof m_buffer, m_task);
  DbStatus done = DbLeave(m_task);
  if (st != 0 || done != 0) {
    // The failed call may have changed m_buffer, so it can no longer pass for the record loaded
    // before.
    m_loaded = 0;
    return false;
  }
  m_loaded = record;
  return true;
}

// A position packs the byte offset in the top 8 bits and the record number in the low 24:
// 0x0A000003 is byte 10 of record 3. A terminator of -1 reads exactly count bytes; otherwise
// reading stops behind the terminator, which is stored and counted. A null out skips bytes. On
// failure *position is unchanged and *stored is 0, though out may be partly filled.
bool kxCRecordStream::Read(uint32_t* position, uint8_t* out, uint32_t count, int32_t terminator,
                           uint32_t* stored) {
  if (stored) *stored = 0;
  if (!position) return false;
  uint32_t record = *position & 0xFFFFFFu;
  uint32_t offset = *position >> 24;
  if (offset >= kRecordBytes) return false;
  if (!Load(record)) return false;
  uint32_t n = 0;
  while (n < count) {
    // Tested before a byte is taken and not after it, so a value that ends with the last record
    // does not ask for one beyond it.
    if (offset == kRecordBytes) {
      // Values run on into the next record.
      offset = 0;
      ++record;
      if (!Load(record)) return false;
    }
    uint8_t b = m_buffer[offset++];
    if (out) out[n] = b;
    ++n;
    if (terminator >= 0 && b == static_cast<uint8_t>(terminator)) break;
  }
  // An offset of 248 would be rejected on entry, so the end of a record is rewritten as the start
  // of the next: 4 bytes from offset 244 of record 7 lead to offset 0 of record 8.
  if (offset == kRecordBytes) {
    offset = 0;
    ++record;
  }
  *position = (offset << 24) | (record & 0xFFFFFFu);
  if (stored) *stored = n;
  return true;
}

// ---- attribute table ------------------------------------------------------

bool AddFieldsDiversity::Bind(DbTask* task, int32_t database, int32_t valueFile, int32_t valueType,
                              int32_t textFile, int32_t textType, int32_t tableFile,
                              int32_t tableType) {
  m_task = task;
  m_database = database;
  m_valueFile = valueFile;
  m_valueType = valueType;
  m_textFile = textFile;
  m_textType = textType;
  m_tableFile = tableFile;
  m_tableType = tableType;
  // One fast cache entry serves the two streams and the type table.
  const uint8_t* entry = kxFastCacheTake(kxFastDbRecordSize);
  // Word 2 of the entry counts the value records and word 1 the text records; LoadTypes() takes
  // word 0. The results can be dropped because IsReady() asks both streams again.
  m_values.Bind(task, database, valueFile, valueType, entry, 2);
  m_texts.Bind(task, database, textFile, textType, entry, 1);
  m_tableReady = LoadTypes(entry);
  return IsReady();
}

// Fills m_types from the fast cache entry if the rows are there, else from the database. The order
// of rows matters: the index byte in the value stream is a position in m_types.
bool AddFieldsDiversity::LoadTypes(const uint8_t* entry) {
  m_types.clear();
  if (entry) {
    uint32_t count = ce::get_le32(entry);
    // An index is one byte and 0xFF ends an attribute list, which leaves 0 to 254 for types.
    if (count > 255) return false;
    if (count == 0) return true;
    // Byte 12 marks that the rows follow, 6 bytes each from byte 13. A 164-byte entry holds up to
    // 25 of them (13 + 25 * 6 = 163); with more, or without the mark, the records are read
    // instead.
    if (entry[12] == 0xFF && count * 6 + 13 < kxFastDbRecordSize) {
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = entry + 13 + 6 * i;
        kxAttrType_t t;
        t.position = ce::get_le32(p);
        t.code = ce::get_be16(p + 4);
        m_types.push_back(t);
      }
      return true;
    }
  }
  DbAddress last = 0;
  if (d_reclast(m_tableType, m_task, m_database) != 0) return true;  // no rows: no types
  if (d_crget(&last, m_task, m_database) != 0) return false;
  uint32_t count = last & 0xFFFFFFu;
  if (count > 255) return false;
  DbStatus st = d_recfrst(m_tableType, m_task, m_database);
  while (st == 0 && m_types.size() < count) {
    uint8_t row[8] = {};
    if (d_recread(row, sizeof row, m_task, m_database) != 0) return false;
    kxAttrType_t t;
    t.position = ce::get_le32(row);
    t.code = ce::get_be16(row + 4);
    m_types.push_back(t);
    st = d_recnext(m_task, m_database);
  }
  return m_types.size() == count;
}

bool AddFieldsDiversity::IsReady() const {
  return m_values.IsReady() && m_texts.IsReady() && m_tableReady;
}

bool AddFieldsDiversity::CloneFrom(const AddFieldsDiversity& source, DbTask* task) {
  if (source.m_valueType < 0 || source.m_textType < 0 || source.m_tableType < 0) return true;
  return Bind(task, source.m_database, source.m_valueFile, source.m_valueType, source.m_textFile,
              source.m_textType, source.m_tableFile, source.m_tableType);
}

int32_t AddFieldsDiversity::GetTypeCode(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < m_types.size()
             ? m_types[static_cast<size_t>(index)].code
             : -1;
}

// Reads the label and entry texts on first use. The loaded flag is set before reading, so a type
// whose texts cannot be read is not tried again: later calls return usable, which is set only at
// the very end.
bool AddFieldsDiversity::EnsureType(uint8_t index) {
  if (index >= m_types.size()) return false;
  kxAttrType_t& t = m_types[index];
  if (t.loaded) return t.usable;
  t.loaded = true;
  uint8_t text[kEntryChars + 1] = {};
  uint32_t position = t.position, n = 0;
  if (!m_texts.Read(&position, text, kLabelChars + 1, 0, &n)) return false;
  text[std::min(n, kLabelChars)] = 0;
  t.label = reinterpret_cast<const char*>(text);
  // The top four bits are the class. In class 0 the low byte is the number of entry texts, which
  // follow the label directly: code 0x0003 has three.
  if ((t.code >> 12) == 0) {
    uint32_t entries = t.code & 0xFFu;
    for (uint32_t i = 0; i < entries; ++i) {
      std::memset(text, 0, sizeof text);
      if (!m_texts.Read(&position, text, kEntryChars + 1, 0, &n)) {
        t.entries.clear();
        return false;
      }
      text[std::min(n, kEntryChars)] = 0;
      t.entries.emplace_back(reinterpret_cast<const char*>(text));
    }
  }
  t.usable = true;
  return true;
}

// Each buffer is stored as a big-endian 16-bit length and that many bytes; a length of 0 gives an
// empty buffer. After a failure *position may already stand behind the parts that were read.
std::shared_ptr<kxAttrDataObject> kxUnpackDataBlock(kxCRecordStream* stream, uint32_t* position) {
  if (!stream || !position) return nullptr;
  auto object = std::make_shared<kxAttrDataObject>();
  for (std::vector<uint8_t>& buffer : object->buffers) {
    uint8_t length[2];
    uint32_t n = 0;
    if (!stream->Read(position, length, 2, -1, &n) || n != 2) return nullptr;
    buffer.resize(ce::get_be16(length));
    if (buffer.empty()) continue;
    const uint32_t want = static_cast<uint32_t>(buffer.size());
    if (!stream->Read(position, buffer.data(), want, -1, &n) || n != want) return nullptr;
  }
  return object;
}

// For numbers the type code holds the class in bits 12 to 15, the size in 8 to 11, the unit in 4
// to 7 and the divisor in 0 to 3. Code 0x2123 is class 2 in 1 byte with unit 2 and divisor 100, so
// the default formatter turns the byte 150 into "1.5 m".
bool AddFieldsDiversity::DecodeOne(uint8_t index, uint32_t* position, Item* item) {
  item->text[0] = '\0';
  item->rawSize = 0;
  item->type = nullptr;
  item->code = 0xFFFF;
  item->data.reset();
  if (!EnsureType(index)) return false;
  const kxAttrType_t& t = m_types[index];
  // Points into m_types, which Bind() refills, so attributes must be read again after a new
  // binding.
  item->type = &t;
  item->code = t.code;
  const uint32_t cls = t.code >> 12;
  uint32_t size = t.code < 4096 ? 1 : (t.code >> 8) & 0xFu;
  const bool knownSize = size == 1 || size == 2 || size == 4 || size == 8;
  uint32_t bytes = 0;
  // Settles how many bytes go into raw before they are read. The largest result is 8; keep that
  // bound when adding a class.
  switch (cls) {
    case 0: bytes = 1; break;
    case 1: bytes = 4; break;
    case 9: bytes = 5; break;
    case 10:
      if (!knownSize) return false;
      bytes = size == 8 || size == 4 ? 4 : 8;
      break;
    case 11:
      if (!knownSize) return false;
      bytes = size < 4 ? 4 : size;
      break;
    case 12:
    case 13:
      if (!knownSize) return false;
      bytes = size == 2 ? 2 : 4;
      break;
    case 14:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
      if (!knownSize) return false;
      bytes = size == 8 ? 4 : size;
      break;
    case 15:
      // A packed data block: no text, the item holds its data object.
      item->data = kxUnpackDataBlock(&m_values, position);
      return item->data != nullptr;
    default: return false;
  }
  uint8_t* raw = item->raw;
  uint32_t n = 0;
  if (!m_values.Read(position, raw, bytes, -1, &n) || n != bytes) return false;
  item->rawSize = bytes;
  char* out = item->text;
  const uint32_t outSize = kValueChars;
  switch (cls) {
    case 0: {
      uint8_t i = raw[0];
      // Entries are tried before the two special values, so 254 is a normal entry in a list of 255
      // texts.
      if (i < t.entries.size()) {
        Copy(out, outSize, t.entries[i].c_str());
      } else if (i == 255) {
        Copy(out, outSize, kNotAvailable);
      } else if (i == 254) {
        Copy(out, outSize, kUnknown);
      } else {
        Copy(out, outSize, kNoValue);
        return false;
      }
      return true;
    }
    case 1: {
      // The value is a position in the text stream, packed as in Read() but stored big-endian.
      // Each stream has its own buffer, so this leaves the loaded value record in place.
      uint32_t at = ce::get_be32(raw);
      uint8_t text[kEntryChars + 1] = {};
      uint32_t got = 0;
      if (!m_texts.Read(&at, text, kEntryChars + 1, 0, &got)) return false;
      text[std::min(got, kEntryChars)] = 0;
      Copy(out, outSize, reinterpret_cast<const char*>(text));
      return true;
    }
    case 9:
      for (int b = 0; b < 5; ++b) {
        // Lowest bit first: a byte 0x05 gives "10100000". The 40 digits and the closing zero need
        // 41 characters in text.
        for (int bit = 0; bit < 8; ++bit) out[b * 8 + bit] = (raw[b] >> bit) & 1 ? '1' : '0';
      }
      out[40] = '\0';
      return true;
    case 10:
    case 11:
      if (bytes == 4) {
        // Big-endian in and little-endian out reverses the four bytes: 44 43 42 41 becomes "ABCD".
        // With 8 bytes each half is reversed by itself.
        ce::put_le32(reinterpret_cast<uint8_t*>(out), ce::get_be32(raw));
        out[4] = '\0';
      } else {
        ce::put_le32(reinterpret_cast<uint8_t*>(out), ce::get_be32(raw));
        ce::put_le32(reinterpret_cast<uint8_t*>(out) + 4, ce::get_be32(raw + 4));
        out[8] = '\0';
      }
      return true;
    case 12:
    case 13:
      if (bytes == 2) {
        ce::put_le16(reinterpret_cast<uint8_t*>(out), ce::get_be16(raw));
        out[2] = '\0';
      } else {
        ce::put_le32(reinterpret_cast<uint8_t*>(out), ce::get_be32(raw));
        out[4] = '\0';
      }
      return true;
    case 14:
      if (bytes == 4) {
        std::memcpy(out, raw, 4);
        out[4] = '\0';
      }
      return true;
    default: break;
  }
  // Numbers, big-endian with their size.
  uint32_t v = bytes == 1 ? raw[0] : bytes == 2 ? ce::get_be16(raw) : ce::get_be32(raw);
  // The special values are compared with the stored bits, before the divisor applies. Classes 3
  // and 8 have none and go straight to the formatter.
  uint32_t na = 0, unknown = 0;
  bool special = true;
  switch (cls) {
    case 2: na = 255, unknown = 254; break;
    case 4: na = 0xFFFF, unknown = 0xFFFE; break;
    case 5: na = 0x7FFF, unknown = 0x7FFE; break;
    case 6: na = 0xFFFFFFFFu, unknown = 0xFFFFFFFEu; break;
    case 7: na = 0x7FFFFFFF, unknown = 0x7FFFFFFE; break;
    default: special = false;
  }
  if (special && v == na) {
    Copy(out, outSize, kNotAvailable);
    return true;
  }
  if (special && v == unknown) {
    Copy(out, outSize, kUnknown);
    return true;
  }
  const bool isSigned = cls == 3 || cls == 5 || cls == 7;
  double d = isSigned ? static_cast<double>(static_cast<int32_t>(v)) : static_cast<double>(v);
  uint32_t scale = t.code & 0xFu;
  d /= scale <= 4 ? kDivisors[scale] : 1.0;
  uint32_t unit = (t.code >> 4) & 0xFu;
  const Unit& u = kUnits[unit <= 9 ? unit : 0];
  g_formatter(d, u.kind, u.abbreviation, out, outSize);
  return true;
}

// The list is a run of index byte and value, closed by 0xFF. Items decoded so far stay available
// when reading breaks off and the call returns false.
bool AddFieldsDiversity::ReadAttributes(uint32_t position) {
  m_itemCount = 0;
  if (!IsReady()) return false;
  if (!m_items) m_items = std::make_unique<Item[]>(kMaxItems);
  bool ok = true;
  while (m_itemCount < kMaxItems) {
    uint8_t index = 0;
    uint32_t n = 0;
    if (!m_values.Read(&position, &index, 1, -1, &n) || n != 1) return false;
    if (index == 0xFF) break;
    // Counted before decoding, so a failed attribute keeps its place with an empty text.
    Item& item = m_items[static_cast<size_t>(m_itemCount++)];
    if (!DecodeOne(index, &position, &item)) {
      item.text[0] = '\0';
      ok = false;
    }
  }
  return ok;
}

// Finds the first attribute of a class without touching m_items. Those before it are decoded in
// full, because only the type tells how long a value is. A list without the class returns true
// with an empty text.
bool AddFieldsDiversity::GetAttributeText(uint32_t position, int32_t attrClass, char* out,
                                          uint32_t size) {
  if (!out || size == 0) return false;
  out[0] = '\0';
  if (!IsReady()) return false;
  Item item;
  while (true) {
    uint8_t index = 0;
    uint32_t n = 0;
    if (!m_values.Read(&position, &index, 1, -1, &n) || n != 1) return false;
    if (index == 0xFF) return true;
    if (!DecodeOne(index, &position, &item)) {
      out[0] = '\0';
      return false;
    }
    if (static_cast<int32_t>(item.code >> 12) == attrClass) {
      std::memcpy(out, item.text, std::min<uint32_t>(size, kValueChars));
      out[size - 1] = '\0';
      return true;
    }
  }
}

const AddFieldsDiversity::Item* AddFieldsDiversity::GetItem(int32_t i) const {
  if (i < 0 || i >= m_itemCount || !m_items) return nullptr;
  const Item& item = m_items[static_cast<size_t>(i)];
  return item.type ? &item : nullptr;
}

const char* AddFieldsDiversity::GetLabel(int32_t i) const {
  const Item* item = GetItem(i);
  return item ? item->type->label.c_str() : nullptr;
}

const char* AddFieldsDiversity::GetValueText(int32_t i) const {
  const Item* item = GetItem(i);
  return item ? item->text : nullptr;
}

// Gives one element per item, failed ones included, so both lists share their numbering. A type
// that could not be loaded shows as present = false with code 0xFFFF.
bool AddFieldsDiversity::ReadRangeAttributes(uint32_t position,
                                             std::vector<kxRangeAttribute>* out) {
  if (!out) return false;
  out->clear();
  bool ok = ReadAttributes(position);
  for (int32_t i = 0; i < m_itemCount; ++i) {
    const Item& item = m_items[static_cast<size_t>(i)];
    kxRangeAttribute a;
    a.present = item.type != nullptr;
    a.code = item.code;
    const uint8_t* r = item.raw;
    switch (item.code >> 12) {
      case 10: a.words[0] = ce::get_be32(r); break;
      case 11:
        a.words[0] = ce::get_be32(r);
        a.words[1] = item.rawSize == 8 ? ce::get_be32(r + 4) : 0;
        break;
      case 12:
      case 13: a.postcode = item.rawSize == 2 ? ce::get_be16(r) : ce::get_be32(r); break;
      default: a.text = item.text; break;
    }
    out->push_back(a);
  }
  return ok;
}
