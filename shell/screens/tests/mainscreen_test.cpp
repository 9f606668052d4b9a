// The main screen as the GUI engine opens it over the shell's screen
// tables: start-up finished at construction and set-up, the first tick
// (six kit ticks later) starting the applications once, the pending reset
// written back before it runs, and the UI messages it routes.
#include "shell/mainscreen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "ce/bytes.h"
#include "ce/clock.h"
#include "ce/framebuffer.h"
#include "peg/pegscreen.h"
#include "pgfart.h"
#include "shell/shellcombo.h"
#include "shell/shellimagepack.h"
#include "shell/shellpathsfile.h"
#include "ce/time.h"
#include "cetest/deviceroot.h"
#include "peg/pegkit.h"
#include "peg/pegmessage.h"
#include "peg/pegresource.h"
#include "peg/pegtimer.h"
#include "shell/layoutprovider.h"
#include "shell/shellcontrolfactory.h"
#include "shell/shelldatafile.h"
#include "shell/shellguiengine.h"
#include "shell/shellkeymapper.h"
#include "shell/shelluimessages.h"
#include "shell/systemsettings.h"
#include "ui/guiengine.h"
#include "screenfixture.h"
#include "ui/skinbuttons.h"

namespace {

// Each recording port appends a word to log_, with its arguments where it has them, so a test
// checks calls and their order by comparing one string. Ports that ask something answer from
// members, which a test may change while the screen runs.
class MainScreen : public ::testing::Test {
 protected:
  // Whether start-up is done is static state of the class. Without forgetting it, a case after the
  // first would find the start-up already done and see no first tick.
  void SetUp() override {
    window_ = screentest::MainWindow();
    CShellMainScreen::Register();
    CShellMainScreen::ForgetStartupForTests();
  }
  // The engine goes down first because the closing main screen still calls a port
  // (endApplications), which writes to log_. Only then can the ports be emptied.
  void TearDown() override {
    CShellGuiEngine::Instance()->Shutdown();
    DestroyWindow(window_);
    // The ports name this case's members: no later case may call them.
    CShellMainScreen::SetPorts({});
    // Nor draw the bitmaps the screen registered from this case's pack.
    PegResetResources();
  }

  // Returns a fresh set with openScreen left unset. Tests that need open screens fill it in before
  // they call SetPorts.
  ShellMainScreenPorts Ports() {
    ShellMainScreenPorts p;
    p.store = &store_;
    p.applyStartupSettings = [this] { log_ += "settings "; };
    p.checkFirmwareUpdate = [this] { log_ += "firmware "; };
    p.readFactoryDefaults = [this] { log_ += "factory "; };
    p.hideMainWindow = [this] { log_ += "hide "; };
    p.openPowerQueue = [this] { log_ += "queue "; };
    p.onExternalPower = [this] { return external_; };
    p.startStartupThread = [this] { log_ += "start "; };
    // Logs the argument and, in brackets, the value stored at the moment of the call. "reset2(0) "
    // thus means action 2 was run when the store already held 0; a 9 would mean that no value was
    // found.
    p.pendingReset = [this](uint32_t a) {
      uint32_t v = 9;
      store_.Get(kSetPendingAction, v);
      log_ += "reset" + std::to_string(a) + "(" + std::to_string(v) + ") ";
    };
    p.flags = [this] { return flags_; };
    p.setFlags = [this](uint32_t bits, bool set) { flags_ = set ? flags_ | bits : flags_ & ~bits; };
    p.heldKey = [] { return 2u; };
    // Written as application:message/wParam/lParam, so "post133:4027/2/13 " is message 4027 to
    // application 133 with 2, the held key given above, and 13.
    p.postToApplication = [this](uint32_t app, UINT msg, WPARAM w, LPARAM l) {
      log_ += "post" + std::to_string(app) + ":" + std::to_string(msg) + "/" + std::to_string(w) +
              "/" + std::to_string(l) + " ";
    };
    // Opens nothing and returns at once, so what the main screen does after a screen has ended
    // follows directly in the log.
    p.runScreen = [this](int16_t id) {
      log_ += "run" + std::to_string(id) + " ";
      return false;
    };
    p.uiMessage = [this](const PegMessage& m) { log_ += "ui" + std::to_string(m.type) + " "; };
    p.transitionTime = [this] { return transition_; };
    p.mainWindowVisible = [] { return false; };
    p.bringShellToFront = [this] { log_ += "front "; };
    p.giveForegroundBack = [this] { log_ += "back "; };
    p.setKeyLockTimer = [this](uint32_t v) { log_ += "lock" + std::to_string(v) + " "; };
    p.setPowerOffTimer = [this](uint32_t v) { log_ += "off" + std::to_string(v) + " "; };
    p.rebootInPcMode = [this](int32_t f) { log_ += "pcreboot" + std::to_string(f) + " "; };
    p.toolbarLinkModeOff = [this] { log_ += "linkoff "; };
    p.connectionDetectedOpen = [this] { return questionOpen_; };
    p.postShellFront = [this] { log_ += "0x5701 "; };
    p.endApplications = [this] { log_ += "end "; };
    // The star shows that the calibration guard existed during the call.
    p.calibrate = [this] {
      log_ += std::string("calibrate") + (CTouchCalibrationGuard::Current() ? "* " : " ");
    };
    return p;
  }

  // The ports must be in place before the engine starts, since the screen calls them while it is
  // being opened. Settings, external power and other ports a case depends on are also to be set
  // before this.
  void Start() {
    CShellMainScreen::SetPorts(Ports());
    screentest::StartEngine(window_, &keys_);
    ASSERT_NE(CShellMainScreen::Current(), nullptr);
  }
  // Kit ticks of 100 ms, each followed by the messages they queued.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      PegThing::TimerManager()->Tick();
      Drain();
    }
  }
  // Also takes the messages that handlers queue while it runs, so a chain of messages is worked
  // off to its end before this returns.
  void Drain() {
    PegMessage m;
    while (PegThing::MessageQueue()->TryTake(&m)) PegThing::Presentation()->Dispatch(m);
  }
  // Sends to the main screen and handles the message before returning, so log_ can be compared on
  // the next line.
  void Post(uint16_t type) {
    PegMessage m(type, CShellMainScreen::Current());
    PegThing::MessageQueue()->Post(m);
    Drain();
  }

  // Declared first, so the temporary device root exists before the store and the key mapper are
  // built and is removed after them.
  cetest::TempDeviceRoot root_{"shell_mainscreen"};
  HWND window_ = nullptr;
  ShellKeyMapper keys_;
  ShellDataFile store_;
  std::string log_;
  bool external_ = false;
  uint32_t flags_ = 0;
  DWORD transition_ = 0;
  bool questionOpen_ = false;
};

TEST_F(MainScreen, FirstStartReadsTheFactoryDefaultsAndTheFirstTickStartsTheApplications) {
  Start();
  EXPECT_EQ(log_, "settings firmware factory hide queue ");
  EXPECT_EQ(flags_, kShellFlagFactoryStart);
  uint32_t marker = 9;
  // The store had no marker, and start-up has written one with value 0. Starting the variable at 9
  // shows that the 0 was really read.
  EXPECT_NE(store_.Get(kSetFactoryMarker, marker), 0);
  EXPECT_EQ(marker, 0u);
  log_.clear();
  Ticks(5);
  EXPECT_EQ(log_, "");
  EXPECT_FALSE(CShellMainScreen::StartupDone());
  Ticks(1);  // 600 ms
  EXPECT_EQ(log_, "hide start ");
  EXPECT_TRUE(CShellMainScreen::StartupDone());
  // Two more periods of six ticks add nothing to the log.
  Ticks(12);  // once only
  EXPECT_EQ(log_, "hide start ");
}

TEST_F(MainScreen, OptionButtonsTakeTheirFacesAndTextsAndTheirClicksRunTheirScreens) {
  const auto bytes = PgfArtPack().Bytes();
  ShellImagePack pack;
  ASSERT_TRUE(pack.OpenMemory(bytes.data(), bytes.size()));
  ShellImagePack::UseInstance(&pack);
  Start();
  const struct {
    uint16_t id;
    SHORT top, bottom;
    const char16_t* text;
  } buttons[] = {{538, 67, 107, u"Memory"},
                 {539, 107, 147, u"Connectivity"},
                 {540, 147, 187, u"About"},
                 {542, 187, 227, u"Calibrate"}};
  // Run once after start-up and again after the language change, which must give the same result.
  auto check = [&] {
    for (const auto& b : buttons) {
      SCOPED_TRACE(b.id);
      auto* button = dynamic_cast<CMultiLineText*>(CShellMainScreen::Current()->Find(b.id, true));
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->Rect().left, 0);
      EXPECT_EQ(button->Rect().right, 239);
      EXPECT_EQ(button->Rect().top, b.top);
      EXPECT_EQ(button->Rect().bottom, b.bottom);
      // The pointers themselves are compared: a button's face is the pack's own bitmap, not a copy
      // of it.
      EXPECT_EQ(button->Face(0), pack.Find("b_Button5.bmp"));
      EXPECT_EQ(button->Face(1), pack.Find("b_Button1_h.bmp"));
      EXPECT_EQ(button->Face(2), nullptr);
      ASSERT_EQ(button->Lines().Count(), 1);
      EXPECT_EQ(button->Lines().lines[0], b.text);
    }
  };
  check();
  // The main screen as it is drawn before its first tick hides it.
  PegThing::Presentation()->DrawPending();
  PegScreen* screen = PegThing::Screen();
  // The face's own pixels where no text lies (its right part).
  const PegBitmap* face = pack.Find("b_Button5.bmp");
  // The offset below counts rows of 240 pixels of two bytes. Pixel 220 of row 20 is pixel 20 * 240
  // + 220 = 5020, at byte 10040.
  ASSERT_EQ(face->width, 240);
  for (const auto& b : buttons)
    EXPECT_EQ(screen->GetPixel(220, b.top + 20), ce::get_le16(face->data + 2 * (20 * 240 + 220)));
  const std::string snaps = std::string(std::getenv("TREK_SYSTEM_DIR")) + "/../shell";
  std::filesystem::create_directories(snaps);
  EXPECT_TRUE(ce::write_png_565(snaps + "/main_screen.png", screen->Pixels(), screen->Width(),
                                screen->Height()));
  // Clicks: the screens of the menu, the calibration under its marker.
  log_.clear();
  // The click signal of a control is 0x8000 + 16 * id + 4, for 538 it is 32768 + 8608 + 4 = 41380.
  // Id 537 has no button among those checked above, but its click is handled too and runs screen
  // 37.
  for (uint16_t id : {537, 538, 539, 540, 542}) Post(static_cast<uint16_t>(0x8000 + 16 * id + 4));
  EXPECT_EQ(log_, "run37 run35 run68 run36 calibrate* ");
  EXPECT_EQ(CTouchCalibrationGuard::Current(), nullptr);
  // A language change tells application 152 and sets the buttons again.
  log_.clear();
  Post(SHUI_LANGUAGE_CHANGED);
  EXPECT_EQ(log_, "post152:2529/0/0 ");
  check();
  // The pack is a local of this test and would be gone by TearDown, so the engine that draws from
  // it is shut down here first. TearDown's second Shutdown then finds it already down.
  CShellGuiEngine::Instance()->Shutdown();
  ShellImagePack::UseInstance(nullptr);
}

TEST_F(MainScreen, HiddenMenuListsItsFiveItemsOnceAndATapOnAnItemRunsIt) {
  Start();
  CShellMainScreen* main = CShellMainScreen::Current();
  EXPECT_EQ(main->OptionsMenu(), nullptr);
  Post(SHUI_HIDDEN_MENU);
  PegThing* list = main->OptionsMenu();
  ASSERT_NE(list, nullptr);
  Post(SHUI_HIDDEN_MENU);  // a second request adds nothing
  EXPECT_EQ(main->OptionsMenu(), list);
  std::vector<WORD> ids;
  std::vector<std::u16string> texts;
  for (PegThing* row = list->First(); row; row = row->Next()) {
    // Children of the list that are not rows are passed over.
    auto* item = dynamic_cast<CShellComboRow*>(row);
    if (!item) continue;
    ids.push_back(item->Id());
    texts.push_back(item->Text());
    // Both edges belong to the rectangle, hence the + 1 for a height of 45.
    EXPECT_EQ(item->Rect().bottom - item->Rect().top + 1, 45);
  }
  EXPECT_EQ(ids, (std::vector<WORD>{537, 538, 539, 540, 542}));
  EXPECT_EQ(texts[0], u"Options");
  // A tap on the fourth item ("About") runs its screen.
  log_.clear();
  PegThing* about = list->First();
  while (about && about->Id() != 540) about = about->Next();
  ASSERT_NE(about, nullptr);
  // The tap is given straight to the list, at a point 10 pixels below the row's top and so inside
  // its 45. Draining then handles whatever the list queued for it, and the result is the screen
  // that button 540 runs.
  PegMessage down(kPegMsgPointerDown, list);
  down.point = PegPoint{120, static_cast<SHORT>(about->Rect().top + 10)};
  list->Message(down);
  Drain();
  EXPECT_EQ(log_, "run36 ");
  // The screen's end asks the applications to end.
  log_.clear();
  // Shut down inside the test, because the call made by the closing screen has to be seen in log_.
  CShellGuiEngine::Instance()->Shutdown();
  EXPECT_EQ(log_, "end ");
}

TEST_F(MainScreen, PendingResetIsWrittenBackBeforeItRunsAndExternalPowerAsksFirst) {
  // With a marker stored, start-up does not read the factory defaults, so "factory" is absent from
  // the log below.
  store_.Set<uint32_t>(kSetFactoryMarker, 1);
  store_.Set<uint32_t>(kSetPendingAction, 2);
  external_ = true;
  Start();
  EXPECT_EQ(log_, "settings firmware hide queue ");
  log_.clear();
  Ticks(6);
  // The action is set back to 0 before the reset runs, so it would not be found pending again at
  // the next start. Then external power brings up the connection question, and the applications
  // start last.
  EXPECT_EQ(log_, "reset2(0) run74 hide start ");
}

TEST_F(MainScreen, CloseScreensSendsTheHeldKeyOnceThenRunsThePcConnection) {
  store_.Set<uint32_t>(kSetFactoryMarker, 1);
  Start();
  log_.clear();
  // With the flag set, the message only passes on the held key and clears the flag. The same
  // message sent again finds it clear and runs screen 43.
  flags_ = kShellFlagHeldKey;
  Post(SHUI_CLOSE_SCREENS);
  EXPECT_EQ(log_, "post133:4027/2/13 ");
  EXPECT_EQ(flags_, 0u);
  log_.clear();
  Post(SHUI_CLOSE_SCREENS);
  EXPECT_EQ(log_, "run43 ");
  log_.clear();
  // The other UI messages go on to the shell; card messages stop here.
  for (uint16_t code : {SHUI_BATTERY, SHUI_POWER_EVENT, SHUI_CARD_INSERTED}) Post(code);
  // Three codes were posted and two arrive: the inserted card is not handed on.
  EXPECT_EQ(log_, "ui16493 ui16510 ");
}

// An open screen of the test: closes on SHUI_CLOSE as a shell screen does
// (gone from the open ones, the main screen asked for the next).
struct OpenScreen : PegWindow {
  OpenScreen(int16_t id, std::map<int16_t, PegThing*>* open, std::string* log)
      : PegWindow(PegRect{0, 0, 239, 319}), id_(id), open_(open), log_(log) {}
  int Message(const PegMessage& m) override {
    if (m.type != SHUI_CLOSE) return PegWindow::Message(m);
    *log_ += "close" + std::to_string(id_) + " ";
    // Must come out of the map before the main screen asks again, or the same screen would be
    // found open each time and the chain would not end.
    open_->erase(id_);
    PegMessage next(SHUI_CLOSE_SCREENS, CShellMainScreen::Current());
    // The main screen closes one screen for each message, so this request is what makes it look
    // for the next one.
    MessageQueue()->MergePost(next);
    return 0;
  }
  int16_t id_;
  std::map<int16_t, PegThing*>* open_;
  std::string* log_;
};

TEST_F(MainScreen, CloseScreensClosesTheOpenScreensOneAtATimeInItsOrder) {
  store_.Set<uint32_t>(kSetFactoryMarker, 1);
  std::map<int16_t, PegThing*> open;
  OpenScreen diagnostics(54, &open, &log_), keypad(70, &open, &log_), volume(39, &open, &log_);
  // The map would list 39, 54, 70, while the log expects 39, 70, 54: the order of closing is the
  // main screen's own.
  open = {{54, &diagnostics}, {70, &keypad}, {39, &volume}};
  ShellMainScreenPorts p = Ports();
  p.openScreen = [&open](int16_t id) -> PegThing* {
    auto it = open.find(id);
    return it == open.end() ? nullptr : it->second;
  };
  // Start() would install the plain ports without openScreen, so the two steps are done here by
  // hand.
  CShellMainScreen::SetPorts(p);
  screentest::StartEngine(window_, &keys_);
  log_.clear();
  Post(SHUI_CLOSE_SCREENS);
  EXPECT_EQ(log_, "close39 close70 close54 run43 ");
}

TEST_F(MainScreen, CableAttachedAsksTheConnectionQuestionOnceAndRemovedTurnsTheLinkOff) {
  store_.Set<uint32_t>(kSetFactoryMarker, 1);
  Start();
  // The second word tells the direction: 0 is attached, 1 removed. It reaches the rebootInPcMode
  // port in both cases, ahead of everything else.
  auto cable = [&](int32_t flag) {
    PegMessage m(SHUI_USB_CABLE, CShellMainScreen::Current());
    m.words[0] = 80;
    m.words[1] = flag;
    PegThing::MessageQueue()->Post(m);
    Drain();
  };
  log_.clear();
  cable(0);
  // The shell is brought to the front for the question, and the foreground is given back once
  // screen 74 has ended.
  EXPECT_EQ(log_, "pcreboot0 0x5701 run74 back ");
  log_.clear();
  cable(1);
  EXPECT_EQ(log_, "pcreboot1 linkoff ");
  // Not a second question while one is open; a screen for an application
  // keeps the shell in front.
  log_.clear();
  questionOpen_ = true;
  cable(0);
  EXPECT_EQ(log_, "pcreboot0 ");
  log_.clear();
  questionOpen_ = false;
  flags_ = kShellFlagScreenForApp;
  cable(0);
  // The question still runs, but without the request for the front before it or the giving back
  // after it.
  EXPECT_EQ(log_, "pcreboot0 run74 ");
}

TEST_F(MainScreen, PowerKeyIsQuietFor3000MsAfterAPowerTransition) {
  store_.Set<uint32_t>(kSetFactoryMarker, 1);
  store_.Set<uint32_t>(kSetKeyLockTimer, 60000);
  store_.Set<uint32_t>(kSetPowerOffTimer, 30000);
  // Enabled before the start, so that the transition time and the screen's own readings come from
  // the same clock.
  ce::virtual_clock_enable(100000);
  Start();
  transition_ = GetTickCount();
  log_.clear();
  // Exactly 3000 ms after the transition is still quiet; the press is taken from 3001 ms on.
  ce::virtual_clock_advance(3000);
  Post(SHUI_POWER_KEY);
  EXPECT_EQ(log_, "");
  ce::virtual_clock_advance(1);
  Post(SHUI_POWER_KEY);
  // The countdown runs with both timers held at 0, then they come back.
  EXPECT_EQ(log_, "front lock0 off0 run66 lock60000 off30000 back ");
  // While the countdown shows, a press is handed to it.
  struct Countdown : PegWindow {
    Countdown() : PegWindow(PegRect{0, 0, 239, 319}) {}
    int again = 0;
    // Counts the presses handed over and consumes every message.
    int Message(const PegMessage& m) override {
      if (m.type == SHUI_POWER_KEY_AGAIN) ++again;
      return 0;
    }
  } countdown;
  ShellMainScreenPorts p = Ports();
  p.openScreen = [&countdown](int16_t id) -> PegThing* { return id == 66 ? &countdown : nullptr; };
  // Ports can be exchanged while the screen runs; the next message already uses the new ones. The
  // quiet time is over by now, so the empty log below means that no second countdown was run.
  CShellMainScreen::SetPorts(p);
  log_.clear();
  Post(SHUI_POWER_KEY);
  EXPECT_EQ(log_, "");
  EXPECT_EQ(countdown.again, 1);
  // The clock is shared by the whole process, so it is handed back for the cases that follow.
  ce::virtual_clock_disable();
}

}  // namespace
