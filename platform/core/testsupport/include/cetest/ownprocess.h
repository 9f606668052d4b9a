// Runs a test case's body in a process of its own (gtest's threadsafe death
// test style: the program runs again for this case alone), for cases whose
// switches hold for the rest of a process: a registry hive, a storage
// plug-in, a registered driver, a thread parked by TerminateThread.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <system_error>

namespace cetest {

// The temporary folders a fixture made for the running case: the case's own
// process leaves without the fixture's TearDown or destructors, so it
// removes these itself before it goes.
inline std::set<std::filesystem::path>& OwnProcessFolders() {
  static std::set<std::filesystem::path> folders;
  return folders;
}
// Made by a fixture in SetUp (or a test's folder object): removed by the
// case's own process when the body ran there, and forgotten when the
// fixture removes it itself.
inline void RemoveInOwnProcess(const std::filesystem::path& folder) {
  OwnProcessFolders().insert(folder);
}
inline void ForgetInOwnProcess(const std::filesystem::path& folder) {
  OwnProcessFolders().erase(folder);
}

inline void InOwnProcess(const std::function<void()>& body) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        body();
        std::error_code ignored;
        for (const auto& folder : OwnProcessFolders()) std::filesystem::remove_all(folder, ignored);
        // Out without the leak check: the case's objects are still alive here.
        std::fflush(nullptr);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace cetest
