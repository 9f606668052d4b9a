// The video preview window over the real media player library: a 3GP made
// by ffmpeg plays in its three display modes, stays open and stopped at its
// end, starts again at 0 after a suspend one second in; a cut 3GP leaves
// the window open and stopped; fnPreView wraps the preview in 1135 / 1136.
#include <gtest/gtest.h>

#include <mutex>
#include <sstream>

#include "peekview.h"
#include "support/addmediafixture.h"
#include "support/videoclip.h"

namespace {

// Each test runs the modal preview on its own thread, so a second thread, script_, posts the keys
// and messages, waits for the UI to go idle and copies what it sees into locals. The test body
// checks those locals once DoModal or PreviewRun has returned and the script is joined.
// VideoPreview watches the canvas, the view's state and the codes this link collects, while
// VideoPreviewSeek reads the call log of a player double. The link's code list is locked because
// the script may copy it while the preview is still adding to it.
class VideoPreviewLink : public PreviewNavLink {
 public:
  int32_t Request(HWND, int32_t code, const WCHAR*) override {
    std::lock_guard<std::mutex> g(m_);
    codes_.push_back(code);
    return 1;
  }
  HWND CurrentWindow() override { return current_; }
  void SetCurrentWindow(HWND w) override { current_ = w; }
  std::vector<int32_t> Codes() {
    std::lock_guard<std::mutex> g(m_);
    return codes_;
  }
  HWND current_ = reinterpret_cast<HWND>(0x4321);

 private:
  std::mutex m_;
  std::vector<int32_t> codes_;
};

// Global state rules the order here: Preview() must hold the fixture's objects before a dialog is
// built and is cleared only after the script thread has ended.
class VideoPreview : public amtest::AddMediaTest {
 protected:
  void SetUp() override {
    AddMediaTest::SetUp();
    if (!amtest::HaveTool("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
    if (!amtest::InstallRealPlaycore(system_)) GTEST_SKIP() << "needs Playcore";
    UiSetCardInserted(1);
    Preview() = PreviewState{resources_, nullptr, manager_, &link_, nullptr, nullptr, 1};
  }
  // Runs after a skipped SetUp too, when no script was started, hence the joinable test. Joining
  // comes first because the script may still be using the window and the state reset below, and
  // because destroying a joinable std::thread ends the program.
  void TearDown() override {
    if (script_.joinable()) script_.join();
    Preview() = PreviewState{};
    AddMediaTest::TearDown();
  }
  // The file name is fixed, so a second call in one test replaces the first clip. The clip is
  // written through the host path, but the preview is given the device path of the same file.
  std::u16string Clip(bool cut) {
    EXPECT_TRUE(amtest::Write3gp(Host("SDMMC/DCIM/MOV_1001.3gp"), cut));
    return Device("SDMMC/DCIM/MOV_1001.3gp");
  }
  // Null when no dialog opened in time. The idle wait lets the new window finish its opening
  // messages before the script posts keys to it.
  static HWND TopDialog() {
    HWND top = nullptr;
    amtest::WaitFor([&] {
      const auto open = UiOpenDialogs();
      if (open.empty()) return false;
      top = open.back();
      return true;
    });
    ce::wait_ui_idle(5000);
    return top;
  }
  // Waiting for idle after each post lets the script read the view's state straight afterwards,
  // with the message already handled.
  static void Post(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    PostMessageW(w, message, wParam, lParam);
    ce::wait_ui_idle(5000);
  }
  static void Tap(HWND w, WPARAM vk) {
    Post(w, WM_KEYDOWN, vk, 0);
    Post(w, WM_KEYUP, vk, 0);
  }
  // The settings file's bytes (UTF-16LE), wherever the device root keeps it.
  std::string Settings() {
    for (const auto& e : std::filesystem::recursive_directory_iterator(root_->path())) {
      std::string name = e.path().filename().string();
      // The name is compared in lower case, so any spelling of it is found. The cast matters:
      // std::tolower is undefined for a negative char.
      for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
      if (name == "setting.ini") {
        std::ifstream in(e.path());
        return std::string(std::istreambuf_iterator<char>(in), {});
      }
    }
    return {};
  }
  VideoPreviewLink link_;
};

TEST_F(VideoPreview, A3gpPlaysInThreeModesStopsAtItsEndAndStartsAgainAtZeroAfterASuspend) {
  const std::u16string path = Clip(false);
  ASSERT_EQ(UiInitResBitmaps(manager_), 1);
  ce::VirtualClockScope clock(1000);
  VideoPreviewDlg dlg(path.c_str());
  VideoPlayView& view = dlg.View();
  bool titled = false, lime = false, full = false, openAtEnd = false, again = false;
  int32_t modes[3] = {-1, -1, -1}, playInOne = -1;
  int32_t endState = -1, endPosition = -1, replayState = -1, before = -1, after = -1;
  std::u16string endElapsed;
  std::vector<int32_t> codes;
  // DoModal blocks the test's thread until the window closes, so everything done to the open
  // window has to come from here. The locals captured by reference are safe to check only after
  // the join.
  script_ = std::thread([&] {
    HWND w = TopDialog();
    if (!w) return;
    titled = FindWindowW(nullptr, u"LmxVideoPlayWnd000000") == w;
    lime = amtest::RunPlaying([&] { return amtest::CanvasShows(view.Canvas(), 0, 255, 0); }, 1500);
    // Up: the bar and times alone, then the picture alone on the whole
    // screen, then every control again.
    Tap(w, VK_UP);
    modes[0] = view.DisplayMode();
    // Read while mode 1 is still on; the next Up would change what is visible.
    playInOne = view.PlayButton()->IsVisible();
    Tap(w, VK_UP);
    modes[1] = view.DisplayMode();
    full = amtest::RunPlaying(
        [] {
          const auto c = amtest::ScreenAt(120, 290);
          return amtest::Near(c, 0, 255, 0) || amtest::Near(c, 255, 0, 0);
        },
        500);
    Snapshot("preview-video-full");
    Tap(w, VK_UP);
    modes[2] = view.DisplayMode();
    // Copied before the clip ends and the window closes, so the exact comparison with 1134, 1129,
    // 1134 leaves out whatever is requested later.
    codes = link_.Codes();
    // At the end the window stays, stopped, the bar back at the start.
    amtest::RunPlaying([&] { return view.PlayState() == 3; }, 6000);
    // State 3 can be seen before the handling of the end is through; once idle, the position and
    // the elapsed text have settled as well.
    ce::wait_ui_idle(5000);
    endState = view.PlayState();
    endPosition = view.Position();
    endElapsed = view.ElapsedText();
    openAtEnd = IsWindow(w) && !UiOpenDialogs().empty();
    // Select on the play button opens the file again.
    Tap(w, VK_RETURN);
    replayState = view.PlayState();
    // Play past one second first: a position below 1000 after the resume can then only come from a
    // new start, not from playing on.
    amtest::RunPlaying([&] { return view.Position() >= 1000; }, 2000);
    before = view.Position();
    // The card leaves and returns between the notifications 10 and 11, so the file is gone and
    // back before the resume is announced.
    Post(w, kUiMsgShellNotify, 0, 10);
    Post(w, kUiMsgCardRemoved, 0, 0);
    Post(w, kUiMsgCardInserted, 0, 0);
    Post(w, kUiMsgShellNotify, 0, 11);
    // Stops at the first position below the one noted before the suspend. Had playback gone on
    // from there, this would run its full 1500 ms and the check on after would fail.
    amtest::RunPlaying([&] { return view.Position() < before; }, 1500);
    after = view.Position();
    again = amtest::RunPlaying([&] { return amtest::CanvasShows(view.Canvas(), 0, 255, 0); }, 500);
    PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  EXPECT_EQ(dlg.DoModal(resources_, kUiDialogTemplate, nullptr), 0);
  script_.join();
  EXPECT_TRUE(titled);
  EXPECT_TRUE(lime) << "the first pictures reach the canvas";
  EXPECT_EQ(modes[0], 1);
  EXPECT_EQ(playInOne, 0);
  EXPECT_EQ(modes[1], 2);
  EXPECT_TRUE(full) << "mode 2 fills the screen's length";
  EXPECT_EQ(modes[2], 0);
  EXPECT_EQ(codes, (std::vector<int32_t>{1134, 1129, 1134}));
  EXPECT_EQ(endState, 3);
  EXPECT_EQ(endPosition, 0);
  EXPECT_EQ(endElapsed, u"00:00");
  EXPECT_TRUE(openAtEnd) << "the end of the file does not close the preview";
  EXPECT_EQ(replayState, 1);
  EXPECT_GE(before, 1000);
  EXPECT_LE(before, 1500);
  EXPECT_LT(after, 1000) << "opened again at 0 after the resume";
  EXPECT_TRUE(again);
  UiFreeResBitmaps();
  EXPECT_EQ(link_.Codes().back(), 1134) << "the toolbar back as the window closes";
  // Eight UTF-16LE units make 16 bytes, and the length is passed because the text holds zero
  // bytes. The literal is split before the last digit since "\00" would be read as one octal
  // escape and swallow the 0.
  const std::string written(
      "E\0Q\0M\0o\0d\0e\0=\0"
      "0\0",
      16);
  EXPECT_NE(Settings().find(written), std::string::npos) << "a missing EQ mode is written as 0";
}

// The inner block ends the first dialog and its virtual clock before the second clock starts. The
// first script is joined there too, as assigning to a thread that is still joinable would end the
// program.
TEST_F(VideoPreview, ACut3gpLeavesTheWindowStoppedAndFnPreViewWrapsAVideoIn1135And1136) {
  {
    const std::u16string cut = Clip(true);
    ASSERT_EQ(UiInitResBitmaps(manager_), 1);
    ce::VirtualClockScope clock(1000);
    VideoPreviewDlg dlg(cut.c_str());
    int32_t state = -1;
    bool open = false;
    script_ = std::thread([&] {
      HWND w = TopDialog();
      if (!w) return;
      // A condition that is never true lets the full 300 ms pass, so the state is read after the
      // player has had time to fail.
      amtest::RunPlaying([] { return false; }, 300);
      state = dlg.View().PlayState();
      open = IsWindow(w);
      // The play button tries the file again, still in vain.
      Tap(w, VK_RETURN);
      PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    EXPECT_EQ(dlg.DoModal(resources_, kUiDialogTemplate, nullptr), 0);
    script_.join();
    UiFreeResBitmaps();
    EXPECT_EQ(state, 3);
    EXPECT_TRUE(open);
    EXPECT_EQ(dlg.View().PlayState(), 3);
  }
  const std::u16string path = Clip(false);
  ce::VirtualClockScope clock(1000);
  script_ = std::thread([&] {
    HWND w = TopDialog();
    if (!w) return;
    amtest::RunPlaying([] { return false; }, 200);
    PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  CMPtrArray stacks;
  // The link already holds the codes of the cut clip's window; counting from here keeps the first
  // and last code those of PreviewRun alone.
  const size_t from = link_.Codes().size();
  EXPECT_EQ(PreviewRun(resources_, nullptr, manager_, &link_, nullptr, &stacks, path.c_str()), 0);
  script_.join();
  // Codes() returns a new copy on each call, so both iterators below must come from this one
  // vector.
  const auto all = link_.Codes();
  const std::vector<int32_t> codes(all.begin() + std::ptrdiff_t(from), all.end());
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ(codes.front(), 1135);
  EXPECT_EQ(codes.back(), 1136);
  // The link began with this made-up handle, so finding it again shows that the run left the
  // current window as it was.
  EXPECT_EQ(link_.current_, reinterpret_cast<HWND>(0x4321));
  EXPECT_EQ(stacks.Count(), 0);
}

// Over the player double: held forward seeks at once and then every 50 ms,
// a second further each time, and plays on where it was let go.
class VideoPreviewSeek : public amtest::AddMediaTest {
 protected:
  void SetUp() override {
    AddMediaTest::SetUp();
    Preview() = PreviewState{resources_, nullptr, manager_, nullptr, nullptr, nullptr, 1};
    // The test's own reference keeps the double loaded, so its log can be read through its exports
    // whatever the dialog does with its own.
    player_ = LoadLibraryW(u"Playcore.dll");
    ASSERT_NE(player_, nullptr);
  }
  void TearDown() override {
    if (script_.joinable()) script_.join();
    if (player_) FreeLibrary(player_);
    Preview() = PreviewState{};
    AddMediaTest::TearDown();
  }
  // The log holds one call per line; the lines that begin with the prefix are returned in call
  // order. Without the export the result is empty.
  std::vector<std::string> Calls(const std::string& prefix) {
    auto log = reinterpret_cast<PlaycoreDoubleLogFn>(GetProcAddress(player_, "PlaycoreDoubleLog"));
    std::vector<std::string> out;
    std::istringstream in(log ? log() : "");
    for (std::string line; std::getline(in, line);)
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }
  void Clear() {
    if (auto clear =
            reinterpret_cast<PlaycoreDoubleClearFn>(GetProcAddress(player_, "PlaycoreDoubleClear")))
      clear();
  }
  // Small steps with an idle wait after each let a 50 ms timer fire at every due time; one jump of
  // 1000 ms could merge many ticks into one.
  static void Run(int ms) {
    for (int t = 0; t < ms; t += 5) {
      ce::virtual_clock_advance(5);
      ce::wait_ui_idle(5000);
    }
  }
  HMODULE player_ = nullptr;
};

TEST_F(VideoPreviewSeek, HeldForwardSeeksASecondATickFromThePressOn) {
  WriteBytes(Host("SDMMC/DCIM/long.3gp"), amtest::Wav(60000));
  const std::u16string path = Device("SDMMC/DCIM/long.3gp");
  ASSERT_EQ(UiInitResBitmaps(manager_), 1);
  ce::VirtualClockScope clock(1000);
  VideoPreviewDlg dlg(path.c_str());
  std::vector<std::string> seeks, after;
  int32_t start = -1;
  script_ = std::thread([&] {
    HWND w =
        amtest::WaitFor([] { return !UiOpenDialogs().empty(); }) ? UiOpenDialogs().back() : nullptr;
    if (!w) return;
    Run(300);
    PostMessageW(w, WM_KEYDOWN, VK_RIGHT, 0);  // the focus to forward
    PostMessageW(w, WM_KEYUP, VK_RIGHT, 0);
    ce::wait_ui_idle(5000);
    start = dlg.View().Position();
    // Drops the calls made while opening and moving the focus, so the counts below begin with the
    // press.
    Clear();
    PostMessageW(w, WM_KEYDOWN, VK_RETURN, 0);
    ce::wait_ui_idle(5000);
    Run(1000);
    PostMessageW(w, WM_KEYUP, VK_RETURN, 0);
    ce::wait_ui_idle(5000);
    // Both lists are taken before Escape, so calls made by closing the window are not counted.
    seeks = Calls("PlaySeekTo");
    after = Calls("SetPlay");
    PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  EXPECT_EQ(dlg.DoModal(resources_, kUiDialogTemplate, nullptr), 0);
  script_.join();
  UiFreeResBitmaps();
  // One seek at the press and one per 50 ms over 1000 ms make about 21; the range leaves room for
  // a tick at either edge.
  ASSERT_GE(seeks.size(), 19u);
  EXPECT_LE(seeks.size(), 22u);
  // Targets count from the position at the press, not from the moving clock: with a start of 300
  // they are 1300, 2300, 3300 and so on.
  for (size_t i = 0; i < seeks.size(); ++i)
    EXPECT_EQ(seeks[i], "PlaySeekTo " + std::to_string(start + int32_t(i + 1) * 1000));
  EXPECT_EQ(after.size(), 1u) << "playing again where it was let go";
}

}  // namespace
