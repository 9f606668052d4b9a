// Layer tables whose blocks and headers lie in memory, for engine tests: a
// block file over a byte vector, a layer's fast-cache entry (its short
// header and index value) and a table of layers made from such entries.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "blocks/blockfile.h"
#include "ce/bytes.h"
#include "kx/layers/layertable.h"
#include "kxtest/maplayers.h"

namespace kxtest {

// A block file whose bytes are `data`.
class MemoryBlocks : public kxIBlockFile {
 public:
  Bytes data;
  bool Open() override { return true; }
  void Close() override {}
  int64_t Size() override { return static_cast<int64_t>(data.size()); }
  int32_t ReadAt(int64_t offset, void* buffer, int32_t count) override {
    if (offset < 0 || count < 0 || offset > static_cast<int64_t>(data.size())) return -1;
    const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(data.size()) - offset);
    std::memcpy(buffer, data.data() + offset, static_cast<size_t>(n));
    return static_cast<int32_t>(n);
  }
};

// A fast-cache entry: the 88-byte short layer header (box 10-11 E, 50-51 N,
// origin 10 E 50 N, `scale` degrees a unit, units 0-100,000, nothing past
// the record type) followed by the 4-byte index value.
inline Bytes FastCacheEntry(int16_t id, uint8_t recordType, double scale) {
  const double degrees[4] = {10, 11, 50, 51};
  const int32_t units[4] = {0, 0, 100000, 100000};
  Bytes h = LayerHeader(id, recordType, degrees, units, scale);
  ce::put_le_f32(&h[48], 10.0f);
  ce::put_le_f32(&h[52], 50.0f);
  ce::put_le32(&h[82], 0);
  h.resize(92, 0);
  return h;
}

// A table of `layers` layers whose fast-cache entries stand one after the
// other in `entries`, read through `ops`; null when a step fails.
// `entries` must outlive the table.
inline kxCLayerTable* TableOfEntries(const Bytes& entries, int layers,
                                     const kxSpatialIndexOps& ops) {
  kxCLayerTable* table = kxCLayerTable::Create(layers, nullptr);
  if (!table) return nullptr;
  table->fastCache = entries.data();
  table->fastCacheSize = static_cast<uint32_t>(entries.size());
  table->fastCacheEntry = 92;
  table->indexOps = ops;
  for (int i = 0; i < layers; ++i) {
    if (!table->AddLayer(nullptr)) {
      kxCLayerTable::Destroy(table);
      return nullptr;
    }
  }
  return table;
}

}  // namespace kxtest
