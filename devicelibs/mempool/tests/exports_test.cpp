// The five exports of the built library, as the object store and the storage
// access provider call them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "ovnmpool.h"

#if defined(__SANITIZE_ADDRESS__)
#define TEST_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEST_LEAK_CHECKER 1
#endif
#endif
#ifdef TEST_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>

namespace {

void** g_poolBlock = nullptr;

// Out of line, so no register or stack slot of the test keeps the C-heap
// pointer: only the pool block holds it.
__attribute__((noinline)) void KeepHeapBlockInPoolBlock() {
  g_poolBlock = static_cast<void**>(_ovnMPoolAlloc(sizeof(void*)));
  if (g_poolBlock) *g_poolBlock = std::malloc(64);
}

}  // namespace
#endif

// The object store's objects live in the pool and own C-heap strings and
// vectors: a leak check must not take those for leaks.
TEST(PoolkeepExports, TheLeakCheckerSeesHeapBlocksThatPoolBlocksHold) {
#ifdef TEST_LEAK_CHECKER
  KeepHeapBlockInPoolBlock();
  ASSERT_NE(g_poolBlock, nullptr);
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
  std::free(*g_poolBlock);
  _ovnMPoolFree(g_poolBlock);
#else
  GTEST_SKIP() << "needs the leak checker of an address-sanitizer build";
#endif
}

TEST(PoolkeepExports, PoolAndHeapBlocksRoundTrip) {
  auto* p = static_cast<char*>(_ovnMPoolAlloc(30));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "pool block", 11);
  _ovnMPoolFree(p);
  EXPECT_EQ(_ovnMPoolAlloc(0), nullptr);

  auto* h = static_cast<char*>(__ovnHeapAlloc(16));
  ASSERT_NE(h, nullptr);
  std::memcpy(h, "0123456789abcdef", 16);
  auto* g = static_cast<char*>(__ovnHeapReAlloc(h, 5000));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(std::memcmp(g, "0123456789abcdef", 16), 0);
  auto* s = static_cast<char*>(__ovnHeapReAlloc(g, 4));
  EXPECT_EQ(std::memcmp(s, "0123", 4), 0);
  EXPECT_NE(__ovnHeapFree(s), 0u);
  EXPECT_EQ(__ovnHeapFree(nullptr), 0u);

  // Beyond the private region the C heap serves, and frees still work.
  void* huge = __ovnHeapAlloc(3u << 20);
  ASSERT_NE(huge, nullptr);
  __ovnHeapFree(huge);
  void* fresh = __ovnHeapReAlloc(nullptr, 10);
  ASSERT_NE(fresh, nullptr);
  __ovnHeapFree(fresh);
}

TEST(PoolkeepExports, ManyThreadsShareOnePool) {
  std::vector<std::thread> threads;
  std::vector<int> bad(6, 0);
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([t, &bad] {
      std::vector<void*> mine;
      for (int i = 0; i < 2000; ++i) {
        const uint32_t n = static_cast<uint32_t>(i % 280 + 1);
        auto* p = static_cast<uint8_t*>(i % 3 ? _ovnMPoolAlloc(n) : __ovnHeapAlloc(n));
        std::memset(p, t + 1, n);
        bad[t] += p[n - 1] != t + 1;
        if (i % 3)
          _ovnMPoolFree(p);
        else
          __ovnHeapFree(p);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int v : bad) EXPECT_EQ(v, 0);
}
