// The player screen's operations over a recording player port and a
// clock the test moves: seeking by holding a button, the bar's drag,
// bookmark mode, the volume display with its double press, jumps and the
// player's reports.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "audiobooks/playerops.h"

namespace {

// Commands change the fake's status as a player would: 1 after play, 0 after pause, 2 after stop.
// Timers and bookmarks are kept out of calls, so a test can compare the whole list of commands
// exactly.
struct FakePort : BookPlayerPort {
  int32_t status = 2, volume = 50, mute = 0;
  uint32_t now = 0;
  std::vector<std::string> calls;
  std::map<uint32_t, uint32_t> timers;  // armed: id -> ms
  std::vector<int32_t> bookmarks;
  int32_t Status() override { return status; }
  void Play() override { calls.push_back("play"), status = 1; }
  void Pause() override { calls.push_back("pause"), status = 0; }
  void Stop() override { calls.push_back("stop"), status = 2; }
  void SetPos(int32_t p) override { calls.push_back("setpos " + std::to_string(p)); }
  void SetVolume(int32_t v) override { volume = v, calls.push_back("volume " + std::to_string(v)); }
  int32_t GetVolume() override { return volume; }
  void VolumeUp() override { volume = std::min(100, volume + 10), calls.push_back("up"); }
  void VolumeDown() override { volume = std::max(0, volume - 10), calls.push_back("down"); }
  void SetMute(int32_t on) override { mute = on, calls.push_back("mute " + std::to_string(on)); }
  int32_t IsMute() override { return mute; }
  void SaveBookmark(int32_t p) override { bookmarks.push_back(p); }
  // Arming an id again replaces its period, and killing it removes the entry. Nothing fires by
  // itself: a test calls the timer handler when it wants a tick.
  void SetTimer(uint32_t id, uint32_t ms) override { timers[id] = ms; }
  void KillTimer(uint32_t id) override { timers.erase(id); }
  uint32_t Now() override { return now; }
  size_t Count(const std::string& c) const {
    return size_t(std::count(calls.begin(), calls.end(), c));
  }
};

// Twelve sections of 200 s each.
AudiobookMetadata TwelveSections() {
  AudiobookMetadata m{};
  m.sectionCount = 12;
  // With even starts the expected section is position / 200000 + 1; 1000000, for example, lies in
  // section 6.
  for (int i = 0; i < 12; ++i) m.sections[i] = uint32_t(i) * 200000;
  m.duration = 2400000;
  return m;
}

class Ops : public ::testing::Test {
 protected:
  void SetUp() override {
    ops_.ShowBook(2400000);
    // Most tests rely on this starting position of 1000000. The port still has status 2, so a test
    // that needs a playing or paused book sets the status first.
    ops_.OnProgress(1000000, 2400000);
  }
  // Holds a button for `ticks` seek steps and releases it.
  void Hold(int32_t direction, int32_t ticks) {
    ops_.SeekStart(direction);
    // The first step waits 500 ms, which is what lets a short press pass without moving. A failed
    // ASSERT here leaves only Hold, not the test that called it.
    ASSERT_EQ(port_.timers.at(kSeekTimer), 500u);
    for (int32_t i = 0; i < ticks; ++i) ops_.OnSeekTimer();
    ops_.SeekStop();
  }
  AudiobookMetadata meta_ = TwelveSections();
  FakePort port_;
  // Declared after the port and the record because it is built from their addresses; members are
  // destroyed in reverse order, so it also goes before them.
  BookPlayerOps ops_{&port_, &meta_, 0};
};

TEST_F(Ops, HoldingForwardAcceleratesAndNeverStepsBeyondATwentieth) {
  std::vector<int32_t> steps;
  ops_.SeekStart(1);
  int32_t last = ops_.State().position;
  // 200 ticks are more than enough to cover the 1400000 ms left, so the last steps are 0 and the
  // run also shows the clamp at the end.
  for (int i = 0; i < 200; ++i) {
    ops_.OnSeekTimer();
    steps.push_back(ops_.State().position - last);
    last = ops_.State().position;
  }
  // The index is one less than the tick: steps[8] is the ninth tick, the last one of 1000 ms
  // before the step grows.
  EXPECT_EQ(steps[0], 1000);
  EXPECT_EQ(steps[8], 1000);
  EXPECT_EQ(steps[9], 2000);                     // tenth tick
  EXPECT_EQ(steps[19], 4000);                    // twentieth
  EXPECT_EQ(steps[29], 7000);                    // thirtieth
  for (int32_t s : steps) EXPECT_LE(s, 120000);  // a twentieth of 40 minutes
  EXPECT_EQ(ops_.State().position, 2400000);     // stops at the end
  EXPECT_EQ(ops_.State().barStyle, 1);
  ops_.SeekStop();
  EXPECT_EQ(port_.calls.back(), "setpos 2400000");
  EXPECT_EQ(ops_.State().barStyle, 0);
  EXPECT_EQ(port_.timers.count(kSeekTimer), 0u);
}

TEST_F(Ops, RewindStopsAtZeroAndAShortPressChangesNothing) {
  ops_.SeekStart(-1);
  ops_.SeekStop();  // released before the first tick
  EXPECT_EQ(ops_.State().position, 1000000);
  EXPECT_TRUE(port_.calls.empty());
  ops_.OnProgress(2500, 2400000);
  // From 2500 the ticks give 1500, 500 and then 0 instead of -500; the remaining two stay at 0.
  Hold(-1, 5);
  EXPECT_EQ(ops_.State().position, 0);
  EXPECT_EQ(port_.calls.back(), "setpos 0");
}

TEST_F(Ops, APauseBeforeSeekingStaysAndPlaybackGoesOnAfter) {
  port_.status = 0;
  Hold(1, 3);
  EXPECT_EQ(port_.Count("play"), 0u);
  EXPECT_EQ(port_.status, 0);
  port_.status = 1;
  Hold(1, 3);
  // The count covers both holds, so it also shows that the first one sent no pause to a book
  // already paused.
  EXPECT_EQ(port_.Count("pause"), 1u);
  EXPECT_EQ(port_.calls.back(), "play");
  EXPECT_EQ(ops_.State().pauseLook, 1);
  // The pause the seek made does not turn the button to play.
  EXPECT_EQ(ops_.ResumeAfterSeek(), 0);
}

TEST_F(Ops, SeekTimerRunsEveryFiftyMillisecondsLessTheStepsOwnTime) {
  struct FakeSlowPort : FakePort {
    // Each reading of the clock advances it, so two readings around a step make the step seem to
    // take 30 ms, and 50 - 30 leaves 20 for the timer.
    uint32_t Now() override { return now += 30; }
  } slow;
  BookPlayerOps ops(&slow, &meta_, 0);
  ops.ShowBook(2400000);
  ops.SeekStart(1);
  ops.OnSeekTimer();
  EXPECT_EQ(slow.timers.at(kSeekTimer), 20u);
  struct FakeSlowerPort : FakePort {
    uint32_t Now() override { return now += 60; }
  } slower;
  BookPlayerOps ops2(&slower, &meta_, 0);
  ops2.ShowBook(2400000);
  ops2.SeekStart(1);
  ops2.OnSeekTimer();
  // 50 - 60 would be negative, which as an unsigned period would be huge; the wait has a floor of
  // 10 ms.
  EXPECT_EQ(slower.timers.at(kSeekTimer), 10u);
}

TEST_F(Ops, SectionFollowsThePositionOfEveryMove) {
  ops_.OnProgress(0, 2400000);
  EXPECT_EQ(ops_.State().section, 1);
  // A start belongs to the section it opens: 400000 is already section 3, one millisecond less is
  // still section 2.
  ops_.OnProgress(400000, 2400000);
  EXPECT_EQ(ops_.State().section, 3);
  ops_.OnProgress(399999, 2400000);
  EXPECT_EQ(ops_.State().section, 2);
  ops_.BarDown(2300000);
  EXPECT_EQ(ops_.State().section, 12);
  ops_.BarUp(2300000);
  EXPECT_EQ(port_.calls.back(), "setpos 2300000");
}

TEST_F(Ops, DraggingTheBarPausesAndResumesAPlayingBook) {
  port_.status = 1;
  ops_.BarDown(500000);
  EXPECT_EQ(port_.calls, (std::vector<std::string>{"pause"}));
  EXPECT_EQ(ops_.State().barStyle, 1);
  ops_.OnPaused();  // the player's report of that pause
  EXPECT_EQ(ops_.State().pauseLook, 0) << "button shows play only for a user pause";
  ops_.BarMove(600000);
  EXPECT_EQ(ops_.State().elapsed, 600000);
  ops_.BarUp(700000);
  // The exact list shows that the move to 600000 changed only the display; the player is
  // positioned once, on release, and before it plays again.
  EXPECT_EQ(port_.calls, (std::vector<std::string>{"pause", "setpos 700000", "play"}));
  EXPECT_EQ(ops_.State().position, 700000);
  EXPECT_EQ(ops_.State().barStyle, 0);
}

TEST_F(Ops, BookmarkModeSavesTheShownPositionAndReturnsToTheOldOne) {
  port_.status = 1;
  ops_.EnterBookmarkMode();
  EXPECT_EQ(ops_.BookmarkMode(), 1);
  EXPECT_EQ(port_.calls, (std::vector<std::string>{"pause"}));
  Hold(1, 12);  // moves the bar, never the player
  const int32_t shown = ops_.State().position;
  EXPECT_GT(shown, 1000000);
  EXPECT_EQ(port_.Count("setpos " + std::to_string(shown)), 0u);
  // In bookmark mode the play button saves the shown position. The mode then restores the position
  // it was entered with, and playback resumes only because the book was playing at entry.
  ops_.TogglePlay();  // confirm
  EXPECT_EQ(port_.bookmarks, (std::vector<int32_t>{shown}));
  EXPECT_EQ(ops_.BookmarkMode(), 0);
  EXPECT_EQ(ops_.State().position, 1000000);
  EXPECT_EQ(port_.calls.back(), "play");  // it was playing

  // The back key leaves without saving; a paused book stays paused.
  port_.status = 0;
  ops_.EnterBookmarkMode();
  ops_.BarDown(5000);
  ops_.BarUp(5000);
  // Back returns 0 when it has only left bookmark mode and 1 when it has stopped playback, so a
  // caller can tell the two apart.
  EXPECT_EQ(ops_.Back(), 0);
  EXPECT_EQ(port_.bookmarks.size(), 1u);
  EXPECT_EQ(ops_.State().position, 1000000);
  EXPECT_EQ(ops_.State().pauseLook, 0);
  // Play would have set the status to 1, so this shows that leaving the mode did not start the
  // paused book.
  EXPECT_EQ(port_.status, 0);
  // Outside bookmark mode the back key stops playback.
  EXPECT_EQ(ops_.Back(), 1);
  EXPECT_EQ(port_.calls.back(), "stop");
}

TEST_F(Ops, UnavailableBookTakesNoBookmarkMode) {
  ops_.SetUnavailable(1);
  ops_.EnterBookmarkMode();
  EXPECT_EQ(ops_.BookmarkMode(), 0);
}

TEST_F(Ops, TwoVolumeDownPressesWithin400MsMuteAndVolumeUpUnmutes) {
  port_.now = 10000;
  ops_.VolumeDownDown();
  EXPECT_EQ(ops_.VolumeMode(), 1);
  EXPECT_EQ(ops_.State().volumeIcons, 1);
  EXPECT_EQ(ops_.State().barMax, 100);
  // Releasing the key arms the 2000 ms timer whose tick ends the volume display.
  ops_.VolumeKeyUp(1);
  EXPECT_EQ(port_.timers.at(kVolumeTimer), 2000u);
  port_.now += 300;
  // The first press took the volume from 50 to 40; this one, 300 ms later, counts as the double
  // press and mutes instead of taking another step.
  ops_.VolumeDownDown();
  EXPECT_EQ(port_.mute, 1);
  EXPECT_EQ(ops_.State().barMuted, 1);
  EXPECT_EQ(port_.volume, 40);  // one step, then muted
  ops_.VolumeKeyUp(1);
  // A third press while muted leaves the volume alone.
  ops_.VolumeDownDown();
  ops_.VolumeKeyUp(1);
  EXPECT_EQ(port_.volume, 40);
  EXPECT_EQ(ops_.State().barPos, 40);
  ops_.VolumeUpDown();
  ops_.VolumeKeyUp(0);
  EXPECT_EQ(port_.mute, 0);
  EXPECT_EQ(port_.volume, 40);  // unmuted, not louder
  EXPECT_EQ(ops_.State().barMuted, 0);

  // Presses 400 ms apart are two steps down.
  port_.now += 5000;
  ops_.VolumeDownDown();
  ops_.VolumeKeyUp(1);
  // Exactly 400 ms is already outside the double press, so the volume goes from 40 to 30 and then
  // to 20 with no mute.
  port_.now += 400;
  ops_.VolumeDownDown();
  ops_.VolumeKeyUp(1);
  EXPECT_EQ(port_.mute, 0);
  EXPECT_EQ(port_.volume, 20);

  // When the display ends, the bar takes back the book's range and position, which were kept while
  // it showed the volume.
  ops_.OnVolumeTimer();
  EXPECT_EQ(ops_.VolumeMode(), 0);
  EXPECT_EQ(ops_.State().volumeIcons, 0);
  EXPECT_EQ(ops_.State().barMax, 2400000);
  EXPECT_EQ(ops_.State().barPos, 1000000);
}

TEST_F(Ops, VolumeKeyEndsASeekAndProgressLeavesTheVolumeBarAlone) {
  port_.status = 1;
  ops_.SeekStart(1);
  ops_.OnSeekTimer();
  ops_.VolumeUpDown();
  EXPECT_EQ(ops_.Seeking(), 0);
  EXPECT_EQ(port_.timers.count(kSeekTimer), 0u);
  // Entry 0 is the pause the seek made. The volume key commits the seek at 1000000 plus one step
  // of 1000 before the bar changes its meaning.
  EXPECT_EQ(port_.calls[1], "setpos 1001000");
  ops_.OnProgress(1500000, 2400000);
  EXPECT_EQ(ops_.State().barMax, 100);
  // The key raised the volume from 50 to 60, and the progress report must not replace that with a
  // book position.
  EXPECT_EQ(ops_.State().barPos, 60);
  // The bar sets the volume while it shows it.
  ops_.BarDown(30);
  ops_.BarMove(35);
  ops_.BarUp(35);
  EXPECT_EQ(port_.volume, 35);
  EXPECT_EQ(port_.timers.at(kVolumeTimer), 2000u);
}

// The duration used for limits is raised to 1000, while the total and the bar's range keep the
// reported 500.
TEST_F(Ops, ProgressKeepsAtLeastOneSecondForClampingButShowsTheReport) {
  ops_.OnProgress(200, 500);
  EXPECT_EQ(ops_.State().duration, 1000);
  EXPECT_EQ(ops_.State().total, 500);
  EXPECT_EQ(ops_.State().barMax, 500);
}

TEST_F(Ops, ReportsTurnTheButtonAndAStopResetsTheBar) {
  ops_.OnStarted();
  EXPECT_EQ(ops_.State().pauseLook, 1);
  ops_.OnPaused();
  EXPECT_EQ(ops_.State().pauseLook, 0);
  ops_.OnResumed();
  EXPECT_EQ(ops_.State().pauseLook, 1);
  ops_.OnStopped();
  EXPECT_EQ(ops_.State().pauseLook, 0);
  EXPECT_EQ(ops_.State().barPos, 0);
  EXPECT_EQ(ops_.State().elapsed, 0);
}

TEST_F(Ops, JumpsAndContinueGoThroughThePlayer) {
  ops_.JumpTo(600000);
  // A jump pauses, moves and plays whatever the status was; here the port started out stopped.
  EXPECT_EQ(port_.calls, (std::vector<std::string>{"pause", "setpos 600000", "play"}));
  EXPECT_EQ(ops_.State().saved, 600000);
  FakePort other;
  BookPlayerOps again(&other, &meta_, 0);
  again.Continue(812000, 2400000);
  // Continue sends no setpos: it only starts the player and shows the given position at once.
  // 812000 / 200000 is 4, hence section 5.
  EXPECT_EQ(other.calls, (std::vector<std::string>{"play"}));
  EXPECT_EQ(again.State().barPos, 812000);
  EXPECT_EQ(again.State().elapsed, 812000);
  EXPECT_EQ(again.State().section, 5);
}

TEST(FastSeek, StepTableAndSmallBooks) {
  FastSeekStep s;
  // A twentieth of 100000 is 5000, so the first step of 1000 is not cut.
  EXPECT_EQ(s.Next(100000), 1000);
  // Next counts its calls to pick the step, so the count is cleared before the second case.
  s.Reset();
  // A book under 20 ms still moves by 1.
  EXPECT_EQ(s.Next(10), 1);
}

}  // namespace
