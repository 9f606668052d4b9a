// The map control made by the control factory over the demo town (the
// engine started from the demo device's WinCE.ini): its widget shows the
// town with the set-up tables applied, a route is attached (one of fewer
// than two points draws nothing), the
// map keys reach HandleMapKey through the control, and the control answers
// the navigation commands' questions. PNG snapshots are written.
#include "mapscreens/mapcontrol.h"
#include "mapscreens/mapimagemanager.h"
#include "mapscreens/mapmodal.h"
#include "mapscreens/routeoverlays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "appcontrols/brenloalarms.h"
#include "ce/bytes.h"
#include "items/namecache.h"
#include "kx/maps/layerareas.h"
#include "kx/mapview/map_view.h"
#include "kx/mapview/palette.h"
#include "navcommon/coordtext.h"
#include "navcommon/savedsetting.h"
#include "navcommon/usersettings.h"
#include "navinfo/ovnactivetrackref.h"
#include "navinfo/ovnnavinfocomponent.h"
#include "ovndataids.h"
#include "ovnholdanemanager.h"
#include "ovnmanager.h"
#include "trekdemo/nmea.h"
#include "userdata/udstrail.h"
#include "ce/framebuffer.h"
#include "ce/uiscript.h"
#include "kx/raster/canvas.h"
#include "peg/pegkit.h"
#include "postedmessages.h"
#include "peg/pegresource.h"
#include "standins/routemanager.h"
#include "townengine.h"
#include "trekdemo/town.h"
#include "mapfixture.h"

namespace {

LayoutRecordBuffer MapRecord(uint16_t controlId) {
  LayoutRecordBuffer r{};
  ce::put_le32(r.data(), 2);
  uint8_t* b = r.data() + 4;
  ce::put_le16(b + 4, 239);
  ce::put_le16(b + 6, 296);
  ce::put_le32(b + 8, (static_cast<uint32_t>(controlId) << 16) | kMapControlClass);
  return r;
}

using maptest::Drain;

class MapControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_engine.Start("mapcontrol", &error)) << error;
    PegResetResources();
    // Scale texts of two levels in the metric slot, and no other case's: a
    // text registered first keeps its id.
    PegClearStringTables();
    static const std::u16string kFive = u"300 m", kLast = u"20 m";
    static const PegStringEntry kTexts[] = {{ScaleTextId(5, 0), kFive.c_str()},
                                            {ScaleTextId(24, 0), kLast.c_str()}};
    PegAddStringTable(kTexts, 2);
    CRouteManager::Instance()->CancelRoute();
    m_screen = new CBaseControl(50, {0, 0, 239, 296}, 0, nullptr, nullptr);
    m_kit.Presentation().Add(m_screen);
    ASSERT_TRUE(JoinMapControlClass());
    ASSERT_TRUE(ControlFactory::Instance()->Create(m_screen, MapRecord(8), nullptr));
    m_map = dynamic_cast<CMapControl*>(CurrentMapControl());
    ASSERT_NE(m_map, nullptr);
    ASSERT_NE(m_map->Widget(), nullptr);
    ASSERT_TRUE(m_map->Widget()->HasView());
    Drain();
  }
  void TearDown() override {
    Drain();
    if (m_screen != nullptr) {
      m_kit.Presentation().Remove(m_screen, false);
      delete m_screen;
    }
    // The route's alarm glue holds the engine's alarms: it goes before the
    // engine, so the next test's glue subscribes to its own.
    CRouteManager::Instance()->CancelRoute();
    CBrenloAlarms::Destroy();
  }
  std::vector<PegColour> Snap(const std::string& name) {
    m_screen->Invalidate();
    m_kit.Presentation().SetCurrentThing(m_map->Widget());
    m_kit.Presentation().Execute();
    m_kit.Presentation().DrawPending();
    ce::write_png_565(ce::snapshot_dir() + "/" + name + ".png", m_kit.Screen().Pixels(), 240, 297);
    std::vector<PegColour> out;
    for (int y = 0; y < 297; ++y)
      for (int x = 0; x < 240; ++x) out.push_back(m_kit.Screen().GetPixel(x, y));
    return out;
  }
  void FitTown() {
    const trekdemo::Town& town = trekdemo::DemoTown();
    m_map->Widget()->FitBox(town.west, town.south, town.east, town.north);
  }

  mwtest::TownEngine m_engine;
  PegKit m_kit{240, 297};
  CBaseControl* m_screen = nullptr;
  CMapControl* m_map = nullptr;
};

TEST_F(MapControlTest, TheFactoryBuildsItWithTheSetUpTablesAndAnswersTheCommands) {
  EXPECT_EQ(m_map->Id(), 8);
  CMapWidget* widget = m_map->Widget();
  // The set-up tables reached the widget: scale texts at every level (the
  // metric ones: the device's units are statute).
  EXPECT_EQ(widget->LabelMode(), 1);
  widget->SetLabelMode(0);
  widget->SetZoomLevel(5);
  EXPECT_EQ(widget->GetZoomText(), u"300 m");
  widget->SetZoomLevel(24);
  EXPECT_EQ(widget->GetZoomText(), u"20 m");
  EXPECT_FALSE(m_map->SpecialSymbols().empty());
  EXPECT_EQ(m_map->OverrideMask(), kMapInitialOverrideMask);

  EXPECT_FALSE(m_map->IsMapCursorShown());
  double lon = 0, lat = 0;
  ASSERT_TRUE(m_map->GetMapCenter(&lon, &lat));
  widget->EnterCursorMode();
  EXPECT_TRUE(m_map->IsMapCursorShown());
  // Over the town, the cursor set on a point of interest: the map answers
  // its position.
  FitTown();
  const trekdemo::Poi& poi = trekdemo::DemoTown().pois[3];
  widget->SetCursorPosition(poi.at.lat, poi.at.lon);
  ASSERT_TRUE(m_map->GetMapCenter(&lon, &lat));
  EXPECT_NEAR(lon, poi.at.lon, 2e-4);
  EXPECT_NEAR(lat, poi.at.lat, 2e-4);
  double metres = 0;
  // The town's ground under it, from the map image's elevation block.
  EXPECT_TRUE(m_map->GetMapElevationAt(lon, lat, &metres));
  EXPECT_NEAR(metres, trekdemo::TownGroundMetres({lon, lat}), 1.5);

  m_kit.Presentation().Remove(m_screen, false);
  delete m_screen;
  m_screen = nullptr;
  EXPECT_EQ(CurrentMapControl(), nullptr);  // cleared with its control
}

// The overlays take the kit's bitmaps through the converter the control
// installs: 16-bit pixels shared with their colour key, other depths none.
TEST_F(MapControlTest, OverlaysTakeTheKitsBitmapsThroughTheControl) {
  static const uint16_t pixels[6] = {1, 2, 3, 4, 5, 6};
  static const PegBitmap keyed{
      kPegBitmapColourKey, 16, 3, 2, 0, 0xF81F, reinterpret_cast<const BYTE*>(pixels)};
  static const PegBitmap deep{0, 32, 1, 1, 0, 0, reinterpret_cast<const BYTE*>(pixels)};
  static const PegBitmapEntry table[] = {{&keyed, 1, 0}, {&deep, 2, 0}, {nullptr, 0, 0}};
  PegResourceRecord record;
  record.bitmaps = table;
  PegInstallResources(record);
  const kxBitmap_t* b = OverlayBitmap(1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->width, 3);
  EXPECT_EQ(b->height, 2);
  EXPECT_EQ(b->bitsPerPixel, 16);
  EXPECT_EQ(b->flags, kBitmapColourKey);
  EXPECT_EQ(b->colourKey, 0xF81Fu);
  EXPECT_EQ(b->pixels, static_cast<const void*>(pixels));
  EXPECT_EQ(OverlayBitmap(1), b);  // made once
  EXPECT_EQ(OverlayBitmap(2), nullptr);
  EXPECT_EQ(OverlayBitmap(3), nullptr);
  PegResetResources();
}

// The set-up hands the map's object and special symbols to the renderer's
// registries, so the map draws the device's images and not the built-in
// ones; a depth the map view cannot take keeps the built-in symbol.
TEST_F(MapControlTest, TheSetUpRegistersTheSymbolsWithTheRenderer) {
  constexpr int32_t kPoints = 14370, kIcons = 39;
  std::vector<std::pair<const kxBitmap_t*, int32_t>> points(kPoints);
  std::vector<const kxBitmap_t*> icons(kIcons);
  for (int32_t i = 0; i < kPoints; ++i)
    points[i] = {kxHasPointSymbol(i) ? kxGetPointSymbol(i) : nullptr, kxGetPointSymbolValue(i)};
  for (int32_t i = 0; i < kIcons; ++i) icons[i] = kxGetClassIcon(i);

  static const uint16_t pixels[4] = {0x07E0, 0xF81F, 0x001F, 0xF800};
  static const BYTE paletted[4] = {1, 2, 3, 4};
  static const PegBitmap summit{
      kPegBitmapColourKey, 16, 2, 2, 0, 0xF81F, reinterpret_cast<const BYTE*>(pixels)};
  static const PegBitmap flag{0, 16, 4, 1, 0, 0, reinterpret_cast<const BYTE*>(pixels)};
  static const PegBitmap eightBit{0, 8, 2, 2, 0, 0, paletted};
  // 556 is type 0x3801's image, 775 special symbol 25's, 774 symbol 0's.
  static const PegBitmapEntry table[] = {
      {&summit, 556, 0}, {&flag, 775, 0}, {&eightBit, 774, 0}, {nullptr, 0, 0}};
  PegResourceRecord record;
  record.bitmaps = table;
  PegInstallResources(record);
  m_map->ApplySetUp();

  const kxBitmap_t* object = kxCMapViewImpl::GetSymbol(0x3801);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->pixels, static_cast<const void*>(pixels));
  EXPECT_EQ(object->width, 2);
  EXPECT_EQ(object->flags, kBitmapColourKey);
  EXPECT_EQ(object->colourKey, 0xF81Fu);
  EXPECT_EQ(kxGetPointSymbolValue(0x3801), 0);
  const kxBitmap_t* special = kxCMapViewImpl::GetSymbolSet(25);
  ASSERT_NE(special, nullptr);
  EXPECT_EQ(special->pixels, static_cast<const void*>(pixels));
  EXPECT_EQ(special->width, 4);
  EXPECT_EQ(special->flags, 0);
  EXPECT_EQ(kxCMapViewImpl::GetSymbolSet(0), icons[0]);
  // Special symbol 1 and type 0x0201 (image 557) have no image here.
  EXPECT_EQ(kxCMapViewImpl::GetSymbolSet(1), icons[1]);
  EXPECT_EQ(kxHasPointSymbol(0x0201), points[0x0201].first != nullptr);

  PegResetResources();
  for (int32_t i = 0; i < kPoints; ++i) kxSetPointSymbol(i, points[i].first, points[i].second);
  for (int32_t i = 0; i < kIcons; ++i) kxSetClassIcon(i, icons[i]);
}

// Whether most points along a line (degrees) show a colour within a pixel
// (lines cross each other and the streets, so not every point can).
double ShareAlong(CMapWidget* w, const std::vector<PegColour>& px,
                  const std::vector<std::pair<double, double>>& line, PegColour colour,
                  PegRect within = {1, 1, 238, 295}) {
  int hits = 0, tried = 0;
  for (size_t i = 1; i < line.size(); ++i)
    for (int k = 1; k < 10; ++k) {
      const double t = k / 10.0;
      PegPoint p{0, 0};
      if (!w->PositionToPoint(line[i - 1].first + t * (line[i].first - line[i - 1].first),
                              line[i - 1].second + t * (line[i].second - line[i - 1].second), &p))
        continue;
      if (p.x < within.left || p.y < within.top || p.x > within.right || p.y > within.bottom)
        continue;
      ++tried;
      bool hit = false;
      for (int dy = -1; dy <= 1 && !hit; ++dy)
        for (int dx = -1; dx <= 1 && !hit; ++dx)
          hit = px[static_cast<size_t>((p.y + dy) * 240 + p.x + dx)] == colour;
      hits += hit ? 1 : 0;
    }
  return tried == 0 ? 0.0 : static_cast<double>(hits) / tried;
}

// Points of the nav info's active track.
int32_t ActiveTrackPoints() {
  ovnBCComponent* owner = ovnCManager::GetComponent(ACTIVE_TRACK_DATA_ID);
  auto* ref = owner != nullptr
                  ? dynamic_cast<ovnCActiveTrackRef*>(owner->GetDataPtr(ACTIVE_TRACK_DATA_ID))
                  : nullptr;
  ovnCActiveTrack* track = ref != nullptr ? ref->GetTrack() : nullptr;
  if (track == nullptr || track->Lock() != 0) return 0;
  const int32_t n = track->GetPointCount();
  track->Unlock();
  return n;
}

int32_t Units(double degrees) { return static_cast<int32_t>(std::lround(degrees * 1e5)); }

// Real data on the map: two trails saved and switched on through the user
// data layer, the nav info's active track fed by the drive replayed on the
// receiver's port, and a route started on the route manager; when the map
// becomes current it draws each in its colour along its line (trails in
// their palette colours, the route 12, the active track 13). A route of
// one point then draws no line, ends or target line.
TEST_F(MapControlTest, TrailsTheActiveTrackAndAStartedRouteAreDrawnInTheirColours) {
  const trekdemo::Town& town = trekdemo::DemoTown();
  const trekdemo::Street& row = town.streets[0];     // Station Road
  const trekdemo::Street& column = town.streets[9];  // the last of the columns
  auto line = [](const trekdemo::Street& s) {
    std::vector<std::pair<double, double>> out;
    for (const auto& p : s.points) out.push_back({p.lon, p.lat});
    return out;
  };
  UdsContextPtr* context = ovnCHoldaneManager::GetUDSContext();
  ASSERT_NE(context, nullptr);
  const uint16_t colours[2] = {static_cast<uint16_t>(kxMapPaletteGet(8)),
                               static_cast<uint16_t>(kxMapPaletteGet(16))};
  const std::u16string names[2] = {u"Station walk", u"Column walk"};
  const trekdemo::Street* streets[2] = {&row, &column};
  for (int i = 0; i < 2; ++i) {
    std::vector<TrailPoint> points;
    for (const auto& p : streets[i]->points) points.push_back({p.lat, p.lon, 0, 0});
    ASSERT_TRUE(SaveActiveTrackAsTrail(*context, names[i].c_str(), points));
    TrailDetailsEdit edit;
    edit.oldName = edit.name = names[i];
    edit.colour565 = colours[i];
    edit.drawn = true;
    ASSERT_TRUE(SaveTrailDetails(*context, edit));
  }
  ovnCHoldaneManager::ReleaseUDSContext(context);

  // The drive on the receiver's port, recorded, until the active track
  // holds it.
  ovnCData<ovnTripPauseData_t> start(NAVINFO_TRACK_START_ID);
  ovnCManager::DoAction(NAVINFO_TRACK_START_ID, &start);
  const std::vector<trekdemo::DriveFix> drive = trekdemo::DemoDrive(40);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (const trekdemo::DriveFix& f : drive) {
    const std::string epoch = trekdemo::NmeaEpoch(f);
    ASSERT_EQ(::write(m_engine.ReceiverMaster(), epoch.data(), epoch.size()),
              static_cast<ssize_t>(epoch.size()));
    // One epoch at a time, as the receiver gives them.
    const int32_t before = ActiveTrackPoints();
    for (int i = 0; i < 50 && ActiveTrackPoints() == before; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  while (ActiveTrackPoints() < 5 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_LT(std::chrono::steady_clock::now(), until) << "no active track from the drive";

  CRoute route;
  const trekdemo::Street& middle = town.streets[2];  // Church Lane
  for (const auto& p : middle.points) route.AppendPosition(Units(p.lon), Units(p.lat - 0.0008));
  route.points.insert(route.points.begin(), route.points.front());
  ASSERT_EQ(CRouteManager::Instance()->StartRoute(&route, false), 0);

  // Becoming current shows what the store and the route manager hold now.
  m_map->Message(PegMessage(kPegMsgCurrent, m_map));
  EXPECT_TRUE(m_map->RouteShown());
  // The raster is drawn only with image maps loaded.
  EXPECT_EQ(m_map->Widget()->View()->GetDrawMode(),
            CMapImageManager::Instance().ImageMapsLoaded() ? 2 : 1);
  FitTown();
  // The drive's last fix stands still on the track's end.
  const std::vector<PegColour> px = Snap("mapscreens_map_control_real_data");
  CMapWidget* w = m_map->Widget();
  EXPECT_GT(ShareAlong(w, px, line(row), colours[0]), 0.5) << "the first trail";
  EXPECT_GT(ShareAlong(w, px, line(column), colours[1]), 0.5) << "the second trail";
  std::vector<std::pair<double, double>> routeLine;
  for (const CRoutePoint& p : route.points)
    routeLine.push_back({p.longitude * 1e-5, p.latitude * 1e-5});
  EXPECT_GT(ShareAlong(w, px, routeLine, static_cast<PegColour>(kxMapPaletteGet(12))), 0.5)
      << "the route";
  std::vector<std::pair<double, double>> driven;
  for (const trekdemo::DriveFix& f : drive) driven.push_back({f.at.lon, f.at.lat});
  EXPECT_GT(ShareAlong(w, px, driven, static_cast<PegColour>(kxMapPaletteGet(13))), 0.3)
      << "the active track";
  // What the map lays over it are its overlay items, each of the kind that
  // says how it is laid out: the live track (drawn above) a list of
  // points, the waypoints single points.
  ASSERT_TRUE(m_map->ShowsActiveTrack());
  const CMapOverlayItem* track = m_map->OverlayItem(&m_map->ActiveTrack());
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->GetKind(), CMapOverlayItem::kKindPointLists);
  const CMapOverlayItem* points = m_map->OverlayItem(m_map->Waypoints());
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(points->GetKind(), CMapOverlayItem::kKindSinglePoints);

  // The whole map drawn again with the view unchanged: the trails come
  // from the pixels kept of their last drawing, where they were (the
  // labels and the live track may differ by a few pixels). Zoomed in on
  // the first trail, they are drawn anew where they lie now.
  w->View()->Invalidate();
  const std::vector<PegColour> again = Snap("mapscreens_map_control_real_data_again");
  EXPECT_GT(ShareAlong(w, again, line(row), colours[0]), 0.5) << "the first trail, again";
  EXPECT_GT(ShareAlong(w, again, line(column), colours[1]), 0.5) << "the second trail, again";
  EXPECT_GT(ShareAlong(w, again, routeLine, static_cast<PegColour>(kxMapPaletteGet(12))), 0.5)
      << "the route, again";
  size_t changed = 0;
  for (size_t i = 0; i < px.size() && i < again.size(); ++i) changed += px[i] != again[i];
  EXPECT_LT(changed, px.size() / 50);
  double west = 180, east = -180, south = 90, north = -90;
  for (const auto& [lon, lat] : line(row)) {
    west = std::min(west, lon), east = std::max(east, lon);
    south = std::min(south, lat), north = std::max(north, lat);
  }
  w->FitBox(west, south - 0.001, (west + east) / 2, north + 0.001);
  const std::vector<PegColour> zoomed = Snap("mapscreens_map_control_trail_zoomed");
  EXPECT_NE(zoomed, px);
  std::vector<std::pair<double, double>> half;
  for (const auto& p : line(row))
    if (p.first <= (west + east) / 2) half.push_back(p);
  EXPECT_GT(ShareAlong(w, zoomed, half, colours[0]), 0.5) << "the first trail, zoomed in";

  // Panned down and right with the cursor on the inner rectangle's corner,
  // drawn after every few steps: each drawing moves the trails' kept
  // pixels with the map and draws only what came into view, so the first
  // trail still lies along its line (kept pixels left in place would lie
  // above it), also where it came in on the right.
  const PegRect in = w->InnerRect();
  double lon = 0, lat = 0;
  w->EnterCursorMode();
  ASSERT_TRUE(w->PointToPosition(in.right, in.bottom, &lon, &lat));
  w->SetCursorPosition(lat, lon);
  PegPoint before{0, 0};
  ASSERT_TRUE(w->PositionToPoint(line(row)[0].first, line(row)[0].second, &before));
  std::vector<PegColour> panned;
  for (int i = 0; i < 6; ++i) {
    for (int k = 0; k < 4; ++k) {
      m_map->Message(PegMessage(kPegMsgKeyDown, nullptr, 37));
      m_map->Message(PegMessage(kPegMsgKeyUp, nullptr, 37));
    }
    panned = Snap("mapscreens_map_control_trail_panned");
  }
  PegPoint after{0, 0};
  ASSERT_TRUE(w->PositionToPoint(line(row)[0].first, line(row)[0].second, &after));
  const int32_t moved = before.x - after.x;
  ASSERT_GE(moved, 48);
  EXPECT_EQ(before.y - after.y, moved);
  EXPECT_GT(ShareAlong(w, panned, line(row), colours[0]), 0.5) << "the first trail, panned";
  EXPECT_GT(ShareAlong(w, panned, line(row), colours[0],
                       {static_cast<SHORT>(239 - moved + 16), 1, 238, 295}),
            0.5)
      << "where it came into view";
  FitTown();

  // Cancelled: the route's line is gone. One point: no line, no ends, no
  // target line, nothing read past it.
  CRouteManager::Instance()->CancelRoute();
  m_map->Message(PegMessage(kPegMsgCurrent, m_map));
  EXPECT_FALSE(m_map->RouteShown());
  EXPECT_LT(ShareAlong(w, Snap("mapscreens_map_control_no_route"), routeLine,
                       static_cast<PegColour>(kxMapPaletteGet(12))),
            0.1);
  OverlayRoute shortRoute;
  shortRoute.positions = {{routeLine[0].first * 1e5, routeLine[0].second * 1e5}};
  m_map->ShowRoute(shortRoute);
  EXPECT_FALSE(m_map->RouteShown());
  const std::vector<PegColour> shortShot = Snap("mapscreens_map_control_short_route");
  EXPECT_LT(ShareAlong(w, shortShot, routeLine, static_cast<PegColour>(kxMapPaletteGet(12))), 0.1);
}

TEST_F(MapControlTest, KeysReachTheMapThroughTheControl) {
  CMapWidget* widget = m_map->Widget();
  widget->SetZoomLevel(5);
  EXPECT_EQ(m_map->Message(PegMessage(kPegMsgKeyDown, nullptr, kPegKeyRight)), 0);
  EXPECT_TRUE(widget->HasCursor());
  EXPECT_EQ(m_map->Message(PegMessage(kPegMsgKeyDown, nullptr, 5)), 0);
  EXPECT_EQ(widget->GetZoomLevel(), 4);
  m_map->Message(PegMessage(kPegMsgKeyDown, nullptr, kPegKeyCancel));
  EXPECT_FALSE(widget->HasCursor());
  Drain();
  m_map->Message(PegMessage(kPegMsgKeyDown, nullptr, 13));
  EXPECT_TRUE(m_map->KeyState().enterPressed);
  EXPECT_EQ(m_map->Message(PegMessage(kPegMsgKeyUp, nullptr, 13)), 0);
  std::vector<PegMessage> posted = Drain();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].type, kMapMsgNavigate);
  EXPECT_EQ(posted[0].param, kMapRequestMenu);
  EXPECT_EQ(posted[0].target, m_screen);
}

// The flag the data-field panel reads: a map that becomes current sets it
// (a region map does not), a hidden map or one losing the focus clears it.
TEST_F(MapControlTest, ThePanelRedrawFlagFollowsTheMapsFocus) {
  CMapControl region(9, {0, 0, 239, 296}, nullptr, nullptr, kMapModeRegion);
  const struct {
    CMapControl* map;
    WORD message;
    bool before, after;
  } steps[] = {
      {m_map, kPegMsgCurrent, false, true},    {m_map, kPegMsgNotCurrent, true, false},
      {m_map, kPegMsgCurrent, false, true},    {m_map, kPegMsgHide, true, false},
      {&region, kPegMsgCurrent, false, false}, {&region, kPegMsgNotCurrent, true, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.message);
    MapPanelRedrawFlag() = step.before;
    step.map->Message(PegMessage(step.message, step.map));
    EXPECT_EQ(MapPanelRedrawFlag(), step.after);
  }
  MapPanelRedrawFlag() = true;
  Drain();
}

}  // namespace

namespace {

// Keys for a modal screen, one step each time the kit's queue runs dry
// (after its drawing); once they run out the loop ends with result 0.
void QueueKeys(std::initializer_list<std::pair<WORD, SHORT>> keys) {
  PegKit* kit = PegKit::Current();
  auto steps = std::make_shared<std::vector<std::pair<WORD, SHORT>>>(keys);
  auto next = std::make_shared<size_t>(0);
  kit->Queue().SetDrawHook([kit] { kit->Presentation().DrawPending(); });
  kit->Queue().SetIdleHook([kit, steps, next] {
    if (*next == steps->size()) return false;
    const auto [type, key] = (*steps)[(*next)++];
    kit->Queue().Post(PegMessage(type, nullptr, key));
    return true;
  });
}

bool Drew(PegKit& kit, const std::u16string& text) {
  for (const PegTextRecord& r : kit.Screen().TextJournal())
    if (r.text == text) return true;
  return false;
}

TEST(MapModal, DegreesToMapUnitsRoundsHalvesUpwards) {
  const struct {
    double degrees;
    int32_t units;
  } rows[] = {{-0.000015, -1},    {0.000015, 2}, {-0.000016, -2},
              {8.123456, 812346}, {0, 0},        {-117.8263, -11782630}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.degrees);
    EXPECT_EQ(DegreesToMapUnits(r.degrees), r.units);
  }
  EXPECT_EQ(FloorToDouble(2.0), 2.0);
  EXPECT_EQ(FloorToDouble(2.5), 2.0);
  EXPECT_EQ(FloorToDouble(-2.5), -3.0);
}

TEST(MapModal, WithoutAMainMapNothingOpens) {
  PegKit kit{240, 297};
  int32_t out[2] = {7, 7};
  EXPECT_EQ(PickPositionOnMap(out, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(out[0], 7);
  const int32_t at[2] = {800000, 4700000};
  EXPECT_EQ(ShowPositionOnMap(at), 0);
  EXPECT_EQ(ShowPathOnMap({{1, 1}, {2, 2}}, 11, nullptr), 0);
}

// Pick: Enter answers 2 with the cursor's position (the name buffer kept:
// nothing named lies there); ESC answers 1 and writes nothing. Show: ESC leaves with 1. Path: the
// title gives its length, the button's Enter answers 2; a path of one position opens nothing. The
// zoom level and the widget come back to the main map each time.
TEST_F(MapControlTest, ModalScreensPickShowAndShowAPath) {
  // The pick screen's hint comes with the modal screens' texts.
  RegisterMapModalTexts();
  static const PegStringEntry kTexts[] = {{kKmText, u"km"}};
  PegAddStringTable(kTexts, 1);
  CMapWidget* w = m_map->Widget();
  w->SetZoomLevel(3);
  w->SetLabelMode(0);                                              // kilometres
  const trekdemo::Street& lane = trekdemo::DemoTown().streets[2];  // Church Lane
  const trekdemo::GeoPoint on{(lane.points[1].lon + lane.points[2].lon) / 2, lane.points[1].lat};
  const int32_t start[2] = {Units(on.lon), Units(on.lat)};

  int32_t out[2] = {0, 0};
  static const PegFontEntry kFonts[] = {{PegDefaultFont(), kTitleFont, 0}, {nullptr, 0, 0}};
  PegResourceRecord fonts;
  fonts.fonts = kFonts;
  PegInstallResources(fonts);
  char name[6];
  std::strcpy(name, "none");
  float height = 0;
  QueueKeys({{kPegMsgKeyDown, 13}});
  m_kit.Screen().ClearJournal();
  EXPECT_EQ(PickPositionOnMap(out, name, sizeof name, start, &height), kMapModalSelected);
  EXPECT_NEAR(out[0], start[0], 30);
  EXPECT_NEAR(out[1], start[1], 30);
  // The town's streets carry no place names: the buffer stays as it was.
  EXPECT_STREQ(name, "none");
  EXPECT_TRUE(Drew(m_kit, u"Enter to select, ESC to cancel"));
  // The height sample: the town's ground, which rises 12 m at most across it.
  EXPECT_GE(height, trekdemo::kTownGroundMetres - 1);
  EXPECT_LE(height, trekdemo::kTownGroundMetres + 13);
  EXPECT_EQ(w->GetZoomLevel(), 3);
  EXPECT_EQ(w->Parent(), m_map);
  EXPECT_EQ(LiveMapControls(), 1);

  int32_t untouched[2] = {5, 6};
  std::strcpy(name, "none");
  QueueKeys({{kPegMsgKeyDown, kPegKeyRight},
             {kPegMsgKeyUp, kPegKeyRight},
             {kPegMsgKeyDown, kPegKeyCancel}});
  EXPECT_EQ(PickPositionOnMap(untouched, name, sizeof name, start, &height), kMapModalCancelled);
  EXPECT_EQ(untouched[0], 5);
  EXPECT_EQ(untouched[1], 6);
  EXPECT_STREQ(name, "none");

  m_kit.Screen().ClearJournal();
  QueueKeys({{kPegMsgPaint, 0}, {kPegMsgKeyDown, 5}, {kPegMsgKeyDown, kPegKeyCancel}});
  EXPECT_EQ(ShowPositionOnMap(start), kMapModalCancelled);
  EXPECT_TRUE(Drew(m_kit, u"Press ESC to exit"));
  EXPECT_EQ(w->GetZoomLevel(), 3);

  const std::vector<std::pair<int32_t, int32_t>> path = {
      {Units(lane.points[0].lon), Units(lane.points[0].lat)},
      {Units(lane.points[4].lon), Units(lane.points[4].lat)}};
  const std::u16string title = PathLengthTitle(path, 0);
  EXPECT_EQ(title, u"2.00 km");  // the lane is 2,000 m long
  EXPECT_EQ(PathLengthTitle({path[0], path[0]}, 0), u"0.00 km");
  m_kit.Screen().ClearJournal();
  QueueKeys({{kPegMsgPaint, 0}, {kPegMsgKeyDown, 13}, {kPegMsgKeyUp, 13}});
  EXPECT_EQ(ShowPathOnMap(path, 11, nullptr), kMapModalSelected);
  EXPECT_TRUE(Drew(m_kit, title));
  EXPECT_EQ(w->GetZoomLevel(), 3);
  EXPECT_EQ(ShowPathOnMap({path[0]}, 11, nullptr), kMapModalNone);
  EXPECT_EQ(w->Parent(), m_map);
  m_kit.Queue().SetIdleHook(nullptr);
  m_kit.Queue().SetDrawHook(nullptr);
}

}  // namespace

namespace {

// Timer messages of n kit ticks handled, and what else went to an
// object; the navigation requests posted meanwhile.
std::vector<PegMessage> Ticks(int n) {
  std::vector<PegMessage> out;
  for (int i = 0; i < n; ++i) {
    PegThing::TimerManager()->Tick();
    for (const PegMessage& m : maptest::Drain()) {
      if (m.type != kMapMsgNavigate && m.target != nullptr)
        PegThing::Presentation()->Dispatch(m);
      else
        out.push_back(m);
    }
  }
  return out;
}

// After the first draw, twenty ticks without a map key ask for the main
// menu once (request 1); once per process, so a later draw starts nothing.
// A reload: while suspended the control takes no message and draws
// nothing, the widget lets its view go; resumed, queued pen and key input
// is dropped and the overlays come back into the new view.
TEST_F(MapControlTest, TheMainMenuAfterTheFirstDrawAndAReloadInBetween) {
  Snap("mapscreens_map_control_first_draw");
  // The first draw may have happened in an earlier test of this process.
  std::vector<PegMessage> posted = Ticks(21);
  const bool first = !posted.empty();
  if (first) {
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].type, kMapMsgNavigate);
    EXPECT_EQ(posted[0].param, CMapControl::kRequestMainMenu);
    EXPECT_EQ(posted[0].target, m_screen);  // the screen's window turns it into a screen
  }
  Snap("mapscreens_map_control_second_draw");
  EXPECT_TRUE(Ticks(21).empty()) << "asked again";

  const trekdemo::Town& town = trekdemo::DemoTown();
  CRoute route;
  route.AppendPosition(Units(town.west), Units(town.south));
  route.AppendPosition(Units(town.east), Units(town.north));
  route.AppendPosition(Units(town.east), Units(town.south));
  ASSERT_EQ(CRouteManager::Instance()->StartRoute(&route, false), 0);
  m_map->ShowOverlays();
  ASSERT_TRUE(m_map->RouteShown());
  SetMapSuspended(true);
  EXPECT_TRUE(SuspendMapView());
  EXPECT_FALSE(m_map->Widget()->HasView());
  EXPECT_EQ(m_map->Message(PegMessage(kPegMsgKeyDown, nullptr, 5)), 0);
  PegThing::MessageQueue()->Post(PegMessage(kPegMsgKeyDown, m_map, 6));
  PegThing::MessageQueue()->Post(PegMessage(kPegMsgPointerDown, m_map));
  PegThing::MessageQueue()->Post(PegMessage(kPegMsgTimer, m_map, 77));
  EXPECT_TRUE(ResumeMapView());
  SetMapSuspended(false);
  posted = maptest::Drain();
  ASSERT_EQ(posted.size(), 1u) << "the queued input is dropped";
  EXPECT_EQ(posted[0].type, kPegMsgTimer);
  EXPECT_TRUE(m_map->Widget()->HasView());
  EXPECT_TRUE(m_map->RouteShown());
  FitTown();
  std::vector<std::pair<double, double>> line = {{town.east, town.north}, {town.east, town.south}};
  EXPECT_GT(ShareAlong(m_map->Widget(), Snap("mapscreens_map_control_after_reload"), line,
                       static_cast<PegColour>(kxMapPaletteGet(12))),
            0.5);
}

// A map key that comes before the first draw (a start whose first paint is
// late) ends the start-up wait as one after it does: the draw starts no
// wait, and no main menu comes. In a process of its own the draw below is
// the first.
TEST_F(MapControlTest, AMapKeyBeforeTheFirstDrawKeepsTheMainMenuAway) {
  m_kit.Presentation().SetCurrentThing(m_map->Widget());
  EXPECT_EQ(m_map->Message(PegMessage(kPegMsgKeyDown, m_map, 5)), 0);
  EXPECT_EQ(m_map->Message(PegMessage(kPegMsgKeyUp, m_map, 5)), 0);
  Snap("mapscreens_map_control_key_first");
  EXPECT_TRUE(Ticks(21).empty()) << "the main menu came after a key";
}

}  // namespace

namespace {

// What lies at a point through the map: 80 geocaches and 50 waypoints on
// one spot give the 80 geocaches and 20 waypoints; the cursor's label names
// the first geocache there, else the first waypoint, else nothing (the
// town's streets carry no place names).
TEST_F(MapControlTest, ItemsAtAPointAndTheCursorLabelGeocachesFirst) {
  CWaypointNameCache::Instance().Clear();
  CGeocacheNameCache::Instance().Clear();
  const trekdemo::Town& town = trekdemo::DemoTown();
  const double lon = (town.west + town.east) / 2, lat = (town.south + town.north) / 2;
  auto name = [](const char* prefix, int i) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%03d", prefix, i);
    return std::u16string(text, text + std::strlen(text));
  };
  for (int i = 0; i < 80; ++i) {
    CGeocacheItem* g = CGeocacheItem::MakeNew();
    g->key = name("GC", i);
    g->longitude = Units(lon), g->latitude = Units(lat);
    ASSERT_TRUE(CGeocacheNameCache::Instance().Add(g->key, g));
  }
  for (int i = 0; i < 50; ++i) {
    CItem* w = CItem::MakeNew();
    w->key = name("WP", i);
    w->longitude = Units(lon), w->latitude = Units(lat);
    ASSERT_TRUE(CWaypointNameCache::Instance().Add(w->key, w));
  }
  CItem* alone = CItem::MakeNew();
  alone->key = u"Lonely";
  alone->longitude = Units(town.east), alone->latitude = Units(town.north);
  ASSERT_TRUE(CWaypointNameCache::Instance().Add(alone->key, alone));
  m_map->ShowOverlays();
  FitTown();

  const std::vector<MapItem> items = GetMapItemsAt(lon, lat);
  ASSERT_EQ(items.size(), kMapItemsAtMost);
  EXPECT_EQ(items[0].kind, 0);
  EXPECT_EQ(items[0].name, u"GC000");
  EXPECT_EQ(items[79].kind, 0);
  EXPECT_EQ(items[80].kind, 1);
  EXPECT_EQ(items[80].name, u"WP000");
  EXPECT_EQ(items[99].name, u"WP019");
  // Elsewhere: the one waypoint there first, then the map's objects.
  const std::vector<MapItem> corner = GetMapItemsAt(town.east, town.north);
  ASSERT_FALSE(corner.empty());
  EXPECT_EQ(corner[0].name, u"Lonely");
  for (size_t i = 1; i < corner.size(); ++i) EXPECT_EQ(corner[i].kind, 2);

  CMapWidget* w = m_map->Widget();
  auto label = [w] {
    return w->CursorLabel() != nullptr
               ? std::u16string(reinterpret_cast<const char16_t*>(w->CursorLabel()))
               : std::u16string();
  };
  w->SetCursorPosition(lat, lon);
  m_map->UpdateCursorLabel();
  EXPECT_EQ(label(), u"GC000");
  w->SetCursorPosition(town.north, town.east);
  m_map->UpdateCursorLabel();
  EXPECT_EQ(label(), u"Lonely");
  w->SetCursorPosition(town.south, town.west);
  m_map->UpdateCursorLabel();
  EXPECT_EQ(label(), u"");
  CWaypointNameCache::Instance().Clear();
  CGeocacheNameCache::Instance().Clear();
  m_map->ShowOverlays();
}

// The map's objects under a point are named by their place rows (the
// place link facet the engine makes for every feature): each of the
// town's points of interest answers its name there, the map's item lookup
// lists it by name, and the screens' terrain height goes through the map
// (none in the town).
TEST_F(MapControlTest, PointsOfInterestUnderAPointAreNamedByTheirPlaceRows) {
  CWaypointNameCache::Instance().Clear();
  CGeocacheNameCache::Instance().Clear();
  m_map->ShowOverlays();
  const trekdemo::Town& town = trekdemo::DemoTown();
  CMapWidget* w = m_map->Widget();
  w->CentreOnPosition(town.pois[0].at.lon, town.pois[0].at.lat);
  w->SetZoomLevel(8);
  size_t named = 0;
  for (const trekdemo::Poi& poi : town.pois) {
    SCOPED_TRACE(poi.name);
    w->CentreOnPosition(poi.at.lon, poi.at.lat);
    const std::vector<std::u16string> names = m_map->NamedPlacesAt(poi.at.lon, poi.at.lat);
    const std::u16string want(poi.name.begin(), poi.name.end());
    named += std::find(names.begin(), names.end(), want) != names.end();
  }
  // Points close together answer their neighbour first at times.
  EXPECT_GE(named * 4, town.pois.size() * 3);
  // What lies at a place, as the map's item lookup gives it: the map's
  // object there with the place's name.
  const trekdemo::Poi& hall = town.pois[0];
  w->CentreOnPosition(hall.at.lon, hall.at.lat);
  const std::u16string want(hall.name.begin(), hall.name.end());
  bool listed = false;
  for (const MapItem& item : GetMapItemsAt(hall.at.lon, hall.at.lat))
    listed = listed || (item.kind == 2 && item.name == want);
  EXPECT_TRUE(listed) << hall.name;
  int16_t height = 1;
  EXPECT_TRUE(GetMapElevationAt(hall.at.lon, hall.at.lat, &height));
  EXPECT_NEAR(height, trekdemo::TownGroundMetres(hall.at), 1.5);
}

}  // namespace

namespace {

// A profile stored through the saved settings reaches the map: the
// delivery (on the settings' thread) posts 0x4002, which applies the
// profile: without trail lines, waypoint names and geocache icons those
// overlays go; course up turns the map; a 0x4002 of a setting the map
// does not subscribe to (0x0D01106C) refreshes as well.
TEST_F(MapControlTest, AStoredProfileReachesTheMapThroughItsDelivery) {
  EXPECT_TRUE(m_map->ShowsSavedTracks());
  EXPECT_TRUE(m_map->ShowsWaypointNames());
  EXPECT_EQ(m_map->GeocacheMode(), 0);
  ASSERT_NE(m_map->Geocaches(), nullptr);
  CProfileSettings::Instance()->Load();
  const ProfileRecord before = *CProfileSettings::Instance()->GetProfile(0);
  ProfileRecord p = before;
  p.bytes[85] = 0;
  p.bytes[76] = 0;
  ce::put_le32(p.bytes + 80, 2);
  ce::put_le32(p.bytes + 88, 1);
  ASSERT_TRUE(
      StoreSavedSettingBytes(CProfileSettings::ProfileId(0), p.bytes, sizeof p.bytes, 1, 0));
  bool delivered = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!delivered && std::chrono::steady_clock::now() < until) {
    for (const PegMessage& m : maptest::Drain()) {
      if (m.type == CMapControl::kMsgSettingDelivered && m.target == m_map) delivered = true;
      if (m.target != nullptr) m_kit.Presentation().Dispatch(m);
    }
    if (!delivered) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(delivered);
  EXPECT_FALSE(m_map->ShowsSavedTracks());
  EXPECT_FALSE(m_map->ShowsWaypointNames());
  EXPECT_EQ(m_map->GeocacheMode(), 2);
  EXPECT_EQ(m_map->Geocaches(), nullptr);
  EXPECT_EQ(m_map->Widget()->OrientationMode(), 1);

  // Back as it was, told by a setting the map does not follow.
  ASSERT_TRUE(StoreSavedSettingBytes(CProfileSettings::ProfileId(0), before.bytes,
                                     sizeof before.bytes, 1, 0));
  CProfileSettings::Instance()->Load();
  PegMessage other(CMapControl::kMsgSettingDelivered, m_map);
  other.words[0] = 0x0D01106C;
  while (CProfileSettings::Instance()->GetProfile(0)->bytes[85] == 0 &&
         std::chrono::steady_clock::now() < until + std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    CProfileSettings::Instance()->Load();
  }
  EXPECT_EQ(m_map->Message(other), 0);
  EXPECT_TRUE(m_map->ShowsSavedTracks());
  EXPECT_EQ(m_map->Widget()->OrientationMode(), 2);
  maptest::Drain();
}

// The profile's map detail and places: Low, Medium and High draw at the
// view's detail levels 4, 2 and 0 (the engine's level while the map draws);
// with places shown the widget gets every category of the town's place
// database (1 to 6) and the points of interest are drawn, without them
// none, and the rest of the map stays as it was. Found here: the map
// widget's database counted no maps, so the view switched no categories.
TEST_F(MapControlTest, TheProfilesMapDetailAndPlacesReachTheView) {
  CProfileSettings::Instance()->Load();
  const ProfileRecord before = *CProfileSettings::Instance()->GetProfile(0);
  auto apply = [&](int32_t detail, uint8_t places) {
    ProfileRecord p = before;
    ce::put_le32(p.bytes + 72, detail);
    p.bytes[176] = places;
    // Stored as the profile screens store it: a record of another version
    // is read with its places shown.
    ASSERT_TRUE(StoreSavedSettingBytes(CProfileSettings::ProfileId(0), p.bytes, sizeof p.bytes, 1,
                                       CProfileSettings::kRecordAttribute));
    // The store is written on the settings' thread.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      CProfileSettings::Instance()->Load();
      const ProfileRecord* now = CProfileSettings::Instance()->GetProfile(0);
      if (ce::get_le32(now->bytes + 72) == ce::get_le32(p.bytes + 72) && now->bytes[176] == places)
        break;
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "the profile was not stored";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_map->RefreshSettings();
    maptest::Drain();
  };
  FitTown();
  CMapWidget* w = m_map->Widget();
  const struct { int32_t detail, level; } rows[] = {{0, 4}, {1, 2}, {2, 0}, {7, 0}};
  for (const auto& r : rows) {
    apply(r.detail, 1);
    EXPECT_EQ(w->DetailLevel(), r.level) << r.detail;
    EXPECT_EQ(w->View()->GetDetailLevel(), r.level) << r.detail;
    Snap("mapscreens_map_control_detail");
    uint8_t option = 0xFF;
    kxGetEngineOption(0, &option);
    EXPECT_EQ(option, r.level) << "the engine's level after the drawing";
  }
  const trekdemo::Town& town = trekdemo::DemoTown();
  apply(1, 1);
  EXPECT_EQ(w->PoiCategories(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
  const std::vector<PegColour> shown = Snap("mapscreens_map_control_places_shown");
  apply(1, 0);
  EXPECT_TRUE(w->PoiCategories().empty());
  const std::vector<PegColour> hidden = Snap("mapscreens_map_control_places_hidden");
  // Pixels that changed near a point of interest, and elsewhere.
  std::vector<bool> nearPoi(shown.size(), false);
  int32_t inView = 0, changedAt = 0;
  for (const trekdemo::Poi& poi : town.pois) {
    PegPoint at{0, 0};
    if (!w->PositionToPoint(poi.at.lon, poi.at.lat, &at) || at.x < 8 || at.y < 8 || at.x > 231 ||
        at.y > 288)
      continue;
    ++inView;
    bool changed = false;
    for (int dy = -8; dy <= 8; ++dy)
      for (int dx = -8; dx <= 8; ++dx) {
        const size_t i = static_cast<size_t>((at.y + dy) * 240 + at.x + dx);
        nearPoi[i] = true;
        changed = changed || shown[i] != hidden[i];
      }
    changedAt += changed ? 1 : 0;
  }
  ASSERT_GT(inView, 0);
  // Points close together share one symbol, so not every point has one.
  EXPECT_GT(2 * changedAt, inView) << "the points of interest are gone";
  size_t elsewhere = 0;
  for (size_t i = 0; i < shown.size(); ++i) elsewhere += !nearPoi[i] && shown[i] != hidden[i];
  EXPECT_LT(elsewhere, shown.size() / 100);
  apply(1, 1);
  size_t back = 0;
  const std::vector<PegColour> again = Snap("mapscreens_map_control_places_again");
  for (size_t i = 0; i < shown.size(); ++i) back += again[i] != shown[i];
  EXPECT_LT(back, shown.size() / 100) << "shown again";
  apply(ce::get_le32(before.bytes + 72), before.bytes[176]);
}

}  // namespace

namespace {

// A map reload reads the topographic line colours of the second loaded
// image again: its thin colour into palette entries 335 and 337, its thick
// one into 336. The images are real files behind the map image manager;
// the town's engine keeps its maps (the loader only notes the list). Found
// here: with the empty map standing in for the base map, the colours were
// read from the image after the second.
TEST_F(MapControlTest, AReloadTakesTheTopoColoursOfTheSecondImage) {
  AppPaths& paths = *AppPaths::Instance();
  const AppPaths saved = paths;
  paths.mapData = "\\HDD\\maps\\";
  paths.baseMapName = u"\\HDD\\maps\\base.mgi";
  paths.emptyMapName = u"\\HDD\\maps\\empty.mgi";
  auto write = [](const std::string& at, const std::vector<kxtest::ImageMember>& members) {
    maptest::WriteMapImage(at, members);
  };
  auto topo = [&](const std::string& thin, const std::string& thick) {
    write("\\HDD\\maps\\topo.imi",
          {{"add_maps.cfg", maptest::Text("2 a b\r\n")},
           {"a.ini", maptest::Text("MAP_NAME=A\r\nTOPO_THIN_COLOR=BLUE\r\n")},
           {"b.ini", maptest::Text("MAP_NAME=B\r\nTOPO_THIN_COLOR=" + thin +
                                   "\r\nTOPO_THICK_COLOR=" + thick + "\r\n")}});
  };
  write("\\HDD\\maps\\base.mgi", {{"lay_info.ini", maptest::Text("MAP_NAME=Base\r\n")}});
  write("\\HDD\\maps\\empty.mgi", {{"lay_info.ini", maptest::Text("MAP_NAME=Empty\r\n")}});
  topo("steel_blue", "Red");
  CMapImageManager& manager = CMapImageManager::Instance();
  manager.Reset();
  manager.Init();
  std::vector<std::vector<std::string>> loads;
  manager.SetEngineLoader([&](const std::vector<std::string>& list) { loads.push_back(list); });
  ASSERT_TRUE(JoinMapControlClass());
  const MapPresentationList all = manager.ScanAvailable();
  const MapPresentationPtr second = all.FindByPath(u"\\HDD\\maps\\topo.imi");
  ASSERT_NE(second, nullptr);
  manager.Enable(second);
  for (int32_t i : {335, 336, 337}) kxMapPaletteSet(i, 0x1234);

  ASSERT_TRUE(ReloadMapImages());
  ASSERT_FALSE(loads.empty());
  ASSERT_EQ(loads.back().size(), 2u);
  EXPECT_EQ(loads.back()[0], "\\HDD\\maps\\empty.mgi");
  EXPECT_EQ(loads.back()[1], "\\HDD\\maps\\topo.imi");
  EXPECT_EQ(LoadedMapImagePaths(), loads.back());
  EXPECT_EQ(kxMapPaletteGet(335), 0xF81F);
  EXPECT_EQ(kxMapPaletteGet(337), 0xF81F);
  EXPECT_EQ(kxMapPaletteGet(336), 0xF800);
  EXPECT_FALSE(MapSuspended());
  EXPECT_TRUE(m_map->Widget()->HasView());

  // The image replaced by one of other colours: the next reload takes them.
  topo("Red", "steel_blue");
  ASSERT_TRUE(ReloadMapImages());
  EXPECT_EQ(kxMapPaletteGet(335), 0xF800);
  EXPECT_EQ(kxMapPaletteGet(336), 0xF81F);
  Snap("mapscreens_map_control_topo_reload");

  manager.SetEngineLoader(nullptr);
  manager.SetMapViewGuard(nullptr, nullptr);
  manager.Reset();
  paths = saved;
}

}  // namespace
