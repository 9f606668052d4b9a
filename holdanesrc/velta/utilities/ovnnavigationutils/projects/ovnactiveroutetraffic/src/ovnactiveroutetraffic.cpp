/*
 * Matches route elements against segments that carry traffic events and gathers the matches by
 * event identifier into impacts, adding up the delay of the elements they cover. SetRoute starts a
 * route: it keeps the route and TSE list, resets the current element and fills the impact list.
 * UpdateCurrentElement then moves the position along and drops passed impacts, while
 * AddTrafficEvent adds events from that position on. The time answers are mainly differences
 * between the elements' timeToEnd values, with impact delays or rule speeds put on top where
 * asked. Segments are compared through Same, which works on the database session.
 */
#include "activeroutetraffic/ovnactiveroutetraffic.h"

#include <vector>

#include "coords/intgeom.h"
#include "kxdb/roadnetwork.h"
#include "ovnerrorlog.h"
#include "vsi/segments.h"

namespace {

const char kTSESource[] =
    "holdanesrc/velta/utilities/ovnnavigationutils/projects/ovnrouteplanner/private/ovnctselist";
const char kSource[] =
    "holdanesrc/velta/utilities/ovnnavigationutils/projects/ovnactiveroutetraffic/private/"
    "ovnactiveroutetraffic";

// A macro rather than a function, so that __LINE__ gives the line of the caller in the error log.
#define POST(message) ovnErrorLogPost(kSource, __LINE__, (message))

}  // namespace

ovnCTSEList::ovnCTSEList() {
  m_pTSE = new kxRCTSEContainer;
  if (m_pTSE == nullptr) ovnErrorLogPost(kTSESource, __LINE__, "Failed to create m_pTSE");
}

// May run more than once, since the pointer is reset. Afterwards Count reports 0, GetAt returns
// null and Add and Deserialize return -1.
void ovnCTSEList::Destroy() {
  delete m_pTSE;
  m_pTSE = nullptr;
}

uint16_t ovnCTSEList::Count() {
  if (m_pTSE == nullptr) {
    ovnErrorLogPost(kTSESource, __LINE__, "Bad m_pTSE");
    return 0;
  }
  return m_pTSE->Count();
}

kxSegID_t* ovnCTSEList::GetAt(uint16_t index) {
  return m_pTSE != nullptr ? m_pTSE->GetAt(index) : nullptr;
}

int32_t ovnCTSEList::Add(const kxSegID_t& seg) {
  if (m_pTSE == nullptr) return -1;
  // The container reports success as non-zero; this class turns that into the 0 or -1 its callers
  // expect.
  return m_pTSE->Add(seg) != 0 ? 0 : -1;
}

int32_t ovnCTSEList::Serialize(ovnCSerialStream& s) {
  // Without a container a count of 0 is still written, so the reader finds a valid empty list and
  // the stream stays in step.
  const uint16_t count = m_pTSE != nullptr ? m_pTSE->Count() : 0;
  s << count;
  uint8_t bytes[kxSegID_t::kSerialSize];
  for (uint16_t i = 0; i < count; ++i) {
    m_pTSE->GetAt(i)->Save(bytes);
    s.WriteBytes(bytes, sizeof(bytes));
  }
  return 0;
}

int32_t ovnCTSEList::Deserialize(ovnCSerialStream& s) {
  if (m_pTSE == nullptr) return -1;
  uint16_t count = 0;
  s >> count;
  // Checked before the vector is sized, so a damaged count cannot cause a large allocation. With
  // 95 bytes left, 95 / 32 gives 2, and a count of 3 is refused.
  if (s.IsFailed() || count > s.GetRemaining() / static_cast<int32_t>(kxSegID_t::kSerialSize))
    return -1;
  // Identifiers are read into a temporary vector first. The present list is cleared only once all
  // of them have arrived, so a read that breaks off halfway does not lose it.
  std::vector<kxSegID_t> read(count);
  uint8_t bytes[kxSegID_t::kSerialSize];
  for (kxSegID_t& id : read) {
    if (s.ReadBytes(bytes, sizeof(bytes)) != 0) return -1;
    id.Load(bytes);
  }
  m_pTSE->Clear();
  for (const kxSegID_t& id : read)
    if (m_pTSE->Add(id) == 0) return -1;
  return 0;
}

uint32_t GetElementDelay(const ovnDelayRule_t& rule, const ovnRouteElement_t& element) {
  const uint32_t value = rule.delayValue & 0xFFu;
  // Value 0 counts as no delay, and leaving here also keeps the two divisions below from dividing
  // by zero.
  if (value == 0) return 0;
  if (rule.delayKind == 1) {
    // Time at the rule's speed less the normal time: 900 m at 15 m/s takes 60 s, so an element
    // with a normal time of 40 s is delayed by 20 s.
    const float d = static_cast<float>(element.length) / static_cast<float>(value) -
                    static_cast<float>(element.travelTime);
    // A road that is normally slower than the rule's speed gives a negative difference. It counts
    // as 0, because converting a negative float to an unsigned type is undefined.
    return d > 0.0f ? static_cast<uint32_t>(d) : 0;
  }
  if (rule.delayKind == 2) {
    // At or above the normal speed there is no delay; the unsigned
    // difference would otherwise wrap into an enormous one.
    if (value >= 100) return 0;
    // Extra time at a percentage of the normal speed: 60 s at 50 percent gives 50 * 60 / 50 = 60 s
    // more, and 70 s at 70 percent gives 30 s more. The multiplication comes first so that the
    // integer division loses less.
    return (100 - value) * element.travelTime / value;
  }
  return 0;
}

int32_t GetDelayRuleOfEventCode(uint32_t eventCode, ovnDelayRule_t* rule) {
  const uint8_t* info = ovnGetTrafficEventInfo(eventCode);
  if (info == nullptr || rule == nullptr || eventCode >= OVN_TRAFFIC_EVENT_COUNT) return -1;
  // Cases 0 and 7 set only the kind and the default case sets nothing, so the caller should pass
  // in an initialised rule. SetRoute does this with a fresh one of kind 0 and value 0.
  switch (info[8]) {
    case 0: rule->delayKind = 0; break;
    case 1: *rule = {1, 0}; break;
    case 2: *rule = {1, 15}; break;
    case 3: *rule = {1, 30}; break;
    case 4: *rule = {1, 50}; break;
    case 5: *rule = {2, 50}; break;
    case 6: *rule = {2, 70}; break;
    case 7: rule->delayKind = 3; break;
    default: break;
  }
  return 0;
}

// Gives the whole travel time, where GetElementDelay gives only the extra part: 70 s at 70 percent
// becomes 100 s. A value of 0 yields the normal time for kind 1 but -1 for kind 2, so callers must
// check for -1 before adding up.
int32_t GetTravelTimeUnderRule(const ovnDelayRule_t& rule, uint32_t length, uint32_t travelTime) {
  const int32_t value = static_cast<int32_t>(rule.delayValue & 0xFFu);
  if (rule.delayKind == 1) return value != 0 ? static_cast<int32_t>(length) / value : travelTime;
  if (rule.delayKind == 2) return value != 0 ? static_cast<int32_t>(travelTime) * 100 / value : -1;
  return static_cast<int32_t>(travelTime);
}

ovnCActiveRouteTraffic::ovnCActiveRouteTraffic(kxCDbHandle* handle, uint32_t value, uint8_t flag)
    : m_nValue(value), m_nFlag(flag) {
  m_pSession = new kxCDbSession(handle);
  // An invalid session is dropped at once, so a non-null m_pSession means a usable one. The object
  // still exists without it, but SetRoute then returns -1 until SetDBHandle supplies a session.
  if (!m_pSession->IsValid()) {
    POST("Constr:SegQuery creation failure");
    delete m_pSession;
    m_pSession = nullptr;
  }
}

ovnCActiveRouteTraffic::~ovnCActiveRouteTraffic() {
  ClearImpacts();
  delete m_pSession;
}

int32_t ovnCActiveRouteTraffic::SetDBHandle(kxCDbHandle* handle) {
  // The old session goes first, whatever the new handle is. A null handle therefore detaches the
  // database and returns 0, while a handle that yields no valid session returns -1. Route and
  // impacts are not touched.
  delete m_pSession;
  m_pSession = nullptr;
  if (handle == nullptr) {
    POST("SetDBHandle:Invalid DB Handle");
    return 0;
  }
  m_pSession = new kxCDbSession(handle);
  if (!m_pSession->IsValid()) {
    delete m_pSession;
    m_pSession = nullptr;
    POST("SetDBHandle:SegmentQeury create failure");
    return -1;
  }
  return 0;
}

// Result codes 1 and 2 both count as the same segment. Matching should go through here rather than
// through a direct comparison of identifiers.
bool ovnCActiveRouteTraffic::Same(const kxSegID_t& a, const kxSegID_t& b) const {
  const int32_t c = kxDbCompareSegID(m_pSession, &a, &b);
  return c == 1 || c == 2;
}

// Needs m_pRoute to be set. The caller owns the new impact until it passes it to m_Impacts.Insert.
// The start position stays at 0, 0 when the segment's data cannot be read.
ovnEventImpact_t* ovnCActiveRouteTraffic::NewImpact(uint32_t eventId, const ovnDelayRule_t& rule,
                                                    uint32_t index, int32_t timeByte) {
  auto* impact = new ovnEventImpact_t;
  impact->m_nEventId = eventId;
  impact->SetRule(rule);
  impact->m_nElementIndex = index;
  impact->m_nDelay = 0;
  impact->m_nTimeByte = static_cast<uint8_t>(timeByte);
  impact->m_nFirstFlag = 1;
  impact->m_nSource = 1;
  const ovnRouteElement_t* element = m_pRoute->GetRouteElementPtr(index);
  ovnSegmentInfo_t info;
  if (element != nullptr && ovnGetSegmentInfo(element->segId, &info, m_pSession) == 0)
    impact->m_ElementStart = info.m_Attr.m_StartPos;
  return impact;
}

int32_t ovnCActiveRouteTraffic::SetRoute(ovnCRouteList* route, ovnCTSEList* tse) {
  // The reset comes before the argument check, so a failed call also leaves no impacts and the
  // current element at 0.
  m_nCurrent = 0;
  ClearImpacts();
  if (route == nullptr || tse == nullptr || m_pSession == nullptr) return -1;
  // Both pointers are borrowed: this class never deletes them, so the caller must keep the route
  // and the list alive while they are in use here. They must be set before the loop, because
  // NewImpact reads m_pRoute.
  m_pRoute = route;
  m_pTSE = tse;
  const ovnRouteElement_t* first = route->GetRouteElementPtr(0);
  const uint32_t size = route->GetSize();
  const uint16_t tseCount = tse->Count();
  for (uint32_t i = 0; i < size; ++i) {
    const ovnRouteElement_t* element = route->GetRouteElementPtr(i);
    if (element == nullptr) continue;
    for (uint16_t t = 0; t < tseCount; ++t) {
      const kxSegID_t* seg = tse->GetAt(t);
      if (seg == nullptr || !Same(*seg, element->segId)) continue;
      kxSegTrafficEvents_t events;
      if (kxDbGetSegmentTrafficEvents(m_pSession, seg, &events) != KX_DB_OK) continue;
      for (uint16_t e = 0; e < events.m_nCount; ++e) {
        ovnEventImpact_t* impact = m_Impacts.FindById(events.m_nIds[e]);
        bool created = false;
        if (impact == nullptr) {
          ovnDelayRule_t rule;
          GetDelayRuleOfEventCode(events.m_nCodes[e], &rule);
          // Seconds from the route's start to this element: with 600 s to the end at the first
          // element and 480 s here, the result is 120. NewImpact stores only the low byte.
          const int32_t timeByte = (first != nullptr ? first->timeToEnd : 0) - element->timeToEnd;
          impact = NewImpact(events.m_nIds[e], rule, i, timeByte);
          created = true;
        }
        impact->AddCoveredElement(i);
        impact->AddSegment(*seg);
        // Uses the rule stored when the impact was created, so an event has one rule on all its
        // elements, even if a later segment reports another code for it.
        impact->m_nDelay += GetElementDelay(impact->GetRule(), *element);
        // Insert comes last because it may delete the impact, which must not be touched
        // afterwards. An event that covers elements 0 and 1 is therefore created again at element
        // 1 and holds only the delay from there on.
        if (created) m_Impacts.Insert(impact);  // one at element 0 is not listed
      }
    }
  }
  FillElementEnds();
  return 0;
}

int32_t ovnCActiveRouteTraffic::CheckLists() {
  if (m_pRoute == nullptr || m_pTSE == nullptr) POST("Route list or TSE list not there");
  return 0;
}

int32_t ovnCActiveRouteTraffic::FindRouteElement(const kxSegID_t& seg, ovnRouteElement_t* element,
                                                 uint32_t* index, uint32_t start) {
  // The index is preset to an impossible value, so a caller that ignores the result does not
  // mistake a failed search for element 0.
  if (index != nullptr) *index = 0xFFFFFFFFu;
  if (m_pRoute == nullptr || m_pTSE == nullptr) {
    POST("Route list or TSE list not there");
    return -1;
  }
  const uint32_t size = m_pRoute->GetSize();
  uint32_t sum = 0;
  for (uint32_t i = start; i < size && sum < kSearchLimit; ++i) {
    const ovnRouteElement_t* e = m_pRoute->GetRouteElementPtr(i);
    if (e == nullptr) continue;
    sum += e->length;
    // The element's own length is added before the comparison, so the one that reaches the limit
    // is no longer compared. With lengths of 50000 and 40000 from the start, the second brings the
    // sum to 90000 and is not found.
    if (sum >= kSearchLimit) break;
    if (Same(e->segId, seg)) {
      if (index != nullptr) *index = i;
      if (element != nullptr) *element = *e;
      return 0;
    }
  }
  if (element != nullptr) *element = ovnRouteElement_t();
  return -1;
}

int32_t ovnCActiveRouteTraffic::UpdateCurrentElement(uint32_t index, uint8_t* flag,
                                                     uint32_t* passedId) {
  m_nCurrent = index;
  if (flag != nullptr) *flag = 0;
  for (const ovnEventImpact_t* p : m_Impacts.Items()) {
    const auto& covered = p->GetCoveredElements();
    if (covered.empty()) return 0;
    // Covered indices ascend, so the last one decides. An impact on elements 4 to 6 is passed at
    // index 7, not yet at 6.
    if (covered.back() < index) {
      if (flag != nullptr) *flag = 1;
      if (passedId != nullptr) *passedId = p->m_nEventId;
      // Deletes the impact p points to, so its identifier is copied out before and the loop ends
      // here. One call removes at most one impact; when several are passed, the next call with the
      // same index removes the next.
      RemoveImpactById(p->m_nEventId);
      return 1;
    }
  }
  return 0;
}

int32_t ovnCActiveRouteTraffic::AddTrafficEvent(const ovnTrafficEvent_t& event,
                                                const ovnPVTData_t& pvt) {
  if (m_pRoute == nullptr || m_pTSE == nullptr) {
    POST("Route list or TSE list not there");
    return -1;
  }
  int32_t after = 0;
  // Fails when no element follows the current one, so no event is added on the last element of the
  // route.
  if (GetTimeToEndAfterCurrent(&after) != 0) return -1;
  // The list functions take the address of the list pointer. A local copy supplies it, because the
  // event is const.
  kxISegIDList* segments = event.m_pSegments;
  const uint16_t n = kxSegIDListGetCount(&segments);
  const uint32_t size = m_pRoute->GetSize();
  for (uint32_t i = m_nCurrent; i < size; ++i) {
    const ovnRouteElement_t* element = m_pRoute->GetRouteElementPtr(i);
    if (element == nullptr) continue;
    for (uint16_t k = 0; k < n; ++k) {
      const kxSegID_t* seg = kxSegIDListGetAt(&segments, k);
      if (seg == nullptr || !Same(*seg, element->segId)) continue;
      // An event already listed keeps its rule, element index and time; its new matches only
      // extend the segments, covered elements and delay.
      ovnEventImpact_t* impact = m_Impacts.FindById(event.m_nEventId);
      bool created = false;
      if (impact == nullptr) {
        // Time is counted from the start of the element after the current one: with 300 s to the
        // end there and 240 s at the matched element, the result is 60.
        impact = NewImpact(event.m_nEventId, event.m_Rule, i, after - element->timeToEnd);
        // Replaces the 1 that NewImpact stored, so impacts from SetRoute and from reported events
        // can carry different source values.
        impact->m_nSource = event.m_nState;
        impact->m_EventTime = pvt.m_Time;
        created = true;
      }
      impact->AddSegment(*seg);
      impact->m_nDelay += GetElementDelay(impact->GetRule(), *element);
      impact->AddCoveredElement(i);
      if (created) m_Impacts.Insert(impact);
    }
  }
  return 0;
}

void ovnCActiveRouteTraffic::ClearImpacts() {
  // The collected traffic segments go together with the impacts. SetRoute calls this, so
  // CollectTrafficSegments and CollectEventSegments have to run after it, not before.
  m_TrafficSegments.Clear();
  m_Impacts.Clear();
}

// Returns 1 or 0, while GetImpactById gives 0 or -1 for the same search. The caller gets a copy,
// so changes to it do not reach the list; MarkImpactHandled sets the handled mark there.
int32_t ovnCActiveRouteTraffic::FindImpact(uint32_t eventId, ovnEventImpact_t* out) {
  const ovnEventImpact_t* p = m_Impacts.FindById(eventId);
  if (p == nullptr) return 0;
  if (out != nullptr) *out = *p;
  return 1;
}

int32_t ovnCActiveRouteTraffic::GetImpactById(uint32_t eventId, ovnEventImpact_t* out) {
  return FindImpact(eventId, out) == 1 ? 0 : -1;
}

int32_t ovnCActiveRouteTraffic::RemoveImpactById(uint32_t eventId) {
  return m_Impacts.RemoveById(eventId);
}

// Only the identifier of the given impact is used, so a copy from GetImpacts will do.
// IsEventAheadUnhandled then reports 0 for this event.
int32_t ovnCActiveRouteTraffic::MarkImpactHandled(const ovnEventImpact_t& impact) {
  ovnEventImpact_t* p = m_Impacts.FindById(impact.m_nEventId);
  if (p == nullptr) return -1;
  p->m_nHandled = 1;
  return 0;
}

int32_t ovnCActiveRouteTraffic::FindImpactBySegment(const kxSegID_t& seg, ovnEventImpact_t* out) {
  return m_Impacts.FindBySegment(seg, m_pSession, out);
}

int32_t ovnCActiveRouteTraffic::GetImpacts(const ovnPVTData_t&, int32_t all, ovnCImpactList* out) {
  if (out == nullptr) return -1;
  out->Clear();
  if (m_pRoute == nullptr) return -1;
  for (const ovnEventImpact_t* p : m_Impacts.Items()) {
    // Without the all flag, the first element of the impact decides: one covering elements 4 to 6
    // is left out when the current element is 5. The list receives its own copies, which it
    // deletes itself.
    if (all != 0 || (p->m_nElementIndex >= m_nCurrent &&
                     m_pRoute->GetRouteElementPtr(p->m_nElementIndex) != nullptr))
      out->Insert(new ovnEventImpact_t(*p));
  }
  return 0;
}

// Adds to the segments collected so far without clearing them. It stores the TSE list's
// identifier, whereas CollectEventSegments stores the event's own. Returns 1 when at least one
// segment matched.
int32_t ovnCActiveRouteTraffic::CollectTrafficSegments(kxISegIDList* segments) {
  if (m_pTSE == nullptr || segments == nullptr) return 0;
  int32_t any = 0;
  for (uint16_t i = 0; i < segments->GetCount(); ++i) {
    for (uint16_t t = 0; t < m_pTSE->Count(); ++t) {
      const kxSegID_t* tse = m_pTSE->GetAt(t);
      if (tse != nullptr && Same(*tse, *segments->GetAt(i))) {
        m_TrafficSegments.Add(*tse);
        any = 1;
        break;
      }
    }
  }
  return any;
}

void ovnCActiveRouteTraffic::CollectEventSegments(const ovnTrafficEvent_t& event) {
  if (m_pSession == nullptr || m_pTSE == nullptr || event.m_pSegments == nullptr) return;
  for (uint16_t t = 0; t < m_pTSE->Count(); ++t) {
    for (uint16_t k = 0; k < event.m_pSegments->GetCount(); ++k) {
      const kxSegID_t* seg = event.m_pSegments->GetAt(k);
      if (Same(*m_pTSE->GetAt(t), *seg)) m_TrafficSegments.Add(*seg);
    }
  }
}

// Looks only at the collected segments, not at the TSE list, so the answer is 0 until one of the
// collecting methods has found a match.
int32_t ovnCActiveRouteTraffic::IsTrafficSegment(const kxSegID_t& seg) {
  for (uint16_t i = 0; i < m_TrafficSegments.GetCount(); ++i) {
    if (Same(*m_TrafficSegments.GetAt(i), seg)) return 1;
  }
  return 0;
}

int32_t ovnCActiveRouteTraffic::CollectTrafficSegmentsOnRoute(ovnCRouteList* route,
                                                              kxISegIDList* out) {
  if (route == nullptr || out == nullptr) return -1;
  out->Clear();
  // The result follows the order of collection, not the order along the route. A segment the route
  // uses twice is passed to Add twice.
  for (uint16_t i = 0; i < m_TrafficSegments.GetCount(); ++i) {
    const kxSegID_t& seg = *m_TrafficSegments.GetAt(i);
    for (uint32_t e = 0; e < route->GetSize(); ++e) {
      const ovnRouteElement_t* element = route->GetRouteElementPtr(e);
      if (element != nullptr && Same(seg, element->segId)) out->Add(seg);
    }
  }
  return 0;
}

int32_t ovnCActiveRouteTraffic::IsEventOnTSE(const ovnTrafficEvent_t& event, uint8_t* flag) {
  if (flag == nullptr || m_pTSE == nullptr || event.m_pSegments == nullptr) return -1;
  *flag = 0;
  // The flag in the condition ends the outer loop as well, since break leaves only the inner one.
  for (uint16_t k = 0; k < event.m_pSegments->GetCount() && *flag == 0; ++k) {
    for (uint16_t t = 0; t < m_pTSE->Count(); ++t) {
      if (Same(*event.m_pSegments->GetAt(k), *m_pTSE->GetAt(t))) {
        *flag = 1;
        break;
      }
    }
  }
  return 0;
}

int32_t ovnCActiveRouteTraffic::IsEventAheadUnhandled(const ovnTrafficEvent_t& event,
                                                      uint8_t* flag) {
  if (flag == nullptr || m_pRoute == nullptr || event.m_pSegments == nullptr) return -1;
  *flag = 0;
  const ovnEventImpact_t* impact = m_Impacts.FindById(event.m_nEventId);
  // A handled event is answered with 0 before the route is searched, even when it still lies
  // ahead.
  if (impact != nullptr && impact->m_nHandled != 0) return 0;
  for (uint32_t i = m_nCurrent; i < m_pRoute->GetSize(); ++i) {
    const ovnRouteElement_t* element = m_pRoute->GetRouteElementPtr(i);
    if (element == nullptr) continue;
    for (uint16_t k = 0; k < event.m_pSegments->GetCount(); ++k) {
      if (Same(*event.m_pSegments->GetAt(k), element->segId)) {
        *flag = 1;
        return 0;
      }
    }
  }
  return 0;
}

int32_t ovnCActiveRouteTraffic::IsRouteContinuation(ovnCRouteList* route, uint8_t* flag) {
  if (flag == nullptr || m_pRoute == nullptr || route == nullptr) return -1;
  *flag = static_cast<uint8_t>(m_pRoute->IsSubRoute(route, m_pSession));
  return 0;
}

// Works from the event alone and leaves the impact list unchanged, so the delay can be asked
// before the event is added. Elements before the current one do not count. Kinds other than 1 and
// 2 succeed with 0 seconds.
int32_t ovnCActiveRouteTraffic::GetEventDelayOnRoute(const ovnTrafficEvent_t& event,
                                                     uint32_t* seconds) {
  if (seconds == nullptr || m_pSession == nullptr || m_pRoute == nullptr || event.m_nState == 3)
    return -1;
  *seconds = 0;
  if (event.m_Rule.delayKind != 1 && event.m_Rule.delayKind != 2) return 0;
  for (uint32_t i = m_nCurrent; i < m_pRoute->GetSize(); ++i) {
    const ovnRouteElement_t* element = m_pRoute->GetRouteElementPtr(i);
    if (element == nullptr) continue;
    for (uint16_t k = 0; k < event.m_pSegments->GetCount(); ++k) {
      if (Same(*event.m_pSegments->GetAt(k), element->segId))
        *seconds += GetElementDelay(event.m_Rule, *element);
    }
  }
  return 0;
}

int32_t ovnCActiveRouteTraffic::GetElementTimeWithRule(const ovnDelayRule_t& rule,
                                                       const kxSegID_t& seg, uint32_t* seconds) {
  ovnRouteElement_t element;
  uint32_t index = 0;
  // Here 0 means failure and 1 success. The search starts at element 0 and so stops at
  // kSearchLimit, which makes elements further along the route count as not found.
  if (seconds == nullptr || FindRouteElement(seg, &element, &index, 0) != 0) return 0;
  const uint32_t value = rule.delayValue & 0xFFu;
  switch (rule.delayKind) {
    case 0:
    case 3: *seconds = element.travelTime; break;
    // A value of 0 would divide by zero, so a fixed 3600 seconds is given instead, unlike in
    // GetTravelTimeUnderRule. With a value of 30, 900 m take 30 s.
    case 1: *seconds = value != 0 ? element.length / value : 3600; break;
    case 2: *seconds = value != 0 ? element.travelTime * 100 / value : 3600; break;
    default: break;
  }
  return 1;
}

int32_t ovnCActiveRouteTraffic::GetTimeBetween(const ovnLocatedEvent_t& located,
                                               const kxSegID_t& seg, int32_t* seconds) {
  if (seconds == nullptr || located.m_nState == 2) return -1;
  ovnRouteElement_t from, to;
  uint32_t i = 0, j = 0;
  // Both searches run from the route's start, so the result is positive when seg lies after the
  // event and negative when it lies before: 600 s less 450 s gives 150 s.
  if (FindRouteElement(located.m_Segment, &from, &i, 0) != 0 ||
      FindRouteElement(seg, &to, &j, 0) != 0)
    return -1;
  *seconds = from.timeToEnd - to.timeToEnd;
  return 0;
}

int32_t ovnCActiveRouteTraffic::GetDistanceToElementStart(const kxPosition_t& position,
                                                          const ovnRouteElement_t& element,
                                                          uint32_t* metres) {
  if (m_pSession == nullptr) {
    POST("Sarvik query handle error");
    return -1;
  }
  ovnSegEndPoints_t ep;
  kxPosition_t start{0, 0};
  if (metres == nullptr || kxDbGetSegmentAttributes(m_pSession, &element.segId, &ep) != KX_DB_OK ||
      ovnGetNodePosition(ep.m_StartPoint, &start, m_pSession) != 0)
    return -1;
  *metres = static_cast<uint32_t>(ovnPositionDistance(position, start));
  return 0;
}

int32_t ovnCActiveRouteTraffic::GetTimeToEndAfterCurrent(int32_t* seconds) {
  if (seconds == nullptr || m_pRoute == nullptr) return -1;
  // The start of the next element serves as the fixed time base, since the rest of the current
  // element depends on the position. On the last element there is none and the call fails.
  const ovnRouteElement_t* next = m_pRoute->GetRouteElementPtr(m_nCurrent + 1);
  if (next == nullptr) return -1;
  *seconds = next->timeToEnd;
  return 0;
}

int32_t ovnCActiveRouteTraffic::GetTimeToNextImpact(const ovnPVTData_t& pvt, int32_t* seconds) {
  if (seconds == nullptr || m_pRoute == nullptr) return -1;
  float left = 0.0f;
  const ovnRouteElement_t* next = m_pRoute->GetRouteElementPtr(m_nCurrent + 1);
  if (next != nullptr && pvt.m_Position.m_nFixState == OVN_FIX_STATE_VALID) {
    // Degrees are scaled to the map's integer coordinates: 8.5 degrees becomes 850000.
    const kxPosition_t here(static_cast<int32_t>(pvt.m_Position.m_dLongitude * 1e5),
                            static_cast<int32_t>(pvt.m_Position.m_dLatitude * 1e5));
    uint32_t metres = 0;
    // At speed 0 the division is skipped and the rest of the current element counts as 0 seconds,
    // as it does without a valid position fix.
    if (pvt.m_fSpeed != 0.0f && GetDistanceToElementStart(here, *next, &metres) == 0)
      left = static_cast<float>(metres) / pvt.m_fSpeed;
  }
  int32_t after = 0;
  if (GetTimeToEndAfterCurrent(&after) != 0) return -1;
  const uint32_t size = m_pRoute->GetSize();
  // Impacts are in ascending element order, so the first one beyond the current element is the
  // nearest. With 200 m left at 20 m/s, 300 s to the end at the next element and 240 s at the
  // impact, the answer is 10 + 300 - 240 = 70 s.
  for (const ovnEventImpact_t* p : m_Impacts.Items()) {
    if (p->m_nElementIndex > m_nCurrent && p->m_nElementIndex < size) {
      const ovnRouteElement_t* at = m_pRoute->GetRouteElementPtr(p->m_nElementIndex);
      *seconds = after + static_cast<int32_t>(left) - at->timeToEnd;
      return 0;
    }
  }
  return -1;
}

int32_t ovnCActiveRouteTraffic::GetTimeToDestination(const ovnMMResult_t& result,
                                                     int32_t* seconds) {
  if (m_pRoute == nullptr || m_pTSE == nullptr) {
    POST("Route list or TSE list not there");
    return -1;
  }
  const uint32_t size = m_pRoute->GetSize();
  if (seconds == nullptr || m_nCurrent >= size) return -1;
  const ovnRouteElement_t* current = m_pRoute->GetRouteElementPtr(m_nCurrent);
  int32_t t = 0;
  // Guards the division by the length below; an element of length 0 adds no time.
  if (current->length != 0) {
    const float travel = static_cast<float>(current->length) /
                         static_cast<float>(ovnRoadClassSpeed(current->roadClass));
    // Takes the share of the element still ahead: 1000 m at a class speed of 20 is 50 s, and with
    // 400 m ahead 20 s remain.
    t = static_cast<int32_t>(travel * static_cast<float>(result.m_Matched.m_nDistAhead) /
                             static_cast<float>(current->length));
  }
  if (m_nCurrent + 1 < size) {
    t += m_pRoute->GetRouteElementPtr(m_nCurrent + 1)->timeToEnd;
    for (const ovnEventImpact_t* p : m_Impacts.Items()) {
      // Only impacts that begin after the current element add their delay. One that began earlier
      // or on this element is not counted, even if it reaches further ahead.
      if (p->m_nElementIndex > m_nCurrent) t += static_cast<int32_t>(p->m_nDelay);
    }
  }
  *seconds = t;
  return 0;
}

int32_t ovnCActiveRouteTraffic::FillElementEnds() {
  if (m_pRoute == nullptr) return -1;
  int32_t count = 0;
  for (uint32_t i = 0; i < m_pRoute->GetSize(); ++i) {
    const ovnRouteElement_t* element = m_pRoute->GetRouteElementPtr(i);
    ovnSegEndPoints_t ep;
    kxPosition_t start{0, 0}, end{0, 0};
    if (element == nullptr ||
        kxDbGetSegmentAttributes(m_pSession, &element->segId, &ep) != KX_DB_OK ||
        ovnGetNodePosition(ep.m_StartPoint, &start, m_pSession) != 0 ||
        ovnGetNodePosition(ep.m_EndPoint, &end, m_pSession) != 0)
      continue;
    // Keyed by element index. Elements whose end points cannot be read are skipped, so the map may
    // have gaps and the returned count may be smaller than the route; look entries up by index,
    // not by position.
    m_ElementEnds[i] = {start.x, start.y, end.x, end.y};
    ++count;
  }
  return count;
}
