// libFuzzer target: hive text from bytes, parsed; a hive that parses is
// written again and must parse to the same text. Build by hand with clang and
// -fsanitize=fuzzer,address over the registry and platform core sources.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../src/hive.h"

#include "trek_fuzz_seeds.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  seeds.add(std::string(
      "TrekRegistry 1\n"
      "; first boot\r\n"
      "[HKEY_CLASSES_ROOT\\CLSID\\{1397D36A-D960-4a1a-A02B-D7496833C953}\\InprocServer32]\n"
      "@=\"C:\\\\Engines\\\\engine.dll\"\n"
      "[HKEY_LOCAL_MACHINE\\Software\\A]\n"
      "\"Mode\"=dword:00000001\n"
      "\"Bytes\"=hex:01,02,ff\n"
      "[End]\n"));
  seeds.add(std::string("TrekRegistry 1\n[HKEY_USERS\\A]\n[End]\n"));
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ce::reg::Tree tree;
  std::string error;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!ce::reg::parse_hive(text, tree, error)) return 0;
  const std::string once = ce::reg::write_hive(tree);
  ce::reg::Tree again;
  if (!ce::reg::parse_hive(once, again, error) || ce::reg::write_hive(again) != once) std::abort();
  return 0;
}
