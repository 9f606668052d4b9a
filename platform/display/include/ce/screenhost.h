// What the window layer asks of whoever owns the screen: the frame buffer
// and the top-level windows' placement, z-order and visible regions. In one
// process the in-process host below serves it; a broker that shares the
// screen between processes installs its own with set_screen_host().
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ce/framebuffer.h"

namespace ce {

// Parts of windows that became visible (screen coordinates), per window.
using Exposures = std::vector<std::pair<uint32_t, Region>>;

class ScreenHost {
 public:
  virtual ~ScreenHost() = default;
  virtual FrameBuffer& frame_buffer() = 0;
  // Adds or changes a top-level window; to_top raises it above every other.
  // Returns what the change uncovered of any window, itself included.
  virtual Exposures place_window(uint32_t id, const ScreenRect& rect, bool visible,
                                 bool to_top) = 0;
  virtual Exposures remove_window(uint32_t id) = 0;
  // The part of the window that no window above covers, clipped to the screen.
  virtual Region visible_region(uint32_t id) = 0;
  // The topmost visible window under the point; 0 when none.
  virtual uint32_t window_at(int32_t x, int32_t y) = 0;
  // Top first.
  virtual std::vector<uint32_t> z_order() = 0;
  // The class and title other programs find a top-level window by; given
  // before the window is first placed. Nothing to do when the screen is
  // this program's alone.
  virtual void name_window(uint32_t, const std::u16string&, const std::u16string&) {}
  // A window made topmost stays in front of every other program's windows;
  // told before the window is first placed.
  virtual void keep_on_top(uint32_t) {}
  // Another program's top-level window with the class and title (empty
  // matches any), with its process id; 0 when none or when alone.
  virtual uint32_t find_other(const std::u16string&, const std::u16string&, uint32_t*) { return 0; }
  // The thread and process of another program's window; false when none.
  virtual bool other_owner(uint32_t, uint32_t*, uint32_t*) { return false; }
  // Shows or hides another program's window: whether it was visible
  // (false also when there is none).
  virtual bool show_other(uint32_t, bool) { return false; }
  // Raises another program's window (handle | 1: with the windows it owns)
  // and makes it the foreground; false when there is none.
  virtual bool raise_other(uint32_t) { return false; }
  // Makes one of this program's top-level windows (already placed) the
  // foreground, raising the windows it owns too when asked.
  virtual void activate(uint32_t, bool) {}
  // The device's foreground window when the screen is shared (0: none);
  // false when the screen is this program's alone.
  virtual bool foreground(uint32_t*) { return false; }
};

ScreenHost& screen_host();
// Installs another host (not owned); nullptr goes back to the in-process one.
void set_screen_host(ScreenHost* host);

}  // namespace ce
