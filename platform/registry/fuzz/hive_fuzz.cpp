// libFuzzer target: hive text from bytes, parsed; a hive that parses is
// written again and must parse to the same text. Build by hand with clang and
// -fsanitize=fuzzer,address over the registry and platform core sources.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../src/hive.h"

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
