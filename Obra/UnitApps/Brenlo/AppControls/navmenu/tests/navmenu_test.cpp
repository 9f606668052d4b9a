// The navigation menu and its commands as a user meets them: the commands
// run on the UI thread of the application's screens, their questions and
// notices answered by scripted taps and keys, the texts drawn checked, the
// edited-item slot, the shared place record and the route manager read
// after them, and the flow events followed to the screens they open.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "appcontrols/brenloalarms.h"
#include "appcontrols/controlfactory.h"
#include "brenlo/appflowmap.h"
#include "brenlo/appsingletons.h"
#include "brenlo/screenstage.h"
#include "cetest/deviceroot.h"
#include "items/namecache.h"
#include "navcommon/navtexts.h"
#include "navcommon/usersettings.h"
#include "navmenu/navmenu.h"
#include "navmenu/sharedobjects.h"
#include "standins/routemanager.h"

namespace {

using screentest::Host;
using screentest::Layouts;

// The current map as the commands see it.
class FakeMap : public CMapControlBase {
 public:
  FakeMap() : CMapControlBase(7, PegRect{0, 0, 239, 296}, 1, nullptr, nullptr) {
    SetCurrentMapControl(this);
  }
  bool IsMapCursorShown() const override { return cursor; }
  bool GetMapCenter(double* lon, double* lat) const override {
    *lon = longitude, *lat = latitude;
    return true;
  }
  bool GetMapElevationAt(double, double, double* metres) const override {
    if (!terrain) return false;
    *metres = height;
    return true;
  }
  std::vector<std::u16string> NamedPlacesAt(double, double) const override { return names; }
  bool cursor = false, terrain = false;
  double longitude = 8.0, latitude = 47.0, height = 0;
  std::vector<std::u16string> names;
};

// Screen 24 goes to 106 on event 12 and to 28 on event 8 (the
// application's flow map).
Layouts& Pages() {
  static Layouts* l = [] {
    auto* x = new Layouts;
    x->Screen(23, Layouts::Full(), {{900, "Main page 23", 10, 10, 229, 30}});
    x->Screen(24, Layouts::Full(), {{900, "Map page 24", 10, 10, 229, 30}});
    x->Screen(106, Layouts::Full(), {{900, "Waypoint editor 106", 10, 10, 229, 30}});
    x->Screen(28, Layouts::Full(), {{900, "Local info 28", 10, 10, 229, 30}});
    return x;
  }();
  return *l;
}

class NavCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    screentest::StartLog();
    RegisterNavMenuTexts();
    CUnitSettings::Instance()->SetDefaults();
    UdsLimits::Instance()->WP_GC = 1000;
    CWaypointNameCache::Instance().Clear();
    CRouteManager::Instance()->CancelRoute();
  }
  void TearDown() override {
    CRouteManager::Instance()->CancelRoute();
    SetCurrentMapControl(nullptr);
    GetEditedItemSlot().Reset();
    CBrenloAlarms::Destroy();
    ovnErrorLogForgetForTests();
  }
  static void RunOnUi(std::function<void()> job) { screentest::RunOnUi(std::move(job)); }
  static std::string Tap(int x, int y) {
    return "tap " + std::to_string(x) + " " + std::to_string(screentest::kTop + y) + "; idle";
  }
  static std::vector<int32_t> Ids(const NavMenu& menu) {
    std::vector<int32_t> out;
    for (const auto& e : menu) out.push_back(e->id);
    return out;
  }
  static std::vector<std::u16string> Texts(const NavMenu& menu) {
    std::vector<std::u16string> out;
    for (const auto& e : menu) out.push_back(e->text);
    return out;
  }
  const std::string kYes = Tap(160, 220), kNo = Tap(80, 220);
  ce::VirtualClockScope m_clock{5000};
  cetest::TempDeviceRoot m_root{"navmenu"};
};

TEST_F(NavCommands, EntriesFollowTheRouteAndTheCursor) {
  FakeMap map;
  NavMenu menu = GetNavigationMenu(nullptr);
  EXPECT_EQ(Ids(menu), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(Texts(menu),
            (std::vector<std::u16string>{u"Create Waypoint", u"Backtrack", u"Local Info"}));
  EXPECT_EQ(BuildNavigationMenu(nullptr, true, nullptr), 3);
  EXPECT_NE(dynamic_cast<CLocalInfoCommand*>(menu[2]->command.get()), nullptr);

  CRoute route;
  route.AppendPosition(800000, 4700000);
  // No guidance in this engine: the hand-off fails, the route is held.
  CRouteManager::Instance()->StartRoute(&route, false);
  ASSERT_TRUE(CRouteManager::Instance()->HasActiveRoute());
  map.cursor = true;
  menu = GetNavigationMenu(nullptr);
  EXPECT_EQ(Ids(menu), (std::vector<int32_t>{1, 2, 3, 4, 1000}));
  EXPECT_EQ(Texts(menu), (std::vector<std::u16string>{u"Create Waypoint", u"Backtrack",
                                                      u"Cancel Route", u"Local Info", u"Go To"}));
  EXPECT_EQ(BuildNavigationMenu(nullptr, true, nullptr), 5);
  auto* create = dynamic_cast<CCreateWaypointCommand*>(menu[0]->command.get());
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->control, &map);
  EXPECT_EQ(create->code, 12);
  EXPECT_NE(dynamic_cast<CCancelRouteCommand*>(menu[2]->command.get()), nullptr);
  EXPECT_NE(dynamic_cast<CGoToCommand*>(menu[4]->command.get()), nullptr);
}

TEST_F(NavCommands, CreateWaypointFillsTheSlotAndOpensTheEditor) {
  CAppScreenFlowMap flow(1);
  Host host(&flow, &Pages());
  host.Post(screentest::kOpen, 24, 0);
  ASSERT_EQ(host.Stack().front(), 24);
  FakeMap map;
  map.cursor = true;
  map.terrain = true;
  map.height = 512.5;
  // Halves go up, negative values as positive ones.
  map.longitude = -8.123455;
  map.latitude = 47.0000049;
  NavMenu menu = GetNavigationMenu(nullptr);
  RunOnUi([&] { menu[0]->command->Execute(); });
  Host::Script("idle");
  const EditedItemState<CItemHolder>& slot = GetEditedItemSlot();
  const CItemEditData& d = slot.holder.GetData();
  EXPECT_EQ(d.name, u"WP0001");
  EXPECT_EQ(d.longitude, -812345);
  EXPECT_EQ(d.latitude, 4700000);
  EXPECT_EQ(d.symbol, 8);
  EXPECT_DOUBLE_EQ(d.elevation, 512.5);
  EXPECT_TRUE(d.modified);
  EXPECT_TRUE(d.isNew);
  EXPECT_TRUE(slot.marked);
  EXPECT_EQ(slot.editMode, 1);
  EXPECT_EQ(slot.origin, &map);
  ASSERT_NE(slot.holder.GetItem(), nullptr);
  EXPECT_EQ(slot.holder.GetItem()->State(), ItemNew);
  // Flow event 12 from the map page opens the editor.
  Host::Script("snap navmenu_create_waypoint");
  EXPECT_EQ(host.Stack().front(), 106);
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Waypoint editor 106"));

  // Without the cursor and without terrain: origin 3, altitude 0.
  host.Post(screentest::kClose, 106, 0);
  ASSERT_EQ(host.Stack().front(), 24);
  map.cursor = false;
  map.terrain = false;
  map.longitude = 8.000005;
  RunOnUi([&] { CreateWaypointCommand(CCreateWaypointCommand(&map, 12, false)); });
  EXPECT_EQ(GetEditedItemSlot().editMode, 3);
  EXPECT_EQ(GetEditedItemSlot().holder.GetData().elevation, 0.0);
  EXPECT_EQ(GetEditedItemSlot().holder.GetData().longitude, 800001);

  // At the unit's point limit only the warning shows.
  UdsLimits::Instance()->WP_GC = 0;
  GetEditedItemSlot().Reset();
  host.Drawn();
  RunOnUi([&] { CreateWaypointCommand(CCreateWaypointCommand(&map, 12, false)); });
  EXPECT_TRUE(
      Host::Has({Host::Joined(host.Drawn())}, u"The point limit for this unit has been reached."));
  Host::Script(Tap(126, 220));
  EXPECT_FALSE(GetEditedItemSlot().marked);
}

TEST_F(NavCommands, BacktrackAsksThenReportsAnEmptyTrack) {
  CAppScreenFlowMap flow(1);
  Host host(&flow, &Pages());
  FakeMap map;
  // No route: "Start Backtrack?"; no keeps everything.
  RunOnUi([] { BacktrackCommand(); });
  Host::Script("snap navmenu_backtrack_question");
  EXPECT_TRUE(Host::Has({Host::Joined(host.Drawn())}, u"Start Backtrack?"));
  Host::Script(kNo);
  EXPECT_EQ(host.Stack().front(), 23);
  // Yes with no track points: the notice.
  RunOnUi([] { BacktrackCommand(); });
  Host::Script(kYes);
  Host::Script("snap navmenu_backtrack_empty");
  EXPECT_TRUE(Host::Has({Host::Joined(host.Drawn())}, u"Insufficient Track Points for Backtrack"));
  Host::Script("wait 1000; key 0x0D; idle");
  EXPECT_FALSE(CRouteManager::Instance()->HasActiveRoute());

  // With a route: no to "Cancel Route and Start BackTrack?" keeps it.
  CRoute route;
  route.AppendPosition(800000, 4700000);
  // No guidance in this engine: the hand-off fails, the route is held.
  CRouteManager::Instance()->StartRoute(&route, false);
  ASSERT_TRUE(CRouteManager::Instance()->HasActiveRoute());
  host.Drawn();
  RunOnUi([] { BacktrackCommand(); });
  EXPECT_TRUE(Host::Has({Host::Joined(host.Drawn())}, u"Cancel Route and Start BackTrack?"));
  Host::Script(kNo);
  EXPECT_TRUE(CRouteManager::Instance()->HasActiveRoute());
  // Yes cancels it for good, though the backtrack then fails.
  RunOnUi([] { BacktrackCommand(); });
  Host::Script(kYes);
  Host::Script("wait 1000; key 0x0D; idle");
  EXPECT_FALSE(CRouteManager::Instance()->HasActiveRoute());
}

TEST_F(NavCommands, CancelRouteAndGoTo) {
  CAppScreenFlowMap flow(1);
  Host host(&flow, &Pages());
  FakeMap map;
  // Nothing to cancel: no question.
  RunOnUi([] { CancelRouteCommand(); });
  EXPECT_EQ(host.Stack().front(), 23);
  // Go To without the cursor starts nothing.
  RunOnUi([] { GoToCommand(); });
  EXPECT_FALSE(CRouteManager::Instance()->HasActiveRoute());
  // With it: from the current position to the cursor.
  map.cursor = true;
  map.longitude = 8.0123449;
  map.latitude = 47.01;
  RunOnUi([] { GoToCommand(); });
  ASSERT_TRUE(CRouteManager::Instance()->HasActiveRoute());
  const CRoute* active = CRouteManager::Instance()->ActiveRoute();
  ASSERT_EQ(active->points.size(), 2u);
  EXPECT_EQ(active->points[0].kind, kRoutePointPosition);
  EXPECT_EQ(active->points[1].longitude, 801234);
  EXPECT_EQ(active->points[1].latitude, 4701000);
  EXPECT_EQ(active->points[1].name, u"Route Point 02");
  // A running route: Go To asks first; no keeps the old route.
  map.longitude = 9.0;
  RunOnUi([] { GoToCommand(); });
  EXPECT_TRUE(Host::Has({Host::Joined(host.Drawn())}, u"Cancel Route?"));
  Host::Script(kNo);
  EXPECT_EQ(CRouteManager::Instance()->ActiveRoute()->points[1].longitude, 801234);
  // Cancel Route asks; yes cancels.
  RunOnUi([] { CancelRouteCommand(); });
  Host::Script(kYes);
  EXPECT_FALSE(CRouteManager::Instance()->HasActiveRoute());
}

TEST_F(NavCommands, LocalInfoNamesThePlaceOrTheCurrentLocation) {
  CAppScreenFlowMap flow(1);
  Host host(&flow, &Pages());
  host.Post(screentest::kOpen, 24, 0);
  FakeMap map;
  RunOnUi([] { LocalInfoCommand(CLocalInfoCommand(nullptr, 8, false)); });
  CSelectedLocation* record = nullptr;
  RunOnUi([&] { record = GetPlaceRecord(); });
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->GetName(), u"Current Location");
  EXPECT_EQ(record->GetKind(), 2);
  // The shared place search client was made on the way.
  ovnCNamedObjectMap* objects = nullptr;
  RunOnUi([&] { objects = GetSharedObjectMap(); });
  ASSERT_NE(objects, nullptr);
  EXPECT_NE(objects->Find(9, nullptr), nullptr);
  EXPECT_EQ(host.Stack().front(), 28);
  host.Post(screentest::kClose, 28, 0);

  // At the cursor: the first named place there, else the position's text.
  map.cursor = true;
  map.longitude = 8.5;
  map.latitude = 47.25;
  map.names = {u"Market Cafe", u"High Street"};
  RunOnUi([] { LocalInfoCommand(CLocalInfoCommand(nullptr, 8, false)); });
  EXPECT_EQ(record->GetName(), u"Market Cafe");
  EXPECT_EQ(record->GetKind(), 0);
  EXPECT_DOUBLE_EQ(record->GetLongitude(), 8.5);
  EXPECT_DOUBLE_EQ(record->GetLatitude(), 47.25);
  host.Post(screentest::kClose, 28, 0);
  map.names.clear();
  RunOnUi([] { LocalInfoCommand(CLocalInfoCommand(nullptr, 8, false)); });
  EXPECT_NE(record->GetName().find(u' '), std::u16string::npos);
  EXPECT_NE(record->GetName(), u"Market Cafe");
}

TEST(SharedObjects, ResetGivesOneFreshBlankItemAndSetEditNameMarksIt) {
  EditedItemState<CItemHolder> slot;
  ResetEditedItemSlot(slot);
  CItem* first = slot.holder.GetItem();
  ASSERT_NE(first, nullptr);
  ResetEditedItemSlot(slot);  // the first blank item goes (ASan would tell)
  ASSERT_NE(slot.holder.GetItem(), nullptr);
  EXPECT_EQ(slot.holder.GetItem()->State(), ItemNew);
  EXPECT_TRUE(slot.holder.GetData().isNew);
  EXPECT_FALSE(slot.holder.GetData().modified);
  SetEditName(slot.holder, u"Camp");
  EXPECT_EQ(slot.holder.GetData().name, u"Camp");
  EXPECT_TRUE(slot.holder.GetData().modified);
  // Without a screen controller there is no shared map.
  EXPECT_EQ(GetSharedObjectMap(), nullptr);
  EXPECT_EQ(GetPlaceRecord(), nullptr);
}

}  // namespace
