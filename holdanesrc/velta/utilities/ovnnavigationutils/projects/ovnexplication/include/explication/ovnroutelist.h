// A computed road route: one element per directed road segment from start
// to end, with each element's travel time and time and distance to the
// route's end, and the route's totals. The node chain has its own lock,
// taken by the lookups (GetSize, GetRouteElement, GetRouteElementRef) and
// held across the scans; adding, inserting, removing and clearing take
// none, so owners that share a list hold the lock around those themselves.
//
// Serial form, little-endian: f32 total distance, f32 total time, i32
// maximum size, i32 count, then per element: 32 raw identifier bytes, 8 raw
// position bytes, u32 length, u32 travel time, u8 class, u16 attributes,
// i32 time to end, i32 distance to end, three u8, i16 item count, and per
// item u8 kind, 32 identifier bytes, u16 value, 42 text bytes.
#pragma once

#include <windows.h>

#include <cstdint>

#include "kx/segid.h"
#include "ovncontainers.h"
#include "ovnguidancerecords.h"
#include "ovnserialstream.h"

class kxCDbSession;

// Road class 0..7 (0 fastest) to metres per second; 1 for any other.
uint32_t ovnRoadClassSpeed(uint32_t roadClass);

struct ovnRouteElementItem_t {
  ovnRouteElementItem_t() { ovnrecords_detail::ZeroSeg(segId); }

  uint8_t kind = 0;
  kxSegID_t segId;
  uint16_t value = 0;
  uint8_t text[42] = {};
};

// An element owns its item array; copies are deep.
struct ovnRouteElement_t {
  static constexpr int32_t kMinSerialSize = 32 + 8 + 4 + 4 + 1 + 2 + 4 + 4 + 3 + 2;
  static constexpr int32_t kItemSerialSize = 1 + 32 + 2 + 42;

  kxSegID_t segId;
  kxPosition_t position{0, 0};
  uint32_t length = 0;      // metres
  uint32_t travelTime = 0;  // seconds
  uint8_t roadClass = 0;
  uint16_t attributes = 0;
  int32_t timeToEnd = 0;  // seconds from this element's start
  int32_t distToEnd = 0;  // metres
  uint8_t extra1 = 0;
  uint8_t extra2 = 0;
  uint8_t extra3 = 0;
  int16_t itemCount = 0;
  ovnRouteElementItem_t* items = nullptr;

  ovnRouteElement_t();
  ovnRouteElement_t(const ovnRouteElement_t& other);
  ovnRouteElement_t& operator=(const ovnRouteElement_t& other);
  ~ovnRouteElement_t() { delete[] items; }
  // Copies `count` items into a new array owned by the element.
  void SetItems(const ovnRouteElementItem_t* source, int16_t count);
};

class ovnCRouteList {
 public:
  static constexpr int32_t kDefaultMaxSize = 15000;

  ovnCRouteList();
  explicit ovnCRouteList(const int32_t* maxSize);
  ~ovnCRouteList();
  ovnCRouteList(const ovnCRouteList&) = delete;
  ovnCRouteList& operator=(const ovnCRouteList&) = delete;

  uint32_t GetSize();
  int32_t GetMaxSize() const { return m_nMaxSize; }
  int32_t IsEmpty() const;
  int32_t GetRouteElement(uint32_t index, ovnRouteElement_t* element);
  // The stored element, or null; no lock.
  ovnRouteElement_t* GetRouteElementPtr(uint32_t index);
  // The stored element, or an empty one past the end.
  const ovnRouteElement_t& GetRouteElementRef(uint32_t index);
  int32_t AddRouteElement(const ovnRouteElement_t& element);
  // The copy becomes element `index`; -1 past the count.
  int32_t InsertRouteElement(const ovnRouteElement_t& element, uint32_t index);
  int32_t RemoveRouteElement(uint32_t index);
  int32_t Clear();
  int32_t SetTotalDist(float distance) { return m_fTotalDist = distance, 0; }
  int32_t SetTotalTime(float time) { return m_fTotalTime = time, 0; }
  int32_t GetTotalDist(float* distance) const;
  int32_t GetTotalTime(float* time) const;
  int32_t IsSegmentOnRoute(const kxSegID_t& seg, int32_t* onRoute, const kxCDbSession* db);
  // 1 when the sub list is the tail of this route.
  int32_t IsSubRoute(ovnCRouteList* subRouteList, const kxCDbSession* db);
  // Travel times from the road classes, times and distances to the end,
  // and the totals, walking from the route's end.
  int32_t ComputeRemaining();

  CRITICAL_SECTION* GetLock() { return m_DataCS; }

  int32_t Serialize(ovnCSerialStream& s);
  // Appends the elements read; a damaged form appends none.
  int32_t Deserialize(ovnCSerialStream& s);

 private:
  struct Node {
    ovnLinkNode link;
    ovnRouteElement_t element;
  };
  void Init(int32_t maxSize);
  Node* NodeAt(uint32_t index) const;

  ovnCLinkList* m_pRouteList = nullptr;
  float m_fTotalDist = 0.0f;
  float m_fTotalTime = 0.0f;
  int32_t m_nMaxSize = kDefaultMaxSize;
  CRITICAL_SECTION* m_DataCS = nullptr;
  ovnRouteElement_t m_Empty;
};
