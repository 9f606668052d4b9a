// Latitude table, grid distances and bearings, the routing length estimate
// and the direction codes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kx/core/allocseam.h"
#include "kx/core/mapcoords.h"
#include "kx/core/metric.h"
#include "test_context.h"

namespace {

TEST(ConstantTables, MatchTheirDefinitions) {
  for (int k = 0; k <= 128; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(kxArcTanTable[k],
              static_cast<int>(std::floor(std::atan(k / 128.0) * 180 / M_PI + 0.5)));
  }
  for (int a = 0; a <= 90; ++a) {
    SCOPED_TRACE(a);
    const double s = std::sin(a * M_PI / 180);
    EXPECT_NEAR(kxSineTableInt[a], 65536 * s, 1.0);
    EXPECT_NEAR(kxSineTable[a], s, 1e-10);
  }
  EXPECT_EQ(kxSineTableInt[1], 1143);
  EXPECT_EQ(kxSineTableInt[90], 65536);
}

TEST(kxCLatitudeTable, RowsSpanAtLeastOneDegree) {
  struct Row {
    double scaleY, originY;
    int32_t unitsPerRow, rows, originRow, decimetres;
  } rows[] = {
      {0.25, 0.0, 4, 181, 90, 277800},
      {0.3, 0.0, 4, -1, 75, 333360},  // 150 or 151 rows: 90 - 150 x 1.2 lands near -90
      {1e-5, 45.2, 100000, 181, 45, 11},
      {1e-4, -33.7, 10000, 181, 124, 111},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.scaleY));
    kxCLatitudeTable t;
    ASSERT_EQ(t.Build({r.scaleY, r.scaleY, 0.0, r.originY}), 1);
    EXPECT_EQ(t.m_nUnitsPerRow, r.unitsPerRow);
    EXPECT_EQ(t.m_nOriginRow, r.originRow);
    EXPECT_EQ(t.m_nDecimetresPerUnit, r.decimetres);
    if (r.rows < 0) continue;
    EXPECT_EQ(t.m_nCount, r.rows);
    EXPECT_EQ(t.m_pFactors[0], 0);               // the pole
    EXPECT_EQ(t.m_pFactors[t.m_nCount - 1], 0);  // the other pole
  }
  kxCLatitudeTable t;
  ASSERT_EQ(t.Build({1e-5, 1e-5, 0.0, 0.0}), 1);
  EXPECT_EQ(t.FactorAt(0), 4096);
  EXPECT_EQ(t.FactorAt(6000000), kxSineTableInt[30] >> 4);  // 60 degrees north
  EXPECT_EQ(t.FactorAt(-6099999), kxSineTableInt[30] >> 4);
  EXPECT_EQ(t.FactorAt(INT32_MAX), 0);  // clamped to the first row
  EXPECT_EQ(t.FactorAt(INT32_MIN), 0);
}

TEST(kxCLatitudeTable, BadScalesAndNoMemoryLeaveNoTable) {
  kxCLatitudeTable t;
  for (double s : {0.0, -1e-5, 1e-12, std::nan("")}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(t.Build({s, s, 0, 0}), 0);
    EXPECT_EQ(t.m_bBuilt, 0);
    EXPECT_EQ(t.FactorAt(0), 0);
    EXPECT_EQ(kxMapDistanceBearing(&t, {0, 0}, {10, 10}, nullptr, nullptr), 0);
  }
  kxCoreFailAllocation(1);
  EXPECT_EQ(t.Build({1e-5, 1e-5, 0, 0}), 0);
  EXPECT_EQ(t.m_nCount, 0);
}

double Haversine(kxDblPoint_t a, kxDblPoint_t b) {
  const double r = M_PI / 180;
  const double h =
      std::pow(std::sin((b.y - a.y) * r / 2), 2) +
      std::cos(a.y * r) * std::cos(b.y * r) * std::pow(std::sin((b.x - a.x) * r / 2), 2);
  return 2 * 6370000.0 * std::asin(std::sqrt(h));
}

TEST(kxMapDistanceBearing, GridDistancesStayWithinOnePercentOfTheSphere) {
  // The error budget: the cosine of the whole-degree row at or towards the
  // equator from the mid latitude (up to tan(latitude) x 1.75% on east-west
  // lines), whole-degree angles (below 0.9%) and integer decimetres per unit
  // (-0.1% on a 1e-4 grid, +0.26% on a 2^-16 one). Within 25 degrees of the
  // equator that stays under 1%; towards the poles the first term grows.
  for (double scale : {1e-4, 1.0 / 65536}) {
    kxCLatitudeTable t;
    const kxUnitTransform_t tr{scale, scale, 0.0, 0.0};
    ASSERT_EQ(t.Build(tr), 1);
    for (double lat : {-24.6, -12.3, 0.4, 12.5, 22.9}) {
      for (double bearing : {0.0, 30.0, 90.0, 135.0, 200.0, 271.0}) {
        for (double km : {1.0, 15.0, 120.0}) {
          const kxDblPoint_t a{7.25, lat};
          const double dLat = km / 6370.0 * std::cos(bearing * M_PI / 180) * 180 / M_PI;
          const double dLon = km / 6370.0 * std::sin(bearing * M_PI / 180) * 180 / M_PI /
                              std::cos((lat + dLat / 2) * M_PI / 180);
          const kxIntPoint_t pa = kxDegreesToMapPoint(tr, a);
          const kxIntPoint_t pb = kxDegreesToMapPoint(tr, {a.x + dLon, a.y + dLat});
          const double expected = Haversine(kxUnitToDegrees(&tr, pa), kxUnitToDegrees(&tr, pb));
          uint32_t metres = 0;
          ASSERT_EQ(kxMapDistanceBearing(&t, pa, pb, &metres, nullptr), 1);
          EXPECT_NEAR(metres, expected, expected * 0.01)
              << "scale " << scale << " lat " << lat << " bearing " << bearing << " km " << km;
        }
      }
    }
  }
}

TEST(kxMapDistanceBearing, AxisCasesRoundingAndBearings) {
  kxCLatitudeTable t;
  ASSERT_EQ(t.Build({0.25, 0.25, 0.0, 0.0}), 1);  // 277800 dm per unit
  int16_t bearing = -1;
  uint32_t metres = 0;
  EXPECT_EQ(kxMapDistanceBearing(&t, {3, 9}, {3, 9}, &metres, &bearing), 1);
  EXPECT_EQ(metres, 0u);
  EXPECT_EQ(bearing, 180);
  kxMapDistanceBearing(&t, {3, 9}, {3, 7}, &metres, &bearing);  // a.Y > b.Y
  EXPECT_EQ(metres, 55560u);
  EXPECT_EQ(bearing, 0);
  kxMapDistanceBearing(&t, {3, 7}, {3, 9}, &metres, &bearing);
  EXPECT_EQ(bearing, 180);
  kxMapDistanceBearing(&t, {3, 0}, {1, 0}, &metres, &bearing);
  EXPECT_EQ(bearing, 270);
  EXPECT_EQ(metres, 55560u);
  kxMapDistanceBearing(&t, {1, 0}, {3, 0}, nullptr, &bearing);
  EXPECT_EQ(bearing, 90);

  // Half-up rounding of decimetres: a grid of 15 and 14 dm per unit.
  kxCLatitudeTable fine;
  ASSERT_EQ(fine.Build({15 / 1111200.0, 15 / 1111200.0, 0, 0}), 1);
  ASSERT_EQ(fine.m_nDecimetresPerUnit, 15);
  fine.m_nDecimetresPerUnit = 15;
  kxMapDistanceBearing(&fine, {0, 0}, {0, 1}, &metres, nullptr);
  EXPECT_EQ(metres, 2u);
  fine.m_nDecimetresPerUnit = 14;
  kxMapDistanceBearing(&fine, {0, 0}, {0, 1}, &metres, nullptr);
  EXPECT_EQ(metres, 1u);
}

TEST(kxMapDistanceBearing, LongDiagonalsDoNotOverflow) {
  // Found while building: dx x decimetres x 4096 passed 32 bits beyond
  // about 50 km on a 1e-5 grid; the distance came out wrapped.
  kxCLatitudeTable t;
  const kxUnitTransform_t tr{1e-5, 1e-5, 0, 0};
  ASSERT_EQ(t.Build(tr), 1);
  uint32_t metres = 0;
  int16_t bearing = 0;
  ASSERT_EQ(kxMapDistanceBearing(&t, {0, 0}, {1000000, -1000000}, &metres, &bearing), 1);
  // 10 degrees each way near the equator, 1.1 m per unit: about 1556 km.
  EXPECT_NEAR(metres, std::sqrt(2.0) * 1100000.0 * std::cos(2.5 * M_PI / 180), 20000.0);
  EXPECT_EQ(bearing, 45);
}

TEST(kxVectorLengthBearing, QuadrantsAndBothForms) {
  struct Row {
    int32_t east, north;
    int16_t bearing;
  } rows[] = {{100, 100, 45}, {100, -100, 135}, {-100, -100, 225}, {-100, 100, 315},
              {0, -5, 180},   {0, 5, 0},        {-7, 0, 270},      {300, 400, 37}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.east) + "," + std::to_string(r.north));
    uint32_t len = 0;
    int16_t b = -1;
    kxVectorLengthBearing(r.east, r.north, 4096, &len, &b);
    EXPECT_EQ(b, r.bearing);
    EXPECT_NEAR(len, std::hypot(r.east, r.north), std::hypot(r.east, r.north) * 0.01 + 1);
    float lenF = 0;
    int16_t bF = -1;
    kxVectorLengthBearingF(static_cast<float>(r.east), static_cast<float>(r.north), 1.0f, &lenF,
                           &bF);
    EXPECT_NEAR(bF, r.bearing, 1);
    EXPECT_NEAR(lenF, std::hypot(r.east, r.north), std::hypot(r.east, r.north) * 0.01);
  }
  // Large components are pre-shifted; small cosine factors never divide by zero.
  uint32_t len = 0;
  kxVectorLengthBearing(2000000000, 1500000000, 4096, &len, nullptr);
  EXPECT_NEAR(len, 2500000000.0, 2500000000.0 * 0.01);
  kxVectorLengthBearing(1, 1, 71, &len, nullptr);
  EXPECT_EQ(len, 1u);
}

TEST(RoutingLength, UsesTheCosineTableAndTheLengthRules) {
  TestMapContext ctx;
  ContextScope scope(&ctx);
  EXPECT_EQ(kxRouteLength({0, 0}, {200, 200}), 0u);  // no table: never indexed
  ctx.cosTable = {100, 200, 300};
  ctx.cosOrigin = 1;
  ctx.cosStep = 1000;
  ctx.multiplier = 300;
  // Doubled positions with flag bits: (10, 0) and (40, 40) in map units.
  EXPECT_EQ(kxRouteLength({21, 1}, {80, 80}), 2u * (200 * 30 + 300 * 40) / 3);
  // Row -2 clamps to the last entry; row 5 to the first.
  EXPECT_EQ(kxRouteLength({0, 4000}, {20, 4000}), 2u * (100 * 10) / 3);
  EXPECT_EQ(kxRouteLength({0, -10000}, {20, -10000}), 2u * (300 * 10) / 3);
  // Spans of several degrees need more than 32 bits inside.
  ctx.cosTable = {4096};
  ctx.cosOrigin = 0;
  ctx.multiplier = 4096;
  EXPECT_EQ(kxRouteLength({0, 0}, {1200000, 0}), 2ull * 4096 * 600000 / 3);

  ctx.cosTable = {300};
  ctx.multiplier = 300;
  ctx.millisec = true;
  EXPECT_EQ(kxRouteLengthCost({0, 0}, {30, 0}), 2u * (2 * 300 * 15 / 3) / 5);
  ctx.millisec = false;
  ctx.lengthType = 1;
  EXPECT_EQ(kxSegmentPieceLength({0, 0}, {10, 0}), 3u * 2000 >> 1);  // along an axis
  EXPECT_EQ(kxSegmentPieceLength({0, 0}, {10, 10}), 4000u);          // diagonal
  ctx.lengthType = 0;
  EXPECT_EQ(kxSegmentPieceLength({0, 0}, {10, 0}), 2000u);
}

TEST(DirectionCodes, EightWaysAndDiagonals) {
  struct Row {
    int32_t dx, dy, code;
  } rows[] = {{5, 2, 0},  {5, 3, 1},   {2, 5, 2},  {0, 0, 0},  {-5, 2, 4},
              {-5, 3, 3}, {-5, -3, 5}, {5, -3, 7}, {0, -1, 6}, {-2, 5, 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.dx) + "," + std::to_string(r.dy));
    EXPECT_EQ(kxDirectionCode(r.dx, r.dy), r.code);
  }
  EXPECT_EQ(kxIsDiagonal({0, 0}, {5, 2}), 1);
  EXPECT_EQ(kxIsDiagonal({0, 0}, {2, 5}), 1);
  EXPECT_EQ(kxIsDiagonal({0, 0}, {5, 1}), 0);
}

TEST(kxCGeometryContext, MeasuresThroughItsOwnTransform) {
  kxCGeometryContext geo({1e-5, 1e-5, 10.0, 0.0});
  const kxIntPoint_t line[] = {{0, 0}, {100000, 0}};
  uint16_t piece = 9;
  kxDblPoint_t nearest{};
  ASSERT_TRUE(geo.Project(line, 2, {50000, 30000}, &nearest, &piece));
  EXPECT_NEAR(nearest.x, 10.5, 1e-9);
  EXPECT_NEAR(nearest.y, 0.0, 1e-9);
  EXPECT_EQ(piece, 0);
  EXPECT_FALSE(geo.Project(line, 0, {0, 0}, &nearest, &piece));
  EXPECT_NEAR(geo.Distance(line, 2, {50000, 30000}), 0.3 * 0.3, 1e-6);
}

}  // namespace
