// On-road guidance driven along a synthetic road: maneuver indices, prompt
// states, events, arrival once per run, off route near the start, and the
// start, stop and data operations around a run.
#include "onroadguidance/ovnonroadguidance.h"

#include <gtest/gtest.h>

#include <utility>

#include "coords/intgeom.h"
#include "onroadfixture.h"
#include "ovnerrorlog.h"

namespace {

using onroadtest::Road;

struct Step {
  uint32_t state;
  int32_t events;
  uint16_t second;
};

class OnRoad : public ::testing::Test {
 protected:
  void SetUp() override { ovnDebugZoneMask &= ~OVN_ZONE_OFF_ROUTE; }
  void TearDown() override { ovnDebugZoneMask |= OVN_ZONE_OFF_ROUTE; }
  void Start(int32_t firstType = 1) {
    m_road.AddManeuvers(firstType);
    ASSERT_EQ(m_guidance.SetGuidanceModeOn(&m_road.route, &m_road.maneuvers), 0);
  }
  // Feeds a fix and reads the publish state, the events and the tracked
  // maneuver back.
  Step Drive(const ovnMMResult_t& fix) {
    EXPECT_EQ(m_guidance.SetPosition(&fix), 0);
    Step s{};
    EXPECT_EQ(m_guidance.GetPublishState(&s.state), 0);
    EXPECT_EQ(m_guidance.GetGuidanceEvents(&s.events), 0);
    ovnOnRoadGuidanceData_t data;
    EXPECT_EQ(m_guidance.GetGuidanceData(&data), 0);
    s.second = data.m_nSecondManeuver;
    return s;
  }

  Road m_road;
  ovnCOnRoadGuidance m_guidance{m_road.db.Handle(), nullptr};
};

}  // namespace

TEST_F(OnRoad, DrivesManeuverByManeuverToArrival) {
  Start();
  ASSERT_EQ(m_guidance.SetRouteComplete(), 0);
  const auto& L = m_road.lengths;
  struct Leg {
    const char* what;
    uint32_t element, ahead;
    int16_t moved;
    Step expected;
  } legs[] = {
      // The turn 3 km ahead falls in the farthest prompt window.
      {"start", 0, L[0] - 100, 100, {3, 0x001 | 0x002, 1}},
      {"along", 0, L[0] - 200, 100, {1, 0x002, 1}},
      {"next element", 1, L[1] - 100, 100, {1, 0x002, 1}},
      {"turn announced", 2, 600, 100, {3, 0x004, 1}},
      {"turn approached", 2, 200, 400, {3, 0x002 | 0x008, 1}},
      {"turn at hand", 2, 30, 170, {5, 0, 1}},
      {"past the turn", 3, L[3] - 50, 80, {3, 0x001 | 0x002, 2}},
      {"last element", 5, 400, 100, {1, 0x004, 2}},
      {"arrived", 5, 20, 380, {5, 0x020, 2}},
      {"arrived once", 5, 10, 10, {3, 0x002, 2}},
  };
  for (const Leg& leg : legs) {
    const Step s = Drive(m_road.OnElement(leg.element, leg.ahead, leg.moved));
    EXPECT_EQ(s.state, leg.expected.state) << leg.what;
    EXPECT_EQ(s.events, leg.expected.events) << leg.what;
    EXPECT_EQ(s.second, leg.expected.second) << leg.what;
  }
  ovnOnRoadGuidanceData_t data;
  ASSERT_EQ(m_guidance.GetGuidanceData(&data), 0);
  EXPECT_EQ(data.m_nSecondType, 21);
}

TEST_F(OnRoad, DistancesCountDownAndFollowTheRoute) {
  Start();
  const auto& L = m_road.lengths;
  Drive(m_road.OnElement(0, L[0] - 100));
  ovnOnRoadGuidanceData_t data;
  ASSERT_EQ(m_guidance.GetGuidanceData(&data), 0);
  EXPECT_EQ(data.m_Second.m_nDistance, static_cast<int32_t>(L[0] + L[1] + L[2]));
  Drive(m_road.OnElement(0, L[0] - 350, 250));
  m_guidance.GetGuidanceData(&data);
  EXPECT_EQ(data.m_Second.m_nDistance, static_cast<int32_t>(L[0] + L[1] + L[2] - 250));
  // A new element: the distance comes from the route again.
  Drive(m_road.OnElement(1, 300, 100));
  m_guidance.GetGuidanceData(&data);
  EXPECT_EQ(data.m_Second.m_nDistance, static_cast<int32_t>(300 + L[2]));

  ovnRerouteParamData_t reroute;
  ASSERT_EQ(m_guidance.GetRerouteParameters(&reroute), 0);
  EXPECT_EQ(reroute.m_nElementIndex, 0);
  EXPECT_EQ(reroute.m_nManeuverIndex, 1u);
  EXPECT_FLOAT_EQ(reroute.m_fSpeed, 15.0f);

  // The last on-route index right after a move, then without one.
  int32_t index = -9;
  EXPECT_EQ(m_guidance.GetLastOnRouteIndex(&index), 0);
  EXPECT_EQ(index, 1);
  Drive(m_road.OnElement(1, 250, 50));
  EXPECT_EQ(m_guidance.GetLastOnRouteIndex(&index), -1);
  EXPECT_EQ(index, 1);
}

// The first advisory maneuver's distance and time are the sums over the
// maneuvers up to it: start, a plain turn of 2711 m / 151 s, the advisory
// turn of 1203 m / 67 s, then arrival of 1806 m / 100 s. Up to the advisory
// turn: 2711 + 1203 = 3914 m and 151 + 67 = 218 s; a move of 250 m leaves
// 3664 m. Following advisory maneuvers, passing the start moves the first
// index straight to the advisory turn (index 2).
TEST(OnRoadAdvisory, FirstAdvisoryManeuverDistanceAndTime) {
  for (uint8_t advisoryMode : {0, 1}) {
    SCOPED_TRACE(advisoryMode ? "advisory mode" : "every maneuver");
    Road road;
    const struct {
      int32_t type;
      uint16_t routeIndex;
      uint32_t distance, time;
      uint8_t advisory;
    } list[] = {{1, 0, 0, 0, 0}, {7, 1, 2711, 151, 0}, {7, 3, 1203, 67, 1}, {21, 5, 1806, 100, 0}};
    for (const auto& e : list) {
      ovnCManListElement m;
      m.SetManeuverType(e.type);
      m.SetManeuverDetail(e.type == 7 ? 1 : 0);
      m.SetRouteIndex(e.routeIndex);
      m.SetDistance(e.distance);
      m.SetTime(e.time);
      m.SetAdvisory(e.advisory);
      m.SetPosition(
          e.type == 1 ? onroadtest::kX0 : onroadtest::kX0 + (e.routeIndex + 1) * onroadtest::kStep,
          onroadtest::kY0);
      road.maneuvers.AddManeuver(m);
    }
    // The default settings with the mode changed.
    ovnOnRoadSettings_t settings = ovnCOnRoadGuidance(road.db.Handle(), nullptr).Settings();
    settings.notMandatory = advisoryMode;
    ovnCOnRoadGuidance guidance(road.db.Handle(), &settings);
    ASSERT_EQ(guidance.SetGuidanceModeOn(&road.route, &road.maneuvers), 0);
    uint32_t state = 0;
    ovnMMResult_t fix = road.OnElement(0, road.lengths[0] - 100, 100);
    ASSERT_EQ(guidance.SetPosition(&fix), 0);
    ASSERT_EQ(guidance.GetPublishState(&state), 0);
    ovnOnRoadGuidanceData_t data;
    ASSERT_EQ(guidance.GetGuidanceData(&data), 0);
    if (advisoryMode) {
      EXPECT_EQ(data.m_nFirstManeuver, 2);
      continue;
    }
    EXPECT_EQ(data.m_First.m_nDistance, 3914);
    EXPECT_EQ(data.m_First.m_nTime, 218);
    EXPECT_EQ(data.m_Second.m_nDistance, 2711) << "the plain turn";
    fix = road.OnElement(0, road.lengths[0] - 350, 250);
    ASSERT_EQ(guidance.SetPosition(&fix), 0);
    ASSERT_EQ(guidance.GetPublishState(&state), 0);
    ASSERT_EQ(guidance.GetGuidanceData(&data), 0);
    EXPECT_EQ(data.m_First.m_nDistance, 3664);
    EXPECT_EQ(data.m_Second.m_nDistance, 2711 - 250);
  }
}

TEST_F(OnRoad, OffTheRouteNearTheStartAsksForARouteTwiceThenReportsOffRoute) {
  Start();
  const int32_t expected[] = {0x1000, 0x1000, 0x40, 0x40};
  for (int32_t word : expected) {
    const Step s = Drive(m_road.OnSideRoad(900));
    EXPECT_EQ(s.state, OVN_ONROAD_STATE_OFF_ROUTE);
    EXPECT_EQ(s.events, word);
  }
}

TEST_F(OnRoad, StartStopAndTheGuardsAroundARun) {
  ovnOnRoadGuidanceData_t data;
  uint32_t state = 9;
  int32_t events = 0;
  EXPECT_EQ(m_guidance.GetPublishState(&state), -1);  // no maneuver list
  EXPECT_EQ(m_guidance.GetGuidanceEvents(&events), -1);
  EXPECT_EQ(m_guidance.SetGuidanceModeOff(), -1);
  const ovnMMResult_t fix = m_road.OnElement(0, 500);
  EXPECT_EQ(m_guidance.SetPosition(&fix), -1);

  Start();
  EXPECT_EQ(m_guidance.SetGuidanceModeOn(&m_road.route, &m_road.maneuvers), -1);  // already on
  EXPECT_EQ(m_guidance.GetGuidanceData(&data), -1);                               // not updated yet
  ovnMMResult_t nowhere = fix;
  nowhere.m_nLatitude = 0;
  EXPECT_EQ(m_guidance.SetPosition(&nowhere), -1);
  ASSERT_EQ(m_guidance.GetPublishState(&state), 0);
  EXPECT_EQ(state, OVN_ONROAD_STATE_INVALID);  // no valid position
  Drive(fix);
  ASSERT_EQ(m_guidance.GetGuidanceData(&data), 0);
  EXPECT_EQ(data.m_nFirstManeuver, 0);

  EXPECT_EQ(m_guidance.SetGuidanceModeOff(), 0);
  ASSERT_EQ(m_guidance.GetPublishState(&state), -1);  // the lists are forgotten
  EXPECT_FALSE(m_guidance.IsOn());
}

TEST_F(OnRoad, RouteBeginningOffRoadStartsInStageZero) {
  m_road.AddManeuvers(2);
  ASSERT_EQ(m_guidance.SetGuidanceModeOn(&m_road.route, &m_road.maneuvers), 0);
  EXPECT_EQ(m_guidance.GetStage(), 0);
  // Unmatched, south of the route's start: a one-time prompt, then guiding.
  ovnMMResult_t away = m_road.OnElement(0, 500);
  away.m_nStatus = OVN_MM_STATUS_OFF_ROAD;
  away.m_nLatitude -= 1000;
  const Step first = Drive(away);
  EXPECT_EQ(first.state, OVN_ONROAD_STATE_PROMPT);
  EXPECT_EQ(first.second, 1);
  ovnOnRoadGuidanceData_t data;
  m_guidance.GetGuidanceData(&data);
  EXPECT_EQ(data.m_Second.m_nDistance,
            ovnPositionDistance(kxPosition_t(away.m_nLongitude, away.m_nLatitude),
                                m_road.maneuvers.GetManeuverPtr(0)->GetPosition()));
  EXPECT_EQ(data.m_Second.m_nTime, data.m_Second.m_nDistance / 9);
  EXPECT_EQ(Drive(away).state, OVN_ONROAD_STATE_GUIDING);
  // On the road: maneuver 2 is tracked.
  const Step on = Drive(m_road.OnElement(0, 500));
  EXPECT_EQ(on.second, 2);
  EXPECT_EQ(m_guidance.GetStage(), 1);
}

TEST_F(OnRoad, ModeOneWithoutASpeedYetDoesNotDivideByZero) {
  m_road.AddManeuvers(2);
  m_guidance.SetGuidanceMode(1);
  EXPECT_EQ(m_guidance.GetThreshold(1), 30);
  ASSERT_EQ(m_guidance.SetGuidanceModeOn(&m_road.route, &m_road.maneuvers), 0);
  ovnMMResult_t away = m_road.OnElement(0, 500, 0, 0);
  away.m_nStatus = OVN_MM_STATUS_OFF_ROAD;
  away.m_nLatitude -= 1000;
  ASSERT_EQ(m_guidance.SetRouteComplete(), 0);
  const Step s = Drive(away);
  EXPECT_EQ(s.state, OVN_ONROAD_STATE_PROMPT);
  ovnOnRoadGuidanceData_t data;
  m_guidance.GetGuidanceData(&data);
  EXPECT_EQ(data.m_Second.m_nTime, 0);  // not known before a speed is seen
}

TEST_F(OnRoad, SoundInputOfTheTrackedManeuver) {
  Start();
  ovnSoundGuidanceInput_t input;
  Drive(m_road.OnElement(0, 500));
  Drive(m_road.OnElement(2, 600));
  ASSERT_EQ(m_guidance.GetSoundGuidanceInput(&input, 0), 0);
  EXPECT_EQ(input.m_nType, 1);  // a prompt with its distance
  EXPECT_EQ(input.m_nDistance, 600 - 2 * 15);
  EXPECT_EQ(input.m_nCount, 1);
  EXPECT_EQ(input.m_Items[0].m_nKind, 7);
  EXPECT_EQ(input.m_Items[0].m_nDetail, 1);
  // With the flag: the distance is far enough to be spoken.
  ASSERT_EQ(m_guidance.GetSoundGuidanceInput(&input, 1), 0);
  EXPECT_EQ(input.m_nType, 1);
  m_guidance.SetGuidanceModeOff();
  EXPECT_EQ(m_guidance.GetSoundGuidanceInput(&input, 0), -1);
}

TEST(OnRoadVia, ReachedNearTheEndOfItsLegThenPausedAndResumed) {
  ovnDebugZoneMask &= ~OVN_ZONE_OFF_ROUTE;
  Road road(6, 20);  // the last element is about 22 m
  road.Add(1, 0, 0, 0);
  road.Add(OVN_MANEUVER_VIA_STOP, 0, 4, 5000);
  road.Add(21, 0, 5, road.lengths[5]);
  ovnCOnRoadGuidance guidance(road.db.Handle(), nullptr);
  ASSERT_EQ(guidance.SetGuidanceModeOn(&road.route, &road.maneuvers), 0);
  ASSERT_EQ(guidance.SetRouteComplete(), 0);
  auto drive = [&](const ovnMMResult_t& fix) {
    guidance.SetPosition(&fix);
    uint32_t s = 99;
    EXPECT_EQ(guidance.GetPublishState(&s), 0);
    int32_t events = -1;
    EXPECT_EQ(guidance.GetGuidanceEvents(&events), 0);
    return std::make_pair(s, events);
  };
  drive(road.OnElement(0, 500));
  EXPECT_EQ(drive(road.OnElement(4, 300)).first, OVN_ONROAD_STATE_GUIDING);
  // 10 m left on element 4 and 22 m on the last: within 50 m of the stop.
  const auto at = drive(road.OnElement(4, 10, 290));
  EXPECT_EQ(at.first, OVN_ONROAD_STATE_ARRIVAL);
  EXPECT_EQ(at.second, 0x010);
  ovnSoundGuidanceInput_t input;
  ASSERT_EQ(guidance.GetSoundGuidanceInput(&input, 0), 0);
  EXPECT_EQ(input.m_nType, 3);  // the stop prompt
  EXPECT_EQ(input.m_Items[0].m_nKind, OVN_MANEUVER_VIA_STOP);

  EXPECT_EQ(guidance.PauseRouteGuidance(), 0);
  EXPECT_FALSE(guidance.IsOn());
  EXPECT_EQ(guidance.ResumeRouteGuidance(), 0);
  EXPECT_TRUE(guidance.IsOn());
  EXPECT_EQ(guidance.ResumeRouteGuidance(), -1);
  ovnDebugZoneMask |= OVN_ZONE_OFF_ROUTE;
}

TEST(OnRoadPrompts, WindowsFromTheSettings) {
  ovnDebugZoneMask &= ~OVN_ZONE_OFF_ROUTE;
  Road road;
  road.AddManeuvers(1, 10);  // the turn is a ramp: the second array
  ovnOnRoadSettings_t settings;
  const ovnPromptWindow_t first[] = {{3000, 0}};
  const ovnPromptWindow_t ramp[] = {{50, 0}, {900, 100}, {800, 200}};  // no closing window
  settings.SetItems(first, 1, ramp, 3);
  ovnCOnRoadGuidance guidance(road.db.Handle(), &settings);
  ASSERT_EQ(guidance.SetGuidanceModeOn(&road.route, &road.maneuvers), 0);
  auto state = [&](const ovnMMResult_t& fix) {
    guidance.SetPosition(&fix);
    uint32_t s = 99;
    EXPECT_EQ(guidance.GetPublishState(&s), 0);
    return s;
  };
  EXPECT_EQ(state(road.OnElement(0, 500)), OVN_ONROAD_STATE_GUIDING);
  // Inside windows 1 and 2: both used in one pass, one prompt.
  EXPECT_EQ(state(road.OnElement(2, 500)), OVN_ONROAD_STATE_PROMPT);
  EXPECT_EQ(guidance.GetPromptMask(), 0x6);
  EXPECT_EQ(state(road.OnElement(2, 450, 50)), OVN_ONROAD_STATE_GUIDING);
  // Window 0: the turn is at hand and no window is left.
  EXPECT_EQ(state(road.OnElement(2, 40, 410)), OVN_ONROAD_STATE_ARRIVAL);
  EXPECT_EQ(guidance.GetPromptMask(), 255);
  EXPECT_EQ(state(road.OnElement(2, 20, 20)), OVN_ONROAD_STATE_GUIDING);
  ovnDebugZoneMask |= OVN_ZONE_OFF_ROUTE;
}

TEST(OnRoadSettings, CopiesOwnTheirWindows) {
  ovnOnRoadSettings_t a;
  const ovnPromptWindow_t three[] = {{100, 0}, {500, 200}, {0, 0}};
  a.SetItems(nullptr, 0, three, 3);
  ovnOnRoadSettings_t b(a);
  EXPECT_EQ(b.firstItems, nullptr);
  EXPECT_EQ(b.firstCount, 0);
  ASSERT_EQ(b.secondCount, 3);
  EXPECT_NE(b.secondItems, a.secondItems);
  EXPECT_EQ(b.secondItems[1].upper, 500);
  b = b;
  EXPECT_EQ(b.secondItems[1].lower, 200);
}

TEST(OnRoadConstruction, WithoutAHandleThereIsNoSession) {
  ovnCOnRoadGuidance none(nullptr, nullptr);
  EXPECT_FALSE(none.HasSession());
  EXPECT_EQ(none.Settings().utcOffset, -8);
  ovnCRouteList route;
  ovnCManeuverList maneuvers;
  ovnCManListElement start;
  start.SetManeuverType(1);
  maneuvers.AddManeuver(start);
  EXPECT_EQ(none.SetGuidanceModeOn(&route, &maneuvers), -1);  // no database
  EXPECT_TRUE(none.IsOn());
}

// Following advisory maneuvers: once the advisory turn (element 3) is
// passed the destination is tracked, and arriving on the road reports it.
TEST(OnRoadAdvisory, PassingTheLastAdvisoryTurnTracksTheDestinationToArrival) {
  Road road;
  road.Add(1, 0, 0, 0);
  road.Add(7, 1, 1, 2711);
  road.Add(7, 1, 3, 1203);
  road.Add(21, 0, 5, 1806);
  ovnCManListElement* advisory = road.maneuvers.GetManeuverPtr(2);
  ASSERT_NE(advisory, nullptr);
  advisory->SetAdvisory(1);
  ovnOnRoadSettings_t settings = ovnCOnRoadGuidance(road.db.Handle(), nullptr).Settings();
  settings.notMandatory = 1;
  ovnCOnRoadGuidance guidance(road.db.Handle(), &settings);
  ASSERT_EQ(guidance.SetGuidanceModeOn(&road.route, &road.maneuvers), 0);
  ASSERT_EQ(guidance.SetRouteComplete(), 0);
  const struct {
    uint32_t element, ahead;
    uint16_t first;
    uint32_t state;
  } legs[] = {
      {0, road.lengths[0] - 100, 2, OVN_ONROAD_STATE_GUIDING},
      {3, 300, 2, OVN_ONROAD_STATE_GUIDING},
      {4, 500, 3, OVN_ONROAD_STATE_GUIDING},
      {5, 20, 3, OVN_ONROAD_STATE_ARRIVAL},
  };
  for (const auto& leg : legs) {
    SCOPED_TRACE(leg.element);
    const ovnMMResult_t fix = road.OnElement(leg.element, leg.ahead);
    ASSERT_EQ(guidance.SetPosition(&fix), 0);
    uint32_t state = 0;
    ASSERT_EQ(guidance.GetPublishState(&state), 0);
    ovnOnRoadGuidanceData_t data;
    ASSERT_EQ(guidance.GetGuidanceData(&data), 0);
    EXPECT_EQ(data.m_nFirstManeuver, leg.first);
    if (leg.state == OVN_ONROAD_STATE_ARRIVAL) {
      EXPECT_EQ(state, leg.state);
    }
  }
}

// A run that had its route completed must not leave the next run's
// off-route destination distance frozen.
TEST_F(OnRoad, NextRunCountsTheDestinationDownOffTheRouteAgain) {
  Start();
  ASSERT_EQ(m_guidance.SetRouteComplete(), 0);
  ASSERT_EQ(m_guidance.SetGuidanceModeOff(), 0);
  ASSERT_EQ(m_guidance.SetGuidanceModeOn(&m_road.route, &m_road.maneuvers), 0);
  float total = 0;
  m_road.route.GetTotalDist(&total);
  Drive(m_road.OnElement(0, m_road.lengths[0] - 100, 100));
  Drive(m_road.OnSideRoad(900, 10));
  ovnOnRoadGuidanceData_t data;
  ASSERT_EQ(m_guidance.GetGuidanceData(&data), 0);
  EXPECT_EQ(data.m_Third.m_nDistance, static_cast<int32_t>(total) - 100);
}
