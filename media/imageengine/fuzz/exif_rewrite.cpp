// libFuzzer target: bytes as a photo through the Exif component: the GPS
// read, then every rewrite (write a position, remove the segment, the GPS
// IFD, latitude and the area text) on the bytes in memory. A rewrite that
// succeeds must give a photo whose GPS fields read again; nothing may read
// or write outside the segment. Build by hand with clang and
// -fsanitize=fuzzer,address (scripts/fuzz.sh).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/exifmeta.h"
#include "testimages/writers.h"
#include "trek_fuzz_seeds.h"

namespace {

GpsExifRecord Record(double lat, double lon, double alt, const char* area) {
  GpsExifRecord r;
  GpsExifFromDegrees(lat, lon, alt, &r);
  if (area) r.gps.areaPresent = 1, r.gps.areaText = area;
  return r;
}

std::vector<uint8_t> Rewritten(const std::vector<uint8_t>& photo, int32_t op,
                               const GpsExifRecord* r, int32_t tag) {
  uint8_t* out = nullptr;
  int32_t n = 0;
  if (ExifRewriteBytes(photo.data(), static_cast<int32_t>(photo.size()), op, r, tag, &out, &n))
    return {};
  std::vector<uint8_t> v(out, out + n);
  std::free(out);
  return v;
}

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  std::vector<uint8_t> pixels(24 * 16 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 13);
  const std::vector<uint8_t> plain = imgw::Jpeg(24, 16, 3, pixels, 50);
  seeds.add(plain);
  const GpsExifRecord a = Record(48.8583, 2.2945, 35, "Tower");
  const std::vector<uint8_t> tagged = Rewritten(plain, 0, &a, 0);
  seeds.add(tagged);
  const GpsExifRecord b = Record(-33.5, -70.25, -12, nullptr);
  seeds.add(Rewritten(tagged, 0, &b, 0));
  seeds.add(Rewritten(tagged, 3, nullptr, 2));
  // The same segment in Intel order with an IFD1 after the GPS IFD.
  std::vector<uint8_t> intel = {
      0xFF, 0xD8, 0xFF, 0xE1, 0,    0,    'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8,  0,
      0,    0,    1,    0,    0x25, 0x88, 4,   0,   1,   0,   0, 0, 26,  0,   0,  0, 44, 0,
      0,    0,    1,    0,    0,    0,    1,   0,   4,   0,   2, 2, 0,   0,   0,  0, 0,  0,
      1,    0,    0x01, 0x02, 4,    0,    1,   0,   0,   0,   0, 0, 0,   0,   0,  0, 0,  0};
  intel[4] = 0, intel[5] = static_cast<uint8_t>(intel.size() - 4);
  intel.insert(intel.end(), plain.begin() + 2, plain.end());
  seeds.add(intel);
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> photo(data, data + size);
  SysFile* s =
      SysMemFileOpen(photo.empty() ? nullptr : photo.data(), static_cast<int32_t>(photo.size()));
  if (!photo.empty() && s) {
    GpsExifRecord r;
    ExifReadGpsFromStream(s, &r);
    SysMemFree(nullptr, r.dateText);
    ExifReleaseGpsInfo(&r);
  }
  SysFileClose(s);
  const GpsExifRecord position = Record(61.25, -149.9, 120, "Anchorage");
  const std::vector<uint8_t> written = Rewritten(photo, 0, &position, 0);
  if (!written.empty() && written != photo) {
    SysFile* w =
        SysMemFileOpen(const_cast<uint8_t*>(written.data()), static_cast<int32_t>(written.size()));
    GpsExifRecord back;
    if (ExifReadGpsFromStream(w, &back) != 0) std::abort();
    SysMemFree(nullptr, back.dateText);
    ExifReleaseGpsInfo(&back);
    SysFileClose(w);
  }
  Rewritten(photo, 1, nullptr, 0);
  Rewritten(photo, 2, nullptr, 0);
  Rewritten(photo, 3, nullptr, 2);
  Rewritten(photo, 3, nullptr, 28);
  return 0;
}
