// libFuzzer target: any bytes as an MP3 file, read with its tag reader and its cover picture
// reader.
#include "tagfuzz.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  using namespace tagtest;
  seeds.add(Concat({Id3v2(3, 0,
                          Concat({TextFrame(3, "TIT2", "t"), TextFrame(3, "TCON", "(4)(RX)"),
                                  Frame(3, "APIC", Str(std::string("\0image/png\0\3\0PNG", 16)))})),
                    MpegFrames(8)}));
  seeds.add(Concat({Id3v2(4, 0x40, Concat({Bytes{0, 0, 0, 6, 1, 0}, TextFrame(4, "TALB", "a")})),
                    MpegFrames(4)}));
  seeds.add(Concat({MpegFrames(8), ApeTag({{"Title", "x"}, {"Track", "3"}}),
                    Id3v1("a", "b", "c", "2001", "d", 2, 17)}));
  seeds.add(Concat({MpegFrames(3), Id3v2(4, 0, TextFrame(4, "TIT2", "end"), true)}));
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tagfuzz::ReadTags(data, size, kTagMp3, Mp3ReadCoverPicture);
  return 0;
}
