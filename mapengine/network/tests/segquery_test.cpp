// The segment query of the service sets over two loaded maps: a packed road
// map (kind 2) whose lines run along part of a levelled map's (kind 1)
// grid, and the comparer and path manager that reach the query through the
// engine interface object.
#include "kx/network/segquery.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kx/maps/dbhandle.h"
#include "kx/network/layerroads.h"
#include "kx/network/packedseg.h"
#include "kx/network/roadservices.h"
#include "kx/pathmgr.h"
#include "kxtest/loadedroadmap.h"

namespace {

using kxtest::Bytes;
using kxtest::NetPoint;

// SetUp loads both maps, opens a handle on them and cuts the lines the tests compare into
// segments. packed1 and row1 run over the same three nodes, on map 0 and map 1; packed2 lies where
// the grid has no line, so it serves as the stretch without a match.
class SegmentQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    // InstallMaker gives back the maker it replaces. The three are saved before the first
    // assertion, so TearDown has the right ones to put back even when SetUp stops early.
    oldSegments = kxCDbServices::InstallMaker(kxCDbServices::kSegmentService, nullptr);
    oldNames = kxCDbServices::InstallMaker(kxCDbServices::kNameService, nullptr);
    oldQuery = kxCDbServices::InstallMaker(kxCDbServices::kSegmentQuery, nullptr);
    map = std::make_unique<kxtest::LoadedRoadMap>();
    // Indexed by map number: map 0 is the packed one (kind 2), map 1 the levelled one (kind 1).
    map->Context().kinds = {2, 1};
    map->headerTransform = true;  // the query selects by degrees
    grid.Build();
    // Map 1, the levelled one: the grid, line k of its layer object (1, k + 1).
    std::vector<Bytes> gridLines, records;
    for (size_t k = 0; k < grid.lines.size(); ++k) {
      gridIds.push_back({grid.lines[k].first, kxLineIdOfObject(1, static_cast<uint32_t>(k + 1))});
      gridLines.push_back(grid.lines[k].second);
    }
    // The records name their line by id, so the loaded id has to be in place before encoding, and
    // gridIds has to be complete by now. The loop works on references: afterwards grid.edges holds
    // loaded ids, no longer the grid's own.
    for (kxtest::NetworkRecordDesc& e : grid.edges) {
      e.lineId = GridLine(e.lineId);
      records.push_back(kxtest::NetworkRecord17(e));
    }
    // Map 0, the packed one: line 1 along the grid's row 1 over its three
    // nodes, line 2 between the grid's lines; each cut at its points.
    const NetPoint off[2] = {{1050, 1050}, {1150, 1050}};
    // The order here fixes the ids below: the first record is object 1 and so line1, the second
    // line2.
    const std::vector<Bytes> packedLines = {
        kxtest::NetworkLineRecord({grid.Node(0, 1), grid.Node(1, 1), grid.Node(2, 1)}),
        kxtest::NetworkLineRecord({off[0], off[1]})};
    const int32_t line1 = kxLineIdOfObject(1, 1), line2 = kxLineIdOfObject(1, 2);
    // The last two numbers in the inner braces are the positions of the piece's ends among the
    // line's points: 0 to 1 and 1 to 2 on line1, matching the nodes passed at the end.
    const std::vector<Bytes> pieces = {
        kxtest::NetworkRecord18({{line1, 0, 2, 0, 0, 1}}, 100, grid.Node(0, 1), grid.Node(1, 1)),
        kxtest::NetworkRecord18({{line1, 0, 2, 0, 1, 2}}, 100, grid.Node(1, 1), grid.Node(2, 1)),
        kxtest::NetworkRecord18({{line2, 0, 2, 0, 0, 1}}, 100, off[0], off[1])};
    // Bounds a little beyond the lines: float bounds would cut the edges off.
    const NetPoint low{grid.Node(0, 0).x - 10, grid.Node(0, 0).y - 10};
    const NetPoint high{grid.Node(grid.columns - 1, grid.rows - 1).x + 10,
                        grid.Node(grid.columns - 1, grid.rows - 1).y + 10};
    // The order of the two entries gives the map numbers 0 and 1. Both maps get the same bounds,
    // so they cover the same ground.
    ASSERT_EQ(map->LoadMaps({{{{13, packedLines}, {18, pieces}}, low, high},
                             {{{13, gridLines}, {17, records}}, low, high}}),
              0);
    // Has to come before the services are asked for below: without a maker a request yields null,
    // as the last test shows for the query.
    kxInstallRoadServices();
    handle = map->Set()->CreateHandle(0);
    ASSERT_NE(handle, nullptr);
    iface = kxCDbHandle::GetEngineInterface(handle);
    ASSERT_NE(iface, nullptr);
    segments = kxLoadedSegments(iface->GetServices());
    ASSERT_NE(segments, nullptr);
    packed1 = Cut(0, line1);
    packed2 = Cut(0, line2);
    row1 = Cut(1, GridLine(1));
    // Three points cut at the middle one give two segments, two points give one. The tests index
    // these vectors without a check of their own, so a wrong count has to stop here.
    ASSERT_EQ(packed1.size(), 2u);
    ASSERT_EQ(packed2.size(), 1u);
    ASSERT_EQ(row1.size(), 2u);
  }
  void TearDown() override {
    // The map goes while the road services' makers are still installed; the earlier makers return
    // only after it.
    map.reset();
    kxCDbServices::InstallMaker(kxCDbServices::kSegmentService, oldSegments);
    kxCDbServices::InstallMaker(kxCDbServices::kNameService, oldNames);
    kxCDbServices::InstallMaker(kxCDbServices::kSegmentQuery, oldQuery);
  }
  int32_t GridLine(int32_t gridId) const {
    for (const auto& [from, to] : gridIds)
      if (from == gridId) return to;
    // No loaded line has this id, so a wrong grid id ends in an empty Cut and a failed count in
    // SetUp.
    return -1;
  }
  // The segments of a line at level 0, in stored order.
  std::vector<kxSegID_t> Cut(uint8_t mapNumber, int32_t id) {
    kxLineKey key;
    key.map = mapNumber;
    key.level = 0;
    key.id = id;
    kxCFixedSegIDList list;
    std::vector<kxSegID_t> out;
    // A line that cannot be enumerated gives an empty vector, not an error.
    if (segments->EnumerateObjectSegments(key, 0, &list))
      for (uint16_t i = 0; i < list.GetCount(); ++i) out.push_back(*list.GetAt(i));
    return out;
  }
  // Works on a copy, so the shared segments of the fixture keep their direction.
  static kxSegID_t Reversed(kxSegID_t s) {
    s.Reverse();
    return s;
  }
  // The interface hands out a holder, a pointer to the service pointer; kxSegmentQueryOf gets the
  // query out of it.
  kxCDbSegmentQuery* Query() { return kxSegmentQueryOf(iface->GetSegmentQuery()); }

  kxCDbServices::Maker oldSegments = nullptr, oldNames = nullptr, oldQuery = nullptr;
  kxtest::NetworkGrid grid;
  std::vector<std::pair<int32_t, int32_t>> gridIds;
  std::unique_ptr<kxtest::LoadedRoadMap> map;
  kxCDbHandle* handle = nullptr;
  kxCDbInterface* iface = nullptr;
  kxCLoadedSegmentService* segments = nullptr;
  std::vector<kxSegID_t> packed1, packed2, row1;
};

// Start and end position of an expected segment. from is greater than to when the segment runs
// against its line: {1, 0} is {0, 1} backwards.
struct Span {
  uint16_t from, to;
};

TEST_F(SegmentQueries, ListTheLevelledMapsSegmentsBetweenTheEndsOfAStretch) {
  kxCDbSegmentQuery* query = Query();
  ASSERT_NE(query, nullptr);
  const int32_t row = GridLine(1);
  // Positions 0 to 2 span both pieces of the packed line, which is no stored segment, so it is
  // built by hand and needs its valid bit set. The query splits it at the grid's middle node into
  // {0, 1} and {1, 2}.
  kxSegID_t whole = kxMakeSegment(0, 0, static_cast<int32_t>(packed1[0].m_nFeature), 0, 0, 2);
  whole.SetValid(true);
  const struct Case {
    const char* legend;
    kxSegID_t stretch;
    uint16_t level;
    // 1 means the search ran to its end, even if it found nothing; 0 means the stretch was
    // refused.
    int32_t result;
    std::vector<Span> found;  // on the grid's row 1 (map 1)
  } cases[] = {
      {"the first piece", packed1[0], 0, 1, {{0, 1}}},
      {"the first piece backwards", Reversed(packed1[0]), 0, 1, {{1, 0}}},
      {"the second piece", packed1[1], 0, 1, {{1, 2}}},
      {"the whole line: two segments in its order", whole, 0, 1, {{0, 1}, {1, 2}}},
      {"the whole line backwards", Reversed(whole), 0, 1, {{2, 1}, {1, 0}}},
      {"a line off the grid", packed2[0], 0, 1, {}},
      {"a level the grid does not have", packed1[0], 1, 1, {}},
      {"a stretch of the levelled map itself", row1[0], 0, 1, {}},
      {"a stretch without its valid bit", kxSegID_t{}, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    kxCFixedSegIDList out;
    // The stray segment has to vanish in the refused case too, where the list is also expected to
    // be empty.
    out.Add(row1[1]);  // cleared first
    EXPECT_EQ(query->SegmentsAtLevel(c.stretch, c.level, &out), c.result);
    // Stops the test on a mismatch, since the loop below indexes c.found by the list's count.
    ASSERT_EQ(out.GetCount(), c.found.size());
    for (uint16_t i = 0; i < out.GetCount(); ++i) {
      const kxSegID_t& s = *out.GetAt(i);
      EXPECT_EQ(s.MapNumber(), 1);
      EXPECT_EQ(static_cast<int32_t>(s.m_nFeature), row);
      EXPECT_EQ(s.StartIndex(), c.found[i].from);
      EXPECT_EQ(s.EndIndex(), c.found[i].to);
      EXPECT_EQ(s.NetworkLevel(), c.level);
    }
  }
  // A list that refuses a segment ends the search with 0.
  struct Full : kxCFixedSegIDList {
    int32_t Add(const kxSegID_t&) override { return 0; }
  } full;
  // This stretch has one match, so the search reaches Add once and is refused there.
  EXPECT_EQ(query->SegmentsAtLevel(packed1[0], 0, &full), 0);
  kxCFixedSegIDList out;
  EXPECT_EQ(query->SegmentsAtLevel(packed1[0], 0, &out), 1) << "the query runs again";
  EXPECT_EQ(out.GetCount(), 1);
}

TEST_F(SegmentQueries, ThePairComparerAsksTheQueryAcrossTheMaps) {
  kxCDbSegmentQuery* query = Query();
  ASSERT_NE(query, nullptr);
  // Row 1's first segment with the end points of the line off the grid.
  kxSegID_t moved = row1[0];
  // Only the end points change; feature and positions stay those of row 1. The ends of a and b
  // then agree, so the expected 0 rests on the query finding nothing for packed2[0].
  moved.m_StartPoint = packed2[0].m_StartPoint;
  moved.m_EndPoint = packed2[0].m_EndPoint;
  // Row 1's first segment as a successor search gives it: other end types.
  kxSegID_t successor = row1[0];
  kxSetEndType(&successor.m_StartPoint, 2);
  kxSetEndType(&successor.m_EndPoint, 1);
  const struct Case {
    const char* legend;
    kxSegID_t a, b;
    // 1 when b runs the same way as a's counterpart on the levelled map, 2 when it runs against
    // it, 0 without a match. For a reversed packed1[0] the query lists {1, 0}; row1[0] is {0, 1},
    // hence 2.
    int32_t answer;
  } cases[] = {
      {"the same piece the same way", packed1[0], row1[0], 1},
      {"the same piece the other way", packed1[0], Reversed(row1[0]), 2},
      {"a backwards, b along", Reversed(packed1[0]), row1[0], 2},
      {"the second pieces", packed1[1], row1[1], 1},
      {"b with other end types", packed1[0], successor, 1},
      {"other end points", packed1[1], row1[0], 0},
      {"no grid line holds a's end points", packed2[0], moved, 0},
      {"a on the levelled map", row1[0], row1[0], 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kxCompareSegmentPair(c.a, c.b, query), c.answer) << c.legend;
  // The same pair gives 1 with a query, so the 0 is due to the missing query alone.
  EXPECT_EQ(kxCompareSegmentPair(packed1[0], row1[0], nullptr), 0) << "no query";
}

TEST_F(SegmentQueries, TheInterfaceHoldsTheQueryAndPathManagersTakeItsHolder) {
  kxCDbService** holder = iface->GetSegmentQuery();
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(iface->GetSegmentQuery(), holder) << "made once";
  // The holder leads to the service set's own query, not to a second one.
  EXPECT_EQ(*holder, iface->GetServices()->Get(kxCDbServices::kSegmentQuery));
  EXPECT_NE(kxSegmentQueryOf(holder), nullptr);

  // A second handle on the same map set has its own interface and service set, which is why its
  // holder must differ.
  kxCDbHandle* other = map->Set()->CreateHandle(0);
  ASSERT_NE(other, nullptr);
  kxCDbInterface* otherInterface = kxCDbHandle::GetEngineInterface(other);
  ASSERT_NE(otherInterface, nullptr);
  kxCDbPathMgr mgr(iface);
  EXPECT_EQ(mgr.GetSegmentQueryHolder(), holder);
  // The manager keeps a holder taken from its interface, so a change of interface has to replace
  // it, and a null interface has to clear it.
  mgr.Rebind(otherInterface);
  EXPECT_EQ(mgr.GetInterface(), otherInterface);
  ASSERT_NE(mgr.GetSegmentQueryHolder(), nullptr);
  EXPECT_EQ(mgr.GetSegmentQueryHolder(), otherInterface->GetSegmentQuery());
  EXPECT_NE(mgr.GetSegmentQueryHolder(), holder) << "each service set has its own";
  mgr.Rebind(nullptr);
  EXPECT_EQ(mgr.GetSegmentQueryHolder(), nullptr);

  // Without the maker there is no query, and the next request tries again.
  kxCDbHandle* third = map->Set()->CreateHandle(0);
  kxCDbInterface* thirdInterface = kxCDbHandle::GetEngineInterface(third);
  ASSERT_NE(thirdInterface, nullptr);
  // The maker is removed before this interface is first asked for its query. An interface that
  // already had one would keep giving it out, so a fresh handle is needed here.
  kxCDbServices::InstallMaker(kxCDbServices::kSegmentQuery, nullptr);
  EXPECT_EQ(thirdInterface->GetSegmentQuery(), nullptr);
  kxCDbPathMgr bare(thirdInterface);
  EXPECT_EQ(bare.GetSegmentQueryHolder(), nullptr);
  kxInstallRoadServices();
  // The same interface is asked again: the earlier null was not kept as the answer.
  EXPECT_NE(kxSegmentQueryOf(thirdInterface->GetSegmentQuery()), nullptr);
}

}  // namespace
