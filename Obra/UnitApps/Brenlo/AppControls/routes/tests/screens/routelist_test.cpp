// The route list as a user meets it: the program's own layout on the GUI
// engine over routes stored in a user store; scripted taps and keys, the
// kit's journal of texts drawn and snapshots under the build's snapshot
// folder.
#include <gtest/gtest.h>

#include "appcontrols/controlfactory.h"
#include "brenlo/applayouts.h"
#include "brenlo/screenstage.h"
#include "brenlo/testmanager.h"
#include "itemstorefixture.h"
#include "lists/itemlist.h"
#include "navcommon/savedsetting.h"
#include "navscreens/textentry.h"
#include "ovnsavedsettingdata.h"
#include "routes/routecontexts.h"
#include "routes/routelist.h"
#include "routes/routemanager.h"
#include "ui/dropdown.h"
#include "ui/listcontrol.h"
#include "ui/virtuallist.h"
#include "ui/widgetbuilders.h"
#include "ui/widgetfactory.h"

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
    // Where the screens the list opens would be.
    x->Screen(84, screentest::Layouts::Full(), {{900, "Text entry 84", 10, 10, 229, 30}});
    x->Screen(100, screentest::Layouts::Full(), {{900, "Route 100", 10, 10, 229, 30}});
    return x;
  }();
  return *l;
}

// Keeps the lists' sort setting it is handed.
class SettingsOwner : public ovnBCComponent {
 public:
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    return id == kListSortSettingId ? &m_sort : nullptr;
  }
  void DoAction(ovnCData<>* data) override {
    auto* typed = dynamic_cast<ovnCData<ovnDataBlob>*>(data);
    if (typed == nullptr || data->GetDataID() != kListSortSettingId) return;
    ovnDataBlob value;
    typed->Load(value);
    m_sort.Store(value);
  }

 private:
  CSavedSettingData m_sort{kListSortSettingId, 0};
};

std::string Tap(int x, int y) {
  return "tap " + std::to_string(x) + " " + std::to_string(kTop + y) + "; idle";
}

class RouteList : public ItemStoreTest {
 protected:
  void SetUp() override {
    ItemStoreTest::SetUp();
    screentest::StartLog();
    RegisterWidgetBuilders();
    JoinRouteListClass();
    m_settings = new SettingsOwner();
    m_table[0] = {OVN_OWNER_SAVED_SETTINGS, m_settings};
    m_table[1] = {0, nullptr};
    g_pComponentTable = m_table;
    ASSERT_EQ(ovnCManager::Initialize(&m_manager, nullptr), 0);
  }
  void TearDown() override {
    CRouteManager::Destroy();
    ovnCManager::Terminate(&m_manager);
    g_pComponentTable = nullptr;
    ItemStoreTest::TearDown();
  }
  // Routes of three points each, stored in the order given.
  static void StoreRoutes(std::initializer_list<const char16_t*> names) {
    int32_t step = 0;
    for (const char16_t* name : names) {
      CRoute r;
      r.Reset(name);
      for (int i = 0; i < 3; ++i) r.AddPosition({800000 + 100 * (step + i), 4700000});
      r.Save();
      ++step;
    }
  }
  static void AddFactories() {
    CGuiEngine::Instance()->AddFactory(&WidgetFactory::Instance());
    CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  }
  static void Refocus() {
    screentest::RunOnUi(
        [] { PegThing::Presentation()->SetCurrentThing(Screen()->List()->InnerList()); });
  }
  static CItemListScreen* Screen() {
    for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next())
      if (auto* found = dynamic_cast<CItemListScreen*>(s->Find(3217, true))) return found;
    return nullptr;
  }
  static std::vector<std::u16string> Rows() {
    std::vector<std::u16string> out;
    CItemListScreen* s = Screen();
    for (int i = 0; s && i < s->Provider().GetCount(); ++i) out.push_back(s->Provider().GetText(i));
    return out;
  }
  static void Choose(int option) {
    screentest::RunOnUi([option] {
      CItemListScreen* s = Screen();
      s->Selector()->SelectIndex(option);
      s->Message(PegMessage(PegSignalType(1010, kPegSigListSelect), s, 0));
    });
  }

  ce::VirtualClockScope m_clock{5000};
  brenlotest::TestManager m_manager;
  SettingsOwner* m_settings = nullptr;
  ovnComponentEntry_t m_table[2] = {};
};

using Names = std::vector<std::u16string>;

TEST_F(RouteList, ByNameByDateAndBySearchThenNameReloadsAll) {
  StoreRoutes({u"Moor", u"abbey walk", u"Abbey Loop", u"Bridge"});
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  host.Post(screentest::kOpen, 99, 0);
  ASSERT_EQ(host.Stack().front(), 99);
  ASSERT_NE(Screen(), nullptr);
  Host::Script("snap routes_list_by_name");
  const std::vector<std::u16string> drawn = host.Drawn();
  EXPECT_TRUE(Host::Has(drawn, u"Go to Route"));
  EXPECT_TRUE(Host::Has(drawn, u"by: Name"));
  EXPECT_TRUE(Host::Has(drawn, u"Abbey Loop"));
  // Code unit order: capitals first.
  EXPECT_EQ(Rows(), (Names{u"Abbey Loop", u"Bridge", u"Moor", u"abbey walk"}));
  EXPECT_EQ(Screen()->Provider().GetIcon(0), 0);

  Choose(1);  // by: Date Added, the route stored last first
  Host::Script("idle; snap routes_list_by_date");
  EXPECT_EQ(Rows(), (Names{u"Bridge", u"Abbey Loop", u"abbey walk", u"Moor"}));

  Choose(2);  // by: Search asks for the text; either case matches
  ASSERT_EQ(host.Children(99), std::vector<int>{84});
  screentest::RunOnUi([] { GetTextEntryData()->result = u"ABBEY"; });
  Host::Script("key 0x1B; idle");
  Refocus();
  Names found = Rows();
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (Names{u"Abbey Loop", u"abbey walk"}));
  Host::Script("snap routes_list_search");

  Choose(0);  // leaving the search reloads every route, by name
  EXPECT_EQ(Rows(), (Names{u"Abbey Loop", u"Bridge", u"Moor", u"abbey walk"}));
  Host::Script("key 0x1B; idle");
}

TEST_F(RouteList, RightOrTheRowOpensACopyWithPointsAndYesDeletesFromTheStore) {
  StoreRoutes({u"Bridge", u"Moor"});
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  host.Post(screentest::kOpen, 99, 0);
  ASSERT_NE(Screen(), nullptr);
  ASSERT_EQ(Rows(), (Names{u"Bridge", u"Moor"}));

  // Right on the selected first row, as the screen is handed it: the
  // route screens open on a copy.
  Refocus();
  screentest::RunOnUi(
      [] { Screen()->Message(PegMessage(kPegMsgKeyDown, Screen(), kPegKeyRight)); });
  Host::Script("idle");
  ASSERT_EQ(host.Children(99), std::vector<int>{100});
  RouteEditContext* context = GetRouteEditContext();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->state, 2);
  EXPECT_EQ(context->origin, Screen());
  ASSERT_NE(context->route, nullptr);
  EXPECT_EQ(context->route->name, u"Bridge");
  EXPECT_EQ(context->route->GetPointCount(), 3u);
  EXPECT_EQ(context->route->isNew, 0);
  EXPECT_EQ(Screen()->Pending(), kPendingReload);
  Host::Script("key 0x1B; idle");
  ASSERT_TRUE(host.Children(99).empty());
  Refocus();
  EXPECT_EQ(Screen()->Pending(), kPendingNone);

  // A tap on the second row, then the popup's left action: the same, in
  // the same context.
  Host::Script(Tap(120, 112) + "; snap routes_list_row_actions");
  ASSERT_EQ(Screen()->SelectedRow(), 1);
  screentest::RunOnUi([] { Screen()->Message(PegMessage(0x4003, Screen(), 101)); });
  ASSERT_EQ(host.Children(99), std::vector<int>{100});
  EXPECT_EQ(GetRouteEditContext(), context);
  EXPECT_EQ(context->route->name, u"Moor");
  EXPECT_EQ(context->route->points[0].longitude, 800100);
  Host::Script("key 0x1B; idle");
  Refocus();

  // The popup's right action on the row still selected asks; yes deletes
  // the route from the store.
  ASSERT_EQ(Screen()->SelectedRow(), 1);
  screentest::RunOnUi([] { Screen()->Message(PegMessage(0x4016, Screen(), 0)); });
  Host::Script("snap routes_list_delete_question");
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Delete Route"));
  Host::Script(Tap(160, 220));
  EXPECT_EQ(Rows(), (Names{u"Bridge"}));
  EXPECT_FALSE(CRouteManager::Instance()->RouteNameExists(u"Moor"));
  EXPECT_EQ(CRouteManager::Instance()->CountRoutes(), 1u);
  screentest::RunOnUi([] { Screen()->Message(PegMessage(0x4016, Screen(), 0)); });
  Host::Script(Tap(160, 220) + "; snap routes_list_empty");
  EXPECT_TRUE(Screen()->ShowsEmptyText());
  EXPECT_TRUE(Host::Has(host.Drawn(), u"No Routes Found"));
  EXPECT_FALSE(CRouteManager::Instance()->AnyRouteExists());
}

}  // namespace
