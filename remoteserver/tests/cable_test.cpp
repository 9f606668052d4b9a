// The PC's remote API against the device process over the USB cable
// bridge: the device opens "USBSER5" (its serial port, running the
// handshake), the PC's Connect finds the cable by its interface class and
// answers the handshake, and remote calls travel as framed link messages.
#include <ce/process.h>
#include <ce/serial.h>
#include <ce/setupapi.h>
#include <ce/usbbridge.h>
#include <ce/utf.h>
#include <gtest/gtest.h>
#include <link/usbendpoint.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "remote/devicemgr.h"
#include "remote/remoteapi.h"

namespace fs = std::filesystem;

namespace {

class CableDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) /
            ("farhand_cable_" + std::to_string(GetCurrentProcessId()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "HDD" / "App");
    stop_ = (root_.parent_path() / (root_.filename().string() + ".stop")).string();
    fs::remove(stop_);
    ASSERT_TRUE(bridge_.Start());
    ce::usb_plug(GUID_CLASS_KSD, 0x1234, 0x5678, bridge_.PcPath());
  }
  void TearDown() override {
    if (api_) api_->Downcount();
    api_ = nullptr;
    std::ofstream(stop_) << "stop";
    if (device_) {
      EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(device_, 30000));
      ::CloseHandle(device_);
    }
    ce::usb_unplug(bridge_.PcPath());
    bridge_.Stop();
    fs::remove(stop_);
    fs::remove_all(root_);
  }
  // Starts the device process on the cable's device end, "COM5:": its
  // serial port ("USBSER5") or the toolbar driver Quickbar's PC link
  // ("WCEUSBSH" over "SHL0:").
  void StartDevice(const std::string& connection = "USBSER5") {
    const char* port = "TREK_COM5";
    ::setenv(port, bridge_.DevicePath().c_str(), 1);
    if (connection == "WCEUSBSH") ::setenv("TREK_QUICKBAR", QUICKBAR_LIBRARY, 1);
    const std::u16string line =
        ce::from_utf8("farhand_host cable " + root_.string() + " " + connection + " " + stop_);
    std::vector<WCHAR> command(line.begin(), line.end());
    command.push_back(0);
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, nullptr, &info));
    ::CloseHandle(info.hThread);
    device_ = info.hProcess;
    ::unsetenv(port);
    ::unsetenv("TREK_QUICKBAR");
  }
  // Starts the device and connects, trying again while the device process
  // is still starting.
  void Start(const std::string& connection = "USBSER5") {
    StartDevice(connection);
    api_ = ovnCRemoteAPIFx::Create();
    ASSERT_NE(nullptr, api_);
    api_->Upcount();
    const DWORD start = GetTickCount();
    HRESULT hr = E_FAIL;
    while (hr != S_OK && GetTickCount() - start < 60000) hr = api_->Connect();
    ASSERT_EQ(S_OK, hr);
  }

  ce::UsbBridge bridge_;
  fs::path root_;
  std::string stop_;
  HANDLE device_ = nullptr;
  ovnCRemoteAPI* api_ = nullptr;
};

TEST_F(CableDevice, RemoteCallsTravelAsFramesUntilUnplugged) {
  Start();
  ASSERT_TRUE(api_->CreateDirectory(u"\\HDD\\USER"));
  DWORD h =
      api_->CreateFile(u"\\HDD\\USER\\log.txt", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
  ASSERT_NE(0xFFFFFFFFu, h);
  // Long enough to go compressed one way and come back compressed.
  std::string text;
  while (text.size() < 10000) text += "track point 0042, elevation 1234 m; ";
  DWORD n = 0;
  ASSERT_TRUE(api_->WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n));
  EXPECT_EQ(text.size(), n);
  ASSERT_TRUE(api_->SetFilePointer(h, 0, nullptr, FILE_BEGIN) == 0);
  std::string back(text.size(), '\0');
  ASSERT_TRUE(api_->ReadFile(h, back.data(), static_cast<DWORD>(back.size()), &n));
  EXPECT_EQ(text.size(), n);
  EXPECT_EQ(text, back);
  EXPECT_TRUE(api_->CloseHandle(h));
  EXPECT_EQ(text, [&] {
    std::ifstream in(root_ / "HDD" / "USER" / "log.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }());

  bridge_.Unplug();
  EXPECT_EQ(0xFFFFFFFFu, api_->GetFileAttributes(u"\\HDD\\USER\\log.txt"));
  EXPECT_EQ(E_FAIL, api_->GetLastCallResult());
  EXPECT_EQ(static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED), api_->GetLastCallError());
}

// The device reached through its toolbar driver: the driver runs the
// handshake. An ENQ that comes before the whole sync word is not answered:
// the PC acknowledges only the device's ENQ after it.
TEST_F(CableDevice, ToolbarDriverLinkIgnoresAnEnqBeforeTheSyncWord) {
  std::atomic<int> injected{0}, acks{0}, early{0};
  std::atomic<bool> deviceEnq{false};
  bridge_.SetFilter([&](ce::UsbBridge::Direction d, std::string& bytes) {
    if (d == ce::UsbBridge::Direction::ToPc) {
      if (bytes.find("TOLVANEX") != std::string::npos && injected++ == 0)
        bytes.insert(0, "\x05TOL\x05");
      if (bytes == "\x05") deviceEnq = true;  // the device writes its ENQ alone
    } else if (!bytes.empty() && bytes[0] == 0x06) {
      ++acks;
      if (!deviceEnq) ++early;
    }
    return true;
  });
  Start("WCEUSBSH");
  ASSERT_TRUE(api_->CreateDirectory(u"\\HDD\\ViaToolbar"));  // the ACK has passed the bridge
  EXPECT_EQ(1, injected.load());
  EXPECT_EQ(1, acks.load()) << "one ACK, for the device's own ENQ";
  EXPECT_EQ(0, early.load());
  std::string text(30000, 'q');
  DWORD h = api_->CreateFile(u"\\HDD\\ViaToolbar\\q.txt", GENERIC_READ | GENERIC_WRITE, 0,
                             CREATE_ALWAYS, 0);
  ASSERT_NE(0xFFFFFFFFu, h);
  DWORD n = 0;
  ASSERT_TRUE(api_->WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n));
  EXPECT_TRUE(api_->CloseHandle(h));
  EXPECT_EQ(fs::file_size(root_ / "HDD" / "ViaToolbar" / "q.txt"), text.size());
}

// The device manager's device opens by its short path (mode 1) and, after
// closing, by its long path (mode 0); both reach the device process.
// The device's link stream is the toolbar driver Quickbar on "COM5:": its
// handshake, then the remote calls through its link codes.
TEST_F(CableDevice, RemoteCallsPassThroughQuickbarsLinkCodes) {
  Start("WCEUSBSH");
  ASSERT_TRUE(api_->CreateDirectory(u"\\HDD\\ViaQuickbar"));
  DWORD h = api_->CreateFile(u"\\HDD\\ViaQuickbar\\a.txt", GENERIC_READ | GENERIC_WRITE, 0,
                             CREATE_ALWAYS, 0);
  ASSERT_NE(0xFFFFFFFFu, h);
  std::string text;
  while (text.size() < 40000) text += "waypoint 0017, north 47.0, east 8.0; ";
  DWORD n = 0;
  ASSERT_TRUE(api_->WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n));
  EXPECT_EQ(text.size(), n);
  ASSERT_TRUE(api_->SetFilePointer(h, 0, nullptr, FILE_BEGIN) == 0);
  std::string back(text.size(), '\0');
  ASSERT_TRUE(api_->ReadFile(h, back.data(), static_cast<DWORD>(back.size()), &n));
  EXPECT_EQ(text, back);
  EXPECT_TRUE(api_->CloseHandle(h));
  EXPECT_TRUE(fs::is_directory(root_ / "HDD" / "ViaQuickbar"));
}

TEST_F(CableDevice, DeviceManagerOpensByShortAndLongPath) {
  StartDevice();
  ovnCRlxDeviceMgr* mgr = ovnCRlxDeviceMgrFx::GetInstance();
  ASSERT_TRUE(mgr->Start(nullptr, &GUID_CLASS_KSD));
  ovnCRlxDevice* d = nullptr;
  ASSERT_TRUE(mgr->FirstDevice(d));
  for (int mode : {1, 0}) {
    ovnCRemoteAPI* api = nullptr;
    const DWORD start = GetTickCount();
    while (!api && GetTickCount() - start < 60000) api = d->Open(mode);
    ASSERT_NE(nullptr, api) << "mode " << mode;
    EXPECT_TRUE(d->IsOpen());
    EXPECT_EQ(api, d->Open(mode)) << "an open device keeps its connection";
    const std::u16string folder = mode ? u"\\HDD\\short" : u"\\HDD\\long";
    EXPECT_TRUE(api->CreateDirectory(folder.c_str())) << "mode " << mode;
    d->Close();
    EXPECT_FALSE(d->IsOpen());
  }
  d->Downcount();
  mgr->Stop();
  EXPECT_TRUE(fs::is_directory(root_ / "HDD" / "short"));
  EXPECT_TRUE(fs::is_directory(root_ / "HDD" / "long"));
}

}  // namespace
