/*
 * Builds a modal question box with a text, an optional icon and up to three buttons, runs it and
 * hands back a number for the way it ended. ShowShellQuestion makes the box, blocks in Execute and
 * then deletes it; the constructor lays out the areas from the flags, starts a timer if one is
 * asked for and creates the buttons. Clicks, keys and timer ticks come to Message, where those
 * that end the box go through Close with 11, 12 or 13. The message and the icon are kept as bare
 * pointers, so both must outlive the run.
 */
#include "shell/shellmessagebox.h"

#include "peg/pegmessage.h"
#include "peg/pegscreen.h"
#include "shell/shelluimessages.h"

namespace {

constexpr WORD kTimer = 1;
constexpr WORD kButtonAlone = 10, kButtonLeft = 11, kButtonRight = 12, kButtonThird = 13;
constexpr DWORD kStatusShown = 32, kStatusHidden = 64;

// Sixteen message types are set apart for each button id, so a click on kButtonAlone (10) arrives
// as 0x8000 + 160 + 4 = 0x80A4.
uint16_t Clicked(WORD id) { return static_cast<uint16_t>(0x8000 + 16 * id + 4); }

SHORT S(int v) { return static_cast<SHORT>(v); }

CShellMessageBox* g_current = nullptr;

}  // namespace

CShellMessageBox::CShellMessageBox(const PegRect& rect, const char16_t* message, uint32_t flags,
                                   const char16_t* first, const char16_t* second,
                                   const char16_t* third, const PegBitmap* icon)
    : PegWindow(rect, kPegFrameNone), message_(message), flags_(flags), icon_(icon) {
  SetId(kId);
  g_current = this;
  const PegRect& w = rect;
  const int width = w.right - w.left + 1;
  const bool countdown = (flags & kShellBoxCountdown) != 0;
  area_ = {S(width / 3 + 15), S(w.bottom - 85), S(w.right - 15), S(w.bottom - 15)};
  if (countdown) {
    area_.top = S(w.bottom - 55);
    area_.left = S(area_.left - 100);
  }
  column_ = {w.left, w.top, S(icon ? w.left + icon->width + 5 : w.left + width / 3), w.bottom};
  textRect_ = {S(column_.right + 5), S(w.top + 5), S(w.right - 5), S(w.bottom - 90)};
  if (countdown) {
    textRect_.left = S(w.left + 5);
    textRect_.bottom = S(w.bottom - 60);
  }
  // Countdown wins over auto-close when both flags are set. It ticks every 20 units and ends after
  // kCountdownTicks ticks, while auto-close ends the box at its first tick, after 200.
  if (countdown) {
    countdown_ = kCountdownTicks;
    SetTimer(kTimer, 20, 20);
  } else if (flags & kShellBoxAutoClose) {
    SetTimer(kTimer, 200, 200);
  }
  text_ = new PegTextBox(textRect_, reinterpret_cast<const WCHAR*>(message ? message : u""), 0);
  AddToEnd(text_, false);
  SetColour(0, 4);
  CreateButtons(first, second, third);
}

CShellMessageBox::~CShellMessageBox() {
  // A later box may have taken the pointer over; only the box it still names may clear it.
  if (g_current == this) g_current = nullptr;
}

CShellMessageBox* CShellMessageBox::Current() { return g_current; }

void CShellMessageBox::CreateButtons(const char16_t* first, const char16_t* second,
                                     const char16_t* third) {
  // Buttons are 37 pixels high around the middle of area_: from 100 to 170 the middle is 100 + 71
  // / 2 = 135, so they run from 117 to 153. In the one- and two-button layouts a null caption
  // gives an empty button; in the three-button layout it leaves that button out.
  const int cy = area_.top + (area_.bottom - area_.top + 1) / 2;
  auto make = [&](int left, int right, const char16_t* text, WORD id) {
    auto* b = new PegTextButton({S(left), S(cy - 18), S(right), S(cy + 18)},
                                reinterpret_cast<const WCHAR*>(text ? text : u""), id);
    b->SetSignals(static_cast<WORD>(1u << kPegSigClicked));
    AddToEnd(b, false);
    return b;
  };
  if (flags_ & kShellBoxOneButton) {
    const int cx = area_.left + (area_.right - area_.left + 1) / 2;
    make(cx - 30, cx + 30, first, kButtonAlone);
  } else if (flags_ & kShellBoxTwoButtons) {
    make(area_.left + 10, area_.left + 70, first, kButtonLeft);
    make(area_.right - 70, area_.right - 10, second, kButtonRight);
  } else if ((flags_ & kShellBoxThreeButtons) && (flags_ & kShellBoxAutoClose)) {
    if (first) make(area_.left + 10, area_.left + 70, first, kButtonLeft);
    if (second) make(area_.right - 70, area_.right - 10, second, kButtonRight);
    if (third) {
      PegTextButton* b = make(column_.left + 10, column_.right - 10, third, kButtonThird);
      b->AddStatus(kStatusShown);
      b->RemoveStatus(kStatusHidden);
    }
  }
}

int CShellMessageBox::Close(int result) {
  KillTimer(kTimer);
  EndModal(result);
  return 0;
}

int CShellMessageBox::Message(const PegMessage& m) {
  const bool countdown = (flags_ & kShellBoxCountdown) != 0;
  // In a countdown, 12 means that the user pressed one of these buttons or any key, down or up,
  // and 11 that the time ran out. Otherwise a timeout gives the same 11 as the first button.
  if (m.type == Clicked(kButtonAlone) || m.type == Clicked(kButtonLeft))
    return Close(countdown ? 12 : 11);
  if (m.type == Clicked(kButtonRight)) return Close(12);
  if (m.type == Clicked(kButtonThird)) return Close(13);
  switch (m.type) {
    case kPegMsgKeyDown:
    case kPegMsgKeyUp:
      if (countdown) return Close(12);
      if (m.param == kPegKeyEscape) return Close(13);
      return PegWindow::Message(m);
    case kPegMsgTimer:
      if (!countdown) return Close(11);
      if (--countdown_ <= 0) return Close(11);
      Invalidate();
      return 0;
    case kPegMsgHide:
      if (flags_ & kShellBoxOneButton) KillTimer(kTimer);
      return PegWindow::Message(m);
    default: return PegWindow::Message(m);
  }
}

void CShellMessageBox::Draw() {
  // The message is read again at every redraw.
  if (text_) {
    text_->DataSet(reinterpret_cast<const WCHAR*>(message_ ? message_ : u""));
    text_->SetColour(0, 15);
    text_->SetColour(2, 0);
  }
  PegWindow::Draw();
  if (icon_) {
    PegScreen* s = Screen();
    // Centres the icon: in a column from 0 to 79 a 50-pixel icon starts at 40 - 25 = 15.
    const int x = column_.left + (column_.right - column_.left + 1) / 2 - icon_->width / 2;
    if (s) {
      s->BeginDraw(this);
      s->Bitmap({S(x), S(column_.top + 10)}, icon_);
      s->EndDraw();
    }
  }
}

int32_t ShowShellQuestion(const char16_t* message, uint32_t flags, int32_t, const char16_t* first,
                          const char16_t* second, const char16_t* third, const PegBitmap* icon) {
  PegPresentationManager* pm = PegThing::Presentation();
  if (!pm) return 0;
  auto* box = new CShellMessageBox(pm->Rect(), message, flags, first, second, third, icon);
  pm->Center(box);
  const int result = box->Execute();
  delete box;
  return result;
}
