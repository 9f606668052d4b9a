// The UI language picker, the text list and the slide panel as the screen
// layouts make them (widget classes 13, 11 and 40), under taps on the
// headless frame buffer: a selection alone changes nothing, OK switches
// the string-table column, redraws the texts and a keyboard's labels and
// stores the row through the saved-settings component, which the picker
// then follows; the slide panel's timer, steps and the siblings' focus.
#include <memory>
#include <string>
#include <vector>

#include "keyboard/handleslidepanel.h"
#include "keyboard/keyboardbase.h"
#include "keyboard/keyboardwidgets.h"
#include "keyboard/keylabels.h"
#include "keyboard/languagepicker.h"
#include "navengine.h"
#include "ovnsavedsettingdata.h"
#include "peg/pegstring.h"
#include "peg/pegtimer.h"
#include "ui/icontext.h"
#include "ui/keys.h"
#include "ui/scrolllist.h"
#include "ui/widgetfactory.h"
#include "widgetfixture.h"

namespace {

using ctest::LayoutWriter;

std::u16string Text(const WCHAR* t) { return t ? reinterpret_cast<const char16_t*>(t) : u""; }

// A UI text in twelve columns, its column number in each.
constexpr WORD kColumnText = 900;
const PegStringTable* ColumnTable() {
  static const WORD ids[] = {kColumnText};
  static const char16_t* const texts[] = {u"col 0", u"col 1", u"col 2",  u"col 3",
                                          u"col 4", u"col 5", u"col 6",  u"col 7",
                                          u"col 8", u"col 9", u"col 10", u"col 11"};
  static const PegStringTable table = {ids, reinterpret_cast<const WCHAR* const*>(texts), 1, 12};
  return &table;
}

// Records every message the picker or list passes up, in order.
struct Screen : ctest::RecordingScreen {
  using RecordingScreen::RecordingScreen;
  int Message(const PegMessage& m) override {
    if (m.type == CTextListControl::kSelectedMessage || m.type >= kPegMsgFirstSignal)
      told.push_back({m.type, m.param});
    return RecordingScreen::Message(m);
  }
  std::vector<std::pair<WORD, int>> told;
};

struct LayoutTest : ctest::KitFixture {
  LayoutWriter layout;
  std::unique_ptr<LayoutReader> reader;
  Screen* host = nullptr;
  void SetUp() override {
    KitFixture::SetUp();
    static bool tables = false;
    if (!tables) {
      PegAddStringTable(ColumnTable());
      tables = true;
    }
    PegSetLanguage(0);
    SetKeyboardLanguage(0);
    CGuiEngine::Instance()->AddFactory(&WidgetFactory::Instance());
    JoinKeyboardWidgets();
    host = new Screen({0, 0, 239, 296}, 84);
    screen->Add(host);
  }
  void TearDown() override {
    PegSetLanguage(0);
    CGuiEngine::Instance()->SetLayoutReader(nullptr);
    CGuiEngine::Destroy();
  }
  uint8_t* Widget(int classId, WORD id, PegRect r, uint32_t second = 0) {
    uint8_t* b = layout.Record(WidgetFactory::kTag);
    LayoutWriter::Rect(b, r.left, r.top, r.right, r.bottom);
    ce::put_le16(b + 8, static_cast<uint16_t>(classId));
    ce::put_le16(b + 10, id);
    ce::put_le32(b + 16, second);
    return b;
  }
  bool Load(PegThing* owner, uint32_t list) {
    reader = std::make_unique<LayoutReader>(&layout.tables, nullptr);
    CGuiEngine::Instance()->SetLayoutReader(reader.get());
    LayoutLoader loader(owner);
    return loader.Load(layout.Node(list), nullptr);
  }
  void TapRow(CTextListControl* list, int index) {
    const PegRect r = list->List()->GetItem(index)->Rect();
    Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  void TapThing(PegThing* t) {
    const PegRect r = t->Rect();
    Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
};

struct PickerTest : LayoutTest {
  cetest::TempDeviceRoot root{"langpick"};
  navtest::Engine engine;
  CLanguagePicker* picker = nullptr;
  CKeyboardBase* keyboard = nullptr;
  PegThing* ok = nullptr;
  CIconText* caption = nullptr;

  void SetUp() override {
    LayoutTest::SetUp();
    engine.Start(false);
  }
  // The picker unsubscribes as it goes: before the engine stops.
  void TearDown() override {
    screen->Remove(host);
    delete host;
    LayoutTest::TearDown();
  }
  // The picker's own layout: the list (class 11, id 3031) and OK (id 100).
  void Build() {
    Widget(11, CLanguagePicker::kListControlId, {10, 30, 229, 199});
    layout.IconText(10, 205, 229, 224, CLanguagePicker::kOkId, "OK");
    const uint32_t children = layout.List();
    Widget(13, 60, {0, 20, 239, 230}, children);
    ASSERT_TRUE(Load(host, layout.List()));
    picker = dynamic_cast<CLanguagePicker*>(host->Find(60, false));
    ASSERT_NE(picker, nullptr);
    ASSERT_NE(picker->LanguageList(), nullptr);
    ok = picker->Find(CLanguagePicker::kOkId, true);
    ASSERT_NE(ok, nullptr);
    // A text looked up as it is drawn, and a keyboard on the same screen.
    caption = new CIconText(ctest::W(u""), {0, 0, 239, 18}, 61, kPegStyleEnabled);
    caption->SetSecondText(kColumnText, 0, 1, 2, 2);
    host->Add(caption);
    keyboard = CreateKeyboard(0 | (232u << 16), 239 | (296u << 16), 70, kKeyboardText, 1);
    ASSERT_NE(keyboard, nullptr);
    keyboard->ApplyLabelSet(kKeyboardAlphanumeric);  // key 14 shows "In"
    host->Add(keyboard);
    Run();
  }
  std::vector<navtest::StoreRequest> LanguageStores() {
    std::vector<navtest::StoreRequest> out;
    for (const auto& s : engine.Settings()->Stores())
      if (s.id == kUiLanguageSetting) out.push_back(s);
    return out;
  }
};

TEST_F(PickerTest, ConfirmingSwitchesTheColumnRedrawsAndStoresTheRow) {
  Build();
  EXPECT_EQ(picker->LanguageList()->List()->Count(), 17);
  const std::vector<std::u16string> drawn = Redrawn();
  for (const char16_t* name : {u"English", u"German", u"Swedish"})
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), name), drawn.end());
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), u"col 0"), drawn.end());
  Snap("language_picker");

  // A selection alone: only the pending row changes.
  TapRow(picker->LanguageList(), 3);  // "German"
  EXPECT_EQ(picker->PendingLanguage(), 3);
  EXPECT_EQ(PegLanguage(), 0);
  EXPECT_TRUE(LanguageStores().empty());
  EXPECT_NE(std::find(host->told.begin(), host->told.end(),
                      std::pair<WORD, int>{PegSignalType(30, kPegSigListSelect), 30}),
            host->told.end());

  TapThing(ok);
  Run();
  EXPECT_EQ(PegLanguage(), 2);  // German is the tables' third column
  EXPECT_EQ(CurrentUiLanguage(), 3);
  EXPECT_EQ(Text(keyboard->Key(14)->GetText()), u"Zo");
  const std::vector<std::u16string> after = Drawn();
  EXPECT_NE(std::find(after.begin(), after.end(), u"col 2"), after.end());
  EXPECT_NE(std::find(after.begin(), after.end(), u"Zo"), after.end());
  Snap("language_picker_german");
  ASSERT_TRUE(navtest::WaitFor([&] { return !LanguageStores().empty(); }));
  EXPECT_EQ(LanguageStores().back().value, (std::vector<uint8_t>{3, 0}));

  // "Greek" has no column of its own: English. The list's down key
  // brings it into view.
  kit.Presentation().SetCurrentThing(picker->LanguageList()->List());
  for (int i = 3; i < 16; ++i) Key(kPegKeyDown);
  Run();
  TapRow(picker->LanguageList(), 16);
  TapThing(ok);
  Run();
  EXPECT_EQ(PegLanguage(), 0);
  EXPECT_EQ(Text(keyboard->Key(14)->GetText()), u"In");
  EXPECT_EQ(CurrentUiLanguage(), 16);
  ASSERT_TRUE(navtest::WaitFor([&] { return LanguageStores().size() == 2; }));
  EXPECT_EQ(LanguageStores().back().value, (std::vector<uint8_t>{16, 0}));

  // English, the first row: stored as row 0.
  kit.Presentation().SetCurrentThing(picker->LanguageList()->List());
  for (int i = 16; i > 0; --i) Key(kPegKeyUp);
  Run();
  TapRow(picker->LanguageList(), 0);
  EXPECT_EQ(picker->PendingLanguage(), 0);
  TapThing(ok);
  Run();
  EXPECT_EQ(CurrentUiLanguage(), 0);
  ASSERT_TRUE(navtest::WaitFor([&] { return LanguageStores().size() == 3; }));
  EXPECT_EQ(LanguageStores().back().value, (std::vector<uint8_t>{0, 0}));
}

TEST_F(PickerTest, TheSubscriptionFollowsAChangeStoredElsewhere) {
  Build();
  const uint8_t norwegian[2] = {9, 0};
  CSavedSettingData data(kUiLanguageSetting, 0);
  ASSERT_EQ(data.SetValue(norwegian, 2), 0);
  ASSERT_EQ(ovnCManager::DoAction(kUiLanguageSetting, &data), 0);
  EXPECT_TRUE(navtest::WaitFor([] { return CurrentUiLanguage() == 9; }));
}

TEST(UiLanguageColumn, EveryRowReadsItsOwnLanguagesColumn) {
  // Found when the row number was used as the column: "German" showed
  // Dutch-column texts... and "Spanish" the Italian ones.
  InstallKeyboardStrings();
  struct Row {
    int row;
    WORD column;
    const char16_t* cancel;  // label 175 in that column
  } rows[] = {{0, 0, u"Cncl"},  {1, 0, u"Cncl"},  {2, 1, u"Annul"},  {3, 2, u"Abbr"},
              {4, 5, u"Canc"},  {5, 4, u"Ann"},   {6, 10, u"Canc"},  {7, 8, u"Peru"},
              {8, 9, u"Avbr"},  {9, 7, u"Avbr"},  {10, 3, u"Annul"}, {11, 0, u"Cncl"},
              {12, 0, u"Cncl"}, {13, 0, u"Cncl"}, {14, 0, u"Cncl"},  {15, 0, u"Cncl"},
              {16, 0, u"Cncl"}, {17, 0, u"Cncl"}, {-1, 0, u"Cncl"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.row);
    EXPECT_EQ(UiLanguageColumn(r.row), r.column);
    SwitchUiLanguage(r.row);
    EXPECT_EQ(Text(CKeyboardBase::KeyLabel(175)), r.cancel);
  }
  PegSetLanguage(0);
}

TEST_F(LayoutTest, ATextListTellsItsParentOfTheSelectionThenSends4003) {
  Widget(11, 77, {10, 30, 229, 199});
  ASSERT_TRUE(Load(host, layout.List()));
  auto* list = dynamic_cast<CTextListControl*>(host->Find(77, false));
  ASSERT_NE(list, nullptr);
  list->AddRowWithId(ctest::W(u"North"), ctest::W(u"n"), 5, 0, true);
  list->AddRowWithId(ctest::W(u"South"), ctest::W(u"s"), 6, 0, true);
  Run();
  host->told.clear();
  TapRow(list, 1);
  EXPECT_EQ(list->SelectedRowId(), 6);
  const std::vector<std::pair<WORD, int>> want = {{PegSignalType(30, kPegSigListSelect), 30},
                                                  {CTextListControl::kSelectedMessage, 100}};
  EXPECT_EQ(host->told, want);
  // The same row again is no new selection.
  host->told.clear();
  TapRow(list, 1);
  EXPECT_TRUE(host->told.empty());
}

// The panel made by the factory, its handle from its own layout.
TEST_F(LayoutTest, TheFactoryMakesTheSlidePanelWithItsHandleAndStep113) {
  layout.IconText(10, 10, 60, 30, CHandleSlidePanel::kHandleId, "handle");
  const uint32_t children = layout.List();
  Widget(40, 88, {0, 0, 239, 200}, children);
  ASSERT_TRUE(Load(host, layout.List()));
  auto* panel = dynamic_cast<CHandleSlidePanel*>(host->Find(88, false));
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(panel->Handle(), nullptr);
  EXPECT_EQ(panel->Step(), 113);
  EXPECT_TRUE(panel->IsVisible());
  // 200 + 113 passes the bottom limit: one tap of the handle completes.
  TapThing(panel->Handle());
  EXPECT_EQ(panel->Step(), -113);
  EXPECT_FALSE(panel->TimerRunning());
}

// Counts the slide timer's messages as they arrive.
class CountingPanel : public CHandleSlidePanel {
 public:
  using CHandleSlidePanel::CHandleSlidePanel;
  int Message(const PegMessage& m) override {
    if (m.type == kPegMsgTimer) ++ticks;
    return CHandleSlidePanel::Message(m);
  }
  int ticks = 0;
};

struct SlideTest : LayoutTest {
  PegThing* focusable = nullptr;  // takes the focus (0x40)
  PegThing* blank = nullptr;      // status word 0
  void Siblings() {
    focusable = new CIconText(ctest::W(u"a"), {0, 250, 100, 270}, 91, kPegStyleEnabled);
    focusable->AddStatus(kPegStatFocus);
    blank = new CIconText(ctest::W(u"b"), {110, 250, 200, 270}, 92, kPegStyleEnabled);
    host->Add(focusable);
    host->Add(blank);
    blank->RemoveStatus(0xFFFF);
  }
  CountingPanel* Panel(int bottom, int16_t step) {
    layout.IconText(10, 10, 60, 30, CHandleSlidePanel::kHandleId, "handle");
    const uint32_t children = layout.List();
    reader = std::make_unique<LayoutReader>(&layout.tables, nullptr);
    CGuiEngine::Instance()->SetLayoutReader(reader.get());
    auto* p = new CountingPanel(89, {0, 0, 239, static_cast<SHORT>(bottom)}, nullptr,
                                layout.Node(children), step);
    host->Add(p);
    p->Initialize();
    Run();
    return p;
  }
  void Press(CHandleSlidePanel* p) {
    p->Message(PegMessage(PegSignalType(CHandleSlidePanel::kHandleId, kPegSigClicked), p));
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      kit.Timers().Tick();
      Run();
    }
  }
};

TEST_F(SlideTest, OpeningBetweenTheLimitsTicksEvery200msAndHidingStopsIt) {
  Siblings();
  auto* p = Panel(CHandleSlidePanel::kTopLimit, 113);
  const uint16_t savedFocusable = static_cast<uint16_t>(focusable->Status() & 0xFFFF);
  Press(p);
  // Closed (bottom at the top limit): the siblings' words saved, their
  // focus bit gone; 40 + 113 lies between the limits, so it moves on.
  ASSERT_EQ(p->SavedSiblingFlags().size(), 2u);
  EXPECT_EQ(p->SavedSiblingFlags()[0], 0u);  // the last added comes first
  EXPECT_EQ(p->SavedSiblingFlags()[1], savedFocusable);
  EXPECT_FALSE(focusable->Status() & kPegStatFocus);
  EXPECT_EQ(p->SlideState(), CHandleSlidePanel::kMoving);
  EXPECT_TRUE(p->TimerRunning());
  Ticks(1);
  EXPECT_EQ(p->ticks, 0);
  Ticks(1);
  EXPECT_EQ(p->ticks, 1);
  Ticks(4);
  EXPECT_EQ(p->ticks, 3);
  EXPECT_EQ(p->Step(), 113);  // never finished
  struct Stop {
    const char* legend;
    WORD message;
  } stops[] = {{"hidden", kPegMsgHide}, {"no longer current", kPegMsgNotCurrent}};
  for (const Stop& s : stops) {
    SCOPED_TRACE(s.legend);
    Press(p);
    EXPECT_TRUE(p->TimerRunning());
    p->Message(PegMessage(s.message, p));
    EXPECT_FALSE(p->TimerRunning());
    const int before = p->ticks;
    Ticks(4);
    EXPECT_EQ(p->ticks, before);
  }
}

TEST_F(SlideTest, ClosingGivesTheSiblingsTheirWordsBackAndTheStepTurns) {
  Siblings();
  // A step down to the top limit completes at once: opened and closed in
  // one press, the focus bit back, a sibling saved as 0 left as it is.
  auto* p = Panel(CHandleSlidePanel::kTopLimit, -113);
  Press(p);
  EXPECT_TRUE(focusable->Status() & kPegStatFocus);
  EXPECT_EQ(blank->Status() & 0xFFFF, 0u);
  EXPECT_EQ(p->SlideState(), CHandleSlidePanel::kIdle);
  EXPECT_FALSE(p->TimerRunning());
  EXPECT_EQ(p->Step(), 113);
}

}  // namespace
