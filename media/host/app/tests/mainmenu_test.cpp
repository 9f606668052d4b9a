// The main menu under the message table: enabled states, library calls
// with their arguments (stand-in libraries), the navigation messages, the
// player query, the camera's notices and the recorder's capacity.
#include <chrono>
#include <sstream>
#include <thread>

#include "ce/uiscript.h"
#include "ce/utf.h"
#include "media/uibitmap.h"
#include "media/uidialogs.h"
#include "sonapixfixture.h"

namespace sonapixtest {
namespace {

class MainMenuTest : public SonapixTest {
 protected:
  LRESULT Send(UINT m, WPARAM w = 0, LPARAM l = 0) {
    return SendMessageW(window_->GetHandle(), m, w, l);
  }
  void Click(int32_t which) {
    Send(kUiMsgButtonClicked, 0,
         reinterpret_cast<LPARAM>(static_cast<UiWindow*>(window_->Button(which))));
  }
  bool On(int32_t which) { return IsWindowEnabled(window_->Button(which)->GetHandle()) != FALSE; }
  // The host's objects as the stand-ins write them.
  std::string Objects(std::initializer_list<const void*> list) {
    std::string s;
    for (const void* p : list) s += (s.empty() ? "" : " ") + Hex(p);
    return s;
  }
  MainMenuWnd* window_ = nullptr;
};

TEST_F(MainMenuTest, ButtonsFollowTheCardAndThePhotoAndVideoCounts) {
  struct Case {
    const char* name;
    bool card;
    uint32_t images, videos;
    bool photos;
  };
  const Case cases[] = {{"empty library", true, 0, 0, false},
                        {"images", true, 2, 0, true},
                        {"videos", true, 0, 1, true},
                        {"no card", false, 5, 5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Counts()[0] = c.images;
    Counts()[6] = c.videos;
    if (!c.card) std::filesystem::remove_all(root_->path() / "SDMMC");
    window_ = Start();
    ASSERT_NE(window_, nullptr);
    EXPECT_EQ(On(kBtnCamera), c.card);
    EXPECT_EQ(On(kBtnVideo), c.card);
    EXPECT_EQ(On(kBtnRecorder), c.card);
    EXPECT_EQ(On(kBtnPhotos), c.photos);
    EXPECT_TRUE(On(kBtnMusic));
    MediaApp::Get()->Shutdown();
  }
}

TEST_F(MainMenuTest, AScanThatFindsTheFirstPhotoEnablesPhotos) {
  window_ = Start();
  ASSERT_FALSE(On(kBtnPhotos));
  uint32_t counts[kMediaCountWords] = {1};
  Fake()->SetCounts(counts);
  Fake()->Emit(0, MediaLibEvent{0, 0, 1, 2});
  EXPECT_TRUE(On(kBtnPhotos));
  // A series start clears, its end reads again.
  Fake()->Emit(0, MediaLibEvent{0, 0, 1, kMediaLibPhaseStart});
  EXPECT_EQ(window_->Counts()[0], 0u);
  Fake()->Emit(0, MediaLibEvent{0, 0, 1, kMediaLibPhaseEnd});
  EXPECT_EQ(window_->Counts()[0], 1u);
}

TEST_F(MainMenuTest, ButtonsRunTheirLibrariesWithTheHostsObjects) {
  Counts()[0] = 1;
  window_ = Start();
  SonapixHost& h = Host();
  const HINSTANCE r = MediaApp::Get()->Resources();
  const HWND w = window_->GetHandle();
  Click(kBtnPhotos);
  Click(kBtnRecorder);
  const std::vector<std::string> lines = StubLines();
  ASSERT_EQ(lines.size(), h.link ? 5u : 3u);
  // The photo library gets its own link interface (not the host's object).
  ASSERT_TRUE(lines[0].starts_with("fnPhoto " + Objects({r, w}) + " 0 " +
                                   Objects({h.player, h.client, h.manager}) + " "))
      << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" " + Objects({h.binding, h.stacks}))) << lines[0];
  EXPECT_EQ(lines[0].find(" " + Hex(h.link) + " "), std::string::npos) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("pvlink ")) << lines[1];
  // The recorder gets the link through its own interface, not the host's
  // object.
  const std::string head = "fnRecorder " + Objects({r, w, h.manager, h.client}) + " ";
  const std::string tail = " " + Objects({h.binding, h.stacks});
  ASSERT_GT(lines[2].size(), head.size() + tail.size());
  EXPECT_EQ(lines[2].substr(0, head.size()), head);
  EXPECT_EQ(lines[2].substr(lines[2].size() - tail.size()), tail);
  const std::string link =
      lines[2].substr(head.size(), lines[2].size() - head.size() - tail.size());
  EXPECT_EQ(link == "0", h.link == nullptr) << link;
  if (h.link) {
    EXPECT_NE(link, Objects({h.link}));
    // Listed, language 1, taken off; its playback link is the music view
    // library's, which hands the host's player link on.
    EXPECT_EQ(lines[3].substr(0, 7), "vxlink ") << lines[3];
    EXPECT_TRUE(lines[3].ends_with(" 1 1")) << lines[3];
    EXPECT_TRUE(lines[4].starts_with("vxplay ")) << lines[4];
    EXPECT_TRUE(lines[4].ends_with(" " + Objects({h.playerLink}) + " 1")) << lines[4];
  }
  // The recordings folder was made and the library told of it.
  EXPECT_TRUE(std::filesystem::exists(root_->path() / "SDMMC" / "My Music" / "Recordings"));
  ASSERT_FALSE(Fake()->AddedFolders().empty());
  EXPECT_EQ(Fake()->AddedFolders()[0], u"\\SDMMC\\My Music\\Recordings\\");
}

// The library gets the link through its own interface (not the host's
// object), the camera slot and the list of dialog stacks; what it asks of
// the link reaches the navigation window.
TEST_F(MainMenuTest, AddMediaRunsItsLibraryOverTheLinkAndHandsTheScreenBack) {
  MakeNavigation();
  window_ = Start();
  SonapixHost& h = Host();
  Send(1125);
  const std::vector<std::string> lines = StubLines();
  ASSERT_EQ(lines.size(), 2u);
  std::vector<std::string> words;
  for (std::istringstream in(lines[0]); in;) {
    std::string word;
    if (in >> word) words.push_back(word);
  }
  ASSERT_EQ(words.size(), 9u) << lines[0];
  EXPECT_EQ(words[0], "fnAddMediaInit");
  EXPECT_EQ(words[1] + " " + words[2] + " " + words[3] + " " + words[4] + " " + words[5],
            Objects({MediaApp::Get()->Resources(), window_->GetHandle(), h.manager, h.client,
                     &window_->Camera().module}));
  EXPECT_NE(words[6], Hex(h.link));
  EXPECT_NE(words[6], "0");
  EXPECT_EQ(words[7] + " " + words[8], Objects({h.binding, h.stacks}));
  // Listed at index 0, language 1, the request sent, taken off.
  EXPECT_EQ(lines[1], "navlink 0 1 1 1");
  EXPECT_EQ(Notes(1136).size(), 1u);
  EXPECT_EQ(Notes(1124).size(), 1u);
}

// Photos: the library's link names the navigation window (the only
// sender its screens take answers from), the language, and sends what the
// screens ask for; the position answer then reaches the asking window.
TEST_F(MainMenuTest, PhotosRunItsLibraryOverItsOwnLinkToTheNavigationWindow) {
  MakeNavigation();
  Counts()[0] = 1;
  window_ = Start();
  Click(kBtnPhotos);
  const std::vector<std::string> lines = StubLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "pvlink " + Hex(nav_) + " 1 1");
  EXPECT_EQ(Notes(1325).size(), 1u);
  EXPECT_EQ(Host().link->Target(), window_->GetHandle());
}

TEST_F(MainMenuTest, APreviewOfAMissingFileRunsNothingAndStillHandsBack) {
  MakeNavigation();
  window_ = Start();
  std::ofstream(root_->path() / "SDMMC" / "clip.mp4") << "clip";
  for (const char16_t* path : {u"\\SDMMC\\clip.mp4"}) {
    WCHAR buffer[260] = {};
    std::char_traits<char16_t>::copy(buffer, path, std::char_traits<char16_t>::length(path));
    COPYDATASTRUCT cds{202, sizeof buffer, buffer};
    Send(WM_COPYDATA, reinterpret_cast<WPARAM>(nav_), reinterpret_cast<LPARAM>(&cds));
  }
  const std::vector<std::string> lines = StubLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(" \\SDMMC\\clip.mp4")) << lines[0];
  EXPECT_EQ(Notes(1224).size(), 1u);
}

TEST_F(MainMenuTest, ThePlayerQueryWithoutAPlayerAnswers500) {
  MakeNavigation();
  window_ = Start();
  Send(1432);
  const auto answers = Notes(1432);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].lParam, 500);
}

TEST_F(MainMenuTest, TheNavigationShowsAndHidesTheSuiteAndCancelReturnsToIt) {
  MakeNavigation();
  window_ = Start();
  HWND w = window_->GetHandle();
  ASSERT_FALSE(IsWindowVisible(w));
  for (UINT hide : {1133u, 0u}) {
    Send(1124);
    EXPECT_TRUE(IsWindowVisible(w));
    int32_t visible = -1;
    Send(0x1007, 0, reinterpret_cast<LPARAM>(&visible));
    EXPECT_EQ(visible, 1);
    Send(hide);
    EXPECT_FALSE(IsWindowVisible(w)) << hide;
  }
  Send(1124);
  Send(WM_COMMAND, 2, 0);
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_EQ(Notes(1124).size(), 1u);
}

TEST_F(MainMenuTest, TheFormatNoticeReadsTheCardAgain) {
  window_ = Start();
  const size_t before = Fake()->StorageEvents().size();
  Send(1724, 0, 1);
  EXPECT_EQ(Fake()->StorageEvents().size(), before);
  Send(1724, 0, 0);
  ASSERT_EQ(Fake()->StorageEvents().size(), before + 1);
  EXPECT_EQ(Fake()->StorageEvents().back().first, 3);
  // Timer 1002 tells the library of the card again.
  window_->OnTimer(1002);
  ASSERT_EQ(Fake()->StorageEvents().size(), before + 3);
  EXPECT_EQ(Fake()->StorageEvents()[before + 1].first, 2);
  EXPECT_EQ(Fake()->StorageEvents()[before + 2].first, 1);
}

TEST_F(MainMenuTest, TheCameraStartsOverTheMenuAndItsNoticesAreTaken) {
  MakeNavigation();
  window_ = Start();
  Click(kBtnCamera);
  std::vector<std::string> lines = StubLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "CameraApp_Init " +
                          Objects({window_->GetHandle(), MediaApp::Get()->Resources()}) +
                          " 1 1 1 " + Hex(window_));
  EXPECT_EQ(window_->CameraMode(), 1);
  EXPECT_TRUE(std::filesystem::exists(root_->path() / "SDMMC" / "My Pictures"));
  EXPECT_EQ(Notes(1135).size(), 1u);
  // The mode follows the camera's switch, keeping its sign.
  window_->SetCameraMode(-2);
  int marker = 0;
  window_->CameraCallback(516, 0, &marker);
  EXPECT_EQ(window_->CameraMode(), -1);
  window_->CameraCallback(516, 0, nullptr);
  EXPECT_EQ(window_->CameraMode(), -2);
  window_->SetCameraMode(1);
  // A photo that never reached the card is no item.
  const size_t added = Fake()->Calls().size();
  EXPECT_EQ(window_->CameraCallback(74, 501, const_cast<char16_t*>(u"\\SDMMC\\My Pictures\\x.jpg")),
            1);
  EXPECT_EQ(Fake()->Calls().size(), added);
  EXPECT_EQ(window_->LastCaptured(), -1);
  std::ofstream(root_->path() / "SDMMC" / "My Pictures" / "y.jpg") << "jpeg";
  EXPECT_EQ(window_->CameraCallback(74, 501, const_cast<char16_t*>(u"\\SDMMC\\My Pictures\\y.jpg")),
            0);
  EXPECT_GT(window_->LastCaptured(), 0);
  EXPECT_TRUE(On(kBtnPhotos));
  // The result closes the camera and hands the photo's path over.
  kittest::Pump();
  EXPECT_EQ(StubLines().back(), "CameraApp_Uninit 0 1");
  const auto sent = Notes(WM_COPYDATA);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 201u);
  EXPECT_EQ(PathOf(sent[0]), u"\\SDMMC\\My Pictures\\y.jpg");
}

// The camera covers the menu: its pictures are let go while it runs (the
// Recorder and Music pair was taken twice) and come back when it closes.
TEST_F(MainMenuTest, WhileTheCameraRunsTheMenusPicturesAreLetGo) {
  MakeNavigation();
  window_ = Start();
  const auto held = [](int32_t id) {
    UiBitmap* b = nullptr;
    if (UiLoadResBitmap(id, &b, 16) != 1 || !b) return static_cast<UiBitmap*>(nullptr);
    UiReleaseResBitmap(id, 16);
    return b;
  };
  UiBitmap* camera = held(1226);
  UiBitmap* shared = held(1025);
  ASSERT_NE(camera, nullptr);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(camera->references, 1);
  EXPECT_EQ(shared->references, 2);
  Click(kBtnCamera);
  ASSERT_EQ(window_->CameraMode(), 1);
  EXPECT_EQ(camera->references, 0);
  EXPECT_EQ(camera->pixels, nullptr);
  EXPECT_EQ(shared->references, 0);
  EXPECT_EQ(shared->pixels, nullptr);
  window_->OnCameraResult(514, 0);
  EXPECT_EQ(StubLines().back(), "CameraApp_Uninit 0 1");
  EXPECT_EQ(camera->references, 1);
  EXPECT_NE(camera->pixels, nullptr);
  EXPECT_EQ(shared->references, 2);
  EXPECT_NE(shared->pixels, nullptr);
}

TEST_F(MainMenuTest, CameraWhileMusicPlaysAsksFirstThenStartsOnce300MsLater) {
  window_ = Start();
  std::filesystem::create_directories(root_->path() / "Windows");
  std::filesystem::copy_file(SONAPIX_TUNEDRIVE, root_->path() / "Windows" / "TunedriveTest.dll");
  PlayerBinding* player = Host().binding;
  ASSERT_EQ(player->Bind(nullptr, Host().link, 0, u"\\Windows\\TunedriveTest.dll"), 1);
  player->Play();
  ASSERT_EQ(player->GetPlayState(), 1);
  // The question comes up over the menu; OK goes on.
  std::thread answer([] {
    if (!kittest::WaitFor([] { return !UiOpenDialogs().empty(); })) return;
    ce::wait_ui_idle(5000);
    PostMessageW(UiOpenDialogs().front(), WM_COMMAND, IDOK, 0);
  });
  Click(kBtnCamera);
  answer.join();
  // The player went; a second press meanwhile starts nothing more.
  EXPECT_EQ(player->GetPlayState(), 3);
  Click(kBtnCamera);
  EXPECT_TRUE(StubLines().empty());
  const auto started = [&] {
    size_t n = 0;
    for (const std::string& line : StubLines()) n += line.starts_with("CameraApp_Init ");
    return n;
  };
  for (int i = 0; i < 200 && started() == 0; ++i) {
    kittest::Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (int i = 0; i < 50; ++i) {
    kittest::Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(started(), 1u);
  EXPECT_EQ(window_->CameraMode(), 1);
}

TEST_F(MainMenuTest, ThePlayerMessagesReachTheBoundPlayer) {
  MakeNavigation();
  window_ = Start();
  std::filesystem::create_directories(root_->path() / "Windows");
  std::filesystem::copy_file(SONAPIX_TUNEDRIVE, root_->path() / "Windows" / "TunedriveTest.dll");
  ASSERT_EQ(Host().binding->Bind(nullptr, Host().link, 0, u"\\Windows\\TunedriveTest.dll"), 1);
  HMODULE player = LoadLibraryW(u"\\Windows\\TunedriveTest.dll");
  auto log = reinterpret_cast<const char* (*)()>(GetProcAddress(player, "TunedriveLog"));
  ASSERT_NE(log, nullptr);
  struct Case {
    UINT message;
    WPARAM wParam;
    const char* call;  // what the player notes last
  };
  const Case cases[] = {
      {1425, 0, "Play;"}, {1427, 0, "Pause;"}, {1428, 0, "PlayNext 1;"}, {1433, 1, "SetMute 1;"}};
  for (const Case& c : cases) {
    Send(c.message, c.wParam, 0);
    EXPECT_TRUE(std::string(log()).ends_with(c.call)) << c.message << ": " << log();
  }
  // Playing (1425 above): the query answers 501.
  Send(1432);
  ASSERT_FALSE(Notes(1432).empty());
  EXPECT_EQ(Notes(1432).back().lParam, 501);
  FreeLibrary(player);
}

// The volume notice reaches an open video view by either of its window
// texts: the photo library's and its preview and add-media builds'.
TEST_F(MainMenuTest, TheMuteNoticeReachesTheVideoViewByItsTitle) {
  window_ = Start();
  static std::vector<std::pair<UINT, WPARAM>> seen;
  WNDCLASSW wc{};
  wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == 1433) seen.emplace_back(m, wp);
    return DefWindowProcW(w, m, wp, lp);
  };
  wc.lpszClassName = u"MuteNoticeVideoView";
  RegisterClassW(&wc);
  for (const WCHAR* title : {u"LmxVideoPlayView000000", u"LmxVideoPlayWnd000000"}) {
    SCOPED_TRACE(ce::to_utf8(title));
    seen.clear();
    HWND view = CreateWindowExW(0, u"MuteNoticeVideoView", title, WS_POPUP, 0, 0, 10, 10, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(view, nullptr);
    Send(1433, 1, 0);
    DestroyWindow(view);
    EXPECT_EQ(seen, (std::vector<std::pair<UINT, WPARAM>>{{1433, 1}}));
  }
  UnregisterClassW(u"MuteNoticeVideoView", nullptr);
}

TEST_F(MainMenuTest, TheLanguageSwitchKeepsTheOldLibraryWhenTheNewOneIsMissing) {
  window_ = Start();
  HINSTANCE first = MediaApp::Get()->Resources();
  Send(1624, 0, 5);
  EXPECT_EQ(MediaApp::Get()->Resources(), first);
  EXPECT_EQ(Host().link->Language(), 1);
  std::filesystem::copy_file(folder_ / "reskit.dll", folder_ / "reskit5.dll");
  Send(1624, 0, 5);
  EXPECT_NE(MediaApp::Get()->Resources(), first);
  EXPECT_EQ(Host().link->Language(), 5);
  EXPECT_EQ(window_->Button(kBtnCamera)->Text(), std::u16string(u"Camera"));
}

TEST_F(MainMenuTest, ACardChangedWhileAsleepIsScannedAgainOnlyWhenItIsAnother) {
  struct Case {
    const char* name;
    std::string after;  // the identity file's bytes on the card put back
    std::vector<int32_t> events;
  };
  const std::string same(32, 'A');
  const Case cases[] = {{"the same card", same, {1}},
                        {"another card", std::string(32, 'B'), {2, 1}}};
  window_ = Start();
  const auto id = root_->path() / "SDMMC" / "orvik_card.id";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(id, std::ios::binary | std::ios::trunc) << same;
    Send(0x1008);
    Send(kUiMsgCardRemoved);
    Send(kUiMsgCardInserted);
    std::ofstream(id, std::ios::binary | std::ios::trunc) << c.after;
    const size_t before = Fake()->StorageEvents().size();
    Send(0x1009);
    // Nothing is told before the timer's second has passed.
    EXPECT_EQ(Fake()->StorageEvents().size(), before);
    for (int i = 0; i < 300 && Fake()->StorageEvents().size() < before + c.events.size(); ++i) {
      kittest::Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<int32_t> told;
    for (size_t i = before; i < Fake()->StorageEvents().size(); ++i)
      told.push_back(Fake()->StorageEvents()[i].first);
    EXPECT_EQ(told, c.events);
  }
}

TEST_F(MainMenuTest, TheRecorderNeedsAThousandUnitsOfFreeSpace) {
  const std::pair<uint64_t, uint32_t> cases[] = {
      {0, 0}, {20480, 0}, {26529, 999}, {26530, 1000}, {5ull << 30, 887386552u}};
  for (const auto& [bytes, capacity] : cases)
    EXPECT_EQ(MainMenuWnd::RecordingCapacity(bytes), capacity) << bytes;
}

}  // namespace
}  // namespace sonapixtest
