// bench-links: shell_core
// The memory screens' usage sums: the kilobytes of a generated tree of
// 5,000 files in 50 folders ("\HDD\USER\...", one list with sub-folders)
// through the shell's path lists, against a plain std::filesystem walk
// summing the same files' sizes; median of rounds, alternating, in the
// same run. Held to 2x.
#include <benchmark/benchmark.h>

#include <ce/files.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "benchstats.h"
#include "shell/shellpathsfile.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRounds = 7, kFolders = 50, kFilesPerFolder = 100;

void BM_UsageSumsAgainstAFilesystemWalk(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / ("memory_usage_" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path user = root / "HDD" / "USER";
  for (int f = 0; f < kFolders; ++f) {
    const fs::path folder = user / ("Folder" + std::to_string(f));
    fs::create_directories(folder);
    for (int i = 0; i < kFilesPerFolder; ++i)
      std::ofstream(folder / ("file" + std::to_string(i) + ".dat"), std::ios::binary)
          << std::string(static_cast<size_t>(512 + 97 * i), 'x');
  }
  const std::string saved = ce::device_root();
  ce::set_device_root(root.string());
  const std::vector<ShellPathEntry> list = {{u"\\HDD\\USER/*.*", true}};

  std::vector<double> sums, walks;
  int32_t kb = 0;
  uint64_t walked = 0;
  for (auto _ : state) {
    for (int r = 0; r < kRounds; ++r) {
      sums.push_back(Seconds([&] { kb = ShellPathUsageKB(list, u""); }));
      walks.push_back(Seconds([&] {
        walked = 0;
        for (const auto& e : fs::recursive_directory_iterator(user))
          if (e.is_regular_file()) walked += e.file_size() / 1024;
      }));
    }
    state.counters["sum_ms"] = Median(sums) * 1e3;
    state.counters["walk_ms"] = Median(walks) * 1e3;
    state.counters["ratio"] = Median(sums) / Median(walks);
  }
  state.counters["kb"] = kb;
  state.counters["walked_kb"] = static_cast<double>(walked);
  state.counters["limit"] = 2;
  ce::set_device_root(saved);
  fs::remove_all(root);
}
BENCHMARK(BM_UsageSumsAgainstAFilesystemWalk)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
