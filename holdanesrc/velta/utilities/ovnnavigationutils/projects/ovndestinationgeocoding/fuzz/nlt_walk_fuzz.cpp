// libFuzzer target: a place-name index file and its companion from bytes,
// opened by both readers and walked as a user types and deletes: names of
// every trie type, POI categories and companion keys, texts from the input
// growing and shrinking one character at a time, jumps and over-long texts.
// Input: a 32-bit little-endian length, the index file, then the companion.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "geocoding/nltfile.h"
#include "geotest/nltwriter.h"
#include "kxtest/enginestart.h"
#include "trek_fuzz_files.h"
#include "trek_fuzz_seeds.h"

namespace {

void Add(trek_fuzz::Seeds& seeds, const nlttest::Bytes& main, const nlttest::Bytes& companion) {
  std::vector<uint8_t> input;
  ce::append_le32(input, static_cast<uint32_t>(main.size()));
  input.insert(input.end(), main.begin(), main.end());
  input.insert(input.end(), companion.begin(), companion.end());
  seeds.add(input);
}

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  const auto roads = nlttest::BuildNlt({{1, -1, {"MAIN", "MAPLE", "OAK", "OAK HILL", "O-STREET"}},
                                        {2, -1, {"BOSTON", "BOULDER"}},
                                        {3, (7 << 16) + 0xFFFF, {"CAFE", "CAR WASH"}}});
  Add(seeds, roads.file, {});
  const auto keyed =
      nlttest::BuildNlt({{4, 1, {"ELM", "EAST"}}, {4, 2, {"WEST"}}}, "PN.IDX.R.1", false);
  Add(seeds, keyed.file, nlttest::BuildIdx(keyed.roots));
}

const std::string& Folder() {
  static const std::string root = [] {
    const std::string r = trek_fuzz::DeviceRoot("Names");
    kxtest::StartEngineFiles(1 << 20);
    return r;
  }();
  return root;
}

// The typed texts: each word grown one character at a time and shrunk
// again, then the words as jumps.
std::vector<std::string> Script(const std::string& tail) {
  std::vector<std::string> words = {"MAIN", "OAK HILL", "BO", "E", ""};
  std::string word;
  for (char c : tail) {
    if (c == '\n' || word.size() >= 120) {
      words.push_back(word);
      word.clear();
    } else if (c != 0) {
      word += c;
    }
  }
  words.push_back(word);
  std::vector<std::string> texts;
  for (const std::string& w : words) {
    for (size_t n = 0; n <= w.size(); ++n) texts.push_back(w.substr(0, n));
    for (size_t n = w.size(); n-- > 0;) texts.push_back(w.substr(0, n));
  }
  for (const std::string& w : words) texts.push_back(w);
  return texts;
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trek_fuzz::TwoParts parts;
  if (!trek_fuzz::SplitTwoParts(data, size, 1u << 16, &parts)) return 0;
  const std::string& root = Folder();
  if (!trek_fuzz::WriteInput(root + "/Names/n.nlt", parts.first, parts.firstSize) ||
      !trek_fuzz::WriteInput(root + "/Names/n.idx", parts.second, parts.secondSize))
    return 0;
  // Texts come from the last bytes, so the file's own bytes steer them too.
  const size_t tailAt = size > 64 ? size - 64 : 4;
  const std::vector<std::string> texts =
      Script(std::string(reinterpret_cast<const char*>(data + tailAt), size - tailAt));
  uint8_t flags[256];
  {
    ovnCNLTFile file;
    if (file.Open("\\Names\\n.nlt", 1) == 3) {
      for (const std::string& t : texts) {
        file.NextCharsType1(t.c_str(), flags);
        file.GetNameCount();
      }
      for (const std::string& t : texts) file.NextCharsType2(t.c_str(), flags);
      for (int32_t category : {7, 0, -1, 65535})
        for (const std::string& t : texts) file.NextCharsInCategory(category, -1, t.c_str(), flags);
    }
  }
  {
    ovnCNLTFile file;
    if (file.OpenWithIndex("\\Names\\n.nlt", 1) == 3)
      for (int32_t key : {1, 2, 0, -1, 1 << 20})
        for (const std::string& t : texts) file.NextCharsForKey(t.c_str(), key, flags);
  }
  return 0;
}
