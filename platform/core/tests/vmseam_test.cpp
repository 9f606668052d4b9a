// The virtual-memory failure seams and the cache-sync count.
#include <gtest/gtest.h>

#include "ce/kernel.h"

namespace {

TEST(VirtualMemorySeams, ArmedCallsFailFromTheNthUntilDisarmed) {
  void* first = VirtualAlloc(nullptr, 100, MEM_COMMIT, PAGE_READWRITE);
  ASSERT_NE(first, nullptr);
  // Counting starts when the seam is armed, so `first` does not count. The next call is number 1
  // and succeeds, number 2 and those after it fail, and 0 disarms.
  ce::fail_virtual_alloc_from(2);
  void* second = VirtualAlloc(nullptr, 100, MEM_COMMIT, PAGE_READWRITE);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(VirtualAlloc(nullptr, 100, MEM_COMMIT, PAGE_READWRITE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(VirtualAlloc(nullptr, 100, MEM_COMMIT, PAGE_READWRITE), nullptr);
  ce::fail_virtual_alloc_from(0);

  ce::fail_virtual_protect_from(1);
  DWORD old = 0;
  EXPECT_FALSE(VirtualProtect(first, 100, PAGE_READONLY | PAGE_NOCACHE, &old));
  ce::fail_virtual_protect_from(0);
  EXPECT_TRUE(VirtualProtect(first, 100, PAGE_READONLY | PAGE_NOCACHE, &old));
  // The old protection is still PAGE_READWRITE, which shows that the failed call before changed
  // nothing.
  EXPECT_EQ(old, static_cast<DWORD>(PAGE_READWRITE));
  EXPECT_TRUE(VirtualFree(first, 0, MEM_RELEASE));
  EXPECT_TRUE(VirtualFree(second, 0, MEM_RELEASE));
}

TEST(VirtualMemorySeams, CacheSyncCallsAreCountedByFlags) {
  // The counts may already stand above zero, so the test compares differences.
  const uint32_t before = ce::cache_syncs(CACHE_SYNC_INSTRUCTIONS);
  const uint32_t discards = ce::cache_syncs(CACHE_SYNC_DISCARD);
  CacheSync(CACHE_SYNC_INSTRUCTIONS);
  // A call with both flags counts once under each: instructions rise by 2 over the two calls,
  // discards by 1.
  CacheSync(CACHE_SYNC_INSTRUCTIONS | CACHE_SYNC_DISCARD);
  EXPECT_EQ(ce::cache_syncs(CACHE_SYNC_INSTRUCTIONS), before + 2);
  EXPECT_EQ(ce::cache_syncs(CACHE_SYNC_DISCARD), discards + 1);
}

}  // namespace
