// libFuzzer target: a serialized field array (the body of a serialized
// record) read from an arbitrary byte buffer, then each slot given a field
// type and set into a typed array as a record's read does, and taken into
// another in one pass, which must give what setting each does. Built with clang
// on request, not by the tests:
//   clang++ -std=c++20 -fsanitize=fuzzer,address -Iobjectstore/include ...
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ovnfieldarray.h"
#include "ovnstream.h"
#include "seed_values.h"
#include "trek_fuzz_seeds.h"

namespace {

using seedvalues::SampleValues;
using seedvalues::SeedSink;

// A type byte, then a serialized array of the sample values.
void write_seeds(trek_fuzz::Seeds& seeds) {
  const std::vector<ovnCStdVariant> values = SampleValues();
  for (uint8_t type = 0; type < 10; type += 3) {
    ovnCFieldArray a;
    if (!a.Allocate(static_cast<int32_t>(values.size()))) return;
    for (size_t i = 0; i < values.size(); ++i) a.SetField(static_cast<uint16_t>(i + 1), values[i]);
    SeedSink out;
    out.bytes.push_back(type);
    if (a.Serialize(out)) seeds.add(out.bytes);
  }
}

}  // namespace

TREK_FUZZ_SEEDS(write_seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0xFFFFFFFFu) return 0;
  // The first byte picks the storage type every field declares.
  static const uint16_t kTypes[] = {CEVT_I2,  CEVT_I4,     CEVT_R8,       CEVT_BOOL, CEVT_UI2,
                                    CEVT_UI4, CEVT_LPWSTR, CEVT_FILETIME, 100,       101};
  const uint16_t type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
  ovnCStreamOnBuffer stream(const_cast<uint8_t*>(data + 1), static_cast<uint32_t>(size - 1));
  ovnCFieldArray raw;
  if (!raw.Deserialize(stream, 256)) return 0;
  ovnCFieldArray typed;
  if (!typed.Allocate(raw.GetFieldCount())) return 0;
  for (int32_t n = 1; n <= raw.GetFieldCount(); ++n) {
    typed.SetFieldType(static_cast<uint16_t>(n), type);
    typed.SetField(static_cast<uint16_t>(n), *raw.GetField(static_cast<uint16_t>(n)));
  }
  // Taken in one pass, the non-null values must come out as set one by one.
  ovnCFieldArray one, all;
  if (!one.Allocate(raw.GetFieldCount()) || !all.Allocate(raw.GetFieldCount())) return 0;
  bool oneOk = true;
  for (int32_t n = 1; n <= raw.GetFieldCount(); ++n) {
    one.SetFieldType(static_cast<uint16_t>(n), type);
    all.SetFieldType(static_cast<uint16_t>(n), type);
  }
  for (int32_t n = 1; n <= raw.GetFieldCount() && oneOk; ++n) {
    const ovnCStdVariant& v = *raw.GetField(static_cast<uint16_t>(n));
    if (!v.IsNull()) oneOk = one.SetField(static_cast<uint16_t>(n), v);
  }
  const bool allOk = all.SetFields(raw, static_cast<uint16_t>(raw.GetFieldCount()));
  SeedSink a, b;
  if (allOk != oneOk || one.GetFieldChangeMask() != all.GetFieldChangeMask() ||
      one.Serialize(a) != all.Serialize(b) || a.bytes != b.bytes)
    __builtin_trap();
  ovnCFieldArray moved;
  typed.Detach(&moved);
  return 0;
}
