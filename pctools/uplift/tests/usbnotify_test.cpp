// Device detection: the model table, the instance identifier of a plugged
// cable, counting by hardware identifier and the driver setup program
// started with its arguments on start-up and on each new device.
#include "uplift/usbnotify.h"

#include <ce/setupapi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "link/usbendpoint.h"
#include "package.h"

using uplift_test::Package;

namespace {

// Keeps the values in call order, so a test compares the whole sequence of notices and catches a
// repeated or missing one.
struct Sheet : uplift::DeviceSink {
  std::vector<int> told;
  void SetDevicePresent(int present) override { told.push_back(present); }
};

// Delivers what is queued for this thread's windows.
void Pump() {
  // PeekMessageW does not wait, so the loop ends as soon as the queue is empty. It sees the
  // calling thread's messages only, so it has to run on the thread that called Start.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

class UpliftDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(pkg.host("Pkg/Drv"));
    std::filesystem::copy_file(UPLIFT_FAKESETUP, pkg.host("Pkg/Drv/Setup.exe"));
    // The path reaches the setup program through the environment, so the variable has to be set
    // before a test launches it.
    record = pkg.host("setup.txt");
    ::setenv("UPLIFT_SETUP_RECORD", record.c_str(), 1);
  }
  void TearDown() override {
    // A test may have unplugged a cable without taking it off the list, so a path can be unplugged
    // here a second time. The Pump after it keeps leftover notices from reaching the next test.
    for (const std::string& c : cables) ce::usb_unplug(c);
    Pump();
    ::unsetenv("UPLIFT_SETUP_RECORD");
  }
  std::u16string Plug(const char16_t* instance, WORD vendor = uplift::kVendorId) {
    // The number is taken before the push, so the first path ends in 0. Paths stay distinct
    // because nothing shortens the list.
    cables.push_back("/tmp/uplift_cable_" + std::to_string(cables.size()));
    return ce::usb_plug(GUID_CLASS_KSD, vendor, uplift::kProductId, cables.back(), u"KSD",
                        instance);
  }
  // Each start of the setup program: its arguments.
  std::vector<std::vector<std::string>> Starts() {
    // The record holds one argument per line and a blank line after each start: "A", "B", "" gives
    // one start {A, B}. Lines with no blank line after them yet are left out, and a missing file
    // gives an empty result.
    std::vector<std::vector<std::string>> out;
    std::ifstream in(record);
    std::string line;
    std::vector<std::string> one;
    while (std::getline(in, line)) {
      if (line.empty()) {
        out.push_back(one);
        one.clear();
      } else {
        one.push_back(line);
      }
    }
    return out;
  }
  Package pkg;
  std::string record;
  std::vector<std::string> cables;
};

}  // namespace

TEST(UpliftModels, TableValuesNamesAndUnknown) {
  // Value and name are independent: 8112 is a known code with value 0, 0500 shares its value with
  // 0141, and 0300 has a value but is named by its code. So a value of 0 alone does not mean an
  // unknown model.
  struct Case {
    const char16_t* code;
    uint32_t value;
    const char16_t* name;
  } cases[] = {{u"0137", 0x00010000, u"Trailhand 137"},
               {u"0140", 0x00020001, u"Trailhand 140"},
               {u"0141", 0x00020002, u"Trailhand 141"},
               {u"0300", 0x00020000, u"0300"},
               {u"0500", 0x00020002, u"0500"},
               {u"8112", 0, u"8112"},
               {u"0000", 0, u"Unknown"},
               {u"0999", 0, u"Unknown"},
               {u"", 0, u"Unknown"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(ce::to_utf8(c.code));
    EXPECT_EQ(uplift::GetModelValue(c.code), c.value);
    EXPECT_EQ(uplift::GetModelName(c.code), c.name);
  }
  EXPECT_EQ(uplift::GetModelValue(nullptr), 0u);
  EXPECT_EQ(uplift::GetModelName(static_cast<const char16_t*>(nullptr)), u"Unknown");
}

// Fields are split at "#". The 18 characters of the second path are cut to the first 13, a last
// field needs no closing "#", and a path with fewer than two "#" gives an empty string.
TEST(UpliftModels, InstanceIsTheThirdFieldWithinThirteenCharacters) {
  struct Case {
    const char16_t* path;
    const char* instance;
  } cases[] = {
      {u"\\\\?\\usb#vid_1234&pid_5678#01400001#{44c998dd}\\KSD", "01400001"},
      {u"\\\\?\\usb#vid_1234&pid_5678#0123456789ABCDEFGH#{x}", "0123456789ABC"},
      {u"\\\\?\\usb#vid_1234&pid_5678#tail", "tail"},
      {u"\\\\?\\usb#vid_1234&pid_5678", ""},
      {u"no fields", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(uplift::InstanceOfPath(c.path), c.instance);
  EXPECT_EQ(uplift::IsWow64(), 0);  // no "IsWow64Process" in our kernel32
}

TEST_F(UpliftDevices, InstanceIdAndCountFollowTheCables) {
  // Room for the 13 characters and the terminating null.
  char buffer[14];
  // No cable is plugged yet, so 4 rather than 2 shows that the null buffer is noticed before the
  // search for a device.
  EXPECT_EQ(uplift::GetDeviceInstanceId(nullptr), 4);
  EXPECT_EQ(uplift::GetDeviceInstanceId(buffer), 2);
  EXPECT_EQ(uplift::CountDevices(), 0);
  Plug(u"01400001");
  Plug(u"x", 0x4321);  // another vendor's device
  EXPECT_EQ(uplift::GetDeviceInstanceId(buffer), 0);
  EXPECT_STREQ(buffer, "01400001");
  EXPECT_EQ(uplift::CountDevices(), 1);
}

TEST_F(UpliftDevices, SetupProgramGetsArgumentsNotALine) {
  EXPECT_EQ(uplift::LaunchDriverSetup(u"", false, u"C:\\x"), -1);
  EXPECT_EQ(GetLastError(), ERROR_BAD_ARGUMENTS);
  EXPECT_EQ(uplift::LaunchDriverSetup(u"C:\\Pkg\\Drv\\Missing.exe", false, u""), 0);
  // Blanks and quotes in the driver path stay inside its one argument.
  ASSERT_NE(uplift::LaunchDriverSetup(u"C:\\Pkg\\Drv\\Setup.exe", true,
                                      u"C:\\Pkg\\My Drivers\\k\" \"x.inf"),
            0);
  ASSERT_NE(uplift::LaunchDriverSetup(u"C:\\Pkg\\Drv\\Setup.exe", true, u""), 0);
  const auto starts = Starts();
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0],
            (std::vector<std::string>{"C:\\Pkg\\Drv\\Setup.exe", "USB\\VID_1234&PID_5678",
                                      "C:\\Pkg\\My Drivers\\k\" \"x.inf"}));
  // An empty driver path adds no argument at all. An empty one would be a blank line in the record
  // and read as the end of a start.
  EXPECT_EQ(starts[1],
            (std::vector<std::string>{"C:\\Pkg\\Drv\\Setup.exe", "USB\\VID_1234&PID_5678"}));
}

TEST_F(UpliftDevices, PluggedBeforeStartLaunchesOnceThenEachNewDeviceAgain) {
  Plug(u"01400001");
  Sheet sheet;
  uplift::ovnCUsbNotify notify;
  ASSERT_TRUE(notify.Start(u"C:\\Pkg\\Drv\\Setup.exe", &sheet, nullptr, u"C:\\Pkg\\Drv\\ksd.inf"));
  // Checked before Pump: Start itself reports the cable already there, without waiting for a
  // message.
  EXPECT_EQ(sheet.told, std::vector<int>{1});
  Pump();  // the start-up recount finds the same one device
  // The start-up launch is not waited for; the next launch waits for it.
  uplift::LaunchDriverSetup(u"C:\\Pkg\\Drv\\Setup.exe", true, u"sync");
  auto starts = Starts();
  // The start-up launch and the "sync" one. A third would mean that the recount launched the
  // program again.
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0],
            (std::vector<std::string>{"C:\\Pkg\\Drv\\Setup.exe", "USB\\VID_1234&PID_5678",
                                      "C:\\Pkg\\Drv\\ksd.inf"}));
  EXPECT_EQ(notify.DeviceCount(), 1);

  Plug(u"01400002");
  Pump();
  starts = Starts();
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(starts[2].back(), "C:\\Pkg\\Drv\\ksd.inf");
  EXPECT_EQ(notify.DeviceCount(), 2);
  EXPECT_EQ(notify.InterfaceCount(), 2u);
  EXPECT_EQ(sheet.told, (std::vector<int>{1, 1}));

  ce::usb_unplug(cables.back());
  Pump();
  EXPECT_EQ(Starts().size(), 3u);  // unplugging launches nothing
  EXPECT_EQ(notify.DeviceCount(), 1);
  EXPECT_EQ(notify.InterfaceCount(), 1u);
  // The sink is told of the change, not the total: 0 for the unplugging although one device is
  // still counted.
  EXPECT_EQ(sheet.told, (std::vector<int>{1, 1, 0}));
  // notify and sheet are locals, gone before TearDown unplugs the remaining cable and pumps.
  // Without its window, no late notice can reach them.
  DestroyWindow(notify.Window());
}
