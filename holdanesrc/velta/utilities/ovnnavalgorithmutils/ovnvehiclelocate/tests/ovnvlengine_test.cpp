// Vehicle locate over small road networks in the in-memory map database:
// street names, cross streets of ordinary roads, ramps, roundabouts and
// maneuver segments, distances and the road-change rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>

#include "ce/clock.h"
#include "ovntest/fakemapdb.h"
#include "vlocate/ovnvlengine.h"

namespace {

using ovntest::FakeMapDb;
using ovntest::FakeSegment;
using ovntest::SegmentDesc;

// Metres east and north of a point at 1 degree north (0.9 units a metre).
kxPosition_t P(int32_t eastMetres, int32_t northMetres) {
  return kxPosition_t(1000000 + eastMetres * 9 / 10, 100000 + northMetres * 9 / 10);
}

SegmentDesc Road(const char* name) {
  SegmentDesc d;
  if (*name != 0) d.names = {name};
  d.address[0] = {"100", "198", "Springfield", "12345", "", ""};
  d.address[1] = {"101", "199", "Springfield", "12345", "", ""};
  return d;
}

std::unique_ptr<ovnCVehicleLocateImpl> MakeLocate(kxCDbHandle* handle,
                                                  const ovnVLSettings_t* settings = nullptr) {
  return std::make_unique<ovnCVehicleLocateImpl>(handle, settings);
}

// A matched result on `seg` travelled in its digitised order towards `ahead`.
ovnMMResult_t OnRoad(FakeMapDb& db, const kxSegID_t& seg, uint32_t toEnd, int16_t advanced = 0) {
  ovnMMResult_t r;
  FakeSegment* s = db.Find(seg);
  r.m_Matched.m_Segment = seg;
  r.m_Matched.m_Point = s->shape.back();
  r.m_Matched.m_nDirection = 1;
  const uint32_t length = ovntest::MeasureShape(s->shape);
  r.m_Matched.m_nDistAhead = toEnd;
  r.m_Matched.m_nDistBehind = length - toEnd;
  r.m_nLongitude = s->shape.front().x + 1;
  r.m_nLatitude = s->shape.front().y;
  r.m_nStatus = OVN_MM_STATUS_ON_ROAD;
  r.m_nMotion = advanced;
  return r;
}

struct Located {
  ovnVehicleLocation_t location;
  ovnCrossStreet_t next, prev;
};

Located Locate(ovnCVehicleLocateImpl& vl, const ovnMMResult_t& r) {
  Located out;
  EXPECT_EQ(vl.SetPosition(&r), 0);
  EXPECT_EQ(vl.GetVehicleLocation(&out.location), 0);
  EXPECT_EQ(vl.GetNextCrossStreet(&out.next), 0);
  EXPECT_EQ(vl.GetPrevCrossStreet(&out.prev), 0);
  return out;
}

using ovntest::FakeSegment;

TEST(VehicleLocateSearch, CrossingNamesJoinAndDeadEndsAreNamedByWhatBranches) {
  struct Case {
    const char* legend;
    bool unnamedBehind;
    const char* prevName;
  } cases[] = {{"nothing behind", false, "DEAD END"}, {"unnamed behind", true, "Unnamed"}};
  for (const Case& c : cases) {
    FakeMapDb db;
    const kxSegID_t main = db.AddSegment({P(0, 0), P(300, 0)}, Road("Main St"));
    db.AddSegment({P(300, 0), P(300, 200)}, Road("Oak Ave"));
    db.AddSegment({P(300, 0), P(300, -200)}, Road("Elm St"));
    db.AddSegment({P(300, 0), P(600, 0)}, Road("Main St"));
    db.AddSegment({P(300, 0), P(500, 200)}, Road("Oak Ave"));  // adds nothing
    if (c.unnamedBehind) db.AddSegment({P(0, 0), P(0, 100)}, Road(""));
    auto vl = MakeLocate(db.Handle());
    ASSERT_TRUE(vl->IsInitialised());
    const Located out = Locate(*vl, OnRoad(db, main, 120));
    EXPECT_STREQ(out.location.Text(ovnVehicleLocation_t::kStreet), "Main St") << c.legend;
    EXPECT_STREQ(out.location.Text(ovnVehicleLocation_t::kPostcode), "12345") << c.legend;
    EXPECT_EQ(std::min(out.location.m_Left.m_nLow, out.location.m_Right.m_nLow), 100) << c.legend;
    EXPECT_EQ(std::max(out.location.m_Left.m_nHigh, out.location.m_Right.m_nHigh), 199) << c.legend;
    EXPECT_EQ(out.location.m_nState, 3u);
    EXPECT_STREQ(out.next.Name(), "Oak Ave/Elm St") << c.legend;
    EXPECT_EQ(out.next.m_nDistance, 120) << c.legend;
    EXPECT_EQ(out.next.m_CrossNode, P(300, 0)) << c.legend;
    EXPECT_EQ(out.next.m_nKind, VL_KIND_CROSSING);
    EXPECT_EQ(out.next.m_bValid, 1);
    EXPECT_STREQ(out.prev.Name(), c.prevName) << c.legend;
    EXPECT_EQ(out.prev.m_CrossNode, P(0, 0)) << c.legend;
    EXPECT_EQ(out.prev.m_nDistance,
              static_cast<int32_t>(ovntest::MeasureShape({P(0, 0), P(300, 0)})) - 120);
  }
}

TEST(VehicleLocateSearch, SameNamedRoadIsFollowedAndTheLimitMarksTheRecordNotValid) {
  FakeMapDb db;
  const kxSegID_t first = db.AddSegment({P(0, 0), P(300, 0)}, Road("Long Rd"));
  const kxSegID_t second = db.AddSegment({P(300, 0), P(700, 0)}, Road("Long Rd"));
  db.AddSegment({P(700, 0), P(700, 100)}, Road("Pine Rd"));
  auto vl = MakeLocate(db.Handle());
  const Located out = Locate(*vl, OnRoad(db, first, 50));
  EXPECT_STREQ(out.next.Name(), "Pine Rd");
  EXPECT_EQ(out.next.m_nDistance,
            50 + static_cast<int32_t>(db.Find(second) == nullptr
                                          ? 0
                                          : ovntest::MeasureShape(db.Find(second)->shape)));
  EXPECT_EQ(out.next.m_CrossNode, P(700, 0));

  // 40 km of the same road, its first crossing at the far end: the search
  // gives up past 24 km.
  FakeMapDb far;
  kxSegID_t start;
  for (int i = 0; i < 8; ++i) {
    const kxSegID_t id = far.AddSegment({P(5000 * i, 0), P(5000 * (i + 1), 0)}, Road("Long Rd"));
    if (i == 0) start = id;
  }
  far.AddSegment({P(40000, 0), P(40000, 100)}, Road("Late St"));
  auto vl2 = MakeLocate(far.Handle());
  const Located lost = Locate(*vl2, OnRoad(far, start, 100));
  EXPECT_EQ(lost.next.m_bValid, 0);
  EXPECT_EQ(lost.prev.m_bValid, 1);
}

TEST(VehicleLocateSearch, RampsRoundaboutsAndManeuverSegments) {
  {
    // A ramp named 23 leaving a freeway: "Exit 23"; without the freeway: 23.
    for (bool freeway : {true, false}) {
      FakeMapDb db;
      SegmentDesc fw = Road("I-5");
      fw.controlledAccess = freeway;
      db.AddSegment({P(-1000, 0), P(0, 0)}, fw);
      SegmentDesc ramp = Road("23");
      ramp.ramp = true;
      const kxSegID_t r = db.AddSegment({P(0, 0), P(200, 100)}, ramp);
      db.AddSegment({P(200, 100), P(200, 400)}, Road("Oak Ave"));
      auto vl = MakeLocate(db.Handle());
      const Located out = Locate(*vl, OnRoad(db, r, 80));
      EXPECT_STREQ(out.location.Text(ovnVehicleLocation_t::kStreet), freeway ? "Exit 23" : "23");
      EXPECT_STREQ(out.prev.Name(), "I-5");
      EXPECT_EQ(out.prev.m_CrossNode, P(0, 0));
      // Forward from a named ramp: its own name at its start node.
      EXPECT_STREQ(out.next.Name(), "23");
      EXPECT_EQ(out.next.m_nDistance, 80);
    }
  }
  {
    FakeMapDb db;
    db.AddSegment({P(-300, 0), P(0, 0)}, Road("Main St"));
    SegmentDesc ring = Road("");
    ring.roundabout = true;
    const kxSegID_t r = db.AddSegment({P(0, 0), P(30, 30)}, ring);
    db.AddSegment({P(30, 30), P(30, 300)}, Road("Elm St"));
    auto vl = MakeLocate(db.Handle());
    const Located out = Locate(*vl, OnRoad(db, r, 20));
    EXPECT_STREQ(out.location.Text(ovnVehicleLocation_t::kStreet), "RoundAbout");
    EXPECT_EQ(out.next.m_nKind, VL_KIND_ROUNDABOUT);
    EXPECT_EQ(out.prev.m_nKind, VL_KIND_ROUNDABOUT);
    EXPECT_EQ(out.next.m_CrossNode, P(30, 30));
    EXPECT_EQ(out.prev.m_CrossNode, P(0, 0));
  }
  {
    FakeMapDb db;
    const kxSegID_t before = db.AddSegment({P(-300, 0), P(0, 0)}, Road("Main St"));
    SegmentDesc turn = Road("");
    turn.maneuver = true;
    const kxSegID_t m = db.AddSegment({P(0, 0), P(0, 20)}, turn);
    const kxSegID_t after = db.AddSegment({P(0, 20), P(-300, 20)}, Road(""));
    auto vl = MakeLocate(db.Handle());
    const Located out = Locate(*vl, OnRoad(db, m, 10));
    EXPECT_STREQ(out.location.Text(ovnVehicleLocation_t::kStreet), "TurnAround");
    EXPECT_EQ(out.next.m_CrossSegment.m_nFeature, after.m_nFeature);
    EXPECT_EQ(out.next.m_CrossNode, P(0, 20));
    EXPECT_EQ(out.prev.m_CrossSegment.m_nFeature, before.m_nFeature);
    EXPECT_STREQ(out.prev.Name(), "Main St");
    EXPECT_EQ(out.prev.m_CrossNode, P(0, 0));
  }
}

TEST(VehicleLocateSearch, ARingOfUnnamedRampsEndsTheFreewayNameSearch) {
  // Main St ends at a ramp that leads into a loop of two unnamed ramps: the
  // search for the freeway name must give up instead of circling.
  FakeMapDb db;
  const kxSegID_t main = db.AddSegment({P(0, 0), P(300, 0)}, Road("Main St"));
  SegmentDesc ramp = Road("");
  ramp.ramp = true;
  db.AddSegment({P(400, 0), P(500, 100)}, ramp);                        // B -> C
  db.AddSegment({P(500, 100), P(450, 150), P(400, 0)}, ramp);           // C -> B
  const kxSegID_t entry = db.AddSegment({P(300, 0), P(400, 0)}, ramp);  // A -> B
  auto vl = MakeLocate(db.Handle());
  char name[80] = "x";
  EXPECT_EQ(vl->GetTouchedFreewayName(1, entry, P(400, 0), name, sizeof name), -1);
  const Located out = Locate(*vl, OnRoad(db, main, 40));
  EXPECT_EQ(out.next.m_bValid, 1);
  EXPECT_EQ(out.next.m_CrossNode, P(300, 0));
  EXPECT_EQ(out.next.m_CrossSegment.m_nFeature, entry.m_nFeature);
  EXPECT_STREQ(out.next.Name(), "");
}

TEST(VehicleLocateSearch, TurnCostsAndStraightOn) {
  const struct {
    int32_t e, cost;
  } rows[] = {{0, 10},   {35, 20}, {-35, 30}, {90, 60},  {-90, 90}, {-30, 30}, {29, 10},
              {-29, 10}, {45, 40}, {55, 50},  {-45, 70}, {-55, 80}, {180, 60}};
  for (const auto& r : rows) EXPECT_EQ(ovnVLTurnCost(r.e), r.cost) << r.e;
  // Entering within 30 degrees of the reversed reference goes on straight.
  EXPECT_TRUE(ovnVLIsStraight(90, 270));
  EXPECT_TRUE(ovnVLIsStraight(90, 299));
  EXPECT_FALSE(ovnVLIsStraight(90, 300));
  EXPECT_TRUE(ovnVLIsStraight(180, 359));
  EXPECT_FALSE(ovnVLIsStraight(180, 0));  // exactly 0 counts as turning
  EXPECT_FALSE(ovnVLIsStraight(90, -1));
}

TEST(VehicleLocateState, StreetNameOnceDistancesMoveAndMissingDatabaseFails) {
  FakeMapDb db;
  const kxSegID_t main = db.AddSegment({P(0, 0), P(300, 0)}, Road("Main St"));
  db.AddSegment({P(300, 0), P(300, 200)}, Road("Oak Ave"));
  auto vl = MakeLocate(db.Handle());
  ovnMMResult_t r = OnRoad(db, main, 120);
  ASSERT_EQ(vl->SetPosition(&r), 0);
  char name[80] = "x";
  EXPECT_EQ(vl->GetCurrentStreetName(name, sizeof name), 0);
  EXPECT_STREQ(name, "Main St");
  EXPECT_EQ(vl->GetCurrentStreetName(name, sizeof name), -1);
  EXPECT_STREQ(name, "");

  // Same segment, same ahead node: only the distances move, never below 0.
  Located out = Locate(*vl, r);
  EXPECT_EQ(out.next.m_nDistance, 120);
  const int32_t prev0 = out.prev.m_nDistance;
  r = OnRoad(db, main, 20, 100);
  out = Locate(*vl, r);
  EXPECT_EQ(out.next.m_nDistance, 20);
  EXPECT_EQ(out.prev.m_nDistance, prev0 + 100);
  // At the node: the rest moves behind.
  r = OnRoad(db, main, 0, 20);
  out = Locate(*vl, r);
  EXPECT_EQ(out.next.m_nDistance, 0);
  EXPECT_EQ(out.prev.m_nDistance, prev0 + 120);

  // A zero longitude is refused and changes nothing.
  ovnMMResult_t bad = r;
  bad.m_nLongitude = 0;
  EXPECT_EQ(vl->SetPosition(&bad), -1);

  // Off road: the nearest road stands in, once per position.
  ovnMMResult_t off;
  off.m_nStatus = OVN_MM_STATUS_OFF_ROAD;
  off.m_nLongitude = P(150, 10).x;
  off.m_nLatitude = P(150, 10).y;
  ASSERT_EQ(vl->SetPosition(&off), 0);
  ovnVehicleLocation_t loc;
  EXPECT_EQ(vl->GetVehicleLocation(&loc), 0);
  EXPECT_EQ(vl->GetNextCrossStreet(nullptr), 0);
  EXPECT_EQ(vl->m_nOffRoadSearches, 1);
  EXPECT_EQ(loc.m_nState, 2u);
  EXPECT_STREQ(loc.Text(ovnVehicleLocation_t::kStreet), "Main St");

  // After a failed SetDatabase there is no session: the next update fails
  // at its first query instead of using it.
  EXPECT_EQ(vl->SetDatabase(nullptr), -1);
  r = OnRoad(db, main, 100);
  ASSERT_EQ(vl->SetPosition(&r), 0);
  out = Locate(*vl, r);
  EXPECT_EQ(out.next.m_bValid, 0);
  EXPECT_EQ(vl->GetCurrentStreetName(name, sizeof name), -1);
  EXPECT_EQ(vl->SetDatabase(db.Handle()), 0);
}

// Off road the nearest segment stands in: its start node is searched for
// the next crossing, its end node for the previous one. The fix is 10 m
// off Main St, 60 m from its start: next is the 60 m back to the start
// (the resolver's integer projection lands within a few metres of it),
// previous the rest of the segment, 240 m.
TEST(VehicleLocateState, OffRoadCrossStreetsFromTheNearestSegmentsSpot) {
  FakeMapDb db;
  db.AddSegment({P(0, 0), P(300, 0)}, Road("Main St"));
  db.AddSegment({P(0, 0), P(0, -200)}, Road("Elm St"));
  db.AddSegment({P(300, 0), P(300, 200)}, Road("Oak Ave"));
  const int32_t L = static_cast<int32_t>(ovntest::MeasureShape({P(0, 0), P(300, 0)}));
  ASSERT_NEAR(L, 300, 2);
  auto vl = MakeLocate(db.Handle());
  ovnMMResult_t off;
  off.m_nStatus = OVN_MM_STATUS_OFF_ROAD;
  off.m_nLongitude = P(60, 10).x;
  off.m_nLatitude = P(60, 10).y;
  const Located out = Locate(*vl, off);
  EXPECT_EQ(out.location.m_nState, 2u);
  EXPECT_STREQ(out.location.Text(ovnVehicleLocation_t::kStreet), "Main St");
  EXPECT_EQ(out.next.m_bValid, 1);
  EXPECT_NEAR(out.next.m_nDistance, 60, 8);
  EXPECT_EQ(out.prev.m_nDistance, L - out.next.m_nDistance);
  EXPECT_STREQ(out.next.Name(), "Elm St");
  EXPECT_EQ(out.next.m_CrossNode, P(0, 0));
  EXPECT_STREQ(out.prev.Name(), "Oak Ave");
  EXPECT_EQ(out.prev.m_CrossNode, P(300, 0));
}

// The spot's full scale is the whole segment: a fix past Main St's far end
// (no road leaves it there) stands at spot 255, so the next crossing is the
// segment's whole length back and the previous one no distance at all.
TEST(VehicleLocateState, OffRoadPastASegmentsEndPutsTheWholeLengthAhead) {
  FakeMapDb db;
  db.AddSegment({P(0, 0), P(300, 0)}, Road("Main St"));
  db.AddSegment({P(0, 0), P(0, -200)}, Road("Elm St"));
  const int32_t L = static_cast<int32_t>(ovntest::MeasureShape({P(0, 0), P(300, 0)}));
  auto vl = MakeLocate(db.Handle());
  ovnMMResult_t off;
  off.m_nStatus = OVN_MM_STATUS_OFF_ROAD;
  off.m_nLongitude = P(330, 5).x;
  off.m_nLatitude = P(330, 5).y;
  const Located out = Locate(*vl, off);
  EXPECT_EQ(out.location.m_nState, 2u);
  EXPECT_STREQ(out.location.Text(ovnVehicleLocation_t::kStreet), "Main St");
  EXPECT_EQ(out.next.m_nDistance, L);
  EXPECT_EQ(out.prev.m_nDistance, 0);
  EXPECT_STREQ(out.next.Name(), "Elm St");
}

TEST(VehicleLocateState, NewSegmentSettlesBeforeAChangeIsReported) {
  // Rank 4 (level 0): 55 m, or half the segment when that is shorter.
  for (int length : {200, 60}) {
    FakeMapDb db;
    SegmentDesc d = Road("Main St");
    d.level = 0;
    const kxSegID_t a = db.AddSegment({P(0, 0), P(300, 0)}, d);
    SegmentDesc pine = Road("Pine Rd");
    pine.level = 0;
    const kxSegID_t b = db.AddSegment({P(300, 0), P(300 + length, 0)}, pine);
    auto vl = MakeLocate(db.Handle());
    Locate(*vl, OnRoad(db, a, 10));
    const uint32_t len = ovntest::MeasureShape(db.Find(b)->shape);
    const uint32_t settle = length == 200 ? 55 : len / 2;
    Located out = Locate(*vl, OnRoad(db, b, len - (settle - 1)));
    EXPECT_EQ(vl->m_nChange, VL_CHANGE_NONE) << length;
    EXPECT_STREQ(out.location.Text(ovnVehicleLocation_t::kStreet), "Main St") << length;
    out = Locate(*vl, OnRoad(db, b, len - settle));
    EXPECT_EQ(vl->m_nChange, VL_CHANGE_NEW_ROAD) << length;
    EXPECT_STREQ(out.location.Text(ovnVehicleLocation_t::kStreet), "Pine Rd") << length;
  }
}

TEST(VehicleLocateState, UninitialisedAndOutOfLocateModeAnswers) {
  auto none = MakeLocate(nullptr);
  EXPECT_FALSE(none->IsInitialised());
  ovnMMResult_t r;
  r.m_nLongitude = r.m_nLatitude = 5;
  EXPECT_EQ(none->SetPosition(&r), -1);
  EXPECT_EQ(none->GetVehicleLocation(nullptr), -1);

  FakeMapDb db;
  db.AddSegment({P(0, 0), P(300, 0)}, Road("Main St"));
  auto vl = MakeLocate(db.Handle());
  EXPECT_EQ(vl->EnterLocateMode(), -1);  // on from construction
  EXPECT_EQ(vl->ExitLocateMode(), 0);
  EXPECT_EQ(vl->SetPosition(&r), 0);  // ignored
  EXPECT_EQ(vl->GetVehicleLocation(nullptr), -1);
  EXPECT_EQ(vl->EnterLocateMode(), 0);
}

}  // namespace
