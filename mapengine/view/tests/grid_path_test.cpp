// Integer grid path: the fixed-point and double paths agree within a pixel.
#include "kx/view/view_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

constexpr double kPi = 3.141592653589793;

// 100 pixels per degree centred at (10, 50) on a 240x320 screen, with a
// 1e-5 degree grid and an extent of +-1 degree.
kxCViewTransform CentredView(double m11) {
  kxCViewTransform t;
  t.SetMatrix({100, 0, 120 - 10.0 * 100, 0, m11, 160 - 50.0 * m11}, 0);
  t.SetVisibleArea(0, 0, 240, 320);
  const double def[4] = {1e-5, 1e-5, 0, 0};
  const double ext[4] = {9.0, 11.0, 49.0, 51.0};
  t.SetGrid(def, ext);
  t.SetIntegerPath(1);
  return t;
}

// Each fixed-point term truncates on its own: one term per axis for an
// axis-aligned view (within 1 pixel), two for a turned one (within 2).
void ExpectPathsAgree(const kxCViewTransform& t, int tolerance) {
  ASSERT_NE(t.shift, 0);
  int worst = 0;
  for (int32_t i = 900000; i <= 1100000; i += 4999) {
    for (int32_t j = 4900000; j <= 5100000; j += 5003) {
      kxScreenPoint a = t.GridToScreen(i, j), b = t.GridToScreenFixed(i, j);
      worst = std::max({worst, std::abs(a.x - b.x), std::abs(a.y - b.y)});
    }
  }
  EXPECT_LE(worst, tolerance);
}

TEST(kxGridPath, LatitudeUpViewFixedAgreesWithDouble) {
  kxCViewTransform t = CentredView(-100);
  EXPECT_DOUBLE_EQ(t.coefA, 100 * 1e-5);
  EXPECT_DOUBLE_EQ(t.coefD, -100 * 1e-5);
  EXPECT_EQ(t.gridI, 1000000);
  EXPECT_EQ(t.gridJ, 5000000);
  // The centre's y of 160 leaves 24 leading zeros: the shift is capped at 20.
  EXPECT_EQ(t.shift, 20);
  ExpectPathsAgree(t, 1);
  // The grid point at the view centre lands there on both paths.
  EXPECT_EQ(t.GridToScreen(1000000, 5000000).x, 120);
  EXPECT_EQ(t.GridToScreenFixed(1000000, 5000000).y, 160);
}

TEST(kxGridPath, TurnedViewOnFlippedGridAgrees) {
  // The map axes convention: view Y is -latitude, so a layer's grid comes in
  // with a negative Y step; the north-up view is then a positive scaling.
  kxCViewTransform t;
  t.SetFromOnePoint(120, 160, 10.0, kxViewYFromLatitude(50.0), 100, 0);
  EXPECT_EQ(t.general, 0);
  const double centre[2] = {120, 160};
  t.RotateAbout(centre, 0.3);
  t.SetVisibleArea(0, 0, 240, 320);
  const kxGridDefinition_t g = kxViewGridFromUnitTransform({1e-5, 1e-5, 0, 0});
  const double def[4] = {g.xStep, g.yStep, g.xOrigin, g.yOrigin};
  const double ext[4] = {9.0, 11.0, -51.0, -49.0};
  t.SetGrid(def, ext);
  t.SetIntegerPath(1);
  EXPECT_EQ(t.general, 1);
  ExpectPathsAgree(t, 2);
  // Grid point of (10 E, 50 N) is (1000000, 5000000) in the layer's units.
  kxScreenPoint p = t.GridToScreen(1000000, 5000000);
  EXPECT_EQ(p.x, 120);
  EXPECT_EQ(p.y, 160);
}

TEST(kxGridPath, ArrayAndRectFollowTheSwitch) {
  kxCViewTransform t = CentredView(-100);
  const int32_t pts[4] = {1000123, 5000077, 950000, 5040000};
  int32_t a[4], b[4];
  ASSERT_EQ(t.GridToScreenArray(pts, 2, a), 1);
  for (int n = 0; n < 2; ++n) {
    kxScreenPoint f = t.GridToScreenFixed(pts[2 * n], pts[2 * n + 1]);
    EXPECT_EQ(a[2 * n], f.x);
    EXPECT_EQ(a[2 * n + 1], f.y);
  }
  t.SetIntegerPath(0);
  EXPECT_FALSE(t.UsesFixedPath()) << "switch off: double path although the shift is set";
  EXPECT_NE(t.shift, 0);
  ASSERT_EQ(t.GridToScreenArray(pts, 2, b), 1);
  for (int n = 0; n < 2; ++n) {
    kxScreenPoint d = t.GridToScreen(pts[2 * n], pts[2 * n + 1]);
    EXPECT_EQ(b[2 * n], d.x);
    EXPECT_EQ(b[2 * n + 1], d.y);
  }
  kxScreenRect r = t.GridRectToScreen(950000, 4950000, 1050000, 5050000);
  EXPECT_EQ(r.left, 70);
  EXPECT_EQ(r.right, 170);
  EXPECT_EQ(r.top, 110);
  EXPECT_EQ(r.bottom, 210);
}

TEST(kxGridPath, TooWideExtentFallsBackToDoublePath) {
  kxCViewTransform t = CentredView(-100);
  const double def[4] = {1e-5, 1e-5, 0, 0};
  const double ext[4] = {-1e6, 1e6, -1e6, 1e6};
  t.SetGrid(def, ext);
  EXPECT_EQ(t.shift, 0);
  EXPECT_FALSE(t.UsesFixedPath());
  const int32_t pts[2] = {1000000, 5000000};
  int32_t out[2];
  ASSERT_EQ(t.GridToScreenArray(pts, 1, out), 1);
  EXPECT_EQ(out[0], 120);
}

TEST(kxGridPath, SameGridTwicePreparesOnce) {
  kxCViewTransform t = CentredView(-100);
  const int32_t before = t.gridI;
  // Move the visible area: recorded, but the centre only moves at the next preparation.
  t.SetVisibleArea(1000, 0, 1240, 320);
  const double def[4] = {1e-5, 1e-5, 0, 0};
  const double ext[4] = {9.0, 11.0, 49.0, 51.0};
  t.SetGrid(def, ext);
  EXPECT_EQ(t.gridI, before);
  const double ext2[4] = {9.0, 11.0, 49.0, 51.5};
  t.SetGrid(def, ext2);
  EXPECT_EQ(t.gridI, before + 1000000);
}

TEST(kxGridPath, CentreOnScreenTruncatesAfterAddingAHalf) {
  kxCViewTransform t;
  t.SetMatrix({1, 0, -3.2, 0, 1, 0.7}, 0);
  EXPECT_EQ(t.gridScreenX, -2) << "-3.2 + 0.5 = -2.7 truncates toward zero";
  EXPECT_EQ(t.gridScreenY, 1);
}

TEST(kxGridPath, LeadingZeros) {
  struct Row {
    const char* legend;
    double v;
    int want;
  } rows[] = {
      {"below one", 0.7, 32},      {"one", 1.0, 31}, {"negative", -255.9, 24}, {"top bit", 3e9, 0},
      {"beyond 32 bits", 1e12, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    EXPECT_EQ(kxLeadingZeros(r.v), r.want);
  }
}

TEST(kxGridPath, GridCentreBeyondInt32TakesDoublePath) {
  kxCViewTransform t;
  t.SetFromOnePoint(0, 0, 1e6, 1e6, 1, 0);
  t.SetVisibleArea(0, 0, 100, 100);
  const double def[4] = {1e-5, 1e-5, 0, 0};
  const double ext[4] = {0, 1, 0, 1};
  t.SetGrid(def, ext);
  EXPECT_EQ(t.shift, 0);
  const double zero[4] = {0, 0, 0, 0};
  t.SetGrid(zero, ext);  // a zero step has no grid centre at all
  EXPECT_EQ(t.shift, 0);
  (void)kPi;
}

}  // namespace
