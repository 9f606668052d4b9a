#include "shell/mainwindow.h"

#include <ce/kernel.h>
#include <ce/sysinfo.h>
#include <ce/time.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "shell/shelluimessages.h"
#include "ui/screenmanager.h"

namespace {

struct KeyPair {
  int32_t vk, kit;
};

// Sorted once by virtual key: searched by halves.
const std::array<KeyPair, 18>& KeyTable() {
  static const std::array<KeyPair, 18> table = [] {
    std::array<KeyPair, 18> t = {{{0x26, 19},
                                  {0x28, 21},
                                  {0x25, 22},
                                  {0x27, 20},
                                  {0x0D, 2},
                                  {0x1B, 3},
                                  {0x07, 7},
                                  {0x12, 30},
                                  {0x81, 31},
                                  {0xEC, 39},
                                  {0xED, 36},
                                  {0xEE, 37},
                                  {0xEF, 38},
                                  {0xE9, 5},
                                  {0xEA, 6},
                                  {0xEB, 31},
                                  {0x6B, 5},
                                  {0x6D, 6}}};
    std::sort(t.begin(), t.end(), [](const KeyPair& a, const KeyPair& b) { return a.vk < b.vk; });
    return t;
  }();
  return table;
}

// Mouse buttons, cursor keys, Enter, Menu, Escape, the device keys, VK_ADD,
// VK_SUBTRACT and VK_F18; then an entry that is no key, and 0: both read
// as released.
constexpr int kScanned[23] = {1,    2,    0x25, 0x27, 0x26, 0x28,  0xEC, 0xED,
                              0xEE, 0xEF, 0x0D, 0x12, 0xE9, 0xEA,  0xEB, 0x1B,
                              0xF0, 0xF1, 0x6B, 0x6D, 0x81, 0xF22, 0};

constexpr UINT kCardIn = 0x502, kCardOut = 0x503, kCableIn = 0x504, kCableOut = 0x505;
constexpr UINT kPowerKey = 0x46A, kPowerKeyToo = 0x506, kPowerKeyUp = 0x46B;
constexpr UINT kSuspendNow = 0x510, kPowerEvent = 0x530;
constexpr UINT kShellFront = 0x5701, kLinkOpened = 0x5702, kLinkClosed = 0x5703;
constexpr UINT kCloseAll = 0x800F;
constexpr uint32_t kFlagModalSystem = 1, kFlagPcLink = 0x10;
constexpr int32_t kVkPowerKey = 0xC5, kVkBrightness = 0x82;
constexpr int kHoldRepeats = 5, kToggleHolds = 20;
constexpr int kHiddenScreen = 63, kTapPattern = 50;
constexpr DWORD kTapGapMs = 5000;
constexpr UINT kSysChar = 0x0106;  // WM_SYSCHAR

uint32_t Low16(LPARAM v) { return static_cast<uint32_t>(v) & 0xFFFF; }

}  // namespace

int32_t ShellWindowProcedure::Translate(int32_t vk) {
  const auto& t = KeyTable();
  auto it = std::lower_bound(t.begin(), t.end(), vk,
                             [](const KeyPair& p, int32_t v) { return p.vk < v; });
  return it != t.end() && it->vk == vk ? it->kit : vk;
}

void ShellWindowProcedure::Activity() {
  if (p_.signalActivity) p_.signalActivity();
  if (p_.restartBacklightTimer) p_.restartBacklightTimer();
  if (p_.restartKeyLockTimer) p_.restartKeyLockTimer();
}

bool ShellWindowProcedure::UsbModeIsPc() {
  uint32_t mode = 1;
  return p_.usbMode && p_.usbMode(mode) && mode == 0;
}

int ShellWindowProcedure::ScanKeys() {
  std::memcpy(previous_, current_, sizeof current_);
  std::memset(current_, 0, sizeof current_);
  for (int i = 0; i < 23; ++i) {
    current_[i] = kScanned[i] && p_.keyState ? p_.keyState(kScanned[i]) : 0;
    if (current_[i] != 0) return 1;
  }
  return std::memcmp(current_, previous_, sizeof current_) != 0 ? 1 : 0;
}

LRESULT ShellWindowProcedure::KeyDown(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  const int32_t key = Translate(static_cast<int32_t>(wp));
  if (key == lastKey_) {
    if (++repeat_ >= kHoldRepeats) {
      // A held Enter, Menu or Goto goes to the navigation application once
      // the shell's screens are closed.
      if (key == 31 || key == 30 || key == 2) {
        if (p_.setHeldKey) p_.setHeldKey(key);
        SetFlags(kShellFlagHeldKey, true);
        Post(SHUI_CLOSE_SCREENS, true);
      }
      repeat_ = 1;
    }
  } else {
    lastKey_ = key;
    repeat_ = 1;
  }
  Activity();
  bool taken;
  if (key == kVkPowerKey) {
    taken = Kit(kUiKeyDown, 7, static_cast<uint32_t>(lp));
  } else if (key == kVkBrightness) {
    if (p_.backlightFull) p_.backlightFull();
    return KeyUp(w, message, wp, lp);  // the kit sees only the release
  } else {
    taken = Kit(kUiKeyDown, static_cast<uint32_t>(key), static_cast<uint32_t>(lp));
  }
  return taken ? 0 : DefWindowProcW(w, message, wp, lp);
}

LRESULT ShellWindowProcedure::KeyUp(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  repeat_ = 0;
  const int32_t key = Translate(static_cast<int32_t>(wp));
  // Any key but Escape keeps the connection dialog waiting for the user.
  if (key != 3 && p_.connectionDetectedOpen && p_.connectionDetectedOpen() &&
      p_.stopConnectionCountdown)
    p_.stopConnectionCountdown();
  const uint32_t code = key == kVkPowerKey ? 7 : static_cast<uint32_t>(key);
  return Kit(kUiKeyUp, code, static_cast<uint32_t>(lp)) ? 0 : DefWindowProcW(w, message, wp, lp);
}

void ShellWindowProcedure::HotKey(LPARAM lp) {
  if (Low16(lp) & MOD_KEYUP) {
    holdCount_ = 0;
    if (!toggleDone_) {
      const bool told = p_.postToVolumeScreen && p_.postToVolumeScreen(SHUI_BRIGHTNESS_KEY);
      if (!told && p_.backlightStep) p_.backlightStep();
    }
    toggleDone_ = false;
    return;
  }
  if (++holdCount_ == kToggleHolds) {
    switch_ = switch_ ? 0 : 1;
    if (p_.powerSwitch) p_.powerSwitch(switch_);
    toggleDone_ = true;
  }
}

// Six edge taps, each within five seconds of the one before, in the
// classes 1 1 0 0 1 0 (left edge 1, right edge 0) open the hidden screen.
void ShellWindowProcedure::Tap(LPARAM lp) {
  const int x = static_cast<int16_t>(Low16(lp));
  const DWORD now = GetTickCount();
  if (now - lastTap_ > kTapGapMs) tapPattern_ = 0;
  if (x < 20)
    tapPattern_ = tapPattern_ << 1 | 1;
  else if (x > GetSystemMetrics(SM_CXSCREEN) - 20)
    tapPattern_ <<= 1;
  else
    tapPattern_ = 0;
  tapPattern_ &= 0x3F;
  lastTap_ = now;
  if (tapPattern_ == kTapPattern) {
    tapPattern_ = 0;
    if (p_.runScreen) p_.runScreen(kHiddenScreen);
  }
}

LRESULT ShellWindowProcedure::Handle(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  if (!(registered_ & 1)) suspend_ = RegisterWindowMessageW(u"BRENLO_SUSPEND"), registered_ |= 1;
  if (!(registered_ & 2)) cardIn_ = RegisterWindowMessageW(u"WM_SHSDCardInsert"), registered_ |= 2;
  if (!(registered_ & 4)) cardOut_ = RegisterWindowMessageW(u"WM_SHSDCardRemove"), registered_ |= 4;
  if (!p_.engineExists || !p_.engineExists()) return DefWindowProcW(w, message, wp, lp);
  if (message != 0 && message == cardIn_) {
    Activity();
    Post(SHUI_CARD_INSERTED);
    return DefWindowProcW(w, message, wp, lp);
  }
  if (message != 0 && message == cardOut_) {
    Activity();
    Post(SHUI_CARD_REMOVED);
    return DefWindowProcW(w, message, wp, lp);
  }
  if (message != 0 && message == suspend_) {
    if (p_.suspend) p_.suspend();
    return DefWindowProcW(w, message, wp, lp);
  }
  const uint32_t point = static_cast<uint32_t>(lp);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(w, &ps);
      EndPaint(w, &ps);
      Kit(kUiPaint, 0, 0);
      return 0;
    }
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_SIZE: Kit(17, 0, point); return 0;
    case WM_ACTIVATE:
      if (Low16(static_cast<LPARAM>(wp)) == 0 &&
          (Flags() & (kFlagModalSystem | kShellFlagScreenForApp)) &&
          !(p_.touchCalibrationRunning && p_.touchCalibrationRunning())) {
        if (p_.bringShellToFront) p_.bringShellToFront();
        return 0;
      }
      break;
    case WM_CLOSE: Kit(kUiClose, 0, 0); break;
    case WM_SETCURSOR: Kit(kUiCursor, static_cast<uint32_t>(wp), point); return 0;
    case WM_MOUSEMOVE: Kit(kUiPointerMove, static_cast<uint32_t>(wp), point); return 0;
    case WM_LBUTTONDOWN:
      Kit(kUiLeftDown, static_cast<uint32_t>(wp), point);
      Tap(lp);
      return 0;
    case WM_LBUTTONUP: Kit(kUiLeftUp, static_cast<uint32_t>(wp), point); return 0;
    case WM_RBUTTONDOWN: Kit(kUiRightDown, static_cast<uint32_t>(wp), point); return 0;
    case WM_RBUTTONUP: Kit(kUiRightUp, static_cast<uint32_t>(wp), point); return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: return KeyDown(w, message, wp, lp);
    case WM_KEYUP:
    case WM_SYSKEYUP: return KeyUp(w, message, wp, lp);
    case WM_CHAR:
    case kSysChar:
      if (Kit(kUiChar, static_cast<uint32_t>(Translate(static_cast<int32_t>(wp))), point)) return 0;
      break;
    case WM_TIMER:
      if (ScanKeys())
        Activity();
      else if (p_.advanceTimers)
        p_.advanceTimers(100);
      if (p_.engineRunning && p_.engineRunning()) Kit(kUiTick, static_cast<uint32_t>(wp), point);
      break;
    case WM_HOTKEY:
      if (wp == 240) HotKey(lp);
      break;
    case kCardIn:
      Activity();
      Post(SHUI_CARD_INSERTED);
      break;
    case kCardOut:
      Activity();
      Post(SHUI_CARD_REMOVED);
      break;
    case kCableIn:
      if (lp == 1 && !(p_.connectionDetectedOpen && p_.connectionDetectedOpen()) && UsbModeIsPc() &&
          p_.postToPcConnect) {
        SetFlags(kShellFlagPcCable | kFlagPcLink, true);
        if (p_.restartBacklightTimer) p_.restartBacklightTimer();
        p_.postToPcConnect(SHUI_PC_CABLE_ATTACHED);
      }
      break;
    case kCableOut:
      if (lp == 1) {
        SetFlags(kShellFlagPcCable | kFlagPcLink, false);
        if (p_.restartBacklightTimer) p_.restartBacklightTimer();
        if (UsbModeIsPc() && p_.postToPcConnect) p_.postToPcConnect(SHUI_PC_CABLE_DETACHED);
      }
      break;
    case kPowerKey:
    case kPowerKeyToo:
      if (!(p_.connectionDetectedOpen && p_.connectionDetectedOpen()) &&
          !(Flags() & kShellFlagPcCable) && wp == 0)
        Post(SHUI_POWER_KEY);
      break;
    case kPowerKeyUp: break;
    case kSuspendNow: {
      // What the window still holds is dropped before the suspend.
      MSG m;
      do Sleep(10);
      while (PeekMessageW(&m, w, 0, 0, PM_REMOVE));
      Post(SHUI_SUSPEND_NOW);
      break;
    }
    case kPowerEvent: Post(SHUI_POWER_EVENT); break;
    case kShellFront:
      if (p_.bringShellToFront) p_.bringShellToFront();
      break;
    case kLinkOpened:
    case kLinkClosed:
      if (UsbModeIsPc() && p_.postToPcConnect) {
        const bool opened = message == kLinkOpened;
        if (p_.postToPcConnect(opened ? SHUI_PC_LINK_OPENED : SHUI_PC_LINK_CLOSED))
          SetFlags(kFlagPcLink, opened);
      }
      break;
    case kCloseAll:
      if (p_.closeAllApplications) p_.closeAllApplications();
      Sleep(500);
      if (p_.reboot) p_.reboot();
      break;
    default: break;
  }
  return DefWindowProcW(w, message, wp, lp);
}
