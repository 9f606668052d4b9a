// A fresh device root with a memory card of a set size, for the camera's
// storage, window and screen tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ce/cardmount.h"
#include "ce/storemgr.h"
#include "ce/utf.h"
#include "cetest/deviceroot.h"

namespace camtest {

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// UTF-16LE with its byte order mark, as the settings store reads it.
inline void WriteIni(const std::filesystem::path& p, const std::u16string& text) {
  std::vector<uint8_t> b{0xFF, 0xFE};
  for (char16_t c : text) b.push_back(uint8_t(c)), b.push_back(uint8_t(c >> 8));
  WriteBytes(p, b);
}

class CardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::make_unique<cetest::TempDeviceRoot>("camapp");
    std::filesystem::create_directories(root_->path() / "SDMMC");
    std::filesystem::create_directories(root_->path() / "HDD" / "USER");
    SetFree(64ull << 20);
  }
  void TearDown() override {
    ce::set_card_read_only(false);
    ce::set_store_size(u"DSK2:", 0, 512, 0);
    root_.reset();
  }
  // The card's free bytes as the platform reports them.
  void SetFree(uint64_t bytes) { ce::set_store_size(u"DSK2:", bytes + (1ull << 20), 1, bytes); }
  std::filesystem::path Device(const std::string& relative) { return root_->path() / relative; }
  std::unique_ptr<cetest::TempDeviceRoot> root_;
};

}  // namespace camtest
