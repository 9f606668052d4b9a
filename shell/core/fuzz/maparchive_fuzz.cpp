// libFuzzer target: bytes as a map image on the device root, read as an
// archive in both byte orders (every entry read to its end) and through the
// map description reader.
#include <unistd.h>

#include <ce/files.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "shell/maparchive.h"
#include "shell/unitfacts.h"
#include "trek_fuzz_seeds.h"

namespace {

std::string Le32(uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  const std::string vsf = "VERSION=2.1\r\nREGION_ID = EU WEST\r\nBUILD=7\r\n";
  std::string name(16, '\0');
  name.replace(0, 7, "cvg_map");
  name.replace(9, 3, "vsf");
  seeds.add(Le32(1) + Le32(0) + name + Le32(32) + Le32(static_cast<uint32_t>(vsf.size())) + vsf);
  seeds.add(Le32(0) + Le32(0));
}

const std::string& Root() {
  static const std::string root = [] {
    const std::string r = "/tmp/maparchive_fuzz_" + std::to_string(::getpid());
    ce::set_device_root(r);
    return r;
  }();
  return root;
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = Root() + "/map.img";
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  for (bool native : {true, false}) {
    auto archive = MapImageArchive::Open("\\map.img", native);
    if (!archive->IsValid()) continue;
    for (uint32_t i = 0; i < archive->Entries().size() && i < 64; ++i) {
      auto s = archive->OpenEntryAt(i);
      char buf[256];
      while (s && s->Read(buf, sizeof buf) > 0) {
      }
    }
  }
  UnitMapDescription d;
  ReadMapDescription(u"\\map.img", d);
  return 0;
}
