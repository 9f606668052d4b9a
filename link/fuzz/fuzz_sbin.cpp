// libFuzzer target: binary frames held in memory (ReadSBINIn, Set with the
// bytes held) and stuffed frames from the wire (DecodeSBIN). Build by hand:
//   clang++ -std=c++20 -g -fsanitize=fuzzer,address -I link/include
//     -I platform/core/include link/fuzz/fuzz_sbin.cpp link/src/sbin.cpp
#include <link/sbin.h>

#include <cstddef>
#include <cstdint>
#include <vector>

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
