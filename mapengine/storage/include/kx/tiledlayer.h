// Tiled layer images: the 256-byte ".tlm" header, the numbered volume files
// ("name.a00" ... "name.b00" ...) and the tile index (a B-tree of
// (column, row) -> volume, offset) inside the header file.
//
// Header (little-endian): 0 format (must be 1) | 4 kept value | 8, 10 pixel
// sizes (16-bit) | 12 volume count | 16 row height (double, degrees) |
// 24 column width (double) | 32 eight kept words | 152 index offset |
// 156 value kept with the volume set.
// Index header (12 bytes at the index offset): kind (0 or 1) | kind 1: max
// entries per node, kind 0: 16-bit t (max 2t - 1) | root node offset.
// Node: kind 1 header 8 bytes (kept value, u16 k, u16 flags bit 0 leaf);
// kind 0 header 12 bytes (unused, i16 k, u8 leaf, pad, kept value); then k
// entries of 16 bytes (column, row, volume, offset); the k + 1 child offsets
// start at node + header + max * 16. Offsets are relative to the index.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kx/enginefile.h"
#include "kx/tileblockcache.h"

constexpr uint32_t kxTlmHeaderBytes = 256;
// Volume names run from a00 to z99.
constexpr uint32_t kxMaxTileVolumes = 2600;

struct kxCTileHeader {
  kxCEngineFile file;  // registered, closed between uses
  std::string name;
  uint32_t keptValue = 0;
  uint16_t pixelsA = 0;
  uint16_t pixelsB = 0;
  uint32_t volumeCount = 0;
  double rowHeight = 0;
  double columnWidth = 0;
  uint32_t kept[8] = {};
  uint32_t indexOffset = 0;
  uint32_t volumeValue = 0;
  // The layer's box in degrees: the doubles at 32, 40, 48 and 56 (the same
  // bytes as kept[]).
  double west = 0, south = 0, east = 0, north = 0;
  bool valid = false;

  // Registers and reads name + ".tlm"; closes it again. Refused when the
  // 256 bytes cannot be read, the format is not 1 or the volume count is
  // above kxMaxTileVolumes.
  bool Open(const char* layerName);
  void Close();
};

// "%s.%c%02d" of the layer name and volume number.
std::string kxTileVolumeName(const std::string& layer, uint32_t volume);

struct kxTileLocation {
  int32_t layer;
  int32_t volume;
  int32_t offset;
};

struct kxTileFile {
  kxCEngineFile file;
  uint32_t start = 0;
};

class kxCTileVolumes {
 public:
  // Registers one engine file per volume and checks that each can be
  // opened (none is left open); false, with nothing kept, when one is
  // missing. Volumes are opened on demand per tile.
  bool Open(const kxCTileHeader& header);
  void Close();
  // The volume's file record (opened) and the tile's start offset; false
  // for a volume out of range or before Open.
  bool GetTileFile(const kxTileLocation& location, kxTileFile& out);
  uint32_t Count() const { return static_cast<uint32_t>(m_files.size()); }

 private:
  std::vector<kxCEngineFile> m_files;
};

class kxCTileIndex {
 public:
  ~kxCTileIndex() { Close(); }
  // Opens the index of a header (the .tlm stays open); false for a short
  // read, a kind other than 0 or 1 or an unusable node size. Nodes are kept
  // in the given block cache under (layer, node offset), which must outlive
  // the index; without one the index keeps a private cache of the same
  // budget. (Also known as kxTileIndex::Build.)
  bool Open(const kxCTileHeader& header, int32_t layer, kxTileBlockCache* cache = nullptr);
  void Close();
  // {layer, volume, offset} or {-1, -1, -1}. (Also known as
  // kxCTileLocator::Find.)
  kxTileLocation Find(int32_t column, int32_t row);
  uint32_t Hits() const { return m_hits; }
  uint32_t Misses() const { return m_misses; }

 private:
  kxTileBlockCache::Entry* node(uint32_t offset);
  bool load(uint32_t offset, kxTileBlock& out);

  kxCEngineFile m_file;
  int32_t m_layer = -1;
  uint32_t m_kind = 0;
  uint32_t m_max = 0;
  uint32_t m_root = 0;
  uint32_t m_indexOffset = 0;
  bool m_open = false;
  kxTileBlockCache* m_cache = nullptr;
  std::unique_ptr<kxTileBlockCache> m_ownCache;
  uint32_t m_hits = 0;
  uint32_t m_misses = 0;
};
