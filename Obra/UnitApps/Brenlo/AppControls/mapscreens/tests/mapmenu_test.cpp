// The map menu as a user meets it: layout 24 sized to the navigation
// menu's actions and opened on the application's screens, its rows, the
// wrap of the up and down keys, a choice running its command and the Go To
// action closing the menu first; PNG snapshots are written.
#include "mapscreens/mapmenu.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appcontrols/brenloalarms.h"
#include "appcontrols/controlfactory.h"
#include "brenlo/appflowmap.h"
#include "brenlo/screenstage.h"
#include "cetest/deviceroot.h"
#include "navmenu/navcommands.h"
#include "peg/pegkit.h"
#include "standins/routemanager.h"
#include "ui/guiengine.h"
#include "ui/listcontrol.h"
#include "ui/scrolllist.h"

namespace {

using screentest::Host;
using screentest::Layouts;

class FakeMap : public CMapControlBase {
 public:
  FakeMap() : CMapControlBase(7, PegRect{0, 0, 239, 296}, 1, nullptr, nullptr) {
    SetCurrentMapControl(this);
  }
  ~FakeMap() override { SetCurrentMapControl(nullptr); }
  bool IsMapCursorShown() const override { return cursor; }
  bool GetMapCenter(double* lon, double* lat) const override {
    *lon = 8.0, *lat = 47.0;
    return true;
  }
  bool GetMapElevationAt(double, double, double*) const override { return false; }
  std::vector<std::u16string> NamedPlacesAt(double, double) const override { return {}; }
  bool cursor = false;
};

// Screen 24 as the layout has it after SizeMapMenu.
Layouts* MenuPages(const PegRect& r) {
  auto* x = new Layouts;
  x->Screen(23, Layouts::Full(), {{900, "Map page 23", 10, 10, 229, 30}});
  x->Screen(24, Layouts::Frame(r.left, r.top, r.right, r.bottom), {},
            {{kMapMenuClass, kMapMenuClass, r.left, r.top, r.right, r.bottom}});
  return x;
}

CMapMenuList* FindMenu(PegThing* t) {
  for (PegThing* c = t->First(); c != nullptr; c = c->Next()) {
    if (auto* m = dynamic_cast<CMapMenuList*>(c)) return m;
    if (CMapMenuList* m = FindMenu(c)) return m;
  }
  return nullptr;
}

class MapMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    screentest::StartLog();
    RegisterNavMenuTexts();
    RegisterMapMenuTexts();
    ASSERT_TRUE(JoinMapMenuClass());
    CRouteManager::Instance()->CancelRoute();
  }
  void TearDown() override {
    CRouteManager::Instance()->CancelRoute();
    CBrenloAlarms::Destroy();
    ovnErrorLogForgetForTests();
  }
  static void RunOnUi(std::function<void()> job) { screentest::RunOnUi(std::move(job)); }
  // Runs `job` with the open menu on the UI thread.
  static void WithMenu(std::function<void(CMapMenuList*)> job) {
    RunOnUi([&] {
      CMapMenuList* menu =
          FindMenu(&CGuiEngine::Instance()->GetScreenManager()->Kit()->Presentation());
      ASSERT_NE(menu, nullptr);
      job(menu);
    });
  }
  static void Key(CMapMenuList* menu, SHORT key) {
    menu->Message(PegMessage(kPegMsgKeyDown, menu, key));
  }
  static int Selected(CMapMenuList* menu) { return menu->List()->InnerList()->GetSelectedIndex(); }
  // Sizes layout 24 for `count` actions and opens it on the screens.
  std::unique_ptr<Host> OpenMenu(int32_t count) {
    SizeMapMenu(count, &m_rect);
    m_pages.reset(MenuPages(m_rect));
    CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
    auto host = std::make_unique<Host>(&m_flow, m_pages.get());
    host->Post(screentest::kOpen, 24, 0);
    return host;
  }
  ce::VirtualClockScope m_clock{5000};
  cetest::TempDeviceRoot m_root{"mapmenu"};
  CAppScreenFlowMap m_flow{1};
  std::unique_ptr<Layouts> m_pages;
  PegRect m_rect{};
};

TEST_F(MapMenu, SizedToTheActions) {
  struct Case {
    int32_t count;
    PegRect screen, bottom;
    SHORT listBottom;
  };
  const Case cases[] = {
      {3, {27, 6, 208, 191}, {27, 180, 213, 191}, 180},
      {7, {27, 6, 186, 291}, {27, 280, 213, 291}, 280},
      {5, {27, 6, 208, 291}, {27, 280, 213, 291}, 280},
      // Back to fewer: the sizes of the last call only.
      {1, {27, 6, 208, 91}, {27, 80, 213, 91}, 80},
  };
  for (const Case& c : cases) {
    PegRect out{};
    SizeMapMenu(c.count, &out);
    const MapMenuLayout& l = MapMenuLayout24();
    EXPECT_EQ(out, c.screen) << c.count;
    EXPECT_EQ(l.control, c.screen) << c.count;
    EXPECT_EQ(l.bottom.rect, c.bottom) << c.count;
    EXPECT_EQ(l.list.bottom, c.listBottom) << c.count;
    // The title and the list keep their right edges.
    EXPECT_EQ(l.title.rect, (PegRect{27, 6, 213, 30}));
    EXPECT_EQ(l.list.right, 223);
    EXPECT_EQ(l.title.stringId, 792);
  }
}

TEST_F(MapMenu, KeysWrapAndAChoiceRunsItsCommand) {
  FakeMap map;
  map.cursor = true;
  CRoute route;
  route.AppendPosition(800000, 4700000);
  // No guidance in this engine: the hand-off fails, the route is held.
  CRouteManager::Instance()->StartRoute(&route, false);
  ASSERT_TRUE(CRouteManager::Instance()->HasActiveRoute());
  const int32_t count = BuildNavigationMenu(nullptr, true, nullptr);
  ASSERT_EQ(count, 5);
  {
    std::unique_ptr<Host> opened = OpenMenu(count);
    Host& host = *opened;
    ASSERT_EQ(host.Stack().front(), 24);
    EXPECT_EQ(host.TopRect(), m_rect);
    const std::vector<std::u16string> drawn = host.Drawn();
    EXPECT_TRUE(Host::Has(drawn, u"Options"));
    for (const char16_t* t : {u"Create Waypoint", u"Backtrack", u"Cancel Route", u"Local Info"})
      EXPECT_TRUE(Host::Has(drawn, t));
    Host::Script("snap mapscreens_map_menu");

    WithMenu([&](CMapMenuList* menu) {
      ASSERT_EQ(menu->Actions().size(), 5u);
      EXPECT_EQ(menu->List()->InnerList()->Count(), 5);
      EXPECT_EQ(Selected(menu), 0);
      Key(menu, kPegKeyUp);
      EXPECT_EQ(Selected(menu), 4);
      Key(menu, kPegKeyDown);
      EXPECT_EQ(Selected(menu), 0);
      // Cancel Route asks first.
      menu->List()->InnerList()->SelectIndex(2);
      menu->Message(PegMessage(kListMsgRowTapped, menu, 0));
    });
    EXPECT_TRUE(Host::Has({Host::Joined(host.Drawn())}, u"Cancel Route?"));
    Host::Script("tap 160 " + std::to_string(screentest::kTop + 220) + "; idle");
    EXPECT_FALSE(CRouteManager::Instance()->HasActiveRoute());
    // The question took the focus: the menu closed itself.
    Host::Script("idle");
    EXPECT_EQ(host.Stack().front(), 23);
  }
}

TEST_F(MapMenu, GoToClosesTheMenuBeforeItRuns) {
  FakeMap map;
  map.cursor = true;
  const int32_t count = BuildNavigationMenu(nullptr, true, nullptr);
  ASSERT_EQ(count, 4);
  {
    std::unique_ptr<Host> opened = OpenMenu(count);
    Host& host = *opened;
    ASSERT_EQ(host.Stack().front(), 24);
    bool queued = false;
    WithMenu([&](CMapMenuList* menu) {
      ASSERT_EQ(menu->Actions().back()->id, kNavMenuGoToId);
      menu->List()->InnerList()->SelectIndex(3);
      menu->Message(PegMessage(kListMsgActivate, menu, 100));
      // The command ran, after the close was queued.
      queued = CRouteManager::Instance()->HasActiveRoute();
    });
    EXPECT_TRUE(queued);
    Host::Script("idle");
    EXPECT_EQ(host.Stack().front(), 23);
  }
}

TEST_F(MapMenu, AChoiceWithoutRowsDoesNothing) {
  {
    std::unique_ptr<Host> opened = OpenMenu(3);
    Host& host = *opened;
    WithMenu([&](CMapMenuList* menu) {
      menu->List()->RemoveAllRows();
      menu->Message(PegMessage(kListMsgActivate, menu, 100));
      Key(menu, kPegKeyUp);
      Key(menu, kPegKeyDown);
    });
    EXPECT_EQ(host.Stack().front(), 24);
  }
}

}  // namespace
