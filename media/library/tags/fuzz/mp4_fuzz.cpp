// libFuzzer target: any bytes as an MP4 file, read with its tag reader and its cover picture
// reader.
#include "tagfuzz.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  using namespace tagtest;
  const Bytes items =
      Concat({Item("\xA9nam", 1, Str("n")), Item("gnre", 0, Bytes{0, 18}),
              Box("----", Box("name", Str("x"))), Item("covr", 13, Bytes{0xFF, 0xD8})});
  seeds.add(Concat({Box("ftyp", Bytes(8, 0)),
                    Box("moov", Concat({Mvhd(44100, 441000, 2),
                                        Track(44100, AudioEntry(44100, 128000)), Ilst(items)}))}));
  seeds.add(Box("moov", Concat({Mvhd(1000, 1000, 2)}), true));
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tagfuzz::ReadTags(data, size, kTagM4a, Mp4ReadCoverPicture);
  return 0;
}
