// Journeys over screens that hid what they showed (journey/README.md): a
// list row the pen could not open, the position a GO view put under the
// data fields, values beside their fields' pictures and a keyboard title in
// black on its black bar; and what the waypoint and trail lists' rows and
// the Create menu's Place and Trips give. Each journey starts from
// Trekmoor's map on a device of its own and checks what a person sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "journey.h"
#include "journeyfixture.h"
#include "kx/raster_tools/scene.h"
#include "peg/pegrecords.h"
#include "trekdemo/town.h"

namespace {

using journey::Journal;
using journey::Text;
using trekdemo::GeoPoint;

constexpr const char* kMainMenu = "UiKitWindow#1";

std::string Top(const Journal& j) { return j.screens.empty() ? "" : j.screens.front(); }

struct Box {
  int32_t left = 0, top = 0, right = -1, bottom = -1;
};

// The objects named `name` ("Type#id") in a raw journal, with the field box
// of each (the "box" line after its "thing" line), top-level screens first.
struct Objects {
  struct Entry {
    Box box, field;
    bool hasField = false;
    std::string name, holder;
  };
  std::vector<Entry> all;
  explicit Objects(const std::string& raw) {
    std::istringstream in(raw);
    for (std::string line; std::getline(in, line);) {
      const bool thing = line.starts_with("thing "), box = line.starts_with("box ");
      if (!thing && !box) continue;
      std::istringstream w(line.substr(thing ? 6 : 4));
      Box b;
      w >> b.left >> b.top >> b.right >> b.bottom;
      std::string rest;
      std::getline(w, rest);
      std::vector<std::string> f;
      std::istringstream parts(rest.substr(rest.find('\t') + 1));
      for (std::string p; std::getline(parts, p, '\t');) f.push_back(p);
      if (f.empty()) continue;
      if (thing) {
        all.push_back({b, {}, false, f[0], f.size() > 1 ? f[1] : ""});
      } else if (!all.empty() && all.back().name == f[0]) {
        all.back().field = b;
        all.back().hasField = true;
      }
    }
  }
  const Entry* Find(const std::string& name, const std::string& holder = "") const {
    for (const Entry& e : all)
      if (e.name == name && (holder.empty() || e.holder.starts_with(holder))) return &e;
    return nullptr;
  }
};

// Where a shot shows one of `markers` whole (its keyed-out pixels aside),
// anywhere on the screen; the marker's box.
std::optional<Box> FindBitmap(const std::vector<PegBitmap>& markers,
                              const std::vector<uint16_t>& px, int32_t w, int32_t h) {
  for (const PegBitmap& b : markers) {
    const auto* bits = reinterpret_cast<const uint16_t*>(b.data);
    const bool keyed = (b.flags & kPegBitmapColourKey) != 0;
    for (int32_t y = 0; y + b.height <= h; ++y)
      for (int32_t x = 0; x + b.width <= w; ++x) {
        bool all = true;
        int32_t inked = 0;
        for (int32_t by = 0; by < b.height && all; ++by)
          for (int32_t bx = 0; bx < b.width && all; ++bx) {
            const uint16_t want = bits[by * b.width + bx];
            if (keyed && want == b.transparent) continue;
            ++inked;
            all = px[static_cast<size_t>((y + by) * w + x + bx)] == want;
          }
        if (all && inked > 0) return Box{x, y, x + b.width - 1, y + b.height - 1};
      }
  }
  return std::nullopt;
}

class ScreenFaultsJourney : public journey::Fixture {
 protected:
  // A waypoint stored, a route taken: each journey on a device of its own.
  bool FreshEachJourney() const override { return true; }
  void TearDown() override {
    Fixture::TearDown();
    if (d) d->Drive(true);
  }

  bool TapAt(const Text& t) { return d->Tap((t.left + t.right) / 2, (t.top + t.bottom) / 2); }
  bool TapText(const std::string& text, bool part = false) {
    const Journal j = d->Texts();
    const Text* t = j.Find(text, part);
    if (!t) {
      ADD_FAILURE() << "no \"" << text << "\" on the screen:\n" << j.Dump();
      return false;
    }
    return TapAt(*t);
  }
  bool Shows(const std::string& text, uint32_t ms = 3000, bool part = false) {
    return d->WaitFor([&] { return d->Texts().Has(text, part); }, ms);
  }
  bool TopIs(const std::string& screen, uint32_t ms = 3000) {
    return d->WaitFor([&] { return Top(d->Texts()) == screen; }, ms);
  }
  // The held key lets 2.5 s of device time pass without a fix; the fixes
  // come back before the menu is used.
  bool MainMenu() {
    d->Hold(journey::kMenu, 2500);
    return TopIs(kMainMenu) && d->Wait(1500);
  }
  // Create -> Waypoint from the current location, saved; its name.
  std::string CreateWaypointHere() {
    if (!MainMenu() || !TapText("Create") || !Shows("Waypoint") || !TapText("Waypoint") ||
        !Shows("Current Location") || !TapText("Current Location") || !Shows("WP0", 3000, true))
      return "";
    const std::string name = d->Texts().Find("WP0", true)->text;
    return TapText("Save") && TopIs(journey::kMapScreen) ? name : "";
  }
  // The position markers, one a heading sector (images 330-345).
  std::vector<PegBitmap> Markers() {
    std::vector<uint32_t> ids;
    for (uint32_t id = 330; id <= 345; ++id) ids.push_back(id);
    std::string why;
    std::vector<PegBitmap> out = journey::PackBitmaps(*d, ids, &why);
    EXPECT_FALSE(out.empty()) << why;
    return out;
  }
  // The position marker on the screen now, if it is shown whole.
  std::optional<Box> MarkerNow(const std::vector<PegBitmap>& markers, const std::string& shot) {
    std::vector<uint16_t> px;
    int32_t w = 0, h = 0;
    if (!kxReadScenePng(d->Snap(shot), false, &px, &w, &h)) return std::nullopt;
    return FindBitmap(markers, px, w, h);
  }
  // The top of the map's data fields (the first field's), from the journal.
  int32_t FieldsTop() {
    d->Texts();
    const Objects o(d->RawJournal());
    int32_t top = 320;
    for (const Objects::Entry& e : o.all)
      if (e.holder.starts_with("CMapScaleSlide") && e.name.starts_with("CIconText#30") &&
          e.box.top < top && e.box.right > e.box.left + 10)
        top = e.box.top;
    return top;
  }
};

// Found on the booted device: a tap on a waypoint of its list opened the
// row's popup over the list alone, which cut off its arrows (the open arrow
// wholly) and, its ground missing from the pack, turned the list black; the
// one thing the pen could reach was a picture that does nothing. Go To ->
// Waypoint, the row tapped: the popup's open arrow stands whole on the
// screen beside the row, the list shows through, and the pen on the arrow
// opens the waypoint.
TEST_F(ScreenFaultsJourney, AWaypointOpensByThePenFromItsList) {
  const std::string name = CreateWaypointHere();
  ASSERT_FALSE(name.empty()) << d->Texts().Dump();
  ASSERT_TRUE(MainMenu() && TapText("Go To") && Shows("Waypoint") && TapText("Waypoint"));
  ASSERT_TRUE(Shows(name)) << d->Texts().Dump();
  const Text row = *d->Texts().Find(name);
  ASSERT_TRUE(TapAt(row));
  ASSERT_TRUE(d->WaitFor(
      [&] { return d->Texts().within.find("CItemActionOverlay") != std::string::npos; }, 3000))
      << "the row's popup takes the keys\n"
      << d->Texts().Dump();
  const Objects o(d->RawJournal());
  const Objects::Entry* open = o.Find("PegBitmapButton#1", "CItemActionOverlay");
  const Objects::Entry* popup = o.Find("CItemActionOverlayD#0");
  ASSERT_NE(open, nullptr) << d->RawJournal();
  ASSERT_NE(popup, nullptr);
  EXPECT_GE(open->box.left, popup->box.left);
  EXPECT_GE(open->box.left, 0);
  EXPECT_LE(open->box.right, row.left) << "left of the row";
  EXPECT_LE(open->box.top, row.bottom);
  EXPECT_GE(open->box.bottom, row.top);
  EXPECT_GT(open->box.right - open->box.left, 20) << "a target the pen can take";
  // Below the row, the list's white ground shows through the popup's veil.
  int32_t light = 0, all = 0;
  for (uint16_t p : d->Area(40, row.bottom + 40, 200, row.bottom + 120, 3)) {
    ++all;
    if ((p >> 11) > 24 && ((p >> 5) & 63) > 48 && (p & 31) > 24) ++light;
  }
  EXPECT_GT(light, all / 4) << "the list is not black under the popup";
  d->Snap("row_popup");
  ASSERT_TRUE(
      d->Tap((open->box.left + open->box.right) / 2, (open->box.top + open->box.bottom) / 2));
  ASSERT_TRUE(Shows("LOCATION")) << "the waypoint's page\n" << d->Texts().Dump();
  EXPECT_TRUE(Shows(name));
  EXPECT_NE(d->Texts().within.find("CWaypointEditor"), std::string::npos) << d->Texts().within;
}

// Found on the booted device: GO to a place north-west of the unit fitted
// the way to the whole map, so the position marker at its south-east end
// lay under the data fields. Standing in the town's centre, Go To -> Old
// Mill Inn -> GO: the marker shows whole above the fields; Enter takes the
// way, and as the unit moves on the main map keeps it in view.
TEST_F(ScreenFaultsJourney, ThePositionMarkerStaysInViewOnGoAndAfter) {
  const std::vector<PegBitmap> markers = Markers();
  ASSERT_FALSE(markers.empty());
  const trekdemo::Town& town = trekdemo::DemoTown();
  const GeoPoint centre{(town.west + town.east) / 2, (town.south + town.north) / 2};
  d->StandAt(centre.lat, centre.lon);
  ASSERT_TRUE(d->Wait(3000));
  ASSERT_TRUE(MainMenu() && TapText("Go To") && Shows("Place") && TapText("Place") &&
              Shows("Points of Interest", 3000, true) && TapText("Points of Interest", true) &&
              Shows("Select Category") && TapText("Food"));
  ASSERT_TRUE(Shows("Old Mill", 5000, true)) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Old Mill", true));
  ASSERT_TRUE(Shows("GO")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("GO"));
  ASSERT_TRUE(d->WaitFor([&] { return Top(d->Texts()).starts_with("CMapControl"); }, 3000))
      << d->Texts().Dump();
  d->Wait(1000);
  const int32_t fields = FieldsTop();
  ASSERT_LT(fields, 320) << d->RawJournal();
  std::optional<Box> at = MarkerNow(markers, "go_view");
  ASSERT_TRUE(at.has_value()) << "the position marker shows whole on the GO view";
  EXPECT_LE(at->bottom, fields) << "above the data fields at " << fields;
  ASSERT_TRUE(d->Press(journey::kEnter));
  ASSERT_TRUE(TopIs(journey::kMapScreen, 5000)) << d->Texts().Dump();
  // On east along the town, 60 m a second, for 10 s: the fixes of the
  // journey's own.
  d->Drive(false);
  auto longitude = [&] {
    const Journal j = d->Texts();
    const Text* t = j.Find("° E", true);
    return t ? t->text : std::string();
  };
  const std::string from = longitude();
  for (int i = 1; i <= 10; ++i) {
    const double lon = centre.lon + i * 60 / (111320.0 * 0.682);
    ASSERT_TRUE(d->FixAt(centre.lat, lon, 116, 90));
    d->Wait(1000);
  }
  EXPECT_NE(longitude(), from) << "the unit moved on";
  at = MarkerNow(markers, "after_go");
  ASSERT_TRUE(at.has_value()) << "the map follows the unit";
  EXPECT_LE(at->bottom, FieldsTop());
  EXPECT_GE(at->top, 23);
}

// The field a value of `control` is drawn in: its picture, else its rectangle.
const Objects::Entry* FieldOf(const Objects& o, const journey::Drawn& t) {
  for (const Objects::Entry& e : o.all)
    if (e.name == t.whole.control && e.box.left == t.left && e.box.top == t.top &&
        e.box.right == t.right && e.box.bottom == t.bottom)
      return &e;
  return nullptr;
}

// Found on the booted device: the data page's and the speedometer's values
// stood below and right of their captions' boxes (the fields' picture
// covered 119 x 40 of controls of 232 x 71), which the texts' check against
// the controls' rectangles could not see. On the current location, data
// and speedometer pages every text stands inside the picture of its field.
TEST_F(ScreenFaultsJourney, EveryPageValueStandsInsideItsField) {
  const struct {
    const char* screen;
    const char* caption;
  } pages[] = {{"UiKitWindow#40", "ODOMETER"},
               {"UiKitWindow#79", "CURRENT SPEED"},
               {"UiKitWindow#41", "MAX SPEED"}};
  for (const auto& p : pages) {
    ASSERT_TRUE(d->Press(journey::kPage));
    ASSERT_TRUE(TopIs(p.screen)) << p.screen << "\n" << d->Texts().Dump();
    ASSERT_TRUE(Shows(p.caption)) << d->Texts().Dump();
    d->Wait(1500);  // the pages' one-second timers have drawn their values
    const Journal j = d->Texts();
    const Objects o(d->RawJournal());
    int32_t fields = 0;
    for (const journey::Drawn& t : j.drawn) {
      const Objects::Entry* e = FieldOf(o, t);
      if (e == nullptr || !e->name.starts_with("CIconText")) continue;
      const Box box = e->hasField ? e->field : e->box;
      fields += e->hasField;
      // The font's blank rows above the capitals and below the baseline
      // may stand past the picture; its columns may not.
      EXPECT_TRUE(t.whole.left >= box.left - 1 && t.whole.right <= box.right + 1 &&
                  t.whole.top >= box.top - 2 && t.whole.bottom <= box.bottom + 2)
          << p.screen << ": \"" << t.whole.text << "\" at " << t.whole.left << "," << t.whole.top
          << "-" << t.whole.right << "," << t.whole.bottom << " outside its field " << box.left
          << "," << box.top << "-" << box.right << "," << box.bottom;
    }
    // The pages' fields have pictures of their own size now: none is
    // smaller than its control.
    EXPECT_EQ(fields, 0) << p.screen << ": a field's picture smaller than its control";
  }
  d->Snap("speedometer");
  ASSERT_TRUE(d->BackToMap());
}

// Found on the booted device: the text entry's caption ("Enter Waypoint
// Name") was drawn black on its black bar. A waypoint's name tapped on its
// page: the caption's letters stand out from the bar under them.
TEST_F(ScreenFaultsJourney, TheKeyboardsTitleIsReadable) {
  const std::string name = CreateWaypointHere();
  ASSERT_FALSE(name.empty()) << d->Texts().Dump();
  ASSERT_TRUE(MainMenu() && TapText("Go To") && Shows("Waypoint") && TapText("Waypoint"));
  ASSERT_TRUE(Shows(name)) << d->Texts().Dump();
  ASSERT_TRUE(d->Press(journey::kDown) && d->Press(journey::kRight) && Shows("LOCATION"));
  ASSERT_TRUE(TapText(name));
  ASSERT_TRUE(Shows("Enter Waypoint Name")) << d->Texts().Dump();
  const Text title = *d->Texts().Find("Enter Waypoint Name");
  int dark = 255, light = 0;
  for (int32_t y = title.top + 2; y <= title.bottom - 2; ++y)
    for (uint16_t p : d->Area(title.left, y, title.right + 1, y + 1)) {
      const int g = ((p >> 11) * 255 / 31 * 299 + ((p >> 5) & 63) * 255 / 63 * 587 +
                     (p & 31) * 255 / 31 * 114) /
                    1000;
      dark = std::min(dark, g);
      light = std::max(light, g);
    }
  d->Snap("keyboard");
  EXPECT_GT(light - dark, 128) << "greys " << dark << " to " << light << " under the title";
  ASSERT_TRUE(d->Press(journey::kEscape));
}

// Found on the booted device: each Settings item tapped stayed lit after
// its screen closed (a tapped item lights itself without taking the
// focus), so the menu showed every item visited. Memory, Connectivity and
// About tapped in turn, each shell screen closed with Escape: one item is
// lit, the last one tapped.
TEST_F(ScreenFaultsJourney, TheSettingsMenuLightsOnlyItsCurrentItem) {
  ASSERT_TRUE(MainMenu() && TapText("View") && Shows("Settings") && TapText("Settings"));
  ASSERT_TRUE(Shows("Diagnostics")) << d->Texts().Dump();
  for (const char* row : {"Memory", "Connectivity", "About"}) {
    ASSERT_TRUE(TapText(row));
    ASSERT_TRUE(d->WaitFor([&] { return !d->TrekmoorInFront(); }, 5000)) << row;
    ASSERT_TRUE(d->Press(journey::kEscape));
    ASSERT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 5000)) << row;
    d->Wait(1000);
  }
  // A lit item's ground is blue beside its text.
  const Journal j = d->Texts();
  std::vector<std::string> lit;
  for (const char* row :
       {"Navigation", "Volume & Brightness", "Memory", "Connectivity", "About", "Diagnostics"}) {
    const Text* t = j.Find(row);
    ASSERT_NE(t, nullptr) << j.Dump();
    const uint16_t p = d->Pixel(t->left - 6, (t->top + t->bottom) / 2);
    if ((p & 31) > 16 && (p >> 11) < 8) lit.push_back(row);
  }
  d->Snap("settings_after_visits");
  EXPECT_EQ(lit, std::vector<std::string>{"About"});
}

// The darkest and the lightest grey under a text's rectangle (0 black,
// 255 white), from one look at the screen.
std::pair<int, int> GreysUnder(journey::Device& d, const Text& t) {
  int dark = 255, light = 0;
  for (uint16_t p : d.Area(t.left, t.top + 2, t.right + 1, t.bottom - 1)) {
    const int g = ((p >> 11) * 255 / 31 * 299 + ((p >> 5) & 63) * 255 / 63 * 587 +
                   (p & 31) * 255 / 31 * 114) /
                  1000;
    dark = std::min(dark, g);
    light = std::max(light, g);
  }
  return {dark, light};
}

// Found on the booted device: the alarm clock's selector, a yellow face
// over the column being set, hid the digit it sets. Profiles -> Hiking ->
// Alerts -> Set Alarm Clock, the hour column tapped and stepped: the
// selector is there and the hour's digits stand out from what lies under
// them.
TEST_F(ScreenFaultsJourney, TheAlarmClocksDigitShowsUnderItsSelector) {
  ASSERT_TRUE(MainMenu() && TapText("View") && Shows("Profiles") && TapText("Profiles"));
  ASSERT_TRUE(Shows("Hiking")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Hiking"));
  ASSERT_TRUE(Shows("Activate Profile")) << d->Texts().Dump();
  ASSERT_TRUE(d->Tap(211, 38));  // the Alerts tab
  ASSERT_TRUE(Shows("GPS FIX")) << d->Texts().Dump();
  for (int i = 0; i < 8 && !d->Texts().Has("Set Alarm Clock"); ++i)
    ASSERT_TRUE(d->Drag(225, 280, 225, 120));
  ASSERT_TRUE(TapText("Set Alarm Clock"));
  ASSERT_TRUE(Shows("12")) << d->Texts().Dump();
  ASSERT_TRUE(d->Tap(104, 128));  // lights the hour column
  ASSERT_TRUE(d->Tap(105, 88));   // and steps it up: 1
  const Journal j = d->Texts();
  ASSERT_NE(d->RawJournal().find("CColumnHighlight#6"), std::string::npos) << "the selector";
  const Text* hour = nullptr;
  for (const Text& t : j.texts)
    if (t.text == "1" || t.text == "01") hour = &t;
  ASSERT_NE(hour, nullptr) << j.Dump();
  const auto [dark, light] = GreysUnder(*d, *hour);
  d->Snap("alarm_clock_hour");
  EXPECT_GT(light - dark, 100) << "greys " << dark << " to " << light << " under the hour";
  ASSERT_TRUE(d->BackToMap());
}

// The rows of an item list, top to bottom: the texts its row widgets drew.
std::vector<Text> ListRows(const Journal& j) {
  std::vector<Text> rows;
  for (const Text& t : j.texts)
    if (t.control.find("DescriptorRow#") != std::string::npos) rows.push_back(t);
  std::sort(rows.begin(), rows.end(), [](const Text& a, const Text& b) { return a.top < b.top; });
  return rows;
}
std::vector<std::string> RowNames(const Journal& j) {
  std::vector<std::string> names;
  for (const Text& t : ListRows(j)) names.push_back(t.text);
  return names;
}

// Go To -> Waypoint lists the stored waypoints nearest first from where
// the unit stands as the list opens, each row the waypoint's name whole
// beside its symbol. Three waypoints stored west, in the middle and east
// of the town (not in that order); the list opened standing near the west
// one and again near the east one gives the order of their distances from
// the fix of that moment.
TEST_F(ScreenFaultsJourney, TheWaypointListGivesTheNearestFirstFromTheFix) {
  const trekdemo::Town& town = trekdemo::DemoTown();
  const GeoPoint centre{(town.west + town.east) / 2, (town.south + town.north) / 2};
  const double metre = 1 / (111320.0 * std::cos(centre.lat * 3.14159265358979 / 180));
  auto east = [&](double metres) { return GeoPoint{centre.lon + metres * metre, centre.lat}; };
  struct Stored {
    GeoPoint at;
    std::string name;
  };
  std::vector<Stored> stored = {{centre, ""}, {east(700), ""}, {east(-700), ""}};
  for (Stored& s : stored) {
    d->StandAt(s.at.lat, s.at.lon);
    ASSERT_TRUE(d->Wait(3000));
    s.name = CreateWaypointHere();
    ASSERT_FALSE(s.name.empty()) << d->Texts().Dump();
  }
  for (const double from : {-550.0, 550.0}) {
    const GeoPoint here = east(from);
    d->StandAt(here.lat, here.lon);
    ASSERT_TRUE(d->Wait(3000));
    std::vector<Stored> nearest = stored;
    std::sort(nearest.begin(), nearest.end(), [&](const Stored& a, const Stored& b) {
      return trekdemo::DistanceMetres(here, a.at) < trekdemo::DistanceMetres(here, b.at);
    });
    std::vector<std::string> want;
    for (const Stored& s : nearest) want.push_back(s.name);
    ASSERT_TRUE(MainMenu() && TapText("Go To") && Shows("Waypoint") && TapText("Waypoint"));
    ASSERT_TRUE(Shows("Select Waypoint")) << d->Texts().Dump();
    EXPECT_TRUE(d->Texts().Has("by: Nearest"));
    EXPECT_TRUE(d->WaitFor([&] { return RowNames(d->Texts()) == want; }, 3000))
        << "standing " << from << " m east of the centre\n"
        << ::testing::PrintToString(want) << "\n"
        << d->Texts().Dump();
    // The symbol stands left of the name: a row without one starts its
    // text 10 pixels into the list (29).
    for (const Text& row : ListRows(d->Texts())) EXPECT_GE(row.left, 29 + 20) << row.text;
    ASSERT_TRUE(d->BackToMap());
  }
}

// Go To -> Trail lists the saved trails by their names, each row the name
// alone; "by: Date Added" gives the newest first. Two trails saved from
// the track a few seconds apart, Trail0001 and then Trail0002.
TEST_F(ScreenFaultsJourney, TheTrailListGivesItsTrailsByNameOrNewestFirst) {
  for (const char* name : {"Trail0001", "Trail0002"}) {
    ASSERT_TRUE(d->Wait(5000));
    ASSERT_TRUE(MainMenu() && TapText("Create") && Shows("Trail") && TapText("Trail"));
    ASSERT_TRUE(Shows("Enter Trail Name")) << d->Texts().Dump();
    ASSERT_TRUE(Shows(name)) << d->Texts().Dump();
    ASSERT_TRUE(d->Tap(65, 290));  // OK
    ASSERT_TRUE(d->WaitFor([&] { return !d->Texts().Has("Enter Trail Name"); }, 3000))
        << d->Texts().Dump();
    ASSERT_TRUE(d->BackToMap());
  }
  ASSERT_TRUE(MainMenu() && TapText("Go To") && Shows("Trail") && TapText("Trail"));
  ASSERT_TRUE(Shows("Select Trail")) << d->Texts().Dump();
  const std::vector<std::string> byName = {"Trail0001", "Trail0002"};
  EXPECT_TRUE(d->WaitFor([&] { return RowNames(d->Texts()) == byName; }, 3000))
      << d->Texts().Dump();
  ASSERT_TRUE(TapText("by: Name"));
  ASSERT_TRUE(d->WaitFor(
      [&] {
        const Journal j = d->Texts();
        const Text* row = j.Find("by: Date Added");
        return row && row->control.starts_with("CListRowItem");
      },
      2000))
      << d->Texts().Dump();
  EXPECT_FALSE(d->Texts().Has("by: Nearest")) << "a trail has no one distance from here";
  ASSERT_TRUE(TapText("by: Date Added"));
  const std::vector<std::string> newest = {"Trail0002", "Trail0001"};
  EXPECT_TRUE(d->WaitFor([&] { return RowNames(d->Texts()) == newest; }, 3000))
      << d->Texts().Dump();
  ASSERT_TRUE(d->BackToMap());
}

// Create -> Place has nowhere to go: the menu stays on top and nothing
// opens. Create -> Trips opens the screen that says "Feature is not
// implemented"; Back from it gives the Create menu again.
TEST_F(ScreenFaultsJourney, CreatePlaceStaysAndCreateTripsSaysItIsNotImplemented) {
  ASSERT_TRUE(MainMenu() && TapText("Create") && Shows("Trips")) << d->Texts().Dump();
  const std::vector<std::string> screens = d->Texts().screens;
  ASSERT_EQ(Top(d->Texts()), "UiKitWindow#3");
  ASSERT_TRUE(TapText("Place"));
  d->Wait(1500);
  EXPECT_EQ(d->Texts().screens, screens) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Trips"));
  ASSERT_TRUE(TopIs("UiKitWindow#71")) << d->Texts().Dump();
  EXPECT_TRUE(Shows("Feature is not implemented")) << d->Texts().Dump();
  ASSERT_TRUE(d->Press(journey::kEscape));
  EXPECT_TRUE(TopIs("UiKitWindow#3")) << d->Texts().Dump();
  EXPECT_TRUE(Shows("Trips"));
  ASSERT_TRUE(d->BackToMap());
}

}  // namespace
