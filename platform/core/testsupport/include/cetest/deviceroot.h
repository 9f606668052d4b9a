// A fresh device root for one test: a temporary folder named after the
// process and the running test, made the device root for the fixture's
// life; the previous root comes back and the folder goes at the end.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ce/files.h"
#include "cetest/ownprocess.h"

namespace cetest {

class TempDeviceRoot {
 public:
  explicit TempDeviceRoot(const std::string& tag) : saved_(ce::device_root()) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? test->name() : "none";
    for (char& c : name)
      if (c == '/') c = '_';  // a parameterised case: one folder, not two
    path_ = std::filesystem::temp_directory_path() /
            (tag + "_" + std::to_string(::getpid()) + "_" + name);
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    RemoveInOwnProcess(path_);
    ce::set_device_root(path_.string());
  }
  ~TempDeviceRoot() {
    ForgetInOwnProcess(path_);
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
