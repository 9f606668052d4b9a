// Place table of one place layer of one place database: a name index over
// its index rows (name reference, occurrence word and count, kind byte,
// further columns), the occurrence rows of names carried by several map
// objects, and the name texts. A row's further columns are delivered as
// texts, with the zip/city link column expanded into the zip/city row's
// texts and the additional-field column into one text per attribute.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "blocks/addressrange.h"
#include "kx/names/nameindex.h"
#include "kx/places/recordset.h"
#include "kx/places/ziptable.h"

class ExternalDBase;
class AddFieldsDiversity;
struct kxGroupInfo_t;
using kxCPlaceLayerGroup = kxGroupInfo_t;
class PlaceRecordSet;

// A name reference with this top byte names a row of the same table.
constexpr uint32_t kxRowReferenceTag = 0xF8000000u;

struct kxOccurrence_t {
  int16_t layerId = -1;
  int16_t kindClass = 0;
  uint32_t object = 0;
  int16_t part = 0;
};

struct kxFieldDesc_t {
  int32_t field = -1;
  char type = 'l';
  int16_t length = 0;
  int16_t stride = 0;
  int16_t flags = 0;
};

struct kxPlaceEntry_t {
  uint32_t name = 0;
  uint8_t kind = 0;
  int32_t occurrences = 0;  // 1 inline, the count for a list, 0 none
  int16_t layerId = -1;
  int16_t kindClass = 0;
  int32_t occurrenceWord = 0;
  int16_t occurrenceCount = 0;
};

// The address texts of a row: two sides of six texts (from-number,
// to-number, then the zip/city texts); source 1 from an address range
// object, 0 from the simple house-number columns.
struct kxAddressSide_t {
  std::string texts[6];
};
struct kxAddressSides_t {
  uint8_t source = 0;
  kxAddressSide_t side[2];
  bool noRanges = true;
};

class MainLayRecord : public kxCNameSource {
 public:
  static constexpr int32_t kNameChars = 42;
  static constexpr uint16_t kNone = 0xFFFF;

  explicit MainLayRecord(ExternalDBase* owner = nullptr) : m_owner(owner) {}
  ~MainLayRecord() override;
  MainLayRecord(const MainLayRecord&) = delete;
  MainLayRecord& operator=(const MainLayRecord&) = delete;

  void SetOwner(ExternalDBase* owner, int32_t number) {
    m_owner = owner;
    m_number = number;
  }
  bool BindIndex(int32_t database, int16_t indexFile, int32_t indexType, const int32_t fields[4],
                 int16_t occurrenceFile, int32_t occurrenceType, int16_t textFile,
                 int32_t textType);
  void BindEmpty();
  // Rows in a record set: categories, subcategories, rows, texts, labels.
  bool BindRecordSet(int32_t database, const int16_t files[5], const int32_t types[5],
                     const int32_t sets[3]);
  PlaceRecordSet* RecordSet() const { return m_recordSet.get(); }
  bool SetColumns(const kxFieldDesc_t* columns, uint16_t count);
  bool LinkZipTable(ZipCityTbl* table, uint16_t column);
  bool LinkAddFields(AddFieldsDiversity* table, uint16_t column);
  // A column whose value is a two-sided address range: a packed attribute
  // stream position (negative) or one packed range word. Needs the zip and
  // additional-field links first; sharing the additional-field column
  // cancels that link.
  bool LinkAddressRanges(uint16_t column);
  bool HasAddressRanges() const { return m_range != nullptr; }
  // The address range of the last row read with columns (null without a link).
  const kxCAddressRange* AddressRange() const { return m_rowHasRange ? m_range.get() : nullptr; }
  void BindLayer(kxCPlaceLayerGroup* descriptor);
  bool IsValid() const;
  bool CloneFrom(const MainLayRecord& source, ExternalDBase* owner);

  // Rows 1..RowCount(). name: 44 bytes (42 characters; byte 42 the kind,
  // byte 43 0xFF). occurrences: the caller frees nothing, the vector is
  // filled.
  bool ReadRow(int32_t row, char* name, std::vector<kxOccurrence_t>* occurrences, bool withColumns);
  bool ReadRowRecord(int32_t row, kxPlaceEntry_t* out);
  bool GetOccurrences(const kxPlaceEntry_t& entry, std::vector<kxOccurrence_t>* out);
  bool GetName(int32_t row, char* buffer, int32_t length, bool normalise, bool raw);
  bool GetNameByReference(uint32_t reference, char* buffer, int32_t length, bool normalise);
  bool ReadNameAndKind(int32_t row, char* buffer, int16_t* kindClass, int16_t* value);
  bool FindRowOfObject(uint32_t reference, int16_t layerId, uint32_t object, int16_t part,
                       int32_t* row);
  // The 39 letter ranges of the name index; false when it has none.
  bool GetLetterRanges(kxLetterRange_t out[kxLetterClassCount]);
  // By the letter range cache's key (category << 16 | table for record sets).
  bool GetLetterRanges(uint32_t key, kxLetterRange_t out[kxLetterClassCount]);

  // Columns of the last row read with columns.
  int32_t ColumnCount() const;
  const char* GetColumnText(int32_t column) const;
  bool GetZipRowKey(int32_t row, int32_t* key, int32_t* secondKey = nullptr);
  // The linked zip/city table's rows (0 or false without one).
  int32_t GetZipCount() const { return m_zip ? m_zip->RowCount() : 0; }
  bool GetZipName(int32_t n, PlaceNameRecord* out) const { return m_zip && m_zip->GetName(n, out); }
  // The zip/city record of the row's zip key (and of its address range's
  // own key: all -1 when it has none); zero words become -1.
  bool ReadZipRecord(int32_t row, uint32_t out[4]);
  bool ReadZipRecords(int32_t row, uint32_t first[4], uint32_t second[4]);
  uint32_t GetZipSortOrder() const { return m_zip ? m_zip->sortOrder : 0; }
  const kxCCollation& GetZipCollation() const {
    return m_zip ? m_zip->collation : kxCCollation::GetDefault();
  }
  // Of the last row read with columns: its address texts, whether it has
  // no house numbers, and where a number (all digits) lies in its range.
  bool GetAddressTexts(kxAddressSides_t* out) const;
  bool HasNoHouseNumbers() const;
  bool HouseNumberInRange(const char* text, int32_t* kind, double* fraction) const;
  // Text columns of the lowest and highest house number of the last row (-1 none).
  int16_t LowestColumn() const { return m_lowestColumn; }
  int16_t HighestColumn() const { return m_highestColumn; }

  // Name index cursor.
  bool FindName(const char* text, int32_t* status);
  bool Next();
  bool Previous();
  bool First();
  bool Last();
  int32_t CurrentRow() const;
  void ReleasePosition() { m_positioned = false; }

  int32_t RowCount() const { return m_rows; }
  // The name index's collation (a record set's current category's), else
  // the engine default.
  const kxCCollation& Collation() const;
  int32_t Number() const { return m_number; }
  bool IsEmpty() const { return m_empty; }
  int16_t layerId = -1;
  int16_t databaseIndex = -1;
  int16_t lowerColumn = -1, upperColumn = -1;
  kxCPlaceLayerGroup* Descriptor() const { return m_descriptor; }
  ZipCityTbl* ZipTable() const { return m_zip; }
  uint8_t LastKind() const { return m_lastKind; }
  const kxOccurrence_t& LastOccurrence() const { return m_lastOccurrence; }
  uint16_t TextColumnCount() const;
  int32_t LongestColumn() const;

  // Name source of the name index.
  bool ReadName(uint32_t entry, char* buffer, int32_t size, int32_t flags,
                int32_t parameter) override;

 private:
  void ClearBinding();
  // The name search of a layer with name affixes: the stored form, else
  // the base completed by a row carrying the typed parts, else the rest.
  bool FindSplit(const char* stored, const char* base, const char* rest, int32_t* status);
  bool CompleteFromBase(const char* stored, const char* base, int32_t* status);
  bool RowBeginsWith(int32_t row, const char* text);
  bool GetObjectName(int32_t row, char* buffer, int32_t length);
  bool ReadFields(int32_t row, uint32_t* name, int32_t* word, int16_t* count, uint8_t* kind,
                  bool withColumns);
  bool ConvertColumns();
  bool ReadOccurrenceRows(int32_t first, int16_t count, std::vector<kxOccurrence_t>* out);
  int16_t KindClassOf(uint8_t kind) const;
  // Text column where a database column's texts start.
  int32_t TextIndexOf(uint16_t column) const;
  int32_t AddressWidth() const;
  void DecodeAddressRange(const uint8_t* zipValue, const uint8_t* addressValue);
  void FillAddressColumns(size_t at);
  void FindExtremeColumns();
  const uint8_t* ColumnValue(uint16_t column) const;
  // GetColumnText while the columns are being converted.
  const char* GetTextOf(int32_t column) const;

  ExternalDBase* m_owner = nullptr;
  std::unique_ptr<PlaceRecordSet> m_recordSet;
  int32_t m_number = -1;
  int32_t m_database = -1;
  bool m_empty = false;
  bool m_positioned = false;
  kxCNameIndex* m_index = nullptr;
  std::vector<kxFieldDesc_t> m_columns;
  std::vector<uint8_t> m_rowBuffer;
  kxCPlaceLayerGroup* m_descriptor = nullptr;
  int16_t m_indexFile = -1;
  int32_t m_indexType = -1;
  int32_t m_fields[4] = {-1, -1, -1, -1};
  int16_t m_occurrenceFile = -1;
  int32_t m_occurrenceType = -1;
  int16_t m_textFile = -1;
  int32_t m_textType = -1;
  int32_t m_rows = 0;
  kxCPlaceTextReader m_text;
  uint8_t m_lastKind = 0;
  kxOccurrence_t m_lastOccurrence;
  ZipCityTbl* m_zip = nullptr;
  uint16_t m_zipColumn = kNone;
  AddFieldsDiversity* m_addFields = nullptr;
  uint16_t m_addFieldsColumn = kNone;
  int32_t m_attributeCount = 0;
  bool m_haveColumns = false;
  std::unique_ptr<kxCAddressRange> m_range;
  std::unique_ptr<kxZipPostcodeResolver> m_resolver;
  std::vector<kxRangeAttribute> m_rangeAttributes;
  uint16_t m_addressColumn = kNone;
  bool m_rowHasRange = false;
  int16_t m_lowestColumn = -1, m_highestColumn = -1;
};
