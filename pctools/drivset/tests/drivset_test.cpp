// Drivset's steps in process: the command line, the device list, and what
// each device's driver state and the INF's version lead to in the hive.
#include "drivset/drivset.h"

#include <ce/pcsystem.h>
#include <ce/setupapi.h>
#include <ce/winuser.h>

#include "drivset_fixture.h"

using drivset_test::kHardware;

namespace {

class Drivset : public drivset_test::Root {
 protected:
  void SetUp() override {
    Root::SetUp();
    ce::set_pc_program_path(u"C:\\Pkg\\Drv\\Drivset.exe");
    ce::set_message_box_hook(
        [this](const std::u16string& text, const std::u16string& caption, UINT type) {
          boxes.push_back({text, caption, type});
          return IDOK;
        });
  }
  void TearDown() override {
    ce::set_message_box_hook({});
    ce::set_pc_program_path(u"");
    Root::TearDown();
  }
  // Gives the device a loaded driver of that version ("" for none).
  void Device(const char16_t* instance, const std::string& loaded) {
    ASSERT_TRUE(ce::pnp_add_device(kHardware, instance));
    if (loaded.empty()) return;
    ASSERT_TRUE(Driver("Windows/System32/drivers/old.sys", loaded));
    ASSERT_TRUE(ce::pnp_set_driver(kHardware, instance, u"oldusb", u"System32\\drivers\\old.sys"));
  }
  // The version of the driver the device has now, through the service manager.
  uint64_t Installed(const char16_t* instance) {
    HDEVINFO set =
        SetupDiGetClassDevsW(nullptr, kHardware, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    uint64_t v = 0;
    for (DWORD i = 0;; ++i) {
      SP_DEVINFO_DATA d{};
      d.cbSize = sizeof d;
      if (!SetupDiEnumDeviceInfo(set, i, &d)) break;
      WCHAR id[512];
      SetupDiGetDeviceInstanceIdW(set, &d, id, 512, nullptr);
      if (std::u16string(id) == std::u16string(kHardware) + u"\\" + instance)
        v = drivset::InstalledDriverVersion(set, &d);
    }
    SetupDiDestroyDeviceInfoList(set);
    return v;
  }
  std::string Last(const char16_t* instance) {
    return ce::to_utf8(ce::pnp_node_text(kHardware, instance, u"LastInstall"));
  }
  struct Box {
    std::u16string text, caption;
    UINT type;
  };
  std::vector<Box> boxes;
};

constexpr uint64_t V(uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
  return a << 48 | b << 32 | c << 16 | d;
}

}  // namespace

TEST_F(Drivset, WithoutAUsableHardwareIdTheUsageBoxShows) {
  const std::vector<std::vector<std::u16string>> bad = {
      {}, {u""}, {std::u16string(200, u'X')}, {u"", u"C:\\Drv\\ksd.inf"}};
  for (const auto& args : bad) {
    boxes.clear();
    EXPECT_EQ(drivset::Run(args), drivset::kUsageExit);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Usage: Drivset.exe HardwareID [FullDriverPath]");
    EXPECT_EQ(boxes[0].caption, u"Drivset");
    EXPECT_EQ(boxes[0].type, MB_ICONINFORMATION);
  }
  // 199 characters are still an identifier: no device has it.
  boxes.clear();
  EXPECT_EQ(drivset::Run({std::u16string(199, u'X')}), 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Drivset, AnIdentifierThatCannotNameANodeFailsTheList) {
  for (const char16_t* id : {u"USB\\\\VID_1234", u"\\USB", u"USB\\"})
    EXPECT_EQ(drivset::Run({id}), -1) << ce::to_utf8(id);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Drivset, NoPresentDeviceInstallsNothing) {
  DRIVSET_NEED_MINGW();
  Inf("Pkg/Drv/ksd.inf", "2.0.0.0");
  ASSERT_TRUE(Driver("Pkg/Drv/amd64/ksdusb.sys", "2,0,0,0"));
  EXPECT_EQ(drivset::Run({kHardware, u"C:\\Pkg\\Drv\\ksd.inf"}), 0);
  // A device unplugged before is no longer present.
  ASSERT_TRUE(ce::pnp_add_device(kHardware, u"01400001"));
  ce::pnp_set_present(kHardware, u"01400001", false);
  EXPECT_EQ(drivset::Run({kHardware, u"C:\\Pkg\\Drv\\ksd.inf"}), 0);
  EXPECT_EQ(Last(u"01400001"), "");
  EXPECT_FALSE(std::filesystem::exists(host("Windows/System32/drivers/ksdusb.sys")));
  EXPECT_FALSE(std::filesystem::exists(host("Windows/INF")));
}

TEST_F(Drivset, LoadedDriverAgainstTheInfAndTheSystemsDrivers) {
  DRIVSET_NEED_MINGW();
  struct Case {
    const char* name;
    std::string loaded;  // file version of the loaded driver, "" for none
    std::string system;  // DriverVer of an installed INF, "" for none
    bool infGiven;
    std::string infBinary;  // the INF's ksdusb.sys version, "" for a non-driver file
    const char* last;       // what the node records
    uint64_t after;         // the device's driver version then
  } cases[] = {
      {"older loaded: updated", "1,0,0,0", "", true, "2,0,0,0", "update-driver", V(2, 0, 0, 0)},
      {"same loaded: left", "2,0,0,0", "", true, "2,0,0,0", "", V(2, 0, 0, 0)},
      {"newer loaded: left", "3,1,0,0", "", true, "2,0,0,0", "", V(3, 1, 0, 0)},
      {"loaded, no INF: left", "1,0,0,0", "", false, "2,0,0,0", "", V(1, 0, 0, 0)},
      {"none, INF: updated", "", "", true, "2,0,0,5", "update-driver", V(2, 0, 0, 5)},
      {"none, system as new: installed", "", "2.0.0.0", true, "2,0,0,0", "install-device",
       V(1, 5, 0, 0)},
      {"none, system older: updated", "", "1.9.0.0", true, "2,0,0,0", "update-driver",
       V(2, 0, 0, 0)},
      {"none, no INF: system's", "", "1.0.0.0", false, "2,0,0,0", "install-device", V(1, 5, 0, 0)},
      {"none, no INF, none in system", "", "", false, "2,0,0,0", "", 0},
      {"INF without a driver, loaded: left", "1,0,0,0", "", true, "", "", V(1, 0, 0, 0)},
      {"INF without a driver, none: system's", "", "3.0.0.0", true, "", "install-device",
       V(1, 5, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Device(u"01400001", c.loaded);
    Inf("Pkg/Drv/ksd.inf", "2.0.0.0");
    ASSERT_TRUE(c.infBinary.empty() ? Driver("Pkg/Drv/amd64/ksdusb.sys", "9,0,0,0", 1)
                                    : Driver("Pkg/Drv/amd64/ksdusb.sys", c.infBinary));
    if (!c.system.empty()) {
      // The system's INF carries its own binary, version 1.5.
      Inf("Windows/INF/sys.inf", c.system, "sysusb");
      ASSERT_TRUE(Driver("Windows/INF/amd64/ksdusb.sys", "1,5,0,0"));
    }
    std::vector<std::u16string> args{kHardware};
    if (c.infGiven) args.push_back(u"C:\\Pkg\\Drv\\ksd.inf");
    EXPECT_EQ(drivset::Run(args), 1);
    EXPECT_EQ(Last(u"01400001"), c.last);
    EXPECT_EQ(Installed(u"01400001"), c.after);
    if (std::string(c.last) == "update-driver") {
      // The INF joined the installed ones.
      EXPECT_EQ(ce::pnp_node_text(kHardware, u"01400001", u"InfPath"), u"C:\\Pkg\\Drv\\ksd.inf");
      EXPECT_TRUE(std::filesystem::exists(host("Windows/INF/oem0.inf")));
    }
  }
}

TEST_F(Drivset, EveryPresentDeviceIsCountedAndHandled) {
  DRIVSET_NEED_MINGW();
  Device(u"01400001", "1,0,0,0");
  Device(u"01400002", "");
  Device(u"01400003", "");
  ce::pnp_set_present(kHardware, u"01400003", false);
  Inf("Pkg/Drv/ksd.inf", "2.0.0.0");
  ASSERT_TRUE(Driver("Pkg/Drv/amd64/ksdusb.sys", "2,0,0,0"));
  EXPECT_EQ(drivset::Run({kHardware, u"C:\\Pkg\\Drv\\ksd.inf"}), 2);
  EXPECT_EQ(Installed(u"01400001"), V(2, 0, 0, 0));
  EXPECT_EQ(Installed(u"01400002"), V(2, 0, 0, 0));
  EXPECT_EQ(Last(u"01400003"), "");
  // A second run finds both as new as the INF and leaves them.
  ce::pnp_set_present(kHardware, u"01400003", false);
  std::filesystem::remove(host("Windows/INF/oem0.inf"));
  EXPECT_EQ(drivset::Run({kHardware, u"C:\\Pkg\\Drv\\ksd.inf"}), 2);
  EXPECT_FALSE(std::filesystem::exists(host("Windows/INF/oem0.inf")));
}

TEST_F(Drivset, AMissingOrOverlongInfIsAsIfNoneWereGiven) {
  DRIVSET_NEED_MINGW();
  Device(u"01400001", "1,0,0,0");
  const std::u16string overlong = u"C:\\" + std::u16string(260, u'a') + u".inf";
  for (const std::u16string& inf : {std::u16string(u"C:\\Pkg\\Drv\\missing.inf"), overlong}) {
    EXPECT_EQ(drivset::Run({kHardware, inf}), 1);
    EXPECT_EQ(Last(u"01400001"), "");
    EXPECT_EQ(Installed(u"01400001"), V(1, 0, 0, 0));
  }
}

TEST_F(Drivset, DriverVersionsComeFromThePeVersionResource) {
  DRIVSET_NEED_MINGW();
  ASSERT_TRUE(Driver("a.sys", "1,2,3,4"));
  ASSERT_TRUE(Driver("b.sys", "65535,0,7,65535"));
  ASSERT_TRUE(Driver("app.exe", "1,2,3,4", 1));
  EXPECT_EQ(drivset::DriverVersionOfFile(u"C:\\a.sys"), V(1, 2, 3, 4));
  EXPECT_EQ(drivset::DriverVersionOfFile(u"C:\\b.sys"), V(65535, 0, 7, 65535));
  EXPECT_EQ(drivset::DriverVersionOfFile(u"C:\\app.exe"), 0u);  // not a driver
  EXPECT_EQ(drivset::DriverVersionOfFile(u"C:\\none.sys"), 0u);
  // Cut inside its headers or its resources, the file gives no version and
  // no fault.
  const auto size = std::filesystem::file_size(host("a.sys"));
  for (uintmax_t cut :
       {uintmax_t{2}, uintmax_t{0x40}, uintmax_t{0x100}, uintmax_t{0x200}, size / 2}) {
    std::filesystem::copy_file(host("a.sys"), host("cut.sys"),
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(host("cut.sys"), cut);
    EXPECT_EQ(drivset::DriverVersionOfFile(u"C:\\cut.sys"), 0u) << cut;
  }
}
