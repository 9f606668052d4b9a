// Engine view object: borrowed and owned transforms, zeros without one.
#include "kx/view/db_view.h"

#include <gtest/gtest.h>

namespace {

// Checks how the view object answers with no transform, with a borrowed one and with its own copy.
// Without a transform, conversions give zeros and the output array stays unwritten; an invalid one
// also gives zeros. Copying a view clones the transform, so changes to the copy must not reach the
// source.
TEST(kxCDbView, WithoutTransformEverythingIsZero) {
  kxCDbView v;
  EXPECT_EQ(v.ScreenToMap(5, 6).x, 0);
  EXPECT_EQ(v.MapToScreen(5, 6).y, 0);
  EXPECT_EQ(v.GridToScreen(5, 6).x, 0);
  const int32_t pts[2] = {1, 2};
  int32_t out[2] = {-1, -1};
  EXPECT_EQ(v.GridToScreenArray(pts, 1, out), 0);
  EXPECT_EQ(out[0], -1);
  EXPECT_EQ(v.GetGroundScale(), 0);
  EXPECT_EQ(v.GetRotationDegrees(), 0);
  const double def[4] = {1, 1, 0, 0}, ext[4] = {0, 1, 0, 1};
  v.SetGrid(def, ext);  // no transform: nothing to do
  kxCDbView copy(v);
  EXPECT_EQ(copy.Transform(), nullptr);
}

TEST(kxCDbView, InvalidTransformAnswersZerosButKeepsScale) {
  kxCViewTransform t;
  t.SetMatrix({2, 0, 0, 0, 2, 0}, 0);
  const double scale = t.groundScale;
  t.SetMatrix({0, 0, 0, 0, 0, 0}, 0);
  kxCDbView v(&t);
  EXPECT_EQ(v.MapToScreen(3, 3).x, 0);
  // The singular matrix is refused before the ground scale is recomputed, so the value from the
  // earlier scaling by 2 remains.
  EXPECT_EQ(v.GetGroundScale(), scale);
  EXPECT_EQ(v.ScreenRectToMapBox(0, 0, 10, 10).x2, 0);
}

TEST(kxCDbView, CopyOwnsItsTransformAndLeavesTheSourceAlone) {
  kxCViewTransform t;
  t.SetFromOnePoint(0, 0, 0, 0, 10, 0);
  t.SetIntegerPath(1);
  {
    kxCDbView shared(&t);
    kxCDbView local(shared);
    ASSERT_TRUE(local.Owned());
    ASSERT_NE(local.Transform(), &t);
    const double def[4] = {0.5, 0.5, 0, 0}, ext[4] = {-100, 100, -100, 100};
    local.SetGrid(def, ext);
    // Four steps of 0.5 map units at 10 pixels per unit give 20, and six steps give 30.
    EXPECT_EQ(local.GridToScreen(4, 6).x, 20);
    EXPECT_EQ(local.GridToScreen(4, 6).y, 30);
    EXPECT_NE(t.gridXStep, 0.5) << "the shared transform keeps its grid";
    kxScreenRect r = local.GridRectToScreen(0, 0, 2, 4);
    EXPECT_EQ(r.right, 10);
    EXPECT_EQ(r.bottom, 20);
  }
  // Both views are gone; the borrowed transform still works.
  EXPECT_EQ(t.MapToScreen(1, 1).x, 10);
  const double c[2] = {0, 0};
  t.RotateAbout(c, 3.141592653589793 / 2);
  kxCDbView v(&t);
  EXPECT_NEAR(v.GetRotationDegrees(), 90, 1e-9);
}

}  // namespace
