// Start-up of the media application: one instance, the database version,
// the language libraries, a failing library, the export StartUp.
#include "sonapixfixture.h"

namespace sonapixtest {
namespace {

namespace fs = std::filesystem;

class StartUpTest : public SonapixTest {
 protected:
  fs::path User(const char* name) { return root_->path() / "HDD" / "USER" / name; }
  void Put(const fs::path& p, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the application starts.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
  }
  // A missing file reads as an empty string.
  std::string Get(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
};

TEST_F(StartUpTest, StartUpBeforeTheEntryReturnsItsArgumentAndMakesNothing) {
  // With nothing running the argument comes back unchanged; once the application is up, StartUp(0)
  // answers 1, as a later test shows.
  EXPECT_EQ(StartUp(77), 77);
  EXPECT_EQ(Host().manager, nullptr);
  EXPECT_EQ(FindWindowW(kSonapixTitle, kSonapixTitle), nullptr);
}

TEST_F(StartUpTest, ASecondStartReturnsZeroAndShowsNothing) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &DefWindowProcW;
  wc.lpszClassName = kSonapixTitle;
  RegisterClassW(&wc);
  // Plays the running instance: a bare window with the title as both class and name is enough to
  // make SonapixMain give up.
  HWND running = CreateWindowExW(0, kSonapixTitle, kSonapixTitle, WS_POPUP, 0, 0, 10, 10, nullptr,
                                 nullptr, nullptr, nullptr);
  ASSERT_NE(running, nullptr);
  EXPECT_EQ(SonapixMain(reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr))), 0);
  EXPECT_EQ(MediaApp::Get()->Window(), nullptr);
  EXPECT_EQ(Host().manager, nullptr);
  DestroyWindow(running);
}

int32_t FailingInit(void*, const void*) { return 3; }
int32_t FailingUninit(void*) { return 0; }
int32_t FailingLibrary(SysCompMgr*, void** out) {
  static SysEntry table[4] = {reinterpret_cast<SysEntry>(&FailingInit),
                              reinterpret_cast<SysEntry>(&FailingUninit)};
  static struct { const SysEntry* entries; } lib{table};
  *out = &lib;
  // Creation succeeds, so the failure under test comes from Init's 3 and not from the factory.
  return 0;
}

TEST_F(StartUpTest, ALibraryThatCannotStartEndsTheProgramWith16) {
  // Replaces the fixture's Classes before the start, so the failing library is the only class
  // registered here.
  Host().registerClasses = [](SysCompMgr* m) {
    return SysCompMgrRegister(m, kClassMediaLibrary, 0, 0, 0, &FailingLibrary);
  };
  EXPECT_EQ(SonapixMain(reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr))), 16);
  EXPECT_EQ(Host().library, nullptr);
  EXPECT_EQ(FindWindowW(kSonapixTitle, kSonapixTitle), nullptr);
}

TEST_F(StartUpTest, AnyVersionFileButFourDiscardsTheDatabase) {
  struct Case {
    const char* name;
    bool write;
    std::string version;
    bool kept;
  };
  // Lengths are given because the strings hold zero bytes. The number is four bytes, low byte
  // first; "short" begins with 4 but has only two bytes, so it does not count as version 4.
  const Case cases[] = {{"version 3", true, std::string("\3\0\0\0", 4), false},
                        {"short", true, std::string("\4\0", 2), false},
                        {"missing", false, "", false},
                        {"version 4", true, std::string("\4\0\0\0", 4), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(User("Sonapix.db"), "db");
    Put(User("Sonapix.db-journal"), "journal");
    // Each start leaves a version 4 file behind. Without this removal the "missing" case would
    // find the one from the round before and keep the database.
    fs::remove(User("Sonapix.version"));
    if (c.write) Put(User("Sonapix.version"), c.version);
    MainMenuWnd* w = Start();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(fs::exists(User("Sonapix.db")), c.kept);
    EXPECT_EQ(fs::exists(User("Sonapix.db-journal")), c.kept);
    // Holds in every case: the start writes version 4 whether or not the database was kept.
    EXPECT_EQ(Get(User("Sonapix.version")), std::string("\4\0\0\0", 4));
    // Ends this round's instance so that the next Start goes through the database check again.
    MediaApp::Get()->Shutdown();
  }
}

TEST_F(StartUpTest, TheLibraryHearsOfTheCardOnlyWhenOneIsIn) {
  // The card round comes first because the folder is removed for the second and not made again.
  for (bool card : {true, false}) {
    SCOPED_TRACE(card ? "card" : "no card");
    if (!card) fs::remove_all(root_->path() / "SDMMC");
    ASSERT_NE(Start(), nullptr);
    std::vector<int32_t> events;
    // Fetched anew in each round, as Start follows a Shutdown and the library may be another
    // object.
    for (const auto& [code, path] : Fake()->StorageEvents()) {
      EXPECT_EQ(path, u"\\sdmmc");
      events.push_back(code);
    }
    // Only event 2 depends on the card; 3 and 1 come in both rounds, in this order.
    const std::vector<int32_t> expected =
        card ? std::vector<int32_t>{3, 2, 1} : std::vector<int32_t>{3, 1};
    EXPECT_EQ(events, expected);
    MediaApp::Get()->Shutdown();
  }
}

TEST_F(StartUpTest, ASecondStartUpKeepsWhatExistsAndShowsTheWindow) {
  MainMenuWnd* w = Start();
  ASSERT_NE(w, nullptr);
  void* library = Host().library;
  CNavLink* link = Host().link;
  // Initialize leaves the window hidden; it is StartUp that shows it.
  EXPECT_FALSE(IsWindowVisible(w->GetHandle()));
  EXPECT_EQ(StartUp(0), 1);
  EXPECT_EQ(MediaApp::Get()->Window(), w);
  EXPECT_EQ(Host().library, library);
  EXPECT_EQ(Host().link, link);
  EXPECT_TRUE(IsWindowVisible(w->GetHandle()));
}

TEST_F(StartUpTest, LanguageNumbersOutsideOneToElevenLoadTheFirstLibrary) {
  // Set by hand because this test loads libraries without starting the application.
  Host().instance = reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr));
  // With only reskit2.dll present, 2 loads while 1, 0, 12 and -1 all look for reskit.dll and fail.
  // 3 fails too: a number in range whose library is absent does not fall back to another.
  fs::rename(folder_ / "reskit.dll", folder_ / "reskit2.dll");
  EXPECT_NE(LoadResourceLibrary(2), nullptr);
  for (int32_t n : {1, 0, 12, -1, 3}) EXPECT_EQ(LoadResourceLibrary(n), nullptr) << n;
  fs::copy_file(folder_ / "reskit2.dll", folder_ / "reskit.dll");
  // Once reskit.dll is back, the numbers out of range load just as 1 does.
  for (int32_t n : {1, 0, 12, -1}) {
    HMODULE m = LoadResourceLibrary(n);
    EXPECT_NE(m, nullptr) << n;
    if (m) FreeLibrary(m);
  }
}

TEST_F(StartUpTest, FilesAreClassifiedByTheTextAfterTheirLastDot) {
  const WCHAR* images = u"*.jpg;*.jpeg;*.bmp;*.gif;*.png";
  const WCHAR* audio = u"*.mp3;*.wav;*.wma;*.ogg;*.aac";
  const WCHAR* video = u"*.mp4;*.avi;*.wmv;*.3gp";
  const WCHAR* books = u"*.aa";
  // Part of a listed extension is enough: "jp" counts as an image. "aa" also occurs in the audio
  // list's "aac" but must give 8. Playlists give 22 without being in any list, case is ignored,
  // and in "\a.b\c.txt" the folder's dot does not count. An overlong extension gives 0.
  const std::pair<const char16_t*, int32_t> cases[] = {
      {u"\\a\\b.JPG", 1},     {u"\\a\\b.jp", 1},
      {u"\\a\\b.aa", 8},      {u"\\a\\b.mp3", 2},
      {u"\\a\\b.3gp", 4},     {u"\\a\\b.asf", 0},
      {u"\\a\\b.3g2", 0},     {u"\\a\\b.M3U", 22},
      {u"\\a\\list.wpl", 22}, {u"\\a\\noext", 0},
      {u"\\a.b\\c.txt", 0},   {u"\\a\\b.aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 0}};
  for (const auto& [path, kind] : cases)
    EXPECT_EQ(ClassifyMediaFile(path, images, audio, video, books), kind) << ce::to_utf8(path);
}

}  // namespace
}  // namespace sonapixtest
