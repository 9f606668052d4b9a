// The shell's main window procedure: the bridge between the window layer
// and the shell's screens on the GUI kit. Pen, key, paint, size, cursor
// and timer messages become kit input events; the registered messages and
// the drivers' and the shell's private messages become shell UI messages
// for the main screen; user activity reaches the power controller; and the
// shell's own key behaviours live here (the held power hot key, the
// brightness key, the held Enter, Menu or Goto key forwarded to the
// navigation application, the hidden edge-tap gesture). Main thread only;
// what it does to the shell goes through its ports.
#pragma once

#include <cstdint>
#include <functional>

#include "ce/winuser.h"

struct ShellWindowPorts {
  // A kit input event (ui/screenmanager.h kinds); true when the kit took it.
  std::function<bool(int kind, uint32_t code, uint32_t data)> kitEvent;
  // Whether the GUI engine exists (messages before it only reach
  // DefWindowProcW) and whether it runs (the kit's tick).
  std::function<bool()> engineExists;
  std::function<bool()> engineRunning;
  // A shell UI message to the main screen (`fold`: the folding push).
  std::function<void(uint16_t code, bool fold)> postToMainScreen;
  // To the PC connection screen when it is open; false when it is not.
  std::function<bool(uint16_t code)> postToPcConnect;
  // To the volume and brightness screen when it is open; false when not.
  std::function<bool(uint16_t code)> postToVolumeScreen;
  std::function<bool()> connectionDetectedOpen;
  std::function<void()> stopConnectionCountdown;
  std::function<bool()> touchCalibrationRunning;
  // The power controller.
  std::function<void()> signalActivity;
  std::function<void()> restartBacklightTimer;
  std::function<void()> restartKeyLockTimer;
  std::function<void(uint32_t ms)> advanceTimers;
  std::function<void()> suspend;
  // Backlight: full brightness, and the next level (wrapping, stored).
  std::function<void()> backlightFull;
  std::function<void()> backlightStep;
  // "PWR1:"'s switch control.
  std::function<void(uint8_t value)> powerSwitch;
  // Setting 19 (USB mode); false when it has no value.
  std::function<bool(uint32_t& mode)> usbMode;
  std::function<uint32_t()> flags;
  std::function<void(uint32_t bits, bool set)> setFlags;
  std::function<void(int32_t key)> setHeldKey;
  std::function<void()> bringShellToFront;
  std::function<void()> closeAllApplications;
  std::function<void()> reboot;
  std::function<void(int16_t screen)> runScreen;
  // GetAsyncKeyState of the scanned keys.
  std::function<SHORT(int vk)> keyState;
};

class ShellWindowProcedure {
 public:
  explicit ShellWindowProcedure(ShellWindowPorts ports) : p_(std::move(ports)) {}
  // Handles one message of the main window; DefWindowProcW for the rest.
  LRESULT Handle(HWND w, UINT message, WPARAM wp, LPARAM lp);

  // The kit key of a virtual key (codes not in the table pass unchanged).
  static int32_t Translate(int32_t vk);
  // The key activity scan of the timer tick: 1 on activity.
  int ScanKeys();
  uint8_t PowerSwitchValue() const { return switch_; }

 private:
  void Activity();
  LRESULT KeyDown(HWND w, UINT message, WPARAM wp, LPARAM lp);
  LRESULT KeyUp(HWND w, UINT message, WPARAM wp, LPARAM lp);
  void HotKey(LPARAM lp);
  void Tap(LPARAM lp);
  bool UsbModeIsPc();
  uint32_t Flags() const { return p_.flags ? p_.flags() : 0; }
  void SetFlags(uint32_t bits, bool set) {
    if (p_.setFlags) p_.setFlags(bits, set);
  }
  void Post(uint16_t code, bool fold = false) {
    if (p_.postToMainScreen) p_.postToMainScreen(code, fold);
  }
  bool Kit(int kind, uint32_t code, uint32_t data) {
    return p_.kitEvent && p_.kitEvent(kind, code, data);
  }

  ShellWindowPorts p_;
  UINT suspend_ = 0, cardIn_ = 0, cardOut_ = 0;
  uint8_t registered_ = 0;
  int32_t lastKey_ = 0;
  uint32_t repeat_ = 0;
  int32_t holdCount_ = 0;
  bool toggleDone_ = false;
  uint8_t switch_ = 0;
  int32_t tapPattern_ = 0;
  DWORD lastTap_ = 0;
  SHORT previous_[23] = {}, current_[23] = {};
};
