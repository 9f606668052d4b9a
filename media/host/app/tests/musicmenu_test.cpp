// The music menu and the music settings under scripted taps, over the
// settings file "\hdd\user\Setting.ini".
#include <atomic>
#include <thread>

#include "ce/screenhost.h"
#include "ce/uiscript.h"
#include "media/sysprofile.h"
#include "sonapix/musicmenu.h"
#include "sonapixfixture.h"

namespace sonapixtest {
namespace {

namespace fs = std::filesystem;

// Runs the music menu, the music settings and the equalizer list as real modal dialogs and checks
// their layout, what they read from and store in the settings file, and the calls they make into
// the music libraries. DoModal holds the test's own thread, so each test first starts a second
// thread that waits for the dialog, taps and checks it, and has it close, which lets DoModal
// return. The script is joined before its results are read. Settings live both in the file and in
// CurrentMusicSettings, so tests write the file before the dialog object exists.
class MusicTest : public SonapixTest {
 protected:
  void SetUp() override {
    SonapixTest::SetUp();
    // This state is reached through a function and outlives the fixture; without the reset, a mode
    // stored by one test would still be set in the next.
    CurrentMusicSettings() = MusicSettings{};
  }
  void TearDown() override {
    // Destroying a std::thread that is still joinable ends the process, and the script may use
    // what the base class tears down next.
    if (script_.joinable()) script_.join();
    SonapixTest::TearDown();
  }
  fs::path SettingsFile() { return root_->path() / "HDD" / "USER" / "Setting.ini"; }
  // The file as the settings store writes it: UTF-16LE after its mark.
  void WriteSettings(const std::string& text, bool mark = true) {
    std::string bytes = mark ? std::string("\xFF\xFE", 2) : std::string();
    // The braces matter: they make a string of two characters, the letter and a zero byte, so 'S'
    // becomes 53 00. With parentheses the letter would be taken as a count. Only ASCII text comes
    // out right.
    for (char c : text) bytes += std::string{c, '\0'};
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a dialog reads it. Truncating keeps keys of an earlier case out.
    std::ofstream(SettingsFile(), std::ios::binary | std::ios::trunc) << bytes;
  }
  // Reads the file through a store of its own, not the values in memory. -100 means the store did
  // not open and -1 that the key could not be read, so neither passes for a stored 0.
  int32_t Stored(const WCHAR* section, const WCHAR* key) {
    SysProfile* store = SysProfileOpen(kSettingsFile);
    if (!store) return -100;
    int32_t v = -1;
    SysProfileItem item{section, key, &v, kSysProfileInteger, 4};
    if (!SysProfileRead(store, &item)) v = -1;
    SysProfileClose(store);
    return v;
  }
  // Runs the body on the second thread once at least count dialogs are open; if they don't appear
  // in time the body is skipped. The body is copied, but what it captures by reference is not, so
  // join before those locals go. The previous script must be joined too, since assigning to a
  // joinable thread ends the process.
  void Script(size_t count, std::function<void()> body) {
    script_ = std::thread([count, body] {
      if (!kittest::WaitFor([&] { return UiOpenDialogs().size() >= count; })) return;
      ce::wait_ui_idle(5000);
      body();
    });
  }
  // Posted rather than sent, so the script goes on at once and the dialog closes from its own
  // message loop. 2 is IDCANCEL.
  static void Close(SimpleDialog& d) { PostMessageW(d.GetHandle(), WM_COMMAND, 2, 0); }
  // Both corners are screen coordinates, so the screen position of the client origin is taken off:
  // with the client area at y 24, a control at screen y 91 gives 67.
  static RECT InDialog(SimpleDialog& d, UiWindow* control) {
    RECT r{};
    GetWindowRect(control->GetHandle(), &r);
    POINT o{0, 0};
    ClientToScreen(d.GetHandle(), &o);
    return RECT{r.left - o.x, r.top - o.y, r.right - o.x, r.bottom - o.y};
  }
  // A missing button reads as "(none)", so a comparison fails with a readable text instead of a
  // crash.
  static std::u16string TextOf(SimpleBmpButton* b) { return b ? b->Text() : u"(none)"; }

  std::thread script_;
};

TEST_F(MusicTest, WithoutAudiobooksTheMenuHasThreeButtonsAt67And105And143) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<int32_t> ys;  // music, audiobooks (or -1), recordings, settings
  };
  // Rows are 38 apart: 67, 105, 143, 181. With audiobooks off the later buttons move up one row,
  // leaving no gap.
  const Case cases[] = {
      {"audiobooks off", "[FunctionSetting]\r\nEnableAudioBook=0\r\n", {67, -1, 105, 143}},
      {"audiobooks on", "[FunctionSetting]\r\nEnableAudioBook=1\r\n", {67, 105, 143, 181}}};
  ASSERT_NE(Start(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSettings(c.file);
    MusicMenuDialog menu;
    // Stays false if the script timed out or an ASSERT left the lambda early, so a pass in which
    // nothing was checked can't succeed.
    std::atomic<bool> checked{false};
    Script(1, [&] {
      for (int32_t i = 0; i < MusicMenuDialog::kCount; ++i) {
        if (c.ys[size_t(i)] < 0) {
          EXPECT_EQ(menu.Button(i), nullptr);
          continue;
        }
        ASSERT_NE(menu.Button(i), nullptr) << i;
        const RECT r = InDialog(menu, menu.Button(i));
        EXPECT_EQ(r.left, 3) << i;
        EXPECT_EQ(r.top, c.ys[size_t(i)]) << i;
        EXPECT_EQ(r.right - r.left, 229) << i;
      }
      // An empty library leaves the recordings off; Music stays on.
      EXPECT_FALSE(IsWindowEnabled(menu.Button(MusicMenuDialog::kRecordings)->GetHandle()));
      EXPECT_TRUE(IsWindowEnabled(menu.Button(MusicMenuDialog::kMusic)->GetHandle()));
      checked = true;
      Close(menu);
    });
    menu.DoModal(MediaApp::Get()->Resources(), kUiDialogTemplate, nullptr);
    // The script uses this pass's menu, case and flag by reference, and the next pass assigns
    // script_ again; both need it finished here.
    script_.join();
    EXPECT_TRUE(checked);
  }
}

TEST_F(MusicTest, TheMusicButtonRunsItsLibraryAndAMissingKeyIsWrittenOnce) {
  // The file has no EnableAudioBook key. Running the menu must add it with the value 1, which is
  // read back below.
  WriteSettings("[MusicSetting]\r\nShuffle=0\r\n");
  ASSERT_NE(Start(), nullptr);
  MusicMenuDialog menu;
  Script(1, [&] {
    kittest::Tap(menu.Button(MusicMenuDialog::kMusic)->GetHandle());
    Close(menu);
  });
  menu.DoModal(MediaApp::Get()->Resources(), kUiDialogTemplate, nullptr);
  script_.join();
  EXPECT_EQ(Stored(u"FunctionSetting", u"EnableAudioBook"), 1);
  const std::vector<std::string> lines = StubLines();
  SonapixHost& h = Host();
  ASSERT_EQ(lines.size(), h.link ? 2u : 1u);
  // The link's value can't be known beforehand, so the line is matched from both ends: head is all
  // before the link, tail all after it, and what remains between them is the link.
  const std::string head = "fnMusic " + Hex(MediaApp::Get()->Resources()) + " " +
                           Hex(menu.GetHandle()) + " " + Hex(h.client) + " " + Hex(h.manager) + " ";
  const std::string tail = " " + Hex(h.binding) + " " + Hex(h.stacks);
  ASSERT_TRUE(lines[0].starts_with(head)) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(tail)) << lines[0];
  // The library's own link: neither the host's object nor the player's.
  const std::string link =
      lines[0].substr(head.size(), lines[0].size() - head.size() - tail.size());
  EXPECT_NE(link, Hex(h.link));
  EXPECT_NE(link, Hex(h.playerLink));
}

// Each music library sees the host's link through its own interface: its
// window is listed and taken off, the hand-over reaches the navigation
// window as 1225, and the player link it hands to its binding is the
// host's, which outlives the call.
TEST_F(MusicTest, EachMusicLibraryHandsOverToTheNavigationThroughItsOwnLink) {
  WriteSettings("[FunctionSetting]\r\nEnableAudioBook=1\r\n");
  MakeNavigation();
  // Set before the start, because the recordings button is disabled over an empty library and a
  // tap on it would then record nothing.
  Counts()[4] = 2;
  Counts()[8] = 1;
  ASSERT_NE(Start(), nullptr);
  SonapixHost& h = Host();
  ASSERT_NE(h.link, nullptr);
  MusicMenuDialog menu;
  Script(1, [&] {
    kittest::Tap(menu.Button(MusicMenuDialog::kMusic)->GetHandle());
    kittest::Tap(menu.Button(MusicMenuDialog::kAudiobooks)->GetHandle());
    kittest::Tap(menu.Button(MusicMenuDialog::kRecordings)->GetHandle());
    Close(menu);
  });
  menu.DoModal(MediaApp::Get()->Resources(), kUiDialogTemplate, nullptr);
  script_.join();
  const std::vector<std::string> lines = StubLines();
  // Each tap leaves two lines, the call and then the report of the link it was given: calls at 0,
  // 2 and 4, reports at 1, 3 and 5.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_TRUE(lines[0].starts_with("fnMusic ")) << lines[0];
  EXPECT_TRUE(lines[2].starts_with("fnAudioBook ")) << lines[2];
  EXPECT_TRUE(lines[4].starts_with("fnRecording ")) << lines[4];
  const std::string player = Hex(h.playerLink);
  // Listed, sent, shown flag, the player link, taken off.
  for (size_t i : {size_t(1), size_t(5)}) {
    std::istringstream words(lines[i]);
    std::string name, added, sent, shown, given, removed;
    words >> name >> added >> sent >> shown >> given >> removed;
    EXPECT_EQ(name, "tslink");
    EXPECT_NE(added, "-1") << lines[i];
    EXPECT_EQ(sent, "1") << lines[i];
    EXPECT_EQ(shown, std::to_string(h.link->Visible())) << lines[i];
    EXPECT_EQ(given, player) << lines[i];
    EXPECT_EQ(removed, "1") << lines[i];
  }
  // This report has no shown flag, so it is read as five words where the other two have six.
  std::istringstream book(lines[3]);
  std::string name, added, sent, given, removed;
  book >> name >> added >> sent >> given >> removed;
  EXPECT_EQ(name, "tblink");
  EXPECT_NE(added, "-1");
  EXPECT_EQ(sent, "1");
  EXPECT_EQ(given, player);
  EXPECT_EQ(removed, "1");
  EXPECT_EQ(Notes(1225).size(), 3u) << "one hand-over from each library";
  // The asking window is the link's current one.
  EXPECT_EQ(h.link->Target(), menu.GetHandle());
}

// The settings dialog covers the menu: the menu's buttons give up their
// drawing buffers while it runs and have them again afterwards.
TEST_F(MusicTest, TheMenusButtonsLetTheirBuffersGoWhileTheSettingsRun) {
  WriteSettings("[FunctionSetting]\r\nEnableAudioBook=0\r\n");
  ASSERT_NE(Start(), nullptr);
  MusicMenuDialog menu;
  // -1 means the script never got that far, which differs from both "no buffer" (0) and "buffer"
  // (1).
  std::atomic<int> during{-1}, after{-1};
  Script(1, [&] {
    ASSERT_NE(menu.Button(MusicMenuDialog::kMusic)->Pixels(), nullptr);
    // The press opens a second modal dialog inside the button's handler. Posting it leaves the
    // script free to look at the menu and close the settings while that handler is still running.
    PostMessageW(menu.Button(MusicMenuDialog::kSettings)->GetHandle(), WM_LBUTTONDOWN, 0, 0);
    PostMessageW(menu.Button(MusicMenuDialog::kSettings)->GetHandle(), WM_LBUTTONUP, 0, 0);
    if (!kittest::WaitFor([] { return UiOpenDialogs().size() >= 2; })) return;
    ce::wait_ui_idle(5000);
    during = menu.Button(MusicMenuDialog::kMusic)->Pixels() != nullptr;
    // The last open dialog is the settings, standing over the menu; closing it must leave the menu
    // open for the second look.
    PostMessageW(UiOpenDialogs().back(), WM_COMMAND, 2, 0);
    if (!kittest::WaitFor([] { return UiOpenDialogs().size() == 1; })) return;
    ce::wait_ui_idle(5000);
    after = menu.Button(MusicMenuDialog::kMusic)->Pixels() != nullptr;
    Close(menu);
  });
  menu.DoModal(MediaApp::Get()->Resources(), kUiDialogTemplate, nullptr);
  script_.join();
  EXPECT_EQ(during, 0);
  EXPECT_EQ(after, 1);
}

TEST_F(MusicTest, TheSettingsButtonsShowTheStoredValuesAndAPressStoresTheNext) {
  struct Case {
    const char* name;
    std::string file;
    const char16_t *shuffle, *repeat, *equalizer;
  };
  const Case cases[] = {
      {"missing repeat", "[MusicSetting]\r\nShuffle=1\r\n", u"On", u"All", u"Normal"},
      {"pop", "[MusicSetting]\r\nRepeat=1\r\nEQMode=8\r\n", u"Off", u"One", u"Pop"},
      {"mode outside the list", "[MusicSetting]\r\nEQMode=3\r\n", u"Off", u"All", u"Normal"},
      {"no mark: the defaults", "[MusicSetting]\r\nShuffle=1\r\nRepeat=0\r\n", u"Off", u"All",
       u"Normal"},
  };
  ASSERT_NE(Start(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's name decides whether the mark is written, so renaming that case changes what it
    // tests. Without the mark its Shuffle=1 and Repeat=0 don't count, and the buttons show Off and
    // All.
    WriteSettings(c.file, std::string(c.name).find("no mark") == std::string::npos);
    MusicSettingsDialog settings;
    Script(1, [&] {
      EXPECT_EQ(TextOf(settings.Button(MusicSettingsDialog::kShuffle)), c.shuffle);
      EXPECT_EQ(TextOf(settings.Button(MusicSettingsDialog::kRepeat)), c.repeat);
      EXPECT_EQ(TextOf(settings.Button(MusicSettingsDialog::kEqualizer)), c.equalizer);
      Close(settings);
    });
    settings.DoModal(MediaApp::Get()->Resources(), kUiDialogTemplate, nullptr);
    script_.join();
  }
  // A mode outside the list was put back to 0 in the file.
  WriteSettings("[MusicSetting]\r\nEQMode=3\r\n");
  MusicSettings s;
  // Loading also corrects the file: the 3 is replaced on disk, which the separate read on the next
  // line confirms.
  EXPECT_EQ(LoadMusicSettings(&s), 1);
  EXPECT_EQ(Stored(u"MusicSetting", u"EQMode"), 0);
  // Repeat missing (2): a press stores 0; Shuffle turns on.
  WriteSettings("[MusicSetting]\r\n");
  {
    // The inner scope destroys the dialog before the application is shut down below. Repeat goes
    // round 0 Off, 1 One, 2 All, so the press on All comes back to Off.
    MusicSettingsDialog settings;
    Script(1, [&] {
      kittest::Tap(settings.Button(MusicSettingsDialog::kRepeat)->GetHandle());
      EXPECT_EQ(TextOf(settings.Button(MusicSettingsDialog::kRepeat)), u"Off");
      kittest::Tap(settings.Button(MusicSettingsDialog::kShuffle)->GetHandle());
      Close(settings);
    });
    settings.DoModal(MediaApp::Get()->Resources(), kUiDialogTemplate, nullptr);
    script_.join();
  }
  EXPECT_EQ(Stored(u"MusicSetting", u"Repeat"), 0);
  EXPECT_EQ(Stored(u"MusicSetting", u"Shuffle"), 1);
  // They survive a restart of the application.
  MediaApp::Get()->Shutdown();
  // Clears the copy in memory, so the values loaded after the restart can only come from the file.
  CurrentMusicSettings() = MusicSettings{};
  ASSERT_NE(Start(), nullptr);
  ASSERT_EQ(LoadMusicSettings(&s), 1);
  EXPECT_EQ(s.repeat, 0);
  EXPECT_EQ(s.shuffle, 1);
}

TEST_F(MusicTest, ChoosingTheThirdEqualizerItemStoresMode8) {
  WriteSettings("[MusicSetting]\r\n");
  ASSERT_NE(Start(), nullptr);
  EqualizerDialog equalizer;
  Script(1, [&] {
    // Items count from 0, so 2 is the third. The mode stored for it is 8, not its index.
    ASSERT_NE(equalizer.Item(2), nullptr);
    EXPECT_EQ(TextOf(equalizer.Item(2)), u"Pop");
    kittest::Tap(equalizer.Item(2)->GetHandle());
  });
  // The script doesn't close this dialog: the tap on an item both stores the mode and ends it,
  // with 0 as the result.
  EXPECT_EQ(equalizer.DoModal(MediaApp::Get()->Resources(), kUiDialogTemplate, nullptr), 0);
  script_.join();
  EXPECT_EQ(Stored(u"MusicSetting", u"EQMode"), 8);
  // The choice must reach the settings in memory as well as the file.
  EXPECT_EQ(CurrentMusicSettings().eqMode, 8);
}

}  // namespace
}  // namespace sonapixtest
