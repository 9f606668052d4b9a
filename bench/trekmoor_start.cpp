// bench-links: trekdemo_run brenlomain platform_display
// Trekmoor's start to its first screen drawn: the program run as its own
// process on the demo device (the drive replayed on "COM1:"), timed from
// the launch to the first screen's snapshot written, against the engine's
// start alone as the program makes it (the application manager's Init over
// the default component table from the same device's "WinCE.ini", with the
// map image manager's steps: the empty map first, then the default maps
// with the components parked), each in a fresh process. The engine starts
// once per process, so every round forks; both figures are medians of
// five launches after one that makes the user store. Beside them, where
// the program's time goes outside the engine: its launch alone (the process
// ended by its entry before the program's own start) and the snapshot's
// writing that marks the first screen (the read-back frame written again
// by this process), medians of five each.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "benchstats.h"
#include "support/programstart.h"
#include "ce/files.h"
#include "ce/framebuffer.h"
#include "ce/module.h"
#include "brenlo/brenlomanager.h"
#include "ce/serial.h"
#include "mapscreens/mapstartup.h"
#include "ovndefaulttable.h"
#include "ovnholdanemanager.h"
#include "ovnsavedsettings.h"
#include "trekdemo/devicedata.h"
#include "trekdemo/nmea.h"
#include "trekdemo/town.h"

namespace {

namespace fs = std::filesystem;

using benchsupport::BinDir;

// The engine's start in a child process: its milliseconds through a pipe,
// or -1.
double EngineStartMs(const fs::path& device, const fs::path& nmea) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    ce::set_device_root(device.string());
    ce::serial_map_port(u"COM1:", nmea.string());
    ovnComponentEntry_t table[OVN_DEFAULT_TABLE_SIZE] = {};
    double ms = -1;
    if (ovnFillDefaultComponentTable(table, new ovnCSavedSettings()) == 0) {
      g_pComponentTable = table;
      BrenloManager& app = BrenloManager::Instance();
      InstallMapImageStartup(app);
      try {
        ms = 1000 * Seconds([&] { app.Init(kBrenloIniPath); });
      } catch (...) {
        ms = -1;
      }
      app.Terminate();
      g_pComponentTable = nullptr;
    }
    const ssize_t written = ::write(fds[1], &ms, sizeof ms);
    ::_exit(written == sizeof ms ? 0 : 1);
  }
  ::close(fds[1]);
  double ms = -1;
  if (child < 0 || ::read(fds[0], &ms, sizeof ms) != sizeof ms) ms = -1;
  ::close(fds[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  return ms;
}

// Launch to the first screen's snapshot; the program then closes itself.
// The snapshot's pixels go to `frame`.
double ProgramStartMs(const fs::path& dir, const fs::path& device, const fs::path& nmea,
                      std::vector<uint16_t>* frame) {
  const fs::path shot = dir / "shots" / "first.png";
  const double ms = benchsupport::ProgramFirstScreenMs(BinDir() + "/Trekmoor", dir, device, nmea);
  if (ms < 0) return -1;
  // The snapshot shows the first screen (the map page, not the
  // application background of a window still empty).
  int32_t w = 0, h = 0;
  if (!ce::read_png_565(shot.string(), frame, &w, &h) || w != 240 || h != 320 ||
      (*frame)[150 * 240 + 120] == ce::rgb_to_565(0x1C, 0x30, 0x48))
    return -1;
  return ms;
}

// The snapshot of `frame` written the way the program's input script
// writes it, or -1.
double SnapshotMs(const fs::path& dir, const std::vector<uint16_t>& frame) {
  const std::string path = (dir / "shots" / "again.png").string();
  bool written = false;
  const double ms =
      1000 * Seconds([&] { written = ce::write_png_565(path, frame.data(), 240, 320); });
  return written ? ms : -1;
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
  double engine = 0, program = 0, launch = 0, snapshot = 0;
  for (auto _ : state) {
    // The first launch makes the user store; every timed one finds it. The
    // kinds take turns, so a change of the machine's load meets all.
    std::vector<uint16_t> frame;
    ProgramStartMs(dir, device, nmea, &frame);
    std::vector<double> starts, engines, launches, snapshots;
    for (int i = 0; i < 5; ++i) {
      starts.push_back(ProgramStartMs(dir, device, nmea, &frame));
      engines.push_back(EngineStartMs(device, nmea));
      launches.push_back(benchsupport::ProgramLaunchMs(BinDir() + "/Trekmoor", dir, device, nmea));
      snapshots.push_back(starts.back() < 0 ? -1 : SnapshotMs(dir, frame));
    }
    program = Median(starts);
    engine = Median(engines);
    launch = Median(launches);
    snapshot = Median(snapshots);
    auto failed = [](const std::vector<double>& v) {
      return *std::min_element(v.begin(), v.end()) < 0;
    };
    if (failed(starts) || failed(engines)) program = engine = -1;
    if (program < 0 || engine <= 0) {
      state.SkipWithError(("the program (" + std::to_string(program) + " ms) or the engine (" +
                           std::to_string(engine) + " ms) did not start")
                              .c_str());
      break;
    }
    if (failed(launches) || failed(snapshots)) {
      state.SkipWithError("the program's launch alone or the snapshot's writing failed");
      break;
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  state.counters["start_to_first_screen_ms"] = program;
  state.counters["engine_start_ms"] = engine;
  state.counters["launch_ms"] = launch;
  state.counters["snapshot_ms"] = snapshot;
  state.counters["ratio"] = engine > 0 ? program / engine : 0;
}

}  // namespace

BENCHMARK(BM_TrekmoorStartAgainstEngineStart)->Iterations(1)->Unit(benchmark::kMillisecond);
