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

struct FakePoi {
  std::string name;
  double lon = 0, lat = 0;
  int16_t category = 0, subcategory = -1;
  uint16_t code1 = 0, code2 = 0;
};

// A record of the word search: its name, name identifier and the features
// (segment feature numbers) it references.
struct FakeNameRecord {
  std::string name;
  int32_t nameId = -1;
  std::vector<uint32_t> features;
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
  // Word search: records by number, street keys and sorted-name positions,
  // the prefix and type words of the region (names split at blanks; the
  // collation ignores case).
  std::vector<FakeNameRecord> m_NameRecords;
  std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>> m_StreetKeys;
  std::map<int32_t, std::vector<int32_t>> m_RecordsAt;
  kxWordTable_t m_PrefixWords;
  std::vector<std::string> m_TypeWords;
  int32_t m_nNameSearchesMade = 0;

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
