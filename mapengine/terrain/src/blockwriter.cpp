// Elevation block files for tools, tests and benchmarks.
#include "kx/terrain/blockwriter.h"

#include "ce/bytes.h"
#include "kx/terrain/terrainsets.h"
#include "kx/terrain/tilecodec.h"

// Builds the whole file in memory: a fixed header, a row-by-row index of 8 bytes per tile, then
// the packed tiles in index order.
std::vector<uint8_t> kxTerrainBuildBlock(const kxTerrainBlockDesc_t& s) {
  // The band layout is engine-wide state that kxTileEncode relies on, so it is set before any tile
  // is encoded.
  kxTileDecodeSetup(kxTileEdge, kxTileEdge);
  std::vector<uint8_t> f(kxTerrainBlockHeaderBytes, 0);
  ce::put_le16(&f[0x00], s.version);
  ce::put_le16(&f[0x02], kxTerrainBlockHeaderBytes);
  ce::put_le32(&f[0x04], static_cast<uint32_t>(s.across) * s.tileW);
  ce::put_le32(&f[0x08], static_cast<uint32_t>(s.down) * s.tileH);
  ce::put_le16(&f[0x0C], s.tileW);
  ce::put_le16(&f[0x0E], s.tileH);
  ce::put_le16(&f[0x10], s.across);
  ce::put_le16(&f[0x12], s.down);
  ce::put_le_f64(&f[0x14], s.lon);
  ce::put_le_f64(&f[0x1C], s.lat);
  ce::put_le_f64(&f[0x24], s.cell);
  ce::put_le_f64(&f[0x2C], s.cell);
  ce::put_le16(&f[0x34], static_cast<uint16_t>(s.lowest));
  ce::put_le16(&f[0x36], static_cast<uint16_t>(s.highest));
  ce::put_le16(&f[0x38], static_cast<uint16_t>(s.multiplier));
  ce::put_le32(&f[0x3A], s.largestStream);
  const size_t indexAt = f.size();
  // The index gets its full size before any tile is appended, so tile offsets already lie past it.
  f.resize(indexAt + 8u * s.across * s.down, 0);
  std::vector<int16_t> tile(kxTileEdge * kxTileEdge);
  std::vector<uint8_t> stream, packed;
  for (int32_t r = 0; r < s.down; ++r)
    for (int32_t c = 0; c < s.across; ++c) {
      // An empty tile keeps its all-zero entry and adds no data.
      if (s.empty.count({c, r})) continue;
      for (int32_t y = 0; y < kxTileEdge; ++y)
        for (int32_t x = 0; x < kxTileEdge; ++x)
          tile[x + kxTileEdge * y] =
              static_cast<int16_t>(s.height(c * kxTileEdge + x, r * kxTileEdge + y));
      kxTileEncode(tile.data(), stream);
      kxTilePack(stream.data(), static_cast<uint32_t>(stream.size()), packed);
      // This pointer holds only until the insert below, which may reallocate f, so the entry is
      // written first.
      uint8_t* e = &f[indexAt + 8u * (r * s.across + c)];
      ce::put_le32(e, static_cast<uint32_t>(f.size()));
      ce::put_le16(e + 4, static_cast<uint16_t>(stream.size()));
      ce::put_le16(e + 6, static_cast<uint16_t>(packed.size()));
      f.insert(f.end(), packed.begin(), packed.end());
    }
  return f;
}
