// Journeys to the screens the screen atlas found out of reach or hard to
// read (journey/README.md): each starts from Trekmoor's map, goes where a
// person goes by taps and keys, and checks the texts the person reads
// there. The journeys of a suite share one boot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "ce/framebuffer.h"
#include "journey.h"
#include "journeyfixture.h"
#include "trekdemo/marine.h"

namespace {

using journey::Device;
using journey::Journal;
using journey::Text;

using journey::kMainMenu;
using journey::kShell;

class ScreensJourney : public journey::Fixture {
 protected:
  uint32_t MenuSettle() const override { return 0; }
  // The compass page's hidden service menu (screen 55): the arrows
  // up, down, up, down, left, right on the compass.
  bool ServiceMenu(int attempts = 2) {
    if (!d->BackToMap()) return false;
    // The map's pages in turn: the compass is the fourth. (The compass
    // draws on its own tick: a key there may not settle at once.)
    for (int i = 0; i < 4; ++i) d->Press(journey::kPage);
    if (!TopIs("UiKitWindow#6")) {
      ADD_FAILURE() << "not on the compass";
      return false;
    }
    // Right twice starts both sequences afresh.
    for (int attempt = 0; attempt < attempts && !d->Texts().Has("Start Record PVT"); ++attempt)
      for (uint32_t vk : {journey::kRight, journey::kRight, journey::kUp, journey::kDown,
                          journey::kUp, journey::kDown, journey::kLeft, journey::kRight})
        d->Press(vk);
    if (!Shows("Start Record PVT")) return false;
    return TopIs("UiKitWindow#55");
  }
  // The darkest and the lightest grey under a text's rectangle, sampled
  // along three rows through its letters (0 black, 255 white).
  std::pair<int, int> GreysUnder(const Text& t) {
    int dark = 255, light = 0;
    for (int32_t y : {t.top + (t.bottom - t.top) / 3, (t.top + t.bottom) / 2,
                      t.top + 2 * (t.bottom - t.top) / 3})
      for (const uint16_t p : d->Area(t.left, y, t.right + 1, y + 1)) {
        const int r = (p >> 11) * 255 / 31, g = ((p >> 5) & 63) * 255 / 63, b = (p & 31) * 255 / 31;
        const int grey = (299 * r + 587 * g + 114 * b) / 1000;
        dark = std::min(dark, grey);
        light = std::max(light, grey);
      }
    return {dark, light};
  }
  // Every text of `want` is on the screen, each inside the screen and
  // none on another (the reader sees each whole).
  void ExpectReadable(const std::vector<std::string>& want,
                      const std::string& program = "Trekmoor.exe") {
    const Journal j = d->Texts(program);
    for (const std::string& w : want) EXPECT_TRUE(j.Has(w)) << "\"" << w << "\"\n" << j.Dump();
    for (size_t a = 0; a < j.texts.size(); ++a) {
      const Text& x = j.texts[a];
      EXPECT_TRUE(x.left >= 0 && x.right < 240 && x.top >= 0 && x.bottom < 320) << x.text;
      for (size_t b = a + 1; b < j.texts.size(); ++b) {
        const Text& y = j.texts[b];
        const bool meet =
            x.left <= y.right && y.left <= x.right && x.top <= y.bottom && y.top <= x.bottom;
        EXPECT_FALSE(meet && !(x.text == y.text && x.left == y.left && x.top == y.top))
            << "\"" << x.text << "\" on \"" << y.text << "\"";
      }
    }
  }
};

// The marine map is made from the shared tide data; without it the
// device has the town's maps only.
class MapScreensJourney : public ScreensJourney {
 protected:
  void SetUp() override {
    if (trekdemo::MarineDataFolder().empty()) GTEST_SKIP() << "no shared tide data";
    ScreensJourney::SetUp();
  }
};

// View -> Maps: the Maps screen lists the installed maps under their
// group headings: the town's detail map, the marine map of the demo device
// (chosen among its maps from the start) and the town's image map. The
// menu key on a row opens its options; Map Details there names the map,
// its version and its file on the card.
TEST_F(MapScreensJourney, ViewMapsListsTheInstalledMapsAndTheirDetails) {
  ASSERT_TRUE(ViewItem("Maps"));
  ASSERT_TRUE(TopIs("UiKitWindow#25")) << d->Texts().Dump();
  ASSERT_TRUE(Shows("DETAIL MAPS")) << d->Texts().Dump();
  ExpectReadable(
      {"Maps", "DETAIL MAPS", "MARINE MAPS", "IMAGE MAPS", "Town", "Delaware Bay Tides"});
  d->Snap("maps");
  ASSERT_TRUE(TapText("Delaware Bay Tides"));
  ASSERT_TRUE(d->Press(journey::kMenu));
  ASSERT_TRUE(Shows("Map Details")) << d->Texts().Dump();
  EXPECT_TRUE(d->Texts().Has("Disable Map")) << "the marine map is on\n" << d->Texts().Dump();
  ASSERT_TRUE(TapText("Map Details"));
  ASSERT_TRUE(TopIs("UiKitWindow#27")) << d->Texts().Dump();
  ASSERT_TRUE(Shows("File:")) << d->Texts().Dump();
  ExpectReadable({"Version:", "Provider:", "File:"});
  EXPECT_TRUE(d->Texts().Has("Delaware Bay Tides", true)) << d->Texts().Dump();
  d->Snap("map_details");
}

// With the marine map on from the start, Local Info -> Tides and Currents
// is open to the user: the tide screen names its station and today.
TEST_F(MapScreensJourney, TidesAndCurrentsFromLocalInfoWithTheMarineMap) {
  ASSERT_TRUE(ViewItem("Local Info"));
  ASSERT_TRUE(Shows("Tides and Currents")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Tides and Currents"));
  ASSERT_TRUE(TopIs("UiKitWindow#45")) << "the tides entry is usable\n" << d->Texts().Dump();
  ASSERT_TRUE(Shows("Tides and Currents")) << d->Texts().Dump();
  const Journal tides = d->Texts();
  EXPECT_TRUE(tides.Has("New Jersey", true)) << "the nearest station" << tides.Dump();
  EXPECT_TRUE(tides.Has("High") && tides.Has("Low")) << tides.Dump();
  EXPECT_TRUE(tides.Has("May 01, 2026", true)) << tides.Dump();
  d->Snap("tides");
}

// View -> Maps: the marine map's options turn it off (Disable Map) and
// Save applies it: Local Info -> Tides and Currents then opens nothing,
// having no tide stations; the same way the map is on again (Enable Map),
// and the tide screen lists the marine map's stations: one picked in its
// selector, Details gives that station's day of tides, each high and low
// water with its height in feet.
TEST_F(MapScreensJourney, AMapTurnedOffAndOnAgainThenAStationsTides) {
  // The marine map's row on the Maps screen, its options open.
  auto marineOptions = [&] {
    return ViewItem("Maps") && TopIs("UiKitWindow#25") && TapText("Delaware Bay Tides") &&
           d->Press(journey::kMenu) && Shows("Map Details");
  };
  // The options' item `toggle` (Disable Map or Enable Map) tapped, then
  // the screen's Save (its right-hand button): back on the map.
  auto toggleAndSave = [&](const std::string& toggle) {
    return TapText(toggle) && d->WaitFor([&] { return !d->Texts().Has("Map Details"); }, 2000) &&
           d->Tap(170, 300) && d->WaitFor([&] { return d->OnMap(); }, 3000);
  };
  ASSERT_TRUE(marineOptions()) << d->Texts().Dump();
  ASSERT_TRUE(toggleAndSave("Disable Map")) << d->Texts().Dump();
  ASSERT_TRUE(ViewItem("Local Info"));
  ASSERT_TRUE(Shows("Tides and Currents")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Tides and Currents"));
  d->Wait(1500);
  EXPECT_NE(d->Texts().Top(), "UiKitWindow#45") << "no tides without the marine map\n"
                                                << d->Texts().Dump();
  ASSERT_TRUE(d->BackToMap());

  ASSERT_TRUE(marineOptions()) << d->Texts().Dump();
  ASSERT_TRUE(d->Texts().Has("Enable Map")) << "the map is off\n" << d->Texts().Dump();
  ASSERT_TRUE(toggleAndSave("Enable Map")) << d->Texts().Dump();
  ASSERT_TRUE(ViewItem("Local Info"));
  ASSERT_TRUE(Shows("Tides and Currents")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Tides and Currents"));
  ASSERT_TRUE(TopIs("UiKitWindow#45")) << d->Texts().Dump();
  ASSERT_TRUE(d->WaitFor([&] { return d->Texts().Has("New Jersey", true); }, 3000))
      << d->Texts().Dump();
  const Text station = *d->Texts().Find("New Jersey", true);
  ASSERT_TRUE(d->Tap((station.left + station.right) / 2, (station.top + station.bottom) / 2));
  ASSERT_TRUE(d->WaitFor(
      [&] {
        const Journal j = d->Texts();
        const Text* row = j.Find("Lewes");
        return row && row->control.starts_with("CListRowItem");
      },
      2000))
      << d->Texts().Dump();
  ASSERT_TRUE(TapText("Lewes"));
  ASSERT_TRUE(d->WaitFor(
      [&] {
        const Journal j = d->Texts();
        const Text* chosen = j.Find("Lewes");
        return chosen && chosen->control.starts_with("CDropDownList");
      },
      2000))
      << "the selector shows the station picked\n"
      << d->Texts().Dump();
  ASSERT_TRUE(TapText("Details"));
  ASSERT_TRUE(Shows("Tides Prediction")) << d->Texts().Dump();
  const Journal day = d->Texts();
  EXPECT_TRUE(day.Has("Lewes")) << day.Dump();
  int waters = 0;
  for (const Text& t : day.texts)
    waters +=
        (t.text.ends_with(" ft High Tide") || t.text.ends_with(" ft Low Tide")) && t.text[2] == ':';
  EXPECT_GE(waters, 3) << "the day's high and low waters\n" << day.Dump();
  d->Snap("tides_lewes");
  ASSERT_TRUE(d->BackToMap());
}

class TrackScreensJourney : public ScreensJourney {};

// View -> Tracks -> Options: Track Log Options, its title, both captions
// and the choices as stored (the track shown, logged automatically).
TEST_F(TrackScreensJourney, TrackLogOptionsFromTheTracksMenu) {
  ASSERT_TRUE(ViewItem("Tracks"));
  ASSERT_TRUE(Shows("Options")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Options"));
  ASSERT_TRUE(TopIs("UiKitWindow#54")) << d->Texts().Dump();
  ASSERT_TRUE(Shows("Track Log Options")) << d->Texts().Dump();
  ExpectReadable(
      {"Track Log Options", "DISPLAY TRACK", "LOGGING MODE", "Always", "Auto (Continuous)"});
  d->Snap("track_log_options");
}

class AlarmScreensJourney : public ScreensJourney {};

// View -> Profiles -> Hiking: the profile's notebook; its Alerts page (the
// fifth tab) is far longer than the screen. Dragging the page up by the
// pen brings the alarm clock's row, the sunrise and sunset alarms below
// it; its button opens the alarm clock with the time to ring at.
TEST_F(AlarmScreensJourney, TheAlarmClockAtTheFootOfTheAlertsPage) {
  ASSERT_TRUE(ViewItem("Profiles"));
  ASSERT_TRUE(Shows("Profiles Settings")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Hiking"));
  ASSERT_TRUE(Shows("Activate Profile")) << d->Texts().Dump();
  ASSERT_TRUE(d->Tap(211, 38));  // the Alerts tab
  ASSERT_TRUE(Shows("GPS FIX")) << d->Texts().Dump();
  EXPECT_FALSE(d->Texts().Has("Set Alarm Clock")) << "the foot of the page is below the screen";
  // The pen drags the page up beside its rows, a little more than half
  // the screen a time.
  for (int i = 0; i < 8 && !d->Texts().Has("Set Alarm Clock"); ++i)
    ASSERT_TRUE(d->Drag(225, 280, 225, 120));
  ASSERT_TRUE(Shows("Set Alarm Clock")) << d->Texts().Dump();
  const Journal page = d->Texts();
  EXPECT_TRUE(page.Has("ALARM CLOCK")) << page.Dump();
  const Text row = *page.Find("Set Alarm Clock");
  EXPECT_GT(row.top, 40) << "below the tabs";
  EXPECT_LT(row.bottom, 320);
  for (int i = 0; i < 3 && !d->Texts().Has("Sunset Alarm"); ++i)
    ASSERT_TRUE(d->Drag(225, 280, 225, 200));
  ASSERT_TRUE(TapText("Set Alarm Clock"));
  ASSERT_TRUE(TopIs("UiKitWindow#76")) << d->Texts().Dump();
  ExpectReadable({"Set"});
  d->Snap("alarm_clock");
}

// The same page by the keys: Down steps through its rows and the page
// follows the focus down to the alarm clock's row.
TEST_F(AlarmScreensJourney, TheAlertsPageScrollsByTheKeysToTheAlarmClock) {
  ASSERT_TRUE(ViewItem("Profiles"));
  ASSERT_TRUE(Shows("Profiles Settings")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Hiking"));
  ASSERT_TRUE(Shows("Activate Profile")) << d->Texts().Dump();
  ASSERT_TRUE(d->Tap(211, 38));  // the Alerts tab
  ASSERT_TRUE(Shows("GPS FIX")) << d->Texts().Dump();
  ASSERT_TRUE(d->Press(journey::kEnter));  // into the page
  std::string foci;
  for (int i = 0; i < 30 && !d->Texts().Has("Set Alarm Clock"); ++i) {
    ASSERT_TRUE(d->Press(journey::kDown));
    foci += d->Texts().focus + "\n";
  }
  ASSERT_TRUE(Shows("Set Alarm Clock")) << foci << d->Texts().Dump();
  const Text row = *d->Texts().Find("Set Alarm Clock");
  EXPECT_GT(row.top, 40) << "below the tabs";
  EXPECT_LT(row.bottom, 320);
  ASSERT_TRUE(d->BackToMap());
}

class PagesJourney : public ScreensJourney {
 protected:
  // Every text the page draws stands inside its control's frame.
  void ExpectInsideFrames(const std::string& page) {
    const Journal j = d->Texts();
    EXPECT_FALSE(j.drawn.empty()) << page;
    for (const journey::Drawn& t : j.drawn) {
      EXPECT_FALSE(t.PastFrame()) << page << ": \"" << t.whole.text << "\" of " << t.whole.control
                                  << " at " << t.whole.left << "," << t.whole.top << "-"
                                  << t.whole.right << "," << t.whole.bottom << " in its frame "
                                  << t.left << "," << t.top << "-" << t.right << "," << t.bottom;
    }
  }
};

// The page key's pages from the map (Current Location's trip values, the
// data page, the speedometer, the sky view): every value and caption stands
// inside its field's frame, the date and the odometer among them.
TEST_F(PagesJourney, ThePagesValuesStandInsideTheirFields) {
  struct Page {
    const char* screen;
    const char* shows;
  };
  const Page pages[] = {{"UiKitWindow#40", "ODOMETER"}, {"UiKitWindow#79", "BEARING"},
                        {"UiKitWindow#41", ""},         {"UiKitWindow#6", ""},
                        {"UiKitWindow#10", ""},         {"UiKitWindow#43", ""}};
  for (const Page& p : pages) {
    ASSERT_TRUE(d->Press(journey::kPage));
    ASSERT_TRUE(TopIs(p.screen)) << p.screen << "\n" << d->Texts().Dump();
    if (std::string(p.screen) == "UiKitWindow#40") {
      ASSERT_TRUE(d->WaitFor([&] { return d->Texts().Has("/", true); }, 3000)) << "the date\n"
                                                                               << d->Texts().Dump();
      ExpectReadable({"LOCATION", "ODOMETER", "BEARING", "DATE", "TIME"});
    }
    if (*p.shows) {
      ASSERT_TRUE(Shows(p.shows)) << d->Texts().Dump();
    }
    if (std::string(p.screen) == "UiKitWindow#6" || std::string(p.screen) == "UiKitWindow#10")
      continue;     // compass and altimeter: drawn by their own controls
    d->Wait(1500);  // the pages' one-second timers have drawn their values
    ExpectInsideFrames(p.screen);
  }
  d->Snap("sky_view");
  ASSERT_TRUE(d->BackToMap());
}

// View -> Profiles: the three profiles' names in dark letters on their
// light buttons, and Activate Profile on a profile's page.
TEST_F(PagesJourney, TheProfileNamesAreDarkOnTheirLightButtons) {
  ASSERT_TRUE(ViewItem("Profiles"));
  ASSERT_TRUE(Shows("Profiles Settings")) << d->Texts().Dump();
  ExpectReadable({"Profiles Settings", "Hiking", "Marine", "Geocaching"});
  for (const char* name : {"Hiking", "Marine", "Geocaching"}) {
    const Text t = *d->Texts().Find(name);
    const auto [dark, light] = GreysUnder(t);
    EXPECT_GT(light, 180) << name << ": the button's light face";
    EXPECT_LT(dark, 100) << name << ": its letters";
  }
  d->Snap("profiles");
  // The profile's own page: its Activate Profile button, as dark.
  ASSERT_TRUE(TapText("Hiking"));
  ASSERT_TRUE(Shows("Activate Profile")) << d->Texts().Dump();
  const auto [dark, light] = GreysUnder(*d->Texts().Find("Activate Profile"));
  EXPECT_GT(light, 180) << "the button's light face";
  EXPECT_LT(dark, 100) << "its letters";
  ASSERT_TRUE(d->BackToMap());
}

// View -> Local Info: the black captions and values of Sun and Moon and
// of Fish and Hunt on their light page, and the date entry's white title
// and weekday names on its dark band, each far from the greys around it.
TEST_F(PagesJourney, LocalInfoTextsStandOutFromTheirGround) {
  auto expectContrast = [&](const Text& t) {
    const auto [dark, light] = GreysUnder(t);
    EXPECT_GT(light - dark, 100) << "\"" << t.text << "\": greys " << dark << " to " << light;
  };
  auto times = [&](const Journal& j) {
    std::vector<Text> out;
    for (const Text& t : j.texts)
      if (t.text.size() == 8 && t.text[2] == ':' &&
          (t.text.ends_with("am") || t.text.ends_with("pm")))
        out.push_back(t);
    return out;
  };
  ASSERT_TRUE(ViewItem("Local Info"));
  ASSERT_TRUE(Shows("Sun and Moon")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Sun and Moon"));
  ASSERT_TRUE(Shows("RISES")) << d->Texts().Dump();
  d->Wait(500);
  Journal j = d->Texts();
  for (const char* caption : {"RISES", "SETS"}) {
    const Text* t = j.Find(caption);
    ASSERT_NE(t, nullptr) << caption << "\n" << j.Dump();
    expectContrast(*t);
  }
  const std::vector<Text> sunMoon = times(j);
  EXPECT_EQ(sunMoon.size(), 4u) << j.Dump();
  for (const Text& t : sunMoon) expectContrast(t);
  d->Snap("sun_and_moon");

  // The date button opens the date entry.
  ASSERT_TRUE(TapText("May 01, 2026"));
  ASSERT_TRUE(Shows("Select Date")) << d->Texts().Dump();
  d->Wait(500);
  j = d->Texts();
  for (const char* name : {"Select Date", "Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"}) {
    const Text* t = j.Find(name);
    ASSERT_NE(t, nullptr) << name << "\n" << j.Dump();
    expectContrast(*t);
  }
  d->Snap("date_entry");
  ASSERT_TRUE(d->BackToMap());

  ASSERT_TRUE(ViewItem("Local Info"));
  ASSERT_TRUE(Shows("Fish and Hunt")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Fish and Hunt"));
  ASSERT_TRUE(Shows("EXCELLENT")) << d->Texts().Dump();
  d->Wait(500);
  j = d->Texts();
  int periods = 0;
  for (const Text& t : j.texts)
    if (t.text.size() == 20 && t.text.find(" to ") == 8) {
      ++periods;
      expectContrast(t);
    }
  EXPECT_EQ(periods, 4) << j.Dump();
  for (const char* caption : {"EXCELLENT", "GOOD"}) {
    const Text* t = j.Find(caption);
    ASSERT_NE(t, nullptr) << caption << "\n" << j.Dump();
    expectContrast(*t);
  }
  ASSERT_TRUE(d->BackToMap());
}

// Go To -> Geocache on a device without geocaches: "No Geocaches Found"
// in its blue letters on a light ground, not on the dark page.
TEST_F(PagesJourney, AnEmptyListSaysSoReadably) {
  ASSERT_TRUE(MainMenu());
  ASSERT_TRUE(TapText("Go To"));
  ASSERT_TRUE(Shows("Geocache")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Geocache"));
  ASSERT_TRUE(Shows("No Geocaches Found")) << d->Texts().Dump();
  d->Wait(500);
  const auto [dark, light] = GreysUnder(*d->Texts().Find("No Geocaches Found"));
  EXPECT_GT(light, 180) << "its light ground";
  EXPECT_LT(dark, 100) << "its letters";
  ASSERT_TRUE(d->BackToMap());
}

// Go To -> Waypoint: the list's sort choice "by: Nearest" in light
// letters on the dark page above the rows.
TEST_F(PagesJourney, TheSortChoiceStandsOutFromTheDarkPage) {
  ASSERT_TRUE(MainMenu());
  ASSERT_TRUE(TapText("Go To"));
  ASSERT_TRUE(Shows("Waypoint")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Waypoint"));
  ASSERT_TRUE(Shows("by: Nearest")) << d->Texts().Dump();
  d->Wait(500);
  const auto [dark, light] = GreysUnder(*d->Texts().Find("by: Nearest"));
  EXPECT_GT(light, 180) << "its letters";
  EXPECT_LT(dark, 100) << "the dark page";
  d->Snap("sort_choice");
  ASSERT_TRUE(d->BackToMap());
}

// The compass page's service menu and the screens it opens. A suite of
// its own: once the compass has been shown (PagesJourney's round of the
// map's pages) it no longer answers the sequence in the same boot.
class ServiceMenuJourney : public ScreensJourney {};

// The compass page's service menu. Set GPS Position: the custom position
// page with its position and options groups, their captions dark on the
// light boxes. Compass factory calibration: Start and Cancel stand right
// of their faces' tick and arrow, and every pixel of those icons is on
// the screen as the artwork has it.
TEST_F(ServiceMenuJourney, TheServiceMenusScreensReadAsLaidOut) {
  const char* bin = std::getenv("TREK_SYSTEM_DIR");
  ASSERT_NE(bin, nullptr);
  ASSERT_TRUE(ServiceMenu()) << d->Texts().Dump();
  ASSERT_TRUE(Shows("Set GPS Position")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Set GPS Position"));
  ASSERT_TRUE(TopIs("UiKitWindow#56")) << d->Texts().Dump();
  ASSERT_TRUE(Shows("POSITION")) << d->Texts().Dump();
  d->Wait(500);
  ExpectReadable({"Set GPS Position", "POSITION", "LAT", "LONG", "OPTIONS", "Point on Map",
                  "Enable Custom Position"});
  const Journal j = d->Texts();
  EXPECT_TRUE(j.Has("° N", true) && j.Has("° E", true)) << "the position\n" << j.Dump();
  for (const char* caption : {"POSITION", "OPTIONS", "LAT", "LONG"}) {
    const auto [dark, light] = GreysUnder(*j.Find(caption));
    EXPECT_GT(light - dark, 100) << caption << ": greys " << dark << " to " << light;
  }
  d->Snap("custom_position");
  // Back on the service menu.
  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(TopIs("UiKitWindow#55")) << d->Texts().Dump();
  ASSERT_TRUE(Shows("Compass factory calibration")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Compass factory calibration"));
  ASSERT_TRUE(TopIs("UiKitWindow#13")) << d->Texts().Dump();
  ASSERT_TRUE(Shows("Cancel")) << d->Texts().Dump();
  d->Wait(500);
  auto grey = [](uint16_t p) {
    const int r = (p >> 11) * 255 / 31, g = ((p >> 5) & 63) * 255 / 63, b = (p & 31) * 255 / 31;
    return (299 * r + 587 * g + 114 * b) / 1000;
  };
  struct Button {
    const char* word;
    int32_t left, top;
    int face;
  };
  // The buttons' corners and faces as the layout gives them.
  for (const Button& b : {Button{"Start", 23, 285, 150}, Button{"Cancel", 125, 285, 928}}) {
    std::vector<uint16_t> art;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(ce::read_png_565(std::string(bin) + "/art/app/" + std::to_string(b.face) + ".png",
                                 &art, &w, &h));
    // The icon: the face's pixels far from the plain face of their row
    // (its middle column), left of the middle.
    int icon = 0, kept = 0, right = -1;
    const std::vector<uint16_t> shown = d->Area(b.left, b.top, b.left + w, b.top + h);
    // Inside the face's rounded frame.
    for (int32_t y = 5; y < std::min<int32_t>(h, 30) - 5; ++y)
      for (int32_t x = 5; x < w / 3; ++x) {
        const uint16_t p = art[size_t(y) * w + x];
        if (std::abs(grey(p) - grey(art[size_t(y) * w + w / 2])) < 90) continue;
        ++icon;
        right = std::max(right, x);
        kept += std::abs(grey(shown[size_t(y) * w + x]) - grey(p)) < 40;
      }
    ASSERT_GT(icon, 10) << b.word << ": its face has an icon";
    EXPECT_EQ(kept, icon) << b.word << ": a letter stands on the icon";
    const Journal j = d->Texts();
    const Text* t = j.Find(b.word);
    ASSERT_NE(t, nullptr) << b.word;
    EXPECT_GT(t->left, b.left + right) << b.word << " begins right of its icon";
    const auto [dark, light] = GreysUnder(*t);
    EXPECT_GT(light - dark, 100) << b.word << ": greys " << dark << " to " << light;
  }
  d->Snap("factory_calibration");
  ASSERT_TRUE(d->BackToMap());
}

// The sequence opens the service menu on every visit to the compass: a
// second visit after the menu was open, and one after a round of the pages
// through the compass, each with one try.
TEST_F(ServiceMenuJourney, TheSequenceOpensTheMenuOnEveryVisitToTheCompass) {
  ASSERT_TRUE(ServiceMenu(1)) << "first visit\n" << d->Texts().Dump();
  ASSERT_TRUE(ServiceMenu(1)) << "second visit\n" << d->Texts().Dump();
  ASSERT_TRUE(d->BackToMap());
  // Round the pages once: through the compass and past it back to the map.
  for (int i = 0; i < 4; ++i) d->Press(journey::kPage);
  ASSERT_TRUE(TopIs("UiKitWindow#6")) << d->Texts().Dump();
  ASSERT_TRUE(d->BackToMap());
  ASSERT_TRUE(ServiceMenu(1)) << "after a round of the pages\n" << d->Texts().Dump();
  ASSERT_TRUE(d->BackToMap());
}

class ShellScreensJourney : public ScreensJourney {};

// Settings -> Volume & Brightness: the shell's screen with both captions;
// Escape hands the keys back to Trekmoor.
TEST_F(ShellScreensJourney, VolumeAndBrightnessShowsBothLevels) {
  ASSERT_TRUE(ViewItem("Settings"));
  ASSERT_TRUE(Shows("Volume & Brightness")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Volume & Brightness"));
  ASSERT_TRUE(d->WaitFor([&] { return !d->TrekmoorInFront(); }, 5000));
  ASSERT_TRUE(Shows("Volume", 3000, kShell)) << d->Texts(kShell).Dump();
  ExpectReadable({"Volume", "Brightness"}, kShell);
  d->Snap("volume_brightness");
  ASSERT_TRUE(d->Press(journey::kEscape));
  EXPECT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 5000));
}

// Settings -> Connectivity, then the USB screen's other tab: no shell
// screen stands behind that tab, so the USB screen saves and closes and
// Trekmoor has the front and the keys again.
TEST_F(ShellScreensJourney, TheUsbScreensOtherTabHandsTheKeysBackToTrekmoor) {
  ASSERT_TRUE(ViewItem("Settings"));
  ASSERT_TRUE(Shows("Connectivity")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Connectivity"));
  ASSERT_TRUE(d->WaitFor([&] { return !d->TrekmoorInFront(); }, 5000));
  ASSERT_TRUE(Shows("USB Mode", 3000, kShell)) << d->Texts(kShell).Dump();
  ASSERT_TRUE(d->Tap(177, 45));  // the other tab, right of the USB tab
  EXPECT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 5000))
      << d->WindowProgram(d->Foreground()) << "\n"
      << d->Texts(kShell).Dump();
  EXPECT_FALSE(d->Texts(kShell).Has("USB Mode")) << d->Texts(kShell).Dump();
  ASSERT_TRUE(d->BackToMap());
  ASSERT_TRUE(d->Press(journey::kPage));
  EXPECT_TRUE(TopIs("UiKitWindow#40")) << d->Texts().Dump();
  ASSERT_TRUE(d->BackToMap());
}

// View -> Media: without the media application on the device the button
// opens nothing and the View menu stays up with the keys (with it,
// SonapixJourney walks the same button).
TEST_F(ShellScreensJourney, MediaWithoutTheMediaApplicationKeepsTheViewMenu) {
  const std::vector<std::string> media = d->Ask({"win_find", "Sonapix", "Sonapix"});
  if (!media.empty() && media[0] == "ok") GTEST_SKIP() << "the device runs the media application";
  ASSERT_TRUE(MainMenu());
  ASSERT_TRUE(TapText("View"));
  ASSERT_TRUE(Shows("Media")) << d->Texts().Dump();
  const std::string view = d->Texts().Top();
  ASSERT_TRUE(TapText("Media"));
  d->Wait(500);
  EXPECT_EQ(d->Texts().Top(), view) << d->Texts().Dump();
  EXPECT_TRUE(d->TrekmoorInFront());
  ExpectReadable({"Media", "Maps", "Tracks", "Settings", "Profiles", "Local Info"});
}

// Settings -> Diagnostics -> Keypad Test: the shell's test names the key
// to press on its light prompt, the keys' buttons around it; Up moves it
// to the next key, Escape twice ends the test and Escape on Diagnostics
// hands the keys back to Trekmoor.
TEST_F(ShellScreensJourney, TheKeypadTestNamesTheKeyToPressReadably) {
  ASSERT_TRUE(ViewItem("Settings"));
  ASSERT_TRUE(Shows("Diagnostics")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Diagnostics"));
  ASSERT_TRUE(d->WaitFor([&] { return !d->TrekmoorInFront(); }, 5000));
  ASSERT_TRUE(Shows("Keypad Test", 3000, kShell)) << d->Texts(kShell).Dump();
  ASSERT_TRUE(TapText("Keypad Test", kShell));
  ASSERT_TRUE(Shows("Press Up", 3000, kShell)) << d->Texts(kShell).Dump();
  d->Wait(500);
  ExpectReadable({"Keypad Test", "Press Up", "Up", "Down", "Left", "Right", "Center"}, kShell);
  const Journal j = d->Texts(kShell);
  const auto [dark, light] = GreysUnder(*j.Find("Press Up"));
  EXPECT_GT(light - dark, 100) << "Press Up: greys " << dark << " to " << light;
  d->Snap("keypad_test");
  ASSERT_TRUE(d->Press(journey::kUp));
  EXPECT_TRUE(d->WaitFor(
      [&] {
        const Journal k = d->Texts(kShell);
        return !k.Has("Press Up") && k.Has("Press ", true);
      },
      3000))
      << d->Texts(kShell).Dump();
  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(d->Press(journey::kEscape));
  EXPECT_TRUE(d->WaitFor([&] { return !d->Texts(kShell).Has("Press ", true); }, 3000))
      << d->Texts(kShell).Dump();
  for (int i = 0; i < 3 && !d->TrekmoorInFront(); ++i) {
    ASSERT_TRUE(d->Press(journey::kEscape));
    d->WaitFor([&] { return d->TrekmoorInFront(); }, 2000);
  }
  EXPECT_TRUE(d->TrekmoorInFront());
  ASSERT_TRUE(d->BackToMap());
}

}  // namespace
