// Additional place attributes: a type table (definition position in the
// text stream and a 16-bit type code per type), a value stream holding each
// place's attribute list (index byte, value bytes; 0xFF ends the list) and
// a text stream holding labels, enumeration texts and referenced strings.
// Stream positions are offset << 24 | record, 248 data bytes per record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "blocks/addressrange.h"
#include "dbengine/dbengine.h"

// A stream over consecutive 248-byte records of one record type.
class kxCRecordStream {
 public:
  static constexpr uint32_t kRecordBytes = 248;
  // The record count comes from word fastWord of the database's fast cache
  // entry when there is one, else from the database.
  bool Bind(DbTask* task, int32_t database, int32_t file, int32_t recordType,
            const uint8_t* fastEntry, int32_t fastWord);
  bool IsReady() const { return m_ready; }
  // Reads up to count bytes from *position (advanced), stopping after a
  // byte equal to terminator (-1: none). False when a record cannot be read.
  bool Read(uint32_t* position, uint8_t* out, uint32_t count, int32_t terminator,
            uint32_t* stored = nullptr);

 private:
  bool Load(uint32_t record);
  DbTask* m_task = nullptr;
  int32_t m_database = -1, m_file = -1, m_recordType = -1;
  uint32_t m_records = 0;
  bool m_ready = false;
  uint32_t m_loaded = 0;  // 0: none
  uint8_t m_buffer[kRecordBytes] = {};
};

// How a type code turns its value bytes into text.
struct kxAttrType_t {
  uint32_t position = 0;  // of the label in the text stream
  uint16_t code = 0xFFFF;
  bool loaded = false;
  bool usable = false;
  std::string label;
  std::vector<std::string> entries;  // enumerations
};

// The data object a packed attribute (class 15) unpacks into: two
// buffers, each stored in the value stream as a 16-bit big-endian length
// followed by its bytes.
struct kxAttrDataObject {
  std::vector<uint8_t> buffers[2];
};

// Unpacks the packed data block at *position (advanced past it) into a new
// data object; null when the stream ends inside the block.
std::shared_ptr<kxAttrDataObject> kxUnpackDataBlock(kxCRecordStream* stream, uint32_t* position);

// Formats a measured value with its unit; the default prints the number
// with "%g" (C locale) and the unit abbreviation.
using kxMeasurementFormatter = void (*)(double value, int32_t kind, int32_t abbreviation, char* out,
                                        uint32_t size);
void kxSetMeasurementFormatter(kxMeasurementFormatter formatter);

class AddFieldsDiversity {
 public:
  static constexpr int32_t kMaxItems = 256;
  static constexpr uint32_t kValueChars = 86;  // 85 characters and NUL

  struct Item {
    uint16_t code = 0xFFFF;
    char text[kValueChars] = {};
    const kxAttrType_t* type = nullptr;
    // The raw value bytes (big-endian as stored), for the binary classes.
    uint8_t raw[8] = {};
    uint32_t rawSize = 0;
    // The data object of a packed attribute (class 15), shared by the
    // items that hold it; null for the other classes.
    std::shared_ptr<kxAttrDataObject> data;
  };

  bool Bind(DbTask* task, int32_t database, int32_t valueFile, int32_t valueType, int32_t textFile,
            int32_t textType, int32_t tableFile, int32_t tableType);
  bool IsReady() const;
  bool CloneFrom(const AddFieldsDiversity& source, DbTask* task);

  // Decodes the list at the position into the items.
  bool ReadAttributes(uint32_t position);
  // Walks the list until an attribute of the class was decoded (kept in out).
  bool GetAttributeText(uint32_t position, int32_t attrClass, char* out, uint32_t size);
  int32_t ItemCount() const { return m_itemCount; }
  const char* GetLabel(int32_t i) const;
  const char* GetValueText(int32_t i) const;
  const Item* GetItem(int32_t i) const;
  int32_t GetTypeCode(int32_t index) const;
  // The attribute list at a position as the address range decoder reads it
  // (classes 10 to 14).
  bool ReadRangeAttributes(uint32_t position, std::vector<kxRangeAttribute>* out);

 private:
  bool LoadTypes(const uint8_t* entry);
  bool EnsureType(uint8_t index);
  // Reads one attribute's value at *position into item; false when it does
  // not decode (the item's text stays empty).
  bool DecodeOne(uint8_t index, uint32_t* position, Item* item);

  DbTask* m_task = nullptr;
  int32_t m_database = -1;
  int32_t m_valueFile = -1, m_valueType = -1, m_textFile = -1, m_textType = -1;
  int32_t m_tableFile = -1, m_tableType = -1;
  kxCRecordStream m_values, m_texts;
  bool m_tableReady = false;
  std::vector<kxAttrType_t> m_types;
  int32_t m_itemCount = 0;
  std::unique_ptr<Item[]> m_items;
};
