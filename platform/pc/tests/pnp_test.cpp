// The Plug and Play store: nodes follow the cables in the PC's hive, their
// status and service, and the install calls refuse what they cannot do.
#include <ce/cfgmgr.h>
#include <ce/newdev.h>
#include <ce/pcpaths.h>
#include <ce/pnpstore.h>
#include <ce/registry.h>
#include <ce/setupapi.h>
#include <ce/winsvc.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

constexpr GUID kClass = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr const char16_t* kHardware = u"USB\\VID_1234&PID_5678";

class Pnp : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("pnp_" + std::to_string(::getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_);
    ce::set_pc_root(base_.string());
    ce::enable_pc_registry();
    ce::registry_reload();
  }
  void TearDown() override {
    ce::usb_unplug(cable_);
    fs::remove_all(base_);
  }
  // The present devices: their instance ids and node status.
  std::vector<std::pair<std::u16string, DWORD>> Devices() {
    std::vector<std::pair<std::u16string, DWORD>> out;
    HDEVINFO set =
        SetupDiGetClassDevsW(nullptr, kHardware, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    EXPECT_NE(set, INVALID_HANDLE_VALUE);
    for (DWORD i = 0;; ++i) {
      SP_DEVINFO_DATA d{};
      d.cbSize = sizeof d;
      if (!SetupDiEnumDeviceInfo(set, i, &d)) break;
      WCHAR id[64];
      DWORD need = 0;
      EXPECT_FALSE(SetupDiGetDeviceInstanceIdW(set, &d, id, 5, &need));
      EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
      EXPECT_TRUE(SetupDiGetDeviceInstanceIdW(set, &d, id, need, nullptr));
      DWORD status = 0, problem = 0;
      EXPECT_EQ(CM_Get_DevNode_Status(&status, &problem, d.DevInst, 0), CR_SUCCESS);
      out.emplace_back(id, status);
    }
    SetupDiDestroyDeviceInfoList(set);
    return out;
  }
  fs::path base_;
  std::string cable_ = "/tmp/pnp_test_cable";
};

}  // namespace

TEST_F(Pnp, NodesFollowTheCableAndKeepTheirDriver) {
  EXPECT_TRUE(Devices().empty());
  ASSERT_FALSE(ce::usb_plug(kClass, 0x1234, 0x5678, cable_, u"KSD", u"01400001").empty());
  using Seen = std::vector<std::pair<std::u16string, DWORD>>;
  EXPECT_EQ(Devices(), (Seen{{u"USB\\VID_1234&PID_5678\\01400001", DN_HAS_PROBLEM}}));
  ASSERT_TRUE(ce::pnp_set_driver(kHardware, u"01400001", u"ksdusb", u"System32\\drivers\\k.sys"));
  EXPECT_EQ(Devices(),
            (Seen{{u"USB\\VID_1234&PID_5678\\01400001", DN_DRIVER_LOADED | DN_STARTED}}));
  ce::usb_unplug(cable_);
  EXPECT_TRUE(Devices().empty());
  // Plugged again, the node still has its driver.
  ASSERT_FALSE(ce::usb_plug(kClass, 0x1234, 0x5678, cable_, u"KSD", u"01400001").empty());
  EXPECT_EQ(Devices().size(), 1u);
  EXPECT_EQ(ce::pnp_node_text(kHardware, u"01400001", u"Service"), u"ksdusb");
}

TEST_F(Pnp, ServiceManagerReadsTheStoresServices) {
  ASSERT_TRUE(ce::pnp_add_device(kHardware, u"1"));
  ASSERT_TRUE(ce::pnp_set_driver(kHardware, u"1", u"ksdusb", u"System32\\drivers\\k.sys"));
  EXPECT_EQ(OpenSCManagerW(u"OTHERPC", nullptr, SC_MANAGER_CONNECT), nullptr);
  EXPECT_EQ(OpenSCManagerW(nullptr, u"ServicesFailed", SC_MANAGER_CONNECT), nullptr);
  SC_HANDLE m = OpenSCManagerW(nullptr, SERVICES_ACTIVE_DATABASEW, SC_MANAGER_CONNECT);
  ASSERT_NE(m, nullptr);
  // Names are one key: no way into another part of the hive.
  for (const char16_t* bad : {u"", u"..\\..\\Enum", u"ksdusb\\x"}) {
    EXPECT_EQ(OpenServiceW(m, bad, SERVICE_QUERY_CONFIG), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  }
  EXPECT_EQ(OpenServiceW(m, u"other", SERVICE_QUERY_CONFIG), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
  SC_HANDLE s = OpenServiceW(m, u"KSDUSB", SERVICE_QUERY_CONFIG);
  ASSERT_NE(s, nullptr);
  alignas(QUERY_SERVICE_CONFIGW) BYTE buffer[512];
  auto* config = reinterpret_cast<LPQUERY_SERVICE_CONFIGW>(buffer);
  DWORD needed = 0;
  EXPECT_FALSE(QueryServiceConfigW(s, config, sizeof *config, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  ASSERT_LE(needed, sizeof buffer);
  ASSERT_TRUE(QueryServiceConfigW(s, config, needed, &needed));
  EXPECT_EQ(std::u16string(config->lpBinaryPathName), u"System32\\drivers\\k.sys");
  EXPECT_EQ(config->dwServiceType, SERVICE_KERNEL_DRIVER);
  EXPECT_TRUE(CloseServiceHandle(s));
  EXPECT_TRUE(CloseServiceHandle(m));
}

TEST_F(Pnp, UpdateDriverRefusesWhatItCannotInstall) {
  std::ofstream(base_ / "x.inf") << "[Version]\nDriverVer=01/01/2026,1.0.0.0\n[Manufacturer]\n"
                                    "M=Models\n[Models]\nD=Inst, USB\\VID_9999&PID_0001\n";
  struct Case {
    const char16_t* id;
    const char16_t* inf;
    DWORD error;
  } cases[] = {
      {kHardware, u"C:\\none.inf", ERROR_FILE_NOT_FOUND},
      {kHardware, u"C:\\x.inf", ERROR_SECTION_NOT_FOUND},  // no model for it
      {u"USB\\VID_9999&PID_0001", u"C:\\x.inf", ERROR_NO_SUCH_DEVINST},
      {u"USB\\\\VID_9999", u"C:\\x.inf", ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(
        UpdateDriverForPlugAndPlayDevicesW(nullptr, c.id, c.inf, INSTALLFLAG_FORCE, nullptr));
    EXPECT_EQ(GetLastError(), c.error);
  }
  // A model without a service to install fails and writes nothing.
  ASSERT_TRUE(ce::pnp_add_device(u"USB\\VID_9999&PID_0001", u"7"));
  EXPECT_FALSE(UpdateDriverForPlugAndPlayDevicesW(nullptr, u"USB\\VID_9999&PID_0001", u"C:\\x.inf",
                                                  INSTALLFLAG_FORCE, nullptr));
  EXPECT_EQ(ce::pnp_node_text(u"USB\\VID_9999&PID_0001", u"7", u"LastInstall"), u"");
}

TEST_F(Pnp, UpdateDriverInstallsOnEveryDeviceAndForceReinstalls) {
  fs::create_directories(base_ / "Drv" / "bin");
  std::ofstream(base_ / "Drv" / "bin" / "k.sys") << "driver bytes";
  std::ofstream(base_ / "Drv" / "k.inf")
      << "[Version]\nDriverVer=01/01/2026,2.1.0.0\n[Manufacturer]\nM=Models,NTamd64\n"
         "[Models.NTamd64]\nD=Inst, "
         "USB\\VID_1234&PID_5678\n[Inst.NTamd64]\n[Inst.NTamd64.Services]\n"
         "AddService=ksdusb,2,Svc\n[Svc]\nServiceBinary=%12%\\k.sys\n"
         "[SourceDisksNames]\n1=Disk,,,bin\n[SourceDisksFiles]\nk.sys=1\n";
  ASSERT_TRUE(ce::pnp_add_device(kHardware, u"1"));
  ASSERT_TRUE(ce::pnp_add_device(kHardware, u"2"));
  const fs::path copied = base_ / "Windows" / "System32" / "drivers" / "k.sys";
  ASSERT_TRUE(
      UpdateDriverForPlugAndPlayDevicesW(nullptr, kHardware, u"C:\\Drv\\k.inf", 0, nullptr));
  for (const char16_t* node : {u"1", u"2"}) {
    EXPECT_EQ(ce::pnp_node_text(kHardware, node, u"LastInstall"), u"update-driver");
    EXPECT_EQ(ce::pnp_node_text(kHardware, node, u"Service"), u"ksdusb");
  }
  EXPECT_TRUE(fs::exists(copied));
  EXPECT_TRUE(fs::exists(base_ / "Windows" / "INF" / "oem0.inf"));
  // As new as installed: left without the force flag, installed with it;
  // the INF is kept once.
  fs::remove(copied);
  ASSERT_TRUE(
      UpdateDriverForPlugAndPlayDevicesW(nullptr, kHardware, u"C:\\Drv\\k.inf", 0, nullptr));
  EXPECT_FALSE(fs::exists(copied));
  ASSERT_TRUE(UpdateDriverForPlugAndPlayDevicesW(nullptr, kHardware, u"C:\\Drv\\k.inf",
                                                 INSTALLFLAG_FORCE, nullptr));
  EXPECT_TRUE(fs::exists(copied));
  EXPECT_FALSE(fs::exists(base_ / "Windows" / "INF" / "oem1.inf"));
  // A missing binary fails the install.
  fs::remove(base_ / "Drv" / "bin" / "k.sys");
  EXPECT_FALSE(UpdateDriverForPlugAndPlayDevicesW(nullptr, kHardware, u"C:\\Drv\\k.inf",
                                                  INSTALLFLAG_FORCE, nullptr));
}
