// The power controller's own device calls against the device as a program
// alone has it (the broker in process): power-off flushes the file systems
// before "PWR1:" powers off, the key lock reaches "PWR1:" and the platform,
// and the watchdog start reaches the kernel.
#include <gtest/gtest.h>

#include <ce/hostlink.h>
#include <ce/kernel.h>

#include <string>
#include <vector>

#include "shell/powercontroller.h"

namespace {

using ce::hostlink::control;

int Figure(const std::vector<std::string>& answer, size_t i) { return std::stoi(answer.at(i)); }

TEST(ShellPowerDevices, PowerOffFlushesTheFileSystemsThenPowersOff) {
  PowerDevices d;
  const auto notices = control({"fs_power"});
  const auto pwr = control({"pwr1"});
  EXPECT_TRUE(d.PowerOff());
  const auto after = control({"fs_power"});
  EXPECT_EQ(Figure(after, 1), Figure(notices, 1) + 1);
  EXPECT_EQ(after[2], "2");
  EXPECT_EQ(Figure(control({"pwr1"}), 3), Figure(pwr, 3) + 1);
}

TEST(ShellPowerDevices, KeyLockReachesTheDriverAndThePlatform) {
  PowerDevices d;
  ASSERT_TRUE(d.SetKeyLock(0));
  EXPECT_EQ(control({"pwr1"})[2], "1");
  EXPECT_EQ(control({"keylock"})[1], "1");
  ASSERT_TRUE(d.SetKeyLock(1));
  EXPECT_EQ(control({"pwr1"})[2], "0");
  EXPECT_EQ(control({"keylock"})[1], "0");
}

TEST(ShellPowerDevices, WatchdogStartTakesTheHandleAndFlags) {
  PowerDevices d;
  const int starts = Figure(control({"watchdog"}), 1);
  EXPECT_TRUE(d.StartWatchdog(ce::from_h32(0x5A5A), 0));
  EXPECT_EQ(control({"watchdog"}),
            (std::vector<std::string>{"ok", std::to_string(starts + 1), "23130", "0"}));
  // A slot without a watchdog: refused, nothing started.
  EXPECT_FALSE(d.StartWatchdog(nullptr, 0));
  EXPECT_EQ(Figure(control({"watchdog"}), 1), starts + 1);
}

}  // namespace
