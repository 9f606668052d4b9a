// The shell's main window procedure over recording ports: the key table,
// the held Enter forwarded on the fifth key-down and every fourth after,
// characters through the key table, hot key 240's release and long hold,
// the timer's key scan, the private messages and the edge-tap gesture.
#include "shell/mainwindow.h"

#include <gtest/gtest.h>

#include <ce/clock.h>
#include <ce/sysinfo.h>

#include <string>

#include "shell/shelluimessages.h"
#include "ui/screenmanager.h"

namespace {

class MainWindow : public ::testing::Test {
 protected:
  MainWindow() : proc_(Ports()) {}
  ShellWindowPorts Ports() {
    ShellWindowPorts p;
    p.kitEvent = [this](int kind, uint32_t code, uint32_t) {
      log_ += "kit" + std::to_string(kind) + ":" + std::to_string(code) + " ";
      return true;
    };
    p.engineExists = [this] { return engine_; };
    p.engineRunning = [] { return true; };
    p.postToMainScreen = [this](uint16_t code, bool fold) {
      log_ += (fold ? "fold" : "post") + std::to_string(code) + " ";
    };
    p.postToPcConnect = [this](uint16_t code) {
      if (!pcScreen_) return false;
      log_ += "pc" + std::to_string(code) + " ";
      return true;
    };
    p.postToVolumeScreen = [this](uint16_t code) {
      if (!volumeScreen_) return false;
      log_ += "volume" + std::to_string(code) + " ";
      return true;
    };
    p.signalActivity = [this] { log_ += "activity "; };
    p.advanceTimers = [this](uint32_t ms) { log_ += "advance" + std::to_string(ms) + " "; };
    p.suspend = [this] { log_ += "suspend "; };
    p.backlightFull = [this] { log_ += "full "; };
    p.backlightStep = [this] { log_ += "step "; };
    p.powerSwitch = [this](uint8_t v) { log_ += "switch" + std::to_string(v) + " "; };
    p.usbMode = [this](uint32_t& m) {
      m = usbMode_;
      return true;
    };
    p.flags = [this] { return flags_; };
    p.setFlags = [this](uint32_t b, bool set) { flags_ = set ? flags_ | b : flags_ & ~b; };
    p.setHeldKey = [this](int32_t k) { held_ = k; };
    p.runScreen = [this](int16_t s) { log_ += "run" + std::to_string(s) + " "; };
    p.keyState = [this](int vk) -> SHORT { return vk == down_ ? SHORT(0x8000) : SHORT(0); };
    return p;
  }
  void Send(UINT m, WPARAM wp = 0, LPARAM lp = 0) { proc_.Handle(nullptr, m, wp, lp); }
  // Only the posts (the kit events and activity taken out).
  std::string Posts() const {
    std::string out;
    size_t at = 0;
    while (at < log_.size()) {
      const size_t end = log_.find(' ', at);
      const std::string word = log_.substr(at, end - at);
      if (word.rfind("post", 0) == 0 || word.rfind("fold", 0) == 0) out += word + " ";
      at = end + 1;
    }
    return out;
  }

  std::string log_;
  bool engine_ = true, pcScreen_ = false, volumeScreen_ = false;
  uint32_t usbMode_ = 0, flags_ = 0;
  int32_t held_ = 0;
  int down_ = 0;
  ShellWindowProcedure proc_;
};

TEST_F(MainWindow, KeyTableTranslatesListedKeysOnly) {
  struct {
    int32_t vk, kit;
  } cases[] = {{0x26, 19}, {0x0D, 2}, {0x1B, 3},  {0x12, 30},   {0x81, 31},  {0xEB, 31},
               {0x6B, 5},  {0xE9, 5}, {0xEF, 38}, {0x41, 0x41}, {0x82, 0x82}};
  for (const auto& c : cases) EXPECT_EQ(ShellWindowProcedure::Translate(c.vk), c.kit) << c.vk;
}

TEST_F(MainWindow, HeldEnterClosesTheScreensOnTheFifthKeyDownThenEveryFourth) {
  for (int i = 1; i <= 13; ++i) Send(WM_KEYDOWN, 0x0D);
  EXPECT_EQ(Posts(), "fold16514 fold16514 fold16514 ");
  EXPECT_EQ(held_, 2);
  EXPECT_EQ(flags_, kShellFlagHeldKey);
  log_.clear();
  flags_ = 0;
  // A held cursor key never does.
  for (int i = 1; i <= 13; ++i) Send(WM_KEYDOWN, 0x26);
  EXPECT_EQ(Posts(), "");
  EXPECT_EQ(flags_, 0u);
  // A character 13 reaches the kit as 2.
  log_.clear();
  Send(WM_CHAR, 13);
  EXPECT_EQ(log_, "kit16:2 ");
  // The brightness key: full brightness, and the kit sees only a release.
  log_.clear();
  Send(WM_KEYDOWN, 0x82);
  EXPECT_EQ(log_, "activity full kit0:130 ");
}

TEST_F(MainWindow, HotKeyReleaseStepsTheBacklightAndALongHoldTogglesTheSwitchOnce) {
  Send(WM_HOTKEY, 240, 0);
  Send(WM_HOTKEY, 240, MOD_KEYUP);
  EXPECT_EQ(log_, "step ");
  log_.clear();
  volumeScreen_ = true;
  Send(WM_HOTKEY, 240, MOD_KEYUP);
  EXPECT_EQ(log_, "volume16518 ");
  log_.clear();
  for (int i = 0; i < 25; ++i) Send(WM_HOTKEY, 240, 0);
  Send(WM_HOTKEY, 240, MOD_KEYUP);
  EXPECT_EQ(log_, "switch1 ");
  EXPECT_EQ(proc_.PowerSwitchValue(), 1);
  log_.clear();
  for (int i = 0; i < 20; ++i) Send(WM_HOTKEY, 240, 0);
  EXPECT_EQ(log_, "switch0 ");
  // Hot keys 130 and 131 do nothing here.
  log_.clear();
  Send(WM_HOTKEY, 130, 0);
  Send(WM_HOTKEY, 131, MOD_KEYUP);
  EXPECT_EQ(log_, "");
}

TEST_F(MainWindow, TimerAdvancesThePowerTimersOnlyWithoutKeyActivity) {
  Send(WM_TIMER, 1);
  EXPECT_EQ(log_, "advance100 kit24:1 ");
  log_.clear();
  down_ = 0x0D;
  Send(WM_TIMER, 1);
  EXPECT_EQ(log_, "activity kit24:1 ");
  log_.clear();
  down_ = 0;  // released since the tick before: still activity
  Send(WM_TIMER, 1);
  EXPECT_EQ(log_, "activity kit24:1 ");
  log_.clear();
  Send(WM_TIMER, 1);
  EXPECT_EQ(log_, "advance100 kit24:1 ");
}

TEST_F(MainWindow, PrivateMessagesBecomeShellUiMessages) {
  Send(0x530);
  Send(0x46A, 0);
  Send(0x46A, 1);  // not with wParam 1
  Send(0x502);
  EXPECT_EQ(Posts(), "post16510 post16504 post16497 ");
  // 0x504 only with lParam 1 and the PC connection screen open in mode 0.
  log_.clear();
  Send(0x504, 0, 0);
  Send(0x504, 0, 1);
  EXPECT_EQ(log_, "");
  pcScreen_ = true;
  Send(0x504, 0, 1);
  EXPECT_EQ(log_, "pc16499 ");
  EXPECT_EQ(flags_, kShellFlagPcCable | 0x10u);
  // With the cable in, the power key does nothing.
  log_.clear();
  Send(0x506, 0);
  EXPECT_EQ(log_, "");
  Send(0x505, 0, 1);
  EXPECT_EQ(log_, "pc16500 ");
  EXPECT_EQ(flags_, 0u);
  // The registered suspend request suspends at once.
  log_.clear();
  Send(RegisterWindowMessageW(u"BRENLO_SUSPEND"));
  EXPECT_EQ(log_, "suspend ");
}

TEST_F(MainWindow, NothingBeforeTheEngineExists) {
  engine_ = false;
  Send(0x530);
  Send(WM_KEYDOWN, 0x0D);
  Send(RegisterWindowMessageW(u"BRENLO_SUSPEND"));
  EXPECT_EQ(log_, "");
}

TEST_F(MainWindow, SixEdgeTapsInTheirClassesOpenTheHiddenScreen) {
  ce::virtual_clock_enable(1000);
  const int right = GetSystemMetrics(SM_CXSCREEN) - 5;
  auto tap = [&](int x) {
    ce::virtual_clock_advance(300);
    Send(WM_LBUTTONDOWN, 0, MAKELPARAM(x, 100));
  };
  for (int x : {5, 5, right, right, 5, right}) tap(x);
  EXPECT_NE(log_.find("run63"), std::string::npos);
  log_.clear();
  // A pause of more than five seconds starts the pattern again.
  for (int x : {5, 5, right, right, 5}) tap(x);
  ce::virtual_clock_advance(6000);
  tap(right);
  EXPECT_EQ(log_.find("run63"), std::string::npos);
  ce::virtual_clock_disable();
}

}  // namespace
