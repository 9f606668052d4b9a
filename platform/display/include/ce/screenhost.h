// What the window layer asks of whoever owns the screen: the frame buffer
// and the top-level windows' placement, z-order and visible regions. In one
// process the in-process host below serves it; a broker that shares the
// screen between processes installs its own with set_screen_host().
#pragma once

#include <cstdint>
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
};

ScreenHost& screen_host();
// Installs another host (not owned); nullptr goes back to the in-process one.
void set_screen_host(ScreenHost* host);

}  // namespace ce
