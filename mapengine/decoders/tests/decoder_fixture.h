// Byte-built records and a layer table to decode them against.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "ce/bytes.h"
#include "kx/decoders/segmentdecoders.h"
#include "kx/enginelock.h"
#include "kx/heap.h"
#include "kx/layers/layerdata.h"
#include "kx/layers/layertable.h"
#include "kxtest/engineheap.h"

namespace dect {

using Bytes = std::vector<uint8_t>;

struct Box {
  int32_t x0, y0, x1, y1;
};

// A record of exactly its length: header with the box, then the body at 20.
inline Bytes Record(const Bytes& body, Box b = {100, 200, 140, 260}) {
  Bytes r;
  ce::append_le16(r, static_cast<uint16_t>(20 + body.size()));
  ce::append_le16(r, 0);
  for (int32_t v : {b.x0, b.y0, b.x1, b.y1}) ce::append_le32(r, static_cast<uint32_t>(v));
  r.insert(r.end(), body.begin(), body.end());
  return r;
}

inline void Le16(Bytes& b, uint32_t v) { ce::append_le16(b, static_cast<uint16_t>(v)); }
inline void Le32(Bytes& b, int64_t v) { ce::append_le32(b, static_cast<uint32_t>(v)); }

class Decoders : public ::testing::Test {
 protected:
  void SetUp() override {
    kxEngineLockTableInitStandalone();
    kxtest::UseEngineHeap(region);
    kxRegisterAllRecordDecoders();
    map = kxCLayerTable::Create(1, nullptr);
    ASSERT_NE(map, nullptr);
    map->transform = {1.0, 1.0, 0.0, 0.0};
  }
  void TearDown() override {
    for (kxCRecordDecoder* d : made) kxCRecordDecoder::Destroy(d);
    kxLayerDataRelease(&data);
    kxCLayerTable::Destroy(map);
    EXPECT_EQ(kxMemGetUsage(), 0u) << "decoded arrays are freed";
    kxMemResetHooks();
  }
  template <class T>
  T* Decoder(int32_t type) {
    kxCRecordDecoder* d = kxCRecordDecoder::Create(type);
    EXPECT_NE(d, nullptr);
    made.push_back(d);
    kxCRecordDecoder::SetMap(d, map);
    d->layerData = &data;
    return static_cast<T*>(d);
  }
  bool Decode(kxCRecordDecoder* d, const Bytes& record) {
    return kxCRecordDecoder::Decode(d, record.data(), 0, 7, 1);
  }
  // Decodes every shortened copy of the record (its length field and its
  // bytes cut together): none may read past its end, and each either fails
  // or decodes.
  void EveryPrefix(kxCRecordDecoder* d, const Bytes& record) {
    for (size_t n = 20; n <= record.size(); ++n) {
      Bytes cut(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(n));
      ce::put_le16(cut.data(), static_cast<uint16_t>(n));
      const bool ok = Decode(d, cut);
      EXPECT_EQ(ok, d->error == 0) << n;
    }
  }

  std::vector<uint8_t> region = std::vector<uint8_t>(1 << 20);
  kxCLayerTable* map = nullptr;
  kxCLayerData data{};
  std::vector<kxCRecordDecoder*> made;
};

}  // namespace dect
