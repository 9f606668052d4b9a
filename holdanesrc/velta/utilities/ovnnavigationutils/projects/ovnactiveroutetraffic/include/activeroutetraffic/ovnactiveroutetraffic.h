// Traffic events related to the active route: which route elements carry
// road segments that have traffic events (the TSE list), one impact per
// event with the elements it covers and the delay it adds, and the time
// and distance questions about the route ahead with those delays. Not
// locked: its owner calls it from one thread.
#pragma once

#include <cstdint>

#include "activeroutetraffic/ovnroutetraffic.h"
#include "explication/ovnroutelist.h"
#include "ovnmapdbrecords.h"
#include "ovnsegidlist.h"

// Containers of segment identifiers the map engine hands out.
class kxCDbSegmentsContainerBase {
 public:
  virtual void Clear() = 0;
  virtual uint16_t Count() = 0;
  virtual int32_t Add(const kxSegID_t& seg) = 0;
  virtual kxSegID_t* GetAt(uint16_t index) = 0;
  virtual kxSegID_t* GetFirst() = 0;
  virtual ~kxCDbSegmentsContainerBase() = default;
};

// The segments that carry traffic events.
class kxRCTSEContainer : public kxCDbSegmentsContainerBase {
 public:
  kxRCTSEContainer() { kxCreateSegIDList(&m_pList); }
  ~kxRCTSEContainer() override { kxSegIDListDelete(&m_pList); }
  kxRCTSEContainer(const kxRCTSEContainer&) = delete;
  kxRCTSEContainer& operator=(const kxRCTSEContainer&) = delete;

  void Clear() override { kxSegIDListClear(&m_pList); }
  uint16_t Count() override { return kxSegIDListGetCount(&m_pList); }
  int32_t Add(const kxSegID_t& seg) override { return kxSegIDListAdd(&m_pList, &seg); }
  kxSegID_t* GetAt(uint16_t index) override { return kxSegIDListGetAt(&m_pList, index); }
  kxSegID_t* GetFirst() override { return GetAt(0); }

 private:
  kxISegIDList* m_pList = nullptr;
};

class ovnCTSEList {
 public:
  ovnCTSEList();
  ~ovnCTSEList() { Destroy(); }
  ovnCTSEList(const ovnCTSEList&) = delete;
  ovnCTSEList& operator=(const ovnCTSEList&) = delete;

  void Destroy();
  uint16_t Count();
  kxSegID_t* GetAt(uint16_t index);
  // -1 without a container or when the list is full.
  int32_t Add(const kxSegID_t& seg);
  kxRCTSEContainer* Container() { return m_pTSE; }

  // The form the route's data object carries: a 16-bit count, then each
  // identifier's 32 bytes. A count that the bytes left cannot hold fails
  // and leaves the list as it was.
  int32_t Serialize(ovnCSerialStream& s);
  int32_t Deserialize(ovnCSerialStream& s);

 private:
  kxRCTSEContainer* m_pTSE = nullptr;
};

// A traffic event as the traffic service reports it.
struct ovnTrafficEvent_t {
  ovnTrafficEvent_t() { kxCreateSegIDList(&m_pSegments); }
  ~ovnTrafficEvent_t() { kxSegIDListDelete(&m_pSegments); }
  ovnTrafficEvent_t(const ovnTrafficEvent_t&) = delete;
  ovnTrafficEvent_t& operator=(const ovnTrafficEvent_t&) = delete;

  uint32_t m_nEventId = 0;
  uint8_t m_nState = 0;  // 3: the event no longer delays
  kxISegIDList* m_pSegments = nullptr;
  ovnDelayRule_t m_Rule;
};

// A located event: its segment and state.
struct ovnLocatedEvent_t {
  uint32_t m_nValue = 0;
  kxSegID_t m_Segment;
  int32_t m_nState = 0;  // 2: not usable
};

// Delay in seconds that a rule adds to an element.
uint32_t GetElementDelay(const ovnDelayRule_t& rule, const ovnRouteElement_t& element);
// The delay rule of a traffic event code; -1 for codes without an entry.
int32_t GetDelayRuleOfEventCode(uint32_t eventCode, ovnDelayRule_t* rule);
// An element's travel time under a rule.
int32_t GetTravelTimeUnderRule(const ovnDelayRule_t& rule, uint32_t length, uint32_t travelTime);

class ovnCActiveRouteTraffic {
 public:
  // Summed element lengths beyond which FindRouteElement stops (metres).
  static constexpr uint32_t kSearchLimit = 80000;

  ovnCActiveRouteTraffic(kxCDbHandle* handle, uint32_t value, uint8_t flag);
  ~ovnCActiveRouteTraffic();
  ovnCActiveRouteTraffic(const ovnCActiveRouteTraffic&) = delete;
  ovnCActiveRouteTraffic& operator=(const ovnCActiveRouteTraffic&) = delete;

  int32_t SetDBHandle(kxCDbHandle* handle);
  int32_t SetRoute(ovnCRouteList* route, ovnCTSEList* tse);
  int32_t CheckLists();
  int32_t FindRouteElement(const kxSegID_t& seg, ovnRouteElement_t* element, uint32_t* index,
                           uint32_t start);
  // 1 when a passed impact was removed (its identifier in *passedId).
  int32_t UpdateCurrentElement(uint32_t index, uint8_t* flag, uint32_t* passedId);
  int32_t AddTrafficEvent(const ovnTrafficEvent_t& event, const ovnPVTData_t& pvt);
  void ClearImpacts();
  int32_t FindImpact(uint32_t eventId, ovnEventImpact_t* out);
  int32_t GetImpactById(uint32_t eventId, ovnEventImpact_t* out);
  int32_t RemoveImpactById(uint32_t eventId);
  int32_t MarkImpactHandled(const ovnEventImpact_t& impact);
  int32_t FindImpactBySegment(const kxSegID_t& seg, ovnEventImpact_t* out);
  int32_t GetImpacts(const ovnPVTData_t& pvt, int32_t all, ovnCImpactList* out);
  int32_t CollectTrafficSegments(kxISegIDList* segments);
  void CollectEventSegments(const ovnTrafficEvent_t& event);
  int32_t IsTrafficSegment(const kxSegID_t& seg);
  int32_t CollectTrafficSegmentsOnRoute(ovnCRouteList* route, kxISegIDList* out);
  int32_t IsEventOnTSE(const ovnTrafficEvent_t& event, uint8_t* flag);
  int32_t IsEventAheadUnhandled(const ovnTrafficEvent_t& event, uint8_t* flag);
  int32_t IsRouteContinuation(ovnCRouteList* route, uint8_t* flag);
  int32_t GetEventDelayOnRoute(const ovnTrafficEvent_t& event, uint32_t* seconds);
  int32_t GetElementTimeWithRule(const ovnDelayRule_t& rule, const kxSegID_t& seg,
                                 uint32_t* seconds);
  int32_t GetTimeBetween(const ovnLocatedEvent_t& located, const kxSegID_t& seg, int32_t* seconds);
  int32_t GetDistanceToElementStart(const kxPosition_t& position, const ovnRouteElement_t& element,
                                    uint32_t* metres);
  int32_t GetTimeToEndAfterCurrent(int32_t* seconds);
  int32_t GetTimeToNextImpact(const ovnPVTData_t& pvt, int32_t* seconds);
  int32_t GetTimeToDestination(const ovnMMResult_t& result, int32_t* seconds);
  int32_t FillElementEnds();

  uint32_t GetCurrentElement() const { return m_nCurrent; }
  const ovnCImpactList& Impacts() const { return m_Impacts; }
  const ovnElementEnds_t& ElementEnds() const { return m_ElementEnds; }

 private:
  bool Same(const kxSegID_t& a, const kxSegID_t& b) const;
  ovnEventImpact_t* NewImpact(uint32_t eventId, const ovnDelayRule_t& rule, uint32_t index,
                              int32_t timeByte);

  kxCDbSession* m_pSession = nullptr;
  uint32_t m_nValue;
  uint8_t m_nFlag;
  ovnCRouteList* m_pRoute = nullptr;
  ovnCTSEList* m_pTSE = nullptr;
  kxCSegIDList m_TrafficSegments;
  ovnCImpactList m_Impacts;
  uint32_t m_nCurrent = 0;
  ovnElementEnds_t m_ElementEnds;
};
