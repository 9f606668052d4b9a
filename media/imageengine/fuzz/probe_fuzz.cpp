// libFuzzer target: any bytes as a memory stream through the type
// detection and header probes; the call must not read past the stream and
// must leave its position where it was.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/imgtype.h"
#include "trek_fuzz_seeds.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  seeds.add(std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 16, 0, 16, 3});
  seeds.add(std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0});
  seeds.add(std::vector<uint8_t>{0, 0, 0x81, 0x00, 0x05});
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  SysFile* s = SysMemFileOpen(bytes.empty() ? nullptr : bytes.data(), static_cast<int32_t>(size));
  if (!s) return 0;
  SysFileSeek(s, 0, static_cast<int64_t>(size / 2));
  const int64_t before = SysFileTell(s);
  int32_t type, width, height, bits, kind;
  ImgProbeFile(s, &type, &width, &height, &bits, &kind);
  if (SysFileTell(s) != before) std::abort();
  SysFileClose(s);
  return 0;
}
