// The device process of the wizard's device tests: farhand_host playing the
// toolbar driver's part, reached over the socket pair or the USB cable
// bridge, and an ovnCFWRAPI connected to it. The wizard's waits run on the
// virtual clock.
#pragma once

#include <ce/clock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "devicelink.h"
#include "devicewait.h"
#include "devroot.h"
#include "package.h"
#include "remote/remoteapi.h"
#include "uplift/fwrapi.h"

namespace uplift_test {

namespace fs = std::filesystem;
using farhandtest::Carrier;

inline std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> LogLines(const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(Slurp("ovnFWUpd.log"));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with(prefix)) lines.push_back(line);
  }
  return lines;
}

// The wizard's waits move the virtual clock by their length.
inline void AdvanceClock(DWORD ms) { ce::virtual_clock_advance(ms); }

// The link's own short waits (the cable's handshake) on the virtual clock:
// it moves on by itself at about real speed beside the wizard's jumps.
class ClockPump {
 public:
  ClockPump() {
    thread_ = std::thread([this] {
      while (!stop_) {
        ce::virtual_clock_advance(1);
        ::usleep(1000);
      }
    });
  }
  ~ClockPump() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class UpliftDevice : public ::testing::TestWithParam<Carrier> {
 protected:
  void SetUp() override {
    // One folder per case: FreshRoot would nest a parameterised case's
    // root ("Name/Carrier") in a folder of its own that TearDown leaves.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->name());
    std::replace(name.begin(), name.end(), '/', '_');
    root_ =
        fs::path(::testing::TempDir()) / ("uplift_dev_" + std::to_string(::getpid()) + "_" + name);
    std::error_code ec;
    fs::remove_all(root_, ec);
    fs::create_directories(root_);
    ASSERT_TRUE(uplift::LoadLanguageLibraries());
  }
  void TearDown() override {
    uplift::SetDeviceWait(nullptr);
    if (rapi_) {
      rapi_->Disconnect();
      rapi_->Release();
    }
    link_.Stop();
    ::unsetenv("FARHAND_QUICKBAR");
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Starts the device with the toolbar double in `mode` (null: none) and
  // waits until it answers, so that the tries under test are not spent on
  // a process still starting.
  void StartDevice(const char* mode = "answer") {
    if (mode) ::setenv("FARHAND_QUICKBAR", mode, 1);
    fs::create_directories(root_ / "HDD");
    ASSERT_TRUE(link_.Start(root_.string()));
    rapi_ = new uplift::ovnCFWRAPI;
    rapi_->AddRef();
    ovnCRemoteAPI* remote = rapi_->Remote();
    const DWORD start = GetTickCount();
    while (remote->Connect() != S_OK && GetTickCount() - start < 60000) {
    }
    ASSERT_TRUE(farhandtest::WaitForDevice(remote));
    // Only the key proves the double has started.
    DWORD key = 0;
    for (int i = 0; mode && i < 2000; ++i) {
      if (remote->RegOpenKeyEx(uplift::kDeviceLocalMachine, uplift::kQuickbarKey, &key) == 0) break;
      ::usleep(5000);
    }
    if (key) remote->RegCloseKey(key);
    remote->CloseConnection();
    uplift::SetDeviceWait(&AdvanceClock);
  }
  void Connect() {
    ce::VirtualClockScope clock;
    ClockPump pump;
    ASSERT_NO_THROW(rapi_->ConnectAndUnloadShell());
  }
  DWORD DeviceMode() {
    DWORD mode = 0, type = 0, size = 4;
    rapi_->Remote()->RegQueryValueEx(rapi_->m_hDeviceKey, u"Mode", &type,
                                     reinterpret_cast<BYTE*>(&mode), &size);
    return mode;
  }
  std::string ThrownBy(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  fs::path Device(const std::string& rel) const { return root_ / rel; }

  uplift_test::Package pkg{"En"};
  uplift_test::Lang lang{"en_GB.UTF-8"};
  fs::path root_;
  farhandtest::DeviceLink link_{GetParam()};
  uplift::ovnCFWRAPI* rapi_ = nullptr;
};

}  // namespace uplift_test
