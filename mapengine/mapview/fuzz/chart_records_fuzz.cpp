// libFuzzer target: chart records decoded from attribute code bytes. Input:
// provider kind, the scale pair, four bytes of active scales (bit n: scale
// n), then the code. Every decoder runs over the code; texts are freed.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ce/bytes.h"
#include "kx/mapview/chart_records.h"
#include "trek_fuzz_seeds.h"

namespace {

struct Scales : kxIScaleFilter {
  uint32_t mask = 0;
  bool Active(int16_t, uint8_t, int32_t scale) override {
    return scale >= 0 && scale < 32 && (mask >> scale & 1u) != 0;
  }
};

std::vector<uint8_t> Input(uint8_t kind, uint8_t low, uint8_t high, uint32_t mask,
                           std::vector<uint8_t> code) {
  std::vector<uint8_t> in{kind, low, high, 0, 0, 0, 0};
  ce::put_le32(in.data() + 3, mask);
  in.insert(in.end(), code.begin(), code.end());
  return in;
}

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  seeds.add(Input(0, 0, 0, 0, {0x40, 0x64}));                    // depth spot
  seeds.add(Input(1, 0, 0, 0, {0xFF, 0xFF, 0xFF, 0xF6}));        // depth value
  seeds.add(Input(2, 0, 0, 0, {0, 0, 0, 25, 0, 0, 1, 0}));       // depth range
  seeds.add(Input(4, 0, 0, 0, {0x01, 0x8C, 0xA0, 0x00, 0x00}));  // light sector
  seeds.add(Input(3, 3, 5, 1u << 3 | 1u << 5,                    // annotation
                  {0xA9, 0x03, 0x2C, 0xFE, 0x05, 0xFF, 0x12, 0x00, 0x07, 0x01, 0x80}));
  seeds.add(Input(3, 7, 7, 1u << 7, {0x00, 0x00, 0x01, 0x00, 0x00}));
}

void Free(char* text) { std::free(text); }

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7 || size > 0xFFFF + 7) return 0;
  const int32_t kind = data[0] % 8;
  const uint8_t pair[2] = {data[1], data[2]};
  Scales scales;
  scales.mask = ce::get_le32(data + 3);
  // The code in a buffer of its own size, so a read past it is seen.
  std::vector<uint8_t> code(data + 7, data + size);
  const uint16_t length = static_cast<uint16_t>(code.size());
  const uint8_t* c = code.empty() ? nullptr : code.data();
  kxDepthValue_t v{};
  if (kxDecodeDepthSpot(kind, c, length, "text", &v)) Free(v.text);
  if (kxDecodeDepthValue(kind, c, length, "text", &v)) Free(v.text);
  if (kxDecodeStaticValue(kind, c, length, nullptr, &v)) Free(v.text);
  kxDepthRange_t r{};
  if (kxDecodeDepthRange(kind, c, length, "range", &r)) Free(r.text);
  kxChartLightSector_t l{};
  kxDecodeLightSector(kind, c, length, &l);
  kxAnnotation_t a{};
  if (kxDecodeAnnotation(kind, c, length, pair, "Rock", &scales, 0, &a)) Free(a.text);
  return 0;
}
