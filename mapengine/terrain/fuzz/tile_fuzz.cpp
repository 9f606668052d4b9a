// libFuzzer target: a terrain tile as stored, prefix-unpacked and decoded
// into a 128 x 128 tile, and the bytes decoded as an unpacked stream too.
#include <cstdint>
#include <vector>

#include "kx/terrain/tilecodec.h"
#include "trek_fuzz_seeds.h"

namespace {

constexpr int32_t kSamples = kxTileEdge * kxTileEdge;

// A gentle slope and a flat tile, each packed as the tile files hold them.
void WriteSeeds(trek_fuzz::Seeds& seeds) {
  kxTileDecodeSetup(kxTileEdge, kxTileEdge);
  for (int kind = 0; kind < 2; ++kind) {
    std::vector<int16_t> samples(kSamples);
    for (int32_t i = 0; i < kSamples; ++i)
      samples[i] = kind ? 250 : static_cast<int16_t>(100 + i % kxTileEdge + i / kxTileEdge / 3);
    std::vector<uint8_t> stream, packed;
    kxTileEncode(samples.data(), stream);
    kxTilePack(stream.data(), static_cast<uint32_t>(stream.size()), packed);
    seeds.add(packed);
  }
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = kxTileDecodeSetup(kxTileEdge, kxTileEdge);
  if (!ready || size > (1u << 18)) return 0;
  static std::vector<uint8_t> stream(4 * kSamples + 4096);
  static std::vector<int16_t> samples(kSamples), work(kSamples);
  const int32_t n = kxTileUnpack(data, static_cast<uint32_t>(size), stream.data(),
                                 static_cast<uint32_t>(stream.size()));
  if (n >= 0) kxTileDecode(stream.data(), static_cast<uint32_t>(n), samples.data(), work.data());
  kxTileDecode(data, static_cast<uint32_t>(size), samples.data(), work.data());
  return 0;
}
