// The animated GIF player over giflib-written files: fitting and turning
// to the display, frames and delays on the virtual clock, the end with
// frame 0 shown and the stop event, disposal to white, pause and enable,
// clipped surfaces, and a player freed while it plays.
#include "media/gifanim.h"

#include <gtest/gtest.h>

#include "viewtest.h"

namespace {

using viewtest::Bytes;
using viewtest::Window;

constexpr uint16_t kRed = 0xF800, kGreen = 0x07E0, kBlue = 0x001F, kWhite = 0xFFFF;

// Three frames of w x h: red, green, blue, with the delays and the
// second frame's disposal; the third covers only the left half.
Bytes ThreeFrames(int32_t w, int32_t h, int32_t d0, int32_t d1, int32_t d2, int32_t disposal = 0) {
  const std::vector<imgw::Rgb8> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  std::vector<imgw::GifFrame> frames(3);
  const int32_t delays[3] = {d0, d1, d2};
  for (int32_t i = 0; i < 3; ++i) {
    frames[i].w = i == 2 ? w / 2 : w;
    frames[i].h = h;
    frames[i].indexes.assign(static_cast<size_t>(frames[i].w) * h, static_cast<uint8_t>(i));
    frames[i].delay = delays[i];
  }
  frames[1].disposal = disposal;
  return imgw::GifFrames(w, h, 2, palette, frames);
}

class GifPlayer : public viewtest::ViewTest {
 protected:
  void Make(const Bytes& gif, uint32_t fitMode = 0xA00010, int32_t w = 240, int32_t h = 320) {
    player_ = std::make_unique<GifAnimator>(manager_, nullptr);
    const int32_t mode = static_cast<int32_t>(fitMode);
    ASSERT_EQ(player_->SetProp(0xA60004, &mode, 4), kSysOk);
    win_.Make(w, h);
    const ViewDisplay d = win_.Display();
    ASSERT_EQ(player_->SetDisplay(&d), kSysOk);
    player_->SetCallback(&Window::Event, &win_);
    stream_ = viewtest::Stream(gif);
    ASSERT_EQ(player_->Open(2, stream_), kSysOk);
  }
  // The colour in the middle of the window, ms by ms, until it changes.
  int32_t UntilChange(int32_t limit = 1000) {
    const uint16_t was = win_.At(win_.width / 4, win_.height / 2);
    for (int32_t t = 1; t <= limit; ++t) {
      ce::virtual_clock_advance(1);
      viewtest::Pump();
      if (win_.At(win_.width / 4, win_.height / 2) != was) return t;
    }
    return -1;
  }
  struct Shown {
    int32_t at;  // ms since the watch began
    uint16_t colour;
  };
  // Each present over `ms` milliseconds: when, and the colour shown; with
  // `loop`, a stop event plays again.
  std::vector<Shown> Watch(int32_t ms, bool loop = false) {
    std::vector<Shown> out;
    int32_t presents = win_.presents;
    size_t events = win_.events.size();
    for (int32_t t = 1; t <= ms; ++t) {
      ce::virtual_clock_advance(1);
      viewtest::Pump();
      if (win_.presents != presents) {
        presents = win_.presents;
        out.push_back({t, win_.At(win_.width / 4, win_.height / 2)});
      }
      if (loop && win_.events.size() != events) {
        events = win_.events.size();
        EXPECT_EQ(player_->Play(), kSysOk);
      }
    }
    return out;
  }
  void TearDown() override {
    player_.reset();  // before the manager goes
    ViewTest::TearDown();
  }
  std::unique_ptr<GifAnimator> player_;
  SysFile* stream_ = nullptr;
  Window win_;
};

TEST_F(GifPlayer, EachFrameShowsForItsDelayAndTheEndShowsFrameZero) {
  Make(ThreeFrames(200, 100, 12, 5, 12));
  EXPECT_EQ(win_.At(60, 160), kRed);
  EXPECT_EQ(player_->FrameIndex(), 0);
  ASSERT_EQ(player_->Play(), kSysOk);
  EXPECT_EQ(player_->Play(), kSysNotAvailable);
  // The first step after 10 ms draws frame 0 and waits its 120 ms; frame
  // 1's 50 ms are stretched to the 70 ms floor; frame 2 stays 120 ms, then
  // the end draws frame 0 again and stops.
  const std::vector<Shown> expect = {{10, kRed}, {130, kGreen}, {200, kBlue}, {320, kRed}};
  const std::vector<Shown> got = Watch(600);
  ASSERT_EQ(got.size(), expect.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].at, expect[i].at, 1) << "present " << i;
    EXPECT_EQ(got[i].colour, expect[i].colour) << "present " << i;
  }
  EXPECT_EQ(player_->GetState(), GifAnimator::kStopped);
  EXPECT_EQ(player_->FrameIndex(), 0);
  ASSERT_EQ(win_.events.size(), 1u);
  EXPECT_EQ(win_.events[0].first, kGifEventStopped);
}

TEST_F(GifPlayer, PlayedAgainOnEachStopItLoopsWithoutFlashingFrameZero) {
  Make(ThreeFrames(200, 100, 12, 5, 12));
  ASSERT_EQ(player_->Play(), kSysOk);
  // Two rounds, each played again on the stop event as the image view does:
  // frame 0 (drawn by the stop, then by the first step) stays 130 ms, and
  // no other colour comes between.
  const std::vector<Shown> got = Watch(700, true);
  const std::vector<Shown> expect = {{10, kRed},   {130, kGreen}, {200, kBlue},
                                     {320, kRed},  {330, kRed},   {450, kGreen},
                                     {520, kBlue}, {640, kRed},   {650, kRed}};
  ASSERT_EQ(got.size(), expect.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].at, expect[i].at, 1) << "present " << i;
    EXPECT_EQ(got[i].colour, expect[i].colour) << "present " << i;
  }
}

TEST_F(GifPlayer, StopSetsTheIndexBackToFrameZero) {
  Make(ThreeFrames(200, 100, 12, 5, 12));
  ASSERT_EQ(player_->Play(), kSysOk);
  ASSERT_EQ(Watch(140).back().colour, kGreen);
  EXPECT_EQ(player_->FrameIndex(), 2);
  ASSERT_EQ(player_->Stop(1), kSysOk);
  EXPECT_EQ(player_->FrameIndex(), 0);
  EXPECT_EQ(win_.At(60, 160), kRed);
  ASSERT_EQ(player_->Play(), kSysOk);
  const std::vector<Shown> got = Watch(200);
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0].colour, kRed);
  EXPECT_EQ(got[1].colour, kGreen);
  EXPECT_NEAR(got[1].at - got[0].at, 120, 1);
}

TEST_F(GifPlayer, TurnsToTheDisplayAndFitsWithoutEnlarging) {
  // 200 x 100 on 240 x 320 turned clockwise: 100 x 200 centred.
  Make(ThreeFrames(200, 100, 5, 5, 5), 0xA00011);
  EXPECT_EQ(player_->Code(), 3);
  EXPECT_EQ(player_->CanvasWidth(), 200);
  EXPECT_EQ(player_->CanvasHeight(), 100);
  EXPECT_EQ(win_.At(70, 60), kRed);
  EXPECT_EQ(win_.At(169, 259), kRed);
  EXPECT_EQ(win_.At(69, 60), 0);
  EXPECT_EQ(win_.At(170, 259), 0);
  EXPECT_EQ(win_.At(70, 59), 0);
  EXPECT_TRUE(
      ce::write_png_565(viewtest::SnapshotPath("gif-turned.png"), win_.TopDown().data(), 240, 320));
  // 640 x 480 turned: factor 500, the canvas 320 x 240 fills the display.
  Make(ThreeFrames(640, 480, 5, 5, 5), 0xA00011);
  EXPECT_EQ(player_->CanvasWidth(), 320);
  EXPECT_EQ(player_->CanvasHeight(), 240);
  EXPECT_EQ(win_.At(0, 0), kRed);
  EXPECT_EQ(win_.At(239, 319), kRed);
  // Kept upright: factor 375, 240 x 180 at top 70.
  Make(ThreeFrames(640, 480, 5, 5, 5), 0xA00010);
  EXPECT_EQ(player_->Code(), 0);
  EXPECT_EQ(player_->CanvasHeight(), 180);
  EXPECT_EQ(win_.At(10, 69), 0);
  EXPECT_EQ(win_.At(10, 70), kRed);
  const int32_t bad = 45;
  EXPECT_EQ(player_->SetProp(0xA60009, &bad, 4), kSysBadArg);
}

TEST_F(GifPlayer, DisposalTwoClearsToWhite) {
  Make(ThreeFrames(200, 100, 5, 5, 5, 2));
  ASSERT_EQ(player_->Play(), kSysOk);
  UntilChange();
  UntilChange();
  // Frame 2 covers the left half; the right half was frame 1's, cleared.
  EXPECT_EQ(win_.At(60, 160), kBlue);
  EXPECT_EQ(win_.At(200, 160), kWhite);
}

TEST_F(GifPlayer, PauseKeepsTheWaitAndEnableFreezesWithoutTheEvent) {
  Make(ThreeFrames(200, 100, 5, 50, 5));
  ASSERT_EQ(player_->Play(), kSysOk);
  UntilChange();
  ce::virtual_clock_advance(200);
  viewtest::Pump();
  ASSERT_EQ(player_->Pause(), kSysOk);
  EXPECT_EQ(player_->Wait(), 300u);
  ce::virtual_clock_advance(1000);
  viewtest::Pump();
  EXPECT_EQ(win_.At(60, 160), kGreen);
  ASSERT_EQ(player_->Play(), kSysOk);
  const int32_t rest = UntilChange();
  EXPECT_GE(rest, 298);
  EXPECT_LE(rest, 302);
  // Disabled: the picture stays, no event; enabled again it goes on.
  win_.events.clear();
  ASSERT_EQ(player_->Enable(0), kSysOk);
  EXPECT_EQ(UntilChange(300), -1);
  EXPECT_TRUE(win_.events.empty());
  EXPECT_EQ(player_->Pause(), kSysNotAvailable);
  ASSERT_EQ(player_->Enable(1), kSysOk);
  EXPECT_NE(UntilChange(100), -1);
  EXPECT_EQ(win_.At(60, 160), kRed);  // the end: frame 0 again
}

TEST_F(GifPlayer, SmallerSurfacesAreClippedAndFreedPlayersGetNoTick) {
  Make(ThreeFrames(200, 100, 5, 5, 5));
  for (bool up : {false, true}) {
    win_.Make(240, 320, 50, 170, 0, up);
    ASSERT_EQ(player_->Redraw(), kSysOk);
    EXPECT_EQ(win_.At(20, 110), kRed);
  }
  ASSERT_EQ(player_->Play(), kSysOk);
  player_.reset();
  for (int32_t i = 0; i < 50; ++i) {
    ce::virtual_clock_advance(10);
    viewtest::Pump();
  }
  SUCCEED();
}

TEST_F(GifPlayer, TheComponentAnswersItsEntries) {
  ASSERT_EQ(GifAnimationRegister(manager_), kSysOk);
  void* c = nullptr;
  ASSERT_EQ(SysCompMgrCreateInstance(manager_, kClassAnimPlayer, &c), kSysOk);
  using Fn = int32_t (*)(void*);
  EXPECT_EQ(SysCompEntry<Fn>(c, 12)(c), kSysCompFail);  // no player before Init
  ASSERT_EQ(SysCompInit(c, nullptr), kSysOk);
  uint32_t id = 0;
  EXPECT_EQ(SysCompGetClassId(c, &id), kSysOk);
  EXPECT_EQ(id, kClassGifAnimation);
  EXPECT_EQ(SysCompEntry<Fn>(c, 12)(c), kSysNotAvailable);  // nothing opened
  EXPECT_EQ(SysCompEntry<Fn>(c, 15)(c), kSysCompFail);
  using OpenFn = int32_t (*)(void*, int32_t, int32_t, const void*);
  EXPECT_EQ(SysCompEntry<OpenFn>(c, 11)(c, 1, 0, u"/no/such.gif"), kGifOpenFailed);
  EXPECT_EQ(SysCompUninit(c), kSysOk);
}

}  // namespace
