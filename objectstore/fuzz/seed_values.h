// Seed helpers of the object store's value fuzz targets: a stream that
// collects what a save writes, and one value of each kind a record holds.
#pragma once

#include <cstdint>
#include <vector>

#include <uds/test/bytesink.h>

#include "ovnstream.h"
#include "ovnvariant.h"

namespace seedvalues {

// Collects what a save writes.
using SeedSink = lw::ByteSink;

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

}  // namespace seedvalues
