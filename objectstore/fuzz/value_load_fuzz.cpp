// libFuzzer target: the saved forms of strings and values read from an
// arbitrary byte buffer. Built with clang on request, not by the tests:
//   clang++ -std=c++20 -fsanitize=fuzzer,address -Iobjectstore/include ...
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ovnstream.h"
#include "ovnstring.h"
#include "ovnvariant.h"
#include "trek_fuzz_seeds.h"

namespace {

// Collects what a save writes.
class SeedSink : public ovnCSeqStream {
 public:
  std::vector<uint8_t> bytes;
  int32_t Write(const void* p, uint32_t size, uint32_t* written) override {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + size);
    if (written) *written = size;
    return 0;
  }
  int32_t Read(void*, uint32_t, uint32_t* read) override {
    if (read) *read = 0;
    return 0;
  }
};

// One value of each kind a record holds.
std::vector<ovnCStdVariant> SampleValues() {
  std::vector<ovnCStdVariant> v(8);
  v[0].VariantSetInt32(-123456);
  v[1].VariantSetDouble(51.4779);
  v[2].VariantSetString(u"Harbour Light", true);
  v[3].VariantSetBool(1);
  v[4].VariantSetUInt16(65535);
  v[5].VariantSetFileTime(0x89ABCDEFu, 0x01D9u, true);
  const uint8_t blob[] = {1, 2, 3, 250};
  v[6].VariantSetBlob(sizeof blob, blob, true);
  v[7].VariantSetInt16(-2);
  return v;
}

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
