// Drop-down lists opened by the pen and keys: where the pop-up opens, what
// a chosen item reports, the two ways Escape closes it, and a drop-down
// that goes away while its pop-up shows.
#include <algorithm>
#include <memory>
#include <vector>

#include "ui/dropdown.h"
#include "ui/scrollpanel.h"
#include "widgetfixture.h"

namespace {

using ctest::W;

struct DropDownTest : ctest::KitFixture {
  // Items of 20 pixels, ids 1, 2, 3, ...
  CDropDownList* Make(const PegRect& r, int items, DWORD style = 0x80000000 | kPegTextLeft,
                      bool itemSignals = true) {
    auto* d = new CDropDownList(r, 40, style);
    for (int i = 0; i < items; ++i) {
      const std::u16string text = u"Item " + std::u16string(1, static_cast<char16_t>(u'A' + i));
      auto* item =
          new CIconText(W(text.c_str()), {r.left, r.top, r.right, static_cast<SHORT>(r.top + 19)},
                        static_cast<WORD>(i + 1), 0x80000000 | kPegTextLeft);
      if (itemSignals) item->SetSignals(1u << kPegSigClicked);
      d->AddToEnd(item, false);
    }
    screen->Add(d);
    Run();
    return d;
  }
  std::u16string Shown(CDropDownList* d) { return reinterpret_cast<const char16_t*>(d->DataGet()); }
  int Count(WORD type) {
    int n = 0;
    for (WORD s : screen->signals) n += s == type;
    return n;
  }
  int LastParam(WORD type) {
    int p = -1;
    for (size_t i = 0; i < screen->signals.size(); ++i)
      if (screen->signals[i] == type) p = screen->params[i];
    return p;
  }
};

TEST_F(DropDownTest, EmptyOrDisabledDropDownsDoNotOpen) {
  CDropDownList* empty = Make({10, 10, 129, 29}, 0);
  Tap(50, 20);
  EXPECT_FALSE(empty->IsOpen());
  CDropDownList* off = Make({10, 50, 129, 69}, 3, kPegTextLeft);
  Tap(50, 60);
  EXPECT_FALSE(off->IsOpen());
  EXPECT_EQ(Shown(off), u"Item A");
}

TEST_F(DropDownTest, TappingAnItemClosesShowsItAndReportsBothSignals) {
  CDropDownList* d = Make({10, 40, 129, 59}, 3);
  EXPECT_EQ(Shown(d), u"Item A");
  Tap(50, 50);
  ASSERT_TRUE(d->IsOpen());
  EXPECT_EQ(d->Popup()->Parent(), screen);
  EXPECT_EQ(d->Popup()->Rect().top, 40);
  EXPECT_EQ(d->Popup()->Rect().bottom, 40 + d->Popup()->InnerList()->Rect().Height() - 1);
  Snap("uilayer_screenwidgets_dropdown_open");
  Tap(50, 85);  // the third item
  EXPECT_FALSE(d->IsOpen());
  EXPECT_EQ(d->Popup()->Parent(), nullptr);
  EXPECT_EQ(Shown(d), u"Item C");
  EXPECT_EQ(Count(PegSignalType(3, kPegSigClicked)), 1);
  EXPECT_EQ(Count(PegSignalType(40, kPegSigListSelect)), 1);
  EXPECT_EQ(LastParam(PegSignalType(40, kPegSigListSelect)), 3);
  const std::vector<std::u16string> texts = Redrawn();
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"Item C"), texts.end());
}

// Entries made as plain list rows carry no signals of their own (the item
// lists' sort selector): a tap still chooses one.
TEST_F(DropDownTest, EntriesWithoutSignalsAreChosenByATapToo) {
  CDropDownList* d = Make({10, 40, 129, 59}, 3, 0x80000000 | kPegTextLeft, false);
  Tap(50, 50);
  ASSERT_TRUE(d->IsOpen());
  Tap(50, 65);  // the second item
  EXPECT_FALSE(d->IsOpen());
  EXPECT_EQ(Shown(d), u"Item B");
  EXPECT_EQ(LastParam(PegSignalType(40, kPegSigListSelect)), 2);
}

TEST_F(DropDownTest, EscapeInTheDropDownKeepsTheMoveButEscapeInThePopupGoesBack) {
  CDropDownList* d = Make({10, 40, 129, 59}, 3);
  kit.Presentation().SetCurrentThing(d);
  Key(kPegKeyEnter);
  ASSERT_TRUE(d->IsOpen());
  Key(kPegKeyDown);  // the pop-up's selection moves to the second item
  Key(kPegKeyEscape);
  EXPECT_FALSE(d->IsOpen());
  EXPECT_EQ(Shown(d), u"Item B");
  EXPECT_EQ(LastParam(PegSignalType(40, kPegSigListSelect)), 2);

  screen->signals.clear();
  screen->params.clear();
  Key(kPegKeyEnter);
  ASSERT_TRUE(d->IsOpen());
  Key(kPegKeyDown);  // now on the third item
  // The pop-up itself takes Escape: the item shown before it opened again.
  d->Popup()->Message(PegMessage(kPegMsgKeyDown, d->Popup(), kPegKeyEscape));
  Run();
  EXPECT_FALSE(d->IsOpen());
  EXPECT_EQ(Shown(d), u"Item B");
  EXPECT_EQ(LastParam(PegSignalType(40, kPegSigListSelect)), 2);
}

TEST_F(DropDownTest, ATappedDropDownTakesTheKeysSoEscapeClosesItsPopup) {
  CDropDownList* d = Make({10, 40, 129, 59}, 3);
  auto* other = new CIconText(W(u"Other"), {10, 100, 129, 119}, 41, 0x80000000 | kPegTextLeft);
  other->AddStatus(kPegStatFocusBits);
  screen->Add(other);
  kit.Presentation().SetCurrentThing(other);
  Run();
  Tap(50, 50);
  ASSERT_TRUE(d->IsOpen());
  EXPECT_EQ(kit.Presentation().CurrentThing(), d);
  Key(kPegKeyDown);
  Key(kPegKeyEscape);
  EXPECT_FALSE(d->IsOpen());
  EXPECT_EQ(Shown(d), u"Item B");
  EXPECT_EQ(kit.Presentation().CurrentThing(), d);
}

// A holder that counts the Escapes reaching it (a screen closes on them).
struct EscapeCountingHolder : PegWindow {
  explicit EscapeCountingHolder(const PegRect& r) : PegWindow(r, kPegFrameNone) {}
  int Message(const PegMessage& m) override {
    if (m.type == kPegMsgKeyDown && m.param == kPegKeyEscape) {
      ++escapes;
      return 0;
    }
    return PegWindow::Message(m);
  }
  int escapes = 0;
};

// Found by a journey over the booted device: the Escape that closed a
// tapped drop-down's list went on up and closed the tide screen beneath.
// An open list takes Escape; a closed drop-down hands it up.
TEST_F(DropDownTest, EscapeClosesAnOpenListWithoutReachingTheHolder) {
  auto* holder = new EscapeCountingHolder({0, 0, 239, 296});
  screen->Add(holder);
  auto* d = new CDropDownList({10, 40, 129, 59}, 40, 0x80000000 | kPegTextLeft);
  for (WORD i = 1; i <= 3; ++i) {
    auto* item = new CIconText(W(u"Row"), {10, 40, 129, 59}, i, 0x80000000 | kPegTextLeft);
    item->SetSignals(1u << kPegSigClicked);
    d->AddToEnd(item, false);
  }
  holder->Add(d);
  Run();
  Tap(50, 50);
  ASSERT_TRUE(d->IsOpen());
  Key(kPegKeyEscape);
  EXPECT_FALSE(d->IsOpen());
  EXPECT_EQ(holder->escapes, 0) << "the list took the key";
  Key(kPegKeyEscape);
  EXPECT_EQ(holder->escapes, 1) << "closed, the drop-down hands it up";
}

TEST_F(DropDownTest, PopupsStayInsideTheirParent) {
  enum Where { kParentTop, kMovedUp, kOverTheBox };
  struct Case {
    const char* legend;
    PegRect box;
    int items;
    Where where;
  } cases[] = {
      {"a list taller than the parent opens at its top, cut at its bottom",
       {10, 100, 129, 119},
       20,
       kParentTop},
      {"a short list near the bottom opens moved up", {10, 270, 129, 289}, 3, kMovedUp},
      {"a list with room opens over the box", {10, 100, 129, 119}, 3, kOverTheBox},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.legend);
    CDropDownList* d = Make(k.box, k.items);
    d->Open();
    Run();
    ASSERT_TRUE(d->IsOpen());
    const int h = d->Popup()->InnerList()->Rect().Height();
    const int top = k.where == kParentTop ? 0 : k.where == kMovedUp ? 296 - h + 1 : k.box.top;
    EXPECT_EQ(d->Popup()->Rect().top, top);
    EXPECT_EQ(d->Popup()->Rect().bottom, std::min(top + h - 1, 296));
    d->Close();
    screen->Remove(d);
    delete d;
  }
}

TEST_F(DropDownTest, DeferredEntriesAreMadeOnlyWhenNeededAndActAsEntriesGivenUpFront) {
  // Each step on a row given its entries up front and on one given their
  // texts alone: both show and select alike, and the second makes none.
  const PegRect box = {10, 40, 129, 59};
  CDropDownList* eager = Make(box, 3);
  int made = 0;
  auto* lazy = new CDropDownList({130, 40, 229, 59}, 41, 0x80000000 | kPegTextLeft);
  lazy->DeferEntries({u"Item A", u"Item B", u"Item C"}, [&](int index, const WCHAR* text) {
    ++made;
    auto* item = new CIconText(text, {130, 40, 229, 59}, static_cast<WORD>(index + 1),
                               0x80000000 | kPegTextLeft);
    item->SetSignals(1u << kPegSigClicked);
    return item;
  });
  lazy->EachEntry([](PegThing* t) { static_cast<PegPrompt*>(t)->SetFont(33); });
  screen->Add(lazy);
  Run();
  struct Step {
    const char* legend;
    int select;  // -2: none
    int index;
    const char16_t* shown;
  } const steps[] = {
      {"shown: the first selected", -2, 0, u"Item A"},
      {"an index in range", 2, 2, u"Item C"},
      {"past the end keeps the selection", 3, 2, u"Item C"},
      {"below zero too", -1, 2, u"Item C"},
      {"back to the second", 1, 1, u"Item B"},
  };
  for (const Step& k : steps) {
    SCOPED_TRACE(k.legend);
    for (CDropDownList* d : {eager, lazy}) {
      if (k.select != -2) d->SelectIndex(k.select);
      EXPECT_EQ(d->Count(), 3);
      EXPECT_EQ(d->GetSelectedIndex(), k.index);
      EXPECT_EQ(Shown(d), k.shown);
    }
  }
  EXPECT_EQ(made, 0);

  // Opening makes them, with the selection and the look given for them.
  Tap(180, 50);
  ASSERT_TRUE(lazy->IsOpen());
  EXPECT_EQ(made, 3);
  ASSERT_NE(lazy->GetSelected(), nullptr);
  EXPECT_EQ(lazy->GetSelected()->Id(), 2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<PegPrompt*>(lazy->GetItem(i))->FontId(), 33);
  Tap(180, 85);  // the third entry
  EXPECT_FALSE(lazy->IsOpen());
  EXPECT_EQ(Shown(lazy), u"Item C");
  EXPECT_EQ(LastParam(PegSignalType(41, kPegSigListSelect)), 3);

  // New texts replace the made entries; emptied, nothing is made.
  lazy->DeferEntries({u"One", u"Two"}, [&](int, const WCHAR*) -> PegThing* {
    ADD_FAILURE() << "made";
    return nullptr;
  });
  EXPECT_EQ(lazy->Count(), 2);
  EXPECT_EQ(lazy->GetSelectedIndex(), -1);
  lazy->SelectIndex(1);
  EXPECT_EQ(Shown(lazy), u"Two");
  EXPECT_EQ(lazy->RemoveAll(), 2);
  EXPECT_EQ(lazy->Count(), 0);
  EXPECT_EQ(made, 3);
}

TEST_F(DropDownTest, ADropDownDestroyedWhileOpenTakesItsPopupAlong) {
  // Found when the pop-up, a child of the parent while shown, outlived its
  // drop-down: the parent later deleted it, and the drop-down's own
  // destruction had skipped it.
  CDropDownList* d = Make({10, 40, 129, 59}, 3);
  d->Open();
  Run();
  ASSERT_EQ(d->Popup()->Parent(), screen);
  screen->Remove(d);
  delete d;
  for (PegThing* c = screen->First(); c; c = c->Next()) EXPECT_NE(c->Type(), 530);
  EXPECT_EQ(kit.Presentation().PointerOwner(), nullptr);
  // And the other way round: the parent going first with the pop-up shown.
  CDropDownList* e = Make({10, 40, 129, 59}, 3);
  e->Open();
  Run();
  auto* holder = new ctest::RecordingScreen({0, 0, 239, 296}, 52);
  screen->Add(holder);
  screen->Remove(e);
  holder->Add(e);
  e->Close();
  e->Open();
  Run();
  ASSERT_EQ(e->Popup()->Parent(), holder);
  screen->Remove(holder);
  delete holder;  // deletes the pop-up and the drop-down in either order
}

}  // namespace
namespace {
TEST_F(DropDownTest, InsideAScrollPanelAChosenItemIsShown) {
  auto* group = new CScrollPanel({0, 0, 239, 296});
  screen->Add(group);
  auto* d = new CDropDownList({10, 40, 129, 59}, 40, 0x80000000 | kPegTextLeft);
  for (int i = 0; i < 3; ++i) {
    auto* item = new CIconText(W(i ? u"Other" : u"First"), {10, 40, 129, 59},
                               static_cast<WORD>(i + 1), 0x80000000 | kPegTextLeft);
    item->SetSignals(1u << kPegSigClicked);
    d->AddToEnd(item, false);
  }
  group->Add(d);
  Run();
  Tap(50, 50);
  fprintf(stderr, "open %d parent %p group %p\n", d->IsOpen(), (void*)d->Popup()->Parent(),
          (void*)group);
  Tap(50, 70);
  fprintf(stderr, "open %d shown %d\n", d->IsOpen(), (int)d->GetSelectedIndex());
  EXPECT_EQ(Shown(d), u"Other");
}
}  // namespace
