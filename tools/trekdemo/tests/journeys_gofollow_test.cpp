// Journeys over GO to a place on the booted device (journey/README.md):
// the map that GO leaves in front shows the position marker and follows
// the fix as the unit moves across town; the alarm clock's digits stepped
// with the keys. Snapshots go to
// <build>/snapshots/gofollow/.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "journey.h"
#include "journeyfixture.h"
#include "kx/raster_tools/scene.h"
#include "trekdemo/town.h"

namespace {

using journey::Journal;
using journey::kMapScreen;
using journey::kTrekmoor;
using journey::Text;
using trekdemo::GeoPoint;

const trekdemo::Poi& TownPoi(const std::string& name) {
  for (const trekdemo::Poi& p : trekdemo::DemoTown().pois)
    if (p.name == name) return p;
  ADD_FAILURE() << "no town place " << name;
  return trekdemo::DemoTown().pois.front();
}

// Where a snapshot shows one of the position markers whole (its keyed-out
// pixels aside), searched over the map.
struct Marker {
  int32_t index = -1, x = 0, y = 0;
};
std::optional<Marker> FindMarker(const std::vector<PegBitmap>& markers,
                                 const std::vector<uint16_t>& px, int32_t w, int32_t h) {
  for (size_t k = 0; k < markers.size(); ++k) {
    const PegBitmap& b = markers[k];
    const auto* bits = reinterpret_cast<const uint16_t*>(b.data);
    const bool keyed = (b.flags & kPegBitmapColourKey) != 0;
    for (int32_t y = 20; y + b.height < h - 20; ++y)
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
        if (all && inked > 0)
          return Marker{static_cast<int32_t>(k), x + b.width / 2, y + b.height / 2};
      }
  }
  return std::nullopt;
}

class GoFollowJourney : public journey::Fixture {
 protected:
  // A route taken stays active: each journey on a device of its own.
  bool FreshEachJourney() const override { return true; }
  std::string SnapFolder() const override { return "gofollow"; }
  // The marker on a snapshot of the screen now.
  std::optional<Marker> MarkerNow(const std::string& name) {
    std::string why;
    const std::vector<PegBitmap> markers = journey::PackBitmaps(
        *d, {338, 337, 336, 335, 334, 333, 332, 331, 330, 345, 344, 343, 342, 341, 340, 339}, &why);
    EXPECT_FALSE(markers.empty()) << why;
    std::vector<uint16_t> px;
    int32_t w = 0, h = 0;
    const std::string snap = Snap(name);
    if (!kxReadScenePng(snap, false, &px, &w, &h)) {
      ADD_FAILURE() << "cannot read " << snap;
      return std::nullopt;
    }
    return FindMarker(markers, px, w, h);
  }
};

// Go To -> Place -> Points of Interest -> Food -> Market Cafe, GO: the
// way's map shows the marker at the way's start; Enter takes the way and
// the map in front shows the marker at the fix; the unit then stands
// across town for 15 s and the map has followed it: the marker is in view
// again and the map under it is another.
TEST_F(GoFollowJourney, TheMarkerShowsAndTheMapFollowsTheFixOnTheWay) {
  const trekdemo::Town& town = trekdemo::DemoTown();
  const double lat = (town.south + town.north) / 2, lon = (town.west + town.east) / 2;
  d->StandAt(lat, lon);
  d->Wait(3000);
  const trekdemo::Poi& cafe = TownPoi("Market Cafe");
  ASSERT_TRUE(MainMenu() && TapText("Go To") && Shows("Place") && TapText("Place") &&
              Shows("Points of Interest", 3000, kTrekmoor, true) &&
              TapText("Points of Interest", kTrekmoor, true) && Shows("Select Category") &&
              TapText("Food"))
      << d->Texts().Dump();
  std::string row;
  ASSERT_TRUE(d->WaitFor(
      [&] {
        for (const Text& t : d->Texts().texts)
          if (t.text.rfind(cafe.name.substr(0, 6), 0) == 0) row = t.text;
        return !row.empty();
      },
      5000))
      << d->Texts().Dump();
  ASSERT_TRUE(TapText(row) && Shows("GO")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("GO"));
  ASSERT_TRUE(d->WaitFor([&] { return d->Texts().Top().starts_with("CMapControl"); }, 3000))
      << d->Texts().Dump();
  // The way's map, fitted to the way (it stays so while it is shown): the
  // marker at the way's start.
  d->Wait(2000);
  const std::optional<Marker> preview = MarkerNow("go_preview");
  EXPECT_TRUE(preview.has_value()) << "no position marker on the way's map\n" << d->Texts().Dump();
  ASSERT_TRUE(d->Press(journey::kEnter));
  ASSERT_TRUE(TopIs(kMapScreen, 5000)) << d->Texts().Dump();
  d->Wait(2000);
  const std::optional<Marker> first = MarkerNow("go_started");
  ASSERT_TRUE(first.has_value()) << "no position marker on the map\n" << d->Texts().Dump();
  const std::vector<uint16_t> started = d->Area(0, 40, 239, 220, 2);
  // Across town, 15 device seconds later.
  d->StandAt(town.south + (town.north - town.south) * 0.85,
             town.west + (town.east - town.west) * 0.85);
  d->Wait(15000);
  const std::optional<Marker> later = MarkerNow("go_followed");
  ASSERT_TRUE(later.has_value()) << "the marker left the map\n" << d->Texts().Dump();
  // The map under the marker is another: it moved with the fix.
  EXPECT_NE(d->Area(0, 40, 239, 220, 2), started) << "the map stayed where GO left it";
}

class AlarmKeysJourney : public journey::Fixture {
 protected:
  bool FreshEachJourney() const override { return true; }
  std::string SnapFolder() const override { return "gofollow"; }
};

// Profiles -> Hiking -> Alerts -> Set Alarm Clock: the hour lit by the pen
// steps with the Up and Down keys (12 -> 1 and back, 12 am -> 11 pm), and
// so does the minute lit after it.
TEST_F(AlarmKeysJourney, TheAlarmClocksDigitsStepWithUpAndDown) {
  d->Hold(journey::kMenu, 2500);
  ASSERT_TRUE(TopIs(journey::kMainMenu));
  ASSERT_TRUE(TapText("View"));
  ASSERT_TRUE(Shows("Profiles"));
  ASSERT_TRUE(TapText("Profiles"));
  ASSERT_TRUE(Shows("Hiking")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Hiking"));
  ASSERT_TRUE(Shows("Activate Profile")) << d->Texts().Dump();
  ASSERT_TRUE(d->Tap(211, 38));  // the Alerts tab
  ASSERT_TRUE(Shows("GPS FIX")) << d->Texts().Dump();
  for (int i = 0; i < 8 && !d->Texts().Has("Set Alarm Clock"); ++i)
    ASSERT_TRUE(d->Drag(225, 280, 225, 120));
  ASSERT_TRUE(TapText("Set Alarm Clock"));
  ASSERT_TRUE(Shows("Set")) << d->Texts().Dump();
  ASSERT_TRUE(Shows("12"));
  // The hour and the minute as shown.
  const auto shown = [&](const std::string& control) {
    for (const Text& t : d->Texts().texts)
      if (t.control == control && t.text != ":") return t.text;
    return std::string();
  };
  ASSERT_TRUE(d->Tap(104, 128));  // the hour lit
  d->WaitIdle();
  Snap("alarm_lit");
  struct Step {
    uint32_t key;
    const char *hour, *half;
  } steps[] = {{journey::kUp, "01", "am"},
               {journey::kDown, "12", "am"},
               {journey::kDown, "11", "pm"},
               {journey::kUp, "12", "am"}};
  for (const Step& s : steps) {
    ASSERT_TRUE(d->Press(s.key));
    d->WaitIdle();
    EXPECT_EQ(shown("PegPrompt#2"), s.hour) << d->Texts().Dump();
    EXPECT_EQ(shown("PegPrompt#4"), s.half) << d->Texts().Dump();
  }
  // The minute lit: Down from 00 gives 59.
  ASSERT_TRUE(d->Tap(139, 128));
  d->WaitIdle();
  ASSERT_TRUE(d->Press(journey::kDown));
  d->WaitIdle();
  EXPECT_EQ(shown("PegPrompt#3"), "59") << d->Texts().Dump();
  Snap("alarm_keys");
}

}  // namespace
