// bench-links: shell_core
// The shell's start-up refresh of "Unit.xml" with 40 map images: parse the
// document, read each image's directory and description entry, write
// "UnitOut.xml", flush it and rename it over "Unit.xml". The reference
// moves the same bytes with stdio in the same run: reads the document and
// each image's header, directory and description, writes the document's
// bytes to a second file, flushes it and renames it. The counter is the
// median of the repetitions' ratios; the label says whether it holds
// (within 5x of stdio).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <ce/files.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benchstats.h"
#include "shell/unitrefresh.h"

namespace {

constexpr int kMaps = 40;
constexpr int kRepetitions = 7;

std::string Le32(uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}

// A map image: a tile entry of 64 KiB, then the description entry.
std::string MapImage(int i) {
  const std::string vsf =
      "VERSION=2." + std::to_string(i) +
      "\r\nREGION_ID = EU WEST\r\nVENDOR_ID=Brimstead\r\nBUILD=" + std::to_string(1000 + i) +
      "\r\n";
  std::string tiles(65536, static_cast<char>('a' + i % 26));
  auto entry = [](const char* base, const char* ext, uint32_t offset, uint32_t size) {
    std::string name(16, '\0');
    name.replace(0, std::char_traits<char>::length(base), base);
    name.replace(9, std::char_traits<char>::length(ext), ext);
    return name + Le32(offset) + Le32(size);
  };
  const uint32_t data = 8 + 2 * 24;
  return Le32(2) + Le32(0) + entry("TILES", "DAT", data, static_cast<uint32_t>(tiles.size())) +
         entry("cvg_map", "vsf", data + static_cast<uint32_t>(tiles.size()),
               static_cast<uint32_t>(vsf.size())) +
         tiles + vsf;
}

std::string UnitXml() {
  std::string x =
      "<?xml version='1.0' encoding='UTF-8'?>\r\n<TolvanexGPS>\r\n"
      "\t<ModelName>Ranger 300</ModelName>\r\n\t<ID>7</ID>\r\n"
      "\t<Application ID=\"133\">\r\n\t\t<FileName>Trekmoor.exe</FileName>\r\n"
      "\t\t<Path>\\Trekmoor</Path>\r\n\t</Application>\r\n";
  for (int i = 0; i < kMaps; ++i)
    x += "\t<Data ID=\"" + std::to_string(i) + "\">\r\n\t\t<FileName>map" + std::to_string(i) +
         ".img</FileName>\r\n\t\t<Path>\\HDD\\Maps</Path>\r\n\t\t<Region>XX</Region>\r\n"
         "\t\t<Vendor>V</Vendor>\r\n\t\t<MapVersion>1.0</MapVersion>\r\n\t\t<Build>1</Build>\r\n"
         "\t</Data>\r\n";
  return x + "</TolvanexGPS>\r\n";
}

void Put(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string Slurp(const std::string& path, size_t offset, size_t size) {
  std::string out(size, '\0');
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fseek(f, static_cast<int64_t>(offset), SEEK_SET);
    out.resize(std::fread(out.data(), 1, size, f));
    std::fclose(f);
  }
  return out;
}

// The same bytes with stdio: the document, each image's header, directory
// and description, and the document written, flushed and renamed.
void StdioReference(const std::filesystem::path& root, size_t vsfOffset, size_t vsfSize) {
  const std::string doc = Slurp((root / "Windows" / "Unit.xml").string(), 0, 1 << 20);
  for (int i = 0; i < kMaps; ++i) {
    const std::string image =
        (root / "HDD" / "Maps" / ("map" + std::to_string(i) + ".img")).string();
    benchmark::DoNotOptimize(Slurp(image, 0, 8 + 2 * 24));
    benchmark::DoNotOptimize(Slurp(image, vsfOffset, vsfSize));
  }
  const std::string out = (root / "Windows" / "Copy.xml").string();
  FILE* f = std::fopen(out.c_str(), "wb");
  std::fwrite(doc.data(), 1, doc.size(), f);
  std::fflush(f);
  ::fsync(::fileno(f));
  std::fclose(f);
  std::rename(out.c_str(), (root / "Windows" / "Copy2.xml").c_str());
}

void BM_UnitRefresh40Maps(benchmark::State& state) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("unit_refresh_" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  for (int i = 0; i < kMaps; ++i)
    Put(root / "HDD" / "Maps" / ("map" + std::to_string(i) + ".img"), MapImage(i));
  ce::set_device_root(root.string());
  const size_t vsfOffset = 8 + 2 * 24 + 65536;
  const size_t vsfSize = MapImage(0).size() - vsfOffset;
  UnitRefreshContext context;
  context.facts = {u"400638133393", 1900, 52, 3800};
  std::vector<double> ratios, refreshMs;
  for (auto _ : state) {
    for (int r = 0; r < kRepetitions; ++r) {
      Put(root / "Windows" / "Unit.xml", UnitXml());
      const double ours = Seconds([&] { UnitFileRefresh(context); });
      const double theirs = Seconds([&] { StdioReference(root, vsfOffset, vsfSize); });
      ratios.push_back(ours / theirs);
      refreshMs.push_back(ours * 1000);
    }
  }
  const double ratio = Median(ratios);
  state.counters["refresh_vs_stdio"] = ratio;
  state.counters["refresh_ms"] = Median(refreshMs);
  state.SetLabel(ratio <= 5.0 ? "within 5x of stdio" : "OVER 5x of stdio");
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_UnitRefresh40Maps)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
