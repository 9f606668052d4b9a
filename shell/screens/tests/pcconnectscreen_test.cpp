// The PC connection screen run through the shell's screen navigator: what
// it does on opening (the applications asked to close, the bounded wait
// for them of setting 52, link mode 3), its texts by the link and transfer
// flags, and Escape only while the PC program is not connected.
#include "shell/pcconnectscreen.h"

#include <gtest/gtest.h>

#include <ce/clock.h>
#include <ce/framebuffer.h>
#include <ce/kernel.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "cetest/deviceroot.h"
#include "peg/pegmessage.h"
#include "pgfart.h"
#include "shell/shelldatafile.h"
#include "shell/shellimagepack.h"
#include "shell/shellresources.h"
#include "shell/shelluimessages.h"
#include "shell/systemsettings.h"
#include "ui/skinbuttons.h"
#include "screenfixture.h"

namespace {

// Runs screen 43 through the shell's navigator with the outside effects replaced by ports that add
// a word to log_, so one string shows which effects happened and in what order. SetUp installs the
// image pack, the ports and the engine. Run opens the screen and hands it to the test's lambda
// from the opened hook, then stays in RunScreen until the screen closes. Each lambda therefore
// ends by posting Escape while the connected flag is clear, as that is what ends the run. Checks
// inside the lambda see the open screen, those after Run see what closing did.
const FlowHotKey kNoStart[] = {{13, 0}};

class PcConnect : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes_ = PgfArtPack().Bytes();
    ASSERT_TRUE(pack_.OpenMemory(bytes_.data(), bytes_.size()));
    ShellImagePack::UseInstance(&pack_);
    window_ = screentest::MainWindow();
    CPcConnectScreen::Register();
    PcConnectScreenPorts p;
    p.store = &store_;
    // Only the four texts the tests compare are given; any other id yields an empty string rather
    // than null.
    p.text = [](uint32_t id) -> const char16_t* {
      switch (id) {
        case 1009: return u"Connected to\rBrimstead\r\r\r";
        case 1093: return u"Waiting to Connect...";
        case 1024: return u"File transfer in progress.";
        case 1005: return u"Press ESC to cancel";
        default: return u"";
      }
    };
    p.flags = [this] { return flags_.load(); };
    // Sets or clears just the given bits: with flags 9, clearing 1 leaves 8, so the screen's own
    // bit 1 does not disturb the link bits a test has set.
    p.setFlags = [this](uint32_t bits, bool set) { flags_ = set ? flags_ | bits : flags_ & ~bits; };
    p.closeApplications = [this] { log_ += "close-all "; };
    p.runningApplications = [this] {
      ++queries_;
      return running_.load();
    };
    p.reboot = [this] { log_ += "reboot "; };
    p.setLinkMode = [this](uint32_t mode) { log_ += "link" + std::to_string(mode) + " "; };
    p.showShellWindow = [this] { log_ += "show "; };
    p.hideShellWindow = [this] { log_ += "hide "; };
    p.setUsbMode = [this](uint32_t mode) { log_ += "usb" + std::to_string(mode) + " "; };
    CPcConnectScreen::SetPorts(p);
    screentest::StartEngine(window_, &keys_);
    RegisterShellFonts(false);
    // Auto-reset and initially unsignalled, so a later successful wait proves that the event was
    // set during the test. The screen reaches it by name.
    restart_ = CreateEventW(nullptr, FALSE, FALSE, u"SHRestartApp");
  }
  // The engine is shut down while its window and image pack still exist. The pack instance is
  // cleared last because pack_ is a member that dies with the fixture.
  void TearDown() override {
    CloseHandle(restart_);
    CShellGuiEngine::Instance()->Shutdown();
    DestroyWindow(window_);
    ShellImagePack::UseInstance(nullptr);
  }
  void Run(std::function<void(CPcConnectScreen*)> act) {
    ShellScreenNavigator::Current()->SetOpenedHook([&](int id) {
      EXPECT_EQ(id, 43);
      CPcConnectScreen* s = CPcConnectScreen::Current();
      ASSERT_NE(s, nullptr);
      act(s);
    });
    ShellScreenNavigator::Current()->RunScreen(43);
    EXPECT_EQ(CPcConnectScreen::Current(), nullptr);
  }
  // Calls the screen directly, so the effect can be checked on the next line. A message put in the
  // queue is handled only after the opened hook has returned.
  static void Send(PegThing* s, uint16_t type, SHORT param = 0) {
    PegMessage m(type, s, param);
    s->Message(m);
  }
  static std::u16string Lines(CPcConnectScreen* s, uint16_t id) {
    auto* b = dynamic_cast<CMultiLineText*>(s->Find(id, true));
    if (!b) return u"<none>";
    std::u16string all;
    for (int i = 0; i < b->Lines().Count(); ++i) all += (i ? u"|" : u"") + b->Lines().lines[i];
    return all;
  }

  cetest::TempDeviceRoot root_{"shell_pcconnect"};
  // Declared before pack_, so it is destroyed after the pack that was opened over this memory.
  std::vector<uint8_t> bytes_;
  ShellImagePack pack_;
  HWND window_ = nullptr;
  ShellKeyMapper keys_{nullptr, kNoStart};
  ShellDataFile store_;
  // Atomic because the mover thread of the last test writes running_ while the screen is asking
  // for it.
  std::atomic<uint32_t> flags_{0}, running_{0}, queries_{0};
  HANDLE restart_ = nullptr;
  std::string log_;
};

TEST_F(PcConnect, OpensWithTheApplicationsClosedAndLinkModeThreeAndEscapeRestartsThem) {
  Run([&](CPcConnectScreen* s) {
    EXPECT_EQ(log_, "close-all link3 show ");
    EXPECT_EQ(flags_ & 1u, 1u);
    EXPECT_EQ(Lines(s, 794), u"Waiting to Connect...");
    EXPECT_EQ(Lines(s, 796), u"Press ESC to cancel");
    // The close-screens request is not this screen's.
    Send(s, SHUI_CLOSE_SCREENS);
    Send(s, SHUI_CLOSE);
    EXPECT_EQ(CPcConnectScreen::Current(), s);
    // Drops the opening entries, so the check after Run sees only what closing logged.
    log_.clear();
    PegThing::Presentation()->DrawPending();
    PegScreen* screen = PegThing::Screen();
    const std::string snaps = std::string(std::getenv("TREK_SYSTEM_DIR")) + "/../shell";
    std::filesystem::create_directories(snaps);
    EXPECT_TRUE(ce::write_png_565(snaps + "/pc_connection.png", screen->Pixels(), screen->Width(),
                                  screen->Height()));
    // Posted rather than sent: the hook must return before the run's loop takes the key and closes
    // the screen.
    PegMessage key(kKitKey, s, kPegKeyCancel);
    PegThing::MessageQueue()->Post(key);
  });
  EXPECT_EQ(log_, "usb3 hide ");
  EXPECT_EQ(flags_ & 1u, 0u);
  // A zero timeout means the event must already be set when Run returns.
  EXPECT_EQ(WaitForSingleObject(restart_, 0), WAIT_OBJECT_0);
}

TEST_F(PcConnect, TextsFollowTheLinkAndTransferFlagsAndEscapeWaitsWhileConnected) {
  Run([&](CPcConnectScreen* s) {
    // The flag is changed before the message is sent, since the message carries no state and the
    // screen looks at the flags when it handles it. Bit 8 stands for the connection here and bit
    // 16 for a transfer.
    flags_ |= 8;
    Send(s, SHUI_PC_CABLE_ATTACHED);
    // Compares the first 12 characters only, leaving out the computer's name and the trailing
    // carriage returns.
    EXPECT_EQ(Lines(s, 794).substr(0, 12), u"Connected to");
    EXPECT_EQ(Lines(s, 796), u"");
    flags_ |= 16;
    Send(s, SHUI_PC_LINK_OPENED);
    EXPECT_EQ(Lines(s, 796), u"File transfer in progress.");
    Send(s, kKitKey, kPegKeyCancel);  // connected: nothing
    EXPECT_EQ(CPcConnectScreen::Current(), s);
    flags_ &= ~16u;
    Send(s, SHUI_PC_LINK_CLOSED);
    EXPECT_EQ(Lines(s, 796), u"");
    flags_ &= ~8u;
    Send(s, SHUI_PC_CABLE_DETACHED);
    EXPECT_EQ(Lines(s, 796), u"Press ESC to cancel");
    Send(s, kKitKey, 13);  // only Escape
    EXPECT_EQ(CPcConnectScreen::Current(), s);
    PegMessage key(kKitKey, s, kPegKeyCancel);
    PegThing::MessageQueue()->Post(key);
  });
}

TEST_F(PcConnect, SettingFiftyTwoBoundsTheWaitForTheApplicationsThenReboots) {
  ce::VirtualClockScope clock(1000);
  store_.Set<uint32_t>(kSetAppUnloadTimeOut, 500);
  // With 0 the applications end during the wait; with 1 they stay at two and the wait has to run
  // out.
  for (uint32_t stillRunning : {0u, 1u}) {
    SCOPED_TRACE(stillRunning);
    running_ = 2;
    queries_ = 0;
    log_.clear();
    std::atomic<bool> done{false};
    // Advances the clock only when a thread is waiting on it, 100 ms at a time. At the third step
    // 200 ms have passed; running_ drops to 0 and the advance to 300 ms lets the screen notice,
    // well inside the 500. The limit of 100 steps keeps the thread from running on forever.
    std::thread mover([&] {
      int steps = 0;
      while (!done && steps < 100)
        if (ce::await_timed_waiters(1)) {
          ++steps;
          if (steps == 3 && !stillRunning) running_ = 0;
          ce::virtual_clock_advance(100);
        }
    });
    Run([&](CPcConnectScreen* s) {
      done = true;
      PegMessage key(kKitKey, s, kPegKeyCancel);
      PegThing::MessageQueue()->Post(key);
    });
    // Repeated for a run in which the hook never set it, as join would otherwise wait on a mover
    // that is still looping.
    done = true;
    mover.join();
    // The reboot port only logs, so the screen goes on to open even after the timeout and the rest
    // of the sequence is the same in both cases.
    EXPECT_EQ(log_, stillRunning ? "close-all reboot link3 show usb3 hide "
                                 : "close-all link3 show usb3 hide ");
    // At most one look per 100 ms of the 500 ms, the first and the last.
    EXPECT_LE(queries_.load(), 7u);
  }
}

}  // namespace
