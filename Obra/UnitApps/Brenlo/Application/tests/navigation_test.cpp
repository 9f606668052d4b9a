// Getting around the running program as a person does: Trekmoor started as
// its own process on the demo device, scripted keys and taps on the
// virtual clock, snapshots and the frame buffer checked, then what the
// program printed and left on the device.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ce/framebuffer.h"
#include "ce/module.h"
#include "mapframe.h"
#include "trekdemo/devicedata.h"
#include "trekdemo/nmea.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTop = 23;  // the main window's top on the screen

struct ProgramRun {
  int exitCode = 0;
  std::string output;
};

class Navigation : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    m_dir = fs::temp_directory_path() /
            ("trekmoor_nav_" + std::to_string(::getpid()) + "_" + test->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "device");
    fs::create_directories(m_dir / "shots");
    std::string error;
    ASSERT_TRUE(trekdemo::WriteDemoDevice((m_dir / "device").string(), &error)) << error;
    std::ofstream nmea(m_dir / "drive.nmea");
    for (const trekdemo::DriveFix& f : trekdemo::DemoDrive(120)) nmea << trekdemo::NmeaEpoch(f);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!HasFailure()) fs::remove_all(m_dir, ignored);
  }
  ProgramRun Start(const std::string& script) {
    std::ofstream(m_dir / "tour.uiscript") << script;
    const std::string program = ce::system_dir() + "/Trekmoor";
    const std::string command =
        "cd '" + m_dir.string() + "' && DEVICE_ROOT='" + (m_dir / "device").string() +
        "' TREK_COM1='" + (m_dir / "drive.nmea").string() + "' TREK_SNAPSHOT_DIR='" +
        (m_dir / "shots").string() + "' TREK_UI_SCRIPT='" + (m_dir / "tour.uiscript").string() +
        "' TREK_DEBUG_PORT=1 TREK_DISPLAY=headless timeout 120 '" + program + "' > '" +
        (m_dir / "out.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ProgramRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
    std::ifstream in(m_dir / "out.txt");
    std::stringstream text;
    text << in.rdbuf();
    r.output = text.str();
    // Snapshots stay under build/ for a look.
    std::error_code ignored;
    const fs::path keep = fs::path(ce::system_dir()) / ".." / "snapshots" / "navigation";
    fs::create_directories(keep, ignored);
    for (const auto& e : fs::directory_iterator(m_dir / "shots", ignored))
      fs::copy_file(e.path(), keep / e.path().filename(), fs::copy_options::overwrite_existing,
                    ignored);
    std::ofstream(keep / "output.txt") << r.output;
    return r;
  }
  std::vector<uint16_t> Shot(const std::string& name) {
    std::vector<uint16_t> pixels;
    int32_t w = 0, h = 0;
    EXPECT_TRUE(ce::read_png_565((m_dir / "shots" / (name + ".png")).string(), &pixels, &w, &h))
        << name;
    if (pixels.size() != 240u * 320u) pixels.assign(240u * 320u, 0);
    return pixels;
  }
  // A point of the application's window, in screen pixels.
  static uint16_t At(const std::vector<uint16_t>& p, int x, int y) {
    return p[static_cast<size_t>(y + kTop) * 240 + static_cast<size_t>(x)];
  }
  fs::path m_dir;
};

using mapframe::ArtPixel;
// The pack's pictures where the screens place them: the main menu's Go To
// button (105 at 27, 13) and the Go To pop-up's title bar (262 at 28, 10)
// at the points the tests look at; the application background (435).
const uint16_t kGoToButton = ArtPixel(105, 60 - 27, 30 - 13);
const uint16_t kGoToTitle = ArtPixel(262, 205 - 28, 20 - 10);
uint16_t Background(int x, int y) { return ArtPixel(435, x, y); }

bool Logged(const ProgramRun& r, const std::string& line) {
  return r.output.find(line) != std::string::npos;
}

TEST_F(Navigation, TheMainMenuClosesByItselfUnlessTouchedAndTheMenusWrapTheirFocus) {
  const ProgramRun r = Start(
      // The main menu the start-up opens over the map, closed by held Escape.
      "wait 2000; idle; hold 0x1B 2500; idle; snap map\n"
      // Held menu key: the main menu over the map, gone after 30 ticks.
      "hold 0x12 2500; idle; snap main_menu\n"
      "wait 2300; idle; snap main_menu_still\n"
      "wait 600; idle; snap main_menu_gone\n"
      // An arrow key keeps it open; up from Go To wraps to View.
      "hold 0x12 2500; idle; key 0x26; idle; wait 4000; idle; snap main_menu_touched\n"
      // View opens the View menu; Escape leaves it.
      "key 0x0D; idle; wait 300; idle; snap view_menu\n"
      "key 0x1B; idle; wait 300; idle\n"
      // Down from View wraps to Go To, which opens the pop-up.
      "hold 0x12 2500; idle; key 0x26; idle\n"
      "key 0x28; idle; key 0x0D; idle; wait 300; idle; snap goto_menu\n"
      // Escape on the pop-up opens the main menu.
      "key 0x1B; idle; wait 300; idle; snap goto_escaped\n"
      "key 0x0D; idle; wait 300; idle\n"
      // Trips: "Feature is not implemented".
      "tap 166 263; idle; wait 300; idle; snap trips\n"
      "hold 0x1B 2500; idle; wait 300; idle; snap back_on_map\n"
      // Left on Waypoint moves to Place, which opens the place search;
      // Escape there comes back to the pop-up.
      "hold 0x12 2500; idle; key 0x0D; idle; wait 300; idle\n"
      "key 0x25; idle; key 0x0D; idle; wait 300; idle; snap place_search\n"
      "key 0x1B; idle; wait 300; idle; snap place_escaped\n");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(mapframe::MapShowing(Shot("map")));
  EXPECT_EQ(At(Shot("main_menu"), 60, 30), kGoToButton);
  EXPECT_EQ(At(Shot("main_menu_still"), 60, 30), kGoToButton);
  EXPECT_TRUE(mapframe::MapShowing(Shot("main_menu_gone")));
  EXPECT_EQ(At(Shot("main_menu_touched"), 60, 30), kGoToButton);
  EXPECT_FALSE(Logged(r, "No layout for screen 4")) << r.output;
  const std::vector<uint16_t> view = Shot("view_menu");
  EXPECT_FALSE(mapframe::MapShowing(view));
  EXPECT_NE(view, Shot("main_menu_touched"));
  EXPECT_EQ(At(Shot("goto_menu"), 205, 20), kGoToTitle);
  EXPECT_EQ(At(Shot("goto_escaped"), 60, 30), kGoToButton);
  const std::vector<uint16_t> trips = Shot("trips");
  EXPECT_FALSE(mapframe::MapShowing(trips));
  EXPECT_NE(At(trips, 60, 30), kGoToButton) << "the pop-up is gone";
  EXPECT_TRUE(mapframe::MapShowing(Shot("back_on_map")));
  EXPECT_FALSE(Logged(r, "No layout for screen 96")) << r.output;
  const std::vector<uint16_t> places = Shot("place_search");
  EXPECT_FALSE(mapframe::MapShowing(places));
  EXPECT_NE(At(places, 60, 30), kGoToButton);
  EXPECT_EQ(At(Shot("place_escaped"), 205, 20), kGoToTitle);
}

TEST_F(Navigation, LongPressesReachTheMapTheMenusAndAShortPressArrivesAtRelease) {
  const ProgramRun r = Start(
      "wait 2000; idle\n"
      // F1 held: the main menu; F2 held: the Go To pop-up (no map cursor).
      "hold 0x70 2500; idle; snap f1_menu\n"
      "hold 0x71 2500; idle; snap f2_goto\n"
      "hold 0xEB 2500; idle; snap eb_goto\n"
      // Held Escape closes everything above the map.
      "hold 0x1B 2500; idle; snap escape_map\n"
      // Enter on the main menu's Go To, held for a second: nothing yet.
      "hold 0x12 2500; idle; key down 0x0D; wait 1000; idle; snap enter_held\n"
      "key up 0x0D; idle; wait 300; idle; snap enter_released\n"
      // Enter held past the hold period: man overboard, back on the map.
      "hold 0x12 2500; idle; hold 0x0D 2500; idle; wait 300; idle; snap overboard\n");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(At(Shot("f1_menu"), 60, 30), kGoToButton);
  EXPECT_EQ(At(Shot("f2_goto"), 205, 20), kGoToTitle);
  EXPECT_EQ(At(Shot("eb_goto"), 205, 20), kGoToTitle);
  EXPECT_TRUE(mapframe::MapShowing(Shot("escape_map")));
  EXPECT_EQ(At(Shot("enter_held"), 60, 30), kGoToButton);
  EXPECT_EQ(At(Shot("enter_released"), 205, 20), kGoToTitle);
  EXPECT_TRUE(mapframe::MapShowing(Shot("overboard")));
}

TEST_F(Navigation, TheDebuggerMenuStartsTheAutotestProgramWithEachSwitch) {
  // A stub of the test program: it notes its switch and its folder.
  const fs::path folder = m_dir / "device" / "hdd" / "app" / "AutoTest";
  fs::create_directories(folder);
  {
    std::ofstream stub(folder / "autotest.exe");
    stub << "#!/bin/sh\necho \"$1 $(basename \"$PWD\")\" >> '" << (m_dir / "autotest.log").string()
         << "'\n";
  }
  fs::permissions(folder / "autotest.exe", fs::perms::owner_all);
  const ProgramRun r = Start(
      // Application key 26 (VK 0x1A) opens the debugger menu.
      "wait 2000; idle; key 0x1A; idle; wait 300; idle; snap debugger_menu\n"
      "tap 30 83; idle; tap 30 131; idle; tap 30 181; idle; tap 30 230; idle;"
      " tap 30 279; idle; wait 500; idle\n"
      "hold 0x1B 2500; idle\n");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The four programs run side by side: their lines come in any order.
  std::vector<std::string> lines;
  for (int i = 0; i < 500 && lines.size() < 4; ++i) {
    lines.clear();
    std::ifstream in(m_dir / "autotest.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() < 4) ::usleep(10000);
  }
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"-playLoop AutoTest", "-playOnce AutoTest",
                                             "-record AutoTest", "-stop AutoTest"}));
}

// Found in the running program: the kit made the compass's screen current,
// not its focus holder, so the direction keys of the hidden sequences never
// reached the compass.
TEST_F(Navigation, TheCompassKeySequencesOpenTheHiddenAndTheDebuggerMenus) {
  const std::string toCompass =
      "key 0xEB; idle; key 0xEB; idle; key 0xEB; idle; key 0xEB; idle;"
      " wait 200; idle; wait 200; idle\n";
  const ProgramRun r =
      Start("wait 1000; idle\n" + toCompass +
            // Up, down, up, down, left, right.
            "key 0x26; idle; key 0x28; idle; key 0x26; idle; key 0x28; idle; key 0x25; idle;"
            " key 0x27; idle; wait 300; idle; wait 300; idle; snap hidden_menu\n"
            "hold 0x1B 2500; idle; wait 300; idle\n" +
            toCompass +
            // Left, right, left, right, up, down.
            "key 0x25; idle; key 0x27; idle; key 0x25; idle; key 0x27; idle; key 0x26; idle;"
            " key 0x28; idle; wait 300; idle; wait 300; idle; snap debugger_menu\n"
            "hold 0x1B 2500; idle\n");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The hidden menu: "Start Record PVT" first, with the focus.
  EXPECT_NE(At(Shot("hidden_menu"), 40, 40), Background(40, 40));
  // The debugger menu under its black title band.
  const std::vector<uint16_t> debugger = Shot("debugger_menu");
  EXPECT_EQ(At(debugger, 150, 10), 0);
  EXPECT_NE(At(debugger, 30, 50), Background(30, 50));
}

// With the map's cursor shown, the held go-to key guides to the cursor at
// once (no Go To pop-up): the compass then points the bearing needle at it.
TEST_F(Navigation, TheHeldGoToKeyGuidesToTheMapCursor) {
  const ProgramRun r = Start(
      "wait 2000; idle; hold 0x1B 2500; idle\n"
      // An arrow pans the map and shows its cursor.
      "key 0x27; idle; wait 300; idle\n"
      "hold 0x71 2500; idle; wait 300; idle; snap goto_cursor\n"
      "key 0xEB; idle; key 0xEB; idle; key 0xEB; idle; key 0xEB; idle;"
      " wait 200; idle; wait 200; idle; wait 600; idle; snap compass_to_cursor\n"
      "key 0x1B; idle\n");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::vector<uint16_t> map = Shot("goto_cursor");
  EXPECT_TRUE(mapframe::MapShowing(map));
  EXPECT_NE(At(map, 205, 20), kGoToTitle) << "no Go To pop-up";
  // The bearing needle (253, the pack's green) is drawn only while a route
  // runs.
  const std::vector<uint16_t> compass = Shot("compass_to_cursor");
  const size_t green = std::count(compass.begin(), compass.end(), ArtPixel(253, 12, 40));
  EXPECT_GT(green, 200u);
}

// Local Info from the map's menu leads to Fish and Hunt and to Sun and Moon
// for "Current Location". Found here: the program never started the
// position keeper, so the screens' current location stayed at 0, 0 (the
// equator's sun times). What the keeper stores is checked with the
// keeper's own tests: here the replayed drive is read before the program
// listens or after, as the host's load decides.
TEST_F(Navigation, LocalInfoLeadsToFishAndHuntAndSunAndMoonAtTheFix) {
  const std::string toLocalInfo =
      "key 0x0D; idle; wait 300; idle; tap 100 177; idle; wait 300; idle\n";
  const ProgramRun r = Start("wait 2000; idle; hold 0x1B 2500; idle\n" + toLocalInfo +
                             "snap local_info\n"
                             "key 0x0D; idle; wait 300; idle; wait 300; idle; snap fish_hunt\n"
                             "hold 0x1B 2500; idle\n" +
                             toLocalInfo +
                             "key 0x26; idle; key 0x0D; idle; wait 300; idle; wait 300; idle;"
                             " snap sun_moon\n"
                             "hold 0x1B 2500; idle\n");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_FALSE(mapframe::MapShowing(Shot("local_info")));
  const std::vector<uint16_t> fish = Shot("fish_hunt");
  EXPECT_EQ(At(fish, 150, 10), 0) << "the title band";
  const std::vector<uint16_t> sun = Shot("sun_moon");
  EXPECT_EQ(At(sun, 150, 10), 0);
  EXPECT_NE(At(sun, 90, 140), Background(90, 140)) << "the sun's picture";
  EXPECT_NE(fish, sun);
}

}  // namespace
