// The road highlight over a fake road network: sections of at most 100
// points with their link records, the start cut in without a 101st point,
// rectangle and bounds queries, the spots, and the serial form with its
// damaged counts refused.
#include "activetrip/ovnroadhighlight.h"

#include <gtest/gtest.h>

#include "kx/core/mapcontext.h"
#include "kx/core/mapcoords.h"
#include "ovnerrorlog.h"
#include "ovntest/fakemapdb.h"
#include "ovntest/serialform.h"

namespace {

using ovntest::Bytes;

// A straight eastward shape of `n` points, 10 units apart, from x.
std::vector<kxPosition_t> East(int32_t x, int32_t n, int32_t y = 4600000) {
  std::vector<kxPosition_t> shape;
  for (int32_t i = 0; i < n; ++i) shape.push_back(kxPosition_t(x + 10 * i, y));
  return shape;
}

// The maps' transform while a test runs: map units to degrees.
struct Units final : kxIMapContext {
  explicit Units(double scale = 1e-5, double xOrigin = 0, double yOrigin = 0)
      : t{scale, scale, xOrigin, yOrigin} {
    kxSetMapContext(this);
  }
  ~Units() override { kxSetMapContext(nullptr); }
  int32_t State() const override { return 1; }
  const kxUnitTransform_t& Transform() const override { return t; }
  int32_t MapKind(uint16_t) const override { return 0; }
  kxUnitTransform_t t;
};

struct Road {
  // Segments of 39, 250 and 5 points, end to end.
  Road() {
    const int32_t x0 = 700000;
    segs.push_back(db.AddSegment(East(x0, 39)));
    segs.push_back(db.AddSegment(East(x0 + 380, 250)));
    segs.push_back(db.AddSegment(East(x0 + 380 + 2490, 5)));
    start.m_Locus.m_Segment = segs[0];
    start.m_Locus.m_nSpot = 0;
    start.m_Locus.m_Position = kxPosition_t(x0, 4600000);
    start.m_Position = kxPosition_t(x0, 4600100);
    start.m_nOffRoad = 1;
    dest.m_Locus.m_Segment = segs[2];
    dest.m_Locus.m_nSpot = 255;
    dest.m_Locus.m_Position = kxPosition_t(x0 + 380 + 2490 + 40, 4600000);
    dest.m_nOffRoad = 0;
  }
  Units units;
  ovntest::FakeMapDb db;
  std::vector<kxSegID_t> segs;
  ovnRouteSpot_t start, dest;
};

TEST(RoadHighlight, LongSegmentFillsSectionsWithTheirLinkRecords) {
  Road road;
  ovnCRoadHighlight table(road.db.Handle());
  ASSERT_EQ(0, table.BuildFromSegments(road.segs, road.start, road.dest));
  const auto& sections = table.Sections();
  const auto& links = table.Links();
  ASSERT_EQ(3u, sections.size());
  ASSERT_EQ(sections.size(), links.size());
  EXPECT_EQ(3u, table.GetPathSegmentCount());
  EXPECT_EQ(3u, table.GetSectionCount());
  // The start position and segment 0's 39 points, then segment 1's points
  // 1..60; 60..159; 159..249 and segment 2.
  EXPECT_EQ(100, sections[0].count);
  EXPECT_EQ(100, sections[1].count);
  EXPECT_EQ(kxPosition_t(700000, 4600000).x, sections[0].points[0].x);
  // The second and third begin with the previous section's last point.
  EXPECT_EQ(sections[0].points[99].x, sections[1].points[0].x);
  EXPECT_EQ(sections[1].points[99].x, sections[2].points[0].x);
  const int32_t a = 1;
  auto has = [](const ovnHighlightLinkList_t& l, ovnHighlightLink_t r) {
    for (const auto& x : l.records)
      if (x == r) return true;
    return false;
  };
  EXPECT_TRUE(has(links[0], {a - 1, a, 39, 0}));
  EXPECT_TRUE(has(links[0], {a - 1, a, 99, 60}));
  EXPECT_TRUE(has(links[1], {a - 1, a, 0, 60}));
  EXPECT_TRUE(has(links[1], {a, a, 99, 159}));
  EXPECT_TRUE(has(links[2], {a, a, 0, 159}));
  for (const auto& s : sections) EXPECT_LE(s.count, 100);

  ovnHighlightBoundsResult_t bounds;
  ASSERT_EQ(0, table.GetBounds(&bounds));
  EXPECT_EQ(700000, bounds.minX);
  EXPECT_EQ(4600000, bounds.minY);
  EXPECT_EQ(3u, bounds.sectionCount);

  // A rectangle over the middle section only, then one over all three.
  ovnHighlightRectResult_t rect;
  const int32_t midX = sections[1].points[50].x;
  ASSERT_EQ(0, table.GetSectionsInRect(&rect, 4600010, 4599990, midX, midX + 5));
  ASSERT_EQ(1, rect.count);
  EXPECT_EQ(100u, rect.polylines[0].points.size());
  ASSERT_EQ(0, table.GetSectionsInRect(&rect, 4600010, 4599990, 0, 800000));
  ASSERT_EQ(1, rect.count);  // consecutive overlapping sections join
  ASSERT_EQ(0, table.GetSectionsInRect(&rect, 10, 0, 0, 10));
  EXPECT_EQ(0, rect.count);
}

TEST(RoadHighlight, TheStartPositionNeverMakesAHundredAndFirstPoint) {
  // The start at the first point of a 100-point segment: the start
  // position and the 100 points would make 101; the last point goes on in
  // the next section.
  Units units;
  ovntest::FakeMapDb db;
  std::vector<kxSegID_t> segs{db.AddSegment(East(700000, 100)), db.AddSegment(East(700990, 3))};
  ovnRouteSpot_t start, dest;
  start.m_Locus.m_Segment = segs[0];
  start.m_Locus.m_Position = kxPosition_t(700000, 4600000);
  dest.m_Locus.m_Segment = segs[1];
  dest.m_Locus.m_nSpot = 255;
  ovnCRoadHighlight table(db.Handle());
  ASSERT_EQ(0, table.BuildFromSegments(segs, start, dest));
  for (const auto& s : table.Sections()) EXPECT_LE(s.count, 100);
  ASSERT_GE(table.Sections().size(), 2u);
  EXPECT_EQ(100, table.Sections()[0].count);
}

// Shape points are map units: the table holds them in 1e-5 degree through
// the maps' transform, rounded to the nearest unit.
TEST(RoadHighlight, ShapePointsAreTurnedFromMapUnitsIntoHundredThousandthsOfADegree) {
  Units units(2e-5, 0.5, -0.25);
  ovntest::FakeMapDb db;
  std::vector<kxSegID_t> segs{db.AddSegment(East(350000, 3, 2300000))};
  ovnRouteSpot_t start, dest;
  start.m_Locus.m_Segment = segs[0];
  start.m_Locus.m_Position = kxPosition_t(750000, 4575000);
  ovnCRoadHighlight table(db.Handle());
  ASSERT_EQ(0, table.BuildFromSegments(segs, start, dest));
  ASSERT_EQ(1u, table.Sections().size());
  const ovnHighlightSection_t& s = table.Sections()[0];
  ASSERT_EQ(4, s.count);  // the start position, then the three points
  // 350000 units of 2e-5 degree from 0.5 degree east: 7.5 degrees.
  const int32_t xs[3] = {750000, 750020, 750040};
  for (int32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(xs[k], s.points[k + 1].x) << k;
    EXPECT_EQ(4575000, s.points[k + 1].y) << k;
  }
  EXPECT_EQ(750000, s.minX);
  EXPECT_EQ(750040, s.maxX);
}

TEST(RoadHighlight, SpotsNeedABuiltTableAndOnRoadSpotsHaveNoOffRoadPosition) {
  ovnErrorLogForgetForTests();
  ovnCRoadHighlight empty;
  kxPosition_t p{0, 0};
  EXPECT_FALSE(empty.IsOffRoadStartPosition());
  EXPECT_EQ(-1, empty.GetOnRoadStartPosition(&p));
  ovnHighlightBoundsResult_t bounds;
  EXPECT_EQ(-1, empty.GetBounds(&bounds));
  EXPECT_EQ(-1, empty.SetDbHandle(nullptr));

  Road road;
  ovnCRoadHighlight table(road.db.Handle());
  ASSERT_EQ(0, table.BuildFromSegments(road.segs, road.start, road.dest));
  EXPECT_TRUE(table.IsOffRoadStartPosition());
  ASSERT_EQ(0, table.GetOffRoadStartPosition(&p));
  EXPECT_EQ(4600100, p.y);
  EXPECT_FALSE(table.IsOffRoadDestPosition());
  EXPECT_EQ(-1, table.GetOffRoadDestPosition(&p));
  ASSERT_EQ(0, table.GetOnRoadDestPosition(&p));
  EXPECT_EQ(road.dest.m_Locus.m_Position.x, p.x);
}

TEST(RoadHighlight, SerialFormRoundTripsAndDamagedCountsLeaveAnEmptyTable) {
  Road road;
  ovnCRoadHighlight table(road.db.Handle());
  ASSERT_EQ(0, table.BuildFromSegments(road.segs, road.start, road.dest));
  const Bytes form = ovntest::Form(table);
  ovnCRoadHighlight back;
  ASSERT_EQ(0, ovntest::Read(back, form));
  EXPECT_EQ(form, ovntest::Form(back));
  ASSERT_EQ(table.Sections().size(), back.Sections().size());
  EXPECT_EQ(table.Links()[1].records, back.Links()[1].records);

  ovnCRoadHighlight none;
  EXPECT_EQ(4u * 5 + 12, ovntest::Form(none).size());

  // The first section's point count (after the two counts, the polyline
  // count, the section count and its box) raised to 101.
  Bytes bad = form;
  const size_t at = 4 + 4 + 4 + 4 + 16;
  bad[at] = 101;
  ovnCRoadHighlight refused;
  EXPECT_EQ(-1, ovntest::Read(refused, bad));
  EXPECT_TRUE(refused.Sections().empty());
  EXPECT_EQ(-1, ovntest::Read(refused, Bytes(form.begin(), form.end() - 1)));
  EXPECT_TRUE(refused.Links().empty());
}

}  // namespace
