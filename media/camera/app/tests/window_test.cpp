// The camera window under a fake host: where it opens, its language
// library and start failures, the keys through the view states with
// snapshots, every view action, the idle end, the card and Camera.ini.
#include <filesystem>
#include <thread>

#include "ce/clock.h"
#include "ce/hostlink.h"
#include "hostfixture.h"
#include "media/sysprofile.h"

namespace camapp {
namespace {

using camtest::Call;

// The tests drive the window through the fixture's Init, Key and Action, then read State(), Info()
// and calls_, the list of callbacks the host received. In Uninit the second argument decides what
// survives: 1 ends the window, so that FindWindowW no longer finds it, while 0 only hides it and
// the next Init gets the same window back. A test that loops over cases therefore closes with 1
// before the next round.
class CameraWindow : public camtest::HostTest {};

TEST_F(CameraWindow, OpensAsATopmostPopupBelowTheStatusBarInBothModes) {
  DefaultLibrary();
  // Init takes photo as 1, yet State()->Mode counts the other way: photo 1 gives Mode 0 and
  // ViewState 0, photo 0 gives Mode 1 and ViewState 3.
  for (int32_t photo : {1, 0}) {
    SCOPED_TRACE(photo);
    // The two checks below compare the whole list, so requests left from the round before would
    // fail them.
    ce::clear_update_requests();
    HWND w = Init(photo, 1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(FindWindowW(u"LUMIVEX_CAMERA", nullptr), w);
    RECT r{};
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 0);
    // The window starts at row 23 and is 297 high, so it ends at 23 + 297 = 320, the bottom of the
    // screen.
    EXPECT_EQ(r.top, 23);
    EXPECT_EQ(r.right - r.left, 240);
    EXPECT_EQ(r.bottom - r.top, 297);
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(State()->Mode, photo ? 0 : 1);
    EXPECT_EQ(State()->ViewState, photo ? 0 : 3);
    EXPECT_EQ(State()->CameraZoom, 1);
    EXPECT_TRUE(Info().cardWritable);
    EXPECT_EQ(ce::update_requests(), std::vector<uint32_t>{0xF23A38C8u});
    CameraApp_Uninit(0, 1);
    EXPECT_EQ(FindWindowW(u"LUMIVEX_CAMERA", nullptr), nullptr);
    EXPECT_EQ(ce::update_requests(), (std::vector<uint32_t>{0xF23A38C8u, 0xF23A38C4u}));
  }
  EXPECT_TRUE(Calls(kCamMsgHostMessage).empty());
}

TEST_F(CameraWindow, WithoutALanguageLibraryNothingStarts) {
  // DefaultLibrary() is not called here, so neither the library of language 7 nor the default one
  // is in the program's folder. The title and text expected below thus cannot have come from a
  // language library.
  EXPECT_EQ(Init(1, 1, 7), nullptr);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].message, kCamMsgHostMessage);
  EXPECT_EQ(calls_[0].word, 0u);
  EXPECT_EQ(calls_[0].title, u"Error");
  EXPECT_EQ(calls_[0].text, u"Failed to Load Resource Dll!");
  EXPECT_EQ(calls_[0].kind, kHostMsgPlain);
  EXPECT_EQ(FindWindowW(u"LUMIVEX_CAMERA", nullptr), nullptr);
  EXPECT_FALSE(GetCameraWindowInfo(nullptr));
}

TEST_F(CameraWindow, LanguageLibrariesComeFromTheProgramsFolderWithTheDefaultAsFallback) {
  DefaultLibrary();
  ASSERT_NE(Init(1, 1, 9), nullptr);  // no Snapres9.dll: the default
  // The language reported is the one in use, not the one asked for: 9 was requested and 1 is
  // answered.
  EXPECT_EQ(Info().language, 1);
  const HMODULE first = Info().resources;
  // Suspending with 0 keeps the library loaded, which is what lets the next start be compared by
  // its module handle.
  CameraApp_Uninit(0, 0);
  ASSERT_NE(Init(1, 1, 1), nullptr);  // the same index: not loaded again
  EXPECT_EQ(Info().resources, first);
  CameraApp_Uninit(0, 0);
  Library("Snapres7Cam.dll", "Snapres7.dll");
  ASSERT_NE(Init(1, 1, 7), nullptr);
  EXPECT_EQ(Info().language, 7);
  EXPECT_NE(Info().resources, nullptr);
  // A library of that name elsewhere on the search path is not taken:
  // only the program's folder counts.
  CameraApp_Uninit(0, 1);
  // Both libraries leave the program's folder, so the copy made below in the other folder is the
  // only one a start could find.
  std::filesystem::remove(program_ / "Snapres.dll");
  std::filesystem::remove(program_ / "Snapres7.dll");
  const std::filesystem::path elsewhere =
      root_->path().parent_path() / (root_->path().filename().string() + "_search");
  std::filesystem::create_directories(elsewhere);
  std::filesystem::copy_file(std::filesystem::path(CAMAPP_TEST_LIBS) / "SnapresCam.dll",
                             elsewhere / "Snapres.dll");
  ce::set_system_dir(elsewhere.string());
  // This load is the control for the check that follows: it proves that the copy is valid and
  // reachable by name, so a refused Init can only be due to the folder rule. The module is freed
  // again, as one still loaded under that name could be picked up by Init.
  HMODULE found = LoadLibraryW(u"Snapres.dll");  // the search order would find it
  ASSERT_NE(found, nullptr);
  FreeLibrary(found);
  calls_.clear();
  EXPECT_EQ(Init(1, 1, 1), nullptr);
  // The folder is put back before the next ASSERT, because a failing ASSERT returns from the test
  // at once and would skip it.
  ce::set_system_dir("");
  std::filesystem::remove_all(elsewhere);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].text, u"Failed to Load Resource Dll!");
}

TEST_F(CameraWindow, StartFailuresAreToldWithTheLibrarysTexts) {
  DefaultLibrary();
  // Each case breaks one limit by a single byte and leaves the other with plenty of room. 0x1FFFFF
  // is 2097151, one below 2 MiB; 307199 is one below 300 x 1024. The text expected then shows
  // which check refused the start.
  struct {
    const char* what;
    uint32_t memory;
    uint64_t free;
    const char16_t* text;
  } cases[] = {
      {"under 2 MiB of free memory", 0x1FFFFF, 64u << 20, u"Not enough memory"},
      {"the card's photo folder under 300 KB", 64u << 20, 307199, u"Not enough room on the card"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    calls_.clear();
    ce::set_available_physical_memory(c.memory);
    SetFree(c.free);
    EXPECT_EQ(Init(1, 1), nullptr);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].word, 0u);
    EXPECT_EQ(calls_[0].title, u"Camera error");
    EXPECT_EQ(calls_[0].text, c.text);
    // A refused start must leave no window and no state behind, or the next case would resume it
    // instead of starting anew.
    EXPECT_FALSE(GetCameraWindowInfo(nullptr));
    EXPECT_EQ(FindWindowW(u"LUMIVEX_CAMERA", nullptr), nullptr);
  }
  // Exactly 2 MiB and 300 KB start.
  ce::set_available_physical_memory(0x200000);
  SetFree(307200);
  EXPECT_NE(Init(1, 1), nullptr);
}

TEST_F(CameraWindow, KeysWalkTheViewStates) {
  DefaultLibrary();
  HWND w = Init(1, 1);
  ASSERT_NE(w, nullptr);
  Snapshot("photo_preview");
  // One key, the view state expected after it and the snapshot to take, if there is one. The steps
  // build on each other: each begins in the state the step before it left, so their order cannot
  // be changed freely.
  struct Step {
    UINT key;
    int32_t state;
    const char* snap;
  };
  // The same key means different things by state. Down moves through the menu in state 2, while in
  // the preview Up and Down change the photo size, so the last step works only because Escape has
  // led back to state 0.
  const Step photo[] = {
      {13, 2, "photo_main_review"},  // a photo
      {40, 2, nullptr},              // down the menu
      {8, 7, "photo_full_review"},   // Back: full screen
      {97, 2, nullptr},              // numpad 1: back to the menu
      {18, 7, nullptr},              // Alt
      {96, 2, nullptr},              // numpad 0
      {27, 0, nullptr},              // Escape, answered OK: deleted
      {38, 0, nullptr},              // Up: the size before
  };
  for (const Step& s : photo) {
    SCOPED_TRACE(s.key);
    Key(w, s.key);
    EXPECT_EQ(State()->ViewState, s.state);
    if (s.snap) Snapshot(s.snap);
  }
  // Without a stored setting the size starts at 3, and one Up steps it back to 2.
  EXPECT_EQ(State()->PhotoResolution, 2);
  // A hot key carries its key in the high word.
  EXPECT_EQ(SendMessageW(w, WM_HOTKEY, 0, LPARAM(99) << 16), 1);
  // Key 105 zooms in and 36 zooms out, from 1 to 2 and back, by the same path as a key pressed in
  // the window.
  SendMessageW(w, WM_HOTKEY, 0, LPARAM(105) << 16);
  EXPECT_EQ(State()->CameraZoom, 2);
  SendMessageW(w, WM_HOTKEY, 0, LPARAM(36) << 16);
  EXPECT_EQ(State()->CameraZoom, 1);
  EXPECT_EQ(Key(w, 99), 1);  // numpad 3 is swallowed
  EXPECT_EQ(Key(w, 235), 1);
  // The answer does not tell whether a key did anything: 105 answers 0 and still zooms, while 99
  // and 235 answer 1.
  EXPECT_EQ(Key(w, 105), 0);
  EXPECT_EQ(State()->CameraZoom, 2);
  Key(w, 113);
  EXPECT_EQ(State()->CameraZoom, 1);
  EXPECT_FALSE(std::filesystem::exists(Device("SDMMC/My Pictures/Image_00001.jpg")));
  CameraApp_Uninit(0, 1);

  // The second argument chooses the review state. With 0 a finished recording lands in state 5,
  // with 1 in state 6; for photos the pair is 1 and 2.
  w = Init(0, 0);
  ASSERT_NE(w, nullptr);
  Snapshot("video_preview");
  const int32_t resolution = State()->PhotoResolution;
  Key(w, 38);  // Up in the video preview: no size changes
  EXPECT_EQ(State()->PhotoResolution, resolution);
  // Enter starts the recording and 101 stops it. Escape in full screen (state 7) only returns to
  // the review; in the review itself it asks whether to discard the clip, as the step after this
  // table shows.
  const Step video[] = {
      {13, 4, "recording"}, {101, 5, "video_review"}, {100, 5, nullptr}, {8, 7, nullptr},
      {27, 5, nullptr},     {18, 7, nullptr},         {97, 5, nullptr},
  };
  for (const Step& s : video) {
    SCOPED_TRACE(s.key);
    Key(w, s.key);
    EXPECT_EQ(State()->ViewState, s.state);
    if (s.snap) Snapshot(s.snap);
  }
  answer_ = 0;  // Escape answered Cancel: the clip and the state stay
  Key(w, 27);
  EXPECT_EQ(State()->ViewState, 5);
  EXPECT_TRUE(std::filesystem::exists(Device("SDMMC/My Video/Video_00001.mp4")));
  const auto asked = Calls(kCamMsgHostMessage);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back().kind, kHostMsgQuestion);
  EXPECT_EQ(asked.back().text, u"Discard the clip and close?");
  EXPECT_EQ(asked.back().title, u"Discard");
  // Back in a preview asks the host to leave.
  State()->ViewState = 3;
  calls_.clear();
  Key(w, 8);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].message, kCamMsgLeave);
  EXPECT_EQ(calls_[0].word, 0u);
}

// Preview frames leave the driver's rectangle alone: only window rows 0-39
// and 220-296 (screen rows 23-62 and 243-319) are drawn.
TEST_F(CameraWindow, PreviewFramesDrawOnlyTheBandsAroundTheLivePicture) {
  DefaultLibrary();
  HWND w = Init(1, 1);
  ASSERT_NE(w, nullptr);
  auto& fb = ce::screen_host().frame_buffer();
  // The driver paints no live picture while its preview frame is held.
  uint16_t* live = nullptr;
  ASSERT_EQ(CamGetPreviewFrame(camapp::CaptureDriverHandle(), &live), 0);
  {
    // The lock covers only the fill and is released at the end of this block, before DrawFrame
    // draws. 0x1234 is a marker: a pixel that still holds it afterwards was not drawn.
    std::lock_guard lk(fb.lock());
    for (int32_t i = 0; i < fb.width() * fb.height(); ++i) fb.pixels()[i] = 0x1234;
  }
  ASSERT_EQ(DrawFrame(nullptr), 1);
  for (int32_t y = 23; y < 320; ++y) {
    // Window rows 40 to 219 lie 23 lower on the screen, at 63 to 242. There all 240 pixels must
    // keep the marker; in the other rows one changed pixel is enough to count as drawn.
    const bool preview = y >= 63 && y < 243;
    int32_t kept = 0;
    for (int32_t x = 0; x < 240; ++x) kept += fb.pixel(x, y) == 0x1234;
    if (preview)
      EXPECT_EQ(kept, 240) << "screen row " << y;
    else
      EXPECT_LT(kept, 240) << "screen row " << y;
  }
  CamReleasePreviewFrame(camapp::CaptureDriverHandle());
  // A review frame is drawn whole, the still in rows 40 to 219.
  Key(w, 13);
  ASSERT_EQ(State()->ViewState, 2);
  // Screen row 123 is window row 100, inside the picture area the preview had left untouched.
  EXPECT_NE(fb.pixel(120, 23 + 100), 0x1234);
}

// One action sent from one state, with what it must cause: the state after it, calls to the host,
// closed input and the fate of the file. The fields notice and asked are one-sided: when they are
// false or null, nothing checks that no such message came.
struct ActionCase {
  UINT code;
  int32_t fromState;
  int32_t main;
  int32_t request;  // host request of message 74, 0 none
  bool notice;      // the file notice first
  int32_t toState;
  bool inputClosed;
  bool deleted;
  // The word 0 is a real answer (2072 leaves with 0, 2060 with 1), so none has to be -1.
  int32_t leave;  // 514's word, -1 none
  const char16_t* asked;
};

TEST_F(CameraWindow, EveryViewActionDoesWhatItsCodeSays) {
  DefaultLibrary();
  // Keeping and deleting differ in what follows. 2050 gives the notice, then request 510, returns
  // to state 0 and the file stays; 2051 asks, removes the file and sends no request. 2067 appears
  // twice because stopping a recording ends in 6 or 5 depending on main. 2099 stands for a code
  // without an action: nothing may change.
  const ActionCase cases[] = {
      {2048, 2, 1, 0, false, 2, false, false, -1, nullptr},
      {2049, 2, 1, 0, false, 7, false, false, -1, nullptr},
      {2050, 2, 1, 510, true, 0, false, false, -1, nullptr},
      {2051, 2, 1, 0, false, 0, false, true, -1, u"Delete this photo?"},
      {2052, 2, 1, 501, true, 2, false, false, -1, nullptr},
      {2053, 2, 1, 504, true, 2, true, false, -1, nullptr},
      {2057, 1, 0, 503, true, 1, false, false, -1, nullptr},
      {2058, 1, 0, 505, true, 1, false, false, -1, nullptr},
      {2059, 1, 0, 0, false, 0, false, true, -1, nullptr},
      {2060, 1, 0, 0, false, 1, false, true, 1, u"Discard the photo and close?"},
      {2062, 6, 1, 511, true, 3, false, false, -1, nullptr},
      {2063, 6, 1, 0, false, 3, false, true, -1, u"Delete this clip?"},
      {2064, 6, 1, 502, true, 6, false, false, -1, nullptr},
      {2065, 6, 1, 507, true, 6, true, false, -1, nullptr},
      {2069, 5, 0, 506, true, 5, false, false, -1, nullptr},
      {2070, 5, 0, 508, true, 5, false, false, -1, nullptr},
      {2071, 5, 0, 0, false, 3, false, true, -1, nullptr},
      {2072, 5, 0, 0, false, 5, false, true, 0, u"Discard the clip and close?"},
      {2067, 4, 1, 0, false, 6, false, false, -1, nullptr},
      {2067, 4, 0, 0, false, 5, false, false, -1, nullptr},
      {2099, 2, 1, 0, false, 2, false, false, -1, nullptr},
  };
  for (const ActionCase& c : cases) {
    SCOPED_TRACE(c.code);
    SCOPED_TRACE(c.main);
    // States 3 to 6 belong to video. State 7 is shared with photos, but no case starts there.
    const bool video = c.fromState >= 3;
    HWND w = Init(video ? 0 : 1, c.main);
    ASSERT_NE(w, nullptr);
    Key(w, 13);  // a photo, or a recording started
    // For video the second Enter stops the recording and opens the review. A case starting from
    // state 4 needs it still running and so skips this. Photos are in review after the first
    // Enter, and key 0 leaves them there.
    if (c.fromState != 4) Key(w, video ? 13 : 0);
    ASSERT_EQ(State()->ViewState, c.fromState == 7 ? 7 : c.fromState);
    // Copied before the action, because the checks below concern the file the action worked on,
    // whatever the state holds afterwards.
    const std::u16string file = State()->CurrentFile;
    calls_.clear();
    Action(w, c.code);
    EXPECT_EQ(State()->ViewState, c.toState);
    EXPECT_EQ(Info().inputClosed != 0, c.inputClosed);
    const auto requests = Calls(kCamMsgHostRequest);
    if (c.request) {
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(requests[0].word, WPARAM(c.request));
      EXPECT_EQ(requests[0].path, file);
    } else {
      EXPECT_TRUE(requests.empty());
    }
    const auto messages = Calls(kCamMsgHostMessage);
    if (c.notice) {
      // Order matters here: the host hears of the saved file before it is asked to do something
      // with it. The notice's title is the file name without folder and extension.
      ASSERT_GE(calls_.size(), 2u);
      EXPECT_EQ(calls_[0].kind, kHostMsgFileNotice);
      EXPECT_EQ(calls_[0].text, u"Saved");
      EXPECT_EQ(calls_[0].title, video ? u"Video_00001" : u"Image_00001");
      EXPECT_EQ(calls_[1].message, kCamMsgHostRequest);
    }
    if (c.asked) {
      ASSERT_FALSE(messages.empty());
      EXPECT_EQ(messages[0].kind, kHostMsgQuestion);
      EXPECT_EQ(messages[0].text, c.asked);
    }
    const auto leave = Calls(kCamMsgLeave);
    EXPECT_EQ(leave.size(), c.leave >= 0 ? 1u : 0u);
    if (c.leave >= 0 && !leave.empty()) {
      EXPECT_EQ(leave[0].word, WPARAM(c.leave));
    }
    // The device path becomes one below the test's folder: \SDMMC\My Video\Video_00001.mp4 loses
    // its first backslash and the others turn into slashes.
    const std::string host = ce::to_utf8(file.substr(1));
    std::string relative = host;
    for (char& ch : relative)
      if (ch == '\\') ch = '/';
    EXPECT_EQ(!std::filesystem::exists(Device(relative)), c.deleted) << relative;
    CameraApp_Uninit(0, 1);
    // File numbers continue from the stored settings and the files present, so both folders and
    // Camera.ini go. Otherwise the next case would not get the number 00001 it expects.
    std::filesystem::remove_all(Device("SDMMC/My Pictures"));
    std::filesystem::remove_all(Device("SDMMC/My Video"));
    std::filesystem::remove(Device("HDD/USER/Camera.ini"));
  }
}

TEST_F(CameraWindow, PreviewActionsTakeRecordZoomAndRunTheSettingsSteps) {
  DefaultLibrary();
  // Each case starts from zoom 1 and size 3, so the last two columns show what changed. 2054 moves
  // the size from 3 round to 0 in photo mode and leaves it alone in video mode; 2074 at zoom 1
  // stays at 1.
  const struct {
    UINT code;
    int32_t photo;
    int32_t toState;
    int32_t settingsFlag;  // 516's pointer argument, -1 none
    int32_t zoom, resolution;
  } cases[] = {
      {2055, 1, 2, -1, 1, 3}, {2066, 0, 4, -1, 1, 3}, {2054, 1, 0, -1, 1, 0},
      {2054, 0, 3, -1, 1, 3}, {2073, 1, 0, -1, 2, 3}, {2074, 1, 0, -1, 1, 3},
      {2056, 1, 0, 1, 1, 3},  {2068, 0, 3, 0, 1, 3},  {2075, 0, 3, 0, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    SCOPED_TRACE(c.photo);
    HWND w = Init(c.photo, 1);
    ASSERT_NE(w, nullptr);
    calls_.clear();
    Action(w, c.code);
    EXPECT_EQ(State()->ViewState, c.toState);
    EXPECT_EQ(State()->CameraZoom, c.zoom);
    EXPECT_EQ(State()->PhotoResolution, c.resolution);
    const auto done = Calls(kCamMsgSettingsDone);
    ASSERT_EQ(done.size(), c.settingsFlag >= 0 ? 1u : 0u);
    if (c.settingsFlag >= 0) {
      EXPECT_EQ(done[0].word, 0u);
      // The pointer argument carries a plain number, the mode: 1 for photo, 0 for video.
      EXPECT_EQ(done[0].pointer, LPARAM(c.settingsFlag));
    }
    CameraApp_Uninit(0, 1);
    // The size changed by 2054 would otherwise be read back by the next Init and spoil its
    // starting value of 3.
    std::filesystem::remove(Device("HDD/USER/Camera.ini"));
  }
}

TEST_F(CameraWindow, KeepWithoutAHostWindowReturnsWithoutARequest) {
  DefaultLibrary();
  // The callback is given although the host window is null, so an empty calls_ below means that
  // nothing was sent, not that nobody listened.
  HWND w = CameraApp_Init(nullptr, nullptr, 1, 1, 1, &HostTest::Callback,
                          reinterpret_cast<LPARAM>(this));
  ASSERT_NE(w, nullptr);
  camtest::Pump();
  Key(w, 13);
  calls_.clear();
  Action(w, 2050);
  EXPECT_EQ(State()->ViewState, 0);
  EXPECT_TRUE(calls_.empty());
  answer_ = 0;
  Key(w, 13);
  Action(w, 2051);  // Cancel keeps the photo and the state
  EXPECT_EQ(State()->ViewState, 2);
}

TEST_F(CameraWindow, ClipsPlayWithThePlayerBesideTheProgram) {
  DefaultLibrary();
  HWND w = Init(0, 1);
  ASSERT_NE(w, nullptr);
  Key(w, 13);
  Key(w, 13);
  ASSERT_EQ(State()->ViewState, 6);
  Action(w, 2061);  // no player: nothing happens
  EXPECT_EQ(State()->ViewState, 6);
  // Suspending is enough for the player to be looked for again: it is put in place meanwhile, and
  // the same action then finds it.
  CameraApp_Uninit(0, 0);
  Library("PicshowCam.dll", "Picshow.dll");
  w = Init(0, 1);
  Key(w, 13);
  Key(w, 13);
  Action(w, 2061);
  // GetModuleHandleW does not load anything, so a handle here proves that the action loaded the
  // player and that it is still loaded.
  HMODULE player = GetModuleHandleW(u"Picshow.dll");
  ASSERT_NE(player, nullptr);
  auto last =
      reinterpret_cast<const char16_t* (*)(int*)>(GetProcAddress(player, "PicshowLastPath"));
  ASSERT_NE(last, nullptr);
  int calls = 0;
  EXPECT_EQ(std::u16string(last(&calls)), std::u16string(State()->CurrentFile));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(State()->ViewState, 6);
}

TEST_F(CameraWindow, AnIdleCameraEndsAfterNinetySecondsButNotWhileRecording) {
  DefaultLibrary();
  // Time moves only when the test advances it, so ninety seconds pass at once. The clock runs on
  // from case to case, so the idle time has to count from each start.
  ce::VirtualClockScope clock(1000);
  struct {
    int32_t photo;
    bool record;
    size_t ends;
  } cases[] = {{1, false, 1}, {0, false, 1}, {0, true, 0}};
  for (const auto& c : cases) {
    // Gives each case its own number: 2, 0 and 1.
    SCOPED_TRACE(c.photo * 2 + c.record);
    calls_.clear();
    HWND w = Init(c.photo, 1);
    ASSERT_NE(w, nullptr);
    if (c.record) Key(w, 13);
    for (int i = 0; i < 44; ++i) {  // 88 s: not yet
      ce::virtual_clock_advance(2000);
      camtest::Pump();
    }
    EXPECT_TRUE(Calls(kCamMsgEnded).empty());
    // Another 60 s, up to 148 s in all. The limit of 90 s is passed early on, which leaves time
    // for a wrongly repeated end to show up in the count.
    for (int i = 0; i < 30; ++i) {
      ce::virtual_clock_advance(2000);
      camtest::Pump();
    }
    const auto ended = Calls(kCamMsgEnded);
    ASSERT_EQ(ended.size(), c.ends);  // the timer stops after it
    if (c.ends) {
      EXPECT_EQ(ended[0].word, WPARAM(c.photo));
    }
    CameraApp_Uninit(0, 1);
  }
}

TEST_F(CameraWindow, TheCardsRemovalAndArrivalAreAnswered) {
  DefaultLibrary();
  HWND w = Init(0, 1);
  ASSERT_NE(w, nullptr);
  Key(w, 13);
  ASSERT_EQ(State()->ViewState, 4);
  calls_.clear();
  ASSERT_EQ(ce::hostlink::control({"card", "out"})[0], "ok");
  // Under the daemon the test does not post the removal itself; exactly one notice is expected
  // below. The message is queued, so it takes the Pump to deliver it, unlike the SendMessageW
  // calls further down.
  if (!ce::hostlink::under_daemon()) PostMessageW(HWND_BROADCAST, WM_DEVICECHANGE, 0x8004, 0);
  camtest::Pump();
  EXPECT_EQ(State()->ViewState, 3);  // stopped, back to the preview
  const auto notices = Calls(kCamMsgHostMessage);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, kHostMsgCardRemoved);
  EXPECT_EQ(notices[0].title, u"");
  EXPECT_EQ(notices[0].text, u"");
  ASSERT_EQ(ce::hostlink::control({"card", "in"})[0], "ok");
  // A locked card arrives: photos are refused until a writable one comes.
  ce::set_card_read_only(true);
  calls_.clear();
  SendMessageW(w, WM_DEVICECHANGE, 0x8000, 0);
  EXPECT_FALSE(Info().cardWritable);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].text, u"The card is locked");
  EXPECT_EQ(calls_[0].title, u"Video camera");
  // With a writable card Enter would start a recording and give state 4; staying in 3 shows the
  // refusal.
  Key(w, 13);
  EXPECT_EQ(State()->ViewState, 3);
  ce::set_card_read_only(false);
  SendMessageW(w, WM_DEVICECHANGE, 0x8000, 0);
  EXPECT_TRUE(Info().cardWritable);
  EXPECT_GT(State()->ShownSeconds, 0u);
}

TEST_F(CameraWindow, TheCloseRequestStopsARecordingAndEndsTheCamera) {
  DefaultLibrary();
  HWND w = Init(0, 0);
  ASSERT_NE(w, nullptr);
  Key(w, 13);
  calls_.clear();
  SendMessageW(w, kCamWmClose, 0, 0);
  // Exactly two calls, in this order: request 511 for the clip just stopped, then the end. There
  // is no question and no file notice, although action 2062 gives a notice before the same
  // request.
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[0].message, kCamMsgHostRequest);
  EXPECT_EQ(calls_[0].word, 511u);
  EXPECT_EQ(calls_[1].message, kCamMsgEnded);
  EXPECT_EQ(calls_[1].word, 0u);
  EXPECT_EQ(State()->ViewState, 5);
  EXPECT_FALSE(IsWindowVisible(w));
  Key(w, 13);  // input is closed
  EXPECT_EQ(State()->ViewState, 5);
}

TEST_F(CameraWindow, ClosingWritesCameraIniAndSuspendingDoesNot) {
  DefaultLibrary();
  HWND w = Init(1, 1);
  ASSERT_NE(w, nullptr);
  Key(w, 13);
  // Keeping the photo is what makes the stored file index 1.
  Action(w, 2050);
  Key(w, 40);  // the next size
  // Remembered now, to be compared with the value read back from the file at the end.
  const int32_t resolution = State()->PhotoResolution;
  ce::clear_update_requests();
  CameraApp_Uninit(0, 0);
  CameraApp_Uninit(0, 0);  // the second finds it closing
  EXPECT_EQ(ce::update_requests(), std::vector<uint32_t>{0xF23A38C4u});
  // A missing file passes, and so does one of at most two bytes, which has no room for more than
  // the byte order mark.
  EXPECT_FALSE(std::filesystem::exists(Device("HDD/USER/Camera.ini")) &&
               std::filesystem::file_size(Device("HDD/USER/Camera.ini")) > 2);
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_EQ(Init(1, 1), w);  // the same window resumes
  CameraApp_Uninit(0, 1);
  const auto bytes = camtest::ReadBytes(Device("HDD/USER/Camera.ini"));
  ASSERT_GE(bytes.size(), 2u);
  // FF FE is the byte order mark of little-endian UTF-16.
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFE);
  SysProfile* store = SysProfileOpen(kCameraIniPath);
  ASSERT_NE(store, nullptr);
  // Both start with values the checks do not expect, so a read that reports success without
  // storing anything is noticed.
  int32_t index = 0, size = -1;
  SysProfileItem a{u"PHOTO_PARAM", u"PhotoFileIndex", &index, kSysProfileInteger, 4};
  SysProfileItem b{u"PHOTO_PARAM", u"PhotoResolution", &size, kSysProfileInteger, 4};
  EXPECT_EQ(SysProfileRead(store, &a), 1);
  EXPECT_EQ(SysProfileRead(store, &b), 1);
  SysProfileClose(store);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(size, resolution);
  CameraApp_Uninit(0, 1);  // no window: nothing
}

}  // namespace
}  // namespace camapp

namespace camapp {
namespace {

// The hosts load the camera library by name and reach its two exports.
TEST_F(CameraWindow, HostsLoadTheLibraryByNameAndOpenItsWindow) {
  DefaultLibrary();
  HMODULE snapcore = LoadLibraryW(u"Snapcore.dll");
  ASSERT_NE(snapcore, nullptr);
  auto init =
      reinterpret_cast<decltype(&CameraApp_Init)>(GetProcAddress(snapcore, "CameraApp_Init"));
  auto uninit =
      reinterpret_cast<decltype(&CameraApp_Uninit)>(GetProcAddress(snapcore, "CameraApp_Uninit"));
  ASSERT_NE(init, nullptr);
  ASSERT_NE(uninit, nullptr);
  ASSERT_NE(init, &CameraApp_Init);  // the library's own, not this program's
  HWND w = init(host_, nullptr, 0, 1, 1, &HostTest::Callback, reinterpret_cast<LPARAM>(this));
  ASSERT_NE(w, nullptr);
  camtest::Pump();
  EXPECT_EQ(FindWindowW(u"LUMIVEX_CAMERA", nullptr), w);
  // The library keeps its own camera state, so State() and Info() say nothing about this window.
  // The test judges it by the answers to messages and by the callbacks.
  EXPECT_FALSE(GetCameraWindowInfo(nullptr));  // this program's camera stays closed
  EXPECT_EQ(SendMessageW(w, WM_KEYDOWN, 99, 0), 1);
  SendMessageW(w, WM_KEYDOWN, 8, 0);  // Back in the video preview: leave
  ASSERT_EQ(Calls(kCamMsgLeave).size(), 1u);
  EXPECT_EQ(Calls(kCamMsgLeave)[0].word, 0u);
  // The window has to be ended by the library's own function and before FreeLibrary; a window left
  // open would have its procedure in unloaded code.
  uninit(0, 1);
  EXPECT_EQ(FindWindowW(u"LUMIVEX_CAMERA", nullptr), nullptr);
  FreeLibrary(snapcore);
}

}  // namespace
}  // namespace camapp

namespace camapp {
namespace {

// The input runner's script plays keys and a tap into the device as its
// keys and pen make them, while this thread runs the camera's message loop.
TEST_F(CameraWindow, AnInputScriptWalksThePhotoScreens) {
  DefaultLibrary();
  HWND w = Init(1, 0);
  ASSERT_NE(w, nullptr);
  // A private message that ends the loop below. The loop checks for it before dispatching, so the
  // window never sees it.
  constexpr UINT kDone = WM_APP + 77;
  std::string error;
  bool ran = false;
  // The script waits for the window to become idle, which needs the message loop running, so it
  // gets a thread of its own. That thread writes ran and error, and they are read only after
  // join().
  std::thread script([&] {
    ce::wait_ui_idle(5000);
    // Enter takes a photo, Down moves to the second line, Alt shows the
    // photo full screen and back; a tap on the first line ("View") asks for
    // the full screen again.
    ran = ce::run_ui_script("key 13\nidle\nkey 40\nidle", &error);
    if (ran) Snapshot("script_photo_review");
    ran = ran && ce::run_ui_script("key 18\nidle", &error);
    if (ran) Snapshot("script_full_review");
    ran = ran && ce::run_ui_script("key 18\nidle\ntap 100 197\nidle", &error);
    // Posted even when a step failed, since the loop below would otherwise wait forever.
    PostMessageW(w, kDone, 0, 0);
  });
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    if (m.message == kDone) break;
    DispatchMessageW(&m);
  }
  script.join();
  ASSERT_TRUE(ran) << error;
  EXPECT_EQ(State()->ViewState, 7);
  EXPECT_TRUE(std::filesystem::exists(ce::snapshot_dir() + "/camera/script_full_review.png"));
}

}  // namespace
}  // namespace camapp
