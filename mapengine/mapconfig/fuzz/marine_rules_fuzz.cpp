// libFuzzer target: the marine display rules over values from bytes: the
// settings through the map view's setters (any double, NaN and infinities
// included), depth contours and depth areas under both rules, and a light's
// attribute bytes and sector list read from exactly-sized buffers.
// Input: six doubles and three mode bytes, pairs of depths, then a
// sector header of four bytes and the light's attribute bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "kx/mapconfig/marine_display.h"
#include "trek_fuzz_seeds.h"

namespace {

double Double(const uint8_t* p) {
  double d;
  std::memcpy(&d, p, sizeof d);
  return d;
}

void Put(std::vector<uint8_t>& out, double d) {
  uint8_t b[8];
  std::memcpy(b, &d, sizeof b);
  out.insert(out.end(), b, b + 8);
}

constexpr size_t kHead = 6 * 8 + 3;

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  std::vector<uint8_t> in;
  for (double d : {30.0, 20.0, 5.0, 10.0, 3.0, 12.5}) Put(in, d);
  in.insert(in.end(), {1, 1, 0});
  for (double d : {0.0, 2.0, 4.0, 8.0, 15.0, 30.0, 214748364.6, -1.0}) Put(in, d);
  in.insert(in.end(), {2, 4, 0x11, 0x22});  // sectors 2 to 4
  in.insert(in.end(), {0x85, 0x02, 0x10, 0xF0, 0x0A, 0x0D, 0x0D});
  seeds.add(in);
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHead + 4 || size > 4096) return 0;
  kxMarineDisplaySettings_t s;
  kxMarineSetMaxLineDepth(s, Double(data));
  kxMarineSetDeepLimit(s, Double(data + 8));
  kxMarineSetSafetyDepth(s, Double(data + 16));
  kxMarineSetShallowLimit(s, Double(data + 24));
  kxMarineSetContourMode(s, data[48] % 4);
  s.lineRule = data[49] & 1;
  s.areaRule = data[50] & 1;
  const double value = Double(data + 32);
  const double other = Double(data + 40);
  kxMarineSettingsReplace(s);
  // Depth pairs up to the light's bytes: the last 4 + n bytes are those.
  const size_t lightAt = size - 4 - data[size - 1] % (size - kHead - 3);
  int16_t cls = 0;
  for (size_t at = kHead; at + 16 <= lightAt; at += 16) {
    const double a = Double(data + at), b = Double(data + at + 8);
    kxDepthLineVisible(s, a);
    kxDepthAreaClass(s, a, b, &cls);
    kxDepthLineVisibleNow(b);
    kxDepthAreaClassNow(b, a, &cls);
  }
  kxDepthAreaClass(s, value, other, &cls);
  // The light's header and attributes, each in a buffer of its own size.
  const std::vector<uint8_t> header(data + lightAt, data + lightAt + 4);
  const std::vector<uint8_t> attr(data + lightAt + 4, data + size);
  kxMarineObject_t light;
  light.objectKind = kxMarineLightKind;
  light.styleComplete = true;
  light.objectIdFound = true;
  light.attr = attr.empty() ? nullptr : attr.data();
  light.attrLength = static_cast<uint32_t>(attr.size());
  light.sectorHeader = header.data();
  light.value = value;
  kxLightAttributes_t attributes;
  kxDecodeLightAttributes(s, light, &attributes);
  kxLightSectors_t sectors;
  kxDecodeLightSectors(s, light, &sectors);
  kxMarineSettingsReset();
  return 0;
}
