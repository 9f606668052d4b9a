// Journeys over the booted device (journey/README.md): each starts from
// Trekmoor's map, plays what a person does with keys and taps and ends on
// what the person came for. The journeys of a suite share one boot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "journey.h"
#include "journeyfixture.h"
#include "kx/raster_tools/scene.h"

namespace {

using journey::Device;
using journey::Journal;
using journey::Text;

// Trekmoor's screens as the kit numbers them.
using journey::kMainMenu;
using journey::kMapScreen;
constexpr const char* kCreateMenu = "UiKitWindow#3";

class Journey : public journey::Fixture {
 protected:
  // Pixels of the map area (below the strip, above the data fields) that
  // two snapshots do not share.
  static int MapDiffers(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
  }
  std::vector<uint16_t> MapArea() { return d->Area(0, 30, 240, 210, 3); }
};

// Each journey on a device of its own: the page key's round opens the
// compass as a new unit does, measuring its offsets first, and the zoom
// compares the map with the one of the boot's zoom level.
class KeysJourney : public Journey {
 protected:
  bool FreshEachJourney() const override { return true; }
};

// The page key from the map through the main pages (trip computer, data,
// speedometer, compass, altimeter/barometer on this unit with its sensors,
// GPS status) and back to the map, each page a screen of its own that the
// next press replaces.
TEST_F(KeysJourney, PageKeyThroughTheMainPagesAndBackToTheMap) {
  struct Page {
    const char* screen;
    const char* shows;  // a text or the control that draws the page
  };
  const Page pages[] = {{"UiKitWindow#40", "ODOMETER"},    {"UiKitWindow#79", "BEARING"},
                        {"UiKitWindow#41", "Speedometer"}, {"UiKitWindow#6", "CCompassControl"},
                        {"UiKitWindow#10", "ALTIMETER"},   {"UiKitWindow#43", "CSkyViewControl"}};
  for (const Page& p : pages) {
    ASSERT_TRUE(d->Press(journey::kPage));
    ASSERT_TRUE(TopIs(p.screen)) << p.screen << "\n" << d->Texts().Dump();
    auto drawn = [&] {
      const Journal j = d->Texts();
      bool seen = j.Has(p.shows);
      for (const Text& t : j.texts) seen = seen || t.control.starts_with(p.shows);
      return seen;
    };
    // The compass measures its sensor's offsets when it opens.
    EXPECT_TRUE(d->WaitFor(drawn, 8000)) << p.shows << "\n" << d->Texts().Dump();
    EXPECT_TRUE(d->TrekmoorInFront());
  }
  ASSERT_TRUE(d->Press(journey::kPage));
  EXPECT_TRUE(TopIs(kMapScreen)) << "the GPS status page passes the page key on\n"
                                 << d->Texts().Dump();
  EXPECT_EQ(d->Texts().screens.size(), 1u) << "the pages closed behind";
}

// Zoom in and out by key on the map: the map is drawn anew at each press
// and zooming back out gives the first picture again (the drive stopped).
// The map draws on its own tick, later on a loaded host: each picture is
// waited for (bounded), the first until it holds still on the map screen.
TEST_F(KeysJourney, ZoomInAndOutByKeyOnTheMap) {
  // The map asks once for the main menu a moment after its first drawing
  // (no key came before), and the menu closes itself about three seconds
  // after it opened.
  ASSERT_TRUE(d->Wait(6000));
  ASSERT_TRUE(d->BackToMap()) << d->Texts().Dump();
  d->Drive(false);
  d->Wait(1500);
  // Two pictures a wait apart alike (the first look only takes one).
  std::vector<uint16_t> before;
  ASSERT_TRUE(d->WaitFor(
      [&] {
        std::vector<uint16_t> now = MapArea();
        const bool still = !before.empty() && now == before;
        before = std::move(now);
        return still && d->Texts().Top() == kMapScreen;
      },
      5000))
      << "the map keeps changing with the drive stopped\n"
      << d->Texts().Dump();
  ASSERT_TRUE(d->Press(journey::kZoomIn));
  EXPECT_TRUE(d->WaitFor([&] { return MapDiffers(before, MapArea()) > 150; }, 5000))
      << "zoomed in\n"
      << d->Texts().Dump();
  ASSERT_TRUE(d->Press(journey::kZoomOut));
  EXPECT_TRUE(d->WaitFor([&] { return MapDiffers(before, MapArea()) < 40; }, 5000))
      << "zoomed out again\n"
      << d->Texts().Dump();
  EXPECT_EQ(d->Texts().Top(), kMapScreen);
}

// Menus by keys alone: the arrows move the focus through the main menu,
// Enter opens the item in focus, Escape closes one screen at a time.
TEST_F(KeysJourney, ArrowsEnterAndEscapeWorkTheMenus) {
  ASSERT_TRUE(MainMenu()) << d->Texts().Dump();
  EXPECT_TRUE(d->Texts().Has("Go To"));
  EXPECT_EQ(d->Texts().focus, "CIconButton#1");
  ASSERT_TRUE(d->Press(journey::kDown));
  EXPECT_EQ(d->Texts().focus, "CIconButton#3") << "Create in focus";
  ASSERT_TRUE(d->Press(journey::kUp));
  EXPECT_EQ(d->Texts().focus, "CIconButton#1") << "Go To in focus again";
  ASSERT_TRUE(d->Press(journey::kDown));
  ASSERT_TRUE(d->Press(journey::kEnter));
  ASSERT_TRUE(TopIs(kCreateMenu)) << d->Texts().Dump();
  EXPECT_TRUE(d->Texts().Has("Waypoint"));
  ASSERT_TRUE(d->Press(journey::kEscape));
  EXPECT_TRUE(TopIs(kMainMenu));
  ASSERT_TRUE(d->Press(journey::kEscape));
  EXPECT_TRUE(TopIs(kMapScreen));
}

// A shell screen on Trekmoor's behalf (Settings -> About, the shell's about
// menu) takes the keys; Escape closes it and the keys reach Trekmoor again.
TEST_F(KeysJourney, KeysReachTrekmoorAgainAfterAShellScreen) {
  ASSERT_TRUE(MainMenu());
  ASSERT_TRUE(TapText("View"));
  ASSERT_TRUE(Shows("Settings")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Settings"));
  ASSERT_TRUE(Shows("About")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("About"));
  ASSERT_TRUE(d->WaitFor([&] { return !d->TrekmoorInFront(); }, 5000));
  EXPECT_EQ(d->WindowProgram(d->Foreground()), "\\Windows\\HubdeckV.exe");
  EXPECT_TRUE(Shows("Version", 3000, "HubdeckV.exe")) << d->Texts("HubdeckV.exe").Dump();
  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 5000));
  // Escape back to the map and the page key works there.
  ASSERT_TRUE(d->BackToMap());
  ASSERT_TRUE(d->Press(journey::kPage));
  EXPECT_TRUE(TopIs("UiKitWindow#40")) << d->Texts().Dump();
}

class WaypointsJourney : public Journey {
 protected:
  // The editor names a new waypoint after those stored ("WP0001" on a new
  // device) and Go To lists the nearest first: each journey on a device
  // of its own, with no waypoint of another.
  bool FreshEachJourney() const override { return true; }
  // Create -> Waypoint from the current location, saved; its name as the
  // editor gave it, empty when none came.
  std::string CreateWaypointHere() {
    if (!MainMenu() || !TapText("Create") || !Shows("Waypoint") || !TapText("Waypoint") ||
        !Shows("Current Location") || !TapText("Current Location") ||
        !Shows("WP0", 3000, "Trekmoor.exe", true))
      return "";
    const std::string name = d->Texts().Find("WP0", true)->text;
    return TapText("Save") && TopIs(kMapScreen) ? name : "";
  }
  // Go To -> Waypoint, the first row chosen by keys (down to it, right
  // opens it): the waypoint's editor, the first page of its item screen.
  bool OpenFirstWaypoint(const std::string& name) {
    if (!MainMenu() || !TapText("Go To") || !Shows("Waypoint") || !TapText("Waypoint") ||
        !Shows(name))
      return false;
    return d->Press(journey::kDown) && d->Press(journey::kRight) && Shows("LOCATION");
  }
};

// Whether the user store holds `text` (as the store writes names: UTF-16
// or 8-bit).
bool Stored(Device& d, const std::string& text) {
  std::ifstream f(d.HostPath("\\HDD\\USER\\user1.uds"), std::ios::binary);
  std::stringstream all;
  all << f.rdbuf();
  std::string wide;
  for (char c : text) wide += std::string{c, '\0'};
  return all.str().find(text) != std::string::npos || all.str().find(wide) != std::string::npos;
}

// Create -> Waypoint from the current location: the editor names it
// "WP0001" at the fix's position; Save keeps it in the user store and goes
// back to the map; Go To -> Waypoint lists it; its delete arrow asks and
// Yes deletes it from the list and the store.
TEST_F(WaypointsJourney, CreateAWaypointFindItInGoToAndDeleteIt) {
  ASSERT_TRUE(MainMenu());
  ASSERT_TRUE(TapText("Create"));
  ASSERT_TRUE(Shows("Waypoint"));
  ASSERT_TRUE(TapText("Waypoint"));
  ASSERT_TRUE(Shows("Current Location")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Current Location"));
  ASSERT_TRUE(Shows("WP0001")) << d->Texts().Dump();
  const Journal editor = d->Texts();
  EXPECT_TRUE(editor.Has("° N", true)) << editor.Dump();
  EXPECT_EQ(editor.Find("WP0001")->control.rfind("CIconText", 0), 0u);
  ASSERT_TRUE(TapText("Save"));
  ASSERT_TRUE(TopIs(kMapScreen)) << d->Texts().Dump();
  EXPECT_TRUE(d->WaitFor([&] { return Stored(*d, "WP0001"); }, 3000));

  ASSERT_TRUE(MainMenu());
  ASSERT_TRUE(TapText("Go To"));
  ASSERT_TRUE(Shows("Waypoint"));
  ASSERT_TRUE(TapText("Waypoint"));
  ASSERT_TRUE(Shows("Select Waypoint")) << d->Texts().Dump();
  ASSERT_TRUE(Shows("WP0001")) << d->Texts().Dump();
  const Text row = *d->Texts().Find("WP0001");
  ASSERT_TRUE(TapText("WP0001"));
  // The overlay's second arrow, at the row's right end, deletes.
  ASSERT_TRUE(d->Tap(207, (row.top + row.bottom) / 2));
  ASSERT_TRUE(Shows("Delete Waypoint")) << d->Texts().Dump();
  // Yes is the box's second button.
  ASSERT_TRUE(d->Tap(161, 243));
  EXPECT_TRUE(d->WaitFor([&] { return !d->Texts().Has("WP0001"); }, 3000)) << d->Texts().Dump();
  // Read from the store again: the list opened anew has no such waypoint.
  ASSERT_TRUE(d->BackToMap());
  ASSERT_TRUE(MainMenu());
  ASSERT_TRUE(TapText("Go To"));
  ASSERT_TRUE(Shows("Waypoint"));
  ASSERT_TRUE(TapText("Waypoint"));
  ASSERT_TRUE(Shows("Select Waypoint")) << d->Texts().Dump();
  d->Wait(500);
  EXPECT_FALSE(d->Texts().Has("WP0001")) << d->Texts().Dump();
}

// The main map's position fields ("47.00360° N 8.01230° E"); empty when
// not shown. Both: the drive goes east on one street and north on another.
std::string MapPosition(Device& d) {
  const Journal j = d.Texts();  // the texts live in the journal
  const Text* lat = j.Find("° N", true);
  const Text* lon = j.Find("° E", true);
  if (!lon) lon = j.Find("° W", true);
  return lat && lon ? lat->text + " " + lon->text : "";
}

// Trekmoor's keyboard: the letters are texts of their own; the clear key
// and OK are pictures, at their places on the letters page.
constexpr int32_t kClearX = 45, kClearY = 258, kOkX = 65, kOkY = 290;

// A waypoint renamed on the keyboard: its name in the editor opens the
// keyboard with the name; cleared and typed anew on the keys, OK gives it
// to the editor, Back stores it, and Go To -> Waypoint lists it by its new
// name only.
TEST_F(WaypointsJourney, RenameAWaypointOnTheKeyboard) {
  const std::string name = CreateWaypointHere();
  ASSERT_FALSE(name.empty()) << d->Texts().Dump();
  ASSERT_TRUE(OpenFirstWaypoint(name)) << d->Texts().Dump();
  ASSERT_TRUE(TapText(name));
  ASSERT_TRUE(Shows("Enter Waypoint Name")) << d->Texts().Dump();
  for (size_t i = 0; i < name.size(); ++i) ASSERT_TRUE(d->Tap(kClearX, kClearY));
  for (const char* key : {"C", "A", "M", "P"}) ASSERT_TRUE(TapText(key));
  auto typed = [&] {
    const Journal j = d->Texts();
    for (const Text& t : j.texts)
      if (t.control.starts_with("CEditText")) return t.text;
    return std::string();
  };
  EXPECT_EQ(typed(), "CAMP") << d->Texts().Dump();
  ASSERT_TRUE(d->Tap(kOkX, kOkY));
  ASSERT_TRUE(Shows("CAMP")) << "the editor takes the typed name\n" << d->Texts().Dump();
  EXPECT_FALSE(d->Texts().Has(name));
  // An opened waypoint's page has GO, not Save: Back stores it.
  EXPECT_FALSE(d->Texts().Has("Save")) << d->Texts().Dump();
  ASSERT_TRUE(d->Press(journey::kEscape));
  EXPECT_TRUE(d->WaitFor([&] { return Stored(*d, "CAMP"); }, 3000));
  ASSERT_TRUE(d->BackToMap()) << d->Texts().Dump();
  ASSERT_TRUE(MainMenu());
  ASSERT_TRUE(TapText("Go To"));
  ASSERT_TRUE(Shows("Waypoint"));
  ASSERT_TRUE(TapText("Waypoint"));
  ASSERT_TRUE(Shows("CAMP")) << d->Texts().Dump();
  EXPECT_FALSE(d->Texts().Has(name)) << d->Texts().Dump();
}

// Go To -> Place -> Points of Interest -> Food -> Market Cafe: its details
// give the place's name and position; GO shows the way there on the map.
TEST_F(WaypointsJourney, GoToAPlaceFromItsDetails) {
  ASSERT_TRUE(MainMenu());
  ASSERT_TRUE(TapText("Go To"));
  ASSERT_TRUE(Shows("Place"));
  ASSERT_TRUE(TapText("Place"));
  ASSERT_TRUE(Shows("Points of Interest")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Points of Interest"));
  ASSERT_TRUE(Shows("Select Category")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Food"));
  ASSERT_TRUE(Shows("Select Food")) << d->Texts().Dump();
  // The cafe's row: its name, then its distance from the fix.
  ASSERT_TRUE(Shows("Market Caf", 3000, "Trekmoor.exe", true)) << d->Texts().Dump();
  const Journal rows = d->Texts();
  const Text* cafe = rows.Find("Market Caf", true);
  ASSERT_NE(cafe, nullptr);
  EXPECT_TRUE(cafe->text.ends_with(" mi")) << cafe->text;
  ASSERT_TRUE(d->Tap((cafe->left + cafe->right) / 2, (cafe->top + cafe->bottom) / 2));
  ASSERT_TRUE(Shows("GO")) << d->Texts().Dump();
  const Journal details = d->Texts();
  EXPECT_TRUE(details.Has("LAT"));
  ASSERT_TRUE(details.Has("Market Cafe")) << details.Dump();
  ASSERT_TRUE(details.Has("° N", true)) << details.Dump();
  const Text go = *details.Find("GO");
  ASSERT_TRUE(d->Tap((go.left + go.right) / 2, (go.top + go.bottom) / 2));
  ASSERT_TRUE(d->WaitFor([&] { return d->Texts().Top().starts_with("CMapControl"); }, 3000));
  const Journal shown = d->Texts();
  const Text* length = shown.Find(" mi", true);
  ASSERT_NE(length, nullptr) << shown.Dump();
  EXPECT_LT(std::atof(length->text.c_str()), 5.0) << "a place of the town";
}

// A waypoint shown on the map: GO in its editor brings the map up on top,
// the way from here to the waypoint drawn with its distance in the title;
// Escape leaves it for the editor again, which takes the keys (the suite's
// last journey); back on the main map, the map follows the drive once more
// (its latitude and picture move with the fixes).
TEST_F(WaypointsJourney, ShowAWaypointOnTheMapThenTheMapFollowsTheDriveAgain) {
  const std::string name = CreateWaypointHere();
  ASSERT_FALSE(name.empty()) << d->Texts().Dump();
  ASSERT_TRUE(OpenFirstWaypoint(name)) << d->Texts().Dump();
  const Journal editor = d->Texts();
  const Text* go = nullptr;
  for (const Text& t : editor.texts)
    if (t.text == "GO" && t.control == "CIconText#101") go = &t;
  ASSERT_NE(go, nullptr) << editor.Dump();
  ASSERT_TRUE(d->Tap((go->left + go->right) / 2, (go->top + go->bottom) / 2));
  ASSERT_TRUE(d->WaitFor([&] { return d->Texts().Top().starts_with("CMapControl"); }, 3000))
      << d->Texts().Dump();
  // The title gives the way's length: a few yards driven since, well under a mile.
  const Journal shown = d->Texts();
  const Text* length = shown.Find(" mi", true);
  ASSERT_NE(length, nullptr) << shown.Dump();
  EXPECT_LT(std::atof(length->text.c_str()), 1.0) << length->text;
  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(d->WaitFor([&] { return d->Texts().Top() == editor.Top(); }, 3000));
  ASSERT_NE(d->Texts().within.find("CWaypointEditor"), std::string::npos)
      << "the keys come back to the editor after the map: " << d->Texts().within;
  ASSERT_TRUE(d->BackToMap());
  const std::string at = MapPosition(*d);
  ASSERT_FALSE(at.empty()) << d->Texts().Dump();
  const std::vector<uint16_t> before = MapArea();
  d->Wait(3000);
  EXPECT_NE(MapPosition(*d), at) << "the map's position follows the fixes";
  // The map is drawn anew on its own tick after the fixes: a few more
  // seconds of device time at most.
  EXPECT_TRUE(d->WaitFor([&] { return MapDiffers(before, MapArea()) > 40; }, 5000))
      << "the map moves with the drive";
}

// Each journey on a device of its own: the units compare the speed of two
// fixes on the drive's first straight, and the owner's name is typed into
// an empty field.
class SettingsJourney : public Journey {
 protected:
  bool FreshEachJourney() const override { return true; }
};

// Each shell screen of Trekmoor's Settings menu: the shell takes the front
// and the keys with its screen, Escape hands both back to Trekmoor, whose
// page key then works on the map.
TEST_F(SettingsJourney, ShellScreensOfTheSettingsMenuHandTheKeysBack) {
  struct Item {
    const char* item;
    const char* shell;  // a text of the shell's screen
  };
  const Item items[] = {{"Volume & Brightness", "Volume"},
                        {"Memory", "Memory"},
                        {"Connectivity", "USB Mode"},
                        {"About", "Version"},
                        {"Diagnostics", "Diagnostics"}};
  for (const Item& it : items) {
    SCOPED_TRACE(it.item);
    ASSERT_TRUE(MainMenu());
    ASSERT_TRUE(TapText("View"));
    ASSERT_TRUE(Shows("Settings"));
    ASSERT_TRUE(TapText("Settings"));
    ASSERT_TRUE(Shows(it.item)) << d->Texts().Dump();
    ASSERT_TRUE(TapText(it.item));
    ASSERT_TRUE(d->WaitFor([&] { return !d->TrekmoorInFront(); }, 5000));
    EXPECT_EQ(d->WindowProgram(d->Foreground()), "\\Windows\\HubdeckV.exe");
    EXPECT_TRUE(Shows(it.shell, 3000, "HubdeckV.exe")) << d->Texts("HubdeckV.exe").Dump();
    ASSERT_TRUE(d->Press(journey::kEscape));
    ASSERT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 5000))
        << d->Texts("HubdeckV.exe").Dump();
    ASSERT_TRUE(d->BackToMap());
    ASSERT_TRUE(d->Press(journey::kPage));
    EXPECT_TRUE(TopIs("UiKitWindow#40"));
  }
}

class DeviceEventsJourney : public Journey {
 protected:
  // Trekmoor on the map with its keys: the page key opens the trip computer.
  void ExpectMapWithKeys() {
    ASSERT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 5000))
        << d->WindowProgram(d->Foreground());
    ASSERT_TRUE(d->BackToMap()) << d->Texts().Dump();
    ASSERT_TRUE(d->Press(journey::kPage));
    EXPECT_TRUE(TopIs("UiKitWindow#40")) << d->Texts().Dump();
  }
};

// The battery runs low: the shell's warning takes the front; Escape on it
// suspends the device; on resume Trekmoor is in front with its keys.
TEST_F(DeviceEventsJourney, LowBatteryWarningSuspendAndResumeReturnToTheMap) {
  // The device-time budgets are generous: under load a slice of device
  // time may pass before the shell has run what it was woken for.
  ASSERT_TRUE(d->Battery(5));
  ASSERT_TRUE(d->WaitFor([&] { return !d->TrekmoorInFront(); }, 20000));
  EXPECT_EQ(d->WindowProgram(d->Foreground()), "\\Windows\\HubdeckV.exe");
  ASSERT_TRUE(d->Press(journey::kEscape));
  EXPECT_TRUE(
      d->WaitFor([&] { return d->Log().find("HubdeckV: suspend") != std::string::npos; }, 20000));
  ASSERT_TRUE(d->Battery(80));
  ASSERT_TRUE(d->Resume());
  EXPECT_TRUE(
      d->WaitFor([&] { return d->Log().find("HubdeckV: resumed") != std::string::npos; }, 20000));
  ExpectMapWithKeys();
}

// The card out and in again: the map stays in front with its keys.
TEST_F(DeviceEventsJourney, CardOutAndInReturnToTheMap) {
  ASSERT_TRUE(d->Card(false));
  d->Wait(1500);
  ExpectMapWithKeys();
  ASSERT_TRUE(d->BackToMap());
  ASSERT_TRUE(d->Card(true));
  d->Wait(2500);
  ExpectMapWithKeys();
}

// The USB cable plugged: the shell's connection screen asks for the mode;
// "Power Only" leaves it, and Trekmoor is in front with its keys again.
TEST_F(DeviceEventsJourney, UsbCableShowsTheModeScreenAndReturnsToTheMap) {
  ASSERT_TRUE(d->Ac(true));
  ASSERT_TRUE(d->WaitFor([&] { return !d->TrekmoorInFront(); }, 5000));
  EXPECT_EQ(d->WindowProgram(d->Foreground()), "\\Windows\\HubdeckV.exe");
  ASSERT_TRUE(Shows("Please Select Mode:", 2000, "HubdeckV.exe"))
      << d->Texts("HubdeckV.exe").Dump();
  ASSERT_TRUE(TapText("Power Only", "HubdeckV.exe"));
  ExpectMapWithKeys();
  ASSERT_TRUE(d->Ac(false));
}

// The map's current speed, as its data field shows it; -1 when none.
double MapSpeed(Device& d) {
  const Journal j = d.Texts();
  const Text* label = j.Find("CURRENT SPEED");
  if (!label) return -1;
  for (const Text& t : j.texts)
    if (t.control == label->control && t.text != label->text) return std::atof(t.text.c_str());
  return -1;
}

// A 5-6-5 colour's brightness, 0 to 255.
int32_t Luma(uint16_t c) {
  const int32_t r = (c >> 11) * 255 / 31, g = ((c >> 5) & 63) * 255 / 63, b = (c & 31) * 255 / 31;
  return (r * 299 + g * 587 + b * 114) / 1000;
}

// The unit the map's speed field draws as its image, read off a snapshot:
// the name of the first set of `units` with an image shown whole (its
// keyed-out pixels aside) inside the field's frame; empty when none.
std::string MapSpeedUnit(Device& d,
                         const std::vector<std::pair<std::string, std::vector<PegBitmap>>>& units,
                         const std::string& snap) {
  const Journal j = d.Texts();
  const Text* label = j.Find("CURRENT SPEED");
  if (!label) return "";
  const journey::Drawn& field = j.drawn[static_cast<size_t>(label - j.texts.data())];
  std::vector<uint16_t> px;
  int32_t w = 0, h = 0;
  if (!kxReadScenePng(d.Snap(snap), false, &px, &w, &h)) return "";
  // The field's ground, its commonest colour: an image whose ink is not
  // clearly darker or lighter than it is not seen, whatever its pixels match.
  std::map<uint16_t, int32_t> counts;
  for (int32_t y = std::max(field.top, 0); y <= std::min(field.bottom, h - 1); ++y)
    for (int32_t x = std::max(field.left, 0); x <= std::min(field.right, w - 1); ++x)
      ++counts[px[static_cast<size_t>(y * w + x)]];
  uint16_t ground = 0;
  for (const auto& [colour, n] : counts)
    if (n > counts[ground]) ground = colour;
  for (const auto& [name, images] : units)
    for (const PegBitmap& b : images) {
      const auto* bits = reinterpret_cast<const uint16_t*>(b.data);
      const bool keyed = (b.flags & kPegBitmapColourKey) != 0;
      for (int32_t y = std::max(field.top, 0); y + b.height - 1 <= std::min(field.bottom, h - 1);
           ++y)
        for (int32_t x = std::max(field.left, 0); x + b.width - 1 <= std::min(field.right, w - 1);
             ++x) {
          bool all = true;
          int32_t inked = 0, seen = 0;
          for (int32_t by = 0; by < b.height && all; ++by)
            for (int32_t bx = 0; bx < b.width && all; ++bx) {
              const uint16_t want = bits[by * b.width + bx];
              if (keyed && want == b.transparent) continue;
              ++inked;
              seen += std::abs(Luma(want) - Luma(ground)) >= 64;
              all = px[static_cast<size_t>((y + by) * w + x + bx)] == want;
            }
          if (all && seen >= 8 && seen * 2 >= inked) return name;
        }
    }
  return "";
}

// Settings -> Navigation: the units to metric, and the map's speed field
// gives kilometres an hour at the next fix, with the km/h image beside the
// value; back to statute, miles an hour with the mph image.
TEST_F(SettingsJourney, UnitsChangeTheMapsSpeedAtTheNextFix) {
  // The field's unit images (tall and short field) from the device's pack.
  std::string why;
  const std::vector<std::pair<std::string, std::vector<PegBitmap>>> images = {
      {"mph", journey::PackBitmaps(*d, {414, 415}, &why)},
      {"km/h", journey::PackBitmaps(*d, {321, 322}, &why)},
      {"kt", journey::PackBitmaps(*d, {323, 324}, &why)}};
  for (const auto& u : images) ASSERT_FALSE(u.second.empty()) << why;
  ASSERT_TRUE(d->WaitFor([&] { return MapSpeed(*d) > 0; }, 3000)) << d->Texts().Dump();
  const double mph = MapSpeed(*d);
  EXPECT_EQ(MapSpeedUnit(*d, images, "speed_unit_statute"), "mph");
  for (const char* units : {"Km / M / Kph", "Mi / Ft / Mph"}) {
    SCOPED_TRACE(units);
    ASSERT_TRUE(MainMenu());
    ASSERT_TRUE(TapText("View"));
    ASSERT_TRUE(Shows("Settings"));
    ASSERT_TRUE(TapText("Settings"));
    ASSERT_TRUE(Shows("Navigation"));
    ASSERT_TRUE(TapText("Navigation"));
    ASSERT_TRUE(Shows("Navigation Options")) << d->Texts().Dump();
    const Journal options = d->Texts();
    const Text* label = options.Find("UNITS");
    ASSERT_NE(label, nullptr);
    // The drop-down under the label opens its list; the row is chosen.
    ASSERT_TRUE(d->Tap(50, label->bottom + 12));
    ASSERT_TRUE(d->WaitFor(
        [&] {
          const Journal j = d->Texts();
          const Text* row = j.Find(units);
          return row && row->control.starts_with("CListRowItem");
        },
        2000))
        << d->Texts().Dump();
    const Text row = *d->Texts().Find(units);
    ASSERT_TRUE(d->Tap((row.left + row.right) / 2, (row.top + row.bottom) / 2));
    ASSERT_TRUE(d->BackToMap());
    const double want = units[0] == 'K' ? mph * 1.609344 : mph;
    EXPECT_TRUE(d->WaitFor([&] { return std::abs(MapSpeed(*d) - want) < 0.3; }, 3000))
        << "speed " << MapSpeed(*d) << " for " << want;
    EXPECT_EQ(MapSpeedUnit(*d, images, units[0] == 'K' ? "speed_unit_metric" : "speed_unit_back"),
              units[0] == 'K' ? "km/h" : "mph");
  }
}

// Settings -> About -> Owner, the shell's screen: the name typed on the
// shell's keyboard and taken with OK is the name's field; after a reboot
// of the device the owner screen shows it again.
TEST_F(SettingsJourney, OwnerTypedOnTheShellsKeyboardIsKeptAfterAReboot) {
  const std::string shell = "HubdeckV.exe";
  auto ownerScreen = [&] {
    return MainMenu() && TapText("View") && Shows("Settings") && TapText("Settings") &&
           Shows("About") && TapText("About") && Shows("Owner", 5000, shell) &&
           TapText("Owner", shell) && Shows("Name:", 3000, shell);
  };
  ASSERT_TRUE(ownerScreen()) << d->Texts(shell).Dump();
  const Journal owner = d->Texts(shell);
  const Text* label = owner.Find("Name:");
  ASSERT_NE(label, nullptr);
  // The name's field, under its label.
  ASSERT_TRUE(d->Tap(60, label->bottom + 18));
  ASSERT_TRUE(Shows("Enter Name", 3000, shell)) << d->Texts(shell).Dump();
  for (const char* key : {"J", "O", "E"}) ASSERT_TRUE(TapText(key, shell));
  const Journal keyboard = d->Texts(shell);
  const Text* ok = nullptr;
  for (const Text& t : keyboard.texts)
    if (t.text == "OK" && t.control.starts_with("CMultiLineText")) ok = &t;
  ASSERT_NE(ok, nullptr) << keyboard.Dump();
  ASSERT_TRUE(d->Tap((ok->left + ok->right) / 2, (ok->top + ok->bottom) / 2));
  ASSERT_TRUE(Shows("JOE", 3000, shell)) << d->Texts(shell).Dump();
  const Journal named = d->Texts(shell);
  ASSERT_TRUE(named.Has("JOE"));
  EXPECT_EQ(named.Find("JOE")->control, "CMultiLineText#771") << "the name's field";
  // Leaving the screen stores the owner.
  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 5000));

  std::string error;
  ASSERT_TRUE(d->Reboot(&error)) << error;
  ASSERT_TRUE(d->BackToMap()) << d->Texts().Dump();
  ASSERT_TRUE(ownerScreen()) << d->Texts(shell).Dump();
  EXPECT_TRUE(Shows("JOE", 3000, shell)) << d->Texts(shell).Dump();
  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(d->Press(journey::kEscape));
  EXPECT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 5000));
}

// Settings -> About -> Version, the shell's screen: the unit's serial
// number and each part's version and date as the unit reports them (the
// firmware row as Trekmoor reports its own release, the media
// application's as the shell reads it); Escape goes back to the about
// menu, and Escape again hands the keys back to Trekmoor.
TEST_F(SettingsJourney, AboutVersionListsEachPartsReleaseAndHandsTheKeysBack) {
  const std::string shell = "HubdeckV.exe";
  ASSERT_TRUE(MainMenu() && TapText("View") && Shows("Settings") && TapText("Settings") &&
              Shows("About") && TapText("About") && Shows("Version", 5000, shell))
      << d->Texts(shell).Dump();
  ASSERT_TRUE(TapText("Version", shell));
  ASSERT_TRUE(Shows("Firmware Version, Date", 3000, shell)) << d->Texts(shell).Dump();
  const Journal j = d->Texts(shell);
  // The value under each label, as the screen lays it out.
  auto below = [&](const std::string& label) {
    const Text* l = j.Find(label);
    const Text* value = nullptr;
    for (const Text& t : j.texts)
      if (l && t.top > l->bottom && t.top < l->bottom + 12 && (!value || t.top < value->top))
        value = &t;
    return value ? value->text : std::string();
  };
  EXPECT_EQ(below("Firmware Version, Date"),
            std::string(TREK_RELEASE_VERSION) + ", " + TREK_RELEASE_DATE)
      << j.Dump();
  EXPECT_FALSE(below("Serial Number").empty()) << j.Dump();
  EXPECT_FALSE(below("Shell version, Date").empty()) << j.Dump();
  // The demo receiver speaks NMEA alone and gives no version: the row's
  // marks for an unknown version and date, on one line.
  EXPECT_EQ(below("Sirf Version, Date:"), "XX.YY, 07/xx/xx") << j.Dump();
  // The media application's release with its build ("1,5,7" reads 1.5.7).
  std::string media = TREK_RELEASE_VERSION;
  std::replace(media.begin(), media.end(), ',', '.');
  if (j.Has("MultiMedia Version, Date:")) {
    EXPECT_TRUE(below("MultiMedia Version, Date:").starts_with(media + ", ")) << j.Dump();
  }
  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(Shows("Copyright Info", 3000, shell)) << "the about menu\n" << d->Texts(shell).Dump();
  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 5000));
  ASSERT_TRUE(d->BackToMap());
  ASSERT_TRUE(d->Press(journey::kPage));
  EXPECT_TRUE(TopIs("UiKitWindow#40")) << d->Texts().Dump();
}

class ViewsJourney : public Journey {};

// View -> Local Info -> Sun and Moon: today's date at the current location
// with the rise and set times of the sun and the moon.
TEST_F(ViewsJourney, SunAndMoonShowTodaysRiseAndSetTimes) {
  ASSERT_TRUE(ViewItem("Local Info"));
  ASSERT_TRUE(Shows("Sun and Moon")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Sun and Moon"));
  ASSERT_TRUE(Shows("RISES")) << d->Texts().Dump();
  const Journal j = d->Texts();
  EXPECT_TRUE(j.Has("May 01, 2026")) << j.Dump();
  EXPECT_TRUE(j.Has("Current Location"));
  int times = 0;
  for (const Text& t : j.texts)
    times += t.text.size() == 8 && t.text[2] == ':' &&
             (t.text.ends_with("am") || t.text.ends_with("pm"));
  EXPECT_EQ(times, 4) << j.Dump();
}

// The View menu takes the arrow keys from its first button: Down moves the
// focus on, Up brings it back, and Enter opens Local Info.
TEST_F(ViewsJourney, TheViewMenuTakesTheArrowKeysFromItsFirstButton) {
  ASSERT_TRUE(MainMenu());
  ASSERT_TRUE(TapText("View"));
  ASSERT_TRUE(Shows("Local Info")) << d->Texts().Dump();
  auto focus = [&] { return d->Texts().focus; };
  ASSERT_TRUE(d->WaitFor([&] { return focus().find("Button") != std::string::npos; }, 2000))
      << "a button takes the keys: " << focus();
  const std::string first = focus();
  ASSERT_TRUE(d->Press(journey::kDown));
  ASSERT_TRUE(d->WaitFor([&] { return focus() != first; }, 2000)) << "Down moves on from " << first;
  EXPECT_TRUE(d->Texts().Has("Local Info")) << "the menu stays open\n" << d->Texts().Dump();
  ASSERT_TRUE(d->Press(journey::kUp));
  ASSERT_TRUE(d->WaitFor([&] { return focus() == first; }, 2000)) << focus();
  ASSERT_TRUE(d->Press(journey::kEnter));
  EXPECT_TRUE(Shows("Sun and Moon")) << d->Texts().Dump();
  ASSERT_TRUE(d->BackToMap());
}

// View -> Local Info -> Fish and Hunt: today's date at the current location
// with the excellent and the good periods, two of each.
TEST_F(ViewsJourney, FishAndHuntShowTodaysBestPeriods) {
  ASSERT_TRUE(ViewItem("Local Info"));
  ASSERT_TRUE(Shows("Fish and Hunt")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Fish and Hunt"));
  ASSERT_TRUE(Shows("EXCELLENT")) << d->Texts().Dump();
  const Journal j = d->Texts();
  EXPECT_TRUE(j.Has("GOOD")) << j.Dump();
  EXPECT_TRUE(j.Has("May 01, 2026"));
  int periods = 0;
  for (const Text& t : j.texts) periods += t.text.size() == 20 && t.text.find(" to ") == 8;
  EXPECT_EQ(periods, 4) << j.Dump();
}

// Pixels of the map area in the dark green the map draws a trail in.
int TrailPixels(Device& d) {
  int n = 0;
  for (const uint16_t p : d.Area(0, 30, 240, 210))
    n += (p >> 11) < 8 && ((p >> 5) & 63) > 24 && (p & 31) < 8;
  return n;
}

// View -> Tracks: Save Track names the track "Trail0001" on the keyboard;
// OK keeps it as a trail, which Go To -> Trail then lists; Erase Track asks
// and Yes empties the track, whose vertical profile then has no data. The
// trail is saved with the map's switch off: its Options page offers Show
// Trail, which draws it on the map in its green where the drive went, and
// the switch is stored (the Options page opened anew offers Hide Trail).
TEST_F(ViewsJourney, SaveTheTrackAsATrailSeeItListedAndEraseTheTrack) {
  // The drive on the track, long enough to show past the marker; it stops
  // where the trail ends, so the map shows the trail's end.
  d->Wait(15000);
  d->Drive(false);
  ASSERT_TRUE(ViewItem("Tracks"));
  ASSERT_TRUE(Shows("Save Track")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Save Track"));
  ASSERT_TRUE(Shows("Enter Trail Name")) << d->Texts().Dump();
  ASSERT_TRUE(Shows("Trail0001"));
  ASSERT_TRUE(d->Tap(kOkX, kOkY));
  ASSERT_TRUE(Shows("Erase Track")) << "back on the track menu\n" << d->Texts().Dump();
  ASSERT_TRUE(d->BackToMap());
  ASSERT_TRUE(MainMenu());
  ASSERT_TRUE(TapText("Go To"));
  ASSERT_TRUE(Shows("Trail"));
  ASSERT_TRUE(TapText("Trail"));
  ASSERT_TRUE(Shows("Select Trail")) << d->Texts().Dump();
  EXPECT_TRUE(Shows("Trail0001")) << d->Texts().Dump();
  ASSERT_TRUE(d->BackToMap());

  ASSERT_TRUE(ViewItem("Tracks"));
  ASSERT_TRUE(Shows("Erase Track"));
  d->Drive(false);
  ASSERT_TRUE(TapText("Erase Track"));
  ASSERT_TRUE(Shows("Erase Track?")) << d->Texts().Dump();
  ASSERT_TRUE(d->Tap(161, 243));  // Yes, the box's second button
  ASSERT_TRUE(TopIs("UiKitWindow#29")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Vertical Profile"));
  EXPECT_TRUE(Shows("shown because it contains no data.")) << d->Texts().Dump();

  // The trail on the map, the track gone and the drive stopped.
  ASSERT_TRUE(d->BackToMap());
  d->Wait(2000);
  const int hidden = TrailPixels(*d);
  auto trailOptions = [&] {
    return MainMenu() && TapText("Go To") && Shows("Trail") && TapText("Trail") &&
           Shows("Trail0001") && d->Press(journey::kDown) && d->Press(journey::kRight) &&
           Shows("Vertical Profile") && d->Tap(177, 32) && Shows("Delete Trail");
  };
  ASSERT_TRUE(trailOptions()) << d->Texts().Dump();
  ASSERT_TRUE(Shows("Show Trail")) << "saved with the map's switch off\n" << d->Texts().Dump();
  ASSERT_TRUE(TapText("Show Trail"));
  ASSERT_TRUE(Shows("Hide Trail")) << d->Texts().Dump();
  ASSERT_TRUE(d->BackToMap());
  d->Wait(2000);
  EXPECT_GT(TrailPixels(*d), hidden + 40) << "the trail drawn on the map";
  d->Snap("trail_on_map");
  ASSERT_TRUE(trailOptions()) << d->Texts().Dump();
  EXPECT_TRUE(Shows("Hide Trail")) << "the switch is stored\n" << d->Texts().Dump();
  ASSERT_TRUE(d->BackToMap());
  d->Drive(true);
}

// View -> Profiles -> Marine -> Activate Profile: back on the map, and the
// profiles screen opened again has Marine in focus, the current profile;
// the same way back to Hiking.
TEST_F(ViewsJourney, ProfilesToMarineAndBackToHiking) {
  struct Step {
    const char* profile;
    const char* button;  // its button on the profiles screen
  };
  for (const Step& s : {Step{"Marine", "CIconButton#2"}, Step{"Hiking", "CIconButton#1"}}) {
    SCOPED_TRACE(s.profile);
    ASSERT_TRUE(ViewItem("Profiles"));
    ASSERT_TRUE(Shows("Profiles Settings")) << d->Texts().Dump();
    ASSERT_TRUE(TapText(s.profile));
    ASSERT_TRUE(Shows("Activate Profile")) << d->Texts().Dump();
    ASSERT_TRUE(TapText("Activate Profile"));
    ASSERT_TRUE(TopIs(kMapScreen)) << d->Texts().Dump();
    ASSERT_TRUE(ViewItem("Profiles"));
    ASSERT_TRUE(Shows("Profiles Settings"));
    EXPECT_TRUE(d->WaitFor([&] { return d->Texts().focus == s.button; }, 2000))
        << d->Texts().within;
    ASSERT_TRUE(d->BackToMap());
  }
}

// The unit's sensors under a script of the test's: a turn every ten
// seconds at an air pressure of 95000 Pa (28.0 inHg), for as long as the
// device runs. The drive stops, so only the script turns the compass.
class SensorsJourney : public Journey {
 protected:
  // The suite's device reads the script whenever it boots (again after a
  // failed journey): it lives as long as the suite, and goes with it.
  static std::string Script() { return ::testing::TempDir() + "/journey_sensors.csv"; }
  static void SetUpTestSuite() {
    std::ofstream(Script()) << "loop\n0,0,0,0,95000,215\n10000,360,0,0,95000,215\n";
  }
  static void TearDownTestSuite() {
    Journey::TearDownTestSuite();  // the device first
    std::error_code ec;
    std::filesystem::remove(Script(), ec);
  }
  journey::BootOptions Options() const override {
    journey::BootOptions o;
    o.env = {{"TREK_SENSOR_SCRIPT", Script()}};  // read when the device boots
    return o;
  }
  // Pixels of the compass rose (the middle of the compass page).
  std::vector<uint16_t> Rose() { return d->Area(20, 70, 220, 270, 2); }
};

// The compass rose follows the unit as the script turns it (the compass's
// smoothing settles within a second), and stands still for no moment of
// the turn: a tenth of a turn apart, the rose is drawn anew. Not a quarter:
// the rim's marks repeat every quarter turn, so a rose turned by one looks
// much as it did.
TEST_F(SensorsJourney, CompassRoseFollowsTheScriptsTurn) {
  d->Drive(false);
  ASSERT_TRUE(PageTo("UiKitWindow#6")) << d->Texts().Dump();
  d->Wait(2000);
  const std::vector<uint16_t> a = Rose();
  d->Wait(1000);  // 36 degrees
  const std::vector<uint16_t> b = Rose();
  d->Wait(1000);
  const std::vector<uint16_t> c = Rose();
  EXPECT_GT(MapDiffers(a, b), 200) << "the rose did not turn";
  EXPECT_GT(MapDiffers(b, c), 200) << "the rose stopped turning";
  d->Snap("sensors_compass");
  ASSERT_TRUE(d->Press(journey::kEscape));
}

// The altimeter/barometer page shows the pressure the script gives, in the
// unit's units, beside the altitude of the last fix.
TEST_F(SensorsJourney, BarometerShowsTheScriptsPressure) {
  ASSERT_TRUE(d->NextFix());
  ASSERT_TRUE(PageTo("UiKitWindow#10")) << d->Texts().Dump();
  EXPECT_TRUE(Shows("ALTIMETER")) << d->Texts().Dump();
  EXPECT_TRUE(Shows("BAROMETER"));
  EXPECT_TRUE(d->WaitFor([&] { return d->Texts().Has("28.0", true); }, 5000)) << d->Texts().Dump();
  EXPECT_TRUE(d->Texts().Has("inHg"));
  EXPECT_TRUE(d->Texts().Has("Ft"));
  d->Snap("sensors_barometer");
  ASSERT_TRUE(d->Press(journey::kEscape));
}

// "cectl gps stop": the receiver falls silent; three seconds after its last
// sentence the strip's signal gauge shows no fix (its red mark) and the
// map's data fields show no speed. The last fix comes just before the stop
// (the device takes it whole before its clock moves on).
TEST_F(SensorsJourney, AStoppedReceiverGivesNoFixThreeSecondsAfterItsLastSentence) {
  d->Wait(2000);  // the drive's fixes
  auto red = [&] {
    const uint16_t p = d->Pixel(235, 7);  // the no-fix mark of the gauge
    return (p >> 11) > 20 && ((p >> 5) & 63) < 24 && (p & 31) < 12;
  };
  ASSERT_FALSE(red()) << "no fix before the stop";
  d->Drive(false);
  ASSERT_TRUE(d->NextFix());
  ASSERT_TRUE(d->WaitIdle(5000)) << "the last fix was not taken";
  ASSERT_TRUE(d->AskOk({"gps", "stop"}));
  d->Wait(2500);
  EXPECT_FALSE(red()) << "2.5 s are no silence yet";
  // The device clock holds at the end of the silence until the loss is
  // told, so the strip shows it at the third second, on a loaded host
  // half a second later at most.
  d->Wait(500);
  EXPECT_TRUE(d->WaitFor(red, 500)) << "the gauge still shows a fix";
  // The speed field's value below its label: dashes, not a speed.
  Journal j;
  auto noSpeed = [&] {
    j = d->Texts();
    const Text* label = j.Find("CURRENT SPEED");
    bool dashes = false;
    for (const Text& t : j.texts)
      dashes =
          dashes || (label && t.text == "-------" && t.top > label->top && t.left < label->right);
    return dashes;
  };
  d->WaitIdle(5000);
  EXPECT_TRUE(d->WaitFor(noSpeed, 500)) << j.Dump();
  d->Snap("sensors_gps_stop");
}

}  // namespace
