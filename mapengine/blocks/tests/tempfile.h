// Per-test temporary files for the block tests: one folder per test, named
// after the suite and the test, so parallel runs never share a file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

inline std::string TempFile(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  auto dir = std::filesystem::temp_directory_path() /
             (std::string("mapdb_") + info->test_suite_name() + "_" + info->name());
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}
