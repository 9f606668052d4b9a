// The pick video player over the real media player library: a 3GP made by
// ffmpeg plays from the photo pick view, turns to full screen and back,
// starts again at 0 after a suspend one second in, and a cut 3GP ends the
// player with 2 while the view stays as it was.
#include <gtest/gtest.h>

#include "addmedia/picksource.h"
#include "media/imageview.h"
#include "photopickview.h"
#include "pickvideo.h"
#include "support/inprocess.h"
#include "support/videoclip.h"

namespace {

using amtest::NavRequest;

class PickVideo : public amtest::InProcessTest {
 protected:
  void SetUp() override {
    InProcessTest::SetUp();
    if (!amtest::HaveTool("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
    if (!amtest::InstallRealPlaycore(system_)) GTEST_SKIP() << "needs Playcore";
    ASSERT_EQ(ImageViewerRegister(manager_), 0);
  }
  void TearDown() override {
    if (script_.joinable()) script_.join();
    query_.reset();
    source_.reset();
    InProcessTest::TearDown();
  }
  // A photo and the clip, in name order.
  void List(bool cut) {
    AddFile("SDMMC/DCIM/IMG_1000.jpg", pvtest::Photo(320, 240, 0));
    ASSERT_TRUE(amtest::Write3gp(Host("SDMMC/DCIM/MOV_1001.3gp"), cut));
    int32_t id = -1;
    ASSERT_EQ(AddEntry()(lib_, Device("SDMMC/DCIM/MOV_1001.3gp").c_str(), 1, &id), 0);
    source_.reset(PickQuerySource::PhotosAndVideos(kSortByName));
    query_ = std::make_unique<PvMediaQueryList>(client_.get(), source_.get());
    ASSERT_TRUE(query_->Open());
    ASSERT_EQ(query_->GetCount(), 2);
  }
  static void Run(int ms) {
    auto open = [] {
      const auto d = UiOpenDialogs();
      return !d.empty() && IsWindow(d.back());
    };
    for (int t = 0; t < ms && open(); t += 5) {
      ce::virtual_clock_advance(5);
      ce::wait_ui_idle(5000);
    }
  }
  static void PostKey(HWND w, WPARAM vk) {
    PostMessageW(w, WM_KEYDOWN, vk, 0);
    PostMessageW(w, WM_KEYUP, vk, 0);
  }
  static void Post(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    PostMessageW(w, message, wParam, lParam);
    ce::wait_ui_idle(5000);
  }
  static void Tap(HWND w, WPARAM vk) {
    Post(w, WM_KEYDOWN, vk, 0);
    Post(w, WM_KEYUP, vk, 0);
  }

  std::unique_ptr<PickQuerySource> source_;
  std::unique_ptr<PvMediaQueryList> query_;
};

TEST_F(PickVideo, A3gpPlaysTurnsAndAfterASuspendAtOneSecondStartsAgainAtZero) {
  ASSERT_NO_FATAL_FAILURE(List(false));
  ce::VirtualClockScope clock(1000);
  PhotoPickViewDlg view(manager_, query_.get(), 1, 0);
  bool titled = false, lime = false, red = false, full = false, again = false;
  int32_t before = -1, after = -1, fullMode = -1, backMode = -1;
  size_t playerFrom = 0;
  std::vector<NavRequest> during;
  script_ = std::thread([&] {
    HWND w = Top(1);
    if (!w) return;
    Run(300);
    playerFrom = nav_.Count();
    // Select on a video plays it.
    PostMessageW(view.Control()->GetHandle(), WM_KEYDOWN, VK_RETURN, 0);
    HWND p = Top(2);
    if (!p || !view.RunningPlayer()) return CloseAll();
    titled = FindWindowW(nullptr, u"LmxVideoPlayWnd000000") == p;
    VideoPlayView& player = view.RunningPlayer()->View();
    lime =
        amtest::RunPlaying([&] { return amtest::CanvasShows(player.Canvas(), 0, 255, 0); }, 1500);
    Snapshot("pick-video-normal");
    amtest::RunPlaying([&] { return player.Position() >= 1000; }, 2000);
    before = player.Position();
    // Asleep with the card out and in again; the unchanged clip opens again
    // 1.5 s before where it was, which is its start.
    Post(p, kUiMsgShellNotify, 0, 10);
    Post(p, kUiMsgCardRemoved, 0, 0);
    Post(p, kUiMsgCardInserted, 0, 0);
    Post(p, kUiMsgShellNotify, 0, 11);
    amtest::RunPlaying([&] { return player.Position() < before; }, 1500);
    after = player.Position();
    again =
        amtest::RunPlaying([&] { return amtest::CanvasShows(player.Canvas(), 0, 255, 0); }, 500);
    red = amtest::RunPlaying([&] { return amtest::CanvasShows(player.Canvas(), 255, 0, 0); }, 3000);
    // Up turns the picture to the whole screen and back.
    Tap(p, VK_UP);
    fullMode = player.DisplayMode();
    full =
        amtest::RunPlaying([] { return amtest::Near(amtest::ScreenAt(120, 290), 255, 0, 0); }, 500);
    Snapshot("pick-video-full");
    Tap(p, VK_UP);
    backMode = player.DisplayMode();
    during = nav_.Since(playerFrom);
    Tap(p, VK_ESCAPE);
    Run(100);
    PostKey(view.Control()->GetHandle(), VK_ESCAPE);
    Run(100);
    CloseAll();
  });
  view.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  EXPECT_TRUE(titled);
  EXPECT_TRUE(lime) << "the first pictures reach the canvas";
  EXPECT_GE(before, 1000);
  EXPECT_LE(before, 1500);
  EXPECT_LT(after, 1000) << "opened again at 0 after the resume";
  EXPECT_TRUE(again);
  EXPECT_TRUE(red) << "the pictures change as the clip plays";
  EXPECT_EQ(fullMode, 1);
  EXPECT_TRUE(full) << "full screen fills the screen's length";
  EXPECT_EQ(backMode, 0);
  EXPECT_EQ(during,
            (std::vector<NavRequest>{{1134, 0}, {1135, 0}, {1135, 0}, {1129, 0}, {1134, 0}}));
  // After the player: the view's 1136, the player's own 1134 and 1136 as
  // it is deleted, and the toolbar back as the view is not zoomed.
  const auto end = nav_.Since(playerFrom + during.size());
  ASSERT_GE(end.size(), 4u);
  EXPECT_EQ(std::vector<NavRequest>(end.begin(), end.begin() + 4),
            (std::vector<NavRequest>{{1136, 0}, {1134, 0}, {1136, 0}, {1134, 0}}));
  EXPECT_EQ(view.CurrentIndex(), 1);
}

TEST_F(PickVideo, ACut3gpEndsThePlayerWithTwoAndTheViewStaysAsItWas) {
  ASSERT_NO_FATAL_FAILURE(List(true));
  ce::VirtualClockScope clock(1000);
  {
    PickVideoPlayDlg player(resources_, manager_, query_.get(), 1);
    EXPECT_EQ(player.DoModal(resources_, kUiDialogTemplate, nullptr), 2);
    EXPECT_EQ(player.ItemIndex(), 1);
  }
  PhotoPickViewDlg view(manager_, query_.get(), 1, 0);
  size_t dialogsDuring = 0;
  int32_t index = -1;
  script_ = std::thread([&] {
    HWND w = Top(1);
    if (!w) return;
    Run(300);
    PostMessageW(view.Control()->GetHandle(), WM_KEYDOWN, VK_RETURN, 0);
    Run(300);
    dialogsDuring = UiOpenDialogs().size();
    index = view.Control()->CurrentIndex();
    CloseAll();
  });
  view.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  EXPECT_EQ(dialogsDuring, 1u) << "the player is gone, the view is back";
  EXPECT_EQ(index, 1);
}

// The buttons over the picture: next and previous step through the list,
// the centred play button shows on a video only and plays it.
TEST_F(PickVideo, TheButtonsUnderThePenStepThroughTheListAndPlayTheVideo) {
  ASSERT_NO_FATAL_FAILURE(List(false));
  ce::VirtualClockScope clock(1000);
  PhotoPickViewDlg view(manager_, query_.get(), 0, 0);
  bool playOnPhoto = true, playOnVideo = false, playerOpened = false, titled = false;
  int32_t afterNext = -1, afterPrevious = -1;
  script_ = std::thread([&] {
    HWND w = Top(1);
    if (!w) return;
    Run(300);
    PhotoPickViewCtrl* c = view.Control();
    HWND h = c->GetHandle();
    auto tap = [&](const RECT& r) {
      const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      PostMessageW(h, WM_LBUTTONDOWN, 0, at);
      PostMessageW(h, WM_LBUTTONUP, 0, at);
    };
    playOnPhoto = c->PlayShown();
    tap(c->NextRect());
    Run(600);
    afterNext = c->CurrentIndex();
    playOnVideo = c->PlayShown();
    tap(c->PlayRect());
    HWND p = Top(2);
    playerOpened = p != nullptr && view.RunningPlayer() != nullptr;
    titled = p && FindWindowW(nullptr, u"LmxVideoPlayWnd000000") == p;
    if (p) {
      amtest::RunPlaying([] { return false; }, 200);
      PostKey(p, VK_ESCAPE);
      Run(200);
    }
    tap(c->PreviousRect());
    Run(600);
    afterPrevious = c->CurrentIndex();
    PostKey(h, VK_ESCAPE);
    Run(100);
    CloseAll();
  });
  view.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  EXPECT_FALSE(playOnPhoto);
  EXPECT_EQ(afterNext, 1);
  EXPECT_TRUE(playOnVideo);
  EXPECT_TRUE(playerOpened);
  EXPECT_TRUE(titled);
  EXPECT_EQ(afterPrevious, 0);
}

}  // namespace
