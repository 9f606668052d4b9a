// libFuzzer target: affix word lists, abbreviation lists and typed names
// from bytes (parts split at NUL bytes; the first byte picks the collation),
// split into stored names and displayed back; every output stays inside
// its 43 bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kx/names/affixes.h"
#include "trek_fuzz_seeds.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  // The separator is built with an explicit length, because a NUL inside a plain literal would end
  // the text when it is appended.
  const std::string nul(1, '\0');
  // The first byte stands in a literal of its own; otherwise the hex escape would take in the
  // digit 3 after it.
  seeds.add(
      "\x01"
      "3 West North East" +
      nul + "3\tN\t1\tE\t2\tW\t0" + nul + "2 Street Avenue" + nul + "1\tSt\t0" + nul +
      "n. Main St" + nul + "Main\x09Street\x10North");
  // With both abbreviations spelled out, this name would need 30 + 1 + 4 + 1 + 30 = 66 characters,
  // more than the 42 an output can hold.
  seeds.add(
      "\x02"
      "1 " +
      std::string(30, 'P') + nul + "1\tP\t0" + nul + "1 " + std::string(30, 'T') + nul + "1\tT\t0" +
      nul + "P Main T");
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 16) return 0;
  std::vector<std::string> parts(1);
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      parts.emplace_back();
      continue;
    }
    parts.back().push_back(static_cast<char>(data[i]));
  }
  // Missing parts become empty strings and surplus ones are dropped, so indexes 0 to 5 are valid
  // for every input.
  parts.resize(6);
  kxCCollation collation;
  collation.Select(static_cast<uint16_t>(data[0] % 3));
  kxCNameAffixes affixes;
  affixes.SetApostrophe(data[0] & 0x80);
  affixes.SetList(kxCNameAffixes::kPrefixes, parts[0].c_str(), parts[1].c_str(), collation.Kind(),
                  false, nullptr);
  affixes.SetList(kxCNameAffixes::kTypes, parts[2].c_str(), parts[3].c_str(), collation.Kind(),
                  false, nullptr);
  // The suffixes pair the prefix words with the type abbreviations, so the two lists need not
  // match.
  affixes.SetList(kxCNameAffixes::kSuffixes, parts[0].c_str(), parts[3].c_str(), collation.Kind(),
                  false, nullptr);
  char stored[43], base[43], rest[43], withPrefix[43], display[64];
  affixes.SplitName(parts[4].c_str(), stored, base, rest, withPrefix, collation, data[0] & 0x40);
  // A full result is 42 characters and its terminator; the trap turns anything longer into a crash
  // the fuzzer reports.
  if (std::strlen(stored) > 42 || std::strlen(withPrefix) > 42) __builtin_trap();
  affixes.DisplayName(stored, display, sizeof display);
  affixes.DisplayName(parts[5].c_str(), display, sizeof display);
  // SplitStored takes a writable buffer, so it works on a copy.
  std::string copy = parts[5];
  char *b = nullptr, *t = nullptr, *p = nullptr, *s = nullptr;
  kxCNameAffixes::SplitStored(copy.data(), &b, &t, &p, &s);
  return 0;
}
