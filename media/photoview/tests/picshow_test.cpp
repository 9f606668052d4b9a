// A host loads the view library by name and calls its entry points with
// its shared objects over a catalogue of photos written with libjpeg: the
// photo list opens, the results are 0, 1 and 2, and the library's dialog
// stack stands in the host's list only while a call runs.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "ce/module.h"
#include "ce/winmsg.h"
#include "media/imageview.h"
#include "media/playerbinding.h"
#include "photoview/picshow.h"
#include "support/gridfixture.h"
#include "support/pvfixture.h"
#include "support/videofixture.h"

namespace {

class Picshow : public pvtest::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // Loaded once for the program: the kit's never-freed singletons inside
    // the library would count as leaks each time it is unloaded.
    static HMODULE module = LoadLibraryW(PICSHOW_MODULE);
    module_ = module;
    ASSERT_NE(module_, nullptr);
    photo_ = reinterpret_cast<PicshowPhotoFn>(GetProcAddress(module_, PICSHOW_PHOTO_EXPORT));
    preview_ = reinterpret_cast<PicshowPreviewFn>(GetProcAddress(module_, PICSHOW_PREVIEW_EXPORT));
    ASSERT_NE(photo_, nullptr);
    ASSERT_NE(preview_, nullptr);
    reskit_ = LoadLibraryW(u"ReskitTest.dll");
    ASSERT_NE(reskit_, nullptr);
    // The host's background music player, nothing loaded.
    music_ = std::make_unique<PlayerBinding>(client_.get());
    stacks_.Add(&hostOwn_);  // another library's stack, already there
  }
  void TearDown() override {
    if (script_.joinable()) script_.join();
    music_.reset();
    FreeLibrary(reskit_);
    LibraryTest::TearDown();
  }
  int Photo(SysCompMgr* manager, CMPtrArray* stacks) {
    return photo_(reskit_, nullptr, 0, nullptr, client_.get(), manager, &navLink_, music_.get(),
                  stacks);
  }
  bool HostListUnchanged() { return stacks_.Count() == 1 && stacks_.GetAt(0) == &hostOwn_; }

  HMODULE module_ = nullptr, reskit_ = nullptr;
  PicshowPhotoFn photo_ = nullptr;
  PicshowPreviewFn preview_ = nullptr;
  CMPtrArray stacks_{nullptr};
  int hostOwn_ = 0;
  std::unique_ptr<PlayerBinding> music_;
  pvtest::NoteLink navLink_;
  std::thread script_;
};

TEST_F(Picshow, PhotoListOpensOverTheCatalogueWhileItsStackStandsInTheHostList) {
  for (int i = 0; i < 6; ++i)
    AddPhoto("IMG" + std::to_string(i) + ".jpg", pvtest::Photo(320, 240, i));
  std::atomic<bool> seen{false}, closed{false};
  std::atomic<int> colours{0}, framed{0};
  std::atomic<int32_t> width{0}, height{0};
  script_ = std::thread([&] {
    LibDialogStack* stack = nullptr;
    HWND dialog = nullptr;
    for (int i = 0; i < 2000 && !dialog; ++i) {
      if (stacks_.Count() == 2) {
        stack = static_cast<LibDialogStack*>(stacks_.GetAt(1));
        if (stack->count() >= 1) dialog = stack->at(0);
      }
      if (!dialog) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!dialog) {
      // Nothing opened: end whatever runs so the call can return.
      for (HWND w : {GetForegroundWindow()}) PostMessageW(w, 0x1000, 0, 0);
      return;
    }
    seen = stack->at(1) == nullptr && stack->count() == 1;
    RECT r{};
    GetWindowRect(dialog, &r);
    width = r.right - r.left, height = r.bottom - r.top;
    ce::wait_ui_idle(2000);
    pvtest::Snapshot("photo-list-rows");
    // The layout key shows the thumbnail grid under the name and date.
    PostMessageW(dialog, WM_KEYDOWN, 0x69, 0);
    PostMessageW(dialog, WM_KEYUP, 0x69, 0);
    // The engine's thumbnails arrive in the dialog's loop: wait until all
    // six boxes have the white frame drawn round a thumbnail.
    for (int i = 0; i < 400; ++i) {
      ce::wait_ui_idle(2000);
      framed = 0;
      for (int n = 0; n < 6; ++n)
        framed += pvtest::ScreenPixel(10 + (n % 2) * 115, 70 + 2 + (n / 2) * 77) == 0xFFFF;
      if (framed == 6) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::set<uint16_t> c;
    for (int y = 70; y < 70 + 231; y += 3)
      for (int x = 0; x < 230; x += 3) c.insert(pvtest::ScreenPixel(x, y));
    colours = int(c.size());
    pvtest::Snapshot("photo-list");
    PostMessageW(dialog, 0x1000, 0, 0);  // the navigation link closes the library's screens
    closed = true;
  });
  EXPECT_EQ(Photo(manager_, &stacks_), 0);
  script_.join();
  EXPECT_TRUE(seen);
  EXPECT_TRUE(closed);
  EXPECT_EQ(width, 240);
  EXPECT_EQ(height, 320);
  EXPECT_EQ(framed, 6) << "every photo's cell shows its thumbnail";
  EXPECT_GT(colours, 200);
  EXPECT_TRUE(HostListUnchanged());
}

TEST_F(Picshow, WithoutManagerOrEngineTheListIsLeftAsItWas) {
  EXPECT_EQ(Photo(nullptr, &stacks_), 2);
  EXPECT_TRUE(HostListUnchanged());
  // A manager that cannot make the thumbnail engine: nothing is shown.
  SysCompMgr* bare = nullptr;
  ASSERT_EQ(SysCompMgrCreate(nullptr, &bare), 0);
  EXPECT_EQ(Photo(bare, &stacks_), 1);
  EXPECT_TRUE(HostListUnchanged());
  EXPECT_EQ(Photo(bare, nullptr), 1);
  SysCompMgrDestroy(bare);
  // A resource module without template 103: the list cannot start.
  EXPECT_EQ(photo_(nullptr, nullptr, 0, nullptr, client_.get(), manager_, &navLink_, music_.get(),
                   &stacks_),
            1);
  EXPECT_TRUE(HostListUnchanged());
}

TEST_F(Picshow, RunsWithoutAHostList) {
  script_ = std::thread([&] {
    for (int i = 0; i < 2000; ++i) {
      if (HWND w = FindWindowW(nullptr, u"LumivexPhotoListWndMain")) {
        ce::wait_ui_idle(2000);
        PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  EXPECT_EQ(Photo(manager_, nullptr), 0);
}

TEST_F(Picshow, PreviewWithoutItsViewFailsAndWithdrawsItsStack) {
  EXPECT_EQ(preview_(nullptr, u"\\HDD\\DCIM\\clip.3gp", &stacks_), 1);
  EXPECT_TRUE(HostListUnchanged());
  EXPECT_EQ(preview_(nullptr, u"\\HDD\\DCIM\\clip.3gp", nullptr), 1);
}

}  // namespace

namespace {

constexpr WCHAR kListTitle[] = u"LumivexPhotoListWndMain";
constexpr WCHAR kViewTitle[] = u"LumivexPhotoViewWndMain";

// The way through the library from the host's Photos button: the list,
// its calendar (from the grid, by the calendar key) and back, then the
// photo view on the selected photo and back, each screen on the library's
// stack while it is open.
TEST_F(Picshow, FromTheListToTheCalendarAndThePhotoViewAndBack) {
  ASSERT_EQ(ImageViewerRegister(manager_), 0);
  for (int i = 0; i < 3; ++i)
    AddPhoto("IMG" + std::to_string(i) + ".jpg", pvtest::Photo(320, 240, i));
  std::atomic<int> calendarDepth{0}, viewDepth{0};
  script_ = std::thread([&] {
    auto wait = [](const WCHAR* title) {
      HWND w = nullptr;
      for (int i = 0; i < 2000 && !w; ++i) {
        w = FindWindowW(nullptr, title);
        if (!w) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ce::wait_ui_idle(5000);
      return w;
    };
    auto stack = [&]() {
      return stacks_.Count() == 2 ? static_cast<LibDialogStack*>(stacks_.GetAt(1)) : nullptr;
    };
    HWND list = wait(kListTitle);
    if (!list) return;
    PostMessageW(list, WM_KEYDOWN, 0x69, 0);  // the grid
    PostMessageW(list, WM_KEYUP, 0x69, 0);
    ce::wait_ui_idle(5000);
    PostMessageW(list, WM_KEYDOWN, 0x67, 0);  // the calendar key
    PostMessageW(list, WM_KEYUP, 0x67, 0);
    for (int i = 0; i < 400 && (!stack() || stack()->count() < 2); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ce::wait_ui_idle(5000);
    if (stack() && stack()->count() == 2) {
      calendarDepth = 2;
      pvtest::Snapshot("journey-calendar");
      PostMessageW(stack()->at(1), WM_KEYDOWN, VK_BACK, 0);
    }
    for (int i = 0; i < 400 && stack() && stack()->count() > 1; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ce::wait_ui_idle(5000);
    PostMessageW(list, 0x1FAA, 0, 0);  // the grid's selection activated
    if (HWND view = wait(kViewTitle)) {
      viewDepth = stack() ? stack()->count() : 0;
      pvtest::Snapshot("journey-view");
      PostMessageW(view, WM_COMMAND, IDCANCEL, 0);
    }
    for (int i = 0; i < 400 && FindWindowW(nullptr, kViewTitle); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ce::wait_ui_idle(5000);
    PostMessageW(list, 0x1000, 0, 0);
  });
  EXPECT_EQ(Photo(manager_, &stacks_), 0);
  script_.join();
  EXPECT_EQ(calendarDepth, 2);
  EXPECT_EQ(viewDepth, 2);
  EXPECT_TRUE(HostListUnchanged());
}

}  // namespace
