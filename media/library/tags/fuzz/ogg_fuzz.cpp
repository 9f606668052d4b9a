// libFuzzer target: any bytes as an Ogg Vorbis file, read with its tag reader.
#include "tagfuzz.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  using namespace tagtest;
  seeds.add(Concat({OggPage(2, 0, 0, VorbisId(44100, 128000)),
                    OggPage(0, 0, 1, VorbisComments({"TITLE=t", "DATE=2001"})),
                    OggPage(4, 441000, 2, Bytes(100, 0))}));
  // A comment packet over several pages.
  seeds.add(
      Concat({OggPage(2, 0, 0, VorbisId(22050, 64000)),
              OggPacketPages(VorbisComments({"COMMENT=" + std::string(700, 'c'), "TITLE=t"}), 1, 2),
              OggPage(4, 22050, 9, Bytes(50, 0))}));
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tagfuzz::ReadTags(data, size, kTagOgg, nullptr);
  return 0;
}
