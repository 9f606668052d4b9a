// The waypoint item screen as a user meets it after Create From: its Info
// page over the slot the menu prepared, the name through the text entry,
// save, GO and Back; the store read back afterwards.
#include "editorfixture.h"
#include "mainmapcontrol.h"
#include "mapscreens/mapcontrol.h"
#include "mapscreens/mapmodal.h"
#include "navcommon/usersettings.h"
#include "navscreens/textentry.h"
#include "routes/routemanager.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "ui/icontext.h"
#include "ui/notebook.h"

namespace {

using namespace editortest;
using screentest::Host;

// A tap on the middle of the Info page's child.
std::string TapOn(WORD child);
const WORD kSave = CWaypointEditor::kSave, kGo = CWaypointEditor::kGo,
           kNameRow = CWaypointEditor::kName;

class WaypointEditor : public CreateFrom {
 protected:
  void TearDown() override {
    CRouteManager::Instance()->CancelRoute();
    CreateFrom::TearDown();
  }
  // Create, Current Location: the item screen over the new waypoint.
  void OpenNew(Host& host) {
    host.Post(screentest::kOpen, 107, 0);
    ASSERT_NE(Menu(), nullptr);
    Host::Script(kHere);
    ASSERT_EQ(host.Stack().front(), 106);
    ASSERT_NE(Editor(), nullptr);
  }

 public:
  static CWaypointEditor* Editor() {
    for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next())
      if (auto* e = dynamic_cast<CWaypointEditor*>(s->Find(CWaypointEditor::kClassId, true)))
        return e;
    return nullptr;
  }
  // The text entry over the page takes `text`; its Back returns it, and
  // the user's next touch of the page gives it the keys again (the keys
  // stay with the screen window when a child screen closes).
  static void Enter(Host& host, const std::u16string& text) {
    ASSERT_EQ(host.Children(106), std::vector<int>{84});
    // The entry's keyboard has the keys while it is open.
    screentest::RunOnUi([text] {
      PegPresentationManager& pm = PegKit::Current()->Presentation();
      pm.SetCurrentThing(pm.First()->Find(84, false));
      GetTextEntryData()->result = text;
    });
    Host::Script("key 0x1B; idle");
    ASSERT_TRUE(host.Children(106).empty());
    screentest::RunOnUi([] {
      PegKit::Current()->Presentation().SetCurrentThing(Editor()->Find(CWaypointEditor::kSave));
    });
  }
  WaypointRecord Stored(const char16_t* name) { return FindWaypointByName(ctx_, name); }
  // A stored waypoint opened from a list: the item screen over it.
  void OpenStored(Host& host, const char16_t* name) {
    StoreWaypoint(name);
    CWaypointNameCache::Instance().Load();
    const std::u16string n = name;
    screentest::RunOnUi([n] {
      EditedItemState<CItemHolder>& slot = GetEditedItemSlot();
      slot.Reset();
      slot.holder = CItemHolder(CWaypointNameCache::Instance().FindByName(n.c_str()));
      slot.editMode = 6;
    });
    host.Post(screentest::kOpen, 106, 0);
    ASSERT_NE(Editor(), nullptr);
  }
};

class WaypointEditorDates : public WaypointEditor {
 public:
  using CreateFrom::AddFactories;
  // A waypoint "Cairn" in the store and the name cache.
  void Store(const WaypointDetails& d) {
    ctx_.BeginTransOrThrow();
    WaypointRecord out;
    StoreNewWaypoint(d, ctx_, u"Cairn", {854321, 4712345}, u"Flag", out);
    ctx_.CommitOrThrow();
    CWaypointNameCache::Instance().Load();
  }
};

std::string TapOn(WORD child) {
  PegThing* c = WaypointEditor::Editor() ? WaypointEditor::Editor()->Find(child, true) : nullptr;
  if (!c) return "idle";
  const PegRect& r = c->Rect();
  return Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

TEST_F(WaypointEditor, SaveWritesTheNewWaypointAndTheScreensCloseToTheMap) {
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  OpenNew(host);
  const std::vector<std::u16string> drawn = host.Drawn();
  EXPECT_TRUE(Host::Has(drawn, u"WP0001"));
  EXPECT_TRUE(Host::Has(drawn, u"LOCATION"));
  // 432.7 m in the default unit, feet: the number beside the unit's picture.
  EXPECT_TRUE(Host::Has(drawn, u"1420"));
  Host::Script("snap editors_waypoint_info_new");
  Host::Script(TapOn(kSave));
  // Down to the map, which then hears the menu key: the main menu opens
  // over it, where Create From was started.
  EXPECT_EQ(host.Stack(), (std::vector<int>{1, 23}));
  const WaypointRecord stored = Stored(u"WP0001");
  ASSERT_FALSE(stored.IsNull());
  EXPECT_EQ(CWaypointNameCache::Instance().Count(), 1u);
  // Closing the screen ended the edit.
  EXPECT_EQ(GetEditedItemSlot().editMode, 0);
  EXPECT_EQ(GetEditedItemSlot().holder.GetItem()->key, u"");
}

// Found on the booted device: the distance from here showed a bare number
// ("0.02"). Its field carries the unit's picture (miles in the default
// units) and the number stands clear of it.
TEST_F(WaypointEditor, TheDistanceFromHereShowsItsUnit) {
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  OpenNew(host);
  WORD unit = 0;
  PegRect field{};
  int left = 0, right = 0;
  screentest::RunOnUi([&] {
    auto* t = dynamic_cast<CIconText*>(Editor()->Find(CItemInfoPage::kDistance, true));
    if (t == nullptr) return;
    unit = t->Bitmap(3);
    field = t->Rect();
    left = t->GetTextArea().left;  // a left-placed text starts there
    right = left + PegThing::Screen()->TextWidth(t->DataGet(), t->Font()) - 1;
  });
  EXPECT_EQ(unit, 413) << "miles";
  const PegBitmap* picture = PegGetBitmap(413);
  ASSERT_NE(picture, nullptr);
  EXPECT_GT(left, field.left);
  EXPECT_GT(right, left) << "a number is drawn";
  EXPECT_LT(right, field.right - picture->width) << "the number leaves the picture room";
  Host::Script("key 0x1B; idle");
}

TEST_F(WaypointEditor, ATakenNameIsRefusedAndEnteredAgainThenTheNewOneIsSaved) {
  StoreWaypoint(u"Camp");
  CWaypointNameCache::Instance().Load();
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  OpenNew(host);
  Host::Script(TapOn(kNameRow));
  host.Drawn();
  Enter(host, u"Camp");
  Host::Script("snap editors_waypoint_name_taken");
  EXPECT_NE(Host::Joined(host.Drawn())
                .find(u"Waypoint Camp already exists. Please select a different name."),
            std::u16string::npos);
  Host::Script(kOk);
  // The entry opens again with the refused text.
  ASSERT_EQ(host.Children(106), std::vector<int>{84});
  EXPECT_EQ(GetTextEntryData()->initial, u"Camp");
  Enter(host, u"Lake Shore");
  EXPECT_EQ(Editor()->Name(), u"Lake Shore");
  Host::Script(TapOn(kSave));
  EXPECT_EQ(host.Stack(), (std::vector<int>{1, 23}));
  EXPECT_FALSE(Stored(u"Lake Shore").IsNull());
  EXPECT_EQ(CWaypointNameCache::Instance().Count(), 2u);
}

TEST_F(WaypointEditor, BackOnANewWaypointAsksBeforeDroppingIt) {
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  OpenNew(host);
  host.Drawn();
  Host::Script("key 0x1B; idle; snap editors_waypoint_cancel_question");
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Cancel Create Waypoint?"));
  Host::Script(kNo);
  EXPECT_EQ(host.Stack().front(), 106);
  Host::Script("key 0x1B; idle; " + kYes);
  EXPECT_NE(host.Stack().front(), 106);
  EXPECT_TRUE(Stored(u"WP0001").IsNull());
  EXPECT_EQ(GetEditedItemSlot().editMode, 0);
}

TEST_F(WaypointEditor, WithoutAFixTheFirstSaveAsksForTheDateAndTheSecondSaves) {
  SetFix(false);
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  host.Post(screentest::kOpen, 107, 0);
  Host::Script(kHere + "; " + kYes);
  ASSERT_EQ(host.Stack().front(), 106);
  host.Drawn();
  Host::Script(TapOn(kSave));
  EXPECT_NE(Host::Joined(host.Drawn()).find(u"No GPS Fix Available. Please Select Today's Date."),
            std::u16string::npos);
  Host::Script(kOk);
  EXPECT_EQ(host.Stack().front(), 106);
  EXPECT_TRUE(Stored(u"WP0001").IsNull());
  Host::Script(TapOn(kSave));
  EXPECT_EQ(host.Stack(), (std::vector<int>{1, 23}));
  EXPECT_FALSE(Stored(u"WP0001").IsNull());
}

TEST_F(WaypointEditor, AWaypointMarkedAtTheCurrentPositionStaysOnTheMapAfterItsSave) {
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  OpenNew(host);
  screentest::RunOnUi([] { GetEditedItemSlot().marked = true; });
  Host::Script(TapOn(kSave));
  EXPECT_FALSE(Stored(u"WP0001").IsNull());
  EXPECT_EQ(host.Stack(), (std::vector<int>{23}));
}

TEST_F(WaypointEditor, GoSavesShowsTheWayOnTheMapAndGuidesThereOnceTaken) {
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  OpenStored(host, u"WP0001");
  // Moved off the fix, so that the way has a length.
  PositionCache().Store([] {
    ovnPositionData_t fix{};
    fix.m_dLongitude = 8.5;
    fix.m_dLatitude = 47.1;
    fix.m_nFixState = OVN_FIX_STATE_VALID;
    return fix;
  }());
  // No map to show the way on: nothing is guided and the editor stays.
  Host::Script(TapOn(kGo));
  EXPECT_FALSE(Stored(u"WP0001").IsNull());
  EXPECT_FALSE(CRouteManager::Instance()->HasActiveRoute());
  EXPECT_EQ(host.Stack().front(), 106);
  maptest::MainMapControl map;
  screentest::RunOnUi([&] { ASSERT_TRUE(map.Make()); });
  // Enter takes the way: guidance there from here, the screens closed.
  screentest::RunOnUi(
      [] { PegKit::Current()->Presentation().SetCurrentThing(Editor()->Find(kGo, true)); });
  Host::Script(TapOn(kGo) + "; snap editors_go_map");
  EXPECT_EQ(host.Stack().front(), kModalMapControlClass);
  EXPECT_FALSE(CRouteManager::Instance()->HasActiveRoute());
  Host::Script("key 0x0D; idle");
  ASSERT_TRUE(CRouteManager::Instance()->HasActiveRoute());
  const std::shared_ptr<CRoute> route = CRouteManager::Instance()->GetActiveRoute();
  ASSERT_EQ(route->GetPointCount(), 2u);
  EXPECT_EQ(route->points[1].name, u"WP0001");
  EXPECT_EQ(host.Stack(), (std::vector<int>{23}));
  EXPECT_EQ(CWaypointNameCache::Instance().Count(), 1u);
  screentest::RunOnUi([&] { map.Remove(); });
}

TEST_F(WaypointEditor, TheOptionsPageSwitchesTheAlertAndDeletesAStoredWaypoint) {
  StoreWaypoint(u"Camp");
  CWaypointNameCache::Instance().Load();
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  // The list's open: the stored waypoint in the slot, then its screen.
  screentest::RunOnUi([] {
    EditedItemState<CItemHolder>& slot = GetEditedItemSlot();
    slot.Reset();
    slot.holder = CItemHolder(CWaypointNameCache::Instance().FindByName(u"Camp"));
    slot.editMode = 6;
  });
  host.Post(screentest::kOpen, 106, 0);
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(Editor()->Name(), u"Camp");
  screentest::RunOnUi([] {
    auto* screen = dynamic_cast<CInfoPageHost*>(
        PegKit::Current()->Presentation().First()->Find(CInfoPageHost::kWaypointClassId, true));
    screen->Notebook()->SetCurrentTab(2);
  });
  PegThing* page = PegKit::Current()->Presentation().First()->Find(3233, true);
  ASSERT_NE(page, nullptr);
  auto tapOn = [page](WORD id) {
    const PegRect r = page->Find(id, true)->Rect();
    return Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  };
  host.Drawn();
  Host::Script(tapOn(151) + "; snap editors_waypoint_options");
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Alert is ON"));
  EXPECT_TRUE(GetEditedItemSlot().holder.GetData().alert);
  Host::Script(tapOn(153));
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Delete Waypoint?"));
  Host::Script(kYes);
  EXPECT_NE(host.Stack().front(), 106);
  EXPECT_TRUE(Stored(u"Camp").IsNull());
  EXPECT_EQ(CWaypointNameCache::Instance().Count(), 0u);
}

// The date a stored waypoint's Info page shows, with or without a time.
std::u16string StoredWaypointsDate(WaypointEditorDates& t, const WaypointDetails& d);

// Found on the booted device: a waypoint made on the PC, which carries no
// time, showed its date as 01/01/1601. A stored time shows as its date.
TEST_F(WaypointEditorDates, AWaypointWithoutATimeShowsNoDate) {
  EXPECT_EQ(StoredWaypointsDate(*this, WaypointDetails{}), u"");
}

TEST_F(WaypointEditorDates, AWaypointsTimeShowsAsItsDate) {
  SYSTEMTIME when{};
  when.wYear = 2026;
  when.wMonth = 3;
  when.wDay = 7;
  when.wHour = 10;
  WaypointDetails d;
  d.hasTime = true;
  ASSERT_TRUE(SystemTimeToFileTime(&when, &d.time));
  EXPECT_EQ(StoredWaypointsDate(*this, d), u"03/07/2026");
}

std::u16string StoredWaypointsDate(WaypointEditorDates& t, const WaypointDetails& d) {
  t.Store(d);
  CAppScreenFlowMap flow(1);
  t.AddFactories();
  Host host(&flow, &AppLayouts());
  screentest::RunOnUi([] {
    EditedItemState<CItemHolder>& slot = GetEditedItemSlot();
    slot.Reset();
    slot.holder = CItemHolder(CWaypointNameCache::Instance().FindByName(u"Cairn"));
    slot.editMode = 6;
  });
  host.Post(screentest::kOpen, 106, 0);
  std::u16string shown = u"(no page)";
  screentest::RunOnUi([&shown] {
    CWaypointEditor* e = WaypointEditor::Editor();
    if (auto* p = e ? dynamic_cast<PegPrompt*>(e->Find(CItemInfoPage::kDate, true)) : nullptr)
      shown = p->DataGet() ? p->DataGet() : u"";
  });
  EXPECT_FALSE(Host::Has(host.Drawn(), u"01/01/1601"));
  return shown;
}

TEST_F(WaypointEditor, ANewWaypointsOptionsPageShowsOnlyTheAlert) {
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  OpenNew(host);
  screentest::RunOnUi([] {
    auto* screen = dynamic_cast<CInfoPageHost*>(
        PegKit::Current()->Presentation().First()->Find(CInfoPageHost::kWaypointClassId, true));
    screen->Notebook()->SetCurrentTab(2);
  });
  PegThing* page = PegKit::Current()->Presentation().First()->Find(3233, true);
  ASSERT_NE(page, nullptr);
  EXPECT_NE(page->Find(151, true), nullptr);
  EXPECT_EQ(page->Find(152, true), nullptr);
  EXPECT_EQ(page->Find(153, true), nullptr);
}

// A new waypoint has Save alone, with the keys; an opened one GO alone
// (the row's caption goes with it).
TEST_F(WaypointEditor, ANewItemShowsSaveAndAStoredOneGo) {
  for (bool stored : {false, true}) {
    SCOPED_TRACE(stored);
    if (stored) {
      // A device of its own: the new one's screen stays behind.
      TearDown();
      SetUp();
    }
    CAppScreenFlowMap flow(1);
    AddFactories();
    Host host(&flow, &AppLayouts());
    if (stored)
      OpenStored(host, u"Camp");
    else
      OpenNew(host);
    ASSERT_NE(Editor(), nullptr);
    bool go = false, caption = false, save = false;
    screentest::RunOnUi([&] {
      go = Editor()->Find(kGo, true) != nullptr;
      caption = Editor()->Find(CItemInfoPage::kGoCaption, true) != nullptr;
      save = Editor()->Find(kSave, true) != nullptr;
    });
    Host::Script("idle");
    EXPECT_EQ(go, stored);
    EXPECT_EQ(caption, stored);
    EXPECT_EQ(save, !stored);
    EXPECT_EQ(Focused(), stored ? kGo : kSave);
  }
}

// An opened waypoint's GO shows the active profile's picture, a second one
// while it has the keys, sized to the picture in the middle of its row.
TEST_F(WaypointEditor, GoOnAStoredWaypointShowsTheProfilesPicture) {
  struct Case {
    int profile;
    WORD normal, focused;
  };
  const Case cases[] = {{0, 97, 98}, {1, 99, 100}, {2, 101, 102}, {4, 97, 98}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    TearDown();
    SetUp();
    CProfileSettings::Instance()->SetCurrentIndex(c.profile);
    CAppScreenFlowMap flow(1);
    AddFactories();
    Host host(&flow, &AppLayouts());
    OpenStored(host, u"Camp");
    ASSERT_NE(Editor(), nullptr);
    WORD normal = 0, focused = 0;
    PegRect at{};
    std::u16string text = u"?";
    const PegBitmap* picture = nullptr;
    screentest::RunOnUi([&] {
      auto* go = dynamic_cast<CIconText*>(Editor()->Find(kGo, true));
      if (!go) return;
      normal = go->Bitmap(0);
      focused = go->Bitmap(1);
      at = go->Rect();
      text = go->DataGet() ? go->DataGet() : u"";
      picture = PegGetBitmap(c.normal);
    });
    Host::Script("idle");
    EXPECT_EQ(normal, c.normal);
    EXPECT_EQ(focused, c.focused);
    EXPECT_EQ(text, u"GO");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(at.Width(), picture->width);
    EXPECT_EQ(at.Height(), picture->height);
    EXPECT_EQ(Focused(), kGo);
  }
  CProfileSettings::Instance()->SetCurrentIndex(0);
}

// The name row keeps room for the dots: a name that would fit only
// without them is cut, one that fits with them is shown whole.
TEST_F(WaypointEditor, ANameThatFitsOnlyWithoutTheDotsIsCut) {
  int room = 0;
  const PegFont* font = nullptr;
  {
    CAppScreenFlowMap flow(1);
    AddFactories();
    Host host(&flow, &AppLayouts());
    OpenStored(host, u"Camp");
    ASSERT_NE(Editor(), nullptr);
    screentest::RunOnUi([&] {
      auto* row = dynamic_cast<PegPrompt*>(Editor()->Find(kNameRow, true));
      room = row->Rect().Width() - 10;
      font = row->Font() ? row->Font() : PegDefaultFont();
    });
  }
  auto width = [&font](const std::u16string& t) {
    return PegThing::Screen()->TextWidth(reinterpret_cast<const WCHAR*>(t.c_str()), font);
  };
  ASSERT_GT(width(u"i"), 0) << "the name row's font measures";
  // Wide letters up to the last that fits with the dots, then narrow ones
  // while the name alone still fits.
  std::u16string whole = u"W";
  while (width(whole + u"W...") < room) whole += u"W";
  std::u16string tight = whole;
  while (width(tight + u"i") < room) tight += u"i";
  ASSERT_GE(width(tight + u"..."), room) << "the dots are wider than one letter";
  ASSERT_LT(tight.size(), 50u);
  for (const std::u16string& name : {whole, tight}) {
    SCOPED_TRACE(name.size());
    TearDown();
    SetUp();
    CAppScreenFlowMap flow(1);
    AddFactories();
    Host host(&flow, &AppLayouts());
    OpenStored(host, name.c_str());
    ASSERT_NE(Editor(), nullptr);
    std::u16string text;
    screentest::RunOnUi([&] {
      auto* p = dynamic_cast<PegPrompt*>(Editor()->Find(kNameRow, true));
      if (p && p->DataGet()) text = p->DataGet();
    });
    if (name == whole) {
      EXPECT_EQ(text, whole);
      continue;
    }
    // The longest start that fits with its dots.
    ASSERT_GT(text.size(), 3u);
    const std::u16string start = text.substr(0, text.size() - 3);
    EXPECT_EQ(text.substr(start.size()), u"...");
    EXPECT_EQ(name.compare(0, start.size(), start), 0);
    EXPECT_LT(start.size(), name.size());
    EXPECT_LT(width(text), room);
    EXPECT_GE(width(name.substr(0, start.size() + 1) + u"..."), room);
  }
}

// A tap on the distance from here shows the waypoint on the map until the
// map is left; the editor is there again.
TEST_F(WaypointEditor, ATapOnTheDistanceShowsTheWaypointOnTheMap) {
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  OpenStored(host, u"Camp");
  maptest::MainMapControl map;
  screentest::RunOnUi([&] { ASSERT_TRUE(map.Make()); });
  // The stage's fonts lack the map title's: the kit's own stands in.
  static const PegFontEntry kFonts[] = {{PegDefaultFont(), kTitleFont, 0}, {nullptr, 0, 0}};
  PegResourceRecord fonts;
  fonts.fonts = kFonts;
  screentest::RunOnUi([&] {
    PegInstallResources(fonts);
    RegisterMapModalTexts();
  });
  host.Drawn();
  screentest::RunOnUi([] {
    PegKit::Current()->Presentation().SetCurrentThing(
        Editor()->Find(CItemInfoPage::kDistance, true));
  });
  Host::Script(TapOn(CItemInfoPage::kDistance));
  EXPECT_EQ(host.Stack().front(), kModalMapControlClass);
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Press ESC to exit"));
  screentest::RunOnUi([&] {
    // The map's own leaving, as its Escape does.
    PegThing* modal = PegKit::Current()->Presentation().First();
    PegThing::MessageQueue()->Post(PegMessage(CMapControl::kMsgClose, modal));
  });
  Host::Script("idle");
  EXPECT_EQ(host.Stack().front(), 106);
  screentest::RunOnUi([&] { map.Remove(); });
}

// Made at Current Location with a fix, the waypoint keeps the fix's
// coordinates and height: their fields open no entry. Without a fix, or
// made from typed coordinates, they do.
TEST_F(WaypointEditor, ThePositionOfAWaypointMadeHereWithAFixTakesNoEntry) {
  struct Case {
    const char* legend;
    std::string row;
    bool fix;
    bool locked;
  };
  for (const Case& c : {Case{"here with a fix", kHere, true, true},
                        Case{"here without a fix", kHere + "; " + kYes, false, false},
                        Case{"coordinates", kCoords, true, false}}) {
    SCOPED_TRACE(c.legend);
    SetFix(c.fix);
    CAppScreenFlowMap flow(1);
    AddFactories();
    Host host(&flow, &AppLayouts());
    host.Post(screentest::kOpen, 107, 0);
    Host::Script(c.row);
    ASSERT_NE(Editor(), nullptr);
    for (WORD field :
         {CItemInfoPage::kFirstCoord, CItemInfoPage::kSecondCoord, CItemInfoPage::kElevation}) {
      SCOPED_TRACE(field);
      Host::Script(TapOn(field));
      EXPECT_EQ(host.Children(106).empty(), c.locked);
      if (!host.Children(106).empty()) Host::Script("key 0x1B; idle");
    }
  }
  SetFix(true);
}

// The height's field shows its unit's picture; a position the coordinate
// format cannot give is written in font 32.
TEST_F(WaypointEditor, TheHeightShowsItsUnitsPictureAndAnInvalidPositionTheSmallFont) {
  struct Case {
    int32_t units;
    WORD picture;
  };
  for (const Case& c : {Case{0, 329}, Case{1, 260}, Case{2, 471}, Case{3, 329}, Case{4, 260}}) {
    SCOPED_TRACE(c.units);
    CUnitSettings::Instance()->SetDefaults();
    CUnitSettings::Instance()->unitsType = c.units;
    CAppScreenFlowMap flow(1);
    AddFactories();
    Host host(&flow, &AppLayouts());
    OpenNew(host);
    WORD picture = 0, font = 0;
    screentest::RunOnUi([&] {
      if (auto* t = dynamic_cast<CIconText*>(Editor()->Find(CItemInfoPage::kElevation, true)))
        picture = t->Bitmap(3);
      if (auto* t = dynamic_cast<CIconText*>(Editor()->Find(CItemInfoPage::kFirstCoord, true)))
        font = t->FontId();
    });
    EXPECT_EQ(picture, c.picture);
    EXPECT_NE(font, 32) << "a position the format gives";
  }
  // The British grid has no place for a fix in the Alps.
  CUnitSettings::Instance()->SetDefaults();
  CUnitSettings::Instance()->coordinateFormat = 256;
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  OpenNew(host);
  WORD first = 0, second = 0;
  std::u16string text;
  screentest::RunOnUi([&] {
    if (auto* t = dynamic_cast<CIconText*>(Editor()->Find(CItemInfoPage::kFirstCoord, true))) {
      first = t->FontId();
      text = t->DataGet();
    }
    if (auto* t = dynamic_cast<CIconText*>(Editor()->Find(CItemInfoPage::kSecondCoord, true)))
      second = t->FontId();
  });
  EXPECT_NE(text.find(u"Invalid"), std::u16string::npos);
  EXPECT_EQ(first, 32);
  EXPECT_EQ(second, 32);
  CUnitSettings::Instance()->SetDefaults();
}

}  // namespace
