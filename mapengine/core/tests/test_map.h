// The test map of the core tests: layer header entries for a layer table's
// own fast cache, plain data blocks, block files in memory, and the engine
// set-up (locks, an arena heap, the layer lock pool) the layer table needs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "blocks/blockfile.h"
#include "ce/bytes.h"
#include "kx/enginelock.h"
#include "kx/catalog/catalog.h"
#include "kx/heap.h"
#include "kx/layers/blocklistindex.h"
#include "kx/layers/layertable.h"
#include "kx/layers/objcache.h"
#include "kx/platformsvc.h"
#include "kxtest/engineheap.h"
#include "kxtest/memorylayers.h"

namespace coretest {

using Bytes = std::vector<uint8_t>;

// ---- the test map ----

using kxtest::FastCacheEntry;
using kxtest::MemoryBlocks;

struct Object {
  int32_t box[4];  // x min, y min, x max, y max in layer units
  Bytes payload;
};

// One plain block: T, no deleted numbers, records with four-byte boxes.
inline Bytes Block(const std::vector<Object>& objects) {
  Bytes out;
  ce::append_le16(out, static_cast<uint16_t>(objects.size()));
  ce::append_le16(out, 0);
  for (const Object& o : objects) {
    ce::append_le16(out, static_cast<uint16_t>(o.payload.size() + 18));
    out.push_back(0);  // every box value in its four-byte form
    for (int32_t v : o.box) ce::append_le32(out, static_cast<uint32_t>(v));
    out.insert(out.end(), o.payload.begin(), o.payload.end());
  }
  return out;
}

// Engine locks, an arena heap of 1 MB and the layer lock pool.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kxEngineLockTableInitStandalone();
    kxCMutexTable::SetService(kxCPlatformServices::Sync());
    kxtest::UseEngineHeap(region);
    ASSERT_TRUE(kxLayerLockPoolInit(5));
  }
  void TearDown() override {
    kxLayerLockPoolDestroy();
    kxMemResetHooks();
  }
  alignas(16) std::vector<uint8_t> region = std::vector<uint8_t>(1024 * 1024);
};

// Two layers of one map over block lists in memory: `headers` holds the
// layers' header entries, AddBlock gives a layer a block of objects, Build
// makes the table and a catalogue of one map whose one group's class codes
// 0-2 name members of kind classes 100-102.
class TwoLayerTest : public EngineTest {
 protected:
  void TearDown() override {
    kxCLayerTable::Destroy(map);
    map = nullptr;
    EngineTest::TearDown();
  }
  void AddBlock(int layer, const std::vector<Object>& objects) {
    MemoryBlocks& f = files[layer];
    const Bytes b = Block(objects);
    kxIntRect_t box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const Object& o : objects)
      box = {std::min(box.xmin, o.box[0]), std::min(box.ymin, o.box[1]),
             std::max(box.xmax, o.box[2]), std::max(box.ymax, o.box[3])};
    sources[layer].entries.push_back(
        {static_cast<uint32_t>(f.data.size()), static_cast<uint32_t>(b.size()), box});
    f.data.insert(f.data.end(), b.begin(), b.end());
    sources[layer].file = &f;
  }
  void Build(uint8_t firstClass, uint8_t secondClass) {
    map = kxtest::TableOfEntries(
        headers, 2, {&kxCBlockListIndex::Create, &kxCBlockListIndex::IndexValue, sources});
    ASSERT_NE(map, nullptr);

    ASSERT_TRUE(catalog.SetMapCount(1));
    ASSERT_TRUE(catalog.SetLayerCount(2));
    ASSERT_TRUE(catalog.SetGroupCount(1));
    catalog.GetMapInfo(0)->firstLayer = 0;
    catalog.Layers()[0].group = 0;
    catalog.Layers()[0].layerClass = firstClass;
    catalog.Layers()[1].group = 0;
    catalog.Layers()[1].layerClass = secondClass;
    catalog.Groups()[0].SetMembers({0, 1, 2}, {100, 101, 102});
    catalog.Groups()[0].pairs = {{0, 0}, {1, 0}, {2, 0}};
  }

  Bytes headers;
  MemoryBlocks files[2];
  kxCBlockListSource sources[2];
  kxCLayerTable* map = nullptr;
  kxCMapCatalog catalog;
};

}  // namespace coretest
