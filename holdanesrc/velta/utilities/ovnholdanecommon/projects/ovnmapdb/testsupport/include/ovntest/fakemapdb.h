// In-memory map database for the tests of the road network's callers: one
// handle whose engine interface object serves segments (shape, names,
// attributes, address texts, access bytes), successors found through shared
// end points, area searches (recorded, and scriptable) and the point-of-
// interest searches. Map units of the fake are 1e-5 degree, north positive.
// Not locked: one test thread.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kxdb/placenames.h"
#include "kxdb/placesearch.h"
#include "kxdb/roadnetwork.h"

namespace ovntest {

// What a new segment carries; every flag off, two-way, level 2.
struct SegmentDesc {
  std::vector<std::string> names;
  uint32_t length = 0;  // metres; 0 measures the shape
  int32_t travelDirection = 2;
  uint16_t level = 2;
  uint16_t routingLevel = 0;
  uint16_t speedCategory = 3;
  bool controlledAccess = false, ramp = false, freeway = false, roundabout = false;
  bool maneuver = false, toll = false, ferry = false;
  bool notDetailed = false;
  // Address texts: [side][slot], slot 0/1 first and last house number,
  // 2-5 area texts (3 the postal code).
  std::array<std::array<std::string, 6>, 2> address;
  std::array<uint8_t, KX_SEG_ACCESS_SIZE> access{1, 0, 0, 0, 0, 0, 0, 0, 0};
  // Name identifier of the feature; -1: 16 x the feature number when named.
  int32_t nameId = -1;
};

struct FakeSegment {
  std::vector<kxPosition_t> shape;  // stored direction
  SegmentDesc desc;
  kxSegID_t id;  // stored direction
  bool failAttributes = false, failLength = false, failShape = false;
  bool failNames = false, failAddress = false, failAccess = false;
  // Names delivered before a failing name query.
  size_t namesBeforeFailure = 0;
  std::vector<kxSegID_t> detailed;  // translation of a base-map segment
  bool failTranslate = false;
  // Traffic events on the segment (either direction): identifier, code.
  std::vector<std::pair<uint32_t, uint32_t>> trafficEvents;
};

struct FakeCategory {
  std::string name;
  uint16_t code = 0;
  std::vector<std::pair<std::string, uint16_t>> subcategories;  // name, code (0: the category's)
  bool nameFails = false;
};

// A media item stored with a point of interest.
struct FakeMedia {
  std::string type{}, text{};
  std::vector<uint8_t> data{};
};

struct FakePoi {
  std::string name{};
  double lon = 0, lat = 0;
  int16_t category = 0, subcategory = -1;
  uint16_t code1 = 0, code2 = 0;
  uint8_t flag = 0;
  std::vector<std::pair<std::string, std::string>> attributes{};
  std::array<std::string, 6> addressTexts{};
  std::vector<FakeMedia> media{};
  bool noPosition = false;
};

// A name of the word search: its raw (encoded) name, the type it is listed
// under (1 states, 2 cities, 3 roads), its area and identifier, the four
// name texts of the identifier and the road it lies on (mode-2 searches).
struct FakeWord {
  std::string raw{};
  int32_t type = 3;
  int32_t area = -1;
  int32_t id = -1;
  std::array<std::string, 4> texts{};
  int32_t roadKey = -1;
  int32_t secondId = -1;
};

// An entry of the image-wide name index.
struct FakeIndexEntry {
  std::string fullName{};
  int32_t roadId = -1;
  int32_t area = -1;
  bool flagged = false;
  std::array<std::string, 3> texts{};
  bool hasPosition = true;
  double lon = 0, lat = 0;
};

// A name of the browser within an area (first key word).
struct FakeAreaName {
  std::string raw{};
  int32_t ids[2] = {-1, -1};
};

// One group of the group search with its members (indices into the
// points of interest).
struct FakeGroup {
  std::string name{};
  bool hidden = false;
  std::vector<int32_t> members{};
};

// The last call of the name browser.
struct FakeBrowserCall {
  int32_t key[2] = {-1, -1};
  std::array<std::string, 4> parts{};
  int32_t flags = -1;
  std::string text{};
};

// A record of the word search: its name, name identifier and the features
// (segment feature numbers) it references.
struct FakeNameRecord {
  std::string name{};
  int32_t nameId = -1;
  std::vector<uint32_t> features{};
};

class FakeMapDb {
 public:
  FakeMapDb();
  ~FakeMapDb();
  FakeMapDb(const FakeMapDb&) = delete;
  FakeMapDb& operator=(const FakeMapDb&) = delete;

  // Adds a segment along `shape` (1e-5 degree, at least two points); its
  // identifier in the stored direction.
  kxSegID_t AddSegment(const std::vector<kxPosition_t>& shape, const SegmentDesc& desc = {});
  // The segment of an identifier in either direction, or null.
  FakeSegment* Find(const kxSegID_t& id);
  FakeSegment& At(size_t index) { return *m_segments[index]; }
  size_t SegmentCount() const { return m_segments.size(); }

  kxCDbHandle* Handle() { return m_pHandle; }
  const kxCDbSession* Session() { return &m_session; }

  // Area searches: every rectangle asked for (degrees, north positive);
  // a scripted entry answers the next search instead of the map (nullopt:
  // the search fails).
  std::vector<std::array<double, 4>> m_Searches;
  std::deque<std::optional<std::vector<kxSegID_t>>> m_SearchScript;
  // Successor queries fail while set.
  bool m_bFailSuccessors = false;
  // Point-of-interest searches.
  std::vector<FakeCategory> m_Categories;
  std::vector<FakePoi> m_Pois;
  bool m_bGroupSearchReady = true;
  bool m_bFailGroupSearch = false;  // the factory makes no search
  int32_t m_nGroupSearchesMade = 0;
  int32_t m_nMultiSearchesMade = 0;
  int32_t m_nPoiSearches = 0;
  uint16_t m_nMaxLevelCount = 3;
  const kxCCollation* m_pClassCollation = nullptr;  // of every class
  // Word search: records by number, street keys and sorted-name positions,
  // the prefix and type words of the region (names split at blanks; the
  // collation ignores case).
  std::vector<FakeNameRecord> m_NameRecords;
  std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>> m_StreetKeys;
  std::map<int32_t, std::vector<int32_t>> m_RecordsAt;
  kxWordTable_t m_PrefixWords;
  std::vector<std::string> m_TypeWords;
  int32_t m_nNameSearchesMade = 0;

  // Place names (the place-name factory). Every database and image is
  // described alike: region m_Region in image m_ImagePath (empty: not
  // loaded); a database listed in m_NoCollation has no collation.
  std::string m_ImagePath;
  std::string m_Region = "US";
  kxWordTable_t m_SuffixWords;
  std::vector<kxCDbDatabase*> m_NoCollation;
  bool m_bVsdk = false;
  kxCDbDatabase* m_pFirstDatabase = nullptr;
  bool m_bNoPlaceNames = false;   // the engine has no place-name factory
  std::vector<FakeWord> m_Words;  // sorted by the test as the engine sorts
  std::map<int32_t, std::pair<std::string, std::string>> m_PostalRanges;  // by area
  std::map<int32_t, kxAddressRangeTexts_t> m_AddressRanges;
  std::map<int32_t, int32_t> m_Sides;  // area: side answer
  int32_t m_nAddressLookup = 0;        // answer of the address lookup
  double m_AddressPosition[2] = {0, 0};
  std::vector<FakeIndexEntry> m_IndexEntries;
  bool m_bIndexMatchOption = true;  // the index supports the match option
  int32_t m_nIndexMatchOption = 0;
  std::map<int32_t, std::vector<FakeAreaName>> m_AreaNames;  // by area
  int32_t m_nExactAnswer = 0;
  int32_t m_nNearestAddress = -1;
  std::vector<kxAddressCandidate_t> m_Candidates;
  int32_t m_nCandidatesAsked = 0;
  std::vector<FakeBrowserCall> m_BrowserCalls;
  std::vector<FakeGroup> m_Groups;
  std::map<int32_t, std::vector<uint8_t>> m_NameData;  // extended name records by name id
  kxAlongRouteParams_t m_AlongRoute;                   // the last along-the-route search
  std::vector<std::string> m_AlongRouteFilters;        // its filter names
  int32_t m_nWordSearchesMade = 0;
  std::vector<std::string> m_WordBegins;  // "type:position:flags:mode"
  std::vector<int32_t> m_WordCursors;     // cursor codes read, in order

  // Service implementations (used by the fake's interface object).
  class Network;
  class Factory;

 private:
  std::vector<std::unique_ptr<FakeSegment>> m_segments;
  std::unique_ptr<Network> m_network;
  std::unique_ptr<Factory> m_factory;
  kxCDbHandle* m_pHandle;
  kxCDbSession m_session;
};

// Length of a shape in metres: the integer geometry's distances summed.
uint32_t MeasureShape(const std::vector<kxPosition_t>& shape);

}  // namespace ovntest
