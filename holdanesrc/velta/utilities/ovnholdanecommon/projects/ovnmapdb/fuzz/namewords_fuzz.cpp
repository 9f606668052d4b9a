// libFuzzer target: a map image's "namewords.txt" read into its word
// tables, then names split with them; every main index must name a word of
// its own table.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kxdb/engineplaces.h"
#include "kxdb/placesearch.h"
#include "trek_fuzz_seeds.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  seeds.add(std::string(
      "# words\nPREFIX NORTH\nPREFIX N=NORTH\nSUFFIX EAST\nTYPE STREET\nTYPE ST=STREET\n"
      "SPLIT 1\n"));
  seeds.add(std::string("PREFIX \r\nSUFFIX =\nTYPE a=b=c\nSPLIT -5\nSPLIT 99999999999\n"));
}

void Check(const kxWordTable_t& t) {
  if (t.mainIndex.size() > t.words.size()) std::abort();
  for (size_t i = 0; i < t.words.size(); ++i) {
    const int32_t m = kxWordTableMainIndex(t, static_cast<int32_t>(i));
    if (m < 0 || static_cast<size_t>(m) >= t.words.size()) std::abort();
  }
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > KX_NAME_WORDS_MAX_BYTES) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  kxWordTable_t prefix, suffix, type;
  if (!kxParseNameWords(text, &prefix, &suffix, &type)) return 0;
  Check(prefix);
  Check(suffix);
  Check(type);
  std::string parts[4];
  kxSplitNameWords("NORTH MAIN ST EAST", &prefix, &suffix, &type, parts);
  const size_t cut = text.find('\n');
  kxSplitNameWords(text.substr(0, cut == std::string::npos ? 64 : cut), &prefix, &suffix, &type,
                   parts);
  return 0;
}
