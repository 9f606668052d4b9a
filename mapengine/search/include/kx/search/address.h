// Address of a point of interest: from its "City", "Address", "State" and
// "HouseNo" attributes, or from the nearest street around it (a place
// search in the street category of a street map, 0.1 then 0.3 km), whose
// name, city and region texts come from a street reader, which also tells
// whether the house number lies in the street's address ranges.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kx/geometry/geometry.h"

namespace kxsearch {

class kxCSearchResult;
class kxCDbMultiSearch;
class kxISearchDatabase;
class kxISearchMap;
class kxISearchMapCollection;

constexpr size_t kxAddressTextChars = 45;
constexpr size_t kxAddressLineChars = 180;

// 0 house number, 1 street, 2 city, 3 region, 4 the street's zip/city row's
// third text, 5 always empty. Each text 45 characters and NUL.
struct kxAddress_t {
  char text[6][kxAddressTextChars + 1] = {};
};

enum : uint32_t {
  kxAddressAttributesOnly = 0x100,
  kxAddressSkipAttributes = 0x200,
};

// Removes leading and trailing spaces, tabs, carriage returns and line
// feeds in place.
void kxTrimWhitespace(char* text);
// Display form of a stored street name (prefix, base, type, suffix words
// as the marker bytes 0x10, 0x09 and 0x11 set them apart); 45 characters.
void kxComposeStreetName(const char* stored, char* out);

// The place records of one map database as the address lookup reads them.
class kxIStreetReader {
 public:
  virtual ~kxIStreetReader() = default;
  virtual bool IsValid() = 0;
  // Makes entry `row` (of the street place table) current; its stored name.
  virtual bool ReadEntry(int32_t row, std::string* name) = 0;
  // The current entry's zip/city row: fourth text, name, third text, postcode.
  virtual bool ReadZipTexts(std::string texts[4]) = 0;
  // The number lies in the current entry's address ranges.
  virtual bool FindsHouseNumber(const char* number) = 0;
  // The first texts of both sides' ranges; false when they cannot be read.
  virtual bool ReadRangeFirstTexts(std::string* left, std::string* right) = 0;
};

class kxIStreetReaderFactory {
 public:
  virtual ~kxIStreetReaderFactory() = default;
  // Null when none can be built.
  virtual std::shared_ptr<kxIStreetReader> Make(kxISearchDatabase* database) = 0;
};

// The lookup state a point-of-interest result keeps between calls.
class kxCAddressLookup {
 public:
  kxCAddressLookup() = default;
  ~kxCAddressLookup();
  kxCAddressLookup(const kxCAddressLookup&) = delete;
  kxCAddressLookup& operator=(const kxCAddressLookup&) = delete;

  // `position`: the place's frame position.
  uint32_t Fill(kxCSearchResult& place, kxDblPoint_t position, kxAddress_t* out, uint32_t flags,
                kxISearchMapCollection* maps, kxIStreetReaderFactory* readers);
  static uint32_t Compose(const kxAddress_t& address, char* out);

 private:
  bool FromAttributes(kxCSearchResult& place, kxAddress_t* out);
  bool RunStreetSearch();
  uint32_t FromStreets(kxAddress_t* out, kxIStreetReaderFactory* readers);
  uint32_t Trial(kxCSearchResult& street, kxISearchDatabase* db, kxAddress_t* out,
                 kxIStreetReaderFactory* readers);

  bool m_allowed = true;
  char m_houseNumber[kxAddressTextChars + 1] = {};
  kxDblPoint_t m_position{0, 0};
  std::shared_ptr<kxIStreetReader> m_reader;
  int32_t m_readerDb = -1;
  std::shared_ptr<kxCDbMultiSearch*> m_streets;
  kxISearchMap* m_streetMap = nullptr;
};

}  // namespace kxsearch
