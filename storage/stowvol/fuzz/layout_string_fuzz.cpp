// libFuzzer target: a layout string ("bbox(2,3);distance(2,3)") from an
// arbitrary byte buffer read as UTF-16 units. Built with clang on request:
//   clang++ -std=c++20 -fsanitize=fuzzer,address -Istorage/stowvol/src \
//     -Iplatform/cedb/include -Iplatform/core/include \
//     storage/stowvol/fuzz/layout_string_fuzz.cpp storage/stowvol/src/stow_functions.cpp \
//     storage/stowvol/src/stow_common.cpp build/test/bin/libplatform_core.so
#include <ce/bytes.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "stow_functions.h"
#include "trek_fuzz_seeds.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  for (const char* text : {"bbox(2,3);distance(2,3)", "bbox(0,1)", "distance(4,4);bbox(1,2);"}) {
    std::vector<uint8_t> units;
    for (const char* c = text; *c; ++c) {
      units.push_back(static_cast<uint8_t>(*c));
      units.push_back(0);
    }
    seeds.add(units);
  }
}

struct Count : stowvol::IParseCallback {
  int found = 0;
  bool FunctionFound(const std::u16string&, const WORD* ordinals, int count) override {
    for (int i = 0; i < count; ++i)
      if (ordinals[i] > 4) __builtin_trap();  // the grammar allows 0..4 only
    return ++found < 100;
  }
};
}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2)
    text.push_back(static_cast<char16_t>(ce::get_le16(data + i)));
  Count c;
  stowvol::ParseLayout(text, &c);
  return 0;
}
