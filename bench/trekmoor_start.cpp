// bench-links: trekdemo_run platform_display
// Trekmoor's start to its first screen drawn: the program run as its own
// process on the demo device (the drive replayed on "COM1:"), timed from
// the launch to the first screen's snapshot written, against the engine's
// start alone (the default component table from the same device's
// "WinCE.ini", in this process) on the same device. The engine starts once
// per process, so the run is one round; the program's figure is the median
// of three launches.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "benchstats.h"
#include "ce/files.h"
#include "ce/framebuffer.h"
#include "ce/module.h"
#include "ce/serial.h"
#include "ovndefaulttable.h"
#include "ovnholdanemanager.h"
#include "ovnsavedsettings.h"
#include "trekdemo/devicedata.h"
#include "trekdemo/nmea.h"
#include "trekdemo/town.h"

namespace {

namespace fs = std::filesystem;

// The programs' folder: TREK_SYSTEM_DIR, else the build's bin beside bench/.
std::string BinDir() {
  const char* env = std::getenv("TREK_SYSTEM_DIR");
  if (env != nullptr && *env != 0) return env;
  std::error_code ec;
  return (fs::canonical("/proc/self/exe", ec).parent_path().parent_path() / "bin").string();
}

double EngineStartMs(const fs::path& device, const fs::path& nmea) {
  ce::set_device_root(device.string());
  ce::serial_map_port(u"COM1:", nmea.string());
  ovnComponentEntry_t table[OVN_DEFAULT_TABLE_SIZE] = {};
  if (ovnFillDefaultComponentTable(table, new ovnCSavedSettings()) != 0) return -1;
  g_pComponentTable = table;
  ovnCHoldaneManager manager;
  double ms = 0;
  int32_t rc = 0;
  ms = 1000 *
       Seconds([&] { rc = ovnCManager::Initialize(&manager, u"\\HDD\\App\\Trekmoor\\WinCE.ini"); });
  ovnCManager::Terminate(&manager);
  g_pComponentTable = nullptr;
  ce::serial_map_port(u"COM1:", "");
  return rc == 0 ? ms : -1;
}

// Launch to the first screen's snapshot; the program then closes itself.
double ProgramStartMs(const fs::path& dir, const fs::path& device, const fs::path& nmea) {
  const fs::path shot = dir / "shots" / "first.png";
  fs::remove(shot);
  std::ofstream(dir / "first.uiscript") << "idle\nsnap first\n";
  const std::string program = BinDir() + "/Trekmoor";
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("DEVICE_ROOT", device.c_str(), 1);
    ::setenv("TREK_COM1", nmea.c_str(), 1);
    ::setenv("TREK_SNAPSHOT_DIR", (dir / "shots").c_str(), 1);
    ::setenv("TREK_UI_SCRIPT", (dir / "first.uiscript").c_str(), 1);
    ::setenv("TREK_DEBUG_PORT", "0", 1);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  double ms = -1;
  for (int i = 0; i < 60000; ++i) {
    std::error_code ec;
    if (fs::exists(shot, ec) && fs::file_size(shot, ec) > 0) {
      ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      break;
    }
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) return -1;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // The snapshot shows the first screen (the application background), not
  // a window still empty.
  std::vector<uint16_t> pixels;
  int32_t w = 0, h = 0;
  if (!ce::read_png_565(shot.string(), &pixels, &w, &h) || w != 240 ||
      pixels[150 * 240 + 120] != ce::rgb_to_565(0x1C, 0x30, 0x48))
    return -1;
  return ms;
}

void BM_TrekmoorStartAgainstEngineStart(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("bench_trekmoor_" + std::to_string(::getpid()));
  const fs::path device = dir / "device", nmea = dir / "drive.nmea";
  fs::create_directories(dir / "shots");
  std::string error;
  ce::set_system_dir(BinDir());  // the image pack the device gets
  if (!trekdemo::WriteDemoDevice(device.string(), &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  {
    std::ofstream out(nmea);
    for (const trekdemo::DriveFix& f : trekdemo::DemoDrive(120)) out << trekdemo::NmeaEpoch(f);
  }
  double engine = 0, program = 0;
  for (auto _ : state) {
    // The first launch makes the user store; every timed one finds it.
    ProgramStartMs(dir, device, nmea);
    std::vector<double> launches;
    for (int i = 0; i < 3; ++i) launches.push_back(ProgramStartMs(dir, device, nmea));
    program = Median(launches);
    engine = EngineStartMs(device, nmea);
    if (program < 0 || engine <= 0) {
      state.SkipWithError(("the program (" + std::to_string(program) + " ms) or the engine (" +
                           std::to_string(engine) + " ms) did not start")
                              .c_str());
      break;
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  state.counters["start_to_first_screen_ms"] = program;
  state.counters["engine_start_ms"] = engine;
  state.counters["ratio"] = engine > 0 ? program / engine : 0;
}

}  // namespace

BENCHMARK(BM_TrekmoorStartAgainstEngineStart)->Iterations(1)->Unit(benchmark::kMillisecond);
