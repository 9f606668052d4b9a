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

// One volume file as the tile grid reads it.
class kxCEngineTileFile : public kxITileFile {
 public:
  explicit kxCEngineTileFile(const kxCEngineFile& registered) {
    kxCEngineFile::Duplicate(&registered, &m_file);
  }
  ~kxCEngineTileFile() override { Close(); }
  bool Open() override { return kxCEngineFile::Open(&m_file); }
  int64_t Seek(uint32_t offset) override;
  int32_t Read(void* buffer, uint32_t n) override {
    return kxCEngineFile::Read(&m_file, n, buffer);
  }
  void Close() override { kxCEngineFile::Close(&m_file); }

 private:
  kxCEngineFile m_file;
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
  std::vector<kxTileLocation> m_found;
  std::map<std::pair<int32_t, int32_t>, int32_t> m_numbers;
};
