// The keys come back to the screen below as soon as what covered it goes:
// a screen with a focused list opens a message box or has a screen above
// it or inside it; the box is answered (by a key or a tap) or the screen
// above is closed down to the list's screen, or the one inside closes, and the very next key,
// played through the window layer, moves the list's selection on the frame buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "ce/framebuffer.h"
#include "ce/screenhost.h"
#include "ce/uiscript.h"
#include "peg/pegcontrols.h"
#include "peg/pegwidgets.h"
#include "enginetestsupport.h"
#include "ui/guiengine.h"

namespace {

constexpr int kTop = 23;  // the main window sits below a 23-pixel bar
constexpr uint16_t kListScreen = 23, kCoverScreen = 2;
constexpr int kRows = 4, kRowHeight = 40;

// A list row: filled with the selected colour while it is current.
class Row : public PegThing {
 public:
  Row(const PegRect& r, WORD id) : PegThing(r, id) {
    AddStatus(kPegStatFocusBits);
    SetSignals(static_cast<WORD>(1u << kPegSigFocusIn));
  }
  void Draw() override {
    PegScreen* s = Screen();
    if (!s || !IsVisible()) return;
    PegBrush b;
    b.filled = true;
    b.width = 0;
    b.fill = ColourValue((Status() & kPegStatCurrent) ? kPegColourSelected : kPegColourNormal);
    s->BeginDraw(this);
    s->Rectangle(Rect(), b);
    s->EndDraw();
    ClearInvalid();
  }
};

// The list's screen. Enter asks a question in the kit's message box, run
// modally from this handler with its OK button taking the keys; how many
// times it became current again is counted.
class ListScreen : public CUiWindow {
 public:
  ListScreen(std::atomic<int>* returns, std::atomic<int>* okCentre)
      : CUiWindow(PegRect{0, 0, 239, 296}, kListScreen), m_returns(returns), m_okCentre(okCentre) {
    list = new PegVerticalList({0, 0, 239, kRows * kRowHeight - 1}, 5, kPegFrameNone);
    for (int i = 0; i < kRows; ++i)
      list->Add(new Row({0, 0, 239, kRowHeight - 1}, static_cast<WORD>(10 + i)));
    GetKitObject()->Add(list);  // wrapped and adopted by the screen
  }
  int Message(CUiMessage& m) override {
    if (m.GetType() == kPegMsgCurrent) ++*m_returns;
    if (m.GetType() == kPegMsgKeyDown && m.GetParam() == kPegKeyEnter) {
      PegPresentationManager* pm = PegThing::Presentation();
      PegMessageBox box(u"Delete", u"Delete the trail?", kPegMbOk);
      pm->Add(&box);
      PegThing* ok = box.Find(kPegIdOk);
      pm->SetCurrentThing(ok);
      const PegRect& r = ok->Rect();
      *m_okCentre = (r.left + r.right) / 2 << 16 | (r.top + r.bottom) / 2;
      box.Execute();
      return 0;
    }
    return kUiNotHandled;
  }
  PegVerticalList* list;

 private:
  std::atomic<int>* m_returns;
  std::atomic<int>* m_okCentre;
};

enum class Cover { kNone, kOnTop, kInside };

// The screen above the list's, or inside it: Escape closes the screens
// down to the list's, or this one.
class CoverScreen : public CUiWindow {
 public:
  CoverScreen(CScreenManager* sm, bool inside)
      : CUiWindow(PegRect{0, 0, 239, 296}, kCoverScreen), m_sm(sm), m_inside(inside) {
    SetColor(0, kPegLightGray);
  }
  int Message(CUiMessage& m) override {
    if (m.GetType() == kPegMsgKeyDown && m.GetParam() == kPegKeyCancel) {
      if (m_inside)
        CUiWindow::Destroy(this);
      else
        m_sm->CloseScreensUntil(m_sm->GetPresentationManager(), kListScreen);
      return 0;
    }
    return m.GetType() == kPegMsgKeyDown ? 0 : kUiNotHandled;
  }

 private:
  CScreenManager* m_sm;
  bool m_inside;
};

struct Outcome {
  bool ok = false;
  std::string error;
  uint16_t rows[kRows] = {};  // the frame buffer at each row's centre
  uint16_t selected = 0, normal = 0;
  int returns = 0;
};

// Runs the list's screen (row 0 selected), with the cover screen above it
// when asked, plays `script` and then one Down key, and reads the rows.
// `tapOk` first opens the box and taps its OK button instead.
Outcome Play(Cover cover, const std::string& script, bool tapOk) {
  Outcome out;
  std::atomic<int> returns{0}, okCentre{0};
  std::atomic<uint16_t> selected{0}, normal{0};
  enginetest::ScriptedEngine engine([&](CScreenManager* sm) {
    auto* screen = new ListScreen(&returns, &okCentre);
    sm->AddScreen(screen, true);
    screen->list->SetSelected(0);
    if (cover != Cover::kNone) {
      auto* top = new CoverScreen(sm, cover == Cover::kInside);
      if (cover == Cover::kInside)
        screen->AddChild(top);
      else
        sm->AddScreen(top, true);
      sm->GetPresentationManager()->SetCurrent(top);
    }
    returns = 0;
    selected = screen->list->ColourValue(kPegColourSelected);
    normal = screen->list->ColourValue(kPegColourNormal);
  });
  out.ok = true;
  if (tapOk) {
    out.ok = ce::run_ui_script("idle; key 0x0D; idle; snap uilayer_focus_box", &out.error);
    const int c = okCentre;
    if (out.ok)
      out.ok = ce::run_ui_script(
          "tap " + std::to_string(c >> 16) + " " + std::to_string((c & 0xFFFF) + kTop) + ";",
          &out.error);
  }
  if (out.ok) out.ok = ce::run_ui_script(script + " key 0x28; idle", &out.error);
  ce::FrameBuffer& fb = ce::screen_host().frame_buffer();
  for (int i = 0; i < kRows; ++i) out.rows[i] = fb.pixel(120, kTop + i * kRowHeight + 20);
  out.selected = selected;
  out.normal = normal;
  out.returns = returns;
  return out;
}

TEST(ScreenFocusReturn, TheKeyRightAfterWhatCoveredTheScreenWentMovesItsList) {
  struct {
    const char* what;
    Cover cover;
    const char* script;
    bool tapOk;
    int returns;  // how often the list's screen heard it is current again
  } const cases[] = {
      // Enter asks, Enter answers, and Down follows at once.
      {"message box answered by a key", Cover::kNone, "idle; key 0x0D; idle; key 0x0D;", false, 1},
      {"message box answered by a tap", Cover::kNone, "", true, 1},
      {"screen above closed down to the list's", Cover::kOnTop, "idle; key 0x1B;", false, 1},
      // The screen around it stays current all the while.
      {"screen inside the list's closed", Cover::kInside, "idle; key 0x1B;", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = Play(c.cover, c.script, c.tapOk);
    ASSERT_TRUE(o.ok) << o.error;
    ASSERT_NE(o.selected, o.normal);
    EXPECT_EQ(o.rows[0], o.normal);
    EXPECT_EQ(o.rows[1], o.selected);  // Down reached the list
    EXPECT_EQ(o.rows[2], o.normal);
    EXPECT_EQ(o.returns, c.returns);
  }
}

}  // namespace
