// Helpers of the screen tests: the shell's main window ("Shell",
// "Hubdeck") on the device's screen, with a plain window procedure, and
// the shell's GUI engine started over the shell's screen tables.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "ce/winuser.h"
#include "peg/pegmessage.h"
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

// Runs screen `id` modally through the navigator; `act` runs once the run
// has shown the screen (a message posted before the run, handled by it).
inline void RunShown(int id, const std::function<void()>& act) {
  struct Probe : PegWindow {
    Probe() : PegWindow(PegRect{0, 0, 0, 0}) {}
    const std::function<void()>* act = nullptr;
    int Message(const PegMessage&) override {
      (*act)();
      return 0;
    }
  } probe;
  probe.act = &act;
  ShellScreenNavigator* n = ShellScreenNavigator::Current();
  ASSERT_NE(n, nullptr);
  n->SetOpenedHook([&probe, id](int opened) {
    EXPECT_EQ(opened, id);
    PegMessage m(33, &probe, 0);
    PegThing::MessageQueue()->Post(m);
  });
  n->RunScreen(id);
  n->SetOpenedHook(nullptr);
}

}  // namespace screentest
