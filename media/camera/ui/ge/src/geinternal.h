// Shared by the graphics engine's modules: the effective clip and the blend.
#pragma once

#include "camui/gengine.h"

namespace camui::ge {

// Columns L <= x < R and rows T <= y < B of a target that may be written.
struct Clip {
  int32_t L, T, R, B;
  bool empty() const { return L >= R || T >= B; }
};

inline Clip effective_clip(const GeBitmap* target, const Rect* clip) {
  Clip c{0, 0, target->width, target->height};
  if (clip) {
    if (clip->x1 > c.L) c.L = clip->x1;
    if (clip->y1 > c.T) c.T = clip->y1;
    if (clip->x2 < c.R) c.R = clip->x2;
    if (clip->y2 < c.B) c.B = clip->y2;
  }
  return c;
}

// The colour's channels pre-multiplied by a coverage, made once per call.
// The blend rule per channel is ((old x (255 - a)) >> 8) + ((source x a) >> 8),
// and for alpha 255 - (((255 - A) x (255 - a)) >> 8). Two channels share one
// 32-bit product (each product is below 65536, so they cannot meet), and
// alpha is inverted before and after so it takes the same product; the sums
// cannot carry (old x (255 - a) + source x a < 256 x 255).
struct Blender {
  uint32_t premultiplied = 0, inv = 255;
  Blender() = default;
  Blender(uint32_t colour, uint32_t a)
      : premultiplied(((((colour >> 16) & 255) * a) >> 8) << 16 |
                      ((((colour >> 8) & 255) * a) >> 8) << 8 | (((colour & 255) * a) >> 8)),
        inv(255 - a) {}
  uint32_t over(uint32_t px) const {
    const uint32_t p = px ^ 0xFF000000u;
    const uint32_t rb = (((p & 0x00FF00FFu) * inv) >> 8) & 0x00FF00FFu;
    const uint32_t ag = (((p >> 8) & 0x00FF00FFu) * inv) & 0xFF00FF00u;
    return ((rb | ag) ^ 0xFF000000u) + premultiplied;
  }
};

}  // namespace camui::ge
