// HubdeckV, the device's shell: its main window ("Shell", "Hubdeck") with
// the 100 ms timer, the application slots served by the command dispatcher
// and freed by the application monitor, and the start-up list started
// 600 ms after the loop began; the power controller's timers advanced by
// that timer, its suspend asked for by the registered message
// "BRENLO_SUSPEND". The program ends when its loop ends.
#include <ce/kernel.h>
#include <ce/process.h>
#include <ce/winuser.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "deckappslots.h"
#include "shell/appprocess.h"
#include "shell/appthreads.h"
#include "shell/appxml.h"
#include "shell/backlightvolume.h"
#include "shell/commanddispatcher.h"
#include "shell/powercontroller.h"
#include "shell/powermonitor.h"
#include "shell/shelldatafile.h"
#include "shell/shellpaths.h"
#include "shell/shelltexts.h"
#include "shell/systemsettings.h"
#include "shell/timezonelist.h"
#include "shell/unitinfo.h"
#include "shell/usbclients.h"

namespace {

constexpr UINT_PTR kTickTimer = 1;
constexpr UINT_PTR kStartupTimer = 2;
constexpr UINT kStartupDelayMs = 600;
// The power driver's key event: the keys are to be unlocked.
constexpr UINT kPowerKeyEvent = 0x530;

class Shell {
 public:
  Shell()
      : levels_(store_),
        zones_(store_, texts_),
        controller_(ControllerPorts()),
        settings_(ShellSettingsContext{store_, levels_, zones_, texts_, INVALID_HANDLE_VALUE,
                                       &controller_}),
        processes_(&store_),
        unit_(DeviceUnitPlatform()),
        dispatcher_(ShellCommandContext{slots_, processes_, settings_, store_, levels_, zones_,
                                        unit_, nullptr}),
        power_(PowerMonitorPorts{}),
        usbClients_(UsbFnGetAvailableClients()) {
    stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    suspendMessage_ = RegisterWindowMessageW(u"BRENLO_SUSPEND");
  }

  int Run() {
    CUnitXmlHandler unit(processes_, &unit_);
    ReadShellDocument(ShellFilePath(u"\\Unit.xml"), unit);
    for (uint32_t i = 0; i < kSlotCount; ++i) Applications[i].Init(i);
    ovnSHRegisterShell(ovnSHProcessId());
    power_.Open();
    window_ = CreateMainWindow();
    if (window_) SetTimer(window_, kTickTimer, 100, nullptr);
    monitor_ = std::thread([this] {
      while (WaitForSingleObject(stop_, 0) != WAIT_OBJECT_0)
        MonitorApplicationsOnce(slots_, processes_, 100);
    });
    dispatcherThread_ = std::thread([this] { dispatcher_.Run(stop_); });
    if (window_) SetTimer(window_, kStartupTimer, kStartupDelayMs, nullptr);
    std::printf("HubdeckV: USB clients %u\n", usbClients_);
    std::printf("HubdeckV: running\n");
    std::fflush(stdout);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    SetEvent(stop_);
    ovnSHRegisterShell(0);
    for (std::thread* t : {&monitor_, &dispatcherThread_, &startup_})
      if (t->joinable()) t->join();
    return 0;
  }

  static Shell* instance;

 private:
  static LRESULT Procedure(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    Shell* s = instance;
    if (message == WM_TIMER && wp == kTickTimer) {
      s->power_.Poll();
      s->controller_.AdvanceTimers(100);
      return 0;
    }
    if (message == s->suspendMessage_ && message != 0) {
      s->Say("suspend");
      s->controller_.Suspend(false);
      s->Say("resumed");
      return 0;
    }
    if (message == kPowerKeyEvent) {
      s->controller_.UnlockKeys();
      s->controller_.RestartBacklightTimer();
      s->controller_.SignalActivity();
      return 0;
    }
    if (message == WM_KEYDOWN) {
      s->controller_.RestartBacklightTimer();
      s->controller_.RestartKeyLockTimer();
      s->controller_.SignalActivity();
    }
    if (message == WM_TIMER && wp == kStartupTimer) {
      KillTimer(w, kStartupTimer);
      s->StartStartupThread();
      return 0;
    }
    if (message == WM_DESTROY) {
      PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcW(w, message, wp, lp);
  }

  static void Say(const char* what) {
    std::printf("HubdeckV: %s\n", what);
    std::fflush(stdout);
  }

  PowerControllerPorts ControllerPorts() {
    PowerControllerPorts p;
    p.store = &store_;
    p.applyBrightness = [this] { settings_.ApplyBrightness(); };
    p.setBacklightNoDimming = [this](uint32_t percent) {
      levels_.SetBrightnessPercent(percent, 0);
    };
    p.powerSource = [this] { return power_.PowerSource(); };
    p.notifySuspend = [this] { processes_.NotifySuspend(); };
    p.noteTransitionTime = [this] { transitionTime_ = GetTickCount(); };
    p.mainWindow = [this] { return window_; };
    p.showWindowFront = [](HWND w) { SetForegroundWindow(w); };
    return p;
  }

  HWND CreateMainWindow() {
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = Procedure;
    wc.lpszClassName = u"Shell";
    if (!RegisterClassW(&wc)) return nullptr;
    HWND w = CreateWindowExW(0, u"Shell", u"Hubdeck", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    return IsWindow(w) ? w : nullptr;
  }

  void StartStartupThread() {
    if (startup_.joinable()) return;
    std::printf("HubdeckV: start-up list\n");
    std::fflush(stdout);
    startup_ = std::thread([this] {
      CAppStartThread t(
          processes_, store_, [this] { return power_.OnExternalPower(); },
          [](uint32_t id) {
            int32_t slot = -1;
            const uint32_t r = ovnSHAppStart(id, slot);
            std::printf("HubdeckV: application %u slot %d: %u\n", id, slot, r);
            std::fflush(stdout);
          });
      t.Run(stop_);
    });
  }

  ShellDataFile store_;
  CBacklightVolume levels_;
  ShellTextLoader texts_;
  TimeZoneList zones_;
  CPowerController controller_;
  CSystemSettings settings_;
  CAppProcessManager processes_;
  UnitInfo unit_;
  DeckappSlots slots_;
  CCommandDispatcherThread dispatcher_;
  CPowerMonitor power_;
  const uint32_t usbClients_;  // kUsbClientSerial, kUsbClientMassStorage
  HANDLE stop_ = nullptr;
  HWND window_ = nullptr;
  UINT suspendMessage_ = 0;
  std::atomic<DWORD> transitionTime_{0};
  std::thread monitor_, dispatcherThread_, startup_;
};

Shell* Shell::instance = nullptr;

}  // namespace

int main() {
  // One shell per process, never destroyed while the program runs.
  static Shell* shell = new Shell;
  Shell::instance = shell;
  return shell->Run();
}
