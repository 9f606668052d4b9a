// Writers of map layer side files for tests: unpack tables with their
// canonical Huffman code and a matching block packer, paged key index files
// and block key index regions. Written from the file layouts.
#pragma once

#include "dbwriter/db_writer.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace dbw {

// A canonical code: code lengths for literals (0-255), the end symbol (256)
// and phrases (257 + index into `phrases`).
class PackCode {
 public:
  PackCode(std::vector<std::pair<int32_t, int>> lengths, std::vector<std::string> phrases);
  // The unpack table file.
  Bytes TableFile() const;
  // Packs tokens: values 0-255 literals, 256 end, 257+ phrases. The end
  // symbol is appended when missing; bits are padded to a whole byte.
  Bytes Pack(const std::vector<int32_t>& tokens, bool appendEnd = true) const;
  int32_t classOffset() const { return b_; }

 private:
  std::vector<std::pair<int32_t, int>> sorted_;  // (symbol, length) canonical order
  std::map<int32_t, std::pair<uint32_t, int>> codes_;
  std::vector<std::string> phrases_;
  int b_ = 1, n_ = 1, maxLen_ = 1;
};

// Paged key index file: records of key + value (12 or 8 bytes).
Bytes PagedIndexFile(const std::vector<std::pair<int32_t, std::vector<uint8_t>>>& records,
                     bool records16);

struct KeyIndexEntry {
  int32_t key1, key2;
  std::vector<uint16_t> values;
};
// Block key index region; `declaredValues` overrides V when not negative.
Bytes BlockKeyIndexRegion(const std::vector<KeyIndexEntry>& entries, int64_t declaredValues = -1);

}  // namespace dbw
