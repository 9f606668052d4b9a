// The firmware update trigger against the update driver as a program alone
// has it: which images make which request, the paths as the file system
// names them, the reboot only when the driver took the request.
#include "shell/firmwareupdate.h"

#include <gtest/gtest.h>

#include <ce/hostlink.h>

#include <filesystem>
#include <fstream>

#include "cetest/deviceroot.h"

namespace {

using ce::hostlink::control;

TEST(FirmwareUpdate, ImagesOnDiskAndCardMakeTheirRequest) {
  struct Case {
    const char* legend;
    std::vector<std::string> files;  // under the device root
    uint32_t code;
    std::u16string first, second;
  } cases[] = {
      {"none", {}, 0, u"", u""},
      {"both on the card",
       {"SDMMC/RV340_OS.BIN", "SDMMC/RV340_BL.NB0"},
       0xF23A2008u,
       u"\\SDMMC Card\\RV340_OS.BIN",
       u"\\SDMMC Card\\RV340_BL.NB0"},
      {"system on the disk, loader on the card",
       {"HDD/RV340_OS.BIN", "SDMMC/RV340_BL.NB0"},
       0xF23A2008u,
       u"\\HDD\\RV340_OS.BIN",
       u"\\SDMMC Card\\RV340_BL.NB0"},
      {"the disk before the card",
       {"HDD/RV340_OS.BIN", "SDMMC/RV340_OS.BIN"},
       0xF23A2000u,
       u"\\HDD\\RV340_OS.BIN",
       u""},
      {"loader only, in both fields",
       {"HDD/rv340_bl.nb0"},
       0xF23A2004u,
       u"\\HDD\\rv340_bl.nb0",
       u"\\HDD\\rv340_bl.nb0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    cetest::TempDeviceRoot root("shell_firmware");
    for (const auto& f : c.files) {
      std::filesystem::create_directories((root.path() / f).parent_path());
      std::ofstream(root.path() / f) << "image";
    }
    const FirmwareRequest r = FindFirmwareImages();
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.first, c.first);
    EXPECT_EQ(r.second, c.second);
  }
}

TEST(FirmwareUpdate, RebootsOnlyWhenTheDriverTakesTheRequest) {
  cetest::TempDeviceRoot root("shell_firmware_send");
  int reboots = 0;
  CheckFirmwareUpdate([&] { ++reboots; });
  EXPECT_EQ(reboots, 0);  // no image: nothing sent
  std::filesystem::create_directories(root.path() / "HDD");
  std::ofstream(root.path() / "HDD" / "RV340_OS.BIN") << "image";
  CheckFirmwareUpdate([&] { ++reboots; });
  EXPECT_EQ(reboots, 1);
  EXPECT_EQ(control({"upd0_image"}),
            (std::vector<std::string>{"ok", "4063895552", "\\HDD\\RV340_OS.BIN", ""}));
}

}  // namespace
