// Level links of the maps: which segments stand for a segment at another
// network level, which road segments a segment of a non-road class is
// linked to, and the chain of segments of a level-0 road segment. Maps that
// carry link data hold them in their image as "levels.lnk":
//
//   header (16 bytes): "KXLL", u16 version 1, u16 0, u32 link count,
//                      u32 chain count
//   link:  key segment (32-byte image), u16 network level, u16 count,
//          count segment images
//   chain: key segment (a level-0 road segment), u16 0, u16 count,
//          count segment images
//
// Little-endian; segment images are kxSegID_t::Save's. A key names a
// segment by feature, part, class, map level and its two shape indices, in
// either direction; asked against the key's direction, the answer is turned
// round (each segment reversed, a chain in reverse order).
//
// The map reader that finds link data installs the table (process-wide);
// without one the level-link queries answer 0 and the level conversion
// keeps the road network's same-end-point rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kx/segid.h"

class kxCLevelLinkTable {
 public:
  static constexpr uint16_t kVersion = 1;
  static constexpr const char* kFileName = "levels.lnk";

  // Null when the bytes are not a whole, consistent link file (a count
  // that runs past the end, a wrong magic or version, bytes left over).
  static std::unique_ptr<kxCLevelLinkTable> Parse(const uint8_t* data, size_t size);
  // The link file of a mounted map image; null when it has none or it does
  // not parse.
  static std::unique_ptr<kxCLevelLinkTable> Load(const char* imagePath);

  // The segments linked to `seg` at `level`; false when there is no entry.
  bool Links(const kxSegID_t& seg, uint16_t level, std::vector<kxSegID_t>* out) const;
  // The chain of a level-0 segment; false when there is none.
  bool Chain(const kxSegID_t& seg, std::vector<kxSegID_t>* out) const;
  size_t LinkCount() const { return m_links.size(); }
  size_t ChainCount() const { return m_chains.size(); }

 private:
  struct Entry {
    kxSegID_t key;
    uint16_t level = 0;
    std::vector<kxSegID_t> segments;
  };
  // The entry whose key is the segment; `turned` when asked the other way.
  static const Entry* Find(const std::vector<Entry>& entries, const kxSegID_t& seg, int32_t level,
                           bool* turned);
  std::vector<Entry> m_links;
  std::vector<Entry> m_chains;
};

// Installs the maps' link table (null removes it); returns the previous one.
// The caller keeps the table alive while it is installed.
const kxCLevelLinkTable* kxInstallLevelLinks(const kxCLevelLinkTable* table);
const kxCLevelLinkTable* kxLevelLinks();

class kxCDbMapSet;
// The map-database start: reads the link file of the first loaded image
// that has one and installs it (kept until the next call); null images
// remove it. True when a table was installed.
bool kxInstallLevelLinksOfImages(kxCDbMapSet* images);
