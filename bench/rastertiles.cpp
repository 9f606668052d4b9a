// bench-links: mapengine_maps mapengine_testsupport
// Raster tiles of a registered layer, each against a reference measured in
// the same run (median of several rounds, alternating):
// - the registry's tile query (FindTiles: group choice, collection, gap
//   check, sort) for a view its chosen group covers, against that group's
//   CollectTiles alone: held to 1.5x;
// - reading those tiles through the engine (tile index through the block
//   cache, engine files over the file hooks) against pread of the same byte
//   ranges of the same volume file: held to 2x.
// The layer: 1-degree tiles of 256 x 256 pixels over 16 x 16 degrees, 4 KB
// per tile; the view: 7 x 7 degrees inside it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "kx/enginefile.h"
#include "kx/enginelock.h"
#include "kx/fileservice.h"
#include "kx/maps/layerregistry.h"
#include "kxtest/mapfiles.h"
#include "benchstats.h"

namespace {

constexpr uint32_t kTileBytes = 4096;
constexpr int kRounds = 9;

struct Layer {
  kxtest::DeviceRoot root;
  kxCLayerImageRegistry* registry = nullptr;
  std::string volumeHost;
  Layer() {
    static kxFileHooks_t hooks{};
    kxEngineLockTableInitStandalone();
    kxGetEngineFileHooks(&hooks);
    kxCEngineFile::InstallHooks(&hooks);
    kxSetFileHooks(&hooks);
    kxtest::TlmDesc d;
    d.pixelsA = d.pixelsB = 256;
    d.withBounds = true;
    d.west = d.south = 0;
    d.east = d.north = 16;
    d.maxEntries = 32;
    kxtest::Bytes volume;
    for (int32_t c = 180; c < 196; ++c)
      for (int32_t r = 90; r < 106; ++r) {
        d.tiles.push_back({c, r, 0, static_cast<uint32_t>(volume.size())});
        kxtest::PutLE32(volume, kTileBytes);
        volume.resize(volume.size() + kTileBytes, static_cast<uint8_t>(c ^ r));
      }
    root.Write("\\Bench\\topo.tlm", kxtest::BuildTlm(d));
    root.Write("\\Bench\\topo.a00", volume);
    volumeHost = root.Host() + "/Bench/topo.a00";
    registry = kxCLayerImageRegistry::Instance();
    registry->AddLayerImage("\\Bench\\topo");
  }
  ~Layer() { kxCLayerImageRegistry::Destroy(); }
};

Layer& layer() {
  static Layer l;
  return l;
}

const kxTileBox_t kView = {2.5, 9.5, 2.5, 9.5};
const double kWant = 1.0 / 256;

template <class F>
double TimeNs(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

void BM_RasterFindTilesAgainstCollect(benchmark::State& state) {
  kxCLayerImageRegistry* r = layer().registry;
  kxLayerGroup* group = r->GetGroup(0);
  kxRasterTileSet set;
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> find, collect;
    for (int i = 0; i < kRounds; ++i) {
      find.push_back(TimeNs([&] { r->FindTiles(kView, kWant, kWant, set, true); }));
      collect.push_back(TimeNs([&] {
        std::vector<std::unique_ptr<kxRasterTile>> tiles;
        kxCBoxList gaps;
        group->CollectTiles(kView, tiles, gaps);
        benchmark::DoNotOptimize(tiles.data());
      }));
    }
    ratio = Median(find) / Median(collect);
  }
  state.counters["tiles"] = set.GetCount();
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 1.5;
}
BENCHMARK(BM_RasterFindTilesAgainstCollect)->Unit(benchmark::kMicrosecond);

void BM_RasterTileReadAgainstPread(benchmark::State& state) {
  kxCLayerImageRegistry* r = layer().registry;
  kxRasterTileSet set;
  r->FindTiles(kView, kWant, kWant, set, true);
  std::vector<std::pair<uint32_t, uint32_t>> ranges;  // data offset, length
  for (int32_t i = 0; i < set.GetCount(); ++i)
    ranges.push_back({set.GetTile(i)->offset + 4, kTileBytes});
  const int fd = ::open(layer().volumeHost.c_str(), O_RDONLY);
  std::vector<uint8_t> buffer(kTileBytes);
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> engine, direct;
    for (int i = 0; i < kRounds; ++i) {
      engine.push_back(TimeNs([&] {
        for (int32_t t = 0; t < set.GetCount(); ++t) {
          kxRasterTile* tile = set.GetTile(t);
          if (tile->Open() != 1) continue;
          tile->Read(buffer.data(), kTileBytes);
          tile->Close();
        }
        benchmark::DoNotOptimize(buffer.data());
      }));
      direct.push_back(TimeNs([&] {
        for (const auto& [at, n] : ranges)
          benchmark::DoNotOptimize(::pread(fd, buffer.data(), n, static_cast<off_t>(at)));
      }));
    }
    ratio = Median(engine) / Median(direct);
  }
  ::close(fd);
  state.counters["tiles"] = static_cast<double>(ranges.size());
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 2.0;
}
BENCHMARK(BM_RasterTileReadAgainstPread)->Unit(benchmark::kMicrosecond);

}  // namespace
