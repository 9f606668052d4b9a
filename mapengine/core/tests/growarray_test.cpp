// Growable arrays and element lists: sizing, growth under short memory,
// pooled blocks leaving the shared cache, resizing with empty identifiers,
// and the null paths when the engine pool or the heap says no.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "blocks/blockindex.h"
#include "kx/core/allocseam.h"
#include "kx/core/growarray.h"

namespace {

// malloc-backed allocator that refuses blocks above a byte limit and
// records the sizes asked for.
class LimitedAllocator : public kxCAllocator {
 public:
  uint32_t limit = 0xFFFFFFFFu;
  std::vector<uint32_t> asked;
  void* Alloc(uint32_t size) override {
    asked.push_back(size);
    return size > limit ? nullptr : std::malloc(size);
  }
  void* Realloc(void* block, uint32_t size) override {
    asked.push_back(size);
    return size > limit ? nullptr : std::realloc(block, size);
  }
  int32_t Free(void* block) override {
    std::free(block);
    return 1;
  }
  int32_t Usage() override { return 0; }
};

struct ArrayGuard {
  kxCGrowArray& a;
  ~ArrayGuard() { a.FreeData(); }
};

TEST(kxCGrowArray, InitSizesRoundDownToWholeElementsButNeverBelowOne) {
  struct Row {
    const char* legend;
    uint32_t size, initial, growth;
    uint32_t capacity, step;
  } rows[] = {
      {"plain", 4, 40, 20, 10, 5},
      {"initial smaller than one element", 32, 10, 64, 1, 2},
      {"growth smaller than one element", 12, 120, 5, 10, 1},
      {"partial elements dropped", 5, 52, 27, 10, 5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    LimitedAllocator alloc;
    kxCGrowArray a(1, &alloc);
    ArrayGuard g{a};
    ASSERT_EQ(a.Init(r.size, r.initial, r.growth, 0), 1);
    EXPECT_EQ(a.m_nCapacity, r.capacity);
    EXPECT_EQ(a.m_nGrowth, r.step);
    EXPECT_EQ(a.m_nCount, 0u);
    EXPECT_EQ(alloc.asked.at(0), r.capacity * r.size);
  }
}

TEST(kxCGrowArray, FixedArrayGrowsOnlyWhenForcedAndKeepsItsHighWater) {
  LimitedAllocator alloc;
  kxCGrowArray a(0, &alloc);
  ArrayGuard g{a};
  ASSERT_EQ(a.Init(4, 8, 8, 0), 1);
  auto* first = static_cast<uint32_t*>(a.Append(2, 0));
  ASSERT_NE(first, nullptr);
  first[0] = 7;
  first[1] = 9;
  EXPECT_EQ(a.Append(1, 0), nullptr);
  EXPECT_EQ(a.m_nCount, 2u);
  EXPECT_EQ(a.m_nCapacity, 2u);

  auto* third = static_cast<uint32_t*>(a.Append(1, 1));
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third, reinterpret_cast<uint32_t*>(a.m_pData) + 2);
  EXPECT_EQ(a.m_nCapacity, 4u);  // growth step 2
  EXPECT_EQ(reinterpret_cast<uint32_t*>(a.m_pData)[1], 9u);
  EXPECT_EQ(a.m_nHighWater, 3u);
  a.m_nCount = 0;
  EXPECT_EQ(a.m_nHighWater, 3u);
}

TEST(kxCGrowArray, ShortMemoryHalvesTheStepThenAsksForExactlyWhatIsNeeded) {
  LimitedAllocator alloc;
  kxCGrowArray a(1, &alloc);
  ArrayGuard g{a};
  ASSERT_EQ(a.Init(1, 10, 64, 0), 1);  // capacity 10, step 64
  ASSERT_NE(a.Append(10, 0), nullptr);
  alloc.limit = 30;
  alloc.asked.clear();
  // Step 64 -> 32 -> 16: halved while twice the request is below it.
  ASSERT_NE(a.Append(3, 0), nullptr);
  EXPECT_EQ(alloc.asked, (std::vector<uint32_t>{74, 42, 26}));
  EXPECT_EQ(a.m_nCapacity, 26u);

  alloc.limit = 26;  // no block larger than the current one
  alloc.asked.clear();
  ASSERT_NE(a.Append(13, 0), nullptr);  // fits exactly: no request
  EXPECT_EQ(a.Append(2, 0), nullptr);
  EXPECT_EQ(alloc.asked, (std::vector<uint32_t>{90, 58, 42, 34, 30, 28}));
  EXPECT_EQ(a.m_nCount, 26u);
  EXPECT_EQ(a.m_nCapacity, 26u);
}

TEST(kxCGrowArray, RequestsThatWouldWrapThirtyTwoBitsAreRefused) {
  LimitedAllocator alloc;
  kxCGrowArray a(1, &alloc);
  ArrayGuard g{a};
  ASSERT_EQ(a.Init(0x10000, 0x10000, 0x10000, 0), 1);
  alloc.asked.clear();
  EXPECT_EQ(a.Append(0x10000, 0), nullptr);
  for (uint32_t bytes : alloc.asked) EXPECT_NE(bytes, 0u);
  EXPECT_EQ(a.m_nCount, 0u);
}

TEST(kxCGrowArray, PooledBlockMovesToTheAllocatorWithExactlyTheElementsInUse) {
  std::vector<uint8_t> region(256, 0xEE);
  kxCSharedBlockCache cache(region.data(), static_cast<uint32_t>(region.size()));
  kxSetSharedBlockCache(&cache);
  LimitedAllocator alloc;
  kxCGrowArray a(1, &alloc);
  ASSERT_EQ(a.Init(4, 16, 8, 1), 1);
  EXPECT_EQ(a.m_bPooled, 1);
  EXPECT_EQ(a.m_pData, region.data());
  EXPECT_TRUE(alloc.asked.empty());
  auto* p = static_cast<uint32_t*>(a.Append(3, 0));
  p[0] = 1, p[1] = 2, p[2] = 3;
  auto* q = static_cast<uint32_t*>(a.Append(2, 0));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(a.m_bPooled, 0);
  EXPECT_EQ(alloc.asked, (std::vector<uint32_t>{24}));  // a fresh block, not a reallocation
  const auto* moved = reinterpret_cast<uint32_t*>(a.m_pData);
  EXPECT_EQ(moved[0], 1u);
  EXPECT_EQ(moved[2], 3u);
  EXPECT_EQ(q, moved + 3);
  // The cache has its piece back: the same address is handed out again.
  EXPECT_EQ(cache.Alloc(16), region.data());
  a.FreeData();

  // A cache without room leaves the array unpooled on the allocator.
  kxCGrowArray b(1, &alloc);
  ASSERT_EQ(b.Init(4, 1024, 8, 1), 1);
  EXPECT_EQ(b.m_bPooled, 0);
  b.FreeData();
  kxSetSharedBlockCache(nullptr);
}

TEST(kxCGrowArray, InitFailsWithoutAnyBlock) {
  kxCGrowArray none(1, 99);  // no allocator of that index
  EXPECT_EQ(none.m_pAllocator, nullptr);
  EXPECT_EQ(none.Init(4, 16, 16, 0), 0);
  EXPECT_EQ(none.Append(1, 1), nullptr);
  LimitedAllocator alloc;
  alloc.limit = 0;
  kxCGrowArray refused(1, &alloc);
  EXPECT_EQ(refused.Init(4, 16, 16, 1), 0);  // no cache set, allocator refuses
}

kxSegID_t MakeSeg(uint32_t feature) {
  kxSegID_t s;
  std::memset(static_cast<void*>(&s), 0, sizeof s);
  s.m_nFeature = feature;
  s.SetValid(true);
  return s;
}

class ElementListTest : public ::testing::Test {
 protected:
  // The engine heap (allocator 0) over malloc.
  void SetUp() override {
    kxMemSetHooks([](uint32_t n) { return std::malloc(n); },
                  [](void* b, uint32_t n) { return std::realloc(b, n); },
                  [](void* b) { std::free(b); },
                  [](void* b) { return static_cast<uint32_t>(malloc_usable_size(b)); });
    kxCreateAllocators(nullptr, nullptr);
  }
  void TearDown() override {
    kxCoreFailAllocation(0);
    kxDestroyAllocators();
    kxMemResetHooks();
  }
};

TEST_F(ElementListTest, ResizeFillsEmptyIdentifiersAndShrinkKeepsTheBlock) {
  kxCSegmentList* list = kxCSegmentList::Create(1, nullptr, kxAllocRuntime);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->IsUsable());
  const kxSegID_t a = MakeSeg(11);
  ASSERT_EQ(list->Add(&a), 1);
  ASSERT_EQ(list->Resize(13, 0), 1);  // beyond the 10 initial elements
  EXPECT_EQ(list->Count(), 13u);
  EXPECT_EQ(list->Get(0)->m_nFeature, 11u);
  for (uint32_t i = 1; i < 13; ++i) {
    SCOPED_TRACE(i);
    const kxSegID_t* s = list->Get(i);
    EXPECT_FALSE(s->IsValid());
    EXPECT_EQ(s->m_nFeature, 0xFFFFFFFFu);
    EXPECT_EQ(s->m_nFlags, ~KX_SEG_FLAG_VALID);
  }
  uint8_t* block = list->Array()->m_pData;
  ASSERT_EQ(list->Resize(4, 0), 1);
  EXPECT_EQ(list->Count(), 4u);
  EXPECT_EQ(list->Array()->m_nCount, 4u);
  EXPECT_EQ(list->Array()->m_pData, block);
  EXPECT_EQ(list->Array()->m_nHighWater, 13u);
  list->Clear();
  EXPECT_EQ(list->Count(), 0u);
  EXPECT_EQ(list->Array()->m_nHighWater, 13u);
  kxCElementList::Destroy(list);
}

TEST_F(ElementListTest, ShrinkBelowWhatTheArrayHoldsReportsFailure) {
  // A borrowed array shared with another writer holds fewer elements than
  // the list counted: the list takes the new count and answers 0.
  LimitedAllocator alloc;
  kxCGrowArray shared(1, &alloc);
  ASSERT_EQ(shared.Init(12, 120, 60, 0), 1);
  kxCCandidateList* list = kxCCandidateList::Create(0, &shared, 0);
  ASSERT_NE(list, nullptr);
  const uint8_t rec[12] = {1};
  for (int i = 0; i < 5; ++i) ASSERT_EQ(list->Add(rec), 1);
  shared.m_nCount = 1;
  EXPECT_EQ(list->Resize(2, 0), 0);
  EXPECT_EQ(list->Count(), 2u);
  EXPECT_EQ(shared.m_nCount, 1u);
  kxCElementList::Destroy(list);  // a borrowed array stays with its owner
  EXPECT_NE(shared.m_pData, nullptr);
  shared.FreeData();
}

TEST_F(ElementListTest, SegmentIdentifierListHonoursTheInterface) {
  kxISegIDList* ids = kxCSegIDElementList::Create();
  ASSERT_NE(ids, nullptr);
  for (uint32_t i = 0; i < 25; ++i) ASSERT_EQ(ids->Add(MakeSeg(100 + i)), 1);
  EXPECT_EQ(ids->GetCount(), 25);
  EXPECT_EQ(ids->GetAt(24)->m_nFeature, 124u);
  EXPECT_EQ(ids->GetAt(25), nullptr);
  EXPECT_EQ(ids->GetData()[3].m_nFeature, 103u);
  ids->Clear();
  EXPECT_EQ(ids->GetCount(), 0);
  EXPECT_EQ(ids->GetAt(0), nullptr);
  delete ids;  // through the interface: back to the engine pool
}

TEST_F(ElementListTest, EveryFailedAllocationLeavesAUsableOrAbsentObject) {
  // Allocations of a list: 1 the list, 2 its array, 3 the counter.
  kxCoreFailAllocation(1);
  EXPECT_EQ(kxCPackedSegmentList::Create(0, nullptr, kxAllocRuntime), nullptr);
  for (uint32_t n : {2u, 3u}) {
    SCOPED_TRACE(n);
    kxCoreFailAllocation(n);
    kxCPackedSegmentList* list = kxCPackedSegmentList::Create(0, nullptr, kxAllocRuntime);
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->IsUsable());
    const uint8_t rec[5] = {};
    EXPECT_EQ(list->Add(rec), 0);
    EXPECT_EQ(list->Resize(3, 1), 0);
    EXPECT_EQ(list->Count(), 0u);
    kxCElementList::Destroy(list);
  }
  // The identifier list: 1 the object, 2 its segment list.
  kxCoreFailAllocation(1);
  EXPECT_EQ(kxCSegIDElementList::Create(), nullptr);
  kxCoreFailAllocation(2);
  kxCSegIDElementList* ids = kxCSegIDElementList::Create();
  ASSERT_NE(ids, nullptr);
  EXPECT_EQ(ids->Add(MakeSeg(1)), 0);
  EXPECT_EQ(ids->GetCount(), 0);
  EXPECT_EQ(ids->GetData(), nullptr);
  kxCSegIDElementList::Destroy(ids);
}

}  // namespace
