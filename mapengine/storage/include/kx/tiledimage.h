// A tiled layer image as the tile grid's tile source: header, volume set and
// tile index opened together, tiles numbered as they are found, and each
// tile's volume handed out as an engine file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "kx/tiledlayer.h"
#include "kx/view/tile_grid.h"

// An open volume shared by the tiles of a layer, with the file's position
// (-1 unknown) so that a read that continues where the last one ended needs
// no seek, and a read-ahead window: a tile's 4-byte length and its data (and
// often the next tiles) come in with one read.
struct kxTileVolumeFile {
  static constexpr uint32_t kWindowBytes = 16384;
  kxCEngineFile file;
  int64_t position = -1;
  int64_t size = -1;  // the window never reaches past the end (-1: no window)
  std::vector<uint8_t> window;
  uint32_t windowStart = 0;
  uint32_t windowLength = 0;
  // Reads n bytes at the offset, from the window when it holds them.
  int32_t ReadAt(uint32_t offset, void* buffer, uint32_t n);
  // After the file was opened: forgets the window and learns the size.
  void Opened();
};

// One volume file as the tile grid reads it: a view with its own position
// on a volume the layer keeps open, so a tile costs no open and tiles of one
// volume may be read in turn.
class kxCEngineTileFile : public kxITileFile {
 public:
  explicit kxCEngineTileFile(std::shared_ptr<kxTileVolumeFile> volume)
      : m_file(std::move(volume)) {}
  bool Open() override;
  int64_t Seek(uint32_t offset) override;
  int32_t Read(void* buffer, uint32_t n) override;
  void Close() override {}

 private:
  std::shared_ptr<kxTileVolumeFile> m_file;
  uint32_t m_position = 0;
};

class kxCTiledLayerImage : public kxITileSource {
 public:
  // Opens name + ".tlm", its volume files and its tile index (its nodes
  // kept in the given block cache, or a private one); false with nothing
  // kept when any of them fails.
  bool Open(const char* layerName, int32_t layerNumber, kxTileBlockCache* cache = nullptr);
  void Close();
  int32_t Find(int32_t column, int32_t row) override;
  std::unique_ptr<kxITileFile> GetTileFile(int32_t tile, uint32_t& offset) override;
  // Cell and tile sizes (offset 8 is the tile height in pixels, offset 10
  // the width), header word, name and bounds for the tile grid's layer
  // record; the layer's source becomes this image.
  void Describe(kxCTiledLayer& layer);
  const kxCTileHeader& Header() const { return m_header; }
  const kxCTileIndex& Index() const { return m_index; }

 private:
  kxCTileHeader m_header;
  kxCTileVolumes m_volumes;
  kxCTileIndex m_index;
  int32_t m_layer = -1;
  // The volume's shared record, opened when a tile is first made of it; at
  // most kOpenVolumes stay open (least recently used closed first).
  std::shared_ptr<kxTileVolumeFile> volume(int32_t index);
  static constexpr size_t kOpenVolumes = 8;
  std::vector<std::shared_ptr<kxTileVolumeFile>> m_volumeFiles;
  std::vector<int32_t> m_openOrder;  // most recent last
  std::vector<kxTileLocation> m_found;
  std::map<std::pair<int32_t, int32_t>, int32_t> m_numbers;
};
