// bench-links: ovndestinationgeocoding ovndestinationgeocoding_testsupport mapengine_storage
// The keyboard's index walk against a plain reference, measured in the same
// run (median of 7 repetitions of each side): 100,000 keystrokes, typing
// names character by character and deleting them again, over a generated
// place-name index of 100,000 names, each answered by ovnCNLTFile through
// the map engine's file hooks; the reference walks the same nodes of the
// same file with pread (the node, then its child offsets), keeping its own
// stack of offsets (held to 2x).
// Counters: "ratio" (ours / reference) and "limit".
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "benchstats.h"
#include "ce/bytes.h"
#include "ce/files.h"
#include "geocoding/nltfile.h"
#include "geotest/nltwriter.h"
#include "kx/enginefile.h"
#include "kx/enginelock.h"
#include "kx/fileservice.h"

namespace {

constexpr int kNames = 100000;
constexpr int kKeys = 100000;

struct Data {
  std::string host;
  std::vector<std::string> keys;  // the text after each keystroke
  std::vector<int32_t> roots;
  kxFileHooks_t hooks{};
  std::filesystem::path dir;
  ~Data() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  Data() {
    std::mt19937 random(7);
    std::vector<std::string> names;
    for (int i = 0; i < kNames; ++i) {
      std::string n;
      const int length = 4 + static_cast<int>(random() % 9);
      for (int k = 0; k < length; ++k) n += static_cast<char>('A' + random() % 26);
      names.push_back(n);
    }
    auto built = nlttest::BuildNlt({{1, -1, names}});
    roots = built.roots;
    dir = std::filesystem::temp_directory_path() / ("speller_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "Bench");
    ce::set_device_root(dir.string());
    host = (dir / "Bench" / "us_map.nlt").string();
    std::ofstream(host, std::ios::binary)
        .write(reinterpret_cast<const char*>(built.file.data()),
               static_cast<std::streamsize>(built.file.size()));
    // Type a name to its end, then delete it again, name after name.
    while (keys.size() < static_cast<size_t>(kKeys)) {
      const std::string& n = names[random() % names.size()];
      for (size_t i = 1; i <= n.size() && keys.size() < kKeys; ++i) keys.push_back(n.substr(0, i));
      for (size_t i = n.size(); i-- > 0 && keys.size() < kKeys;) keys.push_back(n.substr(0, i));
    }
    kxEngineLockTableInitStandalone();
    kxGetEngineFileHooks(&hooks);
    kxCEngineFile::InstallHooks(&hooks);
    kxSetFileHooks(&hooks);
  }
};

Data& TheData() {
  static Data data;
  return data;
}

// The reference: the same node reads, with pread and an explicit stack.
struct Reference {
  int fd;
  std::vector<int32_t> stack;
  std::vector<uint64_t> bitmaps;
  std::vector<std::vector<int32_t>> children;
  uint64_t sum = 0;
  void Read(int32_t offset) {
    uint8_t node[16];
    if (::pread(fd, node, 16, offset) != 16) std::abort();
    const uint64_t bitmap = ce::get_le64(node + 5);
    const int c = std::popcount(bitmap & ((uint64_t{1} << 63) - 1));
    std::vector<int32_t> kids(static_cast<size_t>(c));
    if (c != 0 && ::pread(fd, kids.data(), 4u * c, offset + 16) != 4 * c) std::abort();
    sum += node[4];
    stack.push_back(offset);
    bitmaps.push_back(bitmap);
    children.push_back(std::move(kids));
  }
  void Pop() {
    stack.pop_back();
    bitmaps.pop_back();
    children.pop_back();
    // The parent is read again, as the walker steps back to it.
    const int32_t offset = stack.back();
    stack.pop_back();
    bitmaps.pop_back();
    children.pop_back();
    Read(offset);
  }
};

void BM_SpellerKeystrokes(benchmark::State& state) {
  Data& d = TheData();
  for (auto _ : state) {
    std::vector<double> ours, ref;
    for (int rep = 0; rep < 7; ++rep) {
      uint64_t sum = 0;
      ovnCNLTFile file;
      if (file.Open("\\Bench\\us_map.nlt", 1) != 3) std::abort();
      uint8_t flags[256];
      ours.push_back(Seconds([&] {
        for (const std::string& k : d.keys) {
          sum += static_cast<uint64_t>(file.NextCharsType1(k.c_str(), flags));
          sum += file.GetNameCount();
        }
      }));
      benchmark::DoNotOptimize(sum);
      Reference r{::open(d.host.c_str(), O_RDONLY), {}, {}, {}, 0};
      ref.push_back(Seconds([&] {
        r.Read(d.roots[0]);
        size_t depth = 0;
        for (const std::string& k : d.keys) {
          if (k.size() > depth) {
            const int rank = nlttest::AlphabetRank(k.back());
            const uint64_t bitmap = r.bitmaps.back();
            const int slot = std::popcount(bitmap & ((uint64_t{1} << rank) - 1));
            r.Read(r.children.back()[static_cast<size_t>(slot)]);
          } else {
            r.Pop();
          }
          depth = k.size();
        }
      }));
      ::close(r.fd);
      benchmark::DoNotOptimize(r.sum);
    }
    const double o = Median(ours), rf = Median(ref);
    state.counters["ratio"] = o / rf;
    state.counters["limit"] = 2.0;
    state.counters["reference_ms"] = rf * 1e3;
    state.SetIterationTime(o);
  }
}
BENCHMARK(BM_SpellerKeystrokes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
