// The start-up list thread (external power, USB mode, "SHRestartApp") and
// the application monitor freeing the slot of an ended process.
#include "shell/appthreads.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "fakeslots.h"
#include "shell/shelldatafile.h"
#include "shell/systemsettings.h"
#include "shellfixture.h"

namespace {

class AppThreads : public shelltest::ShellRoot {
 protected:
  // Runs the start-up thread; each start lands in started_ and signals.
  void Begin(bool externalPower) {
    thread_ = std::thread([this, externalPower] {
      CAppStartThread t(
          processes_, store_, [externalPower] { return externalPower; },
          [this](uint32_t id) {
            std::lock_guard g(lock_);
            started_.push_back(id);
            SetEvent(startedEvent_);
          });
      result_ = t.Run(stop_);
    });
  }
  // Waits (bounded) until `n` starts were seen.
  std::vector<uint32_t> Await(size_t n) {
    for (int i = 0; i < 100; ++i) {
      {
        std::lock_guard g(lock_);
        if (started_.size() >= n) return started_;
      }
      WaitForSingleObject(startedEvent_, 50);
    }
    std::lock_guard g(lock_);
    return started_;
  }
  // Signals "SHRestartApp" once the thread made it.
  void Restart() {
    HANDLE e = nullptr;
    for (int i = 0; i < 200 && !e; ++i)
      if (!(e = OpenEventW(0, FALSE, u"SHRestartApp"))) Sleep(10);
    ASSERT_NE(e, nullptr);
    SetEvent(e);
    CloseHandle(e);
  }
  int32_t End() {
    SetEvent(stop_);
    thread_.join();
    return result_;
  }
  ~AppThreads() override {
    if (thread_.joinable()) End();
    CloseHandle(stop_);
    CloseHandle(startedEvent_);
  }

  ShellDataFile store_;
  CAppProcessManager processes_{&store_};
  HANDLE stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE startedEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::mutex lock_;
  std::vector<uint32_t> started_;
  std::thread thread_;
  int32_t result_ = 99;
};

const char* const kList = "<Shell><Application ID=\"133\"/><Application ID=\"134\"/></Shell>";

TEST_F(AppThreads, WithoutAStartupListNothingStarts) {
  CAppStartThread t(processes_, store_, nullptr, [](uint32_t) { FAIL(); });
  EXPECT_EQ(t.Run(nullptr), -1);
}

TEST_F(AppThreads, TheListStartsAndStartsAgainAtEveryRestart) {
  Put("Windows/Hubdeck/Startup.xml", kList);
  Begin(false);
  EXPECT_EQ(Await(2), (std::vector<uint32_t>{133, 134}));
  Restart();
  EXPECT_EQ(Await(4), (std::vector<uint32_t>{133, 134, 133, 134}));
  EXPECT_EQ(End(), 0);
}

TEST_F(AppThreads, OnExternalPowerUsbModeZeroWaitsForARestart) {
  Put("Windows/Hubdeck/Startup.xml", kList);
  const struct {
    int32_t usbMode;  // -1: not stored
    bool startsAtOnce;
  } cases[] = {{-1, false}, {0, false}, {2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.usbMode);
    store_.Clear();
    if (c.usbMode >= 0) store_.Set(kSetUsbMode, c.usbMode);
    started_.clear();
    ResetEvent(stop_);
    ResetEvent(startedEvent_);
    Begin(true);
    if (c.startsAtOnce) {
      EXPECT_EQ(Await(2).size(), 2u);
    } else {
      EXPECT_EQ(WaitForSingleObject(startedEvent_, 200), static_cast<DWORD>(WAIT_TIMEOUT));
      EXPECT_TRUE(Await(0).empty());
      Restart();
      EXPECT_EQ(Await(2).size(), 2u) << "the restart starts them";
    }
    End();
  }
}

TEST_F(AppThreads, TheMonitorFreesTheSlotOfAnEndedApplication) {
  std::vector<HANDLE> handles;
  CAppProcessManager m(nullptr,
                       [&](const std::u16string&, const char16_t*, PROCESS_INFORMATION& info) {
                         std::u16string line;
                         if (!CreateProcessW(u"shell_appprobe", line.data(), nullptr, nullptr,
                                             FALSE, 0, nullptr, nullptr, nullptr, &info))
                           return FALSE;
                         handles.push_back(info.hProcess);
                         return TRUE;
                       });
  for (uint32_t id : {133u, 134u}) {
    auto r = std::make_unique<ApplicationRecord>();
    r->id = id;
    r->path = u"\\App";
    r->fileName = u"App.exe";
    m.AddRecord(std::move(r));
  }
  Slots slots;
  DWORD nav = 0, media = 0;
  ASSERT_EQ(m.RunApplication(133, nav), 0u);
  ASSERT_EQ(m.RunApplication(134, media), 0u);
  for (auto [index, pid, handle] : {std::tuple{2u, nav, handles[0]}, {6u, media, handles[1]}}) {
    slots.slot[index].exists = slots.slot[index].running = true;
    slots.slot[index].app = pid;
    slots.slot[index].process = handle;
  }
  EXPECT_FALSE(MonitorApplicationsOnce(slots, m, 0)) << "nothing ended";
  SetEvent(slots.refresh);
  EXPECT_TRUE(MonitorApplicationsOnce(slots, m, 0)) << "the slots changed";

  ASSERT_EQ(m.TerminateApplication(nav), 0u);
  std::vector<DWORD> ended;
  EXPECT_TRUE(MonitorApplicationsOnce(slots, m, 5000, [&](DWORD p) { ended.push_back(p); }));
  EXPECT_EQ(ended, std::vector<DWORD>{nav}) << "told of the ended one alone";
  EXPECT_FALSE(slots.slot[2].exists);
  EXPECT_FALSE(m.FindProcess(nav)) << "its record is gone";
  EXPECT_TRUE(slots.slot[6].running);
  EXPECT_TRUE(m.FindProcess(media));
  m.TerminateApplication(media);
  EXPECT_TRUE(MonitorApplicationsOnce(slots, m, 5000));
  EXPECT_FALSE(slots.slot[6].exists);
}

}  // namespace
