// The shutdown countdown run through the shell's screen navigator on the
// virtual clock: the count shown at each one-second tick and the shutdown
// at its end, Enter, the buttons and the other keys, the PC offer with the
// cable, the quiet time after a resume, a second power key, and
// applications that do not end in time.
#include "shell/shutdownscreen.h"

#include <gtest/gtest.h>

#include "cetest/ownprocess.h"

#include <ce/clock.h>
#include <ce/kernel.h>
#include <ce/framebuffer.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "cetest/deviceroot.h"
#include "peg/pegmessage.h"
#include "peg/pegtimer.h"
#include "peg/pegwidgets.h"
#include "shell/shelldatafile.h"
#include "shell/shellresources.h"
#include "shell/shelluimessages.h"
#include "shell/systemsettings.h"
#include "screenfixture.h"

namespace {

const FlowHotKey kNoStart[] = {{13, 0}};

class Shutdown : public ::testing::Test {
 protected:
  void SetUp() override {
    ce::virtual_clock_enable(100000);
    window_ = screentest::MainWindow();
    CShutdownScreen::Register();
    ShutdownScreenPorts p;
    p.store = &store_;
    p.text = [](uint32_t id) -> const char16_t* {
      switch (id) {
        case 1064: return u"%2i sec";
        case 1075: return u"Shutdown in";
        case 1050: return u"To Reboot and\nConnect to PC";
        case 1048: return u"To Suspend\nPress Enter";
        case 1047: return u"To Cancel,\nPress ESC";
        case 1045: return u"To Cancel,\nPress Any Key";
        default: return u"";
      }
    };
    p.cableSuppliesPower = [this] { return cable_.load(); };
    p.transitionTime = [this] { return transition_; };
    p.setFlags = [this](uint32_t bits, bool set) {
      flags_ = set ? flags_ | bits : flags_ & ~bits;
      log_ += set ? "flag+ " : "flag- ";
    };
    p.closeApplications = [this] {
      log_ += "close-all ";
      if (hung_) Sleep(60000);
    };
    p.powerOff = [this] { log_ += "power-off "; };
    p.suspend = [this] { log_ += "suspend "; };
    p.postToMainScreen = [this](uint16_t code) { log_ += "post" + std::to_string(code) + " "; };
    CShutdownScreen::SetPorts(p);
    screentest::StartEngine(window_, &keys_);
    RegisterShellFonts(false);
  }
  void TearDown() override {
    CShellGuiEngine::Instance()->Shutdown();
    DestroyWindow(window_);
    ce::virtual_clock_disable();
    // The ports name this case's members: no later case may call them.
    CShutdownScreen::SetPorts({});
  }
  // Runs the screen; `act` runs once it is open.
  void Run(std::function<void(CShutdownScreen*)> act) {
    ShellScreenNavigator::Current()->SetOpenedHook([&](int id) {
      EXPECT_EQ(id, 66);
      CShutdownScreen* s = CShutdownScreen::Current();
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(flags_ & 1u, 1u);
      act(s);
    });
    ShellScreenNavigator::Current()->RunScreen(66);
    EXPECT_EQ(CShutdownScreen::Current(), nullptr);
    EXPECT_EQ(flags_ & 1u, 0u);
  }
  static void Post(CShutdownScreen* s, uint16_t type, SHORT param = 0) {
    PegMessage m(type, s, param);
    PegThing::MessageQueue()->Post(m);
  }
  // Kit ticks of 100 ms with the clock, each handled before the next.
  static void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      ce::virtual_clock_advance(100);
      PegThing::TimerManager()->Tick();
      PegMessage m;
      while (PegThing::MessageQueue()->TryTake(&m)) PegThing::Presentation()->Dispatch(m);
    }
  }
  static std::u16string CountText(CShutdownScreen* s) {
    auto* p = dynamic_cast<PegPrompt*>(s->Find(648, true));
    return p && p->DataGet() ? std::u16string(p->DataGet()) : u"<none>";
  }
  static std::u16string BoxText(CShutdownScreen* s, uint16_t id) {
    auto* b = dynamic_cast<PegTextBox*>(s->Find(id, true));
    return b ? std::u16string(b->DataGet()) : u"<none>";
  }
  // Moves the clock for the shutdown's waits from another thread: the
  // worker's settling sleep and the screen's wait for it.
  // A thread ended by TerminateThread stays parked, a waiter of the clock,
  // for the rest of its process: such a case runs in a process of its own.
  void InOwnProcess(const std::function<void()>& body) { cetest::InOwnProcess(body); }
  std::thread Mover(uint64_t ms) {
    return std::thread([ms] {
      if (ce::await_timed_waiters(2)) ce::virtual_clock_advance(ms);
    });
  }

  cetest::TempDeviceRoot root_{"shell_shutdown"};
  HWND window_ = nullptr;
  ShellKeyMapper keys_{nullptr, kNoStart};
  ShellDataFile store_;
  std::atomic<bool> cable_{false};
  DWORD transition_ = 0;
  uint32_t flags_ = 0;
  bool hung_ = false;
  std::string log_;
};

TEST_F(Shutdown, CountsFiveToZeroAtSecondTicksThenEndsTheApplicationsAndPowersOff) {
  std::thread mover;
  Run([&](CShutdownScreen* s) {
    EXPECT_FALSE(s->PcOffer());
    EXPECT_EQ(CountText(s), u" 5 sec");
    EXPECT_EQ(BoxText(s, 647), u"To Suspend\nPress Enter");
    EXPECT_EQ(BoxText(s, 644), u"To Cancel,\nPress Any Key");
    for (const char16_t* want : {u" 4 sec", u" 3 sec", u" 2 sec", u" 1 sec"}) {
      Ticks(9);
      EXPECT_NE(CountText(s), want);
      Ticks(1);
      EXPECT_EQ(CountText(s), want);
    }
    // The snapshot of the count at 1.
    PegThing::Presentation()->DrawPending();
    PegScreen* screen = PegThing::Screen();
    const std::string snaps = std::string(std::getenv("TREK_SYSTEM_DIR")) + "/../shell";
    std::filesystem::create_directories(snaps);
    EXPECT_TRUE(ce::write_png_565(snaps + "/shutdown_countdown.png", screen->Pixels(),
                                  screen->Width(), screen->Height()));
    EXPECT_EQ(log_, "flag+ ");
    // The fifth tick shows 0, closes and shuts down.
    Ticks(9);
    mover = Mover(3000);
    Ticks(1);
    EXPECT_EQ(CountText(s), u" 0 sec");
  });
  mover.join();
  EXPECT_EQ(log_, "flag+ flag- close-all power-off ");
}

TEST_F(Shutdown, ApplicationsThatDoNotEndDelayThePowerOffAtMostEightSeconds) {
  InOwnProcess([&] {
    hung_ = true;
    std::thread mover;
    const uint64_t start = ce::clock_now_ms();
    Run([&](CShutdownScreen*) {
      Ticks(49);
      mover = Mover(8000);
      Ticks(1);
    });
    mover.join();
    EXPECT_EQ(log_, "flag+ flag- close-all power-off ");
    EXPECT_EQ(ce::clock_now_ms() - start, 5000u + 8000u);
  });
}

TEST_F(Shutdown, EnterSuspendsSoonTheSuspendButtonAtOnceOtherInputCancels) {
  struct Case {
    const char* legend;
    uint16_t type;
    SHORT param;
    const char* log;
  } cases[] = {
      {"Enter", kKitKey, kPegKeyEnter, "flag+ flag- post16508 "},
      {"suspend button", ShellClickSignal(646), 0, "flag+ flag- suspend "},
      {"cancel button", ShellClickSignal(645), 0, "flag+ flag- "},
      {"Escape", kKitKey, kPegKeyCancel, "flag+ flag- "},
      {"another key", kKitKey, 609, "flag+ flag- "},
      {"a touch", 10, 0, "flag+ flag- "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    log_.clear();
    Run([&](CShutdownScreen* s) {
      Ticks(20);
      Post(s, c.type, c.param);
    });
    EXPECT_EQ(log_, c.log);
  }
}

TEST_F(Shutdown, WithTheCableInPcModeOnlyEscapeOrPullingTheCableCancels) {
  cable_ = true;
  // Setting 19 missing or 0: the offer; another mode: none.
  Run([&](CShutdownScreen* s) {
    EXPECT_TRUE(s->PcOffer());
    EXPECT_EQ(BoxText(s, 647), u"To Reboot and\nConnect to PC");
    EXPECT_EQ(BoxText(s, 644), u"To Cancel,\nPress ESC");
    Post(s, kKitKey, 609);
    Post(s, kKitKey, 'a');
    Ticks(10);
    EXPECT_EQ(CountText(s), u" 4 sec");  // still open
    Post(s, kKitKey, kPegKeyCancel);
  });
  EXPECT_EQ(log_, "flag+ flag- ");
  store_.Set<uint32_t>(kSetUsbMode, 0);
  log_.clear();
  Run([&](CShutdownScreen* s) {
    EXPECT_TRUE(s->PcOffer());
    Ticks(10);
    cable_ = false;
    Ticks(9);
    EXPECT_NE(CShutdownScreen::Current(), nullptr);
    Ticks(1);  // the next tick sees the cable gone
  });
  EXPECT_EQ(log_, "flag+ flag- ");
  cable_ = true;
  store_.Set<uint32_t>(kSetUsbMode, 2);
  Run([&](CShutdownScreen* s) {
    EXPECT_FALSE(s->PcOffer());
    Post(s, kKitKey, 609);
  });
}

TEST_F(Shutdown, OpenedJustAfterAResumeItClosesAtItsFirstTick) {
  transition_ = static_cast<DWORD>(ce::clock_now_ms() - 500);
  Run([&](CShutdownScreen*) { Ticks(10); });
  EXPECT_EQ(log_, "flag+ flag- ");
}

TEST_F(Shutdown, ASecondPowerKeyStartsTheCountAgain) {
  Run([&](CShutdownScreen* s) {
    Ticks(30);
    EXPECT_EQ(CountText(s), u" 2 sec");
    Post(s, SHUI_POWER_KEY_AGAIN);
    Ticks(10);
    EXPECT_EQ(CountText(s), u" 5 sec");
    Ticks(10);
    EXPECT_EQ(CountText(s), u" 4 sec");
    Post(s, kKitKey, kPegKeyCancel);
  });
  EXPECT_EQ(log_, "flag+ flag- ");
}

}  // namespace
