// libFuzzer target: bytes as a GIF file through the decode session and the
// frame compositor. Build by hand with clang and -fsanitize=fuzzer,address
// (scripts/fuzz.sh).
#include <cstdint>
#include <vector>

#include "decodefuzz.h"
#include "testimages/writers.h"
#include "trek_fuzz_seeds.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  const std::vector<imgw::Rgb8> pal = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  std::vector<uint8_t> idx(48);
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<uint8_t>(i % 4);
  seeds.add(imgw::Gif(8, 6, 2, pal, 0, 0, 8, 6, idx));
  seeds.add(imgw::Gif(9, 7, 8, pal, 1, 1, 8, 6, idx, 2, true));
  std::vector<imgw::GifFrame> frames(3);
  frames[0] = {0, 0, 8, 6, idx, {}, 0, -1, 3, 5};
  frames[1] = {2, 2, 4, 3, std::vector<uint8_t>(12, 1), pal, 2, 0, 2, 5};
  frames[2] = {1, 0, 6, 2, std::vector<uint8_t>(12, 3), {}, 0, -1, 1, 5};
  seeds.add(imgw::GifFrames(8, 6, 2, pal, frames, 0));
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzOneDecode(data, size);
}
