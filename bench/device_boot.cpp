// bench-links: trekdemo_run platform_display
// The device's boot to Trekmoor's first screen against Trekmoor started
// alone. The boot: the demo device installed, the broker started, the
// device host and the shell, which starts Trekmoor from "Startup.xml";
// timed from the programs' start under the running broker to Trekmoor's
// window on the device's screen showing its first screen (polled through
// cectl); the device's install before it is not counted. Alone: the
// program launched on the same device to its first screen's snapshot.
// Both are medians of three launches. Of the boot, 600 ms are the shell's
// own wait by design: its main screen starts the applications on the
// first tick of its start timer, six kit ticks of 100 ms after it was set
// up. That wait is the same on any machine and the program alone has no
// part of it, so the goal holds what the boot spends besides it within 2x
// of the program alone; the whole boot, what a person waits for from the
// programs' start to the first screen, is reported beside it.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "benchstats.h"
#include "support/programstart.h"
#include "ce/framebuffer.h"
#include "trekdemo/boot.h"
#include "trekdemo/nmea.h"
#include "trekdemo/town.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using benchsupport::BinDir;

std::string Ask(const std::string& socket, const std::string& words) {
  std::string out;
  if (FILE* p = ::popen(
          (BinDir() + "/cectl --socket " + socket + " " + words + " 2>/dev/null").c_str(), "r")) {
    char buf[128];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

// The shell main screen's start timer: six kit ticks of 100 ms.
constexpr double kShellStartWaitMs = 600;

// The application's background before its first screen is drawn.
const uint16_t kAppBackground = ce::rgb_to_565(0x1C, 0x30, 0x48);

double BootMs(const fs::path& dir) {
  std::atomic<bool> stop{false};
  std::string socket;
  std::atomic<bool> started{false};
  Clock::time_point t0;
  trekdemo::BootOptions o;
  o.bin = BinDir();
  o.device = (dir / "device").string();
  o.out = (dir / "boot").string();
  o.tour = "wait 60000\n";
  o.stop = &stop;
  o.started = [&](const std::string& s) {
    socket = s;
    t0 = Clock::now();
    started = true;
  };
  std::ostringstream said, errors;
  const auto launch = Clock::now();
  std::thread boot([&] { trekdemo::RunBoot(o, said, errors); });
  double ms = -1;
  while (!started && Clock::now() - launch < std::chrono::seconds(120))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  while (started && Clock::now() - t0 < std::chrono::seconds(60)) {
    if (!Ask(socket, "win_find '' Brenlo").empty()) {
      const std::string px = Ask(socket, "pixel 120 150");
      if (!px.empty() && std::strtoul(px.c_str(), nullptr, 0) != kAppBackground) {
        ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  stop = true;
  boot.join();
  return ms;
}

double AloneMs(const fs::path& dir) {
  const fs::path device = dir / "device", nmea = dir / "drive.nmea";
  {
    std::ofstream f(nmea);
    for (const trekdemo::DriveFix& fix : trekdemo::DemoDrive(120)) f << trekdemo::NmeaEpoch(fix);
  }
  return benchsupport::ProgramFirstScreenMs(BinDir() + "/Trekmoor", dir / "alone", device, nmea);
}

void BM_DeviceBootAgainstTrekmoorAlone(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("bench_boot_" + std::to_string(::getpid()));
  double boot = 0, alone = 0;
  for (auto _ : state) {
    // The first boot installs the device and makes the user store.
    BootMs(dir);
    std::vector<double> boots, alones;
    for (int i = 0; i < 3; ++i) {
      boots.push_back(BootMs(dir));
      alones.push_back(AloneMs(dir));
    }
    boot = Median(boots);
    alone = Median(alones);
    if (boot < 0 || alone <= 0) {
      state.SkipWithError("the boot or the program alone did not reach the first screen");
      break;
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  state.counters["boot_to_first_screen_ms"] = boot;
  state.counters["shell_start_wait_ms"] = kShellStartWaitMs;
  state.counters["boot_besides_wait_ms"] = boot - kShellStartWaitMs;
  state.counters["alone_to_first_screen_ms"] = alone;
  state.counters["ratio"] = alone > 0 ? (boot - kShellStartWaitMs) / alone : 0;
  state.counters["limit"] = 2;
}

}  // namespace

BENCHMARK(BM_DeviceBootAgainstTrekmoorAlone)->Iterations(1)->Unit(benchmark::kMillisecond);
