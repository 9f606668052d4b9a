// The daemon's SDL2 back end under a private Xvfb server: one window at
// twice the size shows every program's windows, a click reaches the window
// under it in its own program, and closing the window ends the session.
// Skipped, naming what is missing, without Xvfb, xdotool or an SDL2 build.
#include <ce/displaybackend.h>
#include <ce/framebuffer.h>
#include <gtest/gtest.h>

#include <memory>
// After gtest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "device.h"
#include "xvfb_server.h"

namespace {

using xvfb_test::on_path;
using xvfb_test::run;
using xvfb_test::Xvfb;

uint16_t shown(Display* d, Window w, int x, int y) {
  XImage* img = XGetImage(d, w, 2 * x, 2 * y, 2, 2, AllPlanes, ZPixmap);
  if (!img) return 0x1234;
  const unsigned long p = XGetPixel(img, 1, 1);
  XDestroyImage(img);
  return ce::rgb_to_565((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// A daemon showing its screen in an SDL2 window on the server, with the
// display setting `screen` (nullptr: the device's own).
std::unique_ptr<device_test::Device> sdl_device(Xvfb& x, const char* screen) {
  ::setenv("DISPLAY", x.display().c_str(), 1);
  ::setenv("TREK_DISPLAY", "sdl", 1);
  if (screen) ::setenv("TREK_SCREEN", screen, 1);
  auto d = std::make_unique<device_test::Device>(false);
  ::unsetenv("TREK_DISPLAY");
  ::unsetenv("TREK_SCREEN");
  return d;
}

// The daemon's window (0 when none came) and its size.
Window device_window(Display* dpy, XWindowAttributes* attrs) {
  const std::string id = xvfb_test::find_window("Trekmoor device");
  if (id.empty()) return 0;
  const Window win = std::stoul(id);
  XGetWindowAttributes(dpy, win, attrs);
  return win;
}

TEST(CehostdDisplay, SdlWindowShowsEveryProgramTwiceAsLargeAndTakesThePen) {
  if (auto why = xvfb_test::missing(ce::display_sdl_built()); !why.empty()) GTEST_SKIP() << why;
  Xvfb x;
  ASSERT_TRUE(x.start());
  auto device = sdl_device(x, nullptr);
  device_test::Device& d = *device;
  ASSERT_FALSE(d.start("screen").empty());
  ASSERT_TRUE(d.said("child: screen "));
  ASSERT_FALSE(d.start("pane").empty());
  ASSERT_TRUE(d.said("child: pane "));
  ASSERT_EQ(d.ctl({"wait-idle"})[0], "ok");

  Display* dpy = XOpenDisplay(x.display().c_str());
  ASSERT_NE(dpy, nullptr);
  XWindowAttributes attrs{};
  const Window win = device_window(dpy, &attrs);
  ASSERT_NE(win, 0u) << d.output();
  EXPECT_EQ(attrs.width, 480);
  EXPECT_EQ(attrs.height, 640);
  // B (red) over A (blue), as the programs drew them.
  uint16_t b = 0, a = 0;
  for (int i = 0; i < 200 && (b != 0xF800 || a != 0x001F); ++i) {
    b = shown(dpy, win, 120, 150);
    a = shown(dpy, win, 120, 10);
    if (b != 0xF800 || a != 0x001F) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(b, 0xF800);
  EXPECT_EQ(a, 0x001F);

  run("xdotool mousemove --window " + std::to_string(win) + " 240 300 click 1");
  EXPECT_TRUE(d.said("child: tap 120 127")) << d.output();

  // Closing the window ends the session.
  xvfb_test::ask_to_close(dpy, win);
  EXPECT_TRUE(d.daemon_ended(10000));
  XCloseDisplay(dpy);
}

// The landscape setting: the window is 640 x 480 and shows the far corner
// of a program's full-screen window.
TEST(CehostdDisplay, SdlWindowFollowsTheDisplaySetting) {
  if (auto why = xvfb_test::missing(ce::display_sdl_built()); !why.empty()) GTEST_SKIP() << why;
  Xvfb x;
  ASSERT_TRUE(x.start());
  auto device = sdl_device(x, "320x240");
  device_test::Device& d = *device;
  ASSERT_FALSE(d.start("wide").empty());
  ASSERT_TRUE(d.said("child: wide "));
  ASSERT_EQ(d.ctl({"wait-idle"})[0], "ok");

  Display* dpy = XOpenDisplay(x.display().c_str());
  ASSERT_NE(dpy, nullptr);
  XWindowAttributes attrs{};
  const Window win = device_window(dpy, &attrs);
  ASSERT_NE(win, 0u) << d.output();
  EXPECT_EQ(attrs.width, 640);
  EXPECT_EQ(attrs.height, 480);
  uint16_t corner = 0;
  for (int i = 0; i < 200 && corner != 0x001F; ++i) {
    corner = shown(dpy, win, 318, 238);
    if (corner != 0x001F) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(corner, 0x001F);
  xvfb_test::ask_to_close(dpy, win);
  EXPECT_TRUE(d.daemon_ended(10000));
  XCloseDisplay(dpy);
}

}  // namespace
