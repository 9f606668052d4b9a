// Drivset as its own process: started as the wizard starts it, and started
// by the running wizard when a cable is plugged.
#include <ce/pcsystem.h>
#include <ce/setupapi.h>

#include "drivset_fixture.h"
#include "link/usbendpoint.h"
#include "uplift/usbnotify.h"

using drivset_test::kHardware;

namespace {

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

class DrivsetProgram : public drivset_test::Root {
 protected:
  void SetUp() override {
    Root::SetUp();
    std::filesystem::create_directories(host("Pkg/Drv"));
    std::filesystem::copy_file(DRIVSET_PROGRAM, host("Pkg/Drv/Drivset.exe"));
  }
  void TearDown() override {
    for (const std::string& c : cables) ce::usb_unplug(c);
    Pump();
    Root::TearDown();
  }
  // Starts the program with these arguments; its exit status.
  DWORD Start(const std::vector<std::u16string>& args) {
    PROCESS_INFORMATION info{};
    if (!ce::pc_create_process(u"C:\\Pkg\\Drv\\Drivset.exe", args, &info)) return 0xFFFF;
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 20000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    ce::registry_reload();
    return code;
  }
  std::u16string Plug(const char16_t* instance) {
    cables.push_back(root_ + "/cable" + std::to_string(cables.size()));
    return ce::usb_plug(GUID_CLASS_KSD, uplift::kVendorId, uplift::kProductId, cables.back(),
                        u"KSD", instance);
  }
  std::vector<std::string> cables;
};

}  // namespace

TEST_F(DrivsetProgram, CountsThePluggedDevicesItInstalls) {
  DRIVSET_NEED_MINGW();
  Inf("Pkg/Drv/ksd.inf", "2.0.0.0");
  ASSERT_TRUE(Driver("Pkg/Drv/amd64/ksdusb.sys", "2,0,0,0"));
  EXPECT_EQ(Start({}), 0u);  // 0x80000000: the host keeps its low 8 bits
  EXPECT_EQ(Start({kHardware, u"C:\\Pkg\\Drv\\ksd.inf"}), 0u);
  ASSERT_FALSE(Plug(u"01400001").empty());
  ASSERT_FALSE(Plug(u"01400002").empty());
  EXPECT_EQ(Start({kHardware, u"C:\\Pkg\\Drv\\ksd.inf"}), 2u);
  for (const char16_t* inst : {u"01400001", u"01400002"})
    EXPECT_EQ(ce::pnp_node_text(kHardware, inst, u"LastInstall"), u"update-driver");
  EXPECT_TRUE(std::filesystem::exists(host("Windows/System32/drivers/ksdusb.sys")));
}

TEST_F(DrivsetProgram, ACablePluggedIntoTheRunningWizardLaunchesIt) {
  DRIVSET_NEED_MINGW();
  Inf("Pkg/Drv/ksd.inf", "2.0.0.0");
  ASSERT_TRUE(Driver("Pkg/Drv/amd64/ksdusb.sys", "2,0,0,0"));
  struct Sheet : uplift::DeviceSink {
    void SetDevicePresent(int) override {}
  } sheet;
  uplift::ovnCUsbNotify notify;
  ASSERT_TRUE(
      notify.Start(u"C:\\Pkg\\Drv\\Drivset.exe", &sheet, nullptr, u"C:\\Pkg\\Drv\\ksd.inf"));
  Pump();
  EXPECT_EQ(notify.DeviceCount(), 0);
  ASSERT_FALSE(Plug(u"01400001").empty());
  Pump();  // the new device: the setup program started and waited for
  EXPECT_EQ(notify.DeviceCount(), 1);
  ce::registry_reload();
  EXPECT_EQ(ce::pnp_node_text(kHardware, u"01400001", u"LastInstall"), u"update-driver");
  EXPECT_EQ(ce::pnp_node_text(kHardware, u"01400001", u"Service"), u"ksdusb");
  // Unplugging keeps what Drivset wrote and marks the node absent.
  ce::usb_unplug(cables.back());
  cables.pop_back();
  Pump();
  EXPECT_EQ(ce::pnp_node_text(kHardware, u"01400001", u"Service"), u"ksdusb");
  DestroyWindow(notify.Window());
}
