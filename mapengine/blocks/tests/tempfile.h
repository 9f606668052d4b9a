// Per-test temporary files for the block tests: one folder per test, named
// after the suite and the test, so parallel runs never share a file. The
// folder goes when the test ends, also when an assertion stopped it early:
// the tests are plain ones, without a fixture to clean up after them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

inline std::filesystem::path TempFolder(const ::testing::TestInfo& info) {
  return std::filesystem::temp_directory_path() /
         (std::string("mapdb_") + info.test_suite_name() + "_" + info.name());
}

// Removes the ending test's folder, made or not.
class RemoveTempFolders : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& info) override {
    std::error_code ignored;
    std::filesystem::remove_all(TempFolder(info), ignored);
  }
};

inline std::string TempFile(const std::string& name) {
  // Joins gtest's listeners on first use; gtest owns and deletes it.
  static const bool removing = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RemoveTempFolders);
    return true;
  }();
  (void)removing;
  auto dir = TempFolder(*::testing::UnitTest::GetInstance()->current_test_info());
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}
