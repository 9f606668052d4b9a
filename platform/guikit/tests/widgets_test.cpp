// Text box, edit box and buttons driven as a user drives them: pen and key
// messages into the presentation manager, then the drawn canvas and the
// text journal checked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ce/bytes.h"
#include "peg/pegcontrols.h"
#include "peg/pegkit.h"
#include "peg/pegresource.h"
#include "peg/pegwidgets.h"

namespace {

// A window that keeps the signals its children send.
class Recorder : public PegWindow {
 public:
  explicit Recorder(const PegRect& r) : PegWindow(r, kPegFrameNone) {}
  int Message(const PegMessage& m) override {
    if (m.type >= kPegMsgFirstSignal) signals.push_back(m.type);
    if (m.type == kPegMsgVScroll || m.type == kPegMsgHScroll || m.type == 38)
      values.push_back({m.type, m.param});
    return PegWindow::Message(m);
  }
  std::vector<WORD> signals;
  std::vector<std::pair<WORD, int>> values;
};

struct KitTest : ::testing::Test {
  PegKit kit{160, 120};
  Recorder* window = nullptr;
  void SetUp() override {
    PegResetResources();
    window = new Recorder({0, 0, 159, 119});
    kit.Presentation().Add(window);
  }
  void Run() {
    kit.Presentation().Execute();
    kit.Presentation().DrawPending();
  }
  void Pen(WORD type, int x, int y) {
    PegMessage m(type);
    m.point = {static_cast<SHORT>(x), static_cast<SHORT>(y)};
    kit.Queue().Post(m);
  }
  void Tap(int x, int y) {
    Pen(kPegMsgPointerDown, x, y);
    Pen(kPegMsgPointerUp, x, y);
    Run();
  }
  void Key(SHORT key) {
    kit.Queue().Post(PegMessage(kPegMsgKeyDown, nullptr, key));
    Run();
  }
  // Texts drawn since the journal was last cleared.
  std::vector<std::u16string> Drawn() {
    std::vector<std::u16string> out;
    for (const PegTextRecord& r : kit.Screen().TextJournal()) out.push_back(r.text);
    kit.Screen().ClearJournal();
    return out;
  }
  PegColour At(int x, int y) { return kit.Screen().GetPixel(x, y); }
};

const WCHAR* W(const char16_t* s) { return reinterpret_cast<const WCHAR*>(s); }

TEST_F(KitTest, TextBoxWrapsThreeLinesAndScrollsByOne) {
  const int wide = kit.Screen().TextWidth(W(u"three"), PegDefaultFont());
  const int line = PegDefaultFont()->height;
  auto* box = new PegTextBox(
      {10, 10, static_cast<SHORT>(10 + wide + 2), static_cast<SHORT>(10 + 2 * line - 1)},
      W(u"one two three"), 7, kPegFrameNone | kPegTextLeft);
  box->AddStatus(kPegStatFocusBits);
  window->Add(box);
  kit.Presentation().SetCurrentThing(box);
  Drawn();
  box->Invalidate();
  Run();
  EXPECT_EQ(box->Lines(), (std::vector<std::u16string>{u"one", u"two", u"three"}));
  EXPECT_EQ(Drawn(), (std::vector<std::u16string>{u"one", u"two"}));

  Key(kPegKeyDown);
  EXPECT_EQ(box->TopLine(), 1);
  EXPECT_EQ(Drawn(), (std::vector<std::u16string>{u"two", u"three"}));
  // Ink of the text colour lies in the second line's band.
  int ink = 0;
  for (int y = 10 + line; y < 10 + 2 * line; ++y)
    for (int x = 11; x < 11 + wide; ++x) ink += At(x, y) == box->ColourValue(kPegColourText);
  EXPECT_GT(ink, 0);

  Key(kPegKeyDown);  // already at the end
  EXPECT_EQ(box->TopLine(), 1);
  Key(kPegKeyUp);
  EXPECT_EQ(box->TopLine(), 0);
}

TEST_F(KitTest, EditBoxTypesAndDeletesWithinItsLimit) {
  auto* edit = new PegEditBox({10, 10, 150, 30}, 3, kPegFrameThin | kPegTextLeft, W(u"ab"), 5);
  window->Add(edit);
  Tap(20, 20);
  ASSERT_EQ(kit.Presentation().CurrentThing(), edit);
  for (char16_t c : u"cdef") {
    if (c) Key(static_cast<SHORT>(c));
  }
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(edit->DataGet())), u"abcde");
  Key(kPegKeyBack);
  Key(kPegKeyLeft);
  Key(kPegKeyLeft);
  Key(kPegKeyDelete);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(edit->DataGet())), u"abd");
  EXPECT_EQ(edit->Cursor(), 2);
  Key(u'X');
  Drawn();
  edit->Invalidate();
  Run();
  EXPECT_EQ(Drawn(), (std::vector<std::u16string>{u"abXd"}));

  // A longer text is cut to the limit; typing at the limit changes nothing.
  edit->SetText(W(u"0123456789"));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(edit->DataGet())), u"01234");
  EXPECT_FALSE(edit->Insert(u'Z'));
  EXPECT_EQ(edit->Cursor(), 5);
}

TEST_F(KitTest, BitmapButtonShowsItsFourFacesAndSignalsAClick) {
  const PegColour colours[4] = {PegRgb(255, 0, 0), PegRgb(0, 255, 0), PegRgb(0, 0, 255),
                                PegRgb(255, 255, 0)};
  std::vector<std::vector<WORD>> pixels;
  std::vector<PegBitmap> bitmaps;
  for (PegColour c : colours) pixels.emplace_back(8 * 8, c);
  for (auto& p : pixels)
    bitmaps.push_back({0, 16, 8, 8, 0, 0, reinterpret_cast<const BYTE*>(p.data())});
  const PegBitmapEntry table[] = {{&bitmaps[0], 1, 0},
                                  {&bitmaps[1], 2, 0},
                                  {&bitmaps[2], 3, 0},
                                  {&bitmaps[3], 4, 0},
                                  {nullptr, 0, 0}};
  PegResourceRecord rec;
  rec.bitmaps = table;
  PegInstallResources(rec);

  auto* button = new PegBitmapButton({20, 20, 27, 27}, 1, 9);
  button->SetFace(PegBitmapButton::kPressed, 2);
  button->SetFace(PegBitmapButton::kFocused, 3);
  button->SetFace(PegBitmapButton::kDisabled, 4);
  window->Add(button);
  Run();
  EXPECT_EQ(At(23, 23), colours[0]);
  Pen(kPegMsgPointerDown, 23, 23);
  Run();
  EXPECT_EQ(At(23, 23), colours[1]);
  Pen(kPegMsgPointerUp, 23, 23);
  Run();
  EXPECT_EQ(At(23, 23), colours[2]);  // current now
  EXPECT_EQ(window->signals, (std::vector<WORD>{PegSignalType(9, kPegSigClicked)}));

  // Released outside: no click.
  Pen(kPegMsgPointerDown, 23, 23);
  Pen(kPegMsgPointerUp, 100, 100);
  Run();
  EXPECT_EQ(window->signals.size(), 1u);

  button->SetStyle(button->Style() & ~kPegStyleEnabled);
  button->Invalidate();
  Tap(23, 23);
  EXPECT_EQ(At(23, 23), colours[3]);
  EXPECT_EQ(window->signals.size(), 1u);
  PegResetResources();
}

TEST_F(KitTest, TextButtonClicksByPenAndKeyAndRadioButtonsExcludeEachOther) {
  auto* ok = new PegTextButton({10, 10, 60, 30}, W(u"OK"), 4);
  auto* a = new PegRadioButton({10, 40, 100, 55}, W(u"Metres"), 5);
  auto* b = new PegRadioButton({10, 60, 100, 75}, W(u"Feet"), 6);
  window->AddToEnd(ok);
  window->AddToEnd(a);
  window->AddToEnd(b);
  Run();
  Tap(30, 20);
  Key(kPegKeyEnter);
  EXPECT_EQ(window->signals, (std::vector<WORD>{PegSignalType(4, kPegSigClicked),
                                                PegSignalType(4, kPegSigClicked)}));
  window->signals.clear();

  Tap(20, 47);
  EXPECT_TRUE(a->IsSelected());
  Drawn();
  Tap(20, 67);
  EXPECT_TRUE(b->IsSelected());
  EXPECT_FALSE(a->IsSelected());
  EXPECT_EQ(window->signals,
            (std::vector<WORD>{PegSignalType(5, kPegSigRadio), PegSignalType(6, kPegSigRadio)}));
  const auto texts = Drawn();
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"Metres"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"Feet"), texts.end());
  // The selected one has its dot drawn in the text colour at its centre.
  EXPECT_EQ(At(10 + 7, 67), b->ColourValue(kPegColourText));
  EXPECT_NE(At(10 + 7, 47), a->ColourValue(kPegColourText));
}

}  // namespace

#include "peg/pegnotebook.h"

namespace {

// A page filled with one colour.
struct ColourPage : PegThing {
  explicit ColourPage(PegColour c) : PegThing({0, 0, 1, 1}), colour(c) {}
  void Draw() override {
    PegScreen* s = Screen();
    if (!s || !IsVisible()) return;
    PegBrush b;
    b.filled = true;
    b.fill = colour;
    b.width = 0;
    s->BeginDraw(this);
    s->Rectangle(Rect(), b);
    s->EndDraw();
  }
  int Message(const PegMessage& m) override {
    if (m.type == kPegMsgPointerDown) ++taps;
    return PegThing::Message(m);
  }
  PegColour colour;
  int taps = 0;
};

TEST_F(KitTest, NotebookChangesPagesByTapAndKeys) {
  auto* nb = new PegNotebook({0, 0, 149, 99}, kPegFrameNone, 3);
  nb->SetId(12);
  nb->SetSignals(static_cast<WORD>(1u << kPegSigForward));
  nb->AddStatus(kPegStatFocusBits);
  const PegColour colours[3] = {PegRgb(255, 0, 0), PegRgb(0, 255, 0), PegRgb(0, 0, 255)};
  ColourPage* pages[3];
  const char16_t* names[3] = {u"Map", u"Trip", u"Sky"};
  for (UCHAR i = 0; i < 3; ++i) {
    pages[i] = new ColourPage(colours[i]);
    nb->SetPage(i, pages[i]);
    nb->SetTabText(i, W(names[i]));
  }
  window->Add(nb);
  Run();
  const int below = nb->PageRect().top + 5;
  EXPECT_EQ(At(70, below), colours[0]);
  const auto tabs = Drawn();
  for (const char16_t* n : names) EXPECT_NE(std::find(tabs.begin(), tabs.end(), n), tabs.end());

  // A tap on the third tab's part of the row; a tap on the page goes to it.
  Tap(125, 3);
  EXPECT_EQ(nb->CurrentTab(), 2);
  EXPECT_EQ(At(70, below), colours[2]);
  Tap(70, below);
  EXPECT_EQ(pages[2]->taps, 1);
  EXPECT_EQ(pages[0]->taps, 0);

  kit.Presentation().SetCurrentThing(nb);
  Key(kPegKeyRight);  // last page: no wrap
  EXPECT_EQ(nb->CurrentTab(), 2);
  Key(kPegKeyNextPage);  // wraps
  EXPECT_EQ(nb->CurrentTab(), 0);
  Key(kPegKeyRight);
  EXPECT_EQ(nb->CurrentTab(), 1);
  EXPECT_EQ(At(70, below), colours[1]);
  Key(kPegKeyLeft);
  EXPECT_EQ(nb->CurrentTab(), 0);
  EXPECT_EQ(window->signals, std::vector<WORD>(4, PegSignalType(12, kPegSigForward)));
  EXPECT_EQ(nb->TabSpinner(), nullptr);  // three short tabs fit
}

TEST_F(KitTest, NotebookWithMoreTabsThanFitSpinsItsTabRow) {
  auto* nb = new PegNotebook({0, 0, 119, 99}, kPegFrameNone, 6);
  nb->SetId(12);
  nb->SetSignals(static_cast<WORD>(1u << kPegSigForward));
  nb->AddStatus(kPegStatFocusBits);
  const char16_t* names[6] = {u"North", u"South", u"East", u"West", u"Up", u"Down"};
  for (UCHAR i = 0; i < 6; ++i) {
    nb->SetPage(i, new ColourPage(PegRgb(i * 40, 0, 0)));
    nb->SetTabText(i, W(names[i]));
  }
  window->Add(nb);
  Run();
  PegThing* spin = nb->TabSpinner();
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(spin->Id(), kPegNotebookSpinId);
  EXPECT_TRUE(spin->Status() & kPegStatNonClient);
  EXPECT_EQ(spin->Rect().right, 119);
  const int w = nb->TabWidth(), shown = nb->VisibleTabCount();
  ASSERT_GE(shown, 1);
  ASSERT_LT(shown, 6);
  EXPECT_LE(w * shown, spin->Rect().left);  // shown tabs stay clear of the spinner
  auto drawnTabs = [&] {
    Drawn();
    nb->Invalidate();
    Run();
    return Drawn();
  };
  auto has = [](const std::vector<std::u16string>& v, const char16_t* t) {
    return std::find(v.begin(), v.end(), t) != v.end();
  };
  auto texts = drawnTabs();
  EXPECT_TRUE(has(texts, u"North"));
  EXPECT_FALSE(has(texts, u"Down"));

  // The spinner's right arrow shows one tab further; the left one goes back,
  // never before the first.
  Tap(spin->Rect().right - 2, spin->Rect().top + 2);
  EXPECT_EQ(nb->FirstVisibleTab(), 1);
  texts = drawnTabs();
  EXPECT_FALSE(has(texts, u"North"));
  EXPECT_TRUE(has(texts, names[shown]));
  // A tap on the first slot now picks the second tab.
  Tap(3, 3);
  EXPECT_EQ(nb->CurrentTab(), 1);
  Tap(spin->Rect().left + 2, spin->Rect().top + 2);
  Tap(spin->Rect().left + 2, spin->Rect().top + 2);
  EXPECT_EQ(nb->FirstVisibleTab(), 0);

  // Key 31 to the last tab scrolls the row to show it beside the spinner.
  kit.Presentation().SetCurrentThing(nb);
  for (int i = 0; i < 4; ++i) Key(kPegKeyNextPage);
  EXPECT_EQ(nb->CurrentTab(), 5);
  EXPECT_EQ(nb->FirstVisibleTab(), 6 - shown);
  EXPECT_TRUE(has(drawnTabs(), u"Down"));
  Key(kPegKeyNextPage);
  EXPECT_EQ(nb->CurrentTab(), 0);
  EXPECT_EQ(nb->FirstVisibleTab(), 0);
  EXPECT_EQ(window->signals, std::vector<WORD>(6, PegSignalType(12, kPegSigForward)));

  // Wide enough for every tab: the spinner goes.
  nb->Resize({0, 0, 399, 99});
  EXPECT_EQ(nb->TabSpinner(), nullptr);
  EXPECT_EQ(nb->VisibleTabCount(), 6);
}

}  // namespace

#include "peg/pegcontrols.h"

namespace {

TEST_F(KitTest, DraggingAScrollBarsThumbSends26AndArrowsStepByOne) {
  auto* bar = new PegScrollBar({140, 0, 149, 99}, true, 2);
  bar->SetRange(0, 100, 10);
  window->Add(bar);
  Run();
  EXPECT_TRUE(bar->Status() & kPegStatNonClient);
  const PegRect thumb = bar->ThumbRect();
  EXPECT_EQ(thumb.top, 10);  // just below the top arrow
  EXPECT_EQ(At(145, thumb.top + 1), bar->ColourValue(kPegColourSelected));

  const int grab = (thumb.top + thumb.bottom) / 2;
  Pen(kPegMsgPointerDown, 145, grab);
  Pen(kPegMsgPointerMove, 145, grab + 30);
  Pen(kPegMsgPointerMove, 70, 500);  // captured: dragged past the end
  Pen(kPegMsgPointerUp, 70, 500);
  Run();
  ASSERT_EQ(window->values.size(), 2u);
  EXPECT_EQ(window->values[0].first, kPegMsgVScroll);
  EXPECT_GT(window->values[0].second, 30);
  EXPECT_LT(window->values[0].second, 60);
  EXPECT_EQ(window->values[1], (std::pair<WORD, int>{kPegMsgVScroll, 100}));
  EXPECT_EQ(bar->ThumbRect().bottom, 89);
  EXPECT_EQ(At(145, 88), bar->ColourValue(kPegColourSelected));

  window->values.clear();
  Tap(145, 5);   // top arrow
  Tap(145, 95);  // bottom arrow
  Tap(145, 95);  // already at the end: nothing sent
  EXPECT_EQ(window->values,
            (std::vector<std::pair<WORD, int>>{{kPegMsgVScroll, 99}, {kPegMsgVScroll, 100}}));

  auto* across = new PegScrollBar({0, 110, 99, 119}, false, 3);
  across->SetRange(0, 10, 1);
  window->Add(across);
  Run();
  window->values.clear();
  Tap(95, 115);
  EXPECT_EQ(window->values, (std::vector<std::pair<WORD, int>>{{kPegMsgHScroll, 1}}));
}

TEST_F(KitTest, SliderFollowsThePenAndSends38) {
  auto* slider = new PegSlider({10, 50, 110, 60}, 0, 20, 8);
  window->Add(slider);
  Run();
  EXPECT_EQ(slider->ThumbX(), 13);
  Pen(kPegMsgPointerDown, 110, 55);
  Pen(kPegMsgPointerMove, 60, 55);
  Pen(kPegMsgPointerUp, 60, 55);
  Run();
  ASSERT_EQ(window->values.size(), 2u);
  EXPECT_EQ(window->values[0], (std::pair<WORD, int>{kPegMsgSliderChange, 20}));
  EXPECT_EQ(window->values[1], (std::pair<WORD, int>{kPegMsgSliderChange, 10}));
  EXPECT_EQ(slider->Value(), 10);
  EXPECT_EQ(At(slider->ThumbX(), 55), slider->ColourValue(kPegColourSelected));
  EXPECT_NE(At(106, 55), slider->ColourValue(kPegColourSelected));
}

// Solid 4 x 4 bitmaps installed as ids 1, 2, 3.
struct Frames {
  std::vector<std::vector<WORD>> pixels;
  std::vector<PegBitmap> bitmaps;
  std::vector<PegBitmapEntry> table;
  explicit Frames(const std::vector<PegColour>& colours) {
    for (PegColour c : colours) pixels.emplace_back(16, c);
    for (auto& p : pixels)
      bitmaps.push_back({0, 16, 4, 4, 0, 0, reinterpret_cast<const BYTE*>(p.data())});
    for (size_t i = 0; i < bitmaps.size(); ++i)
      table.push_back({&bitmaps[i], static_cast<DWORD>(i + 1), 0});
    table.push_back({nullptr, 0, 0});
    PegResourceRecord rec;
    rec.bitmaps = table.data();
    PegInstallResources(rec);
  }
  ~Frames() { PegResetResources(); }
};

TEST_F(KitTest, AnimationShowsOneFramePerPeriod) {
  const std::vector<PegColour> colours = {PegRgb(255, 0, 0), PegRgb(0, 255, 0), PegRgb(0, 0, 255)};
  Frames frames(colours);
  auto* anim = new PegAnimationWindow({30, 30, 33, 33}, {1, 2, 3}, 2);
  window->Add(anim);
  anim->Start();
  Run();
  std::vector<PegColour> shown;
  for (int tick = 0; tick < 8; ++tick) {
    kit.Timers().Tick();
    Run();
    shown.push_back(At(31, 31));
  }
  EXPECT_EQ(shown, (std::vector<PegColour>{colours[0], colours[1], colours[1], colours[2],
                                           colours[2], colours[0], colours[0], colours[1]}));
  anim->Stop();
  kit.Timers().Tick();
  kit.Timers().Tick();
  Run();
  EXPECT_EQ(At(31, 31), colours[1]);
}

class Drawer : public PegSlideWindow {
 public:
  using PegSlideWindow::PegSlideWindow;
  std::vector<std::string> calls;

 protected:
  void Opened() override { calls.push_back("opened"); }
  void Closed() override { calls.push_back("closed"); }
};

TEST_F(KitTest, SlideReachesItsTargetAndCallsOpenedThenClosed) {
  auto* drawer = new Drawer({-100, 20, -1, 69}, kPegFrameNone);
  drawer->SetColour(kPegColourNormal, kPegRed);
  window->Add(drawer);
  Run();
  const PegColour red = PegGetColour(kPegRed);
  EXPECT_NE(At(50, 40), red);
  drawer->Open(0, 3, 2);
  EXPECT_EQ(drawer->Slide().state, 1);
  std::vector<int> lefts;
  for (int tick = 0; tick < 8; ++tick) {
    kit.Timers().Tick();
    Run();
    lefts.push_back(drawer->Rect().left);
  }
  EXPECT_EQ(lefts, (std::vector<int>{-100, -67, -67, -34, -34, 0, 0, 0}));
  EXPECT_EQ(drawer->calls, (std::vector<std::string>{"opened"}));
  EXPECT_EQ(drawer->Slide().state, 0);
  EXPECT_EQ(At(50, 40), red);

  drawer->Close();
  EXPECT_EQ(drawer->Slide().state, 2);
  for (int tick = 0; tick < 6; ++tick) {
    kit.Timers().Tick();
    Run();
  }
  EXPECT_EQ(drawer->Rect().left, -100);
  EXPECT_EQ(drawer->calls, (std::vector<std::string>{"opened", "closed"}));
  EXPECT_NE(At(50, 40), red);
}

}  // namespace

namespace {

// Found by tapping through the queue: the presentation hands the pen to the
// deepest object, so what a disabled control holds took it.
TEST_F(KitTest, DisabledControlsAndWhatTheyHoldTakeNoPenOrKey) {
  struct Counter : PegThing {
    using PegThing::PegThing;
    int Message(const PegMessage& m) override {
      if (m.type == kPegMsgPointerDown) ++taps;
      return PegThing::Message(m);
    }
    int taps = 0;
  };
  auto* button = new PegTextButton({10, 10, 80, 40}, W(u"Go"), 4);
  auto* badge = new Counter({12, 12, 30, 30});
  button->Add(badge);
  window->Add(button);
  Run();
  kit.Presentation().SetCurrentThing(button);
  button->SetStyle(button->Style() & ~static_cast<DWORD>(kPegStyleEnabled));
  button->AddStatus(kPegStatSwitchedOff);
  Tap(20, 20);  // on the badge the button holds
  Tap(60, 35);  // on the button itself
  Key(kPegKeyEnter);
  EXPECT_EQ(badge->taps, 0);
  EXPECT_TRUE(window->signals.empty());
  button->SetStyle(button->Style() | kPegStyleEnabled);
  button->RemoveStatus(kPegStatSwitchedOff);
  Tap(60, 35);
  Tap(20, 20);
  EXPECT_EQ(badge->taps, 1);
  EXPECT_EQ(window->signals, std::vector<WORD>{PegSignalType(4, kPegSigClicked)});
}

// Found on the waypoint's media tab: a tapped text button stays current,
// and drew its label in the selected text colour on its plain face (white
// on white). Plain, tapped (current) and pressed, the label's ink differs
// from the face under it.
TEST_F(KitTest, ATextButtonsLabelShowsWhetherPlainCurrentOrPressed) {
  auto* button = new PegTextButton({10, 10, 90, 40}, W(u"Add Media"), 4);
  window->Add(button);
  Run();
  auto inkOnFace = [&] {
    // The face's colour beside the label, then pixels of another colour
    // inside the client area.
    const PegRect c = button->ClientRect();
    const PegColour face = At(c.left + 2, c.top + 2);
    int ink = 0;
    for (int y = c.top + 2; y <= c.bottom - 2; ++y)
      for (int x = c.left + 2; x <= c.right - 2; ++x) ink += At(x, y) != face;
    return ink;
  };
  EXPECT_GT(inkOnFace(), 10) << "plain";
  Tap(50, 25);
  ASSERT_TRUE(button->IsCurrent());
  EXPECT_GT(inkOnFace(), 10) << "current after the tap";
  Pen(kPegMsgPointerDown, 50, 25);
  Run();
  ASSERT_TRUE(button->IsPressed());
  EXPECT_GT(inkOnFace(), 10) << "pressed";
  Pen(kPegMsgPointerUp, 50, 25);
  Run();
}

// Found by ending a box with Escape: the window's modal end gave the key's
// code, 27, where the box answers 0.
TEST_F(KitTest, MessageBoxEndedWithEscapeOrCancelAnswersZero) {
  for (SHORT key : {SHORT{kPegKeyEscape}, SHORT{kPegKeyCancel}}) {
    SCOPED_TRACE(key);
    auto* box = new PegMessageBox(W(u"Route"), W(u"Delete?"), kPegMbYes | kPegMbNo, 140, 80);
    kit.Presentation().Add(box);
    Run();
    kit.Presentation().SetCurrentThing(box->Find(kPegIdNo));
    kit.Queue().Post(PegMessage(kPegMsgKeyDown, nullptr, key));
    EXPECT_EQ(box->Execute(), 0);
    delete box;
  }
}

TEST_F(KitTest, MessageBoxShowsItsTextAndAnswersTheButtonTapped) {
  auto* box =
      new PegMessageBox(W(u"Route"), W(u"Delete the route?"), kPegMbYes | kPegMbNo, 140, 80);
  kit.Presentation().Add(box);
  Run();
  const auto texts = Drawn();
  for (const char16_t* t : {u"Route", u"Delete the route?", u"Yes", u"No"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end()) << "missing text";
  PegThing* no = box->Find(kPegIdNo);
  ASSERT_NE(no, nullptr);
  const PegRect r = no->Rect();
  Pen(kPegMsgPointerDown, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  Pen(kPegMsgPointerUp, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  EXPECT_EQ(box->Execute(), kPegIdNo);
  EXPECT_EQ(box->Parent(), nullptr);
  delete box;
}

}  // namespace

namespace {

TEST_F(KitTest, VerticalListStacksItemsSelectsByTapAndKeysAndScrollsIntoView) {
  auto* list = new PegVerticalList({10, 10, 89, 69}, 30, kPegFrameNone);
  const char16_t* names[5] = {u"Home", u"Camp", u"Lake", u"Peak", u"Hut"};
  for (const char16_t* n : names)
    list->Add(
        new PegPrompt({0, 0, 10, 19}, W(n), 0, kPegFrameNone | kPegTextLeft | kPegStyleCopyText));
  window->Add(list);
  Run();
  EXPECT_EQ(list->Type(), kPegTypeVerticalList);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(list->Item(i)->Rect().top, 10 + 20 * i);
    EXPECT_EQ(list->Item(i)->Rect().right, 89);
  }
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(
                static_cast<PegPrompt*>(list->Item(2))->DataGet())),
            u"Lake");

  Tap(40, 35);  // the second item
  EXPECT_EQ(list->Selected(), 1);
  EXPECT_EQ(window->signals, (std::vector<WORD>{PegSignalType(30, kPegSigListSelect)}));

  Key(kPegKeyDown);
  Key(kPegKeyDown);
  Key(kPegKeyDown);
  Key(kPegKeyDown);  // past the last: stays
  EXPECT_EQ(list->Selected(), 4);
  EXPECT_EQ(window->signals.size(), 4u);
  // The last item is in view at the bottom; the first two scrolled away.
  EXPECT_EQ(list->Item(4)->Rect().bottom, 69);
  EXPECT_EQ(list->Offset(), 40);
  EXPECT_LT(list->Item(1)->Rect().bottom, 10);
  Drawn();
  list->Invalidate();
  Run();
  const auto texts = Drawn();
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"Hut"), texts.end());

  Key(kPegKeyUp);
  Key(kPegKeyUp);
  Key(kPegKeyUp);
  EXPECT_EQ(list->Selected(), 1);
  EXPECT_EQ(list->Item(1)->Rect().top, 10);
}

// Found on the booted device: the list renamed every item of id 0 to
// 2000 + its index, so a picker whose first row is value 0 (the language
// picker's "English") read 2000 from it. Items keep their ids, and one of
// id 0 still becomes the selection by the pen and signals its click to
// the list, which knows it by the message's source.
TEST_F(KitTest, AListsItemsKeepTheirIdsAndOneOfIdZeroStillSignals) {
  struct Seen : PegVerticalList {
    using PegVerticalList::PegVerticalList;
    int Message(const PegMessage& m) override {
      if (m.type == PegSignalType(0, kPegSigClicked)) clicked.push_back(m.source);
      return PegVerticalList::Message(m);
    }
    std::vector<const PegThing*> clicked;
  };
  auto* list = new Seen({10, 10, 89, 69}, 30, kPegFrameNone);
  const WORD ids[3] = {0, 1, 2};
  for (WORD id : ids) {
    auto* row = new PegTextButton({0, 0, 10, 19}, W(u"Row"), id, kPegStyleEnabled | kPegFrameNone);
    row->SetSignals(static_cast<WORD>(row->SignalMask() | (1u << kPegSigClicked)));
    list->Add(row);
  }
  window->Add(list);
  Run();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list->Item(i)->Id(), ids[i]);
  Tap(40, 35);
  EXPECT_EQ(list->Selected(), 1);
  Tap(40, 15);  // the row of id 0
  EXPECT_EQ(list->Selected(), 0);
  EXPECT_EQ(list->Item(0)->Id(), 0);
  EXPECT_EQ(list->clicked, (std::vector<const PegThing*>{list->Item(0)}));
  // Outside a list an object of id 0 signals nothing.
  auto* loose =
      new PegTextButton({100, 10, 150, 30}, W(u"Loose"), 0, kPegStyleEnabled | kPegFrameNone);
  loose->SetSignals(static_cast<WORD>(1u << kPegSigClicked));
  window->Add(loose);
  window->signals.clear();
  Tap(120, 20);
  EXPECT_TRUE(window->signals.empty());
}

TEST_F(KitTest, ListWindowGrowsAScrollBarWhenItsItemsOverflowAndScrollsByIt) {
  auto* list = new PegListWindow({10, 10, 89, 69}, 31, kPegFrameNone);
  auto item = [](const char16_t* t) {
    return new PegPrompt({0, 0, 10, 19}, W(t), 0, kPegFrameNone | kPegTextLeft | kPegStyleCopyText);
  };
  list->Add(item(u"Home"));
  list->Add(item(u"Camp"));
  window->Add(list);
  Run();
  EXPECT_EQ(list->ScrollBar(), nullptr);
  EXPECT_EQ(list->Item(1)->Rect().right, 89);

  for (const char16_t* t : {u"Lake", u"Peak", u"Hut", u"Ford"}) list->Add(item(t));
  Run();
  PegScrollBar* bar = list->ScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->Status() & kPegStatNonClient);
  EXPECT_EQ(list->Count(), 6);
  EXPECT_EQ(bar->Rect().right, 89);
  EXPECT_EQ(list->Item(0)->Rect().right, bar->Rect().left - 1);  // items make room
  EXPECT_EQ(bar->Max(), 120 - 60);

  // The bar's lower arrow scrolls the items up by a pixel.
  Tap(bar->Rect().left + 2, bar->Rect().bottom - 1);
  EXPECT_EQ(list->Offset(), 1);
  EXPECT_EQ(list->Item(0)->Rect().top, 9);
  // Dragging the thumb past the end shows the last item at the bottom.
  const PegRect thumb = bar->ThumbRect();
  Pen(kPegMsgPointerDown, thumb.left + 2, thumb.top + 1);
  Pen(kPegMsgPointerMove, thumb.left + 2, 300);
  Pen(kPegMsgPointerUp, thumb.left + 2, 300);
  Run();
  EXPECT_EQ(list->Offset(), 60);
  EXPECT_EQ(list->Item(5)->Rect().bottom, 69);
  Drawn();
  list->Invalidate();
  Run();
  const auto texts = Drawn();
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"Ford"), texts.end());
  // A selection scrolled into view moves the bar along.
  list->SetSelected(0);
  Run();
  EXPECT_EQ(list->Offset(), 0);
  EXPECT_EQ(bar->Value(), 0);
  EXPECT_TRUE(window->signals.empty() ||
              window->signals.back() == PegSignalType(31, kPegSigListSelect));

  // Back to items that fit: the bar goes and the items take the width.
  while (list->Count() > 2) delete list->Remove(list->Item(list->Count() - 1));
  EXPECT_EQ(list->ScrollBar(), nullptr);
  EXPECT_EQ(list->Item(0)->Rect().right, 89);
  EXPECT_EQ(list->Item(0)->Rect().top, 10);
}

// Counts its own deletion.
struct Counted : PegThing {
  Counted(int w, int h, int* gone)
      : PegThing({0, 0, static_cast<SHORT>(w - 1), static_cast<SHORT>(h - 1)}), gone(gone) {}
  ~Counted() override { ++*gone; }
  int* gone;
};

TEST_F(KitTest, GridSizesColumnsAndRowsAndPlacesCellsWithSpans) {
  auto* grid = new PegGrid({0, 0, 159, 119}, 3, 3, 40,
                           kPegGridFrame | kPegGridRowLines | kPegGridColumnLines);
  EXPECT_EQ(grid->Type(), kPegTypeGrid);
  grid->SetPadding(2);  // with a border of 1: 4 pixels added to a width
  window->Add(grid);

  struct Width {
    const char* legend;
    int width;
    bool force;
    int expected;
  } widths[] = {
      {"widens", 30, false, 34},
      {"narrower is ignored", 10, false, 34},
      {"narrower when forced", 10, true, 14},
  };
  for (const Width& c : widths) {
    SCOPED_TRACE(c.legend);
    grid->SetColumnWidth(0, c.width, c.force);
    EXPECT_EQ(grid->ColumnWidth(0), c.expected);
  }
  grid->SetColumnWidth(7, 50);  // no such column
  EXPECT_EQ(grid->ColumnWidth(7), 0);

  // A one-cell object widens its column and row to hold it.
  int gone = 0;
  auto* a = new Counted(20, 10, &gone);
  ASSERT_TRUE(grid->SetCell(0, 0, a));
  EXPECT_EQ(grid->ColumnWidth(0), 24);
  EXPECT_EQ(grid->RowHeight(0), 14);
  EXPECT_EQ(a->Rect().left, 0 + 1 + 1);  // border, then half the padding
  EXPECT_EQ(a->Parent(), grid);
  auto* b = new Counted(30, 16, &gone);
  ASSERT_TRUE(grid->SetCell(0, 1, b));
  EXPECT_EQ(b->Rect().left, 24 + 2);

  // A filling object across two columns takes both, inside border and padding.
  auto* wide = new Counted(5, 5, &gone);
  grid->SetRowHeight(1, 12);
  ASSERT_TRUE(grid->SetCell(1, 0, wide, 1, 2, kPegCellFill));
  EXPECT_EQ(wide->Rect().left, 2);
  EXPECT_EQ(wide->Rect().right, 24 + 34 - 1 - 2);
  EXPECT_EQ(wide->Rect().top, 20 + 2);
  EXPECT_EQ(wide->Rect().Height(), 12);

  // A centred object in a forced 40 x 30 cell.
  grid->SetColumnWidth(2, 36, true);
  grid->SetRowHeight(2, 26, true);
  auto* mid = new Counted(10, 10, &gone);
  ASSERT_TRUE(grid->SetCell(2, 2, mid, 1, 1, kPegCellCentreX | kPegCellCentreY));
  const PegRect cell = grid->CellRect(2, 2);
  EXPECT_EQ(cell.Width(), 40);
  EXPECT_EQ(mid->Rect().left, cell.left + 2 + (36 - 10) / 2);
  EXPECT_EQ(mid->Rect().top, cell.top + 2 + (26 - 10) / 2);

  // Outside the grid: refused, the caller keeps the object.
  Counted stray(4, 4, &gone);
  EXPECT_FALSE(grid->SetCell(3, 0, &stray));
  EXPECT_FALSE(grid->SetCell(2, 2, &stray, 1, 2));
  EXPECT_EQ(stray.Parent(), nullptr);
  // A new object in a used cell deletes the old one.
  ASSERT_TRUE(grid->SetCell(0, 1, new Counted(8, 8, &gone)));
  EXPECT_EQ(gone, 1);
  EXPECT_EQ(grid->Cell(0, 1)->Rect().Width(), 8);

  Run();
  const PegColour line = PegGetColour(kPegDarkGray);
  EXPECT_EQ(At(0, 5), line);                              // frame
  EXPECT_EQ(At(grid->CellRect(0, 1).left - 1, 8), line);  // between columns
  EXPECT_EQ(At(5, grid->CellRect(1, 0).top), line);       // between rows
  EXPECT_NE(At(grid->CellRect(0, 1).left + 4, 8), line);
}

}  // namespace

namespace {

TEST_F(KitTest, ComboBoxOpensItsListAndShowsTheChoice) {
  auto* combo = new PegComboBox({10, 10, 99, 27}, 40);
  for (const char16_t* t : {u"Metric", u"Statute", u"Nautical"}) combo->AddItem(W(t));
  window->Add(combo);
  Run();
  EXPECT_EQ(Drawn(), (std::vector<std::u16string>{u"Metric"}));
  Tap(50, 18);
  ASSERT_TRUE(combo->IsOpen());
  const auto listed = Drawn();
  EXPECT_NE(std::find(listed.begin(), listed.end(), u"Nautical"), listed.end());
  const int rowHeight = PegDefaultFont()->height + 4;
  Tap(50, 28 + 2 * rowHeight + rowHeight / 2);  // the third row
  EXPECT_FALSE(combo->IsOpen());
  EXPECT_EQ(combo->Selected(), 2);
  EXPECT_EQ(window->signals, (std::vector<WORD>{PegSignalType(40, kPegSigListSelect)}));
  const auto shown = Drawn();
  EXPECT_NE(std::find(shown.begin(), shown.end(), u"Nautical"), shown.end());
  Tap(50, 18);  // left open: the kit's teardown deletes the list first
  EXPECT_TRUE(combo->IsOpen());
}

}  // namespace

namespace {

TEST_F(KitTest, ScrollingTextButtonMovesItsTextATickAtATimeAndSignalsEachPass) {
  auto* marquee = new PegMarqueeButton({10, 90, 49, 109}, W(u"Waypoint Mountain Lake"), 50);
  window->Add(marquee);
  marquee->Start(4, 1);
  Run();
  const int width = marquee->TextPixels();
  ASSERT_GT(width, 40);
  // The text's column at x shows at x - 4 after one tick.
  auto column = [&](int x) {
    std::vector<PegColour> c;
    for (int y = 91; y < 109; ++y) c.push_back(At(x, y));
    return c;
  };
  std::vector<std::vector<PegColour>> before;
  for (int x = 15; x < 45; ++x) before.push_back(column(x));
  kit.Timers().Tick();
  Run();
  EXPECT_EQ(marquee->Offset(), 4);
  for (int x = 15; x < 41; ++x) EXPECT_EQ(column(x), before[x + 4 - 15]) << x;
  EXPECT_TRUE(window->signals.empty());
  for (int i = 0; i < width / 4 + 1; ++i) kit.Timers().Tick(), Run();
  EXPECT_EQ(window->signals, (std::vector<WORD>{PegSignalType(50, kPegSigMarqueeEnd)}));
  EXPECT_LT(marquee->Offset(), 8);
}

}  // namespace
