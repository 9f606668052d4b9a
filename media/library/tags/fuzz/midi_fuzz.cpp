// libFuzzer target: any bytes as a standard MIDI file, read with its tag reader.
#include "tagfuzz.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  using namespace tagtest;
  Bytes track;
  Vlq(track, 0);
  Append(track, Bytes{0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0x00, 0x90, 60, 100});
  Vlq(track, 960);
  Append(track, Bytes{60, 0, 0x00, 0xF0, 1, 0xF7, 0x00, 0xFF, 0x2F, 0});
  seeds.add(Smf(1, 480, {track, track}));
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tagfuzz::ReadTags(data, size, kTagMid, nullptr);
  return 0;
}
