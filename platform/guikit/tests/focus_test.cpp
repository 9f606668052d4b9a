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
  EXPECT_EQ(kit.Queue().Pending(), 0u);

  // The kit's exit during a modal run ends both loops.
  PegWindow second({40, 40, 200, 200});
  kit.Queue().SetIdleHook(nullptr);
  kit.Queue().Post(PegMessage(kPegMsgExit));
  EXPECT_EQ(second.Execute(), 0);
  EXPECT_EQ(kit.Presentation().Execute(), 0);
}

}  // namespace
