// Writer of the maps' level-link file ("levels.lnk") for tests: header
// "KXLL", version, link and chain counts, then the link entries (key
// segment, network level, count, segments) and the chain entries (key
// segment, 0, count, segments), little-endian, segments as 32-byte images.
#pragma once

#include <cstdint>
#include <vector>

#include "ce/bytes.h"
#include "kx/segid.h"

namespace ovntest {

struct LevelLinkEntry {
  kxSegID_t key;
  uint16_t level = 0;  // links only
  std::vector<kxSegID_t> segments;
};

inline std::vector<uint8_t> WriteLevelLinks(const std::vector<LevelLinkEntry>& links,
                                            const std::vector<LevelLinkEntry>& chains,
                                            uint16_t version = 1) {
  std::vector<uint8_t> out = {'K', 'X', 'L', 'L'};
  ce::append_le16(out, version);
  ce::append_le16(out, 0);
  ce::append_le32(out, static_cast<uint32_t>(links.size()));
  ce::append_le32(out, static_cast<uint32_t>(chains.size()));
  auto segment = [&out](const kxSegID_t& s) {
    uint8_t image[kxSegID_t::kSerialSize];
    s.Save(image);
    out.insert(out.end(), image, image + sizeof image);
  };
  for (int kind = 0; kind < 2; ++kind) {
    for (const LevelLinkEntry& e : kind == 0 ? links : chains) {
      segment(e.key);
      ce::append_le16(out, kind == 0 ? e.level : 0);
      ce::append_le16(out, static_cast<uint16_t>(e.segments.size()));
      for (const kxSegID_t& s : e.segments) segment(s);
    }
  }
  return out;
}

}  // namespace ovntest
