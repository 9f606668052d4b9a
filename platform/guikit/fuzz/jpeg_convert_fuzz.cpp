// libFuzzer target: bytes as a JPEG file through its converter; whatever
// converts must render in every depth with its pixels inside the bitmap.
// Build by hand with clang and -fsanitize=fuzzer,address.
#include <cstdint>
#include <vector>

#include "testimages/writers.h"
#include "convertfuzz.h"
#include "trek_fuzz_seeds.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  std::vector<uint8_t> samples(16 * 16 * 3);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 7);
  seeds.add(imgw::Jpeg(16, 16, 3, samples));
  seeds.add(imgw::Jpeg(16, 16, 3, samples, 50, true));
  seeds.add(imgw::Jpeg(16, 16, 1, samples));
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzOneConversion(kPegImageJpeg, data, size);
}
