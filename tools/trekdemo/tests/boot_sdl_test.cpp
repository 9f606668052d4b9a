// The same boot in the SDL2 window under a private Xvfb server: the strip
// and Trekmoor's map on the window's screen. Skipped, naming what is
// missing, without Xvfb, xdotool or an SDL2 build.
#include <gtest/gtest.h>

#include <ce/displaybackend.h>
#include <ce/framebuffer.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "shell/quickbar.h"
#include "trekdemo/boot.h"
#include "xvfb_server.h"

namespace {

namespace fs = std::filesystem;

// Removes the device root however the test ends (a failed ASSERT returns
// early; the root holds a copy of the device's programs).
struct SdlBootRootRemoved {
  fs::path path;
  ~SdlBootRootRemoved() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

TEST(DeviceBootSdl, TheBootShowsInTheWindow) {
  if (auto why = xvfb_test::missing(ce::display_sdl_built()); !why.empty()) GTEST_SKIP() << why;
  const char* bin = std::getenv("TREK_SYSTEM_DIR");
  ASSERT_NE(bin, nullptr) << "run through ctest";
  xvfb_test::Xvfb x;
  ASSERT_TRUE(x.start()) << "Xvfb did not start";
  ::setenv("DISPLAY", x.display().c_str(), 1);
  const fs::path out = fs::path(bin) / ".." / "device_sdl";
  const fs::path root = fs::temp_directory_path() / ("trekboot_sdl_" + std::to_string(::getpid()));
  const SdlBootRootRemoved removed{root};
  fs::remove_all(out);
  trekdemo::BootOptions o;
  o.bin = bin;
  o.device = root.string();
  o.out = out.string();
  o.sdl = true;
  o.tour = "wait 7000\nwait-idle 5000\nsnap boot\nwait 3000\nwait-idle 5000\nsnap later\n";
  std::ostringstream said, errors;
  int32_t rc = -1;
  std::atomic<bool> ended{false};
  std::thread boot([&] {
    rc = trekdemo::RunBoot(o, said, errors);
    ended = true;
  });
  // The broker's window comes up on the X server while the tour runs: looked
  // for until the boot ends, however slowly a loaded machine brings it up.
  bool window = false;
  while (!window && !ended.load()) window = !xvfb_test::find_window("Trekmoor device").empty();
  boot.join();
  ASSERT_EQ(rc, 0) << said.str() << errors.str();
  EXPECT_TRUE(window) << "a window on the X server";
  for (const char* name : {"boot", "later"}) {
    SCOPED_TRACE(name);
    std::vector<uint16_t> px;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(ce::read_png_565((out / (std::string(name) + ".png")).string(), &px, &w, &h));
    int32_t bw, bh;
    const uint16_t* art;
    ASSERT_TRUE(quickbar::ArtBitmap(111, &bw, &bh, &art));  // the battery at 80 %
    int differing = 0;
    for (int32_t r = 0; r < bh; ++r)
      for (int32_t c = 0; c < bw; ++c)
        if (art[r * bw + c] != art[0]) differing += px[(4 + r) * w + 4 + c] != art[r * bw + c];
    EXPECT_EQ(differing, 0);
  }
  ::unsetenv("DISPLAY");
}

}  // namespace
