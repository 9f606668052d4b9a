// Writer of place databases for the tests of the place tables: a dictionary
// whose record types come in groups (place layer: index rows, occurrence
// rows, text records; zip group: zip/city rows and their texts; attribute
// group: type table, text stream, value stream; record-set group) and one data file per record
// type. Written from the group layout of the place databases, not from their readers, so a test can
// also write a database that is wrong in one chosen way.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dbwriter/db_writer.h"

namespace dbw {

// Texts of one text record type: 248 text bytes per record, each text ended
// by NUL and running on into the next record. Addresses are
// offset << 24 | record (records from 1).
class PlaceTextStore {
 public:
  static constexpr uint32_t kTextBytes = 248;
  // Record 1 becomes the letter index (39 row numbers) of a place layer.
  void SetLetterIndex(const std::array<uint32_t, 39>& firstRows);
  uint32_t Add(const std::string& text);
  // Raw bytes with no terminator (streams of the attribute group).
  uint32_t AddBytes(const Bytes& bytes);
  uint32_t RecordCount() const {
    return static_cast<uint32_t>((bytes_.size() + kTextBytes - 1) / kTextBytes);
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// One packed house-number range word: |last - first| in bits 0-11, bit 12
// set when the range falls, the first number in bits 13-28, the parity (0
// even, 1 odd, 2 mixed) in bits 29-30.
uint32_t RangeWord(uint32_t first, uint32_t last, uint32_t parity);
// An address or attribute column's form of a stream position (as
// PlaceTextStore::Add gives it): the offset in bits 23-30, the record in
// bits 0-22, the sign bit set.
uint32_t PackedStreamPosition(uint32_t position);
// An attribute list of one-word range attributes of type index 0, one per
// side, ended by 0xFF.
Bytes RangeAttributeList(const std::vector<uint32_t>& words);

struct PlaceColumn {
  char type = 'l';  // 'F', 'c', 'f', 'i', 'l', 's'
  int16_t length = 4;
  uint16_t flags = 4;  // 4: unsigned / link-capable
};

struct PlaceIndexRow {
  uint32_t name = 0;  // text address or 0xF8 << 24 | row
  int32_t occurrenceWord = 0;
  int16_t occurrenceCount = 0;
  uint8_t kind = 0;
  std::vector<Bytes> columns;  // raw little-endian bytes, one per column
};

struct PlaceLayerGroup {
  std::vector<PlaceColumn> columns;  // written as fields 4 and up
  std::vector<PlaceIndexRow> rows;
  std::vector<std::pair<uint32_t, int16_t>> occurrences;  // object number, part
  PlaceTextStore texts;
};

// The place index of a zip group: name records (two words), place records
// (zip/city reference word, two values, two float coordinates when
// `coordinates`), their texts, and mapping records (zip/city row, place) in
// zip/city name order when `mapping` is set.
struct PlaceIndexPart {
  struct Place {
    uint32_t zipRef = 0;
    int32_t value1 = 0, value2 = 0;
    float x = 0, y = 0;
  };
  std::vector<std::array<uint32_t, 2>> names;
  std::vector<Place> places;
  bool coordinates = true;
  PlaceTextStore texts;
  bool mapping = false;
  std::vector<std::array<uint32_t, 2>> mappings;
};

struct PlaceZipGroup {
  bool fourFields = true;
  std::vector<std::array<uint32_t, 4>> rows;
  PlaceTextStore texts;
  bool withPlaceIndex = false;
  PlaceIndexPart placeIndex;
};

struct PlaceAttributeGroup {
  std::vector<std::pair<uint32_t, uint16_t>> types;  // definition position, type code
  PlaceTextStore texts;                              // labels and enumeration texts
  PlaceTextStore values;                             // attribute lists
};

// A record set: record types r categories (200 bytes), r + 1 subcategories
// (192), r + 2 rows (12), r + 3 row texts, r + 4 field labels (26), and the
// sets category -> subcategory, category -> label, subcategory -> label.
struct PlaceRecordSetGroup {
  using Label = std::pair<std::string, uint8_t>;  // text, type (1: rows carry a text)
  // Subcategory record: name from byte 0, id at byte 184, code at 189.
  struct Subcategory {
    uint8_t code = 0;
    std::string name;
    std::vector<Label> labels;
    uint32_t id = 0;
  };
  struct Category {
    std::string name;
    uint8_t code = 0;
    uint32_t value = 0;
    uint32_t count = 0, first = 0, last = 0;
    std::array<uint32_t, 39> firstRows{};
    std::vector<Label> labels;
    std::vector<Subcategory> subcategories;
  };
  struct Row {
    uint32_t name = 0;  // text address with records counted from 0
    uint32_t object = 0;
    int16_t part = 0;
    uint8_t category = 0, subcategory = 0;
  };
  std::vector<Category> categories;
  std::vector<Row> rows;
  PlaceTextStore texts;
  // A row's texts: the name, then its field texts, each ended by a tab.
  uint32_t AddRowTexts(const std::string& name, const std::vector<std::string>& fields = {});

  // One place of a category, for SetEntries.
  struct Entry {
    size_t category = 0;  // index into `categories`
    std::string name;
    std::vector<std::string> fields;
    uint32_t object = 0;  // e.g. the block (cell) of the map object
    int16_t part = 0;     // e.g. its record number in the block, from 1
    uint8_t subcategory = 0;
  };
  // Replaces the rows and their texts by the entries: rows run category by
  // category in the order of `categories`, by name within one (letters
  // compared without case); each category gets its row count, first and
  // last row (rows counted from 1) and its letter index (the first row of
  // each character class: 1-10 digits, 12-37 letters, 0 other below '0',
  // 11 other up to '@', 38 the rest). Returns each entry's row number, in
  // the order given. Throws std::out_of_range for an unknown category.
  std::vector<uint32_t> SetEntries(const std::vector<Entry>& entries);
};

class PlaceDbWriter {
 public:
  void AddPlaceLayer(const PlaceLayerGroup& group);
  void AddZip(const PlaceZipGroup& group);
  void AddAttributes(const PlaceAttributeGroup& group);
  void AddRecordSet(const PlaceRecordSetGroup& group);
  // The files of the database `name`: name.dbd, then one data file per
  // record type (name.d01 ...), for a folder or a map image's members.
  std::vector<std::pair<std::string, Bytes>> Files(const std::string& name) const;
  // Writes the files into dir (ending in a separator).
  bool Write(const std::string& dir, const std::string& name) const;
  // Record types written so far.
  int32_t RecordTypeCount() const { return static_cast<int32_t>(types_.size()); }

 private:
  struct Type {
    std::vector<FieldEntry> fields;  // offsets relative to the data part
    int16_t dataLength = 0;
    std::vector<Bytes> records;  // data parts
  };
  void AddTextType(const PlaceTextStore& store);
  std::vector<Type> types_;
  std::vector<SetEntry> sets_;  // owner and member: record indexes of this database
  std::vector<MemberEntry> members_;
};

}  // namespace dbw
