// The wizard updating the device scripts/run.sh boots, as
// `scripts/run.sh --uplift` runs it: the broker, the device host with the
// toolbar driver, the shell and Trekmoor on the demo device, the cable in
// and "Connect to PC" chosen, the wizard's pages played as a person does.
// The device's files and the update's log are read afterwards.
#include <ce/bytes.h>
#include <ce/files.h>
#include <ce/framebuffer.h>
#include <ce/pcpaths.h>
#include <ce/utf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "bootedunit.h"
#include "ovndatablob.h"
#include "ovnsavedsettingsutility.h"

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

class BootedUnit : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string folder = (fs::temp_directory_path() / "uplift_booted_XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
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
  // The update over the device, booted afresh under temp_; `prepare` as
  // upliftboot::BootedUpdate takes it.
  int Update(const std::string& receiver,
             std::function<void(const fs::path& root)> prepare = nullptr) {
    const char* bin = std::getenv("TREK_SYSTEM_DIR");
    if (!bin) {
      ADD_FAILURE() << "run through ctest";
      return -1;
    }
    std::string error;
    if (!upliftboot::MakeDemoPackage(Package(), &error)) {
      ADD_FAILURE() << error;
      return -1;
    }
    upliftboot::BootedUpdate o;
    o.bin = bin;
    o.device = Device().string();
    o.out = (temp_ / "out").string();
    o.package = Package().string();
    o.receiver = receiver;
    o.prepare = std::move(prepare);
    o.drive = upliftboot::PlayUpdate;
    uplift::CUpliftApp app;
    std::ostringstream errors;
    said_.str("");
    const int rc = upliftboot::RunBootedUpdate(app, o, said_, errors);
    log_ = SlurpBooted(Package() / "ovnFWUpd.log");
    deviceLog_ = SlurpBooted(temp_ / "out" / "device.log");
    said_ << errors.str();
    return rc;
  }
  fs::path Package() const { return temp_ / "pc" / "UpliftDemo"; }
  fs::path Device() const { return temp_ / "device"; }
  std::string Everything() const { return said_.str() + log_ + deviceLog_; }

  fs::path temp_;
  std::ostringstream said_;
  std::string log_, deviceLog_;
};

class UpliftBootedDevice : public BootedUnit, public ::testing::WithParamInterface<ReceiverCase> {};

TEST_P(UpliftBootedDevice, TheWizardUpdatesTheBootedDeviceAndLogsEveryStep) {
  const ReceiverCase& c = GetParam();
  ASSERT_EQ(Update(c.receiver), 0) << Everything();
  const std::string said = said_.str(), log = log_, deviceLog = deviceLog_;
  const fs::path pkg = Package(), device = Device();
  // The run ended with the box asking for the restart.
  EXPECT_NE(said.find("\"The unit has been updated.\""), std::string::npos) << said;

  // The unit: the package's file installed, its NAND saved whole, the
  // receiver given the new firmware (or refusing it), the restart asked.
  EXPECT_EQ(SlurpBooted(device / "HDD" / "App" / "README.txt"), "Installed by the demo update.\n");
  const std::string nand = SlurpBooted(device / "Nand.img");
  EXPECT_EQ(nand.size(), 1024u * 512);
  EXPECT_TRUE(SlurpBooted(pkg / "Nand.bkp") == nand);
  EXPECT_EQ(SlurpBooted(device / "GpsStandIn.log").starts_with("update \\FW"),
            c.flashed || std::string(c.receiver).find("failUpdate") != std::string::npos);
  // The receiver answers with the firmware it took.
  EXPECT_TRUE(SlurpBooted(device / "GpsStandIn.ini")
                  .starts_with(c.flashed ? "version=GSW3.2.5\n" : "version=GSW3.2.4\n"))
      << SlurpBooted(device / "GpsStandIn.ini");
  EXPECT_TRUE(SlurpBooted(device / "FwHandler.log").ends_with("ovnFWSysReboot 0\n"));
  // Nothing of the wizard's stays: the handler libraries' and the
  // firmware's copies in the root, the file's staged and old copies.
  for (const auto& e : fs::directory_iterator(device)) {
    const std::string name = e.path().filename().string();
    EXPECT_FALSE(name.starts_with("FW") && name.ends_with(".tmp")) << name;
  }
  EXPECT_FALSE(fs::exists(device / "HDD" / "App" / "README.txt.new"));
  EXPECT_FALSE(fs::exists(device / "HDD" / "App" / "README.txt.old"));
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

// The unit settings record of Trekmoor's saved settings (units type, north
// reference, coordinate format, datum) in the device's "\HDD\USER\Settings.dat";
// false when the file or the record is not there.
constexpr uint32_t kUnitSettings = 0x0D011066;
bool UnitSettings(const fs::path& root, int32_t fields[4], bool write = false) {
  const std::string saved = ce::device_root();
  ce::set_device_root(root.string());
  bool ok = false;
  {
    ovnCSavedSettingsUtility settings(u"\\HDD\\USER\\Settings.dat", !write);
    if (settings.Load() == 0) {
      if (write) {
        ovnDataBlob value;
        value.m_ID = kUnitSettings;
        uint8_t bytes[16];
        for (int i = 0; i < 4; ++i) ce::put_le32(bytes + 4 * i, static_cast<uint32_t>(fields[i]));
        value.SetValue(bytes, sizeof bytes);
        ok = settings.StoreSetting(&value) == 0 && settings.WriteChanges() == 0;
      } else {
        ovnDataBlob* value = nullptr;
        settings.GetValue(kUnitSettings, &value);
        ok = value != nullptr && value->m_nLength == 16;
        for (int i = 0; ok && i < 4; ++i)
          fields[i] = static_cast<int32_t>(ce::get_le32(value->m_pValue + 4 * i));
      }
    }
  }
  ce::set_device_root(saved);
  return ok;
}

// The update replaces the unit's user folder with the package's store and
// keeps the unit's own files of it: its settings (the units set to metric
// before the boot), the active track and the media catalogue the device's
// programs wrote. (The folder's switch took only its subfolders along.)
TEST_F(BootedUnit, TheUnitsSettingsTrackAndMediaCatalogueOutliveTheUpdate) {
  const int32_t metric[4] = {0, 1, 0, 0};  // metric, true north
  bool prepared = false;
  ASSERT_EQ(Update("version=GSW3.2.4\n",
                   [&](const fs::path& root) {
                     int32_t fields[4] = {metric[0], metric[1], metric[2], metric[3]};
                     prepared = UnitSettings(root, fields, true);
                   }),
            0)
      << Everything();
  ASSERT_TRUE(prepared) << "the units were not set";
  EXPECT_NE(said_.str().find("\"The unit has been updated.\""), std::string::npos) << said_.str();
  const fs::path user = Device() / "HDD" / "USER";
  int32_t fields[4] = {-1, -1, -1, -1};
  ASSERT_TRUE(UnitSettings(Device(), fields)) << "the unit's settings are gone";
  EXPECT_EQ(fields[0], 0) << "not metric";
  EXPECT_EQ(fields[1], 1);
  EXPECT_GT(fs::file_size(user / "ACTIVTRK.TRK"), 0u) << "the active track is gone";
  // The media application writes its catalogue, when the build has it.
  if (fs::exists(fs::path(std::getenv("TREK_SYSTEM_DIR")) / "Sonapix")) {
    EXPECT_TRUE(SlurpBooted(user / "Sonapix.db").starts_with(std::string("SQLite format 3\0", 16)))
        << "the media catalogue is gone";
  }
  // Beside the package's store, and nothing of the switch left.
  EXPECT_TRUE(fs::exists(user / "user1.uds"));
  EXPECT_FALSE(fs::exists(Device() / "HDD" / "USER.new"));
  EXPECT_FALSE(fs::exists(Device() / "HDD" / "USER.old"));
}

// Sizes of the files under `folder` by their names there.
std::map<std::string, uintmax_t> BootedFiles(const fs::path& folder) {
  std::map<std::string, uintmax_t> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = e.file_size();
  return files;
}

// A step the unit refuses (a folder where the README goes, so the file
// cannot be put in place) ends the update there: the user folder's step
// after it never runs, nothing is restarted, the unit's system folder is
// as it booted, and the box and the log say the update failed and why.
TEST_F(BootedUnit, AFailingStepStopsTheUpdateAndLeavesTheUnitBootable) {
  std::map<std::string, uintmax_t> systemBefore;
  const int rc = Update("version=GSW3.2.4\n", [&](const fs::path& root) {
    fs::create_directories(root / "HDD" / "App" / "README.txt" / "in the way");
    std::ofstream(root / "HDD" / "USER" / "kept.txt") << "the unit's own";
    systemBefore = BootedFiles(root / "Windows");
  });
  ASSERT_EQ(rc, 0) << Everything();
  const std::string said = said_.str();
  EXPECT_NE(said.find("\"The update failed. See ovnFWUpd.log for details.\""), std::string::npos)
      << said;
  // The steps after the failed one did not run; nothing asked a restart.
  EXPECT_TRUE(fs::is_directory(Device() / "HDD" / "App" / "README.txt"));
  EXPECT_EQ(SlurpBooted(Device() / "HDD" / "USER" / "kept.txt"), "the unit's own");
  EXPECT_FALSE(fs::exists(Device() / "HDD" / "USER.new"));
  EXPECT_FALSE(fs::exists(Device() / "HDD" / "USER.old"));
  EXPECT_EQ(SlurpBooted(Device() / "FwHandler.log").find("ovnFWSysReboot"), std::string::npos)
      << SlurpBooted(Device() / "FwHandler.log");
  // The unit boots as before: every file of its system folder as it was
  // installed (the shell refreshes "Unit.xml" at each start).
  const std::map<std::string, uintmax_t> systemAfter = BootedFiles(Device() / "Windows");
  ASSERT_TRUE(systemBefore.contains("HubdeckV.exe"));
  for (const auto& [name, size] : systemBefore)
    if (name != "Unit.xml") {
      const auto found = systemAfter.find(name);
      EXPECT_TRUE(found != systemAfter.end() && found->second == size) << name;
    }
  // The log: the step, its reason, and no end of a whole update.
  EXPECT_NE(log_.find("Execute..."), std::string::npos) << log_;
  const size_t step = log_.find("README.txt");
  EXPECT_NE(step, std::string::npos) << log_;
  EXPECT_NE(log_.find("Couldn't copy file to unit", step), std::string::npos) << log_;
  EXPECT_EQ(log_.find("Cleanup..."), std::string::npos) << log_;
  EXPECT_EQ(log_.find("%s"), std::string::npos) << log_;
}

}  // namespace
