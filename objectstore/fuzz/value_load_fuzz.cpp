// libFuzzer target: the saved forms of strings and values read from an
// arbitrary byte buffer. Built with clang on request, not by the tests:
//   clang++ -std=c++20 -fsanitize=fuzzer,address -Iobjectstore/include ...
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ovnstream.h"
#include "ovnstring.h"
#include "ovnvariant.h"
#include "seed_values.h"
#include "trek_fuzz_seeds.h"

namespace {

using seedvalues::SampleValues;
using seedvalues::SeedSink;

void write_seeds(trek_fuzz::Seeds& seeds) {
  SeedSink all;
  const std::vector<ovnCStdVariant> values = SampleValues();
  for (size_t i = 0; i < values.size(); ++i) {
    SeedSink one;
    values[i].Save(one);
    ovnstring_t(u"Cairn").save(one);
    seeds.add(one.bytes);
    values[i].Save(all);
    ovnstring_t(i % 2 ? u"" : u"Tarn").save(all);
  }
  seeds.add(all.bytes);
}

}  // namespace

TREK_FUZZ_SEEDS(write_seeds)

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
