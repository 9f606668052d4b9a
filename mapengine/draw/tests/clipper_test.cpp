// The shape clipper over a view with a known pixel grid.
#include "kx/draw/clipper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "draw_fixture.h"
#include "kx/heap.h"

using namespace drawtest;

namespace {

struct ClipperTest : ::testing::Test {
  kxCViewTransform view = MakeView();
  kxCClipper clipper;
  void SetUp() override { clipper.Prepare(kScreen, kUnits, &view); }
  void TearDown() override { clipper.Release(); }
};

void ExpectNear(kxIntPoint_t p, int32_t x, int32_t y) {
  EXPECT_LE(std::abs(p.x - x), 1) << p.x << " vs " << x;
  EXPECT_LE(std::abs(p.y - y), 1) << p.y << " vs " << y;
}

TEST_F(ClipperTest, PolylinesKeepTheirVisiblePartsInBothClipModes) {
  for (uint32_t mode : {kxCClipper::kScreen, kxCClipper::kMapUnits}) {
    SCOPED_TRACE(mode);
    clipper.mode = mode;
    // Wholly inside: one part, the input converted.
    UnitShape inside({{10, 10}, {100, 50}, {200, 20}});
    ASSERT_TRUE(clipper.ClipPolyline(inside.shape));
    const kxCShape& out = clipper.polylineOut;
    ASSERT_EQ(out.partCount, 1u);
    ASSERT_EQ(out.count, 3u);
    ExpectNear(out.points[1], 100, 50);

    // Leaves through the right edge and comes back: two parts, the first
    // ending at the exit, the second starting at the entry.
    UnitShape loop({{400, 100}, {600, 100}, {600, 200}, {400, 200}});
    ASSERT_TRUE(clipper.ClipPolyline(loop.shape));
    ASSERT_EQ(out.partCount, 2u);
    ASSERT_EQ(out.count, 4u);
    EXPECT_EQ(out.parts[0], 0);
    EXPECT_EQ(out.parts[1], 2);
    EXPECT_EQ(out.parts[2], 4);
    ExpectNear(out.points[0], 400, 100);
    ExpectNear(out.points[1], 479, 100);
    ExpectNear(out.points[2], 479, 200);
    ExpectNear(out.points[3], 400, 200);

    // Wholly outside: nothing, and still a success.
    UnitShape outside({{600, 10}, {700, 20}, {800, 300}});
    EXPECT_TRUE(clipper.ClipPolyline(outside.shape));
    EXPECT_EQ(out.partCount, 0u);
    EXPECT_EQ(out.count, 0u);
  }
}

TEST_F(ClipperTest, OnePointShapesAndUnclippedModeAreCopied) {
  UnitShape one({{900, 900}});
  ASSERT_TRUE(clipper.ClipPolyline(one.shape));
  EXPECT_EQ(clipper.polylineOut.count, 1u);
  ExpectNear(clipper.polylineOut.points[0], 900, 900);
  clipper.mode = kxCClipper::kNoClip;
  UnitShape far({{-100, 10}, {900, 10}});
  ASSERT_TRUE(clipper.ClipPolyline(far.shape));
  EXPECT_EQ(clipper.polylineOut.count, 2u);
  ExpectNear(clipper.polylineOut.points[0], -100, 10);
  // An unprepared clipper cannot clip.
  clipper.mode = kxCClipper::kNotPrepared;
  EXPECT_FALSE(clipper.ClipPolyline(far.shape));
}

TEST_F(ClipperTest, OversizedInputAndOutputFailWithTheOverflowFlag) {
  std::vector<kxIntPoint_t> pts(16001);
  for (size_t i = 0; i < pts.size(); ++i) pts[i] = Unit(int32_t(i % 400), int32_t(10 + i % 2));
  kxCShape big;
  big.SetPoints(pts.data(), 16001, nullptr, 0);
  EXPECT_FALSE(clipper.ClipPolyline(big));
  EXPECT_TRUE(kxClipBuffersOverflowed());
  // 16,000 points fit, and the next call clears the flag.
  big.count = 16000;
  EXPECT_TRUE(clipper.ClipPolyline(big));
  EXPECT_FALSE(kxClipBuffersOverflowed());
  // A zigzag across the left edge makes a part per crossing: 8,000 parts of
  // two points fill the part table before the points.
  for (size_t i = 0; i < 16000; ++i) pts[i] = Unit(i % 2 ? 10 : -10, 20);
  EXPECT_FALSE(clipper.ClipPolyline(big));
  EXPECT_TRUE(kxClipBuffersOverflowed());
}

TEST_F(ClipperTest, ASecondClipperWaitsForTheFirstToRelease) {
  UnitShape line({{10, 10}, {20, 20}});
  ASSERT_TRUE(clipper.ClipPolyline(line.shape));
  kxCClipper second;
  second.Prepare(kScreen, kUnits, &view);
  EXPECT_FALSE(second.ClipPolyline(line.shape));
  EXPECT_FALSE(second.Release());
  EXPECT_TRUE(clipper.Release());
  EXPECT_TRUE(second.ClipPolyline(line.shape));
  EXPECT_FALSE(clipper.ClipPolyline(line.shape));
  EXPECT_TRUE(second.Release());
}

TEST_F(ClipperTest, PolygonsAreCutToTheRectangleAndClosed) {
  for (uint32_t mode : {kxCClipper::kScreen, kxCClipper::kMapUnits}) {
    SCOPED_TRACE(mode);
    clipper.mode = mode;
    // A square over the right edge, open (first point not repeated).
    UnitShape square({{400, 100}, {600, 100}, {600, 200}, {400, 200}}, true);
    ASSERT_TRUE(clipper.ClipPolygon(square.shape));
    const kxCShape& out = clipper.polygonOut;
    ASSERT_EQ(out.count, 5u);
    EXPECT_EQ(out.partCount, 1u);
    EXPECT_EQ(out.parts[1], 6);
    ExpectNear(out.points[4], out.points[0].x, out.points[0].y);
    EXPECT_EQ(out.flags[4], 0);  // the closing point
    int along = 0;
    for (uint32_t i = 0; i + 1 < out.count; ++i) {
      const bool onEdge =
          std::abs(out.points[i].x - 479) <= 1 && std::abs(out.points[i + 1].x - 479) <= 1;
      if (onEdge) {
        ++along;
        EXPECT_EQ(out.flags[i], 0);
      } else {
        EXPECT_EQ(out.flags[i], 1);
      }
    }
    EXPECT_EQ(along, 1);
    // Wholly outside: the first pass that leaves nothing fails the call.
    UnitShape outside({{600, 10}, {700, 10}, {700, 50}}, true);
    EXPECT_FALSE(clipper.ClipPolygon(outside.shape));
  }
}

TEST_F(ClipperTest, ScreenPolygonsAreCopiedWhenInsideAndClippedOnlyInScreenMode) {
  std::vector<kxIntPoint_t> pts{{10, 10}, {50, 10}, {50, 50}, {10, 10}};
  kxCShape inside;
  inside.SetPoints(pts.data(), 4, nullptr, 0);
  clipper.SetView(&view, kScreen);
  ASSERT_TRUE(clipper.ClipScreenPolygon(inside));
  EXPECT_EQ(clipper.polygonOut.count, 4u);  // already closed
  EXPECT_EQ(clipper.polygonOut.points[1].x, 50);
  std::vector<kxIntPoint_t> wide{{-10, 10}, {500, 10}, {500, 50}};
  kxCShape cut;
  cut.SetPoints(wide.data(), 3, nullptr, 0);
  ASSERT_TRUE(clipper.ClipScreenPolygon(cut));
  for (uint32_t i = 0; i < clipper.polygonOut.count; ++i) {
    EXPECT_GE(clipper.polygonOut.points[i].x, 0);
    EXPECT_LE(clipper.polygonOut.points[i].x, 479);
  }
  clipper.mode = kxCClipper::kMapUnits;
  EXPECT_FALSE(clipper.ClipScreenPolygon(cut));
}

// Grown again after a shrink or a clear, a buffer shows zeros where it
// held points, as it does where it never held any.
TEST(kxClipBuffer, GrowingShowsZerosWhereverItHeldPoints) {
  struct Zeroed final : kxCRuntimeAllocator {
    void* Alloc(uint32_t size) override { return std::calloc(size ? size : 1, 1); }
  } zeroed;
  kxCGrowArray array(0, &zeroed);
  ASSERT_TRUE(array.Init(4, 4 * 16, 4 * 16, 0));
  kxClipBuffer buffer(&array);
  const auto expectZeros = [&](uint32_t from, uint32_t to) {
    const auto* words = static_cast<const uint32_t*>(buffer.Data());
    for (uint32_t i = from; i < to; ++i) EXPECT_EQ(0u, words[i]) << i;
  };
  ASSERT_TRUE(buffer.SetSize(10));
  expectZeros(0, 10);
  std::memset(buffer.Data(), 0xAB, 10 * 4);
  ASSERT_TRUE(buffer.SetSize(3));
  ASSERT_TRUE(buffer.SetSize(16));
  EXPECT_EQ(0xABABABABu, static_cast<const uint32_t*>(buffer.Data())[2]);
  expectZeros(3, 16);
  std::memset(buffer.Data(), 0xCD, 16 * 4);
  buffer.Clear();
  ASSERT_TRUE(buffer.SetSize(16));
  expectZeros(0, 16);
  EXPECT_FALSE(buffer.SetSize(17));  // past the fixed capacity
  array.FreeData();
}

TEST(kxShapeBounds, EmptyShapesHaveNoBox) {
  kxCShape s;
  kxShapeBounds(s);
  EXPECT_FALSE(s.boxValid);
  EXPECT_EQ(s.boxMin.x, INT32_MAX);
  kxIntPoint_t pts[] = {{3, -2}, {-1, 7}};
  s.SetPoints(pts, 2, nullptr, 0);
  kxShapeBounds(s);
  EXPECT_TRUE(s.boxValid);
  EXPECT_EQ(s.boxMin.x, -1);
  EXPECT_EQ(s.boxMin.y, -2);
  EXPECT_EQ(s.boxMax.x, 3);
  EXPECT_EQ(s.boxMax.y, 7);
}

}  // namespace

// The same view object moved since the last preparation (the next frame of
// a following view): the map rectangle follows it, so areas and lines are
// clipped to what the view shows now, not to the first frame's ground.
TEST_F(ClipperTest, PreparingAMovedViewAgainClipsToItsNewGround) {
  clipper.mode = kxCClipper::kMapUnits;
  // An area 300 pixels east of the view's centre: outside the first frame.
  UnitShape east({{500, 100}, {560, 100}, {560, 160}, {500, 160}, {500, 100}}, true);
  EXPECT_FALSE(clipper.ClipPolygon(east.shape));
  // The view moves 2 degrees (200 pixels) east: the area lies inside now,
  // 300 pixels right of the old left edge, 100 pixels right of the new one.
  view.SetMatrix({100, 0, 240 - 12.0 * 100, 0, 100, 136 - kxViewYFromLatitude(50) * 100}, 0);
  view.SetVisibleArea(0, 0, 479, 271);
  clipper.Prepare(kScreen, kUnits, &view);
  clipper.mode = kxCClipper::kMapUnits;
  ASSERT_TRUE(clipper.ClipPolygon(east.shape));
  ASSERT_GE(clipper.polygonOut.count, 4u);
  ExpectNear(clipper.polygonOut.points[0], 300, 100);
  // Preparing the unmoved view again keeps its rectangle.
  const kxIntRect_t before = clipper.mapRect;
  clipper.Prepare(kScreen, kUnits, &view);
  EXPECT_EQ(before.xmin, clipper.mapRect.xmin);
  EXPECT_EQ(before.xmax, clipper.mapRect.xmax);
}
