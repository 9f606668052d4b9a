// Test helpers: a device root in a per-test temporary folder with a running
// error log, and a writer of saved-settings records made from the format.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sstest {

class DeviceRoot {
 public:
  DeviceRoot();
  ~DeviceRoot();
  std::filesystem::path Host(const std::string& relative) const { return m_root / relative; }
  std::vector<std::string> Messages() const;
  bool Logged(const std::string& message) const;

 private:
  std::filesystem::path m_root;
};

// One record: marker, state, ID, attribute, length, bytes, check word.
std::vector<uint8_t> Record(uint32_t state, uint32_t id, const std::vector<uint8_t>& value,
                            uint16_t attribute = 0, int32_t checkDelta = 0);
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts);
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::filesystem::path& path);
std::vector<uint8_t> U32(uint32_t v);

}  // namespace sstest
