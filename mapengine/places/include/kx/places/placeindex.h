// Place index of a place database: its places (cities and other named
// places) in name order, and through the mapping records in zip/city name
// order. A place record names its zip/city row and which of the row's names
// it is (main or alternate, by number); name records name a text of the
// index or a row of the linked place table.
#pragma once

#include <cstdint>

#include "kx/names/nameindex.h"
#include "kx/places/ziptable.h"

class MainLayRecord;

struct kxPlaceIndexPlace_t {
  uint32_t zipRef = 0xFFFFFFFFu;
  int32_t value1 = 0, value2 = 0;
  double x = 0, y = 0;
  bool hasCoordinates = false;
};

class PlaceIndexTbl : public kxCNameSource, public kxIMappingSource {
 public:
  PlaceIndexTbl();
  ~PlaceIndexTbl() override;
  PlaceIndexTbl(const PlaceIndexTbl&) = delete;
  PlaceIndexTbl& operator=(const PlaceIndexTbl&) = delete;

  void BindTask(DbTask* task) { m_task = task; }
  // fields: zip/city reference, value 1, value 2, coordinates 1 and 2 (-1
  // absent); mapping type -1 without a zip order.
  bool Bind(int32_t database, int16_t nameFile, int32_t nameType, int16_t placeFile,
            int32_t placeType, int32_t textType, int16_t mappingFile, int32_t mappingType,
            const int32_t fields[5], ZipCityTbl* zip);
  bool CloneFrom(const PlaceIndexTbl& source, ZipCityTbl* zip);
  bool IsValid() const;
  bool IsReady() const { return IsValid() && m_text.RecordCount() > 0; }
  bool HasZipOrder() const { return m_mappingType >= 10000 && m_mappingCount != 0; }
  void SetCollation(uint16_t kind);
  void LinkPlaceTable(MainLayRecord* table) { m_table = table; }

  bool SelectPlaceOrder();
  bool SelectZipOrder();
  bool Find(const char* key, int32_t* status);
  bool First();
  bool Last();
  bool Next();
  bool Previous();
  bool Seek(const kxIndexPos_t& position);
  // The current index's collation, or the empty one.
  const kxCCollation& GetCollation() const;
  kxIndexPos_t Position() const { return m_position; }
  void ClearPositioned() { m_positioned = false; }

  uint32_t PlaceCount() const { return m_placeCount; }
  uint32_t NameCount() const { return m_nameCount; }
  uint32_t MappingCount() const { return m_mappingCount; }
  bool HasEndMarker() const { return m_endMarker; }
  bool ReadNameRecord(uint32_t n, uint32_t out[2]);
  bool ReadPlace(uint32_t n, kxPlaceIndexPlace_t* out);
  // Name record n as a row reference: row bits 0-23, part bits 24-30 + 1.
  bool GetNameRef(uint32_t n, uint32_t* row, int32_t* part);
  // Place record n's two values (the same bounds as ReadPlace); `second` may be null.
  bool ReadPlaceFields(uint32_t n, int32_t* first, int32_t* second);
  // The coordinates of place record position.first (1 to the count); false without them.
  bool GetCoordinates(const kxIndexPos_t& position, double out[2]);
  bool ReadMapping(uint32_t entry, uint32_t* w0, uint32_t* w1) override;
  bool GetZipCityName(const kxIndexPos_t& position, char* buffer, uint32_t size);
  bool GetPlaceName(const kxIndexPos_t& position, char* buffer, uint32_t size,
                    bool* mainName = nullptr, int32_t* zipRow = nullptr, bool* variant = nullptr);
  // The name of name record n (a text of the index or a place table row).
  bool ReadIndexName(uint32_t n, char* buffer, int32_t size, int32_t flags);

  // Name source of the place-name order: the place's name.
  bool ReadName(uint32_t entry, char* buffer, int32_t size, int32_t flags,
                int32_t parameter) override;

 private:
  class ZipNames : public kxCNameSource {
   public:
    explicit ZipNames(PlaceIndexTbl* owner) : m_owner(owner) {}
    bool ReadName(uint32_t entry, char* buffer, int32_t size, int32_t, int32_t) override;

   private:
    PlaceIndexTbl* m_owner;
  };
  bool ReadPair(int16_t file, uint32_t n, uint32_t out[2]);
  bool Counts();
  void MakeIndexes();
  bool Step(bool ok);

  DbTask* m_task = nullptr;
  int32_t m_database = -1;
  int16_t m_nameFile = -1, m_placeFile = -1, m_mappingFile = -1;
  int32_t m_nameType = -1, m_placeType = -1, m_textType = -1, m_mappingType = -1;
  int32_t m_fields[5] = {-1, -1, -1, -1, -1};
  bool m_coordinates = false;
  uint32_t m_nameCount = 0, m_placeCount = 0, m_mappingCount = 0, m_fullNameCount = 0;
  bool m_endMarker = false;
  ZipCityTbl* m_zip = nullptr;
  kxCNameIndex* m_byName = nullptr;
  kxCNameIndex* m_byZip = nullptr;
  kxCNameIndex* m_current = nullptr;
  int32_t m_order = 0;
  kxIndexPos_t m_position;
  bool m_positioned = false;
  kxCPlaceTextReader m_text;
  MainLayRecord* m_table = nullptr;
  ZipNames m_zipNames{this};
};
