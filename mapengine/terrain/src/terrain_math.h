// Integer helpers shared by the terrain grid and the contour drawing.
#pragma once

#include <cstdint>

namespace kxterrain {

inline int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if (a % b != 0 && (a < 0) != (b < 0)) --q;
  return q;
}

inline int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// Bilinear mix of four samples with 12-bit fractions: s01 lies one step
// along y from s00, s10 one step along x. Samples give 20.12 results.
inline int32_t Bilinear12(int64_t s00, int64_t s01, int64_t s10, int64_t s11, int64_t fx,
                          int64_t fy) {
  return static_cast<int32_t>(((((4096 - fy) * s00 + fy * s01) >> 7) * (4096 - fx) +
                               fx * (((4096 - fy) * s10 + fy * s11) >> 7)) >>
                              5);
}

}  // namespace kxterrain
