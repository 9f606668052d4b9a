// The map widget on the kit's screen over the demo town as the engine loads
// it from the demo device: the pen drags the map, a held direction key
// moves the cursor with acceleration and scrolls the map past the inner
// rectangle, the zoom stops at its ends, the canvas is at least 32 pixels
// larger than the widget, and a widget without a map view draws its
// background and ignores map operations.
#include <algorithm>
#include <thread>

#include "controlsfixture.h"
#include "peg/pegtimer.h"
#include "townengine.h"
#include "ui/mappositionfollower.h"

namespace {

class NoDatabase final : public IMapWidgetDatabase {
 public:
  kxIMapViewSource* Source() override { return nullptr; }
  kxIMapImages* Images() override { return nullptr; }
  bool SecondImageBounds(double*, double*, double*, double*) override { return false; }
};

constexpr PegRect kRect{20, 20, 219, 279};  // 200 x 260

struct MapWidgetTest : ctest::KitFixture {
  mwtest::TownEngine engine;
  mwtest::TownDatabase* database = nullptr;

  void SetUp() override {
    ctest::KitFixture::SetUp();
    std::string error;
    ASSERT_TRUE(engine.Start("mapwidget", &error)) << error;
    database = engine.Database();
  }
  void TearDown() override {
    delete screen->Remove(screen->First(), false);
    engine.Stop();
  }

  CMapWidget* Show(IMapWidgetDatabase* db, const PegRect& r = kRect, int32_t w = 100,
                   int32_t h = 100) {
    auto* widget = new CMapWidget(70, r, db, w, h);
    screen->Add(widget);
    kit.Presentation().SetCurrentThing(widget);
    Run();
    return widget;
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) kit.Timers().Tick();
    Run();
  }
  void KeyUp(SHORT key) {
    kit.Queue().Post(PegMessage(kPegMsgKeyUp, nullptr, key));
    Run();
  }
  // The widget's pixels, row by row.
  std::vector<PegColour> Pixels(const PegRect& r = kRect) {
    std::vector<PegColour> out;
    for (int y = r.top; y <= r.bottom; ++y)
      for (int x = r.left; x <= r.right; ++x) out.push_back(At(x, y));
    return out;
  }
  // Share of the pixels of `after` at (x + dx, y + dy) that `before` had at
  // (x, y), over the part of the widget that stays inside it.
  static double Shifted(const std::vector<PegColour>& before, const std::vector<PegColour>& after,
                        int dx, int dy) {
    const int w = kRect.Width(), h = kRect.Height();
    int same = 0, all = 0;
    for (int y = 30; y < h - 30; ++y)
      for (int x = 30; x < w - 30; ++x) {
        ++all;
        same += before[y * w + x] == after[(y + dy) * w + x + dx];
      }
    return static_cast<double>(same) / all;
  }
  static size_t Colours(const std::vector<PegColour>& px) {
    std::vector<PegColour> c = px;
    std::sort(c.begin(), c.end());
    return static_cast<size_t>(std::unique(c.begin(), c.end()) - c.begin());
  }
};

TEST_F(MapWidgetTest, TheDemoTownIsShownAndAPenDragPansIt) {
  CMapWidget* widget = Show(database);
  ASSERT_TRUE(widget->HasView());
  widget->SetZoomLevel(5);
  Run();
  const std::vector<PegColour> before = Pixels();
  EXPECT_GT(Colours(before), 4u) << "the town's streets over its ground";
  Snap("mapwidget_town");

  // The pen is ignored for the first five ticks after the widget is shown.
  Pen(kPegMsgPointerDown, 100, 150);
  Pen(kPegMsgPointerMove, 120, 150, true);
  Pen(kPegMsgPointerUp, 120, 150);
  EXPECT_EQ(Pixels(), before);
  Ticks(5);
  EXPECT_TRUE(widget->PenReady());

  struct Drag {
    int dx, dy;
    double share;  // within the canvas margin the shown part just moves
  } drags[] = {{12, 0, 1.0}, {0, -10, 1.0}, {-40, 30, 0.9}};
  for (const Drag& d : drags) {
    const std::vector<PegColour> from = Pixels();
    double lon0 = 0, lat0 = 0, lon1 = 0, lat1 = 0;
    ASSERT_TRUE(widget->PointToPosition(100, 130, &lon0, &lat0));
    Pen(kPegMsgPointerDown, 100, 150);
    Pen(kPegMsgPointerMove, 100 + d.dx / 2, 150 + d.dy / 2, true);
    Pen(kPegMsgPointerMove, 100 + d.dx, 150 + d.dy, true);
    Pen(kPegMsgPointerUp, 100 + d.dx, 150 + d.dy);
    EXPECT_TRUE(widget->HasCursor()) << "a drag leaves the position";
    EXPECT_GE(Shifted(from, Pixels(), d.dx, d.dy), d.share) << d.dx << "," << d.dy;
    // The point that lay under the pen's start lies under its end.
    ASSERT_TRUE(widget->PointToPosition(100 + d.dx, 130 + d.dy, &lon1, &lat1));
    EXPECT_NEAR(lon1, lon0, 2e-5) << d.dx;
    EXPECT_NEAR(lat1, lat0, 2e-5) << d.dy;
  }
  Snap("mapwidget_dragged");
  EXPECT_TRUE(widget->ReturnToPosition());
  EXPECT_FALSE(widget->HasCursor());
  EXPECT_FALSE(widget->ReturnToPosition());
}

TEST_F(MapWidgetTest, AHeldDirectionKeyAcceleratesAndScrollsTheMapPastTheInnerRectangle) {
  CMapWidget* widget = Show(database);
  const PegPoint start = widget->GetCursorPoint();
  EXPECT_EQ(start.x, 100);
  EXPECT_EQ(start.y, 130);
  const int steps[] = {3, 3, 3, 6, 6, 9, 9, 12, 15, 18, 24};
  int y = start.y;
  for (int s : steps) {
    Key(kPegKeyDown);
    y += s;
    EXPECT_EQ(widget->GetCursorPoint().y, y) << "step " << s;
    EXPECT_EQ(widget->GetCursorPoint().x, start.x);
  }
  ASSERT_TRUE(widget->HasCursor());
  EXPECT_EQ(y, 238);

  // The next 24 pixels pass the inner rectangle's bottom by 22: the map
  // scrolls up by that much and the cursor stays 20 pixels inside.
  const std::vector<PegColour> before = Pixels();
  double lon0 = 0, lat0 = 0, lon1 = 0, lat1 = 0;
  widget->PointToPosition(100, 150, &lon0, &lat0);
  Key(kPegKeyDown);
  EXPECT_EQ(widget->GetCursorPoint().y, kRect.Height() - CMapWidget::kInset);
  EXPECT_GE(Shifted(before, Pixels(), 0, -22), 0.9);
  widget->PointToPosition(100, 150 - 22, &lon1, &lat1);
  EXPECT_NEAR(lat1, lat0, 2e-5);

  // Letting go starts the steps again; left the same way to the left edge.
  KeyUp(kPegKeyDown);
  Key(kPegKeyUp);
  EXPECT_EQ(widget->GetCursorPoint().y, kRect.Height() - CMapWidget::kInset - 3);
  KeyUp(kPegKeyUp);
  for (int i = 0; i < 14; ++i) Key(kPegKeyLeft);
  EXPECT_EQ(widget->GetCursorPoint().x, CMapWidget::kInset);
  // The cursor's arrow points from the position to the cursor (west here)
  // and its label is centred above it, kept inside the widget.
  static std::vector<std::vector<WORD>> px;
  static std::vector<PegBitmap> arrows;
  px.assign(9, std::vector<WORD>(7 * 7));
  arrows.clear();
  for (WORD i = 0; i < 9; ++i) {
    px[i].assign(7 * 7, static_cast<WORD>(0x0841 * (i + 1)));
    arrows.push_back({0, 16, 7, 7, 0, 0, reinterpret_cast<const BYTE*>(px[i].data())});
  }
  for (int i = 0; i < 9; ++i) widget->SetMarkerBitmap(CMapWidget::kCursorArrows, i, &arrows[i]);
  widget->SetLabelFont(PegDefaultFont());
  widget->SetCursorLabelFromBytes("Old mill");
  Drawn();
  widget->Invalidate();
  Run();
  const PegPoint c = widget->GetCursorPoint();
  PegPoint pos{0, 0};
  ASSERT_TRUE(
      widget->PositionToPoint(widget->Position().longitude, widget->Position().latitude, &pos));
  ASSERT_LT(c.x, pos.x);
  const int want = c.y < pos.y - 40 ? 8 : (c.y > pos.y + 40 ? 6 : 7);  // west, by the slope
  EXPECT_EQ(At(kRect.left + c.x, kRect.top + c.y), 0x0841 * (want + 1));
  const std::vector<std::u16string> texts = Drawn();
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"Old mill"), texts.end());
  // The label's background is repeated under its text, and only there.
  const int h = PegThing::Screen()->TextHeight(PegDefaultFont());
  const int bandTop = kRect.top + c.y - 10 - h, bandBottom = bandTop + h - 1;
  const auto backdrop = [&](int top, int bottom) {
    int n = 0;
    for (int y = top; y <= bottom; ++y)
      for (int x = kRect.left; x <= kRect.right; ++x) n += At(x, y) == 0xF81F;
    return n;
  };
  EXPECT_EQ(backdrop(bandTop, bandBottom), 0);
  static std::vector<WORD> band(3 * 40, 0xF81F);
  static const PegBitmap back{0, 16, 3, 40, 0, 0, reinterpret_cast<const BYTE*>(band.data())};
  widget->SetLabelBackground(&back);
  widget->Invalidate();
  Run();
  EXPECT_GT(backdrop(bandTop, bandBottom), 3 * h) << "more than one tile wide";
  EXPECT_EQ(backdrop(kRect.top, bandTop - 1) + backdrop(bandBottom + 1, kRect.bottom), 0);
  widget->SetLabelBackground(nullptr);
  // A free cursor is not held.
  widget->SetCursorFree(true);
  widget->MoveCursor(7, false);
  EXPECT_EQ(widget->GetCursorPoint().x, CMapWidget::kInset - 24);
  Snap("mapwidget_cursor");
}

TEST_F(MapWidgetTest, ZoomStopsAtItsEndsAndTheButtonsZoom) {
  CMapWidget* widget = Show(database);
  EXPECT_EQ(widget->GetZoomLevel(), 3);
  struct Row {
    int32_t from;
    WORD button;  // 1 in, 2 out
    int32_t want;
  } rows[] = {{3, 1, 2}, {3, 2, 4}, {1, 1, 1}, {24, 2, 24}, {2, 1, 1}, {23, 2, 24}};
  for (const Row& r : rows) {
    widget->SetZoomLevel(r.from);
    Run();
    kit.Queue().Post(PegMessage(static_cast<WORD>(kPegMsgFirstSignal + 16 * r.button + 4), widget,
                                static_cast<SHORT>(r.button)));
    Run();
    EXPECT_EQ(widget->GetZoomLevel(), r.want) << r.from << " button " << r.button;
  }
  // In cursor mode the zoom centres the cursor's point.
  widget->SetZoomLevel(5);
  widget->EnterCursorMode();
  widget->SetCursorPosition(trekdemo::DemoTown().north - 0.002, trekdemo::DemoTown().west + 0.003);
  double lon = 0, lat = 0;
  ASSERT_TRUE(widget->GetCursorPosition(&lon, &lat));
  widget->ZoomIn();
  EXPECT_EQ(widget->GetZoomLevel(), 4);
  EXPECT_EQ(widget->GetCursorPoint().x, 100);
  EXPECT_EQ(widget->GetCursorPoint().y, 130);
  double lon2 = 0, lat2 = 0;
  widget->GetCursorPosition(&lon2, &lat2);
  EXPECT_NEAR(lon2, lon, 1e-4);
  EXPECT_NEAR(lat2, lat, 1e-4);

  // Fitting: one position changes nothing; the town's corners fit at a
  // level that keeps them inside; a world-wide pair stops at 24.
  const double one[2] = {10, 10};
  widget->FitPositions(one, 1);
  EXPECT_EQ(widget->GetZoomLevel(), 4);
  const trekdemo::Town& t = trekdemo::DemoTown();
  const double corners[4] = {t.west, t.south, t.east, t.north};
  widget->FitPositions(corners, 2);
  const int32_t fitted = widget->GetZoomLevel();
  EXPECT_GT(fitted, 4);
  EXPECT_LT(fitted, 24);
  PegPoint p{0, 0};
  ASSERT_TRUE(widget->PositionToPoint(t.west, t.north, &p));
  EXPECT_TRUE(widget->InnerRect().Contains(p));
  const double far[4] = {-170, -80, 170, 80};
  widget->FitPositions(far, 2);
  EXPECT_EQ(widget->GetZoomLevel(), 24);
}

TEST_F(MapWidgetTest, WhileBusyAfterAPanTheCursorLabelWaitsForTimer98) {
  CMapWidget* widget = Show(database);
  widget->EnterCursorMode();
  Ticks(10);
  auto pan = [&] {
    widget->Message(PegMessage(kPegMsgKeyDown, widget, kPegKeyRight));
    widget->Message(PegMessage(kPegMsgKeyUp, widget, kPegKeyRight));
  };
  pan();
  ASSERT_TRUE(widget->OverlaysShown());  // busy
  EXPECT_TRUE(widget->ViewChanged());
  const PegPoint at = widget->GetCursorPoint();
  EXPECT_EQ(widget->SelectAt(at.x, at.y, true), nullptr);
  EXPECT_TRUE(widget->ViewChanged()) << "the label stays pending";
  Ticks(10);
  EXPECT_FALSE(widget->OverlaysShown());
  EXPECT_NE(widget->SelectAt(at.x, at.y, true), nullptr);
  EXPECT_FALSE(widget->ViewChanged());
  // Without the busy flag a lookup runs at once.
  pan();
  EXPECT_NE(widget->SelectAt(at.x, at.y, false), nullptr);
  EXPECT_FALSE(widget->ViewChanged());
}

TEST_F(MapWidgetTest, TheRasterModeSetsTheViewsDrawModeAndOutlivesARebuiltView) {
  CMapWidget* widget = Show(database);
  EXPECT_EQ(widget->View()->GetDrawMode(), 1);  // no image maps: no raster
  widget->SetRasterMode(true);
  EXPECT_EQ(widget->View()->GetDrawMode(), 2);  // the raster where it covers
  ASSERT_TRUE(widget->RebuildView());
  EXPECT_EQ(widget->View()->GetDrawMode(), 2);
  // The units (the scale texts' label mode) leave the raster as it is.
  for (int32_t mode : {0, 1, 2, 3, 4}) {
    widget->SetLabelMode(mode);
    EXPECT_EQ(widget->View()->GetDrawMode(), 2) << mode;
  }
  widget->SetRasterMode(false);
  EXPECT_EQ(widget->View()->GetDrawMode(), 1);
}

TEST_F(MapWidgetTest, TheCanvasIsAtLeast32PixelsLargerThanTheWidget) {
  struct Row {
    int32_t askW, askH, wantW, wantH;
  } rows[] = {{100, 100, 232, 292}, {400, 300, 400, 300}, {232, 291, 232, 292}};
  for (const Row& r : rows) {
    auto widget = std::make_unique<CMapWidget>(71, kRect, database, r.askW, r.askH);
    EXPECT_EQ(widget->CanvasWidth(), r.wantW);
    EXPECT_EQ(widget->CanvasHeight(), r.wantH);
    ASSERT_TRUE(widget->HasView());
    EXPECT_EQ(widget->View()->Image().width, r.wantW);
    EXPECT_EQ(widget->View()->Image().height, r.wantH);
  }
}

TEST_F(MapWidgetTest, WithoutAMapViewTheBackgroundIsDrawnAndMapOperationsDoNothing) {
  NoDatabase none;
  for (IMapWidgetDatabase* db :
       {static_cast<IMapWidgetDatabase*>(&none), static_cast<IMapWidgetDatabase*>(nullptr)}) {
    CMapWidget* widget = Show(db);
    Ticks(5);
    EXPECT_FALSE(widget->HasView());
    const std::vector<PegColour> shown = Pixels();
    EXPECT_EQ(Colours(shown), 1u) << "its background only";
    Pen(kPegMsgPointerDown, 100, 150);
    Pen(kPegMsgPointerMove, 130, 170, true);
    Pen(kPegMsgPointerUp, 130, 170);
    Key(kPegKeyDown);
    widget->ZoomIn();
    widget->ZoomOut();
    widget->SetZoomLevel(9);
    widget->MoveCursor(6, false);
    widget->EnterCursorMode();
    widget->SetCursorPosition(1, 2);
    widget->FitBox(0, 0, 1, 1);
    widget->SetPosition(1, 2, 90);
    widget->CentreOnPoint(5, 5);
    widget->SetProjectionMode(true);
    EXPECT_FALSE(widget->HasCursor());
    EXPECT_FALSE(widget->IsProjectionMode());
    EXPECT_FALSE(widget->ReturnToPosition());
    EXPECT_EQ(widget->GetZoomLevel(), 3);
    double lon = 0, lat = 0;
    EXPECT_FALSE(widget->GetCursorPosition(&lon, &lat));
    PegPoint p{0, 0};
    EXPECT_FALSE(widget->PositionToPoint(0, 0, &p));
    EXPECT_EQ(widget->SelectAt(10, 10, false), nullptr);
    EXPECT_FALSE(widget->RebuildView());
    widget->Invalidate();
    Run();
    EXPECT_EQ(Pixels(), shown);
    delete screen->Remove(widget, false);
  }
  // The default centre stands without a second image.
  CMapWidget widget(72, kRect, &none, 0, 0);
  EXPECT_DOUBLE_EQ(widget.Position().longitude, CMapWidget::kDefaultLongitude);
  EXPECT_DOUBLE_EQ(widget.Position().latitude, CMapWidget::kDefaultLatitude);
}

TEST_F(MapWidgetTest, TheFeederMovesThePositionMarkerWithTheReceiversRecords) {
  CMapWidget* widget = Show(database);
  ASSERT_NE(widget->Feeder(), nullptr);
  EXPECT_TRUE(widget->Feeder()->Subscribed()) << "the engine's location provider";
  static std::vector<WORD> px(9 * 9, 0xF800);
  static const PegBitmap marker{0, 16, 9, 9, 0, 0, reinterpret_cast<const BYTE*>(px.data())};
  for (int i = 0; i < 16; ++i) widget->SetMarkerBitmap(CMapWidget::kPositionMarkers, i, &marker);
  widget->ShowPositionMarker(true);
  widget->SetZoomLevel(5);
  const trekdemo::Town& t = trekdemo::DemoTown();
  struct Row {
    double lon, lat;
    int32_t fixMode;
    bool moves;
  } rows[] = {{t.west + 0.004, t.south + 0.006, OVN_FIX_MODE_GPS, true},
              {t.west + 0.001, t.south + 0.001, OVN_FIX_MODE_NONE, false},
              {t.west + 0.005, t.south + 0.007, OVN_FIX_MODE_DIFFERENTIAL, true}};
  MapPosition last = widget->Position();
  for (const Row& r : rows) {
    ovnPVTData_t record;
    record.m_Position.m_dLongitude = r.lon;
    record.m_Position.m_dLatitude = r.lat;
    record.m_nFixMode = r.fixMode;
    record.m_fCourse = 90;
    std::thread([&] { widget->Feeder()->Feed(record); }).join();
    EXPECT_DOUBLE_EQ(widget->Position().longitude, last.longitude) << "not before the timer";
    Ticks(1);
    if (r.moves) last = {r.lon, r.lat, 90};
    EXPECT_DOUBLE_EQ(widget->Position().longitude, last.longitude) << r.lon;
    EXPECT_DOUBLE_EQ(widget->Position().latitude, last.latitude) << r.lat;
  }
  // The view follows: the marker is drawn where the last position lies.
  PegPoint p{0, 0};
  ASSERT_TRUE(widget->PositionToPoint(last.longitude, last.latitude, &p));
  EXPECT_EQ(At(kRect.left + p.x, kRect.top + p.y), 0xF800);
  EXPECT_EQ(At(kRect.left + p.x + 3, kRect.top + p.y - 3), 0xF800);
  Snap("mapwidget_position");
}

// Fixes delivered before the UI thread runs move the widget once, to the
// newest; one at exactly 0, 0 is no position yet. Each widget's follower
// reads the one shared record.
TEST_F(MapWidgetTest, ABurstOfFixesMovesTheWidgetOnceAndZeroZeroNotAtAll) {
  CMapWidget* widget = Show(database);
  auto* other = new CMapWidget(71, {0, 0, 9, 9}, database, 0, 0);
  screen->Add(other, false);
  const trekdemo::Town& t = trekdemo::DemoTown();
  auto fix = [](double lon, double lat, float course) {
    ovnPVTData_t r;
    r.m_Position.m_dLongitude = lon;
    r.m_Position.m_dLatitude = lat;
    r.m_nFixMode = OVN_FIX_MODE_GPS;
    r.m_fCourse = course;
    return r;
  };
  const size_t before = kit.Queue().Pending();
  std::thread([&] {
    for (int i = 1; i <= 5; ++i)
      widget->Feeder()->Feed(fix(t.west + 0.001 * i, t.south + 0.001 * i, 10.7f * i));
  }).join();
  EXPECT_EQ(kit.Queue().Pending(), before + 1) << "one pending update for the burst";
  Run();
  EXPECT_DOUBLE_EQ(widget->Position().longitude, t.west + 0.005);
  EXPECT_DOUBLE_EQ(widget->Position().latitude, t.south + 0.005);
  EXPECT_DOUBLE_EQ(widget->Position().heading, 53) << "whole degrees";
  // The other widget's follower takes the same shared record on its message.
  std::thread([&] { other->Feeder()->Feed(fix(t.west + 0.002, t.south + 0.003, 0)); }).join();
  Run();
  EXPECT_DOUBLE_EQ(other->Position().longitude, t.west + 0.002);
  std::thread([&] { widget->Feeder()->Feed(fix(0.0, 0.0, 0)); }).join();
  Run();
  EXPECT_DOUBLE_EQ(widget->Position().longitude, t.west + 0.005) << "0, 0 is no position";
  delete screen->Remove(other, false);
}

TEST_F(MapWidgetTest, ReleasedAndRebuiltViewsKeepThePlaceAndZoom) {
  CMapWidget* widget = Show(database);
  const trekdemo::Town& t = trekdemo::DemoTown();
  widget->SetZoomLevel(6);
  widget->SetPosition(t.south + 0.004, t.west + 0.005, 0);
  widget->ReleaseView();
  EXPECT_FALSE(widget->HasView());
  Run();
  ASSERT_TRUE(widget->RebuildView());
  EXPECT_EQ(widget->GetZoomLevel(), 6);
  double lon = 0, lat = 0;
  ASSERT_TRUE(widget->GetCursorPosition(&lon, &lat));
  EXPECT_NEAR(lon, t.west + 0.005, 1e-4);
  EXPECT_NEAR(lat, t.south + 0.004, 1e-4);
  // Sectors of 22.5 degrees, north in sector 4.
  struct Row {
    double degrees;
    int32_t sector;
  } rows[] = {{0, 4}, {11, 4}, {12, 5}, {-12, 3}, {180, 12}, {349, 4}, {360, 4}};
  for (const Row& r : rows) EXPECT_EQ(CMapWidget::Sector(r.degrees), r.sector) << r.degrees;
}

}  // namespace
