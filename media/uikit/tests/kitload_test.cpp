// Loading and unloading a library that carries its own kit, again and
// again, leaves nothing behind for the leak checker.
#include <gtest/gtest.h>

#include "ce/module.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

TEST(KitUnload, EveryLoadTakesItsSingletonsWithIt) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "needs the address sanitizer's leak checker";
#else
  for (int round = 0; round < 4; ++round) {
    HMODULE lib = LoadLibraryW(u"KitLoadTest.dll");
    ASSERT_NE(lib, nullptr) << "round " << round;
    auto touch = reinterpret_cast<int (*)()>(GetProcAddressW(lib, u"KitLoadTouch"));
    ASSERT_NE(touch, nullptr);
    EXPECT_EQ(touch(), 1);
    EXPECT_TRUE(FreeLibrary(lib));
  }
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}
