// Streets and cities of a place layer whose place table keeps its streets
// per city: the street view (the street rows of a city group, with the
// house-number operations over a chosen street), the city view (the cities
// of that record set) and the place-table city list, which resolves a city
// of the place configuration to the place record reader of the layer its
// record names, keeping the seven most recently used readers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kx/names/collation.h"
#include "kx/places/housenumber.h"
#include "kx/places/placereader.h"

// A table of cities in name order, read in its primary or its alternate
// order. A record of the alternate order is reached by its key {-1, n}; a
// record's key gives its primary number (word 0) and alternate number
// (word 1).
class kxICityTable {
 public:
  virtual ~kxICityTable() = default;
  virtual bool IsAvailable() = 0;
  virtual int32_t Order() = 0;  // 0 primary, 1 alternate
  virtual void SetOrder(int32_t order) = 0;
  virtual int32_t RecordCount() = 0;
  // Record n of the current order.
  virtual bool ReadKey(int32_t n, int32_t key[2]) = 0;
  // The record's text (45 characters), linked record number and the two
  // flag results of the read.
  virtual bool ReadText(int32_t n, char* text, int32_t* linked, int32_t* flag1, int32_t* flag2) = 0;
  virtual bool ReadAlternateText(int32_t n, char* text) = 0;
  virtual bool ReadPoint(int32_t primary, kxPlacePoint_t* out) = 0;
  virtual const kxCCollation& Collation() = 0;
  virtual int32_t TableFlag() = 0;
  // The zip/city texts of a linked record.
  virtual bool ReadNameRecord(int32_t linked, PlaceNameRecord* out) = 0;
};

// Street rows of a place table's cities: each city (group) owns a run of
// rows in name order; a row names its place table entry, a count, a key of
// two words (the second names the street) and a text.
class kxIStreetRecords {
 public:
  virtual ~kxIStreetRecords() = default;
  virtual bool IsAvailable() = 0;
  virtual bool GetGroupRun(int32_t group, int32_t* first, int32_t* count) = 0;
  virtual bool ReadRow(int32_t row, int32_t* entry, int32_t* count) = 0;
  virtual bool ReadKey(int32_t row, int32_t key[2]) = 0;
  virtual bool ReadText(int32_t row, char* text) = 0;
  // The extra text table: false without one; *found false when the key has
  // no text.
  virtual bool ReadExtraText(int32_t key, char* text, bool* found) = 0;
  virtual kxICityTable* Cities() = 0;
};

class kxCStreetView {
 public:
  static constexpr int32_t kExtraChars = 180;

  // The row range of the current street search.
  struct Range {
    int32_t first = -1, last = -1;
    std::string name;
    bool ContainsRow(int32_t row) const { return first != -1 && first <= row && row <= last; }
  };

  explicit kxCStreetView(kxCPlaceRecordReader* reader);

  bool IsAvailable();
  int32_t SearchSplit(int32_t group, const kxSplitName_t& split, int32_t findFlags);
  int32_t SearchCity(int32_t group, const char* name);
  int32_t Next(bool continuing, int32_t* entry, int32_t* count);
  int32_t NextStreet(bool continuing, std::pair<int32_t, int32_t>* pair, char* text);
  int32_t Count() const;
  int32_t GetHouseNumberBounds(std::pair<int32_t, int32_t> pair, char* lowest, char* highest);
  int32_t GetSideParity(std::pair<int32_t, int32_t> pair, const char* number);
  int32_t FindHouseNumber(std::pair<int32_t, int32_t> pair, const char* number,
                          kxPlacePoint_t* point, int32_t* entry);
  int32_t ListHouseNumberPlaces(std::pair<int32_t, int32_t> pair, const char* number,
                                int32_t capacity, kxLocatedHouse_t* out, int32_t* count);
  int32_t GetRowText(std::pair<int32_t, int32_t> pair, char* text);
  int32_t GetRowExtraText(std::pair<int32_t, int32_t> pair, char* text);
  int32_t ListRows(std::pair<int32_t, int32_t> pair, std::pair<int32_t, int32_t>* out,
                   int32_t capacity, int32_t* count);
  int32_t TotalCount(std::pair<int32_t, int32_t> pair);

  const Range& StreetRange() const { return m_range; }

 private:
  // The next row that passes the reader's name test; -1 none.
  int32_t NextMatching(bool continuing, int32_t* entry, int32_t* count);
  bool SelectPair(std::pair<int32_t, int32_t> pair);

  kxCPlaceRecordReader* m_reader;
  kxIStreetRecords* m_records;
  int32_t m_placeTable = -1;
  int32_t m_current = -1;
  int32_t m_steps = 0;
  bool m_streetSearch = false;
  Range m_range;
  std::pair<int32_t, int32_t> m_cached{-1, 0};
  std::vector<std::pair<int32_t, int32_t>> m_list;
  kxCAddressRangeSet m_set;
};

// The cursor of the city view and the place-table city list.
class kxCCityCursor {
 public:
  explicit kxCCityCursor(kxICityTable* table) : m_table(table) {}

  int32_t Find(const char* name, int32_t* count);
  const char* GetText(int32_t record);
  int32_t Step(int32_t kind, int32_t* linked, int32_t* record);
  int32_t GetFlagA(int32_t record);
  int32_t GetFlagB(int32_t record);
  int32_t GetAlternateKey(int32_t* out, int32_t record);
  bool IsAvailable();
  int32_t SetMode(int32_t mode);
  int32_t GetMode() const { return m_mode; }
  int32_t GetTableFlag();
  int32_t LoadedRecord() const { return m_loaded; }
  int32_t Linked() const { return m_linked; }
  bool FlagA() const { return m_flagA; }
  kxICityTable* Table() const { return m_table; }
  const char* SearchText() const { return m_search.c_str(); }
  // -1 keeps the loaded record; 0, -1 (read failure) or a status.
  int32_t Load(int32_t record, bool force);
  bool PrimaryOf(int32_t record, int32_t* primary);

 private:
  void ApplyMode();

  kxICityTable* m_table;
  int32_t m_mode = 0;
  std::string m_search;
  int32_t m_first = -1, m_current = -1, m_last = -1, m_limit = -1;
  bool m_stepped = false;
  int32_t m_key[2] = {-1, -1};
  char m_text[kxPlaceTextChars + 1] = {};
  int32_t m_linked = -1;
  int32_t m_loaded = -1;
  bool m_flagA = false, m_flagB = false;
};

class kxCCityView {
 public:
  explicit kxCCityView(kxCPlaceRecordReader* reader);
  kxCCityCursor& Cursor() { return m_cursor; }
  int32_t GetLoadedRecord(int32_t* out, int32_t record);
  int32_t GetPosition(int32_t record, kxPlacePoint_t* out);

 private:
  kxCPlaceRecordReader* m_reader;
  kxCCityCursor m_cursor;
};

class kxCPlaceCityList {
 public:
  static constexpr size_t kReaders = 7;

  kxCPlaceCityList(kxCPlaceDatabase* database, kxICityTable* cities);
  kxCCityCursor& Cursor() { return m_cursor; }

  int32_t GetTexts(int32_t record, char* fourth, char* main, char* alternate);
  // The reader stays usable after it drops off the cache for as long as the
  // caller holds it.
  int32_t ResolveCity(int32_t record, std::shared_ptr<kxCPlaceRecordReader>* reader, int32_t* city);
  int32_t GetPosition(int32_t record, kxPlacePoint_t* out);

  // The reader of a place layer, most recently used first.
  std::shared_ptr<kxCPlaceRecordReader> ReaderOf(int32_t placeLayer);
  size_t CachedReaders() const { return m_readers.size(); }
  int32_t CachedLayer(size_t i) const { return m_readers[i]->GetPlaceLayer(); }

 private:
  kxCPlaceDatabase* m_database;
  kxCCityCursor m_cursor;
  std::vector<std::shared_ptr<kxCPlaceRecordReader>> m_readers;
};
