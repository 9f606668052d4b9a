// bench-links: platform_core
// A file opened by a name in another case than the folder lists it, in a
// folder of 20,000 entries against the same open in a folder of 20 (medians
// of alternating rounds; held to 2x: a lookup must not grow with the folder).
#include <benchmark/benchmark.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "benchstats.h"
#include "ce/files.h"
#include "ce/utf.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 9, kOpens = 2000;

void Fill(const fs::path& dir, int n) {
  fs::create_directories(dir);
  for (int i = 0; i < n; ++i) std::ofstream(dir / ("Song_" + std::to_string(i) + ".mp3")) << "x";
}

// Opens and closes the folder's last file by its name in upper case.
double Opens(const std::u16string& path) {
  return Seconds([&] {
    for (int i = 0; i < kOpens; ++i) {
      HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                             nullptr);
      if (h == INVALID_HANDLE_VALUE) std::abort();
      CloseHandle(h);
    }
  });
}

void BM_OpenByAnotherCaseInALargeFolder(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / ("path_lookup-" + std::to_string(::getpid()));
  fs::remove_all(root);
  Fill(root / "HDD" / "Small", 20);
  Fill(root / "HDD" / "Large", 20000);
  const std::string saved = ce::device_root();
  ce::set_device_root(root.string());
  // Past the folders' last change, so their listings may be kept.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::u16string small = u"\\hdd\\small\\SONG_19.MP3",
                       large = u"\\hdd\\large\\SONG_19999.MP3";
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> s, l;
    for (int r = 0; r < kRounds; ++r) {
      s.push_back(Opens(small));
      l.push_back(Opens(large));
    }
    const double st = Median(s) / kOpens, lt = Median(l) / kOpens;
    ratio = lt / st;
    state.counters["small_us"] = st * 1e6;
    state.counters["large_us"] = lt * 1e6;
  }
  ce::set_device_root(saved);
  fs::remove_all(root);
  state.counters["large_vs_small"] = ratio;
  state.counters["limit"] = 2.0;
}
BENCHMARK(BM_OpenByAnotherCaseInALargeFolder)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
