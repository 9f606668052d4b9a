/*
 * Finds the road segments that continue from a given one, and builds, collects and measures
 * segments for other parts of the network code. FindSuccessors works out the node at the segment's
 * end, lets the passes fill a fixed table of slots and leaves the results there; NextSuccessor
 * then hands them out one by one. The passes read the node, map, level and parameters from
 * members, so FindSuccessors must set these first. Maps of kind 1 supply network records, maps of
 * kind 2 packed lines and piece records, and the shape cache delivers the points for both.
 */
#include "kx/network/netreader.h"

#include <algorithm>
#include <cstring>

#include "kx/core/growarray.h"
#include "kx/core/mapcontext.h"
#include "kx/core/metric.h"

namespace {

bool Same(kxIntPoint_t a, kxIntPoint_t b) { return a.x == b.x && a.y == b.y; }

// Without a map context, or for a map number out of range, the kind is 0, which matches neither
// the network maps (1) nor the packed ones (2).
int32_t KindOf(uint16_t map) {
  const kxIMapContext* c = kxGetMapContext();
  return c && map < c->MapCount() ? c->MapKind(map) : 0;
}

// A speed of 0 stands for unknown. PackedPass turns it into cost 0, and NextSuccessor passes over
// such a successor.
uint32_t SpeedOf(uint32_t roadClass) {
  const kxIMapContext* c = kxGetMapContext();
  if (!c || !c->SpeedTable() || roadClass >= c->SpeedCategoryCount()) return 0;
  return c->SpeedTable()[roadClass];
}

// Index of the link word by search direction and by the way the segment
// runs on its record.
int32_t LinkIndex(int32_t direction, bool stored) { return (direction ? 0 : 2) + (stored ? 0 : 1); }

// The line a record's piece lies on; false when the piece's point range
// does not fit the line.
bool PieceLine(kxCShapeCache* cache, const kxPieceRecord& r, const kxPackedPiece& p,
               kxLineData* line) {
  kxLineKey key;
  key.map = static_cast<uint8_t>(r.map);
  key.level = static_cast<uint8_t>(r.level);
  key.id = p.lineId;
  key.part = p.linePart;
  return cache->GetLineData(key, line) && p.to < line->count && p.from < p.to;
}

}  // namespace

kxCDbNetworkReader::kxCDbNetworkReader(kxIRoadData* data, kxCShapeCache* cache,
                                       uint16_t routingSets)
    : m_pData(data),
      m_pCache(cache),
      m_nRoutingSets(routingSets),
      m_nLevel(static_cast<uint16_t>(routingSets ? routingSets - 1 : 0)) {
  m_searched.Reset();
  // The cache gets a pointer to this reader, so the reader must stay at its address for as long as
  // the cache uses its builder.
  if (m_pCache) m_pCache->SetBuilder(this);
}

int32_t kxCDbNetworkReader::SetLevel(uint16_t level) {
  // The level is stored even when it is out of range; only the result tells whether it is valid.
  // With 3 routing sets, levels 0 to 2 are.
  m_nLevel = level;
  return level < m_nRoutingSets;
}

kxSegID_t kxSegmentFromRecord(const kxNetRecord& r, bool stored) {
  kxSegID_t s = kxMakeSegment(r.map, r.level, r.lineId, r.linePart, stored ? r.from : r.to,
                              stored ? r.to : r.from);
  // The road class takes bits 10 to 12 of the class word: class 5 adds 0x1400.
  s.m_nClassWord = static_cast<uint16_t>(s.m_nClassWord | (r.roadClass & 7) << 10);
  // Positions are kept doubled in a segment, so they must be halved again before they are used to
  // look up a node.
  s.m_StartPoint = kxDoublePosition(stored ? r.start : r.end, 0);
  s.m_EndPoint = kxDoublePosition(stored ? r.end : r.start, 0);
  s.m_nFlags = (r.level & 7u) | KX_SEG_FLAG_VALID;
  kxSegSetOneWay(&s, stored ? r.oneWay : kxSwapOneWay(r.oneWay));
  kxSegSetSource(&s, kxSegSourceNetwork);
  // Point 0 is where the line begins. Travelled in stored order the segment starts there, turned
  // round it ends there. The line's other end cannot be flagged here, because the point count is
  // not at hand.
  if (r.from == 0) s.m_nFlags |= stored ? kxSegFlagFirst : kxSegFlagLast;
  return s;
}

kxSegID_t kxSegmentFromPiece(uint16_t map, uint16_t level, const kxPackedPiece& p, uint16_t a,
                             uint16_t b, const kxIntPoint_t* points, uint16_t count) {
  // The indexes a and b come in travel order, so a greater than b means running against the line's
  // stored order. Both must lie below count.
  kxSegID_t s = kxMakeSegment(map, level, p.lineId, p.linePart, a, b);
  s.m_nClassWord = static_cast<uint16_t>(s.m_nClassWord | (p.roadClass & 7) << 10);
  s.m_StartPoint = kxDoublePosition(points[a], 0);
  s.m_EndPoint = kxDoublePosition(points[b], 0);
  s.m_nFlags = KX_SEG_FLAG_VALID;
  const bool stored = a < b;
  kxSegSetOneWay(&s, stored ? p.oneWay : kxSwapOneWay(p.oneWay));
  kxSegSetSource(&s, kxSegSourcePacked);
  // First and last in travel order.
  if (std::min(a, b) == 0) s.m_nFlags |= stored ? kxSegFlagFirst : kxSegFlagLast;
  // With 5 points, a segment from 4 to 2 touches the line's last point at its travel start and is
  // therefore flagged as first.
  if (std::max(a, b) + 1u == count) s.m_nFlags |= stored ? kxSegFlagLast : kxSegFlagFirst;
  return s;
}

bool kxCDbNetworkReader::LevelRecordAt(const kxSegID_t& segment, const kxNetRecord** out) {
  kxLineKey key = kxSegLineKey(segment);
  // The lookup uses the topmost routing set, whatever level the segment or the current search has.
  key.level = static_cast<uint8_t>(m_nRoutingSets ? m_nRoutingSets - 1 : 0);
  const uint16_t lo = std::min(segment.StartIndex(), segment.EndIndex());
  const uint16_t hi = std::max(segment.StartIndex(), segment.EndIndex());
  const kxNetRecord* r = m_pData->RecordFromPoint(key, lo);
  // The record must end where the segment ends, so a segment cut out of a longer record finds
  // none.
  if (!r || r->to != hi) return false;
  *out = r;
  return true;
}

// Returns 1 on every path. When no record fits, the outputs keep their defaults: no link bits, and
// link end 255, which is beyond the 32 bits the passes test.
int32_t kxCDbNetworkReader::GetPlaceLink(const kxSegID_t& segment, int32_t direction,
                                         int32_t* placeLink, int32_t* linkEnd) {
  *placeLink = 0;
  *linkEnd = 255;
  const bool stored = kxSegRunsStored(segment);
  const uint32_t source = kxSegSource(segment);
  if (source == kxSegSourceNetwork) {
    const kxNetRecord* r = nullptr;
    if (!LevelRecordAt(segment, &r)) return 1;
    *placeLink = r->links[LinkIndex(direction, stored)];
    // The node the search looks at: the travel end going forward, else the start.
    const bool atTo = (direction != 0) == stored;
    *linkEnd = r->linkEnd[atTo ? 1 : 0];
  } else if (source == kxSegSourcePacked && (segment.m_nFlags & kxSegFlagLast)) {
    // Only a segment that reaches the end of its line in travel order gets here; a packed segment
    // inside its line keeps the defaults.
    const uint16_t lo = std::min(segment.StartIndex(), segment.EndIndex());
    const uint16_t hi = std::max(segment.StartIndex(), segment.EndIndex());
    size_t i = 0;
    bool with = false;
    const kxPieceRecord* r = m_pData->PieceRecordOf(kxSegLineKey(segment), lo, hi, &i);
    if (!r || !PieceRunsWithRecord(*r, i, &with)) return 1;
    // Runs in the record's order when the piece and the segment agree.
    const bool along = with == stored;
    *placeLink = r->links[LinkIndex(direction, along)];
    const bool atEnd = (direction != 0) == along;
    *linkEnd = r->linkEnd[atEnd ? 1 : 0];
  }
  return 1;
}

// A piece stores its range with from below to, which does not tell its direction within the
// record. That is found by following the chain from the record's start: each piece must touch the
// current position with one end, and its other end becomes the new position. If the record starts
// at point 5 of a piece from 2 to 5, the piece runs against the record and the chain goes on from
// point 2. A gap in the chain makes the call fail.
bool kxCDbNetworkReader::PieceRunsWithRecord(const kxPieceRecord& r, size_t i, bool* with) {
  kxIntPoint_t at = r.start;
  for (size_t k = 0; k <= i && k < r.pieces.size(); ++k) {
    const kxPackedPiece& p = r.pieces[k];
    kxLineData line;
    if (!PieceLine(m_pCache, r, p, &line)) return false;
    if (Same(line.points[p.from], at)) {
      *with = true;
      at = line.points[p.to];
    } else if (Same(line.points[p.to], at)) {
      *with = false;
      at = line.points[p.from];
    } else {
      return false;
    }
  }
  return i < r.pieces.size();
}

bool kxCDbNetworkReader::PieceAway(const kxPieceRecord& r, size_t i, kxIntPoint_t at,
                                   kxSegID_t* out) {
  if (i >= r.pieces.size()) return false;
  const kxPackedPiece& p = r.pieces[i];
  kxLineData line;
  if (!PieceLine(m_pCache, r, p, &line)) return false;
  // When both ends of the piece lie at the position, the stored direction wins, as this test comes
  // first.
  if (Same(line.points[p.from], at))
    *out = kxSegmentFromPiece(r.map, r.level, p, p.from, p.to, line.points, line.count);
  else if (Same(line.points[p.to], at))
    *out = kxSegmentFromPiece(r.map, r.level, p, p.to, p.from, line.points, line.count);
  else
    return false;
  return true;
}

bool kxCDbNetworkReader::AddNext(const kxSuccessor_t& s) {
  if (m_nSlotCount >= kxSuccessorSlots) {
    // A full table is no error for the search; the refused successors are merely counted.
    ++m_nRefused;
    return false;
  }
  AddSlot(m_nSlotCount, s);
  return true;
}

// Does not check the index: callers must keep it from 0 to below kxSuccessorSlots. An index beyond
// the count leaves unused slots in between, which readers recognise by their used mark.
void kxCDbNetworkReader::AddSlot(int32_t index, const kxSuccessor_t& s) {
  m_slots[index].s = s;
  m_slots[index].stored = 1;
  m_slots[index].used = 1;
  m_nSlotCount = std::max(m_nSlotCount, index + 1);
}

// The parameters steer the search through w: w[0] is nonzero for a forward search, w[1] lets a
// packed segment go on to network records, w[2] lets other segments reach piece records, w[5]
// selects the kinds of map to return and w[6] is the level. In w[4], 0 applies both one-way rules
// and link bits, 1 only the link bits, 2 only the one-way rules, and other values neither.
int32_t kxCDbNetworkReader::FindSuccessors(const kxSegID_t& segment,
                                           const kxSuccessorParams_t& params,
                                           const int32_t* startPlaceLink) {
  if (!segment.IsValid()) return 0;
  const int32_t* w = params.w;
  m_searched = segment;
  const bool levelValid = w[6] >= 0 && SetLevel(static_cast<uint16_t>(w[6]));
  m_node = kxHalvePosition(segment.m_EndPoint);
  m_nMap = segment.MapNumber();
  m_nEndType = kxEndTypeOf(segment.m_EndPoint);
  const int32_t kind = KindOf(m_nMap);
  // An end type belongs to the level the segment was made for. If the low three flag bits name
  // another level than the one searched, the type is worked out anew; type 3 is left alone and
  // makes the search return 0.
  if (levelValid && m_nEndType != 3 && (segment.m_nFlags & 7u) != static_cast<uint32_t>(w[6])) {
    if (kind == 1 && m_nLevel + 1 >= m_nRoutingSets) {
      std::vector<const kxNetRecord*> at;
      m_pData->RecordsAtNode(m_nMap, m_nLevel, m_node, &at);
      if (at.empty()) {
        // No network record of the top level ends here, so only packed lines can continue.
        m_nEndType = 2;
      } else {
        const kxNetRecord* r = at.front();
        // The marker tells which end of the record is open: 0 both, 1 the start, 2 the end. At an
        // open end the network pass is enough; otherwise the packed pass follows it.
        const bool open = r->endMarker == 0 || (r->endMarker == 1 && Same(m_node, r->start)) ||
                          (r->endMarker == 2 && Same(m_node, r->end));
        m_nEndType = open ? 0 : 1;
      }
    } else {
      m_nEndType = 0;
    }
  }
  m_nPlaceLink = 0;
  if (levelValid) {
    int32_t end = 255;
    if (w[4] != 0 && w[4] != 1)
      m_nPlaceLink = 0;
    else if (startPlaceLink)
      m_nPlaceLink = *startPlaceLink;
    else
      GetPlaceLink(segment, w[0], &m_nPlaceLink, &end);
  }
  // Copied before the passes run, because they and later NextSuccessor calls read the parameters
  // from here.
  m_params = params;
  m_nFlag11 = (segment.m_nFlags >> 11) & 1u;
  m_nSource = kxSegSource(segment);
  // Must come before the count is reset, as the count limits the loop. A mark left over could
  // reappear when AddSlot later jumps over that slot.
  for (int32_t k = 0; k < m_nSlotCount; ++k) m_slots[k].used = 0;  // beyond it none is used
  m_nSlotCount = m_nNext = m_nNetworkSlots = 0;
  m_nRefused = 0;
  bool ok = false;
  switch (m_nEndType) {
    case 0: ok = NetworkPass(); break;
    // The order matters: the packed pass compares its segments with the slots already filled and
    // drops those the network pass has found.
    case 1: ok = NetworkPass() && PackedPass(); break;
    case 2: ok = PackedPass(); break;
    default: return 0;
  }
  // A packed road segment inside its line also moves along the line.
  if (ok && (w[5] == 0 || w[5] == 2) && m_nSource == kxSegSourcePacked &&
      !(segment.m_nFlags & kxSegFlagLast))
    ok = LineMoves();
  return ok;
}

// Offers up to two moves for a segment inside its line: turning back over it and going on along
// the record.
bool kxCDbNetworkReader::LineMoves() {
  const int32_t* w = m_params.w;
  const kxSegID_t& seg = m_searched;
  const kxLineKey key = kxSegLineKey(seg);
  const uint16_t lo = std::min(seg.StartIndex(), seg.EndIndex());
  const uint16_t hi = std::max(seg.StartIndex(), seg.EndIndex());
  size_t i = 0;
  const kxPieceRecord* r = lo < hi ? m_pData->PieceRecordOf(key, lo, hi, &i) : nullptr;
  if (!r) return false;
  const uint32_t b = r->PieceCost();
  // The one-way codes read in travel direction: 0 is open along it, 1 open against it, 2 open both
  // ways and 3 closed. Turning back is therefore refused for 0 and 3, going on for 1 and 3.
  const bool rules = w[4] == 0 || w[4] == 2;
  const uint32_t oneWay = kxSegOneWay(seg);
  kxSuccessor_t base{};
  base.cost[0] = base.cost[1] = b;
  // The value -2 marks link data still to be fetched; NextSuccessor does so only if the successor
  // is actually asked for.
  base.linkEnd = base.otherEnd = -2;
  if (!(rules && (oneWay == 0 || oneWay == 3))) {
    kxSuccessor_t back = base;
    back.segment = seg;
    back.segment.Reverse();
    back.segment.m_nFlags &= ~KX_SEG_FLAG_NETLEVEL_MASK;
    if (!Held(back.segment)) AddNext(back);
  }
  if (rules && (oneWay == 1 || oneWay == 3)) return true;
  const kxPackedPiece& p = r->pieces[i];
  const bool stored = kxSegRunsStored(seg);
  // The end of the piece in travel direction. For a piece from 2 to 9, a segment from 2 to 5 is
  // followed by 5 to 9, and one from 9 to 5 by 5 to 2.
  const uint16_t pieceEnd = stored ? p.to : p.from;
  kxSuccessor_t next = base;
  if (seg.EndIndex() == pieceEnd) {
    // On to the record's next piece along the travel direction; at the
    // record's end the node's records carry on.
    bool with = false;
    if (!PieceRunsWithRecord(*r, i, &with)) return false;
    const bool along = with == stored;
    // No piece is left in this direction: the last has no follower, the first no predecessor.
    if (along ? i + 1 >= r->pieces.size() : i == 0) return true;
    kxLineData line;
    if (!m_pCache->GetLineData(key, &line) || seg.EndIndex() >= line.count) return false;
    const kxIntPoint_t at = line.points[seg.EndIndex()];
    if (!PieceAway(*r, along ? i + 1 : i - 1, at, &next.segment)) return false;
    // That piece's own one-way code holds as well.
    const uint32_t f = kxSegOneWay(next.segment);
    if (rules && (f == 3 || (w[0] ? f == 1 : f == 0))) return true;
  } else {
    // The rest of the piece, cut at the segment's end.
    kxLineData line;
    if (!m_pCache->GetLineData(key, &line) || p.to >= line.count) return false;
    next.segment =
        kxSegmentFromPiece(static_cast<uint16_t>(key.map), static_cast<uint16_t>(key.level), p,
                           seg.EndIndex(), pieceEnd, line.points, line.count);
    next.segment.m_nFlags |= kxSegFlagSplit;
  }
  if (!Held(next.segment)) AddNext(next);
  return true;
}

// Skips unused slots, since NetworkPass may leave gaps in the table.
bool kxCDbNetworkReader::Held(const kxSegID_t& s) const {
  for (int32_t k = 0; k < m_nSlotCount; ++k)
    if (m_slots[k].used && kxSegIDSameDirection(m_slots[k].s.segment, s) &&
        m_slots[k].s.segment.StartIndex() == s.StartIndex())
      return true;
  return false;
}

// Searches all maps of kind 2 on level 0. A record that both starts and ends at the node is
// offered twice, once from each end.
bool kxCDbNetworkReader::PieceRecordPass() {
  const int32_t* w = m_params.w;
  const kxIMapContext* c = kxGetMapContext();
  if (!c) return false;
  std::vector<const kxPieceRecord*> at;
  const bool rules = w[4] == 0 || w[4] == 2;
  for (uint16_t m = 0; m < c->MapCount(); ++m) {
    if (c->MapKind(m) != 2) continue;
    m_pData->PieceRecordsAtNode(m, 0, m_node, &at);
    for (const kxPieceRecord* r : at) {
      for (int end = 0; end < 2; ++end) {
        // The first piece runs away from the record's start, the last one
        // (turned round) from its end.
        if (!Same(end ? r->end : r->start, m_node) || r->pieces.empty()) continue;
        kxSuccessor_t s{};
        if (!PieceAway(*r, end ? r->pieces.size() - 1 : 0, m_node, &s.segment)) return false;
        const bool along = end == 0;
        s.cost[0] = s.cost[1] = r->PieceCost();
        s.placeLink = r->links[LinkIndex(w[0], along)];
        s.linkEnd = r->linkEnd[end];
        // For end 0 the link end at the node is entry 0 and the far one entry 1; for end 1 they
        // are exchanged.
        s.otherEnd = r->linkEnd[1 - end];
        const uint32_t f = kxSegOneWay(s.segment);
        bool closed = rules && (f == 3 || (w[0] ? f == 1 : f == 0));
        // Each bit of the link mask closes one link end: mask 5 closes the ends 0 and 2. The mask
        // applies to records of the segment's own map, and to other maps only if its own map is
        // not of kind 1. The bound of 32 keeps the shift within the word.
        if ((m == m_nMap || KindOf(m_nMap) != 1) && s.linkEnd < 32 &&
            ((static_cast<uint32_t>(m_nPlaceLink) >> s.linkEnd) & 1u))
          closed = true;
        // A closed successor keeps its place in the table with cost 0, which NextSuccessor treats
        // as not passable.
        if (closed) s.cost[0] = s.cost[1] = 0;
        if (!AddNext(s)) return true;
      }
    }
  }
  return true;
}

bool kxCDbNetworkReader::NetworkPass() {
  const int32_t* w = m_params.w;
  // Packed road records at the node come first, each piece at its end.
  const bool packed = m_nSource == kxSegSourcePacked || m_nSource == 3;
  if (m_nLevel == 0 && (packed || w[2]) && !PieceRecordPass()) return false;
  // A packed segment without w[1] stops here, with only the piece records found on level 0.
  if (m_nSource == kxSegSourcePacked && !w[1]) {
    m_nNetworkSlots = m_nSlotCount;
    return true;
  }
  const kxIMapContext* c = kxGetMapContext();
  if (!c) return false;
  const uint16_t maps = c->MapCount();
  // The restriction to the segment's own map is lifted for packed segments and for those with flag
  // bit 11 set.
  const bool restrict = m_bRestrict && m_nSource != kxSegSourcePacked && !m_nFlag11;
  int32_t base = m_nSlotCount;
  std::vector<const kxNetRecord*>& at = m_at;
  for (uint16_t m = 0; m < maps; ++m) {
    if (c->MapKind(m) != 1) continue;
    if ((maps < 2 || restrict) && m != m_nMap) continue;
    m_pData->RecordsAtNode(m, m_nLevel, m_node, &at);
    int32_t highest = -1;
    for (const kxNetRecord* r : at) {
      // A record that starts and ends at the node is taken in its stored direction.
      const bool stored = Same(r->start, m_node);
      const int32_t linkEnd = stored ? r->linkEnd[0] : r->linkEnd[1];
      const int32_t otherEnd = stored ? r->linkEnd[1] : r->linkEnd[0];
      highest = std::max(highest, linkEnd);
      // A link end number past the last slot would write beyond the table.
      if (base + linkEnd >= kxSuccessorSlots) {
        ++m_nRefused;
        continue;
      }
      kxSuccessor_t s{};
      s.segment = kxSegmentFromRecord(*r, stored);
      s.cost[0] = s.cost[1] = r->cost;
      s.pieceData = r->attributes;
      s.placeLink = r->links[LinkIndex(w[0], stored)];
      s.linkEnd = linkEnd;
      s.otherEnd = otherEnd;
      bool closed = false;
      if (w[4] == 0 || w[4] == 2) {
        // In a forward search cc is true when the record would be left against its stored order,
        // in a backward search when along it. A record with code 0 is thus closed to a forward
        // search from its end, and to a backward search from its start.
        const bool cc = stored == (w[0] == 0);
        closed = r->oneWay == 3 || (r->oneWay == 0 && cc) || (r->oneWay == 1 && !cc);
      }
      if ((m == m_nMap || KindOf(m_nMap) != 1) && linkEnd < 32 &&
          ((static_cast<uint32_t>(m_nPlaceLink) >> linkEnd) & 1u))
        closed = true;
      if (closed) s.cost[0] = s.cost[1] = 0;
      // The slot follows from the link end number, not from the order of the records. With base 4,
      // the link ends 0, 1 and 3 fill the slots 4, 5 and 7, and slot 6 stays unused.
      AddSlot(base + linkEnd, s);
    }
    // Link ends start again at 0 in the next map, so its slots begin after the highest one of this
    // map. A map without records leaves the base as it was.
    base += highest + 1;
  }
  m_nNetworkSlots = m_nSlotCount;
  return true;
}

void kxCDbNetworkReader::ResolveLineEnds(kxSegID_t* segment, uint16_t level) const {
  for (kxPosition_t* end : {&segment->m_StartPoint, &segment->m_EndPoint}) {
    if (kxEndTypeOf(*end) != 3) continue;
    std::vector<const kxNetRecord*> at;
    m_pData->RecordsAtNode(segment->MapNumber(), level, kxHalvePosition(*end), &at);
    // FindSuccessors gives up on type 3. Type 2 sends a later search to the packed lines alone,
    // type 1 to the network records first.
    kxSetEndType(end, at.empty() ? 2u : 1u);
  }
}

bool kxCDbNetworkReader::PackedPass() {
  const int32_t* w = m_params.w;
  if (KindOf(m_nMap) != 2) return true;
  std::vector<kxLineKey> lines;
  m_pData->LinesAtPoint(m_nMap, 0, m_node, &lines);
  for (const kxLineKey& key : lines) {
    const kxPackedList* list = m_pCache->GetPackedSegments(key, 0);
    kxLineData line;
    if (!list || !m_pCache->GetLineData(key, &line)) return false;
    for (size_t i = 0; i < list->size(); ++i) {
      kxSegID_t s;
      if (!kxSegmentFromPacked(key, line.points, line.count, *list, i, 0, &s)) return false;
      const bool fromHere = Same(line.points[s.StartIndex()], m_node);
      const bool toHere = Same(line.points[s.EndIndex()], m_node);
      // A line found at the node may have several segments, and those that do not end there are no
      // successors.
      if (!fromHere && !toHere) continue;
      if (toHere) s.Reverse();  // run away from the node
      const uint32_t oneWay = (w[4] == 0 || w[4] == 2) ? kxSegOneWay(s) : 2u;
      // Forward searches follow the ways open from the node, backward ones
      // the ways open towards it.
      if (oneWay == 3 || (w[0] ? oneWay == 1 : oneWay == 0)) continue;
      bool held = false;
      for (int32_t k = 0; k < m_nSlotCount && !held; ++k)
        held = m_slots[k].used && kxSegIDSameDirection(m_slots[k].s.segment, s);
      if (held) continue;
      if (m_nSlotCount >= kxSuccessorSlots) {
        ++m_nRefused;
        return true;
      }
      uint32_t length = 0;
      const uint16_t lo = std::min(s.StartIndex(), s.EndIndex());
      const uint16_t hi = std::max(s.StartIndex(), s.EndIndex());
      for (uint16_t p = lo; p < hi; ++p)
        length += kxSegmentPieceLength(line.points[p], line.points[p + 1]);
      const uint32_t speed = SpeedOf(s.RoadClass());
      kxSuccessor_t out{};
      // Its ends are nodes of the packed lines, not route start points: a
      // search from them runs the packed road pass, after the network record
      // pass where a network record of the level ends there too.
      ResolveLineEnds(&s, m_nLevel);
      out.segment = s;
      // Length 1500 at speed 50 costs 3000. The division cuts off the fraction, and the product is
      // 32 bits wide, so lengths up to 42949672 fit.
      out.cost[0] = out.cost[1] = speed ? 100u * length / speed : 0u;
      // The value -1 means there is no link end; unlike -2 it does not make NextSuccessor fetch
      // one.
      out.linkEnd = out.otherEnd = -1;
      AddSlot(m_nSlotCount, out);
    }
  }
  return true;
}

// Each call moves on through the table, so a slot is handed out at most once per search. With w[5]
// at 0, maps of kind 1 are left out, with 1 only those are returned, and other values let every
// kind pass.
int32_t kxCDbNetworkReader::NextSuccessor(kxSuccessor_t* out, int32_t* placeLink) {
  (void)placeLink;
  const int32_t which = m_params.w[5];
  while (m_nNext < m_nSlotCount) {
    Slot& slot = m_slots[m_nNext++];
    if (!slot.used || slot.s.cost[0] == 0) continue;
    const int32_t kind = KindOf(slot.s.segment.MapNumber());
    if ((which == 0 && kind == 1) || (which == 1 && kind != 1)) continue;
    if (slot.s.linkEnd == -2) {
      int32_t link = 0, end = 255;
      if (!GetPlaceLink(slot.s.segment, m_params.w[0], &link, &end)) return 0;
      slot.s.placeLink = link;
      slot.s.linkEnd = end;
    }
    if (out) *out = slot.s;
    return 1;
  }
  return 0;
}

// Direction mode 3 takes each segment both ways, 0 only the ways its one-way code leaves open, 1
// those with flag bit 21 set, and 2 those that meet either condition. A full output list still
// returns 1 and is reported through full.
int32_t kxCDbNetworkReader::CollectInRect(const kxIntRect_t& rect, uint16_t level,
                                          int32_t directionMode, kxISegIDList* out, int32_t* full,
                                          bool kind2Pass) {
  if (full) *full = 0;
  const kxIMapContext* c = kxGetMapContext();
  if (!c || !out) return 0;
  std::vector<kxLineKey> candidates;
  for (uint16_t m = 0; m < c->MapCount(); ++m) {
    const int32_t kind = c->MapKind(m);
    // One call covers either the maps of kind 1 or, on level 0 only, those of kind 2.
    if (kind2Pass ? (kind != 2 || level != 0) : kind != 1) continue;
    m_pData->LinesInRect(m, level, rect, &candidates);
  }
  if (m_pCandidates) {
    // The shape store's list holds this search's line record references.
    m_pCandidates->Clear();
    for (const kxLineKey& key : candidates) {
      uint8_t ref[kxCCandidateList::kElementSize];
      kxPutLineRecordRef(key, ref);
      if (!m_pCandidates->Add(ref)) return 0;
    }
    candidates.clear();
    for (uint32_t i = 0; i < m_pCandidates->Count(); ++i)
      candidates.push_back(kxGetLineRecordRef(m_pCandidates->At(i)));
  }
  for (const kxLineKey& key : candidates) {
    const kxPackedList* list = m_pCache->GetPackedSegments(key, level);
    kxLineData line;
    if (!list || !m_pCache->GetLineData(key, &line)) continue;
    for (size_t i = 0; i < list->size(); ++i) {
      kxSegID_t s;
      if (!kxSegmentFromPacked(key, line.points, line.count, *list, i, level, &s)) break;
      bool inside = false;
      // Only vertices are tested, so a segment that crosses the rectangle without a vertex inside
      // is not collected.
      for (uint16_t p = s.StartIndex(); p <= s.EndIndex() && !inside; ++p)
        inside = line.points[p].x >= rect.xmin && line.points[p].x <= rect.xmax &&
                 line.points[p].y >= rect.ymin && line.points[p].y <= rect.ymax;
      if (!inside) continue;
      const uint32_t h = kxSegOneWay(s);
      const bool flagged = (s.m_nFlags >> 21) & 1u;
      const bool flagMode = directionMode == 1 || directionMode == 2;
      const bool openMode = directionMode == 0 || directionMode == 2;
      if (directionMode == 3 || (flagMode && flagged) || (openMode && h != 1 && h != 3)) {
        if (!out->Add(s)) {
          if (full) *full = 1;
          return 1;
        }
      }
      // The same segment turned round, with the one-way test mirrored: in mode 0, code 2 yields
      // both directions, code 0 only the first and code 1 only this one.
      if (directionMode == 3 || (flagMode && flagged) || (openMode && h != 0 && h != 3)) {
        kxSegID_t r = s;
        r.Reverse();
        if (!out->Add(r)) {
          if (full) *full = 1;
          return 1;
        }
      }
    }
  }
  return 1;
}

int32_t kxCDbNetworkReader::AddLineSegments(const kxLineKey& key, uint16_t levelIndex,
                                            kxISegIDList* out) {
  const kxIMapContext* c = kxGetMapContext();
  if (!c || key.map >= c->MapCount() || levelIndex >= c->LevelCount(key.map)) return 0;
  const kxPackedList* list = m_pCache->GetPackedSegments(key, levelIndex);
  kxLineData line;
  if (!list || !m_pCache->GetLineData(key, &line)) return 0;
  for (size_t i = 0; i < list->size(); ++i) {
    kxSegID_t s;
    if (!kxSegmentFromPacked(key, line.points, line.count, *list, i, levelIndex, &s)) return 0;
    // Segments added before a failure remain in the list.
    if (!out->Add(s)) return 0;
  }
  return 1;
}

// Covers the whole line without gaps, each segment beginning where the last one ended. For 10
// points with records from 0 to 3 and from 6 to 9, the result is 0 to 3, a filler from 3 to 6, and
// 6 to 9.
bool kxCDbNetworkReader::BuildPackedFromNetwork(const kxLineKey& key, const kxLineData& line,
                                                uint16_t level, kxPackedList* out) {
  // A line needs two points, and its last index must fit the index field of a segment.
  if (line.count < 2 || line.count - 1u > KX_SEG_INDEX_MASK) return false;
  kxLineKey rkey = key;
  rkey.level = static_cast<uint8_t>(level);
  const uint16_t last = static_cast<uint16_t>(line.count - 1);
  uint16_t at = 0;
  while (at < last) {
    const kxNetRecord* r = m_pData->RecordFromPoint(rkey, at);
    kxSegID_t s;
    if (r && r->to > at && r->to <= last) {
      s = kxSegmentFromRecord(*r, true);
      // The record was looked up under another level than the key's. The low ten bits are
      // therefore replaced by those for the key's map and level, while the road class above them
      // stays.
      s.m_nClassWord = static_cast<uint16_t>(
          (s.m_nClassWord & ~0x3FFu) | kxMakeSegment(key.map, key.level, 0, 0, 0, 0).m_nClassWord);
    } else {
      // No record starts here: the line runs on to the next record's start.
      uint16_t to = static_cast<uint16_t>(at + 1);
      while (to < last && !m_pData->RecordFromPoint(rkey, to)) ++to;
      s = kxMakeSegment(key.map, key.level, key.id, key.part, at, to);
      // A filler has no record to take a code from and is open both ways.
      kxSegSetOneWay(&s, 2);
      kxSegSetSource(&s, kxSegSourcePacked);
    }
    // Both flags are set afresh, because kxSegmentFromRecord knows only about point 0 and cannot
    // tell the line's last point.
    s.m_nFlags &= ~(kxSegFlagFirst | kxSegFlagLast);
    if (s.StartIndex() == 0) s.m_nFlags |= kxSegFlagFirst;
    if (s.EndIndex() == last) s.m_nFlags |= kxSegFlagLast;
    kxPackedSegment p;
    kxPackSegment(s, &p);
    out->push_back(p);
    // The end index lies beyond the old position in both branches, so the loop comes to an end.
    at = s.EndIndex();
  }
  return true;
}

const kxIntPoint_t* kxCDbNetworkReader::GetShapePoints(const kxSegID_t& segment, uint16_t* count) {
  kxLineData line;
  if (!m_pCache->GetSegmentLine(segment, &line)) return nullptr;
  // The points come in the line's stored order whatever the travel direction: a segment from 7 to
  // 4 yields four points beginning with point 4. The result points into the line's own array, with
  // no copy made here.
  const uint16_t lo = std::min(segment.StartIndex(), segment.EndIndex());
  const uint16_t hi = std::max(segment.StartIndex(), segment.EndIndex());
  // The identifier's indexes are checked against the line it names.
  if (hi >= line.count) return nullptr;
  if (count) *count = static_cast<uint16_t>(hi - lo + 1);
  return line.points + lo;
}
