// libFuzzer target: the media application's copy-data requests as the main
// window receives them. The input is the record: a 32-bit request code,
// then the bytes the record points at (its byte count theirs). The path is
// read only within those bytes, ends at its zero within the path's room,
// and a record without one is refused.
#include <cstdint>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "media/medialink.h"
#include "trek_fuzz_seeds.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  for (uint32_t code : {uint32_t{kMediaNewWaypoint}, uint32_t{kMediaCount}, uint32_t{0xFFFFFFFF}}) {
    std::vector<uint8_t> record;
    ce::append_le32(record, code);
    for (char16_t c : std::u16string(u"\\SDMMC\\DCIM\\photo1.jpg")) ce::append_le16(record, c);
    ce::append_le16(record, 0);
    seeds.add(record);
  }
  std::vector<uint8_t> unterminated;
  ce::append_le32(unterminated, kMediaDelete);
  for (int i = 0; i < 300; ++i) ce::append_le16(unterminated, u'x');
  seeds.add(unterminated);
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 4096) return 0;
  // Exactly the record's bytes, so a read past them is seen.
  std::vector<uint8_t> bytes(data + 4, data + size);
  COPYDATASTRUCT record{};
  record.dwData = ce::get_le32(data);
  record.cbData = static_cast<DWORD>(bytes.size());
  record.lpData = bytes.empty() ? nullptr : bytes.data();
  std::u16string path;
  if (ReadMediaPath(record, &path)) {
    if (path.size() > kMediaPathChars || 2 * (path.size() + 1) > bytes.size()) __builtin_trap();
    for (char16_t c : path)
      if (c == 0) __builtin_trap();
  }
  return 0;
}
