// The message box run modally through the shell's screen navigator over
// the shell's screen tables: its buttons by kind, the answers to its
// buttons and keys, the five-second countdown of the option and its early
// answers on external power or a good battery, and the close request.
#include "shell/messagebox.h"
#include "shell/prompts.h"

#include <gtest/gtest.h>

#include <string>

#include "ce/bytes.h"
#include "cetest/deviceroot.h"
#include "peg/pegmessage.h"
#include "peg/pegresource.h"
#include "peg/pegtimer.h"
#include "shell/layoutprovider.h"
#include "shell/shellcontrolfactory.h"
#include "shell/shelldatafile.h"
#include "shell/shellguiengine.h"
#include "shell/shellimagepack.h"
#include "shell/shellkeymapper.h"
#include "shell/shellresources.h"
#include "shell/shelluimessages.h"
#include "shell/systemsettings.h"
#include "ui/guiengine.h"
#include "ui/skinbuttons.h"
#include "screenfixture.h"

namespace {

// The start screen is the message box's own class here: no main screen.
const FlowHotKey kNoStart[] = {{13, 0}};

class MessageBox : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = screentest::MainWindow();
    CMessageScreen::Register();
    MessageBoxPorts p;
    p.store = &store_;
    p.onExternalPower = [this] { return external_; };
    p.batteryLevel = [this] { return battery_; };
    p.postToMainScreen = [this](uint16_t code) { posted_ += std::to_string(code) + " "; };
    CMessageScreen::SetPorts(p);
    screentest::StartEngine(window_, &keys_);
    ASSERT_NE(ShellScreenNavigator::Current(), nullptr);
  }
  void TearDown() override {
    CShellGuiEngine::Instance()->Shutdown();
    DestroyWindow(window_);
  }
  // Runs the box; `act` runs once it is open, with the box.
  int32_t Run(int32_t kind, int32_t option, std::function<void(CMessageScreen*)> act,
              const char16_t* text = u"Battery low") {
    ShellScreenNavigator::Current()->SetOpenedHook([&](int id) {
      EXPECT_EQ(id, kScreenMessageBox);
      CMessageScreen* box = CMessageScreen::Current();
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(ShellScreenNavigator::Current()->FindOpenScreen(kScreenMessageBox), box);
      act(box);
    });
    const int32_t r = ShowShellMessageBox(u"Warning", text, kind, option);
    EXPECT_EQ(CMessageScreen::Current(), nullptr);  // closed
    EXPECT_EQ(ShellScreenNavigator::Current()->FindOpenScreen(kScreenMessageBox), nullptr);
    return r;
  }
  static void Post(CMessageScreen* box, uint16_t type, SHORT param = 0) {
    PegMessage m(type, box, param);
    PegThing::MessageQueue()->Post(m);
  }
  static void Key(CMessageScreen* box, SHORT key) { Post(box, kKitKey, key); }
  // Kit ticks of 100 ms, each handled before the next, as the running
  // kit does (ticks queued together fold into one).
  static void HandledTicks(int n) {
    for (int i = 0; i < n; ++i) {
      PegThing::TimerManager()->Tick();
      PegMessage m;
      while (PegThing::MessageQueue()->TryTake(&m)) PegThing::Presentation()->Dispatch(m);
    }
  }
  // One tick left for the box's own run.
  static void QueuedTick() { PegThing::TimerManager()->Tick(); }

  cetest::TempDeviceRoot root_{"shell_messagebox"};
  HWND window_ = nullptr;
  ShellKeyMapper keys_{nullptr, kNoStart};
  ShellDataFile store_;
  bool external_ = false;
  int32_t battery_ = 5;
  std::string posted_;
};

TEST_F(MessageBox, KindsShowTheirButtonsAndAnswerTheirClicksAndKeys) {
  struct Case {
    const char* legend;
    int32_t kind;
    uint16_t signal;  // 0: key 3
    int32_t answer;
    std::vector<uint16_t> present, absent;
  } cases[] = {
      {"two buttons, OK", 1, ShellClickSignal(640), 0, {639, 640, 641, 643}, {642, 795}},
      {"two buttons, Cancel", 1, ShellClickSignal(641), 1, {640, 641}, {642}},
      {"two buttons, Escape", 1, 0, 1, {640, 641}, {642}},
      {"one button, OK", 2, ShellClickSignal(642), 0, {642, 643}, {640, 641, 795}},
      {"one button, Escape", 2, 0, 1, {642}, {640}},
      {"no button, key 3", 4, 0, 1, {795}, {640, 641, 642, 643}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    const int32_t r = Run(c.kind, 0, [&](CMessageScreen* box) {
      for (uint16_t id : c.present) EXPECT_NE(box->Find(id, true), nullptr) << id;
      for (uint16_t id : c.absent) EXPECT_EQ(box->Find(id, true), nullptr) << id;
      if (c.signal)
        Post(box, c.signal);
      else
        Key(box, kPegKeyCancel);
    });
    EXPECT_EQ(r, c.answer);
  }
}

// The message starts below the title's band, which is drawn over what it
// covers (the layout put the box's top inside it and cut the first line),
// in each kind with the upper box.
TEST_F(MessageBox, TheMessageStartsBelowTheTitle) {
  for (int32_t kind : {1, 2}) {
    SCOPED_TRACE(kind);
    Run(kind, 0, [&](CMessageScreen* box) {
      PegThing* title = box->Find(639, true);
      PegThing* text = box->Find(643, true);
      ASSERT_NE(title, nullptr);
      ASSERT_NE(text, nullptr);
      EXPECT_GT(text->Rect().top, title->Rect().bottom);
      EXPECT_EQ(text->Rect().left, 20);
      Key(box, kPegKeyCancel);
    });
  }
}

// The title in the title font, white on the band; the message in the label
// font, in the upper box or, without buttons, the lower one.
TEST_F(MessageBox, TitleAndMessageTakeTheirFonts) {
  const struct {
    int32_t kind;
    WORD message;
  } cases[] = {{1, 643}, {2, 643}, {4, 795}};
  RegisterShellFonts(false);
  ASSERT_NE(PegGetFont(43), nullptr);
  ASSERT_NE(PegGetFont(43)->height, PegDefaultFont()->height);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    Run(c.kind, 0, [&](CMessageScreen* box) {
      auto* title = dynamic_cast<PegPrompt*>(box->Find(639, true));
      auto* text = dynamic_cast<PegTextBox*>(box->Find(c.message, true));
      ASSERT_NE(title, nullptr);
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(title->FontId(), 45);
      EXPECT_EQ(title->GetColour(kPegColourText), 15);
      EXPECT_EQ(text->LineHeight(), PegGetFont(43)->height);
      Key(box, kPegKeyCancel);
    });
  }
}

// The buttons' faces come from the image pack and are drawn; the pack
// keeps them after the box has gone.
TEST_F(MessageBox, ButtonsDrawTheirFacesFromTheImagePack) {
  ShellImagePackWriter w;
  auto solid = [](int count, uint16_t c) {
    std::vector<uint8_t> p(2 * size_t(count));
    for (int i = 0; i < count; ++i) ce::put_le16(p.data() + 2 * i, c);
    return p;
  };
  w.Add("b_Ok2.bmp", 16, 96, 35, solid(96 * 35, 0x07E0));
  w.Add("b_Ok2_h.bmp", 16, 96, 35, solid(96 * 35, 0x001F));
  w.Add("b_PopUpOK.bmp", 16, 68, 33, solid(68 * 33, 0xF800));
  w.Add("b_PopUpCancel.bmp", 16, 68, 33, solid(68 * 33, 0x07FF));
  const auto bytes = w.Bytes();
  ShellImagePack pack;
  ASSERT_TRUE(pack.OpenMemory(bytes.data(), bytes.size()));
  ShellImagePack::UseInstance(&pack);
  struct Case {
    int32_t kind;
    uint16_t button;
    const char* normal;
    const char* lit;
    uint16_t colour;
  } cases[] = {{2, 642, "b_Ok2.bmp", "b_Ok2_h.bmp", 0x07E0},
               {1, 640, "b_PopUpOK.bmp", nullptr, 0xF800},
               {1, 641, "b_PopUpCancel.bmp", nullptr, 0x07FF}};
  // Runs the check once the box's run has shown it.
  struct Probe : PegWindow {
    Probe() : PegWindow(PegRect{0, 0, 0, 0}) {}
    std::function<void()> check;
    int Message(const PegMessage&) override {
      check();
      return 0;
    }
  } probe;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    Run(c.kind, 0, [&](CMessageScreen* box) {
      auto* b = dynamic_cast<CMultiLineText*>(box->Find(c.button, true));
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->Face(0), pack.Find(c.normal));
      EXPECT_EQ(b->Face(2), c.lit ? pack.Find(c.lit) : nullptr);
      probe.check = [&c, b, box] {
        PegThing::Presentation()->DrawPending();
        EXPECT_TRUE(b->IsVisible());
        const PegRect r = b->Rect();
        EXPECT_EQ(PegThing::Screen()->GetPixel(r.left + 2, r.top + 2), c.colour);
        Key(box, kPegKeyCancel);
      };
      PegMessage m(kKitKey, &probe, 0);
      PegThing::MessageQueue()->Post(m);
    });
  }
  ShellImagePack::UseInstance(nullptr);
  EXPECT_EQ(pack.Find("b_Ok2.bmp")->width, 96);  // still the pack's
}

TEST_F(MessageBox, OptionCountsDownFiveSecondsOrAnswersEarly) {
  struct Case {
    const char* legend;
    bool external;
    int32_t battery;
    int ticksToClose;
    int32_t answer;
  } cases[] = {
      {"low battery: the countdown ends", false, 5, 50, 0},
      {"at the threshold: still low", false, 10, 50, 0},
      {"no reading never counts as good", false, -1, 50, 0},
      {"external power: the first check", true, 5, 10, 1},
      {"a good battery: the first check", false, 40, 10, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    external_ = c.external;
    battery_ = c.battery;
    // A probe queued after the ticks answers the other way while the box is
    // still open: OK (1) against the countdown's 0, Escape (0) against 1.
    auto probe = [&](CMessageScreen* box) {
      if (c.answer == 0)
        Post(box, ShellClickSignal(642));
      else
        Key(box, kPegKeyCancel);
    };
    EXPECT_EQ(Run(2, 1,
                  [&](CMessageScreen* box) {
                    EXPECT_EQ(box->Countdown(), 5);
                    HandledTicks(c.ticksToClose - 1);
                    probe(box);
                  }),
              1 - c.answer)
        << "closed early";
    EXPECT_EQ(Run(2, 1,
                  [&](CMessageScreen* box) {
                    HandledTicks(c.ticksToClose - 1);
                    QueuedTick();
                    probe(box);
                  }),
              c.answer)
        << "not closed in time";
  }
  // With the option, Escape is OK and OK is Cancel.
  external_ = false;
  battery_ = 5;
  EXPECT_EQ(Run(2, 1, [](CMessageScreen* box) { Key(box, kPegKeyCancel); }), 0);
  EXPECT_EQ(Run(2, 1, [](CMessageScreen* box) { Post(box, ShellClickSignal(642)); }), 1);
}

TEST_F(MessageBox, CloseRequestAnswersCancelAndAsksTheMainScreenForTheNext) {
  EXPECT_EQ(Run(1, 0, [](CMessageScreen* box) { Post(box, SHUI_CLOSE); }), 1);
  EXPECT_EQ(posted_, "16514 ");
  // A box without text: only the title and the buttons.
  EXPECT_EQ(Run(
                1, 0,
                [](CMessageScreen* box) {
                  EXPECT_EQ(box->Find(643, true), nullptr);
                  Key(box, kPegKeyCancel);
                },
                nullptr),
            1);
}

TEST_F(MessageBox, LowBatteryWarnsOnceOverTheApplicationsAndEscapeSuspends) {
  std::string log;
  bool shutdownOpen = false;
  ShellPromptPorts p;
  p.store = &store_;
  p.text = [](uint32_t id) { return id == 1080 ? u"Warning" : u"Battery Level - Low."; };
  p.playWarningSound = [&] { log += "sound "; };
  p.bringShellToFront = [&] { log += "front "; };
  p.shutdownCountdownOpen = [&] { return shutdownOpen; };
  p.backToNavigation = [&] { log += "back "; };
  p.suspend = [&] { log += "suspend "; };
  SetShellPromptPorts(p);
  int opened = 0;
  auto answerWith = [&](std::function<void(CMessageScreen*)> act) {
    ShellScreenNavigator::Current()->SetOpenedHook([&, act](int) {
      ++opened;
      CMessageScreen* box = CMessageScreen::Current();
      ASSERT_NE(box, nullptr);
      // The texts of the warning; a second warning while it shows: nothing.
      EXPECT_EQ(CMessageScreen::Args().title, u"Warning");
      WarnLowBattery(3, 1);
      act(box);
    });
  };
  // Above the threshold, or on external power: nothing.
  WarnLowBattery(11, 1);
  WarnLowBattery(3, 0);
  EXPECT_EQ(log, "");
  answerWith([](CMessageScreen* box) { Key(box, kPegKeyCancel); });
  WarnLowBattery(10, 1);
  EXPECT_EQ(log, "sound front back suspend back ");
  EXPECT_EQ(opened, 1);
  log.clear();
  answerWith([](CMessageScreen* box) { Post(box, ShellClickSignal(642)); });
  store_.Set<uint32_t>(kSetCriticalBattery, 20);
  WarnLowBattery(15, 1);
  EXPECT_EQ(log, "sound front back ");
  EXPECT_EQ(opened, 2);
  // Under the shutdown countdown: the sound and the shell in front only.
  log.clear();
  shutdownOpen = true;
  WarnLowBattery(3, 1);
  EXPECT_EQ(log, "sound front ");
  EXPECT_EQ(opened, 2);
}

TEST_F(MessageBox, KeysLockedNoticeHasNoButtonsAndClosesOnUnlock) {
  ShellPromptPorts p;
  p.text = [](uint32_t id) { return id == 1029 ? u"Keys locked." : u"Warning"; };
  SetShellPromptPorts(p);
  bool sawNotice = false;
  ShellScreenNavigator::Current()->SetOpenedHook([&](int) {
    CMessageScreen* box = CMessageScreen::Current();
    ASSERT_NE(box, nullptr);
    sawNotice = box->Find(795, true) != nullptr && box->Find(640, true) == nullptr &&
                box->Find(642, true) == nullptr;
    CloseKeysLocked();
  });
  ShowKeysLocked();
  EXPECT_TRUE(sawNotice);
  EXPECT_EQ(CMessageScreen::Args().result, 1);
  EXPECT_EQ(CMessageScreen::Current(), nullptr);
}

TEST_F(MessageBox, PcModeRebootOnlyWithTheFlagInModeZeroUnderThePcScreen) {
  int reboots = 0;
  bool pcScreen = true;
  ShellPromptPorts p;
  p.store = &store_;
  p.pcConnectOpen = [&] { return pcScreen; };
  p.reboot = [&] { ++reboots; };
  SetShellPromptPorts(p);
  RebootInPcMode(1);  // no USB mode stored: not mode 0
  store_.Set<uint32_t>(kSetUsbMode, 0);
  RebootInPcMode(0);
  pcScreen = false;
  RebootInPcMode(1);
  EXPECT_EQ(reboots, 0);
  pcScreen = true;
  RebootInPcMode(1);
  EXPECT_EQ(reboots, 1);
}

}  // namespace

namespace {

// The battery warning runs its sentences together ("Low.We"): the box
// starts each on a line of its own; other full stops stay as they are.
TEST(MessageBoxText, SentencesRunTogetherStartLinesOfTheirOwn) {
  const struct {
    std::u16string text, shown;
  } cases[] = {
      {u"Battery Level - Low.We recommend charging the device.Please press OK",
       u"Battery Level - Low.\nWe recommend charging the device.\nPlease press OK"},
      {u"Version 1.5. Done.", u"Version 1.5. Done."},
      {u"", u""},
      {u"A.", u"A."},
  };
  for (const auto& c : cases) EXPECT_EQ(SentencesOnTheirLines(c.text), c.shown);
}

}  // namespace
