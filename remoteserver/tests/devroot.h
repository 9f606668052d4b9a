// A fresh device root per test under the test temporary folder.
#pragma once

#include <ce/files.h>
#include <ce/kernel.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace farhandtest {

// The device root a case set goes back to the program's own as the case
// ends, so a later case's device paths never make a removed root again.
inline void RootBackAfterEachCase() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct Back : ::testing::EmptyTestEventListener {
    std::string root;
    void OnTestEnd(const ::testing::TestInfo&) override { ce::set_device_root(root); }
  };
  auto* back = new Back;
  back->root = ce::device_root();
  ::testing::UnitTest::GetInstance()->listeners().Append(back);
}

inline std::filesystem::path FreshRoot(const char* prefix) {
  RootBackAfterEachCase();
  auto root = std::filesystem::path(::testing::TempDir()) /
              (std::string(prefix) + std::to_string(GetCurrentProcessId()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  return root;
}

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace farhandtest
