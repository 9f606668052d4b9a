// Raster tile layers of JPEG tiles: the ".tlm" index and the volume file of
// a layer whose tiles sit on its world grid (column 0 at 180 W, row 0 at
// 90 S), covering a box in degrees. Each tile is `pixels` square, its pixel
// centres coloured by a function of longitude and latitude (north row
// first). The volume holds each tile as a 32-bit length and its bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "kxtest/mapfiles.h"

namespace kxtest {

struct Rgb8 {
  uint8_t r, g, b;
};

// Baseline JPEG of width x height RGB triples, rows top first.
Bytes EncodeJpeg(int32_t width, int32_t height, const std::vector<uint8_t>& rgb,
                 int32_t quality = 80);

struct JpegTileLayer {
  Bytes tlm;     // the layer file, "<name>.tlm"
  Bytes volume;  // its one volume, VolumeName(name, 0)
};
// Tiles tileWidth x tileHeight degrees; the layer's box is the given one,
// so the tiles at its edges may reach past it.
JpegTileLayer BuildJpegTileLayer(double west, double south, double east, double north,
                                 double tileWidth, double tileHeight, int32_t pixels,
                                 const std::function<Rgb8(double lon, double lat)>& colour);

}  // namespace kxtest
