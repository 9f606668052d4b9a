// A fresh device root for one test: a temporary folder named after the
// process and the running test, made the device root for the fixture's
// life; the previous root comes back and the folder goes at the end.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ce/files.h"

namespace cetest {

class TempDeviceRoot {
 public:
  explicit TempDeviceRoot(const std::string& tag) : saved_(ce::device_root()) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            (tag + "_" + std::to_string(::getpid()) + "_" + (test ? test->name() : "none"));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    ce::set_device_root(path_.string());
  }
  ~TempDeviceRoot() {
    ce::set_device_root(saved_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDeviceRoot(const TempDeviceRoot&) = delete;
  TempDeviceRoot& operator=(const TempDeviceRoot&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::string saved_;
  std::filesystem::path path_;
};

}  // namespace cetest
