// Multimedia data files as a map's configuration names them: version-1
// files of groups that each hold one reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "kxtest/mapfiles.h"

namespace kxtest {

struct MediaReference {
  uint32_t value = 0;         // the group's value
  std::string code = "BMP ";  // four characters
  std::string text;           // at most 255 characters
  uint32_t a = 0, b = 0;
};

// Each group one reference, the first at byte 4; a group's item number is
// its byte offset. `offsets`, when given, receives them.
inline Bytes MediaFileV1(const std::vector<MediaReference>& groups,
                         std::vector<uint32_t>* offsets = nullptr) {
  std::vector<uint8_t> f;
  ce::append_le32(f, 1);
  for (const MediaReference& g : groups) {
    if (offsets) offsets->push_back(static_cast<uint32_t>(f.size()));
    ce::append_le16(f, 0);
    ce::append_le16(f, 1);  // references
    ce::append_le32(f, g.value);
    ce::append_le32(f, g.b);
    ce::append_le32(f, g.a);
    for (size_t i = 0; i < 4; ++i)
      f.push_back(static_cast<uint8_t>(i < g.code.size() ? g.code[i] : ' '));
    f.push_back(static_cast<uint8_t>(g.text.size()));
    f.insert(f.end(), g.text.begin(), g.text.end());
  }
  return Bytes(f.begin(), f.end());
}

}  // namespace kxtest
