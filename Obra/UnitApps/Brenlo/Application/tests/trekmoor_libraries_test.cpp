// The program carries the project's libraries (TREK_STATIC_PROGRAM): a start
// on the demo device up to its first screen loads none of the libraries of
// the program's folder, so no second copy of the platform (its handle
// table, clock and device root) comes into the process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "ce/module.h"
#include "trekdemo/devicedata.h"
#include "trekdemo/nmea.h"
#include "trekdemo/town.h"

namespace {

namespace fs = std::filesystem;

TEST(TrekmoorLibraries, ItsStartToTheFirstScreenLoadsNoLibraryOfItsFolder) {
#if !TREK_STATIC_PROGRAM
  GTEST_SKIP() << "this build links the program with the project's shared libraries";
#endif
  const fs::path dir = fs::temp_directory_path() / ("trekmoor_libs_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "shots");
  std::string error;
  ASSERT_TRUE(trekdemo::WriteDemoDevice((dir / "device").string(), &error)) << error;
  {
    std::ofstream nmea(dir / "drive.nmea");
    for (const trekdemo::DriveFix& f : trekdemo::DemoDrive(120)) nmea << trekdemo::NmeaEpoch(f);
    std::ofstream(dir / "first.uiscript") << "idle\nsnap first\n";
  }
  const fs::path folder = fs::canonical(ce::system_dir());
  // The loader names every object it starts, at the start and later.
  const std::string command =
      "DEVICE_ROOT='" + (dir / "device").string() + "' TREK_COM1='" +
      (dir / "drive.nmea").string() + "' TREK_SNAPSHOT_DIR='" + (dir / "shots").string() +
      "' TREK_UI_SCRIPT='" + (dir / "first.uiscript").string() +
      "' TREK_DEBUG_PORT=0 TREK_DISPLAY=headless LD_DEBUG=libs LD_DEBUG_OUTPUT='" +
      (dir / "ld").string() + "' timeout 120 '" + (folder / "Trekmoor").string() + "' > '" +
      (dir / "out.txt").string() + "' 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(fs::exists(dir / "shots" / "first.png"));

  std::set<std::string> loaded;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().rfind("ld.", 0) != 0) continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      // "calling init: /lib/x86_64-linux-gnu/libc.so.6"
      const std::string mark = "calling init: ";
      const size_t at = line.find(mark);
      if (at != std::string::npos) loaded.insert(line.substr(at + mark.size()));
    }
  }
  // The C library at least: the loader's report was read.
  bool libc = false;
  for (const std::string& path : loaded) {
    libc = libc || fs::path(path).filename().string().rfind("libc.so", 0) == 0;
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    EXPECT_FALSE(!ec && real.parent_path() == folder) << path << " was loaded";
  }
  EXPECT_TRUE(libc);
  std::error_code ignored;
  if (!HasFailure()) fs::remove_all(dir, ignored);
}

}  // namespace
