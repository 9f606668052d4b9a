// Helpers of the engine tests: a main window of the window layer with a
// plain window procedure, the engine run on a UI thread of its own for
// scripted input, and a pack file placed in the device's application
// folder.
#pragma once

#include <cstdio>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "ce/files.h"
#include "ce/winuser.h"
#include "ui/guiengine.h"

namespace enginetest {

inline LRESULT PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProcW(w, m, wp, lp);
}

// A 240 x 297 window of class `name` (registered on first use) at (0, top).
inline HWND PlainWindow(const char16_t* name, int top = 0) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = name;
  RegisterClassW(&wc);  // a second registration fails harmlessly
  return CreateWindowExW(0, name, u"", 0, 0, top, 240, 297, nullptr, nullptr, nullptr, nullptr);
}

// A main window's procedure that hands pen, keys and the close to the
// screen manager, with its own key codes: Escape 3, Enter 2, Down 21.
inline LRESULT InputProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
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
        const uint32_t key = wp == VK_ESCAPE ? 3 : wp == VK_RETURN ? 2 : wp == VK_DOWN ? 21 : 99;
        sm->HandleInput(m == WM_KEYDOWN ? kUiKeyDown : kUiKeyUp, key, data);
        return 0;
      }
      case WM_CLOSE: sm->HandleInput(kUiClose, 0, 0); break;
      default: break;
    }
  }
  return DefWindowProcW(w, m, wp, lp);
}

// The engine in a 240 x 297 main window below a 23-pixel bar, like the
// application's, with InputProc, its loop on a UI thread until Stop (or
// the destructor). `build` adds the screens on that thread before the loop.
class ScriptedEngine {
 public:
  explicit ScriptedEngine(const std::function<void(CScreenManager*)>& build) {
    std::promise<HWND> ready;
    m_ui = std::thread([&] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = InputProc;
      wc.lpszClassName = u"ScriptedEngine";
      RegisterClassW(&wc);  // a second registration fails harmlessly
      HWND w = CreateWindowExW(0, u"ScriptedEngine", u"", 0, 0, 23, 240, 297, nullptr, nullptr,
                               nullptr, nullptr);
      CGuiEngine* e = CGuiEngine::Instance();
      e->Init(w, 1, 0, 240, 297, 3, 300000);
      e->SetUp(false);
      build(e->GetScreenManager());
      ready.set_value(w);
      e->SetUp(true);  // the loop, until the close
      e->Shutdown();
      CGuiEngine::Destroy();
      DestroyWindow(w);
    });
    m_window = ready.get_future().get();
  }
  ScriptedEngine(const ScriptedEngine&) = delete;
  ScriptedEngine& operator=(const ScriptedEngine&) = delete;
  ~ScriptedEngine() { Stop(); }
  void Stop() {
    if (!m_ui.joinable()) return;
    PostMessageW(m_window, WM_CLOSE, 0, 0);
    m_ui.join();
  }

 private:
  std::thread m_ui;
  HWND m_window = nullptr;
};

// Writes "\hdd\app\images.bin"; its host path in *host. False when it
// cannot be written. Under a cetest::TempDeviceRoot of the case's own: the
// tests' default root is shared with every case running beside it.
inline bool PlaceAppPack(const void* bytes, size_t size, std::string* host) {
  CreateDirectoryW(u"\\hdd", nullptr);
  CreateDirectoryW(u"\\hdd\\app", nullptr);
  if (!ce::resolve_device_path("\\hdd\\app\\images.bin", *host)) return false;
  FILE* f = std::fopen(host->c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace enginetest
