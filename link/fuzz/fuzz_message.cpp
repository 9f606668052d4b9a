// libFuzzer target: received link messages (SetMessage with and without a
// length, SetMessageIn over all bytes held). Build by hand, e.g.:
//   clang++ -std=c++20 -g -fsanitize=fuzzer,address -I link/include
//     -I platform/core/include link/fuzz/fuzz_message.cpp link/src/buffer.cpp
#include <link/buffer.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link_seeds.h"
#include "trek_fuzz_seeds.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  using linkseeds::RawMessage;
  seeds.add(RawMessage(std::string("\x07\x08\x09", 3)));
  seeds.add(RawMessage("$PGRMO,,3*75\r\n", 109, 0, 1));
  seeds.add(RawMessage("", 113, 99, 255));
  // Two messages back to back, the second cut short.
  linkseeds::Bytes two = linkseeds::Join({RawMessage("first"), RawMessage("second one")});
  seeds.add(two);
  two.resize(two.size() - 4);
  seeds.add(two);
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x30000) return 0;
  std::vector<char> copy(data, data + size);
  ovnCMessage m;
  const DWORD n = static_cast<DWORD>(size);
  if (m.SetMessage(copy.data(), n)) {
    volatile unsigned char sink = 0;
    for (DWORD i = 0; i < m.GetLength(); ++i) sink ^= m.GetData()[i];
  }
  DWORD at = 0;
  while (at < n) {
    ovnCMessage x;
    if (!x.SetMessageIn(copy.data() + at, n - at)) break;
    at += x.GetRawSize();
  }
  return 0;
}
