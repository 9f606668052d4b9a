// The shell as the device's program under the broker daemon: HubdeckV over
// a device root with "Unit.xml" and "Startup.xml" starts the probe
// application in a slot, answers its requests, frees the slot when it ends
// and starts it again at "SHRestartApp". Every wait is bounded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "device.h"

namespace {

namespace fs = std::filesystem;
using device_test::Device;

void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

class ShellDevice : public ::testing::Test {
 protected:
  ShellDevice() {
    const fs::path win = d_.root() / "Windows";
    fs::copy_file(device_test::bin_dir() + "/HubdeckV", win / "HubdeckV.exe");
    fs::create_directories(win / "Slotprobe");
    fs::create_directories(d_.root() / "hdd");
    fs::copy_file(device_test::bin_dir() + "/shell_slotprobe", win / "Slotprobe" / "slotprobe.exe");
    Write(win / "Unit.xml",
          "<?xml version=\"1.0\"?><TolvanexGPS><ModelName>Ranger</ModelName>"
          "<Application ID=\"140\"><FileName>slotprobe.exe</FileName>"
          "<Path>\\Windows\\Slotprobe</Path></Application>"
          "<Application ID=\"141\"><FileName>gone.exe</FileName><Path>\\..\\x</Path>"
          "</Application></TolvanexGPS>");
    Write(win / "Hubdeck" / "Startup.xml",
          "<Shell><Application ID=\"141\"/><Application ID=\"140\"/></Shell>");
  }

  // Lines of `ps` naming the program.
  std::vector<std::string> Processes(const std::string& name) {
    std::vector<std::string> found;
    for (const auto& line : d_.ctl({"ps"}))
      if (line.find(name) != std::string::npos) found.push_back(line);
    return found;
  }

  Device d_{false};
};

TEST_F(ShellDevice, StartsTheListInSlotsAnswersRequestsAndRestartsTheApplication) {
  // On battery: on external power in USB mode 0 the list waits for a restart.
  ASSERT_EQ(d_.ctl({"ac", "off"})[0], "ok");
  ASSERT_EQ(d_.ctl({"start", "\\Windows\\HubdeckV.exe"})[0], "ok");
  ASSERT_TRUE(d_.said("HubdeckV: running")) << d_.output();
  // The probe starts in the first slot (the application outside the root
  // is refused and takes none) and all its requests are answered.
  ASSERT_TRUE(d_.said("slotprobe: slot 0 run 1")) << d_.output();
  ASSERT_TRUE(d_.said("slotprobe: answered")) << d_.output();
  // The shell is the first process, the probe the second: it ended well.
  ASSERT_EQ(Processes("slotprobe.exe").size(), 1u);
  EXPECT_EQ(d_.exit_code(std::to_string(0x40000002u)), 0) << d_.output();
  // Once it ended its slot is free again: the restart starts it in slot 0.
  ASSERT_EQ(d_.ctl({"start", "\\Windows\\Slotprobe\\slotprobe.exe", "restart"})[0], "ok");
  ASSERT_TRUE(d_.said("slotprobe: slot 0 run 2")) << d_.output();
  EXPECT_EQ(d_.exit_code(std::to_string(0x40000004u)), 0) << d_.output();
  // The shell's own window is on the device.
  EXPECT_EQ(d_.ctl({"win_find", "Shell", "Hubdeck"})[0], "ok");
  EXPECT_EQ(Processes("HubdeckV.exe").size(), 1u);
  EXPECT_NE(Processes("HubdeckV.exe")[0].find(" running "), std::string::npos);
}

}  // namespace
