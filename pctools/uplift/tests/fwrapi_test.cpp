// The wizard's device operations against the device process: farhand_host
// playing the toolbar driver's part, reached over the socket pair and over
// the USB cable bridge. The wizard's waits run on the virtual clock.
#include "uplift/fwrapi.h"

#include <ce/bytes.h>
#include <ce/clock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "devicefixture.h"
#include "link/framing.h"
#include "remote/remoteapi.h"
#include "uplift/progress.h"

using namespace uplift_test;

TEST_P(UpliftDevice, ShellUnloadFollowsTheToolbarDriver) {
  StartDevice("answer");
  Connect();
  EXPECT_NE(rapi_->m_hDeviceKey, 0u);
  EXPECT_EQ(DeviceMode(), 3u);
  EXPECT_LT(LogLines("Waiting for the unit's shell").size(), size_t{uplift::kShellPolls});
  EXPECT_TRUE(LogLines("Connection attempt").empty());
}

TEST_P(UpliftDevice, SilentDriverEndsAfterThreeHundredPollsAndTheRunGoesOn) {
  StartDevice("silent");
  ce::VirtualClockScope clock;
  const uint64_t start = ce::clock_now_ms();
  {
    ClockPump pump;
    ASSERT_NO_THROW(rapi_->ConnectAndUnloadShell());
  }
  const auto polls = LogLines("Waiting for the unit's shell");
  ASSERT_EQ(polls.size(), size_t{uplift::kShellPolls});
  EXPECT_EQ(polls.front(), "Waiting for the unit's shell to close (0): mode 1");
  EXPECT_EQ(polls.back(), "Waiting for the unit's shell to close (299): mode 1");
  // One 500 ms wait after the link opened, then a second per poll.
  EXPECT_GE(ce::clock_now_ms() - start, 500u + 300u * 1000u);
}

// The bridge holds the first read of "Mode" after the wizard's write until
// the driver has answered, so that the first read already sees 3.
TEST_P(UpliftDevice, ModeAlreadyThreeOnTheFirstReadLogsNoPoll) {
  if (GetParam() != Carrier::Frames) GTEST_SKIP() << "only the bridge can hold a request";
  StartDevice("answer");
  const std::string mode("M\0o\0d\0e\0", 8);
  std::atomic<int> seen{0};
  link_.Bridge()->SetFilter([&](ce::UsbBridge::Direction d, std::string& bytes) {
    if (d != ce::UsbBridge::Direction::ToDevice || bytes.find(mode) == std::string::npos)
      return true;
    if (seen++ == 1)
      for (int i = 0; i < 2000 && Slurp(Device("quickbar.log")).find("Mode 3") == std::string::npos;
           ++i)
        ::usleep(5000);
    return true;
  });
  Connect();
  link_.Bridge()->SetFilter(nullptr);
  EXPECT_GE(seen.load(), 2);
  EXPECT_EQ(DeviceMode(), 3u);
  EXPECT_TRUE(LogLines("Waiting for the unit's shell").empty());
}

TEST_P(UpliftDevice, NoToolbarKeyFailsToUnloadTheShell) {
  StartDevice(nullptr);
  ce::VirtualClockScope clock;
  ClockPump pump;
  EXPECT_EQ(ThrownBy([&] { rapi_->ConnectAndUnloadShell(); }), "Failed to unload shell");
  EXPECT_EQ(LogLines("Connection attempt").size(), 5u);
}

// The link is refused until the test's carrier comes back: on the third
// try it opens, after five the unit counts as not connected.
TEST(UpliftConnect, TriesUntilTheLinkOpens) {
  struct Case {
    int failing;
    const char* thrown;
    size_t lines;
  } cases[] = {{2, "", 2}, {5, "Unit not connected\n", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    uplift_test::Package pkg{"En"};
    uplift_test::Lang lang{"en_GB.UTF-8"};
    ASSERT_TRUE(uplift::LoadLanguageLibraries());
    const fs::path root = farhandtest::FreshRoot("uplift_try_");
    // Removed after the device process has stopped (link below), also when
    // an assertion ends the case early.
    struct RemovedAtEnd {
      fs::path path;
      ~RemovedAtEnd() {
        std::error_code ec;
        fs::remove_all(path, ec);
      }
    } removeRoot{root};
    fs::create_directories(root / "HDD");
    ::setenv("FARHAND_QUICKBAR", "ready", 1);
    farhandtest::DeviceLink link(Carrier::SocketPair);
    ASSERT_TRUE(link.Start(root.string()));
    {
      uplift::ovnCFWRAPI probe;
      const DWORD start = GetTickCount();
      while (probe.Remote()->Connect() != S_OK && GetTickCount() - start < 60000) {
      }
      ASSERT_TRUE(farhandtest::WaitForDevice(probe.Remote()));
      DWORD key = 0;
      for (int i = 0; i < 2000 && probe.Remote()->RegOpenKeyEx(uplift::kDeviceLocalMachine,
                                                               uplift::kQuickbarKey, &key) != 0;
           ++i)
        ::usleep(5000);
      probe.Remote()->RegCloseKey(key);
      probe.Disconnect();
    }
    // Without the tests' carrier no link stream can be made.
    static int fd = -1;
    static int failing = 0;
    static int waits = 0;
    fd = link.CarrierFd();
    failing = c.failing;
    waits = 0;
    linktest::UseTestCarrier(-1);
    uplift::SetDeviceWait([](DWORD ms) {
      if (ms == 1000 && ++waits == failing) linktest::UseTestCarrier(fd);
      ce::virtual_clock_advance(ms);
    });
    auto* rapi = new uplift::ovnCFWRAPI;
    rapi->AddRef();
    std::string thrown;
    {
      ce::VirtualClockScope clock;
      try {
        rapi->ConnectAndUnloadShell();
      } catch (const std::exception& e) {
        thrown = e.what();
      }
    }
    uplift::SetDeviceWait(nullptr);
    EXPECT_EQ(thrown, c.thrown);
    const auto lines = LogLines("Connection attempt");
    ASSERT_EQ(lines.size(), c.lines);
    EXPECT_EQ(lines.front(), "Connection attempt 1 failed");
    if (!*c.thrown) {
      EXPECT_NE(rapi->m_hDeviceKey, 0u);
    }
    rapi->Disconnect();
    rapi->Release();
    linktest::UseTestCarrier(fd);
    link.Stop();
    ::unsetenv("FARHAND_QUICKBAR");
  }
}

TEST_P(UpliftDevice, FilesGoToTheDeviceAndBack) {
  StartDevice("ready");
  Connect();
  std::ofstream(pkg.host("Pkg/small.txt")) << "small file";
  // Two folders that do not exist yet.
  rapi_->CopyFileToDevice(u"C:\\Pkg\\small.txt", u"\\HDD\\A\\B\\small.txt");
  EXPECT_EQ(Slurp(Device("HDD/A/B/small.txt")), "small file");
  EXPECT_EQ(rapi_->GetDeviceFileSize(u"\\HDD\\A\\B\\small.txt"), 10u);
  EXPECT_EQ(rapi_->GetDeviceFileSize(u"\\HDD\\A\\B\\none.txt"), 0u);
  // Free space in full 64 bits, logged.
  const uint64_t free = rapi_->GetHDDFreeSpace();
  EXPECT_GT(free, 0u);
  EXPECT_EQ(LogLines("Free space on \\HDD: " + std::to_string(free) + " bytes").size(), 1u);
  EXPECT_EQ(ThrownBy([&] { rapi_->CreateDeviceDirectory(u"\\file.txt"); }),
            "Couldn't create directory");

  // A read-only file is deleted; a missing one is no error.
  farhandtest::WriteFile(Device("HDD/ro.txt"), "ro");
  ::chmod(Device("HDD/ro.txt").c_str(), 0444);
  EXPECT_NE(rapi_->Remote()->GetFileAttributes(u"\\HDD\\ro.txt") & FILE_ATTRIBUTE_READONLY, 0u);
  rapi_->DeleteDeviceFile(u"\\HDD\\ro.txt");
  EXPECT_FALSE(fs::exists(Device("HDD/ro.txt")));
  EXPECT_NO_THROW(rapi_->DeleteDeviceFile(u"\\HDD\\ro.txt"));
  // A device that refuses the delete (the file held open there) fails it.
  farhandtest::WriteFile(Device("HDD/busy.txt"), "busy");
  const DWORD held = rapi_->Remote()->CreateFile(u"\\HDD\\busy.txt", GENERIC_READ, FILE_SHARE_READ,
                                                 OPEN_EXISTING, 0);
  ASSERT_NE(held, 0u);
  ASSERT_NE(held, 0xFFFFFFFFu);
  EXPECT_EQ(ThrownBy([&] { rapi_->DeleteDeviceFile(u"\\HDD\\busy.txt"); }), "Couldn't delete file");
  EXPECT_TRUE(fs::exists(Device("HDD/busy.txt")));
  rapi_->Remote()->CloseHandle(held);
  EXPECT_NO_THROW(rapi_->DeleteDeviceFile(u"\\HDD\\busy.txt"));
  EXPECT_FALSE(fs::exists(Device("HDD/busy.txt")));

  // A missing device file comes to the PC empty and stays on the device, empty.
  rapi_->CopyFileFromDevice(u"C:\\Pkg\\got.bin", u"\\HDD\\missing.bin");
  EXPECT_TRUE(fs::exists(pkg.host("Pkg/got.bin")));
  EXPECT_EQ(fs::file_size(pkg.host("Pkg/got.bin")), 0u);
  ASSERT_TRUE(fs::exists(Device("HDD/missing.bin")));
  EXPECT_EQ(fs::file_size(Device("HDD/missing.bin")), 0u);
  rapi_->CopyFileFromDevice(u"C:\\Pkg\\back.txt", u"\\HDD\\A\\B\\small.txt");
  EXPECT_EQ(Slurp(pkg.host("Pkg/back.txt")), "small file");

  // Through the object store and to its place again.
  std::u16string temp;
  rapi_->MoveFileToObjectStore(u"\\HDD\\A\\B\\small.txt", &temp);
  EXPECT_TRUE(temp.starts_with(u"\\FW")) << ce::to_utf8(temp);
  EXPECT_FALSE(fs::exists(Device("HDD/A/B/small.txt")));
  rapi_->MoveFileFromObjectStore(temp, u"\\HDD\\C\\D\\small.txt");
  EXPECT_EQ(Slurp(Device("HDD/C/D/small.txt")), "small file");
  EXPECT_EQ(ThrownBy([&] {
              rapi_->MoveFileFromObjectStore(temp, u"\\HDD\\x.txt");
            }).starts_with("Couldn't move file from object store2:"),
            true);

  // Folders: plain files only, one level.
  fs::create_directories(pkg.host("Pkg/Dir/Sub"));
  std::ofstream(pkg.host("Pkg/Dir/one.txt")) << "1";
  std::ofstream(pkg.host("Pkg/Dir/two.txt")) << "22";
  std::ofstream(pkg.host("Pkg/Dir/Sub/three.txt")) << "333";
  rapi_->CopyDirectoryToDevice(u"C:\\Pkg\\Dir", u"\\HDD\\New\\Dir");
  EXPECT_EQ(rapi_->GetDeviceDirectorySize(u"\\HDD\\New\\Dir"), 3u);
  EXPECT_FALSE(fs::exists(Device("HDD/New/Dir/Sub")));
  EXPECT_EQ(rapi_->GetDeviceDirectorySize(u"\\HDD\\Nowhere"), ~uint64_t{0});
  EXPECT_EQ(ThrownBy([&] { rapi_->CopyDirectoryToDevice(u"C:\\Pkg\\None", u"\\HDD\\X"); }),
            "Source directory not found");
  rapi_->DeleteDeviceDirectoryFiles(u"\\HDD\\New\\Dir");
  EXPECT_TRUE(fs::is_empty(Device("HDD/New/Dir")));
}

TEST_P(UpliftDevice, PcWriteThatFailsFailsTheDownload) {
  StartDevice("ready");
  Connect();
  farhandtest::WriteFile(Device("HDD/big.bin"), std::string(300000, 'x'));
  // A PC disk that takes no more than 100 000 bytes of a file.
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 100000;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const std::string thrown =
      ThrownBy([&] { rapi_->CopyFileFromDevice(u"C:\\Pkg\\full.bin", u"\\HDD\\big.bin"); });
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(thrown, "Couldn't write file to PC");
  EXPECT_FALSE(fs::exists(pkg.host("Pkg/full.bin")));
}

// The lengths of the messages the PC sends, read from the link's frames on
// the cable: the first frame of a message carries its whole length.
class SentMessages {
 public:
  void Feed(const std::string& bytes) {
    for (const char c : bytes) {
      const auto b = static_cast<uint8_t>(c);
      if (b == linkwire::kFrameStart) {
        inFrame_ = true;
        escaped_ = false;
        got_ = 0;
        continue;
      }
      if (!inFrame_) continue;
      if (!escaped_ && b == linkwire::kEscape) {
        escaped_ = true;
        continue;
      }
      if (!escaped_ && (b == linkwire::kFrameMore || b == linkwire::kFrameLast)) {
        inFrame_ = false;
        continue;
      }
      head_[got_++] = escaped_ ? static_cast<uint8_t>(b ^ linkwire::kEscape) : b;
      escaped_ = false;
      if (got_ < sizeof head_) continue;
      inFrame_ = false;
      if (head_[0] == 0) largest_ = std::max(largest_, ce::get_be32(head_ + 2));
    }
  }
  uint32_t Largest() const { return largest_; }

 private:
  bool inFrame_ = false, escaped_ = false;
  size_t got_ = 0;
  uint8_t head_[6] = {};  // sequence, flags, length
  uint32_t largest_ = 0;
};

TEST_P(UpliftDevice, LargeCopyReportsPercentUpTo100OnPageAndDevice) {
  StartDevice("ready");
  Connect();
  SentMessages sent;
  if (ce::UsbBridge* bridge = link_.Bridge())
    bridge->SetFilter([&](ce::UsbBridge::Direction d, std::string& bytes) {
      if (d == ce::UsbBridge::Direction::ToDevice) sent.Feed(bytes);
      return true;
    });
  std::string bytes(20u << 20, '\0');
  std::mt19937 random(7);
  for (char& b : bytes) b = static_cast<char>(random());
  std::ofstream(pkg.host("Pkg/big.bin"), std::ios::binary) << bytes;
  uplift::ResetProgress(bytes.size());
  rapi_->CopyFileToDevice(u"C:\\Pkg\\big.bin", u"\\HDD\\big.bin");
  if (ce::UsbBridge* bridge = link_.Bridge()) {
    bridge->SetFilter(nullptr);
    // Each 98 304-byte write went as requests of at most 61 440 bytes and
    // their short head.
    EXPECT_GT(sent.Largest(), 61440u);
    EXPECT_LE(sent.Largest(), 61440u + 64u);
  }
  EXPECT_TRUE(Slurp(Device("HDD/big.bin")) == bytes);
  const auto lines = LogLines("Copied ");
  ASSERT_FALSE(lines.empty());
  int last = -1;
  for (const std::string& line : lines) {
    const int percent = std::atoi(line.c_str() + 7);
    EXPECT_GE(percent, last) << line;
    last = percent;
  }
  EXPECT_EQ(last, 100);
  // The device's "Progress" value rose with it (the double logs each change).
  std::string progress;
  for (int i = 0; i < 400 && progress.find("Progress 100\n") == std::string::npos; ++i) {
    ::usleep(5000);
    progress = Slurp(Device("quickbar.log"));
  }
  EXPECT_NE(progress.find("Progress 100\n"), std::string::npos) << progress;
  uplift::ResetProgress(0);
}

TEST_P(UpliftDevice, GpsFirmwareReadAndFlashedThroughTheHandlerCopy) {
  StartDevice("ready");
  Connect();
  fs::copy_file(UPLIFT_FIXFLASH, pkg.host("Pkg/Fixflash.dll"));
  std::ofstream(pkg.host("Pkg/gps.fw")) << "firmware image";
  std::ofstream(Device("GpsStandIn.ini")) << "version=GSW3.2.4\n";
  uplift::ovnCFWGpsHandler handler;
  handler.Create(rapi_, u"Fixflash.dll");
  EXPECT_TRUE(handler.DevicePath().starts_with(u"\\FW"));
  const std::u16string version = handler.GetFirmwareVersion();
  EXPECT_EQ(version, u"GSW3.2.4");
  EXPECT_LT(uplift::CompareGpsVersions(version, u"GSW3.2.5"), 0);
  EXPECT_EQ(handler.UpdateFirmware(u"gps.fw"), 1);
  const std::string log = Slurp(Device("GpsStandIn.log"));
  ASSERT_TRUE(log.starts_with("update \\FW")) << log;
  // The path handed to the driver names the uploaded firmware.
  std::string path = log.substr(7, log.find('\n') - 7);
  for (char& ch : path)
    if (ch == '\\') ch = '/';
  EXPECT_EQ(Slurp(Device(path.substr(1))), "firmware image");

  // The driver's failure comes back with its code.
  std::ofstream(Device("GpsStandIn.ini")) << "version=GSW3.2.4\nfailVersion=1\nerror=31\n";
  EXPECT_TRUE(
      ThrownBy([&] {
        handler.GetFirmwareVersion();
      }).starts_with("Failed to get GPS Firmware version! HRESULT: 0x80004005 ErrorCode: 0x"));
}

INSTANTIATE_TEST_SUITE_P(Carriers, UpliftDevice,
                         ::testing::Values(Carrier::SocketPair, Carrier::Frames),
                         ::testing::PrintToStringParamName());

TEST(UpliftGps, VersionsCompareByTheirPackedParts) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int sign;
  } cases[] = {{u"GSW3.2.4", u"GSW3.2.5", -1}, {u"GSW3.2.5", u"GSW3.2.5", 0},
               {u"GSW4.0.0", u"GSW3.9.9", 1},  {u"3.2.4", u"GSW3.2.5", 0},
               {u"GSW3.2", u"GSW3.2.5", 0},    {u"GSW1.1024.0", u"GSW2.0.0", 0}};
  for (const Case& c : cases) {
    const int32_t r = uplift::CompareGpsVersions(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << ce::to_utf8(c.a) << " " << ce::to_utf8(c.b);
  }
}

TEST(UpliftGps, MissingArgumentsFailBeforeAnyCopy) {
  uplift::ovnCFWRAPI rapi;
  rapi.AddRef();
  uplift::ovnCFWGpsHandler handler;
  EXPECT_THROW(handler.Create(nullptr, u"Fixflash.dll"), std::invalid_argument);
  EXPECT_THROW(handler.Create(&rapi, u""), std::invalid_argument);
  EXPECT_THROW(handler.UpdateFirmware(u""), std::invalid_argument);
}
