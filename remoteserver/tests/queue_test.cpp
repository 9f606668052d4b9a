// The PC's remote API against the device process over a USB queue: the
// cable carries whole messages to a double of the device's USB function
// driver, which passes the link's data through the queues "UppRlxIN" and
// "UppRlxOUT" to the device's "KSDQUE" endpoint. Connecting reads the PC's
// RlxSettings.xml for the device's model, installs the extension when the
// device lacks it, copies missing modules and launches the marked ones.
#include <ce/process.h>
#include <ce/setupapi.h>
#include <ce/usbbridge.h>
#include <ce/utf.h>
#include <gtest/gtest.h>
#include <link/usbendpoint.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "remote/remoteapi.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Polls (bounded) until the condition holds.
template <class F>
bool Eventually(F f, int ms = 20000) {
  for (int i = 0; i < ms / 20; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return f();
}

// The extension's interface ids: the device's own model and the fallback.
constexpr char kOwnId[] = "{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}";
constexpr char kFallbackId[] = "{11111111-2222-4333-8444-555555555555}";

class UsbQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string base = ::testing::TempDir() + "farhand_queue_" +
                             std::to_string(GetCurrentProcessId()) + "_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    device_ = base + "_device";
    pc_ = base + "_pc";
    stop_ = base + ".stop";
    for (const auto& p : {device_, pc_}) {
      fs::remove_all(p);
      fs::create_directories(p);
    }
    fs::remove(stop_);
    marker_ = base + ".launched";
    fs::remove(marker_);
    ce::set_device_root(pc_.string());
    ASSERT_TRUE(bridge_.Start());
    // The third field of the interface path starts with the model, "abcd".
    path_ = ce::usb_plug(GUID_CLASS_KSD, 0x1234, 0x5678, bridge_.PcPath(), u"KSD", u"abcd0001");
    ASSERT_FALSE(path_.empty());
  }
  void TearDown() override {
    if (api_) api_->Downcount();
    api_ = nullptr;
    std::ofstream(stop_) << "stop";
    if (process_) {
      EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process_, 30000));
      ::CloseHandle(process_);
    }
    ce::usb_unplug(bridge_.PcPath());
    bridge_.Stop();
    for (const auto& p : {device_, pc_}) fs::remove_all(p);
    fs::remove(stop_);
    fs::remove(marker_);
  }

  // The PC's settings file and the files it names: the extension module,
  // a module only copied, one the device has already, one launched.
  void WriteSettings() {
    const std::string xml =
        std::string("<?xml version=\"1.0\"?>\n<devices>\n") +
        "  <device><device-id><id model=\"0000\">fallback</id></device-id>\n" +
        "    <uppExtention ID=\"" + kFallbackId + "\"><module path=\"ext\" name=\"Other.dll\"/>" +
        "</uppExtention></device>\n" +
        "  <device><device-id><id model=\"abcd\">ABCD unit</id></device-id>\n" +
        "    <uppExtention ID=\"" + kOwnId + "\"><module path=\"ext\" name=\"RlxExt.dll\"/>" +
        "<inQueue>UppRlxIN</inQueue><outQueue>UppRlxOUT</outQueue>" +
        "<maxPacketSize>65536</maxPacketSize></uppExtention>\n" +
        "    <module path=\"mods\" name=\"maps.txt\"/>\n" +
        "    <module path=\"mods\" name=\"present.txt\"/>\n" +
        "    <module path=\"mods\" name=\"upp_probe\" isLaunch=\"TRUE\" commandLine=\"" +
        marker_.string() + " started by the PC\"/>\n" + "  </device>\n</devices>\n";
    WriteAll(pc_ / "RlxSettings.xml", xml);
    WriteAll(pc_ / "ext" / "RlxExt.dll", "extension image");
    WriteAll(pc_ / "ext" / "Other.dll", "the fallback's image");
    maps_.clear();
    for (int i = 0; maps_.size() < 150000; ++i) maps_ += "map tile " + std::to_string(i) + "\n";
    WriteAll(pc_ / "mods" / "maps.txt", maps_);
    WriteAll(pc_ / "mods" / "present.txt", "the PC's copy");
    WriteAll(pc_ / "mods" / "upp_probe", "a module launched by name");
    WriteAll(device_ / "present.txt", "the device's own");
  }

  void StartDevice() {
    const std::u16string line = ce::from_utf8("farhand_host queue " + device_.string() + " " +
                                              bridge_.DevicePath() + " " + stop_);
    std::vector<WCHAR> command(line.begin(), line.end());
    command.push_back(0);
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, nullptr, &info));
    ::CloseHandle(info.hThread);
    process_ = info.hProcess;
    // The function driver is up once it holds the cable's device end.
    ASSERT_TRUE(Eventually([&] { return bridge_.DeviceOpen(); }, 30000));
  }

  void Connect() {
    api_ = ovnCRemoteAPIFx::Create();
    ASSERT_NE(nullptr, api_);
    api_->Upcount();
    LONG status = -1;
    api_->OpenConnection("KSDQUE", &status);
    ASSERT_EQ(0, status);
  }

  ce::UsbBridge bridge_{ce::UsbBridge::Form::Messages};
  std::u16string path_;
  fs::path device_, pc_, marker_;
  std::string stop_;
  std::string maps_;
  HANDLE process_ = nullptr;
  ovnCRemoteAPI* api_ = nullptr;
};

TEST_F(UsbQueue, ConnectingPreparesTheDeviceAndRemoteCallsTravelAsQueueMessages) {
  WriteSettings();
  ASSERT_NO_FATAL_FAILURE(StartDevice());
  ASSERT_NO_FATAL_FAILURE(Connect());

  // The model's own entry: its extension installed, modules copied unless
  // present, the marked one launched with its command line.
  bool found = false;
  for (const auto& e : fs::directory_iterator(device_ / "Windows")) {
    EXPECT_EQ("extension image", ReadAll(e.path())) << e.path();
    found = true;
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(maps_, ReadAll(device_ / "maps.txt"));
  EXPECT_EQ("the device's own", ReadAll(device_ / "present.txt"));
  ASSERT_TRUE(Eventually([&] { return ReadAll(marker_).find('\n') != std::string::npos; }));
  const std::string launched = ReadAll(marker_);
  EXPECT_EQ(0u, launched.rfind("started by the PC\n", 0)) << launched;
  const pid_t probe = std::atoi(launched.substr(launched.find('\n') + 1).c_str());
  ASSERT_GT(probe, 0);

  // Remote calls reach the device link through the driver's queues.
  ASSERT_TRUE(api_->CreateDirectory(u"\\HDD"));
  ASSERT_TRUE(api_->CreateDirectory(u"\\HDD\\USER"));
  const DWORD h =
      api_->CreateFile(u"\\HDD\\USER\\log.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
  ASSERT_NE(0xFFFFFFFFu, h);
  std::string data(200000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  DWORD n = 0;
  ASSERT_TRUE(api_->WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &n));
  EXPECT_EQ(data.size(), n);
  ASSERT_EQ(0u, api_->SetFilePointer(h, 0, nullptr, FILE_BEGIN));
  std::string back(data.size(), '\0');
  ASSERT_TRUE(api_->ReadFile(h, back.data(), static_cast<DWORD>(back.size()), &n));
  EXPECT_EQ(data.size(), n);
  EXPECT_TRUE(back == data);
  EXPECT_TRUE(api_->CloseHandle(h));
  EXPECT_TRUE(ReadAll(device_ / "HDD" / "USER" / "log.bin") == data);

  // Disconnecting ends what was launched.
  EXPECT_EQ(S_OK, api_->Disconnect());
  EXPECT_TRUE(Eventually([&] { return ::kill(probe, 0) != 0; }));
}

TEST_F(UsbQueue, APresentExtensionIsNotInstalledAgainAndUnpluggingFailsTheNextCall) {
  WriteSettings();
  ASSERT_NO_FATAL_FAILURE(StartDevice());
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_TRUE(fs::is_directory(device_ / "Windows"));
  fs::path image;
  for (const auto& e : fs::directory_iterator(device_ / "Windows")) image = e.path();
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(S_OK, api_->Disconnect());
  // The device's copy changes; a second connection opens it as it is.
  WriteAll(image, "installed earlier");
  fs::remove(device_ / "maps.txt");
  LONG status = -1;
  api_->OpenConnection("KSDQUE", &status);
  ASSERT_EQ(0, status);
  EXPECT_EQ("installed earlier", ReadAll(image));
  EXPECT_EQ(maps_, ReadAll(device_ / "maps.txt")) << "a module gone from the device comes again";
  EXPECT_TRUE(api_->CreateDirectory(u"\\Second"));
  EXPECT_TRUE(fs::is_directory(device_ / "Second"));

  bridge_.Unplug();
  EXPECT_EQ(0xFFFFFFFFu, api_->GetFileAttributes(u"\\Second"));
  EXPECT_EQ(E_FAIL, api_->GetLastCallResult());
}

// The function driver tells the device's link when the PC goes: the
// device then closes what the PC left open, as at any link loss, and a PC
// plugged in again finds the file free.
TEST_F(UsbQueue, UnpluggingReachesTheDeviceLinkWhichClosesWhatThePcLeftOpen) {
  WriteSettings();
  ASSERT_NO_FATAL_FAILURE(StartDevice());
  ASSERT_NO_FATAL_FAILURE(Connect());
  const DWORD held = api_->CreateFile(u"\\held.txt", GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
  ASSERT_NE(0xFFFFFFFFu, held) << api_->GetLastCallError();
  EXPECT_EQ(0xFFFFFFFFu, api_->CreateFile(u"\\held.txt", GENERIC_WRITE, 0, OPEN_EXISTING, 0))
      << "the device holds the file unshared";

  bridge_.Unplug();
  EXPECT_EQ(0xFFFFFFFFu, api_->GetFileAttributes(u"\\held.txt"));
  api_->Disconnect();
  bridge_.Plug();
  LONG status = -1;
  api_->OpenConnection("KSDQUE", &status);
  ASSERT_EQ(0, status);
  const DWORD again = api_->CreateFile(u"\\held.txt", GENERIC_WRITE, 0, OPEN_EXISTING, 0);
  EXPECT_NE(0xFFFFFFFFu, again) << "the device still holds the file the PC left open";
  if (again != 0xFFFFFFFFu) {
    EXPECT_TRUE(api_->CloseHandle(again));
  }
}

}  // namespace
