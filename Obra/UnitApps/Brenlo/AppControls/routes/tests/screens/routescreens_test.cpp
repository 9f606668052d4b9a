// The route list and the route editor as a user meets them: the program's
// own layouts on the GUI engine over routes stored in a user store;
// scripted taps and keys, the kit's journal of texts drawn and snapshots
// under the build's snapshot folder.
#include <gtest/gtest.h>

#include "appcontrols/controlfactory.h"
#include "arrowkeys.h"
#include "brenlo/applayouts.h"
#include "brenlo/screenstage.h"
#include "brenlo/testmanager.h"
#include "itemstorefixture.h"
#include "listsortowner.h"
#include "lists/itemlist.h"
#include "navcommon/savedsetting.h"
#include "navscreens/textentry.h"
#include "routes/routecontexts.h"
#include "routes/routeeditor.h"
#include "routes/routelist.h"
#include "mainmapcontrol.h"
#include "routes/routemanager.h"
#include "brenlo/appsingletons.h"
#include "ui/actionoverlay.h"
#include "ui/icontext.h"
#include "ui/scrolllist.h"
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
    return x;
  }();
  return *l;
}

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
    JoinRouteEditorClasses();
    m_settings = new ListSortSettingsOwner();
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
  ListSortSettingsOwner* m_settings = nullptr;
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

  // Right on the keypad with the first row selected: the route screens
  // open on a copy.
  screentest::PressArrow(VK_RIGHT);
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
  // Back on the list, the keys are the list's again (found: they stayed
  // with the screen's window, so the list neither reloaded nor heard
  // Right until it was touched).
  EXPECT_EQ(Screen()->Pending(), kPendingNone);
  screentest::RunOnUi(
      [] { EXPECT_EQ(PegThing::Presentation()->CurrentThing(), Screen()->List()->InnerList()); });
  screentest::PressArrow(VK_RIGHT);
  ASSERT_EQ(host.Children(99), std::vector<int>{100});
  EXPECT_EQ(GetRouteEditContext()->route->name, u"Bridge");
  Host::Script("key 0x1B; idle");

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

// The route editor opened from the list on the route of that name.
class RouteEditor : public RouteList {
 protected:
  void Open(Host& host, int row) {
    host.Post(screentest::kOpen, 99, 0);
    ASSERT_NE(Screen(), nullptr);
    // A tap on the row, then the popup's left action.
    Host::Script(Tap(120, 84 + 28 * row));
    ASSERT_EQ(Screen()->SelectedRow(), row);
    screentest::RunOnUi([] { Screen()->Message(PegMessage(0x4003, Screen(), 100)); });
    Host::Script("idle");
    ASSERT_EQ(host.Children(99), std::vector<int>{100});
    ASSERT_NE(Info(), nullptr);
  }
  static CRouteInfoPage* Info() {
    for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next())
      if (auto* found = dynamic_cast<CRouteInfoPage*>(s->Find(3222, true))) return found;
    return nullptr;
  }
  static std::u16string Field(WORD child) {
    std::u16string out;
    screentest::RunOnUi([&] { out = Info()->FieldText(child); });
    return out;
  }
  static std::string TapOn(WORD child) {
    PegRect r{};
    screentest::RunOnUi([&] { r = Info()->Find(child, true)->Rect(); });
    return Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // A tap on the name field fills the text entry's record; the typed text
  // comes back as the editor is current again.
  static void Rename(Host& host, const char16_t* text) {
    Host::Script(TapOn(CRouteInfoPage::kName));
    TextEntryData* entry = GetTextEntryData();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->title, u"Enter Route Name");
    EXPECT_EQ(entry->maxLength, 50);
    EXPECT_EQ(entry->initial, GetRouteEditContext()->route->name);
    screentest::RunOnUi([text] {
      GetTextEntryData()->result = text;
      CRouteEditorScreen* editor = dynamic_cast<CRouteEditorScreen*>(Info()->Parent()->Parent());
      editor->Message(PegMessage(kPegMsgCurrent, editor, 0));
      PegKit::Current()->Presentation().SetCurrentThing(Info());
    });
    Host::Script("idle");
    // The entry screen the tap asked for, when it is up by now, goes back.
    if (host.Children(100) == std::vector<int>{84}) {
      screentest::RunOnUi([] {
        PegPresentationManager& pm = PegKit::Current()->Presentation();
        pm.SetCurrentThing(pm.First()->Find(84, false));
      });
      Host::Script("key 0x1B; idle");
      screentest::RunOnUi([] { PegKit::Current()->Presentation().SetCurrentThing(Info()); });
    }
  }
  // The box wraps its text: a drawn line holding the part.
  static bool Shown(const std::vector<std::u16string>& drawn, const std::u16string& part) {
    for (const std::u16string& t : drawn)
      if (t.find(part) != std::u16string::npos) return true;
    return false;
  }
  static inline const std::string kYesTap = Tap(160, 220), kNoTap = Tap(80, 220);
};

TEST_F(RouteEditor, InfoShowsTheRouteAndARenameIsSavedOnCloseAfterYes) {
  StoreRoutes({u"Bridge", u"Moor"});
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  Open(host, 1);
  Host::Script("snap routes_editor_info");
  const std::vector<std::u16string> drawn = host.Drawn();
  for (const char16_t* text :
       {u"GO", u"POINTS", u"LENGTH", u"COMMENT", u"Vertical Profile", u"Moor"})
    EXPECT_TRUE(Host::Has(drawn, text)) << ce::to_utf8(text);
  EXPECT_EQ(Field(CRouteInfoPage::kPoints), u"3");
  EXPECT_FALSE(Field(CRouteInfoPage::kLength).empty());
  EXPECT_EQ(Field(CRouteInfoPage::kName), u"Moor");
  // No comment: the comment field is 30 pixels high.
  screentest::RunOnUi(
      [] { EXPECT_EQ(Info()->Find(CRouteInfoPage::kComment, true)->Rect().Height(), 31); });

  // The same name again changes nothing: closing asks nothing.
  Rename(host, u"Moor");
  EXPECT_EQ(GetRouteEditContext()->route->modified, 0);

  Rename(host, u"Moor Loop");
  EXPECT_EQ(Field(CRouteInfoPage::kName), u"Moor Loop");
  EXPECT_EQ(GetRouteEditContext()->route->modified, 1);
  // Closing asks "Save Route"; yes stores the new name.
  Host::Script("key 0x1B; idle; snap routes_editor_save_question");
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Save Route"));
  Host::Script(kYesTap);
  EXPECT_TRUE(host.Children(99).empty());
  EXPECT_TRUE(CRouteManager::Instance()->RouteNameExists(u"Moor Loop"));
  EXPECT_FALSE(CRouteManager::Instance()->RouteNameExists(u"Moor"));
  // Back on the list: reloaded with the new name.
  Refocus();
  EXPECT_EQ(Rows(), (Names{u"Bridge", u"Moor Loop"}));

  // A rename answered no leaves the stored route as it was.
  Open(host, 1);
  Rename(host, u"Elsewhere");
  Host::Script("key 0x1B; idle; " + kNoTap);
  EXPECT_TRUE(host.Children(99).empty());
  EXPECT_TRUE(CRouteManager::Instance()->RouteNameExists(u"Moor Loop"));
  EXPECT_FALSE(CRouteManager::Instance()->RouteNameExists(u"Elsewhere"));
}

TEST_F(RouteEditor, ATakenNameIsRefusedOnCloseAndTheRouteStaysChanged) {
  StoreRoutes({u"Bridge", u"Moor"});
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  Open(host, 1);
  Rename(host, u"Bridge");
  Host::Script("key 0x1B; idle; " + kYesTap + "; snap routes_editor_name_taken");
  EXPECT_TRUE(Shown(host.Drawn(), u"Route Bridge already exists."));
  Host::Script(Tap(126, 220));
  EXPECT_TRUE(CRouteManager::Instance()->RouteNameExists(u"Moor"));
  EXPECT_EQ(CRouteManager::Instance()->CountRoutes(), 2u);
  EXPECT_EQ(host.Children(99), std::vector<int>{});
  EXPECT_EQ(GetRouteEditContext()->route->modified, 1);
}

TEST_F(RouteEditor, GoWhoseSaveFailsShowsTheFailureAndTheEditorStays) {
  StoreRoutes({u"Bridge", u"Moor"});
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  Open(host, 1);
  screentest::RunOnUi([] { GetRouteEditContext()->route->SetName(u"Bridge"); });
  maptest::MainMapControl map;
  screentest::RunOnUi([&] { ASSERT_TRUE(map.Make()); });
  Host::Script(TapOn(CRouteInfoPage::kGo) + "; snap routes_editor_go_preview; key 0x0D; idle");
  Host::Script("snap routes_editor_go_failed_save");
  EXPECT_TRUE(Shown(host.Drawn(), u"Unknown error"));
  Host::Script(Tap(126, 220));
  EXPECT_EQ(host.Children(99), std::vector<int>{100});
  EXPECT_TRUE(CRouteManager::Instance()->RouteNameExists(u"Moor"));
  EXPECT_EQ(CRouteManager::Instance()->CountRoutes(), 2u);
  screentest::RunOnUi([&] { map.Remove(); });
  // Closing without saving leaves the store as it was.
  screentest::RunOnUi([] { PegKit::Current()->Presentation().SetCurrentThing(Info()); });
  Host::Script("key 0x1B; idle; " + kNoTap);
  EXPECT_TRUE(host.Children(99).empty());
}

// The editor's other pages: Points and Options, reached by their tabs.
class RoutePages : public RouteEditor {
 protected:
  template <class T>
  static T* Page(uint16_t classId) {
    for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next())
      if (auto* found = dynamic_cast<T*>(s->Find(classId, true))) return found;
    return nullptr;
  }
  static CRoutePointsPage* Points() { return Page<CRoutePointsPage>(CRoutePointsPage::kClassId); }
  static CRouteOptionsPage* Options() {
    return Page<CRouteOptionsPage>(CRouteOptionsPage::kClassId);
  }
  // The tabs share the strip's width: Info, Points, Options.
  static void ShowTab(int tab) { Host::Script(Tap(40 + 79 * tab, 17)); }
  static std::vector<std::u16string> PointRows() {
    std::vector<std::u16string> out;
    screentest::RunOnUi([&] {
      CScrollList* inner = Points()->List()->InnerList();
      for (int i = 0; i < inner->Count(); ++i)
        out.push_back(static_cast<CIconText*>(inner->GetItem(i))->DataGet());
    });
    return out;
  }
  static std::string TapCentre(const PegThing* t) {
    PegRect r{};
    screentest::RunOnUi([&] { r = t->Rect(); });
    return Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  static std::string OptionTap(int button) {
    return TapCentre(
        Options()->Find(static_cast<WORD>(CRouteOptionsPage::kDuplicate + button), true));
  }
  static std::string RowTap(int row) {
    PegThing* item = nullptr;
    screentest::RunOnUi([&] { item = Points()->List()->InnerList()->GetItem(row); });
    return TapCentre(item);
  }
  void SetUp() override {
    RouteEditor::SetUp();
    m_limit = UdsLimits::Instance()->Routes;
    UdsLimits::Instance()->Routes = 10;
  }
  void TearDown() override {
    UdsLimits::Instance()->Routes = m_limit;
    RouteEditor::TearDown();
  }
  // The editor over row `row` of two stored routes, "Bridge" and "Moor",
  // on its page `tab`.
  std::unique_ptr<Host> OpenPage(int row, int tab) {
    StoreRoutes({u"Bridge", u"Moor"});
    AddFactories();
    auto host = std::make_unique<Host>(&m_flow, &AppLayouts());
    Open(*host, row);
    ShowTab(tab);
    return host;
  }
  int32_t m_limit = 0;
  CAppScreenFlowMap m_flow{1};
};

TEST_F(RoutePages, PointsDeletesAfterYesKeepsTwoAndTheCloseAsksToSave) {
  const std::unique_ptr<Host> stage = OpenPage(1, 1);
  Host& host = *stage;
  ASSERT_NE(Points(), nullptr);
  Host::Script("snap routes_editor_points");
  EXPECT_TRUE(Host::Has(host.Drawn(), u"EDIT POINTS"));
  const std::vector<std::u16string> names = PointRows();
  ASSERT_EQ(names.size(), 3u);

  // A tap on the last row opens its actions; the right one asks, no keeps
  // everything.
  Host::Script(RowTap(2) + "; snap routes_editor_point_actions");
  ASSERT_EQ(Points()->SelectedRow(), 2);
  screentest::RunOnUi([] { Points()->Message(PegMessage(0x4016, Points(), 0)); });
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Delete Point?"));
  Host::Script(kNoTap);
  EXPECT_EQ(PointRows(), names);
  EXPECT_EQ(GetRouteEditContext()->GetChangedFlag(), 0);
  EXPECT_EQ(GetRouteEditContext()->route->modified, 0);

  // Yes: two points left, the new last row selected, the route changed.
  screentest::RunOnUi([] { Points()->Message(PegMessage(0x4016, Points(), 0)); });
  Host::Script(kYesTap);
  EXPECT_EQ(PointRows(), (std::vector<std::u16string>{names[0], names[1]}));
  EXPECT_EQ(Points()->SelectedRow(), 1);
  EXPECT_EQ(GetRouteEditContext()->GetChangedFlag(), 1);
  EXPECT_EQ(GetRouteEditContext()->route->GetPointCount(), 2u);

  // Two points cannot lose one: refused before any question.
  screentest::RunOnUi([] { Points()->Message(PegMessage(0x4016, Points(), 0)); });
  Host::Script("snap routes_editor_point_kept");
  EXPECT_TRUE(Shown(host.Drawn(), u"Can not delete"));
  Host::Script(Tap(126, 220));
  EXPECT_EQ(GetRouteEditContext()->route->GetPointCount(), 2u);

  // The Info page counts what is left; closing asks, yes stores it.
  ShowTab(0);
  EXPECT_EQ(Field(CRouteInfoPage::kPoints), u"2");
  screentest::RunOnUi([] { PegKit::Current()->Presentation().SetCurrentThing(Info()); });
  Host::Script("key 0x1B; idle; " + kYesTap);
  EXPECT_TRUE(host.Children(99).empty());
  CRoute stored;
  ASSERT_TRUE(stored.LoadByName(u"Moor", true));
  EXPECT_EQ(stored.GetPointCount(), 2u);
}

TEST_F(RoutePages, DeleteRouteDropsItFromStoreAndListAndClosesTheEditor) {
  const std::unique_ptr<Host> stage = OpenPage(1, 2);
  Host& host = *stage;
  ASSERT_NE(Options(), nullptr);
  Host::Script("snap routes_editor_options");

  // No keeps the route.
  Host::Script(OptionTap(1) + "; " + kNoTap);
  EXPECT_TRUE(CRouteManager::Instance()->RouteNameExists(u"Moor"));
  EXPECT_EQ(host.Children(99), std::vector<int>{100});

  Host::Script(OptionTap(1) + "; " + kYesTap);
  EXPECT_FALSE(CRouteManager::Instance()->RouteNameExists(u"Moor"));
  EXPECT_EQ(GetRouteEditContext()->state, kRouteEditDeleted);
  // The editor went without asking to save what is gone; the list holds
  // what is left.
  EXPECT_TRUE(host.Children(99).empty());
  EXPECT_FALSE(Host::Has(host.Drawn(), u"Save Route"));
  EXPECT_EQ(Rows(), (Names{u"Bridge"}));
  EXPECT_EQ(CRouteManager::Instance()->CountRoutes(), 1u);
}

TEST_F(RoutePages, DuplicateTakesTheEnteredNameAndIsStoredOnClose) {
  const std::unique_ptr<Host> stage = OpenPage(1, 2);
  Host& host = *stage;
  ASSERT_NE(Options(), nullptr);
  Host::Script(OptionTap(0) + "; snap routes_editor_duplicate_question");
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Duplicate Route"));
  Host::Script(kYesTap);
  TextEntryData* entry = GetTextEntryData();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->title, u"Enter Route Name");
  EXPECT_EQ(entry->initial, u"Moor");
  EXPECT_EQ(entry->maxLength, 50);
  ASSERT_TRUE(Options()->DuplicatePending());
  // The name typed on the entry screen comes back as it closes; an entry
  // asked from the editor may not be up yet, and the editor is current
  // again as it would be.
  auto returnWith = [&host](const char16_t* text) {
    screentest::RunOnUi([text] { GetTextEntryData()->result = text; });
    if (host.Children(100) == std::vector<int>{84}) {
      Host::Script("key 0x1B; idle");
      return;
    }
    screentest::RunOnUi([] {
      auto* editor = dynamic_cast<CRouteEditorScreen*>(Options()->Parent()->Parent());
      editor->Message(PegMessage(kPegMsgCurrent, editor, 0));
    });
    Host::Script("idle");
  };
  returnWith(u"Moor Back");
  // The entry screen, when it came up late, goes.
  if (host.Children(100) == std::vector<int>{84}) Host::Script("key 0x1B; idle");
  RouteEditContext* context = GetRouteEditContext();
  EXPECT_EQ(context->state, kRouteEditDuplicate);
  ASSERT_NE(context->route, nullptr);
  EXPECT_EQ(context->route->name, u"Moor Back");
  EXPECT_EQ(context->route->isNew, 1);
  EXPECT_EQ(context->route->GetPointCount(), 3u);
  EXPECT_EQ(context->filterOid, 0);
  EXPECT_EQ(context->filterText, u"Moor Back");
  // Closing offers to save; yes stores the copy beside its source.
  screentest::RunOnUi([] { PegKit::Current()->Presentation().SetCurrentThing(Options()); });
  Host::Script("key 0x1B; idle; " + kYesTap);
  EXPECT_TRUE(host.Children(99).empty());
  EXPECT_TRUE(CRouteManager::Instance()->RouteNameExists(u"Moor"));
  EXPECT_TRUE(CRouteManager::Instance()->RouteNameExists(u"Moor Back"));
  // The row's popup that opened the editor is gone: the list itself has
  // the keys again, and reloaded.
  EXPECT_EQ(Rows(), (Names{u"Bridge", u"Moor", u"Moor Back"}));
  screentest::RunOnUi(
      [] { EXPECT_EQ(PegThing::Presentation()->CurrentThing(), Screen()->List()->InnerList()); });
}

TEST_F(RoutePages, AnEmptyNameForTheCopyIsRefusedAndTheRouteStays) {
  const std::unique_ptr<Host> stage = OpenPage(0, 2);
  Host& host = *stage;
  Host::Script(OptionTap(0) + "; " + kYesTap);
  ASSERT_TRUE(Options()->DuplicatePending());
  CRoute* source = GetRouteEditContext()->route.get();
  screentest::RunOnUi([] {
    GetTextEntryData()->result.clear();
    auto* editor = dynamic_cast<CRouteEditorScreen*>(Options()->Parent()->Parent());
    editor->Message(PegMessage(kPegMsgCurrent, editor, 0));
  });
  Host::Script("idle; snap routes_editor_duplicate_empty");
  EXPECT_TRUE(Shown(host.Drawn(), u"Empty route name"));
  Host::Script(Tap(126, 220));
  EXPECT_FALSE(Options()->DuplicatePending());
  EXPECT_EQ(GetRouteEditContext()->route.get(), source);
  EXPECT_EQ(GetRouteEditContext()->state, kRouteEditStored);
}

TEST_F(RoutePages, DuplicateAtTheRouteLimitShowsTheLimitAndAsksNothing) {
  UdsLimits::Instance()->Routes = 2;
  const std::unique_ptr<Host> stage = OpenPage(0, 2);
  Host& host = *stage;
  Host::Script(OptionTap(0) + "; snap routes_editor_duplicate_limit");
  EXPECT_TRUE(Shown(host.Drawn(), u"The point limit for this unit"));
  EXPECT_FALSE(Host::Has(host.Drawn(), u"Enter Route Name"));
  Host::Script(Tap(126, 220));
  EXPECT_FALSE(Options()->DuplicatePending());
  EXPECT_EQ(host.Children(99), std::vector<int>{100});
}

}  // namespace
