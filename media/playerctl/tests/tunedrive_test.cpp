// The player control library bound by name through the host's player
// binding, playing generated WAV files on the Playcore double under the
// virtual clock.
#include <set>

#include "playcore/playcore.h"
#include "support/playerfixture.h"

namespace {

using playertest::LogObserver;
using playertest::ManagerWindow;
using playertest::Pump;

class TunedriveTest : public playertest::PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    // Five songs of 1 s, the fourth too short to wait for (200 ms).
    const int32_t lengths[5] = {1000, 1000, 1000, 200, 1000};
    for (int32_t i = 0; i < 5; ++i) {
      const std::string rel = "SDMMC/Music/song" + std::to_string(i + 1) + ".wav";
      playertest::WriteFile(Host(rel), playertest::Wav(playertest::Tone(8000, lengths[i]), 8000));
      lib_.records.push_back(11 + i);
      lib_.paths[11 + i] = Device(rel);
      lib_.values[{11 + i, 0xFF07}] = 1;
    }
    client_ = std::make_unique<CMediaLibClient>(&lib_);
    binding_ = std::make_unique<PlayerBinding>(client_.get());
    binding_->SetManager(manager_.window);
  }
  void TearDown() override {
    binding_->Release();
    binding_.reset();
    client_.reset();
    PlayerTest::TearDown();
  }
  // Binds the music controller with the observer and a play setting.
  void BindMusic(int32_t order, int32_t repeat) {
    ASSERT_EQ(binding_->Bind(nullptr, nullptr, kControllerMusic), 1);
    PlaySetting s{0, 0, order, repeat, 0, 0};
    binding_->SetPlaySetting(&s);
    binding_->SetObserver(&observer_);
    HMODULE core = GetModuleHandleW(u"Playcore.dll");
    ASSERT_NE(core, nullptr);
    log_ = reinterpret_cast<PlaycoreDoubleLogFn>(GetProcAddress(core, "PlaycoreDoubleLog"));
    script_ =
        reinterpret_cast<PlaycoreDoubleScriptFn>(GetProcAddress(core, "PlaycoreDoubleScript"));
    ASSERT_NE(log_, nullptr);
  }
  // The songs played, by number, from the double's log.
  std::vector<int32_t> Played() {
    std::vector<int32_t> out;
    const std::string log = log_();
    for (size_t at = log.find("PlayName song"); at != std::string::npos;
         at = log.find("PlayName song", at + 1))
      out.push_back(log[at + 13] - '0');
    return out;
  }
  size_t Finished() {
    return size_t(
        std::count(ManagerWindow::Seen().begin(), ManagerWindow::Seen().end(), kPlayerMsgListDone));
  }

  playertest::FakeLibrary lib_;
  std::unique_ptr<CMediaLibClient> client_;
  std::unique_ptr<PlayerBinding> binding_;
  ManagerWindow manager_;
  LogObserver observer_;
  PlaycoreDoubleLogFn log_ = nullptr;
  PlaycoreDoubleScriptFn script_ = nullptr;
};

TEST_F(TunedriveTest, WithoutAControllerEveryExportAnswersItsNeutralValue) {
  HMODULE td = LoadLibraryW(u"Tunedrive.dll");
  ASSERT_NE(td, nullptr);
  auto get = [&](const char* n) { return reinterpret_cast<TdGetFn>(GetProcAddress(td, n))(); };
  EXPECT_EQ(get("GetPlayStaus"), 3);
  EXPECT_EQ(get("GetCurPlayID"), -1);
  EXPECT_EQ(get("GetRepeatType"), 1);
  EXPECT_EQ(get("GetOrderType"), 0);
  EXPECT_EQ(get("GetVolume"), 0);
  EXPECT_EQ(get("IsMute"), 0);
  int32_t p = 7, d = 7;
  reinterpret_cast<TdGetPlayProgressFn>(GetProcAddress(td, "GetPlayProgress"))(&p, &d);
  EXPECT_EQ(p, 0);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(reinterpret_cast<TdSetViewFn>(GetProcAddress(td, "SetView"))(nullptr, 0, 0), 0);
  EXPECT_EQ(reinterpret_cast<TdPlaySingleFileFn>(GetProcAddress(td, "PlaySingleFile"))(u"x", 1, 0),
            0);
  for (const char* n : {"Play", "Pause", "Stop", "Forward", "Rewind", "VolumeUp", "VolumeDown"})
    reinterpret_cast<TdVoidFn>(GetProcAddress(td, n))();
  EXPECT_EQ(get("GetPlayStaus"), 3);
  FreeLibrary(td);
}

TEST_F(TunedriveTest, AMissingPlayerLibraryFailsInitTheMusicOneWithItsBoxOnce) {
  std::filesystem::remove(system_ / "Playcore.dll");
  std::vector<std::u16string> boxes;
  ce::set_message_box_hook([&](const std::u16string& text, const std::u16string& caption, UINT) {
    boxes.push_back(text + u"|" + caption);
    return IDOK;
  });
  EXPECT_EQ(binding_->Bind(nullptr, nullptr, kControllerMusic), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], u"Can not load player dll!!!|Can not load player dll!!!");
  // The binding stays: the exports work on what was bound and play nothing.
  EXPECT_EQ(binding_->GetPlayState(), 2);
  std::filesystem::remove(system_ / "Taleplayer.dll");
  EXPECT_EQ(binding_->Bind(nullptr, nullptr, kControllerBook), 0);
  EXPECT_EQ(binding_->Bind(nullptr, nullptr, kControllerBookOnPlaycore), 0);
  EXPECT_EQ(boxes.size(), 1u);
  ce::set_message_box_hook({});
}

TEST_F(TunedriveTest, RepeatAllPlaysTheListInOrderAndWaitsASecondAfterAShortFile) {
  BindMusic(0, kRepeatAll);
  binding_->ShowMusic(0);
  EXPECT_EQ(binding_->GetCurPlayID(), 11);
  EXPECT_EQ(Played(), std::vector<int32_t>{1});
  Run(3100);  // three songs of 1 s
  EXPECT_EQ(Played(), (std::vector<int32_t>{1, 2, 3, 4}));
  // Song 4 ends after 250 ms; song 5 only starts a second later.
  Run(900);
  EXPECT_EQ(Played(), (std::vector<int32_t>{1, 2, 3, 4}));
  Run(400);
  EXPECT_EQ(Played(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  Run(1100);
  EXPECT_EQ(Played(), (std::vector<int32_t>{1, 2, 3, 4, 5, 1}));
  EXPECT_EQ(observer_.Currents(), (std::vector<int32_t>{11, 12, 13, 14, 15, 11}));
  // The list's current entry follows.
  ASSERT_FALSE(lib_.currents.empty());
  EXPECT_EQ(lib_.currents.back(), 0);
  EXPECT_EQ(Finished(), 0u);
  // Each file: current, started, stopped at its end.
  EXPECT_EQ(observer_.Count("started 12"), 1u);
  EXPECT_EQ(observer_.Count("stopped 12"), 1u);
}

TEST_F(TunedriveTest, RepeatOneReplaysTheEntry) {
  BindMusic(0, kRepeatOne);
  binding_->ShowMusic(1);
  Run(2100);
  EXPECT_EQ(Played(), (std::vector<int32_t>{2, 2, 2}));
}

TEST_F(TunedriveTest, RepeatOnceFromTheThirdEntryPlaysEachOnceThenFinishes) {
  BindMusic(0, kRepeatOnce);
  binding_->ShowMusic(2);
  Run(8000);
  EXPECT_EQ(Played(), (std::vector<int32_t>{3, 4, 5, 1, 2}));
  EXPECT_EQ(observer_.Count("finished"), 1u);
  EXPECT_EQ(Finished(), 1u);
  EXPECT_EQ(binding_->GetPlayState(), kPlayStopped);
  int32_t p = 1, d = 1;
  binding_->GetPlayProgress(&p, &d);
  EXPECT_EQ(p, 0);
  EXPECT_EQ(d, 0);
  // The order of the calls on the last song.
  const auto& c = observer_.calls;
  ASSERT_GE(c.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(c.end() - 4, c.end()),
            (std::vector<std::string>{"current 12", "started 12", "stopped 12", "finished"}));
}

TEST_F(TunedriveTest, ShuffledOncePlaysEveryEntryOnceInAnotherOrder) {
  std::set<std::vector<int32_t>> orders;
  for (uint64_t start : {5000u, 7777u, 123456u}) {
    ce::virtual_clock_disable();
    ce::virtual_clock_enable(start);
    lib_.currents.clear();
    BindMusic(1, kRepeatOnce);
    binding_->ShowMusic(0);
    Run(8000);
    auto played = Played();
    ASSERT_EQ(played.size(), 5u) << "start " << start;
    auto sorted = played;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int32_t>{1, 2, 3, 4, 5}));
    orders.insert(played);
    binding_->Unload();
  }
  // Seeds from the tick count give more than one order.
  EXPECT_GT(orders.size(), 1u);
}

TEST_F(TunedriveTest, NextByTheUserWrapsToTheFirstAndPreviousStopsAtTheFirst) {
  BindMusic(1, kRepeatAll);
  binding_->ShowMusic(4);
  binding_->PlayNext(0);
  EXPECT_EQ(binding_->GetCurPlayID(), 11);
  binding_->PlayPrevious(0);
  EXPECT_EQ(binding_->GetCurPlayID(), 11);
  binding_->PlayNext(0);
  EXPECT_EQ(binding_->GetCurPlayID(), 12);
  binding_->PlayPrevious(0);
  EXPECT_EQ(binding_->GetCurPlayID(), 11);
}

TEST_F(TunedriveTest, AnIndexPastTheListStartsTheFirstEntry) {
  BindMusic(0, kRepeatAll);
  // ShowMusic passes -1 for index 5 of five; SetView starts entry 0.
  binding_->ShowMusic(5);
  EXPECT_EQ(binding_->GetCurPlayID(), 11);
  // Music already set up: the next show goes by SetPlayIndex.
  binding_->ShowMusic(2);
  EXPECT_EQ(binding_->GetCurPlayID(), 13);
}

TEST_F(TunedriveTest, AFileThePlayerCannotOpenIsStoppedAndSkippedASecondLater) {
  BindMusic(0, kRepeatAll);
  script_("song2.wav", 2);
  binding_->ShowMusic(1);
  EXPECT_EQ(observer_.calls, (std::vector<std::string>{"current 12", "stopped 12"}));
  Run(900);
  EXPECT_EQ(Played(), (std::vector<int32_t>{2}));
  Run(200);
  EXPECT_EQ(Played(), (std::vector<int32_t>{2, 3}));
  script_("song2.wav", 0);
}

TEST_F(TunedriveTest, BindingAgainTearsTheFirstControllerDown) {
  BindMusic(0, kRepeatAll);
  binding_->ShowMusic(0);
  Run(300);
  EXPECT_EQ(binding_->GetPlayState(), kPlayPlaying);
  observer_.calls.clear();
  ASSERT_EQ(binding_->Bind(nullptr, nullptr, kControllerMusic), 1);
  EXPECT_EQ(observer_.calls, std::vector<std::string>{"stopped 11"});
  // A music controller plays no single file.
  EXPECT_EQ(binding_->PlaySingleFile(Device("SDMMC/Music/song1.wav").c_str(), 11, 0), 0);
  EXPECT_EQ(binding_->GetPlayState(), kPlayStopped);
}

TEST_F(TunedriveTest, PauseAndPlayGoThroughThePlayerAndTheNotices) {
  BindMusic(0, kRepeatAll);
  binding_->ShowMusic(0);
  Run(300);
  binding_->Pause();
  Pump();
  EXPECT_EQ(binding_->GetPlayState(), kPlayPaused);
  int32_t p = 0, d = 0;
  binding_->GetPlayProgress(&p, &d);
  EXPECT_EQ(p, 250);
  EXPECT_EQ(d, 1000);
  Run(500);
  binding_->Play();
  Run(100);
  EXPECT_EQ(binding_->GetPlayState(), kPlayPlaying);
  EXPECT_EQ(observer_.Count("paused 11"), 1u);
  binding_->SetVolume(70);
  EXPECT_EQ(binding_->GetVolume(), 70);
  binding_->SetMute(1);
  EXPECT_EQ(binding_->IsMute(), 1);
  binding_->Stop();
  Pump();
  EXPECT_EQ(binding_->GetPlayState(), kPlayStopped);
}

TEST_F(TunedriveTest, TakingTheAudioAndAChangedFileGiveUpWithTheEndMessage) {
  BindMusic(0, kRepeatAll);
  binding_->ShowMusic(0);
  Run(300);
  HWND controller = FindWindowW(kPlayerControllerClass, nullptr);
  ASSERT_NE(controller, nullptr);
  SendMessageW(controller, kUiMsgControllerSuspend, 0, 0);
  Pump();
  // Resumed from a suspend with the card out and in again: the file
  // changed meanwhile, so playback is given up.
  SendMessageW(controller, kUiMsgShellNotify, 0, 11);
  SendMessageW(controller, kUiMsgCardRemoved, 0, 0);
  SendMessageW(controller, kUiMsgCardInserted, 0, 0);
  playertest::WriteFile(Host("SDMMC/Music/song1.wav"),
                        playertest::Wav(playertest::Tone(8000, 500), 8000));
  Run(400);
  EXPECT_EQ(observer_.Count("aborted"), 1u);
  EXPECT_EQ(Finished(), 1u);
}

TEST_F(TunedriveTest, AfterASuspendAnUnchangedFileReopensWhereItStoodPausedWhenItWas) {
  BindMusic(0, kRepeatAll);
  binding_->ShowMusic(1);
  Run(600);
  binding_->Pause();
  Pump();
  HWND controller = FindWindowW(kPlayerControllerClass, nullptr);
  ASSERT_NE(controller, nullptr);
  SendMessageW(controller, kUiMsgControllerSuspend, 0, 0);
  SendMessageW(controller, kUiMsgShellNotify, 0, 11);
  SendMessageW(controller, kUiMsgCardRemoved, 0, 0);
  SendMessageW(controller, kUiMsgCardInserted, 0, 0);
  observer_.calls.clear();
  Run(400);
  // Reopened paused at the kept position: the double logs the start-pause
  // and the open at 500 ms.
  const std::string log = log_();
  EXPECT_NE(log.find("SetStartPause 1\nPlayName song2.wav 500"), std::string::npos) << log;
  EXPECT_EQ(observer_.Count("paused 12"), 2u);  // told before the open, then by the player
  EXPECT_EQ(observer_.Count("aborted"), 0u);
  EXPECT_EQ(Finished(), 0u);
  // Without both card notices the controller gives up three seconds on.
  SendMessageW(controller, kUiMsgControllerSuspend, 0, 0);
  SendMessageW(controller, kUiMsgShellNotify, 0, 11);
  Run(3000);
  EXPECT_EQ(observer_.Count("aborted"), 0u);
  Run(500);
  EXPECT_EQ(observer_.Count("aborted"), 1u);
  EXPECT_EQ(Finished(), 1u);
}

// The device's suspend and resume arrive as the shell's posted 0xFBB: the
// play screen's kit window turns the suspend into 0x1006 for the
// controller window, and the controller reopens the file after the resume
// and the card's two notices, all through the message queues.
TEST_F(TunedriveTest, TheShellsPostedSuspendReachesTheControllerThroughAKitWindow) {
  BindMusic(0, kRepeatAll);
  binding_->ShowMusic(0);
  Run(300);
  UiWindow screen;
  ASSERT_EQ(screen.Create(u"TunedriveTestScreen", u"", 0, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                          reinterpret_cast<HBRUSH>(intptr_t(-1)), nullptr),
            1);
  const std::string before = log_();
  ASSERT_TRUE(PostMessageW(screen.GetHandle(), kUiMsgShellNotify, 0, 10));
  EXPECT_EQ(log_(), before);  // nothing happens until the queue runs
  Pump();
  const std::string suspended = log_();
  EXPECT_EQ(suspended.substr(before.size()), "SetStop\n");
  // The resume and the card's notices are broadcast to every top window.
  for (const auto& [message, code] : {std::pair<UINT, LPARAM>{kUiMsgShellNotify, 11},
                                      {kUiMsgCardRemoved, 0},
                                      {kUiMsgCardInserted, 0}})
    ASSERT_TRUE(PostMessageW(HWND_BROADCAST, message, 0, code));
  observer_.calls.clear();
  Run(400);
  const std::string resumed = std::string(log_()).substr(suspended.size());
  EXPECT_NE(resumed.find("PlayName song1.wav 250"), std::string::npos) << resumed;
  EXPECT_EQ(resumed.find("SetStartPause 1"), std::string::npos) << resumed;
  EXPECT_EQ(observer_.Count("aborted"), 0u);
  EXPECT_EQ(Finished(), 0u);
  EXPECT_EQ(binding_->GetPlayState(), kPlayPlaying);
}

TEST_F(TunedriveTest, ABookOfTheMediaFormatPlaysThroughThePlayerLibrary) {
  if (!std::filesystem::exists(system_ / "Taleplayer.dll")) GTEST_SKIP() << "needs Taleplayer";
  ASSERT_EQ(binding_->Bind(nullptr, nullptr, kControllerBookOnPlaycore), 1);
  binding_->SetObserver(&observer_);
  HMODULE core = GetModuleHandleW(u"Playcore.dll");
  ASSERT_NE(core, nullptr);
  log_ = reinterpret_cast<PlaycoreDoubleLogFn>(GetProcAddress(core, "PlaycoreDoubleLog"));
  EXPECT_EQ(binding_->PlaySingleFile(Device("SDMMC/Music/song3.wav").c_str(), 13, 200), 0);
  EXPECT_EQ(binding_->GetCurPlayID(), 13);
  EXPECT_EQ(binding_->GetPlayState(), kPlayPlaying);
  EXPECT_EQ(Played(), std::vector<int32_t>{3});
  EXPECT_NE(std::string(log_()).find("PlayName song3.wav 200"), std::string::npos);
  Run(1000);
  EXPECT_EQ(observer_.Count("finished"), 1u);
  // An unknown controller type binds nothing.
  EXPECT_EQ(binding_->Bind(nullptr, nullptr, 7), 0);
}

}  // namespace
