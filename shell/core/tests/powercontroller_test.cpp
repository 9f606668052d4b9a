// The power controller over a recording stand-in of its device calls: the
// timers' firing, the dimmed backlight and its restore, the power-off
// period, the key lock, power-off and the suspend sequence's choices, and a
// hung application cut after 8 s on the virtual clock.
#include "shell/powercontroller.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <ce/clock.h>

#include <atomic>
#include <thread>

#include "shell/shelldatafile.h"
#include "shellfixture.h"

namespace {

struct RecordingDevices : PowerDevices {
  std::string log;
  bool pwrPresent = true;
  void UpdSetCountdown(bool on) override { log += on ? "on " : "off "; }
  void UpdRestartCountdown() override { log += "restart "; }
  void UpdSetPowerOffPeriod(uint32_t s) override { log += "period" + std::to_string(s) + " "; }
  bool SetKeyLock(uint32_t v) override {
    // A missing driver leaves no word in the log, so an empty log means that no lock or unlock
    // took effect.
    if (!pwrPresent) return false;
    log += v == 0 ? "lock " : "unlock ";
    return true;
  }
  bool PowerOff() override {
    // Logged before the answer, so an attempt shows even when the driver is missing.
    log += "poweroff ";
    return pwrPresent;
  }
  void Reboot() override { log += "reboot "; }
  void SuspendSystem() override { log += "suspend "; }
};

class PowerController : public shelltest::ShellRoot {
 protected:
  PowerControllerPorts Ports() {
    PowerControllerPorts p;
    // The controller gets pointers into the fixture, and the lambdas read its fields at the time
    // of each call. A test can therefore change cable_, source_ or pcScreen_ after the controller
    // is built.
    p.store = &store_;
    p.devices = &devices_;
    p.pcCableAttached = [this] { return cable_; };
    p.applyBrightness = [this] { ++restored_; };
    p.setBacklightNoDimming = [this](uint32_t percent) { dimmedTo_ = int(percent); };
    p.powerSource = [this] { return source_; };
    p.notifySuspend = [this] { devices_.log += "notify "; };
    p.pcConnectScreenOpen = [this] { return pcScreen_; };
    p.showLockedMessage = [this] { devices_.log += "message "; };
    p.closeLockedMessage = [this] { devices_.log += "closed "; };
    return p;
  }
  // Steps of 100 ms until the timer fired, -1 when it never did in `steps`.
  static int StepsToFire(CPowerController& c, const CPowerTimer& t, int steps) {
    for (int i = 1; i <= steps; ++i) {
      const uint32_t before = t.Remaining();
      c.AdvanceTimers(100);
      // Firing is seen as the step from a running timer to 0. A timer that already stands at 0
      // never counts as fired.
      if (before != 0 && t.Remaining() == 0) return i;
    }
    return -1;
  }

  ShellDataFile store_;
  RecordingDevices devices_;
  bool cable_ = false, pcScreen_ = false;
  // dimmedTo_ at -1 means the backlight was not dimmed, which keeps it apart from dimming to 0.
  int restored_ = 0, dimmedTo_ = -1;
  ShellPowerSource source_ = kPowerBattery;
};

TEST_F(PowerController, StartsTheCountdownAndTimersFireOnceUntilRestarted) {
  store_.Set<uint32_t>(kSetBacklightTimer, 150);
  store_.Set<uint32_t>(kSetBacklightLevel, 25);
  CPowerController c(Ports());
  EXPECT_EQ(devices_.log, "on restart ");
  // 150 ms in steps of 100: 50 are left after the first step, and the second one fires.
  EXPECT_EQ(StepsToFire(c, c.BacklightTimer(), 5), 2);
  EXPECT_EQ(dimmedTo_, 25);
  EXPECT_EQ(c.BacklightOn(), 0u);
  dimmedTo_ = -1;
  // The expired timer stays at 0, so another 100 seconds do not dim the backlight again.
  c.AdvanceTimers(100000);
  EXPECT_EQ(dimmedTo_, -1);
  // Activity brings the stored brightness back once and runs the timer again.
  c.RestartBacklightTimer();
  // The second call finds the backlight on, so the brightness is not applied again and restored_
  // stays 1.
  c.RestartBacklightTimer();
  EXPECT_EQ(restored_, 1);
  EXPECT_EQ(c.BacklightOn(), 1u);
  EXPECT_EQ(c.BacklightTimer().Remaining(), 150u);
  devices_.log.clear();
  c.SignalActivity();
  EXPECT_EQ(devices_.log, "restart ");
}

// Stored values from 1 to 999 run for 60000 ms, and 1000 is the first that runs as stored. 0 and
// an absent setting both leave the timer stopped.
TEST_F(PowerController, KeyLockTimerTakesAMinuteForShortValuesAndZeroStopsIt) {
  const struct {
    int64_t stored;  // -1: absent
    uint32_t runs;
  } cases[] = {{500, 60000}, {1, 60000}, {999, 60000}, {1000, 1000}, {0, 0}, {-1, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.stored);
    // The cases share one store, and a value left by the case before would hide the absent one.
    store_.Clear();
    if (k.stored >= 0) store_.Set<uint32_t>(kSetKeyLockTimer, uint32_t(k.stored));
    CPowerController c(Ports());
    EXPECT_EQ(c.KeyLockTimer().Remaining(), k.runs);
  }
}

TEST_F(PowerController, BacklightExpiryDimsToTheStoredLevelUnlessCabled) {
  const struct {
    int64_t level;  // -1: absent
    bool cable;
    int dimmed;
    // A stored 30 dims to 50, while 0, 25 and 100 are used as they are. With no stored level, or
    // with the cable attached, the timer runs out but the backlight stays on.
    uint32_t on;
  } cases[] = {{30, false, 50, 0},   {0, false, 0, 0},   {25, false, 25, 0},
               {100, false, 100, 0}, {-1, false, -1, 1}, {25, true, -1, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.level);
    store_.Clear();
    store_.Set<uint32_t>(kSetBacklightTimer, 100);
    if (k.level >= 0) store_.Set<uint32_t>(kSetBacklightLevel, uint32_t(k.level));
    cable_ = k.cable;
    dimmedTo_ = -1;
    CPowerController c(Ports());
    c.AdvanceTimers(100);
    EXPECT_EQ(dimmedTo_, k.dimmed);
    EXPECT_EQ(c.BacklightOn(), k.on);
  }
}

TEST_F(PowerController, PowerOffPeriodIsWholeSeconds) {
  const struct {
    int64_t ms;
    // Milliseconds are cut down to whole seconds: 1500 sends 1, and 999 still sends a period of 0.
    // An absent setting sends nothing at all.
    std::string sent;
  } cases[] = {{1500, "period1 "}, {999, "period0 "}, {30000, "period30 "}, {-1, ""}};
  for (const auto& k : cases) {
    store_.Clear();
    if (k.ms >= 0) store_.Set<uint32_t>(kSetPowerOffTimer, uint32_t(k.ms));
    CPowerController c(Ports());
    // Drops the "on restart " that the constructor logged.
    devices_.log.clear();
    c.SendPowerOffPeriod();
    EXPECT_EQ(devices_.log, k.sent) << k.ms;
  }
}

TEST_F(PowerController, LockAndUnlockReachTheDriverAndTheMessage) {
  store_.Set<uint32_t>(kSetKeyLockTimer, 2000);
  CPowerController c(Ports());
  devices_.log.clear();
  c.AdvanceTimers(2000);
  EXPECT_EQ(devices_.log, "lock message ");
  // The timer rests while the keys are locked. Unlocking starts it again from the stored 2000.
  EXPECT_EQ(c.KeyLockTimer().Remaining(), 0u);
  devices_.log.clear();
  c.UnlockKeys();
  EXPECT_EQ(devices_.log, "unlock closed ");
  EXPECT_EQ(c.KeyLockTimer().Remaining(), 2000u);
  // Without the driver neither happens.
  devices_.pwrPresent = false;
  devices_.log.clear();
  // Both messages depend on the driver's answer: when SetKeyLock fails, none is shown and none is
  // closed.
  c.LockKeys();
  c.UnlockKeys();
  EXPECT_EQ(devices_.log, "");
}

TEST_F(PowerController, SuspendRebootsOrSleepsAsTheSettingsAndPowerSay) {
  const struct {
    const char* name;
    bool conditional;
    ShellPowerSource source;
    int64_t rebootOnResume, usbMode;  // -1: absent
    bool pcScreen;
    std::string log;
  } cases[] = {
      {"battery", false, kPowerBattery, -1, -1, false, "off restart notify suspend on period60 "},
      {"conditional on battery", true, kPowerBattery, -1, 1, false,
       "off restart notify suspend on period60 "},
      {"conditional on external power", true, kPowerExternal, -1, -1, false,
       "off restart on period60 "},
      {"external power connected to PC", false, kPowerExternal, -1, -1, false,
       "off restart notify reboot suspend on period60 "},
      {"external power in another mode", false, kPowerExternal, -1, 1, false,
       "off restart notify suspend on period60 "},
      {"reboot on resume", false, kPowerBattery, 1, 1, false,
       "off restart notify reboot suspend on period60 "},
      {"PC connection screen", false, kPowerBattery, 0, 1, true,
       "off restart notify reboot suspend on period60 "},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    store_.Clear();
    store_.Set<uint32_t>(kSetPowerOffTimer, 60000);
    if (k.rebootOnResume >= 0) store_.Set<uint32_t>(kSetRebootOnResume, uint32_t(k.rebootOnResume));
    if (k.usbMode >= 0) store_.Set<uint32_t>(kSetUsbMode, uint32_t(k.usbMode));
    source_ = k.source;
    pcScreen_ = k.pcScreen;
    // A checkpoint left by the case before would otherwise pass for one written by this case.
    std::filesystem::remove(Host("hdd/ovnCheckPoint.txt"));
    CPowerController c(Ports());
    devices_.log.clear();
    c.Suspend(k.conditional);
    EXPECT_EQ(devices_.log, k.log);
    // The checkpoint file belongs to the real suspend, so it is expected exactly where the
    // applications are notified.
    const bool told = k.log.find("notify") != std::string::npos;
    EXPECT_EQ(Take("hdd/ovnCheckPoint.txt"), told ? "Suspend checkpoint written." : "<none>");
  }
}

TEST_F(PowerController, PowerOffFallsBackToSuspendWithoutTheDriver) {
  CPowerController c(Ports());
  devices_.log.clear();
  c.PowerOff();
  // When the driver takes the power-off, the suspend sequence does not run.
  EXPECT_EQ(devices_.log, "poweroff ");
  devices_.pwrPresent = false;
  devices_.log.clear();
  c.PowerOff();
  // No period follows "on " because this test stores no power-off timer.
  EXPECT_EQ(devices_.log, "poweroff off restart notify suspend on ");
}

TEST_F(PowerController, HungApplicationHoldsTheSuspendBackEightSeconds) {
  ce::VirtualClockScope clock;
  // Nobody sets this event, so the notifier never returns. The handle is static and stays open,
  // because the waiting thread is still using it when the test ends.
  static HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  PowerControllerPorts p = Ports();
  p.notifySuspend = [] { WaitForSingleObject(never, INFINITE); };
  // The cut-off notifier parks for ever inside the controller's port.
  static CPowerController* c = nullptr;
  c = new CPowerController(p);
  devices_.log.clear();
  std::atomic<bool> done{false};
  std::thread suspender([&] {
    c->Suspend(false);
    done = true;
  });
  // The suspender must be in its timed wait before the clock moves. Time advanced earlier would
  // not count towards its eight seconds.
  ASSERT_TRUE(ce::await_timed_waiters(1));
  // 7999 ms must not be enough, and the single one after it must be. Together they fix the limit
  // at exactly 8000.
  ce::virtual_clock_advance(7999);
  EXPECT_FALSE(done);
  EXPECT_EQ(Take("hdd/ovnCheckPoint.txt"), "<none>");
  ce::virtual_clock_advance(1);
  suspender.join();
  EXPECT_EQ(devices_.log, "off restart suspend on ");
  // The checkpoint is written although the notification never finished, so a hung application
  // delays the suspend but does not prevent it.
  EXPECT_EQ(Take("hdd/ovnCheckPoint.txt"), "Suspend checkpoint written.");
}

}  // namespace
