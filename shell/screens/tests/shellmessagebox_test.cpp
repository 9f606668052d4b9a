// The shell's question window on a kit of its own: buttons by flags with
// their geometry, results of clicks, keys and timer expiries, and the
// countdown close.
#include "shell/shellmessagebox.h"
#include "shell/prompts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peg/pegkit.h"
#include "peg/pegmessage.h"

namespace {

// Checks CShellMessageBox without the shell's engine, on a 240 by 320 kit, by feeding it messages
// and comparing the number Execute returns. Most tests queue the input before the box runs, so
// nothing has to wait for real time or a user. The last test cannot, because AskTerminateHungApp
// makes its own box, and it answers from the queue's idle hook instead. A click is a message whose
// type is computed from the button id: 11 gives 11 * 16 + 32772 = 32948.
constexpr uint16_t Clicked(WORD id) { return static_cast<uint16_t>(id * 16 + 32772); }

// One input for a box. The target is left out because the box does not exist until Run creates it.
struct Step {
  uint16_t type;
  SHORT param;
};

class ShellQuestion : public ::testing::Test {
 protected:
  // Runs a box with `steps` waiting in the queue for it; its result.
  int Run(uint32_t flags, std::vector<Step> steps, CShellMessageBox** seen = nullptr) {
    // The box is created first because each message needs it as target, and the messages are
    // queued before Execute, which does not return until one of them closes the box.
    auto* box =
        new CShellMessageBox(kit_.Presentation().Rect(), u"Task slotprobe don't responding.", flags,
                             u"Yes", u"No", u"Later", nullptr);
    for (const Step& s : steps) {
      PegMessage m(s.type, box, s.param);
      kit_.Queue().Post(m);
    }
    if (seen) *seen = box;
    const int r = box->Execute();
    if (seen) *seen = nullptr;
    delete box;
    return r;
  }
  PegKit kit_{240, 320};
};

// The result is not always the id of the button. The single OK button has id 10 but answers 11,
// like Yes; Escape answers 13, like the third button; and with 0x22 any key or button answers 12,
// even a click on 11.
TEST_F(ShellQuestion, ButtonsAnswerByFlags) {
  struct Case {
    const char* legend;
    uint32_t flags;
    std::vector<Step> steps;
    int result;
  } cases[] = {
      {"two buttons: Yes", 0x02, {{Clicked(11), 0}}, 11},
      {"two buttons: No", 0x02, {{Clicked(12), 0}}, 12},
      {"two buttons: Escape", 0x02, {{kPegMsgKeyDown, kPegKeyEscape}}, 13},
      {"two buttons: another key waits", 0x02, {{kPegMsgKeyDown, 606}, {Clicked(12), 0}}, 12},
      {"one button: OK", 0x01, {{Clicked(10), 0}}, 11},
      {"three buttons: the third", 0x18, {{Clicked(13), 0}}, 13},
      {"countdown: any key", 0x22, {{kPegMsgKeyDown, 606}}, 12},
      {"countdown: either button", 0x22, {{Clicked(11), 0}}, 12},
      {"automatic close: the first expiry", 0x10, {{kPegMsgTimer, 1}}, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(Run(c.flags, c.steps), c.result);
  }
}

TEST_F(ShellQuestion, CountdownClosesAfterSixtyExpiries) {
  std::vector<Step> expiries(59, Step{kPegMsgTimer, 1});
  // 59 expiries leave it open: the click after them answers.
  std::vector<Step> early = expiries;
  early.push_back({Clicked(12), 0});
  EXPECT_EQ(Run(0x22, early), 12);
  expiries.push_back({kPegMsgTimer, 1});
  // Would answer 12 if the box were still open, so the expected 11 shows that the sixtieth expiry
  // closed it.
  expiries.push_back({Clicked(12), 0});
  EXPECT_EQ(Run(0x22, expiries), 11);
}

// The boxes are never executed: their layout, buttons and countdown are already settled by the
// constructor.
TEST_F(ShellQuestion, GeometryFollowsTheScreenAndTheFlags) {
  CShellMessageBox plain(kit_.Presentation().Rect(), u"x", 0x02, u"Yes", u"No", nullptr, nullptr);
  // Without an icon the text starts a third of the width plus 5 in.
  EXPECT_EQ(plain.TextRect().left, 240 / 3 + 5);
  // The bottom row is 319, so the buttons start at 234 here and at 264 in the countdown box, whose
  // button area is 30 lower.
  EXPECT_EQ(plain.ButtonArea().top, 319 - 85);
  PegThing* yes = plain.Find(11, false);
  ASSERT_NE(yes, nullptr);
  EXPECT_EQ(yes->Rect().left, plain.ButtonArea().left + 10);
  EXPECT_NE(plain.Find(12, false), nullptr);
  EXPECT_EQ(plain.Find(10, false), nullptr);
  CShellMessageBox counting(kit_.Presentation().Rect(), u"x", 0x22, u"Yes", u"No", nullptr,
                            nullptr);
  EXPECT_EQ(counting.TextRect().left, 5);
  EXPECT_EQ(counting.ButtonArea().top, 319 - 55);
  EXPECT_EQ(counting.Countdown(), 60);
  // The label is passed but no button is built for these flags; such a box is closed by its timer.
  CShellMessageBox none(kit_.Presentation().Rect(), u"x", 0x10, u"Yes", nullptr, nullptr, nullptr);
  EXPECT_EQ(none.Find(10, false), nullptr);
  EXPECT_EQ(none.Find(11, false), nullptr);
}

TEST_F(ShellQuestion, HungApplicationYesEndsItAndNoRestartsItsWatchdog) {
  std::string log;
  bool known = true;
  ShellPromptPorts p;
  // Gives each slot its own process id: slot 1 becomes 0x40000003, the 1073741827 expected in the
  // log.
  p.slotProcess = [](int32_t slot) { return 0x40000002u + static_cast<uint32_t>(slot); };
  // Reads known by reference, so each case can switch the lookup. On failure the name stays
  // untouched and the prompt shows "?" instead.
  p.processName = [&](uint32_t, std::u16string& name) {
    if (known) name = u"slotprobe";
    return known;
  };
  p.terminate = [&](uint32_t pid) { log += "terminate" + std::to_string(pid) + " "; };
  p.restartWatchdog = [&](int32_t slot) { log += "watchdog" + std::to_string(slot) + " "; };
  SetShellPromptPorts(p);
  struct Case {
    bool known;
    uint16_t answer;  // the button clicked, 0 for Escape
    std::string log, shown;
  } cases[] = {
      {true, Clicked(11), "terminate1073741827 ",
       "Task slotprobe don't responding.  Terminate it?"},
      {true, Clicked(12), "watchdog1 ", "Task slotprobe don't responding.  Terminate it?"},
      {false, 0, "watchdog1 ", "Task ? don't responding.  Terminate it?"},
  };
  for (const auto& c : cases) {
    log.clear();
    known = c.known;
    // The answer comes once the box the prompt made waits for input.
    std::u16string shown;
    // Returns false until the prompt's box exists, then records its text and posts the answer to
    // it. Queuing the answer earlier is impossible, as there would be no box to address.
    kit_.Queue().SetIdleHook([&] {
      CShellMessageBox* box = CShellMessageBox::Current();
      if (!box) return false;
      if (auto* text = dynamic_cast<PegTextBox*>(box->First()))
        shown = reinterpret_cast<const char16_t*>(text->DataGet());
      PegMessage m(c.answer ? c.answer : WORD{kPegMsgKeyDown}, box,
                   c.answer ? SHORT{0} : SHORT{kPegKeyEscape});
      kit_.Queue().Post(m);
      return true;
    });
    AskTerminateHungApp(1);
    // Removed before the iteration ends because the hook holds references to shown and c, which go
    // out of scope with it.
    kit_.Queue().SetIdleHook(nullptr);
    EXPECT_EQ(log, c.log);
    // Widens the expected text character by character, which is enough because it is plain ASCII.
    EXPECT_EQ(shown, std::u16string(c.shown.begin(), c.shown.end()));
  }
}

}  // namespace
