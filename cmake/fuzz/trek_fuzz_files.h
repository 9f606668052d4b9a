// For targets whose parser reads files: a device root of the target's own
// (a fresh temporary folder, made the platform's device root once) and the
// input written to a file under it before each run.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ce/files.h"

namespace trek_fuzz {

// The host folder of the device root, with `folders` (device-relative,
// '/'-separated) made in it; the first call decides.
inline const std::string& DeviceRoot(const char* folders = "") {
  static const std::string root = [folders] {
    char pattern[] = "/tmp/trekfuzz_XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made) std::abort();
    ce::set_device_root(made);
    if (*folders) std::filesystem::create_directories(std::string(made) + "/" + folders);
    return std::string(made);
  }();
  return root;
}

inline bool WriteInput(const std::string& hostPath, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(hostPath.c_str(), "wb");
  if (!f) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace trek_fuzz
