// Engine heap, arenas, release callbacks and the small-object pool.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kx/enginelock.h"
#include "kx/filehooks.h"
#include "kx/heap.h"
#include "kx/pool.h"

namespace {

// Drives the engine heap from three sides: bare arenas over local byte arrays, the process-wide
// heap through the EngineMemory fixture, and the small-object pool with the per-kind allocators.
// Plain arena tests own their memory and share nothing, while fixture tests change global hooks,
// limits and callbacks that TearDown must put back. Errors reported by the engine reach g_errors
// through recordError, and release callbacks log into Holder::calls, so a test can check who was
// asked and for how much. Expected sizes follow one rule: request plus 8 bytes, rounded up to a
// multiple of 8, so 100 gives 112 and 1000 gives 1008.
std::vector<int32_t> g_errors;
void recordError(int32_t code) { g_errors.push_back(code); }

// Puts the process-wide engine memory state back to "not configured".
class EngineMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lock table comes first, before any engine call of the test runs.
    kxEngineLockTableInitStandalone();
    g_errors.clear();
    kxSetEngineErrorCallback(recordError);
  }
  void TearDown() override {
    // The release table lives in engine heap memory, so it is given back while the hooks and arena
    // that supplied it are still installed; kxMemResetHooks has to come later.
    kxMemFreeReleaseTable();
    kxPoolResetAll();
    kxMemResetHooks();
    kxResetRuntimeHooks();
    kxMemSetAltAllocator(nullptr, nullptr, nullptr);
    kxSetMapSetAlive(false);
    kxSetEngineErrorCallback(nullptr);
  }
  // Puts the main heap over the fixture's region in mode 0. The limit 0xFFFFFFFF stands for no
  // limit and also leaves usage accounting off.
  void UseArenaHeap(uint32_t limit) {
    kxHeapConfig_t c{};
    c.mode = 0;
    c.regionStart = region.data();
    c.regionEnd = region.data() + region.size();
    kxMemConfigure(&c, limit);
  }
  // Stays alive until after TearDown, so the arena never points at freed memory while hooks are
  // set. At 256 KB it is far too small for the 10 MB request that must fail below.
  alignas(16) std::vector<uint8_t> region = std::vector<uint8_t>(256 * 1024);
};

// An arena bound to its own buffer. It holds pointers into bytes, so an Arena must stay where it
// was constructed.
struct Arena {
  alignas(16) uint8_t bytes[10000];
  kxCHeapArena a;
  Arena() {
    a.Setup(7);
    a.Init(bytes, bytes + sizeof(bytes));
  }
};

TEST(kxCHeapArena, FormattingCarvesWholeKilobytesAndOffersOneBlock) {
  Arena ar;
  // Of the 10000 bytes only nine whole kilobytes are used: 9 * 1024 = 9216.
  EXPECT_EQ(ar.a.carve - ar.a.begin, 9216);
  // The single block may take 9208 bytes, 8 less than the carved 9216. 9200 + 8 fits exactly,
  // while 9201 + 8 rounds up to 9216 and does not.
  EXPECT_EQ(ar.a.Alloc(9201), nullptr);
  void* p = ar.a.Alloc(9200);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ar.a.BlockSize(p), 9208u);
  EXPECT_EQ(ar.a.Alloc(8), nullptr);
}

TEST(kxCHeapArena, RefusesZeroSizeOversizeAndUninitialised) {
  Arena ar;
  EXPECT_EQ(ar.a.Alloc(0), nullptr);
  EXPECT_EQ(ar.a.Alloc(10000), nullptr);
  kxCHeapArena blank;
  // Setup without Init leaves the arena with no region: allocation must answer null, and freeing
  // null must do nothing.
  blank.Setup(7);
  EXPECT_EQ(blank.Alloc(16), nullptr);
  blank.Free(nullptr);
}

TEST(kxCHeapArena, AdjacentFreedBlocksMergeAtTheNextSearch) {
  Arena ar;
  void* a = ar.a.Alloc(4000);
  void* b = ar.a.Alloc(4000);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The two blocks take 2 * 4008 = 8016 of 9208 bytes, so 1192 remain.
  EXPECT_EQ(ar.a.Alloc(4000), nullptr);  // only ~1.2 KB left
  ar.a.Free(a);
  ar.a.Free(b);
  // Neither block alone holds 8000 bytes; merged they do.
  void* c = ar.a.Alloc(8000);
  ASSERT_NE(c, nullptr);
  // Writing the full length crosses the former border between the two blocks.
  std::memset(c, 0xAB, 8000);
}

TEST(kxCHeapArena, ShrinkStaysInPlaceAndGrowMovesOnlyWhenBlocked) {
  Arena ar;
  auto* a = static_cast<uint8_t*>(ar.a.Alloc(400));
  ASSERT_NE(a, nullptr);
  for (int i = 0; i < 400; ++i) a[i] = static_cast<uint8_t>(i);
  // After this shrink only the first 100 bytes are still guaranteed, which is why the last loop
  // checks no more than those.
  EXPECT_EQ(ar.a.Realloc(a, 100), a);
  // The space after a is free: growing stays in place.
  EXPECT_EQ(ar.a.Realloc(a, 1000), a);
  auto* b = static_cast<uint8_t*>(ar.a.Alloc(100));
  ASSERT_NE(b, nullptr);
  // Now b sits after a, so a must move to grow, keeping its data.
  uint8_t* moved = static_cast<uint8_t*>(ar.a.Realloc(a, 3000));
  ASSERT_NE(moved, nullptr);
  if (moved == a) {
    EXPECT_NE(b, a + 1008) << "b was not placed after a; the move case is not exercised";
  }
  for (int i = 0; i < 100; ++i) ASSERT_EQ(moved[i], static_cast<uint8_t>(i));
}

TEST(kxCHeapArena, FailedGrowLeavesTheBlockAndItsNeighboursUsable) {
  Arena ar;
  auto* a = static_cast<uint8_t*>(ar.a.Alloc(1000));
  auto* b = static_cast<uint8_t*>(ar.a.Alloc(1000));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::memset(a, 0x11, 1000);
  std::memset(b, 0x22, 1000);
  // 9000 needs 9008 bytes, but with b alive at most 9208 - 1008 = 8200 can be joined, so neither
  // growing in place nor moving can work. The call returns null and a stays owned by the caller.
  EXPECT_EQ(ar.a.Realloc(a, 9000), nullptr);
  EXPECT_EQ(ar.a.BlockSize(a), 1008u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(a[i], 0x11);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(b[i], 0x22);
  // The free space around them is still one usable region.
  ar.a.Free(b);
  // Takes 7008 bytes, close to the 7192 that were free beside the two blocks, so it fails if the
  // refused resize left that space split up or lost.
  void* c = ar.a.Alloc(7000);
  EXPECT_NE(c, nullptr);
}

// Random allocations, frees and resizes; the small region makes many of them
// fail, which exercises the restore path of a failed resize.
void RandomWorkload(uint32_t regionBytes, uint32_t seedValue) {
  // Shared by all runs, each of which formats its own arena over the start of it; regionBytes must
  // not exceed 64 KB.
  alignas(16) static uint8_t bytes[64 * 1024];
  kxCHeapArena a;
  a.Setup(7);
  a.Init(bytes, bytes + regionBytes);
  // A live block with its requested size and fill byte. Whenever p or n changes, the whole block
  // is refilled with tag, so all n bytes can be checked at any time.
  struct Live {
    uint8_t* p;
    uint32_t n;
    uint8_t tag;
  };
  std::vector<Live> live;
  uint32_t seed = seedValue;
  // A linear congruential step makes each run repeatable from its seed. The comma operator returns
  // bits 8 to 23 of the new state, as the lowest bits of such a generator repeat quickly.
  auto rnd = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
  for (int step = 0; step < 3000; ++step) {
    uint32_t op = rnd() % 3;
    // An empty list forces an allocation, which also keeps the modulo by live.size() below from
    // dividing by zero.
    if (op == 0 || live.empty()) {
      uint32_t n = 1 + rnd() % 700;
      auto* p = static_cast<uint8_t*>(a.Alloc(n));
      if (p) {
        uint8_t tag = static_cast<uint8_t>(step);
        std::memset(p, tag, n);
        live.push_back({p, n, tag});
      }
    } else if (op == 1) {
      size_t i = rnd() % live.size();
      for (uint32_t k = 0; k < live[i].n; ++k) ASSERT_EQ(live[i].p[k], live[i].tag);
      a.Free(live[i].p);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      size_t i = rnd() % live.size();
      uint32_t n = 1 + rnd() % 900;
      auto* p = static_cast<uint8_t*>(a.Realloc(live[i].p, n));
      if (p) {
        // Only the shorter length has known content: growing 300 to 500 checks 300 bytes,
        // shrinking 500 to 300 also checks 300.
        uint32_t keep = n < live[i].n ? n : live[i].n;
        for (uint32_t k = 0; k < keep; ++k) ASSERT_EQ(p[k], live[i].tag);
        std::memset(p, live[i].tag, n);
        live[i].p = p;
        live[i].n = n;
      } else {
        // A refused resize must leave the old block, its size and its bytes as they were, so the
        // entry is kept unchanged.
        for (uint32_t k = 0; k < live[i].n; ++k) ASSERT_EQ(live[i].p[k], live[i].tag);
      }
    }
  }
  for (auto& l : live)
    for (uint32_t k = 0; k < l.n; ++k) ASSERT_EQ(l.p[k], l.tag);
}

TEST(kxCHeapArena, ManyRandomOperationsKeepBlocksIntact) {
  struct Case {
    const char* legend;
    uint32_t region;
    uint32_t seed;
  } cases[] = {
      {"roomy region", 64 * 1024, 12345}, {"tight region", 5000, 777}, {"tiny region", 2100, 99}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // The 5000-byte region cannot hold eight 700-byte blocks and the 2100-byte one cannot hold
    // three, so refusals come often there. A failed ASSERT leaves only the helper, and the loop
    // goes on with the next case.
    RandomWorkload(c.region, c.seed);
  }
}

// Release callbacks record (context id, amount) and free what they hold.
struct Holder {
  int id;
  std::vector<void*> blocks;
  static std::vector<std::pair<int, uint32_t>> calls;
  // Runs in the middle of an allocation and calls kxMemFree from there, so the heap must accept
  // frees while it is looking for memory. Clearing blocks keeps a second call from freeing them
  // twice.
  static void Release(void* ctx, uint32_t amount, int32_t flag) {
    auto* h = static_cast<Holder*>(ctx);
    EXPECT_EQ(flag, 1);
    calls.push_back({h->id, amount});
    for (void* b : h->blocks) kxMemFree(b);
    h->blocks.clear();
  }
};
std::vector<std::pair<int, uint32_t>> Holder::calls;

TEST_F(EngineMemory, PlaceholderHeapAllocatesNothingAndReportsMemory) {
  EXPECT_EQ(kxMemAlloc(10, 0), nullptr);
  EXPECT_EQ(g_errors, std::vector<int32_t>{kxErrMemory});
}

TEST_F(EngineMemory, ZeroSizeGivesSixteenBytesAndClearsNothing) {
  UseArenaHeap(0xFFFFFFFFu);
  void* p = kxMemAlloc(0, 1);
  ASSERT_NE(p, nullptr);
  // A request of 0 is served as 16 bytes: 16 + 8 = 24.
  EXPECT_EQ(kxMainArena()->BlockSize(p), 24u);
  kxMemFree(p);
}

TEST_F(EngineMemory, LimitAsksNewestCallbackFirstAndStopsWhenEnoughWasFreed) {
  UseArenaHeap(0xFFFFFFFFu);
  Holder::calls.clear();
  Holder older{1, {}}, newer{2, {}};
  ASSERT_TRUE(kxMemRegisterRelease(&older, Holder::Release));
  ASSERT_TRUE(kxMemRegisterRelease(&newer, Holder::Release));
  uint32_t tableUse = kxMemGetUsage();
  EXPECT_EQ(tableUse, 0u);  // no limit, no accounting
  // Accounting starts here, after registration, so the release table itself is not part of the
  // usage checked below.
  kxMemSetLimit(4096 + 64);
  older.blocks.push_back(kxMemAlloc(1000, 0));
  newer.blocks.push_back(kxMemAlloc(2000, 0));
  ASSERT_NE(older.blocks[0], nullptr);
  ASSERT_NE(newer.blocks[0], nullptr);
  uint32_t before = kxMemGetUsage();
  EXPECT_EQ(before, 1008u + 2008u);
  // 3016 in use; 1500 more passes 4160 by 356: only the newest is asked.
  void* p = kxMemAlloc(1500, 0);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(Holder::calls.size(), 1u);
  EXPECT_EQ(Holder::calls[0].first, 2);
  // The shortfall is computed from the raw request, not from the 1512-byte block: 3016 + 1500 -
  // 4160 = 356.
  EXPECT_EQ(Holder::calls[0].second, before + 1500 - (4096 + 64));
  // The newest holder gave back 2008 bytes, leaving the older one's 1008 plus the new block.
  EXPECT_EQ(kxMemGetUsage(), 1008u + 1512u);
  kxMemFree(p);
  for (void* b : older.blocks) kxMemFree(b);
  older.blocks.clear();
  EXPECT_EQ(kxMemGetUsage(), 0u);
  EXPECT_TRUE(kxMemUnregisterRelease(&older));
  // The entry is gone after the first call, so a second removal reports false.
  EXPECT_FALSE(kxMemUnregisterRelease(&older));
}

TEST_F(EngineMemory, WithoutLimitCallbacksRunOnlyAfterFailureWithGrowingAmounts) {
  UseArenaHeap(0xFFFFFFFFu);
  Holder::calls.clear();
  Holder h{7, {}};
  ASSERT_TRUE(kxMemRegisterRelease(&h, Holder::Release));
  void* small = kxMemAlloc(100, 0);
  ASSERT_NE(small, nullptr);
  EXPECT_TRUE(Holder::calls.empty());
  // Without a limit nothing is asked beforehand. The failed search triggers one round with
  // 0x7FFFFFFF and one with 0xFFFFFFFF, and the error is reported once, after both.
  EXPECT_EQ(kxMemAlloc(10 * 1024 * 1024, 0), nullptr);
  ASSERT_EQ(Holder::calls.size(), 2u);
  EXPECT_EQ(Holder::calls[0].second, 0x7FFFFFFFu);
  EXPECT_EQ(Holder::calls[1].second, 0xFFFFFFFFu);
  EXPECT_EQ(g_errors, std::vector<int32_t>{kxErrMemory});
  kxMemFree(small);
}

TEST_F(EngineMemory, ReallocAccountsTheDifference) {
  // The limit is far above what is used here; it is set only to switch accounting on.
  UseArenaHeap(1u << 20);
  void* p = kxMemAlloc(100, 0);
  EXPECT_EQ(kxMemGetUsage(), 112u);
  p = kxMemRealloc(p, 300);
  ASSERT_NE(p, nullptr);
  // The old 112 bytes are replaced, not added to: 300 + 8 = 308, rounded to 312, where a sum would
  // give 424.
  EXPECT_EQ(kxMemGetUsage(), 312u);
  kxMemFree(p);
  EXPECT_EQ(kxMemGetUsage(), 0u);
}

TEST_F(EngineMemory, FileAndRuntimeHooksNeedAllTheirEntries) {
  kxFileHooks_t none{};
  EXPECT_FALSE(kxSetFileHooks(&none));
  EXPECT_FALSE(kxSetFileHooks(nullptr));
  static int calls = 0;
  // An allocation hook without its free counterpart is ignored as a pair, because blocks from one
  // heap would otherwise be freed by another. The counter is static since a lambda with captures
  // cannot become a function pointer.
  kxSetRuntimeHooks([](uint32_t, void*) -> void* { return ++calls, nullptr; }, nullptr);
  void* p = kxRuntimeAlloc(8);  // still malloc
  EXPECT_NE(p, nullptr);
  EXPECT_EQ(calls, 0);
  kxRuntimeFree(p);
  // The product is 0x100010000, which cut to 32 bits would be 0x10000, a block far too small; the
  // overflow must give null instead.
  EXPECT_EQ(kxRuntimeCalloc(0x10000, 0x10001), nullptr);
}

TEST_F(EngineMemory, PoolUsesRuntimeHeapWithoutMapSet) {
  void* p = kxPoolAlloc(32);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(kxPoolOwns(p));
  kxPoolFree(p);
}

TEST_F(EngineMemory, PoolServesFromRegionWhileMapSetLivesAndLeavesBlocksAfter) {
  kxSetMapSetAlive(true);
  void* p = kxPoolAlloc(32);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(kxPoolOwns(p));
  // Too large for the pool's region, so it comes from elsewhere, and kxPoolFree must route each
  // block by where it lies.
  void* big = kxPoolAlloc(200000);
  ASSERT_NE(big, nullptr);
  EXPECT_FALSE(kxPoolOwns(big));
  kxPoolFree(big);
  kxSetMapSetAlive(false);
  kxPoolFree(p);  // left alone: the pool is gone with the map set
  kxPoolResetAll();
}

// A map set that owned its memory resets the arenas at teardown; the next
// one (over a new region, the old one given back) must not read the release
// table left in the old region.
TEST_F(EngineMemory, ReleaseTableDoesNotOutliveTheArenaItWasCarvedFrom) {
  Holder h{1, {}};
  for (int round = 0; round < 2; ++round) {
    auto own = std::make_unique<std::vector<uint8_t>>(64 * 1024);
    kxMemoryConfig_t c{};
    c.limit = 0xFFFFFFFFu;
    c.mainHeap.mode = 0;
    c.mainHeap.regionStart = own->data();
    c.mainHeap.regionEnd = own->data() + own->size();
    c.kind9.mode = 2;
    c.kind10.mode = 2;
    c.altMode = 2;
    c.runtimeMode = 2;
    ASSERT_TRUE(kxMemConfigureAll(&c));
    ASSERT_TRUE(kxMemRegisterRelease(&h, Holder::Release)) << "round " << round;
    // Both resets run before own is destroyed at the end of the round. In round 1 the registration
    // must build a new table; a kept pointer would lead into the freed region of round 0.
    kxPoolResetAll();
    kxMemResetHooks();
  }
}

TEST_F(EngineMemory, ConfigureAllWiresArenasOrOnlyRuntimeHooks) {
  alignas(16) static uint8_t alt[8192], rt[8192];
  kxMemoryConfig_t c{};
  c.limit = 0xFFFFFFFFu;
  c.mainHeap.mode = 0;
  c.mainHeap.regionStart = region.data();
  c.mainHeap.regionEnd = region.data() + region.size();
  c.kind9.mode = 2;
  c.kind10.mode = 2;
  c.altMode = 0;
  c.altStart = alt;
  c.altEnd = alt + sizeof(alt);
  c.runtimeMode = 0;
  c.runtimeStart = rt;
  c.runtimeEnd = rt + sizeof(rt);
  ASSERT_TRUE(kxMemConfigureAll(&c));
  void* d = kxMemAllocAlt(64, 1);
  EXPECT_TRUE(kxAltArena()->Contains(d));
  // Blocks from kxMemAllocAlt go back through kxMemFreeEx, not kxMemFree.
  kxMemFreeEx(d);
  void* r = kxRuntimeAlloc(64);
  EXPECT_TRUE(kxRuntimeArena()->Contains(r));
  kxRuntimeFree(r);
  ASSERT_NE(kxGetAllocator(kxAllocKind9), nullptr);
  void* k = kxGetAllocator(kxAllocKind9)->Alloc(10);
  // Mode 2 gives this kind no region of its own, so its blocks come from the main arena.
  EXPECT_TRUE(kxMainArena()->Contains(k));
  kxGetAllocator(kxAllocKind9)->Free(k);
  kxPoolResetAll();
  EXPECT_EQ(kxGetAllocator(0), nullptr);

  // Without this the arenas set up above would still serve the null check that follows.
  kxMemResetHooks();
  kxMemoryConfig_t off{};
  off.mainHeap.mode = 2;
  off.runtimeMode = 2;
  // Main heap mode 2 makes the call return false and leaves the heap unconfigured.
  EXPECT_FALSE(kxMemConfigureAll(&off));
  EXPECT_EQ(kxMemAlloc(8, 0), nullptr);  // main heap untouched
  void* m = kxRuntimeAlloc(16);
  EXPECT_FALSE(kxRuntimeArena()->Contains(m));
  kxRuntimeFree(m);
}

TEST_F(EngineMemory, ArenaAllocatorOverflowsToTheEngineHeap) {
  UseArenaHeap(0xFFFFFFFFu);
  alignas(16) static uint8_t small[2048];
  kxAllocatorConfig_t k9{0, small, small + sizeof(small), nullptr, nullptr, nullptr, nullptr};
  kxCreateAllocators(&k9, nullptr);
  kxCAllocator* a = kxGetAllocator(kxAllocKind9);
  auto* p = static_cast<uint8_t*>(a->Alloc(100));
  ASSERT_NE(p, nullptr);
  std::memset(p, 5, 100);
  // The move crosses heaps: the 100 old bytes must be copied from the small region into the main
  // arena.
  auto* q = static_cast<uint8_t*>(a->Realloc(p, 5000));  // cannot fit the 2 KB region
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(kxMainArena()->Contains(q));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(q[i], 5);
  // The allocator has to recognise that q lies outside its own region and pass it to the engine
  // heap.
  EXPECT_EQ(a->Free(q), 1);
  kxDestroyAllocators();
}

}  // namespace
