// bench-links: mapengine_network
// Segment cost rules on the decoding path: decoding 100,000 type-17 road
// segments with the type-17 record decoder and the routing layers' road
// cost hook installed on the layer data object, against the same decoding
// without the hook, measured in the same run (median of 9 repetitions of
// each side; held to 1.5x). The rule set holds 32 rules on 16 object keys
// spread over the key range, so most segments search the rules and find
// none, and some take two.
// Counters: "ratio" (with hook / without) and "limit".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "ce/bytes.h"
#include "kx/decoders/segmentdecoders.h"
#include "kx/enginelock.h"
#include "kx/heap.h"
#include "kx/layers/layerdata.h"
#include "kx/layers/layertable.h"
#include "kx/network/costhook.h"
#include "kx/routing/planner.h"
#include "kx/routing/segmenthooks.h"
#include "benchstats.h"

namespace {

constexpr uint32_t kSegments = 100000;
constexpr uint32_t kRecordBytes = 42;

std::vector<uint8_t> Records() {
  std::vector<uint8_t> out(size_t{kSegments} * kRecordBytes);
  for (uint32_t i = 0; i < kSegments; ++i) {
    uint8_t* r = &out[size_t{i} * kRecordBytes];
    ce::put_le16(r, kRecordBytes);
    for (int k = 0; k < 4; ++k) ce::put_le32(r + 4 + 4 * k, i * 10 + static_cast<uint32_t>(k));
    uint8_t* b = r + 20;
    ce::put_le32(b, (1000 + i % 700) | (i % 4) << 30);
    ce::put_le32(b + 4,
                 (i & 0x1FFF) | ((i + 1) & 0x1FFF) << 13 | (i % 4) << 26 | 1u << 28 | 1u << 31);
    ce::put_le32(b + 8, static_cast<int32_t>(i));
    ce::put_le16(b + 12, static_cast<uint16_t>(i));
    b[14] = 1, b[15] = 2, b[16] = 3, b[17] = 4, b[18] = 0x5B;
    b[19] = 7;                            // extra byte
    b[20] = static_cast<uint8_t>(i % 8);  // attribute bytes
    b[21] = 3;
  }
  return out;
}

// Every record through the decoder; the record number (the object key) is
// the record's position.
double Run(const std::vector<uint8_t>& records, kxCRecordDecoder* d, uint64_t* sum) {
  const auto t0 = std::chrono::steady_clock::now();
  auto* s = static_cast<kxCSegmentRecordDecoder*>(d);
  uint64_t total = 0;
  for (uint32_t i = 0; i < kSegments; ++i) {
    kxCRecordDecoder::Decode(d, &records[size_t{i} * kRecordBytes], 0, 1, i);
    // Every decoded field is used, as a caller of the decoder would.
    benchmark::DoNotOptimize(*s);
    total += s->costValue;
  }
  *sum += total;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_SegmentCostHook(benchmark::State& state) {
  std::vector<uint8_t> region(8 << 20);
  kxEngineLockTableInitStandalone();
  kxHeapConfig_t heap{};
  heap.regionStart = region.data();
  heap.regionEnd = region.data() + region.size();
  kxMemConfigure(&heap, 0xFFFFFFFFu);
  kxRegisterAllRecordDecoders();
  kxCLayerTable* table = kxCLayerTable::Create(1, nullptr);
  table->transform = {1.0, 1.0, 0.0, 0.0};
  kxCLayerData plain{}, hooked{};
  kxCRecordDecoder* without = kxCRecordDecoder::Create(17);
  kxCRecordDecoder* with = kxCRecordDecoder::Create(17);
  kxCRecordDecoder::SetMap(without, table);
  kxCRecordDecoder::SetMap(with, table);
  without->layerData = &plain;
  with->layerData = &hooked;

  std::vector<uint8_t> records = Records();
  {
    kxCRoutingContext context;
    kxCreateMapRoutingRecords(&context, 1);
    kxSetRoutingDefaults(&context.params);
    context.params.costInMillisec = 1;
    context.records[0].layout.SetBuiltIn();
    kxCostRuleSet rules;
    for (uint16_t k = 0; k < 16; ++k) {
      rules.Add(static_cast<uint16_t>(k * 4093 + 5), 0, {1, 1.25f});
      rules.Add(static_cast<uint16_t>(k * 4093 + 5), 1, {3, 50.0f});
    }
    kxRoadCostHookData hook;
    hook.rules = &rules;
    kxInstallRoadCostHook(&hooked, &hook);
    uint64_t sum = 0;
    for (auto _ : state) {
      std::vector<double> withHook, withoutHook;
      for (int rep = 0; rep < 9; ++rep) {
        withoutHook.push_back(Run(records, without, &sum));
        withHook.push_back(Run(records, with, &sum));
      }
      double ours = Median(withHook), reference = Median(withoutHook);
      state.counters["ratio"] = ours / reference;
      state.counters["limit"] = 1.5;
      state.counters["reference_ms"] = reference * 1e3;
      state.SetIterationTime(ours);
    }
    benchmark::DoNotOptimize(sum);
    kxRemoveRoadCostHook(&hooked);
  }
  kxCRecordDecoder::Destroy(without);
  kxCRecordDecoder::Destroy(with);
  kxCLayerTable::Destroy(table);
  kxMemResetHooks();
}

}  // namespace

BENCHMARK(BM_SegmentCostHook)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
