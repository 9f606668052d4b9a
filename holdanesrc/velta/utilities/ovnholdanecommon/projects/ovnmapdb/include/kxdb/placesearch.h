// The map engine's point-of-interest search objects as the place code and
// the alarms use them, made through the engine interface object of a
// session. Positions are degrees, north positive. Read operations take a
// cursor code: 0 current, 1 next, 2 previous, 3 first, 4 last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// What a search for points of interest along the computed route is given.
class kxCDbPathMgr;
struct kxAlongRouteParams_t {
  kxCDbPathMgr* route = nullptr;
  int32_t elementIndex = 0;
  double lon = 0, lat = 0;
  int32_t filterCount = 0;
  const void* filters = nullptr;  // 56-byte entries: int32, int16, int16, 46-byte name
  int32_t maximum = -1;
  float stretch = 0, around = 0;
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
  // Progress of a search near a position: results so far, a progress
  // value and the context; answering 0 stops the search.
  typedef int32_t (*Progress)(int32_t results, double progress, void* context);
  virtual int32_t BeginNearWithProgress(double lon, double lat, int32_t category,
                                        int32_t subcategory, int32_t maximum, float radius,
                                        uint32_t options, const char* text, Progress, void*) {
    return BeginNear(lon, lat, category, subcategory, maximum, radius, options, text);
  }
  // By name within a category (subcategory -1: the whole category).
  virtual int32_t BeginByName(int32_t, int32_t, const char*, uint32_t) {
    return static_cast<int32_t>(KX_SEARCH_NOT_READY);
  }
  // Names of the category that begin with the text; negative on failure.
  virtual int32_t GetCountByName(int32_t, int32_t, const char*) { return -1; }
  // Points of interest of an entry.
  virtual int32_t GetEntryPOICount(int32_t, int32_t) { return 0; }
  // KX_SEARCH_NOT_READY when there are no filters.
  virtual int32_t BeginAlongRoute(const kxAlongRouteParams_t&) {
    return static_cast<int32_t>(KX_SEARCH_NOT_READY);
  }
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
  virtual int32_t GetEntryCode(int32_t, int32_t, uint16_t*) {
    return static_cast<int32_t>(KX_SEARCH_NOT_READY);
  }
  virtual int32_t GetEntryPOICount(int32_t, int32_t) { return 0; }
  // The single-database search of a database index, or null.
  virtual kxCDbGroupSearch* GetDatabaseSearch(int32_t) { return nullptr; }
};

// Collation of a database's names: -1, 0 or 1 like strcmp.
class kxICollation {
 public:
  virtual ~kxICollation() = default;
  virtual int32_t Compare(const char* a, const char* b) const = 0;
  // Over the first n characters.
  virtual int32_t CompareN(const char* a, const char* b, int32_t n) const = 0;
};

// A word table of a region: its words, the main word of each (-1 or an
// index beyond the map: the word itself) and the split index (prefix words
// below it are looked up by text).
struct kxWordTable_t {
  std::vector<std::string> words;
  std::vector<int32_t> mainIndex;
  int32_t splitIndex = 0;
};
int32_t kxWordTableMainIndex(const kxWordTable_t& table, int32_t i);

// A feature reference of a name record: database, object and location.
struct kxFeatureRef_t {
  int32_t databaseIndex = 0;
  uint32_t objectRef = 0;
  int32_t location = 0;
};

#define KX_NAME_PARTS 4  // prefix, suffix, type, base name
#define KX_MAX_FEATURE_REFS 255

// The word search over one place database, with what the cross-road list
// needs of its name browser, its region's collation and word tables, and
// the feature tables of the map.
class kxCDbNameSearch {
 public:
  virtual ~kxCDbNameSearch() = default;
  virtual bool IsReady() const = 0;
  // The street records of a street key (the name browser's record ranges).
  virtual int32_t GetStreetRecords(const int32_t key[2], std::vector<int32_t>* records) = 0;
  // The records the search lists from a sorted-name position (kind 0).
  virtual int32_t GetRecordsAt(int32_t position, std::vector<int32_t>* records) = 0;
  // KX_SEARCH_TOO_MANY when the record has more than 255 references.
  virtual int32_t GetFeatureRefs(int32_t record, std::vector<kxFeatureRef_t>* refs) = 0;
  // The record's raw name (46 bytes) and its name identifier.
  virtual int32_t GetRecordName(int32_t record, char* name, int32_t* nameId) = 0;
  // Splits a name into prefix, suffix, type and base name (46 bytes each)
  // through the region's word tables.
  virtual void SplitName(const char* name, char parts[KX_NAME_PARTS][KX_SEG_TEXT_SIZE]) = 0;
  virtual const kxICollation* GetCollation() const = 0;
  virtual const kxWordTable_t* GetPrefixWords() const = 0;
  // The road segments of a feature between level 0 and `upperLevel`.
  virtual int32_t GetFeatureSegments(const kxFeatureRef_t& ref, uint16_t upperLevel,
                                     kxISegIDList* out) = 0;
  // The name identifier of a segment's feature; -1 when unavailable.
  virtual int32_t GetSegmentNameId(const kxSegID_t& seg) = 0;

  // The segments of GetFeatureSegments as the cross roads walk them: by
  // default through the session's road network. A search over maps
  // without one (the loaded maps' road lines) answers for its own segments.
  virtual int32_t GetSegmentAttributes(const kxCDbSession* db, const kxSegID_t& seg,
                                       ovnSegmentAttr_t* attr) {
    return kxDbGetSegmentAttributes(db, &seg, attr);
  }
  // The segments leaving the segment's end, up to `level`.
  virtual int32_t GetSuccessorSegments(const kxCDbSession* db, const kxSegID_t& seg, uint16_t level,
                                       kxISegIDList* out) {
    kxISegIDList* list = out;
    return kxDbGetSuccessorSegments(db, &seg, 0, 3, level, 1, &list);
  }
  virtual int32_t GetSegmentNames(const kxCDbSession* db, const kxSegID_t& seg,
                                  kxSegNames_t* names) {
    return kxDbGetSegmentNames(db, &seg, names);
  }
  // Degrees of a map point of the attributes above.
  virtual int32_t GetPointDegrees(const kxCDbSession* db, const kxPosition_t& point, double* lon,
                                  double* lat) {
    return kxDbMapToDegrees(db, &point, lon, lat);
  }
};

class kxIPlaceNameFactory;  // kxdb/placenames.h

class kxIPlaceSearchFactory {
 public:
  virtual ~kxIPlaceSearchFactory() = default;
  // The word searches, name index and browser, group searches and database
  // descriptions of the place-name code; null when the engine has none.
  virtual kxIPlaceNameFactory* GetPlaceNameFactory() { return nullptr; }
  virtual kxCDbGroupSearch* NewGroupSearch(kxCDbDatabase* database) = 0;
  // The groups of every database of a map set.
  virtual kxCDbGroupSearch* NewSetGroupSearch(kxCDbMapSet* set) = 0;
  virtual kxCDbMultiGroupSearch* NewMultiGroupSearch(kxCDbMapSet* set) = 0;
  virtual kxCDbNameSearch* NewNameSearch(kxCDbDatabase* database) = 0;
};

// Null when the handle's interface has no place search factory.
kxCDbGroupSearch* kxNewGroupSearch(kxCDbHandle* handle, kxCDbDatabase* database);
kxCDbGroupSearch* kxNewSetGroupSearch(kxCDbHandle* handle, kxCDbMapSet* set);
kxCDbMultiGroupSearch* kxNewMultiGroupSearch(kxCDbHandle* handle, kxCDbMapSet* set);
kxCDbNameSearch* kxNewNameSearch(kxCDbHandle* handle, kxCDbDatabase* database);
