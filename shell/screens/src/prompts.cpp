#include "shell/prompts.h"

#include "peg/pegmessage.h"
#include "peg/pegthing.h"
#include "shell/messagebox.h"
#include "shell/shellmessagebox.h"
#include "shell/shelldatafile.h"
#include "shell/shelluimessages.h"
#include "shell/systemsettings.h"

namespace {

constexpr uint32_t kTextWarning = 1080, kTextLowBattery = 1014, kTextKeysLocked = 1029;
constexpr uint32_t kDefaultThreshold = 10;
constexpr int32_t kKindOk = 2, kKindNotice = 4;

ShellPromptPorts& Ports() {
  static auto* p = new ShellPromptPorts;
  return *p;
}

bool g_warning = false;

const char16_t* Text(uint32_t id) { return Ports().text ? Ports().text(id) : u""; }

template <class F>
void Call(const F& f) {
  if (f) f();
}

}  // namespace

void SetShellPromptPorts(ShellPromptPorts ports) { Ports() = std::move(ports); }

void WarnLowBattery(int32_t level, int32_t flag) {
  uint32_t threshold = kDefaultThreshold;
  if (Ports().store) Ports().store->Get(kSetCriticalBattery, threshold);
  if (level > static_cast<int32_t>(threshold) || flag == 0 || g_warning) return;
  g_warning = true;
  Call(Ports().playWarningSound);
  Call(Ports().bringShellToFront);
  if (Ports().shutdownCountdownOpen && Ports().shutdownCountdownOpen()) {
    g_warning = false;
    return;
  }
  const int32_t answer = ShowShellMessageBox(Text(kTextWarning), Text(kTextLowBattery), kKindOk, 1);
  if (answer == 0) {  // Escape, or no answer in time
    Call(Ports().backToNavigation);
    Call(Ports().suspend);
  }
  Call(Ports().backToNavigation);
  g_warning = false;
}

void ShowKeysLocked() {
  ShowShellMessageBox(Text(kTextWarning), Text(kTextKeysLocked), kKindNotice, 0);
}

void CloseKeysLocked() {
  if (CMessageScreen* box = CMessageScreen::Current()) {
    PegMessage key(kKitKey, box, kPegKeyCancel);
    if (PegMessageQueue* q = PegThing::MessageQueue()) q->Post(key);
  }
}

void AskTerminateHungApp(int32_t slot) {
  const uint32_t process = Ports().slotProcess ? Ports().slotProcess(slot) : 0;
  std::u16string name;
  if (!Ports().processName || !Ports().processName(process, name)) name = u"?";
  const std::u16string text = u"Task " + name + u" don't responding.  Terminate it?";
  const int32_t answer =
      ShowShellQuestion(text.c_str(), kShellBoxTwoButtons, 0, u"Yes", u"No", nullptr, nullptr);
  if (answer == 11) {
    if (Ports().terminate) Ports().terminate(process);
  } else if (Ports().restartWatchdog) {
    Ports().restartWatchdog(slot);
  }
}

void RebootInPcMode(int32_t flag) {
  uint32_t mode = 1;
  const bool pcMode = Ports().store && Ports().store->Get(kSetUsbMode, mode) != 0 && mode == 0;
  if (flag && pcMode && Ports().pcConnectOpen && Ports().pcConnectOpen()) Call(Ports().reboot);
}
