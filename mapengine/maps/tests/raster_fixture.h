// Raster layers for the registry tests: a ".tlm" with its bounds and one
// volume in which every cell of the layer's box has a tile whose data is
// "<label> <column>/<row>".
#pragma once

#include <cmath>
#include <string>

#include "kx/tiledlayer.h"
#include "maps_fixture.h"

struct RasterLayer {
  std::string label;
  double west, east, south, north;  // degrees
  double tileWidth, tileHeight;     // degrees
  uint16_t pixelsWide, pixelsHigh;
};

// The layer's file bytes: {".tlm", ".a00"}.
inline std::pair<kxtest::Bytes, kxtest::Bytes> BuildRasterLayer(const RasterLayer& l) {
  kxtest::TlmDesc d;
  d.pixelsA = l.pixelsHigh;  // offset 8: tile height in pixels
  d.pixelsB = l.pixelsWide;  // offset 10: tile width in pixels
  d.rowHeight = l.tileHeight;
  d.columnWidth = l.tileWidth;
  d.withBounds = true;
  d.west = l.west;
  d.east = l.east;
  d.south = l.south;
  d.north = l.north;
  d.maxEntries = 8;
  kxtest::Bytes volume;
  if (l.tileWidth > 0 && l.tileHeight > 0 && std::isfinite(l.tileWidth) &&
      std::isfinite(l.tileHeight)) {
    const int32_t c0 = static_cast<int32_t>(std::trunc((l.west + 180) / l.tileWidth));
    const int32_t c1 = static_cast<int32_t>(std::ceil((l.east + 180) / l.tileWidth));
    const int32_t r0 = static_cast<int32_t>(std::trunc((l.south + 90) / l.tileHeight));
    const int32_t r1 = static_cast<int32_t>(std::ceil((l.north + 90) / l.tileHeight));
    for (int32_t c = c0; c < c1; ++c)
      for (int32_t r = r0; r < r1; ++r) {
        const std::string text = l.label + " " + std::to_string(c) + "/" + std::to_string(r);
        d.tiles.push_back({c, r, 0, static_cast<uint32_t>(volume.size())});
        kxtest::PutLE32(volume, static_cast<uint32_t>(text.size()));
        volume.insert(volume.end(), text.begin(), text.end());
      }
  }
  return {kxtest::BuildTlm(d), volume};
}

inline void WriteRasterLayer(const kxtest::DeviceRoot& root, const std::string& path,
                             const RasterLayer& l) {
  auto files = BuildRasterLayer(l);
  root.Write(path + ".tlm", files.first);
  root.Write(kxtest::VolumeName(path, 0), files.second);
}
