// A wait on the handshake's path takes no heap memory: this program counts
// the calling thread's allocations through its own operator new.
#if defined(__GNUC__) && !defined(__clang__)
// g++ takes the replaced pair below for a new/free mismatch once inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "ce/kernel.h"

namespace {
thread_local long g_allocations = 0;
}  // namespace

void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(WaitAllocations, SignalledAndTimedOutWaitsAllocateNothing) {
  std::vector<HANDLE> events(64);
  for (HANDLE& e : events) e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  auto waits = [&] {
    SetEvent(events[63]);
    EXPECT_EQ(WaitForMultipleObjects(64, events.data(), FALSE, 0), WAIT_OBJECT_0 + 63);
    EXPECT_EQ(WaitForMultipleObjects(2, events.data(), FALSE, 0), WAIT_TIMEOUT);
    SetEvent(events[0]);
    EXPECT_EQ(WaitForSingleObject(events[0], 10), WAIT_OBJECT_0);
  };
  // The first wait of a thread makes its record.
  waits();
  const long before = g_allocations;
  waits();
  EXPECT_EQ(g_allocations, before);
  for (HANDLE e : events) CloseHandle(e);
}

}  // namespace
