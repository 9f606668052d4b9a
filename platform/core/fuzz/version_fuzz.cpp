// libFuzzer target: version resources. The input is a version block as a
// program file carries it, walked by path and read as texts the way the
// settings' version texts and the shell's unit description read them:
// never past the block, whatever its lengths, keys, types and texts.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "ce/version.h"
#include "trek_fuzz_seeds.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  seeds.add(ce::make_version_info({{u"ProductVersion", u"2.40"}, {u"Date", u"Dec 19 2026"}}));
  seeds.add(ce::make_version_info({{u"FileDescription", u"Trekmoor"}, {u"FileVersion", u"3,10"}},
                                  0x0407, 0x04E4, true));
  std::vector<uint8_t> odd = ce::make_version_info({{u"PrivateBuild", u"42"}});
  odd[odd.size() - 4] = 'Z';  // the last text without its zero
  seeds.add(odd);
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  // Exactly the input's bytes, so a read past them is seen.
  std::vector<uint8_t> block(data, data + size);
  static const char16_t* const kQueries[] = {
      u"\\",
      u"\\VarFileInfo\\Translation",
      u"\\StringFileInfo\\040904b0\\ProductVersion",
      u"\\StringFileInfo\\040904B0\\FileDescription",
      u"\\StringFileInfo\\040904b0\\FileVersion",
      u"\\StringFileInfo\\040904b0\\PrivateBuild",
      u"\\StringFileInfo\\040704E4\\Date",
      u"\\\\StringFileInfo\\\\",
  };
  for (const char16_t* q : kQueries) {
    std::u16string text;
    if (ce::version_text(block.data(), block.size(), q, text) && text.size() > size)
      __builtin_trap();
  }
  // The block as VerQueryValueW meets it from GetFileVersionInfoW: its own
  // length within the buffer.
  if (size >= 6 && ce::get_le16(block.data()) >= 6 && ce::get_le16(block.data()) <= size) {
    for (const char16_t* q : kQueries) {
      LPVOID value = nullptr;
      UINT length = 0;
      if (VerQueryValueW(block.data(), q, &value, &length) && value) {
        const auto* v = static_cast<const uint8_t*>(value);
        if (v < block.data() || v > block.data() + size) __builtin_trap();
      }
    }
  }
  return 0;
}
