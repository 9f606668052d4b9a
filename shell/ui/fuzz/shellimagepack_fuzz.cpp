// libFuzzer target: any bytes as the shell's image pack; every image found
// is read whole, so an entry whose pixels leave the input shows.
// Seeds: a pack of three images (one named twice), an empty pack.
#include <cstddef>
#include <cstdint>

#include "shell/imagenames.h"
#include "shell/shellimagepack.h"
#include "trek_fuzz_seeds.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  ShellImagePackWriter w;
  w.Add("bknd2.bmp", 16, 2, 2, std::vector<uint8_t>(8, 0x17));
  w.Add("b_Back1.bmp", 8, 3, 1, {1, 2, 3});
  w.Add("B_BACK1.BMP", 24, 1, 1, {4, 5, 6});
  seeds.add(w.Bytes());
  seeds.add(ShellImagePackWriter().Bytes());
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ShellImagePack pack;
  if (!pack.OpenMemory(data, size)) return 0;
  volatile uint32_t sum = 0;
  for (uint32_t i = 0; i < kShellImageCount; ++i) {
    const PegBitmap* b = pack.Find(ShellImageName(i));
    if (!b) continue;
    for (size_t at = 0; at < PegBitmapDataSize(*b); ++at) sum = sum + b->data[at];
  }
  return 0;
}
