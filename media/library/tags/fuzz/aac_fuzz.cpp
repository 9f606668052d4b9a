// libFuzzer target: any bytes as an AAC file, read with its tag reader.
#include "tagfuzz.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  using namespace tagtest;
  seeds.add(AdtsFrames(20, 372));
  seeds.add(Concat({Id3v2(3, 0, TextFrame(3, "TIT2", "t")), AdtsFrames(5, 200, 3)}));
  seeds.add(Concat({Str("ADIF"), Bytes(40, 0x11)}));
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tagfuzz::ReadTags(data, size, kTagAac, nullptr);
  return 0;
}
