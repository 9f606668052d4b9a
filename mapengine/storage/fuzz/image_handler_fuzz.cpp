// libFuzzer target: a map image from bytes, its table loaded and every
// member opened, sought and read. Build by hand with clang and
// -fsanitize=fuzzer,address over the storage, base and platform sources.
#include <cstdint>

#include "kx/imagehandler.h"

#include "kxtest/mapfiles.h"
#include "trek_fuzz_seeds.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  seeds.add(kxtest::BuildMapImage({{"cvg_map.vsf", {'A', '=', '1', '\n'}},
                                   {"roads.dat", {1, 2, 3, 4, 5, 6, 7, 8}},
                                   {"e.", {}}}));
  seeds.add(kxtest::BuildMapImage({}));
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  auto* stream = new kxCMemoryStream("fuzz.imi", data, static_cast<uint32_t>(size));
  CVFSImageHandler h("fuzz.imi", stream, true);
  int32_t n = h.GetCount();
  for (int32_t i = 0; i < n && i < 64; ++i) {
    char name[32];
    h.GetName(i, name, sizeof(name));
    int32_t slot = h.OpenByName(name);
    uint8_t buf[64];
    h.Seek(slot, 3, 2);
    h.Seek(slot, 0, 0);
    while (h.Read(slot, buf, sizeof(buf)) > 0) {
    }
    h.CloseFile(slot);
  }
  return 0;
}
