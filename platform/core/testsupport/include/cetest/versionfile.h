// A program file of the device for tests: an ELF file whose ".ce_rsrc"
// section holds the given version block, as the build's resource step
// leaves it (the block may be damaged on purpose).
#pragma once

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ce/bytes.h"

namespace cetest {

inline void write_version_program(const std::string& host, const std::vector<uint8_t>& block) {
  const char names[] = "\0.shstrtab\0.ce_rsrc";
  std::vector<uint8_t> f(64, 0);
  std::memcpy(f.data(),
              "\x7F"
              "ELF",
              4);
  f[4] = 2;
  f[5] = 1;
  const size_t namesAt = f.size();
  f.insert(f.end(), names, names + sizeof names);
  const size_t blockAt = f.size();
  f.insert(f.end(), block.begin(), block.end());
  while (f.size() % 8) f.push_back(0);
  const size_t headersAt = f.size();
  f.resize(headersAt + 3 * 64, 0);
  auto header = [&](int i, uint32_t name, uint64_t at, uint64_t size) {
    uint8_t* h = f.data() + headersAt + 64 * i;
    ce::put_le32(h, name);
    ce::put_le64(h + 0x18, at);
    ce::put_le64(h + 0x20, size);
  };
  header(1, 1, namesAt, sizeof names);
  header(2, 11, blockAt, block.size());
  ce::put_le64(f.data() + 0x28, headersAt);
  ce::put_le16(f.data() + 0x3A, 64);
  ce::put_le16(f.data() + 0x3C, 3);
  ce::put_le16(f.data() + 0x3E, 1);
  std::ofstream(host, std::ios::binary)
      .write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
}

// The block with the text `value` (its first occurrence) left without its
// zero: that zero and every byte after it up to the block's end become
// 'Z' characters, so only the block's end stops a reader.
inline std::vector<uint8_t> unterminated_text(std::vector<uint8_t> block,
                                              const std::u16string& value) {
  std::vector<uint8_t> want;
  for (char16_t c : value) want.insert(want.end(), {uint8_t(c & 0xFF), uint8_t(c >> 8)});
  for (size_t at = 0; at + want.size() <= block.size(); at += 2) {
    if (std::memcmp(block.data() + at, want.data(), want.size()) != 0) continue;
    for (size_t i = at + want.size(); i + 1 < block.size(); i += 2)
      block[i] = 'Z', block[i + 1] = 0;
    break;
  }
  return block;
}

}  // namespace cetest
