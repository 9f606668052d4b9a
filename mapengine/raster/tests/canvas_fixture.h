// Small buffers and canvases for the raster tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kx/raster/canvas.h"

namespace kx_raster_test {

enum class Kind { k565Q, k565S, k555 };
inline const char* KindName(Kind k) {
  return k == Kind::k565Q ? "565Q" : (k == Kind::k565S ? "565S" : "555");
}

// A buffer of width x height pixels, filled with a background, and a canvas of
// the given class over it.
struct Surface {
  Surface(Kind kind, int32_t width, int32_t height, uint16_t background = 0)
      : w(width), h(height), px(static_cast<size_t>(width) * height, background) {
    switch (kind) {
      case Kind::k565Q: canvas = std::make_unique<kxCCanvas565Q>(px.data(), w, h); break;
      case Kind::k565S: canvas = std::make_unique<kxCCanvas565S>(px.data(), w, h); break;
      case Kind::k555: canvas = std::make_unique<kxCCanvas555>(px.data(), w, h); break;
    }
  }
  uint16_t At(int32_t x, int32_t y) const { return px[static_cast<size_t>(y) * w + x]; }
  // Pixels that differ from the background, as "x,y=value" lines.
  std::string Changed(uint16_t background = 0) const {
    std::string out;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        if (At(x, y) != background) {
          out += std::to_string(x) + "," + std::to_string(y) + "=" + std::to_string(At(x, y)) + " ";
        }
      }
    }
    return out;
  }
  int32_t w, h;
  std::vector<uint16_t> px;
  std::unique_ptr<kxCCanvas> canvas;
};

// The weighted blend on RGB565, per channel: (dst (32 - w) + src w) / 32, floored.
inline uint16_t Blend565(uint16_t dst, uint16_t src, int w) {
  auto ch = [&](int shift, int mask) {
    const int d = (dst >> shift) & mask, s = (src >> shift) & mask;
    return ((d * (32 - w) + s * w) / 32) << shift;
  };
  return static_cast<uint16_t>(ch(11, 31) | ch(5, 63) | ch(0, 31));
}

}  // namespace kx_raster_test
