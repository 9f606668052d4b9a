// Groups, icon texts and the notebook as a user meets them: pen and key
// messages through the kit's queue and presentation manager, then the
// positions, signals and pixels checked.
#include "controlsfixture.h"
#include "ui/buttonlabels.h"
#include "ui/colorscheme.h"
#include "ui/icontext.h"
#include "ui/notebook.h"
#include "ui/scrollpanel.h"

namespace {

using ctest::W;

struct Screens : ctest::KitFixture {
  // A group over (0, 20) to (239, 119) holding icon texts of the given
  // tops and heights, ids 1, 2, ...; shown.
  CScrollPanel* Group(const std::vector<std::pair<int, int>>& items) {
    auto* panel = new CScrollPanel({0, 20, 239, 119});
    WORD id = 1;
    for (auto [top, height] : items) {
      auto* t = new CIconText(
          W(u"item"),
          PegRect{10, static_cast<SHORT>(top), 200, static_cast<SHORT>(top + height - 1)}, id++,
          kPegStyleEnabled | kPegTextLeft | kPegFrameThin);
      t->SetSignals(1u << kPegSigClicked);
      t->AddStatus(kPegStatTabStop);
      panel->AddToEnd(t);
    }
    screen->Add(panel);
    Run();
    return panel;
  }
  WORD Click(WORD id) const { return PegSignalType(id, kPegSigClicked); }
};

TEST_F(Screens, DraggingAGroupScrollsItAndStopsAtItsEnds) {
  std::vector<std::pair<int, int>> items;
  for (int i = 0; i < 8; ++i) items.push_back({20 + 30 * i, 28});
  CScrollPanel* panel = Group(items);
  PegThing* first = panel->Find(1);
  PegThing* last = panel->Find(8);
  ASSERT_NE(panel->ScrollBar(), nullptr);
  EXPECT_EQ(panel->ScrollBar()->Value(), 0);

  Drag(100, 85, -40);  // starts on item 3; the panel takes over past 5 pixels
  const int moved = 20 - first->Rect().top;
  EXPECT_GT(moved, 0);
  EXPECT_LT(moved, 40);
  EXPECT_EQ(panel->ScrollBar()->Value(), moved);
  Drag(100, 85, -400);  // far past the end: the last item's bottom at the bottom
  EXPECT_EQ(last->Rect().bottom, 119);
  Drag(100, 60, 500);  // back past the top
  EXPECT_EQ(first->Rect().top, 20);
  EXPECT_EQ(panel->Offset(), 0);
  EXPECT_TRUE(screen->signals.empty());  // drags never click
  Snap("uilayer_controls_group");
}

TEST_F(Screens, FivePixelsStillClickSixCancelTheClickAndScroll) {
  std::vector<std::pair<int, int>> items;
  for (int i = 0; i < 8; ++i) items.push_back({20 + 30 * i, 28});
  CScrollPanel* panel = Group(items);
  PegThing* second = panel->Find(2);
  struct Case {
    const char* legend;
    int dx, dy;
    bool clicks;
  } cases[] = {
      {"no move", 0, 0, true}, {"5 down", 0, 5, true},   {"3 and 4 (25 squared)", 3, 4, true},
      {"6 down", 0, 6, false}, {"6 left", -6, 0, false}, {"4 and 4 (32 squared)", 4, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    screen->signals.clear();
    const int top = second->Rect().top;
    Pen(kPegMsgPointerDown, 100, top + 5);
    if (c.dx || c.dy) Pen(kPegMsgPointerMove, 100 + c.dx, top + 5 + c.dy, true);
    // A further move of the pen: the panel scrolls once the click is gone.
    if (!c.clicks) Pen(kPegMsgPointerMove, 100 + c.dx, top + 5 + c.dy - 10, true);
    Pen(kPegMsgPointerUp, 100 + c.dx, top + 5 + c.dy - 10);
    if (c.clicks) {
      ASSERT_EQ(screen->signals, std::vector<WORD>{Click(2)});
      EXPECT_EQ(screen->params[0], 2);
      EXPECT_EQ(second->Rect().top, top);
    } else {
      EXPECT_TRUE(screen->signals.empty());
      EXPECT_EQ(second->Rect().top, top - 10);
    }
    Drag(100, 60, 500);  // back to the top for the next row
  }
}

TEST_F(Screens, KeysMoveTheFocusAndScrollATallChildInTenths) {
  // A, a child twice the group's height, then C.
  CScrollPanel* panel = Group({{20, 20}, {45, 200}, {250, 20}});
  kit.Presentation().SetCurrentThing(panel);
  PegThing* a = panel->Find(1);
  PegThing* tall = panel->Find(2);
  PegThing* c = panel->Find(3);
  ASSERT_EQ(panel->FocusChild(), a);  // the highest on show
  EXPECT_TRUE(a->Style() & kPegStyleHighlight);

  Key(kPegKeyDown);
  EXPECT_EQ(panel->FocusChild(), tall);
  EXPECT_EQ(tall->Rect().top, 20);  // its top brought to the top
  EXPECT_FALSE(a->Style() & kPegStyleHighlight);
  // Each press shows a tenth (10 pixels) more until its bottom is in view.
  for (int i = 1; i <= 10; ++i) {
    Key(kPegKeyDown);
    ASSERT_EQ(panel->FocusChild(), tall) << i;
    EXPECT_EQ(tall->Rect().top, 20 - 10 * i);
  }
  EXPECT_EQ(tall->Rect().bottom, 119);
  Key(kPegKeyDown);
  EXPECT_EQ(panel->FocusChild(), c);
  EXPECT_EQ(c->Rect().bottom, 119);
  // Nothing left or right of C: the keys change nothing.
  const int before = c->Rect().top;
  Key(kPegKeyLeft);
  Key(kPegKeyRight);
  EXPECT_EQ(panel->FocusChild(), c);
  EXPECT_EQ(c->Rect().top, before);
  // Up: the focus goes back to the tall child, brought into view by its
  // bottom; its top is still out of view, so the next press scrolls a tenth.
  Key(kPegKeyUp);
  EXPECT_EQ(panel->FocusChild(), tall);
  EXPECT_EQ(tall->Rect().bottom, 119);
  const int tallTop = tall->Rect().top;
  Key(kPegKeyUp);
  EXPECT_EQ(panel->FocusChild(), tall);
  EXPECT_EQ(tall->Rect().top, tallTop + 10);
}

TEST_F(Screens, EmptyGroupDoesNotScrollAndDisabledChildrenGetNoPen) {
  CScrollPanel* empty = Group({});
  EXPECT_EQ(empty->Extent(), 0);
  empty->ScrollBy(-30);
  EXPECT_EQ(empty->Offset(), 0);
  EXPECT_EQ(empty->ScrollBar(), nullptr);
  screen->Remove(empty);
  delete empty;

  CScrollPanel* panel = Group({{20, 20}, {50, 20}});
  DisableControl(panel->Find(2));
  PegMessage down(kPegMsgPointerDown, panel);
  down.point = {100, 55};
  panel->Message(down);
  EXPECT_NE(panel->FocusChild(), panel->Find(2));
  EXPECT_EQ(kit.Presentation().PointerOwner(), nullptr);
}

// Found by tapping through the kit's queue: the presentation hands the pen
// to the deepest object, so a disabled child of a group, and a disabled
// icon text anywhere, still clicked.
TEST_F(Screens, DisabledIconTextsTakeNoTapOrKeyWhereverTheySit) {
  CScrollPanel* panel = Group({{20, 20}, {50, 20}});
  auto* alone = new CIconText(W(u"alone"), PegRect{10, 130, 200, 150}, 9,
                              kPegStyleEnabled | kPegTextLeft | kPegFrameThin);
  alone->SetSignals(1u << kPegSigClicked);
  screen->Add(alone);
  Run();
  DisableControl(panel->Find(2));
  DisableControl(alone);
  Tap(100, 55);
  Tap(100, 140);
  EXPECT_TRUE(screen->signals.empty());
  EXPECT_EQ(kit.Presentation().PointerOwner(), nullptr);
  EXPECT_NE(panel->FocusChild(), panel->Find(2));
  // Made current before it was switched off, it lets Enter go by.
  EnableControl(alone);
  kit.Presentation().SetCurrentThing(alone);
  DisableControl(alone);
  Key(kPegKeyEnter);
  EXPECT_TRUE(screen->signals.empty());
  // Switched on again, both click.
  EnableControl(panel->Find(2));
  EnableControl(alone);
  Tap(100, 55);
  Tap(100, 140);
  EXPECT_EQ(screen->signals, (std::vector<WORD>{Click(2), Click(9)}));
}

// Found on the booted device: a group handed the pen to the innermost
// object under it when that one was enabled, so the label of a disabled
// button (a text on a button, which passes its taps on) took the press to
// the button. Nothing a disabled child holds gets a press; enabled again,
// the button hears it through its label.
TEST_F(Screens, APressOnWhatADisabledChildHoldsReachesNothing) {
  struct Counting : CIconButton {
    using CIconButton::CIconButton;
    int Message(const PegMessage& m) override {
      presses += m.type == kPegMsgPointerDown;
      return CIconButton::Message(m);
    }
    int presses = 0;
  };
  auto* panel = new CScrollPanel({0, 20, 239, 119});
  auto* button = new Counting({10, 30, 200, 60}, 0, 0, 0, 7, kPegStyleEnabled);
  auto* label = new CButtonLabel({20, 35, 190, 55}, W(u"Reset"), 0,
                                 kPegStyleEnabled | kPegFrameNone | kPegStyleCopyText);
  button->Add(label);
  panel->AddToEnd(button);
  screen->Add(panel);
  Run();
  DisableControl(button);
  Tap(100, 45);
  // The group's own handling, as when it holds the pen.
  PegMessage down(kPegMsgPointerDown, panel);
  down.point = {100, 45};
  panel->Message(down);
  EXPECT_EQ(button->presses, 0);
  EXPECT_NE(panel->FocusChild(), label);
  EXPECT_TRUE(screen->signals.empty());
  EnableControl(button);
  Tap(100, 45);
  EXPECT_EQ(button->presses, 1);
  EXPECT_EQ(screen->signals, (std::vector<WORD>{PegSignalType(7, kPegSigClicked)}));
}

// A tap through the kit's queue on an object inside a group: the group
// decides, so an object without the enabled style (never switched off)
// gets nothing and leaves the focus where it was, while an enabled one,
// a row's part as much as a row, gets the press. A group inside a group
// leaves the choice to the outer one.
TEST_F(Screens, OnlyAnEnabledObjectInAGroupHearsATap) {
  struct Counting : PegThing {
    Counting(const PegRect& r, WORD id, DWORD style) : PegThing(r, id, style) {}
    int Message(const PegMessage& m) override {
      if (m.type == kPegMsgPointerDown) {
        ++presses;
        target = m.target;
      }
      return PegThing::Message(m);
    }
    int presses = 0;
    PegThing* target = nullptr;
  };
  auto* outer = new CScrollPanel({0, 20, 239, 199});
  auto* plain = new Counting({10, 30, 200, 50}, 1, kPegFrameNone);
  auto* enabled = new Counting({10, 60, 200, 80}, 2, kPegStyleEnabled);
  auto* row = new PegWindow({10, 90, 200, 120}, kPegStyleEnabled);
  row->SetId(3);
  auto* part = new Counting({20, 95, 100, 115}, 4, kPegStyleEnabled);
  auto* plainPart = new Counting({110, 95, 190, 115}, 5, kPegFrameNone);
  row->Add(part);
  row->Add(plainPart);
  auto* inner = new CScrollPanel({10, 130, 200, 190});
  auto* innerPlain = new Counting({20, 140, 190, 160}, 6, kPegFrameNone);
  auto* innerEnabled = new Counting({20, 165, 190, 185}, 7, kPegStyleEnabled);
  inner->AddToEnd(innerPlain);
  inner->AddToEnd(innerEnabled);
  for (PegThing* k : {static_cast<PegThing*>(plain), static_cast<PegThing*>(enabled),
                      static_cast<PegThing*>(row), static_cast<PegThing*>(inner)})
    outer->AddToEnd(k);
  screen->Add(outer);
  Run();
  outer->SetFocusChild(enabled);

  Tap(100, 40);
  Tap(150, 105);
  Tap(100, 150);
  EXPECT_EQ(plain->presses, 0);
  EXPECT_EQ(plainPart->presses, 0);
  EXPECT_EQ(innerPlain->presses, 0);
  EXPECT_EQ(outer->FocusChild(), enabled);

  Tap(100, 70);
  EXPECT_EQ(enabled->presses, 1);
  EXPECT_EQ(enabled->target, enabled);
  Tap(50, 105);
  EXPECT_EQ(part->presses, 1);
  // A deeper object leaves the group without a focus child.
  EXPECT_EQ(outer->FocusChild(), nullptr);
  Tap(100, 175);
  EXPECT_EQ(innerEnabled->presses, 1);
}

TEST_F(Screens, IconTextDrawsItsTrimmedTextWhereTheWholeWouldStand) {
  auto* t =
      new CIconText(W(u"  ab  "), PegRect{20, 20, 119, 39}, 5, kPegStyleEnabled | kPegFrameNone);
  t->SetTextYOffset(2);
  auto* caption =
      new CIconText(W(u"x"), PegRect{20, 50, 119, 69}, 6, kPegStyleEnabled | kPegFrameNone);
  caption->SetCaption(W(u""));
  screen->Add(t);
  screen->Add(caption);
  Run();
  Drawn();
  screen->Invalidate();
  Run();
  int ab = 0;
  for (const PegTextRecord& r : kit.Screen().TextJournal()) {
    EXPECT_FALSE(r.text.empty());  // the empty caption is not drawn
    if (r.text != u"ab") continue;
    ++ab;
    // Where the whole six-character text would start, centred.
    const PegRect area = t->GetTextArea();
    const int whole = kit.Screen().TextWidth(W(u"  ab  "), t->Font());
    EXPECT_EQ(r.rect.left, area.left + (area.right - area.left - whole + 1) / 2);
    EXPECT_EQ(r.rect.top, 20 + 2);
  }
  EXPECT_EQ(ab, 1);
}

// Pages that fill their area with one kit colour.
PegWindow* Page(BYTE colour) {
  auto* w = new PegWindow({0, 0, 9, 9}, kPegFrameNone);
  w->SetColour(kPegColourNormal, colour);
  return w;
}

TEST_F(Screens, NotebookTurnsPagesByTapAndKeysWrapsOnKey31AndIgnoresDisabledTabs) {
  auto* nb = new CNotebook({0, 0, 239, 199}, kPegStyleEnabled | 0x400, 3);
  EXPECT_FALSE(nb->Style() & 0x400);
  nb->SetId(60);
  nb->AddStatus(kPegStatFocusBits);
  const BYTE colours[3] = {kPegRed, kPegGreen, kPegBlue};
  const char16_t* names[3] = {u"Map", u"Trip", u"Sky"};
  for (UCHAR i = 0; i < 3; ++i) {
    ASSERT_TRUE(nb->AppendPage(Page(colours[i])));
    nb->SetTabText(i, W(names[i]));
  }
  nb->DisableTab(1);
  nb->SetCurrentTab(2);  // showing always starts on page 0
  screen->Add(nb);
  Run();
  const int y = nb->PageRect().top + 20;
  EXPECT_EQ(nb->CurrentTab(), 0);
  EXPECT_EQ(At(120, y), PegGetColour(kPegRed));
  EXPECT_NE(kit.Presentation().CurrentThing(), nb);

  const int w = nb->TabWidth();
  Tap(w * 2 + 5, 3);  // third tab
  EXPECT_EQ(nb->CurrentTab(), 2);
  EXPECT_EQ(kit.Presentation().CurrentThing(), nb) << "a tapped tab takes the keys";
  EXPECT_EQ(At(120, y), PegGetColour(kPegBlue));
  Tap(w + 5, 3);  // the disabled tab
  EXPECT_EQ(nb->CurrentTab(), 2);
  Key(kPegKeyLeft);  // to the disabled tab: nothing
  EXPECT_EQ(nb->CurrentTab(), 2);
  Key(kPegKeyRight);  // the last: no wrap
  EXPECT_EQ(nb->CurrentTab(), 2);
  Key(kPegKeyNextPage);  // wraps
  EXPECT_EQ(nb->CurrentTab(), 0);
  EXPECT_EQ(At(120, y), PegGetColour(kPegRed));
  Key(kPegKeyUp);  // consumed
  EXPECT_EQ(kit.Presentation().CurrentThing(), nb);
  // Two changes reported, with the new page in the payload.
  ASSERT_EQ(screen->signals, std::vector<WORD>(2, PegSignalType(60, kPegSigForward)));
  EXPECT_EQ(screen->params, (std::vector<int>{60, 60}));
  EXPECT_EQ(screen->data, (std::vector<LONG>{2, 0}));
  Snap("uilayer_controls_notebook");

  auto* none = new CNotebook({0, 0, 99, 99}, kPegStyleEnabled, 0);
  none->SetId(61);
  screen->Add(none);
  Run();
  PegWindow* unused = Page(kPegRed);
  EXPECT_FALSE(none->AppendPage(unused));  // the caller keeps it
  delete unused;
  none->SelectPage(0);
  Run();
  EXPECT_EQ(screen->signals.size(), 2u);
}

TEST_F(Screens, ControlsTakeTheWallpaperOrTheSchemesWindowBackground) {
  // No wallpaper: the scheme's window entry fills the control.
  CGuiEngine::Instance()->SetBackgroundBitmap(0);
  auto* plain = new CBaseControl(70, {10, 10, 59, 59}, 0, nullptr, nullptr);
  EXPECT_TRUE(plain->HasSchemeFill());
  EXPECT_EQ(plain->SchemeFill(), CColorScheme::Instance()->GetEntry(8)->fill);
  EXPECT_EQ(plain->GetControl(), plain);
  Run();
  plain->Redraw();  // not shown yet: nothing to draw
  EXPECT_FALSE(kit.Presentation().HasPending());

  // A wallpaper: tiled, and no colour set.
  std::vector<WORD> tile(4 * 4, 0x07E0);
  tile[0] = 0xF800;
  const PegBitmap b{0, 16, 4, 4, 0, 0, reinterpret_cast<const BYTE*>(tile.data())};
  const PegBitmapEntry bitmaps[] = {{&b, 435, 0}, {nullptr, 0, 0}};
  PegResourceRecord rec;
  rec.bitmaps = bitmaps;
  PegInstallResources(rec);
  CGuiEngine::Instance()->SetBackgroundBitmap(435);
  auto* papered = new CBaseControl(71, {80, 10, 129, 59}, 0, nullptr, nullptr);
  CGuiEngine::Instance()->SetBackgroundBitmap(0);
  EXPECT_FALSE(papered->HasSchemeFill());
  EXPECT_EQ(papered->BackgroundBitmap(), 435);
  EXPECT_TRUE(papered->BackgroundTiled());
  screen->Add(plain);
  screen->Add(papered);
  Run();
  EXPECT_EQ(At(30, 30), plain->SchemeFill());
  EXPECT_EQ(At(80, 10), 0xF800);  // the tile's corner, repeated
  EXPECT_EQ(At(84, 14), 0xF800);
  EXPECT_EQ(At(81, 10), 0x07E0);
  screen->Remove(papered);
  delete papered;
}

TEST_F(Screens, IconButtonShowsItsFacesAndADisabledOneIgnoresPenAndKeys) {
  // Four 8 x 8 bitmaps of one colour each: normal, pressed, third, disabled.
  static std::vector<WORD> px[4];
  const PegColour colours[4] = {0xF800, 0x07E0, 0x001F, 0x8410};
  static PegBitmap faces[4];
  PegBitmapEntry entries[5] = {};
  for (int i = 0; i < 4; ++i) {
    px[i].assign(64, colours[i]);
    faces[i] = {0, 16, 8, 8, 0, 0, reinterpret_cast<const BYTE*>(px[i].data())};
    entries[i] = {&faces[i], static_cast<DWORD>(501 + i), 0};
  }
  PegResourceRecord rec;
  rec.bitmaps = entries;
  PegInstallResources(rec);
  auto* b = new CIconButton({20, 20, 27, 27}, 501, 502, 503, 9, kPegStyleEnabled);
  b->SetFace(PegBitmapButton::kDisabled, 504);
  EXPECT_EQ(b->SignalMask(), 0x12);
  EXPECT_TRUE(b->Style() & kPegStyleProgram);
  auto* label = new PegPrompt({20, 20, 21, 21}, W(u""), 0, kPegFrameNone);
  b->Add(label);
  b->AddStatus(kPegStatFocusBits);
  screen->Add(b);
  DisableControl(b);
  Run();
  EXPECT_EQ(At(25, 25), colours[3]);
  Tap(25, 25);
  kit.Presentation().SetCurrentThing(b);
  Key(kPegKeyEnter);
  const WORD click = PegSignalType(9, kPegSigClicked);
  EXPECT_EQ(std::count(screen->signals.begin(), screen->signals.end(), click), 0);

  EnableControl(b);
  EXPECT_TRUE(kit.Presentation().HasPending());  // repainted at once
  Run();
  EXPECT_EQ(At(25, 25), colours[0]);
  Pen(kPegMsgPointerDown, 25, 25);
  EXPECT_EQ(At(25, 25), colours[1]);
  Pen(kPegMsgPointerUp, 25, 25);
  EXPECT_EQ(std::count(screen->signals.begin(), screen->signals.end(), click), 1);
  // Becoming current highlights the children; highlighted shows the third.
  kit.Presentation().SetCurrentThing(screen);
  kit.Presentation().SetCurrentThing(b);
  Run();
  EXPECT_TRUE(label->Style() & kPegStyleHighlight);
  b->SetStyle(b->Style() | kPegStyleHighlight);
  b->Invalidate();
  Run();
  EXPECT_EQ(At(25, 25), colours[2]);
  screen->Remove(b);
  delete b;
}

TEST(TextHelpers, SplitAndTrim) {
  struct Split {
    std::string text;
    std::vector<std::string> pieces;
  } splits[] = {
      {"a|b|", {"a", "b", ""}},
      {"plain", {}},
      {"|x", {"", "x"}},
      {"one|two|three", {"one", "two", "three"}},
  };
  for (const Split& s : splits) {
    std::vector<std::string> out;
    SplitText(s.text, '|', out);
    EXPECT_EQ(out, s.pieces) << s.text;
  }
  EXPECT_EQ(TrimBlank(W(u"\t\n ab c\r\v\f\a\b")), u"ab c");
  EXPECT_EQ(TrimBlank(W(u" \t ")), u"");
  EXPECT_EQ(TrimBlank(nullptr), u"");
}

}  // namespace
