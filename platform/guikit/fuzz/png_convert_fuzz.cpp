// libFuzzer target: bytes as a PNG file through its converter; whatever
// converts must render in every depth with its pixels inside the bitmap.
// Build by hand with clang and -fsanitize=fuzzer,address.
#include <cstdint>
#include <vector>

#include "testimages/writers.h"
#include "convertfuzz.h"
#include "trek_fuzz_seeds.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  imgw::PngImage rgb{2, 2, PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}};
  seeds.add(imgw::Png(rgb));
  imgw::PngImage pal{4,       1,        PNG_COLOR_TYPE_PALETTE,
                     2,       {{0x1B}}, {{0, 0, 0}, {9, 9, 9}, {99, 9, 9}, {1, 1, 1}},
                     {255, 0}};
  seeds.add(imgw::Png(pal));
  rgb.interlace = true;
  seeds.add(imgw::Png(rgb));
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzOneConversion(kPegImagePng, data, size);
}
