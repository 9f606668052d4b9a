/*
 * Holds the traffic impacts that lie on a route, saves and restores them, and answers how far and
 * how long it is to one. A route traffic record combines an impact list, a reference-counted route
 * list and a table of element ends. The impact list owns its impacts and keeps them in order of
 * route element, and the distance and time queries look up an impact by its position there, then
 * use its element index on the route. Each Deserialize reads into locals and commits only at the
 * end, so a failed read leaves the target as it was. Readers must take fields in exactly the order
 * the matching Serialize wrote them.
 */
#include "activeroutetraffic/ovnroutetraffic.h"

#include <algorithm>
#include <utility>

#include "ovndataids.h"
#include "ovnerrorlog.h"
#include "ovnsegidlist.h"

int32_t ovnTripStatusData_t::Serialize(ovnCSerialStream& s) const {
  s << m_nStatus << m_nExplicated;
  return 0;
}

int32_t ovnTripStatusData_t::Deserialize(ovnCSerialStream& s) {
  int32_t status = 0;
  uint8_t explicated = 0;
  s >> status >> explicated;
  if (s.IsFailed()) return -1;
  m_nStatus = status;
  m_nExplicated = explicated;
  return 0;
}

ovnEventImpact_t::ovnEventImpact_t() { kxCreateSegIDList(&m_pSegments); }

// Delegates to the default constructor first, so the segment list is created before the assignment
// clears and fills it.
ovnEventImpact_t::ovnEventImpact_t(const ovnEventImpact_t& other) : ovnEventImpact_t() {
  *this = other;
}

// The segments are copied one by one into this object's own list. Copying the pointer instead
// would make both destructors delete the same list.
ovnEventImpact_t& ovnEventImpact_t::operator=(const ovnEventImpact_t& other) {
  if (this == &other) return *this;
  m_nSource = other.m_nSource;
  m_nEventId = other.m_nEventId;
  delayKind = other.delayKind;
  delayValue = other.delayValue;
  m_nTimeByte = other.m_nTimeByte;
  m_nElementIndex = other.m_nElementIndex;
  m_nDelay = other.m_nDelay;
  m_EventTime = other.m_EventTime;
  m_nFirstFlag = other.m_nFirstFlag;
  m_ElementStart = other.m_ElementStart;
  m_nHandled = other.m_nHandled;
  kxSegIDListClear(&m_pSegments);
  for (uint16_t i = 0; i < other.GetSegmentCount(); ++i) AddSegment(*other.GetSegment(i));
  m_Covered = other.m_Covered;
  return *this;
}

ovnEventImpact_t::~ovnEventImpact_t() { kxSegIDListDelete(&m_pSegments); }

uint16_t ovnEventImpact_t::GetSegmentCount() const {
  return m_pSegments != nullptr ? m_pSegments->GetCount() : 0;
}

const kxSegID_t* ovnEventImpact_t::GetSegment(uint16_t index) const {
  return m_pSegments != nullptr ? m_pSegments->GetAt(index) : nullptr;
}

// Turns the list's result, where 1 means added, into 0 for success and -1 for anything else,
// including a missing list.
int32_t ovnEventImpact_t::AddSegment(const kxSegID_t& seg) {
  return m_pSegments != nullptr && m_pSegments->Add(seg) == 1 ? 0 : -1;
}

// Keeps the indices sorted and unique: with 3 and 5 present, adding 4 puts it between them and
// adding 5 again changes nothing.
void ovnEventImpact_t::AddCoveredElement(uint32_t index) {
  auto at = std::lower_bound(m_Covered.begin(), m_Covered.end(), index);
  if (at == m_Covered.end() || *at != index) m_Covered.insert(at, index);
}

int32_t ovnEventImpact_t::Serialize(ovnCSerialStream& s) const {
  s << m_nEventId << delayKind << delayValue << m_nTimeByte << m_nElementIndex << m_nDelay;
  m_EventTime.Serialize(s);
  s << m_nFirstFlag << m_ElementStart.x << m_ElementStart.y << m_nHandled << m_nSource;
  const uint16_t n = GetSegmentCount();
  // The count is widened to 32 bits in the stream, which is why the reader has to check that it
  // fits 16 bits again.
  s << static_cast<uint32_t>(n);
  for (uint16_t i = 0; i < n; ++i) ovnrecords_detail::WriteSeg(s, *GetSegment(i));
  s << static_cast<uint32_t>(m_Covered.size());
  for (uint32_t v : m_Covered) s << v;
  return 0;
}

int32_t ovnEventImpact_t::Deserialize(ovnCSerialStream& s) {
  ovnEventImpact_t in;
  s >> in.m_nEventId >> in.delayKind >> in.delayValue >> in.m_nTimeByte >> in.m_nElementIndex >>
      in.m_nDelay;
  in.m_EventTime.Deserialize(s);
  s >> in.m_nFirstFlag >> in.m_ElementStart.x >> in.m_ElementStart.y >> in.m_nHandled >>
      in.m_nSource;
  uint32_t segments = 0;
  s >> segments;
  // A count that the remaining bytes cannot hold is refused before the loop, so a damaged stream
  // cannot cause a huge run of additions. The 0xFFFF limit matches the 16-bit count of the segment
  // list.
  if (s.IsFailed() || segments > 0xFFFFu ||
      segments > static_cast<uint32_t>(s.GetRemaining()) / kxSegID_t::kSerialSize)
    return -1;
  for (uint32_t i = 0; i < segments; ++i) {
    kxSegID_t seg;
    ovnrecords_detail::ZeroSeg(seg);
    ovnrecords_detail::ReadSeg(s, seg);
    if (in.AddSegment(seg) != 0) return -1;
  }
  uint32_t covered = 0;
  s >> covered;
  // Each covered index takes 4 bytes, so with 40 bytes left at most 10 are accepted. This also
  // bounds the reserve below.
  if (s.IsFailed() || covered > static_cast<uint32_t>(s.GetRemaining()) / 4) return -1;
  in.m_Covered.reserve(covered);
  for (uint32_t i = 0; i < covered; ++i) {
    uint32_t v = 0;
    s >> v;
    in.m_Covered.push_back(v);
  }
  if (s.IsFailed()) return -1;
  // The old contents, including the old segment list, move into the local and are freed with it.
  Swap(in);
  return 0;
}

// Exchanges the segment list pointers without copying, so each list still has exactly one owner. A
// new field must be added here as well as in operator= and both stream methods, or Deserialize
// would lose it.
void ovnEventImpact_t::Swap(ovnEventImpact_t& other) {
  std::swap(m_nSource, other.m_nSource);
  std::swap(m_nEventId, other.m_nEventId);
  std::swap(delayKind, other.delayKind);
  std::swap(delayValue, other.delayValue);
  std::swap(m_nTimeByte, other.m_nTimeByte);
  std::swap(m_nElementIndex, other.m_nElementIndex);
  std::swap(m_nDelay, other.m_nDelay);
  std::swap(m_EventTime, other.m_EventTime);
  std::swap(m_nFirstFlag, other.m_nFirstFlag);
  std::swap(m_ElementStart, other.m_ElementStart);
  std::swap(m_nHandled, other.m_nHandled);
  std::swap(m_pSegments, other.m_pSegments);
  std::swap(m_Covered, other.m_Covered);
}

// Takes ownership of the impact even when it returns -1, so the caller must not use or delete it
// after a failure. Element 0 is refused; the distance and time queries need a current element
// below the impact's, which element 0 can never have.
int32_t ovnCImpactList::Insert(ovnEventImpact_t* impact) {
  if (impact == nullptr) return -1;
  if (impact->m_nElementIndex == 0) {
    delete impact;  // the list owns what it is given, listed or not
    return -1;
  }
  // Finds the first impact at the same or a later element. With impacts at 2, 5 and 5, a new one
  // at 5 goes in front of both others.
  auto at = std::find_if(m_Impacts.begin(), m_Impacts.end(), [&](const ovnEventImpact_t* p) {
    return p->m_nElementIndex >= impact->m_nElementIndex;
  });
  m_Impacts.insert(at, impact);
  return 0;
}

// The list keeps ownership of the result, which is valid only until that impact is removed or the
// list is cleared.
const ovnEventImpact_t* ovnCImpactList::At(uint32_t position) const {
  if (position >= m_Impacts.size()) return nullptr;
  auto it = m_Impacts.begin();
  std::advance(it, position);
  return *it;
}

int32_t ovnCImpactList::GetAt(uint32_t position, ovnEventImpact_t* out) const {
  const ovnEventImpact_t* p = At(position);
  if (p == nullptr || out == nullptr) return -1;
  *out = *p;
  return 0;
}

void ovnCImpactList::Clear() {
  for (ovnEventImpact_t* p : m_Impacts) delete p;
  m_Impacts.clear();
}

int32_t ovnCImpactList::Contains(uint32_t eventId) const {
  for (const ovnEventImpact_t* p : m_Impacts) {
    if (p->m_nEventId == eventId) return 1;
  }
  return 0;
}

// Gives this list its own copy of each impact. Without the self check, Clear would delete the very
// impacts about to be copied.
void ovnCImpactList::Assign(const ovnCImpactList& other) {
  if (this == &other) return;
  Clear();
  for (const ovnEventImpact_t* p : other.m_Impacts) Insert(new ovnEventImpact_t(*p));
}

// Returns 1 for the first impact in element order that has a matching segment. A null out is
// allowed when only the yes or no matters.
int32_t ovnCImpactList::FindBySegment(const kxSegID_t& seg, const kxCDbSession* db,
                                      ovnEventImpact_t* out) const {
  for (const ovnEventImpact_t* p : m_Impacts) {
    for (uint16_t i = 0; i < p->GetSegmentCount(); ++i) {
      if (kxDbCompareSegID(db, p->GetSegment(i), &seg) != 0) {
        if (out != nullptr) *out = *p;
        return 1;
      }
    }
  }
  return 0;
}

// The caller may change the impact in place, but not its m_nElementIndex, since Insert relies on
// the list being in element order.
ovnEventImpact_t* ovnCImpactList::FindById(uint32_t eventId) {
  for (ovnEventImpact_t* p : m_Impacts) {
    if (p->m_nEventId == eventId) return p;
  }
  return nullptr;
}

// Removes only the first impact with this id. It returns straight after the erase, so the
// invalidated iterator is not advanced.
int32_t ovnCImpactList::RemoveById(uint32_t eventId) {
  for (auto it = m_Impacts.begin(); it != m_Impacts.end(); ++it) {
    if ((*it)->m_nEventId == eventId) {
      delete *it;
      m_Impacts.erase(it);
      return 1;
    }
  }
  return 0;
}

ovnRouteTrafficData_t& ovnRouteTrafficData_t::operator=(const ovnRouteTrafficData_t& other) {
  if (this == &other) return *this;
  m_Impacts.Assign(other.m_Impacts);
  m_RouteList.Assign(other.m_RouteList);
  m_ElementEnds = other.m_ElementEnds;
  return *this;
}

int32_t ovnRouteTrafficData_t::GetImpactCount(uint32_t* count) const {
  if (count == nullptr) return -1;
  *count = m_Impacts.Count();
  return 0;
}

int32_t ovnRouteTrafficData_t::GetImpact(uint32_t index, ovnEventImpact_t* out) const {
  return m_Impacts.GetAt(index, out);
}

ovnCRouteList* ovnRouteTrafficData_t::Route() const {
  return m_RouteList.Get() != nullptr ? m_RouteList.Get()->GetList() : nullptr;
}

// Here a is the index of the current route element, while b is a position in the impact list, not
// an element. If the impact is not ahead, the distance is set to 0 and -1 is returned; if element
// a does not exist, both are -1.
int32_t ovnRouteTrafficData_t::GetDistanceToImpact(const ovnMMResult_t& result, uint32_t a,
                                                   uint32_t b, int32_t* distance) const {
  const ovnEventImpact_t* impact = m_Impacts.At(b);
  if (impact == nullptr || distance == nullptr) return -1;
  const uint32_t k = impact->m_nElementIndex;
  ovnCRouteList* route = Route();
  if (route == nullptr || a >= k) {
    *distance = 0;
    return -1;
  }
  if (route->GetRouteElementPtr(a) == nullptr) {
    *distance = -1;
    return -1;
  }
  *distance = static_cast<int32_t>(result.m_Matched.m_nDistAhead);
  if (k == a + 1) return 0;
  const ovnRouteElement_t* next = route->GetRouteElementPtr(a + 1);
  const ovnRouteElement_t* at = route->GetRouteElementPtr(k);
  // Adds the stretch from the start of element a + 1 to the start of element k. With 120 left on
  // the current element and distToEnd values of 900 and 400, the result is 120 + 500 = 620.
  if (next != nullptr && at != nullptr) *distance += next->distToEnd - at->distToEnd;
  return 0;
}

// Takes a and b as GetDistanceToImpact does, and needs a nonzero speed for the current element's
// road class.
int32_t ovnRouteTrafficData_t::GetTimeToImpact(const ovnMMResult_t& result, uint32_t a, uint32_t b,
                                               int32_t* time) const {
  const ovnEventImpact_t* impact = m_Impacts.At(b);
  if (impact == nullptr || time == nullptr) return -1;
  const uint32_t k = impact->m_nElementIndex;
  ovnCRouteList* route = Route();
  if (route == nullptr || a >= k) {
    *time = 0;
    return -1;
  }
  const ovnRouteElement_t* current = route->GetRouteElementPtr(a);
  const uint32_t speed = current != nullptr ? ovnRoadClassSpeed(current->roadClass) : 0;
  if (current == nullptr || speed == 0) {
    *time = -1;
    return -1;
  }
  uint32_t t = 0;
  // The length is a divisor below, so an element of length 0 adds no time. Otherwise the length
  // cancels out: 500 long at speed 20 with 100 ahead gives 25 * 100 / 500 = 5.
  if (current->length != 0) {
    const float length = static_cast<float>(current->length);
    t = static_cast<uint32_t>(length / static_cast<float>(speed) *
                              static_cast<float>(result.m_Matched.m_nDistAhead) / length);
  }
  if (k != a + 1) {
    // Every impact between here and the target delays the way there. (The
    // list is in element order, so counting only from the target's own
    // position on would never find one.)
    for (const ovnEventImpact_t* p : m_Impacts.Items()) {
      // Both bounds are strict: the target's own delay is met only after reaching it, so it is
      // left out.
      if (p->m_nElementIndex > a && p->m_nElementIndex < k) t += p->m_nDelay;
    }
    const ovnRouteElement_t* next = route->GetRouteElementPtr(a + 1);
    const ovnRouteElement_t* at = route->GetRouteElementPtr(k);
    if (next != nullptr && at != nullptr) t += next->timeToEnd - at->timeToEnd;
  }
  *time = static_cast<int32_t>(t);
  return 0;
}

int32_t ovnRouteTrafficData_t::Serialize(ovnCSerialStream& s) const {
  s << m_Impacts.Count();
  for (const ovnEventImpact_t* p : m_Impacts.Items()) p->Serialize(s);
  ovnRouteListData_t* shared = m_RouteList.Get();
  if (shared == nullptr) {
    s << static_cast<uint8_t>(0);
  } else {
    s << static_cast<uint8_t>(1);
    uint8_t* buffer = nullptr;
    uint32_t length = 0;
    uint16_t tag = 0;
    // If the route list cannot be serialized, a length of 0 is written. The reader then creates a
    // route list object but loads nothing into it.
    if (shared->GetSerialData(&buffer, &length, &tag) != 0) length = 0;
    s << length << static_cast<uint32_t>(tag);
    if (length != 0) s.WriteBytes(buffer, static_cast<int32_t>(length));
    // The buffer is handed over to this method, and deleting it is harmless when it is still null.
    delete[] buffer;
  }
  s << static_cast<uint32_t>(m_ElementEnds.size());
  for (const auto& [key, v] : m_ElementEnds) s << key << v[0] << v[1] << v[2] << v[3];
  return s.GetStatus();
}

int32_t ovnRouteTrafficData_t::Deserialize(ovnCSerialStream& s) {
  ovnRouteTrafficData_t in;
  uint32_t count = 0;
  s >> count;
  // Bounds the count by the smallest size an impact can have in the stream, before anything is
  // allocated for it.
  if (s.IsFailed() ||
      count > static_cast<uint32_t>(s.GetRemaining()) / ovnEventImpact_t::kMinSerialSize)
    return -1;
  for (uint32_t i = 0; i < count; ++i) {
    auto* impact = new ovnEventImpact_t;
    if (impact->Deserialize(s) != 0) {
      // The impact has not reached the list yet, so nothing else would free it on this path.
      delete impact;
      return -1;
    }
    in.m_Impacts.Insert(impact);  // one at element 0 is dropped
  }
  uint8_t present = 0;
  s >> present;
  if (s.IsFailed()) return -1;
  if (present != 0) {
    uint32_t length = 0, tag = 0;
    s >> length >> tag;
    if (s.IsFailed() || length > static_cast<uint32_t>(s.GetRemaining())) return -1;
    auto* shared = new ovnRouteListData_t(ROUTE_LIST_DATA_ID);
    in.m_RouteList.Assign(shared);
    if (length != 0) {
      std::vector<uint8_t> buffer(length);
      s.ReadBytes(buffer.data(), static_cast<int32_t>(length));
      if (shared->SetSerialData(ROUTE_LIST_DATA_ID, buffer.data(), length,
                                static_cast<uint16_t>(tag)) != 0) {
        OVN_ERROR_POST("Failed to read the route list of the route traffic.");
        return -1;
      }
    }
  }
  uint32_t entries = 0;
  s >> entries;
  // An entry takes 20 bytes: a 4-byte key and four 4-byte values.
  if (s.IsFailed() || entries > static_cast<uint32_t>(s.GetRemaining()) / 20) return -1;
  for (uint32_t i = 0; i < entries; ++i) {
    uint32_t key = 0;
    std::array<int32_t, 4> v{};
    s >> key >> v[0] >> v[1] >> v[2] >> v[3];
    in.m_ElementEnds[key] = v;
  }
  if (s.IsFailed()) return -1;
  Swap(in);
  return 0;
}

void ovnRouteTrafficData_t::Swap(ovnRouteTrafficData_t& other) {
  // Swapping the containers moves ownership of the impacts along with the pointers.
  std::swap(m_Impacts.Items(), other.m_Impacts.Items());
  ovnRouteListData_t* mine = m_RouteList.Get();
  // The extra reference keeps this route list alive after m_RouteList lets go of it and until the
  // other holder has taken it. It is given back by the Release below.
  if (mine != nullptr) mine->AddRef();
  m_RouteList.Assign(other.m_RouteList);
  other.m_RouteList.Assign(mine);
  if (mine != nullptr) mine->Release();
  std::swap(m_ElementEnds, other.m_ElementEnds);
}
