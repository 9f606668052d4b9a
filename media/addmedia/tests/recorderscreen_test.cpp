// The recorder screen of the add-media build on the virtual clock, over
// the recording library's stand-in (an AAC tone as the clock moves) and
// the player double: a take recorded, played, sought and saved as
// Rec_0001.aac (1325 before 205; ffprobe and the sqlite3 client read the
// results), a save onto a full card that keeps the take, the settings
// dialog's choice reaching the settings file at close, and the room
// check. The names, times, limits, settings file rules and the save's
// rollback are tabled beside it.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <type_traits>

#include "ce/clock.h"
#include "ce/storemgr.h"
#include "media/component.h"
#include "media/medialib.h"
#include "recorder.h"
#include "recsave.h"
#include "recsettings.h"
#include "rectake.h"
#include "support/inprocess.h"

namespace {

using amtest::NavRequest;
using RecorderImportly::RecorderWnd;

typedef const char* (*VoxcapLogFn)();
typedef void (*VoxcapResetFn)(int32_t);

std::string RecShell(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}
bool RecHaveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Centres of the screen's controls.
constexpr POINT kRecordAt{93, 202};
constexpr POINT kStopOrPlayAt{151, 202};
constexpr POINT kSaveAt{150, 300};
constexpr POINT kBackAt{48, 300};
// The save window's buttons.
constexpr POINT kSaveWindowSave{120, 158};
constexpr POINT kSaveWindowDiscard{120, 203};

class RecorderScreen : public amtest::InProcessTest {
 protected:
  void SetUp() override {
    InProcessTest::SetUp();
    // Held for the test so both stand-ins' logs outlive each binding.
    voxcap_ = LoadLibraryW(u"Voxcap.dll");
    player_ = LoadLibraryW(u"Playcore.dll");
    ASSERT_NE(voxcap_, nullptr);
    ASSERT_NE(player_, nullptr);
    voxcapLog_ = reinterpret_cast<VoxcapLogFn>(GetProcAddress(voxcap_, "VoxcapDoubleLog"));
    voxcapReset_ = reinterpret_cast<VoxcapResetFn>(GetProcAddress(voxcap_, "VoxcapDoubleReset"));
    playerLog_ =
        reinterpret_cast<PlaycoreDoubleLogFn>(GetProcAddress(player_, "PlaycoreDoubleLog"));
    ASSERT_TRUE(voxcapLog_ && voxcapReset_ && playerLog_);
    voxcapReset_(0);
    reinterpret_cast<PlaycoreDoubleClearFn>(GetProcAddress(player_, "PlaycoreDoubleClear"))();
  }
  void TearDown() override {
    InProcessTest::TearDown();
    ce::set_store_size(u"DSK2:", 0, 512, 0);
    // A take a failed test left running stops here: its timer would fire
    // into the unloaded stand-in once the clock is the host's again.
    if (voxcap_)
      if (auto stop = reinterpret_cast<int32_t (*)()>(GetProcAddress(voxcap_, "fnStop"))) stop();
    FreeLibrary(voxcap_);
    FreeLibrary(player_);
  }
  // The virtual clock moved in small steps, the dialogs' loop kept up.
  static void Run(int ms) {
    for (int t = 0; t < ms && !UiOpenDialogs().empty(); t += 10) {
      ce::virtual_clock_advance(10);
      ce::wait_ui_idle(5000);
    }
  }
  static void Tap(POINT at) { TapAt(at.x, at.y); }
  // Ends the topmost message dialog.
  static void Dismiss(size_t level) {
    if (HWND top = Top(level)) PostMessageW(top, WM_COMMAND, IDOK, 0);
    ce::wait_ui_idle(5000);
  }
  std::string DbPath() { return Host("HDD/USER/Sonapix.db").string(); }
  // The catalogue's names of recordings, as the sqlite3 client reads them.
  std::string CataloguedRecordings() {
    return RecShell("sqlite3 '" + DbPath() +
                    "' \"SELECT group_concat(Name) FROM ORVIK_MEDIA_BASE WHERE Name LIKE "
                    "'%rec_%'\"");
  }
  bool HostExists(const std::string& rel) { return std::filesystem::exists(Host(rel)); }
  // Until one more thread than `before` sleeps on the clock (the screen's
  // own wait), bounded.
  static void AwaitSleeper(uint32_t before) {
    amtest::WaitFor([&] { return ce::timed_waiters() > before; }, 5000);
  }
  // Records for `ms` on the clock and stops: the screen in state 3.
  void RecordTake(RecorderWnd& screen, int ms) {
    Tap(kRecordAt);
    Run(ms);
    recordedState_ = screen.GetState();
    Tap(kStopOrPlayAt);
  }

  HMODULE voxcap_ = nullptr, player_ = nullptr;
  VoxcapLogFn voxcapLog_ = nullptr;
  VoxcapResetFn voxcapReset_ = nullptr;
  PlaycoreDoubleLogFn playerLog_ = nullptr;
  std::atomic<int32_t> recordedState_{-1};
};

TEST_F(RecorderScreen, ATakeIsRecordedPlayedSoughtAndSavedAsTheFirstRecording) {
  ce::VirtualClockScope clock(1000);
  RecorderWnd screen;
  std::u16string total, elapsed, proposed, afterSeek;
  int32_t stopped = -1, playing = -1, seekPosition = -1, seekStart = -1, seekStep = 0, duration = 0;
  bool titled = false, listed = false;
  script_ = std::thread([&] {
    HWND w = Top(1);
    if (!w) return;
    titled = FindWindowW(nullptr, u"RecorderWnd") == w;
    listed = nav_.Listed(w);
    total = screen.LabelText(3);
    Tap(kRecordAt);
    Run(2450);
    elapsed = screen.LabelText(1);
    Snapshot("recorder-recording");
    Tap(kStopOrPlayAt);
    stopped = screen.GetState();
    // The same place now holds Play.
    Tap(kStopOrPlayAt);
    Run(600);
    playing = screen.GetState();
    seekStart = screen.Position();
    seekStep = screen.Duration() / 20;
    duration = screen.Duration();
    // Fast-forward held for a second and three ticks: a short take moves
    // by a twentieth of its length a tick.
    PostMessageW(w, kPvMsgButtonPressed, 0,
                 reinterpret_cast<LPARAM>(screen.ButtonAt(RecorderWnd::kForward)));
    Run(1000 + 3 * 50 + 5);
    seekPosition = screen.Position();
    afterSeek = screen.LabelText(2);
    PostMessageW(w, kPvMsgButtonReleased, 0,
                 reinterpret_cast<LPARAM>(screen.ButtonAt(RecorderWnd::kForward)));
    Run(20);
    Snapshot("recorder-playing");
    Tap(kSaveAt);
    HWND save = Top(2);
    if (!save) return CloseAll();
    proposed = FindWindowW(nullptr, u"SaveRecording") == save ? u"titled" : u"";
    Snapshot("recorder-save-window");
    Tap(kSaveWindowSave);
  });
  const INT_PTR result = screen.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  EXPECT_TRUE(titled);
  EXPECT_TRUE(listed) << "the screen takes the navigation program's notices";
  EXPECT_EQ(total, u"01:00") << "one minute at most with the first settings";
  EXPECT_EQ(elapsed, u"00:02");
  EXPECT_EQ(stopped, RecorderWnd::kTakeStopped);
  EXPECT_EQ(playing, RecorderWnd::kPlaying);
  EXPECT_EQ(proposed, u"titled");
  EXPECT_EQ(result, kRecorderSaved);
  EXPECT_EQ(screen.Name(), u"Rec_0001");
  EXPECT_NE(std::string(voxcapLog_()).find("fnRecord \\SDMMC\\My Music\\Recordings\\temp.aac 7"),
            std::string::npos)
      << voxcapLog_();
  const std::string played = playerLog_();
  EXPECT_NE(played.find("PlayName temp.aac 0"), std::string::npos) << played;
  // The seek paused the take, moved it by 1000 ms a tick and played on
  // from there.
  EXPECT_GT(seekStart, 0);
  EXPECT_NEAR(duration, 2400, 100) << "the player found the take's length in its frames";
  EXPECT_EQ(seekPosition, seekStart + 4 * seekStep);
  EXPECT_EQ(afterSeek, RecorderTimeText(uint32_t(seekPosition)));
  EXPECT_NE(played.find("PlaySeekTo " + std::to_string(seekPosition)), std::string::npos) << played;

  EXPECT_TRUE(HostExists("SDMMC/My Music/Recordings/Rec_0001.aac"));
  EXPECT_FALSE(HostExists("SDMMC/My Music/Recordings/temp.aac"));
  const auto requests = nav_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].code, 1325) << "the position is asked for before the file goes";
  EXPECT_EQ(requests[1].code, 205);
  EXPECT_EQ(requests[0].id, requests[1].id);
  EXPECT_GE(requests[0].id, 0);

  if (RecHaveTool("sqlite3")) {
    EXPECT_EQ(CataloguedRecordings(), "\\sdmmc\\my music\\recordings\\rec_0001.aac");
  } else {
    ADD_FAILURE() << "needs sqlite3";  // reported, the file checks still ran
  }
  if (!RecHaveTool("ffprobe")) GTEST_SKIP() << "needs ffprobe";
  const std::string file = "'" + Host("SDMMC/My Music/Recordings/Rec_0001.aac").string() + "'";
  EXPECT_EQ(RecShell("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of "
                     "csv=p=0 " +
                     file),
            "aac");
  // The length of the packets the stream holds; the take lasted 2.4 s of
  // the clock (24 progress notices of 100 ms).
  const std::string packets = RecShell(
      "ffprobe -v error -count_packets -select_streams a:0 -show_entries "
      "stream=nb_read_packets,sample_rate -of csv=p=0 " +
      file);
  int rate = 0, frames = 0;
  ASSERT_EQ(std::sscanf(packets.c_str(), "%d,%d", &rate, &frames), 2) << packets;
  const double seconds = double(frames) * 1024.0 / double(rate);
  EXPECT_NEAR(seconds, 2.4, 0.1);
}

TEST_F(RecorderScreen, ASaveOntoAFullCardKeepsTheTakeAddsNoRecordAndTheNextSaveWorks) {
  ce::VirtualClockScope clock(1000);
  RecorderWnd screen;
  bool told = false, stayed = false, keptTake = false, noFile = false;
  size_t requestsAfterFailure = 99;
  std::string catalogued = "?";
  script_ = std::thread([&] {
    if (!Top(1)) return;
    RecordTake(screen, 1000);
    Tap(kSaveAt);
    if (!Top(2)) return CloseAll();
    ce::fail_file_writes_from(1);
    Tap(kSaveWindowSave);
    // The message over the save window.
    told = Top(3) != nullptr;
    Snapshot("recorder-save-failed");
    ce::fail_file_writes_from(0);
    Dismiss(3);
    stayed = UiOpenDialogs().size() == 2;
    keptTake = HostExists("SDMMC/My Music/Recordings/temp.aac");
    noFile = !HostExists("SDMMC/My Music/Recordings/Rec_0001.aac");
    requestsAfterFailure = nav_.Count();
    if (RecHaveTool("sqlite3")) catalogued = CataloguedRecordings();
    Tap(kSaveWindowSave);
  });
  const INT_PTR result = screen.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  ce::fail_file_writes_from(0);
  EXPECT_EQ(recordedState_, RecorderWnd::kRecording);
  EXPECT_TRUE(told) << "a failed save says so";
  EXPECT_TRUE(stayed) << "the save window stays for another try";
  EXPECT_TRUE(keptTake) << "the take is back where it was";
  EXPECT_TRUE(noFile);
  EXPECT_EQ(requestsAfterFailure, 0u) << "nothing is attached after a failed save";
  if (RecHaveTool("sqlite3")) {
    EXPECT_EQ(catalogued, "") << "no record of a file that is not there";
  }
  EXPECT_EQ(result, kRecorderSaved) << "the second save goes through";
  EXPECT_TRUE(HostExists("SDMMC/My Music/Recordings/Rec_0001.aac"));
  EXPECT_EQ(nav_.Count(), 2u);
}

TEST_F(RecorderScreen, DiscardingResetsAndBackDeletesTheTake) {
  ce::VirtualClockScope clock(1000);
  RecorderWnd screen;
  int32_t afterDiscard = -1;
  bool takeAfterDiscard = true, saveEnabled = true;
  script_ = std::thread([&] {
    if (!Top(1)) return;
    RecordTake(screen, 500);
    Tap(kSaveAt);
    if (!Top(2)) return CloseAll();
    Tap(kSaveWindowDiscard);
    afterDiscard = screen.GetState();
    takeAfterDiscard = HostExists("SDMMC/My Music/Recordings/temp.aac");
    saveEnabled = screen.ButtonAt(RecorderWnd::kSave)->IsEnabled();
    RecordTake(screen, 500);
    Tap(kBackAt);
  });
  const INT_PTR result = screen.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  EXPECT_EQ(afterDiscard, RecorderWnd::kIdle);
  EXPECT_FALSE(takeAfterDiscard);
  EXPECT_FALSE(saveEnabled);
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(HostExists("SDMMC/My Music/Recordings/temp.aac")) << "leaving throws the take away";
  EXPECT_TRUE(nav_.Requests().empty());
}

TEST_F(RecorderScreen, TheSettingsChoiceReachesTheFileAtCloseAndTheNextScreenReadsIt) {
  ce::VirtualClockScope clock(1000);
  ce::set_store_size(u"DSK2:", 4000000, 1, 1000000);
  std::u16string before, after;
  int32_t fileDuringRun = 0;
  {
    RecorderWnd screen;
    script_ = std::thread([&] {
      HWND w = Top(1);
      if (!w) return;
      before = screen.LabelText(3);
      PostMessageW(w, WM_KEYDOWN, 18, 0);  // the menu key
      HWND dialog = Top(2);
      if (!dialog) return CloseAll();
      Snapshot("recorder-settings");
      // The choice box on its second item, as the pen leaves it.
      RecordSettingDlg* settings = screen.SettingsDialog();
      if (!settings || !settings->Box()) return CloseAll();
      settings->Box()->SetCurSel(1);
      PostMessageW(dialog, kComboPicked, 1, 0);
      ce::wait_ui_idle(5000);
      PostMessageW(dialog, WM_KEYDOWN, VK_BACK, 0);
      ce::wait_ui_idle(5000);
      after = screen.LabelText(3);
      fileDuringRun = ReadRecordSettings().limitMode;
      PostMessageW(w, WM_KEYDOWN, VK_BACK, 0);
    });
    screen.DoModal(resources_, kUiDialogTemplate, nullptr);
    script_.join();
  }
  EXPECT_EQ(before, u"01:00");
  EXPECT_EQ(after, u"02:41") << "1,000,000 free bytes hold 161,904 ms";
  EXPECT_EQ(fileDuringRun, kRecLimitMinute) << "the choice is written when the screen closes";
  EXPECT_EQ(ReadRecordSettings().limitMode, kRecLimitFreeSpace);
  // A new screen (a restart of the library) starts with it.
  RecorderWnd again;
  int32_t mode = 0;
  script_ = std::thread([&] {
    HWND w = Top(1);
    if (!w) return;
    mode = again.LimitMode();
    PostMessageW(w, WM_KEYDOWN, VK_BACK, 0);
  });
  again.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  EXPECT_EQ(mode, kRecLimitFreeSpace);
}

TEST_F(RecorderScreen, WithoutRoomRecordSaysSoAndStartsNothing) {
  ce::VirtualClockScope clock(1000);
  ce::set_store_size(u"DSK2:", 4000000, 1, 20480);
  RecorderWnd screen;
  bool told = false;
  int32_t state = -1;
  std::u16string total;
  script_ = std::thread([&] {
    HWND w = Top(1);
    if (!w) return;
    total = screen.LabelText(3);
    Tap(kRecordAt);
    told = Top(2) != nullptr;
    Dismiss(2);
    state = screen.GetState();
    PostMessageW(w, WM_KEYDOWN, VK_BACK, 0);
  });
  screen.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  EXPECT_EQ(total, u"00:00");
  EXPECT_TRUE(told) << "message 510";
  EXPECT_EQ(state, RecorderWnd::kIdle);
  EXPECT_EQ(std::string(voxcapLog_()).find("fnRecord"), std::string::npos);
}

// ---- the rules beside the screen ---------------------------------------------------------

TEST_F(RecorderScreen, TheNextNameIsTheFirstFreeNumberWithAtLeastFourDigits) {
  const std::filesystem::path folder = Host("SDMMC/My Music/Recordings");
  auto make = [&](int from, int to) {
    for (int i = from; i <= to; ++i)
      std::ofstream(folder / ce::to_utf8(RecordingNameFor(i) + u".aac")).put('x');
  };
  struct Case {
    const char* legend;
    int present;  // Rec_0001 .. Rec_<present> on the card
    const char16_t* expected;
  };
  const Case cases[] = {
      {"an empty folder", 0, u"Rec_0001"},
      {"three there", 3, u"Rec_0004"},
      {"every four-digit name taken", 9999, u"Rec_10000"},
  };
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    make(made + 1, c.present);
    made = std::max(made, c.present);
    std::u16string name;
    ASSERT_TRUE(FindFreeRecordingName(&name));
    EXPECT_EQ(name, c.expected);
  }
  // A gap is filled first.
  std::filesystem::remove(folder / "Rec_0002.aac");
  std::u16string name;
  ASSERT_TRUE(FindFreeRecordingName(&name));
  EXPECT_EQ(name, u"Rec_0002");
}

TEST(RecorderRules, TimeTextsAndLimits) {
  struct Time {
    uint32_t ms;
    const char16_t* text;
  };
  for (const Time& t : std::initializer_list<Time>{{0, u"00:00"},
                                                   {999, u"00:00"},
                                                   {65000, u"01:05"},
                                                   {161904, u"02:41"},
                                                   {600000, u"10:00"},
                                                   {3725000, u"1:02:05"},
                                                   {36000000, u"10:00:00"}}) {
    SCOPED_TRACE(t.ms);
    EXPECT_EQ(RecorderTimeText(t.ms), t.text);
  }
  struct Limit {
    int32_t mode;
    uint32_t free, previous, expected;
  };
  for (const Limit& l : std::initializer_list<Limit>{{kRecLimitMinute, 161904, 5, 60000},
                                                     {kRecLimitMinute, 30000, 5, 30000},
                                                     {kRecLimitFreeSpace, 161904, 5, 161904},
                                                     {1006, 161904, 5, 5}}) {
    SCOPED_TRACE(l.mode);
    EXPECT_EQ(RecorderLimit(l.mode, l.free, l.previous), l.expected);
  }
  EXPECT_EQ(RecordingNameFor(7), u"Rec_0007");
  EXPECT_EQ(RecordingNameFor(10000), u"Rec_10000");
  EXPECT_EQ(RecordingButtonText(std::u16string(26, u'a')), std::u16string(26, u'a'));
  EXPECT_EQ(RecordingButtonText(std::u16string(27, u'a')), std::u16string(23, u'a') + u"...");
}

TEST(RecorderRules, ATypedNameBecomesAPathOnlyWhenValid) {
  struct Case {
    std::u16string name;
    bool valid;
  };
  const Case cases[] = {
      {u"Rec_0001", true},
      {u"Walk by the lake", true},
      {u"a.b", true},
      {std::u16string(64, u'n'), true},
      {u"", false},
      {u".", false},
      {u"..", false},
      {u"..\\..\\hdd\\user\\Setting", false},
      {u"a/b", false},
      {u"c:x", false},
      {u"what?", false},
      {u"a|b", false},
      {u"trailing.", false},
      {u"trailing ", false},
      {std::u16string(65, u'n'), false},
      {u"tab\there", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ce::to_utf8(c.name));
    EXPECT_EQ(IsValidRecordingName(c.name), c.valid);
  }
}

// The free recording time from the card's figures (ce::set_store_size):
// 20480 bytes stay free, 6.05 bytes a millisecond, the whole 64-bit count.
TEST_F(RecorderScreen, TheRecordableTimeFollowsTheFreeSpace) {
  struct Case {
    const char* legend;
    uint64_t free;
    uint32_t expected;
  };
  const Case cases[] = {
      {"nothing beyond the reserve", 20480, 0},
      {"below the reserve", 1000, 0},
      {"a million bytes", 1000000, 161904},
      // Cut to 32 bits this would be 1 GiB's worth.
      {"5 GiB", 5ull << 30, uint32_t(double((5ull << 30) - 20480) * 0.16528925619834710)},
      {"beyond what 32 bits of milliseconds hold", 40ull << 30, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ce::set_store_size(u"DSK2:", c.free + (1ull << 20), 1, c.free);
    EXPECT_EQ(AddMediaRecordingCapacity(), c.expected);
  }
}

// Setting.ini fixtures in the store's UTF-16 form with its mark.
TEST_F(RecorderScreen, SettingsFileRules) {
  const std::filesystem::path file = Host("HDD/USER/Setting.ini");
  auto write = [&](const std::string& text) {
    std::u16string wide = u"\uFEFF" + ce::from_utf8(text);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(wide.data()), std::streamsize(wide.size() * 2));
  };
  struct Case {
    const char* legend;
    const char* text;  // null: no file
    int32_t limit, rate;
  };
  const Case cases[] = {
      {"no file", nullptr, 1004, 7},
      {"no section", "[MusicSetting]\r\nShuffle=1\r\n", 1004, 7},
      {"section without keys", "[RecordSetting]\r\n", 1004, 7},
      {"both given", "[RecordSetting]\r\nRecLimit=1005\r\nBitRate=3\r\n", 1005, 3},
      {"out of range", "[RecordSetting]\r\nRecLimit=1006\r\nBitRate=-1\r\n", 1004, 7},
      {"index past the table", "[RecordSetting]\r\nRecLimit=1004\r\nBitRate=8\r\n", 1004, 7},
      {"only the limit", "[RecordSetting]\r\nRecLimit=1005\r\n", 1005, 7},
      {"last line without its end", "[RecordSetting]\r\nRecLimit=1005", 1005, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::filesystem::remove(file);
    if (c.text) write(c.text);
    const RecordSettings s = ReadRecordSettings();
    EXPECT_EQ(s.limitMode, c.limit);
    EXPECT_EQ(s.bitRate, c.rate);
  }
  // A file without its mark cannot be opened: the defaults stand, and it
  // is not rewritten.
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "[RecordSetting]\r\nRecLimit=1005\r\n";
  }
  EXPECT_EQ(ReadRecordSettings().limitMode, 1004);
  EXPECT_FALSE(WriteRecordLimit(1005));
  // Writing keeps the other sections and keys.
  write("[MusicSetting]\r\nShuffle=1\r\n[RecordSetting]\r\nBitRate=2\r\n");
  ASSERT_TRUE(WriteRecordLimit(1005));
  const RecordSettings s = ReadRecordSettings();
  EXPECT_EQ(s.limitMode, 1005);
  EXPECT_EQ(s.bitRate, 2);
}

// The save's own checks: a taken or invalid name changes nothing, a
// refused catalogue add puts the take back.
TEST_F(RecorderScreen, SavingMovesAddsAndMarksOrPutsTheTakeBack) {
  const std::string take = "SDMMC/My Music/Recordings/temp.aac";
  auto writeTake = [&] { WriteBytes(Host(take), amtest::Wav(200)); };
  int32_t id = 0;
  EXPECT_EQ(SaveTakeAs(u"Rec_0001", &id), kRecNoTake);
  writeTake();
  WriteBytes(Host("SDMMC/My Music/Recordings/Taken.aac"), {1});
  EXPECT_EQ(SaveTakeAs(u"Taken", &id), kRecNameTaken);
  EXPECT_EQ(SaveTakeAs(u"..\\..\\Escaped", &id), kRecBadName);
  EXPECT_EQ(id, -1);
  EXPECT_TRUE(HostExists(take));
  ce::fail_file_writes_from(1);
  EXPECT_EQ(SaveTakeAs(u"Rec_0001", &id), kRecAddFailed);
  ce::fail_file_writes_from(0);
  EXPECT_EQ(id, -1);
  EXPECT_TRUE(HostExists(take));
  EXPECT_FALSE(HostExists("SDMMC/My Music/Recordings/Rec_0001.aac"));
  ASSERT_EQ(SaveTakeAs(u"Rec_0001", &id), kRecSaved);
  EXPECT_GE(id, 0);
  EXPECT_FALSE(HostExists(take));
  int32_t mark = 0, size = 4;
  typedef int32_t (*GetFn)(void*, int32_t, uint32_t, void*, int32_t*);
  ASSERT_EQ(SysCompEntry<GetFn>(lib_, 30)(lib_, id, 0xFF11, &mark, &size), 0);
  EXPECT_EQ(mark, 1) << "the add-media library lists the recordings it made by this mark";
}

// Each write of a save made to fail in turn (the card filling at that
// write): the take stays where it was while no record was added, and a
// save answered as done names a record that carries the recording mark in
// the catalogue's file, or is answered as saved unmarked.
TEST_F(RecorderScreen, ASaveFailingAtAnyWriteKeepsTheTakeOrAnswersWhatWasKept) {
  if (!RecHaveTool("sqlite3")) GTEST_SKIP() << "needs sqlite3";
  const std::string take = "SDMMC/My Music/Recordings/temp.aac";
  int addFailed = 0;
  bool saved = false;
  for (uint32_t n = 1; n <= 200 && !saved; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " fails");
    WriteBytes(Host(take), amtest::Wav(200));
    const std::u16string name = u"Take" + std::u16string(1, char16_t(u'A' + n % 26)) +
                                std::u16string(1, char16_t(u'A' + n / 26));
    int32_t id = -2;
    ce::fail_file_writes_from(n);
    const RecSaveResult r = SaveTakeAs(name, &id);
    ce::fail_file_writes_from(0);
    if (!RecSaveDone(r)) {
      ++addFailed;
      EXPECT_EQ(id, -1);
      EXPECT_TRUE(HostExists(take)) << "the take stays for the next try";
      continue;
    }
    ASSERT_GE(id, 0);
    EXPECT_FALSE(HostExists(take));
    const bool marked =
        RecShell("sqlite3 '" + DbPath() + "' 'SELECT A24 FROM ORVIK_MEDIA_BASE WHERE Id = " +
                 std::to_string(id) + "'") == "1";
    if (!marked) {
      EXPECT_EQ(r, kRecSavedUnmarked) << "a record without the mark answered as saved";
    }
    saved = r == kRecSaved;
  }
  EXPECT_GT(addFailed, 0);
  EXPECT_TRUE(saved);
}

// The library refuses the mark (its entry answers a failure): the
// recording is kept and added, but the save is not answered as saved, so
// the screen reports it.
int32_t RefuseMediaValue(void*, int32_t, uint32_t, const void*, int32_t) { return kSysFail; }
static_assert(std::is_same_v<decltype(&RefuseMediaValue), MediaLibSetMediaValueFn>);

TEST_F(RecorderScreen, ARecordingTheLibraryWouldNotMarkIsNotAnsweredAsSaved) {
  void* lib = AddMediaLibrary();
  ASSERT_NE(lib, nullptr);
  auto* component = static_cast<SysComponent*>(lib);
  const SysEntry* kept = component->entries;
  SysEntry refusing[kMediaLibEntryCount];
  std::copy(kept, kept + kMediaLibEntryCount, refusing);
  refusing[kMediaLibSetMediaValue] = reinterpret_cast<SysEntry>(&RefuseMediaValue);
  WriteBytes(Host("SDMMC/My Music/Recordings/temp.aac"), amtest::Wav(200));
  int32_t id = -2;
  component->entries = refusing;
  const RecSaveResult r = SaveTakeAs(u"Unmarked", &id);
  component->entries = kept;
  EXPECT_EQ(r, kRecSavedUnmarked);
  EXPECT_TRUE(RecSaveDone(r)) << "the file and its record stay";
  EXPECT_GE(id, 0);
  EXPECT_TRUE(HostExists("SDMMC/My Music/Recordings/Unmarked.aac"));
  EXPECT_FALSE(HostExists("SDMMC/My Music/Recordings/temp.aac"));
}

}  // namespace

namespace {

// Seeking with the held buttons over a take whose length the player
// reports: a tick a second after the press, then every 50 ms, the step
// growing every tenth tick up to a twentieth of the take, never past
// either end; the take stays paused when it was.
TEST_F(RecorderScreen, HeldSeekStepsGrowAndStopAtTheEnds) {
  ce::VirtualClockScope clock(1000);
  RecorderWnd screen;
  struct Step {
    int ms;            // clock moved while held
    int32_t expected;  // position then
  };
  struct Case {
    const char* legend;
    int32_t duration, start, direction;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"a minute forward",
       60000,
       0,
       1,
       {{990, 0},
        {10, 1000},
        {8 * 50, 9000},
        {50, 11000},
        {9 * 50, 29000},
        {50, 32000},
        {20 * 50, 60000}}},
      {"ten seconds forward", 10000, 0, 1, {{1000, 500}, {3 * 50, 2000}}},
      {"ten seconds back to the start", 10000, 1200, -1, {{1000, 700}, {50, 200}, {50, 0}}},
      {"a press under a second", 60000, 4000, 1, {{900, 4000}}},
  };
  std::vector<std::vector<int32_t>> seen(cases.size());
  std::vector<std::string> seeks(cases.size());
  int32_t stateAfter = -1;
  script_ = std::thread([&] {
    HWND w = Top(1);
    if (!w) return;
    RecordTake(screen, 500);
    Tap(kStopOrPlayAt);  // play
    Run(20);
    Tap(kStopOrPlayAt);  // and pause
    for (size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      PostMessageW(w, kPlayerMsgProgress, WPARAM(c.start), LPARAM(c.duration));
      ce::wait_ui_idle(5000);
      TransButton* b =
          screen.ButtonAt(c.direction > 0 ? RecorderWnd::kForward : RecorderWnd::kRewind);
      PostMessageW(w, kPvMsgButtonPressed, 0, reinterpret_cast<LPARAM>(b));
      ce::wait_ui_idle(5000);
      for (const Step& s : c.steps) {
        Run(s.ms);
        seen[i].push_back(screen.Position());
      }
      const std::string before = playerLog_();
      PostMessageW(w, kPvMsgButtonReleased, 0, reinterpret_cast<LPARAM>(b));
      ce::wait_ui_idle(5000);
      seeks[i] = std::string(playerLog_()).substr(before.size());
    }
    stateAfter = screen.GetState();
    PostMessageW(w, WM_KEYDOWN, VK_BACK, 0);
  });
  screen.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].legend);
    std::vector<int32_t> expected;
    for (const Step& s : cases[i].steps) expected.push_back(s.expected);
    EXPECT_EQ(seen[i], expected);
    EXPECT_EQ(seeks[i], "PlaySeekTo " + std::to_string(expected.back()) + "\n")
        << "the player goes to the position, and a paused take stays paused";
  }
  EXPECT_EQ(stateAfter, RecorderWnd::kPlayPaused);
}

// The name dialog: a typed name passes the file name rule and must be
// free; leading blanks go.
TEST_F(RecorderScreen, TheNameDialogTakesOnlyAFreeValidName) {
  WriteBytes(Host("SDMMC/My Music/Recordings/Taken.aac"), {1});
  RecordingNameDlg dialog(u"Rec_0001", resources_);
  std::vector<int> refusals;
  std::u16string typed, afterTaken;
  int32_t limited = 0;
  script_ = std::thread([&] {
    HWND w = Top(1);
    if (!w || !dialog.Edit()) return;
    HWND edit = dialog.Edit()->GetHandle();
    // Typed, the refused characters never arrive; the 65th is refused.
    SetWindowTextW(edit, u"");
    for (char16_t c : std::u16string(u"c:/d*|e")) SendMessageW(edit, WM_CHAR, c, 0);
    WCHAR text[80] = {};
    GetWindowTextW(edit, text, 80);
    typed = text;
    SetWindowTextW(edit, u"");
    for (int i = 0; i < 65; ++i) SendMessageW(edit, WM_CHAR, u'n', 0);
    WCHAR many[80] = {};
    GetWindowTextW(edit, many, 80);
    limited = int32_t(std::u16string(many).size());
    // Set texts pass no key filter: the rule is checked at OK.
    for (const char16_t* pasted : {u"   ", u"..\\Setting", u"dot.", u"Taken"}) {
      SetWindowTextW(edit, pasted);
      PostMessageW(w, WM_COMMAND, IDOK, 0);
      const bool told = Top(2) != nullptr;
      refusals.push_back(told ? 1 : 0);
      if (std::u16string(pasted) == u"Taken") afterTaken = dialog.Name();
      if (told) PostMessageW(UiOpenDialogs().back(), WM_COMMAND, IDOK, 0);
      amtest::WaitFor([] { return UiOpenDialogs().size() == 1; }, 5000);
    }
    SetWindowTextW(edit, u"  Walk by the lake");
    PostMessageW(w, WM_COMMAND, IDOK, 0);
  });
  const INT_PTR result = dialog.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  EXPECT_EQ(typed, u"cde");
  EXPECT_EQ(limited, 64);
  EXPECT_EQ(refusals, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(afterTaken, u"Taken") << "the buffer holds the typed name even when it is taken";
  EXPECT_EQ(result, 1);
  EXPECT_EQ(dialog.Name(), u"Walk by the lake");
}

}  // namespace

namespace {

// The card going while a take is recorded stops it after the card has
// settled (4 s) and throws it away; a card coming in deletes a held take
// after a second; a suspend stops a playing take and resets at once.
TEST_F(RecorderScreen, CardAndSuspendNoticesStopAndThrowTheTakeAway) {
  ce::VirtualClockScope clock(1000);
  RecorderWnd screen;
  struct Seen {
    int32_t state = -1;
    bool take = true;
    bool bound = true;
  };
  Seen removed, inserted, suspended;
  int32_t waitingForCard = -1;
  script_ = std::thread([&] {
    HWND w = Top(1);
    if (!w) return;
    // Removed while recording: the screen waits on the clock first.
    Tap(kRecordAt);
    Run(300);
    uint32_t sleepers = ce::timed_waiters();
    PostMessageW(w, kUiMsgCardRemoved, 0, 0);
    AwaitSleeper(sleepers);
    ce::virtual_clock_advance(3990);
    waitingForCard = screen.GetState();
    ce::virtual_clock_advance(10);
    ce::wait_ui_idle(5000);
    removed = {screen.GetState(), HostExists("SDMMC/My Music/Recordings/temp.aac"),
               screen.RecorderBound()};
    // Inserted with a take held.
    UiSetCardInserted(1);
    RecordTake(screen, 300);
    sleepers = ce::timed_waiters();
    PostMessageW(w, kUiMsgCardInserted, 0, 0);
    AwaitSleeper(sleepers);
    ce::virtual_clock_advance(1000);
    ce::wait_ui_idle(5000);
    inserted = {screen.GetState(), HostExists("SDMMC/My Music/Recordings/temp.aac"), false};
    // A suspend while the take plays.
    RecordTake(screen, 300);
    Tap(kStopOrPlayAt);
    Run(20);
    PostMessageW(w, kUiMsgShellNotify, 0, 10);
    ce::wait_ui_idle(5000);
    suspended = {screen.GetState(), HostExists("SDMMC/My Music/Recordings/temp.aac"),
                 screen.PlayerBound()};
    PostMessageW(w, WM_KEYDOWN, VK_BACK, 0);
  });
  screen.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  EXPECT_EQ(waitingForCard, RecorderWnd::kRecording) << "nothing stops before the card settles";
  EXPECT_EQ(removed.state, RecorderWnd::kIdle);
  EXPECT_FALSE(removed.take);
  EXPECT_FALSE(removed.bound) << "the recording library is let go";
  EXPECT_EQ(inserted.state, RecorderWnd::kTakeStopped) << "the state stays";
  EXPECT_FALSE(inserted.take);
  EXPECT_EQ(suspended.state, RecorderWnd::kIdle);
  EXPECT_FALSE(suspended.take);
  EXPECT_FALSE(suspended.bound) << "the player library is let go";
  const std::string played = playerLog_();
  EXPECT_NE(played.find("SetPause\nSetStop"), std::string::npos) << played;
}

}  // namespace

namespace {

// The settings open only without a recording running; message 9217
// stops a running recording and closes the screen, the take thrown away.
TEST_F(RecorderScreen, SettingsWaitForTheRecordingAndTheCloseMessageStopsIt) {
  ce::VirtualClockScope clock(1000);
  RecorderWnd screen;
  size_t openWhileRecording = 0;
  script_ = std::thread([&] {
    HWND w = Top(1);
    if (!w) return;
    Tap(kRecordAt);
    Run(300);
    PostMessageW(w, WM_KEYDOWN, 18, 0);  // the menu key
    ce::wait_ui_idle(5000);
    openWhileRecording = UiOpenDialogs().size();
    PostMessageW(w, kRecMsgClose, 0, 0);
  });
  const INT_PTR result = screen.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  EXPECT_EQ(openWhileRecording, 1u) << "no settings dialog over a recording";
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(screen.RecorderBound());
  EXPECT_FALSE(HostExists("SDMMC/My Music/Recordings/temp.aac"));
  EXPECT_NE(std::string(voxcapLog_()).find("fnStop"), std::string::npos);
}

}  // namespace
