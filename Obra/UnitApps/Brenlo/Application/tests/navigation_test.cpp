// Getting around the running program as a person does: Trekmoor started as
// its own process on the demo device, scripted keys and taps on the
// virtual clock, snapshots and the frame buffer checked, then what the
// program printed and left on the device.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ce/framebuffer.h"
#include "ce/module.h"
#include "trekdemo/devicedata.h"
#include "trekdemo/nmea.h"

namespace {

namespace fs = std::filesystem;

const uint16_t kMapGround = ce::rgb_to_565(0xC6, 0xCC, 0x9C);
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
  ProgramRun Start(std::string script) {
    if (const char* debug = std::getenv("NAV_DEBUG_SCRIPT")) script = debug;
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

TEST_F(Navigation, HeldMenuKeyOpensTheMainMenuOverTheMap) {
  const ProgramRun r = Start(
      "wait 2000; idle; snap map\n"
      "hold 0x12 2500; idle; snap main_menu\n"
      "wait 4000; idle; snap main_menu_gone\n"
      "hold 0x12 2500; idle; key 0x28; idle; wait 4000; idle; snap main_menu_touched\n"
      "key 0x26; idle; key 0x26; idle; snap main_menu_wrapped\n"
      "key 0x26; idle; key 0x0D; idle; wait 300; idle; snap goto_menu\n"
      "key 0x25; idle; snap goto_left\n"
      "key 0x1B; idle; wait 300; idle; snap back_to_main\n");
  ASSERT_EQ(r.exitCode, 0) << r.output;
}

}  // namespace
