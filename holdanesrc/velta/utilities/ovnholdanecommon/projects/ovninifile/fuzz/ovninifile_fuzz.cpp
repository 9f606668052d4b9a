// libFuzzer target: the ini parser on arbitrary bytes, then lookups.
#include <cstddef>
#include <cstdint>

#include "ovninifile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ovnCIniFile ini(nullptr);
  ini.LoadFromBuffer(reinterpret_cast<const char*>(data), size);
  char key[256];
  char value[256];
  ini.GetValue("S", "k");
  ini.GetEntry("S", 0, key, value);
  return 0;
}
