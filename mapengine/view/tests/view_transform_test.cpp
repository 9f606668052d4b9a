// The view transform: matrices, classification, ground scale, conversions.
#include "kx/view/view_transform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

// Kind 0 says that the record maps from map to screen; SetMatrix derives the inverse from it.
kxCViewTransform Forward(kxMatrixRecord m) {
  kxCViewTransform t;
  t.SetMatrix(m, 0);
  return t;
}

TEST(kxCViewTransform, DefaultIsValidIdentityWithUnitScale) {
  kxCViewTransform t;
  EXPECT_EQ(t.valid, 1);
  EXPECT_EQ(t.general, 0);
  EXPECT_EQ(t.axisAligned, 1);
  EXPECT_DOUBLE_EQ(t.groundScale, 1.0);
  EXPECT_DOUBLE_EQ(t.inv.m00, 1.0);
}

TEST(kxCViewTransform, ClassificationTable) {
  const double c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
  // A view counts as general unless it is a plain positive scaling, and as aligned when map axes
  // stay parallel to the screen edges. The two are independent: a mirror or a quarter turn is
  // both. The four rotation terms stay 0 for aligned views.
  struct Row {
    const char* legend;
    kxMatrixRecord m;
    int general, aligned;
    double rc, rs, rs2, rc2;
  } rows[] = {
      {"positive scaling", {2, 0, 10, 0, 2, 20}, 0, 1, 0, 0, 0, 0},
      {"latitude-up mirror is general but aligned", {100, 0, 0, 0, -100, 0}, 1, 1, 0, 0, 0, 0},
      {"quarter turn is aligned", {0, -3, 0, 3, 0, 0}, 1, 1, 0, 0, 0, 0},
      {"30 degrees", {c30, -s30, 0, s30, c30, 0}, 1, 0, c30, 0.5, c30, 0.5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    kxCViewTransform t = Forward(r.m);
    EXPECT_EQ(t.valid, 1);
    EXPECT_EQ(t.general, r.general);
    EXPECT_EQ(t.axisAligned, r.aligned);
    EXPECT_NEAR(t.rotCos, r.rc, 1e-12);
    EXPECT_NEAR(t.rotSin, r.rs, 1e-12);
    // For the 30 degree row these two are the sine and cosine of the doubled angle: sin 60 = 0.866
    // and cos 60 = 0.5.
    EXPECT_NEAR(t.rotSin2, r.rs2, 1e-12);
    EXPECT_NEAR(t.rotCos2, r.rc2, 1e-12);
  }
}

TEST(kxCViewTransform, ScalingExampleConvertsBothWays) {
  kxCViewTransform t = Forward({2, 0, 10, 0, 2, 20});
  // 2 * 1 + 10 = 12 and 2 * 1 + 20 = 22; the way back is (12 - 10) / 2 = 1.
  kxScreenPoint s = t.MapToScreen(1.0, 1.0);
  EXPECT_EQ(s.x, 12);
  EXPECT_EQ(s.y, 22);
  kxMapPoint m = t.ScreenToMap(12, 22);
  EXPECT_DOUBLE_EQ(m.x, 1.0);
  EXPECT_DOUBLE_EQ(m.y, 1.0);
}

TEST(kxCViewTransform, RoundingAndClampingToScreenIntegers) {
  kxCViewTransform t;  // identity
  // Halves round away from zero in both directions. The clamp stops one short of the int32_t
  // limits, at 2147483646 and -2147483647.
  struct Row {
    const char* legend;
    double v;
    int32_t want;
  } rows[] = {
      {"-2.5 away from zero", -2.5, -3},
      {"2.5 away from zero", 2.5, 3},
      {"2.49", 2.49, 2},
      {"-0.4", -0.4, 0},
      {"3e9 clamps below INT32_MAX", 3e9, 2147483646},
      {"-3e9 clamps", -3e9, -2147483647},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    EXPECT_EQ(t.MapToScreen(r.v, 0).x, r.want);
    // The free function and the transform must agree, since both turn a computed position into a
    // pixel.
    EXPECT_EQ(kxRoundToScreen(r.v), r.want);
  }
}

TEST(kxCViewTransform, SingularMatrixLeavesItInvalid) {
  kxCViewTransform t = Forward({2, 0, 10, 0, 2, 20});
  // The inverse at this point is {0.5, 0, -5, 0, 0.5, -10}; the delta check further down depends
  // on it surviving.
  const kxMatrixRecord before = t.inv;
  t.SetMatrix({0, 0, 0, 0, 0, 0}, 0);
  EXPECT_EQ(t.valid, 0);
  EXPECT_EQ(t.inv.m00, before.m00) << "inverse keeps its former values";
  kxMapPoint m = t.ScreenToMap(12, 22);
  EXPECT_EQ(m.x, 0);
  EXPECT_EQ(m.y, 0);
  EXPECT_EQ(t.MapToScreen(1, 1).x, 0);
  int32_t pts[2] = {1, 2};
  double out[2] = {-7, -7};
  EXPECT_EQ(t.ScreenToMapArray(pts, 1, out), 0);
  // The array form reports failure by returning 0 and does not write to out.
  EXPECT_EQ(out[0], -7);
  // Deltas still compute with the stored inverse.
  kxMapPoint d = t.ScreenDeltaToMap(2, 0);
  // 2 pixels * 0.5 = 1 unit, negated as deltas are.
  EXPECT_DOUBLE_EQ(d.x, -1.0);
  // A kind other than 0 or 1 stores nothing and invalidates.
  kxCViewTransform u = Forward({2, 0, 10, 0, 2, 20});
  u.SetMatrix({5, 0, 0, 0, 5, 0}, 7);
  EXPECT_EQ(u.valid, 0);
  EXPECT_EQ(u.fwd.m00, 2);
  kxMatrixRecord out2{9, 9, 9, 9, 9, 9};
  // Its second row is twice the first, so the determinant 1 * 4 - 2 * 2 is 0 although the entries
  // are not.
  EXPECT_EQ(kxInvertAffine({1, 2, 0, 2, 4, 0}, out2, 1), 0);
  EXPECT_EQ(out2.m00, 9);
}

TEST(kxCViewTransform, InverseKindDerivesForward) {
  kxCViewTransform t;
  // Kind 1 passes the screen-to-map matrix. From X = 0.5 * x - 5 follows x = 2 * X + 10, and
  // likewise y = 2 * Y + 20.
  t.SetMatrix({0.5, 0, -5, 0, 0.5, -10}, 1);
  ASSERT_EQ(t.valid, 1);
  EXPECT_DOUBLE_EQ(t.fwd.m00, 2);
  EXPECT_DOUBLE_EQ(t.fwd.t0, 10);
  EXPECT_DOUBLE_EQ(t.fwd.t1, 20);
}

TEST(kxCViewTransform, GroundScaleRoundsToMillionths) {
  struct Row {
    const char* legend;
    double unit;
    double want;
  } rows[] = {
      {"rounds down", 12.3456784, 12.345678},
      {"rounds up", 12.3456786, 12.345679},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    kxCViewTransform t;
    t.mapUnitLength = r.unit;
    // Setting the field alone changes nothing derived, so the update is called by hand. One pixel
    // is one map unit in the identity view, which makes the ground scale equal to the unit length.
    t.UpdateFromForward();
    EXPECT_DOUBLE_EQ(t.groundScale, r.want);
    EXPECT_DOUBLE_EQ(t.groundScaleX, r.unit) << "x and y are not rounded";
  }
}

TEST(kxCViewTransform, MapPointsRoundTripForScaledTurnedView) {
  // 1 pixel = 25 m on a map in degrees, turned by 40 degrees about (120, 160).
  kxCViewTransform t;
  t.mapUnitLength = kxMetresPerDegree;
  // Metres per degree divided by 25 metres per pixel gives the pixels per degree.
  t.SetFromOnePoint(120, 160, 8.5, kxViewYFromLatitude(47.2), kxMetresPerDegree / 25.0, 0);
  ASSERT_EQ(t.valid, 1);
  EXPECT_NEAR(t.groundScale, 25.0, 1e-6);
  const double centre[2] = {120, 160};
  ASSERT_EQ(t.RotateAbout(centre, 40 * kPi / 180), 1);
  EXPECT_NEAR(t.groundScale, 25.0, 1e-6) << "rotation keeps the ground scale";
  EXPECT_NEAR(t.GetRotationDegrees(), 40.0, 1e-9);
  // The uneven steps avoid a regular pattern, and the negative start takes in points left of and
  // above the screen origin.
  for (int x = -50; x <= 290; x += 17) {
    for (int y = -30; y <= 350; y += 19) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      kxMapPoint m = t.ScreenToMap(x, y);
      kxScreenPoint s = t.MapToScreen(m.x, m.y);
      // Exact equality is right here: rounding to whole pixels absorbs the tiny errors of the two
      // conversions.
      EXPECT_EQ(s.x, x);
      EXPECT_EQ(s.y, y);
    }
  }
  kxMapPoint c = t.ScreenToMap(120, 160);
  EXPECT_NEAR(c.x, 8.5, 1e-12);
  EXPECT_NEAR(kxLatitudeFromViewY(c.y), 47.2, 1e-12);
}

TEST(kxCViewTransform, DeltasMoveContentWithTheDrag) {
  kxCViewTransform t = Forward({2, 0, 10, 0, 2, 20});
  kxMapPoint d = t.ScreenDeltaToMap(4, -6);
  // 4 pixels at 2 pixels per unit are 2 units. The sign flips because dragging the content right
  // moves the view left.
  EXPECT_DOUBLE_EQ(d.x, -2);
  EXPECT_DOUBLE_EQ(d.y, 3);
  // 1.9 * 2 = 3.8, negated to -3.8; cutting the fraction gives -3 where rounding would give -4.
  kxScreenPoint s = t.MapDeltaToScreen(1.9, -1.9);
  EXPECT_EQ(s.x, -3) << "truncated, not rounded";
  EXPECT_EQ(s.y, 3);
}

// Records what the view tells its terrain and converts at a fixed 10 cells per map unit, so cell
// results can be checked by hand.
class FakeTerrain : public kxITerrainTransform {
 public:
  void SetView(double m00, double, double, double, double u0, double u1) override {
    ++calls;
    lastM00 = m00;
    lastU0 = u0;
    lastU1 = u1;
  }
  int DegreesToCells(double X, double Y, int32_t out[2]) override {
    out[0] = static_cast<int32_t>(X * 10);
    out[1] = static_cast<int32_t>(Y * 10);
    return 1;
  }
  int DegreesToCellExtent(double dX, double dY, int32_t out[2]) override {
    out[0] = static_cast<int32_t>(dX * 10);
    out[1] = static_cast<int32_t>(dY * 10);
    return 1;
  }
  int calls = 0;
  double lastM00 = 0, lastU0 = 0, lastU1 = 0;
};

TEST(kxCViewTransform, TerrainFollowsMatrixChangesAndCopiesDropIt) {
  FakeTerrain terrain;
  kxCViewTransform t;
  t.SetTerrainTransform(&terrain);
  t.SetMatrix({2, 0, 10, 0, 2, 20}, 0);
  // One call, from SetMatrix; attaching the terrain did not send a view by itself.
  EXPECT_EQ(terrain.calls, 1);
  EXPECT_EQ(terrain.lastM00, 2);
  // These are the inverse's shifts, the map point under the screen origin: -10 / 2 = -5 and -20 /
  // 2 = -10.
  EXPECT_EQ(terrain.lastU0, -5);
  EXPECT_EQ(terrain.lastU1, -10);
  t.SetMatrix({0, 0, 0, 0, 0, 0}, 0);
  EXPECT_EQ(terrain.calls, 2) << "notified even when the matrix is singular";

  t.SetMatrix({2, 0, 10, 0, 2, 20}, 0);
  const int32_t pt[2] = {12, 22};
  int32_t cells[6] = {};
  EXPECT_EQ(t.ScreenToTerrainCells(pt, cells), 1);
  // Screen (12, 22) is map (1, 1), which is 10 cells each way.
  EXPECT_EQ(cells[0], 10);
  EXPECT_EQ(cells[1], 10);
  const int32_t rect[4] = {10, 20, 30, 60};
  EXPECT_EQ(t.ScreenRectToTerrainCells(rect, cells), 1);
  // The first pair is the top left corner, screen (10, 20), which is map (0, 0). The later pairs
  // are extents along the two edges.
  EXPECT_EQ(cells[0], 0);
  EXPECT_EQ(cells[2], 100);  // 20 px wide = 10 units
  EXPECT_EQ(cells[5], 200);  // 40 px high = 20 units

  kxCViewTransform copy(t);
  // The pointer is borrowed and belongs to one view; a copy that kept it would send its own matrix
  // changes to the same terrain.
  EXPECT_EQ(copy.TerrainTransform(), nullptr);
  EXPECT_EQ(copy.ScreenToTerrainCells(pt, cells), 0);
  kxCViewTransform assigned;
  assigned.SetTerrainTransform(&terrain);
  // The target had a terrain of its own before this line; assignment clears it and takes over the
  // matrix.
  assigned = t;
  EXPECT_EQ(assigned.TerrainTransform(), nullptr);
  EXPECT_EQ(assigned.fwd.t1, 20);
  assigned = assigned;  // self-assignment keeps everything
  EXPECT_EQ(assigned.fwd.t1, 20);
}

}  // namespace
