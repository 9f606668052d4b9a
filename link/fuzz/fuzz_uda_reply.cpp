// libFuzzer target: the readers of storage-call reply items. Build by hand:
//   clang++ -std=c++20 -g -fsanitize=fuzzer,address -I link/include
//     -I platform/core/include -I platform/cedb/include
//     link/fuzz/fuzz_uda_reply.cpp link/src/udaargs.cpp platform/core/src/kernel.cpp ...
#include <link/udaargs.h>

#include <cstddef>
#include <cstdint>
#include <vector>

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
