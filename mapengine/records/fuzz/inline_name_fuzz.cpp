// libFuzzer target: the type-16 record step and cell-number decoding over
// arbitrary bytes. Build by hand with clang -fsanitize=fuzzer,address.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <vector>

#include "ce/bytes.h"
#include "kx/records/cell_index.h"
#include "kx/records/inline_name.h"
#include "trek_fuzz_seeds.h"

namespace {

// The first byte is also the step's start (mod 8): 3 passes the common
// 3-byte head, as the record reader does.
void WriteSeeds(trek_fuzz::Seeds& seeds) {
  seeds.add(std::vector<uint8_t>{3, 0xEE, 0xEE, 1, 2, 0x78, 0x56, 0x34, 0x12, 'A', 'B', 'C'});
  seeds.add(std::vector<uint8_t>{3, 0xEE, 0xEE, 1, 2, 0x0A, 0x0B, 0x0C});
  seeds.add(std::vector<uint8_t>{3, 0xEE, 0xEE, 7, 8, 1, 0, 0, 0});
  // A cell number in the first four bytes, a name record after them.
  std::vector<uint8_t> cell(4);
  ce::put_le32(cell.data(), kxCellNumber(5, 7, 3, false));
  cell.insert(cell.end(), {1, 2, 0x78, 0x56, 0x34, 0x12, 'N', 'o', 'r', 'd'});
  seeds.add(cell);
  ce::put_le32(cell.data(), kxCellNumber(-2, 9, 5, true));
  seeds.add(cell);
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kxCInlineNameDecoder d;
  uint32_t pos = size > 0 ? data[0] % 8 : 0;
  d.Step(data, static_cast<uint32_t>(size), pos);
  if (d.InlineName() != nullptr) (void)std::strlen(d.InlineName());
  if (size >= 4) {
    const uint32_t n = ce::get_le32(data);
    int32_t x, y;
    bool shifted;
    const int level = kxCellOfNumber(n, x, y, shifted);
    if (level >= 0 && kxCellNumber(x, y, level, shifted) != n) __builtin_trap();
  }
  return 0;
}
