// Long lists over a fixed set of rows: a descriptor list over 1,000
// waypoints stored through the user data layer, driven by keys and the pen
// through the kit; the base virtual list's rows, wrap and reports.
#include "controlsfixture.h"
#include "storedwaypoints.h"
#include "ui/icontext.h"
#include "ui/virtuallist.h"

namespace {

using ctest::W;

constexpr int kWaypoints = 1000;
constexpr WORD kListId = 35;
constexpr WORD kFirstItemId = 100;

// Names of the waypoints, as the user data layer lists them.
std::vector<std::u16string>& Names() {
  static std::vector<std::u16string> names;
  return names;
}

struct WaypointList : ctest::KitFixture {
  static void SetUpTestSuite() { Names() = ctest::StoreWaypoints(kWaypoints); }

  // A list as the virtual list control makes it: id 35, style 0x40002040,
  // rows of 25 pixels, one descriptor per waypoint.
  CDescriptorList* MakeList(int items, int height = 250) {
    auto* list =
        new CDescriptorList({0, 0, 239, static_cast<SHORT>(height - 1)}, kListId, 0x40002040);
    list->SetRowHeight(25);
    for (int i = 0; i < items; ++i) {
      auto* d = new ItemDescriptor;
      d->controlId = static_cast<uint16_t>(kFirstItemId + i);
      const std::u16string& name = Names()[static_cast<size_t>(i)];
      for (size_t k = 0; k < name.size() && k < sizeof d->text - 1; ++k)
        d->text[k] = static_cast<char>(name[k]);
      d->style = kPegStyleEnabled | kPegTextLeft | kPegFrameThin;
      d->textY = 5;
      d->normalColour = kPegWhite;
      d->highlightColour = kPegBlue;
      list->AddItem(d);
    }
    list->Refresh();
    list->AddStatus(kPegStatFocusBits);
    screen->Add(list);
    kit.Presentation().SetCurrentThing(list);
    Run();
    screen->signals.clear();
    screen->params.clear();
    return list;
  }
  static WORD Change() { return PegSignalType(kListId, 12); }
  static WORD Click(int item) {
    return PegSignalType(static_cast<WORD>(kFirstItemId + item), kPegSigClicked);
  }
};

TEST_F(WaypointList, KeysPagesAndThePenMoveThroughAThousandStoredWaypoints) {
  ASSERT_EQ(Names().size(), static_cast<size_t>(kWaypoints));
  CDescriptorList* list = MakeList(kWaypoints);
  EXPECT_EQ(list->VisibleCount(), 10);
  const auto texts = Redrawn();
  for (int i = 0; i < 10; ++i)
    EXPECT_NE(std::find(texts.begin(), texts.end(), Names()[static_cast<size_t>(i)]), texts.end());
  EXPECT_EQ(std::find(texts.begin(), texts.end(), Names()[10]), texts.end());

  for (int i = 0; i < 12; ++i) Key(kPegKeyDown);
  EXPECT_EQ(list->GetCurrentIndex(), 12);
  EXPECT_EQ(list->FirstIndex(), 3);
  ASSERT_EQ(screen->signals, std::vector<WORD>(12, Change()));
  EXPECT_EQ(screen->params.back(), kListId + 12 + 1);
  Key(kPegKeyDownAlt);  // a page down
  EXPECT_EQ(list->GetCurrentIndex(), 3 + 2 * 10 - 2);
  EXPECT_EQ(list->FirstIndex(), 12);
  Key(kPegKeyUpAlt);  // a page up
  EXPECT_EQ(list->GetCurrentIndex(), 3);
  EXPECT_EQ(list->FirstIndex(), 3);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(
                static_cast<CIconText*>(list->Row(0))->DataGet())),
            Names()[3]);

  // A tap gives the tapped row's item id.
  screen->signals.clear();
  Tap(100, 4 * 25 + 10);
  EXPECT_EQ(list->GetCurrentIndex(), 7);
  ASSERT_EQ(screen->signals.back(), Click(7));
  EXPECT_EQ(screen->params.back(), kFirstItemId + 7);
  // One move after the press still clicks.
  screen->signals.clear();
  Pen(kPegMsgPointerDown, 100, 2 * 25 + 10);
  Pen(kPegMsgPointerMove, 100, 2 * 25 + 14, true);
  Pen(kPegMsgPointerUp, 100, 2 * 25 + 14);
  EXPECT_EQ(screen->signals.back(), Click(5));
  // A second move drags: pulling the pen two rows down shows earlier items.
  screen->signals.clear();
  Pen(kPegMsgPointerDown, 100, 2 * 25 + 10);
  Pen(kPegMsgPointerMove, 100, 2 * 25 + 10, true);
  Pen(kPegMsgPointerMove, 100, 4 * 25 + 10, true);
  Pen(kPegMsgPointerUp, 100, 4 * 25 + 10);
  EXPECT_EQ(list->FirstIndex(), 3 + 5 - 7);
  EXPECT_TRUE(screen->signals.empty());

  // Scrolling a few rows at a time moves the pixels of the rows that stay
  // and draws the others: the same picture as a full redraw.
  auto pixels = [&] {
    std::vector<PegColour> px;
    for (int y = 0; y < 250; ++y)
      for (int x = 0; x < 240; ++x) px.push_back(At(x, y));
    return px;
  };
  for (int to : {2, 3, 7, 4, 14, 13}) {
    const int rowsIn = std::abs(to - list->FirstIndex());
    Drawn();
    PegMessage bar(kPegMsgVScroll, list, static_cast<SHORT>(to));
    kit.Queue().Post(bar);
    Run();
    ASSERT_EQ(list->FirstIndex(), to);
    EXPECT_EQ(Drawn().size(), static_cast<size_t>(rowsIn));  // only the rows scrolled in
    const auto moved = pixels();
    Redrawn();
    EXPECT_EQ(moved, pixels()) << to;
  }
  // A key past the rows shown scrolls by one the same way: drawn are the
  // row scrolled in and the rows whose highlight changed, not every row.
  for (const SHORT key : {kPegKeyDown, kPegKeyUp}) {
    const bool down = key == kPegKeyDown;
    list->SetCurrent(down ? list->FirstIndex() + 9 : list->FirstIndex());
    Run();
    const int first = list->FirstIndex();
    Drawn();
    Key(key);
    ASSERT_EQ(list->FirstIndex(), first + (down ? 1 : -1));
    const auto texts = Drawn();
    EXPECT_LE(texts.size(), 3u) << down;
    const std::u16string& in = Names()[static_cast<size_t>(list->GetCurrentIndex())];
    EXPECT_NE(std::find(texts.begin(), texts.end(), in), texts.end()) << down;
    const auto moved = pixels();
    Redrawn();
    EXPECT_EQ(moved, pixels()) << down;
  }

  // At the last item the down key goes on to the kit; no wrap here.
  list->SetCurrent(kWaypoints - 1);
  Run();
  EXPECT_EQ(list->FirstIndex(), kWaypoints - 10);
  Key(kPegKeyDown);
  EXPECT_EQ(list->GetCurrentIndex(), kWaypoints - 1);
  // Enter sends the current row's click straight to the parent.
  screen->signals.clear();
  Key(kPegKeyEnter);
  EXPECT_EQ(screen->signals, std::vector<WORD>{Click(kWaypoints - 1)});
  Redrawn();
  Snap("uilayer_controls_waypoints");
}

TEST_F(WaypointList, ThreeItemsInRoomForTenMakeThreeRowsAndATapBelowDoesNothing) {
  CDescriptorList* list = MakeList(3);
  EXPECT_EQ(list->VisibleCount(), 3);
  Tap(100, 200);
  EXPECT_TRUE(screen->signals.empty());
  EXPECT_EQ(list->GetCurrentIndex(), 0);
  // A descriptor with another id changes what the row's clicks carry.
  auto* d = new ItemDescriptor;
  d->controlId = 900;
  list->InsertItem(0, d);
  EXPECT_EQ(list->VisibleCount(), 3);  // nothing until Refresh
  list->Refresh();
  EXPECT_EQ(list->VisibleCount(), 4);
  EXPECT_EQ(list->Row(0)->Id(), 900);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(
                static_cast<CIconText*>(list->Row(0))->DataGet())),
            u"");  // id 0 and an empty text: no main text
  Tap(100, 10);
  Run();
  EXPECT_EQ(screen->signals.back(), PegSignalType(900, kPegSigClicked));
}

TEST_F(WaypointList, BaseListWrapsWithItsStyleAndReportsOnlyRealChanges) {
  for (DWORD style : {DWORD{0x2000}, DWORD{0}}) {
    SCOPED_TRACE(style ? "wrap" : "no wrap");
    auto* list = new CVirtualList({0, 0, 99, 249}, 20, style);
    list->SetRowHeight(25);
    for (const char16_t* t : {u"Ash", u"Birch", u"Cedar"}) list->AddText(W(t));
    list->Refresh();
    EXPECT_EQ(list->VisibleCount(), 3);
    list->AddStatus(kPegStatFocusBits);
    screen->Add(list);
    kit.Presentation().SetCurrentThing(list);
    Run();
    screen->signals.clear();
    screen->params.clear();
    for (int same : {0, -1, 3}) list->SetCurrent(same);
    Run();
    EXPECT_TRUE(screen->signals.empty());
    Key(kPegKeyUp);
    EXPECT_EQ(list->GetCurrentIndex(), style ? 2 : 0);
    Key(kPegKeyDown);
    EXPECT_EQ(list->GetCurrentIndex(), style ? 0 : 1);
    EXPECT_EQ(screen->params,
              style ? (std::vector<int>{20 + 2 + 1, 20 + 0 + 1}) : (std::vector<int>{20 + 1 + 1}));
    list->SetRowHeight(0);
    EXPECT_EQ(list->VisibleCount(), 0);
    screen->Remove(list);
    delete list;
  }
}

}  // namespace
