// bench-links: uplift farhand_devicelink
// The wizard's copy of a 20 MB PC file to the device (CopyFileToDevice:
// 98 304-byte reads, progress and a log line per write, the check open at
// the end) against the remote API's own WriteFile loop of the same bytes
// in the same pieces, both over the USB cable bridge to farhand_host in
// one run. Each side runs three times, alternately; the counters give the
// medians in ms and the ratio copy/loop (goal: at most 1.25).
#include <benchmark/benchmark.h>
#include <ce/pcpaths.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "benchstats.h"
#include "devicelink.h"
#include "devicewait.h"
#include "remote/remoteapi.h"
#include "uplift/fwrapi.h"
#include "uplift/progress.h"

namespace {

namespace fs = std::filesystem;
constexpr size_t kFileBytes = 20u << 20;
constexpr DWORD kPiece = 98304;
constexpr int kRuns = 3;

struct World {
  fs::path dir;
  fs::path old;
  farhandtest::DeviceLink link{farhandtest::Carrier::Frames};
  uplift::ovnCFWRAPI* rapi = nullptr;
  std::string bytes;
  const char* why = nullptr;

  World() {
    // The device host and its libraries are in the build's bin folder.
    if (!std::getenv("TREK_SYSTEM_DIR"))
      ::setenv("TREK_SYSTEM_DIR",
               (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin").c_str(), 1);
    dir = fs::temp_directory_path() / ("bench_uplift_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "device" / "HDD");
    fs::create_directories(dir / "pc" / "Pkg");
    ce::set_pc_root((dir / "pc").string());
    old = fs::current_path();
    fs::current_path(dir / "pc" / "Pkg");  // the wizard's log goes here
    bytes.resize(kFileBytes);
    std::mt19937 random(7);
    for (char& b : bytes) b = static_cast<char>(random());
    std::ofstream(dir / "pc" / "Pkg" / "big.bin", std::ios::binary) << bytes;
    ::setenv("FARHAND_QUICKBAR", "answer", 1);
    why = "device process did not start";
    if (!link.Start((dir / "device").string())) return;
    rapi = new uplift::ovnCFWRAPI;
    rapi->AddRef();
    why = "the device does not answer";
    if (!farhandtest::WaitForDevice(rapi->Remote())) return;
    rapi->Remote()->CloseConnection();
    why = "no connection to the device";
    try {
      rapi->ConnectAndUnloadShell();
    } catch (const std::exception&) {
      return;
    }
    why = nullptr;
  }
  ~World() {
    if (rapi) {
      rapi->Disconnect();
      rapi->Release();
    }
    link.Stop();
    ::unsetenv("FARHAND_QUICKBAR");
    fs::current_path(old);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  double Copy() {
    uplift::ResetProgress(bytes.size());
    return Seconds([&] { rapi->CopyFileToDevice(u"C:\\Pkg\\big.bin", u"\\HDD\\copy.bin"); });
  }
  double Loop() {
    ovnCRemoteAPI* api = rapi->Remote();
    return Seconds([&] {
      const DWORD h =
          api->CreateFile(u"\\HDD\\loop.bin", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, 0);
      for (size_t at = 0; at < bytes.size(); at += kPiece) {
        const DWORD n = static_cast<DWORD>(std::min<size_t>(kPiece, bytes.size() - at));
        DWORD written = 0;
        api->WriteFile(h, bytes.data() + at, n, &written);
      }
      api->CloseHandle(h);
    });
  }
};

void BM_UpliftCopyToDevice(benchmark::State& state) {
  World world;
  if (world.why) {
    state.SkipWithError(world.why);
    return;
  }
  for (auto _ : state) {
    std::vector<double> copy, loop;
    for (int r = 0; r < kRuns; ++r) {
      loop.push_back(world.Loop());
      copy.push_back(world.Copy());
    }
    state.counters["copy_ms"] = Median(copy) * 1000;
    state.counters["loop_ms"] = Median(loop) * 1000;
    state.counters["ratio"] = Median(copy) / Median(loop);
  }
  if (fs::file_size(world.dir / "device" / "HDD" / "copy.bin") != kFileBytes)
    state.SkipWithError("the copy is not whole");
}
BENCHMARK(BM_UpliftCopyToDevice)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
