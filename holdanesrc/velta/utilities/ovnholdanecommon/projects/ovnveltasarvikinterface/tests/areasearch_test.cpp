// Area searches, shapes, successors, spots, loci and sides over the
// in-memory map database.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ce/debug.h"
#include "ovntest/fakemapdb.h"
#include "vsi/areasearch.h"

namespace {

using ovntest::FakeMapDb;
using ovntest::SegmentDesc;

// Runs the area search, shape, successor, spot and side functions against a fake database whose
// segments are given as point lists. Each test adds its own segments, then checks results by
// feature number, position or spot. Failures are provoked through switches on the fake database or
// on a single segment, and some are confirmed by the traced message. The trace mask is global, so
// it is set just before a captured call and cleared right after. The count below starts at 0xFFFF,
// so a search that does not write it cannot pass for an empty one.
struct Found {
  ovnSegmentInfo_t* array = nullptr;
  uint16_t count = 0xFFFF;
  ~Found() { delete[] array; }
};

TEST(AreaSearch, RectangleOfARadius) {
  const double centre[2] = {10.0, -60.0};  // y is the negated latitude
  ovnSearchRect_t r;
  ASSERT_EQ(0, ovnBuildSearchRect(centre, 1000, &r));
  EXPECT_NEAR(0.00898, centre[1] - r.yMin, 1e-5);
  EXPECT_NEAR(0.00898, r.yMax - centre[1], 1e-5);
  // At latitude 60 a degree of longitude is half as long as at the equator, so the same 1000 needs
  // twice the degrees: 0.01797 against 0.00898.
  EXPECT_NEAR(0.01797, r.xMax - centre[0], 1e-5);
  EXPECT_EQ(-1, ovnBuildSearchRect(nullptr, 1000, &r));
  // Edges belong to the rectangle: the corner itself is inside, and a step of 1e-9 beyond it is
  // outside.
  EXPECT_EQ(1, ovnIsPointInRect(r.xMax, r.yMin, r));
  EXPECT_EQ(0, ovnIsPointInRect(r.xMax + 1e-9, r.yMin, r));
}

TEST(AreaSearch, EngineRectangleIsNorthPositiveInBothHemispheres) {
  // One latitude north and one south of the equator. A wrong sign would move the rectangle to the
  // other hemisphere, and the road around the centre would not be found.
  for (int32_t lat : {5147000, -3386000}) {
    FakeMapDb db;
    const kxSegID_t road = db.AddSegment({{15000000, lat - 50}, {15000000, lat + 50}});
    Found f;
    ASSERT_EQ(0, ovnGetSegmentsWithinDist(db.Session(), &f.array, &f.count,
                                          kxPosition_t(15000000, lat), 100, 1, 0));
    ASSERT_EQ(1, f.count) << lat;
    EXPECT_EQ(road.m_nFeature, f.array[0].m_SegID.m_nFeature);
    ASSERT_EQ(1u, db.m_Searches.size());
    const auto& rect = db.m_Searches[0];
    // Entries 2 and 3 are the southern and northern edges in degrees: for -3386000 they lie on
    // either side of -33.86, with the smaller value first.
    EXPECT_LT(rect[2], lat * 1e-5);
    EXPECT_GT(rect[3], lat * 1e-5);
    EXPECT_NEAR(rect[3] - lat * 1e-5, lat * 1e-5 - rect[2], 1e-5);  // single-precision centre
  }
}

TEST(AreaSearch, ExclusionPacksKeptSegmentsAndUnreadOnesAreDropped) {
  FakeMapDb db;
  SegmentDesc approximated;
  approximated.notDetailed = true;
  const kxSegID_t a = db.AddSegment({{0, 0}, {100, 0}});
  db.AddSegment({{0, 10}, {100, 10}}, approximated);
  const kxSegID_t c = db.AddSegment({{0, 20}, {100, 20}});
  {
    Found f;
    // The last argument 1 drops the segment marked notDetailed. It sits between the two others, so
    // finding c at index 1 proves that the gap was closed.
    ASSERT_EQ(0, ovnGetSegmentsWithinDist(db.Session(), &f.array, &f.count, {50, 10}, 200, 1, 1));
    ASSERT_EQ(2, f.count);
    EXPECT_EQ(a.m_nFeature, f.array[0].m_SegID.m_nFeature);
    EXPECT_EQ(c.m_nFeature, f.array[1].m_SegID.m_nFeature);
  }
  {
    Found f;
    ASSERT_EQ(0, ovnGetSegmentsWithinDist(db.Session(), &f.array, &f.count, {50, 10}, 200, 1, 0));
    EXPECT_EQ(3, f.count);
  }
  // The search still finds this segment, but its record fails on the length. The call must succeed
  // and return the other two.
  db.Find(a)->failLength = true;  // its information cannot be read
  {
    Found f;
    ASSERT_EQ(0, ovnGetSegmentsWithinDist(db.Session(), &f.array, &f.count, {50, 10}, 200, 1, 0));
    ASSERT_EQ(2, f.count);
    EXPECT_NE(a.m_nFeature, f.array[0].m_SegID.m_nFeature);
    EXPECT_NE(a.m_nFeature, f.array[1].m_SegID.m_nFeature);
  }
  {
    Found f;
    // No hit is a success, not an error: the array is null and the count is 0.
    ASSERT_EQ(0, ovnGetSegmentsWithinDist(db.Session(), &f.array, &f.count, {90000, 0}, 10, 1, 0));
    EXPECT_EQ(nullptr, f.array);
    EXPECT_EQ(0, f.count);
  }
  // An empty entry in the script makes the next search fail, which must be reported as -1, unlike
  // a search without hits.
  db.m_SearchScript.push_back(std::nullopt);
  kxEngineTraceMask = KX_TRACE_MAPINTERFACE;
  ce::DebugCapture capture;
  Found f;
  EXPECT_EQ(-1, ovnGetSegmentsWithinDist(db.Session(), &f.array, &f.count, {0, 0}, 10, 1, 0));
  kxEngineTraceMask = 0;
  EXPECT_NE(std::u16string::npos, capture.text().find(u"SegSearch Failed"));
}

TEST(ShapePoints, InTheSegmentsDirectionAndFailures) {
  FakeMapDb db;
  const kxSegID_t id = db.AddSegment({{0, 0}, {10, 5}, {20, 0}});
  kxSegID_t back = id;
  back.Reverse();
  ovnShapePointList_t list;
  // The ID is reversed, so the points must come out from (20, 0) back to (0, 0), although they
  // were stored the other way round.
  ASSERT_EQ(0, ovnRetrieveSegShapePoints(back, &list, db.Session()));
  ASSERT_EQ(3, list.m_nCount);
  EXPECT_EQ(-1, list.m_nCursor);
  EXPECT_EQ(kxPosition_t(20, 0), list.m_pPoints[0]);
  EXPECT_EQ(kxPosition_t(10, 5), list.m_pPoints[1]);

  struct Case {
    bool failAttributes, failShape;
    const char16_t* message;
  } cases[] = {{true, false, u"Invalid SegID passed to ovnRetrieveSegShapePoints"},
               {false, true, u"Genesis failed when retrieving SP"}};
  for (const Case& c : cases) {
    // Both switches are set on every pass, so the failure of the first case does not carry over
    // into the second.
    db.Find(id)->failAttributes = c.failAttributes;
    db.Find(id)->failShape = c.failShape;
    kxEngineTraceMask = KX_TRACE_MAPINTERFACE;
    ce::DebugCapture capture;
    EXPECT_EQ(-1, ovnRetrieveSegShapePoints(id, &list, db.Session()));
    kxEngineTraceMask = 0;
    EXPECT_NE(std::u16string::npos, capture.text().find(c.message));
  }
}

TEST(Successors, ForwardFlagsAndTheEmptyCase) {
  FakeMapDb db;
  const kxSegID_t in = db.AddSegment({{0, 0}, {100, 0}});
  const kxSegID_t outward = db.AddSegment({{100, 0}, {200, 0}});   // starts at the node
  const kxSegID_t inward = db.AddSegment({{100, 100}, {100, 0}});  // ends at the node
  const kxSegID_t deadEnd = db.AddSegment({{500, 500}, {600, 600}});
  std::vector<ovnSuccessorInfo_t> next;
  int32_t count = -1;
  // The 1 asks at the end of the segment, (100, 0), where two others meet it. The later call with
  // 0 asks at the start.
  ASSERT_EQ(0, ovnDbGetDetailedSuccessors({in, 1}, &next, &count, db.Session(), 0));
  ASSERT_EQ(2, count);
  EXPECT_EQ(outward.m_nFeature, next[0].m_Info.m_SegID.m_nFeature);
  EXPECT_EQ(1, next[0].m_nForward);
  EXPECT_EQ(inward.m_nFeature, next[1].m_Info.m_SegID.m_nFeature);
  EXPECT_EQ(1, next[1].m_nForward);  // handed out reversed, so travelled from its start
  EXPECT_EQ(kxPosition_t(100, 0), next[1].m_Info.m_Attr.m_StartPos);

  // At the start of `outward`, `in` ends at the shared node.
  ASSERT_EQ(0, ovnDbGetDetailedSuccessors({outward, 0}, &next, &count, db.Session(), 0));
  ASSERT_EQ(2, count);

  // No successor is reported as -1. The list still holds two entries from the call before, so the
  // check that it is empty proves that it was cleared.
  EXPECT_EQ(-1, ovnDbGetDetailedSuccessors({deadEnd, 1}, &next, &count, db.Session(), 0));
  EXPECT_TRUE(next.empty());
  EXPECT_EQ(0, count);
  EXPECT_EQ(-1, ovnDbGetDetailedSuccessors({in, 1}, nullptr, &count, db.Session(), 0));
  db.m_bFailSuccessors = true;
  EXPECT_EQ(-1, ovnDbGetDetailedSuccessors({in, 1}, &next, &count, db.Session(), 0));
  std::vector<ovnSuccessorInfoMapUnits_t> units;
  // The failure switch must be off again before the map units variant can be tried on the same
  // node.
  db.m_bFailSuccessors = false;
  ASSERT_EQ(0, ovnDbGetDetailedSuccessorsMapUnits({in, 1}, &units, &count, db.Session(), 0));
  EXPECT_EQ(2, count);
}

TEST(Spots, EndsOfTheSegmentAndBack) {
  FakeMapDb db;
  const kxSegID_t id = db.AddSegment({{0, 0}, {1000, 0}, {2000, 0}});
  ovnSegmentInfo_t info;
  ASSERT_EQ(0, ovnGetSegmentInfo(id, &info, db.Session()));
  // Starts away from the expected 0, so the check shows that the call really wrote the spot.
  uint8_t spot = 99;
  uint32_t distance = 99;
  ASSERT_EQ(0, ovnDbGetSpotFromSegIDAndPosition(db.Session(), info, {0, 0}, &spot, &distance));
  EXPECT_EQ(0, spot);
  EXPECT_EQ(0u, distance);
  ASSERT_EQ(0, ovnDbGetSpotFromSegIDAndPosition(db.Session(), info, {2000, 0}, &spot, nullptr));
  EXPECT_NEAR(255, spot, 1);  // the integer perpendicular foot may fall a metre short
  ASSERT_EQ(0, ovnDbGetSpotFromSegIDAndPosition(db.Session(), info, {1500, 90}, &spot, &distance));
  // The spot runs from 0 to 255 along the segment: 1500 of 2000 gives 191.25. The 90 units to the
  // side are about 100 metres at the equator.
  EXPECT_NEAR(191, spot, 1);
  EXPECT_NEAR(100u, distance, 1);

  ovnSegmentInfoMapUnits_t units;
  ASSERT_EQ(0, ovnGetSegmentInfoMapUnits(id, &units, db.Session()));
  ASSERT_EQ(
      0, ovnDbGetSpotFromSegIDAndPositionMapUnits(db.Session(), units, {500, 3}, &spot, nullptr));
  // 500 of 2000 gives 63.75, so 64 within the tolerance.
  EXPECT_NEAR(64, spot, 1);

  ovnLocus_t locus;
  locus.m_Segment = id;
  locus.m_nSpot = 0;
  kxPosition_t p(1, 1);
  int32_t along = -1;
  ASSERT_EQ(0, ovnDbGetPositionFromSpot(locus, &p, &along, db.Session()));
  EXPECT_EQ(kxPosition_t(0, 0), p);
  EXPECT_EQ(0, along);
  locus.m_nSpot = 191;
  ASSERT_EQ(0, ovnDbGetPositionFromSpot(locus, &p, &along, db.Session()));
  // Spot 191 is 191 / 255 of 2000, about 1498, hence the tolerance: a position does not survive
  // the way to a spot and back exactly.
  EXPECT_NEAR(1500, p.x, 10);
  EXPECT_NEAR(1667, along, 3);               // 1500 units of longitude at the equator
  locus.m_Position = kxPosition_t(1000, 0);  // a stored shape point ends the walk there
  ASSERT_EQ(0, ovnDbGetPositionFromSpot(locus, &p, &along, db.Session()));
  EXPECT_EQ(kxPosition_t(1000, 0), p);

  ovnLocus_t built;
  ovnBuildLocus(&built, id, 255, 7, db.Session());
  // The side passed in was 7 and the locus holds 3, the highest side that the validity check below
  // accepts; 4 is refused.
  EXPECT_EQ(3, built.m_nSide);
  EXPECT_NEAR(2000, built.m_Position.x, 10);
  EXPECT_EQ(1, ovnIsValidLocus(built, db.Session()));
  built.m_nSide = 4;
  EXPECT_EQ(0, ovnIsValidLocus(built, db.Session()));
}

TEST(Spots, LocusAtADistanceFromEitherEnd) {
  FakeMapDb db;
  SegmentDesc desc;
  // The length is given separately from the shape, so the spots below follow from 200 and not from
  // the 100 units between the points.
  desc.length = 200;
  const kxSegID_t id = db.AddSegment({{0, 0}, {100, 0}}, desc);
  ovnSegmentInfo_t info;
  ovnGetSegmentInfo(id, &info, db.Session());
  ovnLocus_t locus;
  ovnBuildLocusAtDistance(info, kxPosition_t(0, 0), 50, &locus, db.Session());
  EXPECT_EQ(1, locus.m_nSide);
  // 50 of 200 gives 63.75, which is cut to 63 and not rounded. From the far end it is 150 of 200,
  // 191.25, so 191: the spot counts from the start in both cases, while the side differs.
  EXPECT_EQ(63, locus.m_nSpot);
  ovnBuildLocusAtDistance(info, kxPosition_t(100, 0), 50, &locus, db.Session());
  EXPECT_EQ(0, locus.m_nSide);
  EXPECT_EQ(191, locus.m_nSpot);
}

TEST(Sides, WestboundSegmentsAndSideCodes) {
  FakeMapDb db;
  struct Case {
    std::vector<kxPosition_t> shape;
    int32_t westbound;
  } cases[] = {{{{0, 100}, {0, 0}}, 1},     // due south
               {{{0, 0}, {0, 100}}, 0},     // due north
               {{{100, 0}, {0, 0}}, 1},     // west
               {{{0, 0}, {100, -50}}, 0}};  // east
  for (const Case& c : cases) {
    ovnLocus_t locus;
    locus.m_Segment = db.AddSegment(c.shape);
    // Due south counts as westbound and due north does not, so vertical segments have a fixed
    // answer too.
    EXPECT_EQ(c.westbound, ovnIsSegmentWestbound(locus, db.Session()));
    ovnSetLocusSide(1, &locus, db.Session());
    // Side code 1 becomes side 1 on a westbound segment and side 0 on others; code 2 gives the
    // opposite. The segment must already be in the locus.
    EXPECT_EQ(c.westbound ? 1 : 0, locus.m_nSide);
    ovnSetLocusSide(2, &locus, db.Session());
    EXPECT_EQ(c.westbound ? 0 : 1, locus.m_nSide);
  }
  ovnLocus_t east;
  east.m_Segment = db.AddSegment({{0, 0}, {100, 0}});
  EXPECT_EQ(90, ovnGetSegmentHeading(east.m_Segment, db.Session()));
  east.m_nSide = 0;
  // The way back on an eastbound segment: sides 0, 1 and 2 give codes 1, 2 and 3.
  EXPECT_EQ(1, ovnGetLocusSideCode(east, db.Session()));
  east.m_nSide = 1;
  EXPECT_EQ(2, ovnGetLocusSideCode(east, db.Session()));
  east.m_nSide = 2;
  EXPECT_EQ(3, ovnGetLocusSideCode(east, db.Session()));

  kxEngineTraceMask = KX_TRACE_MAPINTERFACE;
  ce::DebugCapture capture;
  // An unknown code is traced and leaves the side as it was, here 2 from the step before.
  ovnSetLocusSide(5, &east, db.Session());
  kxEngineTraceMask = 0;
  EXPECT_EQ(2, east.m_nSide);
  EXPECT_NE(std::u16string::npos, capture.text().find(u"Invalid side"));
  ovnSetLocusSide(3, &east, db.Session());
  EXPECT_EQ(2, east.m_nSide);
}

}  // namespace
