// bench-links: mapengine_maps mapengine_decoders mapengine_testsupport
// The map set against plain work over the same bytes, measured in the same
// run (median of 7 repetitions of each side):
//  - decoding line records (kxCLineDecoder through the decoder frame, the
//    points summed) against a plain loop that sums the same 8-bit deltas
//    (held to 3x);
//  - loading a generated set of 3 maps and 300 layers (configuration,
//    layer table, drawing set-up) against reading every file of the set
//    once through the engine's file hooks (held to 10x).
// Counters: "ratio" (ours / reference) and "limit".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "kx/decoders/linedecoders.h"
#include "kx/decoders/segmentdecoders.h"
#include "kx/enginelock.h"
#include "kx/fileservice.h"
#include "kx/heap.h"
#include "kx/imagepath.h"
#include "kx/layers/layerdata.h"
#include "kx/layers/layertable.h"
#include "kx/maps/mapset.h"
#include "kx/platformsvc.h"
#include "kxtest/mapfiles.h"
#include "benchstats.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Times f seven times with Seconds and returns the fourth smallest time, so up to three slow runs
// cannot pull the result up. The index 3 belongs to the 7 in the loop: change both together. A
// total that f builds has to be reset inside f.
template <class F>
double Median(F&& f) {
  std::vector<double> t;
  for (int i = 0; i < 7; ++i) t.push_back(Seconds(f));
  std::sort(t.begin(), t.end());
  return t[3];
}

// The time handed to the library is the median of our side alone, in seconds, so benchmarks that
// call this are registered with UseManualTime.
void Report(benchmark::State& state, double ours, double reference, double limit) {
  state.counters["ratio"] = ours / reference;
  state.counters["limit"] = limit;
  state.counters["reference_ms"] = reference * 1e3;
  state.SetIterationTime(ours);
}

// ---- line decoding ----

constexpr int kLines = 20000;
constexpr int kPoints = 60;

// Input for BM_LineDecoding, built once. The engine heap is placed inside region, so that vector
// has to keep its size and outlive table and whatever else the engine allocates from it.
struct Lines {
  std::vector<uint8_t> region = std::vector<uint8_t>(16u << 20);
  std::vector<Bytes> records;
  kxCLayerTable* table = nullptr;

  Lines() {
    kxEngineLockTableInitStandalone();
    kxHeapConfig_t heap{};
    heap.regionStart = region.data();
    heap.regionEnd = region.data() + region.size();
    kxMemConfigure(&heap, 0xFFFFFFFFu);
    kxRegisterAllRecordDecoders();
    table = kxCLayerTable::Create(1, nullptr);
    // The benchmark compares decoded coordinates with the raw stored integers, so this transform
    // has to leave them unchanged.
    table->transform = {1, 1, 0, 0};
    uint32_t seed = 7;
    for (int l = 0; l < kLines; ++l) {
      // Each record comes to 150 bytes: 20 leading bytes, two single bytes and the point count
      // make 24, the first point takes 8, and the other 59 points take 2 bytes each. The length
      // goes into the first two bytes last, once the total is known.
      Bytes r(20, 0);
      r.push_back(7);
      r.push_back(1);
      ce::append_le16(r, kPoints);  // mode 0: absolute first point
      ce::append_le32(r, static_cast<uint32_t>(l));
      ce::append_le32(r, static_cast<uint32_t>(2 * l));
      for (int p = 1; p < kPoints; ++p) {
        seed = seed * 1103515245u + 12345u;
        r.push_back(static_cast<uint8_t>(seed >> 16));
        r.push_back(static_cast<uint8_t>(seed >> 24));
      }
      ce::put_le16(r.data(), static_cast<uint16_t>(r.size()));
      records.push_back(std::move(r));
    }
  }
};

void BM_LineDecoding(benchmark::State& state) {
  static Lines L;
  // L has to exist first, since its constructor registers the decoders. The cast to kxCLineDecoder
  // below relies on type 13 being the line decoder.
  kxCRecordDecoder* d = kxCRecordDecoder::Create(13);
  kxCRecordDecoder::SetMap(d, L.table);
  // As a loaded layer lends it: the line scratch area.
  kxCLayerData data{};
  kxLayerDataSizeScratch(&data, kxLayerLineScratchBytes, kxLayerAreaScratchBytes);
  d->layerData = &data;
  int64_t ours = 0, plain = 0;
  for (auto _ : state) {
    const double a = Median([&] {
      // Reset on each of the seven runs, so the total left behind is that of one pass.
      ours = 0;
      for (const Bytes& r : L.records) {
        kxCRecordDecoder::Decode(d, r.data(), 0, 1, 1);
        const auto* line = static_cast<const kxCLineDecoder*>(d);
        for (uint16_t i = 0; i < line->pointCount; ++i)
          ours += line->points[i].x + line->points[i].y;
      }
    });
    const double b = Median([&] {
      plain = 0;
      for (const Bytes& r : L.records) {
        const uint8_t* p = r.data() + 24;
        int32_t x = static_cast<int32_t>(ce::get_le32(p)),
                y = static_cast<int32_t>(ce::get_le32(p + 4));
        plain += x + y;
        p += 8;
        for (int i = 1; i < kPoints; ++i, p += 2) {
          // The cast keeps the sign: byte 204 moves x by -52, where the unsigned byte would move
          // it by 204. Each point adds the running position, not the delta, because the decoder
          // delivers absolute points.
          x += static_cast<int8_t>(p[0]);
          y += static_cast<int8_t>(p[1]);
          plain += x + y;
        }
      }
    });
    benchmark::DoNotOptimize(ours);
    benchmark::DoNotOptimize(plain);
    // Equal sums show that both sides read the same points; otherwise the ratio would compare
    // different work.
    if (ours != plain) state.SkipWithError("the sums differ");
    Report(state, a, b, 3.0);
  }
  // The decoder holds a pointer to data, so it goes before the scratch area is released.
  kxCRecordDecoder::Destroy(d);
  kxLayerDataRelease(&data);
}
BENCHMARK(BM_LineDecoding)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- loading ----

constexpr const char* kImage = "\\Maps\\Bench.imi";

Bytes LayerHeader(int16_t id) {
  Bytes h(88, 0);
  std::memcpy(h.data(), "MHGO", 4);
  ce::put_le32(&h[4], 1);
  ce::put_le16(&h[8], static_cast<uint16_t>(id));
  const float b[4] = {0, 10, 0, 10};
  for (int i = 0; i < 4; ++i) ce::put_le32(&h[10 + 4 * i], std::bit_cast<uint32_t>(b[i]));
  ce::put_le32(&h[28], 1);
  ce::put_le64(&h[32], std::bit_cast<uint64_t>(1.0));
  ce::put_le64(&h[40], std::bit_cast<uint64_t>(1.0));
  h[72] = 13;
  return h;
}

void BM_LoadSet(benchmark::State& state) {
  std::vector<uint8_t> region(32u << 20);
  kxHeapConfig_t heap{};
  heap.regionStart = region.data();
  heap.regionEnd = region.data() + region.size();
  kxEngineLockTableFreeStandalone();
  kxEngineLockTableClear();
  kxMemConfigure(&heap, 0xFFFFFFFFu);
  kxtest::DeviceRoot root;
  std::vector<kxtest::ImageMember> members;
  std::vector<std::string> names;
  const char* maps[3] = {"base", "adda", "addb"};
  for (const char* m : maps) {
    kxtest::IniSection layers{"LAYERS", {{"NUMBER", "100"}}};
    for (int i = 0; i < 100; ++i) {
      const std::string base = std::string(m) + std::to_string(i);
      // For map base and i = 7 this adds key 7 with the value "n7 base7", and the two members
      // below are base7.lay and base7.clt. NUMBER has to match the loop count.
      layers.keys.push_back({std::to_string(i), "n" + std::to_string(i) + " " + base});
      members.push_back({base + ".lay", LayerHeader(static_cast<int16_t>(i))});
      members.push_back({base + ".clt", Bytes(8, 0)});
    }
    const std::string text = kxtest::BuildIni({layers,
                                               {"LIMITRECTANGLE", {{"BOUNDRECT", "0 10 0 10"}}},
                                               {"MAP_INFO", {{"BND_BOX", "0 10 0 10"}}}});
    members.push_back({std::string(m) + ".ini", Bytes(text.begin(), text.end())});
  }
  // Three maps of 100 layer pairs and one ini each give 603 names, so the plain side goes through
  // the same files that the image holds.
  for (const auto& m : members) names.push_back(m.name);
  root.Write(kImage, kxtest::BuildMapImage(members));
  kxCMapSet* set = kxCMapSet::Create(kxEngineConfig_t{}, nullptr, 0);
  if (!set || ImageMount::Mount(kImage) < 0) {
    state.SkipWithError("no map set");
    return;
  }
  kxMapEntry_t entries[3];
  for (int i = 0; i < 3; ++i) entries[i].Set((std::string(maps[i]) + ".ini").c_str(), "", kImage);
  int32_t result = 0;
  uint64_t bytes = 0;
  for (auto _ : state) {
    const double a = Median([&] { result = set->Load(entries, 3); });
    const double b = Median([&] {
      bytes = 0;
      const kxFileHooks_t& h = kxActiveFileHooks();
      char path[kxInImagePathSize];
      std::vector<uint8_t> buffer(4096);
      for (const std::string& n : names) {
        ImagePath::Build(kImage, n.c_str(), path);
        const kxFileHandle_t f = h.Open(path);
        if (f.kind == kxFileKindNone) continue;
        int32_t got;
        while ((got = h.Read(f.handle, f.kind, buffer.data(), 4096)) > 0) bytes += got;
        h.Close(f.handle, f.kind);
      }
    });
    if (result != 0 || bytes == 0) state.SkipWithError("the set did not load");
    Report(state, a, b, 10.0);
  }
  kxCMapSet::Delete(set);
  ImageMount::Shutdown();
  kxCPathTable::Clear();
  kxCPlatformServices::Release();
  // Last step, once the set and the mount are gone: region is freed when this function returns.
  kxMemResetHooks();
}
BENCHMARK(BM_LoadSet)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
