// Helpers shared by the transition engine's effects: format tests, the
// YUV destination layout and pixel packing.
#pragma once

#include <cstdint>

#include "media/transition.h"

// The per-pixel byte loops: vectorised, with an AVX2 clone picked at load
// time where the processor has it.
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define TRANS_HOT __attribute__((target_clones("avx2", "default"), optimize("O3")))
#else
#define TRANS_HOT __attribute__((optimize("O3")))
#endif

namespace trans {

inline bool IsYuv(uint32_t f) { return f == kTransYuv420 || f == kTransYuv420Alt; }
inline int32_t Up16(int32_t v) { return (v + 15) & ~15; }
inline bool Present(const TransitionFrame* f) { return f != nullptr && f->planes != nullptr; }
inline bool HasYuvPlanes(const TransitionFrame* f) {
  return Present(f) && f->pitches != nullptr && f->planes[0] != nullptr &&
         f->planes[1] != nullptr && f->planes[2] != nullptr;
}
inline bool HasPlane0(const TransitionFrame* f) {
  return Present(f) && f->pitches != nullptr && f->planes[0] != nullptr;
}
// A YUV output drawn into directly must have the working-buffer pitches.
inline bool DirectYuvOk(const TransitionFrame* f) {
  const int32_t p = Up16(f->width);
  return HasYuvPlanes(f) && f->pitches[0] == p && f->pitches[1] == p / 2 && f->pitches[2] == p / 2;
}
inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Row y of plane p (the pitch may be negative).
inline uint8_t* Row(const TransitionFrame* f, int p, int32_t y) {
  return f->planes[p] + static_cast<intptr_t>(y) * f->pitches[p];
}

// A YUV destination of the working-buffer layout: fills luma with 0 and
// chroma with 128 over (height rounded up to 16) rows.
void ClearYuv(uint8_t* const planes[3], int32_t width, int32_t height);

// Blue, green, red to little-endian RGB565.
inline void Put565(uint8_t* d, int32_t b, int32_t g, int32_t r) {
  d[0] = static_cast<uint8_t>(((g << 3) & 0xE0) | (b >> 3));
  d[1] = static_cast<uint8_t>((r & 0xF8) | (g >> 5));
}
// One row of blue, green, red bytes packed into 565.
void Pack565Row(uint8_t* dst, const uint8_t* src, int32_t width);
// A 24-bit scratch image row by row into a 565 output frame.
void Scratch24To565(const uint8_t* scratch, int32_t scratchPitch, const TransitionFrame* out);
inline int32_t Scratch24Pitch(int32_t width) { return ((24 * width + 31) / 32) * 4; }

// The cross-fade's one-pass blend of two 24-bit rows packed into 565:
// dst = pack((a x w + n x (256 - w)) >> 8) for `count` pixels. The routines
// this processor runs, the plain loop first and the one in use last.
using BlendPackFn = void (*)(uint8_t* dst, const uint8_t* a, const uint8_t* n, int32_t count,
                             uint16_t w);
struct BlendPackRoutine {
  const char* name;
  BlendPackFn fn;
};
int32_t BlendPack565Routines(const BlendPackRoutine** out);

}  // namespace trans
