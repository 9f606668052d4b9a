// Expanding rows in the loader's item list growing with the focus and
// telling their list of presses, and the item action overlay over a scroll list: following the
// selection and sending one action message per arrow.
#include <vector>

#include "ui/actionoverlay.h"
#include "ui/expandingrow.h"
#include "ui/icontext.h"
#include "ui/itemlist.h"
#include "ui/scrolllist.h"
#include "ui/virtuallist.h"
#include "ui/widgetbuilders.h"
#include "widgetfixture.h"

namespace {

using ctest::W;

// A list that keeps the row messages it is sent.
struct RowList : PegWindow {
  explicit RowList(const PegRect& r) : PegWindow(r, kPegFrameNone) {}
  // Each matching message is noted in arrival order and still passed on, so the window behaves as
  // usual. The source is kept as a bare pointer and is good for comparing while the rows live.
  int Message(const PegMessage& m) override {
    if (m.type == CExpandingRow::kMsgPressed || m.type == CExpandingRow::kMsgReleased)
      seen.push_back({m.type, m.source});
    return PegWindow::Message(m);
  }
  struct Seen {
    WORD type;
    PegThing* source;
  };
  std::vector<Seen> seen;
};

// Adds nothing to the kit fixture; it only gives the row tests a suite name of their own.
struct RowTest : ctest::KitFixture {};

// A list control as the list screens make one: its title from its layout,
// its inner item list from the loader.
class RowsControl : public CBaseControl {
 public:
  explicit RowsControl(const LayoutNode* node)
      : CBaseControl(130, {0, 0, 199, 219}, 0, nullptr, node) {}
  bool Initialize() override { return CreateChildren(); }
  // The title comes from the control's own layout node, the inner list from the second call. A
  // failed load stops the chain before the list is added. The list starts at y 20, just under a
  // title that ends at 19.
  bool CreateChildren() override {
    LayoutLoader loader(this);
    return loader.Load(Node(), nullptr) && loader.AddItemList(0, 20, 199, 219, 80);
  }
};

// Follows three rows through collapsed, first expanded and second expanded. A row is 20 pixels
// high with one line and 60 with three, and the rows below move by the difference of 40.
TEST_F(RowTest, RowsInTheLoadersItemListGrowWhenCurrentAndPushTheNextDown) {
  RegisterWidgetBuilders();
  ctest::LayoutWriter w;
  w.IconText(0, 0, 199, 19, 81, "Waypoints");
  const uint32_t top = w.List();
  LayoutReader reader(&w.tables, nullptr);
  // The engine gets a pointer to a local reader, so it must be reset before this function can
  // return.
  CGuiEngine::Instance()->SetLayoutReader(&reader);
  // Shown first and then built, as the factories do; the rows come into
  // the shown list.
  auto* control = new RowsControl(w.Node(top));
  // The result is kept and asserted only after the reader is reset. An assertion here would leave
  // the test early with the engine still pointing at the dead reader.
  const bool built = AddAndInitialize(screen, control);
  CGuiEngine::Instance()->SetLayoutReader(nullptr);
  ASSERT_TRUE(built);
  ASSERT_NE(control->Find(81, false), nullptr);
  auto* list = dynamic_cast<CItemList*>(control->Find(80, false));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Rect(), (PegRect{0, 20, 199, 219}));
  EXPECT_EQ(list->ScrollMode(), 130);
  // The signal constant is a bit number, so it is shifted to make the mask.
  list->SetSignals(1u << kPegSigListSelect);
  CExpandingRow* rows[3];
  for (int i = 0; i < 3; ++i) {
    // One line collapsed and three expanded, while the expanded text has four lines, so that the
    // cut after the third can be seen.
    rows[i] = new CExpandingRow(1, 3, W(u"Summit"), W(u"Summit\n2,350 m\nN 47.1 E 11.2\nextra"),
                                static_cast<WORD>(100 + i), 0xD0000041, 0, 0, kPegFontSans10);
    rows[i]->AddStatus(kPegStatFocusBits);
    list->Add(rows[i]);
  }
  Run();
  EXPECT_EQ(rows[0]->Rect(), (PegRect{0, 20, 199, 39}));
  EXPECT_EQ(rows[0]->Rect().Height(), 20);
  EXPECT_EQ(rows[1]->Rect().top, 40);
  // Becoming the current thing is what expands a row; the new rectangles are read after the next
  // run.
  kit.Presentation().SetCurrentThing(rows[0]);
  Run();
  EXPECT_TRUE(rows[0]->IsExpanded());
  EXPECT_EQ(rows[0]->Rect().Height(), 60);
  // Row 0 now covers 20 to 79, so row 1 starts at 80 and row 2, after another 20 pixels, at 100.
  EXPECT_EQ(rows[1]->Rect().top, 80);
  EXPECT_EQ(rows[2]->Rect().top, 100);
  rows[0]->RenderImages();
  // Three lines of the expanded text are drawn, the fourth is not.
  EXPECT_TRUE(wtest::Journalled(kit, u"N 47.1 E 11.2"));
  EXPECT_FALSE(wtest::Journalled(kit, u"extra"));
  ASSERT_NE(rows[0]->ImageOf(CExpandingRow::kExpandedNormal), nullptr);
  // A row keeps an image for each state at that state's own height, whichever state is showing.
  EXPECT_EQ(rows[0]->ImageOf(CExpandingRow::kExpandedNormal)->height, 60);
  EXPECT_EQ(rows[0]->ImageOf(CExpandingRow::kCollapsedNormal)->height, 20);
  Snap("uilayer_screenwidgets_expanding_rows");
  kit.Presentation().SetCurrentThing(rows[1]);
  Run();
  // One row shrinks by 40 while the next grows by 40. Row 1 moves back to 40 and ends at 99, so
  // row 2 stays at 100.
  EXPECT_EQ(rows[0]->Rect().Height(), 20);
  EXPECT_EQ(rows[1]->Rect().top, 40);
  EXPECT_EQ(rows[1]->Rect().Height(), 60);
  EXPECT_EQ(rows[2]->Rect().top, 100);
  // A tap on the last row selects it.
  Tap(100, 110);
  // Row 2 is collapsed and covers 100 to 119, so the tap at y 110 lands on it.
  EXPECT_EQ(list->SelectedRow(), rows[2]);
}

// Presses a, takes the pointer from it, then presses and releases b. The first row has to lose its
// pressed look without the list being told of a release.
TEST_F(RowTest, PressingASecondRowReleasesTheFirstWithoutItsRelease) {
  auto* list = new RowList({0, 0, 199, 199});
  auto* a = new CExpandingRow(1, 2, W(u"A"), W(u"A\nmore"), 100, 0xD0000041, 0, 0, 0);
  auto* b = new CExpandingRow(1, 2, W(u"B"), W(u"B\nmore"), 101, 0xD0000041, 0, 0, 0);
  // The parent is a plain window that does not stack rows, so they are placed by hand: y 10 falls
  // in a and y 30 in b.
  a->Resize({0, 0, 199, 19});
  b->Resize({0, 20, 199, 39});
  list->AddToEnd(a, false);
  list->AddToEnd(b, false);
  screen->Add(list);
  Run();
  Pen(kPegMsgPointerDown, 50, 10);
  EXPECT_TRUE(a->IsPressed());
  // Drops the first row's hold on the pointer, so the next press can reach the second row although
  // no pointer-up came.
  kit.Presentation().ReleasePointer(a);
  Pen(kPegMsgPointerDown, 50, 30);
  EXPECT_FALSE(a->IsPressed());
  EXPECT_TRUE(b->IsPressed());
  Pen(kPegMsgPointerUp, 50, 30);
  // The count is asserted before the entries are indexed. Exactly three messages, the last a
  // release from b, also shows that a sent none.
  ASSERT_EQ(list->seen.size(), 3u);
  EXPECT_EQ(list->seen[0].type, CExpandingRow::kMsgPressed);
  EXPECT_EQ(list->seen[0].source, a);
  EXPECT_EQ(list->seen[1].type, CExpandingRow::kMsgPressed);
  EXPECT_EQ(list->seen[2].type, CExpandingRow::kMsgReleased);
  EXPECT_EQ(list->seen[2].source, b);
}

// Mixes a shown row, a plain prompt and a hidden row. The prompt checks that a refresh copes with
// a child that is not an expanding row.
TEST_F(RowTest, RefreshingTheListRepaintsTheImagesOfItsShownRowsOnly) {
  auto* list = new CItemList({0, 0, 199, 199}, 80, 0x2000);
  auto* a = new CExpandingRow(1, 2, W(u"A"), W(u"A\nmore"), 100, 0xD0000041, 0, 0, 0);
  auto* plain = new PegPrompt({0, 0, 199, 19}, W(u"plain"), 101);
  auto* b = new CExpandingRow(1, 2, W(u"B"), W(u"B\nmore"), 102, 0xD0000041, 0, 0, 0);
  list->Add(a);
  list->Add(plain);
  list->Add(b);
  screen->Add(list);
  Run();
  // The second row must be visible at first, so that its text missing at the end is due to the
  // hiding below.
  ASSERT_TRUE(b->IsVisible());
  a->SetTexts(W(u"Ridge"), nullptr);
  b->SetTexts(W(u"Saddle"), nullptr);
  b->SetVisible(false);
  Run();
  // New texts only reach the screen through new images.
  EXPECT_FALSE(wtest::Journalled(kit, u"Ridge"));
  list->RefreshRows();
  Run();
  EXPECT_TRUE(wtest::Journalled(kit, u"Ridge"));
  EXPECT_FALSE(wtest::Journalled(kit, u"Saddle"));
}

// --- Item action overlay ---------------------------------------------------

struct Screen2 : ctest::RecordingScreen {
  using RecordingScreen::RecordingScreen;
  // Keeps the message type with its parameter for the two arrow actions, then forwards every
  // message so the base recording goes on.
  int Message(const PegMessage& m) override {
    if (m.type == CItemActionOverlay::kMsgFirstAction ||
        m.type == CItemActionOverlay::kMsgSecondAction)
      actions.push_back({m.type, m.param});
    return RecordingScreen::Message(m);
  }
  std::vector<std::pair<WORD, int>> actions;
};

// Puts a four-row scroll list on a recording screen. The overlay is added to that same screen,
// which is therefore where its action messages are looked for.
struct OverlayTest : ctest::KitFixture {
  Screen2* owner = nullptr;
  CScrollList* list = nullptr;
  void SetUp() override {
    KitFixture::SetUp();
    // These ids are the ones Open passes to the overlay. Plain colours let a pixel show which
    // bitmap was drawn, and they are entered before a widget asks for them.
    wtest::InstallBitmaps({{449, 12, 20, PegRgb(200, 0, 0)},
                           {450, 16, 20, PegRgb(250, 80, 80)},
                           {451, 12, 20, PegRgb(0, 0, 200)},
                           {452, 16, 20, PegRgb(80, 80, 250)},
                           {291, 10, 6, PegRgb(0, 160, 0)},
                           {448, 8, 8, PegRgb(40, 40, 40)}});
    owner = new Screen2({0, 0, 239, 296}, 53);
    screen->Add(owner);
    list = new CScrollList({20, 40, 239, 239}, 30, kPegFrameNone);
    owner->Add(list);
    for (int i = 0; i < 4; ++i) {
      const std::u16string t = u"Waypoint " + std::u16string(1, static_cast<char16_t>(u'1' + i));
      list->Add(new CIconText(W(t.c_str()), {20, 0, 229, 19}, static_cast<WORD>(10 + i),
                              0x80000000 | kPegTextLeft));
    }
    Run();
  }
  // Adds the overlay to the owner and runs the kit, so the caller gets it already laid out over
  // the current selection.
  CItemActionOverlay* Open(DWORD style) {
    auto* o =
        new CItemActionOverlay({0, 40, 239, 239}, style, 449, 450, 451, 452, 291, 291, 448, list);
    owner->Add(o);
    Run();
    return o;
  }
};

// Each case opens a fresh overlay on the same row and taps one arrow. The first arrow is expected
// to send 100 as parameter, the second 0.
TEST_F(OverlayTest, EachArrowSendsOneActionAndCloses) {
  struct Case {
    DWORD style;
    bool first;
    WORD message;
    int param;
  } cases[] = {{0x60, true, CItemActionOverlay::kMsgFirstAction, 100},
               {0x60, false, CItemActionOverlay::kMsgSecondAction, 0},
               {0x20, true, CItemActionOverlay::kMsgFirstAction, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    // The owner outlives the rounds; without clearing, the second round would count two actions.
    owner->actions.clear();
    list->SelectIndex(1);
    CItemActionOverlay* o = Open(c.style);
    PegBitmapButton* arrow = c.first ? o->FirstArrow() : o->SecondArrow();
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(o->ItemImage()->Rect().top, list->GetSelected()->Rect().top);
    // The rectangle is copied before the tap, because the tap closes the overlay that holds the
    // arrow.
    const PegRect r = arrow->Rect();
    Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ASSERT_EQ(owner->actions.size(), 1u);
    EXPECT_EQ(owner->actions[0].first, c.message);
    EXPECT_EQ(owner->actions[0].second, c.param);
    // Only addresses are compared; the overlay is not touched after it has closed.
    for (PegThing* t = owner->First(); t; t = t->Next()) EXPECT_NE(t, o);
  }
}

TEST_F(OverlayTest, UpAndDownMoveTheSelectionAndTheOverlayFollowsWithinTheList) {
  list->SelectIndex(0);
  // 0xE0 is 0x60 with bit 0x80 added, and with it the icon above the item is expected.
  CItemActionOverlay* o = Open(0xE0);
  ASSERT_NE(o->UpperIcon(), nullptr);
  // Rectangle edges are inclusive. With a row top of 40 the icon ends at 31, which leaves the 8
  // pixels 32 to 39 free.
  EXPECT_EQ(o->UpperIcon()->Rect().bottom, list->GetSelected()->Rect().top - 8 - 1);
  const int top = o->ItemImage()->Rect().top;
  // Keys are handed straight to the overlay, so the test does not depend on where the focus is.
  o->Message(PegMessage(kPegMsgKeyDown, o, kPegKeyUp));  // at item 0: nothing
  EXPECT_EQ(list->GetSelectedIndex(), 0);
  // Three steps take the selection from 0 to 3, the last of four rows, and the image moves 20
  // pixels with each.
  for (int i = 1; i <= 3; ++i) {
    o->Message(PegMessage(kPegMsgKeyDown, o, kPegKeyDown));
    Run();
    EXPECT_EQ(list->GetSelectedIndex(), i);
    EXPECT_EQ(o->ItemImage()->Rect().top, top + 20 * i);
  }
  o->Message(PegMessage(kPegMsgKeyDown, o, kPegKeyDown));  // at the last: nothing
  EXPECT_EQ(list->GetSelectedIndex(), 3);
  EXPECT_NE(o->ItemImage()->Normal(), nullptr);
  Snap("uilayer_screenwidgets_action_overlay");
  o->Message(PegMessage(kPegMsgKeyDown, o, kPegKeyCancel));
  Run();
  // Neither moving the selection nor cancelling may count as an action.
  EXPECT_TRUE(owner->actions.empty());
}

TEST_F(OverlayTest, WithoutASelectionOnlyTheBackgroundShowsAndCancelCloses) {
  list->RemoveAll();
  Run();
  CItemActionOverlay* o = Open(0x60);
  // With no selected item there is nothing to picture or act on, so the overlay makes no children.
  EXPECT_EQ(o->First(), nullptr);
  // The background bitmap is only 8 by 8, so a single copy at the overlay's corner (0, 40) would
  // not reach this point.
  EXPECT_EQ(At(100, 100), PegRgb(40, 40, 40));
  o->Message(PegMessage(kPegMsgKeyDown, o, kPegKeyCancel));
  Run();
  for (PegThing* t = owner->First(); t; t = t->Next()) EXPECT_NE(t, o);
}

}  // namespace

namespace {

// Runs the same steps over a descriptor list, where the overlay has to follow the current row
// instead of a selected item.
TEST_F(OverlayTest, TheTwinOverADescriptorListFollowsItsCurrentRow) {
  auto* dlist = new CDescriptorList({20, 40, 239, 239}, 35, 0x40002040);
  // The height differs from the 20 pixels of the other list, so a step fixed at 20 would show up
  // as a wrong position.
  dlist->SetRowHeight(25);
  for (int i = 0; i < 5; ++i) {
    auto* d = new ItemDescriptor;
    d->controlId = static_cast<uint16_t>(100 + i);
    d->text[0] = static_cast<char>('a' + i);
    d->style = kPegStyleEnabled | kPegTextLeft;
    dlist->AddItem(d);
  }
  // The rows are refreshed once, after all five descriptors are in and before one is made current.
  dlist->Refresh();
  owner->Add(dlist);
  Run();
  dlist->SetCurrent(1);
  Run();
  auto* o =
      new CItemActionOverlayD({0, 40, 239, 239}, 0x20, 449, 450, 451, 452, 291, 291, 448, dlist);
  owner->Add(o);
  Run();
  ASSERT_NE(o->ItemImage(), nullptr);
  const int top = o->ItemImage()->Rect().top;
  EXPECT_EQ(top, dlist->GetCurrentRow()->Rect().top);
  o->Message(PegMessage(kPegMsgKeyDown, o, kPegKeyDown));
  Run();
  EXPECT_EQ(dlist->GetCurrentIndex(), 2);
  // The current row is asked for again, since the key has moved it from index 1 to 2.
  EXPECT_EQ(o->ItemImage()->Rect().top, dlist->GetCurrentRow()->Rect().top);
  const PegRect r = o->FirstArrow()->Rect();
  Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  ASSERT_EQ(owner->actions.size(), 1u);
  EXPECT_EQ(owner->actions[0].first, CItemActionOverlay::kMsgFirstAction);
}

}  // namespace
