// Runs a test case's body in a process of its own (gtest's threadsafe death
// test style: the program runs again for this case alone), for cases whose
// switches hold for the rest of a process: a registry hive, a storage
// plug-in, a registered driver, a thread parked by TerminateThread.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace cetest {

inline void InOwnProcess(const std::function<void()>& body) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        body();
        // Out without the leak check: the case's objects are still alive here.
        std::fflush(nullptr);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace cetest
