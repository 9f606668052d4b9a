// Journeys over the booted device (journey/README.md) through the map and
// the places: the position marker on the drive, a place shown on the map
// and the map following the drive again, a place's Info page with its
// distance, Go To a place with the compass pointing to it, and a waypoint
// made from a point picked on the map. Each starts from Trekmoor's map;
// the journeys of a suite share one boot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "journey.h"
#include "journeyfixture.h"
#include "kx/raster_tools/scene.h"
#include "trekdemo/devicedata.h"
#include "trekdemo/town.h"
#include "ui/imagepack.h"

namespace {

using journey::Device;
using journey::Journal;
using journey::kMapScreen;
using journey::Text;
using trekdemo::GeoPoint;

using journey::kMainMenu;
using journey::kTrekmoor;
constexpr const char* kCompassScreen = "UiKitWindow#6";
constexpr double kMetresPerMile = 1609.344;

const trekdemo::Poi& TownPoi(const std::string& name) {
  for (const trekdemo::Poi& p : trekdemo::DemoTown().pois)
    if (p.name == name) return p;
  ADD_FAILURE() << "no town place " << name;
  return trekdemo::DemoTown().pois.front();
}

// The town's centre, where the journeys that need a known fix stand.
GeoPoint TownCentre() {
  const trekdemo::Town& t = trekdemo::DemoTown();
  return {(t.west + t.east) / 2, (t.south + t.north) / 2};
}

// A coordinate text of the kit ("N 47°00.360'", "47.00360° N", ...) as
// degrees; NaN when it holds no number.
double Degrees(const std::string& text) {
  std::vector<double> parts;
  std::string number;
  for (char c : text + " ") {
    if ((c >= '0' && c <= '9') || c == '.') {
      number += c;
    } else if (!number.empty()) {
      parts.push_back(std::atof(number.c_str()));
      number.clear();
    }
  }
  if (parts.empty()) return std::nan("");
  double d = parts[0];
  if (parts.size() > 1) d += parts[1] / 60;
  if (parts.size() > 2) d += parts[2] / 3600;
  const bool negative = text.find('S') != std::string::npos || text.find('W') != std::string::npos;
  return negative ? -d : d;
}

class MapJourneyBase : public journey::Fixture {
 protected:
  void TearDown() override {
    Fixture::TearDown();
    if (d) d->Drive(true);
  }

  // The drive stopped, the receiver standing at `at` (heading north), one
  // fix a device second, for a few seconds.
  bool StandAt(GeoPoint at) {
    d->StandAt(at.lat, at.lon);
    return d->Wait(3000);
  }
  // Go To -> Place -> Points of Interest -> Food -> the place: its pages,
  // the Info page first.
  // A row of the places list: the place's name (shortened with "..." where
  // the distance needs its room), then its distance from the fix in the
  // unit's long unit. The row's text, or empty.
  std::string PlaceRow(const std::string& name) {
    std::string row;
    d->WaitFor(
        [&] {
          for (const Text& t : d->Texts().texts) {
            const size_t gap = t.text.find("  ");
            if (gap == std::string::npos || gap + 2 >= t.text.size() ||
                !std::isdigit(static_cast<unsigned char>(t.text[gap + 2])) ||
                !(t.text.ends_with(" mi") || t.text.ends_with(" km") || t.text.ends_with(" nm")))
              continue;
            std::string shown = t.text.substr(0, gap);
            if (shown.ends_with("...")) shown.resize(shown.size() - 3);
            while (!shown.empty() && shown.back() == ' ') shown.pop_back();
            if (shown.size() > 3 && name.rfind(shown, 0) == 0) row = t.text;
          }
          return !row.empty();
        },
        5000);
    return row;
  }
  bool OpenFoodPlace(const std::string& name) {
    if (!(MainMenu() && TapText("Go To") && Shows("Place") && TapText("Place") &&
          Shows("Points of Interest", 3000, kTrekmoor, true) &&
          TapText("Points of Interest", kTrekmoor, true) && Shows("Select Category") &&
          TapText("Food")))
      return false;
    const std::string row = PlaceRow(name);
    return !row.empty() && TapText(row) && Shows("GO") &&
           d->WaitFor([&] { return d->Texts().Has(name); }, 3000);
  }
  // The text a control of the screen shows (the first with a number when
  // the control draws several).
  static std::string ControlText(const Journal& j, const std::string& control) {
    for (const Text& t : j.texts)
      if (t.control == control && t.text.find_first_of("0123456789") != std::string::npos)
        return t.text;
    for (const Text& t : j.texts)
      if (t.control == control) return t.text;
    return "";
  }
  // The main map's position fields (latitude, longitude in degrees).
  std::optional<GeoPoint> MapPosition() {
    const Journal j = d->Texts();
    const Text* lat = j.Find("° N", true);
    const Text* lon = j.Find("° W", true);
    if (lon == nullptr) lon = j.Find("° E", true);
    if (lat == nullptr || lon == nullptr) return std::nullopt;
    return GeoPoint{Degrees(lon->text), Degrees(lat->text)};
  }

  // View -> Profiles -> the current profile -> Alerts (the last of the
  // tabs over the pages): WAYPOINT PROXIMITY
  // set to `distance` ("500 Ft"), kept as the options close.
  bool SetWaypointProximity(const std::string& distance) {
    if (!(MainMenu() && TapText("View") && Shows("Profiles") && TapText("Profiles") &&
          Shows("Profiles Settings") && TapText("Hiking") && Shows("Activate Profile") &&
          d->Tap(214, 32) && Shows("GPS FIX")))
      return false;
    // The row lies below the page's first screenful: the page dragged up to
    // its choice,
    // which sits under its label.
    const Text* choice = nullptr;
    Journal j;
    for (int i = 0; i < 24 && choice == nullptr; ++i) {
      j = d->Texts();
      if (const Text* label = j.Find("WAYPOINT PROXIMITY"))
        for (const Text& t : j.texts)
          if (t.top > label->top && t.top < 300 && t.control.starts_with("CDropDownList") &&
              (choice == nullptr || t.top < choice->top))
            choice = &t;
      if (choice != nullptr) break;
      // Dragged by a label (the choices would open under the pen).
      const Text* by = nullptr;
      for (const Text& t : j.texts)
        if (t.control.starts_with("PegPrompt") && t.top > 150 && t.bottom < 290) by = &t;
      if (by == nullptr) return false;
      const int32_t y = (by->top + by->bottom) / 2;
      if (!(d->Drag((by->left + by->right) / 2, y, (by->left + by->right) / 2, y - 100) &&
            d->Wait(300)))
        return false;
    }
    if (choice == nullptr) return false;
    // Already so: nothing to choose.
    if (choice->text == distance) return d->BackToMap();
    if (!TapAt(*choice) || !Shows(distance)) return false;
    if (!TapText(distance)) return false;
    d->Wait(500);
    return d->BackToMap();
  }
  // The alarm notice with `text` in it, then closed by Enter.
  bool NoticeShows(const std::string& text, uint32_t ms) {
    if (!Shows(text, ms, kTrekmoor, true)) return false;
    d->Press(journey::kEnter);
    return d->WaitFor([&] { return !d->Texts().Has(text, true); }, 3000);
  }
};

// Each journey on a device of its own: the alerts switched on, the
// waypoints made and the proximity set stay on the device, and a place's
// alert on would ring beside another journey's.
class MapJourney : public MapJourneyBase {
 protected:
  bool FreshEachJourney() const override { return true; }
};

// A bitmap of a set of 16 (one per 22.5 degrees of heading) found on a
// snapshot: the position markers (images 330-345) and the north arrows.
struct Marker {
  int32_t index = -1;  // the bitmap's heading sector
  int32_t x = 0, y = 0;
};
}  // namespace

namespace journey {

// A device file on the host: the device's names match whatever their case.
std::string HostFile(const Device& d, const std::string& devicePath) {
  std::filesystem::path at = d.HostPath("");
  std::string rest = devicePath;
  std::replace(rest.begin(), rest.end(), '\\', '/');
  std::stringstream parts(rest);
  const auto lower = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  for (std::string part; std::getline(parts, part, '/');) {
    if (part.empty()) continue;
    std::filesystem::path next = at / part;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(at, ec))
      if (lower(e.path().filename().string()) == lower(part)) next = e.path();
    at = next;
  }
  return at.string();
}

// The pack's 16-bit bitmaps of `ids`, in that order; empty (and `why`
// says why) when one is missing.
std::vector<PegBitmap> PackBitmaps(const Device& d, const std::vector<uint32_t>& ids,
                                   std::string* why) {
  // The pack borrows its bytes: both live as long as the program.
  static std::vector<uint8_t> bytes;
  static CImagePack pack;
  static bool open = false;
  if (!open) {
    std::ifstream f(HostFile(d, trekdemo::kImagePack), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    open = !bytes.empty() && pack.OpenMemory(bytes.data(), bytes.size());
  }
  std::vector<PegBitmap> out;
  if (!open) {
    *why = "no image pack at " + HostFile(d, trekdemo::kImagePack);
    return out;
  }
  for (uint32_t id : ids) {
    const PegBitmap* found = nullptr;
    for (uint32_t i = 0; i < pack.ImageCount(); ++i)
      if (const ImagePackImage* image = pack.GetImage(static_cast<int>(i));
          image && image->id == id)
        found = &image->bitmap;
    if (found == nullptr || found->bpp != 16 || found->data == nullptr) {
      *why = "image " + std::to_string(id) + " is missing or not a 16-bit bitmap";
      return {};
    }
    out.push_back(*found);
  }
  return out;
}

}  // namespace journey

namespace {

using journey::PackBitmaps;

// Where a snapshot shows one of the markers whole (its keyed-out pixels
// aside), searched over the map area.
std::optional<Marker> FindMarker(const std::vector<PegBitmap>& markers,
                                 const std::vector<uint16_t>& px, int32_t w, int32_t h) {
  for (size_t k = 0; k < markers.size(); ++k) {
    const PegBitmap& b = markers[k];
    const auto* bits = reinterpret_cast<const uint16_t*>(b.data);
    const bool keyed = (b.flags & kPegBitmapColourKey) != 0;
    for (int32_t y = 20; y + b.height < h - 90; ++y)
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

// The position marker and the north arrow on the drive: at the drive's
// turns the marker's picture changes to another heading's on a north-up
// map; on a map that turns with the heading (the Hiking profile's) the
// marker points up and the north arrow turns instead.
TEST_F(MapJourney, TheMarkerMovesAndTurnsWithTheDrive) {
  // Sector k of the heading is the map's marker k: images 338 down to 330,
  // then 345 down to 339; the north arrows turn the same way from 346
  // (true), 379 (grid) and 395 (magnetic) on.
  std::string why;
  const std::vector<PegBitmap> markers = PackBitmaps(
      *d, {338, 337, 336, 335, 334, 333, 332, 331, 330, 345, 344, 343, 342, 341, 340, 339}, &why);
  ASSERT_FALSE(markers.empty()) << why;
  std::vector<std::vector<PegBitmap>> arrowSets;
  for (uint32_t first : {346u, 379u, 395u}) {
    std::vector<uint32_t> ids;
    for (uint32_t k = 0; k < 16; ++k) ids.push_back(first + k);
    arrowSets.push_back(PackBitmaps(*d, ids, &why));
    ASSERT_FALSE(arrowSets.back().empty()) << why;
  }
  d->Wait(2000);
  d->Snap("map_on_the_drive");
  const auto turns = [](const std::vector<Marker>& m) {
    for (const Marker& x : m)
      if (x.index != m.front().index) return true;
    return false;
  };
  // Snapshots every 3 device seconds until the drive has turned (its
  // blocks take about a minute), at most two minutes of it.
  std::vector<Marker> seen, arrows;
  int32_t snaps = 0;
  for (; snaps < 40 && !(snaps >= 12 && (turns(seen) || turns(arrows))); ++snaps) {
    d->Wait(3000);
    const std::string snap = d->Snap("marker_" + std::to_string(snaps % 12));
    std::vector<uint16_t> px;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(kxReadScenePng(snap, false, &px, &w, &h)) << snap;
    if (const std::optional<Marker> m = FindMarker(markers, px, w, h)) seen.push_back(*m);
    for (const std::vector<PegBitmap>& set : arrowSets)
      if (const std::optional<Marker> a = FindMarker(set, px, w, h)) {
        arrows.push_back(*a);
        break;
      }
  }
  ASSERT_GE(seen.size() * 10, static_cast<size_t>(snaps) * 8) << "the marker is on the map";
  EXPECT_GE(arrows.size() * 10, static_cast<size_t>(snaps) * 8) << "the north arrow is on the map";
  std::string headings;
  for (const Marker& m : seen) headings += " " + std::to_string(m.index);
  headings += "; north arrows:";
  for (const Marker& a : arrows) headings += " " + std::to_string(a.index);
  // On a map that turns with the heading the marker points up and the
  // north arrow turns; on a north-up map the marker turns.
  if (!seen.empty() && !turns(seen) && seen.front().index == 4)
    EXPECT_TRUE(!arrows.empty() && turns(arrows))
        << "the north arrow turns at the drive's corners:" << headings;
  else
    EXPECT_TRUE(turns(seen)) << "the marker turns at the drive's corners:" << headings;
  // The map follows the unit: the marker may stay in place.
}

// Go To -> Place -> Points of Interest -> Food -> Market Cafe: its Info page
// gives the place's name, its position and its distance and direction from
// the fix (statute units: miles).
TEST_F(MapJourney, APlacesInfoPageGivesItsDistanceFromTheFix) {
  const GeoPoint here = TownCentre();
  ASSERT_TRUE(StandAt(here));
  const trekdemo::Poi& cafe = TownPoi("Market Cafe");
  ASSERT_TRUE(OpenFoodPlace(cafe.name)) << d->Texts().Dump();
  const Journal info = d->Texts();
  EXPECT_TRUE(info.Has("° N", true)) << info.Dump();
  const Text* lat = info.Find("° N", true);
  if (lat != nullptr) {
    EXPECT_NEAR(Degrees(lat->text), cafe.at.lat, 2e-5) << lat->text;
  }
  const double miles = trekdemo::DistanceMetres(here, cafe.at) / kMetresPerMile;
  const std::string distance = ControlText(info, "CIconText#135");
  ASSERT_FALSE(distance.empty()) << info.Dump();
  EXPECT_NEAR(std::atof(distance.c_str()), miles, 0.011) << distance;
  // The compass point of the bearing.
  static const char* const kPoints[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
  const double bearing = trekdemo::BearingDegrees(here, cafe.at);
  const char* want = kPoints[static_cast<int>(std::fmod(bearing + 22.5, 360.0) / 45.0)];
  EXPECT_EQ(ControlText(info, "CIconText#136"), want) << bearing;
}

// Go To a place from its Info page: GO shows the way there on the map with
// its length; Enter takes it, guidance starts and the map is back; the
// compass page names the place and points its bearing pointer at it.
TEST_F(MapJourney, GoToAPlaceAndTheCompassPointsToIt) {
  const GeoPoint here = TownCentre();
  ASSERT_TRUE(StandAt(here));
  const trekdemo::Poi& cafe = TownPoi("Market Cafe");
  ASSERT_TRUE(OpenFoodPlace(cafe.name)) << d->Texts().Dump();
  ASSERT_TRUE(TapText("GO"));
  ASSERT_TRUE(d->WaitFor([&] { return d->Texts().Top().starts_with("CMapControl"); }, 3000))
      << d->Texts().Dump();
  const Journal shown = d->Texts();
  // The title: the way's length, "%.2f mi" (the scale bar's texts aside).
  const Text* length = nullptr;
  for (const Text& t : shown.texts)
    if (t.text.ends_with(" mi") && t.text.find('.') != std::string::npos &&
        t.text.find('/') == std::string::npos)
      length = &t;
  ASSERT_NE(length, nullptr) << shown.Dump();
  const double miles = trekdemo::DistanceMetres(here, cafe.at) / kMetresPerMile;
  EXPECT_NEAR(std::atof(length->text.c_str()), miles, 0.011) << length->text;
  ASSERT_TRUE(d->Press(journey::kEnter));
  ASSERT_TRUE(TopIs(kMapScreen, 5000)) << "the route taken, the map is back\n" << d->Texts().Dump();
  // The compass page, by the page key.
  bool compass = false;
  // (The compass measures its sensor's offsets as it opens: its journal
  // may take a few seconds.)
  for (int i = 0; i < 8 && !compass; ++i) {
    ASSERT_TRUE(d->Press(journey::kPage));
    std::string top;
    d->WaitFor([&] { return !(top = d->Texts().Top()).empty(); }, 8000);
    compass = top == kCompassScreen;
  }
  ASSERT_TRUE(compass) << d->Texts().Dump();
  EXPECT_TRUE(Shows(cafe.name, 8000)) << "the target's name\n" << d->Texts().Dump();
  d->Snap("compass_to_market_cafe");
  // The bearing pointer (the pack's green needle) lies on the side of the
  // rose the place is on, as the rose turns with the unit's heading: its
  // pixels' mean is away from the rose's centre.
  std::vector<uint16_t> px;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(kxReadScenePng(d->Snap("compass_pointer"), false, &px, &w, &h));
  double sx = 0, sy = 0;
  int32_t n = 0;
  for (int32_t y = 40; y < 260; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint16_t p = px[static_cast<size_t>(y * w + x)];
      const int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
      if (g > 30 && r < 14 && b < 14) sx += x, sy += y, ++n;
    }
  ASSERT_GT(n, 20) << "the bearing pointer is drawn";
  // The rose's letters give its centre and where north is on the screen;
  // the pointer's angle from north is the place's bearing.
  Journal rose;
  double cx = 0, cy = 0, nx = 0, ny = 0;
  int32_t letters = 0;
  auto readRose = [&] {
    rose = d->Texts();
    cx = cy = nx = ny = 0;
    letters = 0;
    for (const Text& t : rose.texts) {
      if (!t.control.starts_with("CCompassControl") || t.text.size() != 1 ||
          std::string("NESW").find(t.text) == std::string::npos)
        continue;
      const double x = (t.left + t.right) / 2.0, y = (t.top + t.bottom) / 2.0;
      cx += x, cy += y, ++letters;
      if (t.text == "N") nx = x, ny = y;
    }
    return letters == 4;
  };
  ASSERT_TRUE(d->WaitFor(readRose, 3000)) << rose.Dump();
  cx /= 4, cy /= 4;
  constexpr double kDeg = 180 / 3.14159265358979323846;
  const double north = std::atan2(nx - cx, cy - ny) * kDeg;
  const double pointer = std::atan2(sx / n - cx, cy - sy / n) * kDeg;
  const double pointing = std::fmod(pointer - north + 720, 360);
  const double bearing = trekdemo::BearingDegrees(here, cafe.at);
  const double off = std::fabs(std::remainder(pointing - bearing, 360.0));
  EXPECT_LT(off, 15.0) << "pointer at " << pointing << " for a bearing of " << bearing;
  ASSERT_TRUE(d->BackToMap());
}

// Show on Map of a place (its Options page): the map shows the place with
// "Press ESC to exit"; Escape leaves it, and back on the main map the map
// follows the drive again.
TEST_F(MapJourney, ShowAPlaceOnTheMapThenTheMapFollowsTheDriveAgain) {
  const trekdemo::Poi& cafe = TownPoi("Market Cafe");
  ASSERT_TRUE(StandAt(TownCentre()));
  ASSERT_TRUE(OpenFoodPlace(cafe.name)) << d->Texts().Dump();
  // The Options tab, the second of the pages' tabs over the page.
  ASSERT_TRUE(d->Tap(177, 32));
  ASSERT_TRUE(Shows("Show on Map")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Show on Map"));
  ASSERT_TRUE(Shows("Press ESC to exit")) << d->Texts().Dump();
  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(d->WaitFor([&] { return !d->Texts().Has("Press ESC to exit"); }, 3000))
      << d->Texts().Dump();
  ASSERT_TRUE(d->BackToMap()) << d->Texts().Dump();
  d->Drive(true);
  d->Wait(2000);
  const std::optional<GeoPoint> before = MapPosition();
  ASSERT_TRUE(before.has_value()) << d->Texts().Dump();
  d->Wait(4000);
  const std::optional<GeoPoint> after = MapPosition();
  ASSERT_TRUE(after.has_value());
  EXPECT_GT(trekdemo::DistanceMetres(*before, *after), 10.0) << "the map's position follows";
}

// Create -> Waypoint -> Point on Map: the map to pick on opens at the map's
// centre with "Enter to select, ESC to cancel"; the arrows move the cursor
// away from the fix, Enter takes the point; the waypoint's editor opens
// there, its elevation the map's height at the point (the town's ground,
// a gentle slope), and Save keeps it.
TEST_F(MapJourney, PointOnMapMakesAWaypointWithTheMapsHeight) {
  const GeoPoint here = TownCentre();
  ASSERT_TRUE(StandAt(here));
  ASSERT_TRUE(MainMenu());
  ASSERT_TRUE(TapText("Create"));
  ASSERT_TRUE(Shows("Waypoint"));
  ASSERT_TRUE(TapText("Waypoint"));
  ASSERT_TRUE(Shows("Point on Map")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Point on Map"));
  ASSERT_TRUE(Shows("Enter to select, ESC to cancel")) << d->Texts().Dump();
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(d->Press(journey::kRight));
  ASSERT_TRUE(d->Press(journey::kEnter));
  ASSERT_TRUE(Shows("WP0", 5000, kTrekmoor, true)) << "the editor\n" << d->Texts().Dump();
  const Journal editor = d->Texts();
  const Text* label = editor.Find("ELEVATION");
  ASSERT_NE(label, nullptr) << editor.Dump();
  // The point lies east of the fix, on the same latitude.
  const Text* lon = editor.Find("° W", true);
  if (lon == nullptr) lon = editor.Find("° E", true);
  ASSERT_NE(lon, nullptr) << editor.Dump();
  EXPECT_GT(Degrees(lon->text), here.lon + 1e-5) << lon->text;
  // The height below the label, in the unit's feet (its field's picture
  // says so): the town's ground at the point, within a metre of the
  // block's sampling.
  const Text* height = nullptr;
  for (const Text& t : editor.texts)
    if (t.top > label->top && t.top < label->top + 30 && t.left < label->right &&
        t.control == "CIconText#111")
      height = &t;
  ASSERT_NE(height, nullptr) << editor.Dump();
  const double metres = std::atof(height->text.c_str()) / 3.28084;
  EXPECT_NEAR(metres, trekdemo::TownGroundMetres({Degrees(lon->text), here.lat}), 1.0)
      << height->text;
  ASSERT_TRUE(TapText("Save"));
  EXPECT_TRUE(TopIs(kMapScreen)) << d->Texts().Dump();
}

// A point of interest's alert: with a waypoint proximity of 500 ft in the
// profile, Alert on the place's Options page warns "Near to POI" and the
// place's name as the fix comes within that distance, not before.
TEST_F(MapJourney, APlacesAlertFiresAsTheFixComesNearIt) {
  ASSERT_TRUE(SetWaypointProximity("500 Ft")) << d->Texts().Dump();
  const trekdemo::Poi& hall = TownPoi("Town Market Hall");
  ASSERT_TRUE(StandAt(TownCentre()));
  ASSERT_TRUE(MainMenu() && TapText("Go To") && Shows("Place") && TapText("Place") &&
              Shows("Points of Interest", 3000, kTrekmoor, true) &&
              TapText("Points of Interest", kTrekmoor, true) && Shows("Select Category"))
      << d->Texts().Dump();
  // The hall's category, as the town files it.
  ASSERT_TRUE(TapText(hall.category)) << d->Texts().Dump();
  const std::string row = PlaceRow(hall.name);
  ASSERT_FALSE(row.empty()) << d->Texts().Dump();
  ASSERT_TRUE(TapText(row));
  ASSERT_TRUE(Shows("GO"));
  ASSERT_TRUE(d->Tap(177, 32));
  ASSERT_TRUE(Shows("Alert is OFF")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Alert is OFF"));
  ASSERT_TRUE(Shows("Alert is ON")) << d->Texts().Dump();
  ASSERT_TRUE(d->BackToMap());
  // Towards the hall from the south: 400 m off, then 100 m.
  const double metresPerDegree = 111320.0;
  ASSERT_TRUE(StandAt({hall.at.lon, hall.at.lat - 400 / metresPerDegree}));
  EXPECT_FALSE(d->Texts().Has("Near to POI", true)) << "not yet";
  ASSERT_TRUE(StandAt({hall.at.lon, hall.at.lat - 100 / metresPerDegree}));
  EXPECT_TRUE(NoticeShows("Near to POI " + hall.name, 8000)) << d->Texts().Dump();
  ASSERT_TRUE(d->BackToMap());
}

// A waypoint's proximity alarm: with a waypoint proximity of 500 ft, a
// waypoint made on the map with its alert on and gone to from 600 m away
// warns "Coming to Waypoint" as the fix comes within that distance, not
// before.
TEST_F(MapJourney, AWaypointsProximityAlarmFiresOnTheWayToIt) {
  ASSERT_TRUE(SetWaypointProximity("500 Ft")) << d->Texts().Dump();
  ASSERT_TRUE(StandAt(TownCentre()));
  ASSERT_TRUE(MainMenu() && TapText("Create") && Shows("Waypoint") && TapText("Waypoint") &&
              Shows("Point on Map") && TapText("Point on Map") &&
              Shows("Enter to select, ESC to cancel"))
      << d->Texts().Dump();
  ASSERT_TRUE(d->Press(journey::kEnter));
  ASSERT_TRUE(Shows("WP0", 5000, kTrekmoor, true)) << d->Texts().Dump();
  d->Snap("waypoint_editor");
  const Journal editor = d->Texts();
  const Text* lat = editor.Find("° N", true);
  const Text* lon = editor.Find("° W", true);
  if (lon == nullptr) lon = editor.Find("° E", true);
  ASSERT_TRUE(lat != nullptr && lon != nullptr) << editor.Dump();
  const GeoPoint waypoint{Degrees(lon->text), Degrees(lat->text)};
  // South of it, 600 m off, as the way there begins.
  const auto south = [&](double metres) {
    return GeoPoint{waypoint.lon, waypoint.lat - metres / 111320.0};
  };
  ASSERT_TRUE(StandAt(south(600)));
  // Its alert on, on the Options page (the last tab), then back on its
  // first page.
  ASSERT_TRUE(d->Tap(198, 30));
  ASSERT_TRUE(Shows("Alert is OFF")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Alert is OFF"));
  ASSERT_TRUE(Shows("Alert is ON")) << d->Texts().Dump();
  ASSERT_TRUE(d->Tap(22, 30));
  ASSERT_TRUE(Shows("FROM HERE")) << d->Texts().Dump();
  // A new waypoint's page has Save alone: saved, then opened from Go To ->
  // Waypoint (the nearest first), whose page has GO.
  const Journal made = d->Texts();
  const Text* name = made.Find("WP0", true);
  ASSERT_NE(name, nullptr) << made.Dump();
  const std::string saved = name->text;
  ASSERT_TRUE(TapText("Save"));
  ASSERT_TRUE(TopIs(kMapScreen)) << d->Texts().Dump();
  ASSERT_TRUE(MainMenu() && TapText("Go To") && Shows("Waypoint") && TapText("Waypoint") &&
              Shows(saved) && d->Press(journey::kDown) && d->Press(journey::kRight) &&
              Shows("FROM HERE") && Shows(saved))
      << d->Texts().Dump();
  // The GO button of the editor's top row (its tab has the word too).
  const Journal page = d->Texts();
  const Text* go = nullptr;
  for (const Text& t : page.texts)
    if (t.text == "GO" && (go == nullptr || t.left > go->left)) go = &t;
  ASSERT_NE(go, nullptr) << page.Dump();
  ASSERT_TRUE(TapAt(*go));
  ASSERT_TRUE(d->WaitFor([&] { return d->Texts().Top().starts_with("CMapControl"); }, 3000))
      << d->Texts().Dump();
  ASSERT_TRUE(d->Press(journey::kEnter));
  ASSERT_TRUE(TopIs(kMapScreen, 5000)) << d->Texts().Dump();
  ASSERT_TRUE(StandAt(south(300)));
  EXPECT_FALSE(d->Texts().Has("Coming to Waypoint", true)) << "not yet";
  ASSERT_TRUE(StandAt(south(100)));
  EXPECT_TRUE(NoticeShows("Coming to Waypoint", 8000)) << d->Texts().Dump();
  ASSERT_TRUE(d->BackToMap());
}

}  // namespace
