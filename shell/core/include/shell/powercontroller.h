// The shell's keeper of the device's power behaviour: the backlight and
// key-lock timers the main window advances every 100 ms, the power-off
// countdown of "UPD0:" told of activity and of its period, the key lock on
// "PWR1:" and the platform, power-off, and the suspend sequence (the
// applications told within 8 s, a checkpoint file, then a reboot or a
// suspend that returns when the device resumed).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include <ce/types.h>

#include "shell/powermonitor.h"
#include "shell/systemsettings.h"

class ShellDataFile;

// The device calls the controller makes; the platform's by default.
class PowerDevices {
 public:
  virtual ~PowerDevices() = default;
  virtual void UpdSetCountdown(bool on);
  virtual void UpdRestartCountdown();
  virtual void UpdSetPowerOffPeriod(uint32_t seconds);
  // Sends the key lock value (0 lock, 1 unlock) to "PWR1:" and the
  // platform; false when "PWR1:" does not open.
  virtual bool SetKeyLock(uint32_t value);
  // The file systems flushed, then "PWR1:"'s power-off; false when the
  // driver does not open or refuses.
  virtual bool PowerOff();
  virtual void Reboot();
  // The kernel's watchdog start request for `watchdog`.
  virtual BOOL StartWatchdog(HANDLE watchdog, DWORD flags);
  // Returns once the device resumed.
  virtual void SuspendSystem();
};

struct PowerControllerPorts {
  ShellDataFile* store = nullptr;
  PowerDevices* devices = nullptr;  // null: the platform's
  std::function<bool()> pcCableAttached;
  std::function<void()> applyBrightness;
  std::function<void(uint32_t percent)> setBacklightNoDimming;
  std::function<ShellPowerSource()> powerSource;
  // Sends 0xFBB/10 to each application window; may hang.
  std::function<void()> notifySuspend;
  std::function<bool()> pcConnectScreenOpen;
  std::function<void()> noteTransitionTime;
  std::function<HWND()> mainWindow;
  // Shows "Keys locked" until it is closed; `closeLockedMessage` closes it.
  std::function<void()> showLockedMessage;
  std::function<void()> closeLockedMessage;
  std::function<void(HWND)> showWindowFront;
};

// A millisecond countdown that fires once and rests at 0 until reloaded.
class CPowerTimer {
 public:
  virtual ~CPowerTimer() = default;
  virtual void Reload() = 0;
  virtual void Expire() = 0;
  void Advance(uint32_t ms);
  uint32_t Remaining() const { return remaining_; }

 protected:
  // One word: the dispatcher thread's setters reload it beside the timer.
  std::atomic<uint32_t> remaining_{0};
};

class CPowerController;

class CBacklightTimer : public CPowerTimer {
 public:
  explicit CBacklightTimer(CPowerController& c) : c_(c) {}
  void Reload() override;
  void Expire() override;

 private:
  CPowerController& c_;
};

class CKeyLockTimer : public CPowerTimer {
 public:
  explicit CKeyLockTimer(CPowerController& c) : c_(c) {}
  void Reload() override;
  void Expire() override;

 private:
  CPowerController& c_;
};

class CPowerController : public ShellPowerPort {
 public:
  static constexpr uint32_t kSuspendNoticeMs = 8000;

  explicit CPowerController(PowerControllerPorts ports);
  CPowerController(const CPowerController&) = delete;
  CPowerController& operator=(const CPowerController&) = delete;

  void SignalActivity();
  void RestartBacklightTimer() override;
  void RestartKeyLockTimer() override;
  void SendPowerOffPeriod() override { SetPowerOffPeriod(); }
  void AdvanceTimers(uint32_t ms);
  void SetBacklightState(uint32_t state);
  void SetPowerOffPeriod();
  void LockKeys();
  void UnlockKeys();
  void PowerOff();
  // conditional: on external power nothing is suspended.
  void Suspend(bool conditional);
  // Starts the watchdog timer of a hung application's slot again.
  BOOL StartWatchdog(HANDLE watchdog, DWORD flags);

  uint32_t BacklightOn() const { return backlightOn_; }
  const CBacklightTimer& BacklightTimer() const { return backlight_; }
  const CKeyLockTimer& KeyLockTimer() const { return keyLock_; }
  // Where the suspend checkpoint goes ("\HDD\ovnCheckPoint.txt").
  static std::u16string CheckpointPath();

 private:
  friend class CBacklightTimer;
  friend class CKeyLockTimer;
  uint32_t Setting(uint32_t id, bool& present) const;
  PowerDevices& Devices() { return *devices_; }
  void TellApplications();
  HWND MainWindow() const { return ports_.mainWindow ? ports_.mainWindow() : nullptr; }
  void Note() {
    if (ports_.noteTransitionTime) ports_.noteTransitionTime();
  }

  PowerControllerPorts ports_;
  PowerDevices* devices_;
  CBacklightTimer backlight_{*this};
  CKeyLockTimer keyLock_{*this};
  std::atomic<uint32_t> backlightOn_{1};
  HWND savedForeground_ = nullptr;
};
