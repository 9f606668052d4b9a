// Tiled layer header, volume set and tile index lookups.
#include "kx/tiledlayer.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

#include "ce/bytes.h"

namespace {

// Deepest index walked: a B-tree of this depth holds far more tiles than any
// layer; a deeper walk means a cycle in the file.
constexpr int32_t kMaxDepth = 64;
// Largest node accepted (entries per node).
constexpr uint32_t kMaxNodeEntries = 65535;

}  // namespace

std::string kxTileVolumeName(const std::string& layer, uint32_t volume) {
  char ext[8];
  std::snprintf(ext, sizeof(ext), ".%c%02u", static_cast<char>('a' + volume / 100 % 26),
                volume % 100);
  return layer + ext;
}

bool kxCTileHeader::Open(const char* layerName) {
  Close();
  if (!layerName) return false;
  name = layerName;
  std::string path = name + ".tlm";
  if (!kxCEngineFile::Register(path.c_str(), &file) || !kxCEngineFile::Open(&file)) return false;
  uint8_t h[kxTlmHeaderBytes];
  bool ok = kxCEngineFile::ReadAtExact(&file, 0, 0, kxTlmHeaderBytes, h) ==
            static_cast<int32_t>(kxTlmHeaderBytes);
  kxCEngineFile::Close(&file);
  if (!ok || ce::get_le32(h) != 1) return false;
  keptValue = ce::get_le32(h + 4);
  pixelsA = ce::get_le16(h + 8);
  pixelsB = ce::get_le16(h + 10);
  volumeCount = ce::get_le32(h + 12);
  rowHeight = ce::get_le_f64(h + 16);
  columnWidth = ce::get_le_f64(h + 24);
  for (int i = 0; i < 8; ++i) kept[i] = ce::get_le32(h + 32 + 4 * i);
  indexOffset = ce::get_le32(h + 152);
  volumeValue = ce::get_le32(h + 156);
  west = std::bit_cast<double>(ce::get_le64(h + 32));
  south = std::bit_cast<double>(ce::get_le64(h + 40));
  east = std::bit_cast<double>(ce::get_le64(h + 48));
  north = std::bit_cast<double>(ce::get_le64(h + 56));
  if (volumeCount > kxMaxTileVolumes) return false;
  valid = true;
  return true;
}

void kxCTileHeader::Close() {
  kxCEngineFile::Close(&file);
  valid = false;
}

bool kxCTileVolumes::Open(const kxCTileHeader& header) {
  Close();
  if (!header.valid) return false;
  for (uint32_t i = 0; i < header.volumeCount; ++i) {
    kxCEngineFile f;
    std::string n = kxTileVolumeName(header.name, i);
    if (!kxCEngineFile::Register(n.c_str(), &f) || !kxCEngineFile::Open(&f)) {
      Close();
      return false;
    }
    kxCEngineFile::Close(&f);
    m_files.push_back(f);
  }
  return true;
}

void kxCTileVolumes::Close() {
  for (auto& f : m_files) kxCEngineFile::Close(&f);
  m_files.clear();
}

bool kxCTileVolumes::GetTileFile(const kxTileLocation& loc, kxTileFile& out) {
  if (loc.volume < 0 || static_cast<uint32_t>(loc.volume) >= m_files.size()) return false;
  kxCEngineFile::Duplicate(&m_files[static_cast<size_t>(loc.volume)], &out.file);
  out.start = static_cast<uint32_t>(loc.offset);
  return kxCEngineFile::Open(&out.file);
}

bool kxCTileIndex::Open(const kxCTileHeader& header, int32_t layer, kxTileBlockCache* cache) {
  Close();
  if (!header.valid) return false;
  if (!cache) {
    m_ownCache.reset(new (std::nothrow) kxTileBlockCache());
    if (!m_ownCache) return false;
    cache = m_ownCache.get();
  }
  m_cache = cache;
  kxCEngineFile::Duplicate(&header.file, &m_file);
  if (!kxCEngineFile::Open(&m_file)) return false;
  uint8_t h[12];
  if (header.indexOffset > 0x7FFFFFFFu ||
      kxCEngineFile::ReadAtExact(&m_file, 0, static_cast<int32_t>(header.indexOffset), 12, h) !=
          12) {
    kxCEngineFile::Close(&m_file);
    return false;
  }
  m_kind = ce::get_le32(h);
  m_max = m_kind == 1 ? ce::get_le32(h + 4) : 2u * ce::get_le16(h + 4) - 1u;
  m_root = ce::get_le32(h + 8);
  if (m_kind > 1 || m_max == 0 || m_max > kMaxNodeEntries) {
    kxCEngineFile::Close(&m_file);
    return false;
  }
  m_indexOffset = header.indexOffset;
  m_layer = layer;
  m_open = true;
  return true;
}

void kxCTileIndex::Close() {
  kxCEngineFile::Close(&m_file);
  if (m_cache && m_open) m_cache->DropLayer(m_layer);
  m_cache = nullptr;
  m_ownCache.reset();
  m_open = false;
}

bool kxCTileIndex::load(uint32_t offset, kxTileBlock& out) {
  const uint32_t headerSize = m_kind == 1 ? 8 : 12;
  const uint64_t at = static_cast<uint64_t>(m_indexOffset) + offset;
  const uint64_t childAt = at + headerSize + static_cast<uint64_t>(m_max) * 16;
  if (childAt + 4ull * (m_max + 1) > 0x7FFFFFFFull) return false;
  uint8_t h[12];
  if (kxCEngineFile::ReadAtExact(&m_file, 0, static_cast<int32_t>(at), headerSize, h) !=
      static_cast<int32_t>(headerSize))
    return false;
  int32_t k;
  if (m_kind == 1) {
    out.value = ce::get_le32(h);
    k = ce::get_le16(h + 4);
    out.leaf = (ce::get_le16(h + 6) & 1) != 0;
  } else {
    out.value = ce::get_le32(h + 8);
    k = static_cast<int16_t>(ce::get_le16(h + 4));
    out.leaf = h[6] != 0;
  }
  if (k < 0 || static_cast<uint32_t>(k) > m_max) return false;  // more entries than the node holds
  std::vector<uint8_t> buf(16u * static_cast<uint32_t>(k) + 4u * (static_cast<uint32_t>(k) + 1u));
  if (k > 0 && kxCEngineFile::ReadAtExact(&m_file, 0, static_cast<int32_t>(at + headerSize),
                                          16u * k, buf.data()) != 16 * k)
    return false;
  uint8_t* cb = buf.data() + 16u * static_cast<uint32_t>(k);
  if (kxCEngineFile::ReadAtExact(&m_file, 0, static_cast<int32_t>(childAt), 4u * (k + 1), cb) !=
      4 * (k + 1))
    return false;
  out.records.resize(4u * static_cast<uint32_t>(k));
  for (int32_t i = 0; i < 4 * k; ++i)
    out.records[static_cast<size_t>(i)] = static_cast<int32_t>(ce::get_le32(&buf[4u * i]));
  out.offsets.resize(static_cast<size_t>(k) + 1);
  for (int32_t i = 0; i <= k; ++i) out.offsets[static_cast<size_t>(i)] = ce::get_le32(cb + 4 * i);
  out.count = static_cast<uint32_t>(k);
  out.offset = offset;
  out.loaded = true;
  return true;
}

// The node held in the cache (release it after use), loading it on a miss.
kxTileBlockCache::Entry* kxCTileIndex::node(uint32_t offset) {
  if (offset > 0x7FFFFFFFu) return nullptr;
  const kxTileBlockCache::Key key(m_layer, static_cast<int32_t>(offset));
  if (kxTileBlockCache::Entry* e = m_cache->Acquire(key)) {
    ++m_hits;
    return e;
  }
  ++m_misses;
  kxTileBlockCache::Entry* e = m_cache->Insert(key);
  if (!e) return nullptr;
  if (!load(offset, e->block)) {
    m_cache->Discard(e);  // an unreadable node is not kept half-filled
    return nullptr;
  }
  m_cache->Resize(e);
  return e;
}

kxTileLocation kxCTileIndex::Find(int32_t column, int32_t row) {
  const kxTileLocation none = {-1, -1, -1};
  if (!m_open) return none;
  auto before = [](int32_t c1, int32_t r1, int32_t c2, int32_t r2) {
    return c1 != c2 ? c1 < c2 : r1 < r2;
  };
  uint32_t offset = m_root;
  for (int32_t depth = 0; depth < kMaxDepth; ++depth) {
    kxTileBlockCache::Entry* held = node(offset);
    if (!held) return none;
    const kxTileBlock* n = &held->block;
    const int32_t k = static_cast<int32_t>(n->count);
    if (k == 0) {
      m_cache->Release(held);
      return none;
    }
    int32_t lo = 0, hi = k;
    while (hi - lo > 1) {
      int32_t mid = (lo + hi) / 2;
      if (before(column, row, n->records[4u * mid], n->records[4u * mid + 1]))
        hi = mid;
      else
        lo = mid;
    }
    const int32_t* e = &n->records[4u * lo];
    const kxTileLocation found = {m_layer, e[2], e[3]};
    const bool hit = e[0] == column && e[1] == row;
    const bool leaf = n->leaf != 0;
    offset = before(e[0], e[1], column, row) ? n->offsets[static_cast<size_t>(lo) + 1]
                                             : n->offsets[static_cast<size_t>(lo)];
    m_cache->Release(held);
    if (hit) return found;
    if (leaf) return none;
  }
  return none;
}
