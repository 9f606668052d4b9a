// libFuzzer target: configuration text from bytes, read as plain ini text
// and as the scrambled form, with look-ups of a few sections and keys.
// Build by hand with clang and -fsanitize=fuzzer,address over the config,
// storage, base and platform sources.
#include <cstdint>

#include "kx/configfile.h"
#include "kx/heap.h"
#include <string>

#include "trek_fuzz_seeds.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  seeds.add(std::string(
      "[GENERAL]\r\nNAME=Alps\r\nLAYERS=3\r\n[LAYER1]\r\nFILE=roads.dat\r\nTYPE=17\r\n"));
  seeds.add(std::string("[A]\nk=\n=v\n[B\n"));
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static uint8_t region[4 << 20];
  static bool configured = [] {
    kxHeapConfig_t c{};
    c.regionStart = region;
    c.regionEnd = region + sizeof(region);
    kxMemConfigure(&c, 0xFFFFFFFFu);
    return true;
  }();
  (void)configured;
  if (size > 1u << 20) return 0;
  char buf[64];
  kxCIniFile ini;
  if (ini.Load(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size))) {
    ini.GetString("MAP_INFO", "LEVEL", "", buf, sizeof(buf));
    kxStringPairList list;
    ini.ReadSection("LAYERS", list);
  }
  ScrambledConfig sc;
  if (sc.Load(data, static_cast<uint32_t>(size))) {
    sc.GetString("S", "K", "", buf, sizeof(buf));
    sc.GetStringFromLastKey("S", "0", "", buf, sizeof(buf));
  }
  return 0;
}
