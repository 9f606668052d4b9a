// The navigation link over a library fake, a navigation window of class
// "Brenlo" and windows of the suite.
#include <cstring>

#include "media/imgcodec.h"
#include "sonapix/playerlink.h"
#include "sonapixfixture.h"
#include "testimages/writers.h"

namespace sonapixtest {
namespace {

class NavLinkTest : public SonapixTest {
 protected:
  void SetUp() override {
    SonapixTest::SetUp();
    ASSERT_EQ(SysCompMgrCreate(nullptr, &manager_), 0);
    ASSERT_EQ(ExifRegisterComponent(manager_), 0);
    ASSERT_EQ(mediatest::FakeMediaLibrary::Create(manager_, &lib_), 0);
    WNDCLASSW wc{};
    wc.lpfnWndProc = &SuiteProc;
    wc.lpszClassName = u"SuiteWindow";
    RegisterClassW(&wc);
    main_ = Window();
    link_ = std::make_unique<CNavLink>(manager_, lib_, main_);
  }
  void TearDown() override {
    link_.reset();
    for (HWND w : windows_) DestroyWindow(w);
    if (lib_) SysCompUninit(lib_);
    SysCompMgrDestroy(manager_);
    manager_ = nullptr;
    SonapixTest::TearDown();
  }
  HWND Window() {
    HWND w = CreateWindowExW(0, u"SuiteWindow", u"", WS_POPUP, 0, 24, 240, 296, nullptr, nullptr,
                             nullptr, nullptr);
    windows_.push_back(w);
    return w;
  }
  mediatest::FakeMediaLibrary* Lib() { return mediatest::FakeMediaLibrary::Of(lib_); }
  int32_t Field(int32_t id, uint32_t property) {
    const std::string v = Lib()->Value(id, property);
    int32_t x = 0;
    if (v.size() == 4) std::memcpy(&x, v.data(), 4);
    return x;
  }
  LRESULT SendPosition(uint32_t code, double lat, double lon, double alt, uint32_t size = 48) {
    uint8_t record[64] = {};
    std::memcpy(record, &lat, 8);
    std::memcpy(record + 8, &lon, 8);
    std::memcpy(record + 16, &alt, 8);
    const int32_t v24 = 7;
    const uint16_t v40 = 40, v42 = 42;
    std::memcpy(record + 24, &v24, 4);
    std::memcpy(record + 40, &v40, 2);
    std::memcpy(record + 42, &v42, 2);
    COPYDATASTRUCT cds{code, size, record};
    return link_->OnMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  }

  void* lib_ = nullptr;
  HWND main_ = nullptr;
  std::vector<HWND> windows_;
  std::unique_ptr<CNavLink> link_;
};

TEST_F(NavLinkTest, APositionIsStoredInWholeArcSecondsAndGeotagsThePendingPhotos) {
  MakeNavigation();
  const std::filesystem::path photo = root_->path() / "SDMMC" / "p.jpg";
  {
    const std::vector<uint8_t> jpeg = imgw::Jpeg(32, 24, 3, std::vector<uint8_t>(32 * 24 * 3, 128));
    std::ofstream(photo, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
  }
  const int32_t id = Lib()->AddRecord(u"\\SDMMC\\p.jpg");
  ASSERT_EQ(link_->Request(main_, kNavWantPosition, id, nullptr), 1);
  auto posted = Notes(kNavWantPosition);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].wParam, 0u);
  SendPosition(kNavPosition, -33.5, 151.2093, 25.9);
  EXPECT_EQ(Field(id, 0xFF04), -120600);
  EXPECT_EQ(Field(id, 0xFF03), 544353);
  EXPECT_EQ(Field(id, 0xFF13), 25);
  EXPECT_EQ(Field(id, 0xFF12), 7);
  EXPECT_EQ(Field(id, 0x0002), 40);
  EXPECT_EQ(Field(id, 0xFF02), 42);
  EXPECT_EQ(link_->PendingPositions().Count(), 0);
  GpsExifRecord gps{};
  ASSERT_EQ(ExifReadGpsFromFile(u"\\SDMMC\\p.jpg", &gps), 0);
  EXPECT_EQ(gps.gps.latitudeDegrees, 33);
  EXPECT_EQ(gps.gps.latitudeMinutes, 30);
  EXPECT_EQ(gps.gps.latitudeSeconds, 0);
  EXPECT_EQ(gps.gps.latitudeRef & 0xFF, 'S');
  EXPECT_EQ(gps.gps.longitudeDegrees, 151);
  EXPECT_EQ(gps.gps.longitudeMinutes, 12);
  EXPECT_EQ(gps.gps.longitudeSeconds, 33);
  EXPECT_EQ(gps.gps.longitudeRef & 0xFF, 'E');
  ExifReleaseGpsInfo(&gps);
  // The outside reader agrees, to the arc-second.
  if (std::system("exiftool -ver > /dev/null 2>&1") != 0) GTEST_SKIP() << "needs exiftool";
  const std::string command =
      "exiftool -n -s3 -GPSLatitude -GPSLongitude -GPSAltitude '" + photo.string() + "'";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  std::istringstream values(out);
  double lat = 0, lon = 0, alt = 0;
  values >> lat >> lon >> alt;
  EXPECT_DOUBLE_EQ(lat, -(33 + 30 / 60.0));
  EXPECT_NEAR(lon, 151 + 12 / 60.0 + 33 / 3600.0, 1e-9);
  EXPECT_DOUBLE_EQ(alt, 25);
}

TEST_F(NavLinkTest, APositionOfAnotherSizeIsNotTakenButStillForwarded) {
  const int32_t id = Lib()->AddRecord(u"\\SDMMC\\q.jpg");
  MakeNavigation();
  HWND view = Window();
  link_->Request(view, kNavWantPosition, id, nullptr);
  ASSERT_EQ(link_->Target(), view);
  SendPosition(kNavPosition, 10, 10, 10, 47);
  EXPECT_TRUE(Lib()->Value(id, 0xFF04).empty());
  ASSERT_EQ(SuiteNotes().size(), 1u);
  EXPECT_EQ(SuiteNotes()[0].second, UINT(WM_COPYDATA));
}

TEST_F(NavLinkTest, TheAnswerToASingleRequestTouchesThatItemOnceAndShowsTheSuite) {
  MakeNavigation();
  const int32_t id = Lib()->AddRecord(u"\\SDMMC\\none.jpg");
  ASSERT_EQ(link_->Request(main_, 201, id, nullptr), 1);
  EXPECT_EQ(link_->PendingSingle(), id);
  SendPosition(kNavItemPosition, 1.5, 2.5, 3);
  EXPECT_EQ(Field(id, 0xFF04), 5400);
  EXPECT_EQ(link_->PendingSingle(), -1);
  EXPECT_EQ(link_->Visible(), 1);
}

TEST_F(NavLinkTest, ItemRequestsSendTheWholePathBufferFromAZeroedCopy) {
  MakeNavigation();
  const int32_t id = Lib()->AddRecord(u"\\SDMMC\\Music\\a.mp3");
  CMPtrArray group, groups;
  group.Add(main_);
  groups.Add(&group);
  link_->SetWindowGroups(&groups);
  ShowWindow(main_, SW_SHOW);
  // 202 reads the path from the library and leaves the suite shown.
  ASSERT_EQ(link_->Request(main_, 202, id, nullptr), 1);
  EXPECT_TRUE(IsWindowVisible(main_));
  // 201 with a short text of the caller's: the rest of the 520 bytes is 0.
  const char16_t shortPath[] = u"\\x.jpg";
  ASSERT_EQ(link_->Request(main_, 201, -1, shortPath), 1);
  EXPECT_FALSE(IsWindowVisible(main_));
  const auto sent = Notes(WM_COPYDATA);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, 202u);
  EXPECT_EQ(sent[0].size, 520u);
  EXPECT_EQ(PathOf(sent[0]), u"\\SDMMC\\Music\\a.mp3");
  EXPECT_EQ(sent[0].wParam, reinterpret_cast<WPARAM>(main_));
  EXPECT_EQ(sent[1].code, 201u);
  ASSERT_EQ(sent[1].size, 520u);
  EXPECT_EQ(PathOf(sent[1]), u"\\x.jpg");
  for (size_t i = sizeof shortPath; i < sent[1].bytes.size(); ++i)
    ASSERT_EQ(sent[1].bytes[i], 0) << "byte " << i;
  // 204 sends the path's own length.
  ASSERT_EQ(link_->Request(main_, 204, -1, shortPath), 1);
  EXPECT_EQ(Notes(WM_COPYDATA).back().size, sizeof shortPath);
}

TEST_F(NavLinkTest, WithoutTheNavigationWindowRequestsAreDroppedAndTheStateIsNot) {
  EXPECT_EQ(link_->Request(main_, 202, -1, u"\\a"), 0);
  EXPECT_EQ(link_->Request(main_, 1124, -1, nullptr), 0);
  EXPECT_EQ(link_->PostState(501, nullptr), 1);
  EXPECT_EQ(link_->Request(main_, 777, -1, nullptr), 0);
}

TEST_F(NavLinkTest, CommandsAndStatesArePostedAsTheyAre) {
  MakeNavigation();
  struct Case {
    int32_t code;
    UINT message;
    LPARAM lParam;
  };
  const Case cases[] = {
      {1135, 1135, 0}, {1136, 1136, 0}, {1224, 1224, 0}, {501, 1432, 501}, {500, 1432, 500}};
  for (const Case& c : cases) {
    NavNotes().clear();
    ASSERT_EQ(link_->Request(main_, c.code, -1, nullptr), 1) << c.code;
    const auto posted = Notes(c.message);
    ASSERT_EQ(posted.size(), 1u) << c.code;
    EXPECT_EQ(posted[0].lParam, c.lParam) << c.code;
  }
}

// The player control library calls the link it was given as its own
// interface: through the host's adapter the song that starts playing
// reaches the navigation window as copy-data 213 with its path (a call on
// the host's CNavLink itself would have gone through no such interface).
TEST_F(NavLinkTest, ThePlayersRequestReachesTheNavigationAsTheStateWithThePath) {
  MakeNavigation();
  CPlayerLink adapter(link_.get());
  void* handed = static_cast<PlayerNavLink*>(&adapter);  // as Init takes it
  auto* player = static_cast<PlayerNavLink*>(handed);
  NavNotes().clear();
  ASSERT_EQ(player->Request(kNavRequestPlaying, u"\\SDMMC\\My Music\\a.mp3"), 1);
  const auto sent = Notes(WM_COPYDATA);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 213u);
  EXPECT_EQ(PathOf(sent[0]), u"\\SDMMC\\My Music\\a.mp3");
  CPlayerLink none(nullptr);
  EXPECT_EQ(static_cast<PlayerNavLink&>(none).Request(kNavRequestPlaying, u"x"), 0);
}

TEST_F(NavLinkTest, PlayerMessagesArePassedOnceToTheFrontWindow) {
  HWND view = Window();
  link_->SetTarget(view);
  EXPECT_EQ(link_->OnMessage(1425, 0, 0), 1);
  EXPECT_EQ(link_->OnMessage(1425, 0xFFFF, 0), 1);
  EXPECT_EQ(link_->OnMessage(1427, 3, -1), 1);
  kittest::Pump();
  ASSERT_EQ(SuiteNotes().size(), 1u);
  EXPECT_EQ(SuiteNotes()[0], std::make_pair(view, UINT(1425)));
}

TEST_F(NavLinkTest, TheSuiteIsShownTopLastAndHiddenAsOneStack) {
  HWND a = Window(), b = Window(), c = Window();
  CMPtrArray first, second, groups;
  first.Add(a);
  second.Add(b);
  second.Add(c);
  groups.Add(&first);
  groups.Add(&second);
  // Without groups nothing is hidden and nothing is told.
  link_->HideAll();
  EXPECT_TRUE(SuiteNotes().empty());
  link_->SetWindowGroups(&groups);
  link_->OnMessage(1124, 0, 0);
  for (HWND w : {a, b, c}) EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(GetForegroundWindow(), c);
  EXPECT_EQ(link_->Visible(), 1);
  link_->OnMessage(1133, 0, 0);
  for (HWND w : {a, b, c}) EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_EQ(link_->Visible(), 0);
  const std::vector<std::pair<HWND, UINT>> told = {{c, 0x1002}, {c, 0x1003}};
  EXPECT_EQ(SuiteNotes(), told);
}

// A library's dialog stack as it stands in the host's list while its call
// runs: two dialogs, opened in this order.
HWND g_navStackDialogs[2] = {};
int32_t NavStackCount() { return g_navStackDialogs[1] ? 2 : g_navStackDialogs[0] ? 1 : 0; }
HWND NavStackAt(int32_t i) {
  return i >= 0 && i < NavStackCount() ? g_navStackDialogs[i] : nullptr;
}

// A library's open dialogs are the top of the stack: shown first and made
// the foreground, hidden with the host's windows (an item request that
// hides the suite reaches them too); an empty stack is no top window.
TEST_F(NavLinkTest, ALibrarysDialogStackIsShownAndHiddenAboveTheHostsWindows) {
  MakeNavigation();
  HWND dialog = Window(), box = Window();
  CMPtrArray own, groups, stacks;
  own.Add(main_);
  groups.Add(&own);
  link_->SetWindowGroups(&groups);
  link_->SetDialogStacks(&stacks);
  NavDialogStack stack{&NavStackCount, &NavStackAt};
  g_navStackDialogs[0] = dialog;
  g_navStackDialogs[1] = box;
  stacks.Add(&stack);
  link_->ShowAll();
  for (HWND w : {main_, dialog, box}) EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(GetForegroundWindow(), box);
  link_->HideAll();
  for (HWND w : {main_, dialog, box}) EXPECT_FALSE(IsWindowVisible(w));
  std::vector<std::pair<HWND, UINT>> told = {{box, 0x1002}, {box, 0x1003}};
  EXPECT_EQ(SuiteNotes(), told);
  // 205 hides the suite before it is sent, the library's dialogs with it.
  link_->ShowAll();
  const int32_t id = Lib()->AddRecord(u"\\SDMMC\\DCIM\\a.jpg");
  ASSERT_EQ(link_->Request(dialog, 205, id, nullptr), 1);
  for (HWND w : {main_, dialog, box}) EXPECT_FALSE(IsWindowVisible(w));
  ASSERT_EQ(Notes(WM_COPYDATA).size(), 1u);
  EXPECT_EQ(PathOf(Notes(WM_COPYDATA)[0]), u"\\SDMMC\\DCIM\\a.jpg");
  // With the library's dialogs closed its empty stack gives no top window.
  g_navStackDialogs[0] = g_navStackDialogs[1] = nullptr;
  SuiteNotes().clear();
  link_->ShowAll();
  EXPECT_TRUE(IsWindowVisible(main_));
  link_->HideAll();
  told = {{main_, 0x1002}};
  EXPECT_EQ(SuiteNotes(), told);
  stacks.RemoveAll();
}

// Shown again after a hide (the navigation program's map, say), the
// windows stack as they were: the window that closes off the top uncovers
// the dialog that opened it, not the main window.
TEST_F(NavLinkTest, ShownAgainEachDialogStandsOverTheWindowThatOpenedIt) {
  HWND list = Window(), photo = Window(), info = Window();
  CMPtrArray own, groups;
  for (HWND w : {main_, list, photo, info}) own.Add(w);
  groups.Add(&own);
  link_->SetWindowGroups(&groups);
  link_->ShowAll();
  link_->HideAll();
  link_->ShowAll();
  EXPECT_EQ(GetForegroundWindow(), info);
  const POINT middle{120, 160};
  EXPECT_EQ(WindowFromPoint(middle), info);
  ShowWindow(info, SW_HIDE);
  EXPECT_EQ(WindowFromPoint(middle), photo);
  ShowWindow(photo, SW_HIDE);
  EXPECT_EQ(WindowFromPoint(middle), list);
}

TEST_F(NavLinkTest, TheLanguageGoesToTheRegisteredWindowsThatRemain) {
  HWND a = Window(), b = Window();
  EXPECT_EQ(link_->AddWindow(a), 0);
  EXPECT_EQ(link_->AddWindow(b), 1);
  EXPECT_EQ(link_->AddWindow(a), 0);
  EXPECT_EQ(link_->AddWindow(nullptr), -1);
  link_->RemoveWindow(a);
  link_->OnMessage(1624, 3, 99);
  EXPECT_EQ(link_->Language(), 3);
  const std::vector<std::pair<HWND, UINT>> told = {{b, 0x1004}};
  EXPECT_EQ(SuiteNotes(), told);
}

}  // namespace
}  // namespace sonapixtest
