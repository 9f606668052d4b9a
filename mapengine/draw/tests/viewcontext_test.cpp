// The map view context's view operations over a known view.
#include "kx/draw/viewcontext.h"

#include <gtest/gtest.h>

#include "draw_fixture.h"
#include "fake_layers.h"
#include "kx/catalog/catalog.h"

using namespace drawtest;

namespace {

struct ViewContextTest : ::testing::Test {
  kxCViewTransform view = MakeView();
  kxCMapCatalog catalog;
  kxCMapViewContext ctx{"main", &view, &catalog};
  void SetUp() override { ctx.SetScreenRect(kScreen); }
};

TEST_F(ViewContextTest, PansSnapToTheStepHalvesTowardZero) {
  ctx.snapStep = 10;
  const std::pair<int32_t, int32_t> cases[] = {{14, 10},   {15, 10}, {16, 20}, {-16, -20},
                                               {-15, -10}, {4, 0},   {0, 0}};
  for (auto [in, out] : cases) {
    const kxPanResult rx = ctx.Pan(in, 0);
    EXPECT_EQ(rx.dx, out) << in;
    const kxPanResult ry = ctx.Pan(0, in);
    EXPECT_EQ(ry.dy, out) << in;
  }
  ctx.snapStep = 0;
  EXPECT_EQ(ctx.Pan(14, 0).dx, 14);
}

TEST_F(ViewContextTest, ScreenRectsThatGrowAskForAFullRedraw) {
  EXPECT_EQ(ctx.SetScreenRect({0, 0, 400, 271}), 0);
  EXPECT_NEAR(ctx.Region().x2, 11.6, 1e-9);
  EXPECT_EQ(ctx.SetScreenRect(kScreen), 1);
  EXPECT_NEAR(ctx.Region().x2, 12.39, 1e-9);
  EXPECT_EQ(ctx.RedrawState(), kxCMapViewContext::kRedrawFull);
}

TEST_F(ViewContextTest, PansStopAtTheCatalogueBounds) {
  // The region spans 7.6 to 12.39 E. With the bound at 7.4, a pan that moves
  // the region 40 pixels west is shortened to 20; a further pan west is dropped.
  catalog.worldBounds[0] = 7.4;
  const kxPanResult r = ctx.Pan(40, 0);
  EXPECT_EQ(r.dx, 20);
  EXPECT_NEAR(ctx.Region().x1, 7.4, 1e-9);
  EXPECT_EQ(ctx.Pan(40, 0).dx, 0);
  EXPECT_EQ(ctx.Pan(-30, 0).dx, -30);  // east is free
  // Latitude: 51.36 N is the top; a bound at 51.5 N leaves 14 pixels north.
  catalog.worldBounds[3] = 51.5;
  EXPECT_EQ(ctx.Pan(0, 30).dy, 14);
}

TEST_F(ViewContextTest, ZoomsToRegionsWithAMarginAndWithinTheScaleLimits) {
  const kxMapBox region{0, 50, -100, 0};  // 100 units high
  ASSERT_EQ(ctx.ZoomToRegion(region), 1);
  const kxMapBox& shown = ctx.Region();
  EXPECT_GE(shown.y2 - shown.y1, 110 - 1e-6);
  EXPECT_LE(shown.x1, region.x1);
  EXPECT_GE(shown.x2, region.x2);
  EXPECT_NEAR(ctx.GetMapCentre().x, 25, 0.5);
  EXPECT_NEAR(ctx.GetMapCentre().y, -50, 0.5);

  // Zooming in far past the minimum scale stops at it and moves the centre.
  ctx.ZoomBy(1e9, 12, -51);
  EXPECT_NEAR(ctx.Scale(), catalog.minScale, 1e-6);
  EXPECT_NEAR(ctx.GetMapCentre().x, 12, 1e-6);
  EXPECT_NEAR(ctx.GetMapCentre().y, -51, 1e-6);
  ctx.ZoomBy(2, 12, -51);
  EXPECT_NEAR(ctx.Scale(), catalog.minScale, 1e-6);

  // Degenerate corners are refused and leave the view as it was.
  const kxCornerTriple flat{{1, 1, 1, 1, 2, 2}};
  EXPECT_EQ(ctx.FitCorners(flat, kScreen), 0);
  EXPECT_EQ(ctx.FitCorners(ctx.Corners(), {0, 0, 0, 10}), 0);
}

struct Visits : kxIPickVisitor {
  int32_t stopAfter = 100;
  std::vector<uint32_t> seen;
  int32_t Visit(int32_t, const kxDrawObject_t& o) override {
    seen.push_back(o.reference);
    return int32_t(seen.size()) < stopAfter ? 1 : 0;
  }
};

TEST_F(ViewContextTest, PicksSearchFivePixelsAroundThePoint) {
  FakeLayers layers;
  const int32_t a = layers.AddLayer(0, 12), b = layers.AddLayer(0, 15), c = layers.AddLayer(0, 13);
  kxDrawObject_t o;
  o.reference = 1;
  layers.objects[a] = {o};
  o.reference = 2;
  layers.objects[b] = {o};  // layers of kind 15 are not searched
  o.reference = 3;
  kxDrawObject_t hidden = o;
  hidden.reference = 4;
  hidden.marine = 0;  // its marine decoder is switched off
  layers.objects[c] = {o, hidden};
  kxMapInfo_t map;
  kxMapInfo_t* maps[1] = {&map};
  ctx.AttachLayers(&layers, nullptr, maps, 1);
  ctx.visibleLayers = {a, b, c};
  Visits v;
  EXPECT_EQ(ctx.Pick(100, 100, &v, false), 1);
  EXPECT_EQ(v.seen, (std::vector<uint32_t>{1, 3}));
  // Pixel (95..105, 95..105): 8.55 to 8.65 E, 50.31 to 50.41 N.
  EXPECT_NEAR(layers.lastArea.xmin, 8.55, 1e-9);
  EXPECT_NEAR(layers.lastArea.xmax, 8.65, 1e-9);
  EXPECT_NEAR(layers.lastArea.ymin, 50.31, 1e-9);
  EXPECT_NEAR(layers.lastArea.ymax, 50.41, 1e-9);
  Visits first;
  first.stopAfter = 1;
  ctx.Pick(100, 100, &first, false);
  EXPECT_EQ(first.seen.size(), 1u);
  EXPECT_EQ(ctx.Pick(100, 100, nullptr, false), 0);
}

TEST_F(ViewContextTest, DrawingPlansGoThroughTheContext) {
  FakeLayers layers;
  layers.AddLayer(0, 12);
  kxMapInfo_t map;
  map.loaded = true;
  map.stages[0] = {0, 1};
  kxMapInfo_t* maps[1] = {&map};
  ctx.AttachLayers(&layers, nullptr, maps, 1);
  int hooked = 0;
  ctx.viewHook = [&](const kxIntRect_t& r, const kxMapBox&) { hooked += r.xmax == 479; };
  ASSERT_TRUE(ctx.Preparation()->Draw(kScreen, 0, 0, {}));
  EXPECT_EQ(hooked, 1);
  EXPECT_EQ(ctx.Preparation()->Log().Count(), 6u);  // 1, 4:0, 7:0 and the closing passes
  kxClipBuffersDestroy();
}

}  // namespace
