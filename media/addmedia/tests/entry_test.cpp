// A host loads "Importly.dll" by name and runs the add-media menu with its
// shared objects over a catalogue on the card: the entry points' results
// with and without a live menu, the buttons against the card and the
// catalogue, and the camera's outcomes through a camera stand-in that calls
// back with a JPEG the test writes, as the navigation program receives them.
#include <gtest/gtest.h>

#include "media/playerbinding.h"
#include "media/ptrcontainers.h"
#include "media/uidialogs.h"
#include "addmedia.h"
#include "ce/cardmount.h"
#include "ce/storemgr.h"
#include "support/addmediafixture.h"

namespace {

using amtest::NavRequest;

typedef void (*StubSetPathFn)(const WCHAR* path, int32_t terminated);
typedef void (*StubResetFn)();
typedef void (*StubFailInitFn)(int32_t fail);
typedef void (*StubLogFn)(char* buffer, int32_t size);
typedef void (*StubSetErrorFn)(const WCHAR* title, const WCHAR* text, int32_t kind);

// The menu's buttons: pick photo, pick recording, take photo, record video,
// record voice, by the middle of each.
constexpr POINT kButtons[5] = {{115, 83}, {115, 121}, {115, 176}, {115, 213}, {115, 252}};
enum { kPickPhoto, kPickRecording, kTakePhoto, kRecordVideo, kRecordVoice };

class Importly : public amtest::AddMediaTest {
 protected:
  void SetUp() override {
    AddMediaTest::SetUp();
    // Loaded once for the program: the kit's never-freed singletons inside
    // the library would count as leaks each time it is unloaded.
    static HMODULE module = LoadLibraryW(IMPORTLY_MODULE);
    ASSERT_NE(module, nullptr);
    init_ = reinterpret_cast<AddMediaInitFn>(GetProcAddress(module, IMPORTLY_INIT_EXPORT));
    exist_ = reinterpret_cast<AddMediaExistFn>(GetProcAddress(module, IMPORTLY_EXIST_EXPORT));
    show_ = reinterpret_cast<AddMediaShowFn>(GetProcAddress(module, IMPORTLY_SHOW_EXPORT));
    ASSERT_TRUE(init_ && exist_ && show_);
    stacks_.Add(&hostOwn_);  // another library's stack, already there
  }

  int Run() {
    return init_(resources_, nullptr, manager_, client_.get(), &camera_, &nav_, nullptr, &stacks_);
  }
  // The library's stack in the host's list while a run lasts.
  AddMediaDialogStack* Stack() {
    return stacks_.Count() >= 2 ? static_cast<AddMediaDialogStack*>(stacks_.GetAt(1)) : nullptr;
  }
  int32_t OpenDialogs() {
    AddMediaDialogStack* s = Stack();
    return s ? s->count() : 0;
  }
  HWND Menu() {
    AddMediaDialogStack* s = Stack();
    return s ? s->at(0) : nullptr;
  }
  // From the script thread: waits until the menu is up and settled.
  HWND WaitMenu() {
    HWND menu = nullptr;
    amtest::WaitFor([&] { return (menu = Menu()) != nullptr; });
    ce::wait_ui_idle(5000);
    return menu;
  }
  static bool Enabled(int which) {
    HWND w = At(kButtons[which].x, kButtons[which].y);
    return w && IsWindowEnabled(w);
  }
  static void Tap(int which) {
    ce::input_pen(ce::Pen::kDown, kButtons[which].x, kButtons[which].y);
    ce::wait_ui_idle(5000);
    ce::input_pen(ce::Pen::kUp, kButtons[which].x, kButtons[which].y);
    ce::wait_ui_idle(5000);
  }
  // Taps take photo and waits for the camera stand-in's window.
  HWND StartCamera() {
    Tap(kTakePhoto);
    HWND camera = nullptr;
    amtest::WaitFor([&] { return (camera = FindWindowW(u"SnapcoreStub", nullptr)) != nullptr; });
    ce::wait_ui_idle(5000);
    return camera;
  }
  template <class Fn>
  Fn Stub(const char* name) {
    HMODULE m = GetModuleHandleW(u"Snapcore.dll");
    return m ? reinterpret_cast<Fn>(GetProcAddress(m, name)) : nullptr;
  }
  // The camera reports a capture: 74 with the parameter and the path.
  void Capture(HWND camera, WPARAM outcome, const std::u16string& path, bool terminated = true) {
    Stub<StubSetPathFn>("SnapcoreStubSetPath")(path.c_str(), terminated ? 1 : 0);
    PostMessageW(camera, WM_APP, 74, LPARAM(outcome));
    ce::wait_ui_idle(5000);
  }
  std::string CameraLog() {
    char buffer[4096] = {};
    if (auto log = Stub<StubLogFn>("SnapcoreStubLog")) log(buffer, sizeof buffer);
    return buffer;
  }
  bool HostListUnchanged() { return stacks_.Count() == 1 && stacks_.GetAt(0) == &hostOwn_; }
  // Ends whatever runs so the call can return.
  void CloseRun() {
    if (HWND menu = Menu()) PostMessageW(menu, kUiMsgCloseDialogs, 0, 0);
  }

  AddMediaInitFn init_ = nullptr;
  AddMediaExistFn exist_ = nullptr;
  AddMediaShowFn show_ = nullptr;
  CMPtrArray stacks_{nullptr};
  int hostOwn_ = 0;
};

TEST_F(Importly, EntryResultsFollowTheLiveMenu) {
  // Before any run: nothing to show, no window touched.
  EXPECT_EQ(exist_(nullptr), 0);
  EXPECT_EQ(show_(), 0);
  std::atomic<int> existing{-1}, shown{-1}, listed{0}, opened{0};
  std::atomic<bool> added{false};
  int other = 0;
  script_ = std::thread([&] {
    HWND menu = WaitMenu();
    if (!menu) return;
    existing = exist_(nullptr);
    ShowWindow(menu, SW_HIDE);
    shown = show_();
    ce::wait_ui_idle(5000);
    listed = nav_.Listed(menu) ? 1 : 0;
    opened = OpenDialogs();
    // Another library joins the host's list after this one.
    added = stacks_.Add(&other) == 2;
    Snapshot("menu");
    CloseRun();
  });
  EXPECT_EQ(Run(), 1);
  script_.join();
  EXPECT_EQ(existing, 1);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(listed, 1) << "the menu's window was on the navigation link while open";
  EXPECT_EQ(opened, 1);
  // Only the library's own entry leaves the host's list: the one added
  // after it stays.
  ASSERT_TRUE(added);
  ASSERT_EQ(stacks_.Count(), 2);
  EXPECT_EQ(stacks_.GetAt(0), &hostOwn_);
  EXPECT_EQ(stacks_.GetAt(1), &other);
  // After the run: no live menu again.
  EXPECT_EQ(exist_(nullptr), 0);
  EXPECT_EQ(show_(), 0);
}

TEST_F(Importly, ButtonsFollowTheCardAndTheCatalogue) {
  struct Case {
    const char* legend;
    bool card, photo, recording;
    bool expected[5];
  };
  // In this order: each case adds to the catalogue of the one before.
  const Case cases[] = {
      {"an empty catalogue: only new media", true, false, false, {false, false, true, true, true}},
      {"photos and recordings: everything", true, true, true, {true, true, true, true, true}},
      {"the card taken out: nothing can be done",
       false,
       false,
       false,
       {false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    if (c.photo) AddFile("SDMMC/DCIM/IMG_0001.jpg", pvtest::Photo(64, 48, 1));
    if (c.recording) AddRecording("Rec_0001.aac", 1000, 0, 0, u"");
    if (!c.card) std::filesystem::remove_all(Host("SDMMC"));
    bool seen[5] = {};
    script_ = std::thread([&] {
      HWND menu = WaitMenu();
      if (!menu) return;
      if (!c.card) {
        PostMessageW(menu, kUiMsgCardRemoved, 0, 0);
        ce::wait_ui_idle(5000);
      }
      for (int b = 0; b < 5; ++b) seen[b] = Enabled(b);
      CloseRun();
    });
    EXPECT_EQ(Run(), 1);
    script_.join();
    for (int b = 0; b < 5; ++b) EXPECT_EQ(seen[b], c.expected[b]) << "button " << b;
  }
}

TEST_F(Importly, APhotoKeptForMoreEnablesPickingAndOneToFinishEndsTheRun) {
  std::vector<NavRequest> first, second;
  std::atomic<bool> pickBefore{true}, pickAfter{false}, menuStayed{false};
  std::string log;
  script_ = std::thread([&] {
    if (!WaitMenu()) return;
    pickBefore = Enabled(kPickPhoto);
    HWND camera = StartCamera();
    if (!camera) return CloseRun();
    const size_t from = nav_.Count();
    WriteBytes(Host("SDMMC/My Pictures/IMG_0001.jpg"), pvtest::Photo(320, 240, 2));
    Capture(camera, 505, u"\\SDMMC\\My Pictures\\IMG_0001.jpg");
    amtest::WaitFor([&] { return nav_.Count() >= from + 3; });
    ce::wait_ui_idle(5000);
    first = nav_.Since(from);
    menuStayed = Menu() != nullptr && FindWindowW(u"SnapcoreStub", nullptr) == nullptr;
    pickAfter = Enabled(kPickPhoto);
    Snapshot("menu-after-photo");

    camera = StartCamera();
    if (!camera) return CloseRun();
    const size_t again = nav_.Count();
    WriteBytes(Host("SDMMC/My Pictures/IMG_0002.jpg"), pvtest::Photo(320, 240, 3));
    Capture(camera, 503, u"\\SDMMC\\My Pictures\\IMG_0002.jpg");
    amtest::WaitFor([&] { return nav_.Count() >= again + 3 && !Menu(); });
    second = nav_.Since(again);
    log = CameraLog();
  });
  EXPECT_EQ(Run(), 1);
  script_.join();
  EXPECT_FALSE(pickBefore) << "the catalogue had no photo";
  EXPECT_TRUE(pickAfter);
  EXPECT_TRUE(menuStayed);
  ASSERT_EQ(first.size(), 3u);
  const int32_t id = first[0].id;
  EXPECT_GT(id, 0);
  EXPECT_EQ(first, (std::vector<NavRequest>{{1325, id}, {206, id}, {1136, -1}}));
  ASSERT_EQ(second.size(), 3u);
  const int32_t id2 = second[0].id;
  EXPECT_GT(id2, id);
  EXPECT_EQ(second, (std::vector<NavRequest>{{1325, id2}, {205, id2}, {1136, -1}}));
  // Each launch told the navigation program first; each outcome closed
  // the camera.
  const auto all = nav_.Requests();
  EXPECT_EQ(std::count(all.begin(), all.end(), NavRequest{1135, -1}), 2);
  EXPECT_EQ(std::count(all.begin(), all.end(), NavRequest{1134, -1}), 2);
  EXPECT_NE(log.find("Init mode 1 review 0 language 3 host"), std::string::npos) << log;
  size_t closes = 0;
  for (size_t at = log.find("Uninit 0 1"); at != std::string::npos;
       at = log.find("Uninit 0 1", at + 1))
    ++closes;
  EXPECT_GE(closes, 2u) << log;
  EXPECT_TRUE(HostListUnchanged());
  // The new photo folder joined the catalogue's scan and holds both.
  EXPECT_TRUE(std::filesystem::is_directory(Host("SDMMC/My Pictures")));
}

// A capture the card or the catalogue does not hold is not attached: the
// menu says so, the camera is closed, the run goes on.
TEST_F(Importly, ACaptureThatIsNotThereOrNotTakenIsNotAttached) {
  struct Case {
    const char* legend;
    const char* file;      // written before the callback, null: none
    const char16_t* path;  // as the camera hands it
    bool terminated;
    bool fullCard;
  };
  const Case cases[] = {
      {"the file is not on the card", nullptr, u"\\SDMMC\\My Pictures\\IMG_0009.jpg", true, false},
      {"the path has no terminator in the camera's buffer", "SDMMC/My Pictures/AAAA.jpg", u"",
       false, false},
      {"the catalogue does not take the file", "SDMMC/My Pictures/IMG_0001.raw",
       u"\\SDMMC\\My Pictures\\IMG_0001.raw", true, false},
      {"the card is full: the photo's write fails", "SDMMC/My Pictures/IMG_0002.jpg",
       u"\\SDMMC\\My Pictures\\IMG_0002.jpg", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::vector<NavRequest> seen;
    std::atomic<int> told{0};
    script_ = std::thread([&] {
      if (!WaitMenu()) return;
      HWND camera = StartCamera();
      if (!camera) return CloseRun();
      const size_t from = nav_.Count();
      if (c.file) {
        const std::u16string device = Device(c.file);
        if (c.fullCard) ce::fail_file_writes_from(1);
        // Written as the camera writes it; a failed write leaves no file.
        HANDLE f =
            CreateFileW(device.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        const auto bytes = pvtest::Photo(64, 48, 4);
        DWORD written = 0;
        const bool whole = f != INVALID_HANDLE_VALUE &&
                           WriteFile(f, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
                           written == bytes.size();
        if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
        if (!whole) DeleteFileW(device.c_str());
        ce::fail_file_writes_from(0);
      }
      Capture(camera, 505, c.path, c.terminated);
      // The menu's message: a second dialog over it.
      amtest::WaitFor([&] { return OpenDialogs() >= 2; }, 5000);
      told = OpenDialogs();
      Snapshot("capture-not-attached");
      if (AddMediaDialogStack* s = Stack())
        PostMessageW(s->at(s->count() - 1), WM_COMMAND, IDOK, 0);
      amtest::WaitFor([&] { return nav_.Count() > from; }, 5000);
      ce::wait_ui_idle(5000);
      seen = nav_.Since(from);
      CloseRun();
    });
    EXPECT_EQ(Run(), 1);
    script_.join();
    EXPECT_EQ(told, 2) << "the menu says the capture was not attached";
    EXPECT_EQ(seen, (std::vector<NavRequest>{{1136, -1}}));
  }
}

TEST_F(Importly, ACameraThatDoesNotStartSendsNothing) {
  std::vector<NavRequest> seen;
  std::atomic<bool> stayed{false};
  script_ = std::thread([&] {
    HWND menu = WaitMenu();
    if (!menu) return;
    // The camera library is loaded on the first launch; fail it from there.
    Tap(kRecordVideo);
    amtest::WaitFor([&] { return FindWindowW(u"SnapcoreStub", nullptr) != nullptr; });
    HWND camera = FindWindowW(u"SnapcoreStub", nullptr);
    if (!camera) return CloseRun();
    PostMessageW(camera, WM_APP, 515, 0);  // the user closes it
    ce::wait_ui_idle(5000);
    const size_t from = nav_.Count();
    Stub<StubFailInitFn>("SnapcoreStubFailInit")(1);
    Tap(kTakePhoto);
    seen = nav_.Since(from);
    stayed = Menu() == menu;
    Stub<StubFailInitFn>("SnapcoreStubFailInit")(0);
    CloseRun();
  });
  EXPECT_EQ(Run(), 1);
  script_.join();
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(seen.empty()) << seen.size();
  // The video launch and the user's close: 1135, 1134, then 1136.
  const auto all = nav_.Requests();
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(all[0], (NavRequest{1135, -1}));
  EXPECT_EQ(all[1], (NavRequest{1134, -1}));
  EXPECT_EQ(all[2], (NavRequest{1136, -1}));
  EXPECT_TRUE(std::filesystem::is_directory(Host("SDMMC/My Video")));
}

// Outcomes that end the camera's run without a file: the camera is closed,
// 1136 goes out and the menu stays. 504 and 507 (the camera closed its
// input) count as the user closing it.
TEST_F(Importly, CameraRunsEndedWithoutAFileCloseTheCameraAndKeepTheMenu) {
  struct Case {
    const char* legend;
    UINT message;
    LPARAM parameter;
    int32_t errorKind;  // message 513: the error record's kind
  };
  const Case cases[] = {
      {"the user leaves (514)", 514, 0, 0},
      {"the camera ends (515)", 515, 0, 0},
      {"the photo review closed its input (74/504)", 74, 504, 0},
      {"the clip review closed its input (74/507)", 74, 507, 0},
      {"no card, and none comes while the kit asks (513)", 513, 0, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::vector<NavRequest> seen;
    std::atomic<bool> stayed{false}, cameraGone{false};
    std::string log;
    script_ = std::thread([&] {
      HWND menu = WaitMenu();
      if (!menu) return;
      HWND camera = StartCamera();
      if (!camera) return CloseRun();
      Stub<StubResetFn>("SnapcoreStubReset")();
      const size_t from = nav_.Count();
      if (c.message == 513)
        Stub<StubSetErrorFn>("SnapcoreStubSetError")(u"Camera", u"No card", c.errorKind);
      PostMessageW(camera, WM_APP, c.message, c.parameter);
      ce::wait_ui_idle(5000);
      if (c.message == 513) {
        // The kit's no-card dialog: its one button means no card came.
        amtest::WaitFor([&] { return OpenDialogs() >= 2; }, 5000);
        if (AddMediaDialogStack* s = Stack())
          PostMessageW(s->at(s->count() - 1), WM_COMMAND, IDCANCEL, 0);
      }
      amtest::WaitFor([&] { return nav_.Count() > from; }, 5000);
      ce::wait_ui_idle(5000);
      seen = nav_.Since(from);
      stayed = Menu() == menu;
      cameraGone = FindWindowW(u"SnapcoreStub", nullptr) == nullptr;
      log = CameraLog();
      CloseRun();
    });
    EXPECT_EQ(Run(), 1);
    script_.join();
    EXPECT_EQ(seen, (std::vector<NavRequest>{{1136, -1}}));
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(cameraGone);
    EXPECT_NE(log.find("Uninit 0 1"), std::string::npos) << log;
  }
}

// The host's music plays when a camera is asked for: the question comes
// first; No leaves the music and starts nothing, Yes lets the player go and
// the camera opens after the 300 ms retry.
TEST_F(Importly, TakingAPhotoWhileMusicPlaysAsksFirst) {
  // Held here too, so its log outlives the binding's unload.
  HMODULE held = LoadLibraryW(u"TunedriveTest.dll");
  ASSERT_NE(held, nullptr);
  PlayerBinding player(client_.get());
  ASSERT_EQ(player.Bind(nullptr, nullptr, 0, u"TunedriveTest.dll"), 1);
  auto log = reinterpret_cast<const char* (*)()>(GetProcAddress(held, "TunedriveLog"));
  ASSERT_NE(log, nullptr);
  for (INT_PTR answer : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(answer == IDOK ? "yes" : "no");
    player.Play();
    ASSERT_EQ(player.GetPlayState(), 1);
    std::atomic<bool> asked{false}, started{false};
    std::atomic<int64_t> waited{0};
    std::string heard;
    script_ = std::thread([&] {
      if (!WaitMenu()) return;
      Tap(kTakePhoto);
      amtest::WaitFor([&] { return OpenDialogs() >= 2; }, 5000);
      asked = OpenDialogs() >= 2;
      const auto t0 = std::chrono::steady_clock::now();
      if (AddMediaDialogStack* s = Stack())
        PostMessageW(s->at(s->count() - 1), WM_COMMAND, WPARAM(answer), 0);
      started = amtest::WaitFor([&] { return FindWindowW(u"SnapcoreStub", nullptr) != nullptr; },
                                answer == IDOK ? 5000 : 1000);
      waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - t0)
                   .count();
      if (HWND camera = FindWindowW(u"SnapcoreStub", nullptr)) {
        PostMessageW(camera, WM_APP, 514, 0);
        ce::wait_ui_idle(5000);
      }
      heard = log();
      CloseRun();
    });
    EXPECT_EQ(
        init_(resources_, nullptr, manager_, client_.get(), &camera_, &nav_, &player, &stacks_), 1);
    script_.join();
    EXPECT_TRUE(asked);
    if (answer == IDOK) {
      EXPECT_TRUE(started);
      EXPECT_GE(waited, 290) << "the camera waits out the player's 300 ms";
      EXPECT_NE(heard.find("UnInit"), std::string::npos) << heard;
      EXPECT_EQ(player.module, nullptr) << "the binding is let go";
    } else {
      EXPECT_FALSE(started);
      EXPECT_EQ(heard.find("UnInit"), std::string::npos) << heard;
      EXPECT_EQ(player.GetPlayState(), 1) << "the music plays on";
    }
  }
  FreeLibrary(held);
}

}  // namespace

namespace {

std::vector<uint16_t> MenuScreen() { return ce::screen_host().frame_buffer().copy(); }

// The screen once it stays the same (thumbnails come from the engine's
// own thread, after the window's idle).
std::vector<uint16_t> SettledScreen() {
  std::vector<uint16_t> last = MenuScreen();
  for (int i = 0; i < 40; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ce::wait_ui_idle(5000);
    std::vector<uint16_t> now = MenuScreen();
    if (now == last) return now;
    last = std::move(now);
  }
  return last;
}

}  // namespace

// The kit's language message rewords the menu and the pick lists in front
// from the new language library, and back; a list opened after the change
// takes the new library too.
TEST_F(Importly, ALanguageChangeRewordsTheMenuAndThePickLists) {
  AddFile("SDMMC/DCIM/IMG_0001.jpg", pvtest::Photo(64, 48, 1));
  AddRecording("Rec_0001.aac", 1000, 0, 0, u"");
  HMODULE second = LoadLibraryW(u"ImportlyResTest2.dll");
  ASSERT_NE(second, nullptr);
  struct Screen {
    const char* name;
    int button;  // opens it from the menu; -1 the menu itself
    bool changed = false, restored = false, opened = false;
  };
  Screen screens[] = {
      {"menu", -1}, {"photo pick list", kPickPhoto}, {"recording pick list", kPickRecording}};
  std::vector<uint16_t> pickedInSecond, pickedInFirst;
  script_ = std::thread([&] {
    if (!WaitMenu()) return;
    for (Screen& s : screens) {
      if (s.button >= 0) {
        Tap(s.button);
        amtest::WaitFor([&] { return OpenDialogs() >= 2; }, 5000);
        ce::wait_ui_idle(5000);
      }
      s.opened = OpenDialogs() == (s.button < 0 ? 1 : 2);
      HWND front = Stack() ? Stack()->at(Stack()->count() - 1) : nullptr;
      const auto before = SettledScreen();
      PostMessageW(front, kUiMsgLanguage, 0, reinterpret_cast<LPARAM>(second));
      ce::wait_ui_idle(5000);
      s.changed = MenuScreen() != before;
      Snapshot(std::string("language-") + (s.button < 0 ? "menu" : std::to_string(s.button)));
      PostMessageW(front, kUiMsgLanguage, 0, reinterpret_cast<LPARAM>(resources_));
      ce::wait_ui_idle(5000);
      s.restored = SettledScreen() == before;
      if (s.button >= 0) {
        PostMessageW(front, WM_KEYDOWN, VK_BACK, 0);
        amtest::WaitFor([&] { return OpenDialogs() == 1; }, 5000);
        ce::wait_ui_idle(5000);
      }
    }
    // The menu in the second language: the photo list opened now is too.
    HWND menu = Menu();
    PostMessageW(menu, kUiMsgLanguage, 0, reinterpret_cast<LPARAM>(second));
    ce::wait_ui_idle(5000);
    for (auto* shot : {&pickedInSecond, &pickedInFirst}) {
      Tap(kPickPhoto);
      amtest::WaitFor([&] { return OpenDialogs() >= 2; }, 5000);
      *shot = SettledScreen();
      if (Stack() && Stack()->count() >= 2)
        PostMessageW(Stack()->at(Stack()->count() - 1), WM_KEYDOWN, VK_BACK, 0);
      amtest::WaitFor([&] { return OpenDialogs() == 1; }, 5000);
      PostMessageW(menu, kUiMsgLanguage, 0, reinterpret_cast<LPARAM>(resources_));
      ce::wait_ui_idle(5000);
    }
    CloseRun();
  });
  EXPECT_EQ(Run(), 1);
  script_.join();
  FreeLibrary(second);
  for (const Screen& s : screens) {
    SCOPED_TRACE(s.name);
    EXPECT_TRUE(s.opened);
    EXPECT_TRUE(s.changed);
    EXPECT_TRUE(s.restored);
  }
  ASSERT_FALSE(pickedInSecond.empty());
  EXPECT_NE(pickedInSecond, pickedInFirst) << "the list took the menu's language";
}

// The three buttons for new media say the card is read-only and start
// nothing; the two pick buttons still open their lists.
TEST_F(Importly, OnAReadOnlyCardNewMediaIsRefusedAndPickingStillWorks) {
  AddFile("SDMMC/DCIM/IMG_0001.jpg", pvtest::Photo(64, 48, 1));
  AddRecording("Rec_0001.aac", 1000, 0, 0, u"");
  int told[5] = {}, opened[5] = {};
  std::string log;
  script_ = std::thread([&] {
    if (!WaitMenu()) return;
    ce::set_card_read_only(true);
    for (int b : {kTakePhoto, kRecordVideo, kRecordVoice, kPickPhoto, kPickRecording}) {
      Tap(b);
      amtest::WaitFor([&] { return OpenDialogs() >= 2; }, 2000);
      ce::wait_ui_idle(5000);
      // The menu's message box, or the pick list, over the menu.
      (b >= kTakePhoto ? told : opened)[b] = OpenDialogs();
      if (b == kTakePhoto) Snapshot("read-only-card");
      if (AddMediaDialogStack* s = Stack(); s && s->count() >= 2) {
        HWND top = s->at(s->count() - 1);
        PostMessageW(top, WM_COMMAND, IDOK, 0);
        PostMessageW(top, WM_KEYDOWN, VK_BACK, 0);
      }
      amtest::WaitFor([&] { return OpenDialogs() == 1; }, 5000);
      ce::wait_ui_idle(5000);
    }
    ce::set_card_read_only(false);
    log = CameraLog();
    CloseRun();
  });
  EXPECT_EQ(Run(), 1);
  script_.join();
  ce::set_card_read_only(false);
  for (int b : {kTakePhoto, kRecordVideo, kRecordVoice}) EXPECT_EQ(told[b], 2) << "button " << b;
  for (int b : {kPickPhoto, kPickRecording}) EXPECT_EQ(opened[b], 2) << "button " << b;
  EXPECT_EQ(log.find("Init"), std::string::npos) << "the camera started: " << log;
  EXPECT_EQ(FindWindowW(u"SnapcoreStub", nullptr), nullptr);
}

// Record voice with too little room on the card for a recording: the menu
// says so and the recorder does not open; with room it does.
TEST_F(Importly, RecordVoiceWithoutRoomSaysSoAndOpensNoRecorder) {
  struct Case {
    const char* legend;
    uint64_t freeBytes;
    bool recorder;
  };
  const Case cases[] = {
      {"no room above the reserve", 20480, false},
      {"under a second of recording time", 20480 + 6000, false},
      {"just over a second", 20480 + 6100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ce::set_store_size(u"DSK2:", c.freeBytes + (1ull << 20), 1, c.freeBytes);
    int32_t capacity = -1, dialogs = 0;
    bool recorderShown = false;
    script_ = std::thread([&] {
      if (!WaitMenu()) return;
      capacity = int32_t(AddMediaRecordingCapacity());
      Tap(kRecordVoice);
      amtest::WaitFor([&] { return OpenDialogs() >= 2; }, 5000);
      ce::wait_ui_idle(5000);
      dialogs = OpenDialogs();
      recorderShown = FindWindowW(nullptr, u"RecorderWnd") != nullptr;
      if (!c.recorder) Snapshot("no-room-for-a-recording");
      for (int i = 0; i < 3 && OpenDialogs() >= 2; ++i) {
        HWND top = Stack()->at(Stack()->count() - 1);
        PostMessageW(top, WM_COMMAND, IDOK, 0);
        PostMessageW(top, WM_KEYDOWN, VK_BACK, 0);
        amtest::WaitFor([&] { return OpenDialogs() == 1; }, 3000);
      }
      CloseRun();
    });
    EXPECT_EQ(Run(), 1);
    script_.join();
    EXPECT_EQ(capacity > 999, c.recorder) << capacity;
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(recorderShown, c.recorder) << "the message box in its place";
  }
  ce::set_store_size(u"DSK2:", 0, 512, 0);
}

// The menu's buttons, 225 x 33 at x 3, show their whole face: an odd-wide
// button's rows once slid a pixel each and left the end of its last row
// black (a dark corner at the lower right).
TEST_F(Importly, TheMenuButtonsShowTheirWholeFaces) {
  constexpr int32_t kTops[5] = {67, 105, 160, 197, 236};
  int32_t off[5] = {-1, -1, -1, -1, -1};
  script_ = std::thread([&] {
    if (!WaitMenu()) return;
    const auto pixel = [](int32_t x, int32_t y) {
      return ce::screen_host().frame_buffer().pixel(x, y);
    };
    for (int b = 0; b < 5; ++b) {
      // The face right of the text, against the last row's end.
      const uint16_t face = pixel(3 + 215, kTops[b] + 16);
      off[b] = 0;
      for (int32_t x = 3 + 150; x < 3 + 225; ++x) off[b] += pixel(x, kTops[b] + 32) != face;
    }
    CloseRun();
  });
  EXPECT_EQ(Run(), 1);
  script_.join();
  for (int b = 0; b < 5; ++b) EXPECT_EQ(off[b], 0) << "button " << b;
}
