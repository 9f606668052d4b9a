// The recorder view library's build of the recorder screen on the virtual
// clock, over the recording library's stand-in: its save window saves on
// the first action pressed (201 alone, 1325 and 202, or 1325 before the
// music view library is asked to play), stays open after saving, and the
// screen is ready for the next Rec_ name; a save onto a full card keeps
// the take and sends nothing. Then "Voxdeck.dll" itself as the host loads
// it: its stack in the host's list while it runs, 1 when it returns.
#include <gtest/gtest.h>

#include "ce/clock.h"
#include "recorder.h"
#include "recorder/voxdeck.h"
#include "support/inprocess.h"
#include "support/navpeer.h"
#include "vxsave.h"

namespace {

using amtest::NavRequest;
using RecorderVoxdeck::RecorderWnd;

// The host's link for the recorder: its add-media side notes into the
// fixture's navigation peer; its playback link is the one the music view
// library gets for the saved take.
class VoxdeckLinkForTest final : public VoxdeckNavLink {
 public:
  explicit VoxdeckLinkForTest(amtest::RecordingNavLink* nav) : m_nav(nav) {}
  int32_t AddWindow(HWND w) override { return m_nav->AddWindow(w); }
  int32_t RemoveWindow(HWND w) override { return m_nav->RemoveWindow(w); }
  int32_t Request(HWND w, int32_t code, int32_t id, const WCHAR* path) override {
    return m_nav->Request(w, code, id, path);
  }
  int32_t LanguageIndex() override { return m_nav->LanguageIndex(); }
  int32_t MediaShown() override { return m_nav->MediaShown(); }
  TuneshelfNavLink* PlaybackLink() override { return &playback; }
  navpeer::MusicPeer playback;

 private:
  amtest::RecordingNavLink* m_nav;
};

constexpr POINT kVxRecord{93, 202};
constexpr POINT kVxStop{151, 202};
constexpr POINT kVxSave{150, 300};
// The save window's actions.
constexpr POINT kVxPlayAction{120, 158};
constexpr POINT kVxItemAction{120, 203};
constexpr POINT kVxPlaceAction{120, 248};

class Voxdeck : public amtest::InProcessTest {
 protected:
  void SetUp() override {
    InProcessTest::SetUp();
    voxcap_ = LoadLibraryW(u"Voxcap.dll");
    ASSERT_NE(voxcap_, nullptr);
  }
  void TearDown() override {
    InProcessTest::TearDown();
    // A take a failed test left running stops before the unload.
    if (voxcap_)
      if (auto stop = reinterpret_cast<int32_t (*)()>(GetProcAddress(voxcap_, "fnStop"))) stop();
    FreeLibrary(voxcap_);
  }
  static void Run(int ms) {
    for (int t = 0; t < ms && !UiOpenDialogs().empty(); t += 10) {
      ce::virtual_clock_advance(10);
      ce::wait_ui_idle(5000);
    }
  }
  static void Tap(POINT at) { TapAt(at.x, at.y); }
  void Take() {
    Tap(kVxRecord);
    Run(800);
    Tap(kVxStop);
  }
  bool HostExists(const std::string& rel) { return std::filesystem::exists(Host(rel)); }
  HMODULE voxcap_ = nullptr;
};

// The host's recording list is read again once the take is saved: the new
// recording is in it while the save window is still open.
TEST_F(Voxdeck, ASavedTakeShowsInTheHostsRecordingList) {
  ce::VirtualClockScope clock(1000);
  PlayerBinding player(client_.get());
  CMediaQueryList* recordings = player.GetQueryList2();
  ASSERT_NE(recordings, nullptr);
  const int32_t before = recordings->GetCount();
  RecorderWnd screen;
  int32_t after = -1, saved = -2, found = -1;
  script_ = std::thread([&] {
    if (!Top(1)) return;
    Take();
    // The host's binding from the save on (the recorder screen itself has
    // no music to stop).
    AddMedia().player = &player;
    Tap(kVxSave);
    if (!Top(2)) return CloseAll();
    Tap(kVxItemAction);
    Run(20);
    after = recordings->GetCount();
    const std::vector<NavRequest> sent = nav_.Requests();
    if (!sent.empty()) saved = sent.back().id;
    found = recordings->GetIndexOfId(saved);
    CloseAll();
  });
  screen.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  AddMedia().player = nullptr;
  player.Release();
  EXPECT_EQ(after, before + 1);
  EXPECT_GT(saved, 0);
  EXPECT_GE(found, 0) << "the saved recording is in the list";
}

TEST_F(Voxdeck, TheSaveWindowSavesOnItsFirstActionAndTheScreenStaysForTheNextTake) {
  ce::VirtualClockScope clock(1000);
  RecorderWnd screen;
  std::vector<NavRequest> afterItem, afterPlace, second, third;
  bool titled = false, stayed = false;
  int32_t stateAfterSave = -1;
  std::u16string secondName, thirdName;
  script_ = std::thread([&] {
    HWND w = Top(1);
    if (!w) return;
    Take();
    Tap(kVxSave);
    HWND save = Top(2);
    if (!save) return CloseAll();
    titled = FindWindowW(nullptr, u"LmxSaveRecordingWnd000000") == save;
    Tap(kVxItemAction);
    afterItem = nav_.Requests();
    Tap(kVxPlaceAction);
    afterPlace = nav_.Since(afterItem.size());
    stayed = UiOpenDialogs().size() == 2;
    PostMessageW(save, WM_KEYDOWN, VK_BACK, 0);
    Run(1100);
    stateAfterSave = screen.GetState();

    Take();
    Tap(kVxSave);
    if (!Top(2)) return CloseAll();
    secondName = screen.Name();
    size_t from = nav_.Count();
    Tap(kVxPlaceAction);
    second = nav_.Since(from);
    PostMessageW(UiOpenDialogs().back(), WM_KEYDOWN, VK_BACK, 0);
    Run(1100);

    // Without the music view library the play action saves, asks for the
    // position and stops there.
    Take();
    Tap(kVxSave);
    if (!Top(2)) return CloseAll();
    thirdName = screen.Name();
    from = nav_.Count();
    Tap(kVxPlayAction);
    third = nav_.Since(from);
    PostMessageW(UiOpenDialogs().back(), WM_KEYDOWN, VK_BACK, 0);
    Run(1100);
    PostMessageW(w, WM_KEYDOWN, VK_BACK, 0);
  });
  const INT_PTR result = screen.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  EXPECT_TRUE(titled);
  ASSERT_EQ(afterItem.size(), 1u) << "the item action sends 201 alone";
  EXPECT_EQ(afterItem[0].code, 201);
  EXPECT_GE(afterItem[0].id, 0);
  EXPECT_EQ(afterPlace, (std::vector<NavRequest>{{202, afterItem[0].id}}))
      << "once saved, the place action sends only 202";
  EXPECT_TRUE(stayed);
  EXPECT_EQ(stateAfterSave, RecorderWnd::kIdle);
  EXPECT_EQ(secondName, u"Rec_0002");
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].code, 1325);
  EXPECT_EQ(second[1].code, 202);
  EXPECT_EQ(second[0].id, second[1].id);
  EXPECT_EQ(thirdName, u"Rec_0003");
  ASSERT_EQ(third.size(), 1u);
  EXPECT_EQ(third[0].code, 1325);
  EXPECT_EQ(result, 0);
  for (const char* name : {"Rec_0001.aac", "Rec_0002.aac", "Rec_0003.aac"})
    EXPECT_TRUE(HostExists(std::string("SDMMC/My Music/Recordings/") + name)) << name;
  EXPECT_FALSE(HostExists("SDMMC/My Music/Recordings/temp.aac"));
}

TEST_F(Voxdeck, ASaveOntoAFullCardKeepsTheTakeAndSendsNothing) {
  ce::VirtualClockScope clock(1000);
  RecorderWnd screen;
  bool told = false, kept = false, none = false;
  size_t sentAfterFailure = 99;
  std::vector<NavRequest> retried;
  script_ = std::thread([&] {
    HWND w = Top(1);
    if (!w) return;
    Take();
    Tap(kVxSave);
    HWND save = Top(2);
    if (!save) return CloseAll();
    ce::fail_file_writes_from(1);
    Tap(kVxItemAction);
    told = Top(3) != nullptr;
    ce::fail_file_writes_from(0);
    PostMessageW(UiOpenDialogs().back(), WM_COMMAND, IDOK, 0);
    ce::wait_ui_idle(5000);
    kept = HostExists("SDMMC/My Music/Recordings/temp.aac");
    none = !HostExists("SDMMC/My Music/Recordings/Rec_0001.aac");
    sentAfterFailure = nav_.Count();
    Tap(kVxItemAction);
    retried = nav_.Requests();
    PostMessageW(save, WM_KEYDOWN, VK_BACK, 0);
    Run(1100);
    PostMessageW(w, WM_KEYDOWN, VK_BACK, 0);
  });
  screen.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  ce::fail_file_writes_from(0);
  EXPECT_TRUE(told);
  EXPECT_TRUE(kept);
  EXPECT_TRUE(none);
  EXPECT_EQ(sentAfterFailure, 0u);
  ASSERT_EQ(retried.size(), 1u) << "the next press saves";
  EXPECT_EQ(retried[0].code, 201);
  EXPECT_TRUE(HostExists("SDMMC/My Music/Recordings/Rec_0001.aac"));
}

// The library as the host loads it: by name, one export, its own kit.
TEST_F(Voxdeck, TheLibraryListsItsStackWhileItRunsAndReturnsOne) {
  const char* env = std::getenv("TREK_SYSTEM_DIR");
  const std::filesystem::path built = env ? env : ce::system_dir();
  std::filesystem::copy_file(built / "Voxdeck.dll", system_ / "Voxdeck.dll",
                             std::filesystem::copy_options::overwrite_existing);
  // Loaded once for the program: its kit's statics would read as leaks
  // after an unload.
  static HMODULE lib = LoadLibraryW(VOXDECK_MODULE);
  ASSERT_NE(lib, nullptr);
  auto entry = reinterpret_cast<VoxdeckRecorderFn>(GetProcAddress(lib, VOXDECK_RECORDER_EXPORT));
  ASSERT_NE(entry, nullptr);
  CMPtrArray stacks;
  std::atomic<int32_t> listed{0}, open{0};
  std::atomic<bool> navListed{false};
  script_ = std::thread([&] {
    AddMediaDialogStack* stack = nullptr;
    amtest::WaitFor([&] {
      if (stacks.Count() != 1) return false;
      stack = static_cast<AddMediaDialogStack*>(stacks.GetAt(0));
      return stack && stack->count() == 1;
    });
    if (!stack || stack->count() != 1) return;
    listed = stacks.Count();
    open = stack->count();
    HWND recorder = stack->at(0);
    // The screen joins the host's list before its navigation link lists it.
    navListed = amtest::WaitFor([&] { return nav_.Listed(recorder); }, 5000);
    ce::wait_ui_idle(5000);
    PostMessageW(recorder, WM_KEYDOWN, VK_BACK, 0);
  });
  VoxdeckLinkForTest link(&nav_);
  EXPECT_EQ(entry(resources_, nullptr, manager_, client_.get(), &link, nullptr, &stacks), 1);
  script_.join();
  EXPECT_EQ(listed, 1);
  EXPECT_EQ(open, 1) << "the recorder screen is the library's one open dialog";
  EXPECT_TRUE(navListed);
  EXPECT_EQ(stacks.Count(), 0) << "its entry leaves the host's list before it returns";
}

}  // namespace

namespace {

// The play action hands the new recording to the music view library
// ("Tuneshelf.dll" by name): its 1003 keeps the recorder open, its 4096
// (every window closed) ends the recorder with it.
// The card taken out under the save window ends it with 2 and hands the
// navigation link's current view back to the recorder screen.
TEST_F(Voxdeck, TheCardRemovedUnderTheSaveWindowHandsTheCurrentViewBack) {
  VoxdeckLinkForTest link(&nav_);
  VoxdeckLink() = &link;
  ce::VirtualClockScope clock(1000);
  RecorderWnd screen;
  HWND recorder = nullptr, current = nullptr;
  bool closed = false;
  int32_t sets = -1;
  script_ = std::thread([&] {
    recorder = Top(1);
    if (!recorder) return;
    Take();
    Tap(kVxSave);
    HWND save = Top(2);
    if (!save) return CloseAll();
    PostMessageW(save, kUiMsgCardRemoved, 0, 0);
    Run(20);
    closed = !IsWindow(save);
    current = link.playback.Current();
    sets = link.playback.CurrentSets();
    UiSetCardInserted(1);
    CloseAll();
  });
  screen.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  VoxdeckLink() = nullptr;
  ASSERT_NE(recorder, nullptr);
  EXPECT_TRUE(closed);
  EXPECT_EQ(sets, 1);
  EXPECT_EQ(current, recorder);
}

TEST_F(Voxdeck, ThePlayActionPlaysTheNewRecordingInTheMusicViewLibrary) {
  const char* env = std::getenv("TREK_SYSTEM_DIR");
  const std::filesystem::path built = env ? env : ce::system_dir();
  std::filesystem::copy_file(built / "TuneshelfStub.dll", system_ / "Tuneshelf.dll",
                             std::filesystem::copy_options::overwrite_existing);
  HMODULE stub = LoadLibraryW(u"Tuneshelf.dll");
  ASSERT_NE(stub, nullptr);
  auto answer = reinterpret_cast<void (*)(int32_t)>(GetProcAddress(stub, "TuneshelfStubAnswer"));
  auto calls = reinterpret_cast<int32_t (*)()>(GetProcAddress(stub, "TuneshelfStubCalls"));
  auto played = reinterpret_cast<int32_t (*)()>(GetProcAddress(stub, "TuneshelfStubRecording"));
  auto given = reinterpret_cast<void* (*)()>(GetProcAddress(stub, "TuneshelfStubLink"));
  ASSERT_TRUE(answer && calls && played && given);
  // The call's link as the library's entry keeps it.
  VoxdeckLinkForTest link(&nav_);
  VoxdeckLink() = &link;
  void* firstLink = nullptr;
  ce::VirtualClockScope clock(1000);
  RecorderWnd screen;
  int32_t firstCalls = -1, firstPlayed = -2, stayed = 0;
  std::vector<NavRequest> firstRequests;
  script_ = std::thread([&] {
    HWND w = Top(1);
    if (!w) return;
    answer(0);
    Take();
    Tap(kVxSave);
    if (!Top(2)) return CloseAll();
    Tap(kVxPlayAction);
    Run(20);
    firstCalls = calls();
    firstPlayed = played();
    firstLink = given();
    firstRequests = nav_.Requests();
    stayed = int32_t(UiOpenDialogs().size());
    answer(kUiDialogClosedFromHere);
    Take();
    Tap(kVxSave);
    if (!Top(2)) return CloseAll();
    Tap(kVxPlayAction);
  });
  const INT_PTR result = screen.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  EXPECT_EQ(firstCalls, 1);
  ASSERT_EQ(firstRequests.size(), 1u);
  EXPECT_EQ(firstRequests[0].code, 1325);
  EXPECT_EQ(firstPlayed, firstRequests[0].id) << "the new recording is the one played";
  EXPECT_EQ(firstLink, static_cast<TuneshelfNavLink*>(&link.playback))
      << "the music view library gets the recorder link's playback link";
  EXPECT_EQ(stayed, 1) << "the save window closed, the recorder stayed";
  EXPECT_EQ(calls(), 1);
  EXPECT_EQ(result, kUiDialogClosedFromHere) << "every window closes with the music view's";
  VoxdeckLink() = nullptr;
  FreeLibrary(stub);
}

}  // namespace
