// libFuzzer target: any bytes as an ASF file, read with its tag reader and its cover picture
// reader.
#include "tagfuzz.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  using namespace tagtest;
  Bytes ext;
  Le(ext, 2, 2);
  Append(ext, AsfDescriptor(u"WM/Year", 0, Wide(u"2007")));
  Append(ext,
         AsfDescriptor(u"WM/Picture", 1, AsfPicture(u"image/jpeg", Bytes{0xFF, 0xD8, 0xFF, 0xD9})));
  Bytes rates;
  Le(rates, 1, 2);
  Le(rates, 1, 2);
  Le(rates, 64000, 4);
  seeds.add(AsfHeader({AsfObject(kAsfExtendedGuid, ext), AsfFileProperties(2400000000ull, 128000),
                       AsfObject(kAsfBitrateGuid, rates)}));
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tagfuzz::ReadTags(data, size, kTagWma, AsfReadCoverPicture);
  return 0;
}
