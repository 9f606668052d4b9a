#include "shell/dialogs.h"

#include "shell/shellpathsfile.h"
#include "shell/shelluimessages.h"

namespace {

ShellDialogPorts& Ports() {
  static auto* p = new ShellDialogPorts;
  return *p;
}

constexpr int16_t kScreenCommand = 34;

struct Request {
  uint16_t message;
  int16_t screen;  // -1: the touch calibration
  bool ui;         // completed as a UI call
};

// Volume and brightness 39, memory usage 44, USB mode 68, about 36, the
// touch calibration, memory menu 35, keypad test 70, diagnostics 54.
constexpr Request kRequests[] = {
    {SHUI_APP_VOLUME_BRIGHTNESS, 39, false}, {SHUI_APP_MEMORY, 44, true},
    {SHUI_APP_USB_MODE, 68, true},           {SHUI_APP_ABOUT, 36, true},
    {SHUI_APP_CALIBRATE, -1, true},          {SHUI_APP_MEMORY_MENU, 35, true},
    {SHUI_APP_KEYPAD_TEST, 70, true},        {SHUI_APP_DIAGNOSTICS, 54, true},
};

template <class F, class... A>
void Call(const F& f, A&&... a) {
  if (f) f(std::forward<A>(a)...);
}

}  // namespace

void SetShellDialogPorts(ShellDialogPorts ports) { Ports() = std::move(ports); }

bool ShowRequestedScreen(uint16_t message, DWORD process, uint32_t slot) {
  if (message == SHUI_SHOW_SCREEN_34) {
    // The command screen: nothing to complete.
    Call(Ports().runScreen, kScreenCommand);
    return true;
  }
  const Request* r = nullptr;
  for (const Request& q : kRequests)
    if (q.message == message) r = &q;
  if (!r) return false;
  if (r->screen < 0) {
    // The calibration keeps the shell window as it is.
    CTouchCalibrationGuard marker;
    Call(Ports().calibrate);
    Call(Ports().foregroundTo, process);
    Call(Ports().complete, slot, r->ui, 0u);
    return true;
  }
  Call(Ports().setFlags, kShellFlagScreenForApp, true);
  Call(Ports().postShellFront);
  Call(Ports().runScreen, r->screen);
  Call(Ports().setFlags, kShellFlagScreenForApp, false);
  // The memory menu and the keypad test give the foreground back first.
  if (r->screen == 35 || r->screen == 70) {
    Call(Ports().foregroundTo, process);
    Call(Ports().hideMainWindow);
  } else {
    Call(Ports().hideMainWindow);
    Call(Ports().foregroundTo, process);
  }
  Call(Ports().complete, slot, r->ui, 0u);
  return true;
}
