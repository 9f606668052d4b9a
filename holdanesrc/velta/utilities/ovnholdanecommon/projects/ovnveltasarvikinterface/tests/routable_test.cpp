// Routable positions: widening candidate searches, scoring by street name
// and house number, the resolver fallback and node positions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ovntest/fakemapdb.h"
#include "vsi/routable.h"

namespace {

using ovntest::FakeMapDb;
using ovntest::SegmentDesc;

int32_t Units(double metres) { return static_cast<int32_t>(std::lround(metres / 1.1112)); }

// Uses EXPECT because the fatal ASSERT macros of GoogleTest can only stand in functions that
// return void.
ovnRoutablePosition_t At(kxPosition_t p, uint8_t type = OVN_ROUTABLE_ON_ROAD, uint8_t side = 0) {
  ovnRoutablePosition_t rp;
  EXPECT_EQ(0, ovnMakeRoutablePosition(&rp, p, type, side));
  return rp;
}

TEST(RoutablePositions, MakingThem) {
  ovnRoutablePosition_t rp;
  EXPECT_EQ(0, ovnMakeRoutablePosition(&rp, {5, 6}, OVN_ROUTABLE_ON_SIDE, 2));
  EXPECT_EQ(2, rp.m_nSideCode);
  EXPECT_EQ(0, ovnMakeRoutablePosition(&rp, {5, 6}, OVN_ROUTABLE_NODE, 2));
  // A side code is kept for OVN_ROUTABLE_ON_SIDE but cleared to 0 for a node, which has no side.
  EXPECT_EQ(0, rp.m_nSideCode);
  EXPECT_EQ(-1, ovnMakeRoutablePosition(&rp, {5, 6}, 3, 0));
  // The unknown type is refused with -1 but still stored, so a failed call does not leave the
  // record untouched.
  EXPECT_EQ(3, rp.m_nType);
}

TEST(RoutablePositions, RoadThirtyMetresAwayIsFoundAtRadiusThirty) {
  FakeMapDb db;
  // At 60 degrees north 53 units of longitude are 29.5 m: the searches of
  // 1 to 29 m do not reach the road, the one of 30 m does.
  const kxPosition_t here(0, 6000000);
  const kxSegID_t road = db.AddSegment({{53, here.y - 500}, {53, here.y + 500}});
  ovnRouteSpot_t spot;
  ASSERT_EQ(0, ovnBuildLocusFromRoutablePosition(At(here), &spot, 100, nullptr, nullptr, 1,
                                                 db.Session()));
  // The radius grows by one metre a search from 1 m, so a hit at 30 m takes 30 searches.
  EXPECT_EQ(30u, db.m_Searches.size());
  EXPECT_EQ(road.m_nFeature, spot.m_Locus.m_Segment.m_nFeature);
  EXPECT_EQ(0, spot.m_nOffRoad);
  // Both positions stay at the point asked for; neither is moved onto the road.
  EXPECT_EQ(here, spot.m_Position);
  EXPECT_EQ(here, spot.m_Locus.m_Position);
  // The point lies level with the middle of the segment, 500 of its 1000 units from either end.
  EXPECT_NEAR(127, spot.m_Locus.m_nSpot, 1);
}

TEST(RoutablePositions, StreetNameBeatsHouseNumber) {
  FakeMapDb db;
  SegmentDesc numbered, named, other;
  // This candidate matches the number only and the next one the name only. Both lie 5 units from
  // the position, so distance cannot settle the choice.
  numbered.names = {"OAK AVE"};
  numbered.address[0] = {"100", "198", "", "", "", ""};
  numbered.address[1] = {"101", "199", "", "", "", ""};
  named.names = {"ST JOHN RD"};
  other.names = {"ST JOHN RD"};
  other.address[0] = {"100", "198", "", "", "", ""};
  const kxSegID_t first = db.AddSegment({{-100, 5}, {100, 5}}, numbered);
  const kxSegID_t second = db.AddSegment({{-100, -5}, {100, -5}}, named);
  // Must be a writable array, since the call strips the full stops from the caller's own text. The
  // later call passes the text already cleaned.
  char street[32] = "ST. JOHN RD.";
  ovnRouteSpot_t spot;
  ASSERT_EQ(0, ovnResolveRoutablePosition(At({0, 0}), &spot, 100, street, "150", 1, db.Session()));
  EXPECT_EQ(second.m_nFeature, spot.m_Locus.m_Segment.m_nFeature);
  EXPECT_STREQ("ST JOHN RD", street);  // full stops removed in place

  // Without a street text the house number decides.
  ASSERT_EQ(0, ovnResolveRoutablePosition(At({0, 0}), &spot, 100, nullptr, "150", 1, db.Session()));
  EXPECT_EQ(first.m_nFeature, spot.m_Locus.m_Segment.m_nFeature);

  // Name and number on one candidate: it wins over an earlier name-only one.
  const kxSegID_t both = db.AddSegment({{-100, 0}, {100, 0}}, other);
  ASSERT_EQ(0, ovnResolveRoutablePosition(At({0, 0}), &spot, 100, street, "150", 1, db.Session()));
  EXPECT_EQ(both.m_nFeature, spot.m_Locus.m_Segment.m_nFeature);
}

TEST(RoutablePositions, HouseNumberParityFollowsTheLeftRange) {
  FakeMapDb db;
  SegmentDesc s;
  s.address[0] = {"100", "198", "", "", "", ""};
  s.address[1] = {"101", "199", "", "", "", ""};
  kxSegID_t id = db.AddSegment({{0, 0}, {100, 0}}, s);
  id.Reverse();  // node order puts the first side on the left
  EXPECT_EQ(1, ovnSegmentHasHouseNumber(id, "150", db.Session()));
  // 151 lies within the other side's range of 101 to 199, but the left range is even, so an odd
  // number is turned down.
  EXPECT_EQ(0, ovnSegmentHasHouseNumber(id, "151", db.Session()));
  EXPECT_EQ(0, ovnSegmentHasHouseNumber(id, "300", db.Session()));
  EXPECT_EQ(0, ovnSegmentHasHouseNumber(id, nullptr, db.Session()));
  // A failed address query counts as no match, not as an error, so the caller cannot tell the two
  // apart.
  db.Find(id)->failAddress = true;
  EXPECT_EQ(0, ovnSegmentHasHouseNumber(id, "150", db.Session()));
}

TEST(RoutablePositions, NoScoreTakesTheNearestWithoutSide) {
  FakeMapDb db;
  const kxSegID_t farther = db.AddSegment({{-100, 8}, {100, 8}});
  const kxSegID_t nearer = db.AddSegment({{-100, -3}, {100, -3}});
  // The scripted answer puts both roads into the first search, whatever its radius, with the
  // farther one listed first. Neither has an address for number 7, so no candidate scores and the
  // distance decides: 3 units against 8.
  db.m_SearchScript.push_back(std::vector<kxSegID_t>{farther, nearer});  // both at 1 m
  ovnRouteSpot_t spot;
  ASSERT_EQ(0, ovnResolveRoutablePosition(At({0, 0}, OVN_ROUTABLE_ON_SIDE, 1), &spot, 100, nullptr,
                                          "7", 1, db.Session()));
  EXPECT_EQ(nearer.m_nFeature, spot.m_Locus.m_Segment.m_nFeature);
  // The side code 1 that was passed in is not carried over on this path; 2 stands for no side.
  EXPECT_EQ(2, spot.m_Locus.m_nSide);
}

TEST(RoutablePositions, FarRoadGoesThroughTheResolver) {
  FakeMapDb db;
  db.AddSegment({{-3000, Units(150)}, {3000, Units(150)}});
  ovnRouteSpot_t spot;
  // No search up to 100 m reaches a road at 150 m, so the answer comes from the resolver, whose
  // rings reach much further.
  ASSERT_EQ(0, ovnResolveRoutablePosition(At({0, 0}, OVN_ROUTABLE_ON_SIDE, 2), &spot, 100, nullptr,
                                          nullptr, 1, db.Session()));
  EXPECT_EQ(1, spot.m_nOffRoad);  // beyond the caller's 100 m
  // The side follows the caller's side code 2, not the geometry: the point lies south of an
  // eastward road, which would be its right, side 0.
  EXPECT_EQ(1, spot.m_Locus.m_nSide);
  // The same road counts as on-road once the caller allows 200 m, so the limit passed in decides
  // the off-road flag.
  ASSERT_EQ(0,
            ovnResolveRoutablePosition(At({0, 0}), &spot, 200, nullptr, nullptr, 1, db.Session()));
  EXPECT_EQ(0, spot.m_nOffRoad);
  // Node positions are refused here; they have their own function, tested below.
  EXPECT_EQ(-1, ovnBuildLocusFromRoutablePosition(At({0, 0}, OVN_ROUTABLE_NODE), &spot, 100,
                                                  nullptr, nullptr, 1, db.Session()));
  EXPECT_EQ(
      -1, ovnResolveRoutablePosition(At({0, 0}), nullptr, 100, nullptr, nullptr, 1, db.Session()));
}

TEST(RoutablePositions, NodeIsTheNearestSegmentEnd) {
  FakeMapDb db;
  db.AddSegment({{0, 0}, {5, 0}});
  db.AddSegment({{5, 0}, {5, 900}});
  // Starts at a value that is no segment end, so a call that wrote nothing would show.
  kxPosition_t node(-1, -1);
  ASSERT_EQ(0, ovnBuildNodeFromRoutablePosition(At({5, 0}, OVN_ROUTABLE_NODE), &node, 0, 0, 1,
                                                db.Session()));
  EXPECT_EQ(kxPosition_t(5, 0), node);
  // From (1, 0) the end at (0, 0) is 1 unit away and the shared end at (5, 0) is 4, so the first
  // is taken.
  ASSERT_EQ(0, ovnBuildNodeFromRoutablePosition(At({1, 0}, OVN_ROUTABLE_NODE), &node, 0, 0, 1,
                                                db.Session()));
  EXPECT_EQ(kxPosition_t(0, 0), node);
  kxPosition_t untouched(7, 7);
  // A position that is not a node returns 0 and writes nothing, so a result of 0 alone does not
  // mean that the node was filled in.
  EXPECT_EQ(0, ovnBuildNodeFromRoutablePosition(At({1, 0}), &untouched, 0, 0, 1, db.Session()));
  EXPECT_EQ(kxPosition_t(7, 7), untouched);
  // 90000 units are about 100 km at the equator, too far from any segment end for a node to be
  // found.
  EXPECT_EQ(-1, ovnBuildNodeFromRoutablePosition(At({90000, 0}, OVN_ROUTABLE_NODE), &node, 0, 0, 1,
                                                 db.Session()));
}

}  // namespace
