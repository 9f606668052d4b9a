// bench-links: platform_hostlink
// Event ping-pong between two programs of one device under the broker
// daemon (named auto-reset events, woken through the device table's futex
// and each program's watcher thread) against the same ping-pong between two
// threads of one program (its in-process events). Runs cehostd over a
// device root in a temporary folder with the test program hostlink_child
// installed as "\Windows\child.exe" (both from the build's bin folder).
// Counters: microseconds per round trip (median of five runs of 2,000) and
// the ratio processes/threads (goal: at most 10). Every wait is bounded.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "benchstats.h"
#include "ce/hostlink.h"
#include "ce/kernel.h"
#include "ce/process.h"

extern "C" char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int kTrips = 2000;
constexpr int kRuns = 5;

fs::path bin_dir() {
  if (const char* d = std::getenv("TREK_SYSTEM_DIR")) return d;
  return fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
}

// Round trips of `ping` answered by `pong`; microseconds per trip, or -1.
double trips(HANDLE ping, HANDLE pong) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kTrips; ++i) {
    SetEvent(ping);
    if (WaitForSingleObject(pong, 5000) != WAIT_OBJECT_0) return -1;
  }
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
         kTrips;
}

double threads_once() {
  HANDLE ping = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE pong = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::thread other([&] {
    for (int i = 0; i < kTrips; ++i) {
      if (WaitForSingleObject(ping, 5000) != WAIT_OBJECT_0) return;
      SetEvent(pong);
    }
  });
  double us = trips(ping, pong);
  other.join();
  CloseHandle(ping);
  CloseHandle(pong);
  return us;
}

void BM_BrokerWake(benchmark::State& state) {
  const fs::path bin = bin_dir();
  const fs::path dir = fs::temp_directory_path() / ("broker_wake-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "root" / "Windows");
  std::error_code ec;
  fs::copy_file(bin / "hostlink_child", dir / "root" / "Windows" / "child.exe", ec);
  if (ec || !fs::exists(bin / "cehostd")) {
    state.SkipWithError("needs cehostd and hostlink_child in the build's bin folder");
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
    HANDLE ping = CreateEventW(nullptr, FALSE, FALSE, u"Ping");
    HANDLE pong = CreateEventW(nullptr, FALSE, FALSE, u"Pong");
    std::u16string line = u"child.exe pong";
    PROCESS_INFORMATION pi{};
    CreateProcessW(u"\\Windows\\child.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                   nullptr, nullptr, &pi);
    for (auto _ : state) {
      std::vector<double> procs, threads;
      for (int r = 0; r < kRuns; ++r) {
        procs.push_back(trips(ping, pong));
        threads.push_back(threads_once());
      }
      state.counters["process_us"] = Median(procs);
      state.counters["thread_us"] = Median(threads);
      state.counters["ratio"] = Median(procs) / Median(threads);
    }
    TerminateProcess(pi.hProcess, 0);
  }
  if (pid > 0) {
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_BrokerWake)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
