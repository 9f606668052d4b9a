// bench-links: platform_hostlink platform_user
// Window messages and drawing between programs of one device under the
// broker daemon. Runs cehostd over a device root in a temporary folder with
// hostlink_child installed as "\Windows\child.exe" and joins it.
// 1. A post round trip (WM_USER to the child's window, WM_USER + 1 posted
//    back) against the same round trip between two threads of this program.
//    Goal: the ratio processes/threads at most 5.
// 2. The child fills the whole screen through GDI and the broker snaps it
//    (post, wait-idle, snap) against the same fill written into the shared
//    screen here and snapped. Goal: ratio at most 2.
// Medians of five runs; every wait is bounded.
#include <benchmark/benchmark.h>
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
#include "ce/winuser.h"

extern "C" char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int kTrips = 500;
constexpr int kFills = 20;
constexpr int kRuns = 5;

fs::path bin_dir() {
  if (const char* d = std::getenv("TREK_SYSTEM_DIR")) return d;
  return fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
}

LRESULT echo_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER) {
    PostMessageW(reinterpret_cast<HWND>(wp), WM_USER + 1, 0, lp);
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

// Waits (bounded by a 5 s timer) for the echo of one post; false on time-out.
bool echo_back() {
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    if (m.message == WM_USER + 1) return true;
    if (m.message == WM_TIMER) return false;
    DispatchMessageW(&m);
  }
  return false;
}

// Microseconds per post round trip to `echo`, or -1.
double trips(HWND self, HWND echo) {
  const UINT_PTR guard = SetTimer(self, 1, 5000, nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kTrips; ++i) {
    SetTimer(self, guard, 5000, nullptr);
    if (!PostMessageW(echo, WM_USER, reinterpret_cast<WPARAM>(self), i) || !echo_back()) {
      KillTimer(self, guard);
      return -1;
    }
  }
  KillTimer(self, guard);
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
         kTrips;
}

double threads_once(HWND self) {
  HWND echo = nullptr;
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread other([&] {
    echo = CreateWindowExW(0, u"BenchEcho", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    SetEvent(ready);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    DestroyWindow(echo);
  });
  WaitForSingleObject(ready, 5000);
  const double us = echo ? trips(self, echo) : -1;
  DWORD tid = echo ? GetWindowThreadProcessId(echo, nullptr) : 0;
  PostThreadMessageW(tid, WM_QUIT, 0, 0);
  other.join();
  CloseHandle(ready);
  return us;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bool ok(const std::vector<std::string>& a) { return !a.empty() && a[0] == "ok"; }

void BM_CrossProcessUi(benchmark::State& state) {
  const fs::path bin = bin_dir();
  const fs::path dir = fs::temp_directory_path() / ("cross_ui-" + std::to_string(::getpid()));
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
  PROCESS_INFORMATION pi{};
  if (!ce::hostlink::attach_to(socket, "\\Windows\\bench.exe")) {
    state.SkipWithError("the broker does not answer");
    for (auto _ : state) {
    }
  } else {
    WNDCLASSW wc{};
    wc.lpfnWndProc = echo_proc;
    wc.lpszClassName = u"BenchEcho";
    RegisterClassW(&wc);
    // Hidden: the child's window is the one on the screen.
    HWND self =
        CreateWindowExW(0, u"BenchEcho", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    std::u16string line = u"child.exe echo";
    CreateProcessW(u"\\Windows\\child.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                   nullptr, nullptr, &pi);
    HWND echo = nullptr;
    for (int i = 0; i < 500 && !echo; ++i) {
      echo = FindWindowW(u"Echo", nullptr);
      if (!echo) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    uint16_t* screen = ce::hostlink::shared_screen();
    const std::string png = (dir / "fill.png").string();
    if (!echo || !screen) {
      state.SkipWithError("the child's window or the shared screen is missing");
      for (auto _ : state) {
      }
    } else {
      for (auto _ : state) {
        std::vector<double> procs, threads, child_fill, here_fill;
        for (int r = 0; r < kRuns; ++r) {
          procs.push_back(trips(self, echo));
          threads.push_back(threads_once(self));
          auto t0 = std::chrono::steady_clock::now();
          for (int i = 0; i < kFills; ++i) {
            PostMessageW(echo, WM_USER + 2, (i & 1) ? 0x0000FF : 0xFF0000, 0);
            if (!ok(ce::hostlink::control({"wait-idle", "5000"})) ||
                !ok(ce::hostlink::control({"snap", png})))
              state.SkipWithError("wait-idle or snap failed");
          }
          child_fill.push_back(seconds_since(t0) / kFills * 1e3);
          t0 = std::chrono::steady_clock::now();
          for (int i = 0; i < kFills; ++i) {
            const uint16_t c = (i & 1) ? 0x001F : 0xF800;
            for (size_t p = 0; p < 240u * 320u; ++p) screen[p] = c;
            if (!ok(ce::hostlink::control({"snap", png}))) state.SkipWithError("snap failed");
          }
          here_fill.push_back(seconds_since(t0) / kFills * 1e3);
        }
        state.counters["post_process_us"] = Median(procs);
        state.counters["post_thread_us"] = Median(threads);
        state.counters["post_ratio"] = Median(procs) / Median(threads);
        state.counters["fill_child_ms"] = Median(child_fill);
        state.counters["fill_broker_ms"] = Median(here_fill);
        state.counters["fill_ratio"] = Median(child_fill) / Median(here_fill);
      }
    }
    if (pi.hProcess) TerminateProcess(pi.hProcess, 0);
  }
  if (pid > 0) {
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_CrossProcessUi)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
