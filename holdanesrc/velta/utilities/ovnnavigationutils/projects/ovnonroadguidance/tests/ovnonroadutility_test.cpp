// On-road helpers: remaining distance and time, travel time by class,
// prompt distance and windows, the prompt mask and the maneuver ahead.
#include "onroadguidance/ovnonroadutility.h"

#include <gtest/gtest.h>

#include "onroadfixture.h"

using onroadtest::Road;

TEST(OnRoadUtility, RemainingDistance) {
  Road road;
  const auto& L = road.lengths;
  ovnMMResult_t mm = road.OnElement(0, 300);
  EXPECT_EQ(ovnRemainingRouteDistance(0, nullptr, &mm), 0);
  // Element 0 of a longer route: the distance ahead and the rest.
  EXPECT_EQ(ovnRemainingRouteDistance(0, &road.route, &mm),
            300 + road.route.GetRouteElementPtr(1)->distToEnd);
  mm = road.OnElement(5, 300);
  EXPECT_EQ(ovnRemainingRouteDistance(5, &road.route, &mm), 300);
  // A one-element route: length less the distance behind, also for 0.
  Road one(1);
  mm = one.OnElement(0, 250);
  mm.m_Matched.m_nDistAhead = 999;
  EXPECT_EQ(ovnRemainingRouteDistance(0, &one.route, &mm),
            static_cast<int32_t>(L[0] - mm.m_Matched.m_nDistBehind));
}

TEST(OnRoadUtility, RemainingTimeWithTrafficAndOddResults) {
  Road road;
  ovnMMResult_t mm = road.OnElement(4, 500);
  const uint32_t t4 = ovnElementTravelTime(*road.route.GetRouteElementPtr(4));
  const int32_t t5 = static_cast<int32_t>(road.route.GetRouteElementPtr(5)->travelTime);
  const int32_t plain = ovnRemainingRouteTime(4, &road.route, nullptr, &mm, road.db.Session());
  EXPECT_EQ(plain, static_cast<int32_t>(500 * t4 / road.lengths[4]) + t5);
  ovnCImpactList impacts;
  auto* jam = new ovnEventImpact_t;
  jam->m_nElementIndex = 5;
  jam->SetRule({2, 50});
  kxSegID_t reversed = road.segs[5];
  reversed.Reverse();
  jam->AddSegment(reversed);
  impacts.Insert(jam);
  EXPECT_EQ(ovnRemainingRouteTime(4, &road.route, &impacts, &mm, road.db.Session()),
            plain + t5);  // half speed on element 5
  // On the last element with more behind than its length: 0 after a post.
  mm = road.OnElement(5, 0);
  mm.m_Matched.m_nDistBehind = road.lengths[5] + 10;
  EXPECT_EQ(ovnRemainingRouteTime(5, &road.route, nullptr, &mm, road.db.Session()), 0);
  EXPECT_EQ(ovnRemainingRouteTime(5, nullptr, nullptr, &mm, road.db.Session()), 0);
}

TEST(OnRoadUtility, TravelTimeAndPromptDistance) {
  ovnRouteElement_t e;
  e.length = 300;
  for (uint8_t c : {uint8_t(7), uint8_t(9), uint8_t(200)}) {
    e.roadClass = c;
    EXPECT_EQ(ovnElementTravelTime(e), 100u) << int(c);  // 3 m/s
  }
  e.roadClass = 0;
  EXPECT_EQ(ovnElementTravelTime(e), 300u / 38);
  const struct {
    int16_t speed;
    int32_t distance, region, expected;
  } cases[] = {{30, 40, 0, 0}, {30, 40, 1, 10}, {10, 100, 0, 80}, {10, 100, 1, 90}, {0, 5, 0, 5}};
  for (const auto& c : cases)
    EXPECT_EQ(ovnPromptDistance(c.speed, c.distance, c.region), c.expected) << c.speed;
}

TEST(OnRoadUtility, PromptWindowsByManeuverRegionUnitAndMode) {
  ovnRouteElement_t e;
  auto upper = [](const ovnPromptWindow_t* w, int n) { return w != nullptr ? w[n].upper : -1; };
  // Standard and ramp windows, statute and metric.
  EXPECT_EQ(upper(ovnDefaultPromptWindows(7, 1, e, 0, 0, nullptr, 0), 2), 800);
  EXPECT_EQ(upper(ovnDefaultPromptWindows(7, 1, e, 0, 1, nullptr, 0), 2), 1100);
  EXPECT_EQ(upper(ovnDefaultPromptWindows(10, 6, e, 0, 0, nullptr, 0), 4), 3200);
  EXPECT_EQ(upper(ovnDefaultPromptWindows(15, 6, e, 0, 1, nullptr, 0), 3), 2100);
  EXPECT_EQ(upper(ovnDefaultPromptWindows(10, 5, e, 0, 0, nullptr, 0), 4), 0);  // not a ramp
  EXPECT_EQ(upper(ovnDefaultPromptWindows(7, 1, e, 0, 0, nullptr, 1), 2), 88);
  EXPECT_EQ(ovnDefaultPromptWindows(7, 1, e, 0, 0, nullptr, 2), nullptr);
  // Region 1 by the road class of the element's segment.
  Road road;
  e.segId = road.segs[0];
  e.segId.m_nClassWord = static_cast<uint16_t>(
      (e.segId.m_nClassWord & ~(7u << KX_SEG_ROADCLASS_SHIFT)) | 1u << KX_SEG_ROADCLASS_SHIFT);
  // class 1: row 2
  EXPECT_EQ(upper(ovnDefaultPromptWindows(7, 1, e, 1, 0, nullptr, 0), 0), 180);
  EXPECT_EQ(upper(ovnDefaultPromptWindows(7, 1, e, 1, 0, nullptr, 0), 4), 0);
}

TEST(OnRoadUtility, PromptMaskFollowsTheManeuver) {
  uint8_t mask = 7;
  uint16_t last = 3;
  ovnResetPromptMask(3, &mask, &last);
  EXPECT_EQ(mask, 7);  // the same maneuver keeps its mask
  ovnResetPromptMask(4, &mask, &last);
  EXPECT_EQ(mask, 0);
  EXPECT_EQ(last, 4);
  ovnResetPromptMask(0, &mask, &last);
  EXPECT_EQ(mask, 255);
  EXPECT_EQ(last, 0);
}

TEST(OnRoadUtility, ManeuverAhead) {
  Road road;
  road.AddManeuvers();  // route indices 0, 2, 5
  const uint16_t expected[] = {0, 0, 0, 1, 1, 1, 2};
  for (uint32_t a = 0; a < 7; ++a) {
    uint16_t out = 99;
    ovnFindManeuverAhead(a, &out, &road.maneuvers);
    EXPECT_EQ(out, expected[a]) << a;
  }
  ovnCManeuverList none;
  uint16_t out = 99;
  ovnFindManeuverAhead(1, &out, &none);
  EXPECT_EQ(out, 99);
}
