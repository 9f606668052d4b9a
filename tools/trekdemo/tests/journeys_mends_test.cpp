// Journeys over faults that checks of the running program found
// (journey/README.md): a crash under a held key, screens that took no
// arrow keys, texts that only tests registered, a chart without its range
// slider and a drop-down whose pop-up missed the keys. Each starts from
// Trekmoor's map and checks what a person sees; the journeys of a suite
// share one boot.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "journey.h"
#include "journeyfixture.h"
#include "trekdemo/marine.h"

namespace {

using journey::Journal;
using journey::Text;

class MendsJourney : public journey::Fixture {
 protected:
  // The control in focus after a key.
  std::string FocusAfter(uint32_t vk) {
    d->Press(vk);
    return d->Texts().focus;
  }
};

// ---- Held keys

class HeldKeysJourney : public MendsJourney {};

// Found by a check of the running program: the held Escape over the
// hidden menu's record question closed the box's screen, then the box's
// run deleted it once more and the menu that asked was gone under it
// (SIGSEGV). Compass, up-down-up-down-left-right, "Start Record PVT",
// Escape held 2 s: the box and the menu close to the map, nothing is
// recorded and the program answers its keys.
TEST_F(HeldKeysJourney, EscapeHeldOverTheRecordQuestionClosesToTheMap) {
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(d->Press(journey::kPage));
  ASSERT_TRUE(TopIs("UiKitWindow#6")) << "the compass\n" << d->Texts().Dump();
  for (uint32_t vk : {journey::kUp, journey::kDown, journey::kUp, journey::kDown, journey::kLeft,
                      journey::kRight})
    ASSERT_TRUE(d->Press(vk));
  ASSERT_TRUE(Shows("Start Record PVT")) << d->Texts().Dump();
  ASSERT_TRUE(TopIs("UiKitWindow#55")) << d->Texts().Dump();
  const std::vector<std::string> before = d->Texts().screens;
  ASSERT_TRUE(TapText("Start Record PVT"));
  ASSERT_TRUE(d->WaitFor([&] { return d->Texts().screens.size() == before.size() + 1; }, 3000))
      << "the question box\n"
      << d->Texts().Dump();
  ASSERT_TRUE(d->Hold(journey::kEscape, 2500));
  d->Wait(500);
  ASSERT_TRUE(d->TrekmoorInFront()) << "Trekmoor ended:\n" << d->Log().substr(0, 4000);
  EXPECT_TRUE(d->OnMap()) << d->Texts().Dump();
  EXPECT_EQ(d->Log().find("AddressSanitizer"), std::string::npos) << d->Log();
  // The map answers its keys: the held menu key opens the main menu.
  EXPECT_TRUE(MainMenu()) << d->Texts().Dump();
}

// Found by a check of the running program: View (screen 4) and Settings
// (screen 35) opened with the screen itself in focus, so the arrows moved
// nothing and only the pen worked. Both open with an item in focus and
// the arrows walk their items.
TEST_F(HeldKeysJourney, TheArrowsWalkTheViewAndSettingsMenus) {
  ASSERT_TRUE(MainMenu());
  ASSERT_TRUE(TapText("View"));
  ASSERT_TRUE(TopIs("UiKitWindow#4")) << d->Texts().Dump();
  ASSERT_TRUE(d->WaitFor([&] { return d->Texts().focus != "UiKitWindow#4"; }, 2000))
      << "an item of the View menu in focus\n"
      << d->Texts().Dump();
  // Local Info first; right to Profiles, down to Maps.
  EXPECT_EQ(d->Texts().focus, "CIconButton#5");
  EXPECT_EQ(FocusAfter(journey::kRight), "CIconButton#9");
  EXPECT_EQ(FocusAfter(journey::kDown), "CIconButton#3");
  EXPECT_EQ(d->Texts().Top(), "UiKitWindow#4");
  // Down again to Settings, which Enter opens.
  std::string focus = d->Texts().focus;
  for (int i = 0; i < 4 && focus != "CIconButton#11"; ++i) focus = FocusAfter(journey::kDown);
  for (int i = 0; i < 4 && focus != "CIconButton#11"; ++i) focus = FocusAfter(journey::kLeft);
  ASSERT_EQ(focus, "CIconButton#11") << d->Texts().Dump();
  ASSERT_TRUE(d->Press(journey::kEnter));
  ASSERT_TRUE(TopIs("UiKitWindow#35")) << d->Texts().Dump();
  ASSERT_TRUE(Shows("Volume & Brightness")) << d->Texts().Dump();
  const std::string first = d->Texts().focus;
  EXPECT_NE(first, "UiKitWindow#35") << "a Settings item in focus";
  EXPECT_NE(first.find("#1"), std::string::npos) << "Navigation first: " << first;
  const std::string second = FocusAfter(journey::kDown);
  EXPECT_NE(second, first) << "down moves the focus";
  EXPECT_EQ(FocusAfter(journey::kUp), first) << "up moves it back";
  // Up from the first item wraps to the last (Diagnostics).
  EXPECT_NE(FocusAfter(journey::kUp), first);
  EXPECT_TRUE(d->TrekmoorInFront());
  ASSERT_TRUE(d->BackToMap());
}

// ---- The program's own texts

// A scale as the map writes it: a number ("400", "1.2", "1/4") and a unit.
bool IsScaleText(const std::string& text) {
  const size_t space = text.find(' ');
  if (space == 0 || space == std::string::npos) return false;
  if (text.find_first_not_of("0123456789./") < space || text[0] < '0' || text[0] > '9')
    return false;
  const std::string unit = text.substr(space + 1);
  for (const char* u : {"m", "km", "mi", "ft", "yd", "nm"})
    if (unit == u) return true;
  return false;
}

class ProgramTextsJourney : public MendsJourney {
 protected:
  // The text ids the program looked up in vain since the boot and not
  // among `before`.
  std::set<int> Missing(const std::set<int>& before = {}) {
    d->Texts();
    std::set<int> ids;
    for (int id : d->MissingTexts())
      if (!before.contains(id)) ids.insert(id);
    return ids;
  }
};

// Found by a check of the running program: the map's scale looked up
// string ids 300-419, which only a test registered, so the map showed no
// scale. The map shows its scale in the units stored, and zooming changes it.
TEST_F(ProgramTextsJourney, TheMapShowsItsScale) {
  auto shown = [&] {
    for (const Text& t : d->Texts().texts)
      if (IsScaleText(t.text)) return t.text;
    return std::string();
  };
  ASSERT_TRUE(d->WaitFor([&] { return !shown().empty(); }, 3000)) << "a scale text on the map\n"
                                                                  << d->Texts().Dump();
  const std::string at = shown();
  ASSERT_TRUE(d->Press(journey::kZoomOut));
  ASSERT_TRUE(d->Press(journey::kZoomOut));
  EXPECT_TRUE(d->WaitFor([&] { return !shown().empty() && shown() != at; }, 3000))
      << "was " << at << "\n"
      << d->Texts().Dump();
  ASSERT_TRUE(d->Press(journey::kZoomIn));
  ASSERT_TRUE(d->Press(journey::kZoomIn));
}

// Found by a check of the running program: the Maps and Map Details
// screens' texts were registered only by tests, so in the program the
// options showed empty rows and the file's place came out as "() b.imi".
// The map's options name Disable Map, its details label every line and
// the file's place is named.
TEST_F(ProgramTextsJourney, TheMapsScreensShowTheirTexts) {
  if (trekdemo::MarineDataFolder().empty()) GTEST_SKIP() << "no shared tide data";
  const std::set<int> before = Missing();
  ASSERT_TRUE(ViewItem("Maps"));
  ASSERT_TRUE(TopIs("UiKitWindow#25")) << d->Texts().Dump();
  ASSERT_TRUE(Shows("Delaware Bay Tides")) << d->Texts().Dump();
  EXPECT_EQ(Missing(before), std::set<int>{}) << "the Maps screen";
  ASSERT_TRUE(TapText("Delaware Bay Tides"));
  ASSERT_TRUE(d->Press(journey::kMenu));
  ASSERT_TRUE(Shows("Map Details")) << d->Texts().Dump();
  EXPECT_TRUE(d->Texts().Has("Disable Map")) << d->Texts().Dump();
  EXPECT_EQ(Missing(before), std::set<int>{}) << "the map's options";
  ASSERT_TRUE(TapText("Map Details"));
  ASSERT_TRUE(TopIs("UiKitWindow#27")) << d->Texts().Dump();
  ASSERT_TRUE(Shows("File:")) << d->Texts().Dump();
  const Journal details = d->Texts();
  EXPECT_TRUE(details.Has("Version:")) << details.Dump();
  EXPECT_TRUE(details.Has("(SD Card) ", true) || details.Has("(Internal) ", true))
      << "the file's place\n"
      << details.Dump();
  EXPECT_FALSE(details.Has("() ", true)) << details.Dump();
  EXPECT_EQ(Missing(before), std::set<int>{}) << "the Map Details screen";
  ASSERT_TRUE(d->BackToMap());
}

// A screen's texts registered only by a test show nothing in the program.
// Every text id the program looked up from its start (the map's set-up
// among them) and on the screens a person reaches is in the running
// program's tables: the menus, the pages the page key walks, View and its
// screens, Settings, Go To and Create.
TEST_F(ProgramTextsJourney, EveryTextTheReachedScreensLookUpIsRegistered) {
  std::vector<std::pair<std::string, std::set<int>>> found;
  std::set<int> seen;
  auto note = [&](const std::string& where) {
    d->Wait(300);
    const std::set<int> ids = Missing(seen);
    seen.insert(ids.begin(), ids.end());
    if (!ids.empty()) found.emplace_back(where, ids);
  };
  note("the start and the map");
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(d->Press(journey::kPage));
    d->Wait(1000);
    note("page " + d->Texts().Top());
  }
  ASSERT_TRUE(d->BackToMap());
  const std::vector<std::vector<std::string>> paths = {{"Go To"},
                                                       {"Create"},
                                                       {"View", "Tracks"},
                                                       {"View", "Settings"},
                                                       {"View", "Profiles"},
                                                       {"View", "Local Info"},
                                                       {"View", "Maps"}};
  for (const std::vector<std::string>& path : paths) {
    ASSERT_TRUE(MainMenu());
    note("the main menu");
    std::string where;
    for (const std::string& item : path) {
      where += "/" + item;
      ASSERT_TRUE(Shows(item)) << where << "\n" << d->Texts().Dump();
      ASSERT_TRUE(TapText(item));
      d->Wait(1000);
      note(where + " " + d->Texts().Top());
    }
    ASSERT_TRUE(d->BackToMap());
  }
  std::string report;
  for (const auto& [where, ids] : found) {
    report += where + ":";
    for (int id : ids) report += " " + std::to_string(id);
    report += "\n";
  }
  EXPECT_TRUE(found.empty()) << "text ids looked up without a text:\n" << report;
}

// ---- Charts and pop-ups

class ChartsJourney : public MendsJourney {};

// The box of the object `name` ("Type#id") in the program's last journal;
// false when it has none.
bool ThingBox(const std::string& raw, const std::string& name, int32_t* l, int32_t* t, int32_t* r,
              int32_t* b) {
  std::istringstream lines(raw);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("thing ") || line.find("\t" + name + "\t") == std::string::npos) continue;
    std::istringstream box(line.substr(6));
    return static_cast<bool>(box >> *l >> *t >> *r >> *b);
  }
  return false;
}

// Found by a check of the running program: the time chart never made its
// range slider, so the range could not be chosen with the pen (and, built
// before its screen was shown, it made neither slider nor range labels).
// View -> Tracks -> Vertical Profile of the track driven so far: the
// captions and the range's start and end times over the chart, the
// slider's thumbs at the ends of the range, and the pen drags the upper
// thumb back.
TEST_F(ChartsJourney, TheVerticalProfilesRangeIsChosenWithThePen) {
  d->Wait(8000);  // a track of some points
  ASSERT_TRUE(ViewItem("Tracks"));
  ASSERT_TRUE(Shows("Vertical Profile")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Vertical Profile"));
  ASSERT_TRUE(TopIs("UiKitWindow#51")) << d->Texts().Dump();
  ASSERT_TRUE(Shows("ELEVATION")) << d->Texts().Dump();
  const Journal chart = d->Texts();
  for (const char* caption : {"START", "END"}) {
    const Text* c = chart.Find(caption);
    ASSERT_NE(c, nullptr) << caption << "\n" << chart.Dump();
    EXPECT_GT(c->bottom - c->top, 8) << caption << " a line tall";
    bool time = false;
    for (const Text& t : chart.texts)
      time = time ||
             (t.top == c->top && t.left > c->right && t.text.find("/2026 ") != std::string::npos);
    EXPECT_TRUE(time) << "the range's " << caption << " time beside " << caption << "\n"
                      << chart.Dump();
  }
  int32_t l = 0, t = 0, r = 0, b = 0;
  ASSERT_TRUE(ThingBox(d->RawJournal(), "CRangeSliderThumb#1001", &l, &t, &r, &b))
      << "the range slider's upper thumb\n"
      << d->RawJournal();
  EXPECT_GT(r, 200) << "at the range's end";
  int32_t l0 = 0, t0 = 0, r0 = 0, b0 = 0;
  ASSERT_TRUE(ThingBox(d->RawJournal(), "CRangeSliderThumb#1000", &l0, &t0, &r0, &b0));
  EXPECT_LT(l0, 40) << "the lower thumb at the range's start";
  const int32_t y = (t + b) / 2;
  ASSERT_TRUE(d->Drag((l + r) / 2, y, 120, y, 12));
  d->Texts();
  int32_t l2 = 0, t2 = 0, r2 = 0, b2 = 0;
  ASSERT_TRUE(ThingBox(d->RawJournal(), "CRangeSliderThumb#1001", &l2, &t2, &r2, &b2));
  EXPECT_LT(r2, r - 50) << "the upper thumb dragged back";
  EXPECT_GT(l2, l0) << "and still above the lower one";
  d->Snap("vertical_profile_range");
  ASSERT_TRUE(d->BackToMap());
}

// Found by a check of the running program: a tapped drop-down opened
// without taking the focus, so the following Escape closed the screen
// beneath, not the pop-up. Local Info -> Tides and Currents: the station
// selector tapped opens its list, Escape closes the list and the tide
// screen stays with its station.
TEST_F(ChartsJourney, EscapeClosesATappedDropDownsList) {
  if (trekdemo::MarineDataFolder().empty()) GTEST_SKIP() << "no shared tide data";
  ASSERT_TRUE(ViewItem("Local Info"));
  ASSERT_TRUE(Shows("Tides and Currents")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Tides and Currents"));
  ASSERT_TRUE(TopIs("UiKitWindow#45")) << d->Texts().Dump();
  ASSERT_TRUE(Shows("New Jersey", 3000, journey::kTrekmoor, true)) << d->Texts().Dump();
  const Journal tides = d->Texts();
  const size_t shown = tides.texts.size();
  const Text* station = tides.Find("New Jersey", true);
  ASSERT_TRUE(d->Tap((station->left + station->right) / 2, (station->top + station->bottom) / 2));
  ASSERT_TRUE(d->WaitFor(
      [&] {
        const Journal j = d->Texts();
        return j.focus.starts_with("CDropDownList") || j.within.find("CDropDownList") == 0;
      },
      2000))
      << "the tapped drop-down takes the keys\n"
      << d->Texts().Dump();
  const Journal open = d->Texts();
  EXPECT_GT(open.texts.size(), shown) << "the list of stations\n" << open.Dump();
  ASSERT_TRUE(d->Press(journey::kEscape));
  d->Wait(300);
  EXPECT_EQ(d->Texts().Top(), "UiKitWindow#45") << "the tide screen stays\n" << d->Texts().Dump();
  EXPECT_TRUE(d->Texts().Has("New Jersey", true)) << d->Texts().Dump();
  ASSERT_TRUE(d->BackToMap());
}

}  // namespace
