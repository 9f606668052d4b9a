// Small-block pool: size classes, cache hits and misses, the cache limit
// with its trim order, counters, threads and ASan poisoning of cached blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "mempool.h"

using poolkeep::MemPool;
using poolkeep::PoolBlockHeader;
using poolkeep::PrivateHeap;

namespace {

// Exercises the pool over a real private heap, with a new pair of objects for each fixture test.
// Expectations come from the size in the block header, the pool's counters and recency order, and
// the consistency checks of both layers. Exact byte counts depend on sizes being rounded up to
// multiples of 4 and on the order of the frees.
uint32_t BlockSize(void* p) { return (static_cast<PoolBlockHeader*>(p) - 1)->size; }

struct PoolFixture : ::testing::Test {
  PrivateHeap heap;
  // Declared after heap so that it is destroyed first: its destructor hands cached blocks back to
  // the heap.
  MemPool pool{heap};
};

}  // namespace

TEST_F(PoolFixture, SizesMapToClassesOfFourByteSteps) {
  struct Case {
    uint32_t size;
    uint32_t cls;  // 0: bypasses the classes
    uint32_t block;
  };
  // 251 rounds up to 63 steps of 4, the last class; 253 needs 64, which equals kClasses, so it
  // goes straight to the heap.
  const Case cases[] = {{1, 1, 4},      {4, 1, 4},     {5, 2, 8},      {251, 63, 252},
                        {252, 63, 252}, {253, 0, 256}, {4000, 0, 4000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    void* p = pool.Alloc(c.size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    EXPECT_EQ(BlockSize(p), c.block);
    // Read after Alloc, because size 4 takes the block that size 1 left in class 1 and so lowers
    // the count first.
    const uint32_t before = pool.Stats().cachedBytes;
    pool.Free(p);
    if (c.cls) {
      EXPECT_EQ(pool.Stats().cachedBytes, before + c.block);
      EXPECT_GE(pool.CachedCount(c.cls), 1u);
      EXPECT_EQ(pool.RecencyOrder().back(), c.cls);
      // The next request of the class is served from the cache.
      const uint32_t hits = pool.Hits(c.cls);
      void* again = pool.Alloc(c.size);
      // Free pushes at the head of the class list and Alloc pops there, so the same block returns.
      EXPECT_EQ(again, p);
      EXPECT_EQ(pool.Hits(c.cls), hits + 1);
      pool.Free(again);
      pool.Free(pool.Alloc(c.size));  // keep the class non-empty below
    } else {
      EXPECT_EQ(pool.Stats().cachedBytes, before);
    }
  }
  EXPECT_EQ(pool.Alloc(0), nullptr);
  pool.Free(nullptr);
  EXPECT_TRUE(pool.Check());
}

TEST_F(PoolFixture, CountersTrackMissesAllocationsAndPeaks) {
  void* a = pool.Alloc(10);   // miss
  void* b = pool.Alloc(10);   // miss
  void* c = pool.Alloc(300);  // miss, large
  pool.Free(a);
  void* d = pool.Alloc(12);  // hit: class 3 like 10 bytes
  EXPECT_EQ(d, a);
  poolkeep::PoolStats s = pool.Stats();
  EXPECT_EQ(s.misses, 3u);
  EXPECT_EQ(s.allocations, 4u);
  EXPECT_EQ(s.outstanding, 3u);
  EXPECT_EQ(s.peakOutstanding, 3u);
  EXPECT_EQ(s.cachedBytes, 0u);
  // The peak dates from the moment when a was cached, before d took it again.
  EXPECT_EQ(s.peakCachedBytes, 12u);
  pool.Free(b);
  pool.Free(c);
  pool.Free(d);
  s = pool.Stats();
  EXPECT_EQ(s.outstanding, 0u);
  EXPECT_EQ(s.peakOutstanding, 3u);
  // Two blocks of 12 bytes; the 300-byte block went back to the heap uncached.
  EXPECT_EQ(s.cachedBytes, 24u);
  EXPECT_EQ(pool.CachedCount(3), 2u);
}

TEST_F(PoolFixture, RecencyListStartsInClassOrderAndMovesRefilledClassesToTheEnd) {
  std::vector<uint32_t> order = pool.RecencyOrder();
  ASSERT_EQ(order.size(), 63u);
  for (uint32_t i = 0; i < 63; ++i) EXPECT_EQ(order[i], i + 1);
  // The move to the end happens in Free, so the order of the frees decides: 5 first, then 3 behind
  // it.
  pool.Free(pool.Alloc(20));  // class 5
  pool.Free(pool.Alloc(9));   // class 3
  order = pool.RecencyOrder();
  ASSERT_EQ(order.size(), 63u);
  EXPECT_EQ(order[61], 5u);
  EXPECT_EQ(order[62], 3u);
  EXPECT_EQ(order[0], 1u);
}

TEST_F(PoolFixture, FreeAtTheCacheLimitTrimsLeastRecentlyRefilledClassesFirst) {
  std::vector<void*> big;
  void* five = pool.Alloc(20);
  void* three = pool.Alloc(12);
  // 2081 blocks of 252 bytes plus 32 make 524444 cached bytes, just over.
  for (int i = 0; i < 2081; ++i) big.push_back(pool.Alloc(252));
  void* ten = pool.Alloc(40);
  // These frees set the trim order: 5, then 3, then 63. The classes still in front of them are
  // empty and get skipped.
  pool.Free(five);
  pool.Free(three);
  for (void* p : big) pool.Free(p);
  // The limit is tested before a block is added. The last 252-byte block found 524192 cached
  // bytes, below 524288, and was still accepted.
  ASSERT_EQ(pool.Stats().cachedBytes, 524444u);
  ASSERT_EQ(pool.CachedCount(63), 2081u);

  // Trimming goes 524444 - 20 - 12 - 252 = 524160, which is below the limit, and only then is the
  // 40-byte block cached.
  pool.Free(ten);
  // The walk took one block of class 5, then of 3, then of 63, and stopped
  // once below the limit.
  EXPECT_EQ(pool.CachedCount(5), 0u);
  EXPECT_EQ(pool.CachedCount(3), 0u);
  EXPECT_EQ(pool.CachedCount(63), 2080u);
  EXPECT_EQ(pool.CachedCount(10), 1u);
  EXPECT_EQ(pool.Stats().cachedBytes, 524160u + 40u);
  EXPECT_EQ(pool.Stats().peakCachedBytes, 524444u);
  EXPECT_EQ(pool.RecencyOrder().back(), 10u);
  EXPECT_TRUE(pool.Check());
  EXPECT_TRUE(heap.Check());
}

TEST_F(PoolFixture, UnloadReturnsEveryCachedBlockToTheHeap) {
  const uint32_t freeAtStart = heap.FreeBytes();
  std::vector<void*> blocks;
  // Sizes run from 1 to 260, so a few blocks exceed 252 bytes and never enter the cache.
  for (uint32_t i = 1; i <= 500; ++i) blocks.push_back(pool.Alloc(i % 260 + 1));
  for (void* p : blocks) pool.Free(p);
  EXPECT_GT(pool.Stats().cachedBytes, 0u);
  pool.Unload();
  EXPECT_EQ(pool.Stats().cachedBytes, 0u);
  EXPECT_TRUE(heap.Check());
  // Not an equality: the requests total 63090 bytes, more than the first area's 62320, so the heap
  // commits another area and keeps it.
  EXPECT_GE(heap.FreeBytes(), freeAtStart);
  // Afterwards blocks bypass the cache.
  pool.Free(pool.Alloc(8));
  EXPECT_EQ(pool.CachedCount(2), 0u);
}

TEST_F(PoolFixture, ThreadsAllocatingAtOnceKeepBlocksAndCountersConsistent) {
  constexpr int kThreads = 8;
  constexpr int kSteps = 3000;
  std::vector<std::thread> threads;
  // Each thread writes only its own element, and the main thread reads them after the joins.
  std::vector<int> corrupt(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(static_cast<uint32_t>(t));
      std::vector<std::pair<uint8_t*, uint32_t>> live;
      for (int i = 0; i < kSteps; ++i) {
        if (live.size() < 50 && rng() % 2) {
          // Sizes up to 300 mix cached classes with large blocks that go straight to the heap.
          const uint32_t n = rng() % 300 + 1;
          auto* p = static_cast<uint8_t*>(pool.Alloc(n));
          std::memset(p, t, n);
          live.emplace_back(p, n);
        } else if (!live.empty()) {
          auto [p, n] = live.back();
          live.pop_back();
          // The bytes must be compared before Free, which poisons the block or lets another thread
          // receive it. A foreign value means that two threads held the same memory.
          for (uint32_t j = 0; j < n; ++j) corrupt[t] += p[j] != t;
          pool.Free(p);
        }
      }
      for (auto [p, n] : live) pool.Free(p);
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(corrupt[t], 0) << "thread " << t;
  const poolkeep::PoolStats s = pool.Stats();
  EXPECT_EQ(s.outstanding, 0u);
  // Each thread holds at most 50 blocks, so 8 threads stay within 400.
  EXPECT_LE(s.peakOutstanding, static_cast<uint32_t>(kThreads * 50));
  EXPECT_TRUE(pool.Check());
  EXPECT_TRUE(heap.Check());
}

#if defined(__SANITIZE_ADDRESS__)
// The pool is built inside the death statement, so the poisoned read ends the child process only.
// The volatile pointer keeps the compiler from dropping a read whose result is unused.
TEST(PoolDeathTest, UseOfACachedBlockIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        PrivateHeap heap;
        MemPool pool(heap);
        auto* p = static_cast<volatile uint8_t*>(pool.Alloc(40));
        pool.Free(const_cast<uint8_t*>(p));
        (void)p[0];
      },
      "use-after-poison");
}
#endif
