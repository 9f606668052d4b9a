// Distances, nearest points, polygon and box tests, clipping.
#include "kx/geometry/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Checks the geometry functions mostly through tables of small cases, each row named by a legend
// that SCOPED_TRACE prints on failure. This helper builds a context with a given longitude factor
// and no transform, so integer units count directly as degrees. Tests that need real scaling
// attach a local transform, which has to outlive the calls because the context only points to it.
// Where several functions share a rule, the same rows run through each of them.
kxCGeoContext Ctx(double k = 1.0) {
  kxCGeoContext c;
  c.k = k;
  return c;
}

TEST(kxGeoContext, LongitudeFactorFollowsLatitude) {
  kxCGeoContext c;
  struct Row {
    const char* legend;
    double lat;
    double k;
  } rows[] = {
      {"equator", 0.0, 1.0},
      {"60 degrees halves a degree of longitude", 60.0, 0.25},
      {"southern hemisphere folds by magnitude", -60.0, 0.25},
      {"pole counts nothing", 90.0, 0.0},
      {"beyond the pole folds back", 120.0, 0.25},
      {"halfway between whole degrees interpolates", 59.5, (kxCos2Table(59) + kxCos2Table(60)) / 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    EXPECT_NEAR(kxGeoSetRefLatitude(c, {0, r.lat}), r.k, 1e-9);
    // A different longitude must give the same factor, and the returned value must be the one
    // stored in the context.
    EXPECT_EQ(c.k, kxGeoSetRefLatitude(c, {5, r.lat}));
  }
}

TEST(kxDistanceMetres, OneDegreeOfLatitudeAndSamePoint) {
  kxCGeoContext c;
  // 111177.47 metres is rounded to the nearest whole metre.
  EXPECT_EQ(kxDistanceMetres(c, {10, 0}, {10, 1}), 111177u);
  EXPECT_EQ(kxDistanceMetres(c, {10, 45}, {10, 45}), 0u);
  kxUnitTransform_t t{1e-5, 1e-5, 0, 0};
  c.transform = &t;
  // 100000 units of 1e-5 degree at latitude 60: half a degree of latitude.
  EXPECT_NEAR(kxDistanceMetres(c, {0, 6000000}, {100000, 6000000}), 111177.47 / 2, 1.0);
  // The distance call itself has left the factor for the mean latitude, 60 degrees, in the
  // context.
  EXPECT_NEAR(c.k, 0.25, 1e-9);
}

// The same rows drive the distance and the projection, so the two stay consistent about which part
// of the segment is nearest. With k = 0.25, a point 4 degrees of longitude away has the squared
// distance 0.25 * 16 = 4.
TEST(kxSegmentDistSq, CasesAlongAndBesideTheSegment) {
  struct Row {
    const char* legend;
    double k;
    kxDblPoint_t p, a, b;
    double dist;
    kxDblPoint_t nearest;
  } rows[] = {
      {"perpendicular foot inside", 1, {1, 1}, {0, 0}, {2, 0}, 1, {1, 0}},
      {"beyond B", 1, {3, 1}, {0, 0}, {2, 0}, 2, {2, 0}},
      {"beyond A", 1, {-1, 0}, {0, 0}, {2, 0}, 1, {0, 0}},
      {"x weighted by k", 0.25, {0, 0}, {4, -1}, {4, 1}, 4, {4, 0}},
      {"ends within 1e-6 count as A", 1, {0, 1}, {0, 0}, {5e-7, 0}, 1, {0, 0}},
      {"short weighted length measures to B, projects to midpoint",
       1e-14,
       {0, 1},
       {-1, 0},
       {1, 0},
       1 + 1e-14,
       {0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    kxCGeoContext c = Ctx(r.k);
    EXPECT_NEAR(kxSegmentDistSq(c, r.p, r.a, r.b), r.dist, 1e-9);
    kxDblPoint_t n{};
    kxNearestOnSegment(c, r.p, r.a, r.b, n);
    EXPECT_NEAR(n.x, r.nearest.x, 1e-9);
    EXPECT_NEAR(n.y, r.nearest.y, 1e-9);
  }
}

// The line is an open square of three segments with side 10, so nearest segments and ties can be
// read off directly.
TEST(kxNearestOnPolyline, PicksStrictlyNearestSegmentTiesToFirst) {
  kxCGeoContext c = Ctx();
  const kxIntPoint_t line[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  kxDblPoint_t out{};
  uint16_t seg = 99;
  double d = -1;
  // (12,5) lies 2 units right of the segment at x = 10, which gives the squared distance 4.
  ASSERT_TRUE(kxNearestOnPolyline(out, c, line, 4, {12, 5}, &seg, &d));
  EXPECT_EQ(seg, 1);
  EXPECT_DOUBLE_EQ(d, 4.0);
  EXPECT_DOUBLE_EQ(out.x, 10);
  EXPECT_DOUBLE_EQ(out.y, 5);
  // (5, 5) is 5 from segments 0, 1 and 2: the first wins.
  ASSERT_TRUE(kxNearestOnPolyline(out, c, line, 4, {5, 5}, &seg, &d));
  // All three segments are at squared distance 25, so a later one must not replace the first.
  EXPECT_EQ(seg, 0);
  // One point: that point, index 0.
  ASSERT_TRUE(kxNearestOnPolyline(out, c, line + 2, 1, {13, 14}, &seg, &d));
  EXPECT_EQ(seg, 0);
  // The single point is (10,10), and 3 * 3 + 4 * 4 = 25.
  EXPECT_DOUBLE_EQ(d, 25.0);
  // An empty polyline answers false and writes nothing.
  seg = 77;
  EXPECT_FALSE(kxNearestOnPolyline(out, c, line, 0, {0, 0}, &seg, &d));
  // The sentinel 77 shows that the index was not touched.
  EXPECT_EQ(seg, 77);
  EXPECT_TRUE(std::isinf(kxPolylineDistance(c, line, 0, {0, 0})));
}

// Runs both searches on the same points and demands the same segment. The scale is 1e-5 degree per
// unit around latitude 45, where the cosine times 4096 is about 2896.3 and has to be rounded to an
// integer factor.
TEST(kxPolylineDistance, FastSearchAgreesWithDoubleSearch) {
  kxUnitTransform_t t{1e-5, 1e-5, 10.0, 45.0};
  kxCGeoContext c;
  c.transform = &t;
  // Sets the weight used by the slow search and by the final distance of both. The fast search
  // takes its cosine from the latitude of each point instead.
  kxGeoSetRefLatitude(c, {10.0, 45.0});
  const kxIntPoint_t line[] = {{0, 0}, {5000, 100}, {9000, 8000}, {2000, 12000}, {-3000, 4000}};
  for (kxIntPoint_t p : {kxIntPoint_t{100, 900}, {7000, 2000}, {4000, 11000}, {-5000, 0}}) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    uint16_t slow = 0, fast = 0;
    kxDblPoint_t ns{}, nf{};
    double ds = kxPolylineDistance(c, line, 5, p, &slow, &ns, false);
    // The fast result is recomputed in degrees from the chosen segment, so it can be compared
    // directly with the slow one.
    double df = kxPolylineDistance(c, line, 5, p, &fast, &nf, true);
    EXPECT_EQ(slow, fast);
    // The fast search measures in 4096ths of the cosine: within a part in 1000.
    EXPECT_NEAR(df, ds, ds * 1e-3 + 1e-12);
  }
}

// A factor of 4096 leaves x unscaled, so the expected values are plain squared distances. The
// short segment row expects 400, the distance to B, although A is nearer at 298.
TEST(kxSegmentDistSqFixed, CodesAndTies) {
  int32_t code = -1;
  struct Row {
    const char* legend;
    kxIntPoint_t p, a, b;
    int64_t d;
    int32_t code;
  } rows[] = {
      {"foot inside", {0, 50}, {-100, 0}, {100, 0}, 2500, 2},
      {"beyond B", {150, 0}, {-100, 0}, {100, 0}, 2500, 1},
      {"beyond A", {-130, 40}, {-100, 0}, {100, 0}, 2500, 0},
      {"short segment counts as B", {0, 20}, {3, 3}, {0, 0}, 400, 1},
      {"P on B", {100, 0}, {-100, 0}, {100, 0}, 0, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    EXPECT_EQ(kxSegmentDistSqFixed(r.p, r.a, r.b, code, 4096), r.d);
    EXPECT_EQ(code, r.code);
  }
  // Differences far beyond 46340 units do not overflow.
  EXPECT_EQ(kxSegmentDistSqFixed({0, 2000000000}, {-2000000000, 0}, {2000000000, 0}, code, 4096),
            int64_t(2000000000) * 2000000000);
  // Here dB is 8e18 and the squared length 1.6e19, beyond signed 64 bits, so the result comes
  // through the wide sums and the double branch.
  EXPECT_EQ(code, 2);
}

// The point is exactly 100 units from all three segments, so the index shows which one wins a tie.
TEST(kxPolylineDistance, FastTieGoesToLowerIndex) {
  kxCGeoContext c = Ctx();
  const kxIntPoint_t line[] = {{0, 0}, {0, 100}, {200, 100}, {200, 0}};
  uint16_t seg = 9;
  kxPolylineDistance(c, line, 4, {100, 0}, &seg, nullptr, true);
  EXPECT_EQ(seg, 0);
}

// One table drives the double, the unit and the integer version, which must agree on points
// inside, outside and on the border. The coordinates are whole numbers, so converting them for the
// integer version loses nothing.
TEST(kxPointInPolygon, CrossingRuleAcrossForms) {
  const kxDblPoint_t sq[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const kxIntPoint_t sqi[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  // A triangle with a vertex level with the test points' y = 5.
  const kxIntPoint_t tri[] = {{0, 0}, {10, 5}, {0, 10}};
  struct Row {
    const char* legend;
    double x, y;
    bool sq;
  } rows[] = {
      {"centre", 5, 5, true},
      {"left of square", -1, 5, false},
      {"right of square", 11, 5, false},
      {"on the bottom edge line counts inside (lower end inclusive)", 5, 0, true},
      {"on the top edge line is outside", 5, 10, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    EXPECT_EQ(kxPointInPolygon({r.x, r.y}, sq, 4), r.sq);
    EXPECT_EQ(kxPointInUnitPolygon({r.x, r.y}, sqi, 4, nullptr), r.sq);
    EXPECT_EQ(kxPointInPolygonInt({int32_t(r.x), int32_t(r.y)}, sqi, 4), r.sq);
  }
  // Level with the vertex (10, 5): both edges meet there, counted once.
  EXPECT_TRUE(kxPointInPolygonInt({2, 5}, tri, 3));
  EXPECT_FALSE(kxPointInPolygonInt({11, 5}, tri, 3));
  EXPECT_TRUE(kxPointInPolygonInt({6, 5}, tri, 3)) << "the vertex (10,5) is not double-counted";
  EXPECT_TRUE(kxPointInPolygonInt({5, 5}, tri, 3));
  EXPECT_FALSE(kxPointInPolygon({5, 5}, sq, 0));
  EXPECT_FALSE(kxPointInPolygonInt({5, 5}, nullptr, 0));
  // Coordinates far apart: products must not overflow 32 bits.
  const kxIntPoint_t big[] = {{-2000000000, -2000000000},
                              {2000000000, -2000000000},
                              {2000000000, 2000000000},
                              {-2000000000, 2000000000}};
  // The point is one unit inside the right edge. Against the left edge the product is about 4e9 *
  // 4e9 = 1.6e19, more than a signed 64-bit integer holds.
  EXPECT_TRUE(kxPointInPolygonInt({1999999999, 0}, big, 4));
  // Degenerate rings: all points equal, or a flat ring, answer false without trapping.
  const kxDblPoint_t flat[] = {{0, 0}, {1, 0}, {2, 0}};
  // Both ends of each edge have the same y, so no edge qualifies and the division by the y
  // difference is never reached.
  EXPECT_FALSE(kxPointInPolygon({1, 0}, flat, 3));
  const kxDblPoint_t same[] = {{1, 1}, {1, 1}, {1, 1}};
  EXPECT_FALSE(kxPointInPolygon({1, 1}, same, 3));
}

// Covers the general case and the separate branches for vertical, horizontal and point-like
// segments.
TEST(kxSegmentHitsBox, Cases) {
  const kxDblBox_t box{0, 10, 0, 10};
  struct Row {
    const char* legend;
    kxDblPoint_t a, b;
    bool hit;
  } rows[] = {
      {"crossing", {-5, 5}, {15, 5}, true},
      {"wholly left", {-5, 0}, {-1, 10}, false},
      {"diagonal missing the corner", {9, 12}, {12, 9}, false},
      {"touching the corner", {10, 10}, {12, 12}, true},
      {"vertical inside", {5, -5}, {5, 5}, true},
      {"vertical outside in x", {11, -5}, {11, 50}, false},
      {"horizontal stopping short", {-5, 5}, {-0.1, 5}, false},
      {"point inside", {3, 3}, {3, 3}, true},
      {"point outside", {3, 11}, {3, 11}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    EXPECT_EQ(kxSegmentHitsBox(r.a, r.b, box), r.hit);
    // Swapping the ends reverses the direction in which the segment is parametrised, and the
    // answer must not change.
    EXPECT_EQ(kxSegmentHitsBox(r.b, r.a, box), r.hit);
  }
}

// The rows start the left end in different positions around the rectangle, since that position
// selects the comparisons made. For example, (5,10) is within range on both axes and counts as a
// hit without looking at the line, while (9,13) needs the slope to show that the corner is missed.
TEST(kxPolylineHitsRect, Cases) {
  const kxIntRect_t r{0, 0, 10, 10};
  struct Row {
    const char* legend;
    kxIntPoint_t a, b;
    bool hit;
  } rows[] = {
      {"left end on top edge in range", {5, 10}, {20, 30}, true},
      {"left end on bottom edge line, right end below", {5, 0}, {20, -10}, false},
      {"crossing diagonally", {-5, -5}, {15, 15}, true},
      {"passing above", {-5, 11}, {15, 12}, false},
      {"passing right", {11, 0}, {12, 10}, false},
      {"descending through", {-5, 20}, {5, -5}, true},
      {"inside", {2, 2}, {3, 3}, true},
      {"missing the corner", {9, 13}, {13, 9}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.legend);
    const kxIntPoint_t pts[] = {row.a, row.b};
    EXPECT_EQ(kxPolylineHitsRect(pts, 2, r), row.hit);
  }
  const kxIntPoint_t one[] = {{10, 10}};
  // A single point is tested directly and may lie on the corner.
  EXPECT_TRUE(kxPolylineHitsRect(one, 1, r));
  EXPECT_FALSE(kxPolylineHitsRect(one, 0, r));
}

// Segment 2 is the only hit, yet its neighbours 1 and 3 are expected in the list as well.
TEST(kxPolylineRectSegments, CollectsNeighbourIndices) {
  const kxIntRect_t r{0, 0, 10, 10};
  // Only segment 2 (points 2-3) enters the rectangle.
  const kxIntPoint_t pts[] = {{-50, -50}, {-40, -50}, {-30, 5}, {30, 5}, {40, 50}, {50, 50}};
  uint16_t idx[8] = {};
  uint16_t n = 0;
  ASSERT_TRUE(kxPolylineRectSegments(8, n, idx, 6, r, pts));
  ASSERT_EQ(n, 3);
  EXPECT_EQ(idx[0], 1);
  EXPECT_EQ(idx[1], 2);
  EXPECT_EQ(idx[2], 3);
  // Indices 1 and 2 fill the list, and the call still answers true although the follower was cut
  // off.
  ASSERT_TRUE(kxPolylineRectSegments(2, n, idx, 6, r, pts));
  EXPECT_EQ(n, 2) << "stops at the capacity";
  // With a count of 1 only (-50,-50) is looked at, which lies outside; the count from the previous
  // call must be back at 0.
  EXPECT_FALSE(kxPolylineRectSegments(8, n, idx, 1, r, pts));
  EXPECT_EQ(n, 0);
}

// Besides visibility and end positions, the rows check in0 and in1, which describe the ends as
// they were before clipping.
TEST(ClipSegment, Cases) {
  const kxIntRect_t r{0, 0, 100, 100};
  struct Row {
    const char* legend;
    kxIntPoint_t p0, p1;
    bool visible, in0, in1;
    kxIntPoint_t q0, q1;
  } rows[] = {
      {"wholly left", {-10, 0}, {-5, 50}, false, false, false, {-10, 0}, {-5, 50}},
      {"inside to outside moves only P1",
       {50, 50},
       {150, 50},
       true,
       true,
       false,
       {50, 50},
       {100, 50}},
      {"through both sides", {-50, 50}, {150, 50}, true, false, false, {0, 50}, {100, 50}},
      {"diagonal through corners", {-10, -10}, {110, 110}, true, false, false, {0, 0}, {100, 100}},
      {"wholly inside", {1, 2}, {3, 4}, true, true, true, {1, 2}, {3, 4}},
      {"missing the corner", {90, 120}, {120, 90}, false, false, false, {0, 0}, {0, 0}},
      // A vertex exactly on the clip edge is inside and stays where it is.
      {"from the left edge outwards", {0, 50}, {-10, 50}, true, true, false, {0, 50}, {0, 50}},
      {"along the left edge", {0, 10}, {0, 90}, true, true, true, {0, 10}, {0, 90}},
      {"into the right edge", {50, 100}, {100, 100}, true, true, true, {50, 100}, {100, 100}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.legend);
    kxIntPoint_t a = row.p0, b = row.p1;
    bool in0 = false, in1 = false;
    EXPECT_EQ(ClipSegment(r, a, b, in0, in1), row.visible);
    EXPECT_EQ(in0, row.in0);
    EXPECT_EQ(in1, row.in1);
    // A rejected segment may have had an end moved already, so the row with placeholder ends at 0
    // skips the position check. The wholly left row is checked: both ends share a side at the
    // start, so nothing moves.
    if (row.visible || row.q0.x != 0) {
      EXPECT_EQ(a.x, row.q0.x);
      EXPECT_EQ(a.y, row.q0.y);
      EXPECT_EQ(b.x, row.q1.x);
      EXPECT_EQ(b.y, row.q1.y);
    }
  }
}

// Owns the clipped points and flags, trimmed to the number written, together with the result of
// the call.
struct RingOut {
  std::vector<kxIntPoint_t> pts;
  std::vector<uint8_t> flags;
  bool ok;
};

// The vectors come by value because the ring structure takes non-const pointers. Both outputs are
// sized to the capacity before the call, as the clip step writes up to that many entries and does
// not allocate.
RingOut Clip(const kxClipEdge_t& e, std::vector<kxIntPoint_t> pts, std::vector<uint8_t> flags) {
  RingOut r;
  r.pts.resize(e.capacity);
  r.flags.resize(e.capacity);
  kxClipRing_t in{pts.data(), flags.data(), uint32_t(pts.size())};
  kxClipRing_t out{r.pts.data(), r.flags.data(), 0};
  r.ok = kxClipPolygonEdge(e, in, out);
  r.pts.resize(out.count);
  r.flags.resize(out.count);
  return r;
}

// The edge initialisers read capacity, line value, axis, side: {16, 5, 0, 0} has room for 16
// points and keeps x >= 5. Four distinct flags make it visible which input edge each output edge
// came from.
TEST(kxClipPolygonEdge, HalfPlaneCases) {
  const std::vector<kxIntPoint_t> sq = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const std::vector<uint8_t> fl = {1, 2, 3, 4};
  // The flag stays set until reset, so an earlier overflow on this thread would spoil the check
  // further down.
  kxClipOverflowReset();
  {
    SCOPED_TRACE("wholly inside comes out unchanged with its flags");
    RingOut r = Clip({16, -5, 0, 0}, sq, fl);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.pts.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(r.pts[i].x, sq[i].x);
      EXPECT_EQ(r.flags[i], fl[i]);
    }
  }
  {
    SCOPED_TRACE("wholly outside comes out empty");
    RingOut r = Clip({16, 20, 0, 0}, sq, fl);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.pts.empty());
  }
  {
    SCOPED_TRACE("cut at x = 5 keeping the right half; the edge on the line has flag 0");
    RingOut r = Clip({16, 5, 0, 0}, sq, fl);
    ASSERT_TRUE(r.ok);
    const std::vector<kxIntPoint_t> want = {{5, 0}, {10, 0}, {10, 10}, {5, 10}};
    // The entry at (5,0) inherits flag 1 from the first edge, while the exit at (5,10) starts the
    // edge along the cut.
    const std::vector<uint8_t> wantFlags = {1, 2, 3, 0};
    ASSERT_EQ(r.pts.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(r.pts[i].x, want[i].x);
      EXPECT_EQ(r.pts[i].y, want[i].y);
      EXPECT_EQ(r.flags[i], wantFlags[i]);
    }
  }
  {
    SCOPED_TRACE("keep below y = 5");
    RingOut r = Clip({16, 5, 1, 1}, sq, fl);
    ASSERT_EQ(r.pts.size(), 4u);
    EXPECT_EQ(r.pts[0].y, 0);
    // The right side leaves the half-plane at (10,5), so the third point starts the edge along the
    // cut and carries flag 0.
    EXPECT_EQ(r.pts[2].y, 5);
    EXPECT_EQ(r.flags[2], 0);
  }
  // An empty result is also false but must leave the flag clear, so this line covers the wholly
  // outside case too.
  EXPECT_FALSE(kxClipOverflowFlag());
  {
    SCOPED_TRACE("too little room sets the overflow flag and fails");
    // The first crossing and the vertex after it fill both slots, and the next inside vertex no
    // longer fits.
    RingOut r = Clip({2, 5, 0, 0}, sq, fl);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(kxClipOverflowFlag());
    kxClipOverflowReset();
  }
  {
    SCOPED_TRACE("vertices exactly on the line are kept once, nothing added");
    // Points on the line count as inside, so no edge of this triangle changes sides and no
    // crossing is added.
    RingOut r = Clip({16, 5, 0, 0}, {{5, 0}, {10, 5}, {5, 10}}, {1, 2, 3});
    ASSERT_TRUE(r.ok);
    const std::vector<kxIntPoint_t> want = {{5, 0}, {10, 5}, {5, 10}};
    ASSERT_EQ(r.pts.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(r.pts[i].x, want[i].x);
      EXPECT_EQ(r.pts[i].y, want[i].y);
    }
  }
  {
    SCOPED_TRACE("empty ring");
    RingOut r = Clip({16, 5, 0, 0}, {}, {});
    EXPECT_FALSE(r.ok);
  }
}

// The rows sit on both sides of the range limit: -1 / 2 is rounded down in 64ths, while -0x2000000
// is just outside the range and is divided directly.
TEST(kxScaledDiv, Cases) {
  struct Row {
    const char* legend;
    int32_t a, b, q;
  } rows[] = {
      {"small negative rounds down", -1, 2, -1},
      {"large takes plain division", -0x2000000, 2, -0x1000000},
      {"positive", 7, 2, 3},
      {"exact", -8, 2, -4},
      {"zero divisor answers 0", 5, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    EXPECT_EQ(kxScaledDiv(r.a, r.b), r.q);
  }
}

}  // namespace
