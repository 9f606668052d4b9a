// The photo view screen over a real catalogue and the image viewer
// component, run modally from the test language library's template and
// driven from a script thread: photos shown (a cut-off one too), the
// menu's third item gated by the navigation program's answer to 210, and
// a delete from the menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "ce/uiscript.h"
#include "media/imageview.h"
#include "photoview/photoviewdlg.h"
#include "photoview/popupmenu.h"
#include "support/pvfixture.h"
#include "support/videofixture.h"

namespace {

// A navigation program that answers 210 with a copy-data of its choosing.
struct AnsweringLink : pvtest::NoteLink {
  int32_t Request(HWND window, int32_t code, int32_t id, const WCHAR* path) override {
    NoteLink::Request(window, code, id, path);
    if (code == kNavRequestCount && window) {
      COPYDATASTRUCT cds{kNavAnswerCount, bytes, &answer};
      SendMessageW(window, WM_COPYDATA, reinterpret_cast<WPARAM>(from), LPARAM(&cds));
    }
    return 1;
  }
  int32_t answer = 0;
  DWORD bytes = kNavAnswerCountBytes;
  HWND from = nullptr;
};

class ScriptedView : public PhotoViewDlg {
 public:
  using PhotoViewDlg::PhotoViewDlg;
  INT_PTR RunMenu(PopupMenuDialog* menu) override {
    attachEnabled.push_back(menu->GetItemState(2));
    return choice;
  }
  int32_t Ask(UINT, UINT text) override {
    asked.push_back(text);
    return 1;
  }
  void Tell(UINT, UINT text) override { told.push_back(text); }
  INT_PTR choice = 2;
  std::vector<int32_t> attachEnabled;
  std::vector<UINT> asked, told;
};

class PhotoView : public pvtest::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    ASSERT_EQ(ImageViewerRegister(manager_), 0);
    reskit_ = LoadLibraryW(u"ReskitTest.dll");
    ASSERT_NE(reskit_, nullptr);
    engine_ = std::make_unique<ThumbEngineClient>(manager_);
    ASSERT_TRUE(engine_->Setup(kPvThumbFormat, kPvThumbWidth, kPvThumbHeight));
    ASSERT_EQ(UiInitResBitmaps(manager_), 1);
    WNDCLASSW wc{};
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = u"NavTestWindow";
    RegisterClassW(&wc);
    nav_ = CreateWindowExW(0, u"NavTestWindow", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                           nullptr);
    link_.navigation = nav_;
    link_.from = nav_;
    PvState() = PvLibraryState{reskit_, manager_, client_.get(), engine_.get(), &link_};
  }
  void TearDown() override {
    if (script_.joinable()) script_.join();
    PvState() = PvLibraryState{};
    DestroyWindow(nav_);
    UnregisterClassW(u"NavTestWindow", nullptr);
    UiFreeResBitmaps();
    engine_.reset();
    FreeLibrary(reskit_);
    LibraryTest::TearDown();
  }
  // Runs the screen while `body` drives it from another thread.
  INT_PTR Run(ScriptedView& view, std::function<void(HWND)> body) {
    script_ = std::thread([body] {
      HWND w = nullptr;
      for (int i = 0; i < 2000 && !w; ++i) {
        w = FindWindowW(nullptr, kPhotoViewTitle);
        if (!w) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ce::wait_ui_idle(5000);
      if (w) body(w);
      for (HWND d : UiOpenDialogs()) PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
    const INT_PTR r = view.DoModal(reskit_, kUiDialogTemplate, nullptr);
    script_.join();
    return r;
  }
  HMODULE reskit_ = nullptr;
  std::unique_ptr<ThumbEngineClient> engine_;
  AnsweringLink link_;
  HWND nav_ = nullptr;
  std::thread script_;
};

TEST_F(PhotoView, ShowsPhotosACutOffOneTooAndGatesTheThirdItemByTheAnswer) {
  AddPhoto("a.jpg", pvtest::Photo(320, 240, 1));
  auto cut = pvtest::Photo(320, 240, 2);
  cut.resize(cut.size() / 3);
  AddPhoto("b.jpg", cut);
  auto view =
      std::make_unique<ScriptedView>(manager_, nullptr, client_.get(), engine_.get(), nullptr, 0);
  std::atomic<int> shown{0};
  const INT_PTR r = Run(*view, [&](HWND w) {
    pvtest::Snapshot("photo-view");
    // The keys reach the viewer control, which has the focus.
    // The viewer takes no browse key while it still decodes, and slides to
    // the next photo on its own timers: Right until it has moved.
    HWND control = view->Viewer()->GetHandle();
    int32_t index = -1;
    for (int i = 0; i < 100 && index != 1; ++i) {
      SendMessageW(control, WM_KEYDOWN, VK_RIGHT, 0);
      SendMessageW(control, WM_KEYUP, VK_RIGHT, 0);
      for (int j = 0; j < 10 && index != 1; ++j) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ce::wait_ui_idle(5000);
        view->Viewer()->GetIndex(&index);
      }
    }
    pvtest::Snapshot("photo-view-cut");
    shown = index;
    struct Answer {
      int32_t count;
      DWORD bytes;
      HWND from;
    } answers[] = {{0, 4, nav_}, {3, 4, nav_}, {3, 2, nav_}, {3, 4, w}, {-1, 4, nav_}};
    for (const Answer& a : answers) {
      link_.answer = a.count, link_.bytes = a.bytes, link_.from = a.from;
      SendMessageW(w, kPhotoViewerMsgMenu, kThumbItemImage, 0);
    }
  });
  EXPECT_EQ(shown, 1) << "the cut-off photo is the second";
  EXPECT_EQ(r, IDCANCEL);
  // Only a whole answer of the navigation window counts.
  EXPECT_EQ(view->attachEnabled, (std::vector<int32_t>{0, 1, 0, 0, 0}));
  EXPECT_EQ(std::count(link_.requests.begin(), link_.requests.end(), kNavRequestCount), 5);
  view.reset();
  EXPECT_TRUE(link_.windows.empty()) << "the screen left the link";
  EXPECT_EQ(link_.requests.back(), kNavRequestNormalScreen);
}

TEST_F(PhotoView, TheMenuDeletesTheShownPhoto) {
  AddPhoto("a.jpg", pvtest::Photo(160, 120, 1));
  AddPhoto("b.jpg", pvtest::Photo(160, 120, 2));
  ScriptedView view(manager_, nullptr, client_.get(), engine_.get(), nullptr, 0);
  view.choice = kPhotoMenuDeletePhoto;
  std::u16string shown;
  Run(view, [&](HWND w) {
    WCHAR path[260] = {};
    view.List()->GetItemText(0, 0, path, 260);
    shown = path;
    SendMessageW(w, kPhotoViewerMsgMenu, kThumbItemImage, 0);
  });
  EXPECT_EQ(view.asked, std::vector<UINT>{kPvTextDeleteAsk});
  ASSERT_FALSE(shown.empty());
  EXPECT_FALSE(SysFileExists(shown.c_str()));
  EXPECT_EQ(link_.paths, std::vector<std::u16string>{shown});
  EXPECT_EQ(view.List()->GetCount(), 1);
  EXPECT_EQ(link_.windows.size(), 1u);
}

// The device's Menu key, as the device's keys arrive (to the window with
// the focus), opens the screen's menu: the viewer has the focus once the
// screen is up, not the screen behind it.
TEST_F(PhotoView, TheDevicesMenuKeyOpensTheMenu) {
  AddPhoto("a.jpg", pvtest::Photo(160, 120, 1));
  ScriptedView view(manager_, nullptr, client_.get(), engine_.get(), nullptr, 0);
  std::string error;
  bool ran = false;
  HWND focus = nullptr;
  Run(view, [&](HWND) {
    focus = GetFocus();
    ran = ce::run_ui_script("key 18\nidle", &error);
  });
  ASSERT_TRUE(ran) << error;
  EXPECT_EQ(focus, view.Viewer()->GetHandle());
  EXPECT_EQ(view.attachEnabled.size(), 1u) << "the menu did not open";
}

}  // namespace

namespace {

// The host's background music: playing or not, and how often stopped.
struct FakeMusic : PvMusicLink {
  int32_t GetState() override { return playing; }
  void Stop() override {
    ++stops;
    playing = 0;
  }
  int32_t playing = 0, stops = 0;
};

class MusicAskingView : public ScriptedView {
 public:
  using ScriptedView::ScriptedView;
  int32_t AskMusicStop() override {
    ++askedMusic;
    return answer;
  }
  INT_PTR RunVideo(VideoPlayDlg*) override {
    ++videos;
    return 0;
  }
  int32_t answer = 1, askedMusic = 0, videos = 0;
};

}  // namespace

// A clip played while the host's music plays asks first: no keeps the
// music and shows no clip; yes stops the music, then the clip plays.
TEST_F(PhotoView, AClipWhileMusicPlaysAsksBeforeStoppingIt) {
  struct Case {
    const char* legend;
    int32_t playing, answer;
    int32_t asked, stops, videos;
  };
  const Case cases[] = {
      {"no music: no question", 0, 0, 0, 0, 1},
      {"music, answered no", 1, 0, 1, 0, 0},
      {"music, answered yes", 1, 1, 1, 1, 1},
  };
  AddPhoto("clip.mp4", std::vector<uint8_t>(64, 7));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    FakeMusic music;
    music.playing = c.playing;
    PvState().music = &music;
    // The catalogue's one item: the clip.
    MusicAskingView view(manager_, nullptr, client_.get(), engine_.get(), nullptr, 0);
    view.answer = c.answer;
    Run(view, [&](HWND w) {
      SendMessageW(w, kPhotoViewerMsgPlay, 0, 0);
      ce::wait_ui_idle(5000);
    });
    PvState().music = nullptr;
    EXPECT_EQ(view.askedMusic, c.asked);
    EXPECT_EQ(music.stops, c.stops);
    EXPECT_EQ(view.videos, c.videos);
  }
}
