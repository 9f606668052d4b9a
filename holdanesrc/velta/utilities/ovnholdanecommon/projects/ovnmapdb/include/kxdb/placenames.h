// The map engine's word searches over the place databases as the place
// fetchers, the speller and the postcode lookup use them: the word search of
// one database, the name index over a map image, the name browser within an
// area, the group (point-of-interest group) searches, point-of-interest
// details with media items, and what a database tells of itself (its image,
// region code, collation and name-word tables). Read operations take a
// cursor code: 0 current, 1 next, 2 previous, 3 first, 4 last. Texts are
// 8-bit, at most 45 characters in 46-byte buffers. Positions are degrees,
// north positive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kxdb/placesearch.h"

class kxCDbMapImage;

#define KX_TEXT_SIZE KX_SEG_TEXT_SIZE

// One result of the word search: area, raw-name handle, identifier.
struct kxWordResult_t {
  int32_t area = -1;
  int32_t rawName = -1;
  int32_t id = -1;
};

// Texts of an area's address range record, one half per side.
struct kxAddressRangeTexts_t {
  char texts[2][4][KX_TEXT_SIZE] = {};
};

struct kxAddressCandidate_t {
  int32_t value = 0;
  int32_t id = -1;
  double lon = 0, lat = 0;
  int32_t side = 0;
};

// Collation of a database with its character folding.
class kxICharCollation : public kxICollation {
 public:
  // The folded form of a character; 0 stays 0.
  virtual uint8_t MapChar(uint8_t c) const = 0;
};

class kxCDbNameIndex;
class kxCDbNameBrowser;

class kxCDbWordSearch {
 public:
  virtual ~kxCDbWordSearch() = default;
  virtual bool IsReady() const = 0;
  virtual kxCDbDatabase* GetDatabase() const = 0;
  // Null when the search has none.
  virtual kxCDbNameIndex* GetNameIndex() = 0;
  virtual kxCDbNameBrowser* GetNameBrowser() = 0;
  // Start position of a text in the sorted names, -1 none.
  virtual int32_t Find(const char* text, int32_t flags) = 0;
  // type 0 records, 1 states, 2 cities, 3 roads; mode 2 restricts to `key`.
  virtual int32_t Begin(int32_t type, int32_t position, int32_t flags, int32_t mode,
                        const char* text, int32_t key) = 0;
  // Non-zero at the end.
  virtual int32_t Next(int32_t cursor, kxWordResult_t* result) = 0;
  // Negative on failure.
  virtual int32_t Count(int32_t cap) = 0;
  virtual int32_t GetRawName(int32_t handle, char* out) = 0;
  // The four name texts of an identifier; any may be null.
  virtual int32_t GetNameTexts(int32_t id, char* t1, char* t2, char* t3, char* t4) = 0;
  virtual int32_t GetStreetRawName(int32_t area, char* out) = 0;
  virtual int32_t GetPostalRange(int32_t area, char* lowest, char* highest) = 0;
  virtual int32_t GetAddressRange(int32_t area, kxAddressRangeTexts_t* out) = 0;
  // 0, 1 or another value: the side of a house number.
  virtual int32_t SideOf(int32_t area, const char* number) = 0;
  // 0 or 2 on success.
  virtual int32_t LookupAddress(int32_t area, const char* number, double* lon, double* lat) = 0;
};

class kxCDbNameIndex {
 public:
  virtual ~kxCDbNameIndex() = default;
  virtual bool IsReady() const = 0;
  virtual int32_t Begin(const char* text, int32_t flags) = 0;
  // 0 with the next entry.
  virtual int32_t Next(int32_t cursor, int32_t* roadId, int32_t* area) = 0;
  // id -1: the current entry.
  virtual int32_t GetFullName(int32_t id, char* out) = 0;
  virtual bool IsFlagged(int32_t area) = 0;
  virtual int32_t TranslateArea(int32_t* area) = 0;
  virtual bool SupportsMatchOption() = 0;
  virtual void SetMatchOption(int32_t on) = 0;
  // 0 with the position; non-zero when it must be asked through the database.
  virtual int32_t GetAreaPosition(int32_t area, double* lon, double* lat) = 0;
  virtual int32_t GetRoadNames(int32_t roadId, char* t1, char* t2, char* t3) = 0;
  // The word search and area of an area's database.
  virtual int32_t MapArea(int32_t area, kxCDbWordSearch** search, int32_t* dbArea) = 0;
};

class kxCDbNameBrowser {
 public:
  virtual ~kxCDbNameBrowser() = default;
  // Filter texts: prefix, suffix (0x11 part), type (0x09 part), base.
  virtual int32_t BeginInArea(const int32_t key[2], const char parts[KX_NAME_PARTS][KX_TEXT_SIZE],
                              int32_t flags) = 0;
  virtual int32_t BeginText(const int32_t key[2], const char* text) = 0;
  // Non-zero at the end.
  virtual int32_t Next(int32_t cursor, int32_t ids[2], char* rawName) = 0;
  virtual int32_t Count() = 0;
  virtual int32_t GetPostalRange(const int32_t key[2], char* lowest, char* highest) = 0;
  // 2 when exact.
  virtual int32_t LookupExact(const int32_t key[2], const char* text, double* lon, double* lat,
                              int32_t* nearest) = 0;
  virtual int32_t GetCandidates(const int32_t key[2], const char* text, int32_t maximum,
                                kxAddressCandidate_t* out, int32_t* count) = 0;
  virtual int32_t GetStreetName(const int32_t key[2], char* rawName) = 0;
};

// Group searches: the groups of one database (or of every database of an
// image) and their members.
class kxCDbSearch {
 public:
  virtual ~kxCDbSearch() = default;
  virtual bool IsReady() const = 0;
  virtual int32_t GetGroupCount() = 0;
  virtual int32_t GetGroupName(int32_t group, char* name) = 0;
  virtual bool IsHidden(int32_t group) = 0;
  virtual int32_t SelectGroup(int32_t group) = 0;
  virtual int32_t GetMemberCount() = 0;
  virtual int32_t BeginByName(const char* text, uint32_t options) = 0;
  virtual int32_t BeginNear(double lon, double lat, int32_t maximum, float radius, uint32_t options,
                            const char* text) = 0;
  virtual int32_t GetCount() = 0;
  // Result with its database index (0 for one database); non-zero at the end.
  virtual int32_t Next(int32_t cursor, kxSearchResult_t* result, int32_t* databaseIndex) = 0;
  virtual int32_t GetResultById(int32_t databaseIndex, int32_t id, kxSearchResult_t* result) = 0;
  // Attributes of a member with a non-empty value.
  virtual int32_t GetAttributes(int32_t databaseIndex, int32_t id,
                                std::vector<std::pair<std::string, std::string>>* out) = 0;
};

// One media item stored with a point of interest.
class kxIMediaItem {
 public:
  virtual ~kxIMediaItem() = default;
  virtual const char* GetTypeName() const = 0;
  virtual const char* GetText() const = 0;
  virtual int32_t GetLength() const = 0;
  virtual int32_t Open() = 0;
  // Bytes read.
  virtual int32_t Read(void* buffer, int32_t length) = 0;
  virtual void Close() = 0;
};

// What a point-of-interest result holds beyond kxSearchResult_t.
struct kxPoiDetails_t {
  std::vector<std::pair<std::string, std::string>> attributes;  // name, value
  std::string addressTexts[6];
  std::vector<kxIMediaItem*> media;  // owned by the search
};

// What a database tells of itself.
struct kxDatabaseInfo_t {
  std::string imagePath;   // the map image that holds it; empty when not loaded
  std::string regionCode;  // its region's code
  const kxICharCollation* collation = nullptr;
  const kxWordTable_t* prefixWords = nullptr;
  const kxWordTable_t* suffixWords = nullptr;
  const kxWordTable_t* typeWords = nullptr;
  bool vsdk = false;  // its description marks it a VSDK map
};

class kxIPlaceNameFactory {
 public:
  virtual ~kxIPlaceNameFactory() = default;
  virtual kxCDbWordSearch* NewWordSearch(kxCDbDatabase* database) = 0;
  virtual kxCDbNameIndex* NewImageNameIndex(kxCDbMapImage* image) = 0;
  virtual kxCDbSearch* NewGroupsSearch(kxCDbDatabase* database) = 0;
  virtual kxCDbSearch* NewImageGroupsSearch(kxCDbMapImage* image) = 0;
  // The map set that holds an image (for the searches over every database).
  virtual kxCDbMapSet* SetOfImage(kxCDbMapImage* image) = 0;
  virtual kxCDbDatabase* FirstDatabase(kxCDbMapImage* image) = 0;
  virtual bool DescribeDatabase(kxCDbDatabase* database, kxDatabaseInfo_t* out) = 0;
  virtual bool DescribeImage(kxCDbMapImage* image, kxDatabaseInfo_t* out) = 0;
  // Details of a result of a point-of-interest search.
  virtual int32_t GetPoiDetails(kxCDbGroupSearch* search, int32_t id, kxPoiDetails_t* out) = 0;
};

// Null when the handle's engine has no place-name factory.
kxIPlaceNameFactory* kxPlaceNames(kxCDbHandle* handle);
