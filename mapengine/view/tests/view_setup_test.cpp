// View set-up from control points, navigation, latitude aspect, fit to a box,
// the visible-area boxes, and the sign of map Y.
#include "kx/view/view_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

// Checks the forward matrix only. Records list m00, m01, t0, m10, m11, t1, meaning x = m00 * X +
// m01 * Y + t0 and y = m10 * X + m11 * Y + t1.
void ExpectMatrix(const kxCViewTransform& t, kxMatrixRecord m, double tol = 1e-9) {
  EXPECT_NEAR(t.fwd.m00, m.m00, tol);
  EXPECT_NEAR(t.fwd.m01, m.m01, tol);
  EXPECT_NEAR(t.fwd.t0, m.t0, tol);
  EXPECT_NEAR(t.fwd.m10, m.m10, tol);
  EXPECT_NEAR(t.fwd.m11, m.m11, tol);
  EXPECT_NEAR(t.fwd.t1, m.t1, tol);
}

TEST(kxMapAxes, ViewYIsMinusLatitudeSoNorthIsUp) {
  EXPECT_EQ(kxViewYFromLatitude(47.5), -47.5);
  EXPECT_EQ(kxLatitudeFromViewY(kxViewYFromLatitude(-12.25)), -12.25);
  // Two control points, west-east along one parallel: a similarity, north up.
  kxCViewTransform t;
  // 200 pixels span 2 degrees, so the scale is 100 pixels per degree in both directions, and
  // latitude 47 lies at screen y 100.
  t.SetFromTwoPoints(20, 100, 220, 100, 8.0, kxViewYFromLatitude(47.0), 10.0,
                     kxViewYFromLatitude(47.0));
  ASSERT_EQ(t.valid, 1);
  EXPECT_EQ(t.general, 0) << "a north-up view is a positive scaling";
  // Half a degree is 50 pixels: 47.5 N lands at y 50 and 46.5 N at y 150. Screen y grows downward,
  // so the smaller value is the upper point.
  const kxScreenPoint north = t.MapToScreen(9.0, kxViewYFromLatitude(47.5));
  const kxScreenPoint south = t.MapToScreen(9.0, kxViewYFromLatitude(46.5));
  EXPECT_LT(north.y, south.y) << "northern points lie above southern ones";
  // The covering box converts back to a latitude box with south below north.
  kxMapBox b = t.ScreenRectToMapBox(0, 0, 240, 200);
  // Changing the sign of Y swaps the ends of the interval: view Y -48 to -46 must become latitude
  // 46 to 48, not 48 to 46.
  kxDblBox_t lat = kxLatitudeBoxFromViewBox(b.x1, b.x2, b.y1, b.y2);
  EXPECT_LT(lat.ymin, 47.0);
  EXPECT_GT(lat.ymax, 47.0);
  EXPECT_NEAR(lat.ymax, kxLatitudeFromViewY(t.ScreenToMap(0, 0).y), 1e-12);
  // A layer grid through the same helper lands where the degrees do.
  const kxGridDefinition_t g = kxViewGridFromUnitTransform({1e-5, 1e-5, 0.0, 0.0});
  const double def[4] = {g.xStep, g.yStep, g.xOrigin, g.yOrigin};
  // The extent is in view coordinates, x first, so latitudes 46 to 48 appear negated and in rising
  // order.
  const double ext[4] = {8, 10, -48, -46};
  t.SetVisibleArea(0, 0, 240, 200);
  t.SetGrid(def, ext);
  // At 1e-5 degrees a cell, cell (900000, 4750000) is 9 E, 47.5 N, the same point as north above.
  // The grid takes northern rows as positive, and the helper's definition supplies the sign
  // change.
  EXPECT_EQ(t.GridToScreen(900000, 4750000).y, north.y);
}

// A similarity has four unknowns (scale, angle and two shifts), which two point pairs fix exactly.
TEST(kxViewSetup, TwoPointsGiveASimilarity) {
  kxCViewTransform t;
  t.SetFromTwoPoints(0, 0, 100, 0, 0.0, 0.0, 1.0, 0.0);
  ASSERT_EQ(t.valid, 1);
  ExpectMatrix(t, {100, 0, 0, 0, 100, 0});
  // Rotated pair: map (0,0)-(0,1) to screen (0,0)-(-50,0): a quarter turn.
  t.SetFromTwoPoints(0, 0, -50, 0, 0.0, 0.0, 0.0, 1.0);
  // Map (0, 1) goes to x = -50 * 1 = -50, y = 0 as asked. Map (1, 0) follows to (0, 50), so map X
  // now runs down the screen.
  ExpectMatrix(t, {0, -50, 0, 50, 0, 0});
}

// Three point pairs give six equations for the six coefficients, so the map goes through the
// points without any fitting error.
TEST(kxViewSetup, ThreePointsGiveTheExactAffineMap) {
  kxCViewTransform t;
  // North up with map Y = latitude (a mirror): m11 < 0, general, no rotation.
  t.SetFromThreePoints(0, 0, 200, 0, 0, 100, 5.0, 46.0, 7.0, 46.0, 5.0, 45.0);
  ASSERT_EQ(t.valid, 1);
  EXPECT_LT(t.fwd.m11, 0);
  EXPECT_EQ(t.general, 1);
  // The mirror must not be reported as a half turn, although m11 is negative.
  EXPECT_EQ(t.GetRotationDegrees(), 0);
  // Traced: x = 100 * 5 - 500 = 0 and y = -100 * 46 + 4600 = 0 for the first point; latitude 45
  // gives y = 100.
  ExpectMatrix(t, {100, 0, -500, 0, -100, 4600});
}

TEST(kxViewSetup, FourOrMorePointsFitByLeastSquares) {
  // Whole-number coefficients and map points make the screen points exact integers, so the fit has
  // no rounding noise and must return this matrix. Map (2, 3), for example, goes to x = 60 - 21 +
  // 11 = 50, y = 8 + 75 - 3 = 80.
  const kxMatrixRecord want{30, -7, 11, 4, 25, -3};
  const double map[] = {0, 0, 1, 0, 0, 1, 2, 3, -1, 4, 5, -2};
  int32_t scr[12];
  for (int n = 0; n < 6; ++n) {
    const double X = map[2 * n], Y = map[2 * n + 1];
    scr[2 * n] = static_cast<int32_t>(want.m00 * X + want.m01 * Y + want.t0);
    scr[2 * n + 1] = static_cast<int32_t>(want.m10 * X + want.m11 * Y + want.t1);
  }
  // The counts take longer and longer runs from the same arrays; 4 is the first count with more
  // equations than unknowns.
  for (uint16_t count : {4, 5, 6}) {
    SCOPED_TRACE(count);
    kxCViewTransform t;
    t.FitControlPoints(scr, map, count);
    ASSERT_EQ(t.valid, 1);
    ExpectMatrix(t, want, 1e-9);
  }
}

TEST(kxViewSetup, ControlPointCountsAndDegenerateInputs) {
  // Coordinates come in pairs, and the first two points are equal on purpose. Rows that need
  // distinct screen points start at scr + 2 or scr + 4, which skips one or two points.
  const int32_t scr[] = {10, 20, 10, 20, 30, 40, 50, 60, 70, 80};
  const double same[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  const double line[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
  struct Row {
    const char* legend;
    const int32_t* screen;
    const double* map;
    uint16_t count;
    int valid;
  } rows[] = {
      {"one point is a translation", scr, line + 2, 1, 1},
      {"two equal screen points", scr, line, 2, 0},
      {"two coincident map points", scr + 2, same, 2, 0},
      {"three collinear map points", scr + 4, line, 3, 0},
      {"three coincident control points", scr + 4, same, 3, 0},
      {"five collinear map points: singular least squares", scr, line, 5, 0},
      {"five coincident map points", scr, same, 5, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    kxCViewTransform t;
    t.FitControlPoints(r.screen, r.map, r.count);
    // Degenerate input must end in valid = 0, not in a matrix full of infinities or NaN.
    EXPECT_EQ(t.valid, r.valid);
    if (!r.valid) {
      // An invalid transform converts to 0 instead of using a stale inverse.
      EXPECT_EQ(t.ScreenToMap(5, 5).x, 0);
    }
  }
  kxCViewTransform t;
  t.FitControlPoints(scr, line + 2, 1);
  // The row's single pair ties screen (10, 20) to map (1, 1).
  EXPECT_NEAR(t.ScreenToMap(10, 20).x, 1.0, 1e-12);
  kxCViewTransform valid;
  valid.FitControlPoints(scr, line, 0);
  EXPECT_EQ(valid.valid, 1) << "count 0 leaves a valid transform valid";
  kxCViewTransform one;
  one.SetFromOnePoint(0, 0, 0, 0, 0.0, 0);
  EXPECT_EQ(one.valid, 0) << "zero scale";
  // The last argument is the kind of scale: 0 is pixels per map unit, 1 is map units per pixel.
  // Two units per pixel make 1 / 2 = 0.5 pixel per unit.
  one.SetFromOnePoint(0, 0, 0, 0, 2.0, 1);
  EXPECT_EQ(one.valid, 1);
  EXPECT_DOUBLE_EQ(one.fwd.m00, 0.5) << "kind 1 gives map units per pixel";
}

// The steps build on one another: each works on the view that the previous one left, so their
// order is part of the expected numbers.
TEST(kxViewSetup, PanZoomRotate) {
  kxCViewTransform t;
  // Ground scale is worked out from this length, so it is set before the first call that computes
  // the transform.
  t.mapUnitLength = kxMetresPerDegree;
  t.SetFromOnePoint(120, 160, 10.0, -50.0, 1000.0, 0);
  const kxMapPoint centre = t.ScreenToMap(120, 160);

  const int32_t off[2] = {30, -20};
  ASSERT_EQ(t.PanScreen(off), 1);
  // The content moves with the offset: the point that was at (120, 160) is now at (120 + 30, 160 -
  // 20).
  kxScreenPoint s = t.MapToScreen(centre.x, centre.y);
  EXPECT_EQ(s.x, 150);
  EXPECT_EQ(s.y, 140);

  ASSERT_EQ(t.PanMap(0.01, 0.02), 1);
  kxMapPoint o = t.ScreenToMap(0, 0);
  // After the screen pan, map x 10 lies at pixel 150 with 1000 pixels per degree, so the left edge
  // is at 10 - 0.15 = 9.85. PanMap adds its offset to the map point under the screen origin,
  // giving 9.86.
  EXPECT_NEAR(o.x, (10.0 - 150 / 1000.0) + 0.01, 1e-12);

  const kxMapPoint origin = t.ScreenToMap(0, 0);
  ASSERT_EQ(t.SetGroundScale(50.0), 1);
  EXPECT_DOUBLE_EQ(t.groundScale, 50.0);
  kxMapPoint o2 = t.ScreenToMap(0, 0);
  EXPECT_NEAR(o2.x, origin.x, 1e-12) << "the screen origin keeps its map point";
  EXPECT_NEAR(o2.y, origin.y, 1e-12);

  const double c[2] = {120, 160};
  const kxMapPoint pivot = t.ScreenToMap(120, 160);
  // Angles accumulate from row to row: 90, then 90 - 180 = -90, read as 270, then back to 0.
  struct Row {
    const char* legend;
    double angle, deg;
  } rows[] = {
      {"quarter turn", kPi / 2, 90},
      {"back and a quarter the other way", -kPi, 270},
      {"home", kPi / 2, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    ASSERT_EQ(t.RotateAbout(c, r.angle), 1);
    EXPECT_NEAR(t.GetRotationDegrees(), r.deg, 1e-9);
    kxMapPoint p = t.ScreenToMap(120, 160);
    EXPECT_NEAR(p.x, pivot.x, 1e-9) << "the pivot stays put";
    EXPECT_NEAR(p.y, pivot.y, 1e-9);
  }
  // Quarter turn: map east points down the screen (positive angle turns clockwise).
  t.RotateAbout(c, kPi / 2);
  // A point a little to the east of the pivot; after the turn its x stays at 120 and its y grows.
  kxScreenPointD east = t.MapToScreenD(pivot.x + 0.01, pivot.y);
  EXPECT_NEAR(east.x, 120, 1e-6);
  EXPECT_GT(east.y, 160);
  // A result within 0.001 of 360 reads as 0.
  t.RotateAbout(c, -kPi / 2 - 0.0005 * kPi / 180);
  // The turn overshoots home by 0.0005 degrees, which would otherwise read as 359.9995.
  EXPECT_EQ(t.GetRotationDegrees(), 0);
}

TEST(kxViewSetup, InvalidTransformRefusesRotationAndScaleFromZero) {
  kxCViewTransform t;
  // An all-zero matrix has no inverse, so the transform becomes invalid.
  t.SetMatrix({0, 0, 0, 0, 0, 0}, 0);
  const double c[2] = {0, 0};
  EXPECT_EQ(t.RotateAbout(c, 1.0), 0);
  kxCViewTransform z;
  z.groundScale = 0;
  EXPECT_EQ(z.SetGroundScale(10.0), 1) << "no scale to scale from: left as it was";
  // Still the identity inverse: the call succeeds without touching the matrix, where a ratio to a
  // zero scale would be a division by zero.
  EXPECT_DOUBLE_EQ(z.inv.m00, 1.0);
}

// The angle is rounded to whole degrees before the cosine is taken, so 60.4 gives exactly the
// value for 60. The floor, the cosine of 87 degrees, keeps the factor away from 0 at the poles,
// where it would be useless as a divisor.
TEST(kxCosLatitude, TableWithFloor) {
  struct Row {
    const char* legend;
    double lat, want;
  } rows[] = {
      {"equator", 0.0, 1.0},
      {"89.6 rounds to 90 and takes the floor", 89.6, 0.05233595624},
      {"-135 folds to 45", -135.0, std::cos(kPi / 4)},
      {"60", 60.4, 0.5},
      {"half rounds away from zero", -59.5, std::cos(60 * kPi / 180)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    EXPECT_NEAR(kxCosLatitude(r.lat), r.want, 1e-10);
  }
}

TEST(kxViewSetup, SquareToLatitudeEqualisesGroundDistances) {
  const int32_t rect[4] = {0, 0, 240, 320};
  struct Row {
    const char* legend;
    double angle;
  } rows[] = {{"north up", 0}, {"turned", 0.5}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    kxCViewTransform t;
    t.SetFromOnePoint(120, 160, 10.0, kxViewYFromLatitude(60.0), 100.0, 0);
    // The pivot is the centre of rect, so the turned row still has 60 N in the middle of the
    // screen.
    const double c[2] = {120, 160};
    if (r.angle != 0) t.RotateAbout(c, r.angle);
    const kxMapPoint before = t.ScreenToMap(120, 160);
    double k = 0;
    ASSERT_EQ(t.SquareToLatitude(rect, &k), 1);
    // The factor is read a little off the centre (the reference point moves
    // with the latitude), so it is the cosine of 59 or 60 degrees.
    EXPECT_NEAR(k, 0.5, 0.02);
    // One pixel east-west now spans twice the degrees of longitude it spans
    // in latitude north-south: equal ground distance at 60 degrees.
    const kxMapPoint e = t.ScreenDeltaToMap(1, 0), n = t.ScreenDeltaToMap(0, 1);
    // A degree of longitude is k times as long on the ground as one of latitude, so x is weighted
    // by k before the lengths are compared. This holds for the turned view as well, where both
    // steps have an x and a y part.
    const double ew = std::hypot(e.x * k, e.y), ns = std::hypot(n.x * k, n.y);
    EXPECT_NEAR(ew / ns, 1.0, 0.02);
    const kxMapPoint after = t.ScreenToMap(120, 160);
    EXPECT_NEAR(after.x, before.x, 1e-6) << "the screen centre keeps the map centre";
    EXPECT_NEAR(after.y, before.y, 1e-6);
    double f = 0;
    const int32_t pt[2] = {120, 160};
    // The factor can still be read after the view has been squared, and comes out the same within
    // the tolerance.
    EXPECT_EQ(t.GetLatitudeFactor(pt, f), 1);
    EXPECT_NEAR(f, 0.5, 0.02);
  }
  kxCViewTransform bad;
  bad.SetMatrix({0, 0, 0, 0, 0, 0}, 0);
  EXPECT_EQ(bad.SquareToLatitude(rect, nullptr), 0);
}

TEST(kxViewSetup, LatitudeFactorsAreReadTowardTheTopOfTheScreen) {
  // At 10 pixels per degree the reference point of (240, 136) moves up by
  // 136 * lat / 90 pixels: to y 45 at 60 N (69.1 N, read as 69 degrees) and
  // to y 226 at 60 S (69 S). Read the other way it would be about 51 degrees.
  const int32_t rect[4] = {0, 0, 480, 272};
  // This is also the centre of rect, so GetLatitudeFactor and SquareToLatitude must agree on the
  // factor.
  const int32_t pt[2] = {240, 136};
  for (const double lat : {60.0, -60.0}) {
    SCOPED_TRACE(lat);
    kxCViewTransform t;
    t.SetFromOnePoint(240, 136, 10.0, kxViewYFromLatitude(lat), 10.0, 0);
    double f = 0;
    ASSERT_EQ(t.GetLatitudeFactor(pt, f), 1);
    // 136 * 60 / 90 = 90.7 pixels are 9.07 degrees, so the latitude read is 69.07 and rounds to
    // 69. The tight tolerance works because the factor belongs to a whole degree.
    EXPECT_NEAR(f, kxCosLatitude(69.0), 1e-12);
    double k = 0;
    ASSERT_EQ(t.SquareToLatitude(rect, &k), 1);
    EXPECT_NEAR(k, kxCosLatitude(69.0), 1e-12);
  }
}

TEST(kxViewSetup, FitMapBoxRatiosWithAZoomStep) {
  kxCViewTransform t;
  t.SetFromOnePoint(0, 0, 0.0, 0.0, 100.0, 0);  // 100 px per unit
  const int32_t rect[4] = {0, 0, 200, 100};     // 2 x 1 units
  const double step = 2.0;
  // The ratio is the larger of w / 2 and h / 1, so the whole box fits. With a step it goes up to
  // the next power of the step: 1.5 becomes 2, and 0.3 becomes 0.5, not 0.25, which would cut the
  // box off.
  struct Row {
    const char* legend;
    double w, h;
    const double* step;
    double ratio;
  } rows[] = {
      {"twice as wide", 4.0, 0.5, &step, 2.0},
      {"1.5 times as wide", 3.0, 0.5, &step, 2.0},
      {"0.3 times as wide and high", 0.6, 0.3, &step, 0.5},
      {"no step: exact", 3.0, 0.5, nullptr, 1.5},
      {"a point is only moved", 0.0, 0.0, &step, 1.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    kxCornerTriple out{};
    ASSERT_EQ(t.FitMapBox(rect, 10.0, 10.0 + r.w, 20.0, 20.0 + r.h, out, r.step), 1);
    // The triple holds the top left, top right and bottom left corners as x, y pairs. The view was
    // 2 units wide, so its new top edge measures 2 * ratio.
    const double topEdge = std::sqrt(kxCornerTopEdgeSquared(out));
    EXPECT_NEAR(topEdge, 2.0 * r.ratio, 1e-9);
    // Top right and bottom left are opposite corners, so their midpoint is the centre, even in a
    // turned view.
    EXPECT_NEAR((out.p[2] + out.p[4]) / 2, 10.0 + r.w / 2, 1e-9) << "centred on the box";
    EXPECT_NEAR((out.p[3] + out.p[5]) / 2, 20.0 + r.h / 2, 1e-9);
  }
  kxCornerTriple out{};
  // Left equals right, so the rectangle has no width to divide by.
  const int32_t empty[4] = {5, 5, 5, 50};
  EXPECT_EQ(t.FitMapBox(empty, 0, 1, 0, 1, out, nullptr), 0) << "an empty view has no scale";
}

TEST(kxViewSetup, MatchCornerAspectKeepsCentre) {
  kxCornerTriple t{{0, 0, 4, 0, 0, 4}};            // square, centre (2, 2)
  const kxCornerTriple model{{0, 0, 2, 0, 0, 1}};  // 2:1
  kxMatchCornerAspect(t, model);
  // The height stays 4 and the width becomes 8 to reach 2:1; the function returns the square, 64.
  EXPECT_NEAR(kxCornerTopEdgeSquared(t), 64.0, 1e-9) << "the top edge doubles";
  const double w = std::sqrt(kxCornerTopEdgeSquared(t)),
               h = std::hypot(t.p[4] - t.p[0], t.p[5] - t.p[1]);
  EXPECT_NEAR(w / h, 2.0, 1e-12);
  EXPECT_NEAR((t.p[2] + t.p[4]) / 2, 2.0, 1e-12);
  EXPECT_NEAR((t.p[3] + t.p[5]) / 2, 2.0, 1e-12);
  kxCornerTriple flat{{1, 1, 1, 1, 1, 1}};
  kxMatchCornerAspect(flat, model);  // collapsed: left alone, no division by zero
  EXPECT_EQ(flat.p[2], 1);
}

TEST(kxVisibleArea, AlignedAndTurnedBoxes) {
  kxCViewTransform t;
  t.SetFromThreePoints(0, 0, 200, 0, 0, 100, 5.0, 46.0, 7.0, 46.0, 5.0, 45.0);
  kxMapBox cov{}, ins{};
  int aligned = -1;
  // With no rotation the covering and inscribed boxes are the same.
  ASSERT_EQ(t.InscribedMapBox(0, 0, 200, 100, &cov, &ins, &aligned), 1);
  EXPECT_EQ(aligned, 1);
  EXPECT_EQ(cov.x1, ins.x1);
  EXPECT_EQ(cov.y2, ins.y2);
  EXPECT_DOUBLE_EQ(cov.x1, 5.0);
  EXPECT_DOUBLE_EQ(cov.x2, 7.0);
  // The top of the screen is latitude 46, but the box is sorted, so y1 is the smaller value.
  EXPECT_DOUBLE_EQ(cov.y1, 45.0);
  EXPECT_DOUBLE_EQ(cov.y2, 46.0);

  // Turned by 30 degrees, square of side 100 centred at (150, 150): the
  // inscribed box comes from (cx-13.4, cy-50), (cx+50, cy-13.4), (cx-50, cy+13.4).
  kxCViewTransform r;
  const double c[2] = {0, 0};
  r.RotateAbout(c, kPi / 6);
  ASSERT_EQ(r.InscribedMapBox(100, 100, 200, 200, &cov, &ins, &aligned), 1);
  EXPECT_EQ(aligned, 0);
  // With side 100, sine 0.5 and cosine 0.866: (86.6 - 50) / 0.5 = 73.2. Half of that, 36.6, is the
  // distance of the first point from the left corner, 13.4 short of the centre.
  const double v = (std::cos(kPi / 6) * 100 - 50) / 0.5;
  EXPECT_NEAR(v, 73.205, 1e-3);
  const kxMapPoint a = r.ScreenToMapD(150 - 50 + 0.5 * v, 100);
  const kxMapPoint b = r.ScreenToMapD(200, 200 - std::cos(kPi / 6) * v);
  const kxMapPoint d = r.ScreenToMapD(100, 100 + std::cos(kPi / 6) * v);
  // The box spans the extremes of the three points, whichever of them supplies an edge after the
  // turn.
  EXPECT_NEAR(ins.x1, std::min({a.x, b.x, d.x}), 1e-9);
  EXPECT_NEAR(ins.y2, std::max({a.y, b.y, d.y}), 1e-9);
  EXPECT_LT(cov.x1, ins.x1);
  EXPECT_GT(cov.x2, ins.x2);
  // The inscribed box lies inside the view: its corners map into the square.
  for (double X : {ins.x1, ins.x2}) {
    // The corners that the box does not share with the three points are checked too; 1e-6 allows
    // for rounding.
    for (double Y : {ins.y1, ins.y2}) {
      kxScreenPointD s = r.MapToScreenD(X, Y);
      EXPECT_GE(s.x, 100 - 1e-6);
      EXPECT_LE(s.x, 200 + 1e-6);
      EXPECT_GE(s.y, 100 - 1e-6);
      EXPECT_LE(s.y, 200 + 1e-6);
    }
  }
}

TEST(kxVisibleArea, FortyFiveDegreesStaysFinite) {
  kxCViewTransform r;
  const double c[2] = {0, 0};
  r.RotateAbout(c, kPi / 4);
  kxMapBox ins{};
  // The covering box and the aligned flag are optional outputs, and null skips them.
  ASSERT_EQ(r.InscribedMapBox(0, 0, 100, 100, nullptr, &ins, nullptr), 1);
  EXPECT_TRUE(std::isfinite(ins.x1) && std::isfinite(ins.x2));
  EXPECT_TRUE(std::isfinite(ins.y1) && std::isfinite(ins.y2));
  EXPECT_LT(ins.x1, ins.x2);
}

TEST(kxVisibleArea, ScreenRectsAndInvalidViews) {
  kxCViewTransform t;
  t.SetMatrix({2, 0, 10, 0, 2, 20}, 0);
  kxScreenRect a = t.MapBoxToScreenRect(0, 5, 0, 10);
  // The same box with both intervals reversed; the result must be sorted all the same.
  kxScreenRect b = t.MapBoxToScreenRect(5, 0, 10, 0);
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.right, b.right);
  EXPECT_EQ(a.top, b.top);
  EXPECT_EQ(a.bottom, b.bottom);
  // The matrix doubles and shifts by (10, 20): x 0 to 5 becomes 10 to 20, y 0 to 10 becomes 20 to
  // 40.
  EXPECT_EQ(a.left, 10);
  EXPECT_EQ(a.bottom, 40);
  kxMapBox sb = t.MapBoxToScreenBox(0, 5, 0, 10);
  EXPECT_DOUBLE_EQ(sb.x2, 20);

  t.SetMatrix({0, 0, 0, 0, 0, 0}, 0);
  // Marker values, to show that a refused call leaves the output alone.
  kxMapBox cov{7, 7, 7, 7};
  EXPECT_EQ(t.InscribedMapBox(0, 0, 10, 10, &cov, nullptr, nullptr), 0);
  EXPECT_EQ(cov.x1, 7) << "not written";
  kxMapBox z = t.ScreenRectToMapBox(0, 0, 10, 10);
  EXPECT_EQ(z.x2, 0);
  EXPECT_EQ(t.MapBoxToScreenRect(0, 1, 0, 1).right, 0);
}

}  // namespace
