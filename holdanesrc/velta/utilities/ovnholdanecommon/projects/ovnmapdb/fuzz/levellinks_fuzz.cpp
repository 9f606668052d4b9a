// libFuzzer target: the maps' level-link file ("levels.lnk") parsed from
// bytes, then asked for the links and chains of the keys it holds.
#include <cstdint>
#include <memory>
#include <vector>

#include "ce/bytes.h"
#include "kxdb/levellinks.h"
#include "trek_fuzz_seeds.h"

namespace {

std::vector<uint8_t> Segment(uint32_t feature, uint16_t start, uint16_t end) {
  kxSegID_t s;
  s.m_nFeature = feature;
  s.m_nPart = 0;
  s.m_nClassWord = 3;
  s.m_nStartWord = start;
  s.m_nEndWord = end;
  s.m_StartPoint = {};
  s.m_EndPoint = {};
  uint8_t image[kxSegID_t::kSerialSize];
  s.Save(image);
  return std::vector<uint8_t>(image, image + sizeof image);
}

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  std::vector<uint8_t> out = {'K', 'X', 'L', 'L'};
  ce::append_le16(out, 1);
  ce::append_le16(out, 0);
  ce::append_le32(out, 1);
  ce::append_le32(out, 1);
  auto add = [&](const std::vector<uint8_t>& b) { out.insert(out.end(), b.begin(), b.end()); };
  add(Segment(7, 0, 1));
  ce::append_le16(out, 2);
  ce::append_le16(out, 2);
  add(Segment(8, 0, 4));
  add(Segment(9, 4, 0));
  add(Segment(10, 0, 2));
  ce::append_le16(out, 0);
  ce::append_le16(out, 1);
  add(Segment(11, 1, 2));
  seeds.add(out);
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<kxCLevelLinkTable> table = kxCLevelLinkTable::Parse(data, size);
  if (!table) return 0;
  // Ask for every key image the bytes hold, both ways round.
  std::vector<kxSegID_t> out;
  for (size_t at = 16; at + kxSegID_t::kSerialSize <= size && at < 16 + 64 * 36;
       at += kxSegID_t::kSerialSize + 4) {
    kxSegID_t key;
    key.Load(data + at);
    for (uint16_t level = 0; level < 3; ++level) table->Links(key, level, &out);
    table->Chain(key, &out);
  }
  return 0;
}
