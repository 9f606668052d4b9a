/*
 * Positions a cursor on the network record that belongs to a road segment and hands that record
 * out as a segment. LocateAtLevel sets the current record directly, while LocateNext only gathers
 * candidates at a node and leaves the choice to TakeSegment, which knows the walk's direction.
 * Both drop the previous position first, so a failed search leaves the cursor empty.
 */
#include "kx/network/netcursor.h"

#include "kx/network/netreader.h"

namespace {

bool Same(kxIntPoint_t a, kxIntPoint_t b) { return a.x == b.x && a.y == b.y; }

bool OnLine(const kxNetRecord& r, const kxSegID_t& s) {
  return r.lineId == static_cast<int32_t>(s.m_nFeature) && r.linePart == s.m_nPart;
}

}  // namespace

bool kxCNetworkCursor::LocateAtLevel(const kxSegID_t& s, int32_t mode, int32_t level) {
  m_pCurrent = nullptr;
  m_next.clear();
  if (!m_pData || level < 0 || !s.IsValid() || mode < 0 || mode > 2) return false;
  // Mode 2 asks for a record with exactly the segment's point range and exists on level 0 only.
  if (mode == 2 && level != 0) return false;
  const bool forward = kxSegForward(s);
  const uint16_t map = s.MapNumber();
  const kxIntPoint_t at = kxHalvePosition(mode == 1 ? s.m_EndPoint : s.m_StartPoint);
  m_pData->RecordsAtNode(map, static_cast<uint16_t>(level), at, &m_at);
  const uint16_t lo = forward ? kxSegFrom(s) : kxSegTo(s);
  const uint16_t hi = forward ? kxSegTo(s) : kxSegFrom(s);
  for (const kxNetRecord* r : m_at) {
    if (!OnLine(*r, s)) continue;
    bool hit = false;
    // Mode 0 wants the record whose travel start is the segment's start node.
    if (mode == 0) hit = forward ? Same(r->start, at) : Same(r->end, at);
    // Mode 1 wants the record that finishes at the segment's end node. The segment may begin
    // partway along it: points 4 to 9 match a record from 2 to 9.
    if (mode == 1)
      hit = forward ? Same(r->end, at) && r->from <= lo : Same(r->start, at) && r->to >= hi;
    if (mode == 2) hit = r->from == lo && r->to == hi;
    if (hit) {
      m_pCurrent = r;
      return true;
    }
  }
  return false;
}

bool kxCNetworkCursor::TakeSegment(int32_t level, bool forward, kxSegID_t* out) {
  if (!m_pCurrent && !m_next.empty()) {
    // A walk continues from the node: the record leaving it the walk's way.
    for (const kxNetRecord* r : m_next)
      if (forward ? r->from == m_nNextNode : r->to == m_nNextNode) m_pCurrent = r;
  }
  // The candidates serve a single call; the chosen record stays current, so a repeated call yields
  // it again.
  m_next.clear();
  if (!m_pCurrent || !out || m_pCurrent->level != level) return false;
  *out = kxSegmentFromRecord(*m_pCurrent, forward);
  return true;
}

bool kxCNetworkCursor::LocateNext(const kxPosition_t& end, uint16_t map, int32_t level,
                                  const kxSegKey& key) {
  m_pCurrent = nullptr;
  m_next.clear();
  if (!m_pData || level < 0) return false;
  // One field carries two numbers: the upper 16 bits are the point index that TakeSegment
  // compares, the lower 16 bits the line part.
  m_nNextNode = static_cast<uint16_t>(key.nodeField >> 16);
  const int16_t part = static_cast<int16_t>(key.nodeField & 0xFFFF);
  m_pData->RecordsAtNode(map, static_cast<uint16_t>(level), {end.x, end.y}, &m_at);
  for (const kxNetRecord* r : m_at)
    if (r->lineId == static_cast<int32_t>(key.id) && r->linePart == part) m_next.push_back(r);
  return !m_next.empty();
}
