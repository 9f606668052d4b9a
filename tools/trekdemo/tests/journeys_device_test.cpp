// Journeys over the device as scripts/run.sh boots it (journey/README.md):
// the demo drive it plays, the marine map's tides from the harmonics the
// build wrote, and the compass and the barometer under the README's sensor
// script. The journeys of a suite share one boot.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "journey.h"
#include "journeyfixture.h"
#include "trekdemo/boot.h"
#include "trekdemo/marine.h"

namespace {

namespace fs = std::filesystem;
using journey::Journal;
using journey::Text;

class DeviceJourney : public journey::Fixture {
 protected:
  uint32_t MenuSettle() const override { return 0; }
  // The map's position fields ("47.00360° N 8.01230° E"); empty when not
  // shown.
  std::string MapPosition() {
    const Journal j = d->Texts();
    const Text* lat = j.Find("° N", true);
    const Text* lon = j.Find("° E", true);
    return lat && lon ? lat->text + " " + lon->text : "";
  }
  // The map's speed field: the text under its label ("-------" without a
  // fix); empty when the field is not there.
  std::string MapSpeed() {
    const Journal j = d->Texts();
    const Text* label = j.Find("CURRENT SPEED");
    if (!label) return "";
    for (const Text& t : j.texts)
      if (t.control == label->control && t.top > label->top) return t.text;
    return "";
  }
};

// The drive the booted device's receiver plays, as scripts/run.sh starts
// it, in place of the runner's fixes.
class DriveJourney : public DeviceJourney {
 protected:
  journey::BootOptions Options() const override {
    journey::BootOptions o;
    o.drive = false;
    return o;
  }
};

// The demo drive goes on as long as the device runs: five minutes of
// device time on and after more than one round of the town has played,
// the position still moves and the speed shows; `gps stop` takes the fix
// away, and the same request starts the drive again. (The drive was one
// round of 600 fixes: then the fix was lost for good.)
TEST_F(DriveJourney, TheDemoDriveGoesOnAndStopsAndStartsAgain) {
  d->Drive(false);
  const std::string capture = d->Out() + "/drive.nmea";
  std::string error;
  ASSERT_TRUE(trekdemo::WriteDemoDrive(capture, &error)) << error;
  size_t fixes = 0;
  {
    std::ifstream in(capture);
    for (std::string line; std::getline(in, line);) fixes += line.compare(3, 3, "RMC") == 0;
  }
  ASSERT_GT(fixes, 100u);
  constexpr double kSpeed = 50;  // fixes a second of host time
  const auto round = std::chrono::milliseconds(static_cast<int64_t>(fixes * 1000 / kSpeed));
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(d->AskOk(trekdemo::DemoDriveRequest(capture, kSpeed)));
  // Five minutes of device time, in steps of ten seconds.
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(d->AskOk({"clock", "advance", "10000"}));
    d->WaitIdle(3000);
  }
  // More than one round of the capture, in host time.
  while (std::chrono::steady_clock::now() - started < round * 3 / 2)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto moving = [&] {
    const std::string before = MapPosition();
    d->Wait(1500);
    const std::string speed = MapSpeed();
    return !before.empty() && MapPosition() != before && !speed.empty() &&
           speed.find("--") == std::string::npos;
  };
  // The main menu the map opens two seconds after the start may stand over
  // it by now (the release build starts sooner than the clock's first steps).
  ASSERT_TRUE(d->BackToMap()) << d->Texts().Dump();
  EXPECT_TRUE(d->WaitFor(moving, 5000)) << "the drive ended\n" << d->Texts().Dump();
  d->Snap("drive_after_five_minutes");

  ASSERT_TRUE(d->AskOk({"gps", "stop"}));
  d->Wait(4000);
  EXPECT_TRUE(d->WaitFor([&] { return MapSpeed().find("--") != std::string::npos; }, 2000))
      << "no fix after the stop\n"
      << d->Texts().Dump();
  ASSERT_TRUE(d->AskOk(trekdemo::DemoDriveRequest(capture, kSpeed)));
  EXPECT_TRUE(d->WaitFor(moving, 8000)) << "the drive did not start again\n" << d->Texts().Dump();
  ASSERT_TRUE(d->AskOk({"gps", "stop"}));
}

class TidesJourney : public DeviceJourney {};

// Tides and Currents on a clone with no shared data beside it: the build
// wrote the marine map's stations from the installed harmonics file
// (xtide-data) into its own folder, and a station of that file (Atlantic
// City) gives its day of high and low waters under Details.
TEST_F(TidesJourney, AStationOfTheHarmonicsTheBuildWrote) {
  const char* bin = std::getenv("TREK_SYSTEM_DIR");
  ASSERT_NE(bin, nullptr);
  const std::string folder = trekdemo::MarineDataFolder();
  if (folder.empty()) GTEST_SKIP() << "a build without libtcd and xtide-data";
  const fs::path build = fs::weakly_canonical(fs::path(bin).parent_path());
  if (!fs::weakly_canonical(folder).string().starts_with(build.string()))
    GTEST_SKIP() << "the build was given its tide data (" << folder << ")";
  ASSERT_TRUE(ViewItem("Local Info"));
  ASSERT_TRUE(Shows("Tides and Currents")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Tides and Currents"));
  ASSERT_TRUE(TopIs("UiKitWindow#45")) << "the tides entry is usable\n" << d->Texts().Dump();
  // The station in the selector, chosen from its list unless it is there.
  constexpr const char* kStation = "Atlantic City, New Jersey";
  const auto chosen = [&] {
    const Journal j = d->Texts();
    const Text* t = j.Find(kStation);
    return t && t->control.starts_with("CDropDownList");
  };
  ASSERT_TRUE(d->WaitFor([&] { return d->Texts().Has("New Jersey", true); }, 3000))
      << d->Texts().Dump();
  if (!chosen()) {
    const Text selector = *d->Texts().Find("New Jersey", true);
    ASSERT_TRUE(d->Tap((selector.left + selector.right) / 2, (selector.top + selector.bottom) / 2));
    ASSERT_TRUE(d->WaitFor(
        [&] {
          const Journal j = d->Texts();
          const Text* row = j.Find(kStation);
          return row && row->control.starts_with("CListRowItem");
        },
        2000))
        << d->Texts().Dump();
    ASSERT_TRUE(TapText(kStation));
    ASSERT_TRUE(d->WaitFor(chosen, 2000)) << d->Texts().Dump();
  }
  ASSERT_TRUE(TapText("Details"));
  ASSERT_TRUE(Shows("Tides Prediction")) << d->Texts().Dump();
  const Journal day = d->Texts();
  int waters = 0;
  for (const Text& t : day.texts)
    waters +=
        (t.text.ends_with(" ft High Tide") || t.text.ends_with(" ft Low Tide")) && t.text[2] == ':';
  EXPECT_GE(waters, 3) << "the day's high and low waters\n" << day.Dump();
  d->Snap("tides_atlantic_city");
}

// The unit as scripts/run.sh boots it: the README's sensor script (a turn
// a minute, the pressure falling from 101325 Pa and rising again), the
// drive on, the unit's electronic compass and barometer both on in its
// profile.
class TurningJourney : public DeviceJourney {
 protected:
  journey::BootOptions Options() const override {
    journey::BootOptions o;
    const char* source = std::getenv("TREK_SOURCE_DIR");
    o.env = {{"TREK_SENSOR_SCRIPT",
              std::string(source ? source : ".") + "/platform/devices/sensors/data/turning.csv"}};
    return o;
  }
  // The bearing (degrees clockwise from up) of the rose's north mark, the
  // red of the ring around the rose's middle, and how far its red lies
  // from there at most; false when the ring has no red.
  bool NorthMark(double* bearing, double* spread) {
    constexpr int kX = 120, kY = 156;  // the rose's middle on the screen
    const std::vector<uint16_t> area = d->Area(0, 30, 240, 280);
    std::vector<std::pair<int, int>> red;
    for (int y = 30; y < 280; ++y)
      for (int x = 0; x < 240; ++x) {
        const uint16_t p = area[static_cast<size_t>((y - 30) * 240 + x)];
        const int r = (p >> 11) * 255 / 31, g = ((p >> 5) & 63) * 255 / 63, b = (p & 31) * 255 / 31;
        const double radius = std::hypot(x - kX, y - kY);
        // North's red, not the sun's orange (no blue in it).
        if (r > 150 && g < 90 && b >= 25 && b < 100 && radius > 78 && radius < 112)
          red.emplace_back(x, y);
      }
    if (red.size() < 5) return false;
    double sx = 0, sy = 0;
    for (const auto& [x, y] : red) sx += x, sy += y;
    sx /= red.size(), sy /= red.size();
    *spread = 0;
    for (const auto& [x, y] : red) *spread = std::max(*spread, std::hypot(x - sx, y - sy));
    *bearing = std::fmod(std::atan2(sx - kX, kY - sy) * 180 / M_PI + 360, 360);
    return true;
  }
};

// The compass rose turns with the unit: its north mark goes round against
// the script's turn, 6 degrees a second, a single mark (the rose's own
// picture holds no letters that stay put). (It stood north up: the
// picture carried the letters and ticks, only the marks drawn over it
// turned.) A look may show a drawing a second or two old on a loaded host.
TEST_F(TurningJourney, TheRoseTurnsWithTheScript) {
  ASSERT_TRUE(PageTo("UiKitWindow#6")) << d->Texts().Dump();
  // The heading's smoothing settles on the steady turn first.
  d->Wait(8000);
  double first = 0, second = 0, third = 0, spread = 0;
  const auto look = [&](double* bearing) {
    d->WaitIdle(5000);
    return NorthMark(bearing, &spread);
  };
  ASSERT_TRUE(look(&first)) << "no north mark";
  EXPECT_LT(spread, 16) << "red that stays put beside the north mark";
  d->Wait(10000);  // 60 degrees
  ASSERT_TRUE(look(&second));
  EXPECT_LT(spread, 16);
  d->Wait(10000);
  ASSERT_TRUE(look(&third));
  const auto turned = [](double from, double to) { return std::fmod(to - from + 540, 360) - 180; };
  EXPECT_NEAR(turned(first, second), -60, 15) << first << " then " << second;
  EXPECT_NEAR(turned(second, third), -60, 15) << second << " then " << third;
  d->Snap("rose_turning");
  ASSERT_TRUE(d->Press(journey::kEscape));
}

// The altimeter/barometer page shows the fix's altitude in feet and the
// script's pressure, 101325 Pa falling to 101000, in inches of mercury.
TEST_F(TurningJourney, TheBarometerShowsTheScriptsPressure) {
  ASSERT_TRUE(PageTo("UiKitWindow#10")) << d->Texts().Dump();
  ASSERT_TRUE(Shows("BAROMETER")) << d->Texts().Dump();
  const auto pressure = [&] {
    const Journal j = d->Texts();
    return j.Has("29.9", true) || j.Has("29.8", true);
  };
  EXPECT_TRUE(d->WaitFor(pressure, 5000)) << d->Texts().Dump();
  const Journal j = d->Texts();
  EXPECT_TRUE(j.Has("inHg")) << j.Dump();
  EXPECT_TRUE(j.Has("Ft")) << j.Dump();
  EXPECT_FALSE(j.Has("- - - - -", true)) << j.Dump();
  d->Snap("barometer_turning");
  ASSERT_TRUE(d->Press(journey::kEscape));
}

class StoreJourney : public DeviceJourney {};

// What a program's output said, and its exit status.
std::string RunTool(const std::string& command, int* status) {
  std::string out;
  if (FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
    char buf[512];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    *status = ::pclose(p);
  }
  return out;
}

// A waypoint, a route of here and a point on the map, and the track saved
// as a trail, all made on the device; then the device's user store listed
// on the PC by its device path, as the README shows: `udsdemo list
// '\HDD\USER'` with DEVICE_ROOT naming the device's folder lists each, the
// route's points by their positions. (A route point that stands for no
// waypoint ended the list with "You've tried to execute operation on
// something that is not an object", before the trail.)
TEST_F(StoreJourney, TheDemoToolListsTheDevicesTrail) {
  // A waypoint made on the device, from the current location.
  d->Hold(journey::kMenu, 2500);
  ASSERT_TRUE(TopIs("UiKitWindow#1") && d->Wait(1500) && TapText("Create") && Shows("Waypoint") &&
              TapText("Waypoint") && Shows("Current Location") && TapText("Current Location") &&
              Shows("WP0", 3000, journey::kTrekmoor, true))
      << d->Texts().Dump();
  ASSERT_TRUE(TapText("Save") && TopIs(journey::kMapScreen)) << d->Texts().Dump();
  // A route of here and a point on the map east of it.
  d->Hold(journey::kMenu, 2500);
  ASSERT_TRUE(TopIs("UiKitWindow#1") && d->Wait(1500) && TapText("Create") && Shows("Route") &&
              TapText("Route") && Shows("Add Point From") && TapText("Current Location") &&
              Shows("Route Point 01") && TapText("Add Point") && Shows("Point on Map") &&
              TapText("Point on Map") && Shows("Enter to select, ESC to cancel"))
      << d->Texts().Dump();
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(d->Press(journey::kRight));
  ASSERT_TRUE(d->Press(journey::kEnter));
  ASSERT_TRUE(Shows("Route Point 02") && TapText("DONE") && Shows("Route Options") &&
              TapText("Save Route") && Shows("Alert is OFF") && TapText("Save") &&
              TopIs(journey::kMapScreen))
      << d->Texts().Dump();
  d->Drive(true);
  d->Wait(15000);
  d->Drive(false);
  ASSERT_TRUE(ViewItem("Tracks"));
  ASSERT_TRUE(Shows("Save Track")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Save Track"));
  ASSERT_TRUE(Shows("Enter Trail Name")) << d->Texts().Dump();
  ASSERT_TRUE(Shows("Trail0001"));
  ASSERT_TRUE(d->Tap(65, 290));  // OK
  ASSERT_TRUE(Shows("Erase Track")) << "back on the track menu\n" << d->Texts().Dump();
  ASSERT_TRUE(d->BackToMap());
  const char* bin = std::getenv("TREK_SYSTEM_DIR");
  ASSERT_NE(bin, nullptr);
  const std::string root = d->HostPath("\\");
  int status = -1;
  const std::string listed =
      RunTool("DEVICE_ROOT='" + root + "' '" + bin + "/udsdemo' list '\\HDD\\USER'", &status);
  EXPECT_EQ(status, 0) << listed;
  EXPECT_NE(listed.find("track Trail0001 "), std::string::npos) << listed;
  EXPECT_EQ(listed.find("not an object"), std::string::npos) << listed;
  EXPECT_NE(listed.find("waypoint WP0001 47.0"), std::string::npos) << listed;
  // The route's two points, picked here and on the map: their positions.
  const size_t route = listed.find("route Route0001\n");
  ASSERT_NE(route, std::string::npos) << listed;
  std::istringstream lines(listed.substr(route));
  std::string line;
  std::getline(lines, line);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(std::getline(lines, line)) << listed;
    EXPECT_TRUE(line.starts_with("  via ") && line.find(" 47.0") != std::string::npos) << line;
  }
}

}  // namespace
