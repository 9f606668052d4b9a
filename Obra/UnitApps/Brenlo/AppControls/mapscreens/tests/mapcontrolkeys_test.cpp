// The map control's keys over the demo town's map widget on the headless
// frame buffer: pan shows the cursor and moves it, zoom stops at the ends,
// ESC hides the cursor (a second does nothing; in a modal screen it closes
// with result 1), Enter sizes the map menu and its release asks for the
// menu once; PNG snapshots are written.
#include "mapscreens/mapcontrolkeys.h"
#include "appcontrols/brenloalarms.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "ce/framebuffer.h"
#include "ce/uiscript.h"
#include "mapscreens/mapmenu.h"
#include "peg/pegkit.h"
#include "postedmessages.h"
#include "peg/pegresource.h"
#include "ui/mapwidget.h"
#include "standins/routemanager.h"
#include "townengine.h"
#include "trekdemo/town.h"

namespace {

PegMessage Key(WORD type, SHORT key) { return PegMessage(type, nullptr, key); }

using maptest::Drain;

class MapKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_engine.Start("mapkeys", &error)) << error;
    PegResetResources();
    m_screen = new CBaseControl(50, {0, 0, 239, 296}, 0, nullptr, nullptr);
    m_kit.Presentation().Add(m_screen);
    m_map = new CBaseControl(8, {0, 0, 239, 296}, 0, nullptr, nullptr);
    m_screen->Add(m_map);
    m_widget = new CMapWidget(1, {0, 0, 239, 296}, m_engine.Database(), 100, 100);
    m_map->Add(m_widget);
    ASSERT_TRUE(m_widget->HasView());
    const trekdemo::Town& town = trekdemo::DemoTown();
    m_widget->FitBox(town.west, town.south, town.east, town.north);
    // Fitting the town leaves its cursor on; the map screen starts without.
    m_widget->LeaveCursorMode();
    CRouteManager::Instance()->CancelRoute();
    Drain();
  }
  void TearDown() override {
    Drain();
    m_kit.Presentation().Remove(m_screen, false);
    delete m_screen;
    // Alarm glue a case made goes before its engine.
    CBrenloAlarms::Destroy();
  }
  int Press(SHORT key, bool* listed = nullptr) {
    return HandleMapKey(m_widget, m_map, &m_state, Key(kPegMsgKeyDown, key), listed);
  }
  int Release(SHORT key) {
    return HandleMapKey(m_widget, m_map, &m_state, Key(kPegMsgKeyUp, key), nullptr);
  }
  // Redraws the map; the number of colours drawn.
  size_t Snap(const std::string& name) {
    m_screen->Invalidate();
    m_kit.Presentation().SetCurrentThing(m_widget);
    m_kit.Presentation().Execute();
    m_kit.Presentation().DrawPending();
    ce::write_png_565(ce::snapshot_dir() + "/" + name + ".png", m_kit.Screen().Pixels(), 240, 297);
    std::set<PegColour> colours;
    for (int y = 0; y < 297; ++y)
      for (int x = 0; x < 240; ++x) colours.insert(m_kit.Screen().GetPixel(x, y));
    return colours.size();
  }

  mwtest::TownEngine m_engine;
  PegKit m_kit{240, 297};
  CBaseControl* m_screen = nullptr;
  CBaseControl* m_map = nullptr;
  CMapWidget* m_widget = nullptr;
  MapKeyState m_state;
};

TEST_F(MapKeys, PanZoomAndEscOnTheMainScreen) {
  EXPECT_FALSE(m_widget->HasCursor());
  m_widget->SetZoomLevel(5);
  const PegPoint centre = m_widget->GetCursorPoint();
  bool listed = false;
  EXPECT_EQ(Press(kPegKeyRight, &listed), 0);
  EXPECT_TRUE(listed);
  EXPECT_TRUE(m_widget->HasCursor());
  EXPECT_EQ(Press(kPegKeyRight), 0);
  EXPECT_EQ(Press(37), 0);  // down-right
  EXPECT_EQ(Release(37), 0);
  const PegPoint moved = m_widget->GetCursorPoint();
  EXPECT_GT(moved.x, centre.x);
  EXPECT_GT(moved.y, centre.y);
  EXPECT_GT(Snap("mapscreens_map_keys_pan"), 4u) << "the town's streets over its ground";

  m_widget->SetZoomLevel(2);
  EXPECT_EQ(Press(5), 0);
  EXPECT_EQ(m_widget->GetZoomLevel(), 1);
  EXPECT_EQ(Press(5), 0);
  EXPECT_EQ(m_widget->GetZoomLevel(), 1);
  m_widget->SetZoomLevel(23);
  EXPECT_EQ(Press(6), 0);
  EXPECT_EQ(m_widget->GetZoomLevel(), 24);
  EXPECT_EQ(Press(6), 0);
  EXPECT_EQ(m_widget->GetZoomLevel(), 24);

  EXPECT_EQ(Press(kPegKeyCancel), 0);
  EXPECT_FALSE(m_widget->HasCursor());
  EXPECT_EQ(Press(kPegKeyCancel), 0);
  EXPECT_FALSE(m_widget->HasCursor());
  EXPECT_EQ(m_state.result, 0);
  EXPECT_TRUE(Drain().empty());  // no close on the main screen
  Snap("mapscreens_map_keys_esc");

  // Not a map key: the control's default.
  EXPECT_EQ(Press(44, &listed), -1);
  EXPECT_FALSE(listed);
}

TEST_F(MapKeys, EnterSizesTheMenuAndItsReleaseAsksForItOnce) {
  // A release without a press asks for nothing.
  EXPECT_EQ(Release(13), 0);
  EXPECT_TRUE(Drain().empty());
  SizeMapMenu(7, nullptr);
  // Taken here: passed on, the screen under the map would open its own
  // Enter target (found in the program: screen 21 opened, not the menu).
  EXPECT_EQ(Press(13), 0);
  EXPECT_TRUE(m_state.enterPressed);
  // Create Waypoint, Backtrack, Local Info: three rows.
  EXPECT_EQ(MapMenuLayout24().screen, (PegRect{27, 6, 208, 191}));
  EXPECT_EQ(Release(13), 0);
  EXPECT_FALSE(m_state.enterPressed);
  std::vector<PegMessage> posted = Drain();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].type, kMapMsgNavigate);
  EXPECT_EQ(posted[0].param, kMapRequestMenu);
  EXPECT_EQ(posted[0].target, m_screen);  // its window opens the screen
  EXPECT_EQ(Release(13), 0);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(MapKeys, ModalScreensCloseOnEscAndPick) {
  struct Case {
    int32_t mode;
    SHORT key;
    bool cursor;
    int32_t result;  // 0: no close
    bool view = true;
  };
  const Case cases[] = {
      {kMapModeShow, kPegKeyCancel, true, 1},
      {kMapModePick, kPegKeyCancel, true, 1},
      // Once the cursor is gone, ESC does nothing.
      {kMapModePick, kPegKeyCancel, false, 0},
      {kMapModePick, 13, false, 2},
      {kMapModeShow, 13, true, 0},
      {kMapModeRegion, 13, true, 0},
      // Without a map there is no cursor: ESC still leaves a modal screen.
      {kMapModeMain, kPegKeyCancel, false, 0, false},
      {kMapModeShow, kPegKeyCancel, false, 1, false},
      {kMapModePick, kPegKeyCancel, false, 1, false},
  };
  for (const Case& c : cases) {
    m_state = MapKeyState{};
    m_state.mode = c.mode;
    if (!c.view) m_widget->ReleaseView();
    if (c.cursor)
      m_widget->EnterCursorMode();
    else
      m_widget->LeaveCursorMode();
    Press(c.key);
    EXPECT_EQ(m_state.result, c.result) << c.mode << " " << c.key;
    EXPECT_FALSE(m_state.enterPressed);
    const std::vector<PegMessage> posted = Drain();
    if (c.result != 0) {
      ASSERT_EQ(posted.size(), 1u);
      EXPECT_EQ(posted[0].type, 6);
      EXPECT_EQ(posted[0].target, m_map);
    } else {
      EXPECT_TRUE(posted.empty());
    }
  }
}

}  // namespace
