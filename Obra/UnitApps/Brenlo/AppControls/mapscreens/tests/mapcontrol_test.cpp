// The map control made by the control factory over the demo town (the
// engine started from the demo device's WinCE.ini): its widget shows the
// town with the set-up tables applied, a route is attached (one of fewer
// than two points draws nothing), the
// map keys reach HandleMapKey through the control, and the control answers
// the navigation commands' questions. PNG snapshots are written.
#include "mapscreens/mapcontrol.h"
#include "mapscreens/routeoverlays.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ce/bytes.h"
#include "ce/framebuffer.h"
#include "ce/uiscript.h"
#include "kx/raster/canvas.h"
#include "peg/pegkit.h"
#include "postedmessages.h"
#include "peg/pegresource.h"
#include "standins/routemanager.h"
#include "townengine.h"
#include "trekdemo/town.h"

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
    // Scale texts of two levels in the metric slot.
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
  // The set-up tables reached the widget: scale texts at every level.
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
  EXPECT_FALSE(m_map->GetMapElevationAt(lon, lat, &metres));  // the town has no terrain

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

TEST_F(MapControlTest, ARouteIsAttachedAndAShortOneDrawsNothing) {
  FitTown();
  m_map->Widget()->LeaveCursorMode();
  const std::vector<PegColour> bare = Snap("mapscreens_map_control_bare");
  const trekdemo::Town& town = trekdemo::DemoTown();
  auto units = [](double degrees) { return static_cast<int32_t>(degrees * 1e5); };
  OverlayRoute route;
  route.positions = {{units(town.west), units(town.south)},
                     {units((town.west + town.east) / 2), units(town.north)},
                     {units(town.east), units(town.south)}};
  m_map->ShowRoute(route);
  EXPECT_TRUE(m_map->RouteShown());
  Snap("mapscreens_map_control_route");

  // One point: no line, no ends, no target line, nothing read past it.
  route.positions.resize(1);
  m_map->ShowRoute(route);
  EXPECT_FALSE(m_map->RouteShown());
  EXPECT_EQ(Snap("mapscreens_map_control_short_route"), bare);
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
}

}  // namespace
