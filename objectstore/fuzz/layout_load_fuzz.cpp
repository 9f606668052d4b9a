// libFuzzer target: a layout file read from an arbitrary byte buffer, then
// saved and read again. Built with clang on request, not by the tests:
//   clang++ -std=c++20 -fsanitize=fuzzer,address -Iobjectstore/include ...
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ovndblayout.h"

#include <uds/test/bytesink.h>
#include <uds/test/userlayout.h>

#include "trek_fuzz_seeds.h"

using Collect = lw::ByteSink;

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  seeds.add(lw::Write(lw::UserLayout()));
  seeds.add(lw::Write(lw::UserLayout(true)));
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  ovnCUDSObjectPtr<ovnCDbLayout> layout(new ovnCDbLayout());
  if (!layout) return 0;
  ovnCStreamOnBuffer stream(const_cast<uint8_t*>(data), static_cast<uint32_t>(size));
  if (layout->Load(stream)) {
    Collect saved;
    if (layout->Save(saved)) {
      ovnCStreamOnBuffer again(saved.bytes.data(), static_cast<uint32_t>(saved.bytes.size()));
      layout->Load(again);
    }
    ovnCUDSObjectPtr<ovnCDbRefIDTree> tree;
    layout->FindRefPaths(1000, 1001, 2, nullptr, tree.Receive());
  }
  layout->Clear();
  return 0;
}
