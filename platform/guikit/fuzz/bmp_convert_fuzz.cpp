// libFuzzer target: bytes as a BMP file through its converter; whatever
// converts must render in every depth with its pixels inside the bitmap.
// Build by hand with clang and -fsanitize=fuzzer,address.
#include <cstdint>
#include <vector>

#include "testimages/writers.h"
#include "convertfuzz.h"
#include "trek_fuzz_seeds.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  std::vector<imgw::Rgb8> px(12, imgw::Rgb8{1, 2, 3});
  std::vector<uint8_t> idx(12, 1);
  const std::vector<imgw::Rgb8> pal = {{0, 0, 0}, {255, 255, 255}};
  for (int bpp : {1, 4, 8, 16, 24, 32}) seeds.add(imgw::Bmp(4, 3, bpp, bpp == 8, idx, pal, px));
  seeds.add(imgw::Bmp(4, 3, 16, false, idx, pal, px, {}, true));
  seeds.add(imgw::Bmp(4, 3, 32, true, idx, pal, px, std::vector<uint8_t>(12, 9), true));
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzOneConversion(kPegImageBmp, data, size);
}
