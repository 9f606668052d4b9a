// Focus moved by the direction keys over a grid of focusable objects, under
// each pair of overlap flags; keys arrive through the queue as a user's
// would, and pointer capture and modal runs.
#include <gtest/gtest.h>

#include <string>

#include "peg/pegkit.h"

namespace {

// A 3 × 3 grid of cells 60 × 40, 10 apart, ids 10 × row + column + 1,
// without the cells (1, 2) and (2, 2):
//
//   [01][02][03]
//   [11][12]
//   [21][22]
//
// (the labels are row and column).
struct Grid {
  explicit Grid(PegKit& kit) : window(new PegWindow({0, 0, 239, 296}, kPegFrameNone)) {
    kit.Presentation().Add(window);
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) {
        if (col == 2 && row > 0) continue;
        const SHORT l = static_cast<SHORT>(10 + col * 70), t = static_cast<SHORT>(10 + row * 50);
        auto* cell = new PegThing({l, t, static_cast<SHORT>(l + 59), static_cast<SHORT>(t + 39)},
                                  static_cast<WORD>(10 * row + col + 1));
        cell->AddStatus(kPegStatFocusBits);
        window->AddToEnd(cell);
      }
  }
  PegWindow* window;
};

WORD CurrentId(PegKit& kit) {
  PegThing* c = kit.Presentation().CurrentThing();
  return c ? c->Id() : 0;
}

TEST(PegWindow, DirectionKeysMoveFocusToTheNearestObjectUnderEachPairOfOverlapFlags) {
  struct {
    bool anyVertical, anyHorizontal;
    WORD from;
    SHORT key;
    WORD to;  // `from` again when the focus stays
  } const rows[] = {
      // Straight moves are the same under every flag.
      {false, false, 12, kPegKeyUp, 2},
      {false, false, 12, kPegKeyDown, 22},
      {false, false, 12, kPegKeyLeft, 11},
      {false, false, 1, kPegKeyRight, 2},
      {true, true, 12, kPegKeyUp, 2},
      {true, true, 1, kPegKeyRight, 2},
      // Nothing that way at all.
      {true, true, 11, kPegKeyLeft, 11},
      {true, true, 1, kPegKeyUp, 1},
      // Right of 12 only the first row has a cell: reached only when left
      // and right may leave the row.
      {false, false, 12, kPegKeyRight, 12},
      {true, false, 12, kPegKeyRight, 12},
      {false, true, 12, kPegKeyRight, 3},
      {true, true, 12, kPegKeyRight, 3},
      // Below 3 the column is empty: reached only when up and down may
      // leave the column; the nearest row wins, then the nearest column.
      {false, false, 3, kPegKeyDown, 3},
      {false, true, 3, kPegKeyDown, 3},
      {true, false, 3, kPegKeyDown, 12},
      {true, true, 3, kPegKeyDown, 12},
      // The second codes of up and down move the same way.
      {false, false, 22, kPegKeyUpAlt, 12},
      {false, false, 2, kPegKeyDownAlt, 12},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.from) + " key " + std::to_string(row.key) + " flags " +
                 std::to_string(row.anyVertical) + std::to_string(row.anyHorizontal));
    PegKit kit(240, 297);
    Grid grid(kit);
    grid.window->SetFocusFlags(row.anyVertical, row.anyHorizontal);
    kit.Presentation().SetCurrentThing(grid.window->Find(row.from));
    ASSERT_EQ(CurrentId(kit), row.from);
    kit.Queue().Post(PegMessage(kPegMsgKeyDown, nullptr, row.key));
    kit.Presentation().Execute();
    EXPECT_EQ(CurrentId(kit), row.to);
  }
}

// Notes the focus messages and the focus signals its children send.
struct FocusLog : PegWindow {
  using PegWindow::PegWindow;
  int Message(const PegMessage& m) override {
    if (m.type >= kPegMsgFirstSignal)
      log += "s" + std::to_string(m.type - kPegMsgFirstSignal) + " ";
    return PegWindow::Message(m);
  }
  std::string log;
};

TEST(PegPresentationManager, CurrentObjectGetsMessage15AndTheOldOne16WithTheirSignals) {
  PegKit kit(240, 297);
  auto* w = new FocusLog({0, 0, 239, 296});
  kit.Presentation().Add(w);
  auto* a = new PegThing({10, 10, 50, 50}, 1);
  auto* b = new PegThing({10, 60, 50, 100}, 2);
  for (PegThing* t : {a, b}) {
    t->AddStatus(kPegStatFocusBits);
    t->SetSignals((1u << kPegSigFocusIn) | (1u << kPegSigFocusOut));
    w->AddToEnd(t);
  }
  kit.Presentation().SetCurrentThing(a);
  EXPECT_TRUE(w->Status() & kPegStatCurrent);  // the chain up is current
  kit.Presentation().SetCurrentThing(b);
  EXPECT_FALSE(a->Status() & kPegStatCurrent);
  kit.Presentation().Execute();
  // a gained (16 + 1), lost (16 + 2), then b gained (32 + 1).
  EXPECT_EQ(w->log, "s17 s18 s33 ");
  // Removing the current object leaves no current mark behind.
  delete w->Remove(b);
  EXPECT_EQ(kit.Presentation().CurrentThing(), w);
}

struct PointerLog : PegThing {
  using PegThing::PegThing;
  int Message(const PegMessage& m) override {
    if (m.type >= kPegMsgPointerMove && m.type <= kPegMsgPointerLeave)
      log += std::to_string(m.type) + " ";
    return PegThing::Message(m);
  }
  std::string log;
};

TEST(PegPresentationManager, PointerGoesToTheObjectUnderItOrTheCaptureHolder) {
  PegKit kit(240, 297);
  auto* w = new PegWindow({0, 0, 239, 296});
  kit.Presentation().Add(w);
  auto* left = new PointerLog({0, 0, 99, 99});
  auto* right = new PointerLog({100, 0, 199, 99});
  w->Add(left);
  w->Add(right);
  auto post = [&](WORD type, SHORT x, SHORT y) {
    PegMessage m(type);
    m.point = {x, y};
    kit.Queue().Post(m);
  };
  post(kPegMsgPointerMove, 10, 10);
  post(kPegMsgPointerMove, 150, 10);
  post(kPegMsgPointerDown, 150, 10);
  kit.Presentation().Execute();
  EXPECT_EQ(left->log, "17 9 18 ");
  EXPECT_EQ(right->log, "17 9 10 ");
  left->log.clear();
  right->log.clear();
  kit.Presentation().CapturePointer(left);
  EXPECT_TRUE(left->Status() & kPegStatCapture);
  post(kPegMsgPointerUp, 150, 10);
  kit.Presentation().Execute();
  EXPECT_EQ(left->log, "11 ");  // the holder gets it, wherever the pen is
  EXPECT_EQ(right->log, "");
  kit.Presentation().ReleasePointer(left);
  EXPECT_EQ(kit.Presentation().PointerOwner(), nullptr);
  EXPECT_FALSE(left->Status() & kPegStatCapture);
}

TEST(PegWindow, ModalRunEndsOnEscapeAndLeavesTheOuterLoopGoing) {
  PegKit kit(240, 297);
  kit.Presentation().Add(new PegWindow({0, 0, 239, 296}));
  PegWindow dialog({40, 40, 200, 200});
  int idles = 0;
  kit.Queue().SetIdleHook([&] {
    // The user presses escape once the dialog is up.
    if (++idles == 1) {
      EXPECT_TRUE(dialog.IsModal());
      EXPECT_EQ(kit.Presentation().First(), &dialog);
      kit.Presentation().SetCurrentThing(&dialog);
      return kit.Queue().Post(PegMessage(kPegMsgKeyDown, nullptr, kPegKeyEscape));
    }
    return false;
  });
  EXPECT_EQ(dialog.Execute(), kPegKeyEscape);
  EXPECT_FALSE(dialog.IsModal());
  EXPECT_EQ(dialog.Parent(), nullptr);  // handed back to the caller
  // Only the focus going back to the window below is left for the outer
  // loop.
  EXPECT_EQ(kit.Queue().Pending(), 1u);
  EXPECT_EQ(kit.Presentation().Execute(), -1);
  EXPECT_EQ(kit.Presentation().CurrentThing(), kit.Presentation().First());

  // The kit's exit during a modal run ends both loops.
  PegWindow second({40, 40, 200, 200});
  kit.Queue().SetIdleHook(nullptr);
  kit.Queue().Post(PegMessage(kPegMsgExit));
  EXPECT_EQ(second.Execute(), 0);
  EXPECT_EQ(kit.Presentation().Execute(), 0);
}

// Makes a Watched window destroy itself.
constexpr WORD kCloseYourself = kPegMsgFirstUser + 1;

// Notes, under one shared log, the focus messages it gets and the down
// keys that reach it: "+id" became current, "-id" stopped, "k@id".
struct Watched : PegWindow {
  Watched(const PegRect& r, WORD id, std::string* log) : PegWindow(r, kPegFrameNone), log(log) {
    SetId(id);
    AddStatus(kPegStatFocusBits);
  }
  int Message(const PegMessage& m) override {
    const std::string id = std::to_string(Id());
    if (m.type == kPegMsgCurrent) *log += "+" + id + " ";
    if (m.type == kPegMsgNotCurrent) *log += "-" + id + " ";
    if (m.type == kPegMsgKeyDown && m.param == kPegKeyDown) {
      *log += "k@" + id + " ";
      return 0;  // used here
    }
    if (m.type == kCloseYourself) {
      Destroy(this);
      return 0;
    }
    return PegWindow::Message(m);
  }
  std::string* log;
};

// A screen (1) with a list (2) and a button (3), the list focused, and a
// pop-up (9) with its own button (10) over it, focused.
struct Stack {
  explicit Stack(PegKit& kit) : pm(kit.Presentation()), q(kit.Queue()) {
    screen = new Watched({0, 0, 239, 296}, 1, &log);
    list = new Watched({0, 0, 239, 199}, 2, &log);
    button = new Watched({0, 200, 239, 296}, 3, &log);
    screen->AddToEnd(list);
    screen->AddToEnd(button);
    pm.Add(screen);
    pm.SetCurrentThing(button);
    pm.SetCurrentThing(list);  // the focus was on the button before
    popup = new Watched({20, 80, 219, 200}, 9, &log);
    popupButton = new Watched({30, 150, 209, 190}, 10, &log);
    popup->Add(popupButton);
    pm.Add(popup);
    pm.SetCurrentThing(popupButton);
    Settle();
    log.clear();
  }
  void Settle() { pm.Execute(); }
  // A further window in `parent`, opened and focused, the log cleared.
  Watched* Open(PegThing* parent, const PegRect& r, WORD id) {
    auto* w = new Watched(r, id, &log);
    parent->Add(w);
    pm.SetCurrentThing(w);
    Settle();
    log.clear();
    return w;
  }
  void Key() { q.Post(PegMessage(kPegMsgKeyDown, nullptr, kPegKeyDown)); }

  PegPresentationManager& pm;
  PegMessageQueue& q;
  std::string log;
  Watched *screen, *list, *button, *popup, *popupButton;
};

TEST(PegPresentationManager, AWindowClosingWithTheFocusGivesItBackToTheLastFocusedControlBelow) {
  // However the pop-up goes, the screen below and its list become current
  // again, parents first, and the next key reaches the list.
  struct {
    const char* how;
    void (*close)(Stack&);
  } const ways[] = {
      {"removed", [](Stack& s) { delete s.pm.Remove(s.popup); }},
      {"destroyed", [](Stack& s) { s.pm.Destroy(s.popup); }},
      {"destroyed from its own handler",
       [](Stack& s) { s.q.Post(PegMessage(kCloseYourself, s.popup)); }},
      {"modal run ended by escape",
       [](Stack& s) {
         s.q.Post(PegMessage(kPegMsgKeyDown, nullptr, kPegKeyEscape));
         EXPECT_EQ(s.popup->Execute(), kPegKeyEscape);
         delete s.popup;
       }},
      // The closer makes the screen current itself, as a closing screen
      // does for the one under it: the list still gets the focus back.
      {"removed, screen made current",
       [](Stack& s) {
         delete s.pm.Remove(s.popup);
         s.pm.SetCurrentThing(s.screen);
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    PegKit kit(240, 297);
    Stack s(kit);
    way.close(s);
    s.Key();
    s.Settle();
    EXPECT_EQ(s.pm.CurrentThing(), s.list);
    EXPECT_TRUE(s.screen->Status() & kPegStatCurrent);
    EXPECT_FALSE(s.button->Status() & kPegStatCurrent);
    EXPECT_EQ(s.log, "+1 +2 k@2 ");
  }
}

TEST(PegPresentationManager, ADestroyedWindowIsDeletedBeforeTheWindowBelowHearsItIsCurrent) {
  // What a window does as it goes (a screen emptying the toolbar it
  // titled) comes before what the window below does on its return.
  struct Noted : Watched {
    using Watched::Watched;
    ~Noted() override { *log += "~" + std::to_string(Id()) + " "; }
  };
  struct {
    const char* how;
    void (*close)(Stack&, PegThing*);
  } const ways[] = {
      {"destroyed", [](Stack& s, PegThing* w) { s.pm.Destroy(w); }},
      {"destroyed from its own handler",
       [](Stack& s, PegThing* w) { s.q.Post(PegMessage(kCloseYourself, w)); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    PegKit kit(240, 297);
    Stack s(kit);
    delete s.pm.Remove(s.popup);
    s.Settle();
    auto* top = new Noted({20, 80, 219, 200}, 50, &s.log);
    s.pm.Add(top);
    s.pm.SetCurrentThing(top);
    s.Settle();
    s.log.clear();
    way.close(s, top);
    s.Settle();
    EXPECT_EQ(s.log, "~50 +1 +2 ");
    EXPECT_EQ(s.pm.CurrentThing(), s.list);
  }
}

TEST(PegPresentationManager, AKeyTypedBeforeTheFocusCameBackReachesTheControlBelow) {
  PegKit kit(240, 297);
  Stack s(kit);
  // The answer to the pop-up and the next key are both queued before the
  // pop-up goes.
  struct Answer : Watched {
    using Watched::Watched;
    int Message(const PegMessage& m) override {
      if (m.type == kPegMsgKeyDown && m.param == kPegKeyEnter) {
        Destroy(Parent());
        return 0;
      }
      return Watched::Message(m);
    }
  };
  auto* answer = new Answer({30, 100, 209, 140}, 11, &s.log);
  s.popup->Add(answer);
  s.pm.SetCurrentThing(answer);
  s.Settle();
  s.log.clear();
  s.q.Post(PegMessage(kPegMsgKeyDown, nullptr, kPegKeyEnter));
  s.Key();
  s.Settle();
  EXPECT_EQ(s.log, "+1 +2 k@2 ");  // told before the key, and only once
  EXPECT_EQ(s.pm.CurrentThing(), s.list);
}

TEST(PegPresentationManager, FocusComesBackOnlyForAWindowThatHeldItAndToWhatIsStillThere) {
  {
    SCOPED_TRACE("a screen inside the screen closes and asks: the list has the focus again");
    PegKit kit(240, 297);
    Stack s(kit);
    delete s.pm.Remove(s.popup);
    s.Settle();
    PegThing* nested = s.Open(s.screen, {0, 0, 239, 150}, 20);
    s.pm.Destroy(nested);
    s.pm.ResumeFocusLater();
    s.Key();
    s.Settle();
    EXPECT_EQ(s.log, "+2 k@2 ");  // the screen never stopped being current
  }
  {
    SCOPED_TRACE("the focused list went while the pop-up was up: the button before it");
    PegKit kit(240, 297);
    Stack s(kit);
    delete s.screen->Remove(s.list);
    delete s.pm.Remove(s.popup);
    s.Settle();
    EXPECT_EQ(s.pm.CurrentThing(), s.button);
  }
  {
    SCOPED_TRACE("a window without the focus closes: nothing moves, nothing is posted");
    PegKit kit(240, 297);
    Stack s(kit);
    auto* under = new Watched({0, 0, 99, 99}, 30, &s.log);
    s.pm.AddToEnd(under);
    s.pm.SetCurrentThing(s.popupButton);
    s.Settle();
    delete s.pm.Remove(under);
    EXPECT_FALSE(s.pm.ResumePending());
    EXPECT_EQ(kit.Queue().Pending(), 0u);
    EXPECT_EQ(s.pm.CurrentThing(), s.popupButton);
  }
  {
    // A list's drop-down or a focused row going is the business of the
    // window they were in.
    SCOPED_TRACE("a focused window inside a window goes unasked: its parent keeps the focus");
    PegKit kit(240, 297);
    Stack s(kit);
    PegThing* inner = s.Open(s.popup, {40, 100, 200, 120}, 12);
    delete s.popup->Remove(inner);
    EXPECT_FALSE(s.pm.ResumePending());
    s.Settle();
    EXPECT_EQ(s.pm.CurrentThing(), s.popup);
  }
  {
    SCOPED_TRACE("screens closed down in one go: only the one left is told, once");
    PegKit kit(240, 297);
    Stack s(kit);
    s.pm.Destroy(s.Open(&s.pm, {0, 0, 239, 296}, 40));
    s.pm.Destroy(s.popup);
    s.Settle();
    EXPECT_EQ(s.log, "+1 +2 ");
  }
  {
    SCOPED_TRACE("the control given the focus back sends no signal of a new focus");
    PegKit kit(240, 297);
    Stack s(kit);
    s.list->SetSignals(1u << kPegSigFocusIn);
    delete s.pm.Remove(s.popup);
    s.pm.ResumeFocus();
    EXPECT_EQ(s.pm.CurrentThing(), s.list);
    auto signals = [&] {
      int n = 0;
      PegMessage m;
      while (kit.Queue().TryTake(&m)) n += m.type >= kPegMsgFirstSignal ? 1 : 0;
      return n;
    };
    EXPECT_EQ(signals(), 0);
    s.pm.SetCurrentThing(s.button);
    s.pm.SetCurrentThing(s.list);  // a move of the user's
    EXPECT_EQ(signals(), 1);
  }
  {
    SCOPED_TRACE("the last window goes: nothing to come back to");
    PegKit kit(240, 297);
    Stack s(kit);
    delete s.pm.Remove(s.popup);
    delete s.pm.Remove(s.screen);
    s.Settle();
    EXPECT_EQ(s.pm.CurrentThing(), nullptr);
  }
}

TEST(PegPresentationManager, AHandlerThatMovesTheFocusWhenItBecomesCurrentHasTheLastWord) {
  PegKit kit(240, 297);
  std::string log;
  // The screen hands the focus to its button whenever it becomes current.
  struct Redirect : Watched {
    using Watched::Watched;
    int Message(const PegMessage& m) override {
      const int r = Watched::Message(m);
      if (m.type == kPegMsgCurrent) Presentation()->SetCurrentThing(First());
      return r;
    }
  };
  auto* screen = new Redirect({0, 0, 239, 296}, 1, &log);
  auto* list = new Watched({0, 0, 239, 199}, 2, &log);
  auto* button = new Watched({0, 200, 239, 296}, 3, &log);
  screen->Add(list);
  screen->Add(button);  // first child
  kit.Presentation().Add(screen);
  kit.Presentation().SetCurrentThing(list);
  EXPECT_EQ(kit.Presentation().CurrentThing(), button);
  EXPECT_FALSE(list->Status() & kPegStatCurrent);  // never two current children
  EXPECT_EQ(log, "+1 +3 ");
}

}  // namespace
