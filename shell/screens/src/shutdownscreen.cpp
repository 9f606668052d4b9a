/*
 * Shows a countdown that ends in closing the applications and switching the power off, unless the
 * user or a change of state stops it first. Initialize fills the labels, shows the first figure
 * and starts the timer; until the screen is closed, Message sends the ticks to Tick, which updates
 * the figure and then decides whether to go on, close or shut down. Settings, power and flags are
 * reached through the ports given to SetPorts. The shutdown flag is raised in the constructor and
 * lowered by Close or, failing that, by the destructor.
 */
#include "shell/shutdownscreen.h"

#include <ce/kernel.h>
#include <ce/time.h>

#include "peg/pegmessage.h"
#include "screenports.h"
#include "peg/pegwidgets.h"
#include "shell/shellcontrolfactory.h"
#include "shell/shelldatafile.h"
#include "shell/shellguiengine.h"
#include "shell/shellresources.h"
#include "shell/shelluimessages.h"
#include "shell/systemsettings.h"
#include "ui/textboxes.h"

namespace {

constexpr uint16_t kClass = 57;
constexpr int16_t kScreen = 66;
constexpr uint16_t kCount = 648, kTitle = 650, kHowToSuspend = 647, kHowToCancel = 644;
constexpr uint16_t kCancel = 645, kSuspend = 646;
constexpr uint32_t kTextCount = 1064, kTextTitle = 1075;
constexpr uint32_t kTextPcSuspend = 1050, kTextSuspend = 1048;
constexpr uint32_t kTextPcCancel = 1047, kTextCancel = 1045;
constexpr DWORD kResumeQuietMs = 1500;
constexpr DWORD kShutdownWaitMs = 8000, kShutdownSettleMs = 3000;
constexpr uint32_t kFlagShutdown = 1;
constexpr DWORD kStatusRemoved = 0x400, kStyleRemoved = 64, kStyleAdded = 128;

CShutdownScreen* g_current = nullptr;

ShutdownScreenPorts& Ports() {
  static auto* p = new ShutdownScreenPorts;
  return *p;
}

using screenports::Call;

const char16_t* Text(uint32_t id) { return screenports::TextOf(Ports().text, id); }

CBaseControl* Make(const ShellControlArgs& a) {
  return new CShutdownScreen(a.id, a.rect, a.context, a.children);
}

// Font 42, status 0x400 and style 64 off, style 128 on; the text, laid out
// again in the control's own rectangle.
void SetUp(PegThing* screen, uint16_t id, const char16_t* text) {
  PegThing* c = screen->Find(id, true);
  if (!c) return;
  c->RemoveStatus(kStatusRemoved);
  c->SetStyle((c->Style() & ~kStyleRemoved) | kStyleAdded);
  const WCHAR* wide = reinterpret_cast<const WCHAR*>(text);
  if (auto* p = dynamic_cast<PegPrompt*>(c)) {
    p->SetFont(kShellFontButton);
    p->SetColour(kPegColourText, 15);  // white, as the shell's other labels
    if (text) p->DataSet(wide);
  } else if (auto* b = dynamic_cast<CFramedTextBox*>(c)) {
    b->SetFont(kShellFontButton);
    if (text) b->SetText(wide);
    b->Resize(b->Rect());
  }
}

// The three-second settle runs inside ShutDown's eight-second wait, which leaves the closing call
// about five seconds before the wait gives up.
DWORD CloseApplicationsThread(LPVOID) {
  Call(Ports().closeApplications);
  Sleep(kShutdownSettleMs);
  return 0;
}

}  // namespace

CShutdownScreen* CShutdownScreen::Current() { return g_current; }
void CShutdownScreen::SetPorts(ShutdownScreenPorts ports) { Ports() = std::move(ports); }
void CShutdownScreen::Register() { ShellControlFactory::JoinClass(kClass, Make); }

CShutdownScreen::CShutdownScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                                 const LayoutNode* node)
    : CBaseControl(id, rect, 0, context, node) {
  uint32_t mode = 0;
  // No store, a zero answer from Get and a stored 0 all count as PC mode. The offer is fixed here;
  // Tick only checks that the cable still supplies power.
  const bool pcMode = !Ports().store || Ports().store->Get(kSetUsbMode, mode) == 0 || mode == 0;
  pcOffer_ = pcMode && Ports().cableSuppliesPower && Ports().cableSuppliesPower();
  Call(Ports().setFlags, kFlagShutdown, true);
  g_current = this;
  if (node) LoadChildren();
}

CShutdownScreen::~CShutdownScreen() {
  KillTimer(kTimer);
  if (!closed_) Call(Ports().setFlags, kFlagShutdown, false);
  if (g_current == this) g_current = nullptr;
}

bool CShutdownScreen::Initialize() {
  SetUp(this, kCount, nullptr);
  SetUp(this, kTitle, Text(kTextTitle));
  SetUp(this, kHowToSuspend, Text(pcOffer_ ? kTextPcSuspend : kTextSuspend));
  SetUp(this, kHowToCancel, Text(pcOffer_ ? kTextPcCancel : kTextCancel));
  SetUp(this, kCancel, nullptr);
  SetUp(this, kSuspend, nullptr);
  ShowCount();
  SetTimer(kTimer, 10, 10);
  return true;
}

void CShutdownScreen::ShowCount() {
  screenports::FormatCount(Text(kTextCount), "%2i sec", count_, countText_, std::size(countText_));
  // count_ is left one below the figure on screen, so the tick that shows 0 leaves -1 and shuts
  // down at once. After count_ = 5 the next ticks show 5, 4, 3, 2, 1, 0, six ticks in all.
  --count_;
  if (auto* p = dynamic_cast<PegPrompt*>(Find(kCount, true)))
    p->DataSet(reinterpret_cast<const WCHAR*>(countText_));
  Invalidate();
}

int CShutdownScreen::Close() {
  if (closed_) return 0;
  // Set before the signal is sent, so a nested call returns at once. The callers use only Ports()
  // and locals once Close has returned, because the screen has been ended by then.
  closed_ = true;
  Call(Ports().setFlags, kFlagShutdown, false);
  g_current = nullptr;
  PegMessage close(kShellCloseSignal, this);
  return Message(close);
}

void CShutdownScreen::ShutDown() {
  HANDLE thread = CreateThread(nullptr, 4096, CloseApplicationsThread, nullptr, 0, nullptr);
  // Without a thread the applications are not closed, but the power off still follows, as it does
  // after a timeout.
  if (thread) {
    if (WaitForSingleObject(thread, kShutdownWaitMs) == WAIT_TIMEOUT) TerminateThread(thread, 0);
    CloseHandle(thread);
  }
  Call(Ports().powerOff);
}

int CShutdownScreen::Tick(const PegMessage& m) {
  ShowCount();
  if (pcOffer_ && !(Ports().cableSuppliesPower && Ports().cableSuppliesPower())) return Close();
  const DWORD transition = Ports().transitionTime ? Ports().transitionTime() : 0;
  // The unsigned difference holds across the tick counter's wrap: from 0xFFFFFF00 to 0x100 is
  // 0x200, or 512 ms, which closes the screen. This test and the cable test come before the zero
  // test, so they win even on the last tick.
  if (GetTickCount() - transition < kResumeQuietMs) return Close();
  if (count_ < 0) {
    const int r = Close();
    ShutDown();
    return r;
  }
  return CBaseControl::Message(m);
}

int CShutdownScreen::Message(const PegMessage& m) {
  if (m.type == ShellClickSignal(kCancel)) return Close();
  if (m.type == ShellClickSignal(kSuspend)) {
    const int r = Close();
    Call(Ports().suspend);
    return r;
  }
  switch (m.type) {
    case kShellCloseSignal: ShellScreenNavigator::EndScreen(this, 0); return 0;
    case SHUI_POWER_KEY_AGAIN: count_ = 5; return 0;
    case kKitTimer:
      if (static_cast<uint16_t>(m.param) == kTimer && !closed_) return Tick(m);
      return CBaseControl::Message(m);
    case kKitKey:
      // Enter closes and leaves the suspend to the main screen, while the suspend button calls the
      // port directly. With the PC offer up only the cancel key closes besides Enter; without it
      // any key does.
      if (m.param == kPegKeyEnter) {
        const int r = Close();
        Call(Ports().postToMainScreen, SHUI_SUSPEND_SOON);
        return r;
      }
      if (!pcOffer_ || m.param == kPegKeyCancel) return Close();
      return 0;
    case 10: return Close();
    case 26:
    case 27: {
      CBaseControl::Message(m);
      Invalidate();
      return 0;
    }
    default: return CBaseControl::Message(m);
  }
}
