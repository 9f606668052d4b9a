// A person updates a plugged-in unit with the wizard, end to end over the
// USB cable bridge: the sheet on the PC screen, the device process with the
// toolbar driver's double, the handler double over a NAND image, the Gps stand-in, and a
// user store written by the device's own layer.
#include <ce/screenhost.h>
#include <ce/setupapi.h>
#include <ce/uiscript.h>
#include <ce/windowinput.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <random>
#include <thread>

#include "devicefixture.h"
#include "link/usbendpoint.h"
#include "storesnapshot.h"
#include "wizardplay.h"
#include "uplift/usbnotify.h"
#include "uplift/wizard.h"

using namespace uplift_test;

namespace {

constexpr const char* kUnit = "<Unit><SerialNumber>01401234</SerialNumber></Unit>";

class UpliftEndToEnd : public UpliftDevice {
 protected:
  void TearDown() override {
    if (ui.joinable()) {
      ce::input_close();
      ui.join();
    }
    ce::set_message_boxes_drawn(false);
    UpliftDevice::TearDown();
  }
  void Put(const std::string& rel, const std::string& text) {
    fs::create_directories(fs::path(pkg.host("Pkg/" + rel)).parent_path());
    std::ofstream(pkg.host("Pkg/" + rel), std::ios::binary) << text;
  }
  uplift::ovnCFWSheet& sheet() { return *app.m_sheet.load(); }

  uplift::CUpliftApp app;
  std::thread ui;
  std::string cable;
};

}  // namespace

TEST_P(UpliftEndToEnd, NextTickNextAndTheUnitIsUpdatedWithItsDataKept) {
  StartDevice("answer");
  ASSERT_TRUE(WriteUserLayout(Device("HDD/USER").string(), "uds.bin"));
  if (!DeviceLayerWrites(root_.string()))
    GTEST_SKIP() << "the device's user-data layer is not built";
  farhandtest::WriteFile(Device("HDD/APP/Unit.xml"), kUnit);
  std::string nand(300 * 512, '\0');
  std::mt19937 random(5);
  for (char& b : nand) b = static_cast<char>(random());
  farhandtest::WriteFile(Device("Nand.img"), nand);
  std::ofstream(Device("GpsStandIn.ini")) << "version=GSW3.2.4\n";
  fs::copy_file(UPLIFT_FWHANDLER, pkg.host("Pkg/handler.dll"));
  fs::copy_file(UPLIFT_FIXFLASH, pkg.host("Pkg/Fixflash.dll"));
  Put("gps.fw", "firmware image GSW3.2.5");
  Put("a.txt", "new a");
  ASSERT_TRUE(WriteUserLayout(pkg.host("Pkg/HDD/USER"), "uds.bin"));
  Put("ovnFWUpd.xml",
      "<?xml version=\"1.0\"?>\n"
      "<ovnFWUpdate target-model=\"0140\" device-handler=\"handler.dll\">\n"
      "  <ovnFWGpsChipUpdate version=\"GSW3.2.5\" file=\"gps.fw\" "
      "device-handler=\"Fixflash.dll\"/>\n"
      "  <ovnFWUpdateDirectory target-path=\"\\HDD\\USER\" source-path=\"HDD\\USER\\\"/>\n"
      "  <ovnFWUpdateFile file=\"a.txt\" target-path=\"\\HDD\\X\" source-path=\"\"/>\n"
      "</ovnFWUpdate>\n");
  Connect();
  const std::string before = DeviceStoreText(rapi_->Remote());
  ASSERT_NE(before.find("route Town Tour: ("), std::string::npos) << before;
  rapi_->Disconnect();

  ce::use_pc_screen();
  ce::set_message_boxes_drawn(true);
  ::setenv("TREK_SNAPSHOT_DIR", UPLIFT_SNAPSHOT_DIR "/uplift", 1);
  ui = std::thread([this] {
    app.InitInstance();
    app.ExitInstance();
  });
  // Each wait ends at its event; the bounds are for a loaded machine (the
  // sanitizers' start of the wizard and the unit's link take seconds).
  for (int i = 0; i < 6000 && !(app.m_sheet.load() && IsWindowVisible(sheet().m_hWnd)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_NE(app.m_sheet.load(), nullptr);
  ASSERT_TRUE(IsWindowVisible(sheet().m_hWnd)) << "the wizard's sheet never showed";
  // The bridge's cable as the wizard sees it: a unit of model 0140.
  cable = link_.Bridge()->PcPath();
  ce::usb_unplug(cable);
  ce::usb_plug(GUID_CLASS_KSD, uplift::kVendorId, uplift::kProductId, cable, u"KSD", u"01400001");
  Play("idle");
  for (int i = 0; i < 6000 && sheet().WizardButtons() != PSWIZB_NEXT; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Play("idle");
  }
  // Next is offered once the unit was found on its cable.
  ASSERT_EQ(sheet().WizardButtons(), static_cast<DWORD>(PSWIZB_NEXT)) << Slurp("ovnFWUpd.log");
  Play("snap e2e_welcome");
  Tap(sheet().m_hWnd, ID_WIZNEXT);
  Play("snap e2e_licence");
  Tap(sheet().m_licence.m_hWnd, 1014);
  Tap(sheet().m_hWnd, ID_WIZNEXT);
  ASSERT_EQ(sheet().GetActiveIndex(), 2);
  Play("snap e2e_progress");

  // The run ends with its box over the progress page.
  HWND box = nullptr;
  for (int i = 0; i < 12000 && !box; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (HWND w : ce::top_level_windows())
      if (w != sheet().m_hWnd) box = w;
  }
  ASSERT_NE(box, nullptr) << Slurp("ovnFWUpd.log");
  Play("idle; snap e2e_done");
  EXPECT_EQ(Text(box, -1), uplift::LoadText(10317)) << Slurp("ovnFWUpd.log");
  Tap(box, IDOK);
  ui.join();

  // The unit: its data in the package's layout, NAND as it was and saved,
  // the chip flashed, the items applied, a restart asked.
  uplift::ovnCFWRAPI* wizard = uplift::GetFWRAPI();
  wizard->Disconnect();
  wizard->Release();
  ASSERT_EQ(rapi_->Remote()->Connect(), S_OK);
  EXPECT_EQ(DeviceStoreText(rapi_->Remote()), before);
  EXPECT_TRUE(Slurp(Device("Nand.img")) == nand);
  EXPECT_TRUE(Slurp(pkg.host("Pkg/Nand.bkp")) == nand);
  EXPECT_TRUE(Slurp(Device("GpsStandIn.log")).starts_with("update \\FW"));
  EXPECT_TRUE(Slurp(Device("GpsStandIn.ini")).starts_with("version=GSW3.2.5\n"));
  EXPECT_EQ(Slurp(Device("HDD/X/a.txt")), "new a");
  EXPECT_TRUE(Slurp(Device("FwHandler.log")).ends_with("ovnFWSysReboot 0\n"));
  std::vector<std::string> local;
  for (const auto& e : fs::directory_iterator(pkg.host("Pkg/HDD/USER")))
    local.push_back(e.path().filename().string());
  EXPECT_EQ(local, std::vector<std::string>{"uds.bin"});
}

INSTANTIATE_TEST_SUITE_P(Carriers, UpliftEndToEnd, ::testing::Values(Carrier::Frames),
                         ::testing::PrintToStringParamName());
