// JPEG tile layers for raster maps: see kxtest/jpegtiles.h.
#include "kxtest/jpegtiles.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include <jpeglib.h>

#include "ce/bytes.h"

namespace kxtest {

namespace {

// libjpeg's own size type, as its memory destination takes it (it differs
// between library versions).
template <typename T>
struct ThirdArgument;
// Matches a pointer to a three-argument function and takes the pointee of its last parameter.
// `jpeg_mem_dest` wants a pointer to exactly that type, so a size variable of another type would
// not compile.
template <typename R, typename A, typename B, typename C>
struct ThirdArgument<R (*)(A, B, C)> {
  using type = std::remove_pointer_t<C>;
};
using JpegSize = ThirdArgument<decltype(&jpeg_mem_dest)>::type;

}  // namespace

Bytes EncodeJpeg(int32_t width, int32_t height, const std::vector<uint8_t>& rgb, int32_t quality) {
  // Too short a pixel buffer gives an empty result here, before the scanline loop could index past
  // its end; surplus bytes are ignored.
  if (width <= 0 || height <= 0 ||
      rgb.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 3)
    return {};
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // The standard error manager ends the process on a fatal libjpeg error, so no error return is
  // checked below.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  JpegSize size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<size_t>(c.next_scanline) * width * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  // Finishing flushes the last bytes and sets `mem` and `size`; copying earlier would miss data.
  // The buffer belongs to the caller and `jpeg_destroy_compress` does not release it, hence the
  // separate `free`.
  jpeg_finish_compress(&c);
  Bytes out(mem, mem + size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

JpegTileLayer BuildJpegTileLayer(double west, double south, double east, double north,
                                 double tileWidth, double tileHeight, int32_t pixels,
                                 const std::function<Rgb8(double lon, double lat)>& colour) {
  TlmDesc tlm;
  tlm.pixelsA = tlm.pixelsB = static_cast<uint16_t>(pixels);
  tlm.columnWidth = tileWidth;
  tlm.rowHeight = tileHeight;
  tlm.withBounds = true;
  tlm.west = west, tlm.south = south, tlm.east = east, tlm.north = north;
  // Floor and ceil widen the box to whole cells, ends exclusive: with tiles 5 degrees wide, west
  // 10 and east 12 give c0 = 38 and c1 = 39, one column starting at longitude 10.
  const int32_t c0 = static_cast<int32_t>(std::floor((west + 180) / tileWidth));
  const int32_t c1 = static_cast<int32_t>(std::ceil((east + 180) / tileWidth));
  const int32_t r0 = static_cast<int32_t>(std::floor((south + 90) / tileHeight));
  const int32_t r1 = static_cast<int32_t>(std::ceil((north + 90) / tileHeight));
  JpegTileLayer layer;
  std::vector<uint8_t> rgb(static_cast<size_t>(pixels) * pixels * 3);
  for (int32_t row = r0; row < r1; ++row) {
    for (int32_t column = c0; column < c1; ++column) {
      // Grid rows count northward but image lines run southward, so sampling starts at the tile's
      // north edge.
      const double tileWest = column * tileWidth - 180, tileNorth = (row + 1) * tileHeight - 90;
      for (int32_t y = 0; y < pixels; ++y) {
        for (int32_t x = 0; x < pixels; ++x) {
          // The half steps sample pixel centres: 4 pixels over 5 degrees start 0.625 degrees in
          // from the edge.
          const Rgb8 p = colour(tileWest + (x + 0.5) * tileWidth / pixels,
                                tileNorth - (y + 0.5) * tileHeight / pixels);
          uint8_t* out = &rgb[(static_cast<size_t>(y) * pixels + x) * 3];
          out[0] = p.r, out[1] = p.g, out[2] = p.b;
        }
      }
      const Bytes jpeg = EncodeJpeg(pixels, pixels, rgb);
      // The offset is taken before appending, so it points at the length word in front of the JPEG
      // bytes.
      tlm.tiles.push_back({column, row, 0, static_cast<uint32_t>(layer.volume.size())});
      ce::append_le32(layer.volume, static_cast<uint32_t>(jpeg.size()));
      layer.volume.insert(layer.volume.end(), jpeg.begin(), jpeg.end());
    }
  }
  layer.tlm = BuildTlm(tlm);
  return layer;
}

}  // namespace kxtest
