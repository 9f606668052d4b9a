// libFuzzer target: the ini parser on arbitrary bytes, then lookups.
#include <cstddef>
#include <cstdint>

#include "ovninifile.h"
#include <string>

#include "trek_fuzz_seeds.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  seeds.add(std::string("; comment\r\n[S]\r\nk=v\r\nother = spaced value \r\n\r\n[T]\nx=1\n"));
  seeds.add(std::string("[S]\nk\n=\n[\n"));
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // No path is needed, as LoadFromBuffer never looks at it.
  ovnCIniFile ini(nullptr);
  // The result is ignored on purpose: sections read before a rejected line remain, and the lookups
  // must cope with them too.
  ini.LoadFromBuffer(reinterpret_cast<const char*>(data), size);
  char key[256];
  char value[256];
  ini.GetValue("S", "k");
  ini.GetEntry("S", 0, key, value);
  return 0;
}
