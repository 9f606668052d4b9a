// Whether a library whose file name holds `part` is mapped into this process.
#pragma once

#include <fstream>
#include <string>

namespace display_test {

inline bool mapped(const std::string& part) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace display_test
