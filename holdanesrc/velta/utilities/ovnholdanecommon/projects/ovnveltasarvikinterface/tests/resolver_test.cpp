// Segment resolver: circle first, then rings that grow by the step up to the
// maximum radius, ties, off-road spots and the qualifying rules.
#include <gtest/gtest.h>

#include <cmath>

#include "ovntest/fakemapdb.h"
#include "vsi/resolver.h"

namespace {

using ovntest::FakeMapDb;
using ovntest::SegmentDesc;

// 1e-5 degree of latitude in metres, as the integer geometry counts it.
constexpr double kUnit = 1.1112;

// Rounds to the nearest whole position unit, so a distance can be off by half a unit: 12 m gives
// 11 units, which is 12.2 m. This holds for northward offsets only, because a unit of longitude
// shrinks away from the equator.
int32_t Units(double metres) { return static_cast<int32_t>(std::lround(metres / kUnit)); }

TEST(SegmentResolver, NearRoadIsFoundByTheCircleAlone) {
  FakeMapDb db;
  const kxPosition_t here(1000000, 4500000);
  const kxSegID_t road =
      db.AddSegment({{here.x - 500, here.y + Units(12)}, {here.x + 500, here.y + Units(12)}});
  ovnCSegmentResolver resolver;
  ovnLocus_t locus;
  uint32_t distance = 0;
  ASSERT_EQ(0, resolver.GetLocusFromPosition(here, &locus, &distance, 1, db.Session()));
  // A single recorded search means that the circle was enough; each ring would add four more.
  EXPECT_EQ(1u, db.m_Searches.size());
  EXPECT_EQ(road.m_nFeature, locus.m_Segment.m_nFeature);
  EXPECT_NEAR(12, distance, 1);
  EXPECT_NEAR(here.x, locus.m_Position.x, 5);  // the integer foot of the perpendicular
  EXPECT_NEAR(here.y + Units(12), locus.m_Position.y, 2);
  EXPECT_EQ(0, locus.m_nSide);  // south of an eastward road: its right
}

TEST(SegmentResolver, RingsGrowByTheStepUpToTheMaximumThenGiveUp) {
  // One latitude north and one south of the equator, so that the strip edges are checked with both
  // signs.
  for (int32_t lat : {4500000, -3300000}) {
    FakeMapDb db;
    ovnCSegmentResolver resolver;
    ovnLocus_t locus;
    uint32_t distance = 0;
    EXPECT_EQ(OVN_RESOLVER_NOT_FOUND, resolver.GetLocusFromPosition(kxPosition_t(0, lat), &locus,
                                                                    &distance, 1, db.Session()));
    EXPECT_EQ(UINT32_MAX, distance);
    // One circle plus four strips for each of 1600 rings, 6401 searches in all. An empty map costs
    // the whole walk before the resolver gives up, and the distance is then left at UINT32_MAX.
    ASSERT_EQ(1u + 4u * 1600u, db.m_Searches.size());
    // Strip A of each ring reaches from the inner to the outer half-size north.
    auto outerHalfSize = [&](size_t ring) {
      // Element 3 of a recorded search is its northern edge in degrees. Index 1 + 4 * ring skips
      // the circle and the four strips of each earlier ring.
      return (db.m_Searches[1 + 4 * ring][3] - lat * 1e-5) * 111319.49079327358;
    };
    EXPECT_NEAR(270, outerHalfSize(0), 1);
    EXPECT_NEAR(520, outerHalfSize(1), 1);
    // The half-size is 270 + 250 * ring: ring 1598 gives 270 + 399500 = 399770. A further full
    // step would give 400020, so the last ring is expected at the maximum of 400000 instead.
    EXPECT_NEAR(399770, outerHalfSize(1598), 40);
    EXPECT_NEAR(400000, outerHalfSize(1599), 40);
    // The four strips of a ring do not overlap the inner square.
    const auto& a = db.m_Searches[5];
    // Searches 5 and 6 are the first two strips of the second ring. The southern edge of one and
    // the northern edge of the other must lie 270 m from the centre, where the first ring ended.
    const auto& b = db.m_Searches[6];
    EXPECT_NEAR(270, (a[2] - lat * 1e-5) * 111319.49, 1);
    EXPECT_NEAR(270, (lat * 1e-5 - b[3]) * 111319.49, 1);
  }
}

TEST(SegmentResolver, RoadBeyondTheCircleIsFoundInItsRing) {
  FakeMapDb db;
  // 300 m is 270 units. It lies outside the first ring's half-size of 270 m and inside the
  // second's 520 m, so nine searches are made.
  const kxSegID_t road = db.AddSegment({{-2000, Units(300)}, {2000, Units(300)}});
  ovnCSegmentResolver resolver;
  ovnLocus_t locus;
  uint32_t distance = 0;
  ASSERT_EQ(0, resolver.GetLocusFromPosition({0, 0}, &locus, &distance, 1, db.Session()));
  EXPECT_EQ(road.m_nFeature, locus.m_Segment.m_nFeature);
  EXPECT_NEAR(300, distance, 4);
  EXPECT_EQ(1u + 4u * 2u, db.m_Searches.size());  // circle, rings of 270 and 520
}

TEST(SegmentResolver, EqualDistanceGoesToTheLaterSegment) {
  FakeMapDb db;
  db.AddSegment({{-500, Units(10)}, {500, Units(10)}});
  // Same geometry as the segment before it, so the two distances are exactly equal and only the
  // order can decide.
  const kxSegID_t later = db.AddSegment({{-500, Units(10)}, {500, Units(10)}});
  ovnCSegmentResolver resolver;
  ovnLocus_t locus;
  uint32_t distance = 0;
  ASSERT_EQ(0, resolver.GetLocusFromPosition({0, 0}, &locus, &distance, 1, db.Session()));
  EXPECT_EQ(later.m_nFeature, locus.m_Segment.m_nFeature);
}

TEST(SegmentResolver, OffRoadBeyondTheOffRoadDistance) {
  struct Case {
    double metres;
    int32_t offRoad;
  } cases[] = {{150, 1}, {80, 0}};
  for (const Case& c : cases) {
    FakeMapDb db;
    db.AddSegment({{-3000, Units(c.metres)}, {3000, Units(c.metres)}});
    ovnCSegmentResolver resolver;
    ovnRouteSpot_t spot;
    ASSERT_EQ(0, resolver.GetPostFromPosition({0, 0}, &spot, 1, db.Session()));
    EXPECT_EQ(c.offRoad, spot.m_nOffRoad) << c.metres;
    if (c.offRoad) {
      EXPECT_EQ(kxPosition_t(0, 0), spot.m_Position);
    } else {
      EXPECT_NEAR(0, spot.m_Position.x, 5);
      EXPECT_NEAR(Units(c.metres), spot.m_Position.y, 2);
    }
  }
  FakeMapDb empty;
  ovnSegResolverSettings_t small;
  InitResolverSettings(&small);
  // A smaller maximum shortens the walk over the empty map, which would otherwise run through the
  // 1600 rings counted above.
  small.m_nMaxRadius = 1000;
  ovnRouteSpot_t spot;
  EXPECT_EQ(OVN_RESOLVER_NOT_FOUND,
            ovnCSegmentResolver(&small).GetPostFromPosition({0, 0}, &spot, 1, empty.Session()));
}

TEST(SegmentResolver, QualifyingRulesPassOverSegments) {
  FakeMapDb db;
  // Each of the three near segments breaks one rule only. The ramp and the closed road carry
  // names, so the name rule cannot be what rejects them, and the resolver has to go on to the road
  // at 400 m.
  SegmentDesc unnamed, ramp, noAccess, named;
  ramp.ramp = true;
  ramp.names = {"EXIT 5"};
  noAccess.access[0] = 0;
  noAccess.names = {"GATED"};
  named.names = {"ELM ST"};
  db.AddSegment({{-500, Units(5)}, {500, Units(5)}}, unnamed);
  db.AddSegment({{-500, Units(8)}, {500, Units(8)}}, ramp);
  db.AddSegment({{-500, Units(9)}, {500, Units(9)}}, noAccess);
  const kxSegID_t elm = db.AddSegment({{-500, Units(400)}, {500, Units(400)}}, named);
  ovnSegResolverSettings_t s;
  InitResolverSettings(&s);
  s.m_bRequireName = 1;
  s.m_bSkipFastRoads = 1;
  // With this at 0 the locus reports side 2, no side, although the position lies to the right of
  // the eastward road.
  s.m_nKeepSide = 0;
  ovnCSegmentResolver resolver(&s);
  ovnLocus_t locus;
  uint32_t distance = 0;
  ASSERT_EQ(0, resolver.GetLocusFromPosition({0, 0}, &locus, &distance, 1, db.Session()));
  EXPECT_EQ(elm.m_nFeature, locus.m_Segment.m_nFeature);
  EXPECT_EQ(2, locus.m_nSide);
  EXPECT_EQ(-1, InitResolverSettings(nullptr));
}

TEST(SegmentResolver, FailingSearchIsAnError) {
  FakeMapDb db;
  // The scripted results are used up in order: the circle finds nothing, then the first strip of
  // the first ring fails. The answer must be -1, not OVN_RESOLVER_NOT_FOUND, so that callers can
  // tell a failed search from an empty area.
  db.m_SearchScript.push_back(std::vector<kxSegID_t>{});
  db.m_SearchScript.push_back(std::nullopt);
  ovnCSegmentResolver resolver;
  ovnLocus_t locus;
  uint32_t distance = 0;
  EXPECT_EQ(-1, resolver.GetLocusFromPosition({0, 0}, &locus, &distance, 1, db.Session()));
  ovnRouteSpot_t spot;
  // The first call has used both earlier entries, so this failure meets the circle search of the
  // next call.
  db.m_SearchScript.push_back(std::nullopt);
  EXPECT_EQ(-1, resolver.GetPostFromPosition({0, 0}, &spot, 1, db.Session()));
}

}  // namespace
