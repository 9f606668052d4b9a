// bench-links: mapengine_layers mapengine_dbwriter
// Map layer data against plain loops over the same bytes, measured in the
// same run (median of 15 repetitions of each side, taken in turn: the
// machine is shared and one side alone would catch its load swings):
//  - layer cursor Next over a whole-layer selection in mode 3 (no decoding)
//    against a plain loop doing Next's job without the cursor (held to 3x):
//    block by block (those whose box meets the selection), every live record
//    of the block's record table in memory, its box tested against the same
//    selection rectangle, and the record handed out (its reference and
//    bytes) to the same consumer;
//  - Next in mode 0 (decode and area test per object) against a loop that
//    runs the same box decoder over the same records (held to 4x);
//  - reading a packed block (kxDataBlockRead) against unpacking its bytes
//    alone (kxUnpackBlock; held to 1.5x).
// Counters: "ratio" (ours / reference) and "limit".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <vector>

#include "blocks/blockfile.h"
#include "blocks/unpack.h"
#include "ce/bytes.h"
#include "dbwriter/block_writers.h"
#include "kx/enginelock.h"
#include "kx/heap.h"
#include "kx/layers/blocklistindex.h"
#include "kx/layers/decoder.h"
#include "kx/layers/layertable.h"
#include "kx/ossvc.h"
#include "kx/platformsvc.h"
#include "benchstats.h"

namespace {

using Bytes = std::vector<uint8_t>;

class MemoryFile : public kxIBlockFile {
 public:
  explicit MemoryFile(Bytes d) : data(std::move(d)) {}
  bool Open() override { return true; }
  void Close() override {}
  int64_t Size() override { return static_cast<int64_t>(data.size()); }
  int32_t ReadAt(int64_t at, void* out, int32_t n) override {
    if (at < 0 || at > static_cast<int64_t>(data.size())) return -1;
    n = static_cast<int32_t>(std::min<int64_t>(n, static_cast<int64_t>(data.size()) - at));
    std::memcpy(out, data.data() + at, static_cast<size_t>(n));
    return n;
  }
  Bytes data;
};

int32_t BoxArea(kxCRecordDecoder* d, const kxDblBox_t& q, int32_t* inside) {
  double b[4];
  kxRecordBoxToDegrees(b, d);
  if (inside) *inside = b[0] >= q.xmin && b[2] <= q.xmax && b[1] >= q.ymin && b[3] <= q.ymax;
  return b[0] <= q.xmax && b[2] >= q.xmin && b[1] <= q.ymax && b[3] >= q.ymin;
}

kxCRecordDecoder* MakeBox() {
  kxCRecordDecoder* d = kxCRecordDecoder::Allocate(sizeof(kxCRecordDecoder));
  if (!d || !kxCRecordDecoder::Init(d, 3)) return nullptr;
  d->recordType = 15;
  kxCRecordDecoder::Push(d, kxChainArea, reinterpret_cast<void*>(&BoxArea));
  return d;
}

// Uncompressed block of `n` records in a row with 8-byte payloads.
Bytes RawBlock(int32_t x0, uint16_t n) {
  Bytes out;
  ce::append_le16(out, n);
  ce::append_le16(out, 0);
  for (uint16_t i = 0; i < n; ++i) {
    ce::append_le16(out, 18 + 8);
    out.push_back(0x50);  // int32 minima, u16 offsets
    ce::append_le32(out, static_cast<uint32_t>(x0 + i * 10));
    ce::append_le32(out, static_cast<uint32_t>(i * 3));
    ce::append_le16(out, 5);
    ce::append_le16(out, 5);
    for (int k = 0; k < 8; ++k) out.push_back(static_cast<uint8_t>(i + k));
  }
  return out;
}

struct Layer {
  std::vector<uint8_t> region = std::vector<uint8_t>(64u << 20);
  MemoryFile file{{}};
  kxCBlockListSource source;
  kxCLayerTable* map = nullptr;
  Bytes header;
  std::vector<const uint8_t*> records;  // the same records, for the plain loops
  std::vector<const kxCDataBlock*> blocks;

  Layer() {
    kxEngineLockTableInitStandalone();
    kxCMutexTable::SetService(kxCPlatformServices::Sync());
    kxHeapConfig_t heap{};
    heap.regionStart = region.data();
    heap.regionEnd = region.data() + region.size();
    kxMemConfigure(&heap, 0xFFFFFFFFu);
    kxLayerLockPoolInit(5);
    kxRegisterDecoderType(15, &MakeBox);
    // 64 blocks of 200 records side by side.
    for (int b = 0; b < 64; ++b) {
      Bytes raw = RawBlock(b * 2000, 200);
      source.entries.push_back({static_cast<uint32_t>(file.data.size()),
                                static_cast<uint32_t>(raw.size()),
                                {b * 2000, 0, b * 2000 + 1995, 602}});
      file.data.insert(file.data.end(), raw.begin(), raw.end());
    }
    source.file = &file;
    // The layer's header comes from a fast-cache entry (short form).
    header.assign(92, 0);
    std::memcpy(header.data(), "MHGO", 4);
    ce::put_le32(&header[4], 1);
    ce::put_le16(&header[8], 1);
    auto f32 = [&](size_t at, float v) { ce::put_le32(&header[at], std::bit_cast<uint32_t>(v)); };
    f32(10, 0);
    f32(14, 128000);
    f32(18, 0);
    f32(22, 1000);
    ce::put_le32(&header[28], 1);
    ce::put_le64(&header[32], std::bit_cast<uint64_t>(1.0));
    ce::put_le64(&header[40], std::bit_cast<uint64_t>(1.0));
    ce::put_le32(&header[64], 128000);
    ce::put_le32(&header[68], 1000);
    header[72] = 15;
    map = kxCLayerTable::Create(1, nullptr);
    map->fastCache = header.data();
    map->fastCacheSize = 92;
    map->fastCacheEntry = 92;
    map->indexOps = {&kxCBlockListIndex::Create, &kxCBlockListIndex::IndexValue, &source};
    map->AddLayer(nullptr);
    for (uint32_t b = 1; b <= source.entries.size(); ++b) {
      kxCDataBlock* block = source.Block(map, b);
      blocks.push_back(block);
      for (uint32_t r = 1; r <= block->total; ++r) records.push_back(block->Record(r));
    }
  }
  kxCLayerCursor* Cursor() { return map->GetLayer(0); }
};

Layer& TheLayer() {
  static Layer layer;
  return layer;
}

constexpr int kRepetitions = 15;

void Report(benchmark::State& state, double ours, double reference, double limit) {
  state.counters["ratio"] = ours / reference;
  state.counters["limit"] = limit;
  state.counters["reference_ms"] = reference * 1e3;
  state.SetIterationTime(ours);
}

// The record's box in layer units, as the expanded record holds it.
kxIntRect_t BoxOf(const uint8_t* r) {
  return {static_cast<int32_t>(ce::get_le32(r + 4)), static_cast<int32_t>(ce::get_le32(r + 8)),
          static_cast<int32_t>(ce::get_le32(r + 12)), static_cast<int32_t>(ce::get_le32(r + 16))};
}

bool Meets(const kxIntRect_t& a, const kxIntRect_t& b) {
  return a.xmin <= b.xmax && a.xmax >= b.xmin && a.ymin <= b.ymax && a.ymax >= b.ymin;
}

// Each side of a comparison is a function of its own, so that instruction
// counts (callgrind) can be taken per side.
[[gnu::noinline]] int64_t CursorPasses(Layer& L, int32_t mode, int passes) {
  const double all[4] = {0, 128000, 0, 1000};
  int64_t sum = 0;
  for (int pass = 0; pass < passes; ++pass) {
    kxCLayerCursor* c = L.Cursor();
    c->SelectArea(all, mode, nullptr);
    kxObjectRef r{};
    const uint8_t* rec = nullptr;
    while (c->Next(&r, &rec, nullptr)) sum += r.record + rec[4];
  }
  return sum;
}

[[gnu::noinline]] int64_t ReferencePasses(Layer& L, const kxIntRect_t& area, int passes) {
  const uint16_t mapSlot = L.Cursor()->mapSlot;
  const int16_t layerId = L.Cursor()->info->layerId;
  int64_t sum = 0;
  for (int pass = 0; pass < passes; ++pass)
    for (size_t b = 0; b < L.blocks.size(); ++b) {
      if (!Meets(L.source.entries[b].box, area)) continue;
      const kxCDataBlock* block = L.blocks[b];
      uint8_t* const* table = block->index->records;
      for (uint32_t n = 1; n <= block->total; ++n) {
        const uint8_t* rec = table[n];
        if (!rec || !Meets(BoxOf(rec), area)) continue;
        kxObjectRef r;
        r.mapSlot = mapSlot;
        r.layerId = layerId;
        r.block = static_cast<uint32_t>(b + 1);
        r.record = n;
        benchmark::DoNotOptimize(r);
        sum += r.record + rec[4];
      }
    }
  return sum;
}

[[gnu::noinline]] int64_t DecodingReference(Layer& L, kxCRecordDecoder* d, const kxDblBox_t& q) {
  int64_t sum = 0;
  uint32_t n = 0;
  for (const uint8_t* rec : L.records) {
    ++n;
    if (d &&
        !(kxCRecordDecoder::Decode(d, rec, 1, 1, n) && kxCRecordDecoder::AreaTest(d, q, nullptr)))
      continue;
    sum += n + rec[4];
  }
  return sum;
}

void NextAgainstPlainLoop(benchmark::State& state, int32_t mode, double limit) {
  Layer& L = TheLayer();
  const double all[4] = {0, 128000, 0, 1000};
  const kxDblBox_t q{0, 128000, 0, 1000};
  // The selection's rectangle in layer units, as the cursor computes it.
  kxIntRect_t area{};
  {
    kxCLayerCursor* c = L.Cursor();
    c->SelectArea(all, mode, nullptr);
    area = c->selection->area;
    c->Reset();
  }
  // A whole-layer pass in mode 3 is short: ten of them make each side.
  const int passes = mode == 3 ? 10 : 1;
  for (auto _ : state) {
    std::vector<double> ours, ref;
    for (int rep = 0; rep < kRepetitions; ++rep) {
      int64_t sum = 0;
      ours.push_back(Seconds([&] { sum = CursorPasses(L, mode, passes); }));
      benchmark::DoNotOptimize(sum);
      kxCRecordDecoder* d = mode == 0 ? kxCRecordDecoder::Create(15) : nullptr;
      if (d) {
        L.map->BindLayer(*L.Cursor()->info);
        kxCRecordDecoder::SetMap(d, L.map);
      }
      if (mode == 3)
        ref.push_back(Seconds([&] { sum = ReferencePasses(L, area, passes); }));
      else
        ref.push_back(Seconds([&] { sum = DecodingReference(L, d, q); }));
      benchmark::DoNotOptimize(sum);
      kxCRecordDecoder::Destroy(d);
    }
    Report(state, Median(ours), Median(ref), limit);
  }
}

void BM_LayerNextMode3(benchmark::State& state) { NextAgainstPlainLoop(state, 3, 3.0); }
BENCHMARK(BM_LayerNextMode3)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LayerNextMode0(benchmark::State& state) { NextAgainstPlainLoop(state, 0, 4.0); }
BENCHMARK(BM_LayerNextMode0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

[[gnu::noinline]] void ReadPacked(Layer& L, MemoryFile& file, uint32_t length,
                                  const kxCUnpackTable& table, int times) {
  for (int k = 0; k < times; ++k) {
    kxCDataBlock* b = kxDataBlockRead(L.map, &file, 0, length | 0x80000000u, 0, nullptr, &table);
    benchmark::DoNotOptimize(b);
    kxDataBlockRelease(b);
  }
}

[[gnu::noinline]] void UnpackOnly(const Bytes& packed, std::vector<uint8_t>& out,
                                  const kxCUnpackTable& table, int times) {
  for (int k = 0; k < times; ++k) {
    benchmark::DoNotOptimize(kxUnpackBlock(packed.data(), static_cast<uint32_t>(packed.size() - 4),
                                           out.data(), static_cast<uint32_t>(out.size()), &table,
                                           true));
  }
}

void BM_PackedBlockRead(benchmark::State& state) {
  Layer& L = TheLayer();
  std::vector<std::pair<int32_t, int>> lengths;
  for (int c = 0; c < 256; ++c) lengths.push_back({c, c < 16 ? 5 : 9});
  lengths.push_back({256, 9});
  dbw::PackCode code(lengths, {});
  MemoryFile tableFile(code.TableFile());
  kxCUnpackTable table;
  kxCUnpackTable::Load(&tableFile, &table);
  Bytes raw = RawBlock(0, 2000);
  Bytes packed = code.Pack(std::vector<int32_t>(raw.begin(), raw.end()));
  ce::append_le32(packed, static_cast<uint32_t>(raw.size()));
  MemoryFile file(packed);
  std::vector<uint8_t> out(raw.size());
  // One read takes a fraction of a scheduler slice: the sides take turns
  // read by read (20 of each per repetition), so that both meet the same
  // load.
  const uint32_t length = static_cast<uint32_t>(packed.size());
  for (auto _ : state) {
    std::vector<double> ours, ref;
    for (int k = 0; k < 20 * kRepetitions; ++k) {
      ours.push_back(Seconds([&] { ReadPacked(L, file, length, table, 1); }));
      ref.push_back(Seconds([&] { UnpackOnly(packed, out, table, 1); }));
    }
    Report(state, 20 * Median(ours), 20 * Median(ref), 1.5);
  }
}
BENCHMARK(BM_PackedBlockRead)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
