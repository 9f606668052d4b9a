// The engine driven as a user meets it: a script of taps, drags and keys
// played into the window layer reaches a hand-made screen as kit messages,
// and what the screen draws lands centred on the device's frame buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "ce/framebuffer.h"
#include "ce/screenhost.h"
#include "ce/uiscript.h"
#include "ui/guiengine.h"

namespace {

LRESULT MainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  CScreenManager* sm = CGuiEngine::Instance()->GetScreenManager();
  if (sm && sm->Kit()) {
    const auto code = static_cast<uint32_t>(wp);
    const auto data = static_cast<uint32_t>(lp);
    switch (m) {
      case WM_LBUTTONDOWN: sm->HandleInput(kUiLeftDown, code, data); return 0;
      case WM_LBUTTONUP: sm->HandleInput(kUiLeftUp, code, data); return 0;
      case WM_MOUSEMOVE: sm->HandleInput(kUiPointerMove, code, data); return 0;
      case WM_KEYDOWN:
      case WM_KEYUP: {
        // The window procedure's own key codes: escape 3, enter 2, down 21.
        uint32_t key = wp == VK_ESCAPE ? 3 : wp == VK_RETURN ? 2 : wp == VK_DOWN ? 21 : 99;
        sm->HandleInput(m == WM_KEYDOWN ? kUiKeyDown : kUiKeyUp, key, data);
        return 0;
      }
      case WM_CLOSE: sm->HandleInput(kUiClose, 0, 0); break;
      default: break;
    }
  }
  return DefWindowProcW(w, m, wp, lp);
}

// A screen that records the kit messages reaching it and turns its
// background to colour index 4 on a pen down.
class RecordingScreen : public CUiWindow {
 public:
  RecordingScreen(std::vector<int>* seen) : CUiWindow(PegRect{0, 0, 239, 296}, 7), m_seen(seen) {}
  int Message(CUiMessage& m) override {
    const uint16_t t = m.GetType();
    if (t == 9 || t == 10 || t == 11 || t == 33 || t == 34) {
      m_seen->push_back(t);
      if (t == 33 || t == 34) m_seen->push_back(m.GetParam());
    }
    if (t == 10) SetColor(0, 4);
    return kUiNotHandled;
  }

 private:
  std::vector<int>* m_seen;
};

TEST(GuiEngineScript, ScriptedPenAndKeysReachTheScreen) {
  std::vector<int> seen;
  std::promise<HWND> ready;
  std::atomic<uint16_t> before{0};
  std::thread ui([&] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = MainProc;
    wc.lpszClassName = u"UiMain";
    RegisterClassW(&wc);
    // Below a 23-pixel bar, like the application's main window.
    HWND w =
        CreateWindowExW(0, u"UiMain", u"", 0, 0, 23, 240, 297, nullptr, nullptr, nullptr, nullptr);
    CGuiEngine* e = CGuiEngine::Instance();
    e->Init(w, 1, 0, 240, 297, 3, 300000);
    e->SetUp(false);
    auto* screen = new RecordingScreen(&seen);
    e->GetScreenManager()->AddScreen(screen, true);
    e->GetScreenManager()->GetPresentationManager()->SetCurrent(screen);
    before = screen->GetKitObject()->ColourValue(0);
    ready.set_value(w);
    e->SetUp(true);  // the loop, until the close
    e->Shutdown();
    CGuiEngine::Destroy();
    DestroyWindow(w);
  });
  HWND w = ready.get_future().get();
  std::string error;
  const bool ok = ce::run_ui_script(
      "idle; drag 100 150 110 150 2; idle; key 0x28; key 0x1B; key 0x41; idle; "
      "snap uilayer_engine_tapped",
      &error);
  const uint16_t centre = ce::screen_host().frame_buffer().pixel(120, 23 + 148);
  PostMessageW(w, WM_CLOSE, 0, 0);
  ui.join();
  ASSERT_TRUE(ok) << error;
  // Down, moves (merged while pending), up; then down (21 -> 607) and
  // escape, each pressed and released; the unknown key posts nothing.
  std::vector<int> got;
  for (int t : seen)
    if (t != 9 || (!got.empty() && got.back() != 9)) got.push_back(t);
  const std::vector<int> want = {10, 9, 11, 33, 607, 34, 607, 33, 3, 34, 3};
  EXPECT_EQ(got, want);
  // The pen down recoloured the screen, which reached the frame buffer.
  EXPECT_NE(centre, before.load());
}

}  // namespace
