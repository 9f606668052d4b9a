// The device's top-level window table, kept by the broker so that programs
// in separate processes share one z-order: even 32-bit handles, owner
// process and thread, rectangles, visibility, top-most and owned windows,
// the foreground, the visible region of each window and the areas a
// window must repaint once uncovered. Not thread-safe: the broker locks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ce/framebuffer.h"

namespace ce::hostlink {

using Box = ce::ScreenRect;

struct TopWindow {
  uint32_t hwnd = 0;
  int slot = -1;         // owner process slot (-1: the host)
  uint32_t process = 0;  // owner process id
  uint32_t thread = 0;
  std::u16string cls, title;
  Box box;
  bool visible = false, topmost = false, tool = false;
  uint32_t owner = 0;  // owner window, 0 for none
};

class WindowTable {
 public:
  // A new window, placed at the top of its band (top-most or not); it keeps
  // w.hwnd when that is even and free, else gets a handle of the table's.
  uint32_t create(TopWindow w);
  bool destroy(uint32_t hwnd);
  const TopWindow* find(uint32_t hwnd) const;
  // First window in z-order (front first) with the class and title; an
  // empty string matches any.
  const TopWindow* find(const std::u16string& cls, const std::u16string& title) const;
  bool show(uint32_t hwnd, bool visible);
  bool move(uint32_t hwnd, const Box& box);
  // Raises the window (and, when `withOwned`, the windows it owns above
  // it) and makes it the foreground.
  bool raise(uint32_t hwnd, bool withOwned);
  // Raises the window alone, the foreground staying where it is.
  bool bring_to_top(uint32_t hwnd);
  // The window that takes the keys: the one activated last among those
  // still shown; 0 for none. A hidden or closed window hands it back to
  // the one activated before it.
  uint32_t foreground() const;
  // Handles front to back.
  const std::vector<uint32_t>& z_order() const { return z_; }
  // The part of the window no visible window above it covers.
  std::vector<Box> visible_region(uint32_t hwnd) const;
  // The visible window under a screen point, 0 for none.
  uint32_t at(int32_t x, int32_t y) const;
  // Areas uncovered since the last call, to be painted by the window.
  std::vector<Box> take_paints(uint32_t hwnd);
  // The windows of a process that ended leave; what they covered is
  // handed to the windows beneath. Returns how many left.
  size_t release_slot(int slot);
  // Windows with uncovered areas not yet taken.
  std::vector<uint32_t> awaiting_paint() const;
  bool set_title(uint32_t hwnd, const std::u16string& title);

 private:
  TopWindow* get(uint32_t hwnd);
  void place_front(uint32_t hwnd);
  // After `area` stopped being covered by `gone`: queue paints for the
  // windows that now show there.
  void expose(const Box& area);

  std::vector<TopWindow> windows_;
  std::vector<uint32_t> z_;  // front first
  std::vector<std::pair<uint32_t, std::vector<Box>>> paints_;
  // Apart from the handles a program gives its own child windows.
  uint32_t next_ = 0x00800000u;
  std::vector<uint32_t> activated_;  // activation order, latest last
};

}  // namespace ce::hostlink
