// Private heap: TLSF consistency, growth by 64 KB areas, C-heap fall-back
// and the reallocation copy rule.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "privateheap.h"
#include "tlsf.h"

using poolkeep::PrivateHeap;

namespace {

// Each byte is seed + 7i, kept modulo 256. As 7 is odd the pattern repeats only after 256 bytes,
// so a block copied from a slightly wrong offset fails Holds. Seed 9 gives 9, 16, 23.
void Fill(void* p, uint32_t n, uint8_t seed) {
  auto* b = static_cast<uint8_t*>(p);
  for (uint32_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
}

// Must use the same formula as Fill. With n = 0 nothing is compared and the result is true, so
// zero-length blocks pass.
bool Holds(const void* p, uint32_t n, uint8_t seed) {
  auto* b = static_cast<const uint8_t*>(p);
  for (uint32_t i = 0; i < n; ++i)
    if (b[i] != static_cast<uint8_t>(seed + i * 7)) return false;
  return true;
}

}  // namespace

TEST(PrivateHeap, StartsWithOneAreaAndPayloadsAreAligned) {
  PrivateHeap heap;
  ASSERT_TRUE(heap.HasRegion());
  EXPECT_EQ(heap.CommittedAreas(), 1u);
  EXPECT_TRUE(heap.Check());
  // Size 0 must still give a block of its own inside the region, and the sizes that are no
  // multiple of 8 show that rounding keeps the payload aligned.
  for (uint32_t size : {0u, 1u, 3u, 8u, 13u, 100u, 1000u}) {
    SCOPED_TRACE(size);
    void* p = heap.Alloc(size);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(heap.Owns(p));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    heap.Free(p);
  }
  EXPECT_TRUE(heap.Check());
}

TEST(PrivateHeap, RandomWorkKeepsContentsAndCoalescesBack) {
  PrivateHeap heap;
  const uint32_t initialFree = heap.FreeBytes();
  // The fixed seed gives the same sequence on each run, so the step number in a failure message
  // leads back to the same state.
  std::mt19937 rng(42);
  struct Live {
    void* p;
    uint32_t n;
    uint8_t seed;
  };
  std::vector<Live> live;
  for (int step = 0; step < 4000; ++step) {
    // About two steps in three allocate, so the live set grows by roughly 4000 / 3 = 1300 blocks.
    // At about 540 bytes on average that is some 700 KB, which makes the heap commit further areas
    // while old blocks are still in use.
    if (live.empty() || rng() % 3 != 0) {
      const uint32_t n = rng() % 3 == 0 ? rng() % 3000 : rng() % 120;
      void* p = heap.Alloc(n);
      ASSERT_NE(p, nullptr);
      const auto seed = static_cast<uint8_t>(step);
      Fill(p, n, seed);
      live.push_back({p, n, seed});
    } else {
      const size_t i = rng() % live.size();
      // The contents are checked before the free, since afterwards the heap may reuse the bytes. A
      // mismatch means that another block's write or the heap's own bookkeeping ran into this one.
      ASSERT_TRUE(Holds(live[i].p, live[i].n, live[i].seed)) << "step " << step;
      heap.Free(live[i].p);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (step % 500 == 0) {
      ASSERT_TRUE(heap.Check()) << "step " << step;
    }
  }
  for (auto& l : live) {
    ASSERT_TRUE(Holds(l.p, l.n, l.seed));
    heap.Free(l.p);
  }
  ASSERT_TRUE(heap.Check());
  // Every area's space is one free block again (more areas, more space).
  EXPECT_GE(heap.FreeBytes(), initialFree);
}

TEST(PrivateHeap, GrowsOneAreaAtATimeUpToTwoMegabytesThenUsesTheCHeap) {
  PrivateHeap heap;
  std::vector<void*> blocks;
  uint32_t areas = heap.CommittedAreas();
  void* outside = nullptr;
  // The bound only stops a heap that never leaves its region: 10000 blocks of 4000 bytes are far
  // more than 2 MB. In that case outside stays null and the assertion after the loop fails.
  while (blocks.size() < 10000) {
    void* p = heap.Alloc(4000);
    ASSERT_NE(p, nullptr);
    if (!heap.Owns(p)) {
      outside = p;
      break;
    }
    blocks.push_back(p);
    const uint32_t now = heap.CommittedAreas();
    // A 4000-byte request fits easily into one 64 KB area, so a single call may commit one more
    // area at most.
    ASSERT_LE(now, areas + 1);
    areas = now;
  }
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(heap.CommittedAreas(), PrivateHeap::kMaxAreas);
  // About 2 MB of 4 KB blocks fitted before the region ran out.
  EXPECT_GE(blocks.size(), 500u);
  EXPECT_TRUE(heap.Check());

  // The C-heap block is recognised by its address on reallocation and free.
  Fill(outside, 4000, 9);
  // Only the first 4000 bytes were written, so only those are compared after the move. The region
  // is still full here, and the larger block must stay outside it too.
  void* moved = heap.ReAlloc(outside, 8000);
  ASSERT_NE(moved, nullptr);
  EXPECT_FALSE(heap.Owns(moved));
  EXPECT_TRUE(Holds(moved, 4000, 9));
  heap.Free(moved);
  for (void* p : blocks) heap.Free(p);
  EXPECT_TRUE(heap.Check());
}

TEST(PrivateHeap, RequestLargerThanRemainingRegionComesFromTheCHeap) {
  PrivateHeap heap;
  // 1200000 / 65536 is 18.3, hence 19 areas. No single area could hold the block, so this succeeds
  // only if neighbouring areas merge into one free block.
  void* big = heap.Alloc(1200000);  // needs about 19 areas, joined as they are committed
  ASSERT_NE(big, nullptr);
  EXPECT_TRUE(heap.Owns(big));
  // The 13 remaining areas hold 13 x 65536 = 851968 bytes, less than the request even if they were
  // wholly free.
  void* tooBig = heap.Alloc(1000000);  // more than the 13 areas left
  ASSERT_NE(tooBig, nullptr);
  EXPECT_FALSE(heap.Owns(tooBig));
  // One byte more than the region can never fit, whatever is free.
  void* beyondRegion = heap.Alloc(PrivateHeap::kRegionSize + 1);
  ASSERT_NE(beyondRegion, nullptr);
  EXPECT_FALSE(heap.Owns(beyondRegion));
  heap.Free(tooBig);
  heap.Free(beyondRegion);
  heap.Free(big);
  EXPECT_TRUE(heap.Check());
}

TEST(PrivateHeap, ReAllocCopiesTheSmallerOfOldAndNewSize) {
  struct Case {
    const char* legend;
    uint32_t from, to;
  };
  const Case cases[] = {
      {"grow copies the old size", 40, 400},
      {"shrink copies only the new size", 400, 40},
      {"same size", 64, 64},
      {"to zero", 64, 0},
  };
  PrivateHeap heap;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    void* p = heap.Alloc(c.from);
    Fill(p, c.from, 3);
    void* q = heap.ReAlloc(p, c.to);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(heap.Owns(q));
    // For the case with a new size of 0 this compares nothing; what counts there is that a
    // non-null region block comes back.
    EXPECT_TRUE(Holds(q, std::min(c.from, c.to), 3));
    heap.Free(q);
  }
  // A null old pointer makes ReAlloc a plain allocation.
  void* fresh = heap.ReAlloc(nullptr, 24);
  EXPECT_TRUE(heap.Owns(fresh));
  heap.Free(fresh);
  // Freeing null returns 0, whereas the test without a region expects a non-zero result for a real
  // C-heap block.
  EXPECT_EQ(heap.Free(nullptr), 0u);
  EXPECT_TRUE(heap.Check());
}

TEST(PrivateHeap, WithoutARegionEveryCallUsesTheCHeap) {
  PrivateHeap heap(false);
  EXPECT_FALSE(heap.HasRegion());
  void* p = heap.Alloc(100);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(heap.Owns(p));
  Fill(p, 100, 1);
  // The old pointer is given up to ReAlloc, so p must take the result.
  p = heap.ReAlloc(p, 300);
  EXPECT_TRUE(Holds(p, 100, 1));
  EXPECT_NE(heap.Free(p), 0u);
}

TEST(PrivateHeap, AfterUnloadRegionBlocksAreIgnoredAndNewOnesComeFromTheCHeap) {
  PrivateHeap heap;
  void* p = heap.Alloc(100);
  ASSERT_TRUE(heap.Owns(p));
  // The region goes away while p is still allocated, so the heap has to recognise p by its address
  // alone.
  heap.Unload();
  heap.Free(p);  // must not touch the decommitted region
  void* q = heap.Alloc(100);
  EXPECT_FALSE(heap.Owns(q));
  heap.Free(q);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(PrivateHeapDeathTest, UseAfterFreeAndOverrunAreReported) {
  // In this style the child process runs the test binary afresh instead of going on from a fork.
  // The volatile pointers below keep the compiler from dropping stores that nothing reads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        PrivateHeap heap;
        auto* p = static_cast<volatile uint8_t*>(heap.Alloc(64));
        heap.Free(const_cast<uint8_t*>(p));
        p[32] = 1;
      },
      "use-after-poison");
  EXPECT_DEATH(
      {
        PrivateHeap heap;
        auto* p = static_cast<volatile uint8_t*>(heap.Alloc(20));
        p[20] = 1;
      },
      "AddressSanitizer: (use-after-poison|unknown-crash)");
}
#endif

TEST(Tlsf, FirstAreaMinimumAndSplitThreshold) {
  alignas(8) static uint8_t buffer[3244];
  poolkeep::Tlsf small;
  // One byte below the minimum must be refused.
  EXPECT_FALSE(small.Init(buffer, 3243));

  // 3244 bytes leave one free block of 24 bytes after the control block
  // (3180, rounded to 3184) and the area's info block, big block header and
  // sentinel.
  struct Case {
    const char* legend;
    uint32_t request;
    uint32_t block;      // usable size handed out
    uint32_t freeAfter;  // bytes left free
  };
  // With 24 bytes free, a request for 16 leaves 8, too few for a header and a payload, so the
  // block keeps all 24. A request for 8 leaves 16, which becomes an 8-byte header and 8 free
  // bytes.
  const Case cases[] = {
      {"remainder 8 stays with the block", 16, 24, 0},
      {"remainder 16 is split off", 8, 8, 8},
      {"tiny requests take the 8-byte minimum", 1, 8, 8},
      {"exact fit", 24, 24, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Each case sets up a new allocator over the same static buffer, so Init must not depend on
    // what the previous case left there.
    poolkeep::Tlsf tlsf;
    ASSERT_TRUE(tlsf.Init(buffer, sizeof(buffer)));
    uint32_t sig;
    std::memcpy(&sig, buffer, 4);
    EXPECT_EQ(sig, poolkeep::Tlsf::kSignature);
    ASSERT_EQ(tlsf.FreeBytes(), 24u);
    // Malloc returns a 32-bit number, not a pointer, and 0 means failure.
    const uint32_t p = tlsf.Malloc(c.request);
    ASSERT_NE(p, 0u);
    EXPECT_EQ(p % 8, 0u);
    EXPECT_EQ(tlsf.BlockSize(p), c.block);
    EXPECT_EQ(tlsf.FreeBytes(), c.freeAfter);
    EXPECT_TRUE(tlsf.Check());
    EXPECT_EQ(tlsf.Malloc(32), 0u);  // nothing that big is left
    tlsf.Free(p);
    tlsf.Free(p);  // a second free of the same block changes nothing
    // After a split, 24 is reached only if the freed block merges with the remainder: 8 + 8 plus
    // the 8-byte header between them.
    EXPECT_EQ(tlsf.FreeBytes(), 24u);
    EXPECT_TRUE(tlsf.Check());
  }
}
