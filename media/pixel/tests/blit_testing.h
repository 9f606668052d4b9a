// Images for the blit tests: planes of a layout code drawn with gradients,
// checkerboards and XOR patterns, and runs of a blitter natively and in
// the ARM interpreter.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "media/blitter.h"

namespace blit_testing {

struct Image {
  uint32_t code = 0;
  int32_t width = 0, height = 0;
  int32_t planes = 1;
  int32_t hf = 1, vf = 1;   // chroma factors of planar codes
  int32_t bytes = 1;        // bytes per pixel of one-plane codes (packed 4:2:2: 2)
  int32_t paletteBits = 0;  // bits per index of palette codes
  std::vector<uint8_t> data[3];
  int32_t pitch[3] = {};
  uint8_t* ptr[3] = {};

  Image() = default;
  Image(const Image& o)
      : code(o.code),
        width(o.width),
        height(o.height),
        planes(o.planes),
        hf(o.hf),
        vf(o.vf),
        bytes(o.bytes),
        paletteBits(o.paletteBits) {
    for (int32_t i = 0; i < 3; ++i) {
      data[i] = o.data[i];
      pitch[i] = o.pitch[i];
      ptr[i] = i < planes ? data[i].data() : nullptr;
    }
  }
  Image& operator=(const Image& o) {
    if (this != &o) {
      Image copy(o);
      code = copy.code, width = copy.width, height = copy.height, planes = copy.planes;
      hf = copy.hf, vf = copy.vf, bytes = copy.bytes, paletteBits = copy.paletteBits;
      for (int32_t i = 0; i < 3; ++i) {
        data[i] = std::move(copy.data[i]);
        pitch[i] = copy.pitch[i];
        ptr[i] = i < planes ? data[i].data() : nullptr;
      }
    }
    return *this;
  }
  Image(uint32_t c, int32_t w, int32_t h, int32_t pad = 0) : code(c), width(w), height(h) {
    const uint32_t family = c >> 28;
    if (family == 5 && (c & 0x800)) {
      planes = 3;
      hf = (c & 0x10) ? 2 : 1;
      vf = (c & 0x01) ? 2 : 1;
    } else if (family == 5) {
      bytes = 2;
    } else if (family == 6) {
      bytes = 1;
    } else if (family == 4) {  // palette indices of 1, 4 or 8 bits, rows of whole bytes
      const uint32_t depth = (c >> 24) & 15;
      paletteBits = depth == 1 ? 1 : depth == 3 ? 4 : 8;
    } else {
      const uint32_t depth = (c >> 24) & 15;
      bytes = depth == 5 ? 2 : depth == 6 ? 3 : 4;
    }
    for (int32_t i = 0; i < planes; ++i) {
      const int32_t h2 = i ? (h + vf - 1) / vf : h;
      pitch[i] = (row_bytes(i) + 3) / 4 * 4 + pad;
      data[i].assign(static_cast<size_t>(pitch[i]) * h2 + 16, 0);
      ptr[i] = data[i].data();
    }
  }
  // Bytes of one row of plane i.
  int32_t row_bytes(int32_t i) const {
    if (paletteBits) return (width * paletteBits + 7) / 8;
    return i ? (width + hf - 1) / hf : width * (planes == 3 ? 1 : bytes);
  }
  BlitImageDesc desc() const { return {code, width, height, nullptr}; }
  uint8_t* const* planePtrs() const { return ptr; }
  void fill(uint8_t v) {
    for (int32_t i = 0; i < planes; ++i) std::fill(data[i].begin(), data[i].end(), v);
  }
  // Patterns: 0 gradient, 1 checkerboard of 2x2 cells, 2 XOR.
  void draw(int32_t pattern, uint32_t seed = 1) {
    for (int32_t i = 0; i < planes; ++i) {
      const int32_t rowBytes = row_bytes(i);
      const int32_t rows = i ? (height + vf - 1) / vf : height;
      for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < rowBytes; ++x) {
          uint32_t v = 0;
          if (pattern == 0) v = (x * 7 + y * 5 + i * 40 + seed * 13) & 0xFF;
          if (pattern == 1) v = (((x / 2) ^ (y / 2)) & 1) ? 200 + i * 10 : 30 + i * 20 + seed;
          if (pattern == 2) v = ((x * 3) ^ (y * 11) ^ (seed * 29 + i * 77)) & 0xFF;
          data[i][static_cast<size_t>(y) * pitch[i] + x] = static_cast<uint8_t>(v);
        }
    }
  }
  bool same(const Image& o) const {
    for (int32_t i = 0; i < planes; ++i)
      if (data[i] != o.data[i]) return false;
    return true;
  }
};

// One run natively and one in the interpreter into copies of dst.
inline void run_both(Blitter* b, const Image& src, const Image& dst, Image* native, Image* arm,
                     const int32_t* rect = nullptr) {
  *native = dst;
  *arm = dst;
  uint8_t* sp[3] = {src.ptr[0], src.ptr[1], src.ptr[2]};
  BlitterSetRunArmexec(0);
  ASSERT_EQ(BlitterRun(b, native->ptr, rect, native->pitch, sp, src.pitch), 0);
  BlitterSetRunArmexec(1);
  ASSERT_EQ(BlitterRun(b, arm->ptr, rect, arm->pitch, sp, src.pitch), 0);
  BlitterSetRunArmexec(0);
  // (a route without words faults: the native routine never stands in)
  EXPECT_EQ(BlitterArmexecFaulted(), 0) << BlitterArmexecError();
}

}  // namespace blit_testing

namespace blit_testing {

// Channel masks of an RGB code (blue, green, red).
inline void rgb_masks(uint32_t code, uint32_t m[3]) {
  BlitFormat f{};
  const BlitImageDesc d{code, 1, 1, nullptr};
  BlitFormatDecode(&f, &d);
  for (int i = 0; i < 3; ++i) m[i] = f.mask[i];
}

inline int32_t mask_shift(uint32_t m) { return m ? __builtin_ctz(m) : 0; }
inline int32_t mask_bits(uint32_t m) { return __builtin_popcount(m); }

// Red, green, blue of an RGB image pixel, top bit on bit 7.
inline void read_rgb(const Image& im, int32_t x, int32_t y, int32_t c[3]) {
  uint32_t m[3];
  rgb_masks(im.code, m);
  const uint8_t* p = im.data[0].data() + static_cast<size_t>(y) * im.pitch[0] + x * im.bytes;
  uint32_t v = 0;
  for (int32_t i = 0; i < im.bytes; ++i) v |= uint32_t{p[i]} << (8 * i);
  for (int32_t i = 0; i < 3; ++i) {
    const uint32_t mm = m[2 - i];
    const int32_t s = mask_shift(mm) + mask_bits(mm) - 8;
    const uint32_t t = v & mm;
    c[i] = static_cast<int32_t>(s >= 0 ? t >> s : t << -s);
  }
}

inline void write_rgb(Image& im, int32_t x, int32_t y, const int32_t c[3]) {
  uint32_t m[3];
  rgb_masks(im.code, m);
  uint32_t v = 0;
  for (int32_t i = 0; i < 3; ++i) {
    const uint32_t mm = m[2 - i];
    v |= (static_cast<uint32_t>(c[i]) >> (8 - mask_bits(mm))) << mask_shift(mm);
  }
  uint8_t* p = im.data[0].data() + static_cast<size_t>(y) * im.pitch[0] + x * im.bytes;
  for (int32_t i = 0; i < im.bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline bool is_rgb(uint32_t code) { return (code >> 28) == 1; }

// Byte positions of Y0, U, Y1, V in a packed 4:2:2 group of the code.
inline void packed_positions(uint32_t code, int32_t* y0, int32_t* y1, int32_t* u, int32_t* v) {
  switch ((code >> 8) & 7) {
    case 0: *y0 = 0, *u = 1, *y1 = 2, *v = 3; break;   // Y0 U Y1 V
    case 2: *y0 = 0, *v = 1, *y1 = 2, *u = 3; break;   // Y0 V Y1 U
    case 4: *u = 0, *y0 = 1, *v = 2, *y1 = 3; break;   // U Y0 V Y1
    default: *v = 0, *y0 = 1, *u = 2, *y1 = 3; break;  // V Y0 U Y1
  }
}

inline uint8_t* yuv_at(Image& im, int32_t plane, int32_t x, int32_t y) {
  if (im.planes == 3) {
    const bool vFirst = im.code & 0x200;
    const int32_t p = plane == 0 ? 0 : (vFirst ? 3 - plane : plane);
    const int32_t h = p ? im.hf : 1, v = p ? im.vf : 1;
    return im.data[p].data() + static_cast<size_t>(y / v) * im.pitch[p] + x / h;
  }
  if ((im.code >> 28) == 6) return im.data[0].data() + static_cast<size_t>(y) * im.pitch[0] + x;
  int32_t y0, y1, u, v;
  packed_positions(im.code, &y0, &y1, &u, &v);
  uint8_t* group = im.data[0].data() + static_cast<size_t>(y) * im.pitch[0] + (x / 2) * 4;
  return group + (plane == 0 ? ((x & 1) ? y1 : y0) : plane == 1 ? u : v);
}

inline void read_yuv(const Image& im, int32_t x, int32_t y, int32_t c[3]) {
  Image& m = const_cast<Image&>(im);
  c[0] = *yuv_at(m, 0, x, y);
  if ((im.code >> 28) == 6) {
    c[1] = c[2] = 128;
    return;
  }
  c[1] = *yuv_at(m, 1, x, y);
  c[2] = *yuv_at(m, 2, x, y);
}

// A source whose chroma (YUV) or colour apart from a grey offset (RGB) is
// constant over each 2x2 cell, drawn as a gradient (0), checkerboard (1)
// or XOR pattern (2).
inline void draw_cells(Image& im, int32_t pattern, uint32_t seed) {
  for (int32_t y = 0; y < im.height; ++y)
    for (int32_t x = 0; x < im.width; ++x) {
      const int32_t cx = x / 2, cy = y / 2;
      int32_t base[3];
      for (int32_t i = 0; i < 3; ++i) {
        int32_t v = 0;
        if (pattern == 0)
          v = 20 + (cx * 23 + cy * 17 + i * 50 + static_cast<int32_t>(seed % 97) * 7) % 180;
        if (pattern == 1) v = ((cx ^ cy) & 1) ? 180 - i * 30 : 40 + i * 25;
        if (pattern == 2)
          v = 20 + (((cx * 37) ^ (cy * 59) ^ (i * 91 + static_cast<int32_t>(seed % 251))) & 0x7F);
        base[i] = v;
      }
      const int32_t d = 8 * ((x & 1) + 2 * (y & 1));
      if (is_rgb(im.code)) {
        int32_t c[3];
        for (int32_t i = 0; i < 3; ++i) c[i] = ((base[i] & ~7) + d) & 0xFF;
        write_rgb(im, x, y, c);
      } else {
        *yuv_at(im, 0, x, y) = static_cast<uint8_t>(base[0] + d + (x * 3 + y) % 7);
        if ((im.code >> 28) != 6) {
          *yuv_at(im, 1, x, y) = static_cast<uint8_t>(base[1]);
          *yuv_at(im, 2, x, y) = static_cast<uint8_t>(base[2]);
        }
      }
    }
}

// The source pixel that destination (x, y) of a 1:1 blit shows.
inline void source_of(int32_t orientation, int32_t w, int32_t h, int32_t x, int32_t y, int32_t* sx,
                      int32_t* sy) {
  if (orientation & 2) x = w - 1 - x;
  if (orientation & 4) y = h - 1 - y;
  if (orientation & 1) {
    *sx = y, *sy = x;
  } else {
    *sx = x, *sy = y;
  }
}

inline uint32_t standard_of(uint32_t code) {
  static const uint32_t k[4] = {0x10001, 0x10002, 0x20001, 0x20002};
  return k[(code >> 12) & 3];
}

// YUV to RGB by the colour standard's coefficients (16.16), in 8-bit levels.
inline void yuv_to_rgb_levels(uint32_t standard, int32_t y, int32_t u, int32_t v, double out[3]) {
  static const double k[4][5] = {{76605, 105048, 53510, 132796, 25788},
                                 {65536, 89850, 45744, 113508, 22020},
                                 {76605, 117952, 35062, 138982, 14031},
                                 {65536, 103206, 30677, 121609, 12275}};
  const int32_t i = (standard >> 16 == 2 ? 2 : 0) + ((standard & 3) == 2 ? 1 : 0);
  const double yy = (y - ((standard & 3) == 2 ? 0 : 16)) * k[i][0] / 65536.0;
  out[0] = yy + (v - 128) * k[i][1] / 65536.0;
  out[1] = yy - (v - 128) * k[i][2] / 65536.0 - (u - 128) * k[i][4] / 65536.0;
  out[2] = yy + (u - 128) * k[i][3] / 65536.0;
}

}  // namespace blit_testing
