/*
 * Keeps road segments as nodes of an intrusive chain, each with its own item array, and tells
 * whether a segment or a whole shorter route lies on it. ComputeRemaining derives times and
 * distances backwards from the last element, so it has to run again after elements change; the
 * totals come out of the first element. The scans hold the lock while the lookups they call take
 * it again, which needs a lock that its owning thread can re-enter. Reading builds all elements
 * aside and appends them only once the form is complete.
 */
#include "explication/ovnroutelist.h"

#include <cstring>
#include <vector>

#include "ovnerrorlog.h"
#include "ovnguidancerecords.h"
#include "ovnosabstraction.h"
#include "vsi/segments.h"

using ovnrecords_detail::ReadSeg;
using ovnrecords_detail::WriteSeg;

// Only the low byte of the class counts, so 0x103 is taken as class 3 and gives 18. The result is
// never 0, which ComputeRemaining needs because it divides by it.
uint32_t ovnRoadClassSpeed(uint32_t roadClass) {
  static const uint32_t kSpeeds[8] = {38, 29, 25, 18, 11, 10, 9, 3};
  const uint32_t c = roadClass & 0xFFu;
  return c < 8 ? kSpeeds[c] : 1;
}

ovnRouteElement_t::ovnRouteElement_t() { ovnrecords_detail::ZeroSeg(segId); }

// `items` is already null from its initialiser, so the delete[] in SetItems has nothing to free.
ovnRouteElement_t::ovnRouteElement_t(const ovnRouteElement_t& other) { *this = other; }

ovnRouteElement_t& ovnRouteElement_t::operator=(const ovnRouteElement_t& other) {
  if (this == &other) return *this;
  segId = other.segId;
  position = other.position;
  length = other.length;
  travelTime = other.travelTime;
  roadClass = other.roadClass;
  attributes = other.attributes;
  timeToEnd = other.timeToEnd;
  distToEnd = other.distToEnd;
  extra1 = other.extra1;
  extra2 = other.extra2;
  extra3 = other.extra3;
  // A count without an array is copied as 0.
  SetItems(other.items, other.items != nullptr ? other.itemCount : 0);
  return *this;
}

// Keeps itemCount and the array in step, which Serialize relies on when it indexes `items`: a null
// source or a count of 0 or less gives null and 0. The old array is freed after copying, so an
// element may be given its own items.
void ovnRouteElement_t::SetItems(const ovnRouteElementItem_t* source, int16_t count) {
  ovnRouteElementItem_t* copy = nullptr;
  if (count > 0 && source != nullptr) {
    copy = new ovnRouteElementItem_t[count];
    for (int16_t i = 0; i < count; ++i) copy[i] = source[i];
  }
  delete[] items;
  items = copy;
  itemCount = copy != nullptr ? count : 0;
}

ovnCRouteList::ovnCRouteList() { Init(kDefaultMaxSize); }

ovnCRouteList::ovnCRouteList(const int32_t* maxSize) {
  Init(maxSize != nullptr ? *maxSize : kDefaultMaxSize);
}

void ovnCRouteList::Init(int32_t maxSize) {
  m_nMaxSize = maxSize;
  m_pRouteList = new ovnCLinkList();
  m_DataCS = new CRITICAL_SECTION;
  if (ovnInitCS(m_DataCS) != 0) {
    delete m_DataCS;
    m_DataCS = nullptr;
    OVN_ERROR_POST("Failed to get new ovnCSHandle");
  }
}

ovnCRouteList::~ovnCRouteList() {
  Clear();
  delete m_pRouteList;
  if (m_DataCS != nullptr) {
    ovnDeleteCS(m_DataCS);
    delete m_DataCS;
  }
}

ovnCRouteList::Node* ovnCRouteList::NodeAt(uint32_t index) const {
  // Larger values would turn negative in the signed GetAt. `link` must stay the first member,
  // since the cast takes its address as the node's.
  if (index > 0x7FFFFFFFu) return nullptr;
  return reinterpret_cast<Node*>(m_pRouteList->GetAt(static_cast<int32_t>(index)));
}

uint32_t ovnCRouteList::GetSize() {
  if (m_DataCS == nullptr) {
    OVN_ERROR_POST("Null m_DataCS");
    return 0;
  }
  if (m_pRouteList == nullptr) {
    OVN_ERROR_POST("Null m_pRouteList");
    return 0;
  }
  ovnEnterCS(m_DataCS);
  const uint32_t n = static_cast<uint32_t>(m_pRouteList->GetCount());
  ovnLeaveCS(m_DataCS);
  return n;
}

int32_t ovnCRouteList::IsEmpty() const {
  return m_pRouteList == nullptr || m_pRouteList->GetCount() == 0 ? 1 : 0;
}

int32_t ovnCRouteList::GetRouteElement(uint32_t index, ovnRouteElement_t* element) {
  if (m_pRouteList == nullptr) {
    OVN_ERROR_POST("Null m_pRouteList");
    return -1;
  }
  if (m_DataCS == nullptr) {
    OVN_ERROR_POST("Null m_DataCS");
    return -1;
  }
  if (index >= GetSize() || element == nullptr) return -1;
  ovnEnterCS(m_DataCS);
  Node* node = NodeAt(index);
  // The deep copy is made under the lock, so the caller's element no longer depends on the node
  // afterwards. The chain may have shrunk since GetSize, hence the null test.
  if (node != nullptr) *element = node->element;
  ovnLeaveCS(m_DataCS);
  if (node == nullptr) {
    OVN_ERROR_POST("Null pNode");
    return -1;
  }
  return 0;
}

// The pointer is good until the element is removed or the list cleared; adding others does not
// move it, as each element has its own node.
ovnRouteElement_t* ovnCRouteList::GetRouteElementPtr(uint32_t index) {
  if (m_pRouteList == nullptr) {
    OVN_ERROR_POST("Null m_pRouteList");
    return nullptr;
  }
  Node* node = NodeAt(index);
  if (node == nullptr) {
    OVN_ERROR_POST("Failed to retrieve");
    return nullptr;
  }
  return &node->element;
}

const ovnRouteElement_t& ovnCRouteList::GetRouteElementRef(uint32_t index) {
  if (m_pRouteList == nullptr) {
    OVN_ERROR_POST("Null m_pRouteList");
    return m_Empty;
  }
  if (m_DataCS == nullptr) {
    OVN_ERROR_POST("Null m_DataCS");
    return m_Empty;
  }
  ovnEnterCS(m_DataCS);
  Node* node = NodeAt(index);
  ovnLeaveCS(m_DataCS);
  return node != nullptr ? node->element : m_Empty;
}

int32_t ovnCRouteList::AddRouteElement(const ovnRouteElement_t& element) {
  if (m_pRouteList == nullptr) {
    OVN_ERROR_POST("Null m_pRouteList");
    return -1;
  }
  Node* node = new Node{{}, element};
  m_pRouteList->AddTail(&node->link);
  return 0;
}

int32_t ovnCRouteList::InsertRouteElement(const ovnRouteElement_t& element, uint32_t index) {
  if (m_pRouteList == nullptr) {
    OVN_ERROR_POST("Null m_pRouteList");
    return -1;
  }
  // An index equal to the count is allowed and appends: with 3 elements, 0 to 3 pass and 4 is
  // refused.
  if (index > static_cast<uint32_t>(m_pRouteList->GetCount())) return -1;
  Node* node = new Node{{}, element};
  // A node that InsertAt refuses is in no chain and has to be freed here.
  if (m_pRouteList->InsertAt(&node->link, static_cast<int32_t>(index)) != 0) {
    delete node;
    return -1;
  }
  return 0;
}

int32_t ovnCRouteList::RemoveRouteElement(uint32_t index) {
  if (m_pRouteList == nullptr) {
    OVN_ERROR_POST("Null m_pRouteList");
    return -1;
  }
  Node* node = NodeAt(index);
  if (node != nullptr && m_pRouteList->Remove(&node->link) != nullptr) delete node;
  return 0;
}

int32_t ovnCRouteList::Clear() {
  if (m_pRouteList == nullptr) return 0;
  while (ovnLinkNode* link = m_pRouteList->RemoveHead()) delete reinterpret_cast<Node*>(link);
  return 0;
}

int32_t ovnCRouteList::GetTotalDist(float* distance) const {
  if (distance == nullptr) {
    OVN_ERROR_POST("Null pTotalDist");
    return -1;
  }
  *distance = m_fTotalDist;
  return 0;
}

int32_t ovnCRouteList::GetTotalTime(float* time) const {
  if (time == nullptr) {
    OVN_ERROR_POST("Null pTotalTime");
    return -1;
  }
  *time = m_fTotalTime;
  return 0;
}

int32_t ovnCRouteList::IsSegmentOnRoute(const kxSegID_t& seg, int32_t* onRoute,
                                        const kxCDbSession* db) {
  // The answer is in `onRoute`; a return of 0 means only that the scan ran. An empty route returns
  // -1.
  if (onRoute != nullptr) *onRoute = 0;
  if (IsEmpty() != 0) {
    OVN_ERROR_POST("Empty Route List");
    return -1;
  }
  if (m_DataCS == nullptr) {
    OVN_ERROR_POST("Null m_DataCS");
    return -1;
  }
  ovnEnterCS(m_DataCS);
  const uint32_t n = GetSize();
  ovnRouteElement_t element;
  for (uint32_t i = 0; i < n; ++i) {
    if (GetRouteElement(i, &element) != 0) {
      ovnLeaveCS(m_DataCS);
      OVN_ERROR_POST("Failed to GetRouteElement");
      return -1;
    }
    if (ovnIsSameSegment(element.segId, seg, db) == 1) {
      if (onRoute != nullptr) *onRoute = 1;
      break;
    }
  }
  ovnLeaveCS(m_DataCS);
  return 0;
}

int32_t ovnCRouteList::IsSubRoute(ovnCRouteList* subRouteList, const kxCDbSession* db) {
  if (subRouteList == nullptr) {
    OVN_ERROR_POST("Invalid pSubRouteList");
    return 0;
  }
  if (m_DataCS == nullptr) {
    OVN_ERROR_POST("Null m_DataCS");
    return 0;
  }
  ovnEnterCS(m_DataCS);
  const uint32_t m = GetSize();
  const uint32_t k = subRouteList->GetSize();
  ovnRouteElement_t mine, theirs;
  int32_t result = 1;
  // Lines up the two ends: with 10 elements here and 3 in the sub list, 7, 8 and 9 are held
  // against 0, 1 and 2. An empty sub list needs no comparison and counts as a sub route.
  for (uint32_t i = 0; i < k; ++i) {
    // A sub list longer than the route reads before its start: refused.
    if (m < k || GetRouteElement(m - k + i, &mine) != 0) {
      OVN_ERROR_POST("Failed to GetRouteElement from Route List");
      result = 0;
      break;
    }
    if (subRouteList->GetRouteElement(i, &theirs) != 0) {
      OVN_ERROR_POST("Failed to GetRouteElement from sublist");
      result = 0;
      break;
    }
    if (ovnIsSameSegment(mine.segId, theirs.segId, db) != 1) {
      result = 0;
      break;
    }
  }
  ovnLeaveCS(m_DataCS);
  return result;
}

int32_t ovnCRouteList::ComputeRemaining() {
  const uint32_t n = GetSize();
  if (n == 0) {
    OVN_ERROR_POST("Bad RouteListSize");
    return -1;
  }
  if (m_DataCS == nullptr) {
    OVN_ERROR_POST("Null m_DataCS");
    return -1;
  }
  // Updated in place under the lock: the same outcome as taking each
  // element out and putting it back.
  ovnEnterCS(m_DataCS);
  ovnRouteElement_t* next = nullptr;
  // Counts down from n - 1 to 0; testing before the decrement keeps the unsigned index from
  // wrapping inside the body.
  for (uint32_t i = n; i-- > 0;) {
    ovnRouteElement_t& e = NodeAt(i)->element;
    // Whole seconds, rounded down for each element: 100 m at class 3 (18 m/s) give 5, and 10 m
    // give 0.
    e.travelTime = e.length / ovnRoadClassSpeed(e.roadClass);
    if (next == nullptr) {
      e.distToEnd = static_cast<int32_t>(e.length);
      e.timeToEnd = static_cast<int32_t>(e.travelTime);
    } else {
      // If the 100 m and 5 s above are followed by a last element of 58 m at class 1 (29 m/s, so 2
      // s), this gives 158 m and 7 s.
      e.distToEnd = next->distToEnd + static_cast<int32_t>(e.length);
      e.timeToEnd = static_cast<int32_t>(e.travelTime) + next->timeToEnd;
    }
    next = &e;
  }
  // After the loop `next` is the route's first element; it is set because n is above 0.
  m_fTotalDist = static_cast<float>(next->distToEnd);
  m_fTotalTime = static_cast<float>(next->timeToEnd);
  ovnLeaveCS(m_DataCS);
  return 0;
}

int32_t ovnCRouteList::Serialize(ovnCSerialStream& s) {
  const uint32_t n = GetSize();
  s << m_fTotalDist << m_fTotalTime << m_nMaxSize << static_cast<int32_t>(n);
  ovnRouteElement_t e;
  for (uint32_t i = 0; i < n; ++i) {
    if (GetRouteElement(i, &e) != 0) return -1;
    WriteSeg(s, e.segId);
    s << e.position.x << e.position.y << e.length << e.travelTime << e.roadClass << e.attributes
      << e.timeToEnd << e.distToEnd << e.extra1 << e.extra2 << e.extra3 << e.itemCount;
    for (int16_t j = 0; j < e.itemCount; ++j) {
      const ovnRouteElementItem_t& item = e.items[j];
      s << item.kind;
      WriteSeg(s, item.segId);
      s << item.value;
      s.WriteBytes(item.text, sizeof item.text);
    }
  }
  return 0;
}

int32_t ovnCRouteList::Deserialize(ovnCSerialStream& s) {
  float dist = 0, time = 0;
  int32_t maxSize = 0, n = 0;
  s >> dist >> time >> maxSize >> n;
  // An element takes at least 64 bytes, so 640 bytes left admit 10 at most; this bounds the
  // allocation below.
  if (s.IsFailed() || n < 0 || n > s.GetRemaining() / ovnRouteElement_t::kMinSerialSize) return -1;
  std::vector<ovnRouteElement_t> read(static_cast<size_t>(n));
  for (ovnRouteElement_t& e : read) {
    ReadSeg(s, e.segId);
    int16_t items = 0;
    s >> e.position.x >> e.position.y >> e.length >> e.travelTime >> e.roadClass >> e.attributes >>
        e.timeToEnd >> e.distToEnd >> e.extra1 >> e.extra2 >> e.extra3 >> items;
    // An item takes 77 bytes: with 154 left, 2 pass and 3 are refused. The reads in the item loop
    // therefore stay within the bytes left.
    if (s.IsFailed() || items < 0 || items > s.GetRemaining() / ovnRouteElement_t::kItemSerialSize)
      return -1;
    if (items == 0) continue;
    e.items = new ovnRouteElementItem_t[items];
    e.itemCount = items;
    for (int16_t j = 0; j < items; ++j) {
      ovnRouteElementItem_t& item = e.items[j];
      s >> item.kind;
      ReadSeg(s, item.segId);
      s >> item.value;
      s.ReadBytes(item.text, sizeof item.text);
    }
  }
  if (s.IsFailed()) return -1;
  // No member changes before this point, so a damaged form leaves the totals and the maximum size
  // as they were.
  m_fTotalDist = dist;
  m_fTotalTime = time;
  m_nMaxSize = maxSize;
  for (const ovnRouteElement_t& e : read) AddRouteElement(e);
  return 0;
}
