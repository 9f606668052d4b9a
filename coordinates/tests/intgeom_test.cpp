#include "coords/intgeom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ovnIntGeomTables, KnownEntries) {
  EXPECT_EQ(ovnSineTable[0], 0);
  EXPECT_EQ(ovnSineTable[90], 65535);
  EXPECT_EQ(ovnSineTable[180], -82);  // pi taken as 22/7
  EXPECT_EQ(ovnSineTable[360], 0);
  EXPECT_EQ(ovnCosineTable[0], 65536);
  EXPECT_EQ(ovnCosineTable[360], 65536);
  EXPECT_EQ(ovnCosineTable[361], 0);
  EXPECT_EQ(ovnTangentTable[0], 0);
  EXPECT_EQ(ovnTangentTable[1], 9);
  EXPECT_EQ(ovnTangentTable[45], 1006);
  EXPECT_EQ(ovnTangentTable[90], 117339);
}

TEST(ovnIntGeom, AbsHeadingDiff) {
  const int16_t cases[][3] = {{350, 10, 20}, {10, 350, 20}, {0, 180, 180}, {180, 0, 180},
                              {0, 0, 0},     {359, 0, 1},   {90, 271, 179}};
  for (const auto& c : cases) EXPECT_EQ(ovnAbsHeadingDiff(c[0], c[1]), c[2]) << c[0] << "," << c[1];
}

TEST(ovnIntGeom, IntSqrt) {
  EXPECT_EQ(ovnIntSqrt(0, 1), 0);
  EXPECT_EQ(ovnIntSqrt(-5, 1), 0);
  // With enough Newton steps the root is the floor root (or one above).
  for (int32_t n : {1, 2, 15, 16, 17, 1000000, 2147352578}) {
    int32_t r = ovnIntSqrt(n, 8);
    EXPECT_LE(std::abs(r - int32_t(std::sqrt(double(n)))), 1) << n;
  }
}

TEST(ovnIntGeom, DistanceAlongMeridianAndParallel) {
  EXPECT_EQ(ovnPositionDistance({0, 0}, {0, 100000}), 111120);
  EXPECT_EQ(ovnUnitsToMetres(100000), 111120);
  EXPECT_EQ(ovnPositionDistance({0, 0}, {0, 0}), 0);
  // At 60 degrees a degree of longitude is about half a degree of latitude.
  int32_t d = ovnPositionDistance({1000000, 6000000}, {1100000, 6000000});
  EXPECT_NEAR(d, 55560, 300);
}

// Integer distance against the double-precision form over a spread of
// pairs; the halving above 32767 units and the whole-degree cosine cost at
// most about 1%.
TEST(ovnIntGeom, DistanceAgreesWithDoubleForm) {
  for (int lat = -7000000; lat <= 7000000; lat += 1750000)
    for (int dx : {-40000, -300, 0, 77, 5000, 250000})
      for (int dy : {-90000, -5, 0, 1234, 60000}) {
        kxPosition_t a{1000000, lat}, b{1000000 + dx, lat + dy};
        double ref = ovnPositionDistanceDouble(a, b);
        double got = ovnPositionDistance(a, b);
        EXPECT_NEAR(got, ref, 2 + ref * 0.012) << lat << " " << dx << " " << dy;
      }
}

TEST(ovnIntGeom, BearingCardinalsAndEqual) {
  kxPosition_t o{500000, 4000000};
  EXPECT_EQ(ovnPositionBearing(o, o, 1), 180);
  EXPECT_EQ(ovnPositionBearing(o, {500000, 4010000}, 1), 0);
  EXPECT_EQ(ovnPositionBearing(o, {510000, 4000000}, 1), 90);
  EXPECT_EQ(ovnPositionBearing(o, {500000, 3990000}, 1), 180);
  EXPECT_EQ(ovnPositionBearing(o, {490000, 4000000}, 1), 270);
  EXPECT_EQ(ovnPositionBearing({0, 0}, {1000, 1000}, 0), 45);
  EXPECT_EQ(ovnPositionBearing({0, 0}, {-1000, -1000}, 0), 225);
}

// Found while building: the slope dy*1024 overflowed 32 bits for pairs more
// than about 21 degrees apart in latitude.
TEST(ovnIntGeom, BearingOfLongLegsStaysRight) {
  EXPECT_EQ(ovnPositionBearing({0, -4000000}, {100, 4000000}, 0), 0);
  EXPECT_EQ(ovnPositionBearing({0, 4000000}, {-100, -4000000}, 0), 180);
}

TEST(ovnIntGeom, MovePositionHeadingsAndRange) {
  kxPosition_t from{1000000, 0}, to{};
  ovnMovePosition(from, -90, 1000, &to);  // -90 is west
  EXPECT_LT(to.x, from.x);
  EXPECT_NEAR(ovnPositionDistance(from, to), 1000, 3);
  ovnMovePosition(from, 0, 1000, &to);
  EXPECT_EQ(to.x, from.x);
  EXPECT_NEAR(to.y, 1000 * 100000 / 111120, 1);
  // Found while building: the distance was cut to 16 bits of decimetres,
  // so anything past 3276.7 m wrapped. Any distance moves right now.
  for (int32_t metres : {3276, 3277, 10000, 100000, 2000000}) {
    ovnMovePosition(from, 90, metres, &to);
    EXPECT_NEAR(ovnPositionDistanceDouble(from, to), metres, 1 + metres * 0.001) << metres;
    EXPECT_GT(to.x, from.x);
  }
}

TEST(ovnNearestPointOnLine, OnePointLineWritesNothing) {
  kxPosition_t pt{5, 5};
  ovnPointList_t line{&pt, 1};
  kxPosition_t nearest{-1, -1};
  uint32_t dist = 77, len = 100;
  uint8_t frac = 9, side = 9;
  EXPECT_EQ(ovnNearestPointOnLine({0, 0}, line, &len, &nearest, &dist, &frac, &side), -1);
  EXPECT_EQ(nearest, (kxPosition_t{-1, -1}));
  EXPECT_EQ(dist, 77u);
  EXPECT_EQ(frac, 9);
}

TEST(ovnNearestPointOnLine, FootSideAndFraction) {
  // A line going east along the equator, 2000 units (about 2222 m) long.
  const kxPosition_t pts[] = {{0, 0}, {1000, 0}, {2000, 0}};
  ovnPointList_t line{pts, 3};
  uint32_t len = 2222;
  kxPosition_t nearest{};
  uint32_t dist = 0;
  uint8_t frac = 0, side = 9;
  ASSERT_EQ(ovnNearestPointOnLine({1500, 100}, line, &len, &nearest, &dist, &frac, &side), 0);
  EXPECT_NEAR(nearest.x, 1500, 5);  // fixed-point rotation
  EXPECT_NEAR(nearest.y, 0, 2);
  EXPECT_NEAR(dist, 111, 2);
  EXPECT_EQ(side, 1);  // north of an eastward line is its left
  EXPECT_NEAR(frac, 191, 3);
  ASSERT_EQ(ovnNearestPointOnLine({1500, -100}, line, &len, &nearest, &dist, &frac, &side), 0);
  EXPECT_EQ(side, 0);
  // Beyond the end the end point is nearest.
  ASSERT_EQ(ovnNearestPointOnLine({2500, 0}, line, &len, &nearest, &dist, &frac, &side), 0);
  EXPECT_EQ(nearest, (kxPosition_t{2000, 0}));
  EXPECT_EQ(frac, 255);
}

// Found while building: a line length of 0 divided by zero.
TEST(ovnNearestPointOnLine, ZeroLineLengthGivesFractionZero) {
  const kxPosition_t pts[] = {{0, 0}, {1000, 0}};
  ovnPointList_t line{pts, 2};
  uint32_t len = 0;
  uint8_t frac = 99;
  ASSERT_EQ(ovnNearestPointOnLine({500, 10}, line, &len, nullptr, nullptr, &frac, nullptr), 0);
  EXPECT_EQ(frac, 0);
  ASSERT_EQ(ovnNearestPointOnLine({500, 10}, line, nullptr, nullptr, nullptr, &frac, nullptr), 0);
  EXPECT_EQ(frac, 0);
}

TEST(ovnCTurnPointFilter, FirstAcceptedCloseRefusedCornerAfterTwoLegs) {
  ovnCTurnPointFilter f;
  EXPECT_FALSE(f.Accept(nullptr, 0));
  kxPosition_t p{0, 0};
  EXPECT_TRUE(f.Accept(&p, 0));
  p = {0, 10};  // 11 m: closer than 20 m
  EXPECT_FALSE(f.Accept(&p, 0));
  p = {0, 100};  // first leg north; no corner with one leg
  EXPECT_FALSE(f.Accept(&p, 0));
  p = {0, 200};  // straight on
  EXPECT_FALSE(f.Accept(&p, 0));
  p = {100, 200};  // turn east: the corner (0, 200) is reported
  EXPECT_TRUE(f.Accept(&p, 0));
  EXPECT_EQ(p, (kxPosition_t{0, 200}));
  // The extra distance raises the threshold.
  p = {0, 250};
  EXPECT_FALSE(f.Accept(&p, 100));
  f.SetThresholds(15, 20);  // forgets the held points
  p = {9, 9};
  EXPECT_TRUE(f.Accept(&p, 0));
}

}  // namespace
