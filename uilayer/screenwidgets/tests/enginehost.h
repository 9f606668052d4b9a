// A screen under the GUI engine as the device runs it, for tests that
// drive it through the window layer with the input runner: a main window
// on a UI thread of its own, its procedure handing pen, keys, the 100 ms
// tick and the close to the screen manager, the kit's loop until the
// close. Kit y + 23 is the frame buffer's y.
#pragma once

#include <functional>
#include <future>
#include <thread>

#include "ce/winuser.h"
#include "ui/guiengine.h"
#include "ui/layoutreader.h"

namespace wtest {

inline LRESULT EngineHostProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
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
        // The main window's key codes: up 19, right 20, down 21, left 22,
        // Enter 2, Escape 3.
        uint32_t key = 99;
        switch (wp) {
          case VK_UP: key = 19; break;
          case VK_RIGHT: key = 20; break;
          case VK_DOWN: key = 21; break;
          case VK_LEFT: key = 22; break;
          case VK_RETURN: key = 2; break;
          case VK_ESCAPE: key = 3; break;
          default: break;
        }
        sm->HandleInput(m == WM_KEYDOWN ? kUiKeyDown : kUiKeyUp, key, data);
        return 0;
      }
      case WM_TIMER: sm->HandleInput(kUiTick, 0, 0); return 0;
      case WM_CLOSE: sm->HandleInput(kUiClose, 0, 0); break;
      default: break;
    }
  }
  return DefWindowProcW(w, m, wp, lp);
}

class EngineHost {
 public:
  // `build` makes and adds the screen once the kit is up (false fails the
  // start); `after` runs when the loop has ended, before the engine goes.
  // Both run on the UI thread.
  bool Start(std::function<bool(PegKit&)> build, std::function<void(PegKit&)> after,
             LayoutReader* reader = nullptr) {
    std::promise<HWND> ready;
    m_ui = std::thread([&ready, build, after, reader] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = EngineHostProc;
      wc.lpszClassName = u"EngineHostMain";
      RegisterClassW(&wc);
      HWND w = CreateWindowExW(0, u"EngineHostMain", u"", 0, 0, 23, 240, 297, nullptr, nullptr,
                               nullptr, nullptr);
      SetTimer(w, 1, 100, nullptr);  // the kit's tick
      CGuiEngine* e = CGuiEngine::Instance();
      e->Init(w, 1, 0, 240, 297, 3, 300000);
      e->SetLayoutReader(reader);
      e->SetUp(false);
      PegKit* kit = e->GetScreenManager()->Kit();
      const bool built = build(*kit);
      ready.set_value(built ? w : nullptr);
      if (built) e->SetUp(true);  // the loop, until the close
      after(*kit);
      e->SetLayoutReader(nullptr);
      e->Shutdown();
      CGuiEngine::Destroy();
      DestroyWindow(w);
    });
    m_window = ready.get_future().get();
    if (!m_window) m_ui.join();
    return m_window != nullptr;
  }
  // Closes the window and waits for the UI thread.
  void Stop() {
    if (m_window) PostMessageW(m_window, WM_CLOSE, 0, 0);
    if (m_ui.joinable()) m_ui.join();
    m_window = nullptr;
  }
  ~EngineHost() { Stop(); }

 private:
  std::thread m_ui;
  HWND m_window = nullptr;
};

}  // namespace wtest
