// The booted device in its window (scripts/run.sh --window) under a private
// Xvfb server: one window for the whole device, and a key pressed over it
// reaches the device. Skipped, naming what is missing, without Xvfb,
// xdotool or an SDL2 build.
#include <gtest/gtest.h>

#include <ce/displaybackend.h>
#include <ce/framebuffer.h>

#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "trekdemo/boot.h"
#include "xvfb_server.h"

namespace {

namespace fs = std::filesystem;

struct WindowRootRemoved {
  fs::path path;
  ~WindowRootRemoved() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// Pixels that differ between two snapshots of the same size.
int Differing(const fs::path& a, const fs::path& b) {
  std::vector<uint16_t> pa, pb;
  int32_t wa = 0, ha = 0, wb = 0, hb = 0;
  if (!ce::read_png_565(a.string(), &pa, &wa, &ha) ||
      !ce::read_png_565(b.string(), &pb, &wb, &hb) || wa != wb || ha != hb)
    return -1;
  int n = 0;
  for (size_t i = 0; i < pa.size(); ++i) n += pa[i] != pb[i];
  return n;
}

// Found with scripts/run.sh --window: Trekmoor and the media application
// each opened a window of their own, all three named "Trekmoor device"; the
// last one mapped covered the device with a frozen frame and took its keys.
TEST(DeviceBootWindow, OneWindowShowsTheDeviceAndItsKeysReachIt) {
  if (auto why = xvfb_test::missing(ce::display_sdl_built()); !why.empty()) GTEST_SKIP() << why;
  const char* bin = std::getenv("TREK_SYSTEM_DIR");
  ASSERT_NE(bin, nullptr) << "run through ctest";
  xvfb_test::Xvfb x;
  ASSERT_TRUE(x.start()) << "Xvfb did not start";
  ::setenv("DISPLAY", x.display().c_str(), 1);
  // The snapshots are kept beside the build's programs, as the other boots'.
  const fs::path out = fs::path(bin) / ".." / "device_window";
  const fs::path root = fs::temp_directory_path() / ("trekboot_win_" + std::to_string(::getpid()));
  const WindowRootRemoved removed{root};
  fs::remove_all(out);
  trekdemo::BootOptions o;
  o.bin = bin;
  o.device = root.string();
  o.out = out.string();
  o.window = true;
  std::string socket;
  std::atomic<bool> started{false};
  o.started = [&](const std::string& s) {
    socket = s;
    started = true;
  };
  std::ostringstream said, errors;
  std::atomic<int32_t> rc{-1};
  std::thread boot([&] { rc = trekdemo::RunBoot(o, said, errors); });
  // However the case ends: the boot's own signal handling ends the device.
  struct Ended {
    std::thread& boot;
    std::atomic<bool>& started;
    ~Ended() {
      if (!boot.joinable()) return;
      if (started) ::kill(::getpid(), SIGTERM);
      boot.join();
    }
  } ended{boot, started};
  for (int i = 0; i < 3000 && !started; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(started) << "the broker did not come up";
  const std::string ctl = std::string(bin) + "/cectl --socket '" + socket + "' ";
  // Both applications of "Startup.xml" up and Trekmoor in front; the drive
  // stopped, so only a key changes the map page.
  std::string front;
  for (int i = 0; i < 600; ++i) {
    const std::string ps = xvfb_test::run(ctl + "ps 2>/dev/null");
    const bool both =
        ps.find("Trekmoor.exe") != std::string::npos && ps.find("Sonapix.exe") != std::string::npos;
    const std::vector<std::string> fg = Lines(xvfb_test::run(ctl + "win_foreground 2>/dev/null"));
    if (both && !fg.empty() && fg[0] != "0") front = fg[0];
    if (both && !front.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_FALSE(front.empty()) << "no program in front";
  xvfb_test::run(ctl + "gps stop");
  xvfb_test::run(ctl + "wait-idle 10000");
  std::this_thread::sleep_for(std::chrono::seconds(3));  // host time: the windows map
  xvfb_test::run(ctl + "wait-idle 10000");

  const std::vector<std::string> shown =
      Lines(xvfb_test::run("xdotool search --onlyvisible --name 'Trekmoor device' 2>/dev/null"));
  EXPECT_EQ(shown.size(), 1u) << "windows named \"Trekmoor device\" on the screen";
  ASSERT_FALSE(shown.empty());

  // Escape pressed over the window: the main menu Trekmoor opens at its
  // start closes, or the page in front goes back; the device's screen changes.
  const fs::path before = out / "before.png", settled = out / "settled.png",
                 after = out / "after.png";
  xvfb_test::run(ctl + "snap '" + before.string() + "'");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  xvfb_test::run(ctl + "wait-idle 5000");
  xvfb_test::run(ctl + "snap '" + settled.string() + "'");
  const int still = Differing(before, settled);
  xvfb_test::run("xdotool mousemove --window " + shown[0] + " 240 320");
  xvfb_test::run("xdotool windowfocus --sync " + shown[0] + " key Escape");
  int changed = 0;
  for (int i = 0; i < 50 && changed <= still + 2000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    xvfb_test::run(ctl + "wait-idle 5000");
    xvfb_test::run(ctl + "snap '" + after.string() + "'");
    changed = Differing(settled, after);
  }
  EXPECT_GE(still, 0);
  EXPECT_GT(changed, still + 2000)
      << "the key did not reach the device (" << still << " pixels change by themselves)";

  // Closing the window ends the device.
  Display* dpy = XOpenDisplay(x.display().c_str());
  ASSERT_NE(dpy, nullptr);
  xvfb_test::ask_to_close(dpy, std::stoul(shown[0]));
  for (int i = 0; i < 200 && rc == -1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (rc != -1) boot.join();
  XCloseDisplay(dpy);
  EXPECT_EQ(rc, 0) << said.str() << errors.str();
  ::unsetenv("DISPLAY");
}

}  // namespace
