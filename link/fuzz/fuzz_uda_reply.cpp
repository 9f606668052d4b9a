// libFuzzer target: the readers of storage-call reply items. Build by hand:
//   clang++ -std=c++20 -g -fsanitize=fuzzer,address -I link/include
//     -I platform/core/include -I platform/cedb/include
//     link/fuzz/fuzz_uda_reply.cpp link/src/udaargs.cpp platform/core/src/kernel.cpp ...
#include <link/udaargs.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "trek_fuzz_seeds.h"

namespace {

// Replies as the device writes them: blocks of the same items requests use.
void WriteSeeds(trek_fuzz::Seeds& seeds) {
  auto block = [&](const ovnCRUdaArgumentList& list) {
    DWORD size = 0;
    BYTE* b = list.WriteBlock(size);
    if (!b) return;
    seeds.add(std::vector<uint8_t>(b, b + size));
    delete[] b;
  };
  CEPROPVAL vals[3]{};
  vals[0].propid = 1u << 16 | CEVT_I4;
  vals[0].val.lVal = -7;
  vals[1].propid = 2u << 16 | CEVT_LPWSTR;
  vals[1].val.lpwstr = const_cast<LPWSTR>(u"Waypoint 1");
  static BYTE blob[5] = {1, 2, 3, 4, 5};
  vals[2].propid = 3u << 16 | CEVT_BLOB;
  vals[2].val.blob.dwCount = sizeof blob;
  vals[2].val.blob.lpb = blob;
  ovnCRUdaArgumentList values;
  values.AddPropVals(vals, 3);
  block(values);
  CEPROPSPEC column{};
  column.wVersion = CEPROPSPEC_VERSION;
  column.propid = 1u << 16 | CEVT_I4;
  column.pwszPropName = const_cast<LPWSTR>(u"Depth");
  column.cchPropName = 5;
  ovnCRUdaArgumentList columns;
  columns.AddPropSpecs(&column, 1);
  block(columns);
  DWORD number = 42;
  ovnCRUdaArgumentList items;
  items.AddU32(&number);
  items.AddNull();
  items.AddText(u"\\HDD\\remote.vol");
  block(items);
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x20000) return 0;
  // Replies sit in allocated buffers: aligned, as the readers expect.
  std::vector<BYTE> reply(data, data + size);
  const DWORD n = static_cast<DWORD>(size);
  DWORD pos = 0;
  for (int i = 0; i < 64; ++i) {
    const BYTE* item;
    DWORD len;
    DWORD before = pos;
    if (!linkwire::uda::NextItem(reply.data(), n, pos, item, len) || pos == before) break;
  }
  std::vector<CEPROPVAL> vals;
  DWORD p2 = 0;
  if (linkwire::uda::ReadPropVals(reply.data(), n, p2, vals)) {
    volatile char16_t x = 0;
    for (auto& v : vals)
      if (TypeFromPropID(v.propid) == CEVT_LPWSTR && v.val.lpwstr)
        for (const char16_t* c = v.val.lpwstr; *c; ++c) x = static_cast<char16_t>(x ^ *c);
  }
  std::vector<CEPROPSPEC> specs;
  DWORD p3 = 0;
  linkwire::uda::ReadPropSpecs(reply.data(), n, p3, specs);
  return 0;
}
