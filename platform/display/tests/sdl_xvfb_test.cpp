// The SDL2 back end under a private Xvfb server: the window shows the frame
// buffer at twice its size (read back from the X server), a click and a key
// sent with xdotool arrive as pen and VK, and closing the window is reported.
// Skipped, naming what is missing, without Xvfb, xdotool or an SDL2 build.
#include <ce/displaybackend.h>
#include <ce/screenhost.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "process_maps.h"
#include "xvfb_server.h"
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Recorder : ce::DisplayInput {
  std::mutex m;
  std::vector<std::string> events;
  void pen(ce::PenAction a, int32_t x, int32_t y) override {
    const char* n = a == ce::PenAction::kDown ? "down" : a == ce::PenAction::kUp ? "up" : "move";
    add(std::string("pen ") + n + " " + std::to_string(x) + " " + std::to_string(y));
  }
  void key(uint32_t vk, bool down) override {
    add("key " + std::to_string(vk) + (down ? " down" : " up"));
  }
  void close() override { add("close"); }
  void add(const std::string& e) {
    std::lock_guard lk(m);
    events.push_back(e);
  }
  // Waits (host clock, at most 5 s) until the event has arrived.
  bool saw(const std::string& e) {
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard lk(m);
        for (const auto& x : events)
          if (x == e) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

using xvfb_test::on_path;
using xvfb_test::run;
using xvfb_test::Xvfb;

TEST(SdlBackend, ShowsTheFrameBufferTwiceAsLargeAndTurnsClicksAndKeysIntoInput) {
  if (auto why = xvfb_test::missing(ce::display_sdl_built()); !why.empty()) GTEST_SKIP() << why;
  Xvfb x;
  ASSERT_TRUE(x.start());
  setenv("DISPLAY", x.display().c_str(), 1);
  setenv("TREK_DISPLAY", "sdl", 1);

  // A pattern whose every pixel differs from its neighbours.
  ce::FrameBuffer& fb = ce::screen_host().frame_buffer();
  {
    std::lock_guard lk(fb.lock());
    for (int y = 0; y < ce::kScreenHeight; ++y)
      for (int xx = 0; xx < ce::kScreenWidth; ++xx)
        fb.pixels()[y * ce::kScreenWidth + xx] = ce::rgb_to_565(xx, y & 0xFF, (xx * y) & 0xFF);
    fb.damage({0, 0, ce::kScreenWidth, ce::kScreenHeight});
  }
  Recorder rec;
  std::string error;
  ASSERT_TRUE(ce::display_start(&rec, &error)) << error;
  EXPECT_EQ(ce::display_backend(), "sdl");
  // The window back end and SDL2 came in with the window.
  EXPECT_TRUE(display_test::mapped("libplatform_display_sdl"));
  EXPECT_TRUE(display_test::mapped("libSDL2"));
  ce::display_flush();

  const std::string id = xvfb_test::find_window("Trekmoor device");
  ASSERT_FALSE(id.empty());
  Window win = std::stoul(id);

  Display* d = XOpenDisplay(x.display().c_str());
  ASSERT_NE(d, nullptr);
  XWindowAttributes attrs{};
  XGetWindowAttributes(d, win, &attrs);
  EXPECT_EQ(attrs.width, 480);
  EXPECT_EQ(attrs.height, 640);
  ce::display_flush();
  XImage* img = XGetImage(d, win, 0, 0, 480, 640, AllPlanes, ZPixmap);
  ASSERT_NE(img, nullptr);
  int bad = 0;
  for (int y = 0; y < ce::kScreenHeight; y += 7)
    for (int xx = 0; xx < ce::kScreenWidth; xx += 5) {
      uint16_t want = fb.pixel(xx, y);
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          unsigned long p = XGetPixel(img, 2 * xx + dx, 2 * y + dy);
          uint16_t got = ce::rgb_to_565((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
          bad += got != want;
        }
    }
  EXPECT_EQ(bad, 0);
  XDestroyImage(img);

  run("xdotool mousemove --window " + id + " 240 300 click 1");
  EXPECT_TRUE(rec.saw("pen down 120 150"));
  EXPECT_TRUE(rec.saw("pen up 120 150"));
  run("xdotool windowfocus --sync " + id + " key Return");
  EXPECT_TRUE(rec.saw("key 13 down"));
  EXPECT_TRUE(rec.saw("key 13 up"));

  // What a window manager sends when the user closes the window.
  xvfb_test::ask_to_close(d, win);
  EXPECT_TRUE(rec.saw("close"));
  XCloseDisplay(d);
  ce::display_stop();
  unsetenv("TREK_DISPLAY");
}

TEST(SdlBackend, UnknownBackEndIsRefusedByName) {
  setenv("TREK_DISPLAY", "x11", 1);
  std::string error;
  Recorder rec;
  EXPECT_FALSE(ce::display_start(&rec, &error));
  EXPECT_EQ(error, "TREK_DISPLAY: unknown back end \"x11\" (headless or sdl)");
  unsetenv("TREK_DISPLAY");
  EXPECT_TRUE(ce::display_start(&rec, &error));
  EXPECT_EQ(ce::display_backend(), "headless");
}

}  // namespace
