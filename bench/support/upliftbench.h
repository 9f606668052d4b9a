// The wizard's benchmarks: a device process (farhand_host with the toolbar
// driver's double) on the far end of the USB cable bridge, a package
// folder "C:\Pkg\" in a temporary PC root, and the wizard's device object
// connected to it; and a pair of works timed alternately.
#pragma once

#include <benchmark/benchmark.h>
#include <ce/pcpaths.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../benchstats.h"
#include "devicelink.h"
#include "devicewait.h"
#include "remote/remoteapi.h"
#include "uplift/fwrapi.h"
#include "uplift/wizardtexts.h"

struct UpliftBenchWorld {
  std::filesystem::path dir, old;
  farhandtest::DeviceLink link{farhandtest::Carrier::Frames};
  uplift::ovnCFWRAPI* rapi = nullptr;
  const char* why = "device process did not start";

  // The build's bin folder: the device host and its libraries.
  static std::filesystem::path Bin() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
  }
  std::filesystem::path Device(const std::string& rel) const { return dir / "device" / rel; }
  std::filesystem::path Pc(const std::string& rel) const { return dir / "pc" / "Pkg" / rel; }

  // Makes the folders; `prepare` writes the device's and the package's
  // files before the device starts.
  UpliftBenchWorld(const std::string& name, const std::function<bool()>& prepare) {
    if (!std::getenv("TREK_SYSTEM_DIR")) ::setenv("TREK_SYSTEM_DIR", Bin().c_str(), 1);
    dir = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(Device("HDD/APP"));
    std::filesystem::create_directories(Pc(""));
    ce::set_pc_root((dir / "pc").string());
    uplift::SetProgramFolderForTest(u"C:\\Pkg\\");
    old = std::filesystem::current_path();
    std::filesystem::current_path(Pc(""));  // the wizard's log goes here
    why = "the bench's files were not written";
    if (!prepare()) return;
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
  ~UpliftBenchWorld() {
    if (rapi) {
      rapi->Disconnect();
      rapi->Release();
    }
    link.Stop();
    ::unsetenv("FARHAND_QUICKBAR");
    std::filesystem::current_path(old);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Runs `reference` and `work` alternately `runs` times; the medians in ms
// and their ratio work/reference as counters.
inline void TimePair(benchmark::State& state, int runs, const char* workName,
                     const std::function<double()>& work, const char* referenceName,
                     const std::function<double()>& reference) {
  for (auto _ : state) {
    std::vector<double> a, b;
    for (int r = 0; r < runs; ++r) {
      b.push_back(reference());
      a.push_back(work());
    }
    state.counters[std::string(workName) + "_ms"] = Median(a) * 1000;
    state.counters[std::string(referenceName) + "_ms"] = Median(b) * 1000;
    state.counters["ratio"] = Median(a) / Median(b);
  }
}
