// Traffic on the active route and the trip's status as they travel between
// components: one traffic event's impact on the route (its segments, the
// route elements it covers and the delay it adds), the ordered list of
// impacts, the route traffic record with the route it refers to, and the
// trip status. No locks: the data object that holds a record guards it.
//
// Serial forms, little-endian, in member order:
//   trip status: i32 status, u8 explicated (5 bytes);
//   impact: u32 event id, i32 delay kind, u8 delay value, u8 time byte,
//     u32 element index, u32 delay, the GPS time (17 bytes), u8 first flag,
//     i32 lon, i32 lat of the element start, u8 handled, i32 source value,
//     u32 segment count and 32 raw bytes each, u32 covered count and u32
//     each;
//   route traffic: u32 impact count and the impacts, u8 route presence
//     (1: u32 length, u32 tag, the shared route list's bytes), u32 entry
//     count and per entry u32 element index and four i32.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "explication/ovnroutelist.h"
#include "kx/segid.h"
#include "ovnguidancerecords.h"
#include "ovnldprecords.h"
#include "ovnserialstream.h"
#include "ovnshareddata.h"

class kxCDbSession;

// Trip status codes as guidance reads them.
#define OVN_TRIP_STARTED 1
#define OVN_TRIP_STOPPED 2
#define OVN_TRIP_ENDED 6
#define OVN_TRIP_COMPLETED 7

struct ovnTripStatusData_t : public ovnSerialObject {
  static constexpr int32_t kSerialSize = 5;

  int32_t m_nStatus = 0;
  uint8_t m_nExplicated = 0;

  int32_t Serialize(ovnCSerialStream& s) const override;
  // A short form fails and leaves the record as it was.
  int32_t Deserialize(ovnCSerialStream& s) override;
};

// How a traffic event slows a route element: kind 1 a speed (m/s), kind 2
// a percentage of the normal speed, kind 3 no delay counted.
struct ovnDelayRule_t {
  int32_t delayKind = 0;
  uint32_t delayValue = 0;  // the low byte counts
};

struct ovnEventImpact_t : public ovnSerialObject {
  static constexpr int32_t kMinSerialSize =
      4 + 4 + 1 + 1 + 4 + 4 + ovnGPSTime_t::kSerialSize + 1 + 8 + 1 + 4 + 4 + 4;

  int32_t m_nSource = 0;
  uint32_t m_nEventId = 0;
  int32_t delayKind = 0;
  uint8_t delayValue = 0;
  uint8_t m_nTimeByte = 255;
  uint32_t m_nElementIndex = 0;  // 0: not listed
  uint32_t m_nDelay = 0;         // seconds
  ovnGPSTime_t m_EventTime;
  uint8_t m_nFirstFlag = 0;
  kxPosition_t m_ElementStart{0, 0};
  uint8_t m_nHandled = 0;

  ovnEventImpact_t();
  ovnEventImpact_t(const ovnEventImpact_t& other);
  ovnEventImpact_t& operator=(const ovnEventImpact_t& other);
  ~ovnEventImpact_t() override;

  uint16_t GetSegmentCount() const;
  const kxSegID_t* GetSegment(uint16_t index) const;
  int32_t AddSegment(const kxSegID_t& seg);
  const std::vector<uint32_t>& GetCoveredElements() const { return m_Covered; }
  // Kept in ascending order; a repeated index is stored once.
  void AddCoveredElement(uint32_t index);
  void SetRule(const ovnDelayRule_t& rule) {
    delayKind = rule.delayKind;
    delayValue = static_cast<uint8_t>(rule.delayValue);
  }
  ovnDelayRule_t GetRule() const { return ovnDelayRule_t{delayKind, delayValue}; }

  int32_t Serialize(ovnCSerialStream& s) const override;
  // Counts past the bytes left fail and leave the impact as it was.
  int32_t Deserialize(ovnCSerialStream& s) override;

 private:
  void Swap(ovnEventImpact_t& other);

  kxISegIDList* m_pSegments = nullptr;
  std::vector<uint32_t> m_Covered;
};

// Owned impacts in ascending element index.
class ovnCImpactList {
 public:
  ovnCImpactList() = default;
  ovnCImpactList(const ovnCImpactList& other) { Assign(other); }
  ovnCImpactList& operator=(const ovnCImpactList& other) {
    if (this != &other) Assign(other);
    return *this;
  }
  ~ovnCImpactList() { Clear(); }

  uint32_t Count() const { return static_cast<uint32_t>(m_Impacts.size()); }
  // Takes the impact over and links it before the first one whose element
  // index is not smaller. An impact at element 0 is deleted: -1.
  int32_t Insert(ovnEventImpact_t* impact);
  int32_t GetAt(uint32_t position, ovnEventImpact_t* out) const;
  const ovnEventImpact_t* At(uint32_t position) const;
  void Clear();
  int32_t Contains(uint32_t eventId) const;
  void Assign(const ovnCImpactList& other);
  // 1 and a copy of the first impact carrying the segment (either
  // direction), else 0.
  int32_t FindBySegment(const kxSegID_t& seg, const kxCDbSession* db, ovnEventImpact_t* out) const;
  ovnEventImpact_t* FindById(uint32_t eventId);
  // 1 when an impact with the identifier was removed and deleted.
  int32_t RemoveById(uint32_t eventId);

  std::list<ovnEventImpact_t*>& Items() { return m_Impacts; }
  const std::list<ovnEventImpact_t*>& Items() const { return m_Impacts; }

 private:
  std::list<ovnEventImpact_t*> m_Impacts;
};

// Start and end node positions of route elements (lon, lat, lon, lat).
typedef std::map<uint32_t, std::array<int32_t, 4>> ovnElementEnds_t;
typedef ovnTSharedData<ovnCRouteList> ovnRouteListData_t;
typedef ovnTSharedDataRef<ovnCRouteList> ovnRouteListRef_t;

struct ovnRouteTrafficData_t : public ovnSerialObject {
  ovnCImpactList m_Impacts;
  ovnRouteListRef_t m_RouteList;
  ovnElementEnds_t m_ElementEnds;

  ovnRouteTrafficData_t() = default;
  ovnRouteTrafficData_t(const ovnRouteTrafficData_t& other) { *this = other; }
  ovnRouteTrafficData_t& operator=(const ovnRouteTrafficData_t& other);

  int32_t GetImpactCount(uint32_t* count) const;
  int32_t GetImpact(uint32_t index, ovnEventImpact_t* out) const;
  // a: the current route element, b: the impact's position in the list.
  int32_t GetDistanceToImpact(const ovnMMResult_t& result, uint32_t a, uint32_t b,
                              int32_t* distance) const;
  int32_t GetTimeToImpact(const ovnMMResult_t& result, uint32_t a, uint32_t b, int32_t* time) const;

  int32_t Serialize(ovnCSerialStream& s) const override;
  // A damaged form (counts past the bytes left, a route list that does not
  // read back) fails and leaves the record as it was.
  int32_t Deserialize(ovnCSerialStream& s) override;

 private:
  ovnCRouteList* Route() const;
  void Swap(ovnRouteTrafficData_t& other);
};
