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
struct Blender {
  uint32_t r = 0, g = 0, b = 0, inv = 255;
  Blender() = default;
  Blender(uint32_t colour, uint32_t a)
      : r((((colour >> 16) & 255) * a) >> 8),
        g((((colour >> 8) & 255) * a) >> 8),
        b(((colour & 255) * a) >> 8),
        inv(255 - a) {}
  uint32_t over(uint32_t px) const {
    uint32_t R = ((((px >> 16) & 255) * inv) >> 8) + r;
    uint32_t G = ((((px >> 8) & 255) * inv) >> 8) + g;
    uint32_t B = (((px & 255) * inv) >> 8) + b;
    uint32_t A = 255 - (((255 - (px >> 24)) * inv) >> 8);
    return ((A & 255) << 24) | ((R & 255) << 16) | ((G & 255) << 8) | (B & 255);
  }
};

}  // namespace camui::ge
