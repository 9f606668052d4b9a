// libFuzzer target: the type-16 record step and cell-number decoding over
// arbitrary bytes. Build by hand with clang -fsanitize=fuzzer,address.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kx/records/cell_index.h"
#include "kx/records/inline_name.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kxCInlineNameDecoder d;
  uint32_t pos = size > 0 ? data[0] % 8 : 0;
  d.Step(data, static_cast<uint32_t>(size), pos);
  if (d.InlineName() != nullptr) (void)std::strlen(d.InlineName());
  if (size >= 4) {
    uint32_t n;
    std::memcpy(&n, data, 4);
    int32_t x, y;
    bool shifted;
    const int level = kxCellOfNumber(n, x, y, shifted);
    if (level >= 0 && kxCellNumber(x, y, level, shifted) != n) __builtin_trap();
  }
  return 0;
}
