// bench-links: mapengine_routing
// Segment cost rules on the decoding path: decoding 100,000 type-17 road
// segments with the routing layers' segment cost hook installed against the
// same decoding without hooks, measured in the same run (median of 9
// repetitions of each side; held to 1.5x). The rule set holds 32 rules on
// 16 object keys spread over the key range, so most segments search the
// rules and find none, and some take two.
//
// The decoding loop reads the type-17 body (header word, packed node word,
// segment number, sub-number, short extents block, extra byte and
// attribute bytes) the way the segment decoder does and calls the hook
// through the layer's hook pointer; it stands in for the segment decoder
// until that lands.
// Counters: "ratio" (with hook / without) and "limit".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "ce/bytes.h"
#include "kx/routing/planner.h"
#include "kx/routing/segmenthooks.h"
#include "benchstats.h"

namespace {

constexpr uint32_t kSegments = 100000;
constexpr uint32_t kRecordBytes = 42;

struct Decoded {
  uint32_t header, cost, applied;
  int32_t ends[4];
  uint16_t p, q, u;
  uint32_t travel, set;
  int32_t number;
  uint8_t extents[5];
  uint8_t extra;
  int32_t extraFlag;
  kxSegmentAttrBytes attrs;
  uint16_t objectKey;
  int32_t error;
};

typedef void (*SegmentHook)(Decoded* d, void* user);

void CostHook(Decoded* d, void* user) {
  kxSegmentHookRecord r;
  r.recordType = 17;
  r.map = 0;
  r.objectKey = d->objectKey;
  r.header = d->header;
  r.attributes = &d->attrs;
  kxSegmentCostHook(&r, static_cast<const kxCostRuleSet*>(user));
  d->cost = r.cost;
  d->applied = r.applied;
}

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

// One record, as the segment decoder does.
inline void Decode(const uint8_t* r, Decoded* d, SegmentHook hook, void* user) {
  uint16_t length = ce::get_le16(r);
  uint32_t pos = 20;
  d->error = 0;
  const int32_t box[4] = {
      static_cast<int32_t>(ce::get_le32(r + 4)), static_cast<int32_t>(ce::get_le32(r + 8)),
      static_cast<int32_t>(ce::get_le32(r + 12)), static_cast<int32_t>(ce::get_le32(r + 16))};
  if (pos + 4 < length) {
    uint32_t w = ce::get_le32(r + pos);
    d->header = d->cost = w & 0x3FFFFFFF;
    d->applied = 0;
    uint32_t code = w >> 30;
    bool swapX = code == 1 || code == 3, swapY = code >= 2;
    d->ends[0] = swapX ? box[2] : box[0];
    d->ends[1] = swapY ? box[3] : box[1];
    d->ends[2] = swapX ? box[0] : box[2];
    d->ends[3] = swapY ? box[1] : box[3];
  }
  pos += 4;
  if (pos + 10 >= length) {
    d->error = 1;
  } else {
    uint32_t packed = ce::get_le32(r + pos);
    d->p = packed & 0x1FFF;
    d->q = packed >> 13 & 0x1FFF;
    d->travel = packed >> 26 & 3;
    d->set = packed >> 28 & 7;
    d->extraFlag = static_cast<int32_t>(packed >> 31);
    d->number = static_cast<int32_t>(ce::get_le32(r + pos + 4));
    d->u = ce::get_le16(r + pos + 8);
    d->objectKey = d->u;
    pos += 10;
    uint32_t left = length - pos;
    if (left >= 5 && left <= 9) {
      std::memcpy(d->extents, r + pos, 5);
      pos += 5;
    } else {
      d->error = 1;
    }
  }
  if (!d->error) {
    d->attrs.present[0] = d->attrs.present[1] = d->attrs.present[2] = 0;
    if (pos == length) {
      d->extraFlag = 0;
    } else {
      if (d->extraFlag) d->extra = r[pos++];
      if (length - pos > 3) d->error = 1;
      for (uint32_t k = 0; !d->error && pos < length; ++k, ++pos) {
        d->attrs.bytes[k] = r[pos];
        d->attrs.present[k] = 1;
      }
    }
  }
  if (!d->error && hook && user) hook(d, user);
}

double Run(const std::vector<uint8_t>& records, SegmentHook hook, void* user, uint64_t* sum) {
  const auto t0 = std::chrono::steady_clock::now();
  Decoded d{};
  uint64_t s = 0;
  for (uint32_t i = 0; i < kSegments; ++i) {
    Decode(&records[size_t{i} * kRecordBytes], &d, hook, user);
    // Every decoded field is used, as a caller of the decoder would.
    benchmark::DoNotOptimize(d);
    s += d.cost;
  }
  *sum += s;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_SegmentCostHook(benchmark::State& state) {
  std::vector<uint8_t> records = Records();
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
  uint64_t sum = 0;
  for (auto _ : state) {
    std::vector<double> with, without;
    for (int rep = 0; rep < 9; ++rep) {
      without.push_back(Run(records, nullptr, nullptr, &sum));
      with.push_back(Run(records, &CostHook, &rules, &sum));
    }
    double ours = Median(with), reference = Median(without);
    state.counters["ratio"] = ours / reference;
    state.counters["limit"] = 1.5;
    state.counters["reference_ms"] = reference * 1e3;
    state.SetIterationTime(ours);
  }
  benchmark::DoNotOptimize(sum);
}

}  // namespace

BENCHMARK(BM_SegmentCostHook)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
