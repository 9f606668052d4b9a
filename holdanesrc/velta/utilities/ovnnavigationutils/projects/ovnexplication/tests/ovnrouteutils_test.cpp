// Route helpers: heading arithmetic, compass prefixes, the UK area, common
// nodes and travel times over a fake map, and the junction order.
#include "explication/ovnrouteutils.h"

#include <gtest/gtest.h>

#include <string>

#include "ovntest/fakemapdb.h"

TEST(RouteUtils, Headings) {
  EXPECT_EQ(ovnHeadingDifference(10, 350), 20);
  EXPECT_EQ(ovnHeadingDifference(0, 180), 180);
  EXPECT_EQ(ovnHeadingDifference(90, 45), 45);
  struct {
    int16_t in;
    int32_t flag;
    int16_t out;
  } cases[] = {{300, 0, 120}, {-30, 1, 330}, {720, 1, 0}, {-400, 0, 140}};
  // -400 with flag 0 becomes -220 and then 140; 720 needs two steps down to reach 0.
  for (auto c : cases) {
    int16_t h = c.in;
    ovnNormalizeHeading(&h, c.flag);
    EXPECT_EQ(h, c.out) << c.in;
  }
  EXPECT_EQ(ovnTurnAngle(350, 10), 20);
  // The turn is measured clockwise from the first heading, so a slight left turn comes out as 340,
  // not -20.
  EXPECT_EQ(ovnTurnAngle(10, 350), 340);
}

TEST(RouteUtils, CompassPrefixes) {
  struct {
    // A prefix counts only with a space after it: "E" alone and "Nelson" stay whole. Spaces before
    // and after a removed prefix go too.
    const char* in;
    const char* out;
  } cases[] = {{"  N  Main", "Main"},     {"North St", "North St"},
               {"SW 5th Ave", "5th Ave"}, {"E", "E"},
               {"  NE   Elm", "Elm"},     {"Nelson", "Nelson"}};
  for (auto c : cases) EXPECT_EQ(std::string(ovnSkipCompassPrefix(c.in)), c.out) << c.in;
}

TEST(RouteUtils, UkArea) {
  EXPECT_EQ(ovnIsInUkArea(-12500, 5150000), 1);    // London
  EXPECT_EQ(ovnIsInUkArea(235000, 4885000), 0);    // Paris
  EXPECT_EQ(ovnIsInUkArea(-600000, 5400000), 1);   // Belfast
  // The latitude alone would pass; the western limit is tested first and refuses it.
  EXPECT_EQ(ovnIsInUkArea(-1200000, 5400000), 0);  // west of the area
  EXPECT_EQ(ovnIsInUkArea(-250000, 4950000), 1);   // far south-west
}

TEST(RouteUtils, CommonNodeAndTravelTime) {
  ovntest::FakeMapDb db;
  // Segment a ends where b starts, so the two argument orders match different ends yet must give
  // the same node.
  const kxSegID_t a = db.AddSegment({{0, 0}, {900, 0}});
  const kxSegID_t b = db.AddSegment({{900, 0}, {900, 900}});
  const kxSegID_t c = db.AddSegment({{5000, 5000}, {5900, 5000}});
  kxPosition_t node;
  ASSERT_EQ(ovnGetCommonNode(a, b, &node, db.Session()), 0);
  EXPECT_EQ(node, kxPosition_t(900, 0));
  ASSERT_EQ(ovnGetCommonNode(b, a, &node, db.Session()), 0);
  EXPECT_EQ(node, kxPosition_t(900, 0));
  EXPECT_EQ(ovnGetCommonNode(a, c, &node, db.Session()), -1);

  uint32_t length = 0, time = 0;
  ASSERT_EQ(ovnGetSegmentTravelTime(a, &length, &time, db.Session(), 1), 0);
  EXPECT_GT(length, 0u);
  EXPECT_EQ(time, length);  // walking: 1 m/s
}

TEST(RouteUtils, JunctionBranchesClockwiseFromTheArrivingRoad) {
  ovnManeuverSegment_t s[4];
  const uint16_t angles[] = {90, 180, 270, 10};
  const char* names[] = {"A", nullptr, "C", "D"};
  for (int i = 0; i < 4; ++i) {
    s[i].SetAngle(angles[i]);
    s[i].SetName(names[i]);
  }
  // The branch at 180 first changes places with the one at 90, giving 180, 90, 270, 10; the rest
  // then sort clockwise to 270, 10, 90.
  ovnSortJunctionBranches(s, 4);
  const uint16_t expected[] = {180, 270, 10, 90};
  const char* expectedNames[] = {nullptr, "C", "D", "A"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s[i].GetAngle(), expected[i]) << i;
    // The unnamed branch must still be unnamed after moving, which holds only if names travel with
    // their records.
    if (expectedNames[i] == nullptr) {
      EXPECT_EQ(s[i].GetName(), nullptr) << i;
    } else {
      EXPECT_STREQ(s[i].GetName(), expectedNames[i]) << i;
    }
  }
  ovnSortJunctionBranches(nullptr, 3);
  // 0x100 is cut to 0 and returns at once; taken in full it would run far past the four entries.
  ovnSortJunctionBranches(s, 0x100);  // only the low byte counts: nothing
  EXPECT_EQ(s[0].GetAngle(), 180);
}
