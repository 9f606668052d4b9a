// Small image writers for the converter tests and fuzz seeds: our own BMP
// writer, and GIF, JPEG and PNG through giflib, libjpeg and libpng. Each
// returns the file's bytes (empty when the library fails).
#pragma once

#include <gif_lib.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace imgw {

struct Rgb8 {
  uint8_t r, g, b;
};

inline void Le16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
inline void Le32(std::vector<uint8_t>& v, uint32_t x) {
  Le16(v, x & 0xFFFF);
  Le16(v, x >> 16);
}

// BMP of `bpp` bits. Depths up to 8 take `indexes` into `palette`; 16 is
// 5-5-5 (or 5-6-5 with bit fields when `fields`), 24 B G R, 32 B G R A with
// `alpha` (bit fields with an alpha mask when `fields`). Rows bottom up,
// or top down (negative height) when `topDown`.
inline std::vector<uint8_t> Bmp(int w, int h, int bpp, bool topDown,
                                const std::vector<uint8_t>& indexes,
                                const std::vector<Rgb8>& palette, const std::vector<Rgb8>& pixels,
                                const std::vector<uint8_t>& alpha = {}, bool fields = false) {
  const uint32_t stride = (static_cast<uint32_t>(w) * bpp + 31) / 32 * 4;
  const uint32_t paletteBytes = bpp <= 8 ? 4 * static_cast<uint32_t>(palette.size()) : 0;
  const uint32_t fieldBytes = fields ? 16 : 0;
  const uint32_t infoSize = fields ? 56 : 40;
  const uint32_t dataAt = 14 + infoSize + paletteBytes;
  std::vector<uint8_t> f;
  f.push_back('B');
  f.push_back('M');
  Le32(f, dataAt + stride * h);
  Le32(f, 0);
  Le32(f, dataAt);
  Le32(f, infoSize);
  Le32(f, static_cast<uint32_t>(w));
  Le32(f, static_cast<uint32_t>(topDown ? -h : h));
  Le16(f, 1);
  Le16(f, static_cast<uint32_t>(bpp));
  Le32(f, fields ? 3 : 0);
  Le32(f, stride * h);
  Le32(f, 2835);
  Le32(f, 2835);
  Le32(f, bpp <= 8 ? static_cast<uint32_t>(palette.size()) : 0);
  Le32(f, 0);
  if (fields) {
    if (bpp == 16) {
      Le32(f, 0xF800), Le32(f, 0x07E0), Le32(f, 0x001F), Le32(f, 0);
    } else {
      Le32(f, 0xFF0000), Le32(f, 0xFF00), Le32(f, 0xFF), Le32(f, 0xFF000000u);
    }
  }
  (void)fieldBytes;
  for (const Rgb8& c : palette) {
    f.push_back(c.b), f.push_back(c.g), f.push_back(c.r), f.push_back(0);
  }
  for (int row = 0; row < h; ++row) {
    const int y = topDown ? row : h - 1 - row;
    std::vector<uint8_t> line(stride, 0);
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      if (bpp <= 8) {
        const int bit = x * bpp;
        line[bit / 8] |= static_cast<uint8_t>(indexes[i] << (8 - bpp - bit % 8));
      } else if (bpp == 16) {
        const Rgb8 c = pixels[i];
        const uint32_t v = fields ? ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3)
                                  : ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3);
        line[2 * x] = static_cast<uint8_t>(v), line[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      } else {
        const Rgb8 c = pixels[i];
        const int n = bpp / 8;
        line[n * x] = c.b, line[n * x + 1] = c.g, line[n * x + 2] = c.r;
        if (n == 4) line[n * x + 3] = alpha.empty() ? 0 : alpha[i];
      }
    }
    f.insert(f.end(), line.begin(), line.end());
  }
  return f;
}

inline int GifWrite(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

// GIF of one frame at (left, top) of a w × h screen; the colour map has
// 2^bits entries (palette padded with black); `transparent` < 0 for none.
inline std::vector<uint8_t> Gif(int w, int h, int bits, const std::vector<Rgb8>& palette, int left,
                                int top, int fw, int fh, const std::vector<uint8_t>& indexes,
                                int transparent = -1, bool interlace = false, int background = 0) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &error);
  if (!gif) return {};
  std::vector<GifColorType> colours(size_t{1} << bits, GifColorType{0, 0, 0});
  for (size_t i = 0; i < palette.size() && i < colours.size(); ++i)
    colours[i] = {palette[i].r, palette[i].g, palette[i].b};
  ColorMapObject* map = GifMakeMapObject(1 << bits, colours.data());
  bool ok = EGifPutScreenDesc(gif, w, h, bits, background, map) == GIF_OK;
  if (ok && transparent >= 0) {
    EGifSetGifVersion(gif, true);
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.TransparentColor = transparent;
    GifByteType ext[4];
    const size_t n = EGifGCBToExtension(&gcb, ext);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_OK;
  }
  ok = ok && EGifPutImageDesc(gif, left, top, fw, fh, interlace, nullptr) == GIF_OK;
  std::vector<GifPixelType> line(static_cast<size_t>(fw));
  auto putRow = [&](int y) {
    for (int x = 0; x < fw; ++x) line[x] = indexes[static_cast<size_t>(y) * fw + x];
    return EGifPutLine(gif, line.data(), fw) == GIF_OK;
  };
  if (interlace) {
    const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4 && ok; ++pass)
      for (int y = starts[pass]; y < fh && ok; y += steps[pass]) ok = putRow(y);
  } else {
    for (int y = 0; y < fh && ok; ++y) ok = putRow(y);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return ok ? out : std::vector<uint8_t>{};
}

// JPEG of `components` (1 grey, 3 RGB) at `quality`.
inline std::vector<uint8_t> Jpeg(int w, int h, int components, const std::vector<uint8_t>& samples,
                                 int quality = 90, bool progressive = false) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row =
        const_cast<JSAMPROW>(&samples[static_cast<size_t>(c.next_scanline) * w * components]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

inline void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
inline void PngFlush(png_structp) {}

// PNG with raw rows already packed for (colour type, bit depth); a palette
// and tRNS entries (alpha per palette index, or one 16-bit grey/RGB key).
struct PngImage {
  int w = 0, h = 0, colourType = 0, depth = 8;
  std::vector<std::vector<uint8_t>> rows = {};
  std::vector<Rgb8> palette = {};
  std::vector<uint8_t> paletteAlpha = {};
  bool keyed = false;
  png_color_16 key{};
  bool interlace = false;
};

inline std::vector<uint8_t> Png(const PngImage& s) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(s.w), static_cast<png_uint_32>(s.h), s.depth,
               s.colourType, s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> pal;
  for (const Rgb8& c : s.palette) pal.push_back({c.r, c.g, c.b});
  if (!pal.empty()) png_set_PLTE(png, info, pal.data(), static_cast<int>(pal.size()));
  if (!s.paletteAlpha.empty())
    png_set_tRNS(png, info, s.paletteAlpha.data(), static_cast<int>(s.paletteAlpha.size()),
                 nullptr);
  if (s.keyed) {
    png_color_16 key = s.key;
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  for (const auto& r : s.rows) rows.push_back(const_cast<png_bytep>(r.data()));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace imgw
