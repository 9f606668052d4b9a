// The wizard updating the device scripts/run.sh boots, as
// `scripts/run.sh --uplift` runs it: the broker, the device host with the
// toolbar driver, the shell and Trekmoor on the demo device, the cable in
// and "Connect to PC" chosen, the wizard's pages played as a person does.
// The device's files and the update's log are read afterwards.
#include <ce/framebuffer.h>
#include <ce/pcpaths.h>
#include <ce/utf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bootedunit.h"

namespace {

namespace fs = std::filesystem;

std::string SlurpBooted(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct ReceiverCase {
  const char* name;
  const char* receiver;  // "\GpsStandIn.ini"
  bool flashed;          // the new firmware went in
  // Lines the update's log holds, in this order.
  std::vector<const char*> logged;
};

void PrintTo(const ReceiverCase& c, std::ostream* out) { *out << c.name; }

class UpliftBootedDevice : public ::testing::TestWithParam<ReceiverCase> {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/uplift_booted_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    temp_ = folder;
    fs::create_directories(temp_ / "pc");
    ce::set_pc_root((temp_ / "pc").string());
    ce::use_pc_screen();
    ce::set_message_boxes_drawn(true);
    ce::enable_pc_registry();
  }
  void TearDown() override {
    ce::set_message_boxes_drawn(false);
    std::error_code ec;
    fs::remove_all(temp_, ec);
  }
  fs::path temp_;
};

TEST_P(UpliftBootedDevice, TheWizardUpdatesTheBootedDeviceAndLogsEveryStep) {
  const ReceiverCase& c = GetParam();
  const char* bin = std::getenv("TREK_SYSTEM_DIR");
  ASSERT_NE(bin, nullptr) << "run through ctest";
  const fs::path pkg = temp_ / "pc" / "UpliftDemo", device = temp_ / "device";
  std::string error;
  ASSERT_TRUE(upliftboot::MakeDemoPackage(pkg, &error)) << error;
  upliftboot::BootedUpdate o;
  o.bin = bin;
  o.device = device.string();
  o.out = (temp_ / "out").string();
  o.package = pkg.string();
  o.receiver = c.receiver;
  o.drive = upliftboot::PlayUpdate;
  uplift::CUpliftApp app;
  std::ostringstream said, errors;
  const int rc = upliftboot::RunBootedUpdate(app, o, said, errors);
  const std::string log = SlurpBooted(pkg / "ovnFWUpd.log");
  const std::string deviceLog = SlurpBooted(temp_ / "out" / "device.log");
  ASSERT_EQ(rc, 0) << said.str() << errors.str() << log << deviceLog;
  // The run ended with the box asking for the restart.
  EXPECT_NE(said.str().find("\"The unit has been updated.\""), std::string::npos) << said.str();

  // The unit: the package's file installed, its NAND saved whole, the
  // receiver given the new firmware (or refusing it), the restart asked.
  EXPECT_EQ(SlurpBooted(device / "HDD" / "App" / "README.txt"), "Installed by the demo update.\n");
  const std::string nand = SlurpBooted(device / "Nand.img");
  EXPECT_EQ(nand.size(), 1024u * 512);
  EXPECT_TRUE(SlurpBooted(pkg / "Nand.bkp") == nand);
  EXPECT_EQ(SlurpBooted(device / "GpsStandIn.log").starts_with("update \\FW"),
            c.flashed || std::string(c.receiver).find("failUpdate") != std::string::npos);
  EXPECT_TRUE(SlurpBooted(device / "FwHandler.log").ends_with("ovnFWSysReboot 0\n"));
  // The unit as the wizard read it names the serial number the shell
  // writes, with its check digit (EAN-13 over 014000012345).
  const std::string serial = "<SerialNumber>0140000123450</SerialNumber>";
  EXPECT_NE(SlurpBooted(device / "HDD" / "App" / "Unit.xml").find(serial), std::string::npos);
  EXPECT_NE(SlurpBooted(device / "Windows" / "Unit.xml").find(serial), std::string::npos);
  // The shell was unloaded for the update: the device's log has the link.
  EXPECT_NE(deviceLog.find("HubdeckV: link mode 3"), std::string::npos) << deviceLog;

  // The log names each step, and the reason of a step that failed.
  size_t at = 0;
  for (const char* line : c.logged) {
    const size_t found = log.find(line, at);
    EXPECT_NE(found, std::string::npos) << "\"" << line << "\" after offset " << at << " in\n"
                                        << log;
    if (found != std::string::npos) at = found;
  }
  EXPECT_EQ(log.find("%s"), std::string::npos) << log;
}

const ReceiverCase kReceivers[] = {
    {"OlderReceiverFlashed",
     "version=GSW3.2.4\n",
     true,
     {"UPDATE SESSION START", "GPS chip firmware: unit GSW3.2.4, package GSW3.2.5",
      "GPS chip firmware updated to GSW3.2.5", "Execute...", "Cleanup..."}},
    {"ReceiverRefusingTheFirmware",
     "version=GSW3.2.4\nfailUpdate=1\nerror=0x1F\n",
     false,
     {"UPDATE SESSION START", "GPS chip firmware: unit GSW3.2.4, package GSW3.2.5",
      "Failed to update GPS Firmware! HRESULT: 0x80004005 ErrorCode: 0x1F",
      "ERROR: GPS chip firmware update failed!", "Execute...", "Cleanup..."}},
};

INSTANTIATE_TEST_SUITE_P(Receivers, UpliftBootedDevice, ::testing::ValuesIn(kReceivers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
