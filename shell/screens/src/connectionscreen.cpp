/*
 * Asks for the USB mode when a connection is detected, with a countdown that closes the screen if
 * nobody chooses. A click stores the mode and closes; a run-out countdown closes with the stored
 * mode unchanged. The mode takes effect only when the screen is hidden, where it is read back from
 * the store, so a choice must be stored before Close.
 */
#include "shell/connectionscreen.h"

#include "peg/pegmessage.h"
#include "screenports.h"
#include "shell/shellcontrolfactory.h"
#include "shell/shelldatafile.h"
#include "shell/shellguiengine.h"
#include "shell/shellresources.h"
#include "shell/shelluimessages.h"
#include "shell/systemsettings.h"
#include "ui/skinbuttons.h"

namespace {

constexpr uint16_t kClass = 63;
constexpr uint16_t kBackground = 803, kQuestion = 804, kHeading = 810, kAsk = 811;
constexpr uint16_t kCountText = 809;
constexpr uint32_t kTextHeading = 1010, kTextAsk = 1011, kTextCount = 1008;
constexpr uint32_t kFlagScreen = 1;
constexpr DWORD kPreselected = 256, kLabelStyle = 128;

struct ModeButton {
  uint16_t id;
  uint32_t mode, text;
};
// The buttons are not in mode order: 806 stands for mode 3, while 807 and 808 stand for 1 and 2.
// The second value is what goes into the kSetUsbMode setting.
constexpr ModeButton kModes[] = {{805, 0, 1030}, {806, 3, 1052}, {807, 1, 1038}, {808, 2, 1039}};

CConnectionDetectedScreen* g_current = nullptr;

ConnectionScreenPorts& Ports() {
  static auto* p = new ConnectionScreenPorts;
  return *p;
}

using screenports::Call;

const char16_t* Text(uint32_t id) { return screenports::TextOf(Ports().text, id); }

CBaseControl* Make(const ShellControlArgs& a) {
  return new CConnectionDetectedScreen(a.id, a.rect, a.context, a.children);
}

// Does nothing when the layout has no prompt with this id, so a layout may leave labels out.
void SetLabel(PegThing* screen, uint16_t id, const char16_t* text, WORD font, bool white) {
  auto* p = dynamic_cast<PegPrompt*>(screen->Find(id, true));
  if (!p) return;
  p->DataSet(reinterpret_cast<const WCHAR*>(text));
  p->SetFont(font);
  p->SetStyle(kLabelStyle);
  if (white) p->SetColour(kPegColourText, 15);
}

}  // namespace

CConnectionDetectedScreen* CConnectionDetectedScreen::Current() { return g_current; }
void CConnectionDetectedScreen::SetPorts(ConnectionScreenPorts ports) {
  Ports() = std::move(ports);
}
void CConnectionDetectedScreen::Register() { ShellControlFactory::JoinClass(kClass, Make); }

CConnectionDetectedScreen::CConnectionDetectedScreen(uint16_t id, const PegRect& rect,
                                                     ovnCNamedObjectMap* context,
                                                     const LayoutNode* node)
    : CBaseControl(id, rect, 0, context, node) {
  g_current = this;
  if (node) LoadChildren();
  Call(Ports().setFlags, kFlagScreen, true);
}

CConnectionDetectedScreen::~CConnectionDetectedScreen() {
  // Covers a screen destroyed without a close or hide message. The hidden_ and closed_ flags keep
  // the mode from being applied twice and the screen flag from being cleared twice.
  KillTimer(kTimer);
  // The frame of a modal run is hidden, not its screen: its end is its hiding.
  if (!hidden_) Hidden();
  if (!closed_) Call(Ports().setFlags, kFlagScreen, false);
  if (g_current == this) g_current = nullptr;
}

bool CConnectionDetectedScreen::Initialize() {
  if (auto* b = dynamic_cast<CMultiLineText*>(Find(kBackground, true)))
    b->LoadSkin(nullptr, "PopUp1.bmp", nullptr, nullptr, nullptr, nullptr, nullptr);
  if (auto* b = dynamic_cast<CMultiLineText*>(Find(kQuestion, true)))
    b->LoadSkin(nullptr, "i_PopUpQuestion.bmp", nullptr, nullptr, nullptr, nullptr, nullptr);
  SetLabel(this, kHeading, Text(kTextHeading), kShellFontSmall, true);
  SetLabel(this, kAsk, Text(kTextAsk), kShellFontSmall, true);
  SetLabel(this, kCountText, u"", kShellFontLabel, true);
  // Without a store this stays 0, and the button of mode 0 is the preselected one.
  uint32_t stored = 0;
  if (Ports().store) Ports().store->Get(kSetUsbMode, stored);
  for (const ModeButton& m : kModes) {
    auto* b = dynamic_cast<CMultiLineText*>(Find(m.id, true));
    if (!b) continue;
    b->LoadSkin(nullptr, "i_PopUpButton.bmp", "i_PopUpButton_h.bmp", nullptr, "i_PopUpButton_h.bmp",
                nullptr, nullptr);
    b->SetFont(kShellFontButton);
    b->SetText(reinterpret_cast<const WCHAR*>(Text(m.text)));
    if (m.mode == stored) b->AddStatus(kPreselected);
  }
  // Called once directly so the first number shows at once instead of after the first tick.
  Countdown();
  SetTimer(kTimer, 10, 10);
  return true;
}

// Shows the counter, then lowers it, so counter_ is one below the number on display. From 2,
// Initialize shows 2, the first tick 1 and the second 0; the counter is then -1 and the timer
// branch of Message closes the screen.
void CConnectionDetectedScreen::Countdown() {
  screenports::FormatCount(Text(kTextCount), "Please select in %d seconds", counter_, countText_,
                           std::size(countText_));
  if (auto* p = dynamic_cast<PegPrompt*>(Find(kCountText, true)))
    p->DataSet(reinterpret_cast<const WCHAR*>(countText_));
  --counter_;
  Invalidate();
}

// Only the timer and the text go; counter_ keeps its value and the screen stays open.
void CConnectionDetectedScreen::StopCountdown() {
  KillTimer(kTimer);
  countText_[0] = 0;
  if (auto* p = dynamic_cast<PegPrompt*>(Find(kCountText, true)))
    p->DataSet(reinterpret_cast<const WCHAR*>(countText_));
  Invalidate();
}

void CConnectionDetectedScreen::Choose(uint32_t mode) {
  if (ShellDataFile* store = Ports().store) {
    store->Set<uint32_t>(kSetUsbMode, mode);
    store->Save();
  }
  Close();
}

int CConnectionDetectedScreen::Close() {
  // A second click, or a tick arriving after the click, must not end the screen twice.
  if (closed_) return 0;
  closed_ = true;
  Call(Ports().setFlags, kFlagScreen, false);
  g_current = nullptr;
  PegMessage close(kShellCloseSignal, this);
  return Message(close);
}

// Acts only on external power. Modes other than 0 are applied directly; mode 0 is left to the main
// screen, which first closes the open screens one by one if applications are running, or else runs
// the PC connection screen at once.
void CConnectionDetectedScreen::Hidden() {
  hidden_ = true;
  // Without a store the mode counts as 3, so applyUsbMode is called rather than the PC connection
  // started.
  uint32_t mode = 3;
  if (Ports().store) Ports().store->Get(kSetUsbMode, mode);
  if (!(Ports().onExternalPower && Ports().onExternalPower())) return;
  if (mode != 0) {
    Call(Ports().applyUsbMode, mode);
    return;
  }
  const bool running = Ports().applicationsRunning && Ports().applicationsRunning();
  Call(Ports().postToMainScreen, running ? SHUI_CLOSE_SCREENS : SHUI_SHOW_PC_CONNECT);
}

int CConnectionDetectedScreen::Message(const PegMessage& m) {
  for (const ModeButton& b : kModes)
    if (m.type == ShellClickSignal(b.id)) {
      Choose(b.mode);
      return 0;
    }
  switch (m.type) {
    case kShellCloseSignal: ShellScreenNavigator::EndScreen(this, 0); return 0;
    case kKitTimer:
      if (static_cast<uint16_t>(m.param) == kTimer && !closed_) {
        Countdown();
        // Returns at once, so the base class does not see the tick that ended the screen.
        if (counter_ < 0) return Close();
      }
      return CBaseControl::Message(m);
    case kKitHide:
      if (!hidden_) Hidden();
      return CBaseControl::Message(m);
    case kKitCurrent: Call(Ports().bringShellToFront); return CBaseControl::Message(m);
    // Keys are swallowed here, so they neither choose a mode nor reach the base class.
    case kKitKey: return 0;
    case 26:
    case 27: {
      CBaseControl::Message(m);
      Invalidate();
      return 0;
    }
    default: return CBaseControl::Message(m);
  }
}
