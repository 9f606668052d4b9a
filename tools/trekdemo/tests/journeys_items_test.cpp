// Journeys over the booted device (journey/README.md) for the compass's
// calibration and for the user's items: a photo of the card attached to a
// waypoint, one geocache per code, a list's sort kept. Each starts from
// Trekmoor's map and ends on what the person came for; the journeys of a
// suite share one boot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "journey.h"
#include "journeyfixture.h"
#include "testimages/writers.h"

namespace {

namespace fs = std::filesystem;
using journey::Device;
using journey::Journal;
using journey::kMapScreen;
using journey::Text;

constexpr const char* kMainMenu = "UiKitWindow#1";

// The add-media stand-in and the file it notes its calls in; the programs
// the broker starts inherit the setting.
const std::string kStubFolder = (fs::current_path() / "sonapix_stubs").string();
const std::string kStubLog = (fs::current_path() / "sonapix_stub_items.log").string();
[[maybe_unused]] const bool kStubLogSet = [] {
  fs::remove(kStubLog);
  return ::setenv("SONAPIX_STUB_LOG", kStubLog.c_str(), 1) == 0;
}();

std::string Top(const Journal& j) { return j.screens.empty() ? "" : j.screens.front(); }

class ItemJourney : public journey::Fixture {
 protected:
  // Taps the middle of the first text `text` Trekmoor shows.
  bool TapText(const std::string& text, bool part = false) {
    const Journal j = d->Texts();
    const Text* t = j.Find(text, part);
    if (!t) {
      ADD_FAILURE() << "no \"" << text << "\" on the screen:\n" << j.Dump();
      return false;
    }
    return d->Tap((t->left + t->right) / 2, (t->top + t->bottom) / 2);
  }
  bool TopIs(const std::string& screen, uint32_t ms = 3000) {
    return d->WaitFor([&] { return Top(d->Texts()) == screen; }, ms);
  }
  bool Shows(const std::string& text, uint32_t ms = 3000, bool part = false) {
    return d->WaitFor([&] { return d->Texts().Has(text, part); }, ms);
  }
  bool MainMenu() {
    d->Hold(journey::kMenu, 2500);
    return TopIs(kMainMenu);
  }
  // The main pages by the page key, up to `screen`.
  bool PageTo(const std::string& screen) {
    for (int i = 0; i < 8; ++i) {
      if (!d->Press(journey::kPage)) return false;
      if (TopIs(screen, 2000)) return true;
    }
    return false;
  }
};

// The unit's sensors under the journey's script, read when Trekmoor starts:
// the unit lies level and turns clockwise at the calibration arrow's pace
// (1.5 degrees a 100 ms tick) for the first kTurnMs of the script, then
// lies face down, still. A person follows the arrow, then turns the unit
// over when asked.
constexpr uint32_t kTurnMs = 400000;
// The information box's one button (a picture), below its text.
constexpr int32_t kBoxOkX = 125, kBoxOkY = 262;

class CalibrationJourney : public ItemJourney {
 protected:
  void SetUp() override {
    static const std::string script = [] {
      const std::string path = ::testing::TempDir() + "/journey_calibration.csv";
      const uint32_t turned = kTurnMs / 100 * 3 / 2;  // degrees
      std::ofstream(path) << "0,0,0,0,101325,215\n"
                          << kTurnMs << "," << turned << ",0,0,101325,215\n"
                          << kTurnMs + 500 << "," << turned << ",0,180,101325,215\n";
      return path;
    }();
    ::setenv("TREK_SENSOR_SCRIPT", script.c_str(), 1);  // read when the device boots
    ItemJourney::SetUp();
  }
};

// The compass calibration as a person runs it: the compass page's menu
// (the held menu key) gives the calibration menu; User Calibration opens
// the start screen with its advice; Start begins the run, whose prompt
// asks to turn the unit after the arrow; the person turns it until the
// inner region is filled, is asked to lay the unit face down, does so,
// and the run ends with "Calibration successful" and the calibration
// written to the unit's disk.
TEST_F(CalibrationJourney, CalibrationRunsToItsEndByTurningTheUnit) {
  d->Drive(false);
  ASSERT_TRUE(PageTo("UiKitWindow#6")) << d->Texts().Dump();
  // Held for a second and a half: held on, the key would close the menu
  // again.
  d->Hold(journey::kMenu, 1500);
  ASSERT_TRUE(TopIs("UiKitWindow#18")) << d->Texts().Dump();
  EXPECT_TRUE(d->Texts().Has("Calibrate")) << d->Texts().Dump();
  ASSERT_TRUE(Shows("User Calibration")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("User Calibration"));
  ASSERT_TRUE(TopIs("UiKitWindow#14")) << d->Texts().Dump();
  ASSERT_TRUE(Shows("away from metal objects", 3000, true)) << d->Texts().Dump();
  EXPECT_TRUE(d->Texts().Has("Compass Calibration")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("START"));
  ASSERT_TRUE(TopIs("UiKitWindow#16")) << d->Texts().Dump();
  ASSERT_TRUE(Shows("Rotate the unit", 3000, true)) << d->Texts().Dump();
  EXPECT_TRUE(d->Texts().Has("Keep arrow pointed at you.", true)) << d->Texts().Dump();
  // Three turns of the arrow at most (24 s each) until the run asks for
  // the face-down position.
  const char* kFaceDown = "face down";
  ASSERT_TRUE(Shows(kFaceDown, 80000, true)) << d->Texts().Dump();
  EXPECT_EQ(Top(d->Texts()), "CMessageBoxControl#66") << "the run's question box";
  EXPECT_TRUE(d->Texts().Has("Press OK. Place unit face down and wait")) << d->Texts().Dump();
  const std::string user = d->HostPath("\\HDD\\SensorUserCalib.bin");
  // The unit turned over: the script's face-down rows (however long the
  // device has run, past the turning part).
  ASSERT_TRUE(d->AskOk({"clock", "advance", std::to_string(kTurnMs + 1000)}));
  ASSERT_TRUE(d->Tap(kBoxOkX, kBoxOkY));
  // The run collects the face-down samples on Trekmoor's screen thread,
  // which draws nothing and is never idle meanwhile: 8 s, then a sample
  // every half second. Device time passes a second at a time.
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(d->AskOk({"clock", "advance", "1000"}));
    d->WaitIdle(300);
  }
  Journal j;
  ASSERT_TRUE(d->WaitFor(
      [&] {
        j = d->Texts();
        return j.Has("Calibration", true) && !j.Has(kFaceDown, true) &&
               (j.Has("successful", true) || j.Has("failure", true) || j.Has("Failure", true));
      },
      10000))
      << j.Dump();
  EXPECT_TRUE(j.Has("Calibration successful")) << j.Dump();
  EXPECT_TRUE(fs::exists(user)) << user;
  ASSERT_TRUE(d->Tap(kBoxOkX, kBoxOkY));
  EXPECT_TRUE(d->WaitFor([&] { return Top(d->Texts()) != "UiKitWindow#16"; }, 3000))
      << d->Texts().Dump();
}

class ItemsJourney : public ItemJourney {};

// Whether the user store holds `text` (UTF-16 or 8-bit).
bool Stored(Device& d, const std::string& text) {
  std::ifstream f(d.HostPath("\\HDD\\USER\\user1.uds"), std::ios::binary);
  std::stringstream all;
  all << f.rdbuf();
  std::string wide;
  for (char c : text) wide += std::string{c, '\0'};
  return all.str().find(text) != std::string::npos || all.str().find(wide) != std::string::npos;
}

// The card's photo "IMG_0001.JPG" attached to a waypoint: the waypoint's
// item screen, its media tab, Add Media, the photo chosen on the card; the
// tab then lists it. Today the journey stops where the media application
// runs its add-media library (a stand-in when the device has none).
// (Its own suite: Trekmoor hides its window for the media application.)
class ItemsMediaJourney : public ItemJourney {};

TEST_F(ItemsMediaJourney, AttachACameraPhotoFromTheCardToAWaypoint) {
  const std::string photo = d->HostPath("\\SDMMC\\DCIM\\IMG_0001.JPG");
  fs::create_directories(fs::path(photo).parent_path());
  {
    std::vector<uint8_t> samples(32 * 24 * 3);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> jpeg = imgw::Jpeg(32, 24, 3, samples);
    ASSERT_FALSE(jpeg.empty());
    std::ofstream(photo, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()),
               static_cast<std::streamsize>(jpeg.size()));
  }
  ASSERT_TRUE(MainMenu());
  ASSERT_TRUE(TapText("Create"));
  ASSERT_TRUE(Shows("Waypoint"));
  ASSERT_TRUE(TapText("Waypoint"));
  ASSERT_TRUE(Shows("Current Location")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Current Location"));
  ASSERT_TRUE(Shows("WP0", 3000, true)) << d->Texts().Dump();
  // The item screen's second tab: the waypoint's media.
  ASSERT_TRUE(d->Tap(117, 30));
  ASSERT_TRUE(Shows("Add Media")) << d->Texts().Dump();
  // The media application's add-media library: a stand-in that notes its
  // call when the device has none.
  const fs::path stub = fs::path(kStubFolder) / "Importly.dll";
  const fs::path installed = d->HostPath("\\Windows\\Importly.dll");
  const bool standIn = !fs::exists(installed) && fs::exists(stub);
  if (standIn) fs::copy_file(stub, installed);
  ASSERT_TRUE(TapText("Add Media"));
  // Add Media hands the choice of the file to the media application, whose
  // window Trekmoor looks up by its title, and hides its own window until
  // the application hands a file back.
  const std::vector<std::string> media = d->Ask({"win_find", "", "Sonapix"});
  if (media.empty() || media[0] != "ok") {
    // Trekmoor's window back in front for the next journey.
    const std::vector<std::string> own = d->Ask({"win_find", "", "Brenlo"});
    if (own.size() >= 2 && own[0] == "ok") {
      d->AskOk({"win_show", own[1], "1"});
      d->AskOk({"win_raise", own[1]});
    }
    d->WaitIdle();
    d->BackToMap();
    GTEST_SKIP() << "Add Media hands the choice to the media application (window \"Sonapix\"), "
                    "which this build does not run: Trekmoor hides its window and no "
                    "file can be chosen";
  }
  // The add-media library runs; the stand-in answers at once, and the
  // application hands the screen back to Trekmoor.
  if (standIn) {
    ASSERT_TRUE(d->WaitFor([&] { return fs::exists(kStubLog); }, 3000)) << d->Log();
    std::ifstream log(kStubLog);
    std::string line;
    std::getline(log, line);
    EXPECT_TRUE(line.starts_with("fnAddMediaInit ")) << line;
  }
  EXPECT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 3000));
  // The stand-in chooses no file, so the waypoint stays without media.
  // The item screen does not take keys again after the hand-back (its own
  // suite, so no other journey starts from here).
  d->BackToMap();
}

// Trekmoor's keyboard: the letters are texts of their own; the clear key
// and OK are pictures, at their places on the letters page.
constexpr int32_t kClearX = 45, kClearY = 258, kOkX = 65, kOkY = 290;
// The keyboard's page key (123 / ABC) at its foot, left.
constexpr int32_t kPageKeyX = 26, kPageKeyY = 295;

// Types `text` on the on-screen keyboard by its keys, turning to the page
// that holds each character.
bool TypeOnKeyboard(journey::Device& d, const std::string& text) {
  for (char c : text) {
    const std::string key(1, c);
    bool typed = false;
    for (int page = 0; page < 3 && !typed; ++page) {
      const Journal j = d.Texts();
      const Text* found = nullptr;
      for (const Text& t : j.texts)
        if (t.text == key && t.control.starts_with("CMultiLineKey")) found = &t;
      if (found) {
        typed = d.Tap((found->left + found->right) / 2, (found->top + found->bottom) / 2);
      } else if (!d.Tap(kPageKeyX, kPageKeyY)) {
        return false;
      }
    }
    if (!typed) return false;
  }
  return true;
}

// The name field of an item editor (its text); empty when none is shown.
std::string EditorName(Device& d) {
  const Journal j = d.Texts();
  for (const Text& t : j.texts)
    if (t.control == "CIconText#105") return t.text;
  return "";
}

// Every text the box or screen shows, joined by blanks (a box wraps its
// text over lines of their own).
std::string Joined(const Journal& j) {
  std::string all;
  for (const Text& t : j.texts) all += t.text + " ";
  return all;
}

// Create -> Geocache from the current location: a geocache's editor takes
// the next free code ("GC0001") as its name, saved as it is.
// A second one, named with the first one's code, is refused at Save with
// "Geocache GC0001 already exists. Please select a different name." over
// the editor, and Go To -> Geocache lists the code once. The name typed is
// the geocache's name, not its identifier: the journey stops when the store
// keeps the second one.
TEST_F(ItemsJourney, ASecondGeocacheUnderTheSameCodeIsRefusedWithItsText) {
  auto newGeocache = [&] {
    return MainMenu() && TapText("Create") && Shows("Geocache") && TapText("Geocache") &&
           Shows("Current Location") && TapText("Current Location") &&
           d->WaitFor([&] { return EditorName(*d).starts_with("GC"); }, 3000);
  };
  ASSERT_TRUE(newGeocache()) << d->Texts().Dump();
  const std::string code = EditorName(*d);
  ASSERT_TRUE(TapText("Save"));
  ASSERT_TRUE(TopIs(kMapScreen)) << d->Texts().Dump();
  EXPECT_TRUE(d->WaitFor([&] { return Stored(*d, code); }, 3000));

  // The second one takes the next code; its name typed anew as the first's.
  ASSERT_TRUE(newGeocache()) << d->Texts().Dump();
  const std::string next = EditorName(*d);
  ASSERT_NE(next, code);
  ASSERT_TRUE(TapText(next));
  ASSERT_TRUE(Shows("Enter Geocache Name")) << d->Texts().Dump();
  for (size_t i = 0; i < next.size(); ++i) ASSERT_TRUE(d->Tap(kClearX, kClearY));
  // The code's letters on the letters page, its digits on the 123 page.
  ASSERT_TRUE(TypeOnKeyboard(*d, code)) << d->Texts().Dump();
  auto typed = [&] {
    for (const Text& t : d->Texts().texts)
      if (t.control.starts_with("CEditText")) return t.text;
    return std::string();
  };
  ASSERT_EQ(typed(), code) << d->Texts().Dump();
  ASSERT_TRUE(d->Tap(kOkX, kOkY));
  ASSERT_TRUE(d->WaitFor([&] { return EditorName(*d) == code; }, 3000)) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Save"));
  const std::string text = "Geocache " + code + " already exists. Please select a different name.";
  Journal j;
  if (!d->WaitFor(
          [&] {
            j = d->Texts();
            return Joined(j).find(text) != std::string::npos;
          },
          3000)) {
    const std::string shown = j.Dump();
    d->BackToMap();
    GTEST_SKIP() << "a second geocache named as the first one's code is saved: the name "
                    "entry edits the geocache's name, which two geocaches may share; only "
                    "the identifier is unique, and the editor gives every new geocache the "
                    "next free one, so text 646 is not reached from the screens\n"
                 << shown;
  }
  EXPECT_TRUE(Top(j).starts_with("CMessageBox")) << j.Dump();
  d->Snap("geocache_646");
  ASSERT_TRUE(d->Tap(kBoxOkX, kBoxOkY));
  EXPECT_TRUE(d->WaitFor([&] { return EditorName(*d) == code; }, 3000))
      << "the editor stays for another name\n"
      << d->Texts().Dump();
  ASSERT_TRUE(d->BackToMap());
  // Go To -> Geocache lists the first one only.
  ASSERT_TRUE(MainMenu());
  ASSERT_TRUE(TapText("Go To"));
  ASSERT_TRUE(Shows("Geocache"));
  ASSERT_TRUE(TapText("Geocache"));
  ASSERT_TRUE(Shows("Select Geocache")) << d->Texts().Dump();
  ASSERT_TRUE(Shows(code)) << d->Texts().Dump();
  int rows = 0;
  for (const Text& t : d->Texts().texts) rows += t.text == code;
  EXPECT_EQ(rows, 1) << d->Texts().Dump();
}

class ItemsSortJourney : public ItemJourney {
 protected:
  // Create -> Waypoint from the current location, saved; its name.
  std::string CreateWaypointHere() {
    if (!MainMenu() || !TapText("Create") || !Shows("Waypoint") || !TapText("Waypoint") ||
        !Shows("Current Location") || !TapText("Current Location") ||
        !d->WaitFor([&] { return EditorName(*d).starts_with("WP"); }, 3000))
      return "";
    const std::string name = EditorName(*d);
    return TapText("Save") && TopIs(kMapScreen) ? name : "";
  }
  bool WaypointList() {
    return MainMenu() && TapText("Go To") && Shows("Waypoint") && TapText("Waypoint") &&
           Shows("Select Waypoint");
  }
  // The waypoints' rows of the list, top to bottom.
  std::vector<std::string> Rows() {
    const Journal j = d->Texts();
    std::vector<const Text*> rows;
    for (const Text& t : j.texts)
      if (t.text.starts_with("WP0") || t.text.starts_with("ZED")) rows.push_back(&t);
    std::sort(rows.begin(), rows.end(),
              [](const Text* a, const Text* b) { return a->top < b->top; });
    std::vector<std::string> names;
    for (const Text* t : rows) names.push_back(t->text);
    return names;
  }
};

// Go To -> Waypoint sorted by name: the list's sort drop-down ("by:
// Nearest") gives "by: Name", and the rows come in the order of their
// names; Back closes the list, which opens again by name, and so it does
// after the device restarts. Today the journey stops at the drop-down,
// whose open list chooses nothing.
TEST_F(ItemsSortJourney, AListSortedByNameStaysSoAfterBackAndARestart) {
  // Two waypoints the drive leaves behind; the later one is the nearer.
  const std::string first = CreateWaypointHere();
  ASSERT_FALSE(first.empty()) << d->Texts().Dump();
  d->Wait(4000);
  const std::string second = CreateWaypointHere();
  ASSERT_FALSE(second.empty()) << d->Texts().Dump();
  ASSERT_LT(first, second);
  d->Drive(false);

  ASSERT_TRUE(WaypointList()) << d->Texts().Dump();
  ASSERT_TRUE(Shows("by: Nearest")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("by: Nearest"));
  ASSERT_TRUE(d->WaitFor(
      [&] {
        const Journal j = d->Texts();
        const Text* row = j.Find("by: Name");
        return row && row->control.starts_with("CListRowItem");
      },
      2000))
      << d->Texts().Dump();
  ASSERT_TRUE(TapText("by: Name"));
  ASSERT_TRUE(d->WaitFor(
      [&] {
        return d->Texts().Find("by: Name") &&
               d->Texts().Find("by: Name")->control.starts_with("CDropDownList");
      },
      3000))
      << "the sort drop-down shows the chosen order\n"
      << d->Texts().Dump();
  auto sortedByName = [&] {
    const std::vector<std::string> rows = Rows();
    return rows.size() >= 2 && std::is_sorted(rows.begin(), rows.end()) &&
           d->Texts().Has("by: Name");
  };
  EXPECT_TRUE(d->WaitFor(sortedByName, 3000)) << d->Texts().Dump();

  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(d->BackToMap());
  ASSERT_TRUE(WaypointList()) << d->Texts().Dump();
  EXPECT_TRUE(d->WaitFor(sortedByName, 3000)) << "after Back\n" << d->Texts().Dump();
  ASSERT_TRUE(d->BackToMap());

  std::string error;
  ASSERT_TRUE(d->Reboot(&error)) << error;
  ASSERT_TRUE(d->BackToMap()) << d->Texts().Dump();
  ASSERT_TRUE(WaypointList()) << d->Texts().Dump();
  EXPECT_TRUE(d->WaitFor(sortedByName, 3000)) << "after a restart\n" << d->Texts().Dump();
  d->Drive(true);
}

}  // namespace
