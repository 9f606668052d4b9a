// Tiled layer image as a tile source.
#include "kx/tiledimage.h"

int64_t kxCEngineTileFile::Seek(uint32_t offset) {
  if (offset > 0x7FFFFFFFu) return -1;
  return kxCEngineFile::Seek(&m_file, 0, static_cast<int32_t>(offset));
}

bool kxCTiledLayerImage::Open(const char* layerName, int32_t layerNumber, kxTileBlockCache* cache) {
  Close();
  if (!m_header.Open(layerName) || !m_volumes.Open(m_header) ||
      !m_index.Open(m_header, layerNumber, cache)) {
    Close();
    return false;
  }
  m_layer = layerNumber;
  return true;
}

void kxCTiledLayerImage::Close() {
  m_index.Close();
  m_volumes.Close();
  m_header.Close();
  m_found.clear();
  m_numbers.clear();
  m_layer = -1;
}

int32_t kxCTiledLayerImage::Find(int32_t column, int32_t row) {
  auto key = std::make_pair(column, row);
  auto it = m_numbers.find(key);
  if (it != m_numbers.end()) return it->second;
  kxTileLocation l = m_index.Find(column, row);
  if (l.volume < 0) return -1;
  int32_t n = static_cast<int32_t>(m_found.size());
  m_found.push_back(l);
  m_numbers.emplace(key, n);
  return n;
}

std::unique_ptr<kxITileFile> kxCTiledLayerImage::GetTileFile(int32_t tile, uint32_t& offset) {
  if (tile < 0 || static_cast<size_t>(tile) >= m_found.size()) return nullptr;
  const kxTileLocation& l = m_found[static_cast<size_t>(tile)];
  kxTileFile tf;
  if (!m_volumes.GetTileFile(l, tf)) return nullptr;
  kxCEngineFile::Close(&tf.file);  // the tile grid opens it when it reads
  offset = tf.start;
  return std::make_unique<kxCEngineTileFile>(tf.file);
}

void kxCTiledLayerImage::Describe(kxCTiledLayer& layer) {
  layer.cellWidth = m_header.columnWidth;
  layer.cellHeight = m_header.rowHeight;
  layer.tileWidth = m_header.pixelsB;
  layer.tileHeight = m_header.pixelsA;
  layer.bounds = {m_header.west, m_header.east, m_header.south, m_header.north};
  layer.extra = static_cast<int32_t>(m_header.keptValue);
  layer.name = m_header.name;
  layer.source = this;
}
