// Level expansion over a network of one road: level 0 holds the segments
// between nodes 0..4 (x = 10 per node), level 1 one segment from node 0 to 4.
#include <gtest/gtest.h>

#include <vector>

#include "kx/routing/levels.h"
#include "kx/routing/chainitems.h"

namespace {

// Points are stored at twice the coordinate: node 4 lies at x = 40 and is written as 80. The
// cursor below is given plain coordinates, 10 per node.
kxSegID_t Seg(uint16_t from, uint16_t to, uint32_t level) {
  kxSegID_t s;
  s.m_nFeature = 1;
  s.m_nPart = 0;
  s.m_nClassWord = 0;
  s.m_nStartWord = from;
  s.m_nEndWord = to;
  s.m_StartPoint = {from * 20, 0};
  s.m_EndPoint = {to * 20, 0};
  s.m_nFlags = level | KX_SEG_FLAG_VALID;
  return s;
}

// A cursor over the one road, whose whole position is the node. LocateAtLevel and LocateNext set
// it and TakeSegment only reads it, so taking twice without locating in between gives the same
// segment again.
class Road : public kxINetworkCursor {
 public:
  bool LocateAtLevel(const kxSegID_t& s, int32_t mode, int32_t level) override {
    ++locates;
    if (level == 0 && mode == 0) {
      node = kxSegFrom(s);
      return true;
    }
    // A level-0 segment is found on level 1 only if it ends at node 4, which forces the expander
    // to walk along the road until it gets there.
    if (level == 1 && mode == 1) return kxSegTo(s) == 4;  // level-1 nodes: 0 and 4
    if (level == 1 && mode == 0) return true;
    return mode == 2 && level == 0;
  }
  bool TakeSegment(int32_t level, bool forward, kxSegID_t* out) override {
    if (level == 1) {
      *out = forward ? Seg(0, 4, 1) : Seg(4, 0, 1);
      return true;
    }
    // Forward ends at node 4 and backward at node 0, so the unsigned node - 1 cannot wrap round.
    if (forward ? node >= 4 : node == 0) return false;
    *out = forward ? Seg(node, node + 1, 0) : Seg(node, node - 1, 0);
    if (broken && node == 2) out->m_nFeature = 9;  // another road continues
    return true;
  }
  bool LocateNext(const kxPosition_t& end, uint16_t, int32_t, const kxSegKey& key) override {
    lastKey = key;
    // x = 30 puts the cursor on node 3. The key plays no part in the lookup and is kept for the
    // test to inspect.
    node = static_cast<uint16_t>(end.x / 10);
    return true;
  }
  uint16_t node = 0;
  int32_t locates = 0;
  bool broken = false;
  kxSegKey lastKey{};
};

// Records each segment before deciding whether to go on: with stopAfter 2 the second is still
// stored and then answered with 0. A stopAfter of 0 never stops.
struct Collect : kxCSegmentVisitor {
  int32_t Add(const kxSegID_t& s) override {
    got.push_back({kxSegFrom(s), kxSegTo(s)});
    return stopAfter == 0 || static_cast<int32_t>(got.size()) < stopAfter;
  }
  std::vector<std::pair<uint16_t, uint16_t>> got;
  int32_t stopAfter = 0;
};

typedef std::vector<std::pair<uint16_t, uint16_t>> Pairs;

class LevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kxRoutingDescriptor d;
    // One map of kind 1 with a single sub-level on each of levels 0 and 1; the tests vary this to
    // provoke refusals.
    d.kind = 1;
    d.subLevels[0] = d.subLevels[1] = 1;
    table.maps = {d};
    table.levels = 2;
  }
  Road road;
  kxRoutingDescriptorTable table;
};

TEST_F(LevelTest, DownAndUpTheLevels) {
  kxCLevelExpander x(&road, &table);
  Collect same;
  // A segment already on the wanted level is passed straight on, without a single LocateAtLevel.
  ASSERT_EQ(x.ToLevel(Seg(1, 2, 0), 0, &same), 1);
  EXPECT_EQ(same.got, (Pairs{{1, 2}}));
  EXPECT_EQ(road.locates, 0);

  Collect down;
  ASSERT_EQ(x.ToLevel(Seg(0, 4, 1), 0, &down), 1);
  EXPECT_EQ(down.got, (Pairs{{0, 1}, {1, 2}, {2, 3}, {3, 4}}));
  // The node number sits in the upper 16 bits of the key: the last lookup carried node 3, where
  // the final segment 3-4 starts.
  EXPECT_EQ(road.lastKey.nodeField, 3u << 16);

  Collect backDown;
  ASSERT_EQ(x.ToLevel(Seg(4, 0, 1), 0, &backDown), 1);
  EXPECT_EQ(backDown.got, (Pairs{{4, 3}, {3, 2}, {2, 1}, {1, 0}}));

  // A backward segment is found above by walking a reversed copy forward.
  Collect up;
  // The copy 1-2 moves on over 2-3 to 3-4, the first segment that level 1 knows. The result keeps
  // the direction asked for, hence 4-0 and not 0-4.
  ASSERT_EQ(x.ToLevel(Seg(2, 1, 0), 1, &up), 1);
  EXPECT_EQ(up.got, (Pairs{{4, 0}}));
}

TEST_F(LevelTest, RefusalsAndBrokenWalks) {
  kxCLevelExpander x(&road, &table);
  Collect v;
  // The expander works from a pointer to the table, so this change reaches the one already built.
  table.maps[0].kind = 2;
  EXPECT_EQ(x.ToLevel(Seg(1, 2, 0), 0, &v), 0);
  table.maps[0].kind = 1;
  EXPECT_EQ(x.ToLevel(Seg(1, 2, 0), 2, &v), 0);  // beyond the table's levels
  kxSegID_t sub = Seg(1, 2, 0);
  sub.m_nClassWord = 1 << 7;  // sub-level 1 of a level with one
  EXPECT_EQ(x.ToLevel(sub, 0, &v), 0);
  kxSegID_t otherMap = Seg(1, 2, 0);
  // The low bits of the class word hold the map number, and the table has no map 5.
  otherMap.m_nClassWord = 5;
  EXPECT_EQ(x.ToLevel(otherMap, 0, &v), 0);
  // All the refusals happen before anything is handed to the visitor.
  EXPECT_TRUE(v.got.empty());

  // The visitor stops the walk; another road breaks it.
  Collect stop;
  stop.stopAfter = 2;
  EXPECT_EQ(x.ToLevel(Seg(0, 4, 1), 0, &stop), 0);
  // A result of 0 does not mean nothing was delivered: segments passed on before the stop stay
  // with the visitor.
  EXPECT_EQ(stop.got.size(), 2u);
  road.broken = true;
  Collect broken;
  EXPECT_EQ(x.ToLevel(Seg(0, 4, 1), 0, &broken), 0);
  // The piece taken at node 2 belongs to feature 9, so the walk fails there after delivering two
  // segments.
  EXPECT_EQ(broken.got, (Pairs{{0, 1}, {1, 2}}));
}

// Index 0 compares the start of the record and index 2, the last of three, its end. The other
// record may run either way: otherWay begins at (100,0) with class 4, which is where self ends.
TEST(EndsMatch, OnlyTheEndSegmentsAndTheirClassBytes) {
  kxNetRecordEnds self{{0, 0}, {100, 0}, 3, 4, 3};
  kxNetRecordEnds sameStart{{0, 0}, {50, 50}, 3, 9, 1};
  kxNetRecordEnds otherWay{{100, 0}, {0, 0}, 4, 3, 1};
  EXPECT_EQ(kxCLevelExpander::EndsMatch(0, self, sameStart), 1);
  EXPECT_EQ(kxCLevelExpander::EndsMatch(1, self, sameStart), 0);  // a middle segment
  EXPECT_EQ(kxCLevelExpander::EndsMatch(2, self, otherWay), 1);
  kxNetRecordEnds single = self;
  // A lone segment is first and last at once, so both ends have to match; sharing the start is no
  // longer enough.
  single.segmentCount = 1;
  EXPECT_EQ(kxCLevelExpander::EndsMatch(0, single, otherWay), 1);
  EXPECT_EQ(kxCLevelExpander::EndsMatch(0, single, sameStart), 0);  // end class 9
}

}  // namespace

namespace {

// Writes the calls into one string, "B " for a break and "A1-2 " for a segment, so a single
// comparison checks both content and order.
struct Log : kxCSegmentVisitor {
  void Break() override { log += "B "; }
  int32_t Add(const kxSegID_t& s) override {
    log += "A" + std::to_string(kxSegFrom(s)) + "-" + std::to_string(kxSegTo(s)) + " ";
    return 1;
  }
  int32_t Finish() override { return finish; }
  std::string log;
  int32_t finish = 1;
};

TEST(BoundaryCollector, FlaggedSegmentsStartPartsAndThenOnlyTheyPass) {
  struct Case {
    std::vector<bool> flags;
    const char* log;
  } cases[] = {
      {{false, false, true, false, true}, "A0-1 A1-2 B A2-3 A4-5 "},
      {{true, false, true}, "A0-1 A2-3 "},
      {{false, true}, "A0-1 B A1-2 "},
  };
  for (const auto& c : cases) {
    Log v;
    kxCBoundaryCollector collect(&v);
    for (size_t i = 0; i < c.flags.size(); ++i)
      collect.Offer(Seg(static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1), 0), c.flags[i]);
    EXPECT_EQ(v.log, c.log);
  }
}

class Generalised : public kxIGeneralisedNetwork {
 public:
  bool FindGeneralised(const kxSegID_t&, kxSegID_t* network, kxNetRecordEnds* ends,
                       uint16_t* number) override {
    *network = Seg(0, 5, 0);  // (0,0) to (50,0)
    *ends = {{0, 0}, {50, 0}, 1, 2, 1};
    *number = 0;
    return true;
  }
  // Offers three roads at (0,0): one along the network segment, one against it, and one starting
  // halfway at (25,0) that must not be chosen. With failSearch the list is filled all the same, so
  // the caller has to heed the result.
  bool SearchDetail(uint16_t map, int16_t layer, const kxPosition_t& at,
                    std::vector<kxDetailCandidate>* out) override {
    searched.push_back({map, layer});
    if (at != kxPosition_t{0, 0}) return false;
    out->push_back({{0, 0}, {50, 0}, {{0, 0}, {50, 0}, 1, 2, 1}, Seg(10, 11, 0)});
    out->push_back({{50, 0}, {0, 0}, {{50, 0}, {0, 0}, 2, 1, 1}, Seg(20, 21, 0)});
    out->push_back({{25, 0}, {50, 0}, {{25, 0}, {50, 0}, 1, 2, 1}, Seg(30, 31, 0)});
    return !failSearch;
  }
  std::vector<std::pair<uint16_t, int16_t>> searched;
  bool failSearch = false;
};

TEST(GeneralisedSegments, DetailRoadsAlongTheNetworkSegment) {
  kxRoutingDescriptorTable table;
  kxRoutingDescriptor detail, general;
  detail.kind = 1;
  detail.layers[0] = 7;
  general.kind = 2;
  table.maps = {detail, general};
  table.levels = 1;
  Generalised gen;
  Road road;
  kxCLevelExpander x(&road, &table, &gen);
  kxSegID_t s = Seg(5, 3, 0);  // runs against the network segment
  s.m_nClassWord = 1;          // map 1 (generalised)
  Log v;
  ASSERT_EQ(x.ExpandGeneralised(s, 0, &v), 1);
  // Both detail roads are boundaries (their end classes match); the one in
  // the network's direction is turned round, the opposite one kept.
  EXPECT_EQ(v.log, "A11-10 A20-21 ");
  // One search, in layer 7 of detail map 0 and not in the generalised map 1 the segment came from.
  EXPECT_EQ(gen.searched, (std::vector<std::pair<uint16_t, int16_t>>{{0, 7}}));

  Log none;
  EXPECT_EQ(x.ExpandGeneralised(Seg(5, 3, 0), 0, &none), 0);  // map 0 is not generalised
  gen.failSearch = true;
  EXPECT_EQ(x.ExpandGeneralised(s, 0, &none), 0);
  // The failing search had already supplied candidates, yet none of them may reach the visitor.
  EXPECT_TRUE(none.log.empty());
}

}  // namespace

namespace {

// Serves three fixed chain records in turn, with next as the read position, and looks details up
// by exact id and node pair.
class Chains : public kxIChainNetwork {
 public:
  bool OpenChains(int32_t type, uint16_t map, const kxPosition_t& at) override {
    opened = type == 44 && map == 0 && at == kxPosition_t{0, 0};
    next = 0;
    return opened;
  }
  bool NextChain(std::vector<kxPosition_t>* points, uint32_t* id, uint16_t* sub, uint8_t attrs[104],
                 int32_t* matched) override {
    // Each record touches (0,0), at the point index given in matched: 1 for the second record, 0
    // for the others. The neighbouring point then shows whether the record leads to the segment's
    // end at (10,0).
    static const std::vector<std::vector<kxPosition_t>> records = {
        {{0, 0}, {10, 0}, {20, 0}},  // the end forward of the match
        {{10, 0}, {0, 0}},           // the end backward of it
        {{0, 0}, {30, 0}}};          // no end: skipped
    if (next >= records.size()) return false;
    *points = records[next];
    *id = 100 + static_cast<uint32_t>(next);
    *sub = 7;
    // Marks each record's attributes with its own number, so the test can tell that they stay with
    // the right entry.
    attrs[0] = static_cast<uint8_t>(next);
    *matched = next == 1 ? 1 : 0;
    ++next;
    return true;
  }
  void CloseChains() override { closed = true; }
  bool FindDetail(const kxDetailKey& key, kxSegID_t* seg, kxNetRecordEnds* ends,
                  uint16_t* number) override {
    // Logged before the lookup, so attempts that find nothing appear in keys as well.
    keys.push_back({key.id, key.fromNode, key.toNode});
    for (const auto& d : details) {
      if (d.id == key.id && d.from == key.fromNode && d.to == key.toNode) {
        *seg = d.seg;
        *ends = {{0, 0}, {10, 0}, 1, 1, d.count};
        *number = 0;
        return true;
      }
    }
    return false;
  }
  struct Detail {
    uint32_t id;
    uint16_t from, to;
    kxSegID_t seg;
    uint16_t count;
  };
  std::vector<Detail> details;
  std::vector<std::vector<uint32_t>> keys;
  size_t next = 0;
  bool opened = false, closed = false;
};

TEST(ChainRecords, CollectedResolvedAndNarrowed) {
  kxRoutingDescriptorTable table;
  kxRoutingDescriptor d;
  d.kind = 1;
  d.subLevels[0] = 1;
  d.chainRecordType = 44;
  table.maps = {d};
  table.levels = 1;
  Road road;
  Chains chains;
  kxCLevelExpander x(&road, &table);
  x.SetChains(&chains);

  kxCChainItemList items;
  // Segment 0-1 lies in record 100 as points 0 to 1 and in record 101 as points 1 to 0. The third
  // record leads to (30,0) and yields no item.
  ASSERT_EQ(x.CollectChain(Seg(0, 1, 0), &items), 1);
  ASSERT_EQ(items.Count(), 2u);
  const std::vector<kxChainEntry> list = {*items.Item(0), *items.Item(1)};
  EXPECT_EQ(list[0].fromNode, 0);
  EXPECT_EQ(list[0].toNode, 1);
  EXPECT_EQ(list[1].fromNode, 1);
  EXPECT_EQ(list[1].toNode, 0);
  EXPECT_EQ(list[1].id, 101u);
  EXPECT_EQ(list[1].attributes[0], 1);
  EXPECT_TRUE(chains.closed);

  // Record 100 holds a single-segment detail: a boundary; record 101 has
  // none and its nodes differ by one: not resolved.
  chains.details = {{100, 0, 1, Seg(0, 1, 0), 1}};
  Log v;
  // An entry that cannot be resolved is passed over rather than failing the whole expansion.
  ASSERT_EQ(x.ExpandChain(Seg(0, 1, 0), &v), 1);
  EXPECT_EQ(v.log, "A0-1 ");

  // Nodes 0..3 without a detail: the range narrowed at the from-end first.
  kxChainEntry wide = list[0];
  wide.toNode = 3;
  chains.details = {{100, 1, 3, Seg(1, 0, 0), 3}};  // stored the other way round
  chains.keys.clear();
  kxSegID_t seg;
  bool boundary = true;
  // The full range 0-3 is asked for first and misses, then 1-3 hits. The stored segment 1-0 comes
  // back turned round, so it starts at 0, and a detail of three segments clears the boundary flag.
  ASSERT_EQ(x.ResolveChainEntry(wide, &seg, &boundary), 1);
  EXPECT_FALSE(boundary);
  EXPECT_EQ(kxSegFrom(seg), 0);
  EXPECT_EQ(chains.keys, (std::vector<std::vector<uint32_t>>{{100, 0, 3}, {100, 1, 3}}));
  chains.details.clear();
  EXPECT_EQ(x.ResolveChainEntry(wide, &seg, &boundary), 0);
  // Nodes 1 and 0 are already neighbours, so there is no smaller range left to try.
  EXPECT_EQ(x.ResolveChainEntry(list[1], &seg, &boundary), 0);
}

// The path item list over its own store and over a shared one: growth in
// whole steps of five after the first ten, new items filled with all-ones
// positions, shrinking refused beyond what the store holds, and a shared
// store kept when the list goes.
TEST(PathItems, ResizeFillsNewItemsAndRefusesShrinkingPastTheStore) {
  kxCChainItemList list;
  EXPECT_EQ(list.Item(0), nullptr);
  ASSERT_EQ(list.Resize(3), 1);
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.Store()->Capacity(), 10u) << "1360 / 136";
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(list.Item(i)->start, kxPosition_t(-1, -1));
    EXPECT_EQ(list.Item(i)->end, kxPosition_t(-1, -1));
  }
  EXPECT_EQ(list.Item(3), nullptr);
  ASSERT_EQ(list.Resize(11), 1);
  EXPECT_EQ(list.Store()->Capacity(), 15u) << "one step of 680 / 136";
  // From 15 to 21 takes two steps of five, which gives 25.
  ASSERT_EQ(list.Resize(21), 1);
  EXPECT_EQ(list.Store()->Capacity(), 25u);
  // A list with its own store shrinks the store along with itself.
  ASSERT_EQ(list.Resize(2), 1);
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.Store()->Count(), 2u);

  kxCChainStore shared;
  {
    kxCChainItemList a(&shared, false);
    ASSERT_EQ(a.Resize(4), 1);
    EXPECT_EQ(a.Item(3)->start, kxPosition_t(0, 0)) << "no fill";
    kxChainEntry e{};
    e.id = 77;
    ASSERT_TRUE(a.Append(e));
    EXPECT_EQ(a.Item(4)->id, 77u);
    // Shrink takes the number to remove: 5 - 3 leaves 2 in the store, while the list still counts
    // 5. Resize(0) would have to remove 5, so it is refused and the count stays.
    ASSERT_TRUE(shared.Shrink(3));
    EXPECT_EQ(a.Resize(0), 0) << "the store holds 2, the reduction is 5";
    EXPECT_EQ(a.Count(), 5u);
  }
  EXPECT_EQ(shared.Count(), 2u) << "the shared store outlives its lists";
}

}  // namespace
