// Off-route detection over the synthetic road: matching the route, the
// counters and thresholds off it, the latch, the modes and the snap of a
// base-map segment.
#include "onroadguidance/ovnoffroutedetect.h"

#include <gtest/gtest.h>

#include "onroadfixture.h"
#include "ovnerrorlog.h"

namespace {

using onroadtest::Road;

struct Answer {
  uint8_t off;
  int32_t element;
  bool operator==(const Answer&) const = default;
};

class OffRoute : public ::testing::Test {
 protected:
  void SetUp() override { ovnDebugZoneMask &= ~OVN_ZONE_OFF_ROUTE; }
  void TearDown() override { ovnDebugZoneMask |= OVN_ZONE_OFF_ROUTE; }
  Answer Check(ovnCOffRouteDetect& d, const ovnMMResult_t& fix) {
    d.SetMMResult(fix);
    return Check(d);
  }
  Answer Check(ovnCOffRouteDetect& d) {
    Answer a{9, 9};
    EXPECT_EQ(d.CheckOnOffRoute(&a.off, &a.element), 0);
    return a;
  }
  Road m_road;
};

}  // namespace

TEST_F(OffRoute, MatchesTheRouteInEitherDirection) {
  ovnCOffRouteDetect d(m_road.db.Handle(), 0);
  Answer a{9, 9};
  EXPECT_EQ(d.CheckOnOffRoute(&a.off, &a.element), -1);  // no route
  EXPECT_EQ(a, (Answer{0, -1}));
  ASSERT_EQ(d.SetRouteList(&m_road.route, kxPosition_t(onroadtest::kX0, onroadtest::kY0)), 0);
  EXPECT_EQ(Check(d, m_road.OnElement(3, 400)), (Answer{0, 3}));
  ovnMMResult_t back = m_road.OnElement(1, 400);
  back.m_Matched.m_Segment.Reverse();
  EXPECT_EQ(Check(d, back), (Answer{0, 1}));
  // Without new data the last answer stands; a new region recomputes.
  EXPECT_EQ(Check(d), (Answer{0, 1}));
  d.SetRegionFlag(1);
  EXPECT_EQ(Check(d), (Answer{0, 1}));
  ovnCRouteList empty;
  EXPECT_EQ(d.SetRouteList(&empty, kxPosition_t(0, 0)), -1);
}

TEST_F(OffRoute, OffTheRouteAfterTheThresholdsThenLatched) {
  ovnCOffRouteDetect d(m_road.db.Handle(), 0);
  d.SetRouteList(&m_road.route, kxPosition_t(onroadtest::kX0, onroadtest::kY0));
  ASSERT_EQ(Check(d, m_road.OnElement(0, 500)), (Answer{0, 0}));
  // Mode 0, other road, region 0, turned (heading 90 to 0): A 25 m after
  // C 3 fixes. Fixes of 10 m: off at the third fix (counter 3, 30 m).
  EXPECT_EQ(Check(d, m_road.OnSideRoad(900, 10)), (Answer{0, -1}));
  EXPECT_EQ(Check(d, m_road.OnSideRoad(900, 10)), (Answer{0, -1}));
  EXPECT_EQ(Check(d, m_road.OnSideRoad(900, 10)), (Answer{1, -1}));
  EXPECT_TRUE(d.IsLatched());
  EXPECT_EQ(Check(d, m_road.OnSideRoad(900, 0)), (Answer{1, -1}));
  // One fix on the route clears the latch and the counter; three clear
  // the distance off route.
  EXPECT_EQ(Check(d, m_road.OnElement(1, 500)), (Answer{0, 1}));
  EXPECT_FALSE(d.IsLatched());
  EXPECT_EQ(d.OffRouteCounter(), 0);
  EXPECT_EQ(d.DistanceOffRoute(), 30);
  Check(d, m_road.OnElement(1, 400));
  Check(d, m_road.OnElement(1, 300));
  EXPECT_EQ(d.DistanceOffRoute(), 0);
}

TEST_F(OffRoute, NearASegmentEndAFixCountsTwice) {
  ovnCOffRouteDetect d(m_road.db.Handle(), 0);
  d.SetRouteList(&m_road.route, kxPosition_t(onroadtest::kX0, onroadtest::kY0));
  Check(d, m_road.OnElement(0, 500));
  ovnMMResult_t nearEnd = m_road.OnSideRoad(900, 1);
  nearEnd.m_Matched.m_nDistAhead = 10;
  Check(d, nearEnd);
  EXPECT_EQ(d.OffRouteCounter(), 2);
}

TEST_F(OffRoute, BeforeTheFirstMatchUnmatchedFixesAreNeverOffRoute) {
  ovnCOffRouteDetect d(m_road.db.Handle(), 0);
  d.SetRouteList(&m_road.route, kxPosition_t(onroadtest::kX0, onroadtest::kY0));
  ovnMMResult_t far = m_road.OnSideRoad(20000, 500);
  far.m_nStatus = OVN_MM_STATUS_OFF_ROAD;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Check(d, far), (Answer{0, -1}));
}

TEST_F(OffRoute, ModeOneDecidesByDistanceAlone) {
  for (int32_t mode : {0, 1}) {
    ovnCOffRouteDetect d(m_road.db.Handle(), mode);
    d.SetRouteList(&m_road.route, kxPosition_t(onroadtest::kX0, onroadtest::kY0));
    ovnMMResult_t on = m_road.OnElement(0, 500);
    on.m_nHeading = 0;  // no swing: not turned
    Check(d, on);
    // Mode 1, other road: off beyond 5 m whatever the fix count.
    EXPECT_EQ(Check(d, m_road.OnSideRoad(900, 4)).off, 0) << mode;
    EXPECT_EQ(Check(d, m_road.OnSideRoad(900, 4)).off, mode == 1 ? 1 : 0) << mode;
    EXPECT_EQ(d.OffRouteCounter(), mode == 1 ? 0 : 2) << mode;
  }
}

TEST_F(OffRoute, BaseMapSegmentSnapsOntoTheRouteEvenWithoutExtent) {
  // A route element of no extent, and a base-map segment whose detailed
  // counterpart it is; the fix lies on both of its nodes.
  ovntest::SegmentDesc dot;
  dot.length = 40;
  const kxPosition_t p(onroadtest::kX0 + 7000, onroadtest::kY0);
  const kxSegID_t point = m_road.db.AddSegment({p, p}, dot);
  ovntest::SegmentDesc base;
  base.notDetailed = true;
  const kxSegID_t coarse = m_road.db.AddSegment({p, {p.x + 100, p.y}}, base);
  m_road.db.Find(coarse)->detailed = {point};
  ovnCRouteList route;
  ovnRouteElement_t e;
  e.segId = point;
  e.position = p;
  e.length = 40;
  route.AddRouteElement(e);
  ovnCOffRouteDetect d(m_road.db.Handle(), 0);
  d.SetRouteList(&route, p);
  ovnMMResult_t fix = m_road.OnSideRoad(0);
  fix.m_Matched.m_Segment = coarse;
  fix.m_nLongitude = p.x;
  fix.m_nLatitude = p.y;
  EXPECT_EQ(Check(d, fix), (Answer{0, 0}));
}
