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

// An input of two parts: a 32-bit little-endian length, the first part of
// that length, then the second part (the rest). False when the input is
// shorter than the length word, longer than `limit`, or the length runs past
// its end.
struct TwoParts {
  const uint8_t* first = nullptr;
  size_t firstSize = 0;
  const uint8_t* second = nullptr;
  size_t secondSize = 0;
};
inline bool SplitTwoParts(const uint8_t* data, size_t size, size_t limit, TwoParts* out) {
  if (size < 4 || size > limit) return false;
  const size_t length =
      size_t{data[0]} | size_t{data[1]} << 8 | size_t{data[2]} << 16 | size_t{data[3]} << 24;
  if (length > size - 4) return false;
  *out = TwoParts{data + 4, length, data + 4 + length, size - 4 - length};
  return true;
}

}  // namespace trek_fuzz
