// libFuzzer target: bytes as a BMP file through the decode session.
// Build by hand with clang and -fsanitize=fuzzer,address (scripts/fuzz.sh).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "decodefuzz.h"
#include "testimages/writers.h"
#include "trek_fuzz_seeds.h"

namespace {

// Builds small valid pictures so that fuzzing starts from files that reach the pixel code. One 6
// by 4 index pattern is written at six depths and then run-length coded at 8 and 4 bits; a 16-bit
// picture with explicit channel masks ends the set.
void WriteSeeds(trek_fuzz::Seeds& seeds) {
  std::vector<imgw::Rgb8> palette;
  for (int i = 0; i < 16; ++i)
    palette.push_back({static_cast<uint8_t>(i * 16), static_cast<uint8_t>(i), 7});
  std::vector<uint8_t> idx(6 * 4);
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<uint8_t>(i % 16);
  for (int bpp : {1, 4, 8, 16, 24, 32}) {
    imgw::BmpImage s;
    s.w = 6, s.h = 4, s.bpp = bpp;
    // Gives 2 colours at 1 bit and 16 at both 4 and 8 bits; the indices stay below 16, so each has
    // a colour.
    if (bpp <= 8) s.palette.assign(palette.begin(), palette.begin() + (1 << std::min(bpp, 4)));
    for (uint8_t i : idx) s.pixels.push_back(bpp <= 8 ? i % (1u << bpp) : i * 0x10203u);
    seeds.add(imgw::BmpFile(s));
  }
  imgw::BmpImage rle;
  rle.w = 6, rle.h = 4, rle.bpp = 8, rle.compression = 1, rle.palette = palette;
  rle.rle = imgw::Rle8(6, 4, idx);
  seeds.add(imgw::BmpFile(rle));
  rle.bpp = 4, rle.compression = 2, rle.rle = imgw::Rle4(6, 4, idx);
  seeds.add(imgw::BmpFile(rle));
  imgw::BmpImage fields;
  fields.w = 3, fields.h = 2, fields.bpp = 16, fields.compression = 3;
  fields.masks = {0xF800, 0x7E0, 0x1F};
  // 0xF81F fills the red and blue masks and leaves green at zero.
  fields.pixels.assign(6, 0xF81F);
  seeds.add(imgw::BmpFile(fields));
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzOneDecode(data, size);
}
