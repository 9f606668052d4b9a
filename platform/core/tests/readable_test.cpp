// IsBadReadPtr: readable memory, a range that runs into an inaccessible
// page, a protection taken away later, and the null and empty cases.
#include <gtest/gtest.h>

#include "ce/kernel.h"

namespace {

TEST(ReadableMemory, RangesAreJudgedByEveryByteTheyCover) {
  // Two committed pages, the second made inaccessible.
  auto* p = static_cast<uint8_t*>(VirtualAlloc(nullptr, 8192, MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(p, nullptr);
  DWORD old = 0;
  ASSERT_TRUE(VirtualProtect(p + 4096, 4096, PAGE_NOACCESS, &old));
  const struct {
    const char* name;
    const void* at;
    UINT_PTR size;
    BOOL bad;
  } cases[] = {
      {"inside the readable page", p + 100, 200, FALSE},
      {"the whole readable page", p, 4096, FALSE},
      {"one byte into the closed page", p + 4000, 97, TRUE},
      {"inside the closed page", p + 5000, 1, TRUE},
      {"null with a size", nullptr, 1, TRUE},
      {"null and empty", nullptr, 0, FALSE},
      {"closed but empty", p + 5000, 0, FALSE},
  };
  for (const auto& c : cases) EXPECT_EQ(IsBadReadPtr(c.at, c.size), c.bad) << c.name;
  ASSERT_TRUE(VirtualProtect(p + 4096, 4096, PAGE_READONLY, &old));
  EXPECT_FALSE(IsBadReadPtr(p, 8192)) << "readable again";
  VirtualFree(p, 0, MEM_RELEASE);
}

}  // namespace
