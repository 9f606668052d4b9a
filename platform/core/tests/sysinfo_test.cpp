// Screen metrics follow the display setting.
#include <cstdlib>

#include <gtest/gtest.h>

#include "ce/sysinfo.h"

namespace {

TEST(SystemMetrics, ScreenSizeComesFromTheDisplaySetting) {
  const struct {
    const char* setting;  // nullptr: unset
    int cx, cy;
  } cases[] = {
      {nullptr, 240, 320},                        // the device's portrait screen
      {"320x240", 320, 240},                      // the toolbar's landscape tests
      {"320X240", 320, 240}, {"wide", 240, 320},  // not a size: the default
      {"0x240", 240, 320},   {"320x", 240, 320},
  };
  for (const auto& c : cases) {
    if (c.setting)
      ::setenv("TREK_SCREEN", c.setting, 1);
    else
      ::unsetenv("TREK_SCREEN");
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.cx) << (c.setting ? c.setting : "unset");
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), c.cy) << (c.setting ? c.setting : "unset");
  }
  ::unsetenv("TREK_SCREEN");
}

}  // namespace
