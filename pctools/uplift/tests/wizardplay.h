// The wizard's screens as a user meets them in the tests: scripts played
// through the input runner, taps on the middle of a control, its text.
#pragma once

#include <ce/uiscript.h>
#include <gtest/gtest.h>
#include <ce/windlg.h>
#include <ce/winuser.h>
#include <windows.h>

#include <string>

namespace uplift_test {

inline void Play(const std::string& script) {
  std::string error;
  ASSERT_TRUE(ce::run_ui_script(script, &error)) << error;
}

// Taps the middle of a control of a dialog (the sheet for its buttons).
inline void Tap(HWND dialog, int id) {
  RECT r{};
  ASSERT_TRUE(GetWindowRect(GetDlgItem(dialog, id), &r)) << id;
  Play("tap " + std::to_string((r.left + r.right) / 2) + " " +
       std::to_string((r.top + r.bottom) / 2) + "; idle");
}

inline std::u16string Text(HWND dialog, int id) {
  WCHAR buffer[4096] = {};
  GetDlgItemTextW(dialog, id, buffer, 4096);
  return buffer;
}

}  // namespace uplift_test
