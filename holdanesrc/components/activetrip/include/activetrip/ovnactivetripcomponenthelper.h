// Route pre-view sets of the active trip's component helper: per pre-view
// request the request itself and one entry per route it asks for, each
// with its route data holders and exclusion records; looked up by key and
// serialised as a whole. No lock: the helper's owner serialises access.
//
// Forms (little-endian):
//   collection  u32 set count; per set (ascending key) u32 key, set
//   set         u32 request id, u32 value, request, u32 route count; per
//               route (ascending) i32 key, entry
//   entry       i32 route id, u32 exclusion count, exclusions
//   request     u32 id, i32 kind, i32 short value, i32, i32, the ask,
//               bundle, u8 path list presence and form, u32, 8 x u8
//   ask         i32, 141-byte matched point, place, place, u8, three texts,
//               u16 entry count with (u8, u8, i32, i32) each, i16 route id
//               count (at most 6) with i32 each, i16 exclusion id count with
//               u32 each, 5 x u8
//   place       i32, i32, u8, u8, i32, i32, 35 text bytes (53 bytes)
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "activetrip/ovnactivetrip.h"
#include "activetrip/ovnactivetripdata.h"
#include "activetrip/ovnrouteset.h"
#include "ovnguidancerecords.h"

constexpr int32_t ovnRouteRequestPreView = 5;

struct ovnRoutePlace_t {
  int32_t first = 0;
  int32_t second = 0;
  uint8_t firstByte = 1;
  uint8_t secondByte = 0;
  int32_t third = 0;
  int32_t fourth = 0;
  char text[35] = {};

  void Serialize(ovnCSerialStream& s) const;
  void Deserialize(ovnCSerialStream& s);
};

// Two records kept with the route sets (nothing here uses them): five
// values (i32, i32, i32, u32, i32; 20 bytes) and a pair (u32, i32; 8
// bytes). A short form fails and leaves the record as it was.
class ovnRouteSetValues_t : public ovnSerialObject {
 public:
  int32_t Serialize(ovnCSerialStream& s) const override;
  int32_t Deserialize(ovnCSerialStream& s) override;
  int32_t GetFirst() const { return m_nFirst; }
  int32_t GetSecond() const { return m_nSecond; }
  int32_t GetThird() const { return m_nThird; }
  uint32_t GetFourth() const { return m_nFourth; }
  int32_t GetFifth() const { return m_nFifth; }
  void Set(int32_t first, int32_t second, int32_t third, uint32_t fourth, int32_t fifth) {
    m_nFirst = first;
    m_nSecond = second;
    m_nThird = third;
    m_nFourth = fourth;
    m_nFifth = fifth;
  }

 private:
  int32_t m_nFirst = 0;
  int32_t m_nSecond = 0;
  int32_t m_nThird = 0;
  uint32_t m_nFourth = 0;
  int32_t m_nFifth = 0;
};

class ovnRouteSetPair_t : public ovnSerialObject {
 public:
  int32_t Serialize(ovnCSerialStream& s) const override;
  int32_t Deserialize(ovnCSerialStream& s) override;
  uint32_t GetKey() const { return m_nKey; }
  int32_t GetValue() const { return m_nValue; }
  void Set(uint32_t key, int32_t value) {
    m_nKey = key;
    m_nValue = value;
  }

 private:
  uint32_t m_nKey = 0;
  int32_t m_nValue = 0;
};

struct ovnRouteRequestEntry_t {
  uint8_t first = 0;
  uint8_t second = 0;
  int32_t third = 0;
  int32_t fourth = 0;
};

// What a route request asks for.
struct ovnRouteRequestAsk_t {
  static constexpr int16_t kRouteIdCapacity = 6;

  ovnRouteRequestAsk_t();
  int32_t Serialize(ovnCSerialStream& s) const;
  int32_t Deserialize(ovnCSerialStream& s);

  int32_t leading = 0;
  ovnMMResult_t matched;
  ovnRoutePlace_t firstPlace;
  ovnRoutePlace_t secondPlace;
  uint8_t byte = 0;
  std::unique_ptr<std::string> texts[3];
  std::vector<ovnRouteRequestEntry_t> entries;
  int16_t routeIdCount = 1;
  int32_t routeIds[kRouteIdCapacity] = {16};
  std::vector<uint32_t> exclusionIds;
  uint8_t bytes[5] = {};

  ovnRouteRequestAsk_t(const ovnRouteRequestAsk_t& other) { *this = other; }
  ovnRouteRequestAsk_t& operator=(const ovnRouteRequestAsk_t& other);
};

struct ovnRouteRequest_t {
  ovnRouteRequest_t() { bundle.nValue2 = 0xFFFFFFFFu; }
  ovnRouteRequest_t(const ovnRouteRequest_t& other) { *this = other; }
  // Deep copy (the bundle's lists too); a source without a path list leaves
  // this one's.
  ovnRouteRequest_t& operator=(const ovnRouteRequest_t& other);
  int32_t Serialize(ovnCSerialStream& s) const;
  int32_t Deserialize(ovnCSerialStream& s);

  uint32_t requestId = 0;
  int32_t kind = 0;
  uint16_t shortValue = 0;
  int32_t firstNumber = 1;
  int32_t secondNumber = 1;
  ovnRouteRequestAsk_t ask;
  ovnRouteBundle_t bundle;
  std::unique_ptr<ovnCPathList> pathList;
  uint32_t lastNumber = 0;
  uint8_t flags[8] = {};
};

class ovnRouteSetEntry {
 public:
  ovnRouteSetEntry() = default;
  explicit ovnRouteSetEntry(int32_t id) : m_nRouteId(id) {}
  ovnRouteSetEntry(const ovnRouteSetEntry& other) { *this = other; }
  ovnRouteSetEntry& operator=(const ovnRouteSetEntry& other);
  virtual ~ovnRouteSetEntry() = default;

  virtual int32_t Serialize(ovnCSerialStream& s) const;
  virtual int32_t Deserialize(ovnCSerialStream& s);

  // -1 for identifier 0 or no segments.
  int32_t AddExclusion(uint32_t id, uint16_t count, const kxSegID_t* segments);
  // Whole minutes and miles of the first path list.
  int32_t GetRouteSummary(uint32_t* minutes, uint32_t* miles) const;
  int32_t GetRouteId() const { return m_nRouteId; }
  const std::vector<ovnExclusionInfo>& GetExclusions() const { return m_Exclusions; }

  void GetRoadHighlight(ovnRoadHighlightRef& out) const { out.Assign(routeData.highlight); }
  void GetPathList(ovnPathListRef& out) const { out.Assign(routeData.paths); }
  void GetRouteList(ovnRouteListRef& out) const { out.Assign(routeData.route); }
  void GetManeuverList(ovnManeuverListRef& out) const { out.Assign(routeData.maneuvers); }
  void GetTSEList(ovnTSEListRef& out) const { out.Assign(routeData.tse); }

  ovnRouteData_t routeData;  // not serialised

 private:
  int32_t m_nRouteId = 0;
  std::vector<ovnExclusionInfo> m_Exclusions;
};

class ovnRouteSet {
 public:
  ovnRouteSet() = default;
  ovnRouteSet(const ovnRouteSet& other) { *this = other; }
  ovnRouteSet& operator=(const ovnRouteSet& other);
  virtual ~ovnRouteSet() = default;

  virtual int32_t Serialize(ovnCSerialStream& s) const;
  virtual int32_t Deserialize(ovnCSerialStream& s);

  void SetFromRequest(const ovnRouteRequest_t* request, uint32_t exclusion, uint32_t value,
                      uint16_t count, const kxSegID_t* segments);
  ovnRouteSetEntry* GetRoute(int32_t id) const;
  int32_t GetRouteKeys(std::vector<int32_t>& out) const;
  int32_t GetRouteCount() const { return static_cast<int32_t>(m_Routes.size()); }
  uint32_t GetValue() const { return m_nValue; }
  uint32_t GetRequestId() const { return m_nRequestId; }
  ovnRouteRequest_t& GetRequest() { return m_Request; }
  void ClearRoutes() { m_Routes.clear(); }
  void AddExclusionId(uint32_t id) { m_Request.ask.exclusionIds.push_back(id); }

 private:
  uint32_t m_nRequestId = 0;
  std::map<int32_t, std::unique_ptr<ovnRouteSetEntry>> m_Routes;
  ovnRouteRequest_t m_Request;
  uint32_t m_nValue = 0;
};

class ovnRouteSetCollection {
 public:
  ovnRouteSetCollection() = default;
  ovnRouteSetCollection(const ovnRouteSetCollection&) = delete;
  ovnRouteSetCollection& operator=(const ovnRouteSetCollection& other);
  virtual ~ovnRouteSetCollection() = default;

  virtual int32_t Serialize(ovnCSerialStream& s) const;
  virtual int32_t Deserialize(ovnCSerialStream& s);

  int32_t CreateSet(uint32_t key);
  int32_t FindSet(uint32_t key, ovnRouteSet** out) const;
  int32_t GetSetValue(uint32_t key, uint32_t* out) const;
  int32_t GetSetCount() const { return static_cast<int32_t>(m_Sets.size()); }
  int32_t GetSetAt(int32_t index, ovnRouteSet** out) const;
  int32_t GetSetKeys(std::vector<int32_t>& out) const;
  void AddRequest(const ovnRouteRequest_t* request, uint32_t exclusion, uint32_t value,
                  uint16_t count, const kxSegID_t* segments);
  void Clear() { m_Sets.clear(); }

 private:
  std::map<uint32_t, std::unique_ptr<ovnRouteSet>> m_Sets;
};

class ovnActiveTripComponentHelper {
 public:
  // Pre-view requests (kind 5, identifier not 0) only.
  int32_t RoutePreViewRequest(const ovnRouteRequest_t& request);
  int32_t FindSet(uint32_t key, ovnRouteSet** out) const { return m_Sets.FindSet(key, out); }
  ovnRouteSetEntry* GetRoute(uint32_t key, int32_t route) const;
  int32_t GetSetKeys(std::vector<int32_t>& out) const { return m_Sets.GetSetKeys(out); }
  int32_t GetRouteKeys(uint32_t key, std::vector<int32_t>& out) const;
  void Clear() { m_Sets.Clear(); }
  void Assign(const ovnActiveTripComponentHelper& other) { m_Sets = other.m_Sets; }
  int32_t Serialize(ovnCSerialStream& s) const { return m_Sets.Serialize(s); }
  int32_t Deserialize(ovnCSerialStream& s) { return m_Sets.Deserialize(s); }
  ovnRouteSetCollection& GetCollection() { return m_Sets; }

 private:
  ovnRouteSetCollection m_Sets;
};
