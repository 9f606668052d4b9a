// A test host of "Voxcap.dll": the library loaded by name with its six
// functions looked up by name, a headless window that keeps the messages
// it is posted, a fresh card and the virtual clock moved while the
// recorder's threads settle.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ce/clock.h"
#include "ce/mmsystem.h"
#include "ce/module.h"
#include "ce/winmsg.h"
#include "ce/winuser.h"
#include "cetest/deviceroot.h"
#include "reckit.h"
#include "voxcap/voxcap.h"

namespace voxtest {

struct Posted {
  UINT message;
  WPARAM w;
  LPARAM l;
  bool operator==(const Posted&) const = default;
};

inline std::vector<Posted>& Inbox() {
  static std::vector<Posted> box;
  return box;
}

inline LRESULT HostProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message >= 0x0700 && message <= 0x0705) {
    Inbox().push_back({message, w, l});
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

struct Library {
  HMODULE module = nullptr;
  VoxcapInitFn init = nullptr;
  VoxcapRecordFn record = nullptr;
  VoxcapCallFn stop = nullptr, pause = nullptr, resume = nullptr, refresh = nullptr;
  bool complete() const { return init && record && stop && pause && resume && refresh; }
};

// Loaded once for the program, as a host keeps it.
inline const Library& Voxcap() {
  static const Library lib = [] {
    Library l;
    l.module = LoadLibraryW(u"Voxcap.dll");
    if (!l.module) return l;
    l.init = reinterpret_cast<VoxcapInitFn>(GetProcAddress(l.module, "fnInit"));
    l.record = reinterpret_cast<VoxcapRecordFn>(GetProcAddress(l.module, "fnRecord"));
    l.stop = reinterpret_cast<VoxcapCallFn>(GetProcAddress(l.module, "fnStop"));
    l.pause = reinterpret_cast<VoxcapCallFn>(GetProcAddress(l.module, "fnPause"));
    l.resume = reinterpret_cast<VoxcapCallFn>(GetProcAddress(l.module, "fnResume"));
    l.refresh = reinterpret_cast<VoxcapCallFn>(GetProcAddress(l.module, "fnRefresh"));
    return l;
  }();
  return lib;
}

class VoxcapHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::make_unique<cetest::TempDeviceRoot>("voxcap");
    std::filesystem::create_directories(root_->path() / "SDMMC");
    ce::virtual_clock_enable(5000);
    ce::audio::set_wave_source("");
    ce::audio::set_wave_in_formats({});
    WNDCLASSW wc{};
    wc.lpfnWndProc = &HostProc;
    wc.lpszClassName = u"VoxcapTestHost";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, u"VoxcapTestHost", u"", WS_POPUP, 0, 0, 240, 320, nullptr, nullptr,
                              nullptr, nullptr);
    Inbox().clear();
    ASSERT_TRUE(Voxcap().complete()) << "Voxcap.dll with its six functions";
  }
  void TearDown() override {
    // The library's state is the process's: every test leaves it released.
    if (Voxcap().complete()) rectest::WithClockRunning([] { Voxcap().stop(); });
    Pump();
    DestroyWindow(window_);
    ce::audio::set_wave_source("");
    ce::audio::set_wave_in_formats({});
    ce::virtual_clock_disable();
    root_.reset();
  }
  // The messages that reached the window so far.
  std::vector<Posted> Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    return Inbox();
  }
  // Pumps (on the host clock, at most 5 s) until pred holds for the inbox.
  template <class Pred>
  bool PumpUntil(Pred pred) {
    return rectest::Eventually([&] { return pred(Pump()); });
  }
  std::string Host(const std::string& relative) { return (root_->path() / relative).string(); }

  std::unique_ptr<cetest::TempDeviceRoot> root_;
  HWND window_ = nullptr;
};

}  // namespace voxtest
