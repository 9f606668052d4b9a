// bench-links: mapengine_terrain z
// Terrain against plain references over the same data, measured in the same
// run (median of 7 repetitions of each side):
//  - unpacking and decoding a 128 x 128 tile against zlib's uncompress of
//    the same samples (held to 3x);
//  - drawing a view's contour lines (fetch, conversion, triangles, sink) on
//    a 480 x 272 screen sampled every 4 pixels over hills with 100 m lines
//    (some 8 pixels apart on the slopes) against plain bilinear sampling of
//    the same lattice from its working grid (held to 4x).
// Both sides are timed in the thread's CPU time, so the scheduling of a
// busy machine stays out of the ratio.
// Counters: "ratio" (ours / reference) and "limit".
#include <benchmark/benchmark.h>
#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "ce/bytes.h"
#include "ce/files.h"
#include "kx/enginefile.h"
#include "kx/enginelock.h"
#include "kx/fileservice.h"
#include "kx/heap.h"
#include "kx/terrain/blockwriter.h"
#include "kx/terrain/contour.h"
#include "kx/terrain/tilecodec.h"
#include "benchstats.h"

namespace {

// The calling thread's CPU time of one call.
template <class F>
double CpuSeconds(F&& f) {
  timespec t0{}, t1{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
  f();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
  return static_cast<double>(t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) * 1e-9;
}

void Report(benchmark::State& state, double ours, double reference, double limit) {
  state.counters["ratio"] = ours / reference;
  state.counters["limit"] = limit;
  state.counters["reference_ms"] = reference * 1e3;
  state.SetIterationTime(ours);
}

// Hills with a little noise, as elevation tiles look.
int32_t Height(int32_t x, int32_t y) {
  const uint32_t h = static_cast<uint32_t>(x * 7919 + y * 104729) * 2654435761u;
  return 900 + static_cast<int32_t>(400 * std::sin(x / 23.0) * std::cos(y / 31.0)) + 3 * x / 4 +
         static_cast<int32_t>(h >> 30);
}

void BM_TileDecode(benchmark::State& state) {
  kxTileDecodeSetup(kxTileEdge, kxTileEdge);
  std::vector<int16_t> tile(kxTileEdge * kxTileEdge);
  for (int32_t y = 0; y < kxTileEdge; ++y)
    for (int32_t x = 0; x < kxTileEdge; ++x)
      tile[x + kxTileEdge * y] = static_cast<int16_t>(Height(x, y));
  std::vector<uint8_t> stream, packed;
  kxTileEncode(tile.data(), stream);
  kxTilePack(stream.data(), static_cast<uint32_t>(stream.size()), packed);
  std::vector<uint8_t> raw;
  for (int16_t v : tile) ce::append_le16(raw, static_cast<uint16_t>(v));
  std::vector<uint8_t> z(compressBound(static_cast<uLong>(raw.size())));
  uLongf zsize = static_cast<uLongf>(z.size());
  compress2(z.data(), &zsize, raw.data(), static_cast<uLong>(raw.size()), 6);

  std::vector<uint8_t> unpacked(65536), inflated(raw.size());
  std::vector<int16_t> out(tile.size()), work(tile.size());
  constexpr int32_t kRounds = 200;
  for (auto _ : state) {
    std::vector<double> ours, ref;
    for (int rep = 0; rep < 7; ++rep) {
      ours.push_back(CpuSeconds([&] {
        for (int32_t i = 0; i < kRounds; ++i) {
          const int32_t n = kxTileUnpack(packed.data(), static_cast<uint32_t>(packed.size()),
                                         unpacked.data(), static_cast<uint32_t>(unpacked.size()));
          kxTileDecode(unpacked.data(), static_cast<uint32_t>(n), out.data(), work.data());
          benchmark::DoNotOptimize(out.data());
        }
      }));
      ref.push_back(CpuSeconds([&] {
        for (int32_t i = 0; i < kRounds; ++i) {
          uLongf size = static_cast<uLongf>(inflated.size());
          uncompress(inflated.data(), &size, z.data(), zsize);
          benchmark::DoNotOptimize(inflated.data());
        }
      }));
    }
    if (out != tile) state.SkipWithError("the tile did not round-trip");
    state.counters["packed_bytes"] = static_cast<double>(packed.size());
    state.counters["zlib_bytes"] = static_cast<double>(zsize);
    Report(state, Median(ours), Median(ref), 3.0);
  }
}
BENCHMARK(BM_TileDecode)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A set of one block of 4 x 4 tiles in a device root of the benchmark's own.
struct Terrain {
  std::vector<uint8_t> region = std::vector<uint8_t>(32u << 20);
  kxFileHooks_t hooks{};
  std::filesystem::path root;
  kxTerrainWorkspace_t ws;
  kxCTerrainSets sets;
  kxCTerrainGrid grid;
  kxCContourView view{&grid};

  Terrain() {
    kxEngineLockTableInitStandalone();
    kxGetEngineFileHooks(&hooks);
    kxCEngineFile::InstallHooks(&hooks);
    kxHeapConfig_t heap{};
    heap.regionStart = region.data();
    heap.regionEnd = region.data() + region.size();
    kxMemConfigure(&heap, 0xFFFFFFFFu);
    root = std::filesystem::temp_directory_path() /
           ("terrain-bench-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(root / "Terrain");
    ce::set_device_root(root.string());
    kxTerrainBlockDesc_t desc;
    desc.across = desc.down = 4;
    desc.highest = 2000;
    desc.height = Height;
    Write("Terrain/a.blx", kxTerrainBuildBlock(desc));
    const std::string ini =
        "[BLX0]\r\ntotal_blx_scale=1 1\r\n0=a.blx\r\nscales=1000\r\nscale_range=0 1000000\r\n"
        "params=100 300 0\r\nmemory=16 16 16 256\r\n";
    Write("Terrain/topo3d.ini", std::vector<uint8_t>(ini.begin(), ini.end()));
    ws.folder = "\\Terrain\\";
    ws.sources.push_back({1, ""});
    kxTerrainLoadConfig(ws, nullptr, sets);
    kxTerrainSetsUse(sets, 0);
    kxTerrainGridCreate(grid, &sets);
    // A 480 x 272 screen, one pixel a cell, its top-left at set cell (150, 600).
    const double cell = 1.0 / 1024;
    kxTerrainTransformSetView(*sets.transform, 1024, 0, 0, -1024, 10.0 + 22 * cell,
                              45.0 + 472 * cell);
    int32_t sx[2], sy[2];
    kxContourLatticeSteps(*sets.transform, 4, sx, sy);
    kxContourSetLattice(view, sx, sy, 4, 0);
    const int32_t clip[4] = {0, 0, 480, 272};
    kxContourSetClip(view, clip);
    kxContourPrepare(view, Screen());
    kxContourSetStep(view, 100 << 12);  // lines some 8 pixels apart on the slopes
  }
  ~Terrain() {
    kxContourRelease(view);
    kxTerrainGridRelease(grid);
    kxTerrainSetsFree(sets);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  void Write(const char* name, const std::vector<uint8_t>& data) {
    std::ofstream f(root / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  static kxTerrainView_t Screen() {
    return {150 * 4096, 600 * 4096, 480 * 4096, 0, 0, -272 * 4096};
  }
};

int64_t g_segments = 0;
void CountSegment(void*, const int32_t*, const int32_t*, int32_t) { ++g_segments; }

void BM_ContourDraw(benchmark::State& state) {
  Terrain t;
  if (t.ws.loaded != 1) {
    state.SkipWithError("the terrain did not load");
    return;
  }
  kxContourSetSegmentSink(CountSegment, nullptr);
  constexpr int32_t kRounds = 20;
  for (auto _ : state) {
    std::vector<double> ours, ref;
    int32_t columns = 0, rows = 0;
    for (int rep = 0; rep < 7; ++rep) {
      g_segments = 0;
      ours.push_back(CpuSeconds([&] {
        for (int32_t i = 0; i < kRounds; ++i) kxContourDraw(t.view, Terrain::Screen(), false);
      }));
      // The same lattice as the last drawing placed, sampled bilinearly.
      kxTerrainLattice_t lat;
      std::vector<int32_t> values(static_cast<size_t>(t.view.capacity));
      const kxTerrainView_t placed = t.view.view;
      columns = placed.ax / (t.view.stepXx / 64) + 1;
      rows = placed.by / (t.view.stepYy / 64) + 1;
      ref.push_back(CpuSeconds([&] {
        for (int32_t i = 0; i < kRounds; ++i) {
          lat.values = values.data();
          lat.columns = columns;
          lat.rows = rows;
          t.grid.work.SampleLattice(placed, lat, false, false);
          benchmark::DoNotOptimize(values.data());
        }
      }));
    }
    state.counters["segments"] = static_cast<double>(g_segments / kRounds);
    state.counters["samples"] = static_cast<double>(columns * rows);
    Report(state, Median(ours), Median(ref), 4.0);
  }
  kxContourSetSegmentSink(nullptr, nullptr);
}
BENCHMARK(BM_ContourDraw)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
