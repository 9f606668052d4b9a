// Active route traffic over a fake map: impacts found from the TSE list,
// element delays, the search limit and the times ahead.
#include "activeroutetraffic/ovnactiveroutetraffic.h"

#include <gtest/gtest.h>

#include <vector>

#include "ovntest/fakemapdb.h"

namespace {

// The first event code whose delay class is `impactClass`.
uint32_t CodeOfClass(uint8_t impactClass) {
  // Byte 8 of an event's info is its delay class. If no code has the wanted class, the test is
  // marked as failed but goes on with code 0.
  for (uint32_t c = 0; c < OVN_TRAFFIC_EVENT_COUNT; ++c) {
    if (ovnGetTrafficEventInfo(c)[8] == impactClass) return c;
  }
  ADD_FAILURE() << "no event code of class " << int(impactClass);
  return 0;
}

ovnRouteElement_t Element(uint32_t length, uint32_t travelTime) {
  ovnRouteElement_t e;
  e.length = length;
  e.travelTime = travelTime;
  return e;
}

// A straight road of `n` segments of 1000 units (about 1111 m) eastwards,
// the route along it at class 3.
class TrafficRoad : public ::testing::Test {
 protected:
  // Segments run end to end, so segment i is also route element i and starts at x = i * 1000. The
  // tests rely on this when they use one index for both.
  void Build(int n, uint32_t length = 0) {
    for (int i = 0; i < n; ++i) {
      ovntest::SegmentDesc desc;
      desc.length = length;
      m_segs.push_back(m_db.AddSegment({{i * 1000, 0}, {(i + 1) * 1000, 0}}, desc));
      ovnRouteElement_t e;
      e.segId = m_segs.back();
      // The length is read back from the map, so the route and the map agree whether or not a
      // length was given.
      e.length = GetLen(m_segs.back());
      e.roadClass = 3;
      m_route.AddRouteElement(e);
    }
    // Has to follow the last AddRouteElement, because the remaining values of an element depend on
    // all those after it.
    m_route.ComputeRemaining();
  }
  uint32_t GetLen(const kxSegID_t& seg) {
    uint32_t metres = 0;
    kxDbGetSegmentLength(m_db.Session(), &seg, &metres);
    return metres;
  }
  void AddTse(const kxSegID_t& seg) { m_tse.Container()->Add(seg); }

  ovntest::FakeMapDb m_db;
  std::vector<kxSegID_t> m_segs;
  ovnCRouteList m_route;
  ovnCTSEList m_tse;
};

}  // namespace

TEST(TrafficDelay, ElementDelayByRule) {
  struct Case {
    ovnDelayRule_t rule;
    uint32_t length, time, delay;
  } cases[] = {
      {{1, 10}, 500, 30, 20},     // 50 s at 10 m/s, 30 s normally
      {{1, 20}, 500, 30, 0},      // faster than normal: no delay
      {{2, 50}, 500, 30, 30},     // half speed doubles the time
      {{2, 100}, 500, 30, 0},     // normal speed
      {{2, 150}, 500, 30, 0},     // above 100 %: no delay, not a wrapped one
      {{2, 0x132}, 500, 30, 30},  // only the low byte counts (50)
      {{1, 0}, 500, 30, 0},      {{3, 10}, 500, 30, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetElementDelay(c.rule, Element(c.length, c.time)), c.delay)
        << c.rule.delayKind << "/" << c.rule.delayValue;
  }
  // This function gives the whole travel time, not the extra time: 500 / 10 = 50, and 30 at 50 %
  // becomes 60. A speed of 0 falls back to the normal 30, whereas 0 % has no finite time and gives
  // -1.
  EXPECT_EQ(GetTravelTimeUnderRule({1, 10}, 500, 30), 50);
  EXPECT_EQ(GetTravelTimeUnderRule({1, 0}, 500, 30), 30);
  EXPECT_EQ(GetTravelTimeUnderRule({2, 50}, 500, 30), 60);
  EXPECT_EQ(GetTravelTimeUnderRule({2, 0}, 500, 30), -1);
  EXPECT_EQ(GetTravelTimeUnderRule({0, 9}, 500, 30), 30);
}

TEST(TrafficDelay, RuleOfEventCode) {
  const struct {
    uint8_t impactClass;
    int32_t kind;
    uint32_t value;
  } rows[] = {{1, 1, 0}, {2, 1, 15}, {3, 1, 30}, {4, 1, 50}, {5, 2, 50}, {6, 2, 70}};
  for (const auto& r : rows) {
    // Starts from values that no row expects, so a rule left unwritten would be noticed.
    ovnDelayRule_t rule{9, 9};
    ASSERT_EQ(GetDelayRuleOfEventCode(CodeOfClass(r.impactClass), &rule), 0);
    EXPECT_EQ(rule.delayKind, r.kind) << int(r.impactClass);
    EXPECT_EQ(rule.delayValue, r.value) << int(r.impactClass);
  }
  ovnDelayRule_t rule{9, 9};
  EXPECT_EQ(GetDelayRuleOfEventCode(2048, &rule), -1);
}

TEST_F(TrafficRoad, OneEventOnTwoTseSegmentsGivesOneImpact) {
  Build(7);
  const uint32_t code = CodeOfClass(5);  // half speed
  m_db.Find(m_segs[3])->trafficEvents = {{42, code}};
  m_db.Find(m_segs[5])->trafficEvents = {{42, code}};
  m_db.Find(m_segs[0])->trafficEvents = {{43, code}};
  // Element 5 is added before element 3 on purpose: the impact must still start at the lowest
  // element it covers.
  AddTse(m_segs[5]);
  kxSegID_t reversed = m_segs[3];
  reversed.Reverse();
  AddTse(reversed);  // matches element 3 in the opposite direction
  AddTse(m_segs[0]);

  ovnCActiveRouteTraffic traffic(m_db.Handle(), 0, 0);
  ASSERT_EQ(traffic.SetRoute(&m_route, &m_tse), 0);
  ASSERT_EQ(traffic.Impacts().Count(), 1u);  // the event on element 0 is not listed
  ovnEventImpact_t impact;
  ASSERT_EQ(traffic.GetImpactById(42, &impact), 0);
  EXPECT_EQ(impact.m_nElementIndex, 3u);
  EXPECT_EQ(impact.GetCoveredElements(), (std::vector<uint32_t>{3, 5}));
  EXPECT_EQ(impact.GetSegmentCount(), 2);
  const uint32_t t3 = m_route.GetRouteElementPtr(3)->travelTime;
  const uint32_t t5 = m_route.GetRouteElementPtr(5)->travelTime;
  EXPECT_EQ(impact.m_nDelay, t3 + t5);  // 50 %: each element takes twice as long
  // Only the low 8 bits of the time from the route start to element 3 are kept, hence the cast.
  EXPECT_EQ(impact.m_nTimeByte, static_cast<uint8_t>(m_route.GetRouteElementPtr(0)->timeToEnd -
                                                     m_route.GetRouteElementPtr(3)->timeToEnd));
  EXPECT_EQ(impact.m_ElementStart, kxPosition_t(3000, 0));
  EXPECT_EQ(traffic.GetImpactById(43, &impact), -1);
  EXPECT_EQ(traffic.ElementEnds().size(), 7u);

  // Passing element 5 removes it.
  uint8_t flag = 0;
  uint32_t passed = 0;
  // While the current element is 5, the last one covered, the impact stays, although its first
  // element 3 is already behind.
  EXPECT_EQ(traffic.UpdateCurrentElement(5, &flag, &passed), 0);
  EXPECT_EQ(traffic.UpdateCurrentElement(6, &flag, &passed), 1);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(passed, 42u);
  EXPECT_EQ(traffic.Impacts().Count(), 0u);
}

TEST_F(TrafficRoad, TimesAheadCountTheDelays) {
  Build(6);
  m_db.Find(m_segs[4])->trafficEvents = {{7, CodeOfClass(5)}};
  AddTse(m_segs[4]);
  ovnCActiveRouteTraffic traffic(m_db.Handle(), 0, 0);
  ovnPVTData_t pvt;
  int32_t t = 0;
  EXPECT_EQ(traffic.GetTimeToNextImpact(pvt, &t), -1);  // no route yet
  ASSERT_EQ(traffic.SetRoute(&m_route, &m_tse), 0);
  const auto& r = m_route;
  auto timeToEnd = [&](uint32_t i) { return m_route.GetRouteElementPtr(i)->timeToEnd; };

  ASSERT_EQ(traffic.GetTimeToNextImpact(pvt, &t), 0);
  // The impact's own delay is not part of the time to reach it, so only the normal times of
  // elements 1 to 3 count.
  EXPECT_EQ(t, timeToEnd(1) - timeToEnd(4));
  ovnMMResult_t mm;
  mm.m_Matched.m_nDistAhead = 0;
  ASSERT_EQ(traffic.GetTimeToDestination(mm, &t), 0);
  // The destination lies beyond the impact, so here its delay is added in full. With m_nDistAhead
  // at 0, the current element adds nothing.
  EXPECT_EQ(t, timeToEnd(1) + static_cast<int32_t>(traffic.Impacts().At(0)->m_nDelay));
  (void)r;

  uint8_t flag = 0;
  // Element 4 is where the impact starts, so it no longer counts as ahead.
  traffic.UpdateCurrentElement(4, &flag, nullptr);
  EXPECT_EQ(traffic.GetTimeToNextImpact(pvt, &t), -1);  // none beyond the current element
}

TEST_F(TrafficRoad, FindRouteElementStopsAtTheSearchLimit) {
  Build(4, 30000);  // 30 km each
  ovnCActiveRouteTraffic traffic(m_db.Handle(), 0, 0);
  ovnRouteElement_t e;
  uint32_t index = 0;
  EXPECT_EQ(traffic.FindRouteElement(m_segs[1], &e, &index, 0), -1);  // no lists yet
  ASSERT_EQ(traffic.SetRoute(&m_route, &m_tse), 0);
  // Elements 0 and 1 add up to 60 km, which is still below the 80 km limit.
  ASSERT_EQ(traffic.FindRouteElement(m_segs[1], &e, &index, 0), 0);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(e.segId.m_nFeature, m_segs[1].m_nFeature);
  // 30 + 30 + 30 km reaches 80 km with element 2's own length.
  EXPECT_EQ(traffic.FindRouteElement(m_segs[2], &e, &index, 0), -1);
  // A failed search also overwrites the index, so the 1 found earlier must not survive.
  EXPECT_EQ(index, 0xFFFFFFFFu);
  // Starting at element 1 leaves element 0 out of the sum: 30 + 30 = 60 km, so element 2 is within
  // reach.
  EXPECT_EQ(traffic.FindRouteElement(m_segs[2], &e, &index, 1), 0);
  EXPECT_EQ(index, 2u);
}

// The TSE list stays empty here, so the impact can come only from AddTrafficEvent.
TEST_F(TrafficRoad, AddedEventsAndTheirDelayOnTheRoute) {
  Build(5);
  ovnCActiveRouteTraffic traffic(m_db.Handle(), 0, 0);
  ASSERT_EQ(traffic.SetRoute(&m_route, &m_tse), 0);
  ovnTrafficEvent_t event;
  event.m_nEventId = 11;
  event.m_nState = 4;
  event.m_Rule = {2, 50};
  kxSegIDListAdd(&event.m_pSegments, &m_segs[2]);
  kxSegIDListAdd(&event.m_pSegments, &m_segs[3]);
  ovnPVTData_t pvt;
  pvt.m_Time.m_nGPSWeek = 1234;
  ASSERT_EQ(traffic.AddTrafficEvent(event, pvt), 0);
  ovnEventImpact_t impact;
  ASSERT_EQ(traffic.GetImpactById(11, &impact), 0);
  EXPECT_EQ(impact.m_nElementIndex, 2u);
  EXPECT_EQ(impact.GetCoveredElements(), (std::vector<uint32_t>{2, 3}));
  // The event's state ends up as the source of the impact, and the time of the position data as
  // its event time.
  EXPECT_EQ(impact.m_nSource, 4);
  EXPECT_EQ(impact.m_EventTime.m_nGPSWeek, 1234);
  uint32_t delay = 0;
  ASSERT_EQ(traffic.GetEventDelayOnRoute(event, &delay), 0);
  // Working out the delay from the event itself must agree with what was stored when it was added.
  EXPECT_EQ(delay, impact.m_nDelay);
  uint8_t flag = 0;
  ASSERT_EQ(traffic.IsEventAheadUnhandled(event, &flag), 0);
  EXPECT_EQ(flag, 1);
  // The impact passed in is a copy, so the next check shows that the mark reached the one held by
  // traffic.
  traffic.MarkImpactHandled(impact);
  ASSERT_EQ(traffic.IsEventAheadUnhandled(event, &flag), 0);
  EXPECT_EQ(flag, 0);
  // In state 3 the event gets no delay, even though its segments are unchanged and still on the
  // route.
  event.m_nState = 3;
  EXPECT_EQ(traffic.GetEventDelayOnRoute(event, &delay), -1);
}
