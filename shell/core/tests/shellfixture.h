// A device root for one shell test: the shell's folder "\Windows\Hubdeck"
// and "\hdd\APP" made, the registry loaded afresh from this root, and
// helpers to put and take host files.
#pragma once

#include <gtest/gtest.h>

#include <ce/registry.h>
#include <cetest/deviceroot.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace shelltest {

class ShellRoot : public ::testing::Test {
 protected:
  ShellRoot() {
    std::filesystem::create_directories(root_.path() / "Windows" / "Hubdeck");
    std::filesystem::create_directories(root_.path() / "hdd" / "APP");
    ce::registry_reload();
  }
  ~ShellRoot() override { ce::registry_reload(); }

  std::filesystem::path Host(const std::string& relative) const { return root_.path() / relative; }
  void Put(const std::string& relative, const std::string& bytes) const {
    std::filesystem::create_directories(Host(relative).parent_path());
    std::ofstream out(Host(relative), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // The file's bytes, or "<none>".
  std::string Take(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    if (!in) return "<none>";
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

 public:
  static std::string Le32(uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
  }
  static std::string Record(uint32_t id, const std::string& value) {
    return Le32(id) + Le32(static_cast<uint32_t>(value.size())) + value;
  }

 protected:
  cetest::TempDeviceRoot root_{"shell"};
  const std::string dataFile_ = "Windows/Hubdeck/Hubdeck.dat";
};

}  // namespace shelltest
