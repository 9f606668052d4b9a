// The power monitor over the platform's status and notices written into
// "PowerQueue1" by the test: what reaches the main screen, the resume's
// broadcast and the state mappings.
#include "shell/powermonitor.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <ce/msgqueue.h>

#include <cstring>
#include <vector>

#include "shell/appprocess.h"

namespace {

// One call of the postToScreen port. The defaulted equality lets a test compare the whole list at
// once, so an extra, missing or reordered post fails as well as a wrong value.
struct Post {
  uint32_t message;
  int32_t level, source;
  bool operator==(const Post&) const = default;
};

class PowerMonitor : public ::testing::Test {
 protected:
  PowerMonitor() {
    ports_.postToScreen = [this](uint32_t m, int32_t l, int32_t s) { posts_.push_back({m, l, s}); };
    ports_.reapplyBrightness = [this] { ++brightness_; };
    ports_.shellScreenShowing = [this] { return showing_; };
    ports_.bringShellToFront = [this] { ++fronts_; };
  }
  // The monitor opens the queue before the test creates the write end by the same name. The poll
  // then runs with no notice written, so later notices are compared with a known state.
  void SetUp() override {
    MSGQUEUEOPTIONS writer{20, MSGQUEUE_ALLOW_BROKEN, 0, 256, FALSE};
    monitor_ = std::make_unique<CPowerMonitor>(ports_);
    monitor_->Open();  // alone the notices come from the test only
    writer_ = CreateMsgQueue(u"PowerQueue1", &writer);
    ASSERT_NE(writer_, nullptr);
    monitor_->Poll();  // the first snapshot
    live_ = CPowerMonitor::TakeSnapshot();
  }
  void TearDown() override { CloseMsgQueue(writer_); }
  // Writes a power-info notice: a 12-byte header of three DWORDs, then the info structure. The 12
  // is spelled out because sizeof(POWER_BROADCAST) also counts its trailing array and padding,
  // which would shift the payload. The ASSERT leaves only this helper; the calling test goes on.
  void Info(uint8_t ac, uint8_t percent) {
    std::vector<uint8_t> m(12 + sizeof(POWER_BROADCAST_POWER_INFO));
    POWER_BROADCAST head{PBT_POWERINFOCHANGE, 0, sizeof(POWER_BROADCAST_POWER_INFO), {}};
    std::memcpy(m.data(), &head, 12);
    POWER_BROADCAST_POWER_INFO info{};
    info.bACLineStatus = ac;
    info.bBatteryLifePercent = percent;
    std::memcpy(m.data() + 12, &info, sizeof info);
    ASSERT_TRUE(WriteMsgQueue(writer_, m.data(), static_cast<DWORD>(m.size()), 0, 0));
  }
  // A resume carries no payload, so the message is the bare 12-byte header with a length of 0.
  void Resume() {
    POWER_BROADCAST head{PBT_RESUME, 0, 0, {}};
    ASSERT_TRUE(WriteMsgQueue(writer_, &head, 12, 0, 0));
  }

  PowerMonitorPorts ports_;
  std::vector<Post> posts_;
  int brightness_ = 0, fronts_ = 0;
  bool showing_ = false;
  std::unique_ptr<CPowerMonitor> monitor_;
  HANDLE writer_ = nullptr;
  // The platform's own status after setup. Expected values are built from it, so the tests don't
  // depend on a fixed charge or power source.
  std::unique_ptr<CBatteryStatus> live_;
};

// Flags are matched as whole values, not bit by bit: 9 is 1 and 8 together and still maps to
// unknown.
TEST(PowerStates, FlagsAndLineStatusMap) {
  const struct {
    uint8_t flag;
    ShellBatteryState state;
  } flags[] = {{1, kBatteryHigh},     {2, kBatteryLow},      {4, kBatteryCritical},
               {8, kBatteryCharging}, {128, kBatteryNone},   {9, kBatteryUnknown},
               {0, kBatteryUnknown},  {255, kBatteryUnknown}};
  for (const auto& f : flags) EXPECT_EQ(MapBatteryFlag(f.flag), f.state) << int{f.flag};
  const struct {
    uint8_t line;
    ShellPowerSource source;
  } lines[] = {{0, kPowerBattery}, {1, kPowerExternal}, {2, kPowerBackup}, {255, kPowerUnknown}};
  for (const auto& l : lines) EXPECT_EQ(MapAcLineStatus(l.line), l.source) << int{l.line};

  // Out-of-range figures are normalised: 255 percent becomes level -1, a life time of all ones
  // counts as not known, and chemistry 7 reads as 0.
  SYSTEM_POWER_STATUS_EX2 s{};
  s.BatteryLifePercent = 255;
  s.BatteryLifeTime = 0xFFFFFFFFu;
  s.BatteryChemistry = 7;
  CBatteryStatus status(s);
  EXPECT_EQ(status.BatteryLevel(), -1);
  EXPECT_FALSE(CPowerMonitor::IsLifeTimeKnown(status));
  EXPECT_EQ(status.Chemistry(), 0);
}

TEST_F(PowerMonitor, LevelAndSourceChangesReachTheMainScreen) {
  const int32_t level = live_->BatteryLevel();
  // Undoes the mapping of 255 to -1, so the first notice repeats the current state exactly and
  // must post nothing.
  const uint8_t percent = level < 0 ? 255 : static_cast<uint8_t>(level);
  const uint8_t ac = live_->PowerSource() == kPowerExternal ? 1 : 0;
  EXPECT_EQ(monitor_->PowerSource(), live_->PowerSource());

  Info(ac, percent);
  monitor_->Poll();
  EXPECT_TRUE(posts_.empty()) << "nothing changed";

  // Picks a percentage sure to differ from the current one: 40, or 41 if the charge is already 40.
  const uint8_t other = percent == 40 ? 41 : 40;
  Info(ac, other);
  monitor_->Poll();
  EXPECT_EQ(posts_, (std::vector<Post>{{kUiBattery, other, live_->PowerSource()}}));

  posts_.clear();
  // The percentage goes back to the first one while the line status flips, so both expected posts
  // carry level, not other.
  Info(ac == 1 ? 0 : 1, percent);
  monitor_->Poll();
  const int32_t flipped = ac == 1 ? kPowerBattery : kPowerExternal;
  EXPECT_EQ(posts_,
            (std::vector<Post>{{kUiBattery, level, flipped}, {kUiUsbCable, level, flipped}}))
      << "a source change posts both";
}

LRESULT CALLBACK Count(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

TEST_F(PowerMonitor, AResumeReappliesBroadcastsAndBringsTheShellBack) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Count;
  wc.lpszClassName = u"PowerProbe";
  RegisterClassW(&wc);
  // The window has no parent, which makes it top-level and so a receiver of the broadcast. The
  // notice stays in this thread's queue until PeekMessageW takes it.
  HWND window = CreateWindowExW(0, u"PowerProbe", u"p", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  for (bool showing : {false, true}) {
    SCOPED_TRACE(showing);
    showing_ = showing;
    posts_.clear();
    Resume();
    monitor_->Poll();
    EXPECT_EQ(posts_,
              (std::vector<Post>{{kUiUsbCable, live_->BatteryLevel(), live_->PowerSource()}}));
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, window, kAppShellNotice, kAppShellNotice, PM_REMOVE));
    EXPECT_EQ(msg.lParam, 11) << "posted to every top-level window";
  }
  // The counters run across both passes: brightness is reapplied in each, giving 2, while the
  // shell comes to the front only in the pass with showing_ true, giving 1.
  EXPECT_EQ(brightness_, 2);
  EXPECT_EQ(fronts_, 1) << "only while a requested shell screen shows";
  DestroyWindow(window);
}

// Runs without the fixture because its SetUp polls once, and this case needs a monitor that has
// not polled before its first notice.
TEST(PowerMonitorFirst, TheFirstChangeWithoutASnapshotPostsNothing) {
  std::vector<uint32_t> posted;
  PowerMonitorPorts ports;
  ports.postToScreen = [&](uint32_t m, int32_t, int32_t) { posted.push_back(m); };
  CPowerMonitor monitor(ports);
  EXPECT_EQ(monitor.PowerSource(), kPowerUnknown) << "no snapshot yet";
  EXPECT_EQ(monitor.BatteryState(), kBatteryUnknown);
  monitor.Open();
  MSGQUEUEOPTIONS writer{20, MSGQUEUE_ALLOW_BROKEN, 0, 256, FALSE};
  HANDLE q = CreateMsgQueue(u"PowerQueue1", &writer);
  std::vector<uint8_t> m(12 + sizeof(POWER_BROADCAST_POWER_INFO));
  POWER_BROADCAST head{PBT_POWERINFOCHANGE, 0, sizeof(POWER_BROADCAST_POWER_INFO), {}};
  std::memcpy(m.data(), &head, 12);
  // Offset 12 skips the header and 20 skips the five DWORDs at the start of the info structure,
  // which lands on bACLineStatus.
  m[12 + 20] = 0;  // off line
  ASSERT_TRUE(WriteMsgQueue(q, m.data(), static_cast<DWORD>(m.size()), 0, 0));
  monitor.Poll();
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(monitor.PowerSource(), CPowerMonitor::TakeSnapshot()->PowerSource());
  // A short or unknown notice changes nothing.
  ASSERT_TRUE(WriteMsgQueue(q, m.data(), 8, 0, 0));
  head.Message = 0x40;
  std::memcpy(m.data(), &head, 12);
  ASSERT_TRUE(WriteMsgQueue(q, m.data(), static_cast<DWORD>(m.size()), 0, 0));
  // Two notices are waiting, one cut to 8 of the 12 header bytes and one with message 0x40.
  // Polling twice gives the monitor a turn for each.
  monitor.Poll();
  monitor.Poll();
  EXPECT_TRUE(posted.empty());
  CloseMsgQueue(q);
}

}  // namespace
