// The audiobook controller through the host's player binding: a generated
// book played by the audiobook player, its sections and the position kept
// in the media library.
#include <chrono>
#include <thread>

#include "ce/mmsystem.h"
#include "support/bookwriter.h"

namespace {

using namespace playertest;

class BookController : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    if (!std::filesystem::exists(system_ / "Taleplayer.dll")) GTEST_SKIP() << "needs Taleplayer";
    BookSpec layout;
    layout.samples = Tone(8000, 6000, 250.0);
    layout.sections = {0, 32000, 64000};  // 0, 2 and 4 s at 128 kbit/s
    WriteFile(Host("SDMMC/Books/book.arb"), Book(layout, &pcm_));
    WriteFile(Host("SDMMC/Books/other.arb"), Book(layout, nullptr));
    lib_.records = {31, 32};
    lib_.paths[31] = Device("SDMMC/Books/book.arb");
    lib_.paths[32] = Device("SDMMC/Books/other.arb");
    client_ = std::make_unique<CMediaLibClient>(&lib_);
    source_ = std::make_unique<CMediaFileQuerySource>(0, 8, 0, 1);
    list_ = std::make_unique<CMediaQueryList>(client_.get(), source_.get());
    ASSERT_EQ(list_->Open(), 1);
    binding_ = std::make_unique<PlayerBinding>(client_.get());
    binding_->SetManager(manager_.window);
    sink_ = (root_->path() / "sink.wav").string();
    ce::audio::set_wave_sink(sink_);
    ASSERT_EQ(binding_->Bind(nullptr, nullptr, kControllerBook), 1);
    binding_->SetObserver(&observer_);
  }
  void TearDown() override {
    if (binding_) binding_->Release();
    binding_.reset();
    list_.reset();
    ce::audio::set_wave_sink("");
    PlayerTest::TearDown();
  }
  void Play(int32_t ms) {
    for (int32_t t = 0; t < ms; t += 10) {
      ce::virtual_clock_advance(10);
      // The player's worker refills its buffers in host time.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Pump();
    }
  }
  uint32_t Stored(uint32_t property, int32_t id = 31) { return lib_.values[{id, property}]; }

  FakeLibrary lib_;
  std::unique_ptr<CMediaLibClient> client_;
  std::unique_ptr<CMediaFileQuerySource> source_;
  std::unique_ptr<CMediaQueryList> list_;
  std::unique_ptr<PlayerBinding> binding_;
  ManagerWindow manager_;
  LogObserver observer_;
  std::vector<int16_t> pcm_;
  std::string sink_;
};

TEST_F(BookController, TheBookPlaysWholeToTheSinkAndTheEndStoresZero) {
  ASSERT_EQ(binding_->SetView(list_.get(), 0, 0), 0);
  EXPECT_EQ(binding_->GetPlayState(), kPlayPlaying);
  EXPECT_EQ(binding_->GetCurPlayID(), 31);
  EXPECT_EQ(binding_->GetOrderType(), 0);
  EXPECT_EQ(binding_->GetRepeatType(), 1);
  for (int32_t i = 0; i < 100 && observer_.Count("finished") == 0; ++i) Play(100);
  EXPECT_EQ(observer_.Count("finished"), 1u);
  EXPECT_EQ(std::count(ManagerWindow::Seen().begin(), ManagerWindow::Seen().end(), 0xC08u), 1);
  EXPECT_EQ(Stored(0xFF13), 0u);
  EXPECT_EQ(Stored(0xFF04), 0u);
  binding_->Unload();
  std::ifstream f(sink_, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
  ASSERT_EQ(bytes.size(), 44 + pcm_.size() * 2);
  EXPECT_EQ(std::memcmp(bytes.data() + 44, pcm_.data(), pcm_.size() * 2), 0);
}

TEST_F(BookController, SectionsSkipsAndTheStoredPosition) {
  ASSERT_EQ(binding_->SetView(list_.get(), 0, 0), 0);
  EXPECT_EQ(observer_.calls, (std::vector<std::string>{"started -1", "current 31"}));
  Play(2600);  // progress at 1 s and 2 s: section 2
  EXPECT_EQ(observer_.last, 2000);
  binding_->PlayNext(0);  // to section 3 at 4 s
  Pump();
  EXPECT_EQ(Stored(0xFF13), Stored(0xFF04));
  Play(1100);
  EXPECT_EQ(observer_.last, 5000);
  // In the last section next does nothing; previous goes back two starts
  // from section 3 (to section 2's).
  binding_->PlayNext(0);
  Play(20);
  binding_->PlayPrevious(0);
  Play(1100);
  EXPECT_EQ(observer_.last, 3000);
  // A pause stores the position in both properties.
  binding_->Pause();
  Pump();
  EXPECT_EQ(binding_->GetPlayState(), kPlayPaused);
  EXPECT_EQ(Stored(0xFF13), 3000u);
  EXPECT_EQ(Stored(0xFF04), 3000u);
  // Previous from the first or second section seeks to 0.
  binding_->PlayPrevious(0);
  binding_->Play();
  Play(1100);
  EXPECT_EQ(observer_.last, 1000);

  // The record of the book for a caller's metadata record; a 40-byte
  // record is never written.
  auto meta = std::make_unique<AudiobookMetadata>();
  meta->size = kBookRecordVersion;
  binding_->GetMediaInfo(lib_.paths[31].c_str(), meta.get());
  EXPECT_EQ(meta->sectionCount, 3u);
  EXPECT_EQ(meta->sections[1], 2000u);
  EXPECT_EQ(meta->sections[2], 4000u);
  std::vector<uint8_t> small(40, 0x5A);
  binding_->GetMediaInfo(lib_.paths[31].c_str(), small.data());
  EXPECT_EQ(std::count(small.begin(), small.end(), 0x5A), 40);
}

// A second book opened on the same controller starts at its own position,
// and the first book's record keeps where it stood.
TEST_F(BookController, AnotherBookOpenedKeepsThePositionOfTheFirst) {
  ASSERT_EQ(binding_->SetView(list_.get(), 0, 0), 0);
  Play(1100);
  binding_->Pause();
  Pump();
  ASSERT_EQ(Stored(0xFF13), 1000u);
  ASSERT_EQ(binding_->SetView(list_.get(), 1, 3000), 0);
  EXPECT_EQ(binding_->GetCurPlayID(), 32);
  EXPECT_EQ(Stored(0xFF13), 1000u);
  EXPECT_EQ(Stored(0xFF04), 1000u);
  EXPECT_EQ(Stored(0xFF13, 32), 3000u);
  EXPECT_EQ(Stored(0xFF04, 32), 3000u);
}

TEST_F(BookController, PlayAfterTheStopStartsFromTheBeginningAndMissingBooksAreNotOpened) {
  ASSERT_EQ(binding_->SetView(list_.get(), 0, 3000), 0);
  Play(1100);
  EXPECT_EQ(observer_.last, 4000);
  binding_->Stop();
  Pump();
  EXPECT_EQ(binding_->GetPlayState(), kPlayStopped);
  int32_t p = 1, d = 1;
  binding_->GetPlayProgress(&p, &d);
  EXPECT_EQ(p, 0);
  binding_->Play();
  Play(1100);
  EXPECT_EQ(observer_.last, 1000);
  // No record at the index, or a file gone: 1, and nothing is heard.
  observer_.calls.clear();
  EXPECT_EQ(binding_->SetView(list_.get(), 5, 0), 1);
  std::filesystem::remove(Host("SDMMC/Books/book.arb"));
  EXPECT_EQ(binding_->SetView(list_.get(), 0, 0), 1);
  EXPECT_EQ(binding_->SetView(nullptr, 0, 0), 2);
  EXPECT_TRUE(observer_.calls.empty());
}

TEST_F(BookController, TakingTheAudioPausesTheBookAndTheResumeReopensItWhereItStood) {
  ASSERT_EQ(binding_->SetView(list_.get(), 0, 0), 0);
  Play(2100);
  HWND controller = FindWindowW(kPlayerControllerClass, nullptr);
  ASSERT_NE(controller, nullptr);
  SendMessageW(controller, kUiMsgControllerSuspend, 0, 0);
  Play(20);
  EXPECT_EQ(binding_->GetPlayState(), kPlayPaused);  // paused, not stopped
  EXPECT_EQ(Stored(0xFF13), 2000u);
  SendMessageW(controller, kUiMsgShellNotify, 0, 11);
  SendMessageW(controller, kUiMsgCardRemoved, 0, 0);
  SendMessageW(controller, kUiMsgCardInserted, 0, 0);
  Play(400);
  // Reopened at the kept position and playing again.
  Play(1100);
  EXPECT_EQ(binding_->GetPlayState(), kPlayPlaying);
  EXPECT_EQ(observer_.last, 3000);
  EXPECT_EQ(observer_.Count("aborted"), 0u);
}

}  // namespace
