// The device host under the broker: one program registers the toolbar
// driver, another opens it and sees the same driver; calls keep their
// caller's last error and a blocking wait holds only its caller.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "device.h"

namespace {

namespace fs = std::filesystem;

TEST(DeviceHost, DriverRegisteredByOneProgramServesAnother) {
  ::setenv("TREK_DEVICEHOST", "1", 1);
  ::setenv("TREK_DRIVER_DIR", DEVICEHOST_DRIVER_DIR, 1);
  device_test::Device d(false);
  ::unsetenv("TREK_DEVICEHOST");
  ::unsetenv("TREK_DRIVER_DIR");
  const fs::path win = d.root() / "Windows";
  fs::copy_file(device_test::bin_dir() + "/devicehost", win / "devicehost.exe");
  fs::copy_file(device_test::bin_dir() + "/devicehost_probe", win / "probe.exe");
  ASSERT_EQ(d.ctl({"start", "\\Windows\\devicehost.exe"})[0], "ok");
  const std::string first = d.ctl({"start", "\\Windows\\probe.exe", "register"})[1];
  EXPECT_EQ(d.exit_code(first), 0) << d.output();
  EXPECT_TRUE(d.said("registered 1"));
  EXPECT_TRUE(d.said("window 1"));
  EXPECT_TRUE(d.said("added 1 id 7"));
  const std::string second = d.ctl({"start", "\\Windows\\probe.exe", "look"})[1];
  EXPECT_EQ(d.exit_code(second), 0) << d.output();
  EXPECT_TRUE(d.said("found 1 x 33 bytes 628")) << d.output();
  EXPECT_TRUE(d.said("areas 7 fast 1")) << d.output();
  EXPECT_TRUE(d.said("bad 0 error 1")) << d.output();
  EXPECT_TRUE(d.said("link wait 0")) << d.output();
  // Link mode 0 takes no NMEA.
  EXPECT_TRUE(d.said("nmea written 0")) << d.output();
}

}  // namespace
