// The update run against the device process: the NAND repair over the
// handler double's image, and the whole run with its user choices, free
// space, items, route backups, clean-up and reboot.
#include "uplift/updaterun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "devicefixture.h"
#include "storesnapshot.h"
#include "uplift/handler.h"
#include "uplift/update.h"
#include "uplift/wizard.h"

using namespace uplift_test;

namespace {

constexpr const char* kUnit = "<Unit><SerialNumber>01401234</SerialNumber></Unit>";

std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(prefix)) out.push_back(line);
  return out;
}

// The overall bar as the page would show it.
class Bars : public uplift::ProgressView {
 public:
  void SetText(int control, const std::u16string& text) override {
    texts[control] = text;
    if (control == uplift::kFileLine) fileLines.push_back(text);
  }
  void SetRange(int, int32_t, int32_t) override {}
  void SetPos(int control, int32_t pos) override {
    if (control == uplift::kOverallBar) overall.push_back(pos);
  }
  void SetIcon(int control, int icon) override { icons[control] = icon; }
  std::vector<int32_t> overall;
  std::map<int, int> icons;
  std::map<int, std::u16string> texts;
  std::vector<std::u16string> fileLines;  // every text of the page's file box
};

// "first count" of each NAND read or write request in the handler's log.
std::vector<std::pair<uint32_t, uint32_t>> Requests(const std::string& log, const char* function) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const std::string& line : Lines(log, std::string(function) + " ")) {
    const std::string hex = line.substr(line.rfind(' ') + 1);
    auto word = [&](size_t at) {
      uint32_t v = 0;
      for (int i = 3; i >= 0; --i) v = v << 8 | std::stoul(hex.substr(at + i * 2, 2), nullptr, 16);
      return v;
    };
    out.emplace_back(word(0), word(8));
  }
  return out;
}

class UpliftRun : public UpliftDevice {
 protected:
  void SetUp() override {
    UpliftDevice::SetUp();
    StartDevice("answer");
    farhandtest::WriteFile(Device("HDD/APP/Unit.xml"), kUnit);
    fs::copy_file(UPLIFT_FWHANDLER, pkg.host("Pkg/handler.dll"));
    uplift::SetProgressView(&bars);
  }
  void TearDown() override {
    uplift::SetProgressView(nullptr);
    uplift::ResetProgress(0);
    ce::set_message_box_hook(nullptr);
    UpliftDevice::TearDown();
  }
  void Put(const std::string& rel, const std::string& text) {
    fs::create_directories(fs::path(pkg.host("Pkg/" + rel)).parent_path());
    std::ofstream(pkg.host("Pkg/" + rel), std::ios::binary) << text;
  }
  std::string Package(const std::string& items) {
    return "<ovnFWUpdate target-model=\"0140\" device-handler=\"handler.dll\">" + items +
           "</ovnFWUpdate>";
  }
  // A NAND image of `blocks` blocks of 512 random bytes.
  std::string WriteNand(uint32_t blocks) {
    std::string bytes(blocks * 512u, '\0');
    std::mt19937 random(blocks);
    for (char& b : bytes) b = static_cast<char>(random());
    farhandtest::WriteFile(Device("Nand.img"), bytes);
    return bytes;
  }
  // The handler library on the device, as the package's parse leaves it.
  void UploadHandler() {
    Connect();
    Put("ovnFWUpd.xml", Package(""));
    uplift::Ref<uplift::ovnCFWUpdate> update(new uplift::ovnCFWUpdate(rapi_));
    update->ParsePackage();
  }
  // The whole run, the boxes answered by `answer` and recorded.
  bool Run(int answer, bool rightCtrl = false) {
    ce::set_message_box_hook(
        [this, answer](const std::u16string& text, const std::u16string&, UINT) {
          boxes.push_back(text);
          return answer;
        });
    uplift::ovnCFWSheet sheet;
    sheet.m_strTargetModel = u"0140";
    sheet.m_progress.m_bRightCtrl = rightCtrl;
    auto package = std::make_unique<ce::XmlDocument>();
    EXPECT_TRUE(package->Load(u"C:\\Pkg\\ovnFWUpd.xml"));
    ce::VirtualClockScope clock;
    ClockPump pump;
    try {
      return uplift::RunUpdate(std::move(package), rapi_, &sheet);
    } catch (const std::exception& e) {
      thrown = e.what();
      return false;
    }
  }
  std::string HandlerLog() { return Slurp(Device("FwHandler.log")); }
  // The unit's store written by its own layer, the package's user folder
  // with the layout only, the link connected; false when that layer is not
  // built.
  bool UnitWithItsStore() {
    EXPECT_TRUE(WriteUserLayout(Device("HDD/USER").string(), "uds.bin"));
    if (!DeviceLayerWrites(root_.string())) return false;
    EXPECT_TRUE(WriteUserLayout(pkg.host("Pkg/HDD/USER"), "uds.bin"));
    Connect();
    return true;
  }

  Bars bars;
  std::vector<std::u16string> boxes;
  std::string thrown;
};

}  // namespace

// 300 blocks: two full reads and a short one end the backup; the write-back
// goes in chunks of 128 and the rest; each of the four phases counts the
// blocks once.
TEST_P(UpliftRun, NandBackedUpScannedFormattedAndWrittenBack) {
  const std::string image = WriteNand(300);
  std::ofstream(Device("FwHandler.ini")) << "busyPolls=3\n";
  UploadHandler();
  {
    ce::VirtualClockScope clock;
    uplift::RepairNand(rapi_, u"C:\\Pkg\\Nand.bkp");
  }
  EXPECT_TRUE(Slurp(Device("Nand.img")) == image);
  EXPECT_TRUE(Slurp(pkg.host("Pkg/Nand.bkp")) == image) << "the backup stays on the PC";
  const std::string log = HandlerLog();
  using Blocks = std::vector<std::pair<uint32_t, uint32_t>>;
  EXPECT_EQ(Requests(log, "ovnFWSysNandRead"), (Blocks{{0, 128}, {128, 128}, {256, 128}}));
  EXPECT_EQ(Requests(log, "ovnFWSysNandWrite"), (Blocks{{0, 128}, {128, 128}, {256, 44}}));
  EXPECT_EQ(Lines(log, "ovnFWSysNandScan").size(), 4u);
  EXPECT_EQ(Lines(log, "ovnFWSysNandFormat").size(), 4u);
  EXPECT_LT(log.find("ovnFWSysNandFormat"), log.find("ovnFWSysNandWrite"));
  EXPECT_TRUE(log.ends_with("ovnFWSysNandMount 0\n")) << log;
  ASSERT_FALSE(bars.overall.empty());
  EXPECT_EQ(bars.overall.back(), 100);
  EXPECT_TRUE(std::is_sorted(bars.overall.begin(), bars.overall.end()));
  EXPECT_EQ(bars.icons[uplift::kStepIconControls[1]], uplift::kStepStateIcons[0]);
  // A repair that went well leaves the file line empty, not the wrong
  // package's text.
  EXPECT_EQ(bars.texts[uplift::kFileLine], u"");

  // Exactly 128 blocks: the full answer asks for one more read.
  const std::string small = WriteNand(128);
  farhandtest::WriteFile(Device("FwHandler.log"), "");
  uplift::RepairNand(rapi_, u"C:\\Pkg\\Nand.bkp");
  EXPECT_EQ(Requests(HandlerLog(), "ovnFWSysNandRead"), (Blocks{{0, 128}, {128, 128}}));
  EXPECT_TRUE(Slurp(Device("Nand.img")) == small);
}

// A geometry of 0 or a device that answers fewer blocks than it has: the
// NAND is mounted again and never formatted.
TEST_P(UpliftRun, NoFormatWithoutAWholeBackup) {
  WriteNand(300);
  UploadHandler();
  struct Case {
    const char* ini;
    const char* thrown;
    bool read;
  } cases[] = {{"blocks=400\n", "Fail backup NAND", true},
               {"blocks=0\n", "NAND geometry of zero", false},
               {"blockSize=0\n", "NAND geometry of zero", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    std::ofstream(Device("FwHandler.ini")) << c.ini;
    farhandtest::WriteFile(Device("FwHandler.log"), "");
    EXPECT_EQ(ThrownBy([&] { uplift::RepairNand(rapi_, u"C:\\Pkg\\Nand.bkp"); }), c.thrown);
    const std::string log = HandlerLog();
    EXPECT_EQ(log.find("ovnFWSysNandFormat"), std::string::npos) << log;
    EXPECT_EQ(log.find("ovnFWSysNandWrite"), std::string::npos);
    EXPECT_EQ(log.find("ovnFWSysNandRead") != std::string::npos, c.read);
    if (c.read) {
      EXPECT_TRUE(log.ends_with("ovnFWSysNandMount 0\n")) << log;
    }
  }
}

// No user store on the device: the user is asked; Ignore goes on, the
// items run, NAND repaired, the local copies but "uds.bin" go and the unit
// is asked to restart (its refusal changes nothing).
TEST_P(UpliftRun, IgnoredConversionRunsTheWholeUpdate) {
  const std::string image = WriteNand(200);
  std::ofstream(Device("FwHandler.ini")) << "failReboot=1\n";
  Put("a.txt", "new a");
  Put("HDD/USER/uds.bin", "layout");
  Put("HDD/USER/stale.uds", "old");
  Put("ovnFWUpd.xml",
      Package("<ovnFWUpdateFile file='a.txt' target-path='\\HDD\\X' source-path=''/>"));
  EXPECT_TRUE(Run(5));  // Ignore
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], uplift::kConvertFailedQuestion);
  EXPECT_EQ(Slurp(Device("HDD/X/a.txt")), "new a");
  EXPECT_TRUE(Slurp(pkg.host("Pkg/Nand.bkp")) == image);
  const std::string log = HandlerLog();
  EXPECT_NE(log.find("ovnFWSysNandWrite"), std::string::npos);
  EXPECT_TRUE(log.ends_with("ovnFWSysReboot 0\n")) << log;
  EXPECT_TRUE(fs::exists(pkg.host("Pkg/HDD/USER/uds.bin")));
  EXPECT_FALSE(fs::exists(pkg.host("Pkg/HDD/USER/stale.uds")));
  EXPECT_EQ(bars.icons[uplift::kStepIconControls[3]], uplift::kStepStateIcons[2])
      << "reboot refused";
  EXPECT_EQ(bars.icons[uplift::kStepIconControls[2]], uplift::kStepStateIcons[0]);
  // The page's file box followed the run: the NAND's blocks, the file
  // copied; never the wrong package's text; empty at the end.
  const auto& shown = bars.fileLines;
  EXPECT_NE(std::find(shown.begin(), shown.end(), u"C:\\Pkg\\a.txt"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(),
                      uplift::FormatText(10239, {uplift::Arg(200u), uplift::Arg(200u)})),
            shown.end());
  EXPECT_EQ(std::find(shown.begin(), shown.end(), uplift::LoadText(10237)), shown.end());
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), u"");
}

TEST_P(UpliftRun, AbortStopsBeforeAnyDeviceChange) {
  Put("a.txt", "new a");
  Put("ovnFWUpd.xml",
      Package("<ovnFWUpdateFile file='a.txt' target-path='\\HDD\\X' source-path=''/>"));
  EXPECT_FALSE(Run(3));  // Abort
  EXPECT_EQ(thrown, "Aborted by user!");
  EXPECT_FALSE(fs::exists(Device("HDD/X")));
  EXPECT_FALSE(fs::exists(Device("FwHandler.log"))) << "nothing called on the device";
}

// Retry asks again; right Ctrl, or a model outside the family that needs
// it, leaves the NAND alone.
TEST_P(UpliftRun, RetryAsksAgainAndRightCtrlOrAnotherFamilySkipsTheRepair) {
  WriteNand(64);
  Put("ovnFWUpd.xml", Package(""));
  struct Case {
    const char16_t* model;
    bool rightCtrl;
  } cases[] = {{u"0140", true}, {u"0138", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(ce::to_utf8(c.model));
    int asked = 0;
    ce::set_message_box_hook([&](const std::u16string&, const std::u16string&, UINT) {
      return ++asked < 3 ? 4 : 5;  // Retry twice, then Ignore
    });
    uplift::ovnCFWSheet sheet;
    sheet.m_strTargetModel = c.model;
    sheet.m_progress.m_bRightCtrl = c.rightCtrl;
    auto package = std::make_unique<ce::XmlDocument>();
    ASSERT_TRUE(package->Load(u"C:\\Pkg\\ovnFWUpd.xml"));
    {
      ce::VirtualClockScope clock;
      ClockPump pump;
      EXPECT_TRUE(uplift::RunUpdate(std::move(package), rapi_, &sheet));
    }
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(HandlerLog().find("ovnFWSysNandUmount"), std::string::npos);
    EXPECT_EQ(bars.icons[uplift::kStepIconControls[1]], uplift::kStepStateIcons[2]);
    rapi_->Disconnect();  // a successful run leaves the link open
  }
}

// A package larger than the unit's free space: the warning box, then the
// run fails with nothing copied.
TEST_P(UpliftRun, ShortFreeSpaceWarnsBeforeAnyItem) {
  Put("small.txt", "s");
  Put("huge.bin", "");
  fs::resize_file(pkg.host("Pkg/huge.bin"), uint64_t{1} << 42);  // sparse
  Put("ovnFWUpd.xml",
      Package("<ovnFWUpdateFile file='small.txt' target-path='\\HDD' source-path=''/>"
              "<ovnFWUpdateFile file='huge.bin' target-path='\\HDD' source-path=''/>"));
  EXPECT_FALSE(Run(5));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], uplift::kLowMemoryWarning);
  EXPECT_FALSE(fs::exists(Device("HDD/small.txt")));
  EXPECT_EQ(HandlerLog().find("ovnFWSysNand"), std::string::npos);
}

// The device's store, written by the device's own layer, copied into the
// package's "HDD\USER\": the same waypoints, geocache and logs, route in
// order and track points.
TEST_P(UpliftRun, DeviceStoreConvertedIntoThePackagesFolder) {
  if (!UnitWithItsStore()) GTEST_SKIP() << "the device's user-data layer is not built";
  const std::string device = DeviceStoreText(rapi_->Remote());
  ASSERT_NE(device.find("route Town Tour: ("), std::string::npos) << device;
  ASSERT_NE(device.find("geocache Mill Wheel of GC7MILL, logs Bo Cy"), std::string::npos) << device;
  ASSERT_NE(device.find("track Morning Walk of 40 points"), std::string::npos) << device;
  rapi_->AddRef();
  EXPECT_EQ(uplift::ImportUserDatabase(rapi_), 1);
  EXPECT_EQ(LocalStoreText(u"C:\\Pkg\\HDD\\USER\\"), device);
  EXPECT_EQ(LogLines("Done.").size(), 1u);
}

// The converted store replaces the package's folder as one switch: the
// folder's other files come along, and a switch a kill cut (the folder
// moved aside, the converted one whole beside it) is completed first.
TEST_P(UpliftRun, TheConversionSwitchesThePackagesFolderWhole) {
  if (!UnitWithItsStore()) GTEST_SKIP() << "the device's user-data layer is not built";
  const std::string device = DeviceStoreText(rapi_->Remote());
  const fs::path user = pkg.host("Pkg/HDD/USER");
  const fs::path hdd = user.parent_path();
  Put("HDD/USER/notes.txt", "the package's own");
  rapi_->AddRef();
  ASSERT_EQ(uplift::ImportUserDatabase(rapi_), 1);
  EXPECT_EQ(LocalStoreText(u"C:\\Pkg\\HDD\\USER\\"), device);
  EXPECT_EQ(Slurp(user / "notes.txt"), "the package's own");
  EXPECT_FALSE(fs::exists(hdd / "USER.new"));
  EXPECT_FALSE(fs::exists(hdd / "USER.old"));

  // Cut between the renames: the folder aside, the converted one whole.
  fs::rename(user, hdd / "USER.old");
  fs::copy(hdd / "USER.old", hdd / "USER.new");
  fs::create_directories(hdd / "USER.old" / "Sub");
  Put("HDD/USER.old/Sub/s.txt", "in a subfolder");
  rapi_->AddRef();
  ASSERT_EQ(uplift::ImportUserDatabase(rapi_), 1);
  EXPECT_EQ(LocalStoreText(u"C:\\Pkg\\HDD\\USER\\"), device);
  EXPECT_EQ(Slurp(user / "notes.txt"), "the package's own");
  EXPECT_EQ(Slurp(user / "Sub" / "s.txt"), "in a subfolder");
  EXPECT_FALSE(fs::exists(hdd / "USER.new"));
  EXPECT_FALSE(fs::exists(hdd / "USER.old"));
  EXPECT_EQ(LogLines("Completing the conversion's switch of the local user folder").size(), 1u);
}

// Found when a run was cut off while it replaced "\HDD\USER": the unit kept
// a torn store, and the next run's conversion recreated the package's copy,
// the only good one, before it found the unit's store unreadable. The copy
// is now only read: the rerun, told to go on without the conversion,
// brings the unit's data back from it, and leaves no temporaries behind.
TEST_P(UpliftRun, ARerunAfterATornStoreRestoresTheUnitFromThePackagesCopy) {
  if (!UnitWithItsStore()) GTEST_SKIP() << "the device's user-data layer is not built";
  const std::string device = DeviceStoreText(rapi_->Remote());
  ASSERT_NE(device.find("waypoint"), std::string::npos) << device;
  // The first run's conversion went through.
  rapi_->AddRef();
  ASSERT_EQ(uplift::ImportUserDatabase(rapi_), 1);
  ASSERT_EQ(LocalStoreText(u"C:\\Pkg\\HDD\\USER\\"), device);
  rapi_->Disconnect();
  // Then the unit's store was torn: cut short, its catalogue gone.
  fs::resize_file(Device("HDD/USER/user1.uds"), fs::file_size(Device("HDD/USER/user1.uds")) / 3);
  fs::remove(Device("HDD/USER/user1.uds.meta"));
  Put("ovnFWUpd.xml", Package("<ovnFWUpdateDirectory target-path='\\HDD\\USER' "
                              "source-path='HDD\\USER\\'/>"));
  EXPECT_TRUE(Run(5, true)) << thrown;  // Ignore; no NAND repair
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], uplift::kConvertFailedQuestion);
  EXPECT_EQ(DeviceStoreText(rapi_->Remote()), device);
  for (const auto& e : fs::directory_iterator(root_)) {
    const std::string name = e.path().filename().string();
    EXPECT_FALSE(name.starts_with("FW") && name.ends_with(".tmp")) << name;
  }
  EXPECT_EQ(LogLines("GPS chip").size(), 0u) << "no receiver step in this package";
}

INSTANTIATE_TEST_SUITE_P(Carriers, UpliftRun, ::testing::Values(Carrier::SocketPair),
                         ::testing::PrintToStringParamName());
