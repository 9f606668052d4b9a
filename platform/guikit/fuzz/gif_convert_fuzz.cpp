// libFuzzer target: bytes as a GIF file through its converter; whatever
// converts must render in every depth with its pixels inside the bitmap.
// Build by hand with clang and -fsanitize=fuzzer,address.
#include <cstdint>
#include <vector>

#include "testimages/writers.h"
#include "convertfuzz.h"
#include "trek_fuzz_seeds.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  const std::vector<imgw::Rgb8> pal = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  std::vector<uint8_t> idx(48);
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<uint8_t>(i % 4);
  seeds.add(imgw::Gif(8, 6, 2, pal, 0, 0, 8, 6, idx));
  seeds.add(imgw::Gif(9, 7, 8, pal, 1, 1, 8, 6, idx, 2, true));
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzOneConversion(kPegImageGif, data, size);
}
