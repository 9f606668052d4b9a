// The add-media screens run in the test program itself: the library's
// state set as fnAddMediaInit sets it, the picture cache over the look,
// and helpers to find, tap and key the kit's open dialogs from a script.
#pragma once

#include "addmedia.h"
#include "support/addmediafixture.h"

namespace amtest {

class InProcessTest : public AddMediaTest {
 protected:
  void SetUp() override {
    AddMediaTest::SetUp();
    AddMediaState& s = AddMedia();
    s.resources = resources_;
    s.manager = manager_;
    s.library = client_.get();
    s.navLink = &nav_;
    s.player = nullptr;
    UiSetCardInserted(1);
    ASSERT_EQ(UiInitResBitmaps(manager_), 1);
  }
  void TearDown() override {
    if (script_.joinable()) script_.join();
    UiFreeResBitmaps();
    AddMedia() = AddMediaState{};
    AddMediaTest::TearDown();
  }
  // The topmost open kit dialog once `n` are open (bounded), else null.
  static HWND Top(size_t n) {
    HWND top = nullptr;
    WaitFor([&] {
      const auto open = UiOpenDialogs();
      if (open.size() < n) return false;
      top = open[n - 1];
      return true;
    });
    ce::wait_ui_idle(5000);
    return top;
  }
  static void TapAt(int32_t x, int32_t y) {
    ce::input_pen(ce::Pen::kDown, x, y);
    ce::wait_ui_idle(5000);
    ce::input_pen(ce::Pen::kUp, x, y);
    ce::wait_ui_idle(5000);
  }
  static void Key(HWND w, WPARAM vk) {
    PostMessageW(w, WM_KEYDOWN, vk, 0);
    PostMessageW(w, WM_KEYUP, vk, 0);
    ce::wait_ui_idle(5000);
  }
  // Ends every open dialog so a modal run returns.
  static void CloseAll() {
    const auto open = UiOpenDialogs();
    if (!open.empty()) PostMessageW(open.front(), kUiMsgCloseDialogs, 0, 0);
  }
};

}  // namespace amtest
