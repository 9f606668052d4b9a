// Fixed-point helpers of the primitives, safe for unclipped points anywhere
// in the 32-bit range.
#pragma once

#include <cstdint>

#include "kx/raster/raster_math.h"

// n / d rounded half away from zero.
inline int64_t kxRoundDiv(__int128 n, __int128 d) {
  if (d < 0) n = -n, d = -d;
  return static_cast<int64_t>(n >= 0 ? (2 * n + d) / (2 * d) : -((-2 * n + d) / (2 * d)));
}

// The rounded length of (dx, dy); squares past 64 bits are scaled down first.
inline int64_t kxRoundedHypot(int64_t dx, int64_t dy) {
  const unsigned __int128 sum = static_cast<unsigned __int128>(static_cast<__int128>(dx) * dx) +
                                static_cast<unsigned __int128>(static_cast<__int128>(dy) * dy);
  if ((sum >> 64) == 0) return static_cast<int64_t>(RoundedSqrt64(static_cast<uint64_t>(sum)));
  int shift = 0;
  unsigned __int128 s = sum;
  while ((s >> 64) != 0) s >>= 2, ++shift;
  return static_cast<int64_t>(RoundedSqrt64(static_cast<uint64_t>(s))) << shift;
}
