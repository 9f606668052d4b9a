// The program as a person runs it: Trekmoor started as its own process on
// the demo device, the drive replayed on its receiver port, a script of
// keys with snapshots, then closed. What it printed, its exit code, its
// snapshots and the files it left are checked.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ce/framebuffer.h"
#include "ce/module.h"
#include "mapframe.h"
#include "trekdemo/devicedata.h"
#include "trekdemo/nmea.h"
#include "trekdemo/town.h"
#include "x11_windows.h"
#include "xvfb_start.h"

namespace {

using mapframe::ArtPixel;
// The application background (435) at the middle of the screen, and the
// map's ground colour.
const uint16_t kBackground = ArtPixel(435, 120, 150 - 23);
using mapframe::kMapGround;

namespace fs = std::filesystem;

struct ProgramRun {
  int exitCode = 0;
  std::string output;
};

class TrekmoorProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    m_dir =
        fs::temp_directory_path() / ("trekmoor_" + std::to_string(::getpid()) + "_" + test->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "device");
    fs::create_directories(m_dir / "shots");
  }
  void TearDown() override {
    std::error_code ignored;
    // A failed case's device, script, output and snapshots are kept for a
    // person to look at, among the build's snapshots: ctest empties the
    // temporary folder after its run.
    if (HasFailure()) {
      const fs::path kept = fs::path(ce::system_dir()) / ".." / "snapshots" / "trekmoor" /
                            "failed" /
                            ::testing::UnitTest::GetInstance()->current_test_info()->name();
      fs::remove_all(kept, ignored);
      fs::create_directories(kept.parent_path(), ignored);
      fs::copy(m_dir, kept, fs::copy_options::recursive, ignored);
      std::cerr << "the failed run's folder is kept in " << kept.lexically_normal() << "\n";
    }
    fs::remove_all(m_dir, ignored);
  }
  // The demo device with the drive as a replay file on "COM1:".
  void WriteDevice() {
    std::string error;
    ASSERT_TRUE(trekdemo::WriteDemoDevice((m_dir / "device").string(), &error)) << error;
    std::ofstream nmea(m_dir / "drive.nmea");
    for (const trekdemo::DriveFix& f : trekdemo::DemoDrive(120)) nmea << trekdemo::NmeaEpoch(f);
  }
  ProgramRun Start(const std::string& script, const std::string& args = "",
                   const std::string& display = "", bool receiver = true) {
    std::ofstream(m_dir / "tour.uiscript") << script;
    const std::string program = ce::system_dir() + "/Trekmoor";
    const std::string command =
        "cd '" + m_dir.string() + "' && DEVICE_ROOT='" + (m_dir / "device").string() +
        (receiver ? "' TREK_COM1='" + (m_dir / "drive.nmea").string() : std::string()) +
        "' TREK_SNAPSHOT_DIR='" + (m_dir / "shots").string() +
        (script.empty() ? std::string("'")
                        : "' TREK_UI_SCRIPT='" + (m_dir / "tour.uiscript").string() + "'") +
        " TREK_DEBUG_PORT=1 " +
        (display.empty() ? std::string("TREK_DISPLAY=headless")
                         : "TREK_DISPLAY=sdl DISPLAY=" + display) +
        (receiver ? " " : " env -u TREK_COM1 ") + "timeout 120 '" + program + "' " + args + " > '" +
        (m_dir / "out.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ProgramRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
    std::ifstream in(m_dir / "out.txt");
    std::stringstream text;
    text << in.rdbuf();
    r.output = text.str();
    return r;
  }
  std::vector<uint16_t> Shot(const std::string& name) {
    std::vector<uint16_t> pixels;
    int32_t w = 0, h = 0;
    EXPECT_TRUE(ce::read_png_565((m_dir / "shots" / (name + ".png")).string(), &pixels, &w, &h))
        << name;
    return pixels;
  }
  // The map's ground: the commonest colour below the toolbar band.
  static uint16_t Ground(const std::vector<uint16_t>& frame) {
    return mapframe::Commonest(frame, 40, 320);
  }
  // Pixels of the town's streets (drawn white) below the toolbar band.
  static size_t StreetPixels(const std::vector<uint16_t>& frame) {
    return mapframe::StreetPixels(frame, 40, 320);
  }
  std::string DeviceFile(const fs::path& relative) {
    std::ifstream in(m_dir / "device" / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path m_dir;
};

TEST_F(TrekmoorProgram, StartsInOrderShowsTheFirstScreenStepsToTheCompassAndShutsDown) {
  WriteDevice();
  // The first screen within the map's start-up wait: two seconds after
  // its first draw without a key the map asks for the main menu.
  const ProgramRun r = Start(
      "wait 1000; idle; snap first_screen\n"
      "key 0xEB; idle; key 0xEB; idle; key 0xEB; idle; key 0xEB; idle\n"
      "wait 200; idle; wait 200; idle; wait 200; idle; wait 200; idle; snap compass\n"
      "key 0x1B; idle\n");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The start and the shut-down in their order.
  size_t at = 0;
  for (const char* step :
       {"error log", "main window", "busy indicator", "engine", "toolbar", "settings and caches",
        "start-up requests", "layouts and factories", "gui", "first screen", "shut-down",
        "busy stop", "gui shutdown", "engine stop", "done"}) {
    const size_t found = r.output.find(std::string("Trekmoor: ") + step + "\n", at);
    ASSERT_NE(found, std::string::npos) << step << "\n" << r.output;
    at = found;
  }
  // The first screen: the map page over the application background under
  // the toolbar band, following the drive: the town's street at the
  // position, not only the map's ground.
  const std::vector<uint16_t> first = Shot("first_screen");
  ASSERT_EQ(first.size(), 240u * 320u);
  EXPECT_NE(first[150 * 240 + 120], kBackground);
  EXPECT_EQ(Ground(first), kMapGround);
  // The engine took the town's map on the card from the empty map it
  // started on: its streets are drawn.
  EXPECT_GT(StreetPixels(first), 500u);
  // Four presses of the page key lead through the main pages to the
  // compass: its rose (239 at 20, 33) left of the centre, on its face.
  const std::vector<uint16_t> compass = Shot("compass");
  ASSERT_EQ(compass.size(), 240u * 320u);
  EXPECT_EQ(compass[(133 + 23) * 240 + 60], ArtPixel(239, 40, 100));
  // Closing saved the settings (the compass's field kinds, stored when the
  // cancel key left it, among them) and the active track.
  std::ifstream settings(m_dir / "device" / "HDD" / "USER" / "Settings.dat", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(settings)), {});
  EXPECT_NE(bytes.find(std::string("\x74\x10\x01\x0D", 4)), std::string::npos);
  EXPECT_TRUE(fs::exists(m_dir / "device" / "HDD" / "USER" / "ACTIVTRK.TRK"));
}

// The maps the program starts with follow the card across restarts: the
// town's map on the card first, the empty map while the card is out. The
// threads of the engine's components hand their map handles over cleanly.
TEST_F(TrekmoorProgram, TheMapsFollowTheCardAcrossRestarts) {
  WriteDevice();
  const fs::path card = m_dir / "device" / "SDMMC", out = m_dir / "device" / ".SDMMC-out";
  struct Step {
    const char* legend;
    bool cardIn;
    bool streets;
  } steps[] = {{"card in", true, true},
               {"card out", false, false},
               // The start without the card kept an empty choice: the town
               // comes back when it is chosen again on the Maps screen.
               {"card in again", true, false}};
  int run = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.legend);
    const std::string shot = "maps" + std::to_string(++run);
    if (step.cardIn && fs::exists(out)) fs::rename(out, card);
    if (!step.cardIn) fs::rename(card, out);
    // The main menu the start-up opens over the map closed by held Escape;
    // the streets counted on the map's band, above the white data-field panel.
    const ProgramRun r = Start("wait 2000; idle; hold 0x1B 2500; idle; snap " + shot + "\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<uint16_t> frame = Shot(shot);
    ASSERT_EQ(frame.size(), 240u * 320u);
    EXPECT_EQ(mapframe::BandGround(frame), kMapGround);
    if (step.streets) {
      EXPECT_GT(mapframe::BandStreetPixels(frame), 500u);
    } else {
      EXPECT_LT(mapframe::BandStreetPixels(frame), 50u);
    }
    // The choice is kept at the end (saved setting 0x0D011080).
    EXPECT_NE(DeviceFile("HDD/USER/Settings.dat").find(std::string("\x80\x10\x01\x0D", 4)),
              std::string::npos);
  }
  const std::string log = DeviceFile("HDD/USER/kxErrorlog1.dat");
  EXPECT_EQ(log.find("Could not find DB Handle"), std::string::npos);
  EXPECT_EQ(log.find("Failed to InitSarvik"), std::string::npos);
}

TEST_F(TrekmoorProgram, WithoutItsIniFileSaysSoAndEndsWithMinusOne) {
  // No script: the message box takes its first button at once.
  const ProgramRun r = Start("");
  EXPECT_EQ(r.exitCode, 255) << r.output;  // -1 as the process's status
  EXPECT_NE(r.output.find("Failed to initialize"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Trekmoor: gui"), std::string::npos);
}

TEST_F(TrekmoorProgram, WithoutAnyMapTheStartFailureIsTheGenericText) {
  WriteDevice();
  // Neither the default map nor the empty map to fall back to (the
  // card's folder has a host name of its own: found by file name).
  for (const std::string image : {trekdemo::kMapImages[0], trekdemo::kEmptyMap}) {
    const std::string name = image.substr(image.rfind('\\') + 1);
    std::vector<fs::path> found;
    for (const auto& e : fs::recursive_directory_iterator(m_dir / "device"))
      if (e.path().filename() == name) found.push_back(e.path());
    ASSERT_EQ(found.size(), 1u) << name;
    fs::remove(found.front());
  }
  const ProgramRun r = Start("");
  EXPECT_EQ(r.exitCode, 255) << r.output;
  // The box says the generic text; the cause goes to the error log.
  EXPECT_NE(r.output.find("MessageBox \"Error\": Internal error while initialize BrenloManager."),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("MessageBox \"Error\": Empty map is absent"), std::string::npos)
      << r.output;
  // The cause goes to the error log, which refuses a post that comes while
  // another thread's is written and traces "ovnErrorLogPost busy": on a
  // loaded machine the engine's post can be one of those.
  const std::string log = DeviceFile("HDD/USER/kxErrorlog1.dat");
  EXPECT_TRUE(log.find("Trekmoor: engine: Empty map is absent") != std::string::npos ||
              r.output.find("-->ovnErrorLogPost busy") != std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("Trekmoor: gui"), std::string::npos);
  EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << r.output;
}

TEST_F(TrekmoorProgram, WithoutAReceiverPortSaysSoAndEndsWithMinusOneCleanly) {
  WriteDevice();
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    const ProgramRun r = Start("", "", "", false);
    EXPECT_EQ(r.exitCode, 255) << r.output;  // -1, not a signal
    EXPECT_NE(r.output.find("Failed to initialize"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << r.output;
  }
}

bool OnPath(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(TrekmoorProgram, InTheSdlWindowUnderXvfbShowsItsFirstScreenAtTwiceTheSize) {
  if (!OnPath("Xvfb")) GTEST_SKIP() << "xvfb is not installed";
  WriteDevice();
  // A private X server on a display of its own choosing.
  std::string display;
  pid_t server = -1;
  ASSERT_TRUE(xvfb_test::start_xvfb("800x800x24", &server, &display));
  // The server reports each window's size as it is made or changed, to a
  // watch made before the program starts: on a loaded machine the window
  // may come and go before anything could look for it.
  x11_windows::TopWindowSizes windows;
  if (!windows.Watch(display)) {
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    GTEST_SKIP() << "this build has no X11 client library";
  }
  // Within the map's start-up wait (see above).
  const ProgramRun r = Start("wait 1000; idle; snap window_first_screen\n", "", display);
  std::string geometry;
  for (const auto& [w, h] : windows.Sizes())
    geometry += std::to_string(w) + "x" + std::to_string(h) + " ";
  windows.Close();
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  if (r.output.find("this build has no SDL2") != std::string::npos)
    GTEST_SKIP() << "this build has no SDL2";
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(geometry.find("480x640"), std::string::npos) << geometry;
  const std::vector<uint16_t> first = Shot("window_first_screen");
  ASSERT_EQ(first.size(), 240u * 320u);
  EXPECT_EQ(Ground(first), kMapGround);
  EXPECT_NE(first[150 * 240 + 120], kBackground);
  EXPECT_NE(std::count(first.begin() + 23 * 240, first.end(), kMapGround), 0);
}

// The map page as a person uses it, over the drive replayed on the
// receiver's port: a map key before the start-up wait ends keeps the main
// menu away, the map follows the drive into the town, keys pan and zoom,
// ESC hides the cursor, Enter and its release open the Options menu (24)
// at the size its three actions give it (27, 6)-(208, 191), and ESC
// closes it again.
TEST_F(TrekmoorProgram, TheMapPageTakesItsKeysAndOpensItsMenu) {
  WriteDevice();
  // The wait starts at the first draw, which the script does not see: a
  // key soon after the script starts and one a second later, so one of
  // them comes after the draw and within the wait, however late or early
  // the start drew.
  // Enter down and up apart: its character (key 2 after the key table)
  // comes between them, as from a person's finger.
  // The fix's sounds play in the UI thread on the device's clock (100 ms
  // in the demo device), and the fix comes and goes at a time the replay's
  // pace sets: keys that come during one are taken when it ends, so each
  // picture after keys waits a little longer than a sound.
  const ProgramRun r = Start(
      "snap map_script_start; wait 300; idle; key 0xE9; idle; wait 700; idle; key 0xE9; idle;"
      " wait 200; idle; snap map_early_keys; wait 3300; idle\n"
      "snap map_start\n"
      "key 0x27; idle; key 0x27; idle; key 0xEE; idle; wait 200; idle; snap map_pan\n"
      "key 0xE9; idle; key 0xE9; idle; wait 200; idle; snap map_zoom_in\n"
      "key 0xEA; idle; key 0xEA; idle; key 0xEA; idle; wait 200; idle; snap map_zoom_out\n"
      "key 0x1B; idle; wait 200; idle; snap map_esc\n"
      "key down 0x0D; idle; key up 0x0D; idle; wait 300; idle; snap map_menu\n"
      "key 0x1B; idle; wait 300; idle; snap map_menu_closed\n");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The map is up when the script starts, and the early keys reached it:
  // whichever fails first names the step a failed run went astray at (a
  // failed run's snapshots are kept).
  const std::vector<uint16_t> scriptStart = Shot("map_script_start"),
                              early = Shot("map_early_keys");
  ASSERT_EQ(scriptStart.size(), 240u * 320u);
  ASSERT_EQ(early.size(), 240u * 320u);
  EXPECT_EQ(Ground(scriptStart), kMapGround) << "no map when the script started";
  EXPECT_NE(early, scriptStart) << "the early zoom keys changed nothing";
  const std::vector<uint16_t> start = Shot("map_start"), in = Shot("map_zoom_in"),
                              out = Shot("map_zoom_out"), menu = Shot("map_menu"),
                              closed = Shot("map_menu_closed");
  for (const auto* shot : {&start, &in, &out, &menu, &closed}) ASSERT_EQ(shot->size(), 240u * 320u);
  auto at = [](const std::vector<uint16_t>& shot, int x, int y) {
    return shot[static_cast<size_t>((y + 23) * 240 + x)];  // under the toolbar band
  };
  // The town under the position: more than the ground.
  size_t notGround = 0;
  for (int y = 0; y < 297; ++y)
    for (int x = 0; x < 240; ++x) notGround += at(start, x, y) != kMapGround ? 1 : 0;
  EXPECT_GT(notGround, 500u) << "the map shows only its ground";
  EXPECT_NE(in, out) << "zooming changed nothing\n" << r.output;
  // The menu over the map at its rectangle (inside its rows' rim); the map
  // beside and below it.
  const uint16_t inside = at(menu, 40, 100);
  EXPECT_NE(inside, kMapGround);
  EXPECT_EQ(at(menu, 205, 100), inside);
  EXPECT_NE(at(menu, 215, 100), inside);
  EXPECT_NE(at(menu, 100, 200), inside);
  EXPECT_NE(at(closed, 40, 100), inside) << "the menu stayed";
}

}  // namespace
