// What the window table and GDI share inside platform_user.
#pragma once

#include <cstdint>
#include <string>

#include "ce/framebuffer.h"
#include "ce/winuser.h"

namespace ce::user {

inline uint32_t handle_id(HWND w) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(w)); }
inline HWND to_hwnd(uint32_t id) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(id)); }

// Where a window's client area sits on the screen and what of it may be
// drawn (screen coordinates): the visible part of its top-level window,
// within its own and its parents' rectangles, without its visible children.
// A null window: the whole screen. False for an unknown window.
bool window_clip(HWND window, int32_t* origin_x, int32_t* origin_y, Region* clip);
// What the text journal names a window by and where its client area sits
// (screen coordinates); false for an unknown window.
struct WindowFacts {
  std::u16string class_name;
  LONG control_id = 0;
  HWND top = nullptr, parent = nullptr;
  ScreenRect client;
};
bool window_facts(HWND window, WindowFacts* out);
// Bumped by every change of placement, visibility or z-order, so a DC knows
// when its cached clip is stale.
uint64_t layout_generation();

// Window DCs for BeginPaint: clipped further to the update region.
HDC make_window_dc(HWND window, const Region* limit);
void release_window_dc(HDC dc);
// Fills the rectangle (client coordinates) of a DC with a class background.
void fill_background(HDC dc, const RECT& r, HBRUSH brush);

// The typing "EDIT" class's procedure (edit.cpp) and the registration of
// the system control classes (dialog.cpp), made when first needed.
LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void register_system_classes();

}  // namespace ce::user
