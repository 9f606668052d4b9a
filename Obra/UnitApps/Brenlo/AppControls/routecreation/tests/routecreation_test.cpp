// A new route made as the user meets it: the add-point menu (screen 38),
// the route's points (72), the options after DONE (39) and the save
// screen (74) on the program's layouts over a user store; picks from the
// current location and the waypoint list by taps; message boxes answered
// by taps; the journal of texts drawn and snapshots.
#include <gtest/gtest.h>

#include <algorithm>

#include "appcontrols/controlfactory.h"
#include "brenlo/appflowmap.h"
#include "brenlo/applayouts.h"
#include "brenlo/appsingletons.h"
#include "brenlo/screenstage.h"
#include "brenlo/testmanager.h"
#include "keyboard/coordkeyboard.h"
#include "keyboard/skinart.h"
#include "navscreens/textentrypage.h"
#include "ce/utf.h"
#include "itemstorefixture.h"
#include "listsortowner.h"
#include "lists/itemlist.h"
#include "lists/itemlists.h"
#include "lists/pickeditems.h"
#include "navcommon/position.h"
#include "navscreens/textentry.h"
#include "routecreation/routecreation.h"
#include "routes/routecontexts.h"
#include "routes/routemanager.h"
#include "ui/widgetbuilders.h"
#include "ui/widgetfactory.h"
#include "ui/actionoverlay.h"
#include "ui/listcontrol.h"
#include "ui/scrolllist.h"
#include "ui/skinbuttons.h"
#include "userdata/udsfunctions.h"
#include "mainmapcontrol.h"
#include "mapscreens/mapcontrol.h"
#include "mapscreens/mapmodal.h"
#include "placesearch/placeresultlist.h"
#include "placesearch/placeslist.h"
#include "ui/placesearchclient.h"
#include "ui/virtuallist.h"
#include "peg/pegresource.h"
#include "townengine.h"
#include "townplaces.h"
#include "trekdemo/town.h"
#include "ui/mapwidget.h"

namespace {

using screentest::Host;
using screentest::kTop;

constexpr int kOtherScreen = 990;

// The program's own layouts with the menu of screen 38; the text entry
// screen stood in for by a plain one unless `entry`.
screentest::Layouts* MakeLayouts(bool entry) {
  auto* x = new screentest::Layouts;
  x->Screen(23, screentest::Layouts::Full(), {});
  x->tables = LayoutTables{};
  FillAppLayouts(&x->tables);
  AddRouteCreationScreens(&x->tables);
  x->tables.tags = LayoutLoader::BodyLengths();
  if (!entry) x->Screen(84, screentest::Layouts::Full(), {{900, "Text entry 84", 10, 10, 229, 30}});
  // A screen of another flow, opened over the menu.
  x->Screen(kOtherScreen, screentest::Layouts::Full(), {{900, "Other 990", 10, 10, 229, 30}});
  return x;
}
screentest::Layouts& AppLayouts() {
  static screentest::Layouts* l = MakeLayouts(false);
  return *l;
}
screentest::Layouts& EntryLayouts() {
  static screentest::Layouts* l = MakeLayouts(true);
  return *l;
}

std::string Tap(int x, int y) {
  return "tap " + std::to_string(x) + " " + std::to_string(kTop + y) + "; idle";
}
// The message boxes' answers.
const std::string kYesTap = Tap(160, 220), kNoTap = Tap(80, 220), kOkTap = Tap(126, 220);

// The screens of the flow as the tests find and tap them.
struct FlowScreens {
  template <class T>
  static T* Find(uint16_t classId) {
    for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next())
      if (auto* found = dynamic_cast<T*>(s->Find(classId, true))) return found;
    return nullptr;
  }
  static CRouteCreationScreen* Points() {
    return Find<CRouteCreationScreen>(CRouteCreationScreen::kClassId);
  }
  static CAddPointMenu* Menu() { return Find<CAddPointMenu>(CAddPointMenu::kClassId); }
  static std::string TapOn(PegThing* t) {
    EXPECT_NE(t, nullptr);
    return t == nullptr ? std::string("idle") : screentest::TapMiddle(t->Rect());
  }
  // A tap on the child of the top screen's control of that class.
  static std::string TapChild(uint16_t classId, WORD child) {
    PegThing* c = Find<PegThing>(classId);
    return TapOn(c ? c->Find(child, true) : nullptr);
  }
  // The actions over a tapped row of the points, while open.
  static CItemActionOverlay* Overlay() {
    CRouteCreationScreen* p = Points();
    for (PegThing* c = p ? p->First() : nullptr; c; c = c->Next())
      if (auto* o = dynamic_cast<CItemActionOverlay*>(c)) return o;
    return nullptr;
  }
  static CRoute* Route() {
    RouteCreationContext* c = GetRouteCreationContext();
    return c && c->route ? c->route.get() : nullptr;
  }
};

class RouteCreation : public ItemStoreTest, protected FlowScreens {
 protected:
  void SetUp() override {
    ItemStoreTest::SetUp();
    screentest::StartLog();
    RegisterWidgetBuilders();
    JoinItemListClasses();
    JoinRouteCreationScreens();
    *GetListPickMode() = 0;
    m_settings = new ListSortSettingsOwner();
    m_table[0] = {OVN_OWNER_SAVED_SETTINGS, m_settings};
    m_table[1] = {0, nullptr};
    g_pComponentTable = m_table;
    ASSERT_EQ(ovnCManager::Initialize(&m_manager, nullptr), 0);
    m_limit = UdsLimits::Instance()->RoutePoints;
    UdsLimits::Instance()->RoutePoints = 50;
    ovnPositionData_t here;
    here.m_dLongitude = 8.0;
    here.m_dLatitude = 47.0;
    here.m_nFixState = OVN_FIX_STATE_VALID;
    PositionCache().Store(here);
  }
  void TearDown() override {
    PositionCache().Store(ovnPositionData_t{});
    UdsLimits::Instance()->RoutePoints = m_limit;
    CRouteManager::Destroy();
    ovnCManager::Terminate(&m_manager);
    g_pComponentTable = nullptr;
    ItemStoreTest::TearDown();
  }
  void StoreWaypoint(const char16_t* name, int32_t lon, int32_t lat) {
    ctx_.BeginTransOrThrow();
    WaypointDetails d;
    WaypointRecord out;
    StoreNewWaypoint(d, ctx_, name, {lon, lat}, u"Flag", out);
    ctx_.CommitOrThrow();
    CWaypointNameCache::Instance().Clear();
    CWaypointNameCache::Instance().Load();
  }
  void StoreGeocache(const char16_t* id, const char16_t* name, int32_t lon, int32_t lat) {
    ctx_.BeginTransOrThrow();
    GeocacheDetails d;
    d.cacheId = id;
    d.name = name;
    d.position = {lon, lat};
    GeocacheRecord out;
    StoreNewGeocache(d, ctx_, out);
    ctx_.CommitOrThrow();
    CGeocacheNameCache::Instance().Clear();
    CGeocacheNameCache::Instance().Load();
  }
  static void AddFactories() {
    CGuiEngine::Instance()->AddFactory(&WidgetFactory::Instance());
    CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  }
  static bool Stored(const char16_t* name) {
    return CRouteManager::Instance()->RouteNameExists(name);
  }
  // From the menu the current location, then Add Point, then the
  // waypoint picked in the list.
  void TwoPoints(Host& host, bool open = true) {
    if (open) host.Post(screentest::kOpen, CAddPointMenu::kScreenId, 0);
    ASSERT_NE(Menu(), nullptr);
    Host::Script(TapChild(CAddPointMenu::kClassId, CAddPointMenu::kCurrentLocation));
    ASSERT_EQ(host.Stack().front(), CRouteCreationScreen::kScreenId);
    ASSERT_NE(Points(), nullptr);
    ASSERT_EQ(Points()->Rows().size(), 1u);
    Host::Script(TapChild(CRouteCreationScreen::kClassId, CRouteCreationScreen::kAddPoint));
    ASSERT_EQ(host.Stack().front(), CAddPointMenu::kScreenId);
    Host::Script(TapChild(CAddPointMenu::kClassId, CAddPointMenu::kWaypoint));
    ASSERT_EQ(host.Stack().front(), 97) << "the waypoint list, picking";
    EXPECT_EQ(*GetListPickMode(), 1);
    Host::Script("snap routecreate_picker; " + Tap(120, 84));
    ASSERT_NE(Points(), nullptr);
  }

  ce::VirtualClockScope m_clock{5000};
  brenlotest::TestManager m_manager;
  ListSortSettingsOwner* m_settings = nullptr;
  ovnComponentEntry_t m_table[2] = {};
  int32_t m_limit = 0;
};

TEST_F(RouteCreation, FromTheCurrentLocationAndAWaypointToTheStore) {
  StoreWaypoint(u"Old Mill", 800500, 4700400);
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  host.Post(screentest::kOpen, CAddPointMenu::kScreenId, 0);
  Host::Script("snap routecreate_menu");
  const std::vector<std::u16string> menu = host.Drawn();
  for (const char16_t* t : {u"Current Location", u"Point on Map", u"Waypoint", u"Place"})
    EXPECT_TRUE(Host::Has(menu, t)) << ce::to_utf8(t);
  ASSERT_NE(Route(), nullptr) << "the menu makes the route";
  const std::u16string name = Route()->name;
  EXPECT_FALSE(name.empty());

  TwoPoints(host, false);
  Host::Script("snap routecreate_points");
  const std::vector<std::u16string> rows = Points()->Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1], u"Old Mill");
  EXPECT_TRUE(Host::Has(host.Drawn(), name));
  EXPECT_FALSE(GetPickedItemSlot().value.has_value()) << "the pick was taken";

  // DONE leads to the options; Save Route to the save screen, whose name
  // entry renames the route; Save stores it and closes down to the map.
  Host::Script(TapChild(CRouteCreationScreen::kClassId, CRouteCreationScreen::kDone));
  ASSERT_EQ(host.Stack().front(), CRouteCreationOptions::kScreenId);
  Host::Script(TapChild(CRouteCreationOptions::kClassId, CRouteCreationOptions::kSave));
  ASSERT_EQ(host.Stack().front(), CRouteSaveScreen::kScreenId);
  Host::Script(TapChild(CRouteSaveScreen::kClassId, CRouteSaveScreen::kName));
  TextEntryData* entry = GetTextEntryData();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->title, u"Enter Route Name");
  EXPECT_EQ(entry->initial, name);
  EXPECT_EQ(entry->maxLength, 50);
  EXPECT_EQ(host.Children(CRouteSaveScreen::kScreenId), std::vector<int>{84});
  screentest::RunOnUi([] { GetTextEntryData()->result = u"Mill Walk"; });
  host.Post(screentest::kClose, 84, 0);
  screentest::RunOnUi([] {
    auto* save = Find<CRouteSaveScreen>(CRouteSaveScreen::kClassId);
    save->Message(PegMessage(kPegMsgCurrent, save, 0));
  });
  EXPECT_EQ(Route()->name, u"Mill Walk");
  Host::Script("snap routecreate_save");
  Host::Script(TapChild(CRouteSaveScreen::kClassId, CRouteSaveScreen::kSave));
  EXPECT_TRUE(Stored(u"Mill Walk"));
  EXPECT_EQ(host.Stack().front(), 23);
  EXPECT_EQ(GetRouteCreationContext(), nullptr) << "the menu went, and the context with it";

  // The route reads back with its two points.
  CRoute back;
  ASSERT_TRUE(back.LoadByName(u"Mill Walk", true));
  ASSERT_EQ(back.GetPointCount(), 2u);
  EXPECT_EQ(back.Points()[1].name, u"Old Mill");
}

TEST_F(RouteCreation, ATakenNameIsRefusedAndTheRouteStaysToBeRenamed) {
  StoreWaypoint(u"Old Mill", 800500, 4700400);
  {
    CRoute taken;
    taken.Reset(u"Taken");
    taken.AddPosition({800000, 4700000});
    taken.AddPosition({800100, 4700000});
    taken.Save();
  }
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  TwoPoints(host);
  screentest::RunOnUi([] { Route()->SetName(u"Taken"); });
  Host::Script(TapChild(CRouteCreationScreen::kClassId, CRouteCreationScreen::kDone));
  Host::Script(TapChild(CRouteCreationOptions::kClassId, CRouteCreationOptions::kSave));
  Host::Script(TapChild(CRouteSaveScreen::kClassId, CRouteSaveScreen::kSave) +
               "; snap routecreate_name_taken");
  const std::u16string drawn = Host::Joined(host.Drawn());
  EXPECT_NE(drawn.find(u"Route Taken already"), std::u16string::npos) << ce::to_utf8(drawn);
  Host::Script(kOkTap);
  EXPECT_EQ(host.Stack().front(), CRouteSaveScreen::kScreenId) << "the save screen stays";
  ASSERT_NE(Route(), nullptr);
  EXPECT_EQ(Route()->GetPointCount(), 2u);
  EXPECT_EQ(CRouteManager::Instance()->CountRoutes(), 1u);
}

TEST_F(RouteCreation, DeletingDownToNoPointsAsksToCancelAndDiscardEndsTheCreation) {
  StoreWaypoint(u"Old Mill", 800500, 4700400);
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  TwoPoints(host);
  auto deleteSelected = [](int row) {
    screentest::RunOnUi([row] {
      CScrollList* inner = Points()->Points()->InnerList();
      inner->Select(inner->GetItem(row));
      Points()->Message(PegMessage(0x4016, Points(), 0));
    });
  };
  // Two points: DONE can be pressed; one point less and it cannot. A tap
  // on the second row opens its actions; the right arrow deletes.
  PegThing* done = Points()->Find(CRouteCreationScreen::kDone, true);
  EXPECT_TRUE(done->Style() & kPegStyleEnabled);
  Host::Script(TapOn(Points()->Points()->InnerList()->GetItem(1)) +
               "; snap routecreate_point_actions");
  ASSERT_NE(Overlay(), nullptr) << "a tapped row opens its actions";
  EXPECT_EQ(Points()->SelectedRow(), 1);
  ASSERT_NE(Overlay()->SecondArrow(), nullptr);
  Host::Script(TapOn(Overlay()->SecondArrow()) + "; snap routecreate_delete_question");
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Delete Point?"));
  Host::Script(kYesTap);
  EXPECT_EQ(Overlay(), nullptr);
  ASSERT_EQ(Points()->Rows().size(), 1u);
  EXPECT_FALSE(Points()->Find(CRouteCreationScreen::kDone, true)->Style() & kPegStyleEnabled);

  // The last point: "Route is empty!", then "Cancel Create Route?"; no
  // keeps the screen open, on the empty route.
  deleteSelected(0);
  Host::Script(kYesTap + "; snap routecreate_empty");
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Route is empty!"));
  // The notice goes on a key.
  Host::Script("key 0x0D; idle; snap routecreate_cancel_question");
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Cancel Create Route?"));
  Host::Script(kNoTap);
  ASSERT_NE(Points(), nullptr);
  EXPECT_EQ(Route()->GetPointCount(), 0u);

  // Closing again and yes gives the route up: closed down to the map.
  screentest::RunOnUi([] { PegThing::Presentation()->SetCurrentThing(Points()); });
  Host::Script("key 0x1B; idle; " + kYesTap);
  EXPECT_EQ(host.Stack().front(), 23);
  EXPECT_EQ(GetRouteCreationContext(), nullptr) << "the menu went, and the context with it";
  EXPECT_EQ(CRouteManager::Instance()->CountRoutes(), 0u);
}

TEST_F(RouteCreation, AddPointAtTheLimitIsRefusedAndCancelDiscards) {
  StoreWaypoint(u"Old Mill", 800500, 4700400);
  UdsLimits::Instance()->RoutePoints = 2;
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  TwoPoints(host);
  Host::Script(TapChild(CRouteCreationScreen::kClassId, CRouteCreationScreen::kAddPoint) +
               "; snap routecreate_limit");
  EXPECT_TRUE(Host::Has(host.Drawn(), u"point limit"));
  Host::Script(kOkTap);
  EXPECT_EQ(host.Stack().front(), CRouteCreationScreen::kScreenId);

  // DONE, then Cancel and yes to "Discard route": nothing is stored.
  Host::Script(TapChild(CRouteCreationScreen::kClassId, CRouteCreationScreen::kDone));
  Host::Script(TapChild(CRouteCreationOptions::kClassId, CRouteCreationOptions::kCancel));
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Discard route"));
  Host::Script(kYesTap);
  EXPECT_EQ(host.Stack().front(), 23);
  EXPECT_EQ(CRouteManager::Instance()->CountRoutes(), 0u);
}

// A geocache picked from the menu's Geocache list joins the route with
// its name and position, and the flow goes on to the points.
TEST_F(RouteCreation, AGeocachePickedFromItsListJoinsTheRoute) {
  StoreGeocache(u"GC0042", u"Mill Cache", 800700, 4700600);
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  host.Post(screentest::kOpen, CAddPointMenu::kScreenId, 0);
  Host::Script(TapChild(CAddPointMenu::kClassId, CAddPointMenu::kGeocache));
  ASSERT_EQ(host.Stack().front(), 87) << "the geocache list, picking";
  EXPECT_EQ(Menu()->PendingPick(), CAddPointMenu::kGeocachePick);
  // The list's back step names a class id, not a screen: the pick once
  // stayed in the list, taken for a screen without a layout.
  Host::Script("snap routecreate_geocache_picker; " + Tap(120, 84));
  ASSERT_NE(Points(), nullptr);
  ASSERT_EQ(Route()->GetPointCount(), 1u);
  const CRoutePoint& point = Route()->Points()[0];
  EXPECT_EQ(point.name, u"Mill Cache");
  EXPECT_EQ(point.longitude, 800700);
  EXPECT_EQ(point.latitude, 4700600);
  EXPECT_EQ(Points()->Rows(), (std::vector<std::u16string>{u"Mill Cache"}));
  EXPECT_FALSE(GetPickedItemSlot().value.has_value()) << "the pick was taken";
}

// The menu stays under what it opened itself, and under a first cover;
// covered again by a screen it did not open, an empty route's menu closes
// as by Back and the creation ends.
TEST_F(RouteCreation, TheMenuClosesWhenCoveredASecondTimeByAnotherScreen) {
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  host.Post(screentest::kOpen, CAddPointMenu::kScreenId, 0);
  ASSERT_NE(Menu(), nullptr);
  // A pick list it opened, left without a pick: the menu is back.
  Host::Script(TapChild(CAddPointMenu::kClassId, CAddPointMenu::kWaypoint));
  ASSERT_EQ(host.Stack().front(), 97);
  Host::Script("key 0x1B; idle");
  ASSERT_EQ(host.Stack().front(), CAddPointMenu::kScreenId);
  ASSERT_NE(Menu(), nullptr);
  EXPECT_EQ(Route()->GetPointCount(), 0u);
  EXPECT_TRUE(Menu()->Find(CAddPointMenu::kWaypoint, true)->Status() & kPegStatCurrent)
      << "the keys came back to the item";
  // Another flow's screen over it: the menu closes, the context with it.
  host.Post(screentest::kOpen, kOtherScreen, 1);
  Host::Script("idle");
  EXPECT_EQ(host.Stack().front(), kOtherScreen);
  EXPECT_EQ(Menu(), nullptr);
  EXPECT_EQ(GetRouteCreationContext(), nullptr);
  const std::vector<int> stack = host.Stack();
  EXPECT_EQ(std::count(stack.begin(), stack.end(), CAddPointMenu::kScreenId), 0);
}

// The name entry asked from the save screen, a screen opened inside it:
// the keyboard is on the frame buffer at once, and the typed name comes
// back to the route when the entry is confirmed.
TEST_F(RouteCreation, TheNameEntryShowsAtOnceAndTheTypedNameComesBack) {
  StoreWaypoint(u"Old Mill", 800500, 4700400);
  std::string error;
  ASSERT_TRUE(kbskins::WriteCoordKeyboardSkins(
      (root_ / "gui" / "Buttons" / "Keyboard").string(),
      kbskins::FaceHeight(46, 296, PegDefaultFont()->height), "", &error))
      << error;
  JoinTextEntryPage();
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &EntryLayouts());
  screentest::RunOnUi([] { CGuiEngine::Instance()->SetGraphicsPath("\\gui\\"); });
  TwoPoints(host);
  Host::Script(TapChild(CRouteCreationScreen::kClassId, CRouteCreationScreen::kDone));
  Host::Script(TapChild(CRouteCreationOptions::kClassId, CRouteCreationOptions::kSave));
  ASSERT_EQ(host.Stack().front(), CRouteSaveScreen::kScreenId);
  host.Drawn();
  Host::Script(TapChild(CRouteSaveScreen::kClassId, CRouteSaveScreen::kName) +
               "; snap routecreate_name_entry");
  EXPECT_EQ(host.Children(CRouteSaveScreen::kScreenId), std::vector<int>{84});
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Enter Route Name")) << "drawn without further input";
  CTextEntryPage* page = Find<CTextEntryPage>(3068);
  ASSERT_NE(page, nullptr);
  auto* keyboard = dynamic_cast<CCoordinateKeyboard*>(page->Keyboard());
  ASSERT_NE(keyboard, nullptr);
  auto key = [&](WORD id) {
    CMultiLineKey* k = keyboard->SkinKeyById(id);
    EXPECT_NE(k, nullptr) << id;
    return k == nullptr ? std::string("idle") : screentest::TapMiddle(k->Rect());
  };
  for (int n = 0; n < 64 && !keyboard->Entry().empty(); ++n) Host::Script(key(kKeyBackspace));
  ASSERT_TRUE(keyboard->Entry().empty());
  if (keyboard->PageType() != kPageLetters) Host::Script(key(kKeyLetters));
  for (char16_t c : std::u16string(u"MILL")) Host::Script(key(static_cast<WORD>(c - u'A' + 1)));
  const std::u16string typed = keyboard->Entry();
  ASSERT_EQ(typed.size(), 4u);
  Host::Script(key(kKeyOk));
  EXPECT_EQ(host.Stack().front(), CRouteSaveScreen::kScreenId);
  EXPECT_TRUE(host.Children(CRouteSaveScreen::kScreenId).empty()) << "the entry went";
  ASSERT_NE(Route(), nullptr);
  EXPECT_EQ(Route()->name, typed);
  Host::Script(TapChild(CRouteSaveScreen::kClassId, CRouteSaveScreen::kSave));
  EXPECT_TRUE(Stored(typed.c_str()));
}

}  // namespace

namespace {

// On the demo town's maps, with the main map control that lends the modal
// map its widget: a device always has a map to show.
class RouteCreationOnTheTown : public ::testing::Test, protected FlowScreens {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_engine.Start("routecreation_town", &error)) << error;
    screentest::StartLog();
    RegisterWidgetBuilders();
    JoinItemListClasses();
    JoinRouteCreationScreens();
    ASSERT_TRUE(JoinPlaceSearchScreens());
    RegisterMapModalTexts();
    *GetListPickMode() = 0;
    const ovnPositionData_t here = townplaces::StandInTheTownsCentre(true);
    CPlaceSearchClient::SetSearchCentre(here.m_dLongitude, here.m_dLatitude);
  }
  void TearDown() override {
    CPlaceSearchClient::SetSearchCentre(0, 0);
    PositionCache().Store(ovnPositionData_t{});
    CRouteManager::Destroy();
    m_engine.Stop();
  }
  // A tap on the row of the top result list (screen 96) showing `text`.
  static std::string TapResultRow(const std::u16string& text) {
    CPlaceResultList* list = nullptr;
    for (PegThing* s = PegKit::Current()->Presentation().First(); s && !list; s = s->Next())
      if (s->Id() == CPlaceResultList::kScreenId)
        for (PegThing* c = s->First(); c && !list; c = c->Next())
          list = dynamic_cast<CPlaceResultList*>(c);
    EXPECT_NE(list, nullptr);
    if (list == nullptr) return "idle";
    for (int32_t i = 0; i < list->RowCount(); ++i)
      if (list->RowText(i) == text) return TapOn(list->List()->InnerList()->GetItem(i));
    ADD_FAILURE() << ce::to_utf8(text);
    return "idle";
  }
  mwtest::TownEngine m_engine;
  maptest::MainMapControl m_map;
};

// The menu's Place: the map, the category, then a place of the town's
// nearest picked from the places list; the place joins the route with its
// name and position and the flow goes on to the points.
TEST_F(RouteCreationOnTheTown, APlacePickedThroughThePlaceSearchJoinsTheRoute) {
  CAppScreenFlowMap flow(1);
  CGuiEngine::Instance()->AddFactory(&WidgetFactory::Instance());
  CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  Host host(&flow, &AppLayouts());
  host.Post(screentest::kOpen, CAddPointMenu::kScreenId, 0);
  Host::Script(TapChild(CAddPointMenu::kClassId, CAddPointMenu::kPlace));
  ASSERT_EQ(host.Stack().front(), CPlaceResultList::kScreenId);
  EXPECT_EQ(*GetListPickMode(), 1);
  Host::Script(TapResultRow(u"Points of Interest|(Town.imi)"));
  Host::Script(TapResultRow(u"Food"));
  ASSERT_EQ(host.Stack().front(), 75) << "the places list, picking";
  CItemListScreen* places = Find<CItemListScreen>(CPlacesListProvider::kClassId);
  ASSERT_NE(places, nullptr);
  ASSERT_GT(places->RowCount(), 0);
  auto* provider = std::any_cast<CPlacesListProvider*>(places->Provider().GetAny());
  const std::u16string name = provider->Entries()[0].name;
  Host::Script("snap routecreate_place_picker; " + Tap(120, 84));
  ASSERT_NE(Points(), nullptr);
  ASSERT_EQ(Route()->GetPointCount(), 1u);
  EXPECT_EQ(Route()->Points()[0].name, name);
  EXPECT_NE(Route()->Points()[0].longitude, 0);
  EXPECT_EQ(Points()->Rows(), (std::vector<std::u16string>{name}));
  EXPECT_FALSE(GetPickedItemSlot().value.has_value()) << "the pick was taken";
}

// A tap on a row of the new route's points and its left action show that
// point on the modal map, titled "Press ESC to exit", the cursor on it; ESC leaves the map
// and the points are there again, the widget back on the main map.
TEST_F(RouteCreationOnTheTown, APointsRowShowsItsPointOnTheModalMapUntilEsc) {
  CAppScreenFlowMap flow(1);
  CGuiEngine::Instance()->AddFactory(&WidgetFactory::Instance());
  CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  Host host(&flow, &AppLayouts());
  screentest::RunOnUi([this] { ASSERT_TRUE(m_map.Make()); });
  // The stage's fonts lack the map title's: the kit's own stands in.
  static const PegFontEntry kFonts[] = {{PegDefaultFont(), kTitleFont, 0}, {nullptr, 0, 0}};
  PegResourceRecord fonts;
  fonts.fonts = kFonts;
  screentest::RunOnUi([&] { PegInstallResources(fonts); });
  host.Post(screentest::kOpen, CAddPointMenu::kScreenId, 0);
  Host::Script(TapChild(CAddPointMenu::kClassId, CAddPointMenu::kCurrentLocation));
  ASSERT_NE(Points(), nullptr);
  ASSERT_EQ(Route()->GetPointCount(), 1u);
  const CRoutePoint point = Route()->Points()[0];
  PegThing* row = Points()->Points()->InnerList()->GetItem(0);
  ASSERT_NE(row, nullptr);
  host.Drawn();

  // The row's actions, then the left arrow.
  Host::Script(TapOn(row));
  ASSERT_NE(Overlay(), nullptr);
  ASSERT_NE(Overlay()->FirstArrow(), nullptr);
  Host::Script(TapOn(Overlay()->FirstArrow()) + "; snap routecreate_point_on_map");
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Press ESC to exit"));
  bool lent = false;
  double lon = 0, lat = 0;
  screentest::RunOnUi([&] {
    lent = TheMapWidget()->Parent() != MainMapControl();
    TheMapWidget()->GetCursorPosition(&lon, &lat);
  });
  EXPECT_TRUE(lent) << "the modal map holds the widget";
  // Within a pixel's worth of the point at the modal map's scale.
  EXPECT_NEAR(lon * 1e5, point.longitude, 50);
  EXPECT_NEAR(lat * 1e5, point.latitude, 50);

  Host::Script("key 0x1B; idle");
  bool back = false;
  screentest::RunOnUi([&] { back = TheMapWidget()->Parent() == MainMapControl(); });
  EXPECT_TRUE(back);
  EXPECT_EQ(host.Stack().front(), CRouteCreationScreen::kScreenId);
  ASSERT_NE(Points(), nullptr);
  EXPECT_EQ(Points()->Rows().size(), 1u);
  screentest::RunOnUi([this] { m_map.Remove(); });
}

}  // namespace
