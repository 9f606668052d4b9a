// An owner window for the widgets that records their notices, the
// virtual clock that drives their timers, in-memory kit pictures and the
// PNG snapshots (photoview/ under TREK_SNAPSHOT_DIR, else build/snapshots).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ce/clock.h"
#include "ce/framebuffer.h"
#include "ce/screenhost.h"
#include "ce/uiscript.h"
#include "ce/winuser.h"
#include "media/uibitmap.h"

namespace pvtest {

struct Note {
  UINT message;
  WPARAM w;
  LPARAM l;
};

inline std::vector<Note>& Notes() {
  static std::vector<Note> n;
  return n;
}

// What the owner records: every private notice of the widgets.
inline LRESULT OwnerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m >= 0x400) Notes().push_back({m, wp, lp});
  return DefWindowProcW(w, m, wp, lp);
}

inline std::vector<UINT> NoteMessages() {
  std::vector<UINT> out;
  for (const Note& n : Notes()) out.push_back(n.message);
  return out;
}

// A solid 24-bit picture (blue, green, red bytes) or a mask of one weight.
inline std::unique_ptr<UiBitmap> Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  auto p = std::make_unique<UiBitmap>(0, w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* px = p->pixels + y * p->RowBytes() + x * 3;
      px[0] = b, px[1] = g, px[2] = r;
    }
  return p;
}

inline uint16_t To565(uint8_t r, uint8_t g, uint8_t b) {
  return uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

inline void Snapshot(const std::string& name) {
  const auto pixels = ce::screen_host().frame_buffer().copy();
  const std::string dir = ce::snapshot_dir() + "/photoview";
  std::filesystem::create_directories(dir);
  ce::write_png_565(dir + "/" + name + ".png", pixels.data(), ce::screen_width(),
                    ce::screen_height());
}

inline uint16_t ScreenPixel(int32_t x, int32_t y) {
  return ce::screen_host().frame_buffer().pixel(x, y);
}

class OwnerWindow {
 public:
  OwnerWindow() {
    Notes().clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = &OwnerProc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = u"PhotoviewOwner";
    RegisterClassW(&wc);
    window = CreateWindowExW(0, u"PhotoviewOwner", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320,
                             nullptr, nullptr, nullptr, nullptr);
  }
  ~OwnerWindow() {
    DestroyWindow(window);
    UnregisterClassW(u"PhotoviewOwner", nullptr);
  }
  HWND window = nullptr;
};

inline void PumpAll() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

// The virtual clock a millisecond at a time, the timers run between.
inline void RunFor(uint32_t ms) {
  for (uint32_t i = 0; i < ms; ++i) {
    ce::virtual_clock_advance(1);
    PumpAll();
  }
}

// Paints every window now and returns.
inline void PaintScreen(HWND owner) {
  InvalidateRect(owner, nullptr, TRUE);
  UpdateWindow(owner);
  PumpAll();
}

}  // namespace pvtest
