// The play views' transport on a clock of the test's own: taps and
// double taps, the accelerating fast seek, seek-bar drags and the volume
// keys with the two-press mute.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "musicview/transport.h"

namespace {

struct Player : TransportPlayer {
  std::vector<std::string> calls;
  int32_t status = 1, volume = 50, mute = 0;
  int32_t GetPlayStaus() override { return status; }
  void Play() override { calls.push_back("Play"), status = 1; }
  void Pause() override { calls.push_back("Pause"), status = 0; }
  void PlayNext(int32_t a) override { calls.push_back("PlayNext " + std::to_string(a)); }
  void PlayPre(int32_t a) override { calls.push_back("PlayPre " + std::to_string(a)); }
  void SetPos(int32_t ms) override { calls.push_back("SetPos " + std::to_string(ms)); }
  void SetVolume(int32_t v) override {
    calls.push_back("SetVolume " + std::to_string(v)), volume = v;
  }
  int32_t GetVolume() override { return volume; }
  void VolumeUp() override { calls.push_back("VolumeUp"), volume += 10; }
  void VolumeDown() override {
    calls.push_back("VolumeDown");
    volume = volume < 10 ? 0 : volume - 10;
  }
  void SetMute(int32_t on) override { calls.push_back("SetMute " + std::to_string(on)), mute = on; }
  int32_t IsMute() override { return mute; }
  size_t Count(const std::string& c) const {
    size_t n = 0;
    for (const auto& x : calls) n += x == c;
    return n;
  }
};

// The view's side: timers kept by id with their due time on the clock.
struct View : TransportView {
  uint32_t* now;
  std::map<uint32_t, uint32_t> timers;
  bool pause = false, held = false, muted = false, volume = false;
  int32_t elapsed = -1, total = -1, maximum = -1, value = -1;
  explicit View(uint32_t* clock) : now(clock) {}
  void ArmTimer(uint32_t id, uint32_t ms) override { timers[id] = *now + ms; }
  void KillTimer(uint32_t id) override { timers.erase(id); }
  void ShowPauseLook(bool p) override { pause = p; }
  void SetTimes(int32_t e, int32_t t) override { elapsed = e, total = t; }
  void SetBar(int32_t m, int32_t v) override { maximum = m, value = v; }
  void SetBarHeld(bool h) override { held = h; }
  void SetMutedLook(bool m) override { muted = m; }
  void ShowVolumeDisplay(bool on) override { volume = on; }
  void RepaintBar() override {}
};

class Transport : public ::testing::Test {
 protected:
  // Moves the clock on, firing due timers in order as a window would.
  void Advance(uint32_t ms) {
    const uint32_t end = now_ + ms;
    for (;;) {
      uint32_t id = 0, due = UINT32_MAX;
      for (auto [i, d] : view_.timers)
        if (d < due) id = i, due = d;
      if (due > end) break;
      now_ = due;
      view_.timers.erase(id);
      transport_.OnTimer(id);
    }
    now_ = end;
  }
  uint32_t now_ = 10000;
  Player player_;
  View view_{&now_};
  PlayTransport transport_{&player_, &view_, [this] { return now_; }};
};

TEST(FastSeek, StepGrowsEveryTenTicksAndStopsAtATwentiethOfTheSong) {
  FastSeekStep step;
  std::vector<int32_t> at;
  for (int i = 1; i <= 31; ++i) at.push_back(step.Next(10 * 60 * 1000));
  EXPECT_EQ(at[0], 1000);
  EXPECT_EQ(at[8], 1000);   // tick 9
  EXPECT_EQ(at[9], 2000);   // tick 10
  EXPECT_EQ(at[18], 2000);  // tick 19
  EXPECT_EQ(at[19], 4000);  // tick 20
  EXPECT_EQ(at[29], 7000);  // tick 30
  EXPECT_EQ(at[30], 7000);
  // A 60 s song: never more than 3 s.
  FastSeekStep short_;
  for (int i = 0; i < 40; ++i) EXPECT_LE(short_.Next(60000), 3000);
  // A song shorter than 20 ms still moves.
  FastSeekStep tiny;
  EXPECT_EQ(tiny.Next(10), 1);
  // The period keeps to 50 ms.
  EXPECT_EQ(FastSeekStep::NextDelay(0), 50u);
  EXPECT_EQ(FastSeekStep::NextDelay(12), 38u);
  EXPECT_EQ(FastSeekStep::NextDelay(50), 10u);
  EXPECT_EQ(FastSeekStep::NextDelay(80), 10u);
}

TEST_F(Transport, ASingleTapGoesOnAfterTheTapWindowADoubleTapOnce) {
  transport_.OnProgress(30000, 200000);
  // next: a tap is carried out 400 ms after the release.
  transport_.SkipPressed(1);
  Advance(100);
  transport_.SkipReleased();
  Advance(399);
  EXPECT_TRUE(player_.calls.empty());
  Advance(1);
  EXPECT_EQ(player_.calls, (std::vector<std::string>{"PlayNext 0"}));
  // A second press within 400 ms: PlayNext(1) once and no PlayNext(0).
  player_.calls.clear();
  transport_.SkipPressed(1);
  transport_.SkipReleased();
  Advance(300);
  transport_.SkipPressed(1);
  transport_.SkipReleased();
  Advance(2000);
  EXPECT_EQ(player_.calls, (std::vector<std::string>{"PlayNext 1"}));
  // previous twice: the song starts again instead.
  player_.calls.clear();
  transport_.SkipPressed(-1);
  transport_.SkipReleased();
  Advance(200);
  transport_.SkipPressed(-1);
  transport_.SkipReleased();
  Advance(2000);
  EXPECT_EQ(player_.calls, (std::vector<std::string>{"SetPos 0"}));
  EXPECT_EQ(view_.value, 0);
  EXPECT_EQ(view_.elapsed, 0);
  // previous once.
  player_.calls.clear();
  transport_.SkipPressed(-1);
  transport_.SkipReleased();
  Advance(1000);
  EXPECT_EQ(player_.calls, (std::vector<std::string>{"PlayPre 0"}));
}

TEST_F(Transport, AnotherButtonWhileATapWaitsCarriesTheTapOutFirst) {
  transport_.SkipPressed(1);
  transport_.SkipReleased();
  Advance(100);
  transport_.SkipPressed(-1);
  EXPECT_EQ(player_.calls, (std::vector<std::string>{"PlayNext 0"}));
  transport_.SkipReleased();
  Advance(1000);
  EXPECT_EQ(player_.calls, (std::vector<std::string>{"PlayNext 0", "PlayPre 0"}));
}

TEST_F(Transport, HoldingNextSeeksFromHalfASecondAndResumesOnlyWhatPlayed) {
  transport_.OnProgress(10000, 600000);
  transport_.SkipPressed(1);
  Advance(499);
  EXPECT_FALSE(transport_.Seeking());
  Advance(1);  // the first tick
  EXPECT_TRUE(transport_.Seeking());
  EXPECT_TRUE(view_.held);
  EXPECT_EQ(player_.calls, (std::vector<std::string>{"Pause"}));
  EXPECT_EQ(transport_.Position(), 11000);
  // Progress while seeking does not pull the bar back.
  transport_.OnProgress(10000, 600000);
  EXPECT_EQ(transport_.Position(), 11000);
  Advance(50 * 19);  // ticks 2..20: 8 x 1000, 10 x 2000, one 4000
  EXPECT_EQ(transport_.Step().Ticks(), 20);
  EXPECT_EQ(transport_.Position(), 11000 + 8 * 1000 + 10 * 2000 + 4000);
  EXPECT_EQ(view_.value, transport_.Position());
  transport_.SkipReleased();
  EXPECT_EQ(player_.calls, (std::vector<std::string>{"Pause", "SetPos 43000", "Play"}));
  EXPECT_FALSE(view_.held);
  // No tap follows a fast seek.
  Advance(1000);
  EXPECT_EQ(player_.calls.size(), 3u);
  // Paused before: it stays paused; previous stops at 0.
  player_.calls.clear();
  player_.status = 0;
  transport_.OnProgress(1500, 600000);
  transport_.SkipPressed(-1);
  Advance(500 + 50 * 3);
  transport_.SkipReleased();
  EXPECT_EQ(player_.calls, (std::vector<std::string>{"SetPos 0"}));
}

TEST_F(Transport, PlayPauseTogglesButNotDuringAFastSeek) {
  transport_.PlayPausePressed();
  EXPECT_EQ(player_.calls.back(), "Pause");
  EXPECT_FALSE(view_.pause);
  transport_.PlayPausePressed();
  EXPECT_EQ(player_.calls.back(), "Play");
  EXPECT_TRUE(view_.pause);
  transport_.OnProgress(0, 100000);
  transport_.SkipPressed(1);
  Advance(600);
  const size_t n = player_.calls.size();
  transport_.PlayPausePressed();
  EXPECT_EQ(player_.calls.size(), n);
  transport_.SkipReleased();
}

TEST_F(Transport, DraggingTheBarPausesAndSeeksOnceOnRelease) {
  transport_.OnProgress(5000, 100000);
  transport_.BarDown(5000);
  EXPECT_TRUE(transport_.BarHeld());
  transport_.BarMove(20000);
  EXPECT_EQ(view_.elapsed, 20000);
  transport_.OnProgress(5200, 100000);  // the held bar is not moved
  EXPECT_EQ(view_.elapsed, 20000);
  transport_.BarUp(40000);
  EXPECT_EQ(player_.calls, (std::vector<std::string>{"Pause", "SetPos 40000", "Play"}));
  EXPECT_EQ(transport_.Position(), 40000);
  EXPECT_EQ(view_.value, 40000);
}

TEST_F(Transport, TwoVolumeDownPressesWithin400MsMuteAndVolumeUpUnmutes) {
  transport_.OnProgress(7000, 100000);
  transport_.VolumeDownPressed();
  EXPECT_TRUE(view_.volume);
  EXPECT_EQ(view_.maximum, 100);
  transport_.VolumeDownReleased();
  Advance(300);
  transport_.VolumeDownPressed();
  transport_.VolumeDownReleased();
  EXPECT_EQ(player_.calls, (std::vector<std::string>{"VolumeDown", "SetMute 1"}));
  EXPECT_TRUE(view_.muted);
  // A third press while muted changes nothing.
  transport_.VolumeDownPressed();
  transport_.VolumeDownReleased();
  EXPECT_EQ(player_.calls.size(), 2u);
  // Volume up unmutes without raising the volume.
  transport_.VolumeUpPressed();
  transport_.VolumeUpReleased();
  EXPECT_EQ(player_.calls.back(), "SetMute 0");
  EXPECT_EQ(player_.volume, 40);
  EXPECT_FALSE(view_.muted);
  transport_.VolumeUpPressed();
  EXPECT_EQ(player_.calls.back(), "VolumeUp");
  transport_.VolumeUpReleased();
  // Two seconds after the last key the bar shows the song again.
  Advance(1999);
  EXPECT_TRUE(transport_.VolumeMode());
  Advance(1);
  EXPECT_FALSE(transport_.VolumeMode());
  EXPECT_FALSE(view_.volume);
  EXPECT_EQ(view_.maximum, 100000);
  EXPECT_EQ(view_.value, 7000);
}

TEST_F(Transport, SlowVolumeDownPressesStepDownToSilence) {
  for (int i = 0; i < 7; ++i) {
    transport_.VolumeDownPressed();
    transport_.VolumeDownReleased();
    Advance(500);
  }
  EXPECT_EQ(player_.Count("VolumeDown"), 7u);
  EXPECT_EQ(player_.Count("SetMute 1"), 0u);
  EXPECT_EQ(player_.volume, 0);
  EXPECT_EQ(view_.value, 0);
}

TEST_F(Transport, VolumeDragSetsTheVolumeAndAVolumeKeyEndsAFastSeek) {
  transport_.OnProgress(1000, 100000);
  player_.mute = 1;
  transport_.VolumeUpPressed();
  transport_.VolumeUpReleased();
  player_.mute = 1;
  transport_.BarDown(30);
  transport_.BarMove(35);
  transport_.BarUp(36);
  EXPECT_EQ(player_.calls, (std::vector<std::string>{"SetMute 0", "SetVolume 30", "SetMute 0",
                                                     "SetVolume 35", "SetVolume 36"}));
  EXPECT_EQ(transport_.Position(), 1000);
  Advance(2000);
  EXPECT_FALSE(transport_.VolumeMode());
  // A held next seeking: the first volume key ends it as its release would.
  player_.calls.clear();
  player_.mute = 0;
  transport_.SkipPressed(1);
  Advance(550);
  transport_.VolumeUpPressed();
  EXPECT_FALSE(transport_.Seeking());
  EXPECT_EQ(player_.calls, (std::vector<std::string>{"Pause", "SetPos 3000", "Play", "VolumeUp"}));
  // next or previous leaves volume mode at once.
  transport_.VolumeUpReleased();
  transport_.SkipPressed(1);
  EXPECT_FALSE(transport_.VolumeMode());
  transport_.SkipReleased();
}

}  // namespace
