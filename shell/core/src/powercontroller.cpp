#include "shell/powercontroller.h"

#include <ce/deviceio.h>
#include <ce/files.h>
#include <ce/kernel.h>
#include <ce/sysinfo.h>
#include <ce/winuser.h>

#include <cstring>

#include "shell/shelldatafile.h"
#include "shell/shellpaths.h"

namespace {

constexpr DWORD kUpdCountdownOn = 0xF23A38C4u;
constexpr DWORD kUpdCountdownOff = 0xF23A38C8u;
constexpr DWORD kUpdPowerOffPeriod = 0xF23A38CCu;
constexpr DWORD kUpdRestartCountdown = 0xF23A38DCu;
constexpr DWORD kPwrKeyLock = 0x42FE0u;
constexpr DWORD kPwrPowerOff = 0x42FE4u;
constexpr UINT kAppShellNotice = 0xFBB;
constexpr uint32_t kKeyLockFloorMs = 60000;

HANDLE OpenDriver(const char16_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

// One "UPD0:" request; a driver that does not open makes it do nothing.
void UpdCall(DWORD code, const void* in, DWORD size) {
  HANDLE h = OpenDriver(u"UPD0:");
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return;
  DeviceIoControl(h, code, const_cast<void*>(in), size, nullptr, 0, nullptr, nullptr);
  CloseHandle(h);
}

PowerDevices& PlatformDevices() {
  static auto* d = new PowerDevices;
  return *d;
}

DWORD NotifyThread(LPVOID context) {
  (*static_cast<std::function<void()>*>(context))();
  return 0;
}

}  // namespace

void PowerDevices::UpdSetCountdown(bool on) {
  UpdCall(on ? kUpdCountdownOn : kUpdCountdownOff, nullptr, 0);
}

void PowerDevices::UpdRestartCountdown() { UpdCall(kUpdRestartCountdown, nullptr, 0); }

void PowerDevices::UpdSetPowerOffPeriod(uint32_t seconds) {
  UpdCall(kUpdPowerOffPeriod, &seconds, sizeof seconds);
}

bool PowerDevices::SetKeyLock(uint32_t value) {
  HANDLE h = OpenDriver(u"PWR1:");
  if (h == INVALID_HANDLE_VALUE) return false;
  DeviceIoControl(h, kPwrKeyLock, &value, sizeof value, nullptr, 0, nullptr, nullptr);
  uint32_t out = 0;
  DWORD returned = 0;
  KernelIoControl(IOCTL_HAL_KEY_LOCK, &value, sizeof value, &out, sizeof out, &returned);
  CloseHandle(h);
  return true;
}

bool PowerDevices::PowerOff() {
  FileSystemPowerFunction(FSNOTIFY_POWER_OFF);
  HANDLE h = OpenDriver(u"PWR1:");
  if (h == INVALID_HANDLE_VALUE) return false;
  const BOOL done = DeviceIoControl(h, kPwrPowerOff, nullptr, 0, nullptr, 0, nullptr, nullptr);
  CloseHandle(h);
  return done != FALSE;
}

BOOL PowerDevices::StartWatchdog(HANDLE watchdog, DWORD flags) {
  // The watchdog, four zero words, the flags.
  uint32_t in[6] = {ce::h32(watchdog), 0, 0, 0, 0, flags};
  return KernelLibIoControl(ce::from_h32(KLIB_KERNEL_CORE), IOCTL_KLIB_WATCHDOG, in, sizeof in,
                            nullptr, WDOG_REQUEST_START, nullptr);
}

void PowerDevices::Reboot() { KernelIoControl(IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr); }

void PowerDevices::SuspendSystem() {
  SetSystemPowerState(nullptr, POWER_STATE_SUSPEND, POWER_FORCE);
}

void CPowerTimer::Advance(uint32_t ms) {
  const uint32_t left = remaining_;
  if (left == 0) return;
  remaining_ = left < ms ? 0 : left - ms;
  if (remaining_ == 0) Expire();
}

void CBacklightTimer::Reload() {
  bool present = false;
  remaining_ = c_.Setting(kSetBacklightTimer, present);
}

void CBacklightTimer::Expire() {
  if (c_.ports_.pcCableAttached && c_.ports_.pcCableAttached()) return;
  bool present = false;
  const uint32_t level = c_.Setting(kSetBacklightLevel, present);
  if (!present) return;
  const uint32_t percent = level == 0 || level == 25 || level == 100 ? level : 50;
  if (c_.ports_.setBacklightNoDimming) c_.ports_.setBacklightNoDimming(percent);
  c_.SetBacklightState(0);
}

void CKeyLockTimer::Reload() {
  bool present = false;
  const uint32_t ms = c_.Setting(kSetKeyLockTimer, present);
  // A stored value under a second is taken as the shortest lock time.
  remaining_ = ms >= 1 && ms <= 999 ? kKeyLockFloorMs : ms;
}

void CKeyLockTimer::Expire() { c_.LockKeys(); }

CPowerController::CPowerController(PowerControllerPorts ports)
    : ports_(std::move(ports)), devices_(ports_.devices ? ports_.devices : &PlatformDevices()) {
  backlight_.Reload();
  keyLock_.Reload();
  Devices().UpdSetCountdown(true);
  Devices().UpdRestartCountdown();
}

std::u16string CPowerController::CheckpointPath() { return u"\\HDD\\ovnCheckPoint.txt"; }

uint32_t CPowerController::Setting(uint32_t id, bool& present) const {
  uint32_t v = 0;
  present = ports_.store && ports_.store->Get(id, v) != 0;
  return present ? v : 0;
}

void CPowerController::SignalActivity() { Devices().UpdRestartCountdown(); }

void CPowerController::RestartBacklightTimer() {
  backlight_.Reload();
  SetBacklightState(1);
}

void CPowerController::RestartKeyLockTimer() { keyLock_.Reload(); }

void CPowerController::AdvanceTimers(uint32_t ms) {
  backlight_.Advance(ms);
  keyLock_.Advance(ms);
}

void CPowerController::SetBacklightState(uint32_t state) {
  if (backlightOn_ == 0 && state == 1 && ports_.applyBrightness) ports_.applyBrightness();
  backlightOn_ = state;
}

void CPowerController::SetPowerOffPeriod() {
  bool present = false;
  const uint32_t ms = Setting(kSetPowerOffTimer, present);
  if (present) Devices().UpdSetPowerOffPeriod(ms / 1000);
}

void CPowerController::LockKeys() {
  if (!Devices().SetKeyLock(0)) return;
  savedForeground_ = nullptr;
  HWND main = MainWindow();
  if (main) {
    HWND front = GetForegroundWindow();
    if (front != main) {
      savedForeground_ = front;
      SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(main) | 1));
      ShowWindow(main, SW_SHOW);
    }
    SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(main) | 1));
    ShowWindow(main, SW_SHOW);
  }
  if (ports_.showLockedMessage) ports_.showLockedMessage();
}

void CPowerController::UnlockKeys() {
  if (!Devices().SetKeyLock(1)) return;
  RestartKeyLockTimer();
  if (ports_.closeLockedMessage) ports_.closeLockedMessage();
  if (savedForeground_) {
    if (ports_.showWindowFront) ports_.showWindowFront(savedForeground_);
    if (HWND main = MainWindow()) ShowWindow(main, SW_HIDE);
    savedForeground_ = nullptr;
  }
}

void CPowerController::PowerOff() {
  if (!Devices().PowerOff()) Suspend(false);
}

BOOL CPowerController::StartWatchdog(HANDLE watchdog, DWORD flags) {
  return Devices().StartWatchdog(watchdog, flags);
}

void CPowerController::TellApplications() {
  if (!ports_.notifySuspend) return;
  HANDLE t = CreateThread(nullptr, 4096, NotifyThread, &ports_.notifySuspend, 0, nullptr);
  if (!t) {
    PostMessageW(HWND_BROADCAST, kAppShellNotice, 0, 10);
    Sleep(kSuspendNoticeMs);
    return;
  }
  // A hung application holds the suspend back 8 s at most.
  if (WaitForSingleObject(t, kSuspendNoticeMs) == WAIT_TIMEOUT) TerminateThread(t, 1);
  CloseHandle(t);
}

void CPowerController::Suspend(bool conditional) {
  Devices().UpdSetCountdown(false);
  Devices().UpdRestartCountdown();
  const ShellPowerSource source = ports_.powerSource ? ports_.powerSource() : kPowerUnknown;
  if (conditional && source == kPowerExternal) {
    Devices().UpdSetCountdown(true);
    SetPowerOffPeriod();
    return;
  }
  if (HWND main = MainWindow()) ShowWindow(main, SW_HIDE);
  Note();
  TellApplications();
  HANDLE f =
      CreateFileW(CheckpointPath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f != INVALID_HANDLE_VALUE) {
    static const char kText[] = "Suspend checkpoint written.";
    DWORD n = 0;
    WriteFile(f, kText, sizeof kText - 1, &n, nullptr);
    CloseHandle(f);
  }
  bool present = false;
  const uint32_t rebootOnResume = Setting(kSetRebootOnResume, present);
  const uint32_t usbMode = Setting(kSetUsbMode, present);
  if (rebootOnResume != 0 || (source == kPowerExternal && usbMode == 0) ||
      (ports_.pcConnectScreenOpen && ports_.pcConnectScreenOpen()))
    Devices().Reboot();
  // A reboot that returns goes on with the suspend.
  Devices().SuspendSystem();
  Note();
  Devices().UpdSetCountdown(true);
  SetPowerOffPeriod();
  Note();
}
