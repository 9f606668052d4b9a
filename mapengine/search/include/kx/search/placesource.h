// The place databases as the searches read them: a place table of the
// external place database as a search table, and the place record reader
// as the street reader of the address lookup.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kx/search/address.h"
#include "kx/search/searchsource.h"

class MainLayRecord;
class kxCPlaceDatabase;
class kxCPlaceRecordReader;

namespace kxsearch {

// Rows of a name-sorted place table (not a record set). Borrowed; one
// thread's.
class kxCPlaceTableSource : public kxISearchTable {
 public:
  explicit kxCPlaceTableSource(MainLayRecord* table) : m_table(table) {}
  int32_t RowCount() override;
  const kxCCollation& Collation() override;
  bool ReadRow(int32_t row, kxSearchRow_t* out) override;
  bool ReadName(uint32_t reference, std::string* out) override;
  bool FindRow(uint32_t recordId, const uint32_t object[3], uint8_t category, uint8_t subcategory,
               int32_t* row) override;

 private:
  MainLayRecord* m_table;
};

// The street reader over a place record reader of one place layer.
class kxCPlaceStreetReader : public kxIStreetReader {
 public:
  explicit kxCPlaceStreetReader(kxCPlaceRecordReader* reader);  // owned
  ~kxCPlaceStreetReader() override;
  bool IsValid() override;
  bool ReadEntry(int32_t row, std::string* name) override;
  bool ReadZipTexts(std::string texts[4]) override;
  bool FindsHouseNumber(const char* number) override;
  bool ReadRangeFirstTexts(std::string* left, std::string* right) override;

 private:
  kxCPlaceRecordReader* m_reader;
  int32_t m_entry = -1;
  int32_t m_linked = -1;
};

// Readers for the map databases the resolver names a place database and a
// place layer for (false: none).
class kxCPlaceStreetReaders : public kxIStreetReaderFactory {
 public:
  using Resolver =
      std::function<bool(kxISearchDatabase*, kxCPlaceDatabase** database, int32_t* placeLayer)>;
  explicit kxCPlaceStreetReaders(Resolver resolver) : m_resolver(std::move(resolver)) {}
  std::shared_ptr<kxIStreetReader> Make(kxISearchDatabase* database) override;

 private:
  Resolver m_resolver;
};

}  // namespace kxsearch
