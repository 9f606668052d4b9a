/*
 * Fills and hands out the element table of one path, taken from the path manager or from a serial
 * stream, and derives the path's totals from it. GetElementInfo or Deserialize has to run before
 * GetPathTotals, GetElementInfoAt and GetSegment, which read that table. SetFixedSpeed belongs
 * before GetElementInfo, because the element times are worked out while the table is built. The
 * list owns its path manager holder and both arrays, and Reset frees all three. After Reset or
 * Deserialize there is no path manager, so the table cannot be rebuilt.
 */
#include "routeplanner/ovnpathlist.h"

#include <vector>

#include "ovnerrorlog.h"

using ovnrecords_detail::ReadSeg;
using ovnrecords_detail::WriteSeg;

namespace {

// ReadSpot must take the fields in this same order: the stream carries no tags, so a field added
// on one side shifts all that follows.
void WriteSpot(ovnCSerialStream& s, const ovnRouteSpot_t& spot) {
  s << spot.m_Position.x << spot.m_Position.y << spot.m_nOffRoad;
  WriteSeg(s, spot.m_Locus.m_Segment);
  s << spot.m_Locus.m_nSpot << spot.m_Locus.m_nSide << spot.m_Locus.m_Position.x
    << spot.m_Locus.m_Position.y;
}

void ReadSpot(ovnCSerialStream& s, ovnRouteSpot_t& spot) {
  s >> spot.m_Position.x >> spot.m_Position.y >> spot.m_nOffRoad;
  ReadSeg(s, spot.m_Locus.m_Segment);
  s >> spot.m_Locus.m_nSpot >> spot.m_Locus.m_nSide >> spot.m_Locus.m_Position.x >>
      spot.m_Locus.m_Position.y;
}

// Divides the bytes left instead of multiplying the count, so a huge count cannot overflow. With
// 100 bytes left and 40-byte elements, 2 fit and 3 are refused before memory is allocated for
// them.
bool Fits(ovnCSerialStream& s, int32_t count, int32_t size) {
  return !s.IsFailed() && count >= 0 && count <= s.GetRemaining() / size;
}

}  // namespace

int32_t ovnWritePathMgrHolder(const ovnCPathMgrHolder* holder, ovnCSerialStream&) {
  if (holder == nullptr) return 0;
  const uint32_t size = holder->GetSerializedSize();
  if (size > 0) {
    std::vector<uint8_t> state(size);
    holder->Serialize(state.data(), size);
  }
  return 0;
}

int32_t ovnReadPathMgrHolder(ovnCPathMgrHolder* holder, ovnCSerialStream& s) {
  if (holder == nullptr) return 0;
  const uint32_t size = holder->GetSerializedSize();
  if (size == 0) return 0;
  std::vector<uint8_t> state(size);
  if (s.ReadBytes(state.data(), static_cast<int32_t>(size)) != 0) return -1;
  return holder->Deserialize(state.data(), size) == 1 ? 0 : -1;
}

ovnCPathList::ovnCPathList(kxCDbHandle* handle) {
  Reset();
  m_bFixedSpeed = 0;
  if (handle == nullptr) {
    delete m_pPathMgr;
    m_pPathMgr = nullptr;
    OVN_ERROR_POST("Bad dbHandle");
    return;
  }
  m_pPathMgr = new ovnCPathMgrHolder(handle);
  // The holder is kept even when it reports itself invalid, so a non-null GetPathMgr does not
  // prove a usable one.
  if (!m_pPathMgr->IsValid()) OVN_ERROR_POST("Failed to create kxCDbPathMgr");
}

ovnCPathList::~ovnCPathList() {
  delete m_pPathMgr;
  delete[] m_pItems;
  delete[] m_pElements;
}

// The spots, the last two request values and the fixed speed keep their values; Deserialize
// overwrites them itself afterwards.
void ovnCPathList::Reset() {
  m_nRequest1 = 0;
  m_bFlag = 0;
  m_nRequest2 = 0;
  m_nRequest3 = 0;
  delete m_pPathMgr;
  m_pPathMgr = nullptr;
  delete[] m_pItems;
  m_pItems = nullptr;
  m_nItemCount = 0;
  delete[] m_pElements;
  m_pElements = nullptr;
  m_nElementCount = 0;
  m_nTotalTime = m_nTotalDist = 0;
}

void ovnCPathList::SetItems(const ovnPathItem_t* items, int16_t count) {
  ovnPathItem_t* copy = nullptr;
  if (items != nullptr && count > 0) {
    // The copy is made before the old array is freed, so `items` may point into the list's own
    // array.
    copy = new ovnPathItem_t[count];
    for (int16_t i = 0; i < count; ++i) copy[i] = items[i];
  }
  delete[] m_pItems;
  m_pItems = copy;
  m_nItemCount = copy != nullptr ? count : 0;
}

void ovnCPathList::SetFixedSpeed(int16_t speed) {
  if (speed <= 0) return;
  m_nFixedSpeed = speed;
  m_bFixedSpeed = 1;
}

int32_t ovnCPathList::GetElementInfo() {
  if (m_pPathMgr == nullptr) {
    OVN_ERROR_POST("Bad m_pPathMgr");
    return -1;
  }
  const int32_t n = kxPathGetElementCount(m_pPathMgr);
  // The old table goes before the count is checked, so a failed rebuild leaves an empty table and
  // not the previous path's.
  delete[] m_pElements;
  m_pElements = nullptr;
  m_nElementCount = 0;
  if (n <= 0) {
    OVN_ERROR_POST("Failed to create ovnPathElementsArray_t");
    return -1;
  }
  m_pElements = new ovnPathElementsArray_t[n];
  m_nElementCount = n;
  for (int32_t j = 0; j < n; ++j) {
    const kxSegID_t* seg = kxPathGetElement(m_pPathMgr, j);
    if (seg != nullptr) m_pElements[j].segId = *seg;
    float length = 0, time = 0;
    if (!kxPathGetElementInfo(m_pPathMgr, j, &length, &time)) {
      OVN_ERROR_POST("GetElementInfo() failed in sarvik PathMgr");
      // The element stays in the table with zero length and time, so indexes still match the path
      // manager's, and the call still returns 0.
      continue;
    }
    m_pElements[j].length = length;
    // Kilometres over m/s times 0.25 gives the unit that GetPathTotals turns into seconds with
    // 4000: 2 km at 10 m/s is 0.05 here and 200 s there.
    m_pElements[j].time =
        m_bFixedSpeed != 0 ? length / static_cast<float>(m_nFixedSpeed) * 0.25f : time;
  }
  return 0;
}

int32_t ovnCPathList::GetPathTotals(uint32_t* distance, uint32_t* time) {
  if (distance == nullptr || time == nullptr) return -1;
  *distance = 0;
  *time = 0;
  // A zero in either total counts as not cached, and the sums are made again.
  if (m_nTotalDist != 0 && m_nTotalTime != 0) {
    *distance = m_nTotalDist;
    *time = m_nTotalTime;
    return 0;
  }
  if (m_nElementCount == 0 || m_pElements == nullptr) {
    OVN_ERROR_POST("Fatal Error - Bad ovnCPathList data");
    return -1;
  }
  uint32_t d = 0, t = 0;
  for (int32_t j = 0; j < m_nElementCount; ++j) {
    // Each element is cut to whole metres before adding: three elements of 1.9 m give 3, not 5.
    d += static_cast<uint32_t>(m_pElements[j].length * 1000.0f);
    t += static_cast<uint32_t>(m_pElements[j].time * 4000.0f);
  }
  // With a fixed speed the time comes from the whole distance, which avoids adding up the cut-off
  // seconds of the single elements.
  if (m_bFixedSpeed != 0) t = d / static_cast<uint32_t>(m_nFixedSpeed);
  m_nTotalDist = *distance = d;
  m_nTotalTime = *time = t;
  return 0;
}

int32_t ovnCPathList::GetElementInfoAt(int32_t index, float* length, float* time) const {
  if (length != nullptr) *length = 0;
  if (time != nullptr) *time = 0;
  if (m_pElements == nullptr || index < 0 || index >= m_nElementCount) {
    OVN_ERROR_POST("Bad index for GetElementInfo request");
    return -1;
  }
  if (length != nullptr) *length = m_pElements[index].length;
  if (time != nullptr) *time = m_pElements[index].time;
  return 0;
}

kxSegID_t ovnCPathList::GetSegment(kxSegID_t* out, int32_t index) const {
  kxSegID_t seg;
  // The identifier is zeroed first, so both failure branches hand out the same value through `out`
  // and the return value.
  ovnrecords_detail::ZeroSeg(seg);
  if (m_pElements == nullptr) {
    OVN_ERROR_POST("Fatal Error - Bad ovnCPathList data");
  } else if (index < 0 || index >= m_nElementCount) {
    OVN_ERROR_POST("Bad index for GetSegment request");
  } else {
    seg = m_pElements[index].segId;
  }
  if (out != nullptr) *out = seg;
  return seg;
}

int32_t ovnCPathList::Serialize(ovnCSerialStream& s) const {
  s << m_nRequest1 << m_bFlag << m_nRequest2 << m_nRequest3 << m_nRequestByte << m_nRequestLast;
  s << static_cast<uint8_t>(m_pPathMgr != nullptr ? 1 : 0);
  ovnWritePathMgrHolder(m_pPathMgr, s);
  WriteSpot(s, m_StartSpot);
  WriteSpot(s, m_DestSpot);
  // A missing array is written as count 0, so the count in the stream matches the items that
  // follow.
  const int16_t items = m_pItems != nullptr ? m_nItemCount : 0;
  s << items;
  for (int16_t i = 0; i < items; ++i) {
    const ovnPathItem_t& it = m_pItems[i];
    s << it.value1 << it.value2;
    WriteSeg(s, it.segId);
    s << it.value3 << it.value4 << it.value64 << it.value16 << it.bytes[0] << it.bytes[1]
      << it.bytes[2];
  }
  const int32_t elements = m_pElements != nullptr ? m_nElementCount : 0;
  s << elements;
  for (int32_t j = 0; j < elements; ++j) {
    WriteSeg(s, m_pElements[j].segId);
    s << m_pElements[j].time << m_pElements[j].length;
  }
  s << m_bFixedSpeed << m_nFixedSpeed << m_nTotalTime << m_nTotalDist;
  return 0;
}

// The whole stream is read into locals and checked before Reset, so any failure returns -1 with
// the list untouched. The byte telling whether a path manager was held is read only to keep the
// position in the stream.
int32_t ovnCPathList::Deserialize(ovnCSerialStream& s) {
  int32_t r1 = 0, r2 = 0;
  uint8_t flag = 0, rbyte = 0, present = 0;
  int16_t r3 = 0, items = 0;
  uint32_t rlast = 0;
  ovnRouteSpot_t start, dest;
  s >> r1 >> flag >> r2 >> r3 >> rbyte >> rlast >> present;
  ReadSpot(s, start);
  ReadSpot(s, dest);
  s >> items;
  if (!Fits(s, items, ovnPathItem_t::kSerialSize)) return -1;
  std::vector<ovnPathItem_t> itemList(static_cast<size_t>(items));
  for (ovnPathItem_t& it : itemList) {
    s >> it.value1 >> it.value2;
    ReadSeg(s, it.segId);
    s >> it.value3 >> it.value4 >> it.value64 >> it.value16 >> it.bytes[0] >> it.bytes[1] >>
        it.bytes[2];
  }
  int32_t elements = 0;
  s >> elements;
  if (!Fits(s, elements, ovnPathElement_t::kSerialSize)) return -1;
  std::vector<ovnPathElement_t> elementList(static_cast<size_t>(elements));
  for (ovnPathElement_t& e : elementList) {
    ReadSeg(s, e.segId);
    s >> e.time >> e.length;
  }
  uint8_t fixed = 0;
  int16_t speed = 0;
  uint32_t time = 0, dist = 0;
  s >> fixed >> speed >> time >> dist;
  if (s.IsFailed()) return -1;

  // A path manager needs a map database handle, which only the constructor
  // has: the list read has none.
  Reset();
  // The fields are set after Reset, which would clear most of them again.
  m_nRequest1 = r1;
  m_bFlag = flag;
  m_nRequest2 = r2;
  m_nRequest3 = r3;
  m_nRequestByte = rbyte;
  m_nRequestLast = rlast;
  m_StartSpot = start;
  m_DestSpot = dest;
  SetItems(itemList.data(), items);
  if (elements > 0) {
    m_pElements = new ovnPathElementsArray_t[elements];
    for (int32_t j = 0; j < elements; ++j) m_pElements[j] = elementList[j];
    m_nElementCount = elements;
  }
  m_bFixedSpeed = fixed;
  m_nFixedSpeed = speed;
  m_nTotalTime = time;
  m_nTotalDist = dist;
  return 0;
}
