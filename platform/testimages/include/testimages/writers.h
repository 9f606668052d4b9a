// Small image writers for the converter and decoder tests, fuzz seeds and
// benchmarks: our own BMP writer (every depth, RLE8 and RLE4, bit fields,
// the OS/2 header), and GIF (one frame or many, with disposal, delays,
// transparency and local tables), JPEG and PNG through giflib, libjpeg and
// libpng. Each returns the file's bytes (empty when the library fails).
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

// A BMP from its fields. `pixels` holds w × h values, top row first: the
// index for depths up to 8, else the stored pixel value of `bpp` bits
// (16: as stored, 24: 0xRRGGBB, 32: the little-endian word). Compression
// 1 and 2 store `rle` as the pixel data (see Rle8, Rle4); 3 writes `masks`
// after a 40-byte header. `coloursUsed` < 0 writes the palette's size.
struct BmpImage {
  int w = 0, h = 0, bpp = 8;
  bool topDown = false;
  bool os2 = false;  // 12-byte core header, 3-byte palette entries
  uint32_t compression = 0;
  std::vector<uint32_t> masks = {};
  std::vector<Rgb8> palette = {};
  int64_t coloursUsed = -1;
  std::vector<uint32_t> pixels = {};
  std::vector<uint8_t> rle = {};
};

inline std::vector<uint8_t> BmpFile(const BmpImage& s) {
  const uint32_t stride = (static_cast<uint32_t>(s.w) * s.bpp + 31) / 32 * 4;
  const uint32_t entry = s.os2 ? 3 : 4;
  const uint32_t paletteBytes = entry * static_cast<uint32_t>(s.palette.size());
  const uint32_t infoSize = s.os2 ? 12 : 40;
  const uint32_t maskBytes = s.compression == 3 ? 4 * static_cast<uint32_t>(s.masks.size()) : 0;
  const uint32_t dataAt = 14 + infoSize + maskBytes + paletteBytes;
  std::vector<uint8_t> data;
  if (s.compression == 1 || s.compression == 2) {
    data = s.rle;
  } else {
    for (int row = 0; row < s.h; ++row) {
      const int y = s.topDown ? row : s.h - 1 - row;
      std::vector<uint8_t> line(stride, 0);
      for (int x = 0; x < s.w; ++x) {
        const uint32_t v = s.pixels[static_cast<size_t>(y) * s.w + x];
        if (s.bpp <= 8) {
          const int bit = x * s.bpp;
          line[bit / 8] |= static_cast<uint8_t>(v << (8 - s.bpp - bit % 8));
        } else {
          for (int k = 0; k < s.bpp / 8; ++k)
            line[static_cast<size_t>(x) * (s.bpp / 8) + k] = static_cast<uint8_t>(v >> (8 * k));
        }
      }
      data.insert(data.end(), line.begin(), line.end());
    }
  }
  std::vector<uint8_t> f;
  f.push_back('B');
  f.push_back('M');
  Le32(f, dataAt + static_cast<uint32_t>(data.size()));
  Le32(f, 0);
  Le32(f, dataAt);
  Le32(f, infoSize);
  if (s.os2) {
    Le16(f, static_cast<uint32_t>(s.w));
    Le16(f, static_cast<uint32_t>(s.h));
    Le16(f, 1);
    Le16(f, static_cast<uint32_t>(s.bpp));
  } else {
    Le32(f, static_cast<uint32_t>(s.w));
    Le32(f, static_cast<uint32_t>(s.topDown ? -s.h : s.h));
    Le16(f, 1);
    Le16(f, static_cast<uint32_t>(s.bpp));
    Le32(f, s.compression);
    Le32(f, static_cast<uint32_t>(data.size()));
    Le32(f, 2835);
    Le32(f, 2835);
    Le32(f, static_cast<uint32_t>(s.coloursUsed >= 0 ? s.coloursUsed : s.palette.size()));
    Le32(f, 0);
    for (uint32_t m : maskBytes ? s.masks : std::vector<uint32_t>{}) Le32(f, m);
  }
  for (const Rgb8& c : s.palette) {
    f.push_back(c.b), f.push_back(c.g), f.push_back(c.r);
    if (!s.os2) f.push_back(0);
  }
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

// RLE8 data of w × h indexes (top row first): each stored row (bottom row
// first) as encoded runs, then an end of line; an end of bitmap after the
// last row, or after `rowsBeforeEnd` rows when that is not negative.
inline std::vector<uint8_t> Rle8(int w, int h, const std::vector<uint8_t>& indexes,
                                 int rowsBeforeEnd = -1) {
  std::vector<uint8_t> out;
  for (int row = 0; row < h; ++row) {
    if (row == rowsBeforeEnd) break;
    const int y = h - 1 - row;
    for (int x = 0; x < w;) {
      int n = 1;
      const uint8_t v = indexes[static_cast<size_t>(y) * w + x];
      while (x + n < w && n < 255 && indexes[static_cast<size_t>(y) * w + x + n] == v) ++n;
      out.push_back(static_cast<uint8_t>(n));
      out.push_back(v);
      x += n;
    }
    out.push_back(0);
    out.push_back(0);
  }
  out.push_back(0);
  out.push_back(1);
  return out;
}

// RLE4 data of w × h 4-bit indexes: runs of one index (both nibbles the
// same) and absolute runs of 3 or more pixels where neighbours differ.
inline std::vector<uint8_t> Rle4(int w, int h, const std::vector<uint8_t>& indexes) {
  std::vector<uint8_t> out;
  for (int row = 0; row < h; ++row) {
    const uint8_t* line = &indexes[static_cast<size_t>(h - 1 - row) * w];
    for (int x = 0; x < w;) {
      int n = 1;
      while (x + n < w && n < 255 && line[x + n] == line[x]) ++n;
      if (n == 1 && w - x >= 3) {
        int m = 3;
        while (x + m < w && m < 16 && line[x + m] != line[x + m - 1]) ++m;
        out.push_back(0);
        out.push_back(static_cast<uint8_t>(m));
        std::vector<uint8_t> packed((m + 1) / 2, 0);
        for (int i = 0; i < m; ++i)
          packed[i / 2] |= static_cast<uint8_t>((line[x + i] & 15) << (i % 2 ? 0 : 4));
        if (packed.size() % 2) packed.push_back(0);
        out.insert(out.end(), packed.begin(), packed.end());
        x += m;
        continue;
      }
      out.push_back(static_cast<uint8_t>(n));
      out.push_back(static_cast<uint8_t>((line[x] & 15) << 4 | (line[x] & 15)));
      x += n;
    }
    out.push_back(0);
    out.push_back(0);
  }
  out.push_back(0);
  out.push_back(1);
  return out;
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

// One frame of GifFrames: its place, indexes (fw × fh, top row first), an
// optional local table of 2^localBits entries, and its graphic control.
struct GifFrame {
  int left = 0, top = 0, w = 0, h = 0;
  std::vector<uint8_t> indexes = {};
  std::vector<Rgb8> local = {};
  int localBits = 0;
  int transparent = -1;
  int disposal = 0;
  int delay = 0;  // hundredths of a second
  bool interlace = false;
};

// A GIF89a of a w × h screen with a global table of 2^bits entries
// (`palette` padded with black; bits 0 writes none), the frames in order,
// each with a graphic control block, and a looping application block when
// `loop` is not negative.
inline std::vector<uint8_t> GifFrames(int w, int h, int bits, const std::vector<Rgb8>& palette,
                                      const std::vector<GifFrame>& frames, int loop = -1) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &error);
  if (!gif) return {};
  auto makeMap = [](int n, const std::vector<Rgb8>& p) {
    std::vector<GifColorType> colours(size_t{1} << n, GifColorType{0, 0, 0});
    for (size_t i = 0; i < p.size() && i < colours.size(); ++i)
      colours[i] = {p[i].r, p[i].g, p[i].b};
    return GifMakeMapObject(1 << n, colours.data());
  };
  ColorMapObject* global = bits > 0 ? makeMap(bits, palette) : nullptr;
  EGifSetGifVersion(gif, true);
  bool ok = EGifPutScreenDesc(gif, w, h, bits > 0 ? bits : 8, 0, global) == GIF_OK;
  if (ok && loop >= 0) {
    const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    const GifByteType count[] = {1, static_cast<GifByteType>(loop & 0xFF),
                                 static_cast<GifByteType>(loop >> 8)};
    ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof app, app) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof count, count) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
  }
  for (const GifFrame& f : frames) {
    if (!ok) break;
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = f.disposal;
    gcb.DelayTime = f.delay;
    gcb.TransparentColor = f.transparent >= 0 ? f.transparent : NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    const size_t n = EGifGCBToExtension(&gcb, ext);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_OK;
    ColorMapObject* local = f.localBits > 0 ? makeMap(f.localBits, f.local) : nullptr;
    // giflib drops the previous frame's table copy without freeing it when
    // the next frame has none.
    if (!local && gif->Image.ColorMap) {
      GifFreeMapObject(gif->Image.ColorMap);
      gif->Image.ColorMap = nullptr;
    }
    ok = ok && EGifPutImageDesc(gif, f.left, f.top, f.w, f.h, f.interlace, local) == GIF_OK;
    std::vector<GifPixelType> line(static_cast<size_t>(f.w));
    auto putRow = [&](int y) {
      for (int x = 0; x < f.w; ++x) line[x] = f.indexes[static_cast<size_t>(y) * f.w + x];
      return EGifPutLine(gif, line.data(), f.w) == GIF_OK;
    };
    if (f.interlace) {
      const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4 && ok; ++pass)
        for (int y = starts[pass]; y < f.h && ok; y += steps[pass]) ok = putRow(y);
    } else {
      for (int y = 0; y < f.h && ok; ++y) ok = putRow(y);
    }
    if (local) GifFreeMapObject(local);
  }
  EGifCloseFile(gif, &error);
  if (global) GifFreeMapObject(global);
  return ok ? out : std::vector<uint8_t>{};
}

// RGB samples of a photo-like picture: red across, green down, and a
// checker of `square`-pixel squares in blue.
inline std::vector<uint8_t> GradientChecker(int w, int h, int square) {
  std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
      p[0] = uint8_t(x * 255 / w), p[1] = uint8_t(y * 255 / h);
      p[2] = uint8_t(((x / square + y / square) % 2) ? 220 : 40);
    }
  return rgb;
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

// JPEG with its coding chosen: sampling of the first component (h x v,
// the others 1 x 1; grey when `components` is 1), components named R, G,
// B (JCS_RGB) instead of Y Cb Cr, progressive scans, a restart interval
// in MCUs. `pixels` are R G B (or grey) samples, row after row.
struct JpegImage {
  int w = 0, h = 0;
  int components = 3;
  int hSampling = 2, vSampling = 2;
  bool rgbNamed = false;
  bool progressive = false;
  int restartInterval = 0;
  int quality = 90;
  bool fastDct = false;
};

inline std::vector<uint8_t> JpegFile(const JpegImage& s, const std::vector<uint8_t>& pixels) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(s.w);
  c.image_height = static_cast<JDIMENSION>(s.h);
  c.input_components = s.components;
  c.in_color_space = s.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  if (s.rgbNamed) jpeg_set_colorspace(&c, JCS_RGB);
  jpeg_set_quality(&c, s.quality, TRUE);
  if (s.fastDct) c.dct_method = JDCT_IFAST;
  if (s.components == 3) {
    c.comp_info[0].h_samp_factor = s.hSampling;
    c.comp_info[0].v_samp_factor = s.vSampling;
    for (int i = 1; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  }
  c.restart_interval = static_cast<unsigned int>(s.restartInterval);
  if (s.progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row =
        const_cast<JSAMPROW>(&pixels[static_cast<size_t>(c.next_scanline) * s.w * s.components]);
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

// WBMP of type 0: two zero bytes, width and height as multi-byte integers
// (7 bits a byte, most significant first, the top bit set on all but the
// last byte), then rows of 1-bit pixels (`bits`, w × h, nonzero white),
// most significant bit first, each row padded to whole bytes.
inline void WbmpInt(std::vector<uint8_t>& v, uint32_t x) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(x & 0x7F);
    x >>= 7;
  } while (x);
  while (n > 1) v.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
  v.push_back(groups[0]);
}
inline std::vector<uint8_t> Wbmp(int w, int h, const std::vector<uint8_t>& bits) {
  std::vector<uint8_t> f = {0, 0};
  WbmpInt(f, static_cast<uint32_t>(w));
  WbmpInt(f, static_cast<uint32_t>(h));
  const int pitch = (w + 7) / 8;
  for (int y = 0; y < h; ++y) {
    std::vector<uint8_t> row(static_cast<size_t>(pitch), 0);
    for (int x = 0; x < w; ++x)
      if (bits[static_cast<size_t>(y) * w + x])
        row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    f.insert(f.end(), row.begin(), row.end());
  }
  return f;
}

}  // namespace imgw
