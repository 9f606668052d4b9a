// Locating on and sampling along a path over a map loaded through the map
// set: row 1 of a 4 x 3 grid, three edges of 100 units (about 1112 m) east.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "kx/maps/dbhandle.h"
#include "kx/network/packedseg.h"
#include "kx/network/roadservices.h"
#include "kxtest/loadedroadmap.h"
#include "ovnroutepath.h"

namespace {

kxEndPointBlock_t EndPoint(const kxSegID_t& s, double fraction) {
  kxEndPointBlock_t b;
  s.Save(b.m_Record + kxEndPointSegment);
  std::memcpy(b.m_Record + kxEndPointFraction, &fraction, sizeof fraction);
  b.m_nSet = 1;
  return b;
}

class RouteSample : public ::testing::Test {
 protected:
  void SetUp() override {
    oldSegments = kxCDbServices::InstallMaker(kxCDbServices::kSegmentService, nullptr);
    map = std::make_unique<kxtest::LoadedRoadMap>();
    grid.columns = 4;
    ASSERT_EQ(map->Load(grid), 0);
    kxInstallRoadServices();
    handle = map->Set()->CreateHandle(0);
    holder = std::make_unique<kxCPathMgrHolder>(handle);
    // Row 1 east, its three edges.
    kxCSegIDList ids;
    for (int32_t i = 0; i < 3; ++i) ids.Add(Edge(grid.Node(i, 1), grid.Node(i + 1, 1)));
    kxSegID_t last = *ids.GetAt(2);
    last.Reverse();
    ASSERT_EQ(holder->GetPathMgr()->SetPath(EndPoint(*ids.GetAt(0), 0.25), EndPoint(last, 0.5),
                                            &ids, nullptr),
              1);
  }
  void TearDown() override {
    holder.reset();
    map.reset();
    kxCDbServices::InstallMaker(kxCDbServices::kSegmentService, oldSegments);
    kxInstallRoadServices();
  }
  kxSegID_t Edge(kxtest::NetPoint a, kxtest::NetPoint b) {
    for (const auto& e : grid.edges) {
      if (e.start.x != a.x || e.start.y != a.y || e.end.x != b.x || e.end.y != b.y) continue;
      kxSegID_t s = kxMakeSegment(0, 0, e.lineId, 0, e.from, e.to);
      s.m_StartPoint = kxDoublePosition({a.x, a.y}, 0);
      s.m_EndPoint = kxDoublePosition({b.x, b.y}, 0);
      s.m_nFlags = KX_SEG_FLAG_VALID;
      kxSegSetSource(&s, kxSegSourceNetwork);
      return s;
    }
    ADD_FAILURE() << "no edge";
    return kxSegID_t();
  }
  kxDegreePoint_t Degrees(kxtest::NetPoint p, int32_t dx, int32_t dy) {
    kxDegreePoint_t d;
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
  const kxDegreePoint_t p = Degrees(grid.Node(1, 1), 40, 7);
  const double position[2] = {p.lon, p.lat};
  double located[2] = {};
  EXPECT_EQ(kxPathLocatePosition(holder.get(), position, located), 1);
  const kxDegreePoint_t on = Degrees(grid.Node(1, 1), 40, 0);
  EXPECT_NEAR(located[0], on.lon, 2e-6);
  EXPECT_NEAR(located[1], on.lat, 2e-6);
  EXPECT_EQ(kxPathLocatePosition(holder.get(), position, nullptr), 1);
  kxCDbHandle bare;
  kxCPathMgrHolder none(&bare);
  EXPECT_EQ(kxPathLocatePosition(&none, position, located), -1) << "no path";
}

TEST_F(RouteSample, SamplesStopOnceTheDistanceReachesTheLimit) {
  struct Case {
    const char* legend;
    int32_t element;
    int32_t dx;  // start east of the element's first node
    float limit;
    bool placed;
    int32_t points;
  } cases[] = {
      {"the start alone", 0, 25, 200, true, 1},
      {"up to the second node", 0, 25, 2000, true, 3},
      {"to the path's last shape point", 0, 25, 1e6f, true, 4},
      {"from the last element", 2, 50, 1e6f, true, 2},
      {"start element past the path", 3, 0, 1e6f, false, 0},
  };
  for (const Case& c : cases) {
    kxPathSampleRequest_t request;
    request.holder = holder.get();
    request.startElement = c.element;
    request.start = Degrees(grid.Node(c.element < 3 ? c.element : 0, 1), c.dx, 2);
    request.limit = c.limit;
    kxDegreePointArray points;
    EXPECT_EQ(kxPathSamplePoints(handle, request, &points), c.placed) << c.legend;
    EXPECT_EQ(points.m_nCount, c.points) << c.legend;
    if (points.m_nCount > 1) {
      const kxDegreePoint_t node = Degrees(grid.Node(c.element + 1, 1), 0, 0);
      EXPECT_NEAR(points.m_pData[1].lon, node.lon, 1e-9) << c.legend;
      EXPECT_NEAR(points.m_pData[1].lat, node.lat, 1e-9) << c.legend;
    }
    kxDegreePointArray::Free(&points);
  }
}

TEST_F(RouteSample, ThePointArrayGrowsByItsStep) {
  kxDegreePointArray a;
  a.m_nGrow = 3;
  for (int i = 0; i < 7; ++i) ASSERT_EQ(kxDegreePointArray::Add(&a, {1.0 * i, 2.0 * i}), 1);
  EXPECT_EQ(a.m_nCapacity, 9);
  EXPECT_EQ(a.m_pData[6].lat, 12.0);
  kxDegreePointArray::Free(&a);
  EXPECT_EQ(a.m_nCount, 0);
}

}  // namespace
