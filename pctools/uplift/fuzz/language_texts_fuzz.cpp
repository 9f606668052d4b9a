// libFuzzer target: the language libraries' string tables. A translation is
// outside input: the input becomes the string table of the user's language
// (entries of a 16-bit id, then a text up to a zero unit, little-endian)
// that the wizard's texts are read from, checked against their arguments
// and filled, with English ("STRING_ID: <id>") behind it.
#include <cstdint>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "ce/module.h"
#include "trek_fuzz_seeds.h"
#include "uplift/wizardtexts.h"

namespace {

constexpr UINT kEntries = 64;
CeStringResource g_entries[kEntries];
std::u16string g_texts[kEntries];

void Entry(std::vector<uint8_t>& out, uint16_t id, const std::u16string& text) {
  ce::append_le16(out, id);
  for (char16_t c : text) ce::append_le16(out, c);
  ce::append_le16(out, 0);
}

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  std::vector<uint8_t> a;
  Entry(a, 10000, u"Klar");
  Entry(a, 10001, u"Opdatering til %d");
  Entry(a, 10002, u"Tilsluttet: %s %s");
  Entry(a, 10003, u"Tilslut %s%n");
  seeds.add(a);
  std::vector<uint8_t> b;
  Entry(b, 10004, u"%I64d %-5ls %.*s %%");
  Entry(b, 10005, u"%");
  Entry(b, 10004, u"twice");
  seeds.add(b);
}

}  // namespace

// The program's own table, which LoadStringW reads for the program module.
extern "C" __attribute__((visibility("default")))
const CeStringTable ce_string_table = {kEntries, g_entries};

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  UINT n = 0;
  size_t at = 0;
  while (n < kEntries && at + 2 <= size) {
    const uint16_t id = ce::get_le16(data + at);
    at += 2;
    std::u16string text;
    while (at + 2 <= size) {
      const char16_t c = ce::get_le16(data + at);
      at += 2;
      if (c == 0) break;
      text.push_back(c);
    }
    g_texts[n] = std::move(text);
    g_entries[n] = {id, reinterpret_cast<const WCHAR*>(g_texts[n].c_str())};
    ++n;
  }
  for (UINT i = n; i < kEntries; ++i) g_entries[i] = {0xFFFFFFFFu, u""};
  HMODULE program = GetModuleHandleW(nullptr);
  uplift::SetLanguageModules(program, nullptr);
  using uplift::Arg;
  const std::vector<std::vector<uplift::FormatArg>> argLists = {
      {},
      {Arg(int32_t{-7})},
      {Arg(u"Trekmoor"), Arg(u"3.10")},
      {Arg(uint64_t{1} << 40), Arg(2.5), Arg(std::u16string(300, u'x'))},
  };
  for (UINT i = 0; i < n; ++i) {
    const WORD id = static_cast<WORD>(g_entries[i].id);
    (void)uplift::LoadText(id);
    for (const auto& args : argLists) {
      (void)uplift::FormatText(id, args);
      (void)uplift::FormatFits(g_texts[i], args);
    }
  }
  uplift::SetLanguageModules(nullptr, nullptr);
  return 0;
}
