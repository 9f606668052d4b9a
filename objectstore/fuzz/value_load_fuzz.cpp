// libFuzzer target: the saved forms of strings and values read from an
// arbitrary byte buffer. Built with clang on request, not by the tests:
//   clang++ -std=c++20 -fsanitize=fuzzer,address -Iobjectstore/include ...
#include <cstddef>
#include <cstdint>

#include "ovnstream.h"
#include "ovnstring.h"
#include "ovnvariant.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  ovnCStreamOnBuffer stream(const_cast<uint8_t*>(data), static_cast<uint32_t>(size));
  ovnstring_t text;
  ovnCStdVariant value;
  // Alternate the two readers until the data runs out.
  for (int i = 0; i < 64; ++i) {
    const bool ok = (i % 2) ? text.load(stream) : value.Load(stream);
    if (!ok) break;
  }
  return 0;
}
