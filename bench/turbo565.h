// libjpeg-turbo's own decode of a JPEG in memory straight to RGB565 at
// 1/`denom` (1, 2, 4 or 8): the reference the image benches measure their
// decodes against. Rows packed (two bytes a pixel); the size out.
#pragma once

#include <jpeglib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<uint8_t> Turbo565(const std::vector<uint8_t>& file, unsigned denom, int* width,
                                     int* height, bool dither = true) {
  jpeg_decompress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, file.data(), file.size());
  jpeg_read_header(&c, TRUE);
  c.out_color_space = JCS_RGB565;
  c.scale_num = 1;
  c.scale_denom = denom;
  if (!dither) c.dither_mode = JDITHER_NONE;
  jpeg_start_decompress(&c);
  const size_t pitch = size_t(c.output_width) * 2;
  std::vector<uint8_t> out(pitch * c.output_height);
  while (c.output_scanline < c.output_height) {
    JSAMPROW row = &out[size_t(c.output_scanline) * pitch];
    jpeg_read_scanlines(&c, &row, 1);
  }
  *width = int(c.output_width);
  *height = int(c.output_height);
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  return out;
}
