// libFuzzer target: a country's full-postcode files from bytes (the header
// naming data files by key range, then one data file of sorted 16-byte
// records), looked up for keys taken from the input. Input: a 32-bit
// little-endian header length, the header, then the data file "pc1.dat".
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "ce/files.h"
#include "geocoding/fullpostcode.h"
#include "trek_fuzz_files.h"
#include "trek_fuzz_seeds.h"

namespace {

void Put(std::vector<uint8_t>& b, const char* text, size_t n) {
  const size_t len = std::strlen(text);
  for (size_t i = 0; i < n; ++i) b.push_back(i < len ? static_cast<uint8_t>(text[i]) : 0);
}

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  std::vector<uint8_t> header(8, 0);
  Put(header, "AB10", 8);
  Put(header, "ZZ99", 8);
  Put(header, "pc1.dat", 16);
  std::vector<uint8_t> data;
  for (const char* key : {"AB101AA", "AB101AB", "CF103NP", "SW1A1AA"}) {
    Put(data, key, 8);
    ce::append_le32(data, 5000000);
    ce::append_le32(data, static_cast<uint32_t>(-300000));
  }
  std::vector<uint8_t> input;
  ce::append_le32(input, static_cast<uint32_t>(header.size()));
  input.insert(input.end(), header.begin(), header.end());
  input.insert(input.end(), data.begin(), data.end());
  seeds.add(input);
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trek_fuzz::TwoParts parts;
  if (!trek_fuzz::SplitTwoParts(data, size, 1u << 16, &parts)) return 0;
  const uint32_t headerLength = static_cast<uint32_t>(parts.firstSize);
  const std::string& root = trek_fuzz::DeviceRoot();
  if (!trek_fuzz::WriteInput(root + "/hdr", parts.first, parts.firstSize) ||
      !trek_fuzz::WriteInput(root + "/pc1.dat", parts.second, parts.secondSize))
    return 0;
  ovnCFullPostcode postcode(12, nullptr, "\\");
  // Keys: a few fixed ones and each 8 bytes of the data file.
  std::vector<std::string> typed = {"AB10 1AA", "SW1A 1AA", "CF10 3NP ", "ZZ"};
  for (size_t at = 4 + headerLength; at + 8 <= size && typed.size() < 12; at += 16)
    typed.emplace_back(reinterpret_cast<const char*>(data + at), 8);
  for (const std::string& t : typed) {
    char key[8];
    ovnCFullPostcode::MakeKey(t.c_str(), key);
    std::string path = "\\hdr";
    if (postcode.FindDataFile(&path, key)) {
      kxPosition_t position;
      postcode.FindEntry(path, key, &position);
    }
  }
  return 0;
}
