// bench-links: shell_core platform_deckapp platform_hostlink
// An application's options get through its slot (the 1,056-byte record
// posted, the shell's dispatcher reading the settings into it, the record
// copied back) against a bare event ping-pong between the same two
// programs of one device under the broker daemon. This program plays both:
// the application here, and, started again on the device (it then finds
// its device process id in its environment), the shell with its command
// dispatcher, application monitor and a thread answering the ping.
// Counters: microseconds per request and per round trip (median of five
// runs of 1,000) and their ratio (goal: at most 3). Every wait is bounded
// or ends with the shell.
#include <benchmark/benchmark.h>
#include <deckapp/slots.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "../shell/hubdeck/src/deckappslots.h"
#include "benchstats.h"
#include "ce/hostlink.h"
#include "ce/kernel.h"
#include "ce/process.h"
#include "shell/appprocess.h"
#include "shell/appthreads.h"
#include "shell/backlightvolume.h"
#include "shell/commanddispatcher.h"
#include "shell/shelldatafile.h"
#include "shell/shelltexts.h"
#include "shell/systemsettings.h"
#include "shell/timezonelist.h"
#include "shell/unitinfo.h"

extern "C" char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int kTrips = 1000;
constexpr int kRuns = 5;

// The shell's side: the dispatcher over the slots, the ping answered, until
// the "Stop" event (bounded by the host's kill at the end).
[[noreturn]] void PlayShell() {
  ShellDataFile store;
  CBacklightVolume levels(store);
  ShellTextLoader texts;
  TimeZoneList zones(store, texts);
  CSystemSettings settings(ShellSettingsContext{store, levels, zones, texts});
  CAppProcessManager processes(&store);
  UnitInfo unit(DeviceUnitPlatform());
  DeckappSlots slots;
  for (int32_t setting : {kSetMeasureUnits, kSetTimeFormat, kSetLanguage})
    store.Set(static_cast<uint32_t>(setting), int32_t{1});
  CCommandDispatcherThread dispatcher(
      ShellCommandContext{slots, processes, settings, store, levels, zones, unit, nullptr});
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, u"Stop");
  HANDLE ping = CreateEventW(nullptr, FALSE, FALSE, u"Ping");
  HANDLE pong = CreateEventW(nullptr, FALSE, FALSE, u"Pong");
  std::thread ponger([&] {
    const HANDLE waits[] = {stop, ping};
    while (WaitForMultipleObjects(2, waits, FALSE, 60000) == WAIT_OBJECT_0 + 1) SetEvent(pong);
  });
  // The monitor takes the slots' changes, as in the shell.
  std::thread monitor([&] {
    while (WaitForSingleObject(stop, 0) != WAIT_OBJECT_0)
      MonitorApplicationsOnce(slots, processes, 100);
  });
  ovnSHRegisterShell(ovnSHProcessId());
  dispatcher.Run(stop);
  ponger.join();
  monitor.join();
  std::_Exit(0);
}

fs::path bin_dir() {
  if (const char* d = std::getenv("TREK_SYSTEM_DIR")) return d;
  return fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
}

template <class F>
double PerTrip(F&& one) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kTrips; ++i)
    if (!one()) return -1;
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
         kTrips;
}

void BM_ShellCommand(benchmark::State& state) {
  // Started on the device: the shell's side.
  if (std::getenv("CE_PROCESS_ID")) PlayShell();
  const fs::path dir = fs::temp_directory_path() / ("shell_command-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "root" / "Windows" / "Hubdeck");
  fs::create_directories(dir / "root" / "hdd" / "APP");
  std::error_code ec;
  fs::copy_file("/proc/self/exe", dir / "root" / "Windows" / "shell.exe", ec);
  const fs::path bin = bin_dir();
  if (ec || !fs::exists(bin / "cehostd")) {
    state.SkipWithError("needs cehostd in the build's bin folder");
    for (auto _ : state) {
    }
    return;
  }
  std::string daemon = (bin / "cehostd").string(), root = (dir / "root").string(),
              socket = (dir / "s" / "sock").string();
  std::vector<char*> argv = {daemon.data(), const_cast<char*>("--root"),
                             root.data(),   const_cast<char*>("--socket"),
                             socket.data(), nullptr};
  const pid_t pid = SpawnQuiet(argv.data());
  for (int i = 0; i < 500 && !fs::exists(socket); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!ce::hostlink::attach_to(socket, "\\Windows\\bench.exe")) {
    state.SkipWithError("the broker does not answer");
    for (auto _ : state) {
    }
  } else {
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, u"Stop");
    HANDLE ping = CreateEventW(nullptr, FALSE, FALSE, u"Ping");
    HANDLE pong = CreateEventW(nullptr, FALSE, FALSE, u"Pong");
    std::u16string line = u"shell.exe";
    PROCESS_INFORMATION pi{};
    CreateProcessW(u"\\Windows\\shell.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                   nullptr, nullptr, &pi);
    for (int i = 0; i < 1000 && !ovnSHShellRunning(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    uint8_t record[kDeckappRecordSize];
    auto options = [&] {
      std::memset(record, 0, sizeof record);
      record[0] = 8;
      record[8] = 2;
      return ovnSHRequest(record) == 0 && record[64] != 0;
    };
    auto trip = [&] {
      SetEvent(ping);
      return WaitForSingleObject(pong, 5000) == WAIT_OBJECT_0;
    };
    if (!ovnSHShellRunning() || !options()) {
      state.SkipWithError("the shell does not answer");
      for (auto _ : state) {
      }
    } else {
      for (auto _ : state) {
        std::vector<double> requests, trips;
        for (int r = 0; r < kRuns; ++r) {
          requests.push_back(PerTrip(options));
          trips.push_back(PerTrip(trip));
        }
        state.counters["request_us"] = Median(requests);
        state.counters["pingpong_us"] = Median(trips);
        state.counters["ratio"] = Median(requests) / Median(trips);
      }
    }
    SetEvent(stop);
    if (WaitForSingleObject(pi.hProcess, 5000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 0);
  }
  if (pid > 0) {
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_ShellCommand)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
