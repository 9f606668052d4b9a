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
  int32_t hf = 1, vf = 1;  // chroma factors of planar codes
  int32_t bytes = 1;       // bytes per pixel of one-plane codes (packed 4:2:2: 2)
  std::vector<uint8_t> data[3];
  int32_t pitch[3] = {};
  uint8_t* ptr[3] = {};

  Image() = default;
  Image(const Image& o)
      : code(o.code), width(o.width), height(o.height), planes(o.planes), hf(o.hf), vf(o.vf),
        bytes(o.bytes) {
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
      hf = copy.hf, vf = copy.vf, bytes = copy.bytes;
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
    } else {
      const uint32_t depth = (c >> 24) & 15;
      bytes = depth == 5 ? 2 : depth == 6 ? 3 : 4;
    }
    for (int32_t i = 0; i < planes; ++i) {
      const int32_t w2 = i ? (w + hf - 1) / hf : w, h2 = i ? (h + vf - 1) / vf : h;
      pitch[i] = (w2 * (planes == 3 ? 1 : bytes) + 3) / 4 * 4 + pad;
      data[i].assign(static_cast<size_t>(pitch[i]) * h2 + 16, 0);
      ptr[i] = data[i].data();
    }
  }
  BlitImageDesc desc() const { return {code, width, height, nullptr}; }
  uint8_t* const* planePtrs() const { return ptr; }
  void fill(uint8_t v) {
    for (int32_t i = 0; i < planes; ++i) std::fill(data[i].begin(), data[i].end(), v);
  }
  // Patterns: 0 gradient, 1 checkerboard of 2x2 cells, 2 XOR.
  void draw(int32_t pattern, uint32_t seed = 1) {
    for (int32_t i = 0; i < planes; ++i) {
      const int32_t rowBytes = i ? (width + hf - 1) / hf : width * (planes == 3 ? 1 : bytes);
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
  EXPECT_EQ(BlitterArmexecFaulted(), 0);
}

}  // namespace blit_testing
