// The connection detected screen run through the shell's screen navigator:
// the 8-second countdown keeping the stored mode, the mode buttons storing
// theirs, the stopped countdown, and what its hiding applies or asks of the
// main screen.
#include "shell/connectionscreen.h"

#include <gtest/gtest.h>

#include <ce/framebuffer.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "cetest/deviceroot.h"
#include "peg/pegmessage.h"
#include "peg/pegtimer.h"
#include "peg/pegwidgets.h"
#include "pgfart.h"
#include "shell/shelldatafile.h"
#include "shell/shellimagepack.h"
#include "shell/shellresources.h"
#include "shell/shelluimessages.h"
#include "shell/systemsettings.h"
#include "ui/skinbuttons.h"
#include "screenfixture.h"

namespace {

const FlowHotKey kNoStart[] = {{13, 0}};

// The ports answer from members a test sets beforehand (cable_, running_) or record the call, flag
// changes in flags_ and the rest as words in log_. One string comparison then checks both which
// calls were made and in what order.
class ConnectionDetected : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pack is opened over a member declared before it, so the buffer is destroyed after the
    // pack.
    bytes_ = PgfArtPack().Bytes();
    ASSERT_TRUE(pack_.OpenMemory(bytes_.data(), bytes_.size()));
    ShellImagePack::UseInstance(&pack_);
    window_ = screentest::MainWindow();
    CConnectionDetectedScreen::Register();
    ConnectionScreenPorts p;
    p.store = &store_;
    // Text 1008 keeps its %d for the screen to fill, so a count of 8 reads "Please select in 8
    // seconds". Ids not listed give an empty text, not null.
    p.text = [](uint32_t id) -> const char16_t* {
      switch (id) {
        case 1008: return u"Please select in %d seconds";
        case 1010: return u"Connection Detected.";
        case 1011: return u"Please Select Mode:";
        case 1030: return u"Connect to PC";
        case 1038: return u"NMEA - USB";
        case 1039: return u"NMEA - Serial";
        case 1052: return u"Power Only";
        default: return u"";
      }
    };
    p.setFlags = [this](uint32_t bits, bool set) { flags_ = set ? flags_ | bits : flags_ & ~bits; };
    p.bringShellToFront = [this] { log_ += "front "; };
    p.onExternalPower = [this] { return cable_; };
    p.applyUsbMode = [this](uint32_t mode) { log_ += "apply" + std::to_string(mode) + " "; };
    p.applicationsRunning = [this] { return running_; };
    p.postToMainScreen = [this](uint16_t code) { log_ += "post" + std::to_string(code) + " "; };
    CConnectionDetectedScreen::SetPorts(p);
    screentest::StartEngine(window_, &keys_);
    RegisterShellFonts(false);
  }
  // The pack in use is a pointer to a member of this fixture, so it is taken back before the
  // fixture is destroyed.
  void TearDown() override {
    CShellGuiEngine::Instance()->Shutdown();
    DestroyWindow(window_);
    ShellImagePack::UseInstance(nullptr);
  }
  // RunScreen returns once the screen has closed, and act runs inside the opened hook. Each act
  // therefore ends by leaving a click or a tick's message that closes the screen. Clearing log_ in
  // the hook leaves only the calls of the closing for the test to compare after Run.
  void Run(std::function<void(CConnectionDetectedScreen*)> act) {
    log_.clear();
    ShellScreenNavigator::Current()->SetOpenedHook([&](int id) {
      EXPECT_EQ(id, 74);
      CConnectionDetectedScreen* s = CConnectionDetectedScreen::Current();
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(flags_ & 1u, 1u);
      // Run, it became current, which brings the shell forward.
      EXPECT_EQ(log_, "front ");
      log_.clear();
      act(s);
    });
    ShellScreenNavigator::Current()->RunScreen(74);
    EXPECT_EQ(CConnectionDetectedScreen::Current(), nullptr);
    EXPECT_EQ(flags_ & 1u, 0u);
  }
  // Only queues the message. It is handled by the next HandledTicks, or by RunScreen after the
  // hook has returned.
  static void Post(PegThing* s, uint16_t type, SHORT param = 0) {
    PegMessage m(type, s, param);
    PegThing::MessageQueue()->Post(m);
  }
  // The queue is emptied after each tick, so the screen has counted one tick before the next one
  // comes.
  static void HandledTicks(int n) {
    for (int i = 0; i < n; ++i) {
      PegThing::TimerManager()->Tick();
      PegMessage m;
      while (PegThing::MessageQueue()->TryTake(&m)) PegThing::Presentation()->Dispatch(m);
    }
  }
  static std::u16string CountText(CConnectionDetectedScreen* s) {
    auto* p = dynamic_cast<PegPrompt*>(s->Find(809, true));
    return p && p->DataGet() ? std::u16string(p->DataGet()) : u"<none>";
  }

  cetest::TempDeviceRoot root_{"shell_connection"};
  std::vector<uint8_t> bytes_;
  ShellImagePack pack_;
  HWND window_ = nullptr;
  ShellKeyMapper keys_{nullptr, kNoStart};
  ShellDataFile store_;
  uint32_t flags_ = 0;
  bool cable_ = true, running_ = true;
  std::string log_;
};

// Ten ticks make one step of the count: 8 at first, 7 after 10 ticks, 1 after 70. After 79 the
// screen is still open, and the 80th tick closes it.
TEST_F(ConnectionDetected, CountsEightSecondsThenKeepsTheStoredMode) {
  Run([&](CConnectionDetectedScreen* s) {
    EXPECT_EQ(CountText(s), u"Please select in 8 seconds");
    auto* pc = dynamic_cast<CMultiLineText*>(s->Find(805, true));
    ASSERT_NE(pc, nullptr);
    ASSERT_EQ(pc->Lines().Count(), 1);
    EXPECT_EQ(pc->Lines().lines[0], u"Connect to PC");
    EXPECT_NE(pc->Status() & 256u, 0u);  // nothing stored reads as mode 0
    HandledTicks(10);
    EXPECT_EQ(CountText(s), u"Please select in 7 seconds");
    HandledTicks(60);
    EXPECT_EQ(CountText(s), u"Please select in 1 seconds");
    PegThing::Presentation()->DrawPending();
    PegScreen* screen = PegThing::Screen();
    const std::string snaps = std::string(std::getenv("TREK_SYSTEM_DIR")) + "/../shell";
    std::filesystem::create_directories(snaps);
    EXPECT_TRUE(ce::write_png_565(snaps + "/connection_detected.png", screen->Pixels(),
                                  screen->Width(), screen->Height()));
    HandledTicks(9);
    EXPECT_EQ(CConnectionDetectedScreen::Current(), s);
    // A bare tick, without draining: what it queues is left for RunScreen, so the screen does not
    // close while this function still uses it.
    PegThing::TimerManager()->Tick();  // the tick that shows 0 closes
  });
  // Running out of time writes nothing to the store. The button of mode 0 was marked, yet mode 3
  // is applied.
  EXPECT_FALSE(store_.Has(kSetUsbMode));
  EXPECT_EQ(log_, "apply3 ");  // no stored mode: power only
}

TEST_F(ConnectionDetected, AButtonStoresItsModeAndTheHidingAppliesIt) {
  // With the cable in, modes 1 to 3 are applied directly, while mode 0 posts a code to the main
  // screen that depends on whether applications run. Without the cable the mode is stored and
  // nothing else happens.
  struct Case {
    uint16_t button;
    bool cable, running;
    uint32_t mode;
    const char* log;
  } cases[] = {
      {806, true, true, 3, "apply3 "},     {807, true, true, 1, "apply1 "},
      {808, true, true, 2, "apply2 "},     {805, true, true, 0, "post16514 "},
      {805, true, false, 0, "post16513 "}, {807, false, true, 1, ""},  // the cable went first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    cable_ = c.cable;
    running_ = c.running;
    Run([&](CConnectionDetectedScreen* s) { Post(s, ShellClickSignal(c.button)); });
    // No button stores 99, so a setting that was not written would show.
    uint32_t mode = 99;
    store_.Get(kSetUsbMode, mode);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(log_, c.log);
  }
}

TEST_F(ConnectionDetected, AStoppedCountdownWaitsForAButtonAndKeysDoNothing) {
  // 7 belongs to none of the four buttons, so none is marked, unlike an empty store, which marks
  // 805.
  store_.Set<uint32_t>(kSetUsbMode, 7);
  Run([&](CConnectionDetectedScreen* s) {
    for (uint16_t id : {805, 806, 807, 808}) EXPECT_EQ(s->Find(id, true)->Status() & 256u, 0u);
    s->StopCountdown();
    EXPECT_EQ(CountText(s), u"");
    Post(s, kKitKey, kPegKeyCancel);
    Post(s, kKitKey, 13);
    // Handles the two keys queued above, then goes well past the 80 ticks that would have closed a
    // running countdown.
    HandledTicks(120);
    EXPECT_EQ(CConnectionDetectedScreen::Current(), s);
    Post(s, ShellClickSignal(806));
  });
  EXPECT_EQ(log_, "apply3 ");
}

}  // namespace
