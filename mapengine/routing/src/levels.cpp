/*
 * Turns a road segment into the matching segments of another level or of the detail maps and hands
 * them to a visitor. Changes of level walk along one road record, from node to node. Generalised
 * segments and chain entries are instead matched by their end positions and turned to the
 * direction of the input, and a collector decides which of these matches reach the visitor. The
 * network, generalised and chain sources are held by the expander; a call that needs one that is
 * not set returns 0.
 */
#include "kx/routing/levels.h"

#include <algorithm>

#include "kx/routing/chainitems.h"

// Of the two nodes only the to-node enters the key, which keeps the directions apart: 3 to 4 and 4
// to 3 of one record differ.
kxSegKey kxSegKey::Of(const kxSegID_t& s) {
  return {s.m_nFeature, static_cast<uint32_t>(kxSegTo(s)) << 16 | static_cast<uint16_t>(s.m_nPart),
          static_cast<uint16_t>(s.MapLevel() << 8 | s.MapNumber())};
}

// Leaves the nodes out, so successive segments of one record in one direction match.
bool kxSegSameRoad(const kxSegID_t& a, const kxSegID_t& b) {
  return a.m_nFeature == b.m_nFeature && a.m_nPart == b.m_nPart && a.MapNumber() == b.MapNumber() &&
         a.MapLevel() == b.MapLevel() && kxSegForward(a) == kxSegForward(b);
}

// A lower target gives the run of segments that covers s, a higher one the single segment found
// there, and the segment's own level gives s itself.
int32_t kxCLevelExpander::ToLevel(const kxSegID_t& s, int32_t target, kxCSegmentVisitor* v) {
  if (!m_table || !v || target < 0 || target >= m_table->levels || target >= 8) return 0;
  uint16_t map = s.MapNumber();
  if (map >= m_table->maps.size()) return 0;
  const kxRoutingDescriptor& d = m_table->maps[map];
  if (d.kind != 1 || s.MapLevel() >= d.subLevels[target]) return 0;
  int32_t own = kxSegLevel(s);
  if (own == target) {
    v->Add(s);
    return 1;
  }
  if (target < own) return WalkLevel(s, target, v);
  kxSegID_t found;
  if (!FindAtLevel(s, own, target, &found)) return 0;
  return v->Add(found);
}

// Adds segments until one reaches or passes the to-node of s: for 4 to 9 the steps 4-6, 6-8 and
// 8-11 are all added. Against the record's direction the node numbers fall, so the comparison
// turns round. On a 0 the visitor may already hold part of the run.
int32_t kxCLevelExpander::WalkLevel(const kxSegID_t& s, int32_t level, kxCSegmentVisitor* v) {
  if (!m_net || !m_net->LocateAtLevel(s, 0, level)) return 0;
  bool forward = kxSegForward(s);
  kxSegID_t cur;
  if (!m_net->TakeSegment(level, forward, &cur)) return 0;
  // Bounded by the node numbers: each step must advance by at least one.
  for (int32_t steps = 0; steps <= 0x2000; ++steps) {
    if (!v->Add(cur)) return 0;
    if (forward ? kxSegTo(cur) >= kxSegTo(s) : kxSegTo(cur) <= kxSegTo(s)) return 1;
    if (!NextAlongLevel(&cur, level)) return 0;
  }
  return 0;
}

// Moves s on by one segment, and only on success. The next one must belong to the same record and
// direction and start at the node where s ends, so the walk cannot turn into a crossing road.
int32_t kxCLevelExpander::NextAlongLevel(kxSegID_t* s, int32_t level) {
  if (!m_net || !m_net->LocateNext(s->EndPoint(), s->MapNumber(), level, kxSegKey::Of(*s)))
    return 0;
  kxSegID_t next;
  if (!m_net->TakeSegment(level, kxSegForward(*s), &next)) return 0;
  if (!kxSegSameRoad(next, *s) || kxSegFrom(next) != kxSegTo(*s)) return 0;
  *s = next;
  return 1;
}

// Steps along the current level until a place is found that also exists at the target level. The
// search runs forward even for a reversed segment; the direction of s comes back when the result
// is taken.
int32_t kxCLevelExpander::FindAtLevel(const kxSegID_t& s, int32_t current, int32_t target,
                                      kxSegID_t* out) {
  if (!m_net) return 0;
  kxSegID_t copy = s;
  if (!kxSegForward(copy)) copy.Reverse();
  for (int32_t steps = 0; !m_net->LocateAtLevel(copy, 1, target); ++steps)
    if (steps > 0x2000 || !NextAlongLevel(&copy, current)) return 0;
  return m_net->TakeSegment(target, kxSegForward(s), out) ? 1 : 0;
}

// 1 when segment n is the first or last of its record and the classes at that end agree. A record
// of a single segment is both, so both ends must agree. Comparing a record with itself leaves just
// the question whether n is at an end.
int32_t kxCLevelExpander::EndsMatch(uint16_t n, const kxNetRecordEnds& self,
                                    const kxNetRecordEnds& other) {
  bool first = n == 0, last = n + 1 == self.segmentCount;
  if (!first && !last) return 0;
  if (first) {
    // The other record may run the opposite way, in which case its end lies at this start.
    uint8_t c = other.start == self.start ? other.startClass : other.endClass;
    if (c != self.startClass) return 0;
  }
  if (last) {
    uint8_t c = other.end == self.end ? other.endClass : other.startClass;
    if (c != self.endClass) return 0;
  }
  return 1;
}

// Until a boundary segment comes, all are added. The first one calls Break if others went before
// it, and from then on only boundary segments pass. Inner, inner, boundary, inner, boundary gives
// Add, Add, Break and Add, nothing, Add. A skipped segment still returns 1, so the caller goes on.
int32_t kxCBoundaryCollector::Offer(const kxSegID_t& s, bool boundary) {
  switch (m_state) {
    case 0: m_state = boundary ? 3 : 1; return m_visitor->Add(s);
    case 1:
    case 2:
      if (boundary) m_visitor->Break();
      m_state = boundary ? 3 : 2;
      return m_visitor->Add(s);
    default: return boundary ? m_visitor->Add(s) : 1;
  }
}

int32_t kxCLevelExpander::DetailSegments(const kxSegID_t& network, const kxNetRecordEnds& ends,
                                         uint16_t number, bool reverse, kxCSegmentVisitor* v) {
  if (!m_gen || !m_table || !v) return 0;
  v->Break();
  kxCBoundaryCollector collector(v);
  kxPosition_t start = network.StartPoint(), end = network.EndPoint();
  for (size_t map = 0; map < m_table->maps.size(); ++map) {
    const kxRoutingDescriptor& d = m_table->maps[map];
    if (d.kind != 1) continue;
    std::vector<kxDetailCandidate> found;
    if (!m_gen->SearchDetail(static_cast<uint16_t>(map), d.layers[0], start, &found)) return 0;
    for (const kxDetailCandidate& c : found) {
      bool same = c.first == start && c.last == end;
      bool opposite = c.first == end;
      if (!same && !opposite) continue;
      bool boundary = EndsMatch(number, ends, c.ends) != 0;
      kxSegID_t seg = c.forward;
      // Two reversals cancel out: a candidate that runs against the network segment stays as it is
      // when the opposite direction is wanted.
      if (opposite != reverse) seg.Reverse();
      if (!collector.Offer(seg, boundary)) return 0;
    }
  }
  return v->Finish() ? 1 : 0;
}

namespace {

// Collects the detail segments, then hands them on.
struct SegmentList : kxCSegmentVisitor {
  int32_t Add(const kxSegID_t& s) override {
    items.push_back(s);
    return 1;
  }
  std::vector<kxSegID_t> items;
};

}  // namespace

int32_t kxCLevelExpander::ExpandGeneralised(const kxSegID_t& s, int32_t target,
                                            kxCSegmentVisitor* v) {
  if (!m_gen || !m_table || !v) return 0;
  uint16_t map = s.MapNumber();
  if (map >= m_table->maps.size() || m_table->maps[map].kind != 2) return 0;
  kxSegID_t network;
  kxNetRecordEnds ends{};
  uint16_t number = 0;
  if (!m_gen->FindGeneralised(s, &network, &ends, &number)) return 0;
  bool reverse = kxSegForward(s) != kxSegForward(network);
  // Gathered in full before v gets any, so a failed search adds nothing to it.
  SegmentList list;
  if (!DetailSegments(network, ends, number, reverse, &list)) return 0;
  for (const kxSegID_t& d : list.items) {
    // Target 0 takes the detail segments as they are; other levels walk each of them.
    if (target != 0 ? !WalkLevel(d, target, v) : !v->Add(d)) return 0;
  }
  return 1;
}

int32_t kxCLevelExpander::CollectChain(const kxSegID_t& s, kxCChainItemList* list) {
  if (!m_chains || !m_table) return 0;
  uint16_t map = m_table->chainMap;
  if (map >= m_table->maps.size()) return 0;
  kxPosition_t start = s.StartPoint(), end = s.EndPoint();
  if (!m_chains->OpenChains(m_table->maps[map].chainRecordType, map, start)) return 0;
  std::vector<kxPosition_t> points;
  kxChainEntry e{};
  int32_t matched = -1;
  while (m_chains->NextChain(&points, &e.id, &e.sub, e.attributes, &matched)) {
    int32_t n = static_cast<int32_t>(points.size());
    if (matched < 0 || matched >= n) continue;
    int32_t found = -1;
    // Searches after the matched node first, then before it, nearest first. With the match at 3
    // and the end position at nodes 1 and 5, node 5 is taken.
    for (int32_t k = matched + 1; k < n && found < 0; ++k)
      if (points[k] == end) found = k;
    for (int32_t k = matched - 1; k >= 0 && found < 0; --k)
      if (points[k] == end) found = k;
    if (found < 0) continue;
    e.start = start;
    e.end = end;
    e.recordType = m_table->maps[map].chainRecordType;
    e.chainMap = map;
    e.fromNode = static_cast<uint16_t>(matched);
    e.toNode = static_cast<uint16_t>(found);
    if (!list->Append(e)) {
      // The early exit must close the chains as well.
      m_chains->CloseChains();
      return 0;
    }
  }
  m_chains->CloseChains();
  return 1;
}

// Looks up the detail segment for the entry's whole node range, then for the range shortened by a
// node at either end. Out values are written only on success.
int32_t kxCLevelExpander::ResolveChainEntry(const kxChainEntry& e, kxSegID_t* out, bool* boundary) {
  if (!m_chains) return 0;
  kxDetailKey key{e.chainMap, e.recordType, e.id, e.sub, e.fromNode, e.toNode};
  kxSegID_t seg;
  kxNetRecordEnds ends{};
  uint16_t number = 0;
  // Turns the segment if it starts elsewhere, then still requires both ends to lie on the entry's.
  auto oriented = [&](kxSegID_t& g) {
    if (g.StartPoint() != e.start) g.Reverse();
    return g.StartPoint() == e.start && g.EndPoint() == e.end;
  };
  if (m_chains->FindDetail(key, &seg, &ends, &number)) {
    if (!oriented(seg)) return 0;
    uint16_t lo = std::min(kxSegFrom(seg), kxSegTo(seg)),
             hi = std::max(kxSegFrom(seg), kxSegTo(seg));
    uint16_t elo = std::min(e.fromNode, e.toNode), ehi = std::max(e.fromNode, e.toNode);
    // The segment must cover the entry's nodes: for 4 to 7, a segment 3 to 8 passes and 5 to 8
    // does not.
    if (lo > elo || hi < ehi) return 0;
    // A boundary where the detail segment ends its record.
    *boundary = EndsMatch(number, ends, ends) != 0;
    *out = seg;
    return 1;
  }
  int32_t step = e.toNode > e.fromNode ? 1 : -1;
  // Shortening needs a distance of two or more, or no range would be left. Entry 3 to 6 tries 4 to
  // 6, then 3 to 5; entry 6 to 3 tries 5 to 3, then 6 to 4.
  if ((e.toNode > e.fromNode ? e.toNode - e.fromNode : e.fromNode - e.toNode) < 2) return 0;
  // Narrowed by one node at the from-end, then at the to-end.
  const kxDetailKey narrowed[2] = {
      {e.chainMap, e.recordType, e.id, e.sub, static_cast<uint16_t>(e.fromNode + step), e.toNode},
      {e.chainMap, e.recordType, e.id, e.sub, e.fromNode, static_cast<uint16_t>(e.toNode - step)}};
  for (const kxDetailKey& k : narrowed) {
    if (!m_chains->FindDetail(k, &seg, &ends, &number)) return 0;
    if (oriented(seg)) {
      *boundary = false;
      *out = seg;
      return 1;
    }
  }
  return 0;
}

int32_t kxCLevelExpander::ExpandChain(const kxSegID_t& s, kxCSegmentVisitor* v) {
  if (!m_table || !v || !m_chains) return 0;
  uint16_t map = s.MapNumber();
  if (map >= m_table->maps.size()) return 0;
  const kxRoutingDescriptor& d = m_table->maps[map];
  if (d.kind != 1 || s.MapLevel() >= d.subLevels[0]) return 0;
  SegmentList level0;
  // Chains are matched from one base segment, so an input that covers several at level 0 is
  // refused.
  if (!ToLevel(s, 0, &level0) || level0.items.size() != 1) return 0;
  const kxSegID_t& base = level0.items[0];
  if (!m_net || !m_net->LocateAtLevel(base, 2, 0)) return 0;
  kxCChainItemList list;
  if (!CollectChain(base, &list) || list.Count() == 0) return 0;
  kxCBoundaryCollector collector(v);
  for (uint32_t i = 0; i < list.Count(); ++i) {
    const kxChainEntry& e = *list.Item(i);
    kxSegID_t seg;
    bool boundary = false;
    // An entry without a usable detail segment is skipped; a visitor that refuses one ends the
    // expansion.
    if (!ResolveChainEntry(e, &seg, &boundary)) continue;
    if (!collector.Offer(seg, boundary)) return 0;
  }
  return v->Finish();
}
