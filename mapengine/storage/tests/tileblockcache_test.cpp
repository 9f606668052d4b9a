// Tile-index block cache: entry sizes, the byte budget, least recently used
// eviction that passes over held entries, and the tile index reading its
// nodes through a shared cache.
#include "kx/tileblockcache.h"

#include <string>
#include <vector>

#include "fixture.h"
#include "kx/tiledlayer.h"

namespace {

typedef kxTileBlockCache::Key Key;

// Inserts a block of `records` records and lets go of it unless `hold`.
kxTileBlockCache::Entry* Put(kxTileBlockCache& c, Key k, uint32_t records, bool hold = false) {
  kxTileBlockCache::Entry* e = c.Insert(k);
  EXPECT_NE(e, nullptr);
  if (!e) return nullptr;
  e->block.count = records;
  c.Resize(e);
  if (!hold) c.Release(e);
  return e;
}

bool Cached(kxTileBlockCache& c, Key k) {
  kxTileBlockCache::Entry* e = c.Acquire(k);
  if (e) c.Release(e);
  return e != nullptr;
}

TEST(kxTileBlockCache, EntriesCountTwentyBytesPerRecordAndThirtyTwoMore) {
  kxTileBlockCache c;
  EXPECT_EQ(c.Budget(), 524288u);
  kxTileBlockCache::Entry* e = c.Insert({0, 12});
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(c.TotalBytes(), 32u);  // empty until loaded
  e->block.count = 10;
  c.Resize(e);
  EXPECT_EQ(c.TotalBytes(), 232u);
  c.Release(e);
  Put(c, {1, 12}, 3);
  EXPECT_EQ(c.Count(), 2u);
  EXPECT_EQ(c.TotalBytes(), 232u + 92u);
  EXPECT_EQ(c.Insert({1, 12}), nullptr);  // a cached key is acquired, not inserted
}

TEST(kxTileBlockCache, TheLeastRecentlyUsedFreeEntryGoesFirst) {
  // Each entry of 4 records counts 112 bytes; three fit in 340.
  kxTileBlockCache c(kxTileBlockCache::kDefaultMaxEntries, 340);
  Put(c, {0, 0}, 4);
  Put(c, {0, 1}, 4);
  Put(c, {0, 2}, 4);
  EXPECT_TRUE(Cached(c, {0, 0}));  // now the most recent: {0, 1} is the oldest
  Put(c, {0, 3}, 4);               // over budget at the next release
  EXPECT_FALSE(Cached(c, {0, 1}));
  EXPECT_TRUE(Cached(c, {0, 0}));
  EXPECT_TRUE(Cached(c, {0, 2}));
  EXPECT_TRUE(Cached(c, {0, 3}));
  EXPECT_LE(c.TotalBytes(), 340u);
}

TEST(kxTileBlockCache, HeldEntriesAreNeverEvicted) {
  kxTileBlockCache c(kxTileBlockCache::kDefaultMaxEntries, 340);
  kxTileBlockCache::Entry* a = Put(c, {0, 0}, 4, true);
  kxTileBlockCache::Entry* b = Put(c, {0, 1}, 4, true);
  kxTileBlockCache::Entry* d = Put(c, {0, 2}, 4, true);
  kxTileBlockCache::Entry* e = Put(c, {0, 3}, 4, true);
  // All held: the cache stays over budget.
  c.Release(nullptr);
  EXPECT_EQ(c.Count(), 4u);
  EXPECT_EQ(c.TotalBytes(), 448u);
  // The oldest held entry survives; the first one let go is evicted.
  c.Release(b);
  EXPECT_EQ(c.Count(), 3u);
  EXPECT_FALSE(Cached(c, {0, 1}));
  EXPECT_EQ(a->block.count, 4u);
  c.Release(a);
  c.Release(d);
  c.Release(e);
  EXPECT_EQ(c.Count(), 3u);
}

TEST(kxTileBlockCache, TheEntryCountLimitEvictsToo) {
  kxTileBlockCache c(2);
  Put(c, {5, 0}, 1);
  Put(c, {5, 1}, 1);
  Put(c, {5, 2}, 1);
  EXPECT_EQ(c.Count(), 2u);
  EXPECT_FALSE(Cached(c, {5, 0}));
}

TEST(kxTileBlockCache, DroppingALayerKeepsOtherLayersAndHeldBlocks) {
  kxTileBlockCache c;
  Put(c, {1, 0}, 1);
  kxTileBlockCache::Entry* held = Put(c, {1, 8}, 1, true);
  Put(c, {2, 0}, 1);
  Put(c, {0, 4}, 1);
  c.DropLayer(1);
  EXPECT_EQ(c.Count(), 3u);
  EXPECT_FALSE(Cached(c, {1, 0}));
  EXPECT_TRUE(Cached(c, {2, 0}));
  EXPECT_TRUE(Cached(c, {0, 4}));
  c.Release(held);
}

TEST(kxTileBlockCache, DestructionFreesHeldEntries) {
  // Leak checking of the sanitizer build is the assertion here.
  auto* c = new kxTileBlockCache();
  Put(c[0], {0, 0}, 4, true);
  Put(c[0], {0, 1}, 4);
  delete c;
}

class TileIndexCache : public StorageTest {};

TEST_F(TileIndexCache, IndexesShareOneCacheAndStillFindEveryTileWithinASmallBudget) {
  kxtest::TlmDesc s;
  s.maxEntries = 3;
  for (int32_t c = 0; c < 20; ++c)
    for (int32_t r = 0; r < 6; ++r) s.tiles.push_back({c, r, 0, static_cast<uint32_t>(c * 10 + r)});
  root.Write("\\Maps\\a.tlm", kxtest::BuildTlm(s));
  root.Write("\\Maps\\b.tlm", kxtest::BuildTlm(s));
  kxCTileHeader ha, hb;
  ASSERT_TRUE(ha.Open("\\Maps\\a"));
  ASSERT_TRUE(hb.Open("\\Maps\\b"));
  // Room for about three nodes of three records (92 bytes each).
  kxTileBlockCache cache(kxTileBlockCache::kDefaultMaxEntries, 300);
  kxCTileIndex a, b;
  ASSERT_TRUE(a.Open(ha, 1, &cache));
  ASSERT_TRUE(b.Open(hb, 2, &cache));
  for (const auto& t : s.tiles) {
    EXPECT_EQ(a.Find(t.column, t.row).offset, static_cast<int32_t>(t.offset));
    kxTileLocation l = b.Find(t.column, t.row);
    EXPECT_EQ(l.layer, 2);
    EXPECT_EQ(l.offset, static_cast<int32_t>(t.offset));
  }
  EXPECT_LE(cache.TotalBytes(), 300u);
  EXPECT_GT(a.Misses(), 3u);  // nodes were evicted and read again
  EXPECT_GT(a.Hits(), 0u);    // the root stays the most recent
  // A closed index leaves none of its blocks behind for a later layer 1.
  a.Close();
  for (uint32_t offset = 0; offset < 8192; ++offset)
    EXPECT_EQ(cache.Acquire({1, static_cast<int32_t>(offset)}), nullptr);
}

TEST_F(TileIndexCache, AnUnreadableNodeIsNotKept) {
  kxtest::TlmDesc s;
  s.maxEntries = 2;
  for (int32_t c = 0; c < 10; ++c) s.tiles.push_back({c, 0, 0, static_cast<uint32_t>(c)});
  kxtest::Bytes tlm = kxtest::BuildTlm(s);
  tlm.resize(tlm.size() - 40);  // the last node is cut short
  root.Write("\\Maps\\cut.tlm", tlm);
  kxCTileHeader h;
  ASSERT_TRUE(h.Open("\\Maps\\cut"));
  kxTileBlockCache cache;
  kxCTileIndex index;
  ASSERT_TRUE(index.Open(h, 0, &cache));
  uint32_t found = 0;
  for (int32_t c = 0; c < 10; ++c) found += index.Find(c, 0).volume == 0 ? 1 : 0;
  EXPECT_LT(found, 10u);
  uint32_t kept = 0;
  for (uint32_t offset = 0; offset < 4096; ++offset) {
    kxTileBlockCache::Entry* e = cache.Acquire({0, static_cast<int32_t>(offset)});
    if (!e) continue;
    ++kept;
    EXPECT_TRUE(e->block.loaded);
    cache.Release(e);
  }
  EXPECT_EQ(kept, cache.Count());
}

}  // namespace
