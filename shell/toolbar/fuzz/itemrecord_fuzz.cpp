// libFuzzer target: the toolbar's item record as a program hands it over
// (628 bytes; shorter inputs are padded with zeros). Every run read must lie
// inside the 96-byte text block and keep at most 23 characters, and the
// record written back from the item must parse to the same runs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "toolbar_internal.h"
#include "trek_fuzz_seeds.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  std::vector<uint8_t> r(quickbar::kItemRecordSize, 0);
  r[0] = 1;
  r[6] = 2;
  uint8_t* block = r.data() + quickbar::kTextBlockOffset;
  block[0] = 2;
  const uint8_t run[] = {1, 1, 2, 'o', 0, 'k', 0, 2, 0, 0, 40, 'x', 0};
  std::memcpy(block + 1, run, sizeof run);
  seeds.add(r);
  r[6] = 3;
  block[0] = 255;
  seeds.add(r);
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> record(quickbar::kItemRecordSize, 0);
  std::memcpy(record.data(), data, size < record.size() ? size : record.size());
  const quickbar::Item item = quickbar::ParseItemRecord(record.data());
  size_t bytes = 1;
  for (const quickbar::TextRun& run : item.runs) {
    if (run.text.size() > quickbar::kRunChars) std::abort();
    bytes += 4 + 2 * run.text.size();
  }
  // The kept runs, written back, fit the block (the last separator may
  // fall just past it, as it may in the record read).
  if (bytes > quickbar::kTextBlockSize + 1) std::abort();
  std::vector<uint8_t> back(quickbar::kItemRecordSize, 0);
  quickbar::WriteItemRecord(item, back.data());
  if (quickbar::ParseItemRecord(back.data()).runs != item.runs) std::abort();
  return 0;
}
