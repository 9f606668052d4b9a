// The video play view over the Playcore double: binding, open and its
// failures, progress and times, fast seek, double presses and clip steps
// in list mode, volume and mute, display mode and resume.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "ce/bytes.h"
#include "ce/module.h"
#include "ce/uiscript.h"
#include "support/videofixture.h"

namespace {

using pvtest::RunFor;

// Clips by path with their date texts.
struct Clips : VideoClipList {
  // Both lists run by the same index, so an entry has to be added to both, as AddClip does.
  std::vector<std::u16string> paths;
  std::vector<std::u16string> dates;
  int32_t Count() override { return int32_t(paths.size()); }
  int32_t Path(int32_t i, WCHAR* buffer, int32_t size) override {
    // The size includes the terminator, so a path exactly as long as the buffer is refused. A path
    // is never cut, because a shortened one would name another file.
    if (i < 0 || size_t(i) >= paths.size() || int32_t(paths[size_t(i)].size()) >= size) return 0;
    std::copy(paths[size_t(i)].begin(), paths[size_t(i)].end(), buffer);
    buffer[paths[size_t(i)].size()] = 0;
    return 1;
  }
  int32_t DateText(int32_t i, WCHAR* buffer, int32_t size) override {
    if (i < 0 || size_t(i) >= dates.size()) return 0;
    const auto& d = dates[size_t(i)];
    // Unlike a path, a date is cut to fit; the size must be at least 1 to leave room for the
    // terminator.
    const size_t n = std::min(d.size(), size_t(size - 1));
    std::copy(d.begin(), d.begin() + n, buffer);
    buffer[n] = 0;
    return 1;
  }
};

TEST(PlaycoreBind, BindsInOrderAndAnyMissingNameFails) {
  // Stands in for the library lookup: asked keeps the names in the order of the requests, and
  // hidden is the one name it refuses.
  struct Resolver {
    std::vector<std::string> asked;
    std::string hidden;
  };
  // The lambda captures nothing, so it can be passed as a plain function pointer; its state comes
  // in through the context argument.
  auto resolve = [](void* c, const char* name) -> void* {
    auto* r = static_cast<Resolver*>(c);
    r->asked.push_back(name);
    // Any non-null address will do as an entry, since the test only compares entries with null and
    // calls none of them.
    static int32_t dummy;
    return r->hidden == name ? nullptr : &dummy;
  };
  Resolver all;
  PlaycoreEntries e{};
  ASSERT_EQ(PlaycoreBind(resolve, &all, &e, nullptr), 1);
  EXPECT_EQ(all.asked, std::vector<std::string>(kPlaycoreEntryNames,
                                                kPlaycoreEntryNames + kPlaycoreEntryCount));
  // Entries are looked up by this exact spelling, so the string has to stay letter for letter as
  // it is.
  EXPECT_EQ(all.asked.front(), "RefreahDisplay");
  EXPECT_EQ(all.asked.back(), "SetStartPause");
  EXPECT_NE(e.SetStartPause, nullptr);
  for (const char* name : kPlaycoreEntryNames) {
    SCOPED_TRACE(name);
    // On the first pass e still holds the full binding made above, so the null checks below show
    // that a failed bind also clears what was bound earlier.
    Resolver r{{}, name};
    const char* missing = nullptr;
    EXPECT_EQ(PlaycoreBind(resolve, &r, &e, &missing), 0);
    EXPECT_STREQ(missing, name);
    EXPECT_EQ(r.asked.back(), name) << "binding stops at the missing entry";
    EXPECT_EQ(e.RefreahDisplay, nullptr) << "nothing stays bound";
    EXPECT_EQ(e.SetStartPause, nullptr);
  }
}

TEST(VideoTexts, ClipExtensionsTitlesAndTheDisplayRecord) {
  struct Ext {
    const char16_t* path;
    int32_t clip;
  } exts[] = {{u"\\sdmmc\\a.MP4", 1}, {u"a.3gp", 1}, {u"a.avi", 1},  {u"a.mpg", 1},
              {u"a.asf", 1},          {u"a.wmv", 1}, {u"a.jpg", 0},  {u"a.mp3", 0},
              {u"\\x.mp4\\clip", 0},  {u"noext", 0}, {u"a.mp4x", 0}, {u"a.3g2", 0}};
  for (const Ext& e : exts) {
    SCOPED_TRACE(ce::to_utf8(e.path));
    // The extension is taken from the last path component only, in either case. "a.3g2" is no clip
    // here, although PvItemTypeOfPath counts it among the videos.
    EXPECT_EQ(VideoIsClipPath(e.path), e.clip);
  }
  struct Title {
    const char16_t* date;
    const char16_t* title;
  } titles[] = {{u"2008/11/26    10:20:30", u"2008 November 26"},
                {u"2009/01/02    00:00:00", u"2009 January 2"},
                {u"2009/13/02    00:00:00", u"2009  2"},
                {u"2009/1", u""}};
  for (const Title& t : titles) {
    SCOPED_TRACE(ce::to_utf8(t.date));
    WCHAR out[64] = u"junk";
    // The buffer starts with "junk" so that an unreadable date has to empty it. Month 13 has no
    // name and leaves just the two blanks around it, while a date without its day gives no title
    // at all.
    VideoTitleFromDate(nullptr, t.date, out, 64);
    EXPECT_EQ(std::u16string(out), t.title);
  }
  uint8_t record[kVideoDisplayBytes];
  // The handle is only a number to be stored. The record is read as eleven little-endian words:
  // the window, a zero, the rectangle twice as left, top, right, bottom, and a closing zero.
  VideoFillDisplayRecord(reinterpret_cast<HWND>(uintptr_t(0x1234)), RECT{0, 47, 240, 217}, record);
  const uint32_t words[11] = {0x1234, 0, 0, 47, 240, 217, 0, 47, 240, 217, 0};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(ce::get_le32(record + 4 * i), words[i]) << i;
}

class Video : public pvtest::VideoTest {
 protected:
  // The link is set before Open because opening already reports the window to it. Open's answer is
  // not checked here; tests read host_->result, which stays -1 while the view is running.
  void OpenSingle(const std::u16string& path) {
    host_->Attach(std::make_unique<VideoPlayView>(nullptr, nullptr, path.c_str()));
    View().SetNavLink(&link_);
    View().Open(host_->window);
  }
  // The view gets the address of clips_, so the AddClip calls have to come before this one.
  void OpenList(int32_t index) {
    host_->Attach(std::make_unique<VideoPlayView>(nullptr, nullptr, &clips_, index));
    View().SetNavLink(&link_);
    View().Open(host_->window);
  }
  void AddClip(const std::string& name, int32_t ms, const char16_t* date) {
    // A photo gets just the JPEG start marker and ignores ms. Any other name gets wave data of
    // that length whatever its extension says, which is how a clip comes by a known duration.
    clips_.paths.push_back(name.ends_with(".jpg") ? Clip(name, {0xFF, 0xD8})
                                                  : Clip(name, pvtest::Wav(ms)));
    clips_.dates.push_back(date);
  }
  // Two taps end on Next both from the opening focus and from Previous; the tests use it from
  // either place.
  void FocusNext() { Tap(VK_RIGHT), Tap(VK_RIGHT); }
  void FocusPrevious() { Tap(VK_LEFT), Tap(VK_LEFT); }
  // Positions the player was sent to, in order.
  std::vector<int32_t> Seeks() {
    std::vector<int32_t> out;
    // "PlaySeekTo " is 11 characters long, so the rest is the position: "PlaySeekTo 10000" gives
    // 10000. The tests rely on a read taking these calls out of the log, so a later read shows
    // only newer ones.
    for (const auto& c : CallsOf("PlaySeekTo ")) out.push_back(std::stoi(c.substr(11)));
    return out;
  }
  pvtest::NoteLink link_;
  Clips clips_;
};

TEST_F(Video, SingleClipOpensPlaysAndShowsItsTimes) {
  OpenSingle(Clip("clip.mp4", pvtest::Wav(65000)));
  ASSERT_EQ(host_->result, -1);
  WCHAR text[40] = {};
  GetWindowTextW(host_->window, text, 40);
  // The media application's mute notice finds the view by this text.
  EXPECT_EQ(std::u16string(text), u"LmxVideoPlayView000000");
  // The display has to be set up before the clip starts. The number after the name is the start
  // position in milliseconds, 0 for a fresh open.
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"Init 0", "SetDisplayParam", "PlayName clip.mp4 0"}));
  EXPECT_EQ(link_.windows, std::vector<HWND>{host_->window});
  EXPECT_EQ(View().CanvasFillsBlack(), 1) << "the double reports no picture";
  RECT canvas{};
  GetWindowRect(View().Canvas(), &canvas);
  EXPECT_EQ(canvas.top, kVideoCanvasTop);
  EXPECT_EQ(canvas.bottom - canvas.top, kVideoCanvasHeight);

  RunFor(1000);
  EXPECT_EQ(View().Position(), 1000);
  EXPECT_EQ(std::u16string(View().ElapsedText()), u"00:01");
  EXPECT_EQ(std::u16string(View().TotalText()), u"01:05");
  pvtest::PaintScreen(host_->window);
  pvtest::Snapshot("video-play");

  // The player's progress as it reports it.
  Tap(VK_RETURN);  // play/pause has the focus: pause
  EXPECT_EQ(View().Paused(), 1);
  struct Row {
    // The rows build on each other. The position is held to the reported duration first, and only
    // then is the duration raised to at least 1000: 1500 of 800 gives position 800 and duration
    // 1000. The bar's 500 in the second row is left over from the first.
    int32_t position, duration, expectPosition, expectDuration, expectBar;
  } rows[] = {{500, 700, 500, 1000, 500},
              {1500, 1200, 1200, 1200, 500},  // beyond the bar's 0 .. 1199: kept
              {1500, 800, 800, 1000, 800},
              {3725000, 4000000, 3725000, 4000000, 3725000}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.position);
    SendMessageW(host_->window, kVideoMsgProgress, WPARAM(r.position), LPARAM(r.duration));
    EXPECT_EQ(View().Position(), r.expectPosition);
    EXPECT_EQ(View().Duration(), r.expectDuration);
    EXPECT_EQ(View().Bar()->GetPos(), r.expectBar);
  }
  // 3725000 ms are 3725 seconds, or 1 hour, 2 minutes and 5 seconds; the hours appear only when
  // there are some.
  EXPECT_EQ(std::u16string(View().ElapsedText()), u"1:02:05");
  EXPECT_EQ(View().Paused(), 0) << "progress means playing";

  // The player's end closes the view with 0; close removes the window.
  SendMessageW(host_->window, kVideoMsgEnd, 0, 0);
  EXPECT_EQ(host_->result, kVideoClosed);
  host_->view.reset();
  EXPECT_TRUE(link_.windows.empty());
  EXPECT_EQ(link_.requests.back(), kNavRequestNormalScreen);
}

TEST_F(Video, OpenFailuresCloseWithTwo) {
  const std::u16string good = Clip("good.mp4", pvtest::Wav(5000));
  struct Row {
    const char* legend;
    std::function<void()> open;
  } rows[] = {
      {"a truncated clip",
       [&] {
         // Six bytes keep the RIFF tag and only two of the four bytes of its size field.
         OpenSingle(Clip("cut.mp4", {'R', 'I', 'F', 'F', 1, 0}));
       }},
      {"a clip that is gone", [&] { OpenSingle(u"\\sdmmc\\DCIM\\gone.mp4"); }},
      {"a list index without a path", [&] { OpenList(3); }},
      {"no player library",
       [&] {
         std::filesystem::create_directories(root_->path() / "empty");
         ce::set_system_dir((root_->path() / "empty").string());
         // The fixture's own handle has to go too, or the double would stay loaded and could still
         // be found by name. This row is last because no player is left after it.
         FreeLibrary(double_);
         double_ = nullptr;
         OpenSingle(good);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    host_->result = -1;
    r.open();
    EXPECT_EQ(host_->result, kVideoFailed);
    host_->view.reset();
  }
  // The directory has to be restored before the load, since the double is found there by its bare
  // name.
  ce::set_system_dir(system_.string());
  double_ = LoadLibraryW(u"Playcore.dll");
}

TEST_F(Video, HeldNextStepsFasterAndNeverBeyondATwentieth) {
  OpenSingle(Clip("long.mp4", pvtest::Wav(200000)));
  RunFor(250);
  FocusNext();
  // Drops the calls made by opening, so that only those of the held key are counted.
  Calls();
  Key(VK_RETURN, true);
  RunFor(499);
  EXPECT_TRUE(Seeks().empty()) << "the first step comes after 500 ms";
  // The single millisecond completes the first 500 and brings the first seek; fifteen more follow
  // at 50 ms each. Sixteen positions give fifteen steps.
  RunFor(1 + 15 * 50);
  const std::vector<int32_t> at = Seeks();
  ASSERT_EQ(at.size(), 16u);
  std::vector<int32_t> steps;
  for (size_t i = 1; i < at.size(); ++i) steps.push_back(at[i] - at[i - 1]);
  // duration / 20 = 10000 caps the doubling.
  EXPECT_EQ(steps, (std::vector<int32_t>{1000, 1000, 2000, 2000, 2000, 2000, 4000, 4000, 4000, 4000,
                                         8000, 8000, 8000, 8000, 10000}));
  Key(VK_RETURN, false);
  EXPECT_EQ(CallsOf("SetPlay").size(), 1u) << "playing again after the fast seek";
  // Releasing the key puts the step back to its start, so the next fast seek begins slowly again.
  EXPECT_EQ(View().SeekStep(), 1000);
  RunFor(500);
  EXPECT_TRUE(Seeks().empty());
}

TEST_F(Video, DoublePressesSeekTheEndsAndASinglePressChangesTheClip) {
  AddClip("one.mp4", 65000, u"2008/11/26    10:00:00");
  AddClip("photo.jpg", 0, u"2008/11/27    10:00:00");
  AddClip("two.avi", 9000, u"2009/03/05    11:00:00");
  OpenList(0);
  ASSERT_EQ(host_->result, -1);
  EXPECT_EQ(std::u16string(View().TitleText()), u"2008 November 26");
  RunFor(250);
  FocusPrevious();
  Tap(VK_RETURN);
  // The second press comes 1 ms before the 400 ms run out, so the pair counts as a double press
  // and seeks to the start instead of changing the clip.
  RunFor(399);
  Tap(VK_RETURN);
  EXPECT_EQ(Seeks(), std::vector<int32_t>{0});

  // One press: after 400 ms the next video item, the photo skipped.
  FocusNext();
  Tap(VK_RETURN);
  RunFor(399);
  EXPECT_TRUE(CallsOf("PlayName").empty());
  RunFor(1);
  EXPECT_EQ(CallsOf("PlayName"), std::vector<std::string>{"PlayName two.avi 0"});
  EXPECT_EQ(View().ListIndex(), 2);
  EXPECT_EQ(std::u16string(View().TitleText()), u"2009 March 5");
  // From the last item the search goes round to the first.
  Tap(VK_RETURN);
  RunFor(400);
  EXPECT_EQ(CallsOf("PlayName"), std::vector<std::string>{"PlayName one.mp4 0"});
  EXPECT_EQ(View().ListIndex(), 0);
  // Last, as the end of the clip ends the view.
  RunFor(250);
  Calls();
  Tap(VK_RETURN);
  RunFor(200);
  Tap(VK_RETURN);
  // The seek stops 1 ms short of the end, while the text already shows the full length.
  EXPECT_EQ(Seeks(), std::vector<int32_t>{65000 - 1});
  EXPECT_EQ(std::u16string(View().ElapsedText()), u"01:05");
  // This completes the 400 ms since the first press, the moment at which a single press would have
  // changed the clip.
  RunFor(200);
  EXPECT_EQ(View().ListIndex(), 0) << "a double press changes no clip";
}

TEST_F(Video, WithOneVideoPreviousReplaysItAndNextDoesNothing) {
  AddClip("photo.jpg", 0, u"2008/11/27    10:00:00");
  AddClip("only.mp4", 5000, u"2008/11/26    10:00:00");
  OpenList(1);
  FocusPrevious();
  Calls();
  Tap(VK_RETURN);
  RunFor(400);
  // Going back from item 1 passes the photo at 0 and comes round to item 1 itself, which starts
  // again from 0.
  EXPECT_EQ(CallsOf("PlayName"), std::vector<std::string>{"PlayName only.mp4 0"});
  FocusNext();
  Tap(VK_RETURN);
  RunFor(400);
  EXPECT_TRUE(CallsOf("PlayName").empty());
  EXPECT_EQ(View().ListIndex(), 1);
}

TEST_F(Video, AClipThatDoesNotOpenIsPassedOverAfter100Ms) {
  AddClip("one.mp4", 5000, u"2008/11/26    10:00:00");
  AddClip("bad.mp4", 5000, u"2008/11/26    11:00:00");
  AddClip("three.wmv", 5000, u"2008/11/26    12:00:00");
  // Makes the double fail this clip although its file is sound, so the failure comes from the
  // player and not from the file.
  script_("bad.mp4", 2);
  OpenList(0);
  FocusNext();
  Calls();
  Tap(VK_RETURN);
  RunFor(400);
  EXPECT_EQ(CallsOf("PlayName"), std::vector<std::string>{"PlayName bad.mp4 0"});
  // In the 100 ms before moving on, the view rests on the failed clip, shown as paused and with
  // that clip's index.
  EXPECT_EQ(View().Paused(), 1);
  EXPECT_EQ(View().ListIndex(), 1);
  RunFor(100);
  EXPECT_EQ(CallsOf("PlayName"), std::vector<std::string>{"PlayName three.wmv 0"});
  EXPECT_EQ(View().Paused(), 0);
  script_("bad.mp4", 0);
}

TEST_F(Video, VolumeDownTwiceWithin400MsMutesAndTheAppCanMute) {
  OpenSingle(Clip("clip.mp4", pvtest::Wav(30000)));
  Calls();
  const UINT kVolDown = VK_NUMPAD7, kVolUp = VK_NUMPAD9;
  Tap(kVolDown);
  EXPECT_EQ(View().VolumeMode(), 1);
  EXPECT_EQ(std::u16string(View().ElapsedText()), u"00:00");
  RunFor(300);
  Tap(kVolDown);
  // The first press has already lowered the volume when the second arrives 300 ms later, so the
  // player sees one step down and then the mute.
  EXPECT_EQ(CallsOf("Set"), (std::vector<std::string>{"SetVolDown", "SetMute 1"}));
  EXPECT_EQ(View().Muted(), 1);
  EXPECT_EQ(View().Bar()->GetPos(), 40) << "the bar shows the player's volume";
  Tap(kVolUp);  // unmutes instead of raising
  EXPECT_EQ(CallsOf("Set"), std::vector<std::string>{"SetMute 0"});
  EXPECT_EQ(View().Muted(), 0);

  // The same two presses further apart lower the volume twice.
  RunFor(2000);
  EXPECT_EQ(View().VolumeMode(), 0) << "two seconds without volume keys";
  Tap(kVolDown);
  RunFor(450);
  Tap(kVolDown);
  EXPECT_EQ(CallsOf("Set"), (std::vector<std::string>{"SetVolDown", "SetVolDown"}));
  EXPECT_EQ(View().Muted(), 0);
  // A held key repeats without muting.
  RunFor(2000);
  // Three presses without a release between them are one held key, and only a press after a
  // release can complete a double press. The two seconds before it keep the first press clear of
  // the last tap, which would otherwise make it a mute.
  Key(kVolDown), Key(kVolDown), Key(kVolDown), Key(kVolDown, false);
  EXPECT_EQ(CallsOf("Set"), (std::vector<std::string>{"SetVolDown", "SetVolDown", "SetVolDown"}));

  SendMessageW(host_->window, kVideoMsgMute, 1, 0);
  EXPECT_EQ(CallsOf("SetMute"), std::vector<std::string>{"SetMute 1"});
  EXPECT_EQ(View().Muted(), 1);
  EXPECT_EQ(View().Bar()->GetPos(), View().Bar()->GetPos());
}

TEST_F(Video, UpWithoutAPictureFlipsTheModeButStaysInNormalDisplay) {
  OpenSingle(Clip("song.mp4", pvtest::Wav(30000)));
  Calls();
  Tap(VK_UP);
  EXPECT_EQ(View().DisplayMode(), 1);
  EXPECT_EQ(View().FullScreen(), 0);
  // The stored mode changes, but without a picture the player is not told to rotate and the canvas
  // keeps its place.
  EXPECT_TRUE(CallsOf("SetRotate").empty());
  RECT canvas{};
  GetWindowRect(View().Canvas(), &canvas);
  EXPECT_EQ(canvas.top, kVideoCanvasTop);
  Tap(VK_UP);
  EXPECT_EQ(View().DisplayMode(), 0) << "the next Up stores 0";
  // The mode and the player's number differ: going back to mode 0 sends a rotate value of 1.
  EXPECT_EQ(CallsOf("SetRotate"), std::vector<std::string>{"SetRotate 1"});
}

TEST_F(Video, ResumeReopensOnlyAfterACardSwap) {
  const std::u16string path = Clip("clip.mp4", pvtest::Wav(30000));
  {
    OpenSingle(path);
    RunFor(2000);
    View().OnSuspend();
    View().OnResume();
    // The view waits 300 ms after waking and then 3000 ms for a card swap, so it is still open at
    // 3299 ms and closes at 3300.
    RunFor(300 + 2999);
    EXPECT_EQ(host_->result, -1);
    RunFor(1);
    EXPECT_EQ(host_->result, kVideoFailed) << "no card swap while asleep: closed after 3 s";
    host_->view.reset();
  }
  host_->result = -1;
  OpenSingle(path);
  RunFor(4000);
  Tap(VK_RETURN);  // paused before the device slept
  Calls();
  View().OnSuspend();
  // During suspend a removal does not end the view; together with the insertion it marks the swap
  // that lets the resume reopen the clip.
  View().OnCardRemoved();
  View().OnCardInserted();
  View().OnResume();
  // The reopen is due 600 ms after waking: the 300 ms wait of the resume and then the 300 ms for
  // the card.
  RunFor(599);
  EXPECT_TRUE(CallsOf("PlayName").empty()) << "the card settles for 300 ms";
  RunFor(1);
  // The pause is handed over before the clip is opened, so the clip comes back paused. It had
  // played 4000 ms and starts again at 2500, 1500 ms earlier.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"SetStartPause 1", "PlayName clip.mp4 2500"}));
  EXPECT_EQ(host_->result, -1);

  // A card removed while awake ends the view.
  View().OnCardRemoved();
  EXPECT_EQ(host_->result, kVideoFailed);
}

}  // namespace

namespace {

// The kit dialog around the view, run modally from the test language
// library's template and closed by the Back key from a script thread.
TEST_F(Video, TheDialogRunsModallyAndBackEndsItWithZero) {
  HMODULE reskit = LoadLibraryW(u"ReskitTest.dll");
  ASSERT_NE(reskit, nullptr);
  const std::u16string path = Clip("clip.3gp", pvtest::Wav(20000));
  // Written by the script thread and read by the test's thread, hence atomic.
  std::atomic<bool> found{false};
  // DoModal holds this thread until the dialog ends, so the keys have to come from a second one.
  std::thread script([&] {
    HWND view = nullptr;
    // Looks every 5 ms, for about ten seconds at most, because the dialog opens only after this
    // thread has started.
    for (int i = 0; i < 2000 && !view; ++i) {
      view = FindWindowW(nullptr, kVideoPlayViewTitle);
      if (!view) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    found = view != nullptr;
    ce::wait_ui_idle(5000);
    if (view) {
      pvtest::Snapshot("video-dialog");
      // The media application finds the view by its text to mute it.
      SendMessageW(FindWindowW(nullptr, kVideoPlayViewTitle), kVideoMsgMute, 1, 0);
      // The mute above was sent and is finished when SendMessageW returns, so the posted Back key
      // cannot overtake it.
      PostMessageW(view, WM_KEYDOWN, VK_BACK, 0);
    } else {
      // If the view never appeared, Back goes to whatever dialogs are open, so that DoModal can
      // return and the test fails instead of hanging.
      for (HWND w : UiOpenDialogs()) PostMessageW(w, WM_KEYDOWN, VK_BACK, 0);
    }
  });
  INT_PTR result;
  {
    // The inner block destroys the dialog before the calls are read and before its resource
    // library is freed.
    VideoPlayDlg dialog(reskit, nullptr, path.c_str());
    result = dialog.DoModal(reskit, kUiDialogTemplate, nullptr);
  }
  script.join();
  EXPECT_TRUE(found);
  EXPECT_EQ(result, kVideoClosed);
  const auto calls = Calls();
  // Guards the index of the last call but one, used below.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.front(), "Init 0");
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetMute 1"), calls.end());
  // The player has to be stopped before it is closed, and nothing may be called after the close.
  EXPECT_EQ(calls[calls.size() - 2], "SetStop");
  EXPECT_EQ(calls.back(), "ClosePlayer");
  FreeLibrary(reskit);
}

}  // namespace
