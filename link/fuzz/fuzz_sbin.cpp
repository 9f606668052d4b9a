// libFuzzer target: binary frames held in memory (ReadSBINIn, Set with the
// bytes held) and stuffed frames from the wire (DecodeSBIN). Build by hand:
//   clang++ -std=c++20 -g -fsanitize=fuzzer,address -I link/include
//     -I platform/core/include link/fuzz/fuzz_sbin.cpp link/src/sbin.cpp
#include <link/sbin.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "trek_fuzz_seeds.h"

namespace {

std::vector<uint8_t> Frame(unsigned char type, const std::vector<unsigned char>& data) {
  std::vector<unsigned char> out(0x400);
  DWORD length = 0;
  const unsigned char retry = 0, status = 0;
  const DWORD sender = 1, n = static_cast<DWORD>(data.size());
  if (!ovnCSBINMessage::FillSBIN(type, retry, status, sender, data.data(), n, out.data(),
                                 static_cast<DWORD>(out.size()), length))
    return {};
  out.resize(length);
  return out;
}

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  seeds.add(Frame(0x0A, {1, 2, 3, 4}));
  seeds.add(Frame(0x20, {}));
  // Bytes the wire form stuffs, and two frames back to back.
  std::vector<uint8_t> two = Frame(0x0B, {0xFD, 0xFE, 0xFF, 0x00});
  const std::vector<uint8_t> second = Frame(0x0C, std::vector<unsigned char>(200, 0x55));
  two.insert(two.end(), second.begin(), second.end());
  seeds.add(two);
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x30000) return 0;
  std::vector<unsigned char> in(data, data + size);
  const DWORD n = static_cast<DWORD>(size);
  unsigned char t, r, s;
  DWORD sender, dataSize, len;
  const unsigned char* p;
  ovnCSBINMessage::ReadSBINIn(in.data(), n, t, r, s, sender, p, dataSize, len);
  static ovnCSBINMessage frame;
  frame.SetIn(in.data(), n);
  static std::vector<unsigned char> out(0x20000);
  DWORD at = 0;
  while (at < n) {
    DWORD used = 0, outLen = 0;
    const DWORD left = n - at;
    int16_t rc = ovnCSBINMessage::DecodeSBIN(in.data() + at, left, used, out.data(), outLen);
    if (rc == -1) break;
    at += used ? used : 1;
  }
  return 0;
}
