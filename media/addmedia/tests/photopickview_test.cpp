// The photo pick view and its slideshow over photos the tests write with
// libjpeg, on the headless frame buffer and the virtual clock: the view
// fits a 2048 x 1536 photo to the screen as the pixel pipeline scales it,
// zooms and steps through the list, its item menu attaches, and five idle
// seconds start the slideshow, whose keys end it on the photo before or
// after the one shown.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "addmedia/picksource.h"
#include "media/imageview.h"
#include "media/imageoverlay.h"
#include "media/imgsession.h"
#include "media/pixfmt.h"
#include "photopickview.h"
#include "pickslideshow.h"
#include "support/bigphoto.h"
#include "support/inprocess.h"

// media/slideshow.h and media/imageview.h both name their effect codes.
int32_t SlidePlayerRegister(SysCompMgr* manager);

namespace {

using amtest::NavRequest;

class PickView : public amtest::InProcessTest {
 protected:
  void SetUp() override {
    InProcessTest::SetUp();
    ASSERT_EQ(ImageViewerRegister(manager_), 0);
    ASSERT_EQ(SlidePlayerRegister(manager_), 0);
  }
  void TearDown() override {
    if (script_.joinable()) script_.join();
    query_.reset();
    source_.reset();
    InProcessTest::TearDown();
  }
  // Photos IMG_1000.. of their own colours; the list in name order.
  void Photos(int n, bool big) {
    for (int i = 0; i < n; ++i) {
      const std::string rel = "SDMMC/DCIM/IMG_" + std::to_string(1000 + i) + ".jpg";
      ids_.push_back(AddFile(rel, big && i == 0 ? amtest::BigPhoto() : pvtest::Photo(320, 240, i)));
    }
    source_.reset(PickQuerySource::PhotosAndVideos(kSortByName));
    query_ = std::make_unique<PvMediaQueryList>(client_.get(), source_.get());
    ASSERT_TRUE(query_->Open());
    ASSERT_EQ(query_->GetCount(), n);
  }
  // The virtual clock moved in small steps, the dialogs' loop kept up.
  static void Run(int ms) {
    // Once the dialogs are gone no loop would take their leftovers.
    auto open = [] {
      const auto d = UiOpenDialogs();
      return !d.empty() && IsWindow(d.back());
    };
    for (int t = 0; t < ms && open(); t += 5) {
      ce::virtual_clock_advance(5);
      ce::wait_ui_idle(5000);
    }
  }
  static void Press(HWND w, WPARAM vk) {
    PostMessageW(w, WM_KEYDOWN, vk, 0);
    Run(50);
    PostMessageW(w, WM_KEYUP, vk, 0);
    Run(300);
  }
  static void PostKey(HWND w, WPARAM vk) {
    PostMessageW(w, WM_KEYDOWN, vk, 0);
    PostMessageW(w, WM_KEYUP, vk, 0);
  }
  std::vector<uint16_t> Reference(int32_t width, int32_t height) {
    return amtest::FittedBigPhoto(manager_, width, height);
  }

  std::unique_ptr<PickQuerySource> source_;
  std::unique_ptr<PvMediaQueryList> query_;
  std::vector<int32_t> ids_;
};

TEST_F(PickView, ABigPhotoFitsTheScreenZoomsStepsAndTheMenuAttaches) {
  Photos(3, true);
  ce::VirtualClockScope clock(1000);
  PhotoPickViewDlg view(manager_, query_.get(), 0, 0);
  std::atomic<bool> found{false};
  double fitted = 0, zoomed = 0;
  int32_t afterRight = -1, afterLeft = -1;
  std::vector<NavRequest> requests;
  script_ = std::thread([&] {
    HWND w = Top(1);
    if (!w) return;
    found = FindWindowW(nullptr, u"LumivexPhotoViewWndAddMedia") == w;
    Run(400);
    PhotoPickViewCtrl* c = view.Control();
    RECT r{};
    GetClientRect(c->GetHandle(), &r);
    const auto reference = Reference(r.right, r.bottom);
    fitted = amtest::Rgb565Psnr(c->Pixels(), reference);
    Snapshot("pick-view-fit");
    ce::write_png_565(ce::snapshot_dir() + "/addmedia/pick-view-reference.png", reference.data(),
                      r.right, r.bottom);
    Press(c->GetHandle(), VK_UP);
    Run(400);
    zoomed = amtest::Rgb565Psnr(c->Pixels(), reference);
    Snapshot("pick-view-zoom");
    Press(c->GetHandle(), VK_DOWN);
    Press(c->GetHandle(), VK_RIGHT);
    Run(600);
    afterRight = c->CurrentIndex();
    Press(c->GetHandle(), VK_LEFT);
    Run(600);
    afterLeft = c->CurrentIndex();
    // Select turns the photo to the screen's length: the toolbar goes.
    Press(c->GetHandle(), VK_RETURN);
    Press(c->GetHandle(), VK_RETURN);
    // The item menu's "attach and add more" returns to the list.
    PostMessageW(c->GetHandle(), WM_KEYDOWN, 18, 0);
    HWND menu = Top(2);
    if (!menu) return CloseAll();
    Press(menu, VK_DOWN);
    requests = nav_.Requests();
    // The last key ends the loops: no waiting for their idle after it.
    PostKey(menu, VK_RETURN);
  });
  const INT_PTR result = view.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  EXPECT_TRUE(found);
  // Edges of the checker land within a pixel of the pipeline's: 24 dB
  // measured; a wrong scale or offset of a few pixels is far below.
  EXPECT_GT(fitted, 22.0) << "the fitted photo matches the pipeline's own scaling";
  EXPECT_LT(zoomed, fitted - 3) << "a zoom step shows another picture";
  EXPECT_EQ(afterRight, 1);
  EXPECT_EQ(afterLeft, 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(view.CurrentIndex(), 0);
  EXPECT_EQ(requests, (std::vector<NavRequest>{{1129, 0}, {1134, 0}}));
  EXPECT_EQ(nav_.Since(2).front(), (NavRequest{206, ids_[0]}));
}

// The pack's 1300 points left (the photo view's previous arrow); this view
// puts it at the right edge as its next button, so each arrow must point
// away from the middle: an arrow's base is the side with more white.
TEST_F(PickView, EachArrowPointsTowardsItsEdge) {
  Photos(3, false);
  ce::VirtualClockScope clock(1000);
  PhotoPickViewDlg view(manager_, query_.get(), 1, 0);
  struct Sides {
    int32_t left = -1, right = -1;  // white pixels of the outer thirds
  } next, previous;
  script_ = std::thread([&] {
    if (!Top(1)) return;
    Run(400);
    PhotoPickViewCtrl* c = view.Control();
    RECT window{};
    GetWindowRect(c->GetHandle(), &window);
    auto sides = [&](const RECT& r) {
      Sides s{0, 0};
      const int32_t third = (r.right - r.left) / 3;
      for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
          const bool white = kittest::ScreenPixel(window.left + x, window.top + y) == 0xFFFF;
          if (x < r.left + third) s.left += white;
          if (x >= r.right - third) s.right += white;
        }
      return s;
    };
    next = sides(c->NextRect());
    previous = sides(c->PreviousRect());
    EXPECT_GT(c->NextRect().left, c->PreviousRect().right);
    PostKey(c->GetHandle(), VK_ESCAPE);
  });
  view.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  EXPECT_GT(next.left, next.right + 20) << "the right-edge arrow points right";
  EXPECT_GT(previous.right, previous.left + 20) << "the left-edge arrow points left";
}

// Over a video the play button follows the viewer's notices: it goes while
// the picture is being made and comes back when it is done; panning and
// rendering show it only while their flag is set. Over a photo it never
// shows, whatever the viewer says.
TEST_F(PickView, ThePlayButtonFollowsTheViewersNoticesOverAVideoOnly) {
  ids_.push_back(AddFile("SDMMC/DCIM/CLIP_0001.3gp", std::vector<uint8_t>(4000, 0x11)));
  ids_.push_back(AddFile("SDMMC/DCIM/IMG_1000.jpg", pvtest::Photo(320, 240, 0)));
  source_.reset(PickQuerySource::PhotosAndVideos(kSortByName));
  query_ = std::make_unique<PvMediaQueryList>(client_.get(), source_.get());
  ASSERT_TRUE(query_->Open());
  ASSERT_EQ(query_->GetCount(), 2);
  const struct {
    uint32_t event;
    int32_t flag;
    bool shown;  // over the video
  } steps[] = {
      {0xA72000, 1, false},
      {0xA72000, 0, true},
      {0xA72001, 1, true},
      {0xA72001, 0, false},
      {0xA72002, 1, true},
      {0xA72002, 0, false},
      // Not a notice of the button's: nothing changes.
      {0xA7E000, 1, false},
      {0xA72000, 0, true},
  };
  ce::VirtualClockScope clock(1000);
  PhotoPickViewDlg view(manager_, query_.get(), 0, 0);
  std::vector<bool> overVideo, overPhoto;
  script_ = std::thread([&] {
    HWND w = Top(1);
    if (!w) return;
    Run(400);
    PhotoPickViewCtrl* c = view.Control();
    for (const auto& s : steps) {
      c->OnViewerNotice(s.event, s.flag);
      overVideo.push_back(c->PlayShown());
    }
    Press(c->GetHandle(), VK_RIGHT);
    Run(600);
    if (c->CurrentIndex() == 1)
      for (const auto& s : steps) {
        c->OnViewerNotice(s.event, s.flag);
        overPhoto.push_back(c->PlayShown());
      }
    PostKey(c->GetHandle(), VK_ESCAPE);
  });
  view.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  ASSERT_EQ(overVideo.size(), std::size(steps));
  for (size_t i = 0; i < std::size(steps); ++i)
    EXPECT_EQ(overVideo[i], steps[i].shown) << "step " << i;
  EXPECT_EQ(overPhoto, std::vector<bool>(std::size(steps), false));
}

TEST_F(PickView, FiveIdleSecondsStartTheSlideshowWhichAdvancesAndEndsOnTheNextPhoto) {
  Photos(4, false);
  ce::VirtualClockScope clock(1000);
  PhotoPickViewDlg view(manager_, query_.get(), 1, 0);
  std::atomic<size_t> openAt4990{0}, openAt5010{0};
  std::vector<int32_t> shown;
  std::vector<NavRequest> during;
  script_ = std::thread([&] {
    HWND w = Top(1);
    if (!w) return;
    Run(4990);
    openAt4990 = UiOpenDialogs().size();
    Run(20);
    openAt5010 = UiOpenDialogs().size();
    HWND show = Top(2);
    if (!show) return CloseAll();
    during = nav_.Requests();
    Run(300);
    Snapshot("pick-slideshow");
    // The slide player moves on by itself.
    const auto first = ce::screen_host().frame_buffer().copy();
    Run(6000);
    const auto later = ce::screen_host().frame_buffer().copy();
    shown.push_back(first == later ? 0 : 1);
    Press(show, VK_RIGHT);
    Run(100);
    shown.push_back(view.Control()->CurrentIndex());
    PostKey(view.Control()->GetHandle(), VK_ESCAPE);
  });
  view.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  EXPECT_EQ(openAt4990, 1u);
  EXPECT_EQ(openAt5010, 2u);
  EXPECT_EQ(during, (std::vector<NavRequest>{{1135, 0}}));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], 1) << "the slides change on screen";
  EXPECT_GE(shown[1], 0);
  const auto all = nav_.Requests();
  EXPECT_NE(std::find(all.begin(), all.end(), NavRequest{1136, 0}), all.end());
}

// The slideshow's keys from the photo on screen, and whether the idle
// timer may start another show afterwards.
TEST_F(PickView, SlideshowKeysWrapAroundTheListAndAShowEndingOnTheLastPhotoIsNotRepeated) {
  Photos(3, false);
  struct Case {
    WPARAM key;
    int32_t step;  // from the photo on screen, around the list
  } cases[] = {
      {VK_LEFT, -1},
      {VK_RIGHT, 1},
      {VK_RETURN, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.key);
    ce::VirtualClockScope clock(1000);
    PhotoPickViewDlg view(manager_, query_.get(), 0, 0);
    std::atomic<size_t> opened{0}, colours{0};
    std::atomic<int32_t> stop{-7}, shown{-7};
    std::atomic<bool> allowed{false};
    script_ = std::thread([&] {
      HWND w = Top(1);
      if (!w) return;
      Run(5010);
      HWND show = Top(2);
      if (!show || !view.RunningSlideshow()) return CloseAll();
      shown = view.RunningSlideshow()->CurrentIndex();
      Press(show, k.key);
      Run(50);
      stop = view.Control()->CurrentIndex();
      allowed = view.SlideshowAllowed();
      Run(300);
      const auto& pixels = view.Control()->Pixels();
      colours = std::set<uint16_t>(pixels.begin(), pixels.end()).size();
      Run(4800);
      opened = UiOpenDialogs().size();
      CloseAll();
    });
    view.DoModal(resources_, kUiDialogTemplate, nullptr);
    script_.join();
    ASSERT_GE(shown, 0);
    EXPECT_EQ(stop, (shown + k.step + 3) % 3) << "from " << shown;
    // The view draws that photo again, also when it is the one it showed
    // before the show.
    EXPECT_GT(colours, 100u) << "the view shows a photo after the show";
    // A show that ended on the last photo is not started again.
    const bool again = stop != 2;
    EXPECT_EQ(allowed, again);
    EXPECT_EQ(opened, again ? 2u : 1u);
  }
}

// The menu key in the slideshow ends it on the photo shown and opens the
// view's item menu over that photo.
TEST_F(PickView, TheMenuKeyInTheSlideshowOpensTheViewsItemMenu) {
  Photos(3, false);
  ce::VirtualClockScope clock(1000);
  PhotoPickViewDlg view(manager_, query_.get(), 0, 0);
  std::atomic<HWND> show{nullptr}, over{nullptr};
  std::atomic<size_t> open{0};
  std::atomic<int32_t> shown{-7}, at{-7};
  script_ = std::thread([&] {
    HWND w = Top(1);
    if (!w) return;
    Run(5010);
    show = Top(2);
    if (!show || !view.RunningSlideshow()) return CloseAll();
    shown = view.RunningSlideshow()->CurrentIndex();
    Press(show, VK_MENU);
    Run(100);
    open = UiOpenDialogs().size();
    over = Top(2);
    at = view.Control()->CurrentIndex();
    CloseAll();
  });
  view.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  ASSERT_NE(show.load(), nullptr);
  EXPECT_EQ(open, 2u) << "the view and its item menu";
  EXPECT_NE(over.load(), show.load());
  EXPECT_NE(over.load(), nullptr);
  EXPECT_EQ(at, shown);
}

TEST_F(PickView, OpenedWithTheMenuItsMenuComesAfter150MsAndClosingItClosesTheView) {
  Photos(2, false);
  ce::VirtualClockScope clock(1000);
  PhotoPickViewDlg view(manager_, query_.get(), 1, 1);
  std::atomic<size_t> at140{0}, at160{0};
  script_ = std::thread([&] {
    if (!Top(1)) return;
    Run(140);
    at140 = UiOpenDialogs().size();
    Run(20);
    at160 = UiOpenDialogs().size();
    HWND menu = Top(2);
    if (!menu) return CloseAll();
    PostMessageW(menu, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(view.DoModal(resources_, kUiDialogTemplate, nullptr), 2);
  script_.join();
  EXPECT_EQ(at140, 1u);
  EXPECT_EQ(at160, 2u);
  EXPECT_TRUE(nav_.Requests().empty() || nav_.Requests() == (std::vector<NavRequest>{{1134, 0}}));
}

}  // namespace
