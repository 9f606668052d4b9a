// The route simulator driving route lists built over the in-memory map
// database.
#include "ldp/ovnmmsimulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "explication/ovnroutelist.h"
#include "ovntest/fakemapdb.h"

namespace {

using ovntest::FakeMapDb;

// Straight roads eastward at 1 degree north, each element `metres` long.
class SimRoute {
 public:
  void Add(double metres, uint8_t roadClass) {
    const int32_t units = static_cast<int32_t>(std::lround(metres * 0.89832 / 0.99985));
    const kxPosition_t a(m_x, 100000), b(m_x + units, 100000);
    m_x += units;
    ovnRouteElement_t e;
    e.segId = db.AddSegment({a, b});
    e.position = b;  // the node travelled towards
    e.length = static_cast<uint32_t>(metres);
    e.roadClass = roadClass;
    list.AddRouteElement(e);
    m_total += static_cast<float>(metres);
    list.SetTotalDist(m_total);
  }
  FakeMapDb db;
  ovnCRouteList list;

 private:
  int32_t m_x = 1000000;
  float m_total = 0.0f;
};

TEST(RouteSimulator, OneTickMovesAtTheClassSpeedAndTheFactorScalesOnlyTheDistance) {
  for (float factor : {1.0f, 2.0f}) {
    SimRoute route;
    route.Add(100, 3);
    route.Add(400, 3);
    ovnCMapMatchingSimulator sim(1.0f, factor);
    ASSERT_EQ(sim.SetRoute(route.db.Handle(), &route.list, 7), 0);
    ovnMMResult_t r;
    EXPECT_EQ(sim.Tick(&r), static_cast<int32_t>(27.8f * factor));
    EXPECT_NEAR(sim.GetLastTickDistance(), 27.8 * factor, 1e-4);
    EXPECT_EQ(r.m_nMotion, static_cast<int16_t>(27.8f * factor));
    EXPECT_EQ(r.m_nSpeed, 27);  // the class speed, without the factor
    EXPECT_EQ(r.m_nStatus, OVN_MM_STATUS_ON_ROAD);
    EXPECT_EQ(r.m_nFOM, 101);
    EXPECT_EQ(r.m_nHeading, 90);
    EXPECT_EQ(r.m_Matched.m_nDirection, 1);
    EXPECT_EQ(r.m_Matched.m_nDistBehind, static_cast<uint32_t>(27.8f * factor));
    EXPECT_EQ(r.m_Matched.m_Segment.m_nFeature, route.list.GetRouteElementRef(0).segId.m_nFeature);
    // The place lies that far along the shape.
    const double east = (r.m_nLongitude - 1000000) / 0.89832 * 0.99985;
    EXPECT_NEAR(east, 27.8 * factor, 1.5);
  }
}

TEST(RouteSimulator, ElementChangesCarryTheTimeLeftAndTheEndHolds) {
  SimRoute route;
  route.Add(10, 3);   // 0.36 s at 27.8 m/s
  route.Add(100, 8);  // then 0.64 s at 3.0 m/s
  ovnCMapMatchingSimulator sim(1.0f, 1.0f);
  ASSERT_EQ(sim.SetRoute(route.db.Handle(), &route.list, 1), 0);
  ovnMMResult_t r;
  sim.Tick(&r);
  EXPECT_EQ(sim.GetCurrentElement(), 1);
  const double t = 10.0 / 27.8;
  EXPECT_NEAR(sim.GetDistanceInElement(), 3.0 * (1.0 - t), 1e-3);
  EXPECT_EQ(r.m_nSpeed, 3);
  // Reposition to 5 m before the end, then run off it: the vehicle stays.
  // The move is taken in whole metres: 93 of the 93.08 to go.
  EXPECT_EQ(sim.Reposition(-5, OVN_SIM_FROM_END), 104);
  EXPECT_EQ(sim.Tick(&r), 0);  // the tick right after only reports
  sim.Tick(&r);
  sim.Tick(&r);
  EXPECT_TRUE(sim.IsEndReached());
  EXPECT_EQ(sim.Tick(&r), 110);
  EXPECT_EQ(r.m_nMotion, 0);
}

TEST(RouteSimulator, RepositionKindsAndClassesPastEight) {
  SimRoute route;
  for (int i = 0; i < 10; ++i) route.Add(100, 9);  // class 9: class 8's speed
  ovnCMapMatchingSimulator sim(1.0f, 1.0f);
  ovnMMResult_t r;
  EXPECT_EQ(sim.Tick(&r), -1);  // no route
  EXPECT_EQ(sim.Reposition(10, OVN_SIM_ABSOLUTE), -1);
  EXPECT_EQ(sim.SetRoute(nullptr, &route.list, 1), -1);
  ASSERT_EQ(sim.SetRoute(route.db.Handle(), &route.list, 1), 0);
  sim.Tick(&r);
  EXPECT_EQ(r.m_nSpeed, 3);
  EXPECT_NEAR(sim.GetLastTickDistance(), 3.0, 1e-4);
  EXPECT_EQ(sim.Reposition(-50, OVN_SIM_FROM_END), 950);
  EXPECT_EQ(sim.GetCurrentElement(), 9);
  EXPECT_EQ(sim.Reposition(5000, OVN_SIM_ABSOLUTE), 1000);
  EXPECT_EQ(sim.Reposition(-120, OVN_SIM_RELATIVE), 880);
  EXPECT_EQ(sim.GetCurrentElement(), 8);
  EXPECT_EQ(sim.Reposition(0, 7), 880);
  // The same route identifier keeps the place; another starts afresh.
  ASSERT_EQ(sim.SetRoute(route.db.Handle(), &route.list, 1), 0);
  EXPECT_EQ(sim.GetDistance(), 880);
  ASSERT_EQ(sim.SetRoute(route.db.Handle(), &route.list, 2), 0);
  EXPECT_EQ(sim.GetDistance(), 0);
  EXPECT_EQ(ovnSimClassSpeed(200), 3.0f);
}

}  // namespace
