// The recorder reached from the media application with the built
// libraries in its system folder ("Importly.dll", "Voxdeck.dll", the
// recording library's stand-in as "Voxcap.dll", the player double as
// "Playcore.dll"): Add Media's record button records, saves Rec_0001.aac
// and the navigation window is asked for its position (1325, posted)
// before it is given the file (copy-data 205); the Recorder button runs
// the recorder view library, whose place action sends 1325 and 202.
#include <unistd.h>

#include <chrono>
#include <thread>

#include "ce/uiscript.h"
#include "media/uidialogs.h"
#include "sonapixfixture.h"

namespace sonapixtest {
namespace {

namespace fs = std::filesystem;

// What the navigation window saw, in order, and whether a posted 1325 was
// already waiting when each copy-data arrived.
struct PeerNote {
  UINT message;
  uint32_t code;
  bool positionQueued;
  std::u16string path;
};
std::vector<PeerNote>& PeerNotes() {
  static std::vector<PeerNote> notes;
  return notes;
}
LRESULT CALLBACK PeerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    MSG queued{};
    const bool waiting = PeekMessageW(&queued, w, 1325, 1325, PM_NOREMOVE) != FALSE;
    std::u16string path;
    if (cds->lpData && cds->cbData >= 2)
      path.assign(static_cast<const char16_t*>(cds->lpData), cds->cbData / 2);
    path = path.substr(0, path.find(u'\0'));
    PeerNotes().push_back({m, uint32_t(cds->dwData), waiting, path});
  } else if (m == 1325) {
    PeerNotes().push_back({m, 0, false, {}});
  }
  return NavProc(w, m, wp, lp);
}

// The system folder of this program's recorder tests: the stand-ins with
// the built libraries over them, made once and removed at exit.
struct SystemFolder {
  SystemFolder() {
    path = fs::temp_directory_path() / ("sonapix_recorder_" + std::to_string(getpid()));
    fs::create_directories(path);
    for (const auto& entry : fs::directory_iterator(SONAPIX_STUBS))
      fs::copy_file(entry.path(), path / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
    for (auto [from, as] :
         std::vector<std::pair<const char*, const char*>>{{"Importly.dll", "Importly.dll"},
                                                          {"Voxdeck.dll", "Voxdeck.dll"},
                                                          {"VoxcapDouble.dll", "Voxcap.dll"},
                                                          {"PlaycoreDouble.dll", "Playcore.dll"}}) {
      const fs::path built = fs::path(SONAPIX_BIN) / from;
      if (!fs::exists(built)) {
        missing = from;
        return;
      }
      fs::copy_file(built, path / as, fs::copy_options::overwrite_existing);
    }
  }
  ~SystemFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
  std::string missing;
};

class SonapixRecorder : public SonapixTest {
 protected:
  void SetUp() override {
    SonapixTest::SetUp();
    static const SystemFolder folder;
    if (!folder.missing.empty()) GTEST_SKIP() << "the build has no " << folder.missing;
    ce::set_system_dir(folder.path.string());
    // Loaded once for the program from one folder, so the host's unload
    // after each call leaves them: their kits' never-freed singletons would
    // read as leaks.
    static HMODULE importly = LoadLibraryW(u"Importly.dll");
    static HMODULE voxdeck = LoadLibraryW(u"Voxdeck.dll");
    ASSERT_TRUE(importly && voxdeck);
    PeerNotes().clear();
    MakeNavigation();
    SetWindowLongPtrW(nav_, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&PeerProc));
  }
  void TearDown() override {
    if (script_.joinable()) script_.join();
    SonapixTest::TearDown();
  }
  LRESULT Send(UINT m, WPARAM w = 0, LPARAM l = 0) {
    return SendMessageW(window_->GetHandle(), m, w, l);
  }
  // The library's open dialogs (its stack in the host's list), bounded.
  static HWND LibraryDialog(size_t n) {
    HWND found = nullptr;
    kittest::WaitFor(
        [&] {
          CMPtrArray* stacks = Host().stacks;
          if (!stacks || stacks->Count() == 0) return false;
          auto* stack = static_cast<NavDialogStack*>(stacks->GetAt(stacks->Count() - 1));
          if (!stack || stack->count() < int32_t(n)) return false;
          found = stack->at(int32_t(n) - 1);
          return found != nullptr;
        },
        10000);
    ce::wait_ui_idle(5000);
    return found;
  }
  static void Tap(int32_t x, int32_t y) {
    ce::input_pen(ce::Pen::kDown, x, y);
    ce::wait_ui_idle(5000);
    ce::input_pen(ce::Pen::kUp, x, y);
    ce::wait_ui_idle(5000);
  }
  // Ends every dialog of the library from the first up.
  static void CloseAll(HWND first) { PostMessageW(first, kUiMsgCloseDialogs, 0, 0); }
  // Record for a second of the clock, then stop.
  static void Take() {
    Tap(93, 202);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ce::wait_ui_idle(5000);
    Tap(151, 202);
  }

  MainMenuWnd* window_ = nullptr;
  std::thread script_;
};

TEST_F(SonapixRecorder, AddMediasRecordButtonSavesTheTakeAndAsksForThePositionFirst) {
  window_ = Start();
  bool recorded = false;
  script_ = std::thread([&] {
    HWND menu = LibraryDialog(1);
    if (!menu) return;
    Tap(115, 252);  // record voice
    HWND rec = LibraryDialog(2);
    if (!rec) return CloseAll(menu);
    Take();
    recorded = fs::exists(root_->path() / "SDMMC/My Music/Recordings/temp.aac");
    Tap(150, 300);  // save
    HWND sv = LibraryDialog(3);
    if (!sv) return CloseAll(menu);
    Tap(120, 158);  // the save window's save
  });
  Send(1125);  // the navigation program asks to add media
  script_.join();
  EXPECT_TRUE(recorded);
  EXPECT_TRUE(fs::exists(root_->path() / "SDMMC/My Music/Recordings/Rec_0001.aac"));
  EXPECT_FALSE(fs::exists(root_->path() / "SDMMC/My Music/Recordings/temp.aac"));
  kittest::Pump();
  std::vector<PeerNote> items;
  for (const PeerNote& n : PeerNotes())
    if (n.message == 1325 || (n.message == WM_COPYDATA && n.code == 205)) items.push_back(n);
  ASSERT_EQ(items.size(), 2u);
  // The copy-data is sent at once; the posted 1325 was already queued.
  const PeerNote& file = items[0].message == WM_COPYDATA ? items[0] : items[1];
  EXPECT_TRUE(file.positionQueued) << "1325 goes out before 205";
  EXPECT_EQ(file.path, u"\\SDMMC\\My Music\\Recordings\\Rec_0001.aac");
}

TEST_F(SonapixRecorder, TheRecorderButtonRunsTheRecorderLibrary) {
  window_ = Start();
  bool saved = false;
  script_ = std::thread([&] {
    HWND recorder = LibraryDialog(1);
    if (!recorder) return;
    Take();
    Tap(150, 300);
    HWND save = LibraryDialog(2);
    if (!save) return CloseAll(recorder);
    Tap(120, 248);  // show the place: saves, 1325, 202
    saved = fs::exists(root_->path() / "SDMMC/My Music/Recordings/Rec_0001.aac");
    PostMessageW(save, WM_KEYDOWN, VK_BACK, 0);
    ce::wait_ui_idle(5000);
    PostMessageW(recorder, WM_KEYDOWN, VK_BACK, 0);
  });
  Send(kUiMsgButtonClicked, 0,
       reinterpret_cast<LPARAM>(static_cast<UiWindow*>(window_->Button(kBtnRecorder))));
  script_.join();
  EXPECT_TRUE(saved);
  kittest::Pump();
  std::vector<PeerNote> items;
  for (const PeerNote& n : PeerNotes())
    if (n.message == 1325 || (n.message == WM_COPYDATA && n.code == 202)) items.push_back(n);
  ASSERT_EQ(items.size(), 2u);
  const PeerNote& place = items[0].message == WM_COPYDATA ? items[0] : items[1];
  EXPECT_TRUE(place.positionQueued);
  EXPECT_EQ(place.path, u"\\SDMMC\\My Music\\Recordings\\Rec_0001.aac");
}

}  // namespace
}  // namespace sonapixtest
