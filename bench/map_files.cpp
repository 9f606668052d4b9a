// bench-links: mapscreens mapengine_testsupport
// The map image manager's scan of 300 map image files (200 in the internal
// map folder, 100 image map tiles of ten maps on the card) with their
// grouping under the list headings, against a plain walk of the same
// folders that opens each file and reads its table: held to 4x. Medians of
// alternating rounds in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benchstats.h"
#include "brenlo/appsingletons.h"
#include "ce/bytes.h"
#include "ce/files.h"
#include "kxtest/mapfiles.h"
#include "mapscreens/mapgroups.h"
#include "mapscreens/mapimagemanager.h"

namespace {

// Builds a temporary device tree of small map images, then times the manager's scan and grouping
// against a plain walk of the same files. Device writes the files and points the device root and
// the application paths at them, so it must exist before either side runs and outlive both. Each
// round runs the scan first and the walk second, and the counts left by the last round are
// published beside the median times.
constexpr int kInternal = 200;
constexpr int kTiles = 100;
constexpr int kRounds = 5;

kxtest::Bytes Text(const std::string& s) { return kxtest::Bytes(s.begin(), s.end()); }

class Device {
 public:
  Device() {
    // The process id keeps concurrent runs apart, and the removal clears what an earlier process
    // with the same id may have left.
    m_root = std::filesystem::temp_directory_path() / ("bench_maps_" + std::to_string(::getpid()));
    std::filesystem::remove_all(m_root);
    m_saved = ce::device_root();
    ce::set_device_root(m_root.string());
    for (int i = 0; i < kInternal; ++i)
      Write(m_root / "HDD" / "maps" / ("map" + std::to_string(i) + ".imi"),
            {{"lay_info.ini", Text("MAP_NAME=Map " + std::to_string(i) + "\r\nVERSION=1.0\r\n")}});
    // Ten product names are shared by a hundred tiles: t3, t13 and so on up to t93 all carry
    // "Hills 3", which gives the grouping tiles that belong together.
    for (int i = 0; i < kTiles; ++i)
      Write(m_root / "SDMMC" / "tiles" / ("t" + std::to_string(i) + ".rmp"),
            {{"cvg_map.vsf", Text("MAP_COUNT=1\nPRODUCT=Hills " + std::to_string(i % 10) +
                                  "\nPROVIDER=Survey\n")}});
    AppPaths& p = *AppPaths::Instance();
    // These device paths name the two folders filled above, HDD/maps and SDMMC under the temporary
    // root.
    p.mapData = "\\HDD\\maps\\";
    p.mediaRoot = "\\SDMMC\\";
  }
  ~Device() {
    // The former root is put back before the tree is deleted, so the device root doesn't point at
    // a missing folder.
    ce::set_device_root(m_saved);
    std::filesystem::remove_all(m_root);
  }

 private:
  static void Write(const std::filesystem::path& host,
                    const std::vector<kxtest::ImageMember>& members) {
    kxtest::Bytes bytes = kxtest::BuildMapImage(members);
    kxtest::SetLE32(bytes, 4, static_cast<uint32_t>(members.size()));
    std::filesystem::create_directories(host.parent_path());
    // The stream is a temporary, so the file is flushed and closed by the end of this statement.
    std::ofstream(host, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  std::filesystem::path m_root;
  std::string m_saved;
};

// Every file of the folder and of its subfolders: its table read.
size_t PlainWalk(const std::u16string& folder) {
  size_t entries = 0;
  WIN32_FIND_DATAW data;
  // The folder must end in a backslash, since the pattern and the names found are appended to it
  // directly.
  HANDLE find = FindFirstFileW((folder + u"*.*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    const std::u16string name(data.cFileName);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      entries += PlainWalk(folder + name + u"\\");
      // In a do-while loop, continue still evaluates the condition, so the search moves on to the
      // next name.
      continue;
    }
    HANDLE f = CreateFileW((folder + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) continue;
    uint8_t head[8];
    DWORD got = 0;
    if (ReadFile(f, head, 8, &got, nullptr) && got == 8) {
      const uint32_t n = ce::get_le32(head);
      // A table entry takes 24 bytes: a count of 3 asks for 72. A count above 1000 leaves the
      // table empty and adds nothing; a short read adds just the whole entries that arrived.
      std::vector<uint8_t> table(n <= 1000 ? n * 24 : 0);
      if (ReadFile(f, table.data(), static_cast<DWORD>(table.size()), &got, nullptr))
        entries += got / 24;
    }
    CloseHandle(f);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return entries;
}

void BM_MapScanAndGroups(benchmark::State& state) {
  Device device;
  CMapImageManager& manager = CMapImageManager::Instance();
  double ratio = 0;
  uint32_t presentations = 0, groups = 0;
  size_t entries = 0;
  for (auto _ : state) {
    std::vector<double> scan, walk;
    for (int r = 0; r < kRounds; ++r) {
      scan.push_back(Seconds([&] {
        // The list is created and destroyed inside the timed part, so its release counts towards
        // the scan as well.
        MapPresentationList list = manager.ScanAvailable();
        presentations = list.Count();
        groups = GroupMapsByCategory(list).Count();
      }));
      walk.push_back(
          Seconds([&] { entries = PlainWalk(u"\\HDD\\maps\\") + PlainWalk(u"\\SDMMC\\"); }));
    }
    // With five rounds each median is the third fastest time, so one slow round on either side
    // doesn't move the ratio much.
    ratio = Median(scan) / Median(walk);
    state.counters["scan_ms"] = Median(scan) * 1e3;
    state.counters["walk_ms"] = Median(walk) * 1e3;
  }
  state.counters["presentations"] = presentations;
  state.counters["groups"] = groups;
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 4;
}
BENCHMARK(BM_MapScanAndGroups)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
