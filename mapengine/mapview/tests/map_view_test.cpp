// The map view: zoom levels and scale texts, keypad and drag panning, follow
// mode with heading-up, zoom to fit, coordinate round trips with and without
// perspective, and the frame drawing's choice of full, patch or reuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kx/catalog/catalog.h"
#include "kx/draw/viewcontext.h"
#include "kx/mapview/draw_view_engine.h"
#include "kx/mapview/map_view.h"
#include "kx/mapview/palette.h"
#include "kx/raster/tile_cache.h"
#include "kx/view/map_axes.h"

namespace {

// Drives kxCMapView and its kxCMapViewImpl against fakes and reads back what they were told.
// FakeSource hands out a FakeViewEngine, a flat projection with simple arithmetic, and the View
// fixture wires both to a real map view. Tests change the view, call UpdateTransform or Draw to
// push the state down, then inspect the engine, the offsets or the redraw mark. Picking, shading
// and listener tests also attach a real view context over recording stubs. Several tests touch
// process-wide registries and put back what they found.
constexpr double kMetresPerDegree = 111320.0;

// A flat view: metres across the image width, turned about the image centre.
class FakeViewEngine final : public kxIMapViewEngine {
 public:
  // cx is a longitude but cy is a negated latitude, so y grows southwards as it does on the
  // screen. Rotation is in degrees.
  double cx = 0, cy = 0, metres = 1000, rotation = 0;
  int32_t w = 1, h = 1;
  // FitBox reports this instead of working out a distance, so a test can choose what zoom to fit
  // has to cover.
  double fitMetres = -1;
  int32_t setViews = 0;

  void SetView(double x, double y, double m, double r) override {
    cx = x, cy = y, metres = m, rotation = r;
    ++setViews;
  }
  void SetScreenSize(int32_t width, int32_t height) override {
    w = width, h = height;
    if (log != nullptr) log->push_back("size " + std::to_string(w) + "x" + std::to_string(h));
  }
  // The new centre is the map point now lying panX left of and panY above the middle pixel, so
  // dragging the picture right moves the view west. ScreenToMap returns a true latitude, hence the
  // sign change for cy. The whole pan is reported as done.
  void ScrollBy(int32_t panX, int32_t panY, int32_t* dx, int32_t* dy) override {
    double lon = 0, lat = 0;
    ScreenToMap(w / 2 - panX, h / 2 - panY, &lon, &lat);
    cx = lon, cy = -lat;
    *dx = panX, *dy = panY;
  }
  bool FitBox(const double box[4], double* lon, double* lat, double* m) override {
    *lon = (box[0] + box[1]) / 2, *lat = (box[2] + box[3]) / 2;
    *m = fitMetres;
    return true;
  }
  bool Elevation(int32_t, int32_t, double*) override { return false; }

  void SetDrawExtent(const kxIntRect_t&) override {}
  int32_t QueryLayers(const kxIntRect_t&, int32_t, const kxIntRect_t*) override { return 0; }
  void BeginDrawing() override {}
  std::vector<kxDrawLayerEntry_t> DrawLayers() override {
    return {{1, -1}, {8, -1}, {9, -1}, {10, -1}};
  }
  void EndLayers() override {}
  void EndDrawing() override {}
  kxIRenderLayer* Layer(int16_t) override { return nullptr; }
  int32_t MapType(int16_t) override { return 0; }
  bool CoveragePolygon(int16_t, std::vector<kxPoint_t>*) override { return false; }
  bool BoundaryPolygon(int16_t, std::vector<kxPoint_t>*) override { return false; }
  // One pixel is metres / w / 111320 degrees on both axes, with no correction for latitude. At
  // level 9 and 320 pixels that is 1587.3984 / 320, about 4.96 m. The rotation is the inverse of
  // the one in MapToScreen, so the two functions undo each other up to pixel rounding.
  void ScreenToMap(int32_t x, int32_t y, double* lon, double* lat) override {
    const double s = metres / w / kMetresPerDegree, a = rotation * M_PI / 180;
    const double u = (x - w / 2.0) * s, v = (y - h / 2.0) * s;
    *lon = cx + u * std::cos(a) + v * std::sin(a);
    *lat = -(cy - u * std::sin(a) + v * std::cos(a));
  }
  void MapToScreen(double lon, double lat, int32_t* x, int32_t* y) override {
    const double s = metres / w / kMetresPerDegree, a = rotation * M_PI / 180;
    const double u = lon - cx, v = -lat - cy;
    *x = static_cast<int32_t>(std::lround((u * std::cos(a) - v * std::sin(a)) / s + w / 2.0));
    *y = static_cast<int32_t>(std::lround((u * std::sin(a) + v * std::cos(a)) / s + h / 2.0));
  }
  // The sign is opposite to the rotation given to SetView.
  int32_t Rotation() override { return static_cast<int32_t>(-rotation); }
  kxmapview::kxCMapViewContext* ViewContext() override { return context; }
  // Stays null unless a test or FakeSource sets it; a null context stands for an engine without
  // one.
  kxmapview::kxCMapViewContext* context = nullptr;
  std::vector<std::string>* log = nullptr;
};

class FakeSource final : public kxIMapViewSource {
 public:
  FakeViewEngine* last = nullptr;
  kxmapview::kxCMapViewContext* contextForNew = nullptr;
  std::vector<std::string>* logForNew = nullptr;
  std::string lastName;
  double lastEye = 0;
  std::unique_ptr<kxIMapViewEngine> CreateEngine(const std::string& name, double eyeA,
                                                 double) override {
    auto e = std::make_unique<FakeViewEngine>();
    e->context = contextForNew;
    e->log = logForNew;
    // Ownership goes to the caller, so this pointer is good only while the view keeps that engine.
    // Switching to perspective creates another engine, after which last means the new one.
    last = e.get();
    lastName = name;
    lastEye = eyeA;
    return e;
  }
};

class NoImages final : public kxIMapImages {
 public:
  int32_t LayerCount() override { return 4; }
};

struct View {
  explicit View(int32_t level = 9, bool headingUp = false, kxMapCentre_t centre = {47.0, 8.0, 0}) {
    const double eyes[2] = {0.0, 0.0};
    // A 240 by 160 screen inside a 320 by 240 image leaves a margin of 40 pixels on every side,
    // which is the starting screen offset many tests count from.
    view =
        std::make_unique<kxCMapView>(0, kxViewRect_t{0, 0, 240, 160}, kxViewRect_t{0, 0, 320, 240},
                                     &source, &images, centre, level, headingUp, 0, eyes, 70.0);
    v = view->impl();
  }
  // The source and images are declared before the view because the view holds pointers to them;
  // members are destroyed in reverse order, so the view goes first.
  FakeSource source;
  NoImages images;
  std::unique_ptr<kxCMapView> view;
  kxCMapViewImpl* v;
};

TEST(MapViewRasterMemory, TileMemoryIsSplitIntoWholeTiles) {
  constexpr uint32_t kTile = 256 * 256 * 2;
  // Room for two tiles of 131072 bytes and 100 bytes over; the remainder must not count as a third
  // tile.
  std::vector<uint8_t> block(2 * kTile + 100);
  EXPECT_FALSE(kxCMapView::SetRasterTileMemory(nullptr, kTile));
  EXPECT_FALSE(kxCMapView::SetRasterTileMemory(block.data(), 0));
  EXPECT_FALSE(kxCMapView::SetRasterTileMemory(block.data(), kTile - 1));
  ASSERT_TRUE(kxCMapView::SetRasterTileMemory(block.data(), static_cast<uint32_t>(block.size())));
  EXPECT_EQ(2, kxTheTileCache.GetCapacity());
  // The tile cache is global and the block is local, so the cache has to let go of it before the
  // vector is freed.
  kxTheTileCache.SetBuffer(nullptr, 0);
}

// The front end's symbol, pattern and font operations are the registries
// the renderers read, with their index ranges; the view need not exist.
TEST(MapViewRegistries, FrontEndOperationsAreTheRenderersRegistries) {
  using V = kxCMapViewImpl;
  const bool hadLast = kxHasPointSymbol(14369);
  // Asking kxHasPointSymbol first means an unset entry is put back as null, not as whatever the
  // lookup returns for it.
  const kxBitmap_t* lastSymbol = hadLast ? kxGetPointSymbol(14369) : nullptr;
  const int32_t lastValue = kxGetPointSymbolValue(14369);
  const kxBitmap_t* lastIcon = kxGetClassIcon(38);
  const void* lastPattern = kxGetTextStyleData(4);
  const void* lastFont = kxGetFontData(2);

  uint16_t px[4] = {1, 2, 3, 4};
  kxBitmap_t mine{0, 16, 2, 2, 0, px};
  const int32_t data = 7;
  EXPECT_TRUE(V::SetSymbol(14369, &mine, 42));
  EXPECT_EQ(&mine, kxGetPointSymbol(14369));
  EXPECT_EQ(42, kxGetPointSymbolValue(14369));
  EXPECT_EQ(&mine, V::GetSymbol(14369));
  // 14369 is the last valid symbol index; one past it and -1 are both refused.
  EXPECT_FALSE(V::SetSymbol(14370, &mine, 1));
  EXPECT_FALSE(V::SetSymbol(-1, &mine, 1));
  EXPECT_EQ(kxGetPointSymbol(1), V::GetSymbol(14370)) << "entry 1 stands in";
  EXPECT_TRUE(V::SetSymbolSet(38, &mine));
  EXPECT_EQ(&mine, kxGetClassIcon(38));
  EXPECT_EQ(&mine, V::GetSymbolSet(38));
  EXPECT_FALSE(V::SetSymbolSet(39, &mine));
  EXPECT_EQ(nullptr, V::GetSymbolSet(39));
  EXPECT_TRUE(V::SetPattern(4, &data));
  EXPECT_EQ(&data, kxGetTextStyleData(4));
  EXPECT_EQ(&data, V::GetPattern(4));
  EXPECT_FALSE(V::SetPattern(5, &data));
  EXPECT_EQ(nullptr, V::GetPattern(5));
  EXPECT_TRUE(V::SetFont(2, &data));
  EXPECT_EQ(&data, kxGetFontData(2));
  EXPECT_EQ(&data, V::GetFont(2));
  EXPECT_FALSE(V::SetFont(3, &data));
  EXPECT_EQ(nullptr, V::GetFont(3));

  // The registries outlive this test while mine, px and data do not, so leaving them registered
  // would leave dangling pointers for later tests.
  kxSetPointSymbol(14369, lastSymbol, lastValue);
  kxSetClassIcon(38, lastIcon);
  kxSetTextStyleData(4, lastPattern);
  kxSetFontData(2, lastFont);
}

TEST(MapViewZoom, LevelsScaleTextsAndClamping) {
  struct Case {
    int32_t requested, level;
    const char *metric, *imperial;
    double metres;
  } cases[] = {{0, 1, "30 m", "100 ft", 30.48},
               {9, 9, "1.6 km", "1.0 mi", 1587.3984},
               {13, 13, "8 km", "5.0 mi", 7936.992},
               {30, 24, "3200 km", "2000 mi", 3174796.8}};
  // The constructor clamps the level: 0 becomes 1 and 30 becomes 24. The texts are rounded while
  // the metres are not, so level 9 reads "1.6 km" but spans 1587.3984 m.
  for (const Case& c : cases) {
    View t(c.requested);
    EXPECT_EQ(c.level, t.v->GetZoomLevel());
    for (bool second : {false, true}) {  // the two tables hold the same texts
      char imperial[15], metric[15];
      t.v->GetScaleTexts(imperial, metric, second);
      EXPECT_STREQ(c.metric, metric) << second;
      EXPECT_STREQ(c.imperial, imperial) << second;
    }
    // The engine learns the new metres only through this call, so it must come before the engine
    // is read.
    t.v->UpdateTransform();
    EXPECT_DOUBLE_EQ(c.metres, t.source.last->metres);
  }
  EXPECT_EQ(nullptr, kxZoomLevelText(25, false));
}

// The front end's style options A and B switch a category type's outline
// and fill colour in the view's style table; they mark the view for a
// redraw, and indexes outside the table change nothing.
TEST(MapViewStyles, StyleOptionsSwitchTheCategoryOutlineAndFill) {
  View t;
  int16_t off[2];
  // A new view needs drawing; this draw clears the mark so that the next change can be seen to set
  // it.
  ASSERT_NE(nullptr, t.v->Draw(off, 1));
  ASSERT_FALSE(t.v->Dirty());
  kxCStyleTable* styles = t.v->Styles();
  EXPECT_EQ(353, styles->GetCategoryOutlineColour(2));
  EXPECT_EQ(358, styles->GetCategoryFillColour(2));
  t.v->SetStyleOptionA(2, 0);
  EXPECT_TRUE(t.v->Dirty());
  EXPECT_EQ(0, styles->GetCategoryOutlineColour(2));
  EXPECT_EQ(358, styles->GetCategoryFillColour(2)) << "the fill keeps its switch";
  t.v->SetStyleOptionB(2, 0);
  EXPECT_EQ(0, styles->GetCategoryFillColour(2));
  // Any value other than 0 is meant to switch the colour on; 7 restores the same outline as
  // before.
  t.v->SetStyleOptionA(2, 7);
  EXPECT_EQ(353, styles->GetCategoryOutlineColour(2));
  ASSERT_NE(nullptr, t.v->Draw(off, 1));
  // The category types checked below run from 1 to 5, so 6 is the first index past them.
  for (int32_t index : {-1, 6, 300}) {
    t.v->SetStyleOptionA(index, 0);
    t.v->SetStyleOptionB(index, 0);
    EXPECT_FALSE(t.v->Dirty()) << index;
  }
  // Other types keep their switches.
  for (int32_t type = 1; type <= 5; ++type) {
    EXPECT_EQ(351 + type, styles->GetCategoryOutlineColour(type)) << type;
    // Type 2 keeps fill 0 because option B was switched off above and never switched on again. The
    // others follow 356 plus the type, for example 358 for type 2 before the switch.
    EXPECT_EQ(type == 2 ? 0 : 356 + type, styles->GetCategoryFillColour(type)) << type;
  }
}

TEST(MapViewZoom, StepsAtTheEndsAndTheSameLevelLeaveTheViewClean) {
  View t(1);
  int16_t off[2];
  t.v->Draw(off, 1);
  ASSERT_FALSE(t.v->Dirty());
  // Zooming in lowers the level, so at level 1 there is nowhere to go and the view must stay
  // clean.
  t.v->ZoomIn(nullptr);
  t.v->SetZoomLevel(1);
  // Once the view exists, levels out of range are ignored rather than clamped as in the
  // constructor: 25 does not lead to level 24.
  t.v->SetZoomLevel(0);
  t.v->SetZoomLevel(25);
  EXPECT_FALSE(t.v->Dirty());
  EXPECT_EQ(1, t.v->GetZoomLevel());
  t.v->ZoomOut(nullptr);
  EXPECT_EQ(2, t.v->GetZoomLevel());
  EXPECT_TRUE(t.v->Dirty());
  // Drawing at the top level first clears the mark, so the check after ZoomOut sees only what that
  // step did.
  t.v->SetZoomLevel(24);
  t.v->Draw(off, 1);
  t.v->ZoomOut(nullptr);
  EXPECT_FALSE(t.v->Dirty());
}

TEST(MapViewZoom, ZoomToFitPicksTheFirstLevelAboveTheNeededMetres) {
  struct Case {
    double needed;
    int32_t level;
  } cases[] = {{5000, 13}, {7936.992, 14}, {10, 1}, {3174796.8, 24}, {5e6, 24}};
  // The chosen level must span strictly more than needed: 5000 m fits level 13 with 7936.992 m,
  // but exactly 7936.992 m moves on to 14. Above the largest span there is nothing to pick, so
  // level 24 is kept.
  for (const Case& c : cases) {
    View t;
    t.source.last->fitMetres = c.needed;
    // The box is ordered west, east, north, south. Its middle, 8.1 and 47.1, becomes the centre,
    // and the view stops following the position.
    const double box[4] = {8.0, 8.2, 47.2, 47.0};
    ASSERT_TRUE(t.v->ZoomToFit(box));
    EXPECT_EQ(c.level, t.v->GetZoomLevel()) << c.needed;
    EXPECT_FALSE(t.v->Following());
    EXPECT_DOUBLE_EQ(8.1, t.v->Centre().longitude);
    EXPECT_DOUBLE_EQ(47.1, t.v->Centre().latitude);
  }
}

TEST(MapViewNavigation, KeypadStepsAccelerateAndReset) {
  View t;
  const int32_t expected[] = {3, 3, 6, 6, 9, 9, 12, 12, 15, 15, 15, 15};
  // The step grows by 3 on every second press and stops at 15. The twelve presses add up to 120
  // pixels, taking the offset from 40 to 160 with no draw in between to re-centre it.
  for (int32_t step : expected) {
    const int32_t before = t.v->ScreenOffset().x;
    t.v->PanByKey(6, false, 0);
    EXPECT_EQ(step, t.v->ScreenOffset().x - before);
  }
  EXPECT_FALSE(t.v->Following());
  // With the second argument true the acceleration is reset, so the next key starts again at 3
  // pixels, even in another direction.
  t.v->PanByKey(6, true, 0);
  const int32_t before = t.v->ScreenOffset().y;
  t.v->PanByKey(4, false, 0);
  EXPECT_EQ(-3, t.v->ScreenOffset().y - before);
  // Unknown directions move nothing.
  const kxPoint_t same = t.v->ScreenOffset();
  t.v->PanByKey(3, false, 0);
  EXPECT_EQ(same.x, t.v->ScreenOffset().x);
}

TEST(MapViewNavigation, FollowingWithHeadingUpAndNorthUpAtTheTopLevel) {
  View t(9, true);
  // Positions at or past 180 degrees are refused.
  for (double bad : {180.0, -180.0, 200.0}) {
    EXPECT_FALSE(t.v->FollowPosition(bad, 8.0, 0));
    EXPECT_FALSE(t.v->FollowPosition(47.0, bad, 0));
  }
  t.v->UpdateTransform();
  // The position moves about 11 m north, roughly two pixels at this level, and turns by 5 degrees.
  // That is too little to re-centre, though the call still reports success.
  EXPECT_TRUE(t.v->FollowPosition(47.0001, 8.0001, 5));
  EXPECT_EQ(0, t.v->Centre().rotation);  // a small turn keeps the centre
  EXPECT_TRUE(t.v->FollowPosition(47.0002, 8.0002, 20));
  EXPECT_EQ(20, t.v->Centre().rotation);  // over 10 degrees re-centres at once
  EXPECT_EQ(20, t.v->GetEffectiveRotation());
  t.v->SetZoomLevel(24);
  // The top level is drawn north up even with heading-up on, so the rotation of 20 is no longer
  // effective and the engine receives 0.
  EXPECT_EQ(0, t.v->GetEffectiveRotation());
  t.v->UpdateTransform();
  EXPECT_DOUBLE_EQ(0.0, t.source.last->rotation);
}

TEST(MapViewNavigation, RotateWrapsBelowZeroOnly) {
  View t;
  t.v->Rotate(false);
  // 0 - 5 is below zero and wraps to 355. Turning back gives 360, which is kept as it is, so
  // callers may see both 0 and 360 for north.
  EXPECT_EQ(355, t.v->Centre().rotation);
  t.v->Rotate(true);
  EXPECT_EQ(360, t.v->Centre().rotation);
}

TEST(MapViewNavigation, TiltByLevelRefusesLevelsAndTiltsOutOfRange) {
  View t;
  // The tilt table has entries for levels 0 to 24, although the zoom level itself starts at 1.
  // Outside that range the answer is NaN, which compares unequal to everything and has to be
  // tested with isnan.
  EXPECT_FLOAT_EQ(0.72f, t.v->GetTiltForLevel(0));
  EXPECT_FLOAT_EQ(0.25f, t.v->GetTiltForLevel(9));
  EXPECT_TRUE(std::isnan(t.v->GetTiltForLevel(25)));
  EXPECT_TRUE(std::isnan(t.v->GetTiltForLevel(-1)));
  EXPECT_FALSE(t.v->SetTiltForLevel(25, 0.5f));
  EXPECT_FALSE(t.v->SetTiltForLevel(-1, 0.5f));
  // Tilts of 0.91 are accepted and 0.92 refused, and so are negative ones.
  EXPECT_FALSE(t.v->SetTiltForLevel(3, 0.92f));
  EXPECT_FALSE(t.v->SetTiltForLevel(3, -0.01f));
  EXPECT_TRUE(t.v->SetTiltForLevel(24, 0.91f));
  EXPECT_FLOAT_EQ(0.91f, t.v->GetTiltForLevel(24));
}

TEST(MapViewCoordinates, MapAndScreenRoundTripOverZoomsRotationsAndTilts) {
  for (int32_t level : {1, 5, 9, 13, 20}) {
    for (int16_t rotation : {0, 37, 190}) {
      for (bool perspective : {false, true}) {
        // Heading-up is on so that the rotation takes effect, and the levels stay below 24, where
        // it would be dropped.
        View t(level, true, {46.5, 7.25, rotation});
        if (perspective) {
          ASSERT_TRUE(t.v->SetTiltForLevel(level, 0.6f));
          t.v->SetPerspective(true);
          ASSERT_TRUE(t.v->IsPerspectiveActive());
        }
        t.v->UpdateTransform();
        // All points lie at row 150 or lower in the 240-row image, because in perspective only
        // rows below the horizon show ground.
        for (kxPoint_t p : {kxPoint_t{160, 200}, kxPoint_t{40, 230}, kxPoint_t{300, 150}}) {
          double lon = 0, lat = 0;
          t.v->ScreenToMap(p.x, p.y, &lon, &lat);
          int32_t x = 0, y = 0;
          t.v->MapToScreen(lon, lat, &x, &y);
          // Pixels are whole numbers, so going to the map and back may round to a neighbouring
          // pixel.
          EXPECT_LE(std::abs(x - p.x), 1) << level << " " << rotation << " " << perspective;
          EXPECT_LE(std::abs(y - p.y), 1) << level << " " << rotation << " " << perspective;
        }
      }
    }
  }
}

TEST(MapViewCoordinates, PerspectiveProjectAndUnprojectRoundTrip) {
  for (float tilt : {0.25f, 0.45f, 0.72f, 0.91f}) {
    kxCPerspective p;
    p.Setup(0, 0, 480, 272, tilt, 0);
    for (int32_t y = 60; y < 272; y += 23)
      for (int32_t x = 0; x < 480; x += 41) {
        const kxPoint_t s = p.Project(x, y);
        // Rows at or above the horizon have no ground point to go back to.
        if (s.y <= p.HorizonRow()) continue;
        const kxPoint_t back = p.Unproject(s.x, s.y);
        // The comparison is made on the screen, not on the ground: far away many ground points
        // share one pixel, so back may differ from x and y while both project to the same place.
        const kxPoint_t again = p.Project(back.x, back.y);
        EXPECT_LE(std::abs(again.x - s.x), 1) << tilt << " " << x << "," << y;
        EXPECT_LE(std::abs(again.y - s.y), 1) << tilt << " " << x << "," << y;
      }
  }
}

TEST(MapViewFrame, ReuseFullRedrawAndScrollPatch) {
  View t;
  int16_t off[2] = {-1, -1};
  ASSERT_NE(nullptr, t.v->Draw(off, 1));
  EXPECT_TRUE(t.v->WasRedrawn());
  EXPECT_EQ(40, off[0]);  // (320 - 240) / 2
  EXPECT_EQ(40, off[1]);
  // Nothing has changed since the first draw, so the image is reused; the renderer's step list
  // then begins with 22.
  t.v->Draw(off, 1);
  EXPECT_FALSE(t.v->WasRedrawn());
  EXPECT_EQ(22, t.v->Renderer()->LastSteps().front());
  // Without an array for the offsets the call returns no image.
  EXPECT_EQ(nullptr, t.v->Draw(nullptr, 1));

  // A drag inside the margin only slides the window.
  t.v->OnPen(0, 100, 100);
  t.v->OnPen(2, 110, 100);
  EXPECT_EQ(30, t.v->ScreenOffset().x);
  EXPECT_FALSE(t.v->Dirty());
  t.v->Draw(off, 1);
  EXPECT_EQ(30, off[0]);
  // Leaving the image marks the view dirty; draws during the drag patch.
  t.v->OnPen(2, 160, 100);
  EXPECT_TRUE(t.v->Dirty());
  const double lonBefore = t.source.last->cx;
  t.v->Draw(off, 1);
  // A patch during the drag scrolls the engine and puts the offset back to 40, but does not count
  // as a redraw. The view stays dirty and the symbols step is left out until the pen is lifted and
  // a full draw follows.
  EXPECT_FALSE(t.v->WasRedrawn());
  EXPECT_TRUE(t.v->Dirty());
  EXPECT_LT(t.source.last->cx, lonBefore);  // dragged east: the view looks west
  const std::vector<int32_t>& steps = t.v->Renderer()->LastSteps();
  EXPECT_EQ(steps.end(), std::find(steps.begin(), steps.end(), kStepSymbols));
  EXPECT_EQ(40, off[0]);
  t.v->OnPen(1, 160, 100);
  t.v->Draw(off, 1);
  EXPECT_TRUE(t.v->WasRedrawn());
  EXPECT_FALSE(t.v->Dirty());

  // In perspective every draw is a full redraw.
  const std::string firstName = t.source.lastName;
  EXPECT_TRUE(firstName.size() > 3 && firstName.rfind("Map", 0) == 0) << firstName;
  t.v->SetPerspective(true);
  EXPECT_EQ("Map", t.source.lastName) << "the perspective's engine view";
  // The eye value is the tilt of level 9, 0.25, times the 70.0 given to the constructor, which
  // makes 17.5. The tilt is a float, hence the tolerance.
  EXPECT_NEAR(0.25 * 70.0, t.source.lastEye, 1e-5);
  t.v->Draw(off, 1);
  // The second draw is the one that matters: nothing changed since the first, yet the image is not
  // reused.
  t.v->Draw(off, 1);
  EXPECT_TRUE(t.v->WasRedrawn());
}

// The overlay queries of a pass get the last reported position, also when
// the view is detached and looks elsewhere.
TEST(MapViewFrame, EveryPassCarriesTheReportedPosition) {
  View t(9, false, {47.0, 8.0, 0});
  int16_t off[2];
  t.v->Draw(off, 1);
  // Home holds longitude first and latitude second, the other way round from the centre and from
  // FollowPosition.
  EXPECT_DOUBLE_EQ(8.0, t.v->Renderer()->Home()[0]);
  EXPECT_DOUBLE_EQ(47.0, t.v->Renderer()->Home()[1]);
  t.v->StopFollowing();
  // False only says that the centre was not moved; the position is still recorded and reaches the
  // renderer with the next draw.
  EXPECT_FALSE(t.v->FollowPosition(46.5, 7.5, 0));  // detached: the centre stays
  t.v->Draw(off, 1);
  EXPECT_DOUBLE_EQ(7.5, t.v->Renderer()->Home()[0]);
  EXPECT_DOUBLE_EQ(46.5, t.v->Renderer()->Home()[1]);
}

}  // namespace

namespace {

TEST(MapViewResize, RectanglesByModeAndTheImageRebuilt) {
  View t;
  // Kept to prove that the first row, which asks for the size already in use, does not allocate a
  // new image.
  const uint16_t* before = t.v->Image().pixels;
  struct Row {
    const char* legend;
    int32_t mode;
    kxViewRect_t screen;
    bool withBuffer;
    kxViewRect_t buffer;
    int32_t width, height;  // of the image after
    int32_t offX, offY;
  } rows[] = {
      {"mode 1 at the canvas size keeps all", 1, {0, 0, 320, 240}, false, {}, 320, 240, 40, 40},
      {"an empty screen changes nothing",
       0,
       {0, 0, -5, 100},
       true,
       {0, 0, 400, 300},
       320,
       240,
       40,
       40},
      {"a screen of no pixels without a buffer changes nothing",
       0,
       {0, 0, 0, 0},
       false,
       {},
       320,
       240,
       40,
       40},
      {"mode 1 drops the margin", 1, {0, 0, 200, 100}, true, {0, 0, 400, 300}, 200, 100, 0, 0},
      {"mode 0 with a margin", 0, {0, 0, 100, 80}, true, {0, 0, 160, 120}, 160, 120, 30, 20},
      {"a buffer smaller than the screen",
       0,
       {0, 0, 100, 80},
       true,
       {0, 0, 50, 200},
       100,
       80,
       0,
       0},
      {"mode 2 keeps the rectangles", 2, {0, 0, 10, 10}, false, {}, 100, 80, 0, 0},
  };
  // The rows run on one view and build on each other: the last expects the 100 by 80 left by the
  // row before. Where a margin exists the offset is half the difference, such as (160 - 100) / 2 =
  // 30. A buffer too small in one direction is dropped altogether, so 50 by 200 becomes 100 by 80.
  for (const Row& r : rows) {
    t.v->Resize(r.mode, r.screen, r.withBuffer ? &r.buffer : nullptr);
    EXPECT_EQ(r.width, t.v->Image().width) << r.legend;
    EXPECT_EQ(r.height, t.v->Image().height) << r.legend;
    EXPECT_EQ(r.offX, t.v->ScreenOffset().x) << r.legend;
    EXPECT_EQ(r.offY, t.v->ScreenOffset().y) << r.legend;
    // The engine and the renderer's canvas must be resized along with the image, or they would
    // draw with the wrong width.
    EXPECT_EQ(r.width, t.source.last->w) << r.legend;
    EXPECT_EQ(r.width, t.v->Renderer()->Canvas()->GetWidth()) << r.legend;
    if (&r == &rows[0]) {
      EXPECT_EQ(before, t.v->Image().pixels);
    }
  }
  // The rebuilt view draws in full into its new image.
  int16_t off[2];
  ASSERT_NE(nullptr, t.v->Draw(off, 1));
  EXPECT_TRUE(t.v->WasRedrawn());
  const uint16_t bg = static_cast<uint16_t>(kxMapPaletteGet(262));
  // The fakes supply nothing to draw, so every pixel must be background. The assertion stops at
  // the first wrong pixel instead of reporting thousands.
  for (int32_t i = 0; i < 100 * 80; ++i) ASSERT_EQ(bg, t.v->Image().pixels[i]) << i;
}

}  // namespace

namespace {

// The engine side's layers for picking: layer 0 holds two objects, layer 1
// labels (which picks pass over); every selection's degree box is kept.
struct PickLayers : kxIDrawLayers {
  std::vector<kxDrawObject_t> objects = std::vector<kxDrawObject_t>(2);
  std::vector<kxDblBox_t> areas;
  size_t next = 0;
  bool Complete() const override { return true; }
  bool InRange() const override { return false; }
  bool StartRange(uint16_t, uint16_t) override { return false; }
  int32_t NextInRange() override { return -1; }
  void EndRange() override {}
  // Position 0 is an ordinary layer of kind 13, position 1 holds labels of kind 15, and any other
  // position does not exist.
  bool Layer(int32_t pos, kxDrawLayer_t& out) override {
    out = kxDrawLayer_t{};
    out.kind = pos == 1 ? 15 : 13;
    return pos == 0 || pos == 1;
  }
  // Every selection starts the objects again from the first, so each selected layer would yield
  // both of them.
  bool SelectObjects(int32_t, const kxDblBox_t& area, const kxDblBox_t&) override {
    areas.push_back(area);
    next = 0;
    return true;
  }
  const kxDrawObject_t* NextObject() override {
    return next < objects.size() ? &objects[next++] : nullptr;
  }
  void ResetObjects() override {}
  int32_t StyleIndexOfType(uint16_t, int32_t) override { return 5; }
  bool TypeAllowed(uint16_t, uint8_t, int32_t) override { return true; }
  int32_t CategoryShown(int32_t, uint8_t, uint8_t) override { return -1; }
  int32_t ZoomLevel() override { return 9; }
  int32_t IconOfCategory(uint16_t, const uint8_t*) override { return -1; }
  int32_t ShieldStyleOfNumber(uint16_t, int32_t) override { return -1; }
  bool RegionBox(uint16_t, kxDblBox_t& box) override { return box = kxDblBox_t{}, true; }
  bool SkipBaseMapLabels() override { return false; }
};

// The map view's view context over the engine side's context, whose view
// has 10,000 pixels a degree (its map units) with (8 E, 47 N) at pixel 0, 0.
struct PickContext {
  PickContext() {
    // A longitude of 8 gives 8 * 1e4 - 8e4 = 0. The vertical offset goes through
    // kxViewYFromLatitude because the view does not use latitude directly as its y.
    view.SetMatrix({1e4, 0, -8e4, 0, 1e4, -kxViewYFromLatitude(47) * 1e4}, 0);
    view.mapUnitLength = kxMetresPerDegree;
    view.ComputeGroundScale();
    maps[0] = &map;
    drawContext.SetScreenRect({-500, -500, 500, 500});
    drawContext.AttachLayers(&layers, nullptr, maps, 1);
    // The label layer is made visible as well, so that it is left out because of its kind and not
    // because it is hidden.
    drawContext.visibleLayers = {0, 1};
  }
  // Declaration order matters here: drawContext takes the addresses of view and catalog, and
  // context is built over all of them. Being last, context is also destroyed first.
  kxCViewTransform view;
  kxCMapCatalog catalog;
  ::kxCMapViewContext drawContext{"Map0", &view, &catalog};
  PickLayers layers;
  kxMapInfo_t map;
  kxMapInfo_t* maps[1] = {};
  kxmapview::kxCMapViewContext context{std::make_unique<kxmapview::kxCDrawViewEngine>(
                                           &drawContext, &view, nullptr, &catalog, nullptr),
                                       "Map0", 1};
};

TEST(MapViewPick, ObjectsNearAPointComeFromTheViewContextsPicker) {
  View t(9);
  // The fake engine has no context yet, and without one there is no picker to return.
  EXPECT_EQ(nullptr, t.v->FindObjectsNear(160, 120, 0.25f)) << "no view context";
  for (bool perspective : {false, true}) {
    SCOPED_TRACE(perspective ? "perspective" : "flat");
    PickContext pick;
    if (perspective) {
      ASSERT_TRUE(t.v->SetTiltForLevel(9, 0.6f));
      t.v->SetPerspective(true);
      ASSERT_TRUE(t.v->IsPerspectiveActive());
    }
    // This has to follow SetPerspective, which replaces the engine; a context set earlier would
    // remain on the old one.
    t.source.last->context = &pick.context;
    t.v->UpdateTransform();
    // The tapped point on the ground, through the inverse perspective when on.
    const kxPoint_t tap{40, 40};
    double lon = 0, lat = 0, flatLon = 0, flatLat = 0;
    t.v->ScreenToMap(tap.x, tap.y, &lon, &lat);
    t.v->ScreenToMapFlat(tap.x, tap.y, &flatLon, &flatLat);
    if (perspective) {
      // Shows that the perspective really shifts the tapped point. The difference is over 10 of
      // the context's pixels, well above the tolerance used below, so a search around the flat
      // point would fail.
      EXPECT_GT(std::abs(lat - flatLat) + std::abs(lon - flatLon), 1e-3);
    }

    kxCObjectPicker* picker = t.v->FindObjectsNear(tap.x, tap.y, 0.25f);
    ASSERT_EQ(picker, pick.context.GetPicker());
    EXPECT_EQ(2, picker->Count()) << "the labels are not picked";
    ASSERT_NE(nullptr, picker->GetItem(1));
    // The search square: a quarter of level 9's metres each way, in the
    // context's pixels (1e-4 degrees), around the ground point.
    ASSERT_EQ(1u, pick.layers.areas.size());
    const kxDblBox_t& a = pick.layers.areas[0];
    // A quarter of 1587.3984 m is about 397 m, or some 0.0036 degrees, which is about 36 pixels.
    // The tolerance of 1.5e-4 degrees allows one and a half pixels of rounding.
    const double half = 0.25 * kxZoomLevelMetres(9) / kxMetresPerDegree;
    EXPECT_NEAR((a.xmin + a.xmax) / 2, lon, 1.5e-4);
    EXPECT_NEAR((a.ymin + a.ymax) / 2, lat, 1.5e-4);
    EXPECT_NEAR((a.ymax - a.ymin) / 2, half, 1.5e-4);
    EXPECT_NEAR((a.xmax - a.xmin) / 2, half, 1.5e-4);
    // The context belongs to this pass of the loop, while the engine lives on in t, so the pointer
    // is cleared before the context is destroyed.
    t.source.last->context = nullptr;
  }
}

}  // namespace

namespace {

class ShadingTerrain final : public kxmapview::kxITerrain {
 public:
  std::vector<int32_t> shading;
  int32_t Elevation(const int32_t*, double*) override { return 0; }
  // Records the switch and then returns 1 through the comma operator.
  int32_t SetShading(uint8_t on) override { return shading.push_back(on), 1; }
  void SetOption(int32_t) override {}
  void SetArea(const int32_t*) override {}
};

// A view engine whose shading calls and terrain are recorded.
class ShadingEngine final : public kxmapview::kxIViewEngine {
 public:
  explicit ShadingEngine(ShadingTerrain* terrain) : m_terrain(terrain) {}
  // Must point to a vector before the first SetShadingMode, which writes to it directly; log may
  // stay null.
  std::vector<int32_t>* modes = nullptr;
  kxCFeature* NewFeature() override { return nullptr; }
  bool WalkObjects(const int32_t*, kxIObjectVisitor*, uint8_t, const int32_t*) override {
    return false;
  }
  void DegreesToMap(double, double, int32_t out[2]) override { out[0] = out[1] = 0; }
  void SetView(const kxmapview::kxViewRecord_t&) override {}
  double StoredMetres() override { return 0; }
  void GetViewRect(int32_t out[4]) override { out[0] = out[1] = out[2] = out[3] = 0; }
  bool TransformPoint(const int32_t*, int32_t*) override { return true; }
  bool TestRect(const int32_t*) override { return true; }
  void SetScreenRect(const int32_t*) override {}
  void ResetPreparation() override {}
  void SetOption(uint8_t value) override { Log("option " + std::to_string(value)); }
  kxmapview::kxITerrain* Terrain() override { return m_terrain; }
  bool HasRoutingData() override { return false; }
  void SetShadingMode(int32_t mode) override {
    modes->push_back(mode);
    Log("mode " + std::to_string(mode));
  }
  void SetShadingSettings(const kxmapview::kxShadingSettings_t& s) override {
    shading = s;
    Log("defaults");
  }
  // to_string prints six decimals, which is why the expected entry reads "first 60001.000000".
  void SetFirstOption(double value) override { Log("first " + std::to_string(value)); }
  std::vector<std::string>* log = nullptr;
  kxmapview::kxShadingSettings_t shading{};

 private:
  void Log(const std::string& call) {
    if (log != nullptr) log->push_back(call);
  }
  ShadingTerrain* m_terrain;
};

struct Listener final : kxIMapViewListener {
  std::vector<std::string> calls;
  kxmapview::kxCMapViewContext* attached = nullptr;
  // Returned by ViewChanged, so a test can see whether the answer travels back through
  // NotifyListenerView.
  bool answer = true;
  void AttachTerrain(kxmapview::kxCMapViewContext* c) override {
    calls.push_back("attach");
    attached = c;
  }
  void ViewChanging(kxmapview::kxCMapViewContext*) override { calls.push_back("changing"); }
  bool ViewChanged(kxmapview::kxCMapViewContext*) override {
    calls.push_back("changed");
    return answer;
  }
};

// The front end's styling by name: mode set styles parks and water, mode
// clear without terrain leaves the class styles.
TEST(MapViewStyles, StylingByNameThroughTheFrontEnd) {
  kxCMapCatalog catalog;
  ASSERT_TRUE(catalog.SetLayerCount(3));
  const char* names[3] = {"National Parks", "Rivers", "Seaside"};
  const uint8_t classes[3] = {12, 13, 12};
  for (uint16_t i = 0; i < 3; ++i) {
    catalog.Layers()[i].name = names[i];
    catalog.Layers()[i].layerClass = classes[i];
  }
  kxCMapCatalog* before = kxCMapCatalog::Current();
  // StyleLayersByName on the front end takes no catalogue, so this one is made the current one for
  // the time being. It is a local object, and the former one is put back below.
  kxCMapCatalog::SetCurrent(&catalog);
  View clear;
  ASSERT_TRUE(clear.view->StyleLayersByName(false));
  EXPECT_EQ(7, clear.v->Styles()->ResolveAreaStyle(7, 0)) << "no terrain: nothing restyled";
  View set;
  ASSERT_TRUE(set.view->StyleLayersByName(true));
  kxCMapCatalog::SetCurrent(before);
  // With the mode set, parks become 23, rivers 16 and the seaside area 24, each in place of the 7
  // passed in.
  EXPECT_EQ(23, set.v->Styles()->ResolveAreaStyle(7, 0));
  EXPECT_EQ(16, set.v->Styles()->ResolveLineStyle(7, 1));
  EXPECT_EQ(24, set.v->Styles()->ResolveAreaStyle(7, 2));
  EXPECT_TRUE(set.v->Dirty());
}

// A new view hands its context the shading defaults, then the shading mode,
// the first two-word value 60001.0, the image size and the byte option.
TEST(MapViewContext, ConstructionSetsShadingDefaultsAndTheEngineOptions) {
  std::vector<int32_t> modes;
  std::vector<std::string> log;
  ShadingTerrain terrain;
  auto engine = std::make_unique<ShadingEngine>(&terrain);
  // The engine is about to be moved into the context; this pointer stays good for as long as the
  // context lives.
  ShadingEngine* e = engine.get();
  engine->modes = &modes;
  engine->log = &log;
  kxmapview::kxCMapViewContext context(std::move(engine), "Map0", 1);
  FakeSource source;
  // FakeSource puts the context on the engine as it creates it, so the context is already there
  // while the view's constructor runs.
  source.contextForNew = &context;
  source.logForNew = &log;
  NoImages images;
  const double eyes[2] = {0.0, 0.0};
  kxCMapView view(0, {0, 0, 240, 160}, {0, 0, 320, 240}, &source, &images, {47.0, 8.0, 0}, 9, false,
                  0, eyes, 70.0);
  // Both fakes write to the same log, the size coming from the view engine and the rest from the
  // context's engine, so the order across the two is checked as well.
  EXPECT_EQ((std::vector<std::string>{"defaults", "mode 3", "first 60001.000000", "size 320x240",
                                      "option 1"}),
            log);
  const double pairs[4][2] = {{30.0, 10.0}, {0, 0}, {0, 0}, {0.0, 20.0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pairs[i][0], e->shading.pairs[i][0]) << i;
    EXPECT_EQ(pairs[i][1], e->shading.pairs[i][1]) << i;
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(1, e->shading.bytes[i]) << i;
  const uint8_t flags[5] = {1, 0, 0, 0, 0};  // the record's words 5 and 6 are 0
  for (int i = 0; i < 5; ++i) EXPECT_EQ(flags[i], e->shading.flags[i]) << i;
  // The perspective switch's new engine view gets the mode, the value, the
  // size and the option again, not the defaults.
  log.clear();
  ASSERT_TRUE(view.impl()->SetTiltForLevel(9, 0.5f));
  view.impl()->SetPerspective(true);
  // The shading settings live in the context, which is the same one as before, so the list has no
  // "defaults" entry this time.
  EXPECT_EQ((std::vector<std::string>{"mode 3", "first 60001.000000", "size 320x240", "option 1"}),
            log);
}

TEST(MapViewContext, TerrainShadingModesReachTheViewContext) {
  std::vector<int32_t> modes;
  ShadingTerrain terrain;
  auto engine = std::make_unique<ShadingEngine>(&terrain);
  engine->modes = &modes;
  kxmapview::kxCMapViewContext context(std::move(engine), "Map0", 1);
  FakeSource source;
  source.contextForNew = &context;
  NoImages images;
  const double eyes[2] = {0.0, 0.0};
  kxCMapView view(0, {0, 0, 240, 160}, {0, 0, 320, 240}, &source, &images, {47.0, 8.0, 0}, 9, false,
                  0, eyes, 70.0);
  kxCMapViewImpl* v = view.impl();
  // The view starts with mode 3: shading off.
  EXPECT_EQ(3, v->GetTerrainShading());
  EXPECT_EQ(std::vector<int32_t>{3}, modes);
  // Mode 3 switches the terrain's shading off and mode 4, set next, switches it on; the mode and
  // the switch reach the context separately.
  EXPECT_EQ(std::vector<int32_t>{0}, terrain.shading);
  v->SetTerrainShading(4);
  EXPECT_EQ((std::vector<int32_t>{3, 4}), modes);
  EXPECT_EQ((std::vector<int32_t>{0, 1}), terrain.shading);
  // A new engine view (the perspective switch) gets the mode again.
  ASSERT_TRUE(v->SetTiltForLevel(9, 0.5f));
  v->SetPerspective(true);
  EXPECT_EQ(4, modes.back());
  EXPECT_EQ(1, terrain.shading.back());

  // The listener: the context with terrain data; the second view
  // notification's answer.
  EXPECT_FALSE(v->NotifyListenerTerrain()) << "no listener";
  Listener listener;
  v->SetListener(&listener);
  EXPECT_TRUE(v->NotifyListenerTerrain());
  EXPECT_EQ(&context, listener.attached);
  listener.answer = false;
  EXPECT_FALSE(v->NotifyListenerView());
  // A view notification makes two calls, first changing and then changed, and only the second
  // one's answer is returned.
  EXPECT_EQ((std::vector<std::string>{"attach", "changing", "changed"}), listener.calls);
  // Without a view context the listener is handed none.
  source.last->context = nullptr;
  EXPECT_FALSE(v->NotifyListenerTerrain());
  // The listener is still called without a context and receives null, which replaces the pointer
  // it held. The false result says there was no terrain to attach.
  EXPECT_EQ(nullptr, listener.attached);
  // Styling by name: parks as the terrain park style only in mode clear
  // with terrain.
  kxCMapCatalog catalog;
  ASSERT_TRUE(catalog.SetLayerCount(2));
  catalog.Layers()[0].name = "National Parks";
  catalog.Layers()[0].layerClass = 12;
  catalog.Layers()[1].name = "Lake shore";
  catalog.Layers()[1].layerClass = 13;
  // The context is put back first because this styling mode depends on its terrain: parks become
  // 18 here, not the 23 of mode set.
  source.last->context = &context;
  v->StyleLayersByName(false, &catalog);
  EXPECT_EQ(18, v->Styles()->ResolveAreaStyle(7, 0));
  EXPECT_EQ(7, v->Styles()->ResolveLineStyle(7, 1)) << "lake keywords are for areas";
  // Restyling marks the view for a redraw.
  v->Draw(nullptr, 0);
  ASSERT_FALSE(v->Dirty());
  v->InvalidateStyles(1);
  EXPECT_TRUE(v->Dirty());
}

}  // namespace
