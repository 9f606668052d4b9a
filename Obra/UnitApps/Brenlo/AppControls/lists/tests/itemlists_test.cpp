// The waypoint and geocache lists as a user meets them: the program's own
// layouts on the GUI engine, over 1,000 stored waypoints and 200 stored
// geocaches in a user store; scripted taps and keys, the kit's journal of
// texts drawn and the frame buffer read back (snapshots under the build's
// snapshot folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "brenlo/applayouts.h"
#include "brenlo/screenstage.h"
#include "listsortowner.h"
#include "itemstorefixture.h"
#include "items/itemholder.h"
#include "items/itemvalues.h"
#include "lists/itemlists.h"
#include "mainmapcontrol.h"
#include "navcommon/position.h"
#include "navcommon/savedsetting.h"
#include "navscreens/textentry.h"
#include "peg/pegresource.h"
#include "routes/routedisplay.h"
#include "routes/routemanager.h"
#include "routes/routepoints.h"
#include "ovnsavedsettingdata.h"
#include "brenlo/testmanager.h"
#include "ui/actionoverlay.h"
#include "ui/dropdown.h"
#include "ui/listcontrol.h"
#include "ui/virtuallist.h"
#include "ui/widgetbuilders.h"
#include "ui/widgetfactory.h"
#include "appcontrols/controlfactory.h"
#include "userdata/udsgeocache.h"

namespace {

using screentest::Host;
using screentest::kTop;

screentest::Layouts& AppLayouts() {
  static auto* l = [] {
    auto* x = new screentest::Layouts;
    x->Screen(23, screentest::Layouts::Full(), {});
    x->tables = LayoutTables{};
    FillAppLayouts(&x->tables);
    x->tables.tags = LayoutLoader::BodyLengths();
    // Where the screens the lists open would be.
    x->Screen(84, screentest::Layouts::Full(), {{900, "Text entry 84", 10, 10, 229, 30}});
    x->Screen(106, screentest::Layouts::Full(), {{900, "Waypoint 106", 10, 10, 229, 30}});
    x->Screen(108, screentest::Layouts::Full(), {{900, "Geocache 108", 10, 10, 229, 30}});
    return x;
  }();
  return *l;
}

using SettingsOwner = ListSortSettingsOwner;

std::string Tap(int x, int y) {
  return "tap " + std::to_string(x) + " " + std::to_string(kTop + y) + "; idle";
}

class ItemLists : public ItemStoreTest {
 protected:
  void SetUp() override {
    ItemStoreTest::SetUp();
    screentest::StartLog();
    RegisterWidgetBuilders();
    JoinItemListClasses();
    *GetListPickMode() = 0;
    m_settings = new SettingsOwner();
    m_table[0] = {OVN_OWNER_SAVED_SETTINGS, m_settings};
    m_table[1] = {0, nullptr};
    g_pComponentTable = m_table;
    ASSERT_EQ(ovnCManager::Initialize(&m_manager, nullptr), 0);
  }
  void TearDown() override {
    ovnCManager::Terminate(&m_manager);
    g_pComponentTable = nullptr;
    ItemStoreTest::TearDown();
  }
  // n waypoints "Wp 0000".. east of the current position, one step further
  // each, the newest the last; then the caches read the store.
  void StoreWaypoints(int n) {
    PositionTriple here;
    GetCurrentPosition(&here, nullptr);
    ctx_.BeginTransOrThrow();
    for (int i = 0; i < n; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "Wp %04d", (i * 7919) % n);  // not stored in name order
      WaypointDetails d;
      d.hasTime = true;
      d.time.dwLowDateTime = static_cast<DWORD>(1000 + i);
      d.time.dwHighDateTime = 30000000;
      WaypointRecord out;
      const std::u16string wide(name, name + std::char_traits<char>::length(name));
      StoreNewWaypoint(d, ctx_, wide.c_str(),
                       {RoundToMapUnit(here.longitude) + 10 * ((i * 7919) % n + 1),
                        RoundToMapUnit(here.latitude)},
                       u"Flag", out);
    }
    ctx_.CommitOrThrow();
  }
  void StoreGeocaches(int n) {
    ctx_.BeginTransOrThrow();
    for (int i = 0; i < n; ++i) {
      char id[16], name[24];
      std::snprintf(id, sizeof id, "GC%04d", i);
      std::snprintf(name, sizeof name, "Cache %03d", n - 1 - i);
      GeocacheDetails d;
      d.cacheId = std::u16string(id, id + std::char_traits<char>::length(id));
      d.name = std::u16string(name, name + std::char_traits<char>::length(name));
      d.position = {800000 + i, 4700000};
      GeocacheRecord out;
      StoreNewGeocache(d, ctx_, out);
    }
    ctx_.CommitOrThrow();
  }
  static void AddFactories() {
    CGuiEngine::Instance()->AddFactory(&WidgetFactory::Instance());
    CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  }
  // The closed child screen leaves the keys with the list's screen window;
  // the user's next touch of the list gives them back to it.
  static void Refocus() {
    screentest::RunOnUi(
        [] { PegThing::Presentation()->SetCurrentThing(Screen()->List()->InnerList()); });
  }
  static CItemListScreen* Screen() {
    for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next())
      if (auto* found = dynamic_cast<CItemListScreen*>(s->Find(3215, true))) return found;
    for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next())
      if (auto* found = dynamic_cast<CItemListScreen*>(s->Find(3223, true))) return found;
    return nullptr;
  }
  // The texts of the rows shown, top first.
  static std::vector<std::u16string> Rows(int n) {
    std::vector<std::u16string> out;
    CItemListScreen* s = Screen();
    for (int i = 0; s && i < n && i < s->Provider().GetCount(); ++i)
      out.push_back(s->Provider().GetText(i));
    return out;
  }
  void Choose(int option) {
    screentest::RunOnUi([option] {
      CItemListScreen* s = Screen();
      s->Selector()->SelectIndex(option);
      s->Message(PegMessage(PegSignalType(1010, kPegSigListSelect), s, 0));
    });
  }
  static std::vector<uint8_t> SortSetting() {
    std::vector<uint8_t> bytes(12, 0xEE);
    ReadSavedSettingExact(kListSortSettingId, bytes.data(), 12, 0);
    return bytes;
  }

  ce::VirtualClockScope m_clock{5000};
  brenlotest::TestManager m_manager;
  SettingsOwner* m_settings = nullptr;
  ovnComponentEntry_t m_table[2] = {};
};

TEST_F(ItemLists, AThousandWaypointsByNearestNameDateAndSearchAndBackKeepsTheSort) {
  StoreWaypoints(1000);
  CWaypointNameCache::Instance().Load();
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  host.Post(screentest::kOpen, 97, 0);
  ASSERT_EQ(host.Stack().front(), 97);
  ASSERT_NE(Screen(), nullptr);
  Host::Script("snap lists_waypoints_nearest");
  std::vector<std::u16string> drawn = host.Drawn();
  EXPECT_TRUE(Host::Has(drawn, u"Select Waypoint"));
  EXPECT_TRUE(Host::Has(drawn, u"by: Nearest"));
  EXPECT_TRUE(Host::Has(drawn, u"Wp 0000"));
  EXPECT_EQ(Screen()->Provider().GetCount(), 1000);
  EXPECT_EQ(Rows(3), (std::vector<std::u16string>{u"Wp 0000", u"Wp 0001", u"Wp 0002"}));
  EXPECT_EQ(Screen()->Provider().GetIcon(0), WaypointSymbolTable::Instance().BaseId() +
                                                 WaypointSymbolTable::Instance().GetIndex(u"Flag"));
  // A row shows what the name cache keeps: opening reads no item's content.
  auto withContent = [] {
    int n = 0;
    for (CItem* item : CWaypointNameCache::Instance().FindByPrefix(u"")) n += item->HasContent();
    return n;
  };
  EXPECT_EQ(withContent(), 0);

  Choose(2);  // by: Date Added, the newest first
  Host::Script("idle; snap lists_waypoints_date");
  EXPECT_EQ(Rows(1), (std::vector<std::u16string>{u"Wp 0081"}));  // stored last: 999 * 7919 % 1000
  EXPECT_EQ(withContent(), 1000);  // the date order read them all in one walk
  Choose(1);
  EXPECT_EQ(Rows(2), (std::vector<std::u16string>{u"Wp 0000", u"Wp 0001"}));

  // by: Search asks for the text; "wp 012" lists the ten names that begin so.
  Choose(3);
  ASSERT_EQ(host.Children(97), std::vector<int>{84});  // the entry opens over the list
  screentest::RunOnUi([] { GetTextEntryData()->result = u"wp 012"; });
  Host::Script("key 0x1B; idle");
  ASSERT_TRUE(host.Children(97).empty());
  Refocus();
  EXPECT_EQ(Screen()->Provider().GetCount(), 10);
  EXPECT_EQ(Rows(1), (std::vector<std::u16string>{u"Wp 0120"}));
  Host::Script("snap lists_waypoints_search");
  // An unchanged empty text leaves the rows as they are.
  Choose(3);
  Host::Script("key 0x1B; idle");
  Refocus();
  EXPECT_EQ(Screen()->Provider().GetCount(), 10);
  // Leaving the search: every waypoint again, in name order.
  Choose(0);
  EXPECT_EQ(Screen()->Provider().GetCount(), 1000);
  EXPECT_EQ(Rows(2), (std::vector<std::u16string>{u"Wp 0000", u"Wp 0001"}));

  // Back keeps the sort chosen: the next waypoint list starts by name.
  Choose(1);
  Host::Script("key 0x1B; idle");
  EXPECT_NE(host.Stack().front(), 97);
  EXPECT_EQ(SortSetting()[0], 1);
  host.Post(screentest::kOpen, 97, 0);
  ASSERT_EQ(host.Stack().front(), 97);
  EXPECT_EQ(Screen()->Selector()->GetSelectedIndex(), 1);
  host.Drawn();
  Host::Script("key 0x1B; idle");

  // Back taken by the screen's window itself (its kept control went): the
  // list never hears the key, and the chosen sort is kept all the same.
  host.Post(screentest::kOpen, 97, 0);
  ASSERT_EQ(host.Stack().front(), 97);
  Choose(2);
  screentest::RunOnUi(
      [] { PegKit::Current()->Presentation().SetCurrentThing(Screen()->Parent()); });
  Host::Script("key 0x1B; idle");
  EXPECT_NE(host.Stack().front(), 97);
  EXPECT_EQ(SortSetting()[0], 2);
  host.Post(screentest::kOpen, 97, 0);
  ASSERT_EQ(host.Stack().front(), 97);
  EXPECT_EQ(Screen()->Selector()->GetSelectedIndex(), 2);
  EXPECT_TRUE(Host::Has(host.Drawn(), u"by: Date Added"));
  Host::Script("key 0x1B; idle");
}

TEST_F(ItemLists, ARowOpensOrDeletesAfterTheQuestionAndTheLastOneLeavesTheEmptyText) {
  StoreWaypoints(2);
  CWaypointNameCache::Instance().Load();
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  host.Post(screentest::kOpen, 97, 0);
  ASSERT_NE(Screen(), nullptr);
  // A tap on the first row: the popup with its two actions.
  Host::Script(Tap(120, 84) + "; snap lists_row_actions");
  // Its right action asks; yes deletes the waypoint from the store too.
  screentest::RunOnUi([] { Screen()->Message(PegMessage(0x4016, Screen(), 0)); });
  Host::Script("snap lists_delete_question; " + Tap(160, 220));
  EXPECT_EQ(Screen()->Provider().GetCount(), 1);
  EXPECT_EQ(CWaypointNameCache::Instance().Count(), 1u);
  EXPECT_TRUE(FindWaypointByName(ctx_, u"Wp 0000").IsNull());
  // Open: the waypoint goes into the edited-item slot and its screen opens.
  screentest::RunOnUi([] { Screen()->Message(PegMessage(0x4003, Screen(), 100)); });
  EXPECT_EQ(host.Children(97), std::vector<int>{106});
  EXPECT_EQ(Screen()->Pending(), kPendingReload);
  EXPECT_EQ(GetEditedItemSlot().editMode, 6);
  EXPECT_EQ(GetEditedItemSlot().holder.GetItem()->key, u"Wp 0001");
  // Coming back reloads; a row action did not store the sort.
  Host::Script("key 0x1B; idle");
  ASSERT_EQ(host.Stack().front(), 97);
  ASSERT_TRUE(host.Children(97).empty());
  Refocus();
  EXPECT_EQ(Screen()->Pending(), kPendingNone);
  EXPECT_EQ(SortSetting()[0], 0xEE);
  screentest::RunOnUi([] { Screen()->Message(PegMessage(0x4016, Screen(), 0)); });
  Host::Script(Tap(160, 220) + "; snap lists_empty");
  EXPECT_TRUE(Screen()->ShowsEmptyText());
  EXPECT_TRUE(Host::Has(host.Drawn(), u"No Waypoints Found"));
}

// Found on the booted device: the row's popup was laid over the list alone,
// so its arrows, which stand past the row's ends, were cut off (the open
// arrow wholly) and the pen could only reach a picture that does nothing;
// its missing ground left the list black. The popup covers the screen, both
// arrows lie whole on it beside the row, and the pen on the open arrow
// opens the waypoint.
TEST_F(ItemLists, ThePenOpensARowByItsPopupsOpenArrow) {
  StoreWaypoints(2);
  CWaypointNameCache::Instance().Load();
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  host.Post(screentest::kOpen, 97, 0);
  ASSERT_NE(Screen(), nullptr);
  Host::Script(Tap(120, 84));
  PegRect popup{}, first{}, second{}, row{};
  bool ground = false;
  screentest::RunOnUi([&] {
    for (PegThing* t = Screen()->First(); t; t = t->Next())
      if (auto* o = dynamic_cast<CItemActionOverlay*>(t)) {
        popup = o->Rect();
        ground = PegGetBitmap(448) != nullptr;
        if (o->FirstArrow()) first = o->FirstArrow()->Rect();
        if (o->SecondArrow()) second = o->SecondArrow()->Rect();
        if (o->ItemImage()) row = o->ItemImage()->Rect();
      }
  });
  ASSERT_FALSE(popup.IsEmpty()) << "a tap on a row opens its popup";
  EXPECT_TRUE(ground) << "the popup's ground is in the pack";
  EXPECT_EQ(popup, Screen()->Rect());
  for (const PegRect& arrow : {first, second}) {
    ASSERT_FALSE(arrow.IsEmpty());
    EXPECT_EQ(arrow & popup, arrow) << "the arrow lies whole on the popup";
    EXPECT_GE(arrow.left, 0);
    EXPECT_LE(arrow.right, 239);
    EXPECT_EQ(arrow.top, row.top) << "beside the row";
  }
  EXPECT_LT(first.left, row.left);
  EXPECT_GT(second.right, row.right - 10);
  Host::Script(Tap((first.left + first.right) / 2, (first.top + first.bottom) / 2));
  EXPECT_EQ(host.Children(97), std::vector<int>{106});
  EXPECT_EQ(GetEditedItemSlot().holder.GetItem()->key, u"Wp 0000");
  Host::Script("key 0x1B; idle");
}

TEST_F(ItemLists, TwoHundredGeocachesPickedHandBackAReadOnlyAccessor) {
  StoreGeocaches(200);
  CGeocacheNameCache::Instance().Load();
  SetPickedItem(std::any(42));
  *GetListPickMode() = 1;
  // A sort index this build's selector does not have (another build's
  // setting): the default option.
  const uint8_t saved[12] = {1, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(StoreSavedSettingBytes(kListSortSettingId, saved, sizeof saved, 1, 0));
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  host.Post(screentest::kOpen, 87, 0);
  ASSERT_NE(Screen(), nullptr);
  EXPECT_FALSE(GetPickedItemSlot().value.has_value());  // emptied as the picker opened
  Host::Script("snap lists_geocache_picker");
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Select Geocache"));
  EXPECT_EQ(Screen()->Provider().GetCount(), 200);
  EXPECT_EQ(Screen()->Selector()->GetSelectedIndex(), 0);
  Choose(1);  // by name
  EXPECT_EQ(Rows(1), (std::vector<std::u16string>{u"Cache 000"}));
  Host::Script(Tap(120, 84));
  const std::any& picked = GetPickedItemSlot().value;
  ASSERT_TRUE(picked.has_value());
  const CGCAccessorRO* accessor = std::any_cast<CGCAccessorRO>(&picked);
  ASSERT_NE(accessor, nullptr);
  ASSERT_NE(accessor->GetItem(), nullptr);
  EXPECT_EQ(accessor->GetItem()->text, u"Cache 000");
  EXPECT_EQ(accessor->GetItem()->key, u"GC0199");
  EXPECT_THROW(std::any_cast<CWPAccessorRO>(picked), std::bad_cast);
  *GetListPickMode() = 0;

  // The picking screen's Go To: a route from the current position to the
  // picked geocache, previewed on the path view; Enter starts it.
  CRoute route;
  route.Reset(nullptr);
  CRoutePoint start, cache;
  route.Append(*MakeCurrentPositionPoint(&start, false));
  route.Append(*MakeGeocachePointFromAccessor(&cache, *accessor));
  EXPECT_EQ(route.points[1].name, u"Cache 000");
  EXPECT_EQ(route.points[1].identifier, u"GC0199");
  EXPECT_EQ(route.points[1].longitude, 800199);
  EXPECT_THROW(MakeWaypointPointFromAccessor(&cache, CWPAccessorRO()), CBrenloException);
  int32_t shown = -1;
  CRoute empty;
  EXPECT_EQ(ShowRouteOnMap(empty, nullptr), 0);
  // The path view is the map's: a main map control under it.
  maptest::MainMapControl map;
  screentest::RunOnUi([&] { ASSERT_TRUE(map.Make()); });
  screentest::RunOnUi([&] { shown = ShowRouteOnMap(route, nullptr); });
  Host::Script("snap lists_route_preview; key 0x0D; idle");
  EXPECT_EQ(shown, 2);
  screentest::RunOnUi([&] { map.Remove(); });
  CRouteManager::Instance()->StartRoute(&route, false);  // no guidance here: held all the same
  EXPECT_EQ(CRouteManager::Instance()->GetActiveRoute()->points[1].identifier, u"GC0199");
  CRouteManager::Destroy();
}

TEST(ListSort, SlotsOfTheListKindsAndTheNameSearch) {
  EXPECT_EQ(ListSortSlot(3215), 0);
  EXPECT_EQ(ListSortSlot(3105), 5);
  EXPECT_EQ(ListSortSlot(3100), -1);
  EXPECT_TRUE(NameStartsWith(u"Abbey", u"ab"));
  EXPECT_TRUE(NameStartsWith(u"ABC", u"ab"));
  EXPECT_FALSE(NameStartsWith(u"Cab", u"ab"));
  EXPECT_FALSE(NameStartsWith(u"A", u"ab"));
  EXPECT_TRUE(NameStartsWith(u"A", u""));
}

}  // namespace
