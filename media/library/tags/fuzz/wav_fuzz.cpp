// libFuzzer target: any bytes as a RIFF WAVE file, read with its tag reader and its cover picture
// reader.
#include "tagfuzz.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  using namespace tagtest;
  seeds.add(Wave(8000, 1, 100,
                 Chunk("LIST", Concat({Str("INFO"), Chunk("INAM", Str("name")),
                                       Chunk("ICRD", Str("2001"))}))));
  seeds.add(Concat({Wave(8000, 1, 64, Chunk("id3 ", Id3v2(3, 0, TextFrame(3, "TIT2", "t")))),
                    ApeTag({{"Album", "a"}})}));
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tagfuzz::ReadTags(data, size, kTagWav, WavReadCoverPicture);
  return 0;
}
