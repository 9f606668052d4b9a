// The map engine's point-of-interest search objects as the place code and
// the alarms use them, made through the engine interface object of a
// session. Positions are degrees, north positive. Read operations take a
// cursor code: 0 current, 1 next, 2 previous, 3 first, 4 last.
#pragma once

#include <cstdint>

#include "kxdb/roadnetwork.h"

#define KX_SEARCH_END 0x80040000u
#define KX_SEARCH_NOT_READY 0x80040003u
#define KX_SEARCH_NO_ARGUMENT 0x80040004u
#define KX_SEARCH_WRONG_MODE 0x80040007u
#define KX_SEARCH_TOO_MANY 0x80040008u

class kxCDbDatabase;  // one place database of a map image (engine object)

// One result of a point-of-interest or group search.
struct kxSearchResult_t {
  uint8_t m_nFlag = 0;
  char m_szName[KX_SEG_TEXT_SIZE] = {};
  int32_t m_nDistance = 0;
  int32_t m_nId = -1;
  int16_t m_nCategory = -1;
  int16_t m_nSubcategory = -1;
  double m_dLon = 0;
  double m_dLat = 0;
  uint16_t m_nCode1 = 0;
  uint16_t m_nCode2 = 0;
};

// Categories (entries) and their points of interest in one database.
// Operations answer 0, or KX_SEARCH_NOT_READY when the search is not ready.
class kxCDbGroupSearch {
 public:
  virtual ~kxCDbGroupSearch() = default;
  virtual bool IsReady() const = 0;
  // category -1: the number of top-level categories; else its subcategories.
  virtual int32_t GetEntryCount(int32_t category) = 0;
  // subcategory -1: the category's own code.
  virtual int32_t GetEntryCode(int32_t category, int32_t subcategory, uint16_t* code) = 0;
  // At most 45 characters into a 46-byte buffer.
  virtual int32_t GetEntryName(int32_t category, int32_t subcategory, char* name) = 0;
  virtual int32_t BeginNear(double lon, double lat, int32_t category, int32_t subcategory,
                            int32_t maximum, float radius, uint32_t options, const char* text) = 0;
  virtual int32_t GetCount() = 0;
  // KX_SEARCH_END past either end.
  virtual int32_t GetResult(int32_t cursor, kxSearchResult_t* result) = 0;
  virtual int32_t GetResultById(int32_t id, kxSearchResult_t* result) = 0;
  virtual int32_t GetSearchNumber() const = 0;
};

// One group search per database of a map image (or database set).
class kxCDbMultiGroupSearch {
 public:
  virtual ~kxCDbMultiGroupSearch() = default;
  virtual int32_t GetEntryCount(int32_t category) = 0;
  virtual int32_t GetEntryName(int32_t category, int32_t subcategory, char* name) = 0;
  virtual int32_t BeginNear(double lon, double lat, int32_t category, int32_t subcategory,
                            int32_t maximum, float radius, uint32_t options,
                            const char* nameFilter) = 0;
  virtual int32_t GetCount() = 0;
  // The next result's search, identifier and database index.
  virtual int32_t Next(int32_t cursor, kxCDbGroupSearch** search, int32_t* id,
                       int32_t* databaseIndex) = 0;
};

class kxIPlaceSearchFactory {
 public:
  virtual ~kxIPlaceSearchFactory() = default;
  virtual kxCDbGroupSearch* NewGroupSearch(kxCDbDatabase* database) = 0;
  // The groups of every database of a map set.
  virtual kxCDbGroupSearch* NewSetGroupSearch(kxCDbMapSet* set) = 0;
  virtual kxCDbMultiGroupSearch* NewMultiGroupSearch(kxCDbMapSet* set) = 0;
};

// Null when the handle's interface has no place search factory.
kxCDbGroupSearch* kxNewGroupSearch(kxCDbHandle* handle, kxCDbDatabase* database);
kxCDbGroupSearch* kxNewSetGroupSearch(kxCDbHandle* handle, kxCDbMapSet* set);
kxCDbMultiGroupSearch* kxNewMultiGroupSearch(kxCDbHandle* handle, kxCDbMapSet* set);
