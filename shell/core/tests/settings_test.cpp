// The settings model over the device doubles: "Factory.xml" into the data
// file and the summary file, setters that store and apply, the language
// chain (texts, locale, toolbar texts, zone names), USB mode, colour, baud
// rate and the GUI thread's part of a change made on another thread.
#include "shell/systemsettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <windows.h>

#include <ce/backlight.h>
#include <ce/locale.h>
#include <ce/mmsystem.h>
#include <ce/serial.h>
#include <ce/toolbar_shell.h>
#include <ce/winuser.h>
#include <ce/utf.h>
#include <peg/pegstring.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <thread>

#include "shell/backlightvolume.h"
#include "shell/shelldatafile.h"
#include "shell/shelltexts.h"
#include "shell/timezonelist.h"
#include "shellfixture.h"

#ifndef WM_WININICHANGE
#define WM_WININICHANGE 0x001Au
#endif

namespace {

// Turns a null text into "(null)", so a failed lookup shows up as a readable mismatch.
std::string U8(const char16_t* t) { return t ? ce::to_utf8(t) : "(null)"; }

// Counts the calls to each timer port, so a test can tell a setting that was applied from one that
// was skipped as unchanged.
struct Power : ShellPowerPort {
  int backlight = 0, powerOff = 0, keyLock = 0;
  void RestartBacklightTimer() override { ++backlight; }
  void SendPowerOffPeriod() override { ++powerOff; }
  void RestartKeyLockTimer() override { ++keyLock; }
};

// The GUI thread is the test's thread; work posted from elsewhere waits in
// a queue until the test runs it.
struct Gui : ShellGuiPort {
  // Taken when the fixture is built, so the thread that constructs it counts as the GUI thread.
  std::thread::id thread = std::this_thread::get_id();
  std::deque<std::function<void()>> posted;
  std::vector<std::string> calls;
  bool OnGuiThread() const override { return std::this_thread::get_id() == thread; }
  void Post(std::function<void()> work) override { posted.push_back(std::move(work)); }
  void RegisterFontSet(bool greek) override { calls.push_back(greek ? "greek" : "latin"); }
  void SetBackgroundImage(int32_t i) override { calls.push_back("image " + std::to_string(i)); }
  void PostUiMessage(uint32_t code) override { calls.push_back("ui " + std::to_string(code)); }
  void RunPosted() {
    // Each item is moved out and popped before it runs, so work that posts more work can safely
    // grow the queue; the added items run in the same loop, in order.
    while (!posted.empty()) {
      auto w = std::move(posted.front());
      posted.pop_front();
      w();
    }
  }
};

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// Builds a CSystemSettings over real store, text and zone objects with recording ports. Member
// order matters: backlight_ and zones_ are constructed from references to store_, and zones_ also
// from texts_, so those must be declared first. settings_ comes last because its context refers to
// the rest.
class Settings : public shelltest::ShellRoot {
 protected:
  // Devices, toolbar handle and probe window are set up before Make(), which copies the handle
  // into the context. The toolbar state and string tables are cleared because they live outside
  // the fixture and could carry over from an earlier test.
  void SetUp() override {
    Put("line.replay", "");
    ce::serial_map_port(u"COM3:", Host("line.replay").string());
    ce::toolbar::reset_shell_state();
    toolbar_ =
        CreateFileW(u"SHL0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(toolbar_, INVALID_HANDLE_VALUE);
    ce::backlight::set_present(true);
    ce::audio::set_present(true);
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"SettingsProbe";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, u"SettingsProbe", u"probe", WS_POPUP, 0, 0, 10, 10, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    PegClearStringTables();
    texts_.RegisterWithKit();
    Make();
  }
  void TearDown() override {
    // The settings object goes first, while the toolbar handle and the window it may still use are
    // valid.
    settings_.reset();
    if (window_) DestroyWindow(window_);
    if (toolbar_ != INVALID_HANDLE_VALUE) CloseHandle(toolbar_);
    ce::serial_map_port(u"COM3:", "");
  }
  void Make() {
    // Dropping the old object first keeps two from existing at once over the same store; assigning
    // the new one directly would build it before destroying the old.
    settings_.reset();
    ShellSettingsContext c{store_, backlight_, zones_, texts_};
    c.toolbar = toolbar_;
    c.power = &power_;
    c.gui = &gui_;
    c.stateFlags = &flags_;
    settings_ = std::make_unique<CSystemSettings>(c);
  }
  // The messages posted to the probe window since the last call.
  std::vector<MSG> Posted() {
    std::vector<MSG> all;
    MSG m;
    while (PeekMessageW(&m, window_, 0, 0, PM_REMOVE)) all.push_back(m);
    return all;
  }
  // Drains the whole queue through Posted(), matching or not. Two calls in a row therefore can't
  // check two messages from the same batch.
  bool SawPosted(UINT message, WPARAM w, LPARAM l) {
    for (const MSG& m : Posted())
      if (m.message == message && m.wParam == w && m.lParam == l) return true;
    return false;
  }

  HANDLE toolbar_ = INVALID_HANDLE_VALUE;
  HWND window_ = nullptr;
  ShellDataFile store_;
  CBacklightVolume backlight_{store_};
  ShellTextLoader texts_;
  TimeZoneList zones_{store_, texts_};
  Power power_;
  Gui gui_;
  std::atomic<uint32_t> flags_{0};
  std::unique_ptr<CSystemSettings> settings_;
};

TEST_F(Settings, FactoryDocumentFillsTheDataFileAndTheSummary) {
  flags_ = kShellStateFactoryRead;
  Put("Windows/Hubdeck/Factory.xml",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Settings>\r\n"
      "\t<BackLightLevel>25</BackLightLevel>\r\n"
      "\t<PowerOffTimer>600000</PowerOffTimer>\r\n"
      "\t<Foo>7</Foo>\r\n"
      "\t<Group><Language>1</Language></Group>\r\n"
      "\t<Mute/>\r\n"  // no text of its own: the text read before it
      "\t<VolumeLevel> 80x</VolumeLevel>\r\n"
      "\t<BrightnessLevelDayMode>abc</BrightnessLevelDayMode>\r\n"
      "\t<RouteProximity>-5</RouteProximity>\r\n"
      "</Settings>\r\n");
  ASSERT_TRUE(ReadFactorySettings(u"\\Windows\\Hubdeck\\Factory.xml", store_, *settings_));
  gui_.RunPosted();
  ASSERT_EQ(store_.Save(), 1);
  // Records follow the order of the document. Foo leaves none, and the nested Language is found
  // like a top-level element. Mute gets 1, the text of Language before it; " 80x" reads as 80,
  // "abc" as 0, and -5 is stored as 0xFFFFFFFB.
  const std::string expected = Record(9, Le32(25)) + Record(11, Le32(600000)) +
                               Record(17, Le32(1)) + Record(24, Le32(1)) + Record(6, Le32(80)) +
                               Record(4, Le32(0)) + Record(2048, Le32(0xFFFFFFFBu));
  EXPECT_EQ(Take(dataFile_), expected);
  // The period from the document went through the setter, which told the power port once.
  EXPECT_EQ(power_.powerOff, 1);
  // Flag 4, language 1036, power-off code 1, volume 80, brightness 0, no
  // dimming, sound on.
  const std::string summary = Le32(4) + Le32(1036) + std::string("\x01\0\0\0\0\0\0\0", 8) +
                              std::string("\x50\0\0\0", 4) + Le32(0) + Le32(1);
  // The summary is 28 bytes: fields of 4, 4, 8, 4, 4 and 4. The strings holding zero bytes are
  // given explicit lengths, or they would end at the first zero. 0x50 is the volume of 80.
  EXPECT_EQ(Take("hdd/APP/ovnsyssettings.dat"), summary);

  // A new store reads the same settings back.
  ShellDataFile again;
  int32_t language = 0;
  EXPECT_EQ(again.Get(17, language), 1);
  EXPECT_EQ(language, 1);
}

TEST_F(Settings, AnotherDocumentElementStoresNothing) {
  Put("Windows/Hubdeck/Factory.xml", "<Defaults><Language>11</Language><Mute>0</Mute></Defaults>");
  // The root element is Defaults instead of Settings, so the call fails before the known Language
  // and Mute elements inside it reach the store. A missing file also gives false.
  EXPECT_FALSE(ReadFactorySettings(u"\\Windows\\Hubdeck\\Factory.xml", store_, *settings_));
  EXPECT_TRUE(store_.Records().empty());
  EXPECT_FALSE(ReadFactorySettings(u"\\Windows\\Hubdeck\\Missing.xml", store_, *settings_));
}

TEST_F(Settings, SettersStoreOnlyChangesButDaylightAlwaysApplies) {
  settings_->SetBacklightTimer(30000);
  settings_->SetBacklightTimer(30000);
  settings_->SetKeyLockTimer(0);
  settings_->SetPowerOffTimer(0);
  // The repeated 30000 is not applied again, so the count stays at 1. The two timers set to 0 do
  // count as changes: with nothing stored yet, an absent value is not taken as 0.
  EXPECT_EQ(power_.backlight, 1);
  EXPECT_EQ(power_.keyLock, 1);
  EXPECT_EQ(power_.powerOff, 1);

  Put("Windows/Registry.seed",
      "TrekRegistry "
      "1\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\MICROSOFT\\CLOCK]\n\"AutoDST\"=dword:00000001\n"
      "[End]\n");
  // The fixture loaded the registry before this seed was written, so it has to be read again for
  // AutoDST to take effect.
  ce::registry_reload();
  settings_->SetDaylightSaving(1);  // off
  EXPECT_EQ(ce::daylight_time(), 0u);
  // Turns the system's daylight flag on without going through the settings. The next call passes
  // the value already stored, so the flag can only fall back to 0 if the setter applies it
  // regardless.
  SetDaylightTime(1);
  settings_->SetDaylightSaving(1);  // unchanged, applied again
  EXPECT_EQ(ce::daylight_time(), 0u);
  settings_->SetDaylightSaving(0);
  EXPECT_EQ(ce::daylight_time(), 1u);

  settings_->SetTimeFormat(1);
  WCHAR itime[4] = {};
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ITIME, itime, 4);
  // LOCALE_ITIME is "1" for the 24-hour clock and "0" for the 12-hour one.
  EXPECT_EQ(U8(itime), "1");
  settings_->SetTimeFormat(7);  // stored, the clock format stays
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ITIME, itime, 4);
  EXPECT_EQ(U8(itime), "1");
  settings_->SetTimeFormat(0);
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ITIME, itime, 4);
  EXPECT_EQ(U8(itime), "0");
}

TEST_F(Settings, BrightnessAndVolumeReachTheDevices) {
  // Starts from a level other than the expected 100, so the check proves that ApplyBrightness()
  // reached the device.
  ce::backlight::set_level(3);
  settings_->ApplyBrightness();
  EXPECT_EQ(ce::backlight::level(), 100u) << "no brightness.dat: level 100";
  settings_->SetVolume(60);
  // The percentage is scaled to the 16-bit device range: 65535 * 60 / 100 = 39321.
  EXPECT_EQ(ce::audio::volume(), 39321u);
  // The value is the reverse of the name: 0 silences the device and 1 lets the sound through, so
  // the later call with 1 brings 39321 back.
  settings_->SetMute(0);
  EXPECT_EQ(ce::audio::volume(), 0u);
  int32_t volume = 0;
  store_.Get(6, volume);
  EXPECT_EQ(volume, 60) << "muting keeps the volume setting";
  settings_->SetMute(1);
  EXPECT_EQ(ce::audio::volume(), 39321u);
}

TEST_F(Settings, LanguageOneReachesTextsLocaleToolbarAndZones) {
  // Empties the window's queue, so the notice found below must come from this language change.
  Posted();
  settings_->SetLanguage(1);
  EXPECT_EQ(GetUserDefaultUILanguage(), 1036);
  EXPECT_EQ(GetUserDefaultLCID(), 1036u);
  EXPECT_TRUE(SawPosted(WM_WININICHANGE, 0, 1));
  gui_.RunPosted();  // on the GUI thread already: nothing was waiting
  EXPECT_EQ(U8(PegLookupString(1033)), "M\xC3\xA9moire");
  const auto toolbar = ce::toolbar::shell_state();
  EXPECT_EQ(U8(toolbar.texts.at(158).c_str()), "Connect\xC3\xA9 \xC3\xA0\rBrimstead\r\r\r");
  EXPECT_EQ(U8(toolbar.texts.at(159).c_str()),
            "Transfert de fichiers en cours. Ne d\xC3\xA9"
            "connectez pas l'appareil.");
  // Only the UI message is recorded. Going to language 1 here registers no font set, because Greek
  // is not involved.
  EXPECT_EQ(gui_.calls, std::vector<std::string>{"ui 16501"});

  settings_->SetLanguage(11);
  EXPECT_EQ(U8(PegLookupString(1033)), "Memory") << "Greek has no library: English";
  // Text and locale are chosen separately: language 11 falls back to English texts, yet the locale
  // still becomes Greek, 1032.
  EXPECT_EQ(GetUserDefaultLCID(), 1032u);
  EXPECT_EQ(U8(ce::toolbar::shell_state().texts.at(159).c_str()),
            "File transfer in progress. Please do not disconnect.");
}

// A font set is registered only when Greek is entered or left, and before the UI message. A change
// between two other languages sends just the message, and choosing the current language does
// nothing.
TEST_F(Settings, FontSetsFollowTheGreekLanguage) {
  const struct {
    uint32_t from, to;
    std::vector<std::string> calls;
  } cases[] = {
      {3, 11, {"greek", "ui 16501"}},
      {11, 0, {"latin", "ui 16501"}},
      {3, 4, {"ui 16501"}},
      {4, 4, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    // Writing record 17 directly sets the starting language without applying it, so no calls from
    // that step mix with the ones under test.
    store_.Set(17, c.from);
    gui_.calls.clear();
    settings_->SetLanguage(c.to);
    EXPECT_EQ(gui_.calls, c.calls);
  }
}

TEST_F(Settings, ALanguageChangeOffTheGuiThreadPostsTheKitPart) {
  settings_->SetLanguage(0);
  gui_.calls.clear();
  std::thread dispatcher([&] { settings_->SetLanguage(11); });
  // The recording port has no lock, so the thread must have ended before the test reads calls and
  // posted.
  dispatcher.join();
  // The font registration and the text table wait for the GUI thread.
  EXPECT_EQ(gui_.calls, std::vector<std::string>{"ui 16501"});
  ASSERT_EQ(gui_.posted.size(), 2u);
  EXPECT_EQ(GetUserDefaultLCID(), 1032u) << "the locale changes at once";
  settings_->SetLanguage(3);  // from the GUI thread: runs in place, after...
  gui_.RunPosted();           // ...which the posted work runs in its order
  // The first "ui 16501" came straight from the other thread. The GUI thread's change to 3 then
  // added "latin" and its own message in place, and the "greek" registration, waiting since the
  // first change, ran last.
  EXPECT_EQ(gui_.calls, (std::vector<std::string>{"ui 16501", "latin", "ui 16501", "greek"}));

  // A colour change: the toolbar follows at once, the background waits.
  gui_.calls.clear();
  ce::toolbar::reset_shell_state();
  std::thread colour([&] { settings_->SetColorPreference(2); });
  colour.join();
  EXPECT_TRUE(gui_.calls.empty());
  // Colour 2 reaches the toolbar from the calling thread, while image 39 is recorded only once the
  // posted work runs.
  EXPECT_EQ(ce::toolbar::shell_state().colorIndex, 2u);
  gui_.RunPosted();
  EXPECT_EQ(gui_.calls, std::vector<std::string>{"image 39"});
}

TEST_F(Settings, UsbModesColoursAndBaudRates) {
  const struct {
    uint32_t mode;
    uint32_t link;  // 99: no toolbar call
  } usb[] = {{0, 3}, {1, 2}, {2, 5}, {3, 0}, {7, 99}};
  for (const auto& u : usb) {
    SCOPED_TRACE(u.mode);
    // Clears the link mode and its change count left by the previous pass, so mode 7 can be shown
    // to make no toolbar call at all.
    ce::toolbar::reset_shell_state();
    Posted();
    settings_->SetUsbMode(u.mode);
    const auto s = ce::toolbar::shell_state();
    if (u.link == 99) {
      EXPECT_EQ(s.linkModeChanges, 0u);
    } else {
      EXPECT_EQ(s.linkMode, u.link);
    }
    // The notice goes out for each mode in the table, including 7, which the toolbar is never told
    // about.
    EXPECT_TRUE(SawPosted(kUsbModeNotice, u.mode, 12));
  }

  const struct {
    int32_t value;  // -1: absent
    int32_t image;
    uint32_t color;
  } colours[] = {{-1, 40, 0}, {0, 38, 1}, {1, 40, 0}, {2, 39, 2}, {9, 40, 0}};
  for (const auto& c : colours) {
    SCOPED_TRACE(c.value);
    gui_.calls.clear();
    // Nothing removes a stored value between passes, so the absent case has to stay first in the
    // table. Absent, 1 and 9 all give image 40 with colour 0.
    if (c.value >= 0) store_.Set(12, c.value);
    settings_->ApplyColorPreference();
    EXPECT_EQ(gui_.calls, std::vector<std::string>{"image " + std::to_string(c.image)});
    EXPECT_EQ(ce::toolbar::shell_state().colorIndex, c.color);
  }

  const struct {
    int32_t choice;  // -1: absent
    uint32_t baud;
  } bauds[] = {{-1, 4800}, {1, 9600}, {2, 19200}, {3, 57600}, {4, 115200}, {5, 4800}};
  for (const auto& b : bauds) {
    SCOPED_TRACE(b.choice);
    // As with the colours, the absent case must come first. Absent and the unlisted choice 5 both
    // fall back to 4800 baud.
    if (b.choice >= 0) store_.Set(54, b.choice);
    settings_->ApplyBaudRate();
    const std::vector<uint8_t> dcb = ce::toolbar::shell_state().serialSettings;
    ASSERT_EQ(dcb.size(), 28u);
    // The expected block is a 28-byte DCB: its own length at offset 0 and the baud rate at offset
    // 4, low byte first. 115200 is 0x1C200, so bytes 4 to 7 are 00 C2 01 00. The remaining zeros
    // mean no parity and one stop bit.
    std::vector<uint8_t> expected(28, 0);
    expected[0] = 28;
    for (int i = 0; i < 4; ++i) expected[4 + i] = static_cast<uint8_t>(b.baud >> (8 * i));
    expected[8] = 1;   // fBinary
    expected[18] = 8;  // byte size
    EXPECT_EQ(dcb, expected);
  }
}

// Only the exact periods of 10, 20 and 30 minutes, in milliseconds, have codes 1 to 3. Others are
// not rounded: 900000, 15 minutes, gives 0, just like a period of 0.
TEST_F(Settings, SummaryPowerOffCodesAndAFailedSave) {
  const struct {
    int32_t period;
    uint16_t code;
  } cases[] = {{0, 0}, {600000, 1}, {1200000, 2}, {1800000, 3}, {900000, 0}, {300000, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.period);
    store_.Set(11, c.period);
    ASSERT_EQ(store_.Save(), 1);
    const std::string s = Take("hdd/APP/ovnsyssettings.dat");
    ASSERT_EQ(s.size(), 28u);
    // The code is a 16-bit field at offset 8. Its low byte is enough here, since no code in the
    // table exceeds 3.
    EXPECT_EQ(static_cast<uint8_t>(s[8]), c.code);
  }
  // A save that cannot write leaves the summary as it was.
  const std::string before = Take("hdd/APP/ovnsyssettings.dat");
  // Changes a value first, so the save has something new to write when the writes start to fail.
  store_.Set(6, int32_t{12});
  ce::fail_file_writes_from(1);
  EXPECT_EQ(store_.Save(), 0);
  ce::fail_file_writes_from(0);
  EXPECT_EQ(Take("hdd/APP/ovnsyssettings.dat"), before);
}

// Temporaries that killed saves left beside the summary go with the first
// save; files that only look alike stay; no save leaves one behind.
TEST_F(Settings, FirstSaveRemovesTheSummarysStaleTemporaries) {
  // The stale names end in ".~tmp" and exactly six characters. "short" has five and ".bak" lacks
  // the marker, so both of those files must survive.
  Put("hdd/APP/ovnsyssettings.dat", std::string(28, '\0'));
  for (const char* stale : {"ovnsyssettings.dat.~tmpAb12Cd", "ovnsyssettings.dat.~tmpzzzzzz"})
    Put(std::string("hdd/APP/") + stale, "half");
  Put("hdd/APP/ovnsyssettings.dat.~tmpshort", "kept");
  Put("hdd/APP/ovnsyssettings.dat.bak", "kept");
  for (int save = 0; save < 3; ++save) {
    SCOPED_TRACE(save);
    // A different period each round gives 0, 600000 and 1200000, whose codes are 0, 1 and 2. The
    // byte at offset 8 therefore equals the round number and shows that each save replaced the
    // summary.
    store_.Set(11, int32_t{600000 * save});
    ASSERT_EQ(store_.Save(), 1);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(Host("hdd/APP")))
      left.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before comparing; ".bak"
    // sorts ahead of ".~tmpshort".
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"ovnsyssettings.dat", "ovnsyssettings.dat.bak",
                                              "ovnsyssettings.dat.~tmpshort"}));
    EXPECT_EQ(static_cast<uint8_t>(Take("hdd/APP/ovnsyssettings.dat")[8]), save);
  }
}

TEST_F(Settings, TimeZoneSetterStoresTheAppliedZoneRecord) {
  // Without a list nothing applies; the record is the system's zone.
  settings_->SetTimeZone(4);
  int32_t index = 0;
  EXPECT_EQ(store_.Get(45, index), 1);
  EXPECT_EQ(index, 4);
  ShellDataFile::Record r;
  // Record 45 holds the chosen index and record 43 the zone data. Only the size of the latter is
  // checked, because its content depends on the system's zone.
  ASSERT_TRUE(store_.Find(43, r));
  EXPECT_EQ(r.value.size(), kTziSize);
}

}  // namespace
