// Video clips for the players over the real media player library: a 3GP
// made by the ffmpeg CLI (two seconds of lime, two of red, with a tone),
// the library installed over the double, and the screen read back where
// the player draws.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "ce/clock.h"
#include "ce/framebuffer.h"
#include "ce/module.h"
#include "ce/screenhost.h"
#include "ce/uiscript.h"
#include "ce/winuser.h"

namespace amtest {

inline bool HaveTool(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The 3GP clip at `out`; `cut` keeps only its first half, which loses the
// index at the end of the file.
inline bool Write3gp(const std::filesystem::path& out, bool cut) {
  std::filesystem::create_directories(out.parent_path());
  const std::string command =
      "ffmpeg -v error -y -f lavfi -i color=c=lime:s=176x144:r=10:d=2 -f lavfi -i "
      "color=c=red:s=176x144:r=10:d=2 -f lavfi -i sine=frequency=440:sample_rate=16000:d=4 "
      "-filter_complex '[0:v][1:v]concat=n=2:v=1:a=0[v]' -map '[v]' -map 2:a -c:v mpeg4 -q:v 2 "
      "-c:a aac -ac 1 -f 3gp '" +
      out.string() + "'";
  if (std::system(command.c_str()) != 0) return false;
  if (cut) std::filesystem::resize_file(out, std::filesystem::file_size(out) / 2);
  return true;
}

// Copies the built "Playcore.dll" over the double in `system`; false when
// it was not built.
inline bool InstallRealPlaycore(const std::filesystem::path& system) {
  const char* env = std::getenv("TREK_SYSTEM_DIR");
  const std::filesystem::path built = env ? env : ce::system_dir();
  if (!std::filesystem::exists(built / "Playcore.dll")) return false;
  std::filesystem::copy_file(built / "Playcore.dll", system / "Playcore.dll",
                             std::filesystem::copy_options::overwrite_existing);
  return true;
}

// Moves the virtual clock in small steps with a little real time for the
// player's threads, until `done` or `ms` of device time.
inline bool RunPlaying(const std::function<bool()>& done, int ms) {
  for (int t = 0; t < ms; t += 5) {
    if (done()) return true;
    ce::virtual_clock_advance(5);
    ce::wait_ui_idle(5000);
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  return done();
}

struct ScreenRgb {
  int r, g, b;
};
inline ScreenRgb ScreenAt(int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= ce::screen_width() || y >= ce::screen_height()) return {-255, 0, 0};
  const auto pixels = ce::screen_host().frame_buffer().copy();
  const uint16_t p = pixels[size_t(y) * size_t(ce::screen_width()) + size_t(x)];
  return {(p >> 11) * 255 / 31, ((p >> 5) & 63) * 255 / 63, (p & 31) * 255 / 31};
}
inline bool Near(ScreenRgb c, int r, int g, int b) {
  return std::abs(c.r - r) < 60 && std::abs(c.g - g) < 60 && std::abs(c.b - b) < 60;
}
// The middle of the player's canvas on the screen.
inline POINT CanvasMiddle(HWND canvas) {
  RECT r{-1, -1, -1, -1};
  if (canvas) GetWindowRect(canvas, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}
inline bool CanvasShows(HWND canvas, int r, int g, int b) {
  const POINT m = CanvasMiddle(canvas);
  return Near(ScreenAt(m.x, m.y), r, g, b);
}

}  // namespace amtest
