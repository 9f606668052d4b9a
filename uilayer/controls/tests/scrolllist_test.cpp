// The scroll list as a user meets it: rows added, inserted and removed
// while scrolled, the selection moved by taps and keys (and the focus
// leaving at the top), the rows dragged, the selected row rendered alone.
#include "controlsfixture.h"
#include "peg/pegscreen.h"
#include "ui/scrolllist.h"

namespace {

// A row as the list widgets make them: a tap makes it current, a pen
// drag goes on to the list.
class Row : public PegPrompt {
 public:
  Row(int height, const char16_t* text)
      : PegPrompt({0, 0, 79, static_cast<SHORT>(height - 1)}, ctest::W(text), 0,
                  kPegFrameNone | kPegTextLeft | kPegStyleEnabled) {}
  int Message(const PegMessage& m) override {
    if (m.type == kPegMsgPointerMove && (m.param & 0x8000) && Parent()) return Parent()->Message(m);
    return PegPrompt::Message(m);
  }
};

struct ScrollListTest : ctest::KitFixture {
  CScrollList* list = nullptr;
  PegPrompt* above = nullptr;
  // A 50-pixel list under a focusable prompt, with rows of these heights.
  void Make(std::initializer_list<int> heights) {
    above = new PegPrompt({10, 0, 109, 15}, ctest::W(u"Above"), 7);
    above->AddStatus(kPegStatFocusBits);
    screen->Add(above);
    list = new CScrollList({10, 20, 109, 69}, 40, kPegFrameNone);
    screen->Add(list);
    for (int h : heights) list->Add(new Row(h, u"row"));
    Run();
  }
  void Current(PegThing* what) {
    kit.Presentation().SetCurrentThing(what);
    Run();
  }
  int SignalsOf(int signal) const {
    int n = 0;
    for (WORD s : screen->signals) n += s == PegSignalType(40, static_cast<BYTE>(signal));
    return n;
  }
  bool InView(int index) const {
    const PegRect r = list->GetItem(index)->Rect();
    return r.top >= list->ClientRect().top && r.bottom <= list->ClientRect().bottom;
  }
};

TEST_F(ScrollListTest, TheInnerListGrowsWithItsRowsAndShrinksBackWhileScrolled) {
  Make({20, 20, 30});
  PegVerticalList* inner = list->InnerList();
  EXPECT_EQ(inner->Rect().bottom - inner->Rect().top, 70);
  EXPECT_EQ(inner->Rect().right, 109 - CScrollList::kScrollBarWidth);
  EXPECT_EQ(list->Extent(), 21);
  EXPECT_EQ(inner->Type(), kPegTypeVerticalList);

  list->ScrollBy(-100);  // to the end
  EXPECT_EQ(list->Offset(), -21);
  delete list->Remove(list->GetItem(1));
  // Scrolled by 21, it comes down by the 20 it lost.
  EXPECT_EQ(inner->Rect().top, 20 - 1);
  EXPECT_EQ(list->Extent(), 1);
  EXPECT_EQ(list->Count(), 2);
  EXPECT_EQ(list->GetItem(1)->Rect().Height(), 30);

  list->ScrollBy(-100);
  EXPECT_EQ(list->RemoveAll(), 2);
  EXPECT_EQ(list->Offset(), 0);
  EXPECT_EQ(list->Extent(), 0);
  EXPECT_EQ(inner->Rect().top, 20);
  EXPECT_EQ(list->GetSelectedIndex(), -1);
  EXPECT_EQ(list->ScrollBar(), nullptr);
}

TEST_F(ScrollListTest, KeysMoveTheSelectionIntoViewAndTheFocusLeavesAtTheTop) {
  Make({20, 20, 20, 20, 20, 20});
  list->SelectIndex(2);  // not current: selected but not highlighted
  EXPECT_EQ(list->GetSelectedIndex(), 2);
  EXPECT_FALSE(list->GetItem(2)->Style() & kPegStyleHighlight);
  list->SelectIndex(-1);  // nothing there: unchanged
  EXPECT_EQ(list->GetSelectedIndex(), 2);

  Current(list);
  EXPECT_TRUE(list->GetItem(2)->Style() & kPegStyleHighlight);
  for (int i = 0; i < 3; ++i) Key(kPegKeyDown);
  EXPECT_EQ(list->GetSelectedIndex(), 5);
  EXPECT_TRUE(InView(5));
  EXPECT_FALSE(list->GetItem(2)->Style() & kPegStyleHighlight);
  EXPECT_EQ(SignalsOf(kPegSigListSelect), 3);
  Key(kPegKeyDown);  // at the last row: no edge flags, nothing below takes it
  EXPECT_EQ(list->GetSelectedIndex(), 5);

  for (int i = 0; i < 5; ++i) Key(kPegKeyUpAlt);
  EXPECT_EQ(list->GetSelectedIndex(), 0);
  EXPECT_TRUE(InView(0));
  EXPECT_EQ(list->Offset(), 0);
  // Up at the first row: consumed with an edge flag, to the neighbour
  // when there is one, else the focus moves to the control above.
  list->SetEdgeFlags(false, true);
  Key(kPegKeyUp);
  EXPECT_EQ(kit.Presentation().CurrentThing(), list);
  list->SetEdgeFlags(false, false);
  ctest::RecordingScreen neighbour({0, 0, 5, 5}, 9);
  list->SetKeyNeighbour(&neighbour);
  Key(kPegKeyUp);
  EXPECT_EQ(kit.Presentation().CurrentThing(), list);
  list->SetKeyNeighbour(nullptr);
  Key(kPegKeyUp);
  EXPECT_EQ(kit.Presentation().CurrentThing(), above);
  EXPECT_FALSE(list->GetItem(0)->Style() & kPegStyleHighlight);
}

TEST_F(ScrollListTest, BecomingCurrentSelectsTheFirstRowAndBothEdgeFlagsHoldTheLast) {
  Make({30, 30});
  Current(list);
  EXPECT_EQ(list->GetSelectedIndex(), 0);
  EXPECT_TRUE(list->GetItem(0)->Style() & kPegStyleHighlight);
  list->SetEdgeFlags(true, true);
  Key(kPegKeyDown);
  Key(kPegKeyDown);
  EXPECT_EQ(list->GetSelectedIndex(), 1);
  EXPECT_EQ(kit.Presentation().CurrentThing(), list);
}

TEST_F(ScrollListTest, ATapSelectsItsRowAndADragScrollsToTheEndOnly) {
  Make({20, 20, 20, 20, 20});
  Tap(40, 45);  // the second row
  EXPECT_EQ(list->GetSelectedIndex(), 1);
  EXPECT_TRUE(list->GetItem(1)->Style() & kPegStyleHighlight);
  EXPECT_EQ(SignalsOf(kPegSigListSelect), 1);
  Tap(40, 45);  // the same row again: no new signal
  EXPECT_EQ(SignalsOf(kPegSigListSelect), 1);

  Drag(40, 60, -200);
  EXPECT_EQ(list->Offset(), -list->Extent());
  EXPECT_EQ(list->Extent(), 100 + 1 - 50);
  Snap("scrolllist_dragged");
  Drag(40, 30, 300);
  EXPECT_EQ(list->Offset(), 0);
}

TEST_F(ScrollListTest, InsertingAboveTheSelectionKeepsTheSelectedRow) {
  Make({20, 20});
  PegThing* second = list->GetItem(1);
  list->SelectIndex(1);
  list->Insert(new Row(25, u"new"), 0, false);
  EXPECT_EQ(list->GetSelected(), second);
  EXPECT_EQ(list->GetSelectedIndex(), 2);
  EXPECT_EQ(list->IndexOf(second), 2);
  EXPECT_EQ(list->Extent(), 65 + 1 - 50);
  EXPECT_EQ(list->GetItem(0)->Rect().top, list->InnerList()->Rect().top);
  auto* last = new Row(20, u"end");
  list->Insert(last, 99, true);
  EXPECT_EQ(list->IndexOf(last), 3);
  EXPECT_EQ(list->GetSelected(), last);
}

TEST_F(ScrollListTest, TheSelectedRowRendersAloneHighlightedOrNot) {
  Make({20, 20});
  EXPECT_EQ(list->RenderSelected(true), nullptr);
  list->SelectIndex(1);
  PegBitmap* lit = list->RenderSelected(true);
  PegBitmap* plain = list->RenderSelected(false);
  ASSERT_NE(lit, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(lit->width, list->GetItem(1)->Rect().Width());
  EXPECT_EQ(lit->height, 20);
  EXPECT_FALSE(list->GetItem(1)->Style() & kPegStyleHighlight);  // left as it was
  kit.Screen().DestroyBitmap(lit);
  kit.Screen().DestroyBitmap(plain);
}

}  // namespace

// A rows item draws many rows as one item: it is offered each key first,
// the keys it leaves get the list's own handling, and becoming current or
// selected never scrolls the list to the item's whole (tall) rectangle.
class RowsItem : public Row {
 public:
  RowsItem() : Row(200, u"rows") {}
  int Message(const PegMessage& m) override {
    if (m.type != kPegMsgKeyDown) return Row::Message(m);
    keys.push_back(m.param);
    return m.param == kPegKeyDown ? 0 : 1;  // takes down only
  }
  std::vector<SHORT> keys;
};

TEST_F(ScrollListTest, ARowsItemTakesTheKeysFirstAndIsNotScrolledToAsAWhole) {
  Make({});
  auto* rows = new RowsItem();
  list->Add(rows);
  list->SetRowsItem(rows);
  list->SelectIndex(0);
  Run();
  const int offset = list->Offset();
  Current(list);
  EXPECT_EQ(list->Offset(), offset) << "not scrolled to the item";
  EXPECT_TRUE(rows->Style() & kPegStyleHighlight);
  Key(kPegKeyDown);
  EXPECT_EQ(kit.Presentation().CurrentThing(), list) << "the item took it";
  Key(kPegKeyUp);  // left to the list: the focus moves to the prompt above
  EXPECT_EQ(kit.Presentation().CurrentThing(), above);
  EXPECT_EQ(rows->keys, (std::vector<SHORT>{kPegKeyDown, kPegKeyUp}));
  // Removed, the list forgets it.
  delete list->Remove(rows);
  Current(list);
  Key(kPegKeyDown);
  EXPECT_EQ(list->Count(), 0);
}
