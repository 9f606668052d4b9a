// The arrow keys as the device's keypad hands them to the screens (input
// codes 19 up, 20 right, 21 down, 22 left); every other window message
// goes on to the scripted stage's own procedure.
#pragma once

#include <cstdio>

#include "brenlo/screenstage.h"

namespace screentest {

inline LRESULT ArrowKeysProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if ((m == WM_KEYDOWN || m == WM_KEYUP) && wp >= VK_LEFT && wp <= VK_DOWN) {
    static const uint32_t kCodes[4] = {22, 19, 20, 21};  // left, up, right, down
    CScreenManager* sm = CGuiEngine::Instance()->GetScreenManager();
    sm->HandleInput(m == WM_KEYDOWN ? kUiKeyDown : kUiKeyUp, kCodes[wp - VK_LEFT], 1);
    return 0;
  }
  return RunJobProc(w, m, wp, lp);
}

// Presses the arrow key (its Windows code) on the keypad, then lets the
// screens settle. RunOnUi puts the stage's own procedure back, so the
// keypad's goes on the window for each press.
inline void PressArrow(unsigned vk) {
  HWND w = FindWindowW(u"BrenloScreens", nullptr);
  if (w == nullptr) return;
  SetWindowLongPtrW(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&ArrowKeysProc));
  char script[32];
  std::snprintf(script, sizeof script, "key 0x%02X; idle", vk);
  Host::Script(script);
}

}  // namespace screentest
