// The tilted view's projection, its inverse and the image rotation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "kx/mapview/tilt_projection.h"
#include "kx/mapview/rotated_image.h"
#include "kx/raster/raster_math.h"

namespace {

// The 480 by 272 canvas puts the centre column at 480 / 2 = 240 and the centre row at 181, about
// two thirds of the way down, so more of the canvas lies above that row than below it.
TEST(Perspective, SetsUpFromTheCanvasSize) {
  kxCPerspective p;
  p.Setup(0, 0, 480, 272, 0.5f, 0);
  EXPECT_EQ(240, p.CentreX());
  EXPECT_EQ(181, p.CentreY());
  EXPECT_EQ(191, p.Focal());
  EXPECT_EQ(-152, p.NearLimit());
  // A point on the centre row keeps its row and column.
  EXPECT_EQ(240, p.Project(240, 181).x);
  EXPECT_EQ(181, p.Project(240, 181).y);
  // Column 17 is far from the centre column, and only its row is checked here.
  EXPECT_EQ(181, p.Project(17, 181).y);
}

// A tilt past the upper limit falls back to 0.9 and a negative one to 0. The limit itself lies
// above 0.9, since 0.905 is kept as given while 1.2 becomes 0.9.
TEST(Perspective, TiltIsClamped) {
  struct Case {
    float given, used;
  } cases[] = {{1.2f, 0.9f}, {0.905f, 0.905f}, {-0.3f, 0.0f}, {0.4f, 0.4f}};
  for (const Case& c : cases) {
    kxCPerspective p;
    p.Setup(0, 0, 480, 272, c.given, 0);
    EXPECT_FLOAT_EQ(c.used, p.Tilt()) << c.given;
  }
}

TEST(Perspective, IdentityWithoutTilt) {
  kxCPerspective p;
  p.Setup(0, 0, 480, 272, 0.0f, 0);
  // Two of the points lie far off the canvas, so the identity has to be exact there too, in both
  // directions and without a pixel of rounding.
  for (kxPoint_t q :
       {kxPoint_t{0, 0}, kxPoint_t{479, 271}, kxPoint_t{-3000, 9000}, kxPoint_t{240, -500}}) {
    const kxPoint_t a = p.Project(q.x, q.y), b = p.Unproject(q.x, q.y);
    EXPECT_EQ(q.x, a.x);
    EXPECT_EQ(q.y, a.y);
    EXPECT_EQ(q.x, b.x);
    EXPECT_EQ(q.y, b.y);
  }
}

// Flat rows near the horizon are finer than the tilted rows they land on, so
// the round trip is measured on the tilted pixel: a point unprojected from
// where a flat point was drawn is drawn within one pixel of it.
TEST(Perspective, UnprojectInvertsProjectAboveTheNearLimit) {
  for (float tilt : {0.2f, 0.5f, 0.9f}) {
    kxCPerspective p;
    p.Setup(0, 0, 480, 272, tilt, 0);
    int32_t worst = 0, nearCentre = 0;
    // The near limit is negative, so the walk starts below the centre row. At tilt 0.5 that is 181
    // + 152 = 333, already under the canvas bottom at 272, and it climbs in steps of three to the
    // top row.
    for (int32_t y = p.CentreY() - p.NearLimit(); y >= 0; y -= 3) {
      for (int32_t x = 0; x <= 480; x += 5) {
        const kxPoint_t t = p.Project(x, y);
        const kxPoint_t back = p.Unproject(t.x, t.y);
        const kxPoint_t again = p.Project(back.x, back.y);
        // The first projection is compared with the third, not the flat point with its return,
        // because several flat rows can share one tilted row.
        worst = std::max({worst, std::abs(again.x - t.x), std::abs(again.y - t.y)});
        if (y >= p.CentreY())
          nearCentre = std::max({nearCentre, std::abs(back.x - x), std::abs(back.y - y)});
      }
    }
    EXPECT_LE(worst, 1) << tilt;
    // Below the centre row flat pixels are the coarser ones: they come back.
    EXPECT_LE(nearCentre, 1) << tilt;
  }
}

TEST(Perspective, RowsShrinkTowardTheHorizonAndFarPointsStayInRange) {
  kxCPerspective p;
  p.Setup(0, 0, 480, 272, 0.6f, 0);
  const kxPoint_t near = p.Project(400, 250), far = p.Project(400, -300);
  // Row 250 is below the centre row and row -300 far above it. The tilt squeezes the distance
  // between them but must keep their order.
  EXPECT_GT(near.y, far.y);
  EXPECT_LT(far.x - 240, 400 - 240);  // drawn toward the vanishing point
  int32_t x0, x1, y0, y1;
  p.GetVisibleRect(&x0, &x1, &y0, &y1);
  // The tilted canvas shows more of the flat map than its own size, so the rectangle reaches past
  // the left, right and top edges.
  EXPECT_LT(x0, 0);
  EXPECT_GT(x1, 480);
  EXPECT_LT(y0, 0);
  EXPECT_GE(y1, 272);
  // The far side is bounded even though rows near the horizon could reach back without end: at
  // most four canvas heights, 4 * 272 = 1088 rows, plus ten of slack.
  EXPECT_GE(y0, -4 * 272 - 10);
  // Unclipped points far off the map do not wrap.
  const kxPoint_t huge = p.Project(2000000000, -2000000000);
  // A wrapped product would change sign and throw the point to the opposite side, so it is enough
  // to check that it stays right of column 240 and above row 181.
  EXPECT_GE(huge.x, 240);
  EXPECT_LE(huge.y, 181);
  for (kxPoint_t q : {kxPoint_t{240, 250}, kxPoint_t{100, 20}, kxPoint_t{400, 340}}) {
    // Height 0 must agree exactly with the plain projection, while a height of 40 must move the
    // row. The direction of that move is not checked.
    const kxPoint_t flat = p.Project(q.x, q.y), level = p.ProjectRaised(q.x, q.y, 0);
    EXPECT_EQ(flat.x, level.x);
    EXPECT_EQ(flat.y, level.y);
    EXPECT_NE(flat.y, p.ProjectRaised(q.x, q.y, 40).y);
  }
}

// Two views with different tilts do not disturb each other.
TEST(Perspective, EachTransformKeepsItsOwnTilt) {
  kxCPerspective a, b;
  a.Setup(0, 0, 480, 272, 0.3f, 0);
  const kxPoint_t before = a.Project(100, 20);
  // The second setup runs between two equal projections through the first object; a sine shared by
  // both objects would make the second result differ.
  b.Setup(0, 0, 480, 272, 0.9f, 0);
  const kxPoint_t after = a.Project(100, 20);
  EXPECT_EQ(before.x, after.x);
  EXPECT_EQ(before.y, after.y);
  EXPECT_NE(a.SinFix(), b.SinFix());
}

// Each pixel holds row * 100 + column, so in images up to 100 wide the value tells where it came
// from: 706 is row 7, column 6. The sizes used here stay far below 0xFFFF, the transparent value.
std::vector<uint16_t> Source(int32_t w, int32_t h) {
  std::vector<uint16_t> s(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) s[y * w + x] = static_cast<uint16_t>(y * 100 + x);
  return s;
}

TEST(RotatedImage, AngleZeroCopiesAroundThePivotAndKeepsTransparentPixels) {
  std::vector<uint16_t> src = Source(20, 20);
  // This transparent pixel sits on the source pivot and lands on target (4, 3), where the fill
  // value 7 has to survive.
  src[10 * 20 + 10] = 0xFFFF;
  std::vector<uint16_t> dst(8 * 6, 7);
  kxCRotatedImage img(src.data(), 20, 20, dst.data(), 8, 6);
  img.Render(10, 10, 0);
  // Target (c, r) shows source (10 + c - 4, 10 + r - 3).
  for (int32_t r = 0; r < 6; ++r) {
    for (int32_t c = 0; c < 8; ++c) {
      const uint16_t want = (c == 4 && r == 3) ? 7 : static_cast<uint16_t>((7 + r) * 100 + 6 + c);
      EXPECT_EQ(want, dst[r * 8 + c]) << c << "," << r;
    }
  }
  // Outside the source the target keeps its pixels.
  std::vector<uint16_t> edge(8 * 6, 7);
  kxCRotatedImage corner(src.data(), 20, 20, edge.data(), 8, 6);
  // Target (4, 3) is the pivot and shows source (0, 0), whose value is 0. Target (0, 0) would need
  // source (-4, -3) and so keeps its 7.
  corner.Render(0, 0, 0);
  EXPECT_EQ(7, edge[0]);
  EXPECT_EQ(0, edge[3 * 8 + 4]);
}

TEST(RotatedImage, EquivalentAnglesAgree) {
  const std::vector<uint16_t> src = Source(30, 30);
  // Each call draws into a fresh target filled with 1, so no result depends on an earlier angle.
  auto render = [&](int32_t angle) {
    std::vector<uint16_t> dst(16 * 16, 1);
    kxCRotatedImage img(src.data(), 30, 30, dst.data(), 16, 16);
    img.SetZoom(1.5f);
    img.Render(15, 15, angle);
    return dst;
  };
  EXPECT_EQ(render(0), render(360));
  EXPECT_EQ(render(-90), render(270));
  EXPECT_NE(render(0), render(90));
  // A quarter turn moves the source's row direction onto the columns.
  std::vector<uint16_t> q(16 * 16, 1);
  kxCRotatedImage img(src.data(), 30, 30, q.data(), 16, 16);
  img.Render(15, 15, 90);
  // Neighbours in one target row differ but have the same remainder by 100: they come from
  // different source rows in one source column.
  EXPECT_NE(q[8 * 16 + 9], q[8 * 16 + 10]);
  EXPECT_EQ(q[8 * 16 + 9] % 100, q[8 * 16 + 10] % 100);
}

TEST(RotatedImage, PivotOutsideTheTargetIsRefused) {
  std::vector<uint16_t> src = Source(4, 4), dst(4 * 4, 0);
  kxCRotatedImage img(src.data(), 4, 4, dst.data(), 4, 4);
  EXPECT_FALSE(img.SetPivot(-1, 0));
  EXPECT_FALSE(img.SetPivot(4, 0));
  EXPECT_TRUE(img.SetPivot(0, 0));
  // With the pivot at (0, 0) the target is an exact copy. A pivot in the middle, at (2, 2), would
  // shift the picture and leave part of the target at 0.
  img.Render(0, 0, 0);
  EXPECT_EQ(src, dst);
}

TEST(RotatedImage, ProjectedNeedsAPerspectiveAndAtTiltZeroMatchesTheFlatImage) {
  const std::vector<uint16_t> src = Source(40, 40);
  std::vector<uint16_t> flat(20 * 20, 1), seen(20 * 20, 1);
  kxCRotatedImage a(src.data(), 40, 40, flat.data(), 20, 20);
  a.Render(20, 20, 0);
  kxCRotatedImage b(src.data(), 40, 40, seen.data(), 20, 20);
  b.RenderProjected(20, 20, 0, 0, 0, 20, 20);
  // Without a perspective the projected drawing leaves the target alone, so every pixel still has
  // its fill value.
  EXPECT_EQ(std::vector<uint16_t>(20 * 20, 1), seen);
  kxCPerspective p;
  p.Setup(0, 0, 20, 20, 0.0f, 0);
  b.SetPerspective(&p);
  b.RenderProjected(20, 20, 0, 0, 0, 20, 20);
  EXPECT_EQ(flat, seen);
}

TEST(RotatedImage, TheRasterRenderersTransformerDrawsAsTheRotationDoes) {
  const std::vector<uint16_t> src = Source(40, 40);
  std::vector<uint16_t> direct(20 * 20, 1), through(20 * 20, 1);
  kxCRotatedImage a(src.data(), 40, 40, direct.data(), 20, 20);
  a.Render(20, 20, 30);
  kxCRotatedImageTransformer t;
  kxCImageTransformer* transformer = &t;
  transformer->DrawRotated(20.0f, 20.0f, 30);  // before Setup: nothing
  transformer->Setup(src.data(), 40, 40, through.data(), 20, 20);
  // The fractions are dropped, not rounded: 20.7 has to match the direct drawing at 20, where
  // rounding would give 21.
  transformer->DrawRotated(20.7f, 20.2f, 30);
  EXPECT_EQ(direct, through);
  // Through a flat perspective over the whole screen: the same picture.
  std::vector<uint16_t> seen(20 * 20, 1);
  transformer->Setup(src.data(), 40, 40, seen.data(), 20, 20);
  transformer->DrawPerspective(20.0f, 20.0f, 30, 0, 0, 20, 20, 20, 20);
  EXPECT_EQ(std::vector<uint16_t>(20 * 20, 1), seen);  // no perspective given
  kxCPerspective p;
  p.Setup(0, 0, 20, 20, 0.0f, 0);
  // The perspective is handed over after Setup and takes effect at the next draw, with no second
  // Setup.
  transformer->SetPerspective(&p);
  transformer->DrawPerspective(20.0f, 20.0f, 30, 0, 0, 20, 20, 20, 20);
  EXPECT_EQ(direct, seen);
}

TEST(NumericUtilities, RoundedRootsAndFarCoordinates) {
  struct Case {
    // The root moves up once v exceeds r * r + r: 12 = 3 * 3 + 3 still gives 3, and 13 gives 4.
    // The largest 32-bit value gives 65536, which no longer fits in 16 bits.
    uint32_t v, r;
  } cases[] = {{0, 0}, {2, 1}, {3, 2}, {12, 3}, {13, 4}, {4294967295u, 65536}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.r, RoundedSqrt32(c.v)) << c.v;
    EXPECT_EQ(c.r, RoundedSqrt64(c.v)) << c.v;
  }
  // The rounded root of the largest 64-bit value is 2^32, so the result needs more than 32 bits.
  EXPECT_EQ(4294967296u, RoundedSqrt64(18446744073709551615ull));
  EXPECT_EQ(3000000000u, RoundedSqrt64(9000000000000000000ull));
  // The limit of 16000 is inclusive on both sides, and one coordinate past it is enough.
  EXPECT_FALSE(IsFarCoordinate(16000, -16000));
  EXPECT_TRUE(IsFarCoordinate(16001, 0));
  EXPECT_TRUE(IsFarCoordinate(0, -16001));
}

}  // namespace
