// A waypoint made on the PC (udsdemo add-waypoint: a name, a position and
// a tag, every other column NULL) imported into the demo device's store;
// Trekmoor then starts on that store and its waypoint list shows one row
// more than without it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ce/files.h>
#include <ce/framebuffer.h>
#include <ce/module.h>
#include <ce/pcpaths.h>
#include <ce/utf.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <uds/test/userlayout.h>

#include "runtool.h"
#include "trekdemo/devicedata.h"
#include "trekdemo/nmea.h"
#include "udsmodel/udsstore.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int exitCode = 0;
  std::string output;
};

class PcWaypointOnTheUnit : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("pcwp_" + std::to_string(::getpid()) + "_" + test->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "shots");
    // The receiver's port replays a drive.
    std::ofstream nmea(dir_ / "drive.nmea");
    for (const trekdemo::DriveFix& f : trekdemo::DemoDrive(120)) nmea << trekdemo::NmeaEpoch(f);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!HasFailure() && !std::getenv("KEEP")) fs::remove_all(dir_, ignored);
  }
  // A demo device under `name` with its own user store.
  fs::path Device(const std::string& name) {
    const fs::path root = dir_ / name;
    std::string error;
    EXPECT_TRUE(trekdemo::WriteDemoDevice(root.string(), &error)) << error;
    return root;
  }
  std::string Tool(const fs::path& device) const {
    return "DEVICE_ROOT='" + device.string() + "' PC_ROOT='" + (dir_ / "pc").string() +
           "' timeout 60 '" + ce::system_dir() + "/udsdemo' ";
  }
  // Trekmoor on `device`, the script's snapshots under shots/.
  ProgramRun Start(const fs::path& device, const std::string& script) {
    std::ofstream(dir_ / "tour.uiscript") << script;
    const std::string command =
        "cd '" + dir_.string() + "' && DEVICE_ROOT='" + device.string() + "' TREK_COM1='" +
        (dir_ / "drive.nmea").string() + "' TREK_SNAPSHOT_DIR='" + (dir_ / "shots").string() +
        "' TREK_UI_SCRIPT='" + (dir_ / "tour.uiscript").string() +
        "' TREK_DEBUG_PORT=1 TREK_DISPLAY=headless timeout 120 '" + ce::system_dir() +
        "/Trekmoor' > '" + (dir_ / "out.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ProgramRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
    std::ifstream in(dir_ / "out.txt");
    std::stringstream text;
    text << in.rdbuf();
    r.output = text.str();
    return r;
  }
  std::vector<uint16_t> Shot(const std::string& name) {
    std::vector<uint16_t> pixels;
    int32_t w = 0, h = 0;
    EXPECT_TRUE(ce::read_png_565((dir_ / "shots" / (name + ".png")).string(), &pixels, &w, &h))
        << name;
    return pixels;
  }
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
};

// Found when a PC-made waypoint reached the unit: every start aborted in
// the waypoint name cache's load on its NULL symbol column.
TEST_F(PcWaypointOnTheUnit, TrekmoorStartsAndListsIt) {
  if (!fs::exists(ce::system_dir() + "/Trekmoor") || !fs::exists(ce::system_dir() + "/udsdemo"))
    GTEST_SKIP() << "Trekmoor or udsdemo not built";
  // The PC's store: one waypoint as the demo tool makes it.
  ASSERT_TRUE(lw::WriteUserLayout(dir_ / "pc" / "Trek", "uds.bin"));
  const fs::path plain = Device("plain");
  const fs::path unit = Device("unit");
  ASSERT_NE(std::string::npos,
            RunTool(Tool(unit) + "add-waypoint 'C:\\Trek' PCMADE 51.5 -0.25").find("added"));
  {
    // Every optional column of the PC's waypoint is NULL.
    ce::set_pc_root((dir_ / "pc").string());
    ovnCUdsStore pc;
    pc.OpenLocal(u"C:\\Trek", u"user1.uds", u"uds.bin", 0, 0, u"", false, u"", u"");
    {
      auto all = pc.GetWayPoints();
      ASSERT_TRUE(all.MoveNextOrThrow());
      auto wp = all.GetCurrentOrThrow();
      for (uint16_t n : {5, 6, 7, 8, 9, 13, 14}) EXPECT_TRUE(wp.Str(n).IsNull()) << n;
      for (uint16_t n : {10, 11}) EXPECT_TRUE(wp.Long(n).IsNull()) << n;
      EXPECT_TRUE(wp.Time(12).IsNull());
    }
    pc.Close();
  }
  // Synced into the unit's store.
  const std::string imported = RunTool(Tool(unit) + "import '\\HDD\\USER' 'C:\\Trek'");
  ASSERT_NE(std::string::npos, imported.find("imported 1 objects")) << imported;
  ASSERT_NE(std::string::npos,
            RunTool(Tool(unit) + "list '\\HDD\\USER'").find("waypoint PCMADE 51.500000"));

  // The main menu the start-up opens closed by held Escape; the Go To
  // pop-up (held menu key, Enter), then Enter on its Waypoint entry.
  const auto script = [](const std::string& shot) {
    return "wait 2000; idle; hold 0x1B 2500; idle\n"
           "hold 0x12 2500; idle; key 0x0D; idle; wait 300; idle\n"
           "key 0x0D; idle; wait 300; idle; snap " +
           shot + "\nhold 0x1B 2500; idle\n";
  };
  const ProgramRun without = Start(plain, script("own"));
  ASSERT_EQ(0, without.exitCode) << without.output;
  const std::vector<uint16_t> listed = Shot("own");
  const ProgramRun with = Start(unit, script("with_pc"));
  ASSERT_EQ(0, with.exitCode) << with.output;
  EXPECT_NE(std::string::npos, with.output.find("Trekmoor: first screen")) << with.output;
  EXPECT_EQ(std::string::npos, with.output.find("terminate called")) << with.output;
  EXPECT_EQ(std::string::npos, Slurp(unit / "HDD" / "USER" / "kxErrorlog1.dat").find("names:"));
  // The list shows the PC's waypoint: it differs from the unit's own.
  const std::vector<uint16_t> withPc = Shot("with_pc");
  ASSERT_EQ(listed.size(), withPc.size());
  EXPECT_NE(listed, withPc);
}

// Records the PC side may write straight into the unit's store with no
// more than their keys: a waypoint without a position, one whose position
// has no coordinates, a geocache without its waypoint. Trekmoor starts on
// them and lists the waypoints.
TEST_F(PcWaypointOnTheUnit, TrekmoorStartsOnRecordsWithOnlyTheirKeys) {
  if (!fs::exists(ce::system_dir() + "/Trekmoor")) GTEST_SKIP() << "Trekmoor not built";
  const fs::path plain = Device("plain");
  const fs::path unit = Device("unit");
  {
    const std::string saved = ce::device_root();
    ce::set_device_root(unit.string());
    ovnCUdsStore store;
    store.OpenLocal(u"\\HDD\\USER", u"user1.uds", u"uds.bin", 0, 0, u"", false, u"", u"");
    auto nowhere = store.CreateOrThrow<ovnCUdsWayPoint>();
    EXPECT_TRUE(nowhere.Name().Set(u"NOWHERE"));
    nowhere.WriteOrThrow();
    auto blank = store.CreateOrThrow<ovnCUdsGeoPoint>();
    blank.WriteOrThrow();
    auto unset = store.CreateOrThrow<ovnCUdsWayPoint>();
    EXPECT_TRUE(unset.Name().Set(u"UNSET"));
    unset.Position().SetOrThrow(blank);
    unset.WriteOrThrow();
    auto cache = store.CreateOrThrow<ovnCUdsGeoCache>();
    EXPECT_TRUE(cache.CacheID().Set(u"GCBARE"));
    cache.WriteOrThrow();
    store.FlushOrThrow();
    store.Close();
    ce::set_device_root(saved);
  }
  const auto script = [](const std::string& shot) {
    return "wait 2000; idle; hold 0x1B 2500; idle\n"
           "hold 0x12 2500; idle; key 0x0D; idle; wait 300; idle\n"
           "key 0x0D; idle; wait 300; idle; snap " +
           shot + "\nhold 0x1B 2500; idle\n";
  };
  const ProgramRun without = Start(plain, script("own"));
  ASSERT_EQ(0, without.exitCode) << without.output;
  const std::vector<uint16_t> listed = Shot("own");
  const ProgramRun with = Start(unit, script("bare"));
  ASSERT_EQ(0, with.exitCode) << with.output;
  EXPECT_NE(std::string::npos, with.output.find("Trekmoor: first screen")) << with.output;
  EXPECT_EQ(std::string::npos, with.output.find("terminate called")) << with.output;
  const std::string log = Slurp(unit / "HDD" / "USER" / "kxErrorlog1.dat");
  EXPECT_EQ(std::string::npos, log.find("names:")) << log;
  const std::vector<uint16_t> bare = Shot("bare");
  ASSERT_EQ(listed.size(), bare.size());
  EXPECT_NE(listed, bare);
}

}  // namespace
