// The long-press keys of the main window. Six keys carry a second function
// when held for the hold period (2000 ms): Enter marks a man-overboard
// point where the key went down and starts a route back to it; the menu
// key (VK 0x12) and F1 return to the map and open the main menu; F2 and
// key 0xEB go to the map cursor (when the map shows it and has the focus)
// or open the Go To menu; Escape returns to the map. The window procedure
// hands every message to FilterMessage first; a hold that expires posts
// the private message 1534 (wParam the key), which the procedure runs
// through HoldAction. A short press reaches the screens at its release,
// key-down then key-up. The shell asks for the same actions with 0xFBB
// (lParam 13; wParam 2, 30 or 31). Main thread only.
//
//   Idle --key-down of a long-press key--> Armed (timer runs, key held back)
//   Armed --key-up of that key--> Idle (held key-down, then the key-up)
//   Armed --timer--> Fired (1534 posted)  --any key-up--> Idle
#pragma once

#include <cstdint>

#include "ce/winuser.h"

constexpr UINT kMobHoldMessage = 1534;
constexpr UINT kShellShortcutMessage = 0xFBB;
constexpr LPARAM kShellShortcutKind = 13;

class CKeyHoldHandler {
 public:
  // The kit event FilterMessage hands back: none, key down, key up, tick.
  enum : int { kNoEvent = -1, kEventKeyUp = 0, kEventKeyDown = 1, kEventTick = 24 };

  static CKeyHoldHandler& Instance();
  void Init(HWND window, uint32_t holdMs, uint32_t timerId);
  // May change lParam and set `kitEvent`; see the class comment.
  bool FilterMessage(UINT message, WPARAM* wParam, LPARAM* lParam, int* kitEvent);
  void StopTimer();
  // Message 1534 with its wParam: the action of the held key.
  void HoldAction(WPARAM key);

  void ManOverBoard();
  void MenuAction();
  void GoToAction();

  static bool IsLongPressKey(uint32_t vk);
  // The character message of a key-down the handler held back (Enter's
  // and Escape's) is not the screens' either: true for the one that
  // follows such a key-down, which the window procedure then drops.
  bool SwallowsCharacter(WPARAM character);
  bool Armed() const { return m_pending != 0; }
  bool ActionFired() const { return m_fired != 0; }
  uint32_t HeldKey() const { return m_heldKey; }
  // The man-overboard position in 1e-5 degree (longitude, latitude).
  int32_t MobLongitude() const { return m_mob[0]; }
  int32_t MobLatitude() const { return m_mob[1]; }

  // Raises a kit key event directly on the GUI engine; the window
  // procedure's key table maps the code. Tests and the frame set it.
  using KeyRaiser = void (*)(int kind, uint32_t vk, uint32_t data);
  void SetKeyRaiser(KeyRaiser raiser) { m_raise = raiser; }

 private:
  bool Arm(uint32_t vk, LPARAM lParam);
  void StartTimer();
  bool OnShellShortcut(WPARAM code, LPARAM kind);
  void HoldCharacterOf(WPARAM vk);

  uint32_t m_holdMs = 0;
  uint32_t m_timerId = 0;
  UINT_PTR m_activeTimer = 0;
  uint32_t m_pending = 0;
  uint32_t m_savedParam = 0;
  uint32_t m_heldKey = 0;
  HWND m_window = nullptr;
  uint8_t m_enabled = 1;
  uint8_t m_fired = 0;
  int32_t m_mob[2] = {0, 0};
  KeyRaiser m_raise = nullptr;
  WPARAM m_heldCharacter = 0;
};
