// Screen metrics follow the display setting; the free memory figure can be
// set by a test.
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

TEST(MemoryStatus, TheFreeFigureCanBeSetAndTheLoadFollows) {
  MEMORYSTATUS real{};
  GlobalMemoryStatus(&real);
  ASSERT_GT(real.dwTotalPhys, 4u << 20);
  ce::set_available_physical_memory(real.dwTotalPhys / 4);
  MEMORYSTATUS set{};
  GlobalMemoryStatus(&set);
  EXPECT_EQ(set.dwAvailPhys, real.dwTotalPhys / 4);
  EXPECT_NEAR(double(set.dwMemoryLoad), 75.0, 1.0);
  ce::set_available_physical_memory(0x1FFFFF);
  GlobalMemoryStatus(&set);
  EXPECT_EQ(set.dwAvailPhys, 0x1FFFFFu);
  ce::set_available_physical_memory(0);  // measured again
  GlobalMemoryStatus(&set);
  EXPECT_EQ(set.dwTotalPhys, real.dwTotalPhys);
  EXPECT_NE(set.dwAvailPhys, 0x1FFFFFu);
}

}  // namespace
