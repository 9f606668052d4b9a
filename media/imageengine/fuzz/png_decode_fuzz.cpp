// libFuzzer target: bytes as a PNG file through the decode session (libpng
// underneath). Build by hand with clang and -fsanitize=fuzzer,address
// (scripts/fuzz.sh).
#include <cstdint>
#include <vector>

#include "decodefuzz.h"
#include "testimages/writers.h"
#include "trek_fuzz_seeds.h"

namespace {

// Writes one 5 by 3 picture for each listed mix of colour type, depth and interlacing, so the
// fuzzer starts with palette, grey, colour and alpha rows at depths from 1 to 16 bits.
void WriteSeeds(trek_fuzz::Seeds& seeds) {
  struct Kind {
    int colourType, depth;
    bool interlace;
  } kinds[] = {{0, 1, false}, {0, 16, false}, {2, 8, true}, {3, 4, false},
               {4, 8, false}, {6, 8, false},  {6, 16, true}};
  for (const Kind& k : kinds) {
    imgw::PngImage p;
    p.w = 5, p.h = 3, p.colourType = k.colourType, p.depth = k.depth, p.interlace = k.interlace;
    const int channels = k.colourType == 2 ? 3 : k.colourType == 4 ? 2 : k.colourType == 6 ? 4 : 1;
    // Rows are packed and rounded up to whole bytes: 1-bit grey needs (5 + 7) / 8 = 1 byte, 16-bit
    // RGBA (320 + 7) / 8 = 40.
    for (int y = 0; y < p.h; ++y)
      p.rows.push_back(std::vector<uint8_t>((p.w * channels * k.depth + 7) / 8,
                                            static_cast<uint8_t>(y * 40 + 3)));
    if (k.colourType == 3) {
      // Sixteen colours cover every 4-bit index.
      for (int i = 0; i < 16; ++i) p.palette.push_back({static_cast<uint8_t>(i * 9), 1, 2});
      // Shorter than the palette on purpose; PNG treats entries without an alpha value as opaque.
      p.paletteAlpha = {0, 128, 255};
    }
    seeds.add(imgw::Png(p));
  }
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzOneDecode(data, size);
}
