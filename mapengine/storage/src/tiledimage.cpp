// Tiled layer image as a tile source.
#include "kx/tiledimage.h"

#include <algorithm>
#include <cstring>

bool kxCEngineTileFile::Open() {
  if (!m_file) return false;
  if (m_file->file.IsOpen()) return true;
  if (!kxCEngineFile::Open(&m_file->file)) return false;
  m_file->Opened();
  return true;
}

int64_t kxCEngineTileFile::Seek(uint32_t offset) {
  if (offset > 0x7FFFFFFFu) return -1;
  m_position = offset;
  return offset;
}

int32_t kxTileVolumeFile::ReadAt(uint32_t offset, void* buffer, uint32_t n) {
  if (offset > 0x7FFFFFFFu || n > 0x7FFFFFFFu - offset) return -1;
  if (offset >= windowStart && offset + n <= windowStart + windowLength) {
    std::memcpy(buffer, window.data() + (offset - windowStart), n);
    return static_cast<int32_t>(n);
  }
  auto read = [&](void* to, uint32_t count) {
    const int32_t got = position == offset ? kxCEngineFile::Read(&file, count, to)
                                           : kxCEngineFile::ReadAt(
                                                 &file, 0, static_cast<int32_t>(offset), count, to);
    position = got < 0 ? -1 : static_cast<int64_t>(offset) + got;
    return got;
  };
  const int64_t left = size - static_cast<int64_t>(offset);
  if (n < kWindowBytes && left >= static_cast<int64_t>(n)) {
    // A real file refuses a read past its end: the window stops there.
    const uint32_t want = left < kWindowBytes ? static_cast<uint32_t>(left) : kWindowBytes;
    if (window.size() < kWindowBytes) window.resize(kWindowBytes);
    windowLength = 0;
    const int32_t got = read(window.data(), want);
    if (got >= static_cast<int32_t>(n)) {
      windowStart = offset;
      windowLength = static_cast<uint32_t>(got);
      std::memcpy(buffer, window.data(), n);
      return static_cast<int32_t>(n);
    }
  }
  return read(buffer, n);
}

void kxTileVolumeFile::Opened() {
  windowLength = 0;
  size = kxCEngineFile::Seek(&file, 2, 0);
  position = -1;
}

int32_t kxCEngineTileFile::Read(void* buffer, uint32_t n) {
  if (!m_file || !m_file->file.IsOpen()) return -1;
  const int32_t got = m_file->ReadAt(m_position, buffer, n);
  if (got > 0) m_position += static_cast<uint32_t>(got);
  return got;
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
  for (auto& f : m_volumeFiles)
    if (f) kxCEngineFile::Close(&f->file);
  m_volumeFiles.clear();
  m_openOrder.clear();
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
  std::shared_ptr<kxTileVolumeFile> file = volume(l.volume);
  if (!file) return nullptr;
  offset = static_cast<uint32_t>(l.offset);
  return std::make_unique<kxCEngineTileFile>(std::move(file));
}

std::shared_ptr<kxTileVolumeFile> kxCTiledLayerImage::volume(int32_t index) {
  if (index < 0 || static_cast<uint32_t>(index) >= m_volumes.Count()) return nullptr;
  if (m_volumeFiles.size() < m_volumes.Count()) m_volumeFiles.resize(m_volumes.Count());
  std::shared_ptr<kxTileVolumeFile>& f = m_volumeFiles[static_cast<size_t>(index)];
  auto seen = std::find(m_openOrder.begin(), m_openOrder.end(), index);
  if (seen != m_openOrder.end()) m_openOrder.erase(seen);
  if (!f || !f->file.IsOpen()) {
    kxTileFile tf;
    if (!m_volumes.GetTileFile({m_layer, index, 0}, tf)) return nullptr;
    if (!f) f = std::make_shared<kxTileVolumeFile>();
    f->file = tf.file;  // the open record moves into the shared one
    f->Opened();
  }
  m_openOrder.push_back(index);
  if (m_openOrder.size() > kOpenVolumes) {
    kxCEngineFile::Close(&m_volumeFiles[static_cast<size_t>(m_openOrder.front())]->file);
    m_openOrder.erase(m_openOrder.begin());
  }
  return f;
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
