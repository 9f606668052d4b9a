// The map view context's view operations over a known view.
#include "kx/draw/viewcontext.h"

#include <gtest/gtest.h>

#include <cmath>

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

TEST_F(ViewContextTest, RecentreTurnsToTheTargetRotationOnly) {
  const kxMapPoint c = ctx.GetMapCentre();
  const double scale = ctx.Scale();
  ctx.Recentre({c.x, c.y, scale, 0.5});  // radians
  const double turned = view.GetRotationDegrees();
  EXPECT_NEAR(turned, 0.5 * 180 / 3.14159265358979323846, 1e-6);
  EXPECT_NEAR(ctx.GetMapCentre().x, c.x, 1e-6);
  EXPECT_NEAR(ctx.GetMapCentre().y, c.y, 1e-6);
  struct Case {
    const char* legend;
    double rotation;
  } cases[] = {
      {"the same target again", 0.5},
      {"within 0.001 of the current rotation", 0.5 + 0.0009},
      {"360 keeps the rotation", 360.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.legend);
    ctx.Recentre({c.x, c.y, scale, k.rotation});
    EXPECT_NEAR(view.GetRotationDegrees(), turned, 1e-9);
  }
  ctx.Recentre({c.x, c.y, scale, 0.0});
  EXPECT_NEAR(view.GetRotationDegrees(), 0.0, 1e-6);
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

// A view of 480x272 pixels centred on (10 E, lat N) with `ppd` pixels per
// degree both ways: the plain equirectangular view before any correction.
kxCViewTransform PlainView(double lat, double ppd, double turn = 0) {
  kxCViewTransform t;
  t.mapUnitLength = kxMetresPerDegree;
  t.SetFromOnePoint(240, 136, 10.0, kxViewYFromLatitude(lat), ppd, 0);
  if (turn != 0) {
    const double c[2] = {239.5, 135.5};
    t.RotateAbout(c, turn);
  }
  return t;
}

kxScreenPointD Minus(kxScreenPointD a, kxScreenPointD b) { return {a.x - b.x, a.y - b.y}; }

TEST(ViewContextLatitude, SquaresOnTheGroundDrawSquareAtSixtyNorth) {
  // A 1 km square on the ground at (10 E, 60 N): its east edge and its north
  // edge as screen vectors.
  const double dLon = 1000 / (kxMetresPerDegree * 0.5), dLat = 1000 / kxMetresPerDegree;
  struct Row {
    const char* legend;
    double threshold, turn, wantRatio;
    bool active;
  } rows[] = {
      {"never corrected: twice as wide as high", -1.0, 0, 2.0, false},
      {"below the threshold, north up", 1e9, 0, 1.0, true},
      {"below the threshold, turned", 1e9, 0.5, 1.0, true},
      {"above the threshold", 1.0, 0, 2.0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    kxCViewTransform view = PlainView(60.0, 1000.0, r.turn);
    const double plainScale = view.groundScale;
    const kxMapPoint centre = view.ScreenToMapD(239.5, 135.5);
    kxCMapCatalog catalog;
    kxCMapViewContext ctx{"square", &view, &catalog};
    ctx.SetCorrectionThreshold(r.threshold);
    ctx.SetScreenRect(kScreen);
    EXPECT_EQ(ctx.CorrectionActive(), r.active);
    EXPECT_NEAR(ctx.CorrectionFactor(), r.active ? 0.5 : 1.0, 1e-12);
    const double y = kxViewYFromLatitude(60.0);
    const kxScreenPointD east =
        Minus(view.MapToScreenD(10 + dLon / 2, y), view.MapToScreenD(10 - dLon / 2, y));
    const kxScreenPointD north = Minus(view.MapToScreenD(10, kxViewYFromLatitude(60 + dLat / 2)),
                                       view.MapToScreenD(10, kxViewYFromLatitude(60 - dLat / 2)));
    const double e = std::hypot(east.x, east.y), n = std::hypot(north.x, north.y);
    EXPECT_NEAR(e / n, r.wantRatio, 1e-3);
    EXPECT_NEAR((east.x * north.x + east.y * north.y) / (e * n), 0.0, 1e-3) << "square corners";
    // The screen centre keeps its map point; the scale reported is the plain
    // view's, so zoom levels do not move with the stretch.
    const kxMapPoint now = view.ScreenToMapD(239.5, 135.5);
    EXPECT_NEAR(now.x, centre.x, 1e-9);
    EXPECT_NEAR(now.y, centre.y, 1e-9);
    EXPECT_DOUBLE_EQ(ctx.Scale(), plainScale);
    ASSERT_EQ(ctx.Secondary() != nullptr, r.active);
    if (r.active) {
      EXPECT_NEAR(ctx.Secondary()->fwd.m00, ctx.Secondary()->fwd.m11, 1e-9);
    }
  }
}

TEST(ViewContextLatitude, ViewChangesStartFromThePlainViewAndCorrectAgain) {
  kxCViewTransform view = PlainView(60.0, 1000.0);
  kxCMapCatalog catalog;
  kxCMapViewContext ctx{"zoom", &view, &catalog};
  ctx.SetCorrectionThreshold(1e9);
  ctx.SetScreenRect(kScreen);
  ASSERT_TRUE(ctx.CorrectionActive());
  const kxMatrixRecord corrected = view.fwd;
  const double scale = ctx.Scale();

  // Zooming in and out again lands on the same matrix: the stretch is never
  // applied twice.
  ctx.ZoomAboutCentre(2);
  EXPECT_TRUE(ctx.CorrectionActive());
  EXPECT_NEAR(ctx.Scale(), scale / 2, 1e-5);  // scales round to millionths
  EXPECT_NEAR(view.fwd.m00 / view.fwd.m11, 0.5, 1e-9);
  ctx.ZoomAboutCentre(0.5);
  ctx.Refresh(true);
  const double got[] = {view.fwd.m00, view.fwd.m01, view.fwd.t0,
                        view.fwd.m10, view.fwd.m11, view.fwd.t1};
  const double want[] = {corrected.m00, corrected.m01, corrected.t0,
                         corrected.m10, corrected.m11, corrected.t1};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-6 * (1 + std::fabs(want[i]))) << i;

  // The uncorrected region is wider east-west than the corrected one.
  const kxMapBox plain = ctx.UncorrectedRegion(), shown = ctx.Region();
  EXPECT_NEAR((shown.x2 - shown.x1) / (plain.x2 - plain.x1), 4.0 / 3, 1e-3);

  // Without the threshold the next change leaves the plain view in place.
  ctx.SetCorrectionThreshold(-1.0);
  ctx.ZoomAboutCentre(1);
  EXPECT_FALSE(ctx.CorrectionActive());
  EXPECT_NEAR(view.fwd.m00, view.fwd.m11, 1e-9);
  EXPECT_EQ(ctx.Secondary(), nullptr);
}

TEST(ViewContextLatitude, PansScrollWithinTheToleranceAndRecentreBeyondIt) {
  kxCViewTransform view = PlainView(60.0, 10.0);
  kxCMapCatalog catalog;
  kxCMapViewContext ctx{"pan", &view, &catalog};
  ctx.SetCorrectionThreshold(1e9);
  ctx.SetScreenRect(kScreen);
  ASSERT_TRUE(ctx.CorrectionActive());
  const double factor = ctx.CorrectionFactor();
  ctx.DrawDone();

  // A short pan north scrolls: the correction stays, both views keep one
  // centre.
  const kxPanResult small = ctx.Pan(0, 20);
  EXPECT_FALSE(small.recentred);
  EXPECT_EQ(ctx.RedrawState(), kxCMapViewContext::kRedrawScroll);
  EXPECT_TRUE(ctx.CorrectionActive());
  EXPECT_EQ(ctx.CorrectionFactor(), factor);
  const kxMapBox plain = ctx.UncorrectedRegion(), shown = ctx.Region();
  EXPECT_NEAR((plain.y1 + plain.y2) / 2, (shown.y1 + shown.y2) / 2, 1e-9);
  EXPECT_NEAR((plain.x1 + plain.x2) / 2, (shown.x1 + shown.x2) / 2, 1e-9);
  EXPECT_LT(ctx.GetMapCentre().y, kxViewYFromLatitude(61.0)) << "moved north";

  // A long pan south reaches latitudes whose cosine differs by more than the
  // tolerance (the factor is read well north of the centre at this scale):
  // the view is recentred on the point asked for and corrected afresh.
  ctx.DrawDone();
  const kxMapPoint target = view.ScreenToMapD(239.5, 135.5 + 200);
  const kxPanResult far = ctx.Pan(0, -200);
  EXPECT_TRUE(far.recentred);
  EXPECT_TRUE(ctx.CorrectionActive());
  EXPECT_GE(std::fabs(ctx.CorrectionFactor() - factor), ctx.CorrectionTolerance());
  EXPECT_NEAR(ctx.GetMapCentre().x, target.x, 1e-6);
  EXPECT_NEAR(ctx.GetMapCentre().y, target.y, 1e-6);
  EXPECT_EQ(ctx.CorrectionChanged(239, 135), 0);
}

}  // namespace
