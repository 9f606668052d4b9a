// Helpers of the screen tests: the shell's main window ("Shell",
// "Hubdeck") on the device's screen, with a plain window procedure, and
// the shell's GUI engine started over the shell's screen tables.
#pragma once

#include <gtest/gtest.h>

#include "ce/winuser.h"
#include "shell/layoutprovider.h"
#include "shell/shellcontrolfactory.h"
#include "shell/shellguiengine.h"
#include "shell/shellkeymapper.h"
#include "ui/widgetbuilders.h"

namespace screentest {

inline LRESULT PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProcW(w, m, wp, lp);
}

inline HWND MainWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = u"Shell";
  RegisterClassW(&wc);  // a second registration fails harmlessly
  RegisterWidgetBuilders();
  return CreateWindowExW(0, u"Shell", u"Hubdeck", 0, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                         nullptr);
}

// Setup and Start(0) of the shell's GUI engine on `window`.
inline void StartEngine(HWND window, ShellKeyMapper* keys) {
  CShellGuiEngine* e = CShellGuiEngine::Instance();
  ASSERT_TRUE(e->Setup(window, 1, 1, 240, 320, 3, 300000));
  e->SetLayoutProvider(CShellLayoutProvider::Shell());
  e->SetKeyMapper(keys);
  e->SetControlFactory(ShellControlFactory::Instance());
  ASSERT_TRUE(e->Start(0));
}

}  // namespace screentest
