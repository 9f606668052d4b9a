// Locating on, walking and sampling along a path over a map loaded through
// the map set: row 1 of a 4 x 3 grid, three edges of 100 units (about
// 1112 m), east or west.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kx/core/mapcoords.h"
#include "kx/maps/dbhandle.h"
#include "kx/network/packedseg.h"
#include "kx/network/roadservices.h"
#include "kx/search/groupsearch.h"
#include "kxtest/loadedroadmap.h"
#include "ovnroutepath.h"

namespace {

// Builds a three-edge route over a loaded grid map and checks locating, walking, sampling and
// corridor collection against positions computed from the grid. Helpers turn grid units into
// degrees and grid edges into segments; the fixture sets the eastbound route on its holder, and
// one test builds the westbound one itself. Expected points come from the same conversion as the
// route's end points, so the comparisons need only a small tolerance. Service makers and corridor
// walkers are installed globally, so the code that changes them also puts them back or clears
// them.
kxEndPointBlock_t EndPoint(const kxSegID_t& s, double fraction, kxDegreePoint_t at,
                           uint16_t shapeIndex) {
  kxEndPointBlock_t b;
  // The record is raw bytes with fields at fixed offsets; copying with memcpy avoids any demand on
  // their alignment.
  s.Save(b.m_Record + kxEndPointSegment);
  const double degrees[2] = {at.lon, at.lat};
  std::memcpy(b.m_Record + kxEndPointPosition, degrees, sizeof degrees);
  std::memcpy(b.m_Record + kxEndPointFraction, &fraction, sizeof fraction);
  std::memcpy(b.m_Record + kxEndPointShapeIndex, &shapeIndex, sizeof shapeIndex);
  b.m_nSet = 1;
  return b;
}

// Keeps the walker's points in the order of the calls, with x as longitude and y as latitude.
class Collected : public ovnICorridorPoints {
 public:
  void AddPoint(double x, double y) override { points.push_back({x, y}); }
  std::vector<kxDegreePoint_t> points;
};

class RouteSample : public ::testing::Test {
 protected:
  void SetUp() override {
    // The previous maker is kept so that TearDown can reinstall it after the test.
    oldSegments = kxCDbServices::InstallMaker(kxCDbServices::kSegmentService, nullptr);
    map = std::make_unique<kxtest::LoadedRoadMap>();
    grid.columns = 4;
    ASSERT_EQ(map->Load(grid), 0);
    kxInstallRoadServices();
    handle = map->Set()->CreateHandle(0);
    holder = std::make_unique<kxCPathMgrHolder>(handle);
    // Row 1 east, its three edges: from 25 units past node 0 (shape point 0
    // the nearest) to 60 units past node 2 (shape point 3 the nearest).
    kxCSegIDList ids;
    for (int32_t i = 0; i < 3; ++i) ids.Add(Edge(grid.Node(i, 1), grid.Node(i + 1, 1)));
    // The end block carries the last edge reversed, so its fraction of 0.4 counts from node 3: 60
    // units past node 2 is 40 of 100 units short of node 3. The copy is reversed, not the list
    // entry, which must keep the direction of travel.
    kxSegID_t last = *ids.GetAt(2);
    last.Reverse();
    ASSERT_EQ(holder->GetPathMgr()->SetPath(EndPoint(*ids.GetAt(0), 0.25, Start(), 0),
                                            EndPoint(last, 0.4, End(), 3), &ids, nullptr),
              1);
  }
  kxDegreePoint_t Start() { return Degrees(grid.Node(0, 1), 25, 0); }
  kxDegreePoint_t End() { return Degrees(grid.Node(2, 1), 60, 0); }
  kxDegreePoint_t Node(int32_t i) { return Degrees(grid.Node(i, 1), 0, 0); }
  // The same row west: from 25 units short of node 3 to 40 units past node 0.
  void GoWest(kxCDbPathMgr* path) {
    kxCSegIDList ids;
    // Edge finds an edge only in its stored west-to-east direction, so each one is looked up that
    // way and then reversed. The order is edges 3-2, 2-1 and 1-0.
    for (int32_t i = 3; i > 0; --i) {
      kxSegID_t s = Edge(grid.Node(i - 1, 1), grid.Node(i, 1));
      s.Reverse();
      ids.Add(s);
    }
    kxSegID_t last = *ids.GetAt(2);
    last.Reverse();
    ASSERT_EQ(path->SetPath(EndPoint(*ids.GetAt(0), 0.75, Degrees(grid.Node(3, 1), -25, 0), 3),
                            EndPoint(last, 0.4, Degrees(grid.Node(0, 1), 40, 0), 0), &ids, nullptr),
              1);
  }
  std::vector<kxDegreePoint_t> Walk(const kxCDbPathMgr* path, uint32_t element, kxDegreePoint_t at,
                                    float limit, int32_t* answer) {
    ovnCorridorRequest_t request;
    request.route = path;
    request.engine = kxCDbHandle::GetEngineInterface(handle);
    request.startElement = element;
    ovnSetCorridorPosition(&request, at.lon, at.lat);
    request.lengthLimit = limit;
    // Points and answer go back separately, so a case can show that a refused walk also delivered
    // no points.
    Collected got;
    *answer = kxPathWalk(request, &got);
    return got.points;
  }
  static void ExpectPoints(const std::vector<kxDegreePoint_t>& got,
                           const std::vector<kxDegreePoint_t>& want, const char* legend) {
    // A wrong count must end the helper here, or the loop could index past the end of the points
    // received.
    ASSERT_EQ(got.size(), want.size()) << legend;
    for (size_t i = 0; i < want.size(); ++i) {
      // 2e-6 degrees is roughly 0.2 m, far less than one grid unit of about 11 m.
      EXPECT_NEAR(got[i].lon, want[i].lon, 2e-6) << legend << " point " << i;
      EXPECT_NEAR(got[i].lat, want[i].lat, 2e-6) << legend << " point " << i;
    }
  }
  uint32_t Metres(kxDegreePoint_t a, kxDegreePoint_t b) {
    // Measures between map points with kxPathStepMetres, which gives whole metres, so a limit can
    // be set exactly at a joint.
    return kxPathStepMetres(kxDegreesToMapPoint({a.lon, a.lat}),
                            kxDegreesToMapPoint({b.lon, b.lat}));
  }
  void TearDown() override {
    // The holder was built on a handle from the map's set, so it is released before the map.
    holder.reset();
    map.reset();
    kxCDbServices::InstallMaker(kxCDbServices::kSegmentService, oldSegments);
    kxInstallRoadServices();
  }
  kxSegID_t Edge(kxtest::NetPoint a, kxtest::NetPoint b) {
    for (const auto& e : grid.edges) {
      // Both end points must match exactly and in this order; asking for an edge from east to west
      // finds nothing.
      if (e.start.x != a.x || e.start.y != a.y || e.end.x != b.x || e.end.y != b.y) continue;
      kxSegID_t s = kxMakeSegment(0, 0, e.lineId, 0, e.from, e.to);
      // kxMakeSegment receives no coordinates, so the end points are filled in from the grid here.
      s.m_StartPoint = kxDoublePosition({a.x, a.y}, 0);
      s.m_EndPoint = kxDoublePosition({b.x, b.y}, 0);
      s.m_nFlags = KX_SEG_FLAG_VALID;
      kxSegSetSource(&s, kxSegSourceNetwork);
      return s;
    }
    // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
    // and an empty segment returned.
    ADD_FAILURE() << "no edge";
    return kxSegID_t();
  }
  kxDegreePoint_t Degrees(kxtest::NetPoint p, int32_t dx, int32_t dy) {
    kxDegreePoint_t d;
    // The offsets are in grid units of about 11 m, so dx = 25 is a quarter of an edge.
    map->ToDegrees({p.x + dx, p.y + dy}, &d.lon, &d.lat);
    return d;
  }

  kxCDbServices::Maker oldSegments = nullptr;
  kxtest::NetworkGrid grid;
  std::unique_ptr<kxtest::LoadedRoadMap> map;
  kxCDbHandle* handle = nullptr;
  std::unique_ptr<kxCPathMgrHolder> holder;
};

TEST_F(RouteSample, PositionsLocateOnTheNearestElement) {
  // The query lies 7 units, about 78 m, off the row. The located point must keep the 40 units
  // along the edge and lose the offset.
  const kxDegreePoint_t p = Degrees(grid.Node(1, 1), 40, 7);
  const double position[2] = {p.lon, p.lat};
  double located[2] = {};
  EXPECT_EQ(kxPathLocatePosition(holder.get(), position, located), 1);
  const kxDegreePoint_t on = Degrees(grid.Node(1, 1), 40, 0);
  EXPECT_NEAR(located[0], on.lon, 2e-6);
  EXPECT_NEAR(located[1], on.lat, 2e-6);
  // The output is optional; without it the call still reports that a position was found.
  EXPECT_EQ(kxPathLocatePosition(holder.get(), position, nullptr), 1);
  kxCDbHandle bare;
  kxCPathMgrHolder none(&bare);
  EXPECT_EQ(kxPathLocatePosition(&none, position, located), -1) << "no path";
}

TEST_F(RouteSample, TheWalkRunsFromTheNearestShapePointToTheRoutesEndPoint) {
  const float far = 1e6f;
  // From 25 units past node 0 to node 1 is 75 units, about 834 m. The limit cases use this sum and
  // one metre less to show that the limit is inclusive. Whole numbers this small are exact in a
  // float.
  const uint32_t toNode1 = Metres(Start(), Node(1));
  // The start point lies at 25 units and the end point 60 past node 2. A query at 10 is before the
  // start, so the walk begins at the start point; at 70 node 1 is nearer (30 units against 45) and
  // the start point is left out. Node 1 ends one element and begins the next but must appear once.
  // At 90 on the last element, beyond the end point, that point alone remains.
  struct Case {
    const char* legend;
    uint32_t element;
    kxDegreePoint_t at;
    float limit;
    int32_t answer;
    std::vector<kxDegreePoint_t> want;
  } cases[] = {
      {"before the route's start: from its start point",
       0,
       Degrees(grid.Node(0, 1), 10, 3),
       far,
       1,
       {Start(), Node(1), Node(2), End()}},
      {"past the start point: from the nearest shape point, the joint once",
       0,
       Degrees(grid.Node(0, 1), 70, -3),
       far,
       1,
       {Node(1), Node(2), End()}},
      {"a limit of 0: the first point alone", 0, Degrees(grid.Node(0, 1), 10, 0), 0, 1, {Start()}},
      {"a limit equal to the sum keeps the point",
       0,
       Degrees(grid.Node(0, 1), 10, 0),
       static_cast<float>(toNode1),
       1,
       {Start(), Node(1)}},
      {"a metre less drops it",
       0,
       Degrees(grid.Node(0, 1), 10, 0),
       static_cast<float>(toNode1 - 1),
       1,
       {Start()}},
      {"on the last element", 2, Degrees(grid.Node(2, 1), 10, 0), far, 1, {Node(2), End()}},
      {"past the end point: the end point alone",
       2,
       Degrees(grid.Node(2, 1), 90, 0),
       far,
       1,
       {End()}},
      {"a start element past the route", 3, Node(0), far, 0, {}},
  };
  for (const Case& c : cases) {
    // Begins at a value no case expects, so a walk that gave no answer would be noticed.
    int32_t answer = -1;
    const std::vector<kxDegreePoint_t> got =
        Walk(holder->GetPathMgr(), c.element, c.at, c.limit, &answer);
    EXPECT_EQ(answer, c.answer) << c.legend;
    ExpectPoints(got, c.want, c.legend);
  }
}

TEST_F(RouteSample, AWestboundWalkReadsEachShapeBackwards) {
  kxCDbPathMgr west(kxCDbHandle::GetEngineInterface(handle));
  GoWest(&west);
  // Travel runs from node 3 to node 0, so the first query, 5 units short of node 3, is before this
  // start at 25. The second, 20 units past node 2, is nearest to node 2 and starts there.
  const kxDegreePoint_t start = Degrees(grid.Node(3, 1), -25, 0);
  const kxDegreePoint_t end = Degrees(grid.Node(0, 1), 40, 0);
  int32_t answer = 0;
  ExpectPoints(Walk(&west, 0, Degrees(grid.Node(3, 1), -5, 2), 1e6f, &answer),
               {start, Node(2), Node(1), end}, "from the start");
  EXPECT_EQ(answer, 1);
  ExpectPoints(Walk(&west, 1, Degrees(grid.Node(2, 1), -20, 2), 1e6f, &answer),
               {Node(2), Node(1), end}, "from the middle element");
}

TEST_F(RouteSample, SamplesStopOnceTheDistanceExceedsTheLimit) {
  // With the largest limit, element 0 gives the start, nodes 1 and 2 and the end point, four in
  // all, while element 2 gives just the start and the end point. A limit of 2000 leaves out the
  // end point, and one of 200 leaves out node 1 too.
  struct Case {
    const char* legend;
    int32_t element;
    int32_t dx;  // start east of the element's first node
    float limit;
    bool placed;
    int32_t points;
  } cases[] = {
      {"the start alone", 0, 5, 200, true, 1},
      {"up to the second node", 0, 5, 2000, true, 3},
      {"to the route's end point", 0, 5, 1e6f, true, 4},
      {"from the last element", 2, 40, 1e6f, true, 2},
      {"start element past the path", 3, 0, 1e6f, false, 0},
      {"a negative start element", -1, 0, 1e6f, false, 0},
  };
  for (const Case& c : cases) {
    kxPathSampleRequest_t request;
    request.holder = holder.get();
    request.startElement = c.element;
    // Elements -1 and 3 have no first node to measure from, so node 0 stands in; the refusal then
    // depends on the element alone.
    request.start = Degrees(grid.Node(c.element >= 0 && c.element < 3 ? c.element : 0, 1), c.dx, 2);
    request.limit = c.limit;
    kxDegreePointArray points;
    EXPECT_EQ(kxPathSamplePoints(handle, request, &points), c.placed) << c.legend;
    EXPECT_EQ(points.m_nCount, c.points) << c.legend;
    if (points.m_nCount > 1) {
      // The second sample is the node that closes the start element, except on the last element,
      // where the route stops at its end point before node 3.
      const kxDegreePoint_t node = c.element + 1 < 3 ? Node(c.element + 1) : End();
      EXPECT_NEAR(points.m_pData[1].lon, node.lon, 1e-9) << c.legend;
      EXPECT_NEAR(points.m_pData[1].lat, node.lat, 1e-9) << c.legend;
    }
    kxDegreePointArray::Free(&points);
  }
}

TEST_F(RouteSample, TheSearchAlongTheRouteWalksThroughTheInstalledWalker) {
  const kxDblPoint_t at{Start().lon, Start().lat};
  std::vector<kxsearch::kxRoutePiece_t> pieces;
  // Two hooks are chained: the search calls its corridor walker, which in turn needs a path
  // walker. Both are emptied first, and the search's old one is kept for the end of the test.
  ovnSetCorridorWalker(nullptr);
  const kxsearch::kxRouteCorridorWalker old = kxsearch::kxInstallRouteCorridorWalker(nullptr);
  ovnInstallSearchCorridorWalker();
  EXPECT_FALSE(kxsearch::kxCollectRouteCorridor(holder->GetPathMgr(), 0, at, 1e6, &pieces))
      << "no path walker";
  ovnInstallRouteCorridorWalkers();
  ASSERT_TRUE(kxsearch::kxCollectRouteCorridor(holder->GetPathMgr(), 0, at, 1e6, &pieces));
  // Four points along the route make three pieces, each joining a point to the next.
  const kxDegreePoint_t want[] = {Start(), Node(1), Node(2), End()};
  ASSERT_EQ(pieces.size(), 3u);
  // Metres from the start to the beginning of each piece: 0, then about 834, then about 1946. The
  // tolerance of 2 absorbs rounding to whole metres and map points.
  uint32_t along = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const kxIntPoint_t from = kxDegreesToMapPoint({want[i].lon, want[i].lat});
    const kxIntPoint_t to = kxDegreesToMapPoint({want[i + 1].lon, want[i + 1].lat});
    EXPECT_NEAR(pieces[i].from.x, from.x, 1) << i;
    EXPECT_NEAR(pieces[i].from.y, from.y, 1) << i;
    EXPECT_NEAR(pieces[i].to.x, to.x, 1) << i;
    EXPECT_NEAR(pieces[i].to.y, to.y, 1) << i;
    EXPECT_NEAR(pieces[i].along, along, 2) << i;
    along += Metres(want[i], want[i + 1]);
  }
  pieces.clear();
  EXPECT_FALSE(kxsearch::kxCollectRouteCorridor(holder->GetPathMgr(), 3, at, 1e6, &pieces))
      << "a start element past the route";
  // The path walker is left empty and the search's previous walker is put back, so later tests do
  // not inherit this one's hooks.
  ovnSetCorridorWalker(nullptr);
  kxsearch::kxInstallRouteCorridorWalker(old);
}

TEST_F(RouteSample, ThePointArrayGrowsByItsStep) {
  kxDegreePointArray a;
  a.m_nGrow = 3;
  for (int i = 0; i < 7; ++i) ASSERT_EQ(kxDegreePointArray::Add(&a, {1.0 * i, 2.0 * i}), 1);
  // The capacity goes 3, 6, 9, as the fourth and the seventh point each find the array full.
  EXPECT_EQ(a.m_nCapacity, 9);
  EXPECT_EQ(a.m_pData[6].lat, 12.0);
  kxDegreePointArray::Free(&a);
  EXPECT_EQ(a.m_nCount, 0);
}

}  // namespace
